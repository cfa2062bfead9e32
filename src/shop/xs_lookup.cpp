#include "shop/xs_booking.h"

#include "core/CoreSql.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"

#include <QVariant>

CustomerAccountTexts CustomerAccount(int customerId, Db::Connection &c)
{
    // union all: a sale and a return of equal sums are two rows, not one.
    QSqlQuery q = CoreSql::run(
        c,
        QStringLiteral("select sum(yfje), sum(sfje), count(*) from ("
                       "select yfje, sfje from lsxsd where kh=:kh"
                       " union all select yfje, sfje from xsthd where kh=:kh1) t"),
        {{":kh", customerId}, {":kh1", customerId}});
    QVariant due, paid;
    int bills = 0;
    if (q.next()) {
        due = q.value(0);
        paid = q.value(1);
        bills = q.value(2).toInt();
    }
    CustomerAccountTexts r;
    r.due = AccountAmountText(QStringLiteral("应付金额："), due);
    r.paid = AccountAmountText(QStringLiteral("实付金额："), paid);
    const bool receipts =
        CoreSql::run(c, QStringLiteral("select 1 from khfk where xsid is null and kh=:kh"),
                     {{":kh", customerId}})
            .next();
    if (bills == 0 && !receipts) {
        r.difference = QStringLiteral("相差金额：0.00元");
        return r;
    }
    // What the customer has paid beyond his bills: the debt the other way round.
    const Currency balance = -GetCustomerDebt(customerId, c);
    if (balance > Currency())
        r.difference = QStringLiteral("客户预存：") + balance.toString() + QStringLiteral("元");
    else
        r.difference = QStringLiteral("客户欠款：") + (-balance).toString() + QStringLiteral("元");
    return r;
}

QSqlQuery SearchCustomers(const QString &text, Db::Connection &c)
{
    const QString select =
        QStringLiteral("select id, khmc, lxr, lxdh, lxdz, jm, mrkh, bz from khxx");
    if (text.isEmpty())
        return CoreSql::run(c, select + QStringLiteral(" order by id"));
    const QString pattern = ContainsPattern(text);
    return CoreSql::run(c,
                        select
                            + QStringLiteral(" where lower(khmc) like :p escape '!'"
                                             " or lower(jm) like :p1 escape '!' order by id"),
                        {{":p", pattern}, {":p1", pattern}});
}

QSqlQuery SearchStockedGoods(int warehouseId, const QString &text, Db::Connection &c)
{
    QString sql = QStringLiteral("select a.*, b.sl as kcsl from spxx a, kc b"
                                 " where a.jy=0 and b.ck=:hostckid and a.id=b.spid and b.sl>0");
    CoreSql::Binds binds{{":hostckid", warehouseId}};
    if (!text.isEmpty()) {
        sql += QStringLiteral(" and (lower(a.id) like :p escape '!'"
                              " or lower(a.spmc) like :p1 escape '!'"
                              " or lower(a.jm) like :p2 escape '!')");
        const QString pattern = ContainsPattern(text);
        binds << qMakePair(QStringLiteral(":p"), QVariant(pattern))
              << qMakePair(QStringLiteral(":p1"), QVariant(pattern))
              << qMakePair(QStringLiteral(":p2"), QVariant(pattern));
    }
    return CoreSql::run(c, sql + QStringLiteral(" order by a.id"), binds);
}

QString TodaySalesSql()
{
    return QStringLiteral(
        "select lsxsd.id, lsxsd.xsrq, ckxx.ckmc, lsxsd.yfje, lsxsd.sfje,"
        " lsxsd.yfje-lsxsd.sfje as qkje, lsxsd.yhje,"
        " case when lsxsd.zt='pos' then 'POS销售' else '商品销售' end as djlx,"
        " ygxx.ygmc, khxx.khmc, lsxsd.czy"
        " from lsxsd, ckxx, ygxx, khxx"
        " where ckxx.id=lsxsd.ck and ygxx.id=lsxsd.jbr and khxx.id=lsxsd.kh"
        " and lsxsd.xsrq>=:dayfrom and lsxsd.xsrq<=:dayto order by lsxsd.id");
}

QSqlQuery TodaySales(const QDate &day, Db::Connection &c)
{
    const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
    return CoreSql::run(c, TodaySalesSql(),
                        {{QStringLiteral(":dayfrom"), d},
                         {QStringLiteral(":dayto"), QString(d + QStringLiteral(" 23:59:59"))}});
}
