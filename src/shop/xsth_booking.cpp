#include "shop/xsth_booking.h"

#include "shop/Globalsjxc.h"

namespace {

using namespace BillValues;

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
    const QString refusal = OpenBooking(returnRules(), b.billNo, b.customerId, b.due, &lines, c);
    if (!refusal.isEmpty())
        return refusal;
    SettleAmounts(r, int(lines.size()), b.due, b.paid, false);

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
    if (b.paid > Currency()) {
        // The cash book names who paid the money out: the handler, not the operator.
        JournalBill cash = journal;
        cash.operatorName = b.handlerName;
        WriteCashLine(cash, QStringLiteral("商品退货"), b.paid, c);
    }
    for (const BillLine &l : lines) {
        WriteJournalLine(journal, l, -l.quantity, -l.amount, Currency(), c);
        WriteMovementCount(journal, l, MovementColumn::SaleReturn, l.quantity, c);
        StockTakenBack(l.spid, b.warehouseId, l.quantity, c);
    }
    // What was not refunded in cash lowers what the customer owes.
    ChangeBalance({BalanceOf::Customer, b.customerId, InFen(b.paid) - InFen(b.due)}, c);
    return QString();
}

} // namespace

BillBooking BookSalesReturn(const SalesReturn &bill, Db::Connection &c)
{
    return RunBooking(c, [&](BillBooking &r) { return book(bill, c, r); });
}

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
