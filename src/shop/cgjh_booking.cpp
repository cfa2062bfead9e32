#include "shop/cgjh_booking.h"

#include "shop/Globalsjxc.h"

namespace {

using namespace BillValues;

const BillRules &purchaseRules()
{
    static const BillRules rules{
        QStringLiteral("入库单"), QStringLiteral("供货商"), QStringLiteral("ghsxx"),
        {PurchaseDraft().header},
        {QStringLiteral("jhsp"), QStringLiteral("jhid"), QStringLiteral("spid")}};
    return rules;
}

// Everything of the save that writes, in the caller's transaction. Returns the error text of
// a refusal; database failures throw.
QString book(const PurchaseBill &b, Db::Connection &c, PurchaseBooking &r)
{
    QList<BillLine> lines;
    const QString refusal = OpenBooking(purchaseRules(), b.billNo, b.supplierId, b.due, &lines, c);
    if (!refusal.isEmpty())
        return refusal;
    SettleAmounts(r, int(lines.size()), b.due, b.paid, b.discount);

    RunBookingStatement(
        c,
        QStringLiteral("insert into jhd(id,jhrq,ck,ghs,jbr,czy,yfje,sfje,yhje,bid,bz)"
                       " values(:id,:jhrq,:ck,:ghs,:jbr,:czy,:yfje,:sfje,:yhje,:bid,:bz)"),
        {{":id", text(b.billNo)},
         {":jhrq", day(b.date)},
         {":ck", b.warehouseId},
         {":ghs", b.supplierId},
         {":jbr", b.handlerId},
         {":czy", text(b.operatorName)},
         {":yfje", money(r.discountGranted.isZero() ? b.due : b.paid)},
         {":sfje", money(b.paid)},
         {":yhje", money(r.discountGranted)},
         {":bid", text(b.sourceNo.trimmed())},
         {":bz", text(b.remark.trimmed())}});

    const JournalBill journal{QStringLiteral("cj"), b.billNo,        b.date,         b.handlerName,
                              b.operatorName,       b.warehouseName, b.supplierName};
    if (b.paid > Currency()) {
        // The cash book names who paid the money out: the bill's handler, as the payment
        // vouchers and the returns name theirs, not the operator at the keyboard.
        JournalBill cash = journal;
        cash.operatorName = b.handlerName;
        WriteCashLine(cash, QStringLiteral("采购进货"), -b.paid, c);
    }
    for (const BillLine &l : lines) {
        WriteJournalLine(journal, l, l.quantity, l.amount, Currency(), c);
        WriteMovementCount(journal, l, MovementColumn::Purchase, l.quantity, c);
        StockIn(l.spid, b.warehouseId, l.quantity, l.price, c);
    }
    // What the bill leaves owing, as stored: a discount granted leaves nothing.
    ChangeBalance({BalanceOf::Supplier, b.supplierId,
                   InFen(b.paid) - InFen(r.discountGranted.isZero() ? b.due : b.paid)},
                  c);
    return QString();
}

} // namespace

PurchaseBooking BookPurchaseBill(const PurchaseBill &bill, Db::Connection &c)
{
    return RunBooking(c, [&](PurchaseBooking &r) { return book(bill, c, r); });
}

PurchaseLineWrite WritePurchaseLine(const QString &billNo, bool firstLine, const QString &spid,
                                    int quantity, Currency price, const QDateTime &billDate,
                                    Db::Connection &c)
{
    const DraftLine line = PricedDraftLine(billNo, firstLine, spid, quantity, price);
    // The next number skips every number holding a header or lines, so one draw does.
    return WriteDraftLine(purchaseRules().lines, line,
                          {PurchaseDraft().header, PurchaseDraft().lines},
                          [&] {
                              return GetBillNoByJhrq(QStringLiteral("CJ"), QStringLiteral("jhd"),
                                                     billDate, c);
                          },
                          c);
}

const DraftTables &PurchaseDraft()
{
    static const DraftTables draft{{QStringLiteral("jhd"), QStringLiteral("id")},
                                   {QStringLiteral("jhsp"), QStringLiteral("jhid")}};
    return draft;
}

QString PurchaseLogText(const QString &billNo, int lines, Currency paid)
{
    return BillLogText(QStringLiteral("增加进货单:"), billNo, lines, paid);
}
