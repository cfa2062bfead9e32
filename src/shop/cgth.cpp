/*
 * Describes the purchase return as a SupplierBillKind and opens the shared purchase windows with
 * it. The bill window reaches its goods picker and line dialog through the kind's callbacks, which
 * lead to the show functions below and from there, with the same kind, to the common dialogs. What
 * differs from a purchase lies in the kind: captions, the tables thd and thsp, the choice of goods
 * and the booking.
 */
#include "shop/cgth.h"

#include "core/Globals.h"
#include "shop/Globalsjxc.h"
#include "shop/cgjh_booking.h"
#include "shop/cgjh_p.h"
#include "shop/cgth_booking.h"

// The kind carries the address of this flag, so it has to live as long as the program, as the kind
// does.
bool PurchaseReturnLinesWritten = false;

namespace {

// The goods the supplier :ghs delivered on any purchase bill.
const QString DeliveredGoods = QStringLiteral(
    "select * from spxx where id in (select b.spid from jhd a, jhsp b"
    " where a.id=b.jhid and a.ghs=:ghs)");

// Names its columns like the purchase's BillLinesSql, apart from thid in place of jhid, so the
// shared window can show either result.
QString returnLinesSql()
{
    return QStringLiteral(
        "select thsp.thid, thsp.spid, thsp.sl, thsp.dj, thsp.zje, thsp.dj as dj1,"
        " thsp.zje as zje1, spxx.spmc, spxx.ggxh, spxx.dw, spxx.ys"
        " from thsp, spxx where thsp.thid=:dh and thsp.spid=spxx.id");
}

// Built on the first call and kept until the program ends, so the windows can hold on to the
// reference.
const SupplierBillKind &returnKind()
{
    static const SupplierBillKind kind = [] {
        SupplierBillKind k;
        k.title = QStringLiteral("采购退货");
        k.windowName = QStringLiteral("frmcgth");
        k.pickerName = QStringLiteral("frmcgth1");
        k.lineName = QStringLiteral("frmcgth2");
        k.numberCaption = QStringLiteral("退货单号：");
        k.numberName = "thdh";
        k.dateCaption = QStringLiteral("退货日期(&3):");
        k.dueCaption = QStringLiteral("应收金额(&4)：");
        k.paidCaption = QStringLiteral("实收金额(&5)：");
        k.paidName = QStringLiteral("实收金额");
        k.remarkCaption = QStringLiteral("备    注(&7)：");
        k.settleCaption = QStringLiteral("先退货,后结算(&C)");
        k.settleHint = QStringLiteral("后结算：在供货商往来帐务中进行结算");
        k.settleKey = Ini::Thgl;
        k.sourceNo = false;
        k.supplierLocked = QStringLiteral("已选择退货商品，不能更改供货商!");
        k.draft = PurchaseReturnDraft();
        k.linesWritten = &PurchaseReturnLinesWritten;
        k.newNumber = [](const QDateTime &d) { return NextPurchaseReturnNo(d); };
        // A changed date gets its number by the same rule as a new bill.
        k.dateNumber = k.newNumber;
        k.linesSql = returnLinesSql();
        k.deleteQuestion = QStringLiteral("是否要删除该商品信息?");
        k.deleteLine = [](const QString &no, const QString &spid) {
            DeletePurchaseReturnLine(no, spid);
        };
        k.saveQuestion = QStringLiteral("采购退货单保存后不能再修改，是否确定保存?");
        k.asksDifference = false;
        // The return books the header of the window's bill; the rest is the purchase's own.
        k.book = [](const PurchaseBill &b) { return BookPurchaseReturn(b); };
        k.logText = PurchaseReturnLogText;
        k.logApp = QStringLiteral("采购退货");
        k.savedState = QStringLiteral("[已审核]");
        k.notice = QStringLiteral("商品采购退货登记成功!");
        k.templateName = QStringLiteral("cgth.rmf");
        k.billName = QStringLiteral("采购退货单");
        k.storedRemark = false;
        k.debtRemarkOnly = true;
        k.printsNegated = true;
        k.picker = [](BillLineTarget &bill) { ShowPurchaseReturnGoods(bill); };
        // The result is dropped here; a dialog left without writing shows in the line staying
        // unchanged.
        k.lineInput = [](BillLineTarget &line) { ShowPurchaseReturnLine(line); };
        k.pickerTitle = QStringLiteral("增加商品（采购退货）");
        k.searchCaption = QStringLiteral("输入商品编号或名称查询(&A)：");
        k.newGoods = false;
        // A search lists every delivered item, also those out of use; the first list only
        // those in use.
        k.goodsSql = [](const QString &text) -> QString {
            // DeliveredGoods ends inside its where clause, so conditions are added with "and". The
            // brackets keep the three comparisons under the supplier's restriction; without them a
            // match by name would bring in goods this supplier did not deliver.
            QString sql = DeliveredGoods;
            if (!text.isEmpty())
                sql += QStringLiteral(" and (lower(id) like :p1 escape '!' or lower(spmc) like :p2"
                                      " escape '!' or lower(jm) like :p3 escape '!')");
            return sql + QStringLiteral(" order by id");
        };
        k.firstGoodsSql = []() -> QString { return DeliveredGoods + QStringLiteral(" and jy=0 order by id"); };
        // CurSupplierId is read at each search. The kind is built just once, so a value stored in
        // it would stay at the supplier of the first use.
        k.goodsParams = [] { return QVariantMap{{QStringLiteral("ghs"), CurSupplierId}}; };
        k.pickerLinesSql = QStringLiteral(
            "select a.thid, a.spid, a.dj, a.sl, a.zje, b.spmc from thsp a, spxx b"
            " where a.thid=:dh and a.spid=b.id");
        k.lineTitle = QStringLiteral("输入商品数量（采购退货）");
        k.lineGroup = QStringLiteral("采购退货");
        k.priceCaption = QStringLiteral("退货价格：");
        // The number and the first-line flag come from the target, which the picker updates after
        // each written line, so later lines go to the same bill.
        k.writeLine = [](const BillLineTarget &l, int q, Currency price) {
            return WritePurchaseReturnLine(l.billNo, l.firstLine, l.spid, q, price, l.billDate);
        };
        return k;
    }();
    return kind;
}

} // namespace

Tfrmcgth::Tfrmcgth(QWidget *parent) : TFCgjh(returnKind(), parent) {}

const SupplierBillKind &PurchaseReturnKind()
{
    return returnKind();
}

void ShowPurchaseReturn()
{
    Tfrmcgth w;
    w.exec();
}

// The bill comes back as the picker left it, even when the dialog was cancelled.
void ShowPurchaseReturnGoods(BillLineTarget &bill)
{
    ShowSupplierPicker(returnKind(), bill);
}

bool ShowPurchaseReturnLine(BillLineTarget &line)
{
    return ShowSupplierLineInput(returnKind(), line);
}
