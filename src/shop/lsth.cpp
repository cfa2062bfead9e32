/*
 * Turns the shared customer-bill window, goods picker and line dialog into the sales return by
 * giving them one filled-in kind: captions, switches, statements and callbacks. The kind's picker
 * and line callbacks lead to the functions at the end, which open the shared dialogs over the same
 * kind and hand the changed bill or line back to the caller. The customer comes from
 * CurCustomerId, which is read each time the goods are queried, so it must be set before the
 * picker loads its list.
 */
#include "shop/lsth.h"

#include "core/Globals.h"
#include "platform/ui/ModalRun.h"
#include "shop/Globalsjxc.h"
#include "shop/xs_p.h"
#include "shop/xsth_booking.h"

namespace {

// Price and amount come out twice, the second time as dj1 and zje1. A line with no dzl reads as
// rate 1. The inner join leaves out a line whose goods have no row in spxx.
QString returnLinesSql()
{
    // The window's lines carry no rate: the bill's 折扣 column prints them undiscounted.
    return QStringLiteral(
        "select xsthsp.xsid, xsthsp.spid, xsthsp.sl, xsthsp.dj, xsthsp.zje,"
        " coalesce(xsthsp.dzl,1) as dzl,"
        " xsthsp.dj as dj1, xsthsp.zje as zje1, spxx.spmc, spxx.ggxh, spxx.dw, spxx.ys"
        " from xsthsp, spxx where xsthsp.xsid=:dh and xsthsp.spid=spxx.id order by xsthsp.spid");
}

// The goods the customer :hostkh bought on any sales bill that have stock rows, each once with
// its stock over every warehouse; goods out of use too.
QString boughtGoodsSql(const QString &text, QVariantMap *params)
{
    // Grouping in c and d keeps one row per item: goods bought on three bills and stocked in two
    // warehouses with 4 and 6 come out once with kcsl 10. Goods with no row in kc drop out, while
    // a stock sum of 0 stays.
    QString sql = QStringLiteral(
        "select spxx.*, d.kcsl from spxx,"
        " (select b.spid from lsxsd a, lsxssp b where a.id=b.xsid and a.kh=:hostkh"
        " group by b.spid) c, (select spid, sum(sl) as kcsl from kc group by spid) d"
        " where spxx.id=c.spid and spxx.id=d.spid");
    // The map must end up with just the names the statement uses, so whatever the caller left in
    // it goes first.
    params->clear();
    params->insert(QStringLiteral("hostkh"), CurCustomerId);
    if (!text.isEmpty()) {
        sql += QStringLiteral(" and (lower(spxx.id) like :p escape '!'"
                              " or lower(spxx.spmc) like :p1 escape '!'"
                              " or lower(spxx.jm) like :p2 escape '!')");
        const QString pattern = ContainsPattern(text);
        for (const char *p : {"p", "p1", "p2"})
            params->insert(QString::fromLatin1(p), pattern);
    }
    return sql + QStringLiteral(" order by spxx.id");
}

// Built on the first call and kept until the program ends, because the dialogs hold a reference to
// it and not a copy.
const CustomerBillKind &returnKind()
{
    static const CustomerBillKind kind = [] {
        CustomerBillKind k;
        k.title = QStringLiteral("商品退货");
        k.windowName = QStringLiteral("frmlsth");
        k.numberCaption = QStringLiteral("退货单号：");
        k.warehouseCaption = QStringLiteral("收货仓库(&2)：");
        k.dateCaption = QStringLiteral("退货日期(&3):");
        k.dueCaption = QStringLiteral("应退金额(&4)：");
        k.paidCaption = QStringLiteral("实退金额(&5)：");
        k.handlerCaption = QStringLiteral("经 办 人(&6)：");
        k.remarkCaption = QStringLiteral("备    注(&7)：");
        k.previewCaption = QStringLiteral("打印单据(F9)");
        k.todayPage = false;
        k.sourceNo = false;
        k.rateColumn = false;
        k.holdsSavedBill = false;
        k.asksDifference = false;
        k.asksOverpayment = true;
        k.customerLocked = QStringLiteral("已选择退货商品，不能更改客户!");
        k.draft = SalesReturnDraft();
        k.newNumber = [](const QDateTime &d) { return NextSalesReturnNo(d); };
        k.linesSql = returnLinesSql();
        k.deleteLine = [](const QString &no, const QString &spid) {
            DeleteSalesReturnLine(no, spid);
        };
        // These callbacks ask for returnKind() again, so they may run only once the kind is
        // finished. Calling one inside this initializer would enter the static while it is still
        // being built.
        k.picker = [](const BillLineTarget &b) { return ShowSalesReturnGoods(b); };
        k.lineInput = [](BillLineTarget &line) { return ShowSalesReturnLine(line); };
        k.saveQuestion = QStringLiteral("销售退货单保存后不能再修改，是否确定保存?");
        // The return books the header of the window's bill; the rest is the sale's own.
        k.book = [](const SalesBill &b) { return BookSalesReturn(b); };
        k.logText = SalesReturnLogText;
        k.logApp = QStringLiteral("零售退货");
        k.notice = QStringLiteral("商品销售退货登记成功!");
        k.printJob = SalesReturnPrintJob;
        k.pickerName = QStringLiteral("frmlsth1");
        k.pickerTitle = QStringLiteral("商品退货(选择商品)");
        // The target is ignored: what may come back depends on the customer, not on the bill's
        // warehouse.
        k.goodsSql = [](const BillLineTarget &, const QString &text, QVariantMap *params) {
            return boughtGoodsSql(text, params);
        };
        k.lineName = QStringLiteral("frmlsth2");
        k.lineTitle = QStringLiteral("销售商品(销售退货)");
        k.lineGroup = QStringLiteral("销售退货");
        k.priceCaption = QStringLiteral("退货价格：");
        k.specCaption = QStringLiteral("型号说明：");
        k.writeLine = [](const BillLineTarget &l, int q, Currency price, Currency) {
            return WriteSalesReturnLine(l.billNo, l.firstLine, l.spid, q, price, l.billDate);
        };
        return k;
    }();
    return kind;
}

} // namespace

Tfrmlsth::Tfrmlsth(QWidget *parent) : TfrmSPXS(returnKind(), parent) {}

const CustomerBillKind &SalesReturnKind()
{
    return returnKind();
}

void ShowSalesReturn()
{
    Tfrmlsth window;
    Modal::exec(window);
}

BillLineTarget ShowSalesReturnGoods(const BillLineTarget &bill)
{
    TfrmLssp picker(returnKind(), bill);
    Modal::exec(picker);
    return picker.bill();
}

bool ShowSalesReturnLine(BillLineTarget &line)
{
    // The dialog is given the offered line, and the caller's line is replaced only after it was
    // accepted, so a cancelled dialog leaves it as it was.
    Tfrmxssp dialog(returnKind(), line);
    if (Modal::exec(dialog) != QDialog::Accepted)
        return false;
    line = dialog.bill();
    return true;
}
