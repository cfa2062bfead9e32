/*
 * Carries out the writes that bill bookings share: goods lines read back and checked, stock
 * quantities and costs moved, journal rows inserted, balances changed and draft lines kept.
 * RunBooking opens the transaction and, for the length of its body, a set of prepared statements.
 * RunBookingStatement and RunBookingRead find that set through a thread-local pointer, so the
 * helpers need only the connection. Within a booking, OpenBooking belongs before the writes, since
 * it takes the number lock and yields the lines. Refusals travel back as texts and failures as
 * DbError, and either way the transaction is undone. WriteDraftLine stands apart with a
 * transaction of its own.
 */
#include "shop/BillBooking.h"

#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "shop/BillTexts.h"
#include "shop/Globalsjxc.h"

#include <QStringList>

#include <limits>

using namespace BillValues;
using Db::Binds;

namespace {

// The statements of one save, each prepared once for all its lines. Lives for one booking
// only; the booking's helpers find it through the connection they are handed.
class BookingStatements
{
public:
    // Remembers the set that was active before, so that a booking started inside another one on
    // the same thread hides the outer set for a while instead of losing it.
    explicit BookingStatements(Db::Connection &c) : m_c(c), m_statements(c), m_outer(s_active)
    {
        s_active = this;
    }
    // Puts the outer set back, also when an exception unwinds the booking. This relies on sets
    // ending in the reverse order of their start, which holds while they are local variables.
    ~BookingStatements() { s_active = m_outer; }
    // A copy would restore s_active a second time from its own destructor, possibly to a set that
    // is already gone.
    BookingStatements(const BookingStatements &) = delete;
    BookingStatements &operator=(const BookingStatements &) = delete;

    // The active set of the connection's booking, if any.
    static Db::PreparedStatements *of(Db::Connection &c)
    {
        // Compares the address of the connection, because statements prepared on one connection
        // cannot serve another. Only the innermost set is looked at; a nullptr makes the callers
        // run the statement unprepared.
        return s_active && &s_active->m_c == &c ? &s_active->m_statements : nullptr;
    }

private:
    Db::Connection &m_c;
    Db::PreparedStatements m_statements;
    // Null for the outermost booking of the thread.
    BookingStatements *m_outer;
    static thread_local BookingStatements *s_active;
};

// One pointer per thread, so bookings running on different threads never see each other's
// statements.
thread_local BookingStatements *BookingStatements::s_active = nullptr;

QString name(Db::Connection &c, const QString &n) { return c.dialect().quoteName(n); }

} // namespace

// Halves move away from zero on both sides: 0.125 becomes 0.13 and -0.125 becomes -0.13, so a
// return cancels the matching sale exactly.
Currency InFen(Currency amount)
{
    return amount.rounded(Currency::Unit::Fen, Currency::Rounding::HalfAwayFromZero);
}

// Unit prices and costs bound through here lose everything below a fen too. Rates must go through
// rateValue instead, or 0.885 would be stored as 0.89.
QVariant BillValues::money(Currency amount)
{
    return Db::money(InFen(amount));
}

// For the column lwje and the parameter :lwje this yields round(coalesce(lwje,0)+:lwje,2). The
// coalesce matters because NULL plus a number is NULL in SQL, which would swallow the first amount
// booked on an empty balance.
QString BillValues::addedMoney(const QString &column, const QString &parameter)
{
    return QStringLiteral("round(coalesce(%1,0)+%2,2)").arg(column, parameter);
}

// Works outside a booking as well: without an active set for this connection the statement simply
// runs once through Db::run.
QSqlQuery RunBookingStatement(Db::Connection &c, const QString &sql, const Binds &binds)
{
    if (Db::PreparedStatements *statements = BookingStatements::of(c))
        return statements->run(sql, binds);
    return Db::run(c, sql, binds);
}

// Differs from RunBookingStatement only inside a booking, where the rows must be consumed before
// the next statement runs. ReadBillLines meets this by copying all its rows into a list before it
// returns.
QSqlQuery RunBookingRead(Db::Connection &c, const QString &sql, const Binds &binds)
{
    if (Db::PreparedStatements *statements = BookingStatements::of(c))
        return statements->read(sql, binds);
    return Db::run(c, sql, binds);
}

// ---- the result ------------------------------------------------------------------------------

BillBooking RunBooking(Db::Connection &c, const std::function<QString(BillBooking &)> &book)
{
    BillBooking r;
    const QString error = RunInTransaction(c, [&] {
        // Local to the transaction body, so the set is dropped as soon as book returns or throws,
        // and later statements on the connection no longer find it.
        BookingStatements statements(c);
        return book(r);
    });
    if (!error.isEmpty()) {
        // book may have filled in lines, difference or discount before it refused; starting afresh
        // keeps those figures from being reported for a bill that was not booked.
        r = BillBooking();
        r.error = error;
    }
    r.ok = r.error.isEmpty();
    return r;
}

// With due 100 and paid 95 the difference is 5, and it becomes the discount if one is asked for.
// With paid 105 the difference is -5 and the discount stays 0, since an overpayment is never a
// discount.
void SettleAmounts(BillBooking &r, int lines, Currency due, Currency paid, bool discount)
{
    r.lines = lines;
    r.difference = due - paid;
    r.discountGranted = (discount && r.difference > Currency()) ? r.difference : Currency();
}

// ---- the lines -------------------------------------------------------------------------------

QString BillLine::label() const
{
    return spmc.isEmpty() ? spid : QStringLiteral("%1（%2）").arg(spmc.trimmed(), spid);
}

// Builds the column list from the table's flags and reads the values back by position, so the list
// and the reading loop must change together. The left join keeps a line whose goods record is
// gone, which lets OpenBooking name it in a refusal rather than silently dropping it.
QList<BillLine> ReadBillLines(const LineTable &t, const QString &billNo, Db::Connection &c)
{
    const QString l = name(c, t.table);
    // Each column carries its table's name because the join brings in a second table, where a bare
    // name could be ambiguous.
    QStringList columns{l + QStringLiteral(".spid"), l + QStringLiteral(".sl"),
                        l + QStringLiteral(".dj"), l + QStringLiteral(".zje")};
    if (t.rate)
        columns << l + QStringLiteral(".dzl");
    if (t.entry)
        columns << l + QStringLiteral(".czy") << l + QStringLiteral(".tid");
    // spxx.id comes first among the goods columns as the marker for a found record; the loop tests
    // it for NULL.
    columns << QStringLiteral("spxx.id, spxx.spmc, spxx.jm, spxx.dw, spxx.ggxh, spxx.ys,"
                              " spxx.kc");
    QSqlQuery q = RunBookingRead(c,
                      QStringLiteral("select ") + columns.join(QStringLiteral(", "))
                          + QStringLiteral(" from ") + l
                          + QStringLiteral(" left join spxx on spxx.id=") + l
                          + QStringLiteral(".spid where ") + l + QLatin1Char('.')
                          + name(c, t.billColumn) + QStringLiteral("=:dh order by ") + l
                          + QLatin1Char('.') + name(c, t.order),
                      {{":dh", text(billNo)}});
    QList<BillLine> lines;
    while (q.next()) {
        BillLine line;
        // Steps through the columns in select order. Without rate and entry the goods id is at
        // index 4, with rate alone at 5, and with both at 7, so fixed indexes would not do.
        int i = 0;
        line.spid = q.value(i++).toString();
        line.quantity = q.value(i++).toInt();
        line.price = Currency::fromVariant(q.value(i++));
        line.amount = Currency::fromVariant(q.value(i++));
        if (t.rate)
            line.rate = Currency::fromVariant(q.value(i++));
        if (t.entry) {
            line.czy = q.value(i++);
            line.tid = q.value(i++);
        }
        // The join condition matches on spxx.id, so it is NULL exactly when no goods record was
        // found. The goods texts after it are then empty and the stock 0.
        line.known = !q.value(i++).isNull();
        line.spmc = q.value(i++).toString();
        line.jm = q.value(i++).toString();
        line.dw = q.value(i++).toString();
        line.ggxh = q.value(i++).toString();
        line.ys = q.value(i++).toString();
        line.goodsStock = q.value(i++).toInt();
        lines << line;
    }
    return lines;
}

// ---- the common refusals ---------------------------------------------------------------------

QString OpenBooking(const BillRules &rules, const QString &billNo, int partnerId, Currency due,
                    QList<BillLine> *lines, Db::Connection &c)
{
    // Must come before the check of the number; otherwise another till could book the same number
    // between the check and this bill's writes.
    LockBillNumbers(c);
    if (BillNumberTaken(billNo, rules.booked, c))
        return QStringLiteral("%1号%2已被其他单据使用，本单未保存，请重新开单!")
            .arg(rules.billName, billNo);
    if (!RunBookingStatement(c, QStringLiteral("select 1 from ") + name(c, rules.partnerTable)
                    + QStringLiteral(" where id=:id"),
             {{":id", partnerId}})
             .next())
        return QStringLiteral("%1不存在，请确认!").arg(rules.partnerName);

    *lines = ReadBillLines(rules.lines, billNo, c);
    // The caller's list is already filled here, and stays filled when a later check refuses, so
    // the lines count only if the answer is empty.
    if (lines->isEmpty())
        return QStringLiteral("%1%2没有商品，本单未保存!").arg(rules.billName, billNo);
    Currency total;
    for (const BillLine &l : std::as_const(*lines)) {
        if (!l.known)
            return QStringLiteral("商品%1不存在，本单未保存!").arg(l.spid);
        // An empty quantity is read as 0 and so is refused here as well.
        if (l.quantity <= 0)
            return LineQuantityRefusal(l.label(), l.quantity);
        total += l.amount;
    }
    // An exact comparison without tolerance: lines of 10.00 and 5.50 pass only with a due amount
    // of 15.50. The amounts are summed as stored, not recomputed from price and quantity.
    if (total != due)
        return QStringLiteral("%1的商品已被修改（金额%2元，应付%3元），本单未保存，请核对后重新保存!")
            .arg(rules.billName, total.toString(), due.toString());
    return QString();
}

// ---- stock -----------------------------------------------------------------------------------

std::optional<StockRow> ReadStockRow(const QString &spid, int warehouseId, Db::Connection &c)
{
    // An empty quantity reads as 0, in line with the coalesce(sl,0) of the updates, while a
    // missing row answers nullopt. Callers depend on that difference to choose between update and
    // insert.
    QSqlQuery q = RunBookingStatement(
        c, QStringLiteral("select sl, cbj from kc where spid=:spid and ck=:ck"),
        {{":spid", text(spid)}, {":ck", warehouseId}});
    if (!q.next())
        return std::nullopt;
    StockRow row;
    row.quantity = q.value(0).toLongLong();
    row.cost = Currency::fromVariant(q.value(1));
    q.finish();   // the row is about to be written
    return row;
}

// 2147483647 passes and 2147483648 throws. Callers add in 64 bits before they ask, since a sum
// made in int would already have overflowed. The check has to precede the write it guards.
void CheckStockFigure(const QString &spid, qint64 figure, Db::Connection &c)
{
    if (figure >= std::numeric_limits<qint32>::min()
        && figure <= std::numeric_limits<qint32>::max())
        return;
    // Borrowed only for its label(), so that the message shows name and code; if the goods record
    // is missing, the code stands alone.
    BillLine goods;
    goods.spid = spid;
    if (QSqlQuery q = RunBookingStatement(c, QStringLiteral("select spmc from spxx where id=:spid"),
                                          {{":spid", text(spid)}});
        q.next())
        goods.spmc = q.value(0).toString();
    throw DbError(StockLimitRefusal(goods.label(), figure));
}

namespace {

// The goods' total stock changed by delta (an empty total counts 0). Only a rise can pass the
// limit where the bookings keep it; a fall is not read first.
void changeGoodsTotal(const QString &spid, qint64 delta, Db::Connection &c)
{
    // Goes by the sign of the change, not by the kind of booking: a StockSentBack with a negative
    // quantity arrives here as a rise and is checked too.
    if (delta > 0) {
        QSqlQuery q = RunBookingStatement(c, QStringLiteral("select kc from spxx where id=:spid"),
                                          {{":spid", text(spid)}});
        const qint64 total = q.next() ? q.value(0).toLongLong() : 0;
        q.finish();   // the row is about to be written
        CheckStockFigure(spid, total + delta, c);
    }
    RunBookingStatement(c, QStringLiteral("update spxx set kc=coalesce(kc,0)+:sl where id=:spid"),
        {{":sl", delta}, {":spid", text(spid)}});
}

// The warehouse's row takes the quantity at the price; its cost becomes the moving average over
// the row as read, a missing row is made at the price.
void receive(const QString &spid, int warehouseId, int quantity, Currency price,
             Db::Connection &c)
{
    // The quantity is changed relative to the column, but the cost is computed from this read and
    // written outright. Nothing may change the row between the two, or the new average would rest
    // on an outdated quantity and cost. For example, 10 pieces at 2.00 plus 10 at 4.00 give 20 at
    // 3.00.
    const std::optional<StockRow> row = ReadStockRow(spid, warehouseId, c);
    if (row) {
        CheckStockFigure(spid, row->quantity + quantity, c);
        RunBookingStatement(c,
            QStringLiteral("update kc set sl=coalesce(sl,0)+:sl, cbj=:cbj"
                           " where spid=:spid and ck=:ck"),
            {{":sl", quantity},
             {":cbj", money(MovingAverageCost(row->quantity, row->cost, quantity, price))},
             {":spid", text(spid)},
             {":ck", warehouseId}});
    } else {
        // No CheckStockFigure is needed for a new row, as the quantity is an int and fits already.
        // The cost goes through the same function with an empty stock, so both branches follow one
        // cost rule.
        RunBookingStatement(
            c, QStringLiteral("insert into kc(spid,sl,cbj,ck) values(:spid,:sl,:cbj,:ck)"),
            {{":spid", text(spid)},
             {":sl", quantity},
             {":cbj", money(MovingAverageCost(0, Currency(), quantity, price))},
             {":ck", warehouseId}});
    }
}

} // namespace

void StockIn(const QString &spid, int warehouseId, int quantity, Currency price,
             Db::Connection &c)
{
    receive(spid, warehouseId, quantity, price, c);
    // Only this goods item: other goods' empty totals stay empty.
    changeGoodsTotal(spid, quantity, c);
}

// Leaves changeGoodsTotal out on purpose: going through StockIn would raise the total for goods
// the shop already held in another warehouse.
void StockMovedIn(const QString &spid, int warehouseId, int quantity, Currency cost,
                  Db::Connection &c)
{
    receive(spid, warehouseId, quantity, cost, c);
}

// A cost of 0 and a missing row are different answers: the first means the goods went out, the
// second that nothing was written and the caller must decide.
std::optional<Currency> StockOut(const QString &spid, int warehouseId, int quantity,
                                 Db::Connection &c)
{
    const std::optional<StockRow> row = ReadStockRow(spid, warehouseId, c);
    if (!row)
        return std::nullopt;
    StockOutOfRow(spid, warehouseId, quantity, c);
    return row->cost;
}

// The caller must know that the row exists. Without one the update matches nothing, yet the goods'
// total would still fall. Stock is not tested either: 2 in stock less 3 sold leaves -1, and the
// sold quantity rises by 3.
void StockOutOfRow(const QString &spid, int warehouseId, int quantity, Db::Connection &c)
{
    RunBookingStatement(c,
        QStringLiteral("update kc set sl=coalesce(sl,0)-:sl, xssl=coalesce(xssl,0)+:sl1"
                       " where spid=:spid and ck=:ck"),
        {{":sl", quantity}, {":sl1", quantity}, {":spid", text(spid)}, {":ck", warehouseId}});
    // A goods item without a total yet ends at minus what went out.
    changeGoodsTotal(spid, -qint64(quantity), c);
}

void StockSentBack(const QString &spid, int warehouseId, int quantity, Db::Connection &c)
{
    // A negative quantity (an overflow bill's) adds to the stock.
    if (const std::optional<StockRow> row = ReadStockRow(spid, warehouseId, c)) {
        // The subtraction runs in 64 bits because the row's quantity is qint64. For a row of 10, a
        // quantity of 4 leaves 6 and a quantity of -4 gives 14.
        CheckStockFigure(spid, row->quantity - quantity, c);
        RunBookingStatement(c,
            QStringLiteral("update kc set sl=coalesce(sl,0)-:sl where spid=:spid and ck=:ck"),
            {{":sl", quantity}, {":spid", text(spid)}, {":ck", warehouseId}});
    } else {
        RunBookingStatement(
            c, QStringLiteral("insert into kc(spid,sl,cbj,ck) values(:spid,:sl,:cbj,:ck)"),
            {{":spid", text(spid)}, {":sl", -quantity}, {":cbj", money(Currency())},
             {":ck", warehouseId}});
    }
    // Widened before the minus sign, because the lowest int has no positive counterpart in 32
    // bits.
    changeGoodsTotal(spid, -qint64(quantity), c);
}

// Undoes a sale's effect on the row: 3 brought back turn stock 5 and sold 8 into 8 and 5. The cost
// is not averaged again, as no purchase price comes with the goods.
void StockTakenBack(const QString &spid, int warehouseId, int quantity, Db::Connection &c)
{
    if (const std::optional<StockRow> row = ReadStockRow(spid, warehouseId, c)) {
        CheckStockFigure(spid, row->quantity + quantity, c);
        RunBookingStatement(c,
            QStringLiteral("update kc set sl=coalesce(sl,0)+:sl, xssl=coalesce(xssl,0)-:sl1"
                           " where spid=:spid and ck=:ck"),
            {{":sl", quantity}, {":sl1", quantity}, {":spid", text(spid)}, {":ck", warehouseId}});
    } else {
        RunBookingStatement(c, QStringLiteral("insert into kc(spid,sl,ck) values(:spid,:sl,:ck)"),
            {{":spid", text(spid)}, {":sl", quantity}, {":ck", warehouseId}});
    }
    changeGoodsTotal(spid, quantity, c);
}

// ---- journals --------------------------------------------------------------------------------

void WriteJournalLine(const JournalBill &b, const BillLine &l, int quantity, Currency amount,
                      Currency profit, Db::Connection &c, const QVariant &rate,
                      const QVariant &stockAfter)
{
    // Price and goods details come from the line, but quantity and amount come from the
    // parameters, so a kind that signs them negative still shows its plain unit price. A rate or
    // stockAfter left at its default is an invalid QVariant, which Qt binds as NULL.
    RunBookingStatement(c,
        QStringLiteral("insert into tempxsph(bz,djh,kdrq,spid,spmc,jm,dw,dj,sl,zje,lr,jbr,"
                       "czy,ck,ywf,ggxh,ys,dzl,dqkc) values(:bz,:djh,:kdrq,:spid,:spmc,:jm,:dw,"
                       ":dj,:sl,:zje,:lr,:jbr,:czy,:ck,:ywf,:ggxh,:ys,:dzl,:dqkc)"),
        {{":bz", text(b.kind)},
         {":djh", text(b.billNo)},
         {":kdrq", b.moment.isEmpty() ? day(b.date) : b.moment},
         {":spid", text(l.spid)},
         {":spmc", text(l.spmc)},
         {":jm", text(l.jm)},
         {":dw", text(l.dw)},
         {":dj", money(l.price)},
         {":sl", quantity},
         {":zje", money(amount)},
         {":lr", money(profit)},
         {":jbr", text(b.handlerName)},
         {":czy", text(b.operatorName)},
         {":ck", text(b.warehouseName)},
         {":ywf", text(b.partnerName)},
         {":ggxh", text(l.ggxh)},
         {":ys", text(l.ys)},
         {":dzl", rate},
         {":dqkc", stockAfter}});
}

void WriteMovementCount(const JournalBill &b, const BillLine &l, MovementColumn column,
                        int quantity, Db::Connection &c)
{
    // Gives the quantity to the one matching column and 0 to the others: a sale of 3 writes xs=3
    // and cg, ct and xt as 0. The columns cj and xj are fixed at 0 in the statement.
    const auto in = [&](MovementColumn col) { return column == col ? quantity : 0; };
    RunBookingStatement(c,
        QStringLiteral("insert into tempspbd(rq,spid,spmc,cg,ct,cj,xs,xt,xj,czy)"
                       " values(:rq,:spid,:spmc,:cg,:ct,0,:xs,:xt,0,:czy)"),
        {{":rq", day(b.date)},
         {":spid", text(l.spid)},
         {":spmc", text(l.spmc)},
         {":cg", in(MovementColumn::Purchase)},
         {":ct", in(MovementColumn::PurchaseReturn)},
         {":xs", in(MovementColumn::Sale)},
         {":xt", in(MovementColumn::SaleReturn)},
         {":czy", text(b.operatorName)}});
}

// Here jbr receives the operator's name, whereas WriteJournalLine puts the handler's name in its
// jbr and the operator's in czy.
void WriteCashLine(const JournalBill &b, const QString &cashKind, Currency amount,
                   Db::Connection &c, const QString &account)
{
    RunBookingStatement(c,
        QStringLiteral("insert into xjyh(rq,did,dlx,je,jbr,gkmc,ckmc,kmmc)"
                       " values(:rq,:did,:dlx,:je,:jbr,:gkmc,:ckmc,:kmmc)"),
        {{":rq", day(b.date)},
         {":did", text(b.billNo)},
         {":dlx", text(cashKind)},
         {":je", money(amount)},
         {":jbr", text(b.operatorName)},
         {":gkmc", text(b.partnerName)},
         {":ckmc", text(b.warehouseName)},
         {":kmmc", text(account)}});
}

// ---- balances --------------------------------------------------------------------------------

void ChangeBalance(const BalanceChange &change, Db::Connection &c)
{
    QString table;
    QString key;
    QVariant partner;
    QList<QPair<QString, std::optional<Currency>>> columns;
    // Picks table, key and candidate columns for the partner. For suppliers and customers only
    // balance is looked at; points or spending set on such a change have no effect.
    switch (change.who) {
    case BalanceOf::Supplier:
    case BalanceOf::Customer:
        table = change.who == BalanceOf::Supplier ? QStringLiteral("ghsxx") : QStringLiteral("khxx");
        key = QStringLiteral("id");
        partner = change.partner.toInt();
        columns = {{QStringLiteral("lwje"), change.balance}};
        break;
    case BalanceOf::Member:
        table = QStringLiteral("hygl");
        key = QStringLiteral("hykh");
        partner = text(change.partner.toString());
        columns = {{QStringLiteral("jf"), change.points},
                   {QStringLiteral("xfje"), change.spending},
                   {QStringLiteral("knje"), change.balance}};
        break;
    }
    QStringList sets;
    Binds binds;
    // An unset amount leaves its column out of the statement altogether. Adding 0 instead would
    // turn an empty value into 0 through the coalesce.
    for (const auto &[column, amount] : columns) {
        if (!amount)
            continue;
        const QString added = addedMoney(column, u':' + column);
        // With 30 points, a change of -50 stores 0 and one of -20 stores 10. The comparison is
        // made in the database on the current value, so no earlier read can be outdated. The
        // card's money, knje, is exempt and may fall below 0.
        if (change.floorAtZero && column != QLatin1String("knje")) {
            // A second name for the same value: a name may be bound once per statement.
            sets << QStringLiteral("%1=case when coalesce(%1,0)+:%1_f<0 then 0 else %2 end")
                        .arg(column, added);
            binds.append({u':' + column + QStringLiteral("_f"), money(*amount)});
        } else {
            sets << column + QLatin1Char('=') + added;
        }
        binds.append({u':' + column, money(*amount)});
    }
    // With nothing to change, the update would have an empty set list, which is not valid SQL.
    if (sets.isEmpty())
        return;
    binds.append({QStringLiteral(":partner"), partner});
    RunBookingStatement(c,
                        QStringLiteral("update ") + table + QStringLiteral(" set ")
                            + sets.join(QStringLiteral(", ")) + QStringLiteral(" where ") + key
                            + QStringLiteral("=:partner"),
                        binds);
}

// ---- draft lines -----------------------------------------------------------------------------

DraftLine PricedDraftLine(const QString &billNo, bool firstLine, const QString &spid, int quantity,
                          Currency price)
{
    // The rate is left at its default of 1; a caller whose table keeps a rate has to set it
    // afterwards.
    DraftLine line;
    line.billNo = billNo;
    line.firstLine = firstLine;
    line.spid = spid;
    line.quantity = quantity;
    line.price = price;
    // 4 pieces at 2.50 give 10.00. For 0 or less the amount stays 0 and the line is still
    // returned, since the refusal is left to WriteDraftLine.
    if (quantity > 0)
        line.amount = price * quantity;
    return line;
}

// The parameter money hides the binder of the same name inside this function. Only an amount of
// exactly zero drops the second sentence; a negative one is written with its sign.
QString BillLogText(const QString &what, const QString &billNo, int lines, Currency money)
{
    QString s = what + billNo + QStringLiteral(",共") + QString::number(lines)
                + QStringLiteral("商品。");
    if (!money.isZero())
        s += QStringLiteral("金额:") + money.toString() + QStringLiteral("元。");
    return s;
}

DraftLineWrite WriteDraftLine(const LineTable &t, const DraftLine &line,
                              const QList<NumberHolder> &holders,
                              const std::function<QString()> &next, Db::Connection &c)
{
    DraftLineWrite r;
    r.billNo = line.billNo;
    // Refused before the transaction starts, so no lock is taken and no number is drawn for a line
    // that cannot be stored.
    if (line.quantity <= 0) {
        r.error = QuantityRefusal(line.quantity);
        return r;
    }
    r.error = RunInTransaction(c, [&] {
        // Later lines keep the number the first one went to, so the caller must carry on with the
        // billNo answered here. The lock precedes the claim so that two windows cannot both find
        // the same number free.
        if (line.firstLine) {
            LockBillNumbers(c);
            r.billNo = ClaimBillNumber(r.billNo, holders, next, c);
        }
        const QString table = name(c, t.table);
        const QString key = name(c, t.billColumn) + QStringLiteral("=:no and spid=:spid");
        // Must follow the claim, since r.billNo may have changed by then. Both the update and the
        // insert use these two names, so the list serves either statement.
        Binds binds{{":no", text(r.billNo)}, {":spid", text(line.spid)}};
        // A bill holds its goods by code, so entering the same item again replaces its line: 2
        // pieces followed by 5 leaves 5, not 7.
        const bool there =
            RunBookingStatement(
                c, QStringLiteral("select 1 from ") + table + QStringLiteral(" where ") + key,
                binds)
                .next();
        QString sql;
        if (there) {
            sql = QStringLiteral("update ") + table + QStringLiteral(" set sl=:sl, dj=:dj")
                  + (t.rate ? QStringLiteral(", dzl=:dzl") : QString())
                  + QStringLiteral(", zje=:zje where ") + key;
        } else {
            sql = QStringLiteral("insert into ") + table + QLatin1Char('(')
                  + name(c, t.billColumn) + QStringLiteral(",spid,sl,dj")
                  + (t.rate ? QStringLiteral(",dzl") : QString())
                  + QStringLiteral(",zje) values(:no,:spid,:sl,:dj")
                  + (t.rate ? QStringLiteral(",:dzl") : QString()) + QStringLiteral(",:zje)");
        }
        binds << qMakePair(QStringLiteral(":sl"), QVariant(line.quantity))
              << qMakePair(QStringLiteral(":dj"), money(line.price))
              << qMakePair(QStringLiteral(":zje"), money(line.amount));
        // Bound under the same condition that puts :dzl into the statement, so names and values
        // keep matching.
        if (t.rate)
            binds << qMakePair(QStringLiteral(":dzl"), rateValue(line.rate));
        RunBookingStatement(c, sql, binds);
        return QString();
    });
    r.ok = r.error.isEmpty();
    if (!r.ok)
        r.billNo = line.billNo;   // nothing was written under a new number
    return r;
}
