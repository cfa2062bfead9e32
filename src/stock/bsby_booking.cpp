/*
 * Keeps the draft lines of loss, overflow and transfer bills and books the finished bill into
 * stock and journal. StockBillModeOf() and StockBillDraft() name the tables and columns of a kind,
 * so one set of statements serves all three. A draft's first line claims the bill's number; later
 * writes, deletions and the booking first ask refuseBooked() whether the number has been booked
 * meanwhile. A booking reads the lines back from the database, checks them, then changes stock and
 * writes journal rows in a single transaction. Inside a transaction a non-empty text is the
 * refusal, and it reaches the caller as the result's error.
 */
#include "stock/bsby_booking.h"

#include "core/Globals.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "shop/Globalsjxc.h"
#include "shop/BillTexts.h"

namespace {

using namespace BillValues;

QString moment(const QDateTime &m) { return m.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// The bill's lines with their goods' details, inside the booking's transaction.
QList<BillLine> readLines(StockBillKind kind, const QString &billNo, Db::Connection &c)
{
    const StockBillMode &m = StockBillModeOf(kind);
    // The left join keeps a line whose goods row is missing: spxx.id is then null, known becomes
    // false and checkLines() can name the item. An inner join would drop the line silently and
    // book the bill without it.
    QSqlQuery q = RunBookingStatement(c,
        QStringLiteral("select l.spid, l.sl, spxx.id, spxx.spmc, spxx.jm, spxx.dw, spxx.ggxh,"
                       " spxx.ys from %1 l left join spxx on spxx.id=l.spid where l.%2=:dh"
                       " order by l.spid")
            .arg(m.lineTable, m.billColumn),
        {{":dh", text(billNo)}});
    QList<BillLine> lines;
    while (q.next()) {
        BillLine l;
        l.spid = q.value(0).toString();
        l.quantity = q.value(1).toInt();
        l.known = !q.value(2).isNull();
        l.spmc = q.value(3).toString();
        l.jm = q.value(4).toString();
        l.dw = q.value(5).toString();
        l.ggxh = q.value(6).toString();
        l.ys = q.value(7).toString();
        lines << l;
    }
    return lines;
}

// Refuses lines the booking cannot book; empty when all are sound.
QString checkLines(const QList<BillLine> &lines, const QString &billNo)
{
    if (lines.isEmpty())
        return QStringLiteral("单据%1没有商品，本单未保存!").arg(billNo);
    for (const BillLine &l : lines) {
        if (!l.known)
            return QStringLiteral("商品%1不存在，本单未保存!").arg(l.spid);
        // Quantities are stored unsigned and the booking adds the direction, so a line of -3 would
        // turn a loss into a gain. Zero is refused too, as it moves nothing.
        if (l.quantity <= 0)
            return LineQuantityRefusal(l.label(), l.quantity);
    }
    return QString();
}

// Under the number lock: the refusal when the number is booked already, else empty.
QString refuseBooked(StockBillKind kind, const QString &billNo, Db::Connection &c)
{
    LockBillNumbers(c);
    // The header table alone is asked, because the bill's own draft lines already stand under this
    // number; with the line table included, a bill would be refused on account of itself.
    if (!BillNumberTaken(billNo, {StockBillDraft(kind).header}, c))
        return QString();
    return QStringLiteral("单据号%1已被其他单据使用，本单未保存，请重新开单!").arg(billNo);
}

// The next number of the kind for the bill's day.
QString nextNumber(StockBillKind kind, const QDateTime &billDate, Db::Connection &c)
{
    return kind == StockBillKind::Transfer ? NextTransferNo(billDate, c)
                                           : NextLossOverflowNo(kind == StockBillKind::Loss, billDate, c);
}

// A stock row's quantity changed by delta; a missing row is made with delta at the cost.
// Answers the row's cost before the change (the cost given when it was missing).
Currency moveStock(const QString &spid, int warehouseId, int delta, Currency missingCost,
                   Db::Connection &c)
{
    if (const std::optional<StockRow> row = ReadStockRow(spid, warehouseId, c)) {
        // An empty quantity counts as 0: with a delta of -3 it becomes -3, where a plain sum with
        // null would stay null.
        RunBookingStatement(c,
            QStringLiteral("update kc set sl=coalesce(sl,0)+:sl where spid=:spid and ck=:ck"),
            {{":sl", delta}, {":spid", text(spid)}, {":ck", warehouseId}});
        return row->cost;
    }
    // BookStockTransfer() passes a negative delta, so 4 pieces sent from a warehouse without a row
    // make one with -4, at the cost given.
    RunBookingStatement(c,
        QStringLiteral("insert into kc(spid,sl,cbj,ck) values(:spid,:sl,:cbj,:ck)"),
        {{":spid", text(spid)}, {":sl", delta}, {":cbj", money(missingCost)}, {":ck", warehouseId}});
    return missingCost;
}

} // namespace

StockBillKind StockBillKindOf(bool transfer, bool loss)
{
    // The transfer flag is asked first, so loss has no effect when it is set.
    if (transfer)
        return StockBillKind::Transfer;
    return loss ? StockBillKind::Loss : StockBillKind::Overflow;
}

// The modes are static, so the reference stays valid and a caller may keep it. The table and
// column names are put into the SQL text itself, not bound, so they must remain constants and
// never come from input.
const StockBillMode &StockBillModeOf(StockBillKind kind)
{
    static const StockBillMode loss{QStringLiteral("选择商品（商品报损）"),
                                    QStringLiteral("报损数量："), QStringLiteral("bssp"),
                                    QStringLiteral("bsid"), true};
    static const StockBillMode overflow{QStringLiteral("选择商品（商品报溢）"),
                                        QStringLiteral("报溢数量："), QStringLiteral("bysp"),
                                        QStringLiteral("byid"), true};
    static const StockBillMode transfer{QStringLiteral("选择商品（库存调拨）"),
                                        QStringLiteral("调拨数量："), QStringLiteral("dbsp"),
                                        QStringLiteral("dbid"), false};
    switch (kind) {
    case StockBillKind::Loss:
        return loss;
    case StockBillKind::Overflow:
        return overflow;
    case StockBillKind::Transfer:
        break;
    }
    return transfer;
}

// The first pair is the table and column that show a number as booked, the second those of the
// draft lines. For a loss or an overflow the first is the header table into which
// BookLossOverflowBill() inserts.
const DraftTables &StockBillDraft(StockBillKind kind)
{
    // A transfer number is booked once its journal rows exist; no other bill's number starts
    // with "DB", so the journal's bill numbers tell it.
    static const DraftTables loss{{QStringLiteral("bsd"), QStringLiteral("id")},
                                  {QStringLiteral("bssp"), QStringLiteral("bsid")}};
    static const DraftTables overflow{{QStringLiteral("byd"), QStringLiteral("id")},
                                      {QStringLiteral("bysp"), QStringLiteral("byid")}};
    static const DraftTables transfer{{QStringLiteral("tempxsph"), QStringLiteral("djh")},
                                      {QStringLiteral("dbsp"), QStringLiteral("dbid")}};
    switch (kind) {
    case StockBillKind::Loss:
        return loss;
    case StockBillKind::Overflow:
        return overflow;
    case StockBillKind::Transfer:
        break;
    }
    return transfer;
}

// A bill has one line per goods item: writing an item again replaces its quantity, so 5 and then 3
// leaves 3, not 8. The caller has to go on with the billNo of the result, which can differ from
// the one passed when firstLine is set.
DraftLineWrite WriteStockBillLine(StockBillKind kind, const QString &billNo, bool firstLine,
                                  const QDateTime &billDate, const QString &spid, int quantity,
                                  int warehouseId, const QString &operatorName, Db::Connection &c)
{
    DraftLineWrite r;
    r.billNo = billNo;
    if (quantity <= 0) {
        r.error = QuantityRefusal(quantity);
        return r;
    }
    const StockBillMode &m = StockBillModeOf(kind);
    const DraftTables &draft = StockBillDraft(kind);
    r.error = RunInTransaction(c, [&] {
        if (firstLine) {
            LockBillNumbers(c);
            // Here the line table is asked as well as the header table, so a number that carries
            // another window's draft is not shared. From here on the statements use r.billNo, as
            // the claim may answer another number.
            r.billNo = ClaimBillNumber(billNo, {draft.header, draft.lines},
                                       [&] { return nextNumber(kind, billDate, c); }, c);
        } else if (const QString refusal = refuseBooked(kind, billNo, c); !refusal.isEmpty()) {
            return QStringLiteral("单据%1已保存，不能再修改，请重新开单!").arg(billNo);
        }
        const QString key = m.billColumn + QStringLiteral("=:no and spid=:spid");
        const bool there = Db::run(c, QStringLiteral("select 1 from %1 where %2").arg(m.lineTable, key),
                                   {{":no", text(r.billNo)}, {":spid", text(spid)}})
                               .next();
        Db::Binds binds{{":no", text(r.billNo)}, {":spid", text(spid)}, {":sl", quantity},
                        {":czy", text(operatorName)}};
        const QString t = m.lineTable;
        QString sql;
        if (m.priced) {
            // The cost is read anew with each write, so a changed line gets the current price: 4
            // pieces at a cost of 2.50 store dj 2.50 and zje 10.00. A transfer's lines keep no
            // price; its booking works out the cost when the goods move.
            const Currency price = GetCostPrice(spid, warehouseId, c);
            binds << qMakePair(QStringLiteral(":dj"), money(price))
                  << qMakePair(QStringLiteral(":zje"), money(price * quantity));
            sql = there ? QString(QStringLiteral("update ") + t
                              + QStringLiteral(" set sl=:sl, dj=:dj, zje=:zje, czy=:czy where ") + key)
                        : QStringLiteral("insert into ") + t + QLatin1Char('(') + m.billColumn
                              + QStringLiteral(",spid,sl,dj,zje,czy) values(:no,:spid,:sl,:dj,:zje,:czy)");
        } else {
            sql = there ? QString(QStringLiteral("update ") + t + QStringLiteral(" set sl=:sl, czy=:czy where ") + key)
                        : QStringLiteral("insert into ") + t + QLatin1Char('(') + m.billColumn
                              + QStringLiteral(",spid,sl,czy) values(:no,:spid,:sl,:czy)");
        }
        Db::run(c, sql, binds);
        return QString();
    });
    r.ok = r.error.isEmpty();
    if (!r.ok)
        r.billNo = billNo;   // nothing was written under a new number
    return r;
}

QString DeleteStockBillLine(StockBillKind kind, const QString &billNo, const QString &spid,
                            Db::Connection &c)
{
    return RunInTransaction(c, [&] {
        if (!refuseBooked(kind, billNo, c).isEmpty())
            return QStringLiteral("单据%1已保存，不能再修改，请重新开单!").arg(billNo);
        // The two flags stand for three kinds: transfer, loss, and with both false an overflow.
        DeleteTransferLossLine(billNo, spid, kind == StockBillKind::Transfer,
                               kind == StockBillKind::Loss, c);
        return QString();
    });
}

// No value means the bill has no line for the goods item, which a caller can tell apart from a
// stored 0.
std::optional<int> StockBillLineQuantity(StockBillKind kind, const QString &billNo,
                                         const QString &spid, Db::Connection &c)
{
    const StockBillMode &m = StockBillModeOf(kind);
    QSqlQuery q = Db::run(c, QStringLiteral("select sl from %1 where %2=:no and spid=:spid")
                                 .arg(m.lineTable, m.billColumn),
                          {{":no", text(billNo)}, {":spid", text(spid)}});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

QString StockPickerGoodsSql(StockBillKind kind, const QString &search, bool allGoods,
                            int warehouseId, QVariantMap *params)
{
    QString sql;
    QStringList where;
    // An overflow can concern goods without stock in the warehouse, so it offers the goods table
    // itself, with the goods' own kc as quantity. The other kinds take goods out and therefore
    // list items with a quantity above 0 in the given warehouse.
    if (kind == StockBillKind::Overflow) {
        sql = QStringLiteral("select a.*, a.kc as kcsl from spxx a");
        // A search drops the jy condition as allGoods does, so a typed text also finds goods that
        // the plain list leaves out.
        if (!allGoods && search.isEmpty())
            where << QStringLiteral("a.jy=0");
    } else {
        sql = QStringLiteral("select a.*, c.kcsl from spxx a, (select spid, sum(sl) as kcsl"
                             " from kc where ck=:hostckid group by spid) c");
        where << QStringLiteral("a.id=c.spid") << QStringLiteral("c.kcsl>0");
        params->insert(QStringLiteral("hostckid"), warehouseId);
    }
    if (!search.isEmpty()) {
        const QString p = ContainsPattern(search);
        where << QStringLiteral("(lower(a.id) like :p1 escape '!' or lower(a.spmc) like :p2"
                                " escape '!' or lower(a.jm) like :p3 escape '!')");
        params->insert(QStringLiteral("p1"), p);
        params->insert(QStringLiteral("p2"), p);
        params->insert(QStringLiteral("p3"), p);
    }
    // Without a condition the word "where" has to go too; this happens for an overflow with
    // allGoods set and no search text.
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    return sql + QStringLiteral(" order by a.id");
}

QString NextLossOverflowNo(bool loss, const QDateTime &billDate, Db::Connection &c)
{
    return loss ? GetLossOverflowBillNo(QStringLiteral("BS"), QStringLiteral("bsd"), billDate, c)
                : GetLossOverflowBillNo(QStringLiteral("BY"), QStringLiteral("byd"), billDate, c);
}

QString NextTransferNo(const QDateTime &billDate, Db::Connection &c)
{
    return GetTransferBillNo(billDate, c);
}

// The order matters: the number is checked under the lock, then the lines are read and checked,
// and the first write follows after that. Errors come back in the result and are not thrown by the
// checks.
StockBillResult BookLossOverflowBill(const LossOverflowBill &b, Db::Connection &c)
{
    const StockBillKind kind = b.loss ? StockBillKind::Loss : StockBillKind::Overflow;
    const QString header = b.loss ? QStringLiteral("bsd") : QStringLiteral("byd");
    StockBillResult r;
    r.billNo = b.billNo;
    r.error = RunBooking(c, [&](BillBooking &) -> QString {
        if (const QString refusal = refuseBooked(kind, b.billNo, c); !refusal.isEmpty())
            return refusal;
        QList<BillLine> lines = readLines(kind, r.billNo, c);
        if (const QString refusal = checkLines(lines, r.billNo); !refusal.isEmpty())
            return refusal;
        r.lines = int(lines.size());
        // This row makes the number count as booked: from now on refuseBooked() finds it, and
        // further line writes or deletions are refused. The draft lines stay in their table as the
        // lines of the booked bill.
        RunBookingStatement(c,
            QStringLiteral("insert into %1(id,jbr,ck,%2,czy,bz) values(:id,:jbr,:ck,:rq,:czy,:bz)")
                .arg(header, b.loss ? QStringLiteral("bsrq") : QStringLiteral("byrq")),
            {{":id", text(r.billNo)},
             {":jbr", b.handlerId},
             {":ck", b.warehouseId},
             {":rq", day(b.moment.date())},
             {":czy", text(b.operatorName)},
             {":bz", text(b.remark.left(RemarkLength))}});
        JournalBill journal{b.loss ? QStringLiteral("bs") : QStringLiteral("by"),
                            r.billNo,
                            b.moment.date(),
                            b.handlerName,
                            b.operatorName,
                            b.warehouseName,
                            b.loss ? QStringLiteral("商品报损") : QStringLiteral("商品报溢"),
                            moment(b.moment)};
        // With 10 in stock and a line of 3, a loss passes 3 and leaves 7, an overflow passes -3
        // and leaves 13.
        for (BillLine &l : lines) {
            // A loss takes the quantity out, an overflow puts it in; the goods' total follows
            // (StockSentBack of a negative quantity adds it).
            StockSentBack(l.spid, b.warehouseId, b.loss ? l.quantity : -l.quantity, c);
            // The journal takes the cost as it stands now, not the dj stored when the line was
            // entered, which may be out of date. The quantity is written positive for a loss and
            // an overflow alike; the journal's kind tells the direction.
            l.price = GetCostPrice(l.spid, b.warehouseId, c);
            WriteJournalLine(journal, l, l.quantity, l.price * l.quantity, Currency(), c);
        }
        return QString();
    }).error;
    r.ok = r.error.isEmpty();
    // A failure can come after the lines were counted, so number and count are set back and the
    // result does not speak of a bill that was not booked.
    if (!r.ok) {
        r.billNo = b.billNo;
        r.lines = 0;
    }
    return r;
}

// A transfer has no header row of its own: the journal rows written here mark its number as
// booked, and b.remark-like header data is not stored by this function. Each line gives two
// journal rows under one number, one for each warehouse.
StockBillResult BookStockTransfer(const StockTransferBill &b, Db::Connection &c)
{
    StockBillResult r;
    r.billNo = b.billNo;
    r.error = RunBooking(c, [&](BillBooking &) -> QString {
        // Within one warehouse the move would cancel itself out and still leave two journal rows
        // per line, so it is refused before the database is asked.
        if (b.outWarehouseId == b.inWarehouseId)
            return QStringLiteral("仓库不能相同！");
        if (const QString refusal = refuseBooked(StockBillKind::Transfer, b.billNo, c);
            !refusal.isEmpty())
            return refusal;
        QList<BillLine> lines = readLines(StockBillKind::Transfer, r.billNo, c);
        if (const QString refusal = checkLines(lines, r.billNo); !refusal.isEmpty())
            return refusal;
        r.lines = int(lines.size());
        JournalBill out{QStringLiteral("db"), r.billNo,        b.moment.date(),
                        b.handlerName,        b.operatorName,  b.outWarehouseName,
                        QStringLiteral("库存调拨"), moment(b.moment)};
        // The copy is taken before the loop and differs in the warehouse name alone, so both rows
        // share number, day, handler and operator.
        JournalBill in = out;
        in.warehouseName = b.inWarehouseName;
        for (BillLine &l : lines) {
            // For 4 pieces from a row of 10 at cost 2.50, the out row drops to 6 and 2.50 is
            // answered; the goods then arrive as 4 at 2.50, so 10.00 leaves one warehouse and
            // enters the other.
            const Currency cost = moveStock(l.spid, b.outWarehouseId, -l.quantity, Currency(), c);
            // The goods arrive at the cost they left with: a move must not change the stock's
            // value, which keeping the in row's own cost would.
            StockMovedIn(l.spid, b.inWarehouseId, l.quantity, cost, c);
            // Both journal rows use the out warehouse's cost, read once, so their amounts agree.
            // The sign sits on the quantity and not on the amount: 4 pieces at 2.50 give -4 and 4,
            // each with 10.00.
            l.price = GetCostPrice(l.spid, b.outWarehouseId, c);
            const Currency amount = l.price * l.quantity;
            WriteJournalLine(out, l, -l.quantity, amount, Currency(), c);
            WriteJournalLine(in, l, l.quantity, amount, Currency(), c);
        }
        return QString();
    }).error;
    r.ok = r.error.isEmpty();
    if (!r.ok) {
        r.billNo = b.billNo;
        r.lines = 0;
    }
    return r;
}
