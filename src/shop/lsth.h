#pragma once

#include "shop/lssp.h"
#include "shop/spxs.h"
#include "shop/xssp.h"

// The sales-return window "商品退货": goods a customer bought come back into one warehouse; the
// money goes back in cash, in part, or lowers the customer's debt. The sales window's design
// with the return's captions, statements, booking and print.
class Tfrmlsth : public TfrmSPXS
{
    Q_OBJECT
public:
    explicit Tfrmlsth(QWidget *parent = nullptr);
};

// The return's kind of the customer's bill. Its picker "商品退货(选择商品)" (the goods the bill's
// customer CurCustomerId bought, once per stock row, beside the return's lines) and its line
// dialog "销售商品(销售退货)" (return price and quantity) are the sales ones over it.
const CustomerBillKind &SalesReturnKind();

void ShowSalesReturn();
// The picker on the bill, giving the bill back as the picker leaves it.
BillLineTarget ShowSalesReturnGoods(const BillLineTarget &bill);
// The line dialog on the line the window offers; true when a line was written (the line then
// holds the number it went to).
bool ShowSalesReturnLine(BillLineTarget &line);
