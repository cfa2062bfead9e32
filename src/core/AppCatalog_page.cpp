// The resource-centre page (declared in AppCatalog.h): every application as a link, read back by
// the web panel's link handler (a title, title + "-1", "代码表-3", "列表-4", "统计-2", or the caption
// of a system function).
#include "core/AppCatalog.h"

#include "platform/db/Connection.h"
#include "core/CoreSql.h"
#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Msg.h"

#include <QSaveFile>
#include <QSqlQuery>

#include <stdexcept>

namespace {

// Ends one cell and opens the next, so a link written after it already has an open cell to stand
// in.
const QString CellBreak = QStringLiteral("</td><td width=\"20%\">");

// Text for the page: HTML's own characters escaped, and characters GBK cannot hold written as
// character references, so that nothing turns into "?".
QString html(const QString &text)
{
    const QString escaped = text.toHtmlEscaped();
    // Text that GBK holds entirely goes out after escaping alone; the loop below runs only when at
    // least one character does not fit.
    bool ok = true;
    Gbk::fromUnicode(escaped, &ok);
    if (ok)
        return escaped;
    QString out;
    // Walks whole code points, not QChars, so a character stored as a surrogate pair gets one
    // reference: U+1F600 becomes "&#128512;", not two halves that mean nothing to a browser. The
    // "&" of the escapes made above is plain ASCII and passes through unchanged.
    for (const uint cp : escaped.toUcs4()) {
        const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
        bool one = true;
        Gbk::fromUnicode(ch, &one);
        out += one ? ch : QStringLiteral("&#%1;").arg(cp);
    }
    return out;
}

// Target and text are both escaped here, so callers pass raw titles. A browser undoes the escaping
// of the href, so a title with "&" comes back from a click as it was stored.
QString link(const QString &target, const QString &text)
{
    return QStringLiteral("<A href=\"") + html(target) + QStringLiteral("\">") + html(text)
        + QStringLiteral("</A>");
}

// The caption serves as link target and as visible text, so changing a caption also changes what
// the link handler receives. It goes in without html(), which holds only for fixed captions free
// of HTML characters, such as those pageLines() passes.
QString functionCell(const QString &indent, const QString &width, const QString &caption)
{
    return indent + QStringLiteral("<td width=\"") + width
        + QStringLiteral("\" align=\"center\"><font size=\"2\"><a href=\"") + caption
        + QStringLiteral("\">") + caption + QStringLiteral("</a></font></td>");
}

QString functionCellAnchorOutside(const QString &width, const QString &caption)
{
    return QStringLiteral("    <td width=\"") + width
        + QStringLiteral("\" align=\"center\"><a href=\"") + caption
        + QStringLiteral("\"><font size=\"2\">") + caption + QStringLiteral("</font></a></td>");
}

struct PageRow {
    QString title;
    QString flag;
};

// Puts CurAppTitle back however the page ends: the lookups on the way set it to each title.
class KeepCurAppTitle
{
public:
    KeepCurAppTitle() : m_saved(CurAppTitle) {}
    ~KeepCurAppTitle() { CurAppTitle = m_saved; }

private:
    QString m_saved;
};

// Builds the whole page as lines without line ends; WriteResourcePage() encodes them and adds the
// ends. The order is the page itself: head and banner, the links of each catalogue row, then the
// fixed table of system functions. CurAppTitle is changed on the way, so the caller must hold a
// KeepCurAppTitle.
QStringList pageLines()
{
    QStringList lines;
    lines << QStringLiteral("<HTML><HEAD><TITLE>资源中心</TITLE>   </HEAD><BODY>")
          << QStringLiteral("<meta name=\"Author\" content=\"") + html(DefaultSystemTitle)
                 + QStringLiteral("\">")
          << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                            "charset=gb2312\">")
          << QStringLiteral("<Head><Center>") + html(CodeTableName)
                 + QStringLiteral("</Head></Center>")
          << QStringLiteral("<body background=\"back.jpg\">")
          << QStringLiteral("<center><p align=\"center\"><font size=\"2\"><img border=\"0\" "
                            "src=\"top.gif\" width=\"671\" height=\"68\"></font></p>")
          << QStringLiteral("<table border=\"0\" width=\"677\" bordercolordark=\"#FFFFFF\"><tr>"
                            "<td width=\"1327\" align=\"center\">")
          << QStringLiteral("<p align=\"right\"><font face=\"宋体\" color=\"#cc3300\" size=\"2\">"
                            "欢迎使用TIQ2000XP管理平台!</font><font size=\"2\"></font></td>  </tr>"
                            "</table></center>")
          << QStringLiteral("<div align=\"center\"><center>")
          << QStringLiteral("<table border=\"0\" width=\"677\" cellspacing=\"0\" "
                            "cellpadding=\"0\">");

    QList<PageRow> rows;
    {
        // The fields are read by position below, 2 being AppTitle and 3 the first Flag, so the
        // column order here must not change on its own. The rows are copied out and the query ends
        // with this block, before the loop starts its lookups.
        QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select ID,Owner,AppTitle,Flag,ExeFileName,"
                                                  "DispId,ShareFlag,Flag from  usys_system "
                                                  "order by DispId,id"));
        while (q.next())
            rows.append({q.value(2).toString(), q.value(3).toString()});
    }
    for (const PageRow &row : std::as_const(rows)) {
        const QString &t = row.title;
        CurAppTitle = t;
        lines << QStringLiteral("<TR><td width=\"20%\">");
        // This test stands apart from the next one: a "0" row gets its own link here and then also
        // enters the else branch below. With all three lookups positive, the title "客户" yields the
        // targets "客户", "客户代码表-3", "客户列表-4" and "客户统计-2". A row that is neither "0" nor "1" gets
        // only the last three.
        if (row.flag == u"0")
            lines << link(t, t) << CellBreak;
        if (row.flag == u"1") {
            lines << link(t + QStringLiteral("-1"), t + QStringLiteral("表格")) << CellBreak;
        } else {
            if (HasCodeTables(t))
                lines << link(t + QStringLiteral("代码表-3"), t + QStringLiteral("代码表"))
                      << CellBreak;
            if (HasValueLists(t))
                lines << link(t + QStringLiteral("列表-4"), t + QStringLiteral("列表"))
                      << CellBreak;
            // A count of zero means no statistics link. This is the last possible cell of the row,
            // so it closes with a plain "</td>" where the others open a further cell.
            if (CountCountFields(t))
                lines << link(t + QStringLiteral("统计-2"), t + QStringLiteral("统计"))
                      << QStringLiteral("</td>");
            lines << QStringLiteral("</TR>") << QStringLiteral("<BR>");
        }
    }

    const QString w224 = QStringLiteral("224");
    const QString w207 = QStringLiteral("207");
    const QString four = QStringLiteral("    ");
    lines << QStringLiteral(" </table> ") << QStringLiteral("<BR>")
          << QStringLiteral(" </center></div></td> ") << QStringLiteral("</tr>")
          << QStringLiteral("</table>") << QStringLiteral("<center>")
          << QStringLiteral("<table border=\"1\" width=\"677\" bordercolordark=\"#FFFFFF\">")
          << QStringLiteral("<tr>")
          << functionCell(QString(), w224, QStringLiteral("版本检查"))
          << functionCell(QString(), w224, QStringLiteral("软件主页"))
          << functionCell(four, w224, QStringLiteral("系统帮助"))
          << functionCell(four, w224, QStringLiteral("在线用户"))
          << functionCell(four, w224, QStringLiteral("操作日志"))
          << functionCell(four, w207, QStringLiteral("信息发布"))
          << QStringLiteral("  </tr>") << QStringLiteral("  <tr>")
          << functionCell(four, w224, QStringLiteral("数据字典"))
          << functionCellAnchorOutside(w224, QStringLiteral("更改口令"))
          << functionCellAnchorOutside(w224, QStringLiteral("系统设置"))
          << functionCellAnchorOutside(w224, QStringLiteral("用户管理"))
          << functionCellAnchorOutside(w224, QStringLiteral("锁定应用"))
          << functionCellAnchorOutside(w207, QStringLiteral("重新登录"))
          << QStringLiteral("  </tr>") << QStringLiteral("</table>") << QStringLiteral("</center>")
          << QStringLiteral("</BODY></HTML>");
    return lines;
}

// Marked noreturn because it always throws; the callers carry on after their check without a
// return. The message travels as UTF-8, which is what toStdString() produces.
[[noreturn]] void cannotWrite(const QString &fileName, const QString &reason)
{
    throw std::runtime_error(
        QStringLiteral("无法写入文件“%1”：%2").arg(fileName, reason).toStdString());
}

} // namespace

// The page is built completely in memory before the file is opened, so an exception during the
// catalogue queries leaves an existing page untouched. An empty FileName means webindex.htm at the
// place AppPaths gives; other names are converted from their Windows form.
void WriteResourcePage(const QString &FileName)
{
    const QString fileName = FileName.isEmpty() ? AppPaths::path(QStringLiteral("webindex.htm"))
                                                : AppPaths::fromWindows(FileName);
    QByteArray bytes;
    {
        // Must exist before pageLines() starts, since it saves the title on construction. The
        // block ends before the file is written, so CurAppTitle is back by then, and also when
        // pageLines() throws.
        KeepCurAppTitle keep;
        for (const QString &line : pageLines()) {
            // The variable texts have been through html(), so the characters GBK lacks are already
            // references by now. The bytes have to agree with the charset named in the page's meta
            // line.
            bytes += Gbk::fromUnicode(line);
            bytes += "\r\n";
        }
    }
    // Written beside the old page and renamed over it: a failure leaves no half page behind.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        cannotWrite(fileName, file.errorString());
    // A short write counts as a failure too. The exception destroys the QSaveFile without a
    // commit, which discards the temporary file.
    if (file.write(bytes) != bytes.size())
        cannotWrite(fileName, file.errorString());
    // Only commit() puts the new page under its real name, so the success message has to come
    // after it.
    if (!file.commit())
        cannotWrite(fileName, file.errorString());
    Msg::info(QStringLiteral("Web页控制文件") + fileName + QStringLiteral("已生成!"));
}
