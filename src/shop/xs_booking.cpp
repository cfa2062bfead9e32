#include "shop/xs_booking.h"

#include "shop/Globalsjxc.h"

namespace {

using namespace BillValues;

const QList<NumberHolder> &salesNumberHolders()
{
    return SalesNumberHolders();
}

// The held lines are booked in entry order, as the window lists them.
const BillRules &salesRules()
{
    static const BillRules rules{
        QStringLiteral("销售单"), QStringLiteral("客户"), QStringLiteral("khxx"),
        {salesNumberHolders().at(0), salesNumberHolders().at(2)},
        {QStringLiteral("shsp"), QStringLiteral("djh"), QStringLiteral("rid"), true, true}};
    return rules;
}

// Everything of the save that writes, in the caller's transaction. Returns the error text of a
// refusal; database failures throw.
QString book(const SalesBill &b, Db::Connection &c, SalesBooking &r)
{
    QList<BillLine> lines;
    const QString refusal = OpenBooking(salesRules(), b.billNo, b.customerId, b.due, &lines, c);
    if (!refusal.isEmpty())
        return refusal;
    SettleAmounts(r, int(lines.size()), b.due, b.paid, b.discount);

    // sfje grows with every receipt against the bill; xj keeps the cash it took when booked,
    // as the till's bills keep theirs, so that the money received is never counted twice.
    RunBookingStatement(
        c,
        QStringLiteral("insert into lsxsd(id,kh,xsrq,ck,jbr,czy,yfje,sfje,yhje,xj,bid,bz)"
                       " values(:id,:kh,:xsrq,:ck,:jbr,:czy,:yfje,:sfje,:yhje,:xj,:bid,:bz)"),
        {{":id", text(b.billNo)},
         {":kh", b.customerId},
         {":xsrq", day(b.date)},
         {":ck", b.warehouseId},
         {":jbr", b.handlerId},
         {":czy", text(b.operatorName)},
         {":yfje", money(b.due)},
         {":sfje", money(b.paid)},
         {":yhje", money(r.discountGranted)},
         {":xj", money(b.paid)},
         {":bid", text(b.sourceNo.trimmed())},
         {":bz", text(b.remark.trimmed())}});

    const JournalBill journal{QStringLiteral("xs"), b.billNo,        b.date,         b.handlerName,
                              b.operatorName,       b.warehouseName, b.customerName};
    if (b.paid > Currency()) {
        // The money taken with the bill goes into the cash book as a purchase's and a till
        // sale's does, under the handler who took it.
        JournalBill cash = journal;
        cash.operatorName = b.handlerName;
        WriteCashLine(cash, QStringLiteral("商品销售"), b.paid, c);
    }
    for (const BillLine &l : lines) {
        // The held amount already carries the line's discount; the rate stays with the line,
        // so that a reprint's price, quantity and rate give that amount.
        RunBookingStatement(
            c,
            QStringLiteral("insert into lsxssp(xsid,spid,dj,sl,zje,czy,dzl,zhje,tid)"
                           " values(:xsid,:spid,:dj,:sl,:zje,:czy,:dzl,:zhje,:tid)"),
            {{":xsid", text(b.billNo)},
             {":spid", text(l.spid)},
             {":dj", money(l.price)},
             {":sl", l.quantity},
             {":zje", money(l.amount)},
             {":czy", l.czy},
             {":dzl", money(l.rate)},
             {":zhje", money(l.amount)},
             {":tid", l.tid}});
        const std::optional<Currency> cost = StockOut(l.spid, b.warehouseId, l.quantity, c);
        if (!cost)
            return QStringLiteral("商品%1在仓库“%2”中没有库存记录，本单未保存!")
                .arg(l.label(), b.warehouseName);
        // Profit after the line's discount: amount less cost of the goods sold.
        WriteJournalLine(journal, l, l.quantity, l.amount, l.amount - *cost * l.quantity, c);
    }
    // What stays unpaid is owed, as the bills count it (GetCustomerDebt): the customer list
    // shows the balance, and a sale on account left it behind the sales window's figure.
    IncreaseCustomerBalance(b.customerId,
                            InFen(b.due) - InFen(b.paid) - InFen(r.discountGranted), c);
    // The held lines have served: kept, they would pile up for ever.
    RunBookingStatement(c, QStringLiteral("delete from shsp where djh=:djh"),
                        {{":djh", text(b.billNo)}});
    return QString();
}

} // namespace

const QList<NumberHolder> &SalesNumberHolders()
{
    static const QList<NumberHolder> holders = {
        SalesDraft().header,
        SalesDraft().lines,
        {QStringLiteral("lsxssp"), QStringLiteral("xsid")},
    };
    return holders;
}

const DraftTables &SalesDraft()
{
    static const DraftTables draft{{QStringLiteral("lsxsd"), QStringLiteral("id")},
                                   {QStringLiteral("shsp"), QStringLiteral("djh")}};
    return draft;
}

SalesBooking BookSalesBill(const SalesBill &bill, Db::Connection &c)
{
    return RunBooking(c, [&](SalesBooking &r) { return book(bill, c, r); });
}

Currency SalesLineAmount(Currency price, Currency rate, int quantity)
{
    // To the fen, half away from zero, as the money texts show it.
    return (rate * price * quantity)
        .rounded(Currency::Unit::Fen, Currency::Rounding::HalfAwayFromZero);
}

SalesLineWrite WriteSalesLine(const QString &billNo, bool firstLine, const QString &spid,
                              int quantity, Currency price, Currency rate,
                              const QDateTime &billDate, Db::Connection &c)
{
    DraftLine line = PricedDraftLine(billNo, firstLine, spid, quantity, price);
    line.rate = qMin(rate, Currency(1));   // a rate above 1 counts as no discount
    if (quantity > 0)
        line.amount = SalesLineAmount(price, line.rate, quantity);
    return WriteDraftLine(salesRules().lines, line, salesNumberHolders(),
                          [&] {
                              return GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"),
                                                 billDate, c);
                          },
                          c);
}

QString SalesLogText(const QString &billNo, int lines, Currency paid)
{
    return BillLogText(QStringLiteral("待审核单:"), billNo, lines, paid);
}

QString SalesAmountsLine(const SalesAmountsInput &in)
{
    const QString base = QStringLiteral("应付:") + MoneyToChinese(in.due)
                         + QStringLiteral("，实付:") + MoneyToChinese(in.paid);
    const auto withDebt = [&](Currency debt) -> QString {
        return base + QStringLiteral("，总欠款:") + debt.toString() + QStringLiteral("元。");
    };
    const QString closed = base + QStringLiteral("。");
    if (in.walkIn)
        return closed;
    if (in.saved)
        return in.customerDebt.isZero() ? closed : withDebt(in.customerDebt);
    if (in.due == in.paid)
        return base;
    return withDebt(in.customerDebt + in.due - in.paid);
}
