/*
 * Builds the statements for supplier, goods and bill line lists, and reads a supplier's contacts
 * and account. Several functions return SQL text and leave the binding to the caller, so their
 * placeholder names are part of the contract; the others run their query on the connection passed
 * in.
 */
#include "shop/cgjh_booking.h"

#include "core/CoreSql.h"
#include "shop/BillShared.h"
#include "shop/cgjh_p.h"

#include <QVariant>

// The difference is due minus paid over purchases and returns, less the separate payments in
// ghsfk. Purchases of 1000 with 600 paid and a return booked as -200 and -200 give 800 due, 400
// paid and 400 open; payments of 450 make that -50, shown as 预存金额 with the sign turned. The paid
// text leaves the ghsfk payments out.
SupplierAccountTexts SupplierAccount(int supplierId, Db::Connection &c)
{
    // union all: a purchase and a return of equal sums are two rows, not one.
    QSqlQuery q = Db::run(
        c,
        QStringLiteral(
            "select sum(yfje1), sum(sfje1), sum(qk1) from ("
            "select sum(yfje) as yfje1, sum(sfje) as sfje1, sum(yfje)-sum(sfje) as qk1"
            " from jhd where ghs=:g1"
            " union all select sum(yfje) as yfje1, sum(sfje) as sfje1,"
            " sum(yfje)-sum(sfje) as qk1 from thd where ghs=:g2) t"),
        {{QStringLiteral(":g1"), supplierId}, {QStringLiteral(":g2"), supplierId}});
    SupplierAccountTexts r;
    QVariant due, paid, owed;
    if (q.next()) {
        due = q.value(0);
        paid = q.value(1);
        owed = q.value(2);
    }
    r.due = AccountAmountText(QStringLiteral("应付金额："), due);
    r.paid = AccountAmountText(QStringLiteral("实付金额："), paid);
    Currency d = Currency::fromVariant(owed);
    QSqlQuery p = Db::run(c, QStringLiteral("select sum(fkje) from ghsfk where ghs=:g"),
                               {{QStringLiteral(":g"), supplierId}});
    if (p.next())
        d -= Currency::fromVariant(p.value(0));
    if (d.isZero())
        r.difference = QStringLiteral("相差金额：0.00元");
    else if (d > Currency())
        r.difference = QStringLiteral("欠款金额：") + d.toString() + QStringLiteral("元");
    else
        r.difference = QStringLiteral("预存金额：") + (-d).toString() + QStringLiteral("元");
    return r;
}

// The columns are lowered here, so the bound patterns must be in lower case and use '!' as their
// escape character. :p1 and :p2 exist only for a non-empty text.
QString SupplierSearchSql(const QString &text)
{
    const QString select =
        QStringLiteral("select id, ghsmc, lxr, lxdh, lxdz, jm, mrghs from ghsxx");
    if (text.isEmpty())
        return select + QStringLiteral(" order by id");
    return select
           + QStringLiteral(" where lower(ghsmc) like :p1 escape '!'"
                            " or lower(jm) like :p2 escape '!' order by id");
}

// Tests the text for emptiness just as SupplierSearchSql does, so values are bound only where
// placeholders exist.
QSqlQuery SearchSuppliers(const QString &text, Db::Connection &c)
{
    if (text.isEmpty())
        return Db::run(c, SupplierSearchSql(text));
    return Db::run(c, SupplierSearchSql(text),
                        {{QStringLiteral(":p1"), ContainsPattern(text)},
                         {QStringLiteral(":p2"), ContainsPattern(text)}});
}

namespace Cgjh {

// The join drops a line whose goods are no longer in spxx. Price and amount appear twice, the
// second time as dj1 and zje1.
QString BillLinesSql()
{
    return QStringLiteral(
        "select jhsp.jhid, jhsp.spid, jhsp.sl, jhsp.dj, jhsp.zje, jhsp.dj as dj1,"
        " jhsp.zje as zje1, spxx.spmc, spxx.ggxh, spxx.dw, spxx.ys"
        " from jhsp, spxx where jhsp.jhid=:dh and jhsp.spid=spxx.id");
}

QString PickerLinesSql()
{
    return QStringLiteral("select a.jhid, a.spid, a.dj, a.sl, a.zje, b.spmc from jhsp a, spxx b"
                          " where a.jhid=:dh and a.spid=b.id");
}

// The brackets around the three comparisons keep jy=0 in force for each of them; without them a
// match by name or initials would also list goods out of use.
QString GoodsSearchSql(const QString &text)
{
    QString sql = QStringLiteral("select * from spxx where jy=0");
    if (!text.isEmpty())
        sql += QStringLiteral(" and (lower(id) like :p1 escape '!' or lower(spmc) like :p2"
                              " escape '!' or lower(jm) like :p3 escape '!')");
    return sql + QStringLiteral(" order by id");
}

SupplierContacts ReadSupplierContacts(int supplierId, Db::Connection &c)
{
    QSqlQuery q = Db::run(c, QStringLiteral("select lxr, lxdh, lxdz from ghsxx where id=:id"),
                               {{QStringLiteral(":id"), supplierId}});
    SupplierContacts r;
    if (q.next()) {
        r.person = q.value(0).toString().trimmed();
        r.phone = q.value(1).toString().trimmed();
        r.address = q.value(2).toString().trimmed();
    }
    return r;
}

} // namespace Cgjh
