/*
 * Prints the label of one asset: it reads the register's columns, builds a query with the
 * template's field names, runs it for the asset's number and lays the row out for the preview. The
 * data is fetched before the template is loaded, so a failed query or an unknown number is
 * reported first. Each failure shows its message and ends the job without a preview.
 */
#include "grid/AssetLabel.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlDialect.h"
#include "platform/report/ReportDataSetRows.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/Msg.h"

namespace AssetLabel {

namespace {

const QString Register = QStringLiteral("固定资产");

struct LabelField {
    const char16_t *column;
    const char16_t *alias;
};

// The template's fields and the register's columns they come from, in the template's order.
constexpr LabelField LabelFields[] = {
    {u"编号", u"bh"},       {u"名称", u"mc"},       {u"二级分类", u"lb"},
    {u"型号", u"xh"},       {u"生产厂家", u"sccj"}, {u"入帐日期", u"ccrq"},
    {u"部门", u"bm"},       {u"使用情况", u"syqk"}, {u"存放地点", u"cfdd"},
    {u"保管员", u"bgy"},
};

// The register's columns as the database names them; a missing register is a DbError.
QStringList RegisterColumns()
{
    DataSet probe(Db::shared());
    // The condition is never true, so the query brings the column names without reading any
    // records.
    probe.setSql(QStringLiteral("select * from ") + Db::dialect().quoteName(Register)
                 + QStringLiteral(" where 1=0"));
    probe.open();
    return probe.fieldNames();
}

} // namespace

// The aliases are always all ten, whatever the register has, so the template finds each field.
// Given only 编号 and 名称, the list starts with those two, quoted, as bh and mc, followed by '' as
// lb, '' as xh and so on. The where clause uses 编号 even when it is not among the given columns: a
// user who may not read it gets an empty bh, but the record is still found.
QString LabelSql(const QStringList &registerColumns)
{
    const SqlDialect &d = Db::dialect();
    QStringList select;
    for (const LabelField &f : LabelFields) {
        const QString column = QString::fromUtf16(f.column);
        const QString alias = QString::fromUtf16(f.alias);
        const QString value = registerColumns.contains(column, Qt::CaseInsensitive)
            ? d.quoteName(column)
            : QStringLiteral("''");
        select << value + QStringLiteral(" as ") + alias;
    }
    return QStringLiteral("select ") + select.join(u',') + QStringLiteral(" from ")
        + d.quoteName(Register) + QStringLiteral(" where ") + d.quoteName(QStringLiteral("编号"))
        + QStringLiteral("=:bh");
}

void PrintAssetLabel(const QString &number, const PrintPermit &permit, QWidget *parent)
{
    DataSet label(Db::shared());
    try {
        // A column the user may not read is printed as the register lacked it.
        QStringList columns;
        // Inside the try as well, since the probe raises DbError when the register is missing.
        for (const QString &c : RegisterColumns()) {
            if (permit.shows(c))
                columns << c;
        }
        label.setSql(LabelSql(columns));
        label.setParam(QStringLiteral("bh"), number);
        label.open();
    } catch (const DbError &e) {
        Msg::error(QStringLiteral("读取资产标签的数据失败：") + e.message());
        return;
    }
    if (label.isEmpty()) {
        Msg::warning(QStringLiteral("固定资产中没有编号为“") + number
                     + QStringLiteral("”的资产，标签无法打印。"));
        return;
    }
    Report::Engine engine;
    if (!engine.loadFromFile(AppPaths::path(QStringLiteral("模板\\tiaoma.frm")))) {
        Msg::warning(QStringLiteral("报表文件tiaoma.frm未发现错误!"));
        return;
    }
    // The engine gets only the address of rows, which in turn reads from label, so both have to
    // outlive prepare().
    Report::DataSetRows rows(label);
    engine.setRowSource(&rows);
    Report::PreparedReport report = engine.prepare();
    if (!report.error.isEmpty()) {
        Msg::warning(QStringLiteral("报表文件tiaoma.frm未发现错误!"));
        return;
    }
    report.title = QStringLiteral("标签预览");
    report.wholeTitle = true;
    Report::ShowReportPreview(report, parent);
}

} // namespace AssetLabel
