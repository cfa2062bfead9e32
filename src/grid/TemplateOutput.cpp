/*
 * Lists the Word and Excel templates of an application and fills them from a data set. A run reads
 * the template's rules from the database, walks the records and writes what the rules name: Word
 * gets one document per record, Excel one workbook with a row per record. Record fields pass
 * through shownField with the caller's permit, so hidden ones count as absent. KeepRecord holds
 * the user's place in the data set during the walk, and a rule that cannot be carried out throws
 * Stop, which the running function turns into a message once the record is restored. The files are
 * saved first and then printed or opened.
 */
#include "grid/TemplateOutput.h"

#include "core/AppCatalog.h"
#include "core/CoreSql.h"
#include "core/Globals.h"
#include "core/ImportExport.h"
#include "core/MainStatus.h"
#include "grid/GridRules.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/SqlDialect.h"
#include "platform/office/DocxTemplate.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxTemplate.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"
#include "platform/text/ConversionError.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Msg.h"
#include "platform/ui/WorkProgress.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QVariant>

namespace TemplateOutput {

namespace {

// Holds the hook in a function-local static; while it is empty, writeWord prints with
// printWithOfficeSuite.
PrintHook &printHook()
{
    static PrintHook h;
    return h;
}

// Hands over all files in one call and waits until the program ends. A missing program, a failed
// start and a non-zero exit code all give false, and writeWord then opens the files instead.
bool printWithOfficeSuite(const QStringList &files)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return false;
    return QProcess::execute(soffice, QStringList{QStringLiteral("--headless"),
                                                  QStringLiteral("-p")}
                                          + files)
        == 0;
}

// The desktop may know no program for the file's type while LibreOffice is installed: it is
// then opened with LibreOffice.
bool openFilled(const QString &file)
{
    if (OfficeFiles::openDocument(file))
        return true;
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    return !soffice.isEmpty() && QProcess::startDetached(soffice, {file});
}

struct Rule {
    QString field;
    QString target;   // Word: the bookmark; Excel: the column (empty: none)
};

// The rules of a template in the order they were entered.
QList<Rule> readRules(const QString &table, const QString &targetColumn, int templateId)
{
    // The explicit order is added for the Library kind alone. Order matters to writeExcel, which
    // takes the last rule's column as the right edge of the borders.
    const bool library = Db::shared().dialect().kind() == Db::Kind::Library;
    QSqlQuery q = Db::run(Db::shared(), QStringLiteral("Select * from ") + table
                                   + QStringLiteral("  where tableid=:tableid")
                                   + (library ? QStringLiteral(" order by rowid") : QString()),
                               {{QStringLiteral(":tableid"), templateId}});
    QList<Rule> rules;
    const int field = q.record().indexOf(QStringLiteral("Field"));
    const int target = q.record().indexOf(targetColumn);
    while (q.next())
        rules.append({q.value(field).toString(),
                      q.value(target).isNull() ? QString() : q.value(target).toString()});
    return rules;
}

// Formats the word processor and the spreadsheet no longer read here: the user is told to
// save the template again.
bool refuseOldFormat(const QString &file, bool word)
{
    // The suffix is compared in lower case, so "Letter.DOT" is refused as well. The answer true
    // means the user has already been told and the caller just returns.
    const QString ext = QFileInfo(file).suffix().toLower();
    const bool old = word ? (ext == QLatin1String("doc") || ext == QLatin1String("dot"))
                          : (ext == QLatin1String("xls") || ext == QLatin1String("xlt"));
    if (!old)
        return false;
    Msg::warning(QStringLiteral("模板文件“%1”是旧的%2格式，无法填写。请在%2中把它另存为%3"
                                "格式后再定义为模板。")
                     .arg(QDir::toNativeSeparators(file),
                          word ? QStringLiteral("Word") : QStringLiteral("Excel"),
                          word ? QStringLiteral(" .docx ") : QStringLiteral(" .xlsx ")));
    return true;
}

// The filled file, kept with the user's documents under the template's name and the record
// number; an earlier one of the same name stays.
QString outputFile(const QString &templateFile, int recNo, const QString &suffix)
{
    // Template "Letter.docx" and record 7 give the base name "Letter_7".
    return KeptFileName(QFileInfo(templateFile).completeBaseName() + u'_' + QString::number(recNo),
                        suffix);
}

// Where the filled files went, on the status line.
void showKeptFolder(const QStringList &files)
{
    if (!files.isEmpty())
        MainStatus::show(QStringLiteral("生成的文件已保存在：")
                         + QDir::toNativeSeparators(QFileInfo(files.first()).absolutePath()));
}

// The data set goes back to its record with its controls enabled however the run ends.
class KeepRecord
{
public:
    // The bookmark is taken before the controls are disabled and before the caller moves the set,
    // so construct this ahead of the first first() or next().
    explicit KeepRecord(DataSet &ds) : m_ds(ds), m_mark(ds.bookmark()) { m_ds.DisableControls(); }
    ~KeepRecord()
    {
        // A destructor that throws while Stop or a data error unwinds the stack would end the
        // program, so a failed return is swallowed and the controls are still enabled.
        try {
            if (m_ds.bookmarkValid(m_mark))
                m_ds.gotoBookmark(m_mark);
        } catch (...) {
        }
        m_ds.EnableControls();
    }
    // A copy would enable the controls a second time.
    KeepRecord(const KeepRecord &) = delete;
    KeepRecord &operator=(const KeepRecord &) = delete;

private:
    DataSet &m_ds;
    Bookmark m_mark;
};

// A rule the output cannot carry out: the run ends with this message.
struct Stop {
    QString message;
};

bool isMemo(const Field *f)
{
    return f->kind() == FieldKind::Memo || f->kind() == FieldKind::FmtMemo;
}

// The record's field as the template may show it: a field hidden from the user (his field
// rights) is as absent as one the set lacks.
const Field *shownField(const DataSet &ds, const QString &name, const OutputPermit &permit)
{
    const Field *f = ds.findField(name);
    // Gives null for a missing, an invisible and a forbidden field alike. A caller that must tell
    // missing from hidden asks findField again, as the product rule of writeExcel does.
    return f && f->Visible() && permit.shows(f->fieldName()) ? f : nullptr;
}

// True for any blob that is not a memo, so a stored file counts as well as an image.
bool isPicture(const Field *f)
{
    return f->isBlob() && !isMemo(f);
}

bool isDateKind(const Field *f)
{
    return f->kind() == FieldKind::Date || f->kind() == FieldKind::Time
        || f->kind() == FieldKind::DateTime;
}

QString memoText(const Field *f)
{
    // Bytes and strings take different ways to plain text: only a string is passed straight to the
    // RTF conversion.
    const QVariant value = f->value();
    if (value.typeId() == QMetaType::QByteArray)
        return PlainTextOfBytes(value.toByteArray());
    return RtfToPlainText(value.toString());
}

// The date a text holds ("2006-03-05", "2006-03-05 10:00:00", "2006/3/5"); invalid otherwise.
QDate dateOf(const Field *f, const QString &text)
{
    // A date field's own value comes first; when that is not valid, the text is tried like that of
    // any other field.
    if (isDateKind(f)) {
        const QDate d = f->asDate();
        if (d.isValid())
            return d;
    }
    // The text is cut at its first space before parsing, so "2006-03-05 10:00:00" is read as
    // "2006-03-05".
    for (const char *format : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d", "yyyy.M.d"}) {
        const QDate d = QDate::fromString(text.left(text.indexOf(u' ') < 0
                                                         ? text.size()
                                                         : text.indexOf(u' ')),
                                          QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return QDate();
}

// Answers the detail page number 1 to 8, or 0 when the field is no marker. "@GRID3" gives 3;
// "@GRID0", "@GRID9" and the seven characters of "@GRID12" give 0. With exact set, "@grid3" gives
// 0 too.
int gridMarker(const QString &field, bool exact)
{
    const QString f = field.trimmed();
    if (f.size() != 6)
        return 0;
    if (!(exact ? f.startsWith(QLatin1String("@GRID"))
                : f.startsWith(QLatin1String("@GRID"), Qt::CaseInsensitive)))
        return 0;
    const int n = f.at(5).digitValue();
    return n >= 1 && n <= 8 ? n : 0;
}

// Document forms tick a box instead of taking the value: for these bookmarks a "√" goes into
// the bookmark named like the value. What happens with other values, and when the value's
// bookmark is missing, differs from form to form.
struct MarkRule {
    QStringList bookmarks;
    // Each value doubles as the name of the bookmark that takes its tick, so the spelling here
    // must match the template's bookmarks.
    QStringList values;
    // Applies to a value outside the list: leave the document alone, write the text at the
    // bookmark itself, or tick the bookmark with "1" appended and write the text at the one with
    // "2" appended.
    enum Other { Nothing, ValueHere, TickAndValueApart } other;
    // Applies to a listed value whose own bookmark the template lacks: the text is then written at
    // the rule's bookmark.
    bool valueHereWhenMissing;
};

const QList<MarkRule> &markRules()
{
    static const QList<MarkRule> rules = {
        {{QStringLiteral("稿件性质")},
         {QStringLiteral("海洋系统或全局系统工作会议"), QStringLiteral("业务部门工作会议"),
          QStringLiteral("局领导日常工作"), QStringLiteral("其他敏感性内容")},
         MarkRule::Nothing, false},
        {{QStringLiteral("拟刊发媒体")},
         {QStringLiteral("海洋报"), QStringLiteral("局政府网站"), QStringLiteral("各大中央媒体"),
          QStringLiteral("其他")},
         MarkRule::Nothing, false},
        {{QStringLiteral("公开类别"), QStringLiteral("公开方式")},
         {QStringLiteral("主动公开"), QStringLiteral("不公开"), QStringLiteral("依申请公开")},
         MarkRule::Nothing, true},
        {{QStringLiteral("部门")},
         {QStringLiteral("党组"), QStringLiteral("局"), QStringLiteral("部门办公室")},
         MarkRule::ValueHere, true},
        {{QStringLiteral("类别")},
         {QStringLiteral("文"), QStringLiteral("函"), QStringLiteral("便函")},
         MarkRule::Nothing, false},
        {{QStringLiteral("发文类别")},
         {QStringLiteral("文"), QStringLiteral("函"), QStringLiteral("电")},
         MarkRule::TickAndValueApart, false},
    };
    return rules;
}

// True when the bookmark is one of the marked ones (then it has been dealt with).
bool writeMark(DocxTemplate::Document &doc, const QString &bookmark, const QString &value,
               const QString &text)
{
    const QString tick = QStringLiteral("√");
    for (const MarkRule &rule : markRules()) {
        if (!rule.bookmarks.contains(bookmark))
            continue;
        // For 公开方式 holding 主动公开 the tick goes to the bookmark 主动公开; if that is missing, the text
        // goes to 公开方式. For 发文类别 holding a value not listed, 发文类别1 gets the tick and 发文类别2 the
        // text.
        if (rule.values.contains(value)) {
            if (!doc.writeAtBookmark(value, tick) && rule.valueHereWhenMissing)
                doc.writeAtBookmark(bookmark, text);
        } else if (rule.other == MarkRule::ValueHere) {
            doc.writeAtBookmark(bookmark, text);
        } else if (rule.other == MarkRule::TickAndValueApart) {
            doc.writeAtBookmark(bookmark + u'1', tick);
            doc.writeAtBookmark(bookmark + u'2', text);
        }
        // True even when nothing was written, so that the caller does not put the plain value
        // there after all.
        return true;
    }
    return false;
}

void applyWordRule(DocxTemplate::Document &doc, DataSet &ds, const Rule &rule,
                   const WordRun &run, const PrintPermit &printing, const ExportPermit &files)
{
    // A grid marker uses up the whole rule. A run without a details function is treated like a
    // page that does not exist and stops the output.
    if (const int n = gridMarker(rule.field, run.exactGridMarkers)) {
        const std::optional<DetailTable> table =
            run.details ? run.details(n) : std::optional<DetailTable>();
        if (!table)
            throw Stop{QStringLiteral("模板规则“%1”所指的明细表在此窗口中不存在，输出已停止。")
                           .arg(rule.field.trimmed())};
        doc.insertTable(rule.target, table->titles, table->rows);
        return;
    }
    QString bookmark = rule.target.trimmed();
    if (bookmark.isEmpty())
        return;
    const Field *f = shownField(ds, rule.field.trimmed(), printing);
    // The value is both printed and written to a file, so the field must be allowed by both
    // permits. A refused or missing field is skipped without a message, and the run goes on.
    if (!f || !files.shows(f->fieldName()))
        return;
    const QString value = f->asString().trimmed();
    // The plain text carries one trailing space; the date and substring forms below replace it
    // with text that has none.
    QString text = (isMemo(f) ? memoText(f) : value) + u' ';

    const QString chineseDate = QStringLiteral(",日期大写");
    // Must be tested before the general comma form, which would take 日期大写 for a start position and
    // stop the run. "签发日期,日期大写" fills the bookmark 签发日期.
    if (bookmark.contains(chineseDate)) {
        bookmark = bookmark.left(bookmark.indexOf(chineseDate)).trimmed();
        const QDate d = dateOf(f, value);
        // Cleared first, so a value that is no date leaves the bookmark blank instead of showing
        // the raw text.
        text.clear();
        if (d.isValid()) {
            try {
                text = DateToChinese(d.toString(QStringLiteral("yyyy-MM-dd")));
            } catch (const std::exception &) {
            }
        }
    } else if (bookmark.contains(u',')) {
        // The form is "bookmark,start,length": "文号,3,4" takes 4 bytes from byte 3 of the value.
        // Without a length 255 is used; an empty start, as in "文号,", is no number and stops the
        // run.
        const QStringList parts = bookmark.split(u',');
        bookmark = parts.at(0).trimmed();
        bool okStart = false;
        bool okLength = true;
        const int start = parts.value(1).trimmed().toInt(&okStart);
        const int length = parts.size() > 2 ? parts.at(2).trimmed().toInt(&okLength) : 255;
        if (!okStart || !okLength)
            throw Stop{QStringLiteral("书签“%1”的起始位或长度不是数字，输出已停止。")
                           .arg(rule.target.trimmed())};
        text = gbkPart(value, start, length);
    }

    if (isPicture(f)) {
        const QImage picture = QImage::fromData(f->asBytes());
        if (!picture.isNull())
            doc.insertPicture(bookmark, picture);
        // No picture: the template's placeholder goes, in a form field or a bookmark.
        else if (!doc.setFormResult(bookmark, QString()))
            doc.writeAtBookmark(bookmark, QString());
        return;
    }
    // The tick rules apply only outside form-field mode; with form fields on, these bookmarks are
    // filled like the others.
    if (!run.formFields && writeMark(doc, bookmark, value, text))
        return;
    // In form-field mode a plain bookmark is filled too: the template may mix both.
    if (!run.formFields || !doc.setFormResult(bookmark, text))
        doc.writeAtBookmark(bookmark, text);
}

} // namespace

bool offersField(const DataSet &ds, const QString &name, bool excel)
{
    const Field *f = ds.findField(name);
    // Calculated, automatic, raw byte and attachment extension fields are not offered to either
    // kind of template.
    if (!f || f->calculated() || f->kind() == FieldKind::AutoInc
        || f->kind() == FieldKind::Bytes || f->kind() == FieldKind::VarBytes
        || GridRules::IsAttachmentExtension(ds, name))
        return false;
    if (!isPicture(f))
        return true;
    // A blob with a sibling named like it plus "kzm" is an attached file, not a picture. So "附件"
    // is held back when the set also has "附件kzm", and a workbook is offered no blob of this sort
    // at all.
    const bool attachment = ds.findField(name + QStringLiteral("kzm")) != nullptr;
    return !excel && !attachment;
}

Menu wordMenu(const QString &appTitle)
{
    Menu menu;
    QSqlQuery q = Db::run(Db::shared(),
        QStringLiteral("Select TableId,DotName from usys_dotab  where AppName= :AppTitle"),
        {{QStringLiteral(":AppTitle"), appTitle}});
    while (q.next()) {
        // Set before the blank name check: a row without a file name still makes the menu visible,
        // though it adds no entry.
        menu.visible = true;
        const QString file = q.value(1).toString().trimmed();
        if (file.isEmpty())
            continue;
        // Numbered by the entries kept, so skipped rows leave no gap. The file name goes along as
        // the hint, from which the output handler later finds the template.
        menu.entries.append({QStringLiteral("模板%1:%2").arg(menu.entries.size() + 1).arg(file),
                             q.value(0).toInt(), file});
    }
    return menu;
}

Menu excelMenu(const QString &appTitle)
{
    Menu menu;
    try {
        QSqlQuery q = Db::run(Db::shared(),
            QStringLiteral("Select TableId,ReportName,xlsFileName from usys_xlstab  where "
                           "AppName= :AppTitle"),
            {{QStringLiteral(":AppTitle"), appTitle}});
        while (q.next()) {
            menu.visible = true;
            // A template not yet named (or holding the definition window's old hint text)
            // shows its workbook's name.
            QString name = q.value(1).toString().trimmed();
            // Backslashes are turned round so that QFileInfo can split a Windows path on every
            // platform: "D:\t\月报.xlsx" gives "月报".
            if (name.isEmpty() || name == QStringLiteral("[输入报表名称]"))
                name = QFileInfo(QString(q.value(2).toString()).replace(u'\\', u'/'))
                           .completeBaseName();
            // The hint stays empty: writeExcel looks up the workbook again by the template id.
            menu.entries.append({QStringLiteral("报表%1:%2")
                                     .arg(menu.entries.size() + 1)
                                     .arg(name),
                                 q.value(0).toInt(), QString()});
        }
    } catch (const DbError &) {
        // A failure while reading the rows drops the entries gathered so far, so the menu is
        // complete or empty.
        return Menu();
    }
    return menu;
}

QString locateTemplate(const QString &stored)
{
    const QString name = stored.trimmed();
    // A blank name stays blank, so that a caller can tell "no template named" from a path.
    if (name.isEmpty())
        return name;
    return AppPaths::path(name);
}

// Cuts by GBK bytes, not by characters: start counts from 1, and a smaller start counts as 1. A
// character that either edge would split is left out whole. "A海洋" with start 2 and length 3 covers
// bytes 1 to 3 from zero: 海 fits, 洋 would end at 5, beyond 4, so the result is "海".
QString gbkPart(const QString &value, int start, int length)
{
    const qsizetype from = qMax(start, 1) - 1;
    // A negative length means 255 bytes.
    const qsizetype to = length < 0 ? from + 255 : from + length;
    QString out;
    qsizetype at = 0;
    for (qsizetype i = 0; i < value.size();) {
        // A surrogate pair is measured and copied as one character, so no half of it is left
        // behind.
        const qsizetype units = value.at(i).isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QString ch = value.mid(i, units);
        const int width = Gbk::byteLength(ch);
        if (at >= from && at + width <= to)
            out += ch;
        at += width;
        i += units;
        if (at >= to)
            break;
    }
    return out;
}

void setPrintHook(PrintHook hook)
{
    // Setting an empty hook brings back the printing through the office suite.
    printHook() = std::move(hook);
}

// Needs run.data to be set. The order is fixed: restore the record, show the stop message, then
// print or open what was made. Documents saved before a Stop or a data error are still printed or
// opened; after a cancel they are only kept.
Outcome writeWord(const WordRun &run, const PrintPermit &printing, const ExportPermit &files)
{
    Outcome out;
    DataSet &ds = *run.data;
    if (refuseOldFormat(run.templateFile, true)) {
        out.stopped = true;
        return out;
    }
    // Released before any message: the window shows its record again while the user reads.
    std::optional<KeepRecord> keep(std::in_place, ds);
    int count = 1;
    // Range 1 takes the whole set from its first record, range 2 takes run.count records from the
    // current one and at least one, and other values take the current record alone.
    if (run.range == 1) {
        count = ds.recordCount();
        ds.first();
    } else if (run.range == 2) {
        count = qMax(run.count, 1);
    }
    const QList<Rule> rules =
        readRules(QStringLiteral("usys_dotab1"), QStringLiteral("BookMark"), run.templateId);
    // A template without rules ends quietly with no files; KeepRecord returns the set to its
    // record on the way out.
    if (rules.isEmpty())
        return out;
    MainStatus::show(QStringLiteral("正在生成数据文件"));

    bool complete = false;
    // Stopping leaves the records as they are; the documents made so far stay in the folder.
    WorkProgress progress(QStringLiteral("正在生成数据文件"), count, WorkProgress::Cancel::Yes);
    bool cancelled = false;
    QString stopWarning;
    QString stopError;
    try {
        // count may be larger than the records left, so it is only an upper limit; an empty set
        // makes no document.
        for (int k = 1; k <= count && !ds.isEmpty(); ++k) {
            // The progress is asked only when several documents are due, so a single one cannot be
            // cancelled.
            if (count > 1 && !progress.step(k - 1)) {
                cancelled = true;
                break;
            }
            // Loaded afresh for each record, so nothing filled in for one record shows up in the
            // next document.
            DocxTemplate::Document doc(run.templateFile);
            for (const Rule &rule : rules)
                applyWordRule(doc, ds, rule, run, printing, files);
            // The date comes from the application's clock and is written after the rules. A
            // template without these bookmarks is no error: the answers are ignored.
            const QString today = Clock::today().toString(QStringLiteral("yyyy年MM月dd日"));
            doc.writeAtBookmark(QStringLiteral("当前日期"), today);
            doc.writeAtBookmark(QStringLiteral("Text1"), today);
            if (run.formFields)
                doc.setPrintFormsData();
            const QString file = outputFile(run.templateFile, ds.recNo(), QStringLiteral(".docx"));
            doc.save(file);
            out.files << file;
            // Checked before moving on, so that complete tells the full count from a set that ran
            // out early.
            if (k == count) {
                complete = true;
                break;
            }
            const int before = ds.recNo();
            ds.next();
            // An unchanged record number after next() marks the end. With 5 wanted and 3 left,
            // three documents are made and complete stays false.
            if (ds.recNo() == before)
                break;   // its last record
        }
    } catch (const Stop &stop) {
        stopWarning = stop.message;
    } catch (const DataSetError &e) {
        stopError = e.message();
    }
    progress.finish();
    keep.reset();
    if (!stopWarning.isEmpty() || !stopError.isEmpty()) {
        out.stopped = true;
        if (!stopWarning.isEmpty())
            Msg::warning(stopWarning);
        else
            Msg::error(stopError);
    }
    // A cancelled run neither prints nor opens anything; the status line just names the folder of
    // the files made so far.
    if (cancelled) {
        out.stopped = true;
        showKeptFolder(out.files);
        return out;
    }
    if (out.files.isEmpty())
        return out;

    if (run.direct) {
        const PrintHook print = printHook() ? printHook() : PrintHook(printWithOfficeSuite);
        // When printing fails, the code goes on to open the files so that the user can print from
        // there.
        out.printed = print(out.files);
        if (out.printed) {
            // The success message needs the full count without a stop; a run that ran out of
            // records prints but stays silent.
            if (complete && !out.stopped)
                Msg::info(QStringLiteral("打印完成!"));
            return out;
        }
        MainStatus::show(QStringLiteral("没有找到可以直接打印的办公软件，已打开生成的文件，请在其中打印"));
    }
    showKeptFolder(out.files);
    for (const QString &file : std::as_const(out.files)) {
        if (!openFilled(file)) {
            Msg::warning(QStringLiteral("没有安装WORD或WPS"));
            // One warning is enough: after the first file that will not open, the others are not
            // tried.
            break;
        }
    }
    return out;
}

Outcome writeExcel(const ExcelRun &run, const ExportPermit &permit)
{
    Outcome out;
    DataSet &ds = *run.data;
    // An empty set only warns. The run goes on and still saves the workbook, with no rows written
    // and no borders drawn.
    if (ds.isEmpty())
        Msg::warning(QStringLiteral("当前的数据记录为空!"));
    QString file;
    QString sheet;
    int firstRow = 0;
    GetExcelTemplateSettings(run.templateId, file, sheet, firstRow);
    const QList<Rule> rules =
        readRules(QStringLiteral("usys_xlstab1"), QStringLiteral("col"), run.templateId);
    // Taken as stopped from here on and cleared only after the workbook is saved, so every early
    // return and every caught error reports it without further care.
    out.stopped = true;
    if (rules.isEmpty()) {
        Msg::warning(QStringLiteral("没定义数据库表字段与Excel模板之间对应关系!"));
        return out;
    }
    file = locateTemplate(file);
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        Msg::warning(QStringLiteral("未指定模板文件或模板文件没找到!"));
        return out;
    }
    if (refuseOldFormat(file, false))
        return out;
    // The last rule's column sets the right edge of the borders, so it has to be given even though
    // other rules may go without one.
    if (rules.last().target.trimmed().isEmpty()) {
        Msg::warning(QStringLiteral("Excel模板的最后一条规则“%1”没有指定列，输出已停止。")
                         .arg(rules.last().field.trimmed()));
        return out;
    }
    const int lastColumn = rules.last().target.toInt();
    // Rows count from 1, so a missing or zero start row becomes the first.
    firstRow = qMax(firstRow, 1);

    bool waiting = false;
    // Calls waiting(false) once for a waiting(true) and does nothing otherwise, so it may be
    // called on every way out. It runs before a message so that the user does not read it under
    // the wait cursor.
    const auto endWait = [&] {
        if (waiting && run.waiting)
            run.waiting(false);
        waiting = false;
    };
    try {
        XlsxTemplate::Workbook book(file);
        if (!book.selectSheet(sheet)) {
            Msg::error(QStringLiteral("指定的Sheet名:") + sheet + QStringLiteral("未发现，请检查！"));
            return out;
        }
        // Released once the rows are written, before any message.
        std::optional<KeepRecord> keep(std::in_place, ds);
        if (run.waiting)
            run.waiting(true);
        waiting = true;
        int row = firstRow;
        int n = 0;
        // Stopping writes no workbook at all.
        WorkProgress progress(QStringLiteral("正在输出数据到Excel模板"), ds.recordCount(),
                              WorkProgress::Cancel::Yes);
        // row and n advance together. A first row of 4 and 3 records fill rows 4 to 6 and leave
        // row at 7, from which the borders and the final count are worked out.
        for (bool more = !ds.isEmpty() && ds.first(); more; ++row) {
            // Returns with stopped still set and nothing saved; KeepRecord puts the set back as
            // the function is left.
            if (!progress.step(n)) {
                endWait();
                MainStatus::show(QStringLiteral("已取消输出数据到Excel模板"));
                return out;
            }
            ++n;
            for (const Rule &rule : rules) {
                bool columnOk = false;
                const int column = rule.target.trimmed().toInt(&columnOk);
                // A rule whose column is no number, or below 1, is passed over: "3" is a column
                // here, "C" is not.
                if (!columnOk || column < 1)
                    continue;
                // A "*" makes the rule a product such as "数量*单价". Only the first two factors are
                // used.
                if (rule.field.contains(u'*')) {
                    const QStringList factors = rule.field.split(u'*');
                    Currency product;
                    bool blank = false;
                    for (int i = 0; i < 2; ++i) {
                        const QString name = factors.value(i).trimmed();
                        const Field *f = shownField(ds, name, permit);
                        // A factor the user may not read leaves the cell empty, as an empty
                        // one does: neither its value nor a product of it goes out.
                        if (!f && ds.findField(name)) {
                            blank = true;
                            // The second factor is still checked, so a field that does not exist
                            // stops the run even when the first factor was blank.
                            continue;
                        }
                        Currency value;
                        // An empty factor leaves this record's cell empty: one record
                        // without a quantity must not cost the whole workbook.
                        if (f && f->asString().trimmed().isEmpty()) {
                            blank = true;
                            continue;
                        }
                        // Unlike a hidden or empty factor, an unknown field or a text that is no
                        // number ends the whole run, naming the rule and the field.
                        if (!f || !Currency::tryParse(f->asString().trimmed(), &value))
                            throw Stop{QStringLiteral("Excel模板的规则“%1”中的字段“%2”不存在或"
                                                      "不是数字，输出已停止。")
                                           .arg(rule.field.trimmed(), factors.value(i).trimmed())};
                        try {
                            // Currency arithmetic may leave its range; the error is turned into a
                            // Stop that names the record.
                            product = i == 0 ? value : product * value;
                        } catch (const ConversionError &) {
                            // Which record and which rule, so that the user can find it.
                            throw Stop{QStringLiteral("第%1条记录按Excel模板的规则“%2”算出的金额"
                                                      "超出范围，输出已停止。")
                                           .arg(n)
                                           .arg(rule.field.trimmed())};
                        }
                    }
                    // With a blank factor nothing is written, so the cell keeps what the template
                    // has there.
                    if (!blank)
                        book.setNumber(row, column, product.toString());
                    continue;
                }
                // Otherwise the rule is a comma list whose values are joined by single spaces:
                // "姓名,部门" gives "张三 财务". Empty values add no extra space.
                QStringList parts;
                SplitString(rule.field, u',', parts);
                QString text;
                const Field *single = nullptr;
                bool serial = false;
                int used = 0;
                for (QString part : std::as_const(parts)) {
                    part = part.trimmed();
                    if (part.isEmpty())
                        continue;
                    // Counted before the name is looked up, so a hidden or unknown second name
                    // still makes the rule a list and its cell a text, not a number.
                    ++used;
                    QString v;
                    if (part == QStringLiteral("序号")) {
                        // The serial number counts the records of this run from 1, whatever the
                        // sheet row.
                        v = QString::number(n);
                        serial = true;
                    } else if (const Field *f = shownField(ds, part, permit)) {
                        single = f;
                        // A picture's or file's bytes are no text for a cell.
                        v = isPicture(f)               ? QString()
                            : run.plainMemo && isMemo(f) ? memoText(f)
                                                         : f->asString();
                        // A date and time loses its time: the cell gets the day alone as
                        // yyyy-MM-dd. If no date can be read, the field's own text stays.
                        if (!v.isEmpty() && isDateKind(f)) {
                            const QDate d = dateOf(f, v);
                            if (d.isValid())
                                v = d.toString(QStringLiteral("yyyy-MM-dd"));
                        }
                    } else {
                        continue;   // a field the set does not have adds nothing
                    }
                    text = QString(text + u' ' + v).trimmed();
                }
                // A lone serial number or numeric field is a number the sheet can sum.
                if (used == 1 && (serial || (single && single->isNumeric())) && !text.isEmpty())
                    book.setNumber(row, column, text);
                else
                    book.setText(row, column, text);
            }
            const int before = ds.recNo();
            ds.next();
            // As in writeWord, a record number that does not change after next() means the last
            // record is done.
            more = ds.recNo() != before;
        }
        progress.finish();
        keep.reset();
        // Skipped without rows, since the last row would then lie above the first.
        if (row > firstRow)
            book.drawBorders(firstRow, 1, row - 1, lastColumn);
        // The workbook holds many records, so 0 stands in the place of the record number:
        // "月报.xlsx" gives the base name "月报_0".
        const QString made = outputFile(file, 0, QStringLiteral(".xlsx"));
        book.save(made);
        out.files << made;
        // Only now is the run a success; a file that cannot be opened afterwards does not change
        // that.
        out.stopped = false;
        endWait();
        if (!openFilled(made))
            MainStatus::show(QStringLiteral("没有可以打开 Excel 文件的程序，文件已保存在：")
                             + QDir::toNativeSeparators(made));
        else
            showKeptFolder(out.files);
        Msg::info(QStringLiteral("数据到Excel模板文件导出完成，共输出数据") + QString::number(row - firstRow)
                  + QStringLiteral("条。"));
    } catch (const Stop &stop) {
        // By now the unwinding has destroyed keep, if it was set, so the window shows its record
        // again behind the message.
        endWait();
        Msg::warning(stop.message);
    } catch (const DataSetError &e) {
        endWait();
        Msg::error(e.message());
    } catch (const ConversionError &e) {
        endWait();
        Msg::error(QString::fromUtf8(e.what()));
    }
    endWait();
    return out;
}

} // namespace TemplateOutput
