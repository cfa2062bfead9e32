/*
 * Builds the search for the price list and writes prices to spxx, for one item or for a batch.
 * Both writers run inside RunInTransaction and hand back its string, which is empty on success and
 * otherwise the text the dialog shows.
 */
#include "pos/spjg_prices.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "shop/BillShared.h"

#include <QSqlQuery>

namespace {

// The exact product of an amount and a rate, to the ten-thousandth the money type keeps.
Currency times(Currency amount, double rate)
{
    // For example, 9.99 at a rate of 0.85 gives 8.4915.
    return Currency::fromDouble(amount.toDouble() * rate);
}

} // namespace

QString PriceListSql(const QString &text, QVariantMap *params)
{
    const QString t = text;
    if (t.isEmpty())
        return QStringLiteral("select * from spxx");
    // The columns are lowered in the SQL and '!' is the escape sign there, so the match relies on
    // a pattern made to the same rules.
    const QString pattern = ContainsPattern(t);
    for (const char *name : {"t1", "t2", "t3"})
        params->insert(QString::fromLatin1(name), pattern);
    return QStringLiteral("select * from spxx where lower(id) like :t1 escape '!' "
                          "or lower(spmc) like :t2 escape '!' or lower(jm) like :t3 escape '!'");
}

QString SaveGoodsPrices(const QString &spid, const GoodsPrices &p, Db::Connection &c)
{
    return RunInTransaction(c, [&] {
        Db::Binds binds = {{QStringLiteral(":jj"), Db::money(p.jj)},
                           {QStringLiteral(":sj"), Db::money(p.sj)},
                           {QStringLiteral(":zk"), p.zk ? QVariant(*p.zk) : QVariant()},
                           {QStringLiteral(":tjsp"), p.tjsp ? 1 : 0}};
        QString sql = QStringLiteral("update spxx set jj=:jj, sj=:sj, zk=:zk, tjsp=:tjsp");
        // With the offer off, the old special prices and end date stay in the row and show again
        // in the editor.
        if (p.tjsp) {
            sql += QStringLiteral(", tj=:tj, hytj=:hytj, jzrq=:jzrq");
            binds << qMakePair(QStringLiteral(":tj"), Db::money(p.tj))
                  << qMakePair(QStringLiteral(":hytj"), Db::money(p.hytj))
                  << qMakePair(QStringLiteral(":jzrq"), QVariant(Db::day(p.jzrq)));
        }
        binds << qMakePair(QStringLiteral(":id"), QVariant(spid));
        Db::run(c, sql + QStringLiteral(" where id=:id"), binds);
        return QString();
    });
}

// One transaction covers the whole list; an empty list writes nothing and succeeds.
QString SetBatchSpecialPrices(const QStringList &ids, double rate1, double rate2,
                              const QDate &end, Db::Connection &c)
{
    return RunInTransaction(c, [&] {
        for (const QString &id : ids) {
            // Both offers start from the sales price and not from an earlier offer, so repeating a
            // batch does not discount twice: 20.00 at 0.9 and 0.8 gives 18.00 and 16.00 each time.
            const Currency p = Currency::fromVariant(
                Db::scalar(c, QStringLiteral("select sj from spxx where id=:id"),
                           {{QStringLiteral(":id"), id}}));
            Db::run(c,
                    QStringLiteral("update spxx set tjsp=1, tj=:tj, hytj=:hytj, jzrq=:jzrq "
                                   "where id=:id"),
                    {{QStringLiteral(":tj"), Db::money(times(p, rate1))},
                     {QStringLiteral(":hytj"), Db::money(times(p, rate2))},
                     {QStringLiteral(":jzrq"), Db::day(end)},
                     {QStringLiteral(":id"), id}});
        }
        return QString();
    });
}
