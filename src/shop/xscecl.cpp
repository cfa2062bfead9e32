/*
 * Asks in a modal dialog how the unpaid part of a sale is to be treated and hands the answer back
 * as a flag.
 */
#include "shop/xscecl.h"

#include "platform/ui/ModalRun.h"

Tfrmxscecl::Tfrmxscecl(const QString &amountText, QWidget *parent)
    : DifferenceDialog(QStringLiteral("商品销售的实收金额小于应付金额，请在下面两项中对差额的处理作出选择："),
                       QStringLiteral("该单据客户欠款"), QStringLiteral("该单据客户优惠"),
                       amountText, parent)
{
    setObjectName(QStringLiteral("frmxscecl"));
}

bool AskSalesDifference(const QString &amountText, bool &isDebt)
{
    Tfrmxscecl dialog(amountText);
    if (Modal::exec(dialog) != QDialog::Accepted)
        return false;
    // Read only after acceptance, so leaving the dialog keeps the caller's isDebt as it was.
    isDebt = dialog.isDebt();
    return true;
}
