/*
 * Composes and runs the select statements behind the sales windows: a customer's account strip,
 * the customer and goods searches, the lines of a held or saved bill, and the day's sales. The
 * statement functions only return text, and the two search ones also fill a parameter map, so a
 * window's data set can run the same statement that the search functions run through Db::run.
 * CustomerAccount adds up the bills itself but takes the balance from GetCustomerDebt. Nothing is
 * kept between calls, and a failing query is not caught here.
 */
#include "shop/xs_booking.h"

#include "platform/db/Statement.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"

#include <QVariant>

CustomerAccountTexts CustomerAccount(int customerId, Db::Connection &c)
{
    // union all: a sale and a return of equal sums are two rows, not one.
    QSqlQuery q = Db::run(
        c,
        QStringLiteral("select sum(yfje), sum(sfje), count(*) from ("
                       "select yfje, sfje from lsxsd where kh=:kh"
                       " union all select yfje, sfje from xsthd where kh=:kh1) t"),
        {{":kh", customerId}, {":kh1", customerId}});
    // A sum over no rows is null while the count is 0, so the sums stay variants and
    // AccountAmountText is handed the null rather than a zero.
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
    // Receipts tied to no bill (xsid null) count as an account too: without this test a customer
    // who has only paid in advance would get the zero text below.
    const bool receipts =
        Db::run(c, QStringLiteral("select 1 from khfk where xsid is null and kh=:kh"),
                     {{":kh", customerId}})
            .next();
    if (bills == 0 && !receipts) {
        r.difference = QStringLiteral("相差金额：0.00元");
        return r;
    }
    // What the customer has paid beyond his bills: the debt the other way round.
    const Currency balance = -GetCustomerDebt(customerId, c);
    // A debt of −20 gives a balance of 20 and reads as 预存 20; a debt of 30 gives −30, negated
    // again to read as 欠款 30. An even balance takes the second branch.
    if (balance > Currency())
        r.difference = QStringLiteral("客户预存：") + balance.toString() + QStringLiteral("元");
    else
        r.difference = QStringLiteral("客户欠款：") + (-balance).toString() + QStringLiteral("元");
    return r;
}

QString CustomersSql(const QString &text, QVariantMap *params)
{
    QString sql = QStringLiteral("select id, khmc, lxr, lxdh, lxdz, jm, mrkh, bz from khxx");
    // Cleared for an empty text as well, so that a map reused from an earlier search carries no
    // parameter the statement lacks.
    params->clear();
    if (!text.isEmpty()) {
        // Only the columns are lowered here, so the match is case-blind only with a lower-case
        // pattern, whose own wildcards must be escaped with '!'.
        sql += QStringLiteral(" where lower(khmc) like :p escape '!' or lower(jm) like :p1 escape '!'");
        const QString pattern = ContainsPattern(text);
        params->insert(QStringLiteral("p"), pattern);
        params->insert(QStringLiteral("p1"), pattern);
    }
    return sql + QStringLiteral(" order by id");
}

QSqlQuery SearchCustomers(const QString &text, Db::Connection &c)
{
    // The map's names carry no colon, unlike those bound directly in CustomerAccount; Db::named
    // bridges the two.
    QVariantMap params;
    const QString sql = CustomersSql(text, &params);
    return Db::run(c, sql, Db::named(params));
}

QString StockedGoodsSql(int warehouseId, const QString &text, QVariantMap *params)
{
    QString sql = QStringLiteral("select a.*, b.sl as kcsl from spxx a, kc b"
                                 " where a.jy=0 and b.ck=:hostckid and a.id=b.spid and b.sl>0");
    params->clear();
    params->insert(QStringLiteral("hostckid"), warehouseId);
    if (!text.isEmpty()) {
        // The brackets are needed: "and" binds tighter than "or", so without them a match on name
        // or initials would bring in goods of other warehouses, out of use or out of stock.
        sql += QStringLiteral(" and (lower(a.id) like :p escape '!'"
                              " or lower(a.spmc) like :p1 escape '!'"
                              " or lower(a.jm) like :p2 escape '!')");
        const QString pattern = ContainsPattern(text);
        for (const char *p : {"p", "p1", "p2"})
            params->insert(QString::fromLatin1(p), pattern);
    }
    return sql + QStringLiteral(" order by a.id");
}

QSqlQuery SearchStockedGoods(int warehouseId, const QString &text, Db::Connection &c)
{
    QVariantMap params;
    const QString sql = StockedGoodsSql(warehouseId, text, &params);
    return Db::run(c, sql, Db::named(params));
}

QString HeldLinesSql()
{
    // The price and the amount are each selected twice, under a second name. The inner join leaves
    // out a held line whose goods row is gone.
    return QStringLiteral(
        "select shsp.spid, spxx.spmc, spxx.dw, spxx.ggxh, spxx.ys, shsp.dj, shsp.dj as dj1,"
        " shsp.sl, shsp.dzl, shsp.zje, shsp.zje as zje1"
        " from shsp, spxx where shsp.djh=:dh and shsp.spid=spxx.id order by shsp.rid");
}

QString SaleLinesSql()
{
    // A till line's zje is before its discount: the amount shown and printed is what was taken.
    return QStringLiteral(
        "select lsxssp.spid, spxx.spmc, spxx.dw, spxx.ggxh, spxx.ys, lsxssp.dj, lsxssp.sl,"
        " coalesce(lsxssp.dzl,1) as dzl, coalesce(lsxssp.zhje,lsxssp.zje) as zje, lsxssp.zhje"
        " from lsxssp, spxx where lsxssp.xsid=:dh and lsxssp.spid=spxx.id order by lsxssp.id");
}

// The member's name wins over the customer's in khmc; the test for a non-empty card keeps a bill
// without one from matching a member row with a blank card.
QString TodaySalesSql()
{
    // A member's till sale keeps the member's id in kh, which no customer row carries: every
    // partner table is joined loosely so that no sale of the day drops out of the list or sum.
    // A held till bill (kh 0) is no sale yet.
    return QStringLiteral(
        "select lsxsd.id, lsxsd.xsrq, ckxx.ckmc, lsxsd.yfje, lsxsd.sfje,"
        " lsxsd.yfje-lsxsd.sfje as qkje, lsxsd.yhje,"
        " case when lsxsd.zt='pos' then 'POS销售' else '商品销售' end as djlx,"
        " ygxx.ygmc, coalesce(hygl.hyxm, khxx.khmc) as khmc, lsxsd.czy"
        " from lsxsd left join ckxx on ckxx.id=lsxsd.ck left join ygxx on ygxx.id=lsxsd.jbr"
        " left join khxx on khxx.id=lsxsd.kh"
        " left join hygl on hygl.hykh=lsxsd.hykh and lsxsd.hykh<>''"
        " where lsxsd.kh<>0 and lsxsd.xsrq>=:dayfrom and lsxsd.xsrq<=:dayto order by lsxsd.id");
}

QSqlQuery TodaySales(const QDate &day, Db::Connection &c)
{
    // For 2024-05-03 the bounds are "2024-05-03" and "2024-05-03 23:59:59", so a bill stored with
    // the bare day and one stored with 18:30 are both listed.
    const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
    return Db::run(c, TodaySalesSql(),
                        {{QStringLiteral(":dayfrom"), d},
                         {QStringLiteral(":dayto"), QString(d + QStringLiteral(" 23:59:59"))}});
}
