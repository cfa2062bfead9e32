/*
 * Books a sales return and maintains its draft lines. WriteSalesReturnLine stores lines in xsthsp
 * under an XT number; BookSalesReturn later reads them back, adds the xsthd header and updates
 * journals, stock and balance within one booking run. Each line's journal profit comes from what
 * the goods cost in the customer's last sale of them, or else from the stock row. Header and
 * journal amounts are stored negative, while the caller passes due and paid as positive values.
 */
#include "shop/xsth_booking.h"

#include "shop/Globalsjxc.h"

namespace {

using namespace BillValues;

// Built once on first use; calling SalesReturnDraft() here also makes sure that its own static
// exists by then. The last entry names the line table with its bill and goods columns.
const BillRules &returnRules()
{
    static const BillRules rules{
        QStringLiteral("销售退货单"), QStringLiteral("客户"), QStringLiteral("khxx"),
        {SalesReturnDraft().header},
        {QStringLiteral("xsthsp"), QStringLiteral("xsid"), QStringLiteral("spid")}};
    return rules;
}

// Everything of the save that writes, in the caller's transaction. Returns the error text of
// a refusal; database failures throw.
QString book(const SalesReturn &b, Db::Connection &c, BillBooking &r)
{
    QList<BillLine> lines;
    // This comes before the writes below, because it fills the lines and can still refuse the
    // booking.
    const QString refusal = OpenBooking(returnRules(), b.billNo, b.customerId, b.due, &lines, c);
    if (!refusal.isEmpty())
        return refusal;
    SettleAmounts(r, int(lines.size()), b.due, b.paid, false);

    // A return of 100 with 30 paid back is stored as yfje -100 and sfje -30; the discount yhje is
    // 0.
    RunBookingStatement(
        c,
        QStringLiteral("insert into xsthd(id,xsrq,kh,ck,jbr,czy,yfje,sfje,yhje)"
                       " values(:id,:xsrq,:kh,:ck,:jbr,:czy,:yfje,:sfje,:yhje)"),
        {{":id", text(b.billNo)},
         {":xsrq", day(b.date)},
         {":kh", b.customerId},
         {":ck", b.warehouseId},
         {":jbr", b.handlerId},
         {":czy", text(b.operatorName)},
         {":yfje", money(-b.due)},
         {":sfje", money(-b.paid)},
         {":yhje", money(Currency())}});

    // The customer's name as shown: the goods movement detail reads it as the customer.
    const JournalBill journal{QStringLiteral("xt"), b.billNo,        b.date,         b.handlerName,
                              b.operatorName,       b.warehouseName, b.customerName};
    // Without a cash refund there is no cash book line, and the whole amount goes to the
    // customer's balance.
    if (b.paid > Currency()) {
        // The cash book names who paid the money out: the handler, not the operator.
        JournalBill cash = journal;
        cash.operatorName = b.handlerName;
        WriteCashLine(cash, QStringLiteral("商品退货"), b.paid, c);
    }
    // The profit is worked out before StockTakenBack, so a fallback cost price is read before this
    // line's pieces go back into stock. The journal line takes quantity and amount negated; the
    // movement count and the stock take the quantity as a positive number. With 100 due and 30
    // paid, the balance change after the loop is -70.
    for (const BillLine &l : lines) {
        const Currency profit =
            ReturnedProfit(l.amount, l.quantity, LastSaleCost(b.customerId, l.spid, c), l.spid,
                           b.warehouseId, c);
        WriteJournalLine(journal, l, -l.quantity, -l.amount, profit, c);
        WriteMovementCount(journal, l, MovementColumn::SaleReturn, l.quantity, c);
        StockTakenBack(l.spid, b.warehouseId, l.quantity, c);
    }
    // What was not refunded in cash lowers what the customer owes.
    ChangeBalance({BalanceOf::Customer, b.customerId, InFen(b.paid) - InFen(b.due)}, c);
    return QString();
}

// A sum over no rows still yields one row, with nulls in it, so a missing sale shows as a null
// quantity and not as an empty result. A total quantity of 0 or less also gives none, which keeps
// the later division valid.
std::optional<SoldCost> soldCost(QSqlQuery q)
{
    std::optional<SoldCost> sold;
    if (q.next() && !q.value(1).isNull() && q.value(1).toLongLong() > 0)
        sold = SoldCost{Currency::fromVariant(q.value(0)), q.value(1).toLongLong()};
    q.finish();
    return sold;
}

} // namespace

// Multiplying before dividing keeps the shares exact where possible: a cost of 10 for 3 pieces
// gives 10 again for all 3, where a unit cost rounded first could miss it.
Currency SoldCost::of(int pieces) const
{
    return quantity > 0 ? cost * pieces / quantity : Currency();
}

// Amount minus profit is the cost of the pieces; a row without a profit counts its whole amount as
// cost.
std::optional<SoldCost> SaleCost(const QString &saleNo, const QString &spid, Db::Connection &c)
{
    return soldCost(RunBookingStatement(
        c,
        QStringLiteral("select sum(zje-coalesce(lr,0)), sum(sl) from tempxsph"
                       " where bz='xs' and djh=:djh and spid=:spid"),
        {{":djh", text(saleNo)}, {":spid", text(spid)}}));
}

// The subquery picks the newest sale that has a journal row for these goods, so later sales
// without them are passed over; on equal dates the higher number wins. With no such sale it yields
// null, nothing matches and the result is none.
std::optional<SoldCost> LastSaleCost(int customerId, const QString &spid, Db::Connection &c)
{
    return soldCost(RunBookingStatement(
        c,
        QStringLiteral("select sum(t.zje-coalesce(t.lr,0)), sum(t.sl) from tempxsph t"
                       " where t.bz='xs' and t.spid=:spid and t.djh=(select a.id from lsxsd a"
                       " where a.kh=:kh and exists (select 1 from tempxsph j where j.djh=a.id"
                       " and j.bz='xs' and j.spid=:spid2) order by a.xsrq desc, a.id desc"
                       " limit 1)"),
        {{":spid", text(spid)}, {":kh", customerId}, {":spid2", text(spid)}}));
}

// If 3 pieces cost 60 and 2 come back for 50, their cost is 40 and the row carries 40 - 50 = -10.
// Had the sale brought 75 with a profit of 15, the two rows net to 5, the profit on the piece
// kept.
Currency ReturnedProfit(Currency amount, int quantity, const std::optional<SoldCost> &sold,
                        const QString &spid, int warehouseId, Db::Connection &c)
{
    Currency cost;
    if (sold) {
        cost = sold->of(quantity);
    } else if (const std::optional<StockRow> row = ReadStockRow(spid, warehouseId, c)) {
        cost = row->cost * quantity;
    } else {
        return Currency();
    }
    return cost - amount;
}

BillBooking BookSalesReturn(const SalesReturn &bill, Db::Connection &c)
{
    return RunBooking(c, [&](BillBooking &r) { return book(bill, c, r); });
}

// The number is drawn inside the callback, so a new one is taken only if WriteDraftLine asks for
// it. Header and line table are both passed as places where a number can be in use.
DraftLineWrite WriteSalesReturnLine(const QString &billNo, bool firstLine, const QString &spid,
                                    int quantity, Currency price, const QDateTime &billDate,
                                    Db::Connection &c)
{
    const DraftLine line = PricedDraftLine(billNo, firstLine, spid, quantity, price);
    // The next number skips every number holding a header or lines, so one draw does.
    return WriteDraftLine(returnRules().lines, line,
                          {SalesReturnDraft().header, SalesReturnDraft().lines},
                          [&] { return NextSalesReturnNo(billDate, c); }, c);
}

QString NextSalesReturnNo(const QDateTime &billDate, Db::Connection &c)
{
    return GetBillNoXsid(QStringLiteral("XT"), QStringLiteral("xsthsp"), billDate, c);
}

// The one definition of both tables and their number columns, shared by the booking rules and the
// line writer.
const DraftTables &SalesReturnDraft()
{
    static const DraftTables draft{{QStringLiteral("xsthd"), QStringLiteral("id")},
                                   {QStringLiteral("xsthsp"), QStringLiteral("xsid")}};
    return draft;
}

QString SalesReturnLogText(const QString &billNo, int lines, Currency refunded)
{
    return BillLogText(QStringLiteral("增加销售退货单:"), billNo, lines, refunded);
}
