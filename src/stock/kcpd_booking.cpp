#include "stock/kcpd_booking.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "shop/BillBooking.h"
#include "shop/Globalsjxc.h"
#include "stock/bsby_booking.h"

#include <QMap>

namespace {

using Db::text;

struct CountedLine {
    QString spid;
    int warehouseId = 0;
    int seen = 0;
    int counted = 0;
};

// One bill of the differences of one warehouse: lines of (goods, quantity).
void writeDifferenceBill(bool loss, const QString &stocktakeNo, int warehouseId,
                         const QList<QPair<QString, int>> &lines, const StocktakeApply &a,
                         QStringList *numbers, Db::Connection &c)
{
    if (lines.isEmpty())
        return;
    const QString no = NextLossOverflowNo(loss, a.moment, c);
    const QString remark = (loss ? QStringLiteral("盘点库存报损,盘点单:")
                                 : QStringLiteral("盘点库存报溢,盘点单:"))
                           + stocktakeNo;
    RunBookingStatement(c,
        loss ? QStringLiteral("insert into bsd(id,ck,bsrq,jbr,czy,bz) values(:id,:ck,:rq,:jbr,:czy,:bz)")
             : QStringLiteral("insert into byd(id,ck,byrq,jbr,czy,bz) values(:id,:ck,:rq,:jbr,:czy,:bz)"),
        {{":id", text(no)},
         {":ck", warehouseId},
         {":rq", Db::day(a.moment.date())},
         {":jbr", a.handlerId},
         {":czy", text(a.operatorName)},
         {":bz", text(remark)}});
    for (const auto &[spid, q] : lines) {
        if (loss)
            RunBookingStatement(c,
                QStringLiteral("insert into bssp(bsid,sl,spid,tid,czy,bz)"
                               " values(:no,:sl,:spid,0,:czy,:bz)"),
                {{":no", text(no)}, {":sl", q}, {":spid", text(spid)},
                 {":czy", text(a.operatorName)}, {":bz", text(remark)}});
        else
            RunBookingStatement(c,
                QStringLiteral("insert into bysp(byid,sl,spid,czy,bz) values(:no,:sl,:spid,:czy,:bz)"),
                {{":no", text(no)}, {":sl", q}, {":spid", text(spid)},
                 {":czy", text(a.operatorName)}, {":bz", text(remark)}});
    }
    *numbers << no;
}

} // namespace

int StocktakeCurrentStock(const QString &spid, int warehouseId, Db::Connection &c)
{
    return Db::scalar(c, QStringLiteral("select sl from kc where spid=:spid and ck=:ck"),
                      {{":spid", text(spid)}, {":ck", warehouseId}})
        .toInt();
}

QString CountStocktakeLine(const QString &stocktakeNo, const QString &spid, int warehouseId,
                           int counted, int stockSeen, Db::Connection &c)
{
    if (counted < 0)
        return QStringLiteral("数量不能小于0，请确认!");
    return RunInTransaction(c, [&] {
        const Db::Binds key{{":pdid", text(stocktakeNo)}, {":spid", text(spid)}, {":ckid", warehouseId}};
        const bool there = Db::run(c, QStringLiteral("select 1 from kcpdmx where pdid=:pdid"
                                                     " and spid=:spid and ckid=:ckid"),
                                   key)
                               .next();
        Db::Binds binds = key;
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
}

bool StocktakeSaved(const QString &stocktakeNo, Db::Connection &c)
{
    return Db::run(c, QStringLiteral("select 1 from kcpdnew where id=:id"), {{":id", text(stocktakeNo)}})
        .next();
}

QString SaveStocktakeHeader(const QString &stocktakeNo, const QString &counterName,
                            const QString &operatorName, int warehouseId, const QDate &day,
                            Db::Connection &c)
{
    return RunInTransaction(c, [&] {
        const Db::Binds binds{{":id", text(stocktakeNo)}, {":jbr", text(counterName)},
                              {":czy", text(operatorName)}, {":pddate", Db::day(day)},
                              {":ckid", warehouseId}};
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
        DeleteStocktake(stocktakeNo, c);
        return QString();
    });
}

QString DiscardStocktakeDraft(const QString &stocktakeNo, Db::Connection &c)
{
    return RunInTransaction(c, [&] {
        if (!StocktakeSaved(stocktakeNo, c))
            Db::run(c, QStringLiteral("delete from kcpdmx where pdid=:id"), {{":id", text(stocktakeNo)}});
        return QString();
    });
}

int StocktakeHandlerId(const QString &stocktakeNo, int fallback, Db::Connection &c)
{
    const QVariant id = Db::scalar(c,
        QStringLiteral("select min(y.id) from ygxx y, kcpdnew p where p.id=:id and y.ygmc=p.jbr"),
        {{":id", text(stocktakeNo)}});
    return id.isNull() ? fallback : id.toInt();
}

StocktakeResult ApplyStocktake(const StocktakeApply &a, Db::Connection &c)
{
    StocktakeResult r;
    r.error = RunBooking(c, [&](BillBooking &) -> QString {
        r.lossBills.clear();
        r.overflowBills.clear();
        QSqlQuery state = RunBookingStatement(c, QStringLiteral("select state from kcpdnew where id=:id"),
                                              {{":id", text(a.stocktakeNo)}});
        if (!state.next())
            return QStringLiteral("盘点单%1不存在!").arg(a.stocktakeNo);
        if (state.value(0).toInt() == 1)
            return QStringLiteral("该盘点已生效!");
        state.finish();
        QList<CountedLine> lines;
        QSqlQuery q = RunBookingStatement(c,
            QStringLiteral("select spid, ckid, sum(oldsum), sum(pdsum) from kcpdmx where pdid=:id"
                           " group by spid, ckid order by ckid, spid"),
            {{":id", text(a.stocktakeNo)}});
        while (q.next())
            lines << CountedLine{q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt(),
                                 q.value(3).toInt()};
        q.finish();
        QStringList goods;
        QMap<int, QList<QPair<QString, int>>> shortfalls, surpluses;
        for (const CountedLine &l : std::as_const(lines)) {
            if (ReadStockRow(l.spid, l.warehouseId, c))
                RunBookingStatement(c, QStringLiteral("update kc set sl=:sl where spid=:spid and ck=:ck"),
                                    {{":sl", l.counted}, {":spid", text(l.spid)}, {":ck", l.warehouseId}});
            else
                RunBookingStatement(c, QStringLiteral("insert into kc(spid,sl,ck) values(:spid,:sl,:ck)"),
                                    {{":spid", text(l.spid)}, {":sl", l.counted}, {":ck", l.warehouseId}});
            if (!goods.contains(l.spid))
                goods << l.spid;
            if (l.seen > l.counted)
                shortfalls[l.warehouseId] << qMakePair(l.spid, l.seen - l.counted);
            else if (l.counted > l.seen)
                surpluses[l.warehouseId] << qMakePair(l.spid, l.counted - l.seen);
        }
        for (const QString &spid : std::as_const(goods))
            SetGoodsStock(spid, GetTotalStock(spid, c), c);
        MarkStocktakeDone(a.stocktakeNo, c);
        for (auto it = shortfalls.cbegin(); it != shortfalls.cend(); ++it)
            writeDifferenceBill(true, a.stocktakeNo, it.key(), it.value(), a, &r.lossBills, c);
        for (auto it = surpluses.cbegin(); it != surpluses.cend(); ++it)
            writeDifferenceBill(false, a.stocktakeNo, it.key(), it.value(), a, &r.overflowBills, c);
        return QString();
    }).error;
    r.ok = r.error.isEmpty();
    if (!r.ok) {
        r.lossBills.clear();
        r.overflowBills.clear();
    }
    return r;
}
