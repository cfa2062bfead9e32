#pragma once

#include "shop/cgjh.h"

// Whether this program has written a line of the purchase return on screen (see
// PurchaseLinesWritten).
extern bool PurchaseReturnLinesWritten;

// The purchase-return window "采购退货": goods a supplier delivered go back to it out of one
// warehouse; the money comes back in cash or stays on the supplier's account. The purchase
// window's design with the return's captions, statements and booking.
class Tfrmcgth : public TFCgjh
{
    Q_OBJECT
public:
    explicit Tfrmcgth(QWidget *parent = nullptr);
};

// The return's kind of the supplier's bill. Its picker "增加商品（采购退货）" (the goods the bill's
// supplier CurSupplierId has delivered, beside the return's lines) and its line dialog
// "输入商品数量（采购退货）" (return price and quantity) are the purchase ones over it.
const SupplierBillKind &PurchaseReturnKind();

void ShowPurchaseReturn();
// The picker (goods of CurSupplierId) and the line dialog on the bill the window hands them;
// the bill comes back with the number the lines went to.
void ShowPurchaseReturnGoods(BillLineTarget &bill);
bool ShowPurchaseReturnLine(BillLineTarget &line);
