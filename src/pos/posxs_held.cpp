/*
 * Checks member cards and manages held bills. A held bill is a lsxsd header with kh 0 whose goods
 * stay in lsxssp under the same number; HoldBill writes that header, the small lookups find it
 * again, and booking ends the state by giving kh a customer id. HoldBill and DeleteHeldBill work
 * in a transaction under the bill number lock and return an empty text or the refusal. The lookups
 * take no lock, so their answers can be out of date by the time a change is made, and the changing
 * functions check again.
 */
#include "pos/posxs_held.h"

#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "pos/posxs_lines.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"

#include <QSqlQuery>

using Db::run;
using Db::scalar;
using Db::text;

namespace {

// The end date is the last day the card is good for.
MemberCardAnswer refuseExpired(int id, const QDate &today, Db::Connection &c)
{
    const QString end =
        scalar(c, QStringLiteral("select jzrq from hygl where id=:id"), {{":id", id}}).toString();
    // Compares the first ten characters as text, which orders days correctly as long as both sides
    // are year first with padded month and day. A card ending today passes, and a blank end date
    // means no expiry.
    if (!end.trimmed().isEmpty() && end.left(10) < Db::day(today))
        return {0, QStringLiteral("该会员卡已过期（截止日期：%1）!").arg(end.left(10))};
    return {id};
}

} // namespace

MemberCardAnswer CheckMemberCardAt(const QString &cardNo, const QString &password,
                                   const QDate &today, Db::Connection &c)
{
    // The answer is a member id except for two special values: 0 for a wrong number or password
    // and 9999 for a stopped card. Both must be sorted out before the id is used to look up the
    // expiry date. The true flag is set for the wrong number or password alone.
    const int id = CheckMemberCard(cardNo, password, c);
    if (id == 0)
        return {0, QStringLiteral("会员卡号或密码错误,请重新输入!"), true};
    if (id == 9999)
        return {0, QStringLiteral("该会员卡号已停用!")};
    return refuseExpired(id, today, c);
}

bool MemberCardHasPassword(const QString &cardNo, Db::Connection &c)
{
    if (cardNo.isEmpty())
        return false;
    QSqlQuery q = run(c, QStringLiteral("select mm from hygl where hykh=:hykh"),
                      {{":hykh", text(cardNo)}});
    // An unknown card answers true, just like one with a password. False needs an existing card
    // whose mm is NULL or empty, or an empty card number.
    return !q.next() || !q.value(0).toString().isEmpty();
}

// Takes no password, since the card number comes from the held bill. A refusal has member id 0 and
// a message saying the bill goes on without the member.
MemberCardAnswer CheckHeldMemberCard(const QString &cardNo, const QDate &today,
                                     Db::Connection &c)
{
    QSqlQuery q = run(c, QStringLiteral("select id, zt from hygl where hykh=:hykh"),
                      {{":hykh", text(cardNo)}});
    if (!q.next())
        return {0, QStringLiteral("挂单的会员卡%1已不存在，单据按散客解挂!").arg(cardNo)};
    if (q.value(1).toString() == QStringLiteral("停用"))
        return {0, QStringLiteral("挂单的会员卡%1已停用，单据按散客解挂!").arg(cardNo)};
    MemberCardAnswer a = refuseExpired(q.value(0).toInt(), today, c);
    // Replaces the general expiry text with one naming the held bill's card; the id stays 0.
    if (a.memberId == 0)
        a.message = QStringLiteral("挂单的会员卡%1已过期，单据按散客解挂!").arg(cardNo);
    return a;
}

bool LoadMemberOnBill(int memberId, MemberOnBill *out, Db::Connection &c)
{
    // The left join keeps a member whose card class no longer exists; an inner join would report
    // him as not found. The class columns are then NULL and handled below.
    QSqlQuery q = run(c, QStringLiteral("select hygl.hykh, hygl.hyxm, hygl.klx, hygl.jf,"
                                        " hygl.knje, hykxx.dzl, hykxx.hylb from hygl"
                                        " left join hykxx on hykxx.id=hygl.klx"
                                        " where hygl.id=:hykhid"),
                      {{":hykhid", memberId}});
    // On false, out is left as the caller passed it.
    if (!q.next())
        return false;
    out->id = memberId;
    out->cardNo = q.value(0).toString();
    out->name = q.value(1).toString();
    out->klx = q.value(2).toString();
    // A shopkeeper knows his card classes by name; the bare id is all that is left of a class
    // deleted since.
    out->className = q.value(6).isNull() ? out->klx : q.value(6).toString();
    out->points = Currency::fromVariant(q.value(3));
    out->balance = Currency::fromVariant(q.value(4));
    // A member whose class is gone pays full price rather than keeping another's rate.
    out->rate = q.value(5).isNull() ? Currency(1) : Currency::fromVariant(q.value(5));
    return true;
}

QString HoldBill(const HeldHeader &h, Db::Connection &c)
{
    return RunInTransaction(c, [&]() -> QString {
        // Under the lock the booking takes: a bill booked meanwhile stays booked.
        LockBillNumbers(c);
        QSqlQuery q = run(c, QStringLiteral("select kh from lsxsd where id=:xsid"),
                          {{":xsid", text(h.billNo)}});
        const bool exists = q.next();
        // A NULL or zero kh is not a booked sale, so holding a recalled bill again is allowed and
        // updates its header.
        if (exists && !q.value(0).isNull() && q.value(0).toInt() != 0)
            return QStringLiteral("单号%1已经是结账的销售单，不能挂单!").arg(h.billNo);
        q.finish();
        // Another till that recalled the same bill may have deleted its last line meanwhile.
        if (!Db::exists(c, QStringLiteral("lsxssp"), QStringLiteral("xsid=:xsid"),
                        {{":xsid", text(h.billNo)}}))
            return QStringLiteral("单号%1没有商品，不能挂单!").arg(h.billNo);
        // Shared by the update and the insert, so both need the same placeholders. A bill without
        // a card stores NULL, which HeldBillCard gives back as an empty text.
        const Db::Binds binds{{":id", text(h.billNo)},
                              {":ck", h.warehouseId},
                              {":xsrq", Db::day(h.date)},
                              {":jbr", h.handlerId},
                              {":czy", text(h.operatorName)},
                              {":hykh", Db::textOrNull(h.cardNo)}};
        if (exists)
            run(c, QStringLiteral("update lsxsd set kh=0, ck=:ck, xsrq=:xsrq, jbr=:jbr, zt='pos',"
                                  " czy=:czy, hykh=:hykh where id=:id"),
                binds);
        else
            run(c, QStringLiteral("insert into lsxsd (id, kh, ck, xsrq, jbr, zt, czy, hykh)"
                                  " values (:id, 0, :ck, :xsrq, :jbr, 'pos', :czy, :hykh)"),
                binds);
        return {};
    });
}

// A header whose kh is NULL does not match kh=0 and is not listed; with no held bills the list is
// empty.
QStringList HeldBillNumbers(Db::Connection &c)
{
    QStringList out;
    QSqlQuery q = run(c, QStringLiteral("select id from lsxsd where kh=0 order by id"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

bool IsHeldBill(const QString &billNo, Db::Connection &c)
{
    return Db::exists(c, QStringLiteral("lsxsd"), QStringLiteral("id=:id and kh=0 and zt='pos'"),
                      {{":id", text(billNo)}});
}

// Not limited to kh 0, so it finds a booked bill's warehouse too; a NULL ck gives 0.
int HeldBillWarehouse(const QString &billNo, Db::Connection &c)
{
    return scalar(c, QStringLiteral("select ck from lsxsd where id=:dh"), {{":dh", text(billNo)}})
        .toInt();
}

// The kh=0 condition keeps a booked sale's card from being returned here.
QString HeldBillCard(const QString &billNo, Db::Connection &c)
{
    return scalar(c, QStringLiteral("select hykh from lsxsd where id=:dh and kh=0"),
                  {{":dh", text(billNo)}})
        .toString();
}

QString DeleteHeldBill(const QString &billNo, Db::Connection &c)
{
    return RunInTransaction(c, [&]() -> QString {
        // Only a bill still held: one booked meanwhile keeps its lines, and one another till
        // recalled and changed (its header gone) keeps what that till shows.
        LockBillNumbers(c);
        // Asked before the delete so that a booked bill gets its own refusal instead of the one
        // about another till.
        if (PosBillBooked(billNo, c))
            return PosBillClosedRefusal;
        const Db::Binds b{{":xsid", text(billNo)}};
        // The delete is also the test: exactly one header must go before the lines may be touched.
        // Deleting the lines first would take them from a till that has already recalled the bill.
        if (run(c, QStringLiteral("delete from lsxsd where id=:xsid and kh=0 and zt='pos'"), b)
                .numRowsAffected()
            != 1)
            return QStringLiteral("挂单%1已被其他收银机解挂，不能删除!").arg(billNo);
        run(c, QStringLiteral("delete from lsxssp where xsid=:xsid"), b);
        // The bill's tempkc rows share its number and go in the same transaction, so none stay
        // behind for a deleted bill.
        run(c, QStringLiteral("delete from tempkc where xsid=:xsid"), b);
        return {};
    });
}
