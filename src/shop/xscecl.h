#pragma once

#include "shop/BillWidgets.h"

// The sales bill's difference dialog: less is paid than is due, and the shopkeeper says whether
// the customer owes the rest or is granted it as a discount.
class Tfrmxscecl : public DifferenceDialog
{
    Q_OBJECT
public:
    explicit Tfrmxscecl(const QString &amountText, QWidget *parent = nullptr);
};

// False when the dialog is left without confirming; else true with isDebt true for
// "该单据客户欠款" and false for "该单据客户优惠".
bool AskSalesDifference(const QString &amountText, bool &isDebt);
