/*
 * Lists the purchase bills and returns of a period, with the captions and columns given here and
 * the controls and data sets held by BillQueryWindow. The overrides turn the dates, the kind and
 * the search text into SQL through the BillQuerySql functions. A reprint copies the selected
 * bill's header and hands the displayed lines to the bill printer.
 */
#include "stock/cgcx.h"

#include "platform/db/DataSet.h"
#include "platform/report/ReportDataSetRows.h"
#include "platform/ui/ModalRun.h"
#include "stock/BillQuerySql.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QLineEdit>

Tfrmcgcx::Tfrmcgcx(QWidget *parent)
    : BillQueryWindow(QStringLiteral("采购进货/退货查询"), QStringLiteral("单据号/供货商(&3)："),
                      {QStringLiteral("采购"), QStringLiteral("退货"), QStringLiteral("全部")},
                      {{"id", "进退货单号"}, {"jhrq", "单据日期"}, {"ghsmc", "供货商名称"},
                       {"ckmc", "仓库名称"}, {"yfje", "应付金额"}, {"sfje", "实付金额"},
                       {"qkje", "欠款金额"}, {"yhje", "优惠金额"}, {"djlx", "单据类型"},
                       {"ygmc", "经办人"}},
                      {{"spid", "商品编号"}, {"spmc", "商品名称"}, {"dw", "单位"},
                       {"ggxh", "规格型号"}, {"ys", "颜色"}, {"dj1", "单价"}, {"sl", "数量"},
                       {"zje1", "总金额"}},
                      parent)
{
    setFixedSize(794, 621);
    connect(m_kinds, &QButtonGroup::idClicked, this, [this] { btnQueryClick(); });
    // Virtual calls made during the base constructor do not reach this class's overrides, so the
    // list is opened here.
    openList();
}

QString Tfrmcgcx::listStatement(bool opening, QVariantMap *params) const
{
    if (opening)
        return PurchaseQuerySql(PurchaseQueryKind::All, DateTimePicker1->date(),
                                DateTimePicker2->date(), QString(), params);
    // The index is cast straight to the enum, so the order of the kinds in the constructor has to
    // follow PurchaseQueryKind.
    return PurchaseQuerySql(PurchaseQueryKind(kindIndex()), DateTimePicker1->date(),
                            DateTimePicker2->date(), dhorghs->text(), params);
}

QString Tfrmcgcx::linesStatement(const QString &billNo) const
{
    return PurchaseQueryLinesSql(billNo);
}

void Tfrmcgcx::reprint()
{
    PurchaseReprintRow row;
    row.id = text("id");
    row.warehouse = text("ckmc");
    row.date = date("jhrq");
    row.due = money("yfje");
    row.paid = money("sfje");
    row.handler = text("ygmc");
    row.operatorName = text("czy");
    row.supplierName = text("ghsmc");
    row.supplierId = text("ghs").toInt();
    // The lines as shown: a title sort carries into the print.
    const Report::DataSetRows lines(*ADOQuery2);
    // The job gets only the address of lines, which must therefore stay alive until printing
    // returns.
    PrintBill(PurchaseReprintJob(row, &lines), this);
}

void ShowPurchaseQuery()
{
    Tfrmcgcx w;
    Modal::exec(w);
}
