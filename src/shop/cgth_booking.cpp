/*
 * Books goods sent back to a supplier as a purchase with the signs turned round. The lines are
 * already in thsp when BookPurchaseReturn runs: RunBooking calls book, where OpenBooking reads
 * them or refuses, and the header, cash line, journals, stock and supplier balance follow on the
 * same connection. WritePurchaseReturnLine is the earlier step, and both share the tables named by
 * PurchaseReturnDraft and returnRules.
 */
#include "shop/cgth_booking.h"

#include "shop/Globalsjxc.h"

namespace {

using namespace BillValues;

// Built on the first call, so the header table from PurchaseReturnDraft exists by then whatever
// the order in which source files are initialised.
const BillRules &returnRules()
{
    static const BillRules rules{
        QStringLiteral("采购退货单"), QStringLiteral("供货商"), QStringLiteral("ghsxx"),
        {PurchaseReturnDraft().header},
        {QStringLiteral("thsp"), QStringLiteral("thid"), QStringLiteral("spid")}};
    return rules;
}

// Everything of the save that writes, in the caller's transaction. Returns the error text of
// a refusal; database failures throw.
QString book(const PurchaseReturn &b, Db::Connection &c, BillBooking &r)
{
    QList<BillLine> lines;
    const QString refusal = OpenBooking(returnRules(), b.billNo, b.supplierId, b.due, &lines, c);
    // A refusal leaves before the header insert and everything after it.
    if (!refusal.isEmpty())
        return refusal;
    SettleAmounts(r, int(lines.size()), b.due, b.paid, false);

    // Due and paid arrive positive and are stored negated: 100.00 due with 30.00 paid gives yfje
    // -100.00 and sfje -30.00, while yhje is zero.
    RunBookingStatement(
        c,
        QStringLiteral("insert into thd(id,thrq,ck,ghs,jbr,czy,yfje,sfje,yhje)"
                       " values(:id,:thrq,:ck,:ghs,:jbr,:czy,:yfje,:sfje,:yhje)"),
        {{":id", text(b.billNo)},
         {":thrq", day(b.date)},
         {":ck", b.warehouseId},
         {":ghs", b.supplierId},
         {":jbr", b.handlerId},
         {":czy", text(b.operatorName)},
         {":yfje", money(-b.due)},
         {":sfje", money(-b.paid)},
         {":yhje", money(Currency())}});

    const JournalBill journal{QStringLiteral("ct"), b.billNo,        b.date,         b.handlerName,
                              b.operatorName,       b.warehouseName, b.supplierName};
    if (!b.paid.isZero())
        WriteCashLine(journal, QStringLiteral("采购退货"), -b.paid, c);
    // Signs differ by target: for 3 pieces the journal line takes -3 and a negative amount, while
    // the movement count and StockSentBack both take +3.
    for (const BillLine &l : lines) {
        WriteJournalLine(journal, l, -l.quantity, -l.amount, Currency(), c);
        WriteMovementCount(journal, l, MovementColumn::PurchaseReturn, l.quantity, c);
        StockSentBack(l.spid, b.warehouseId, l.quantity, c);
    }
    // What was not paid back in cash lowers what the shop owes the supplier.
    ChangeBalance({BalanceOf::Supplier, b.supplierId, InFen(b.due) - InFen(b.paid)}, c);
    // Empty text means booked. The balance change just made is due less paid: 100.00 and 30.00
    // give 10000 - 3000 = 7000 fen.
    return QString();
}

} // namespace

BillBooking BookPurchaseReturn(const PurchaseReturn &bill, Db::Connection &c)
{
    return RunBooking(c, [&](BillBooking &r) { return book(bill, c, r); });
}

DraftLineWrite WritePurchaseReturnLine(const QString &billNo, bool firstLine, const QString &spid,
                                       int quantity, Currency price, const QDateTime &billDate,
                                       Db::Connection &c)
{
    const DraftLine line = PricedDraftLine(billNo, firstLine, spid, quantity, price);
    // The next number skips every number holding a header or lines, so one draw does.
    return WriteDraftLine(returnRules().lines, line,
                          {PurchaseReturnDraft().header, PurchaseReturnDraft().lines},
                          [&] { return NextPurchaseReturnNo(billDate, c); }, c);
}

QString NextPurchaseReturnNo(const QDateTime &billDate, Db::Connection &c)
{
    return GetBillNoByThrq(QStringLiteral("CT"), QStringLiteral("thd"), billDate, c);
}

const DraftTables &PurchaseReturnDraft()
{
    static const DraftTables draft{{QStringLiteral("thd"), QStringLiteral("id")},
                                   {QStringLiteral("thsp"), QStringLiteral("thid")}};
    return draft;
}

QString PurchaseReturnLogText(const QString &billNo, int lines, Currency received)
{
    return BillLogText(QStringLiteral("增加采购退货单:"), billNo, lines, received);
}
