#include "stock/dqkc_queries.h"

#include "platform/db/Statement.h"
#include "shop/BillShared.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// " and (c1 like :t1 ... or c3 like :t3)" over the lower-cased columns; nothing for an empty text.
QString containsCondition(const QStringList &columns, const QString &text, QVariantMap &params)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    QStringList terms;
    for (int i = 0; i < columns.size(); ++i) {
        const QString name = QStringLiteral("t%1").arg(i + 1);
        terms << QStringLiteral("lower(%1) like :%2 escape '!'").arg(columns.at(i), name);
        params.insert(name, ContainsPattern(t));
    }
    return QStringLiteral(" and (") + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

} // namespace

// Goods never sold have no sales count in their stock rows: their 销售总数 is 0, not empty.
StockStatement CurrentStockStatement(int warehouseId, const QString &text)
{
    StockStatement s;
    QString where;
    if (warehouseId != 0) {
        where = QStringLiteral(" and ck=:ck");
        s.params.insert(QStringLiteral("ck"), warehouseId);
    }
    s.sql = QStringLiteral(
                "select  a.* ,b.newsl,b.newcbj,b.newxssl,cbzj,sl1*sj as kczj from spxx  a ,"
                "(select spid,sum(sl) as newsl ,sum(kc.cbj*sl)/sum(sl) as newcbj,"
                "coalesce(sum(xssl), 0) as newxssl,sum(sl)*sum(kc.cbj*sl)/sum(sl) as cbzj, sum(sl) as sl1 "
                "from  kc where  sl>0 ")
            + where + QStringLiteral(" group by spid) as b where  a.id=b.spid")
            + containsCondition({QStringLiteral("a.id"), QStringLiteral("a.spmc"),
                                 QStringLiteral("a.jm")},
                                text, s.params);
    return s;
}

StockStatement MovementSummaryStatement(const QDate &from, const QDate &to, const QString &text)
{
    // One pass over the period's journal rows gives what the nine-part union gave: every item
    // with a row of any kind, each kind's sum or 0.
    StockStatement s;
    s.params.insert(QStringLiteral("d1"), from.toString(QStringLiteral("yyyy-MM-dd")));
    s.params.insert(QStringLiteral("d2"),
                    QString(to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")));
    const QString cond = containsCondition(
        {QStringLiteral("t.spid"), QStringLiteral("t.spmc"), QStringLiteral("t.jm")}, text,
        s.params);
    const QString sumOf = QStringLiteral("sum(case when t.bz='%1' then t.sl else 0 end)");
    const QString sl1 = sumOf.arg(QStringLiteral("cj"));
    const QString sl2 = sumOf.arg(QStringLiteral("xs"));
    const QString sl3 = QStringLiteral("abs(%1)").arg(sumOf.arg(QStringLiteral("ct")));
    const QString sl4 = QStringLiteral("abs(%1)").arg(sumOf.arg(QStringLiteral("xt")));
    // The journal is summed per goods code first and the goods row looked up once per code:
    // joining first looked up the goods row for every journal row of the period.
    s.sql = QStringLiteral("select x.id, x.spmc, t.sl1, t.sl2, t.sl3, t.sl4, "
                           "t.sl1-t.sl3 as sum1, t.sl2-t.sl4 as sum2 "
                           "from spxx x, (select t.spid, %1 as sl1, %2 as sl2, %3 as sl3, "
                           "%4 as sl4 from tempxsph t where t.kdrq>=:d1 and t.kdrq<=:d2")
                .arg(sl1, sl2, sl3, sl4)
            + cond + QStringLiteral(" group by t.spid) t where x.id=t.spid order by x.id");
    return s;
}

StockStatement StockDetailStatement(const QString &text, int warehouseId, int categoryId,
                                    bool showZero)
{
    StockStatement s;
    s.sql = QStringLiteral("select a.spid,b.spmc,b.dw,a.sl,b.sccs,c.ckmc,b.ggxh,b.ys "
                           "from kc  a, spxx b, ckxx c    where a.spid=b.id  and a.ck= c.id ");
    s.sql += containsCondition({QStringLiteral("b.id"), QStringLiteral("b.spmc"),
                                QStringLiteral("b.jm")},
                               text, s.params);
    if (warehouseId != 0) {
        s.sql += QStringLiteral(" and a.ck=:ckid");
        s.params.insert(QStringLiteral("ckid"), warehouseId);
    }
    if (categoryId != 0) {
        s.sql += QStringLiteral(" and b.lbid=:lbid");
        s.params.insert(QStringLiteral("lbid"), categoryId);
    }
    if (!showZero)
        s.sql += QStringLiteral(" and a.sl>0 ");
    s.sql += QStringLiteral(" order by a.spid ");
    return s;
}

QList<QVariantMap> StockRows(const StockStatement &statement, Db::Connection &c)
{
    QSqlQuery q = Db::run(c, statement.sql, Db::named(statement.params));
    QList<QVariantMap> rows;
    while (q.next()) {
        const QSqlRecord r = q.record();
        QVariantMap row;
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i).toLower(), r.value(i));
        rows << row;
    }
    return rows;
}
