/*
 * Turns counted stock into stock rows and bills, in three stages that share the tables kcpdmx
 * (counts) and kcpdnew (header and state). Counts are written one at a time under a claimed
 * number, a header is saved over them as pending, and the apply then overwrites the kc rows,
 * recomputes the totals in spxx and books the differences. The functions that change a stock-take
 * run in a transaction, and those shown whole here take the number lock before they look at the
 * state, so an apply and an edit of one stock-take cannot interleave. Errors come back as text,
 * empty meaning success.
 */
#include "stock/kcpd_booking.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "shop/BillBooking.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"
#include "stock/bsby_booking.h"

#include <QMap>

#include <deque>

namespace {

using Db::text;

// The remarks the apply's loss and overflow bills carry: how their lines are found again.
QString lossRemark(const QString &stocktakeNo)
{
    // This exact text is written into bsd.bz by the apply and compared with it by
    // StocktakeLinesSql. A change of wording would cut applied stock-takes off from the bills they
    // already booked, and their list would show a difference of 0.
    return QStringLiteral("盘点库存报损,盘点单:") + stocktakeNo;
}

// The counterpart of lossRemark for byd.bz. The two texts must stay different from what other
// bills carry as remark, since the remark is the link back to the stock-take.
QString overflowRemark(const QString &stocktakeNo)
{
    return QStringLiteral("盘点库存报溢,盘点单:") + stocktakeNo;
}

// Per goods item and warehouse of the stock-take: its count and the stock seen when counting.
const char *const CountedSql =
    "(select spid, ckid, sum(oldsum) as oldsum, sum(pdsum) as pdsum from kcpdmx"
    " where pdid=:pdid group by spid, ckid) b";

// A counted goods item of one warehouse as the apply books it: the count, the stock the row
// holds now (and its cost), and the goods' details for the journal.
struct CountedLine {
    // Holds the goods id and the cost price of the stock row as well, so the bill and the journal
    // take both from one place.
    BillLine goods;
    int warehouseId = 0;
    int counted = 0;
    // Kept apart from stock, because a missing row and a row holding 0 both read as 0 but need an
    // insert and an update respectively.
    bool rowThere = false;
    int stock = 0;
};

// The bill of one warehouse's shortfalls (loss) or surpluses (overflow), booked as the loss and
// overflow bills are: header, lines at the row's cost price with their amounts, one journal row
// per line. The stock rows were already set to the counts.
void bookDifferenceBill(bool loss, const QString &stocktakeNo, int warehouseId,
                        const QList<const CountedLine *> &lines, const StocktakeApply &a,
                        const QString &handlerName, QStringList *numbers, Db::Connection &c)
{
    // Leaves before a number is drawn, so that an empty list neither uses up a bill number nor
    // leaves a header without lines.
    if (lines.isEmpty())
        return;
    // Relies on the number lock the apply already holds: the number is chosen here and inserted
    // just below, and two bookings at once could otherwise choose the same one.
    const QString no = NextLossOverflowNo(loss, a.moment, c);
    const QString remark = loss ? lossRemark(stocktakeNo) : overflowRemark(stocktakeNo);
    RunBookingStatement(c,
        loss ? QStringLiteral("insert into bsd(id,ck,bsrq,jbr,czy,bz) values(:id,:ck,:rq,:jbr,:czy,:bz)")
             : QStringLiteral("insert into byd(id,ck,byrq,jbr,czy,bz) values(:id,:ck,:rq,:jbr,:czy,:bz)"),
        {{":id", text(no)},
         {":ck", warehouseId},
         {":rq", Db::day(a.moment.date())},
         {":jbr", a.handlerId},
         {":czy", text(a.operatorName)},
         {":bz", text(remark)}});
    // The header part shared by the journal rows of this bill. It repeats the date, handler and
    // operator of the bill header, so both must be built from the same apply data.
    const JournalBill journal{loss ? QStringLiteral("bs") : QStringLiteral("by"),
                              no,
                              a.moment.date(),
                              handlerName,
                              a.operatorName,
                              GetWarehouseNameById(warehouseId, c),
                              loss ? QStringLiteral("商品报损") : QStringLiteral("商品报溢"),
                              a.moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    // Both statements use the same bind names, which lets one loop serve both bills. The loss line
    // has an extra column tid, filled with a constant 0.
    const QString lineSql =
        loss ? QStringLiteral("insert into bssp(bsid,sl,spid,dj,zje,tid,czy,bz)"
                              " values(:no,:sl,:spid,:dj,:zje,0,:czy,:bz)")
             : QStringLiteral("insert into bysp(byid,sl,spid,dj,zje,czy,bz)"
                              " values(:no,:sl,:spid,:dj,:zje,:czy,:bz)");
    for (const CountedLine *l : lines) {
        // Positive for both kinds, because the apply sorts lines by the sign of the difference.
        // Stock 10 and count 7 give a loss of 3, which at a price of 2.50 is an amount of 7.50;
        // stock 7 and count 10 give an overflow of 3.
        const int q = loss ? l->stock - l->counted : l->counted - l->stock;
        // In fen as stored, so that the journal carries the bill's own amount.
        const Currency amount = InFen(l->goods.price * q);
        RunBookingStatement(c, lineSql,
                            {{":no", text(no)}, {":sl", q}, {":spid", text(l->goods.spid)},
                             {":dj", BillValues::money(l->goods.price)},
                             {":zje", BillValues::money(amount)},
                             {":czy", text(a.operatorName)}, {":bz", text(remark)}});
        WriteJournalLine(journal, l->goods, q, amount, Currency(), c);
    }
    *numbers << no;
}

} // namespace

// Reads the single row of this goods item and warehouse, not the total in spxx. A missing value
// converts to 0 through toInt, so the caller cannot tell a missing row from an empty one.
int StocktakeCurrentStock(const QString &spid, int warehouseId, Db::Connection &c)
{
    return Db::scalar(c, QStringLiteral("select sl from kc where spid=:spid and ck=:ck"),
                      {{":spid", text(spid)}, {":ck", warehouseId}})
        .toInt();
}

const DraftTables &StocktakeDraft()
{
    // Built on the first call and kept for the life of the program, so the reference handed out
    // stays valid. Claiming, freeing and discarding a number all go through this one pair of
    // tables and must agree on it.
    static const DraftTables draft{{QStringLiteral("kcpdnew"), QStringLiteral("id")},
                                   {QStringLiteral("kcpdmx"), QStringLiteral("pdid")}};
    return draft;
}

namespace {

// Inside a transaction holding the number lock: the refusal of a change to an applied
// stock-take, empty when the stock-take is pending or not saved.
QString refuseApplied(const QString &stocktakeNo, Db::Connection &c)
{
    // Looks for state 1 specifically, so a header in state 0 and a number without any header both
    // pass. The answer holds until the transaction ends only because the caller took the lock
    // first.
    if (Db::exists(c, QStringLiteral("kcpdnew"), QStringLiteral("id=:id and state=1"),
                   {{":id", text(stocktakeNo)}}))
        return QStringLiteral("盘点单%1已生效，不能再修改!").arg(stocktakeNo);
    return QString();
}

// The first goods item whose figure (the statement's second column, over :id) is past what a
// quantity holds refuses the apply, naming it (CheckStockFigure).
void checkStocktakeFigures(const QString &figures, const QString &stocktakeNo,
                           Db::Connection &c)
{
    // The figures are wrapped in an outer select because a where clause cannot test an aggregate
    // of its own level. The bounds are those of a signed 32-bit integer, the type the counts and
    // stocks are read into.
    QSqlQuery q = RunBookingStatement(
        c, QStringLiteral("select spid, s from (") + figures
               + QStringLiteral(") f where s not between -2147483648 and 2147483647"),
        {{":id", text(stocktakeNo)}});
    if (!q.next())
        return;
    const QString spid = q.value(0).toString();
    const qint64 figure = q.value(1).toLongLong();
    // Closes the result before the next call uses the same connection; the two values needed were
    // copied out above.
    q.finish();
    CheckStockFigure(spid, figure, c);
}

} // namespace

DraftLineWrite CountStocktakeLine(const QString &stocktakeNo, bool firstLine, const QString &spid,
                                  int warehouseId, int counted, int stockSeen, Db::Connection &c)
{
    DraftLineWrite r;
    r.billNo = stocktakeNo;
    // Checked before the transaction, so a refused count takes no lock and claims no number.
    if (counted < 0) {
        r.error = QStringLiteral("数量不能小于0，请确认!");
        return r;
    }
    r.error = RunInTransaction(c, [&] {
        LockBillNumbers(c);
        // A first count needs no test for an applied stock-take, since it goes to a number that
        // neither table holds. Later counts keep their number, and another user may have applied
        // it in the meantime.
        if (firstLine) {
            const DraftTables &draft = StocktakeDraft();
            r.billNo = ClaimBillNumber(stocktakeNo, {draft.header, draft.lines},
                                       [&] { return GetStocktakeNo(QStringLiteral("PD"), c); },
                                       c);
        } else if (const QString refusal = refuseApplied(stocktakeNo, c); !refusal.isEmpty()) {
            return refusal;
        }
        const Db::Binds key{{":pdid", text(r.billNo)}, {":spid", text(spid)},
                            {":ckid", warehouseId}};
        // Decides between update and insert, so that recounting replaces the line. A count of 5
        // retyped as 6 must leave one row with 6; a second row would be added up to 11 by the
        // grouped reads.
        const bool there = Db::exists(c, QStringLiteral("kcpdmx"),
                                      QStringLiteral("pdid=:pdid and spid=:spid and ckid=:ckid"),
                                      key);
        Db::Binds binds = key;
        // The stock seen is rewritten along with the count, so the later check for moved stock
        // compares against the moment of the latest count.
        binds << qMakePair(QStringLiteral(":oldsum"), QVariant(stockSeen))
              << qMakePair(QStringLiteral(":pdsum"), QVariant(counted));
        Db::run(c,
                there ? QStringLiteral("update kcpdmx set oldsum=:oldsum, pdsum=:pdsum"
                                       " where pdid=:pdid and spid=:spid and ckid=:ckid")
                      : QStringLiteral("insert into kcpdmx(pdid,spid,ckid,oldsum,pdsum)"
                                       " values(:pdid,:spid,:ckid,:oldsum,:pdsum)"),
                binds);
        return QString();
    });
    r.ok = r.error.isEmpty();
    if (!r.ok)
        r.billNo = stocktakeNo;   // nothing was written under a new number
    return r;
}

QString DeleteStocktakeCount(const QString &stocktakeNo, const QString &spid, int warehouseId,
                             bool *numberFree, Db::Connection &c)
{
    bool free = false;
    const QString error = RunInTransaction(c, [&] {
        LockBillNumbers(c);
        if (const QString refusal = refuseApplied(stocktakeNo, c); !refusal.isEmpty())
            return refusal;
        DeleteStocktakeLine(stocktakeNo, spid, warehouseId, c);
        const DraftTables &draft = StocktakeDraft();
        // Asked after the delete and still under the lock. The number stays taken while another
        // count or a header holds it.
        free = !BillNumberTaken(stocktakeNo, {draft.header, draft.lines}, c);
        return QString();
    });
    if (numberFree)
        *numberFree = error.isEmpty() && free;
    return error;
}

bool StocktakeSaved(const QString &stocktakeNo, Db::Connection &c)
{
    return Db::exists(c, QStringLiteral("kcpdnew"), QStringLiteral("id=:id"),
                      {{":id", text(stocktakeNo)}});
}

QString SaveStocktakeHeader(const QString &stocktakeNo, const QString &counterName,
                            const QString &operatorName, int warehouseId, const QDate &day,
                            Db::Connection &c)
{
    return RunInTransaction(c, [&] {
        // Under the lock, so that two saves of one number never both insert, and a save never
        // takes an applied stock-take back to pending.
        LockBillNumbers(c);
        if (const QString refusal = refuseApplied(stocktakeNo, c); !refusal.isEmpty())
            return refusal;
        // The counting person is stored by name and not by id; StocktakeHandlerId has to look the
        // name up again when an id is needed.
        const Db::Binds binds{{":id", text(stocktakeNo)}, {":jbr", text(counterName)},
                              {":czy", text(operatorName)}, {":pddate", Db::day(day)},
                              {":ckid", warehouseId}};
        // The existence test runs on the same connection inside the transaction, so the choice
        // between update and insert still holds when the statement executes.
        Db::run(c,
                StocktakeSaved(stocktakeNo, c)
                    ? QStringLiteral("update kcpdnew set jbr=:jbr, czy=:czy, pddate=:pddate,"
                                     " state=0, ckid=:ckid where id=:id")
                    : QStringLiteral("insert into kcpdnew(id,jbr,czy,pddate,state,ckid)"
                                     " values(:id,:jbr,:czy,:pddate,0,:ckid)"),
                binds);
        return QString();
    });
}

QString DeleteWholeStocktake(const QString &stocktakeNo, Db::Connection &c)
{
    return RunInTransaction(c, [&] {
        LockBillNumbers(c);
        // The list the user chose from may be older than another user's apply.
        if (!refuseApplied(stocktakeNo, c).isEmpty())
            return QStringLiteral("已应用的盘点数据不能删除!");
        // Lines and header go in one transaction, so a failure cannot leave counts without their
        // header.
        DeleteStocktake(stocktakeNo, c);
        return QString();
    });
}

QString DiscardStocktakeDraft(const QString &stocktakeNo, Db::Connection &c)
{
    return DiscardDraftLines(stocktakeNo, StocktakeDraft(), nullptr, c);
}

int StocktakeHandlerId(const QString &stocktakeNo, int fallback, Db::Connection &c)
{
    // The aggregate returns one row even when no employee matches, with a null in it, and that
    // null selects the fallback. When several employees share the name, the smallest id wins.
    const QVariant id = Db::scalar(c,
        QStringLiteral("select min(y.id) from ygxx y, kcpdnew p where p.id=:id and y.ygmc=p.jbr"),
        {{":id", text(stocktakeNo)}});
    return id.isNull() ? fallback : id.toInt();
}

QString StocktakeLinesSql(const QString &stocktakeNo, bool applied, QVariantMap *params)
{
    // Emptied first, so a map reused from an applied stock-take does not bring :loss and :overflow
    // to the pending statement, which has no such parameters. The keys are inserted without the
    // colon.
    params->clear();
    params->insert(QStringLiteral("pdid"), stocktakeNo);
    const QString counted = QLatin1String(CountedSql);
    // While pending, the difference is worked out against the live kc row. A count of 7 with 10 in
    // stock at cost 2.50 lists -3 and -7.50; a missing row counts as stock 0 and cost 0.
    if (!applied) {
        return QStringLiteral("select a.id, a.spmc, coalesce(k.cbj,0) as jj, a.dw, b.oldsum,"
                              " coalesce(k.sl,0) as kcsl, b.pdsum,"
                              " b.pdsum-coalesce(k.sl,0) as yksl,"
                              " coalesce(k.cbj,0)*(b.pdsum-coalesce(k.sl,0)) as yqje,"
                              " b.ckid, ckxx.ckmc from spxx a join ")
               + counted
               + QStringLiteral(" on a.id=b.spid join ckxx on ckxx.id=b.ckid"
                                " left join kc k on k.spid=b.spid and k.ck=b.ckid"
                                " order by b.ckid, a.id");
    }
    params->insert(QStringLiteral("loss"), lossRemark(stocktakeNo));
    params->insert(QStringLiteral("overflow"), overflowRemark(stocktakeNo));
    // Once applied, kc already holds the count and may have moved on, so the earlier stock is
    // rebuilt from the bills. Loss quantities are negated: a count of 7 with a loss line of 3
    // gives sl -3 and kcsl 7-(-3)=10. The apply puts a line into a loss or an overflow but not
    // both, so the union adds at most one row per goods item and warehouse, and lines without a
    // difference fall back to 0.
    return QStringLiteral("select a.id, a.spmc, coalesce(d.dj,0) as jj, a.dw, b.oldsum,"
                          " b.pdsum-coalesce(d.sl,0) as kcsl, b.pdsum,"
                          " coalesce(d.sl,0) as yksl, coalesce(d.zje,0) as yqje,"
                          " b.ckid, ckxx.ckmc from spxx a join ")
           + counted
           + QStringLiteral(" on a.id=b.spid join ckxx on ckxx.id=b.ckid left join"
                            " (select h.ck, l.spid, max(l.dj) as dj, sum(l.sl) as sl,"
                            " sum(l.zje) as zje from byd h join bysp l on l.byid=h.id"
                            " where h.bz=:overflow group by h.ck, l.spid"
                            " union all select h.ck, l.spid, max(l.dj), -sum(l.sl), -sum(l.zje)"
                            " from bsd h join bssp l on l.bsid=h.id where h.bz=:loss"
                            " group by h.ck, l.spid) d on d.spid=b.spid and d.ck=b.ckid"
                            " order by b.ckid, a.id");
}

QList<StocktakeMove> StocktakeMovedSinceCount(const QString &stocktakeNo, Db::Connection &c)
{
    // Compares the stock seen with the present one and ignores the count itself, so goods whose
    // count differs from an unmoved stock are not listed. A missing row is treated as 0, as it was
    // when counting.
    QSqlQuery q = Db::run(c,
        QStringLiteral("select a.spmc, ckxx.ckmc, b.oldsum, coalesce(k.sl,0), b.pdsum"
                       " from spxx a join ") + QLatin1String(CountedSql)
            + QStringLiteral(" on a.id=b.spid join ckxx on ckxx.id=b.ckid"
                             " left join kc k on k.spid=b.spid and k.ck=b.ckid"
                             " where coalesce(k.sl,0)<>b.oldsum order by b.ckid, a.id"),
        {{":pdid", text(stocktakeNo)}});
    QList<StocktakeMove> moves;
    while (q.next())
        moves.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(),
                      q.value(3).toInt(), q.value(4).toInt()});
    return moves;
}

QString StocktakeApplyQuestion(const QList<StocktakeMove> &moves)
{
    const QString question = QStringLiteral("确认使用该盘点数据吗?");
    if (moves.isEmpty())
        return question;
    // Adds the plus sign that QString::number omits; negative numbers bring their own sign and 0
    // stays bare.
    const auto signedNumber = [](int n) {
        return n > 0 ? QStringLiteral("+%1").arg(n) : QString::number(n);
    };
    // A long list is cut: the grid below shows every line.
    constexpr int Shown = 10;
    QStringList lines{QStringLiteral("盘点后以下商品的库存已有变动，修正库存按现在的库存计算盈亏：")};
    for (int i = 0; i < moves.size() && i < Shown; ++i) {
        const StocktakeMove &m = moves.at(i);
        // Seen 10, now 8 and counted 7 reads as a move of -2, a difference of -1 to be booked, and
        // -3 as it looked when counting. Each arg call fills the lowest place markers still open,
        // so the calls must follow the numbering.
        lines << QStringLiteral("%1(%2)：盘点时库存%3，现在%4（%5），盈亏%6（盘点时为%7）")
                     .arg(m.spmc, m.warehouseName)
                     .arg(m.seen)
                     .arg(m.now)
                     .arg(signedNumber(m.now - m.seen), signedNumber(m.counted - m.now),
                          signedNumber(m.counted - m.seen));
    }
    // Gives the full number of moves, not the number left out, and appears only when the list was
    // cut.
    if (moves.size() > Shown)
        lines << QStringLiteral("……共%1种商品的库存有变动。").arg(moves.size());
    lines << question;
    return lines.join(QLatin1Char('\n'));
}

StocktakeResult ApplyStocktake(const StocktakeApply &a, Db::Connection &c)
{
    StocktakeResult r;
    r.error = RunBooking(c, [&](BillBooking &) -> QString {
        // Emptied inside the body, so that a repeated run would not add its bill numbers to those
        // of a run that was undone.
        r.lossBills.clear();
        r.overflowBills.clear();
        // Taken before the state is read. Of two applies of the same stock-take, the second waits
        // and then finds state 1, where otherwise both could book the differences.
        LockBillNumbers(c);
        QSqlQuery state = RunBookingStatement(c, QStringLiteral("select state from kcpdnew where id=:id"),
                                              {{":id", text(a.stocktakeNo)}});
        if (!state.next())
            return QStringLiteral("盘点单%1不存在!").arg(a.stocktakeNo);
        if (state.value(0).toInt() == 1)
            return QStringLiteral("该盘点已生效!");
        state.finish();
        // Must come before the counts are read, because the sums are converted with toInt below.
        // Two lines of 2000000000 for one goods item and warehouse would add up to more than that
        // conversion can hold.
        checkStocktakeFigures(QStringLiteral("select spid, sum(pdsum) as s from kcpdmx"
                                             " where pdid=:id group by spid, ckid"),
                              a.stocktakeNo, c);
        // One read of the counts with their goods and stock rows; nothing below loops over
        // anything but these lines.
        std::deque<CountedLine> lines;   // each in place: the bills below point at them
        // Left joins keep a counted line whose stock row or goods item is missing. The grouping
        // folds repeated lines into one, so each stock row is written at most once.
        QSqlQuery q = RunBookingRead(c,
            QStringLiteral("select m.spid, m.ckid, m.pdsum, k.spid, k.sl, k.cbj, s.id, s.spmc,"
                           " s.jm, s.dw, s.ggxh, s.ys from (select spid, ckid, sum(pdsum) as pdsum"
                           " from kcpdmx where pdid=:id group by spid, ckid) m"
                           " left join kc k on k.spid=m.spid and k.ck=m.ckid"
                           " left join spxx s on s.id=m.spid order by m.ckid, m.spid"),
            {{":id", text(a.stocktakeNo)}});
        while (q.next()) {
            CountedLine &l = lines.emplace_back();
            l.goods.spid = q.value(0).toString();
            l.warehouseId = q.value(1).toInt();
            l.counted = q.value(2).toInt();
            // Judged by the joined key and not by the quantity: a row whose sl is null still
            // exists and has to be updated, not inserted again.
            l.rowThere = !q.value(3).isNull();
            l.stock = q.value(4).toInt();
            l.goods.price = Currency::fromVariant(q.value(5));
            // False when spxx has no such goods item; the descriptive fields after it are then
            // empty.
            l.goods.known = !q.value(6).isNull();
            l.goods.spmc = q.value(7).toString();
            l.goods.jm = q.value(8).toString();
            l.goods.dw = q.value(9).toString();
            l.goods.ggxh = q.value(10).toString();
            l.goods.ys = q.value(11).toString();
        }
        q.finish();
        QString handlerName;
        // An unknown handler id does not stop the apply; the journal then carries an empty handler
        // name.
        if (QSqlQuery h = RunBookingStatement(c, QStringLiteral("select ygmc from ygxx where id=:id"),
                                              {{":id", a.handlerId}});
            h.next())
            handlerName = h.value(0).toString();

        // The counted quantity overwrites the row, whatever moved since the count; the bills
        // book the difference to the stock the row holds now, so the journal follows the stock.
        QMap<int, QList<const CountedLine *>> shortfalls, surpluses;
        int done = 0;
        for (const CountedLine &l : std::as_const(lines)) {
            // Called before a line is written, with the number of lines already done: three lines
            // report 0, 1 and 2. The text returned on a stop is an error like any other, so the
            // rows written so far are undone.
            if (a.progress && !a.progress(done++, int(lines.size()))) {
                r.cancelled = true;
                return QStringLiteral("盘点单应用已取消");
            }
            if (l.rowThere) {
                if (l.stock != l.counted)
                    RunBookingStatement(c, QStringLiteral("update kc set sl=:sl where spid=:spid and ck=:ck"),
                                        {{":sl", l.counted}, {":spid", text(l.goods.spid)},
                                         {":ck", l.warehouseId}});
            } else {
                // A counted item without a row gets one even when the count is 0. The cost price
                // is left out of the insert.
                RunBookingStatement(c, QStringLiteral("insert into kc(spid,sl,ck) values(:spid,:sl,:ck)"),
                                    {{":spid", text(l.goods.spid)}, {":sl", l.counted},
                                     {":ck", l.warehouseId}});
            }
            // Compares with the stock read at the start, which the update above did not change in
            // memory. Equal figures enter neither list and so reach no bill and no journal.
            if (l.stock > l.counted)
                shortfalls[l.warehouseId] << &l;
            else if (l.counted > l.stock)
                surpluses[l.warehouseId] << &l;
        }
        // Each counted goods item's total is the sum of its rows over all warehouses.
        checkStocktakeFigures(QStringLiteral("select spid, sum(sl) as s from kc where spid in"
                                             " (select spid from kcpdmx where pdid=:id)"
                                             " group by spid"),
                              a.stocktakeNo, c);
        // Recomputed from the rows and not adjusted by the difference, so a total that had drifted
        // from its rows is corrected too.
        RunBookingStatement(c,
            QStringLiteral("update spxx set kc=(select coalesce(sum(k.sl),0) from kc k"
                           " where k.spid=spxx.id) where id in (select spid from kcpdmx"
                           " where pdid=:id)"),
            {{":id", text(a.stocktakeNo)}});
        MarkStocktakeDone(a.stocktakeNo, c);
        // Loss bills come first and overflow bills second. Both loops hand out pointers into
        // lines, which must therefore outlive them.
        for (auto it = shortfalls.cbegin(); it != shortfalls.cend(); ++it)
            bookDifferenceBill(true, a.stocktakeNo, it.key(), it.value(), a, handlerName,
                               &r.lossBills, c);
        for (auto it = surpluses.cbegin(); it != surpluses.cend(); ++it)
            bookDifferenceBill(false, a.stocktakeNo, it.key(), it.value(), a, handlerName,
                               &r.overflowBills, c);
        return QString();
    }).error;
    r.ok = r.error.isEmpty();
    // An overflow bill may fail after loss bills were already listed; those were rolled back, so
    // their numbers must not reach the caller.
    if (!r.ok) {
        r.lossBills.clear();
        r.overflowBills.clear();
    }
    return r;
}
