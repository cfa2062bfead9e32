/*
 * Supplies the sales side of the shared bill query window: its captions and grid columns, the
 * statements for the bill list and for one bill's lines, and the reprint. The pickers, search box
 * and data sets come from the base class, and this class answers through its overrides. A reprint
 * gathers the bill's fields into a SalesReprintRow, and the template found for that row decides
 * which of two print jobs is built.
 */
#include "stock/xscx.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/report/ReportDataSetRows.h"
#include "platform/ui/ModalRun.h"
#include "platform/db/Statement.h"
#include "platform/ui/Msg.h"
#include "shop/xs_print.h"
#include "shop/xs_reprint.h"
#include "stock/BillQuerySql.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QToolButton>

Tfrmxscx::Tfrmxscx(QWidget *parent)
    : BillQueryWindow(QStringLiteral("商品销售/退货查询"), QStringLiteral("单据号/客户查询(&3)："),
                      {QStringLiteral("销售"), QStringLiteral("退货"), QStringLiteral("全部")},
                      {{"id", "单号"}, {"xsrq", "单据日期"}, {"khmc", "客户名称"},
                       {"ckmc", "仓库名称"}, {"yfje", "金额"}, {"sfje", "实付金额"},
                       {"qkje", "欠款金额"}, {"yhje", "优惠金额"}, {"djlx", "单据类型"},
                       {"ygmc", "经办人"}},
                      {{"spid", "编号"}, {"spmc", "名称"}, {"dw", "单位"}, {"ggxh", "规格型号"},
                       {"dj1", "单价"}, {"sl", "数量"}, {"zje1", "总金额"}},
                      parent)
{
    setFixedSize(833, 617);
    RadioGroup2->setEnabled(false);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("详细数量(&D)"));
    SpeedButton1->hide();
    // Called here and not in the base constructor, where virtual calls would not yet reach the
    // statements overridden in this class.
    openList();
}

QString Tfrmxscx::listStatement(bool opening, QVariantMap *params) const
{
    // The opening list passes no search text, whatever the box holds.
    return SalesQuerySql(DateTimePicker1->date(), DateTimePicker2->date(),
                         opening ? QString() : dhorghs->text(), opening, params);
}

QString Tfrmxscx::linesStatement(const QString &billNo) const
{
    return SalesQueryLinesSql(billNo);
}

void Tfrmxscx::reprint()
{
    SalesReprintRow row;
    row.id = text("id");
    row.djlx = text("djlx");
    row.warehouse = text("ckmc");
    row.date = date("xsrq");
    row.due = money("yfje");
    row.paid = money("sfje");
    row.handler = text("ygmc");
    row.operatorName = text("czy");
    row.customerName = text("khmc");
    // A bill without a customer id leaves row.customerId at its default.
    if (const Field *id = ADOQuery1->fieldByName(QStringLiteral("khid")); !id->isNull())
        row.customerId = int(id->asInteger());
    // The lines as shown: a title sort carries into the print.
    const Report::DataSetRows lines(*ADOQuery2);
    // A bill of the sales entry prints again exactly as its save printed it.
    if (SalesReprintTemplate(row) == QLatin1String("xsdd.rmf")) {
        // An empty job prints nothing and an error is reported; in both cases the return below
        // keeps the bill from also going through SalesReprintJob.
        try {
            if (const auto job = BookedSalePrintJob(row.id, &lines))
                PrintBill(*job, this);
        } catch (const std::exception &e) {
            Msg::error(Db::ErrorText(e));
        }
        return;
    }
    PrintBill(SalesReprintJob(row, &lines), this);
}

void ShowSalesQuery()
{
    Tfrmxscx w;
    Modal::exec(w);
}
