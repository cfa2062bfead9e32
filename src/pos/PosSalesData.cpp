/*
 * Builds the SQL for the sales query and reads the bill list for the receipt reprint. Both share
 * period(), which adds the date condition to a statement and its two values to the parameter map,
 * so text and values have to travel together. PosSalesSql only returns a statement for the caller
 * to run, while ReadReceiptBills runs its two statements itself and joins their rows in memory.
 */
#include "pos/PosSalesData.h"

#include "platform/db/Statement.h"

#include <QHash>
#include <QSqlQuery>

namespace {

// " and d.xsrq>=:from and d.xsrq<=:to" with the end day to its last second.
QString period(const QDate &from, const QDate &to, QVariantMap *params)
{
    params->insert(QStringLiteral("from"), Db::day(from));
    // The time part keeps the whole end day in: with the bare day as the bound, a bill booked
    // during that day would compare above it and drop out.
    params->insert(QStringLiteral("to"), QString(Db::day(to) + QStringLiteral(" 23:59:59")));
    return QStringLiteral(" and d.xsrq>=:from and d.xsrq<=:to");
}

// The inner statement must yield spid, sum1 and sumzje, one row per goods. Because the grouping is
// done in there, the goods columns need no group by, and goods without lines in the period do not
// appear.
QString sums(const QString &inner)
{
    return QStringLiteral("select a.id as spid, a.spmc as spmc, a.dw as dw, a.ggxh as ggxh,"
                          " a.sccs as sccs, b.sum1 as sl, b.sumzje as zje"
                          " from spxx a join (%1) b on a.id=b.spid order by a.id")
        .arg(inner);
}

} // namespace

QString PosSalesSql(PosSalesStatement which, const QDate &from, const QDate &to,
                    QVariantMap *params)
{
    // A map reused from an earlier call ends up with just hostzt, from and to.
    params->clear();
    params->insert(QStringLiteral("hostzt"), QStringLiteral("pos"));
    const QString p = period(from, to, params);
    // The sales sum the money taken, as the detail shows it and the journal carries it; a
    // return line keeps the refunded amount in zje.
    switch (which) {
    case PosSalesStatement::SaleLines:
        return QStringLiteral("select d.xsrq as xsrq, l.spid as spid, s.spmc as spmc, l.dj as dj,"
                              " l.sl as sl, l.dzl as dzl, coalesce(l.zhje,l.zje) as zhje,"
                              " l.xsid as xsid from lsxssp l join lsxsd d on d.id=l.xsid"
                              " join spxx s on s.id=l.spid where d.zt=:hostzt and d.kh<>0")
               + p + QStringLiteral(" order by d.xsrq, l.xsid, l.id");
    // A line without zhje counts with its zje: one line with zhje 10.00 and one with zhje null and
    // zje 5.00 add up to 15.00.
    case PosSalesStatement::SaleSums:
        return sums(QStringLiteral("select l.spid as spid, sum(l.sl) as sum1,"
                                   " sum(coalesce(l.zhje,l.zje)) as sumzje from lsxssp l"
                                   " join lsxsd d on d.id=l.xsid where d.zt=:hostzt and d.kh<>0")
                    + p + QStringLiteral(" group by l.spid"));
    case PosSalesStatement::ReturnLines:
        return QStringLiteral("select d.xsrq as xsrq, l.spid as spid, s.spmc as spmc, l.dj as dj,"
                              " l.sl as sl, l.dzl as dzl, l.zje as zje, l.xsid as xsid"
                              " from xsthsp l join xsthd d on d.id=l.xsid"
                              " join spxx s on s.id=l.spid where d.zt=:hostzt")
               + p + QStringLiteral(" order by d.xsrq, l.xsid, l.spid");
    case PosSalesStatement::ReturnSums:
        return sums(QStringLiteral("select l.spid as spid, sum(l.sl) as sum1,"
                                   " sum(l.zje) as sumzje from xsthsp l"
                                   " join xsthd d on d.id=l.xsid where d.zt=:hostzt")
                    + p + QStringLiteral(" group by l.spid"));
    }
    return QString();
}

QList<ReceiptBill> ReadReceiptBills(const QDate &day, Db::Connection &c)
{
    QVariantMap params;
    const QString p = period(day, day, &params);
    const Db::Binds binds = Db::named(params);
    QList<ReceiptBill> bills;
    // Maps a bill number to its index in bills. An index stays right while the list grows, where a
    // pointer to an element would not.
    QHash<QString, qsizetype> at;
    QSqlQuery h = Db::run(c, QStringLiteral("select d.id from lsxsd d where d.kh<>0") + p
                                 + QStringLiteral(" order by d.xsrq, d.id"),
                          binds);
    while (h.next()) {
        at.insert(h.value(0).toString(), bills.size());
        bills.append({h.value(0).toString(), QString()});
    }
    // The goods of all the day's bills at once, in line order: one statement per bill would
    // cost a round trip each on a busy day.
    QSqlQuery g = Db::run(c, QStringLiteral("select l.xsid, s.spmc from lsxssp l"
                                            " join lsxsd d on d.id=l.xsid"
                                            " join spxx s on s.id=l.spid where d.kh<>0")
                                 + p + QStringLiteral(" order by l.id"),
                          binds);
    while (g.next()) {
        const auto it = at.constFind(g.value(0).toString());
        // A bill booked between the two reads can have lines here without an entry in the list.
        if (it == at.constEnd())
            continue;
        QString &names = bills[*it].goodsNames;
        if (!names.isEmpty())
            names += QLatin1Char(' ');
        names += g.value(1).toString();
    }
    return bills;
}
