#include "grid/AssetLabel.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/report/ReportDataSetRows.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/Msg.h"

namespace AssetLabel {

QString LabelSql()
{
    return QStringLiteral("select 编号 as bh,名称 as mc,二级分类 as lb,型号 as xh,"
                          "生产厂家 as sccj,入帐日期 as ccrq ,部门 as bm,使用情况 as syqk,"
                          "存放地点 as cfdd,保管员 as bgy from 固定资产  where  编号=:bh");
}

void PrintAssetLabel(const QString &number, QWidget *parent)
{
    DataSet label(Db::shared());
    try {
        label.setSql(LabelSql());
        label.setParam(QStringLiteral("bh"), number);
        label.open();
    } catch (const DbError &) {
        // A register without the asset table prints an empty label, as it always did.
    }
    Report::Engine engine;
    if (!engine.loadFromFile(AppPaths::path(QStringLiteral("模板\\tiaoma.frm")))) {
        Msg::warning(QStringLiteral("报表文件tiaoma.frm未发现错误!"));
        return;
    }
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
