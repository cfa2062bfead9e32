/*
 * Checks and stores what is entered for card classes, members, top-ups and points settings, and
 * builds the SQL the lists are read with, always on the connection the caller passes in. Each save
 * checks its input first and hands back the first refusal as a message, in most cases with the box
 * it belongs to, before anything is written. A member's klx holds the id of a row in hykxx, so
 * deleting a class looks at hygl first. The list functions at the end run nothing: they return SQL
 * text, and the caller must bind the card parameters named in it.
 */
#include "pos/hygl_data.h"

#include "core/WeekDates.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "shop/BillBooking.h"
#include "platform/db/Transaction.h"
#include "pos/PosMoney.h"
#include "shop/Globalsjxc.h"

#include <QSqlQuery>

using Db::money;
using Db::run;
using Db::scalar;
using Db::text;

namespace {

QVariant dayOrNull(const QDate &d)
{
    return d.isValid() ? QVariant(Db::day(d)) : QVariant();   // NULL: a text would bind as ''
}

// Only the first ten characters count, so "2024-03-05 00:00:00" gives 5 March 2024. Text in
// another layout gives an invalid date, which callers have to test for.
QDate dateOf(const QVariant &v)
{
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

bool flagOf(const QVariant &v)
{
    // NULL, blank, "0" and "false" in any letter case mean off; other text such as "1" or "True"
    // means on.
    const QString s = v.toString().trimmed();
    return !v.isNull() && !s.isEmpty() && s != QLatin1String("0")
           && s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

// The numbers a user typed: empty or not a number is none.
std::optional<Currency> numberOf(const QString &typed)
{
    Currency value;
    if (!Currency::tryParse(typed.trimmed(), &value))
        return std::nullopt;
    return value;
}

} // namespace

// ---- card classes ------------------------------------------------------------------------------

bool ClassNameTaken(int id, const QString &name, Db::Connection &c)
{
    // The row's own id is left out so that a class does not clash with itself. A new class comes
    // with id 0.
    return Db::exists(c, QStringLiteral("hykxx"), QStringLiteral("id<>:hostid and hylb=:hylb"),
                      {{":hostid", id}, {":hylb", text(name)}});
}

// Both ends belong to the range. With 0 to 100 stored, a new 100 to 200 is refused because 0<=200
// and 100>=100, while 101 to 200 passes because 100>=101 fails.
bool PointsRangeOverlaps(int id, Currency low, Currency high, Db::Connection &c)
{
    // Two intervals meet when each begins before the other ends: this also finds an interval
    // lying wholly inside the new one or around it.
    return Db::exists(c, QStringLiteral("hykxx"),
                      QStringLiteral("id<>:hostid and sx<=:xx and xx>=:sx"),
                      {{":hostid", id}, {":xx", money(high)}, {":sx", money(low)}});
}

// An id of 0 inserts a class, another id updates that row. The typed values are checked before the
// two lookups that need the database, and a result without a message means the class was stored.
// For a new class, originalName must differ from the typed name, since equal names skip the
// duplicate lookup.
CardClassRefusal SaveCardClass(const CardClassInput &in, const QString &originalName,
                               Db::Connection &c)
{
    const std::optional<Currency> low = numberOf(in.lowText);
    const std::optional<Currency> high = numberOf(in.highText);
    // Equal bounds pass, so a class may cover a single points value.
    if (!low || !high || *low > *high)
        return {QStringLiteral("积分区间输入错误！"), CardClassBox::High};
    const QString name = in.name.trimmed();
    if (name.isEmpty())
        return {QStringLiteral("不能为空"), CardClassBox::Name};
    const std::optional<Currency> rate = numberOf(in.rateText);
    if (!rate)
        return {QStringLiteral("折扣率必须是0到1之间的数字"), CardClassBox::Rate};
    // The rate is a fraction and both ends are allowed: 0, 0.85 and 1 pass, 85 is refused here.
    if (*rate > Currency(1))
        return {QStringLiteral("折扣值不能大于1"), CardClassBox::Rate};
    if (*rate < Currency(0))
        return {QStringLiteral("折扣值不能小于0"), CardClassBox::Rate};
    if (name != originalName && ClassNameTaken(in.id, name, c))
        return {QStringLiteral("卡类别已存在，请重新输入！"), CardClassBox::Name};
    if (PointsRangeOverlaps(in.id, *low, *high, c))
        return {QStringLiteral("积分区间不能和其他卡的积分区间有交叉！"), CardClassBox::Low};
    const Db::Binds binds{{":hylb", text(name)}, {":dzl", money(*rate)},
                          {":sx", money(*low)}, {":xx", money(*high)}, {":id", in.id}};
    try {
        if (in.id == 0)
            run(c, QStringLiteral("insert into hykxx (hylb, dzl, sx, xx)"
                                  " values (:hylb, :dzl, :sx, :xx)"), binds);
        else
            run(c, QStringLiteral("update hykxx set hylb=:hylb, dzl=:dzl, sx=:sx, xx=:xx"
                                  " where id=:id"), binds);
    } catch (const DbError &e) {
        // A failed write is reported as a message tied to no box. The lookups above stand outside
        // this try, so a DbError thrown there goes on to the caller.
        return {e.message(), CardClassBox::None};
    }
    return {};
}

QString DeleteCardClass(int id, Db::Connection &c)
{
    // MembersSql joins members to their class, so members whose class row had gone would drop out
    // of the list.
    if (Db::exists(c, QStringLiteral("hygl"), QStringLiteral("klx=:hostid"), {{":hostid", id}}))
        return QStringLiteral("该类别已有会员，不能进行删除!");
    run(c, QStringLiteral("delete from hykxx where id=:id"), {{":id", id}});
    return {};
}

// ---- members -----------------------------------------------------------------------------------

MemberSaveResult SaveMember(const MemberInput &in, Db::Connection &c)
{
    // The card number is checked for presence and duplicates only for a new member, because the
    // update below never changes hykh.
    const bool adding = in.id == 0;
    if (adding && in.hykh.isEmpty())
        return {QStringLiteral("会员卡号不能为空!"), MemberBox::CardNo};
    if (adding && Db::exists(c, QStringLiteral("hygl"), QStringLiteral("hykh=:hykh"),
                             {{":hykh", text(in.hykh)}}))
        return {QStringLiteral("会员卡号已存在，请重新输入!"), MemberBox::CardNo, true};
    if (in.mm != in.mmConfirm)
        return {QStringLiteral("会员卡的密码不一致，请重新输入!"), MemberBox::Password};
    if (in.hyxm.isEmpty())
        return {QStringLiteral("会员姓名不能为空!"), MemberBox::Name};
    if (in.klx == 0)
        return {QStringLiteral("类别不能为空!"), MemberBox::Class};
    // A number of blanks gets past the isEmpty test above and stops here with no message and saved
    // still false, so callers must go by saved, not by an empty message. An edit needs hykh filled
    // in too, although it is not written.
    if (in.hykh.trimmed().isEmpty())
        return {};   // a blank card number is never posted

    // An empty password box stores no password: the card check then takes any password, where
    // an empty text would be matched by an empty password only.
    const QVariant password = in.mm.isEmpty() ? QVariant() : QVariant(in.mm);
    // These values serve both statements; each branch adds the one it needs, :hykh or :id. An
    // absent jzrq is bound as an empty QString, unlike jrrq and csrq, which go through dayOrNull.
    Db::Binds binds{{":hyxm", text(in.hyxm)},
                    {":klx", in.klx},
                    {":jf", money(in.jf)},
                    {":mm", password},
                    {":jrrq", dayOrNull(in.jrrq)},
                    {":jzrq", in.jzrq ? QVariant(Db::day(*in.jzrq)) : QVariant(QString())},
                    {":zdsj", in.zdsj ? 1 : 0},
                    {":zjhm", text(in.zjhm)},
                    {":csrq", dayOrNull(in.csrq)},
                    {":lxdh", text(in.lxdh)},
                    {":lxdz", text(in.lxdz)},
                    {":bz", text(in.bz)}};
    MemberSaveResult result;
    try {
        if (adding) {
            binds << qMakePair(QStringLiteral(":hykh"), text(in.hykh));
            // A new member starts with knje and xfje at 0 and zt '使用'. The update leaves all three
            // alone, so saving an edit cannot overwrite them; SetMemberStatus changes zt.
            run(c, QStringLiteral("insert into hygl (hykh, hyxm, klx, knje, xfje, jf, zt, mm,"
                                  " jrrq, jzrq, zdsj, zjhm, csrq, lxdh, lxdz, bz)"
                                  " values (:hykh, :hyxm, :klx, 0, 0, :jf, '使用', :mm, :jrrq,"
                                  " :jzrq, :zdsj, :zjhm, :csrq, :lxdh, :lxdz, :bz)"),
                binds);
            // The new id is read back through the card number, which the duplicate check found
            // unused.
            result.id = scalar(c, QStringLiteral("select id from hygl where hykh=:hykh"),
                               {{":hykh", text(in.hykh)}})
                            .toInt();
        } else {
            binds << qMakePair(QStringLiteral(":id"), QVariant(in.id));
            run(c, QStringLiteral("update hygl set hyxm=:hyxm, klx=:klx, jf=:jf, mm=:mm,"
                                  " jrrq=:jrrq, jzrq=:jzrq, zdsj=:zdsj, zjhm=:zjhm, csrq=:csrq,"
                                  " lxdh=:lxdh, lxdz=:lxdz, bz=:bz where id=:id"),
                binds);
            result.id = in.id;
        }
    } catch (const DbError &e) {
        return {e.message()};
    }
    result.saved = true;
    return result;
}

// The balance is asked about before the points, and only one of them is named: a card with 50 in
// money and 200 points gets the balance question. Zero or negative values fall through to the
// plain question.
QString MemberDeleteQuestion(const QString &cardNo, Currency balance, Currency points)
{
    if (balance > Currency(0))
        return QStringLiteral("会员卡：") + cardNo + QStringLiteral(" 卡内金额:")
               + balance.toYuanText() + QStringLiteral(",确定要删除吗?");
    if (points > Currency(0))
        return QStringLiteral("会员卡：") + cardNo + QStringLiteral(" 卡内积分:")
               + points.toString() + QStringLiteral("分，确定要删除吗?");
    return QStringLiteral("确定要删除该卡号为：") + cardNo + QStringLiteral("的会员吗?");
}

// The status text is stored without a check against a list of known values, and an id that matches
// no row changes nothing.
void SetMemberStatus(int memberId, const QString &status, Db::Connection &c)
{
    run(c, QStringLiteral("update hygl set zt=:zt where id=:id"),
        {{":zt", text(status)}, {":id", memberId}});
}

// ---- top-ups -----------------------------------------------------------------------------------

TopUpResult TopUpMember(const QString &cardNo, const QString &amountText,
                        const QString &paidText, const QString &operatorName,
                        const QString &note, const QDateTime &when, Db::Connection &c)
{
    // The parsed value goes to out and the return tells whether there is one; a failed parse
    // leaves out empty, so it must not be dereferenced then.
    const auto convert = [](const QString &typed, std::optional<Currency> *out) {
        *out = numberOf(typed);
        return out->has_value();
    };
    std::optional<Currency> amount, paid;
    if (!convert(amountText, &amount))
        return {QStringLiteral("“%1”不是有效的数值").arg(amountText), TopUpBox::Amount, true};
    // A negative amount is refused as a nought is, as negative quantities are.
    if (*amount <= Currency(0))
        return {QStringLiteral("请输入充卡金额!"), TopUpBox::Amount};
    if (!convert(paidText, &paid))
        return {QStringLiteral("“%1”不是有效的数值").arg(paidText), TopUpBox::Paid, true};
    if (*paid <= Currency(0))
        return {QStringLiteral("请输入实际续费金额!"), TopUpBox::Paid};

    // The top-up record and the new balance are written in one transaction, so that neither stands
    // without the other. The empty string returned at the end signals success and becomes the
    // empty error of the result.
    const QString error = RunInTransaction(c, [&]() -> QString {
        // yhje is the part credited but not paid for: 500 credited for 450 paid stores je 500 and
        // yhje 50. Paying more than is credited makes it negative.
        run(c, QStringLiteral("insert into hyxf (hykh, je, yhje, rq, czy, bz)"
                              " values (:hykh, :je, :yhje, :rq, :czy, :bz)"),
            {{":hykh", text(cardNo)},
             {":je", BillValues::money(*amount)},
             {":yhje", BillValues::money(*amount - *paid)},
             {":rq", Db::moment(when)},
             {":czy", text(operatorName)},
             {":bz", text(note)}});
        // The card is credited with the full amount, not with what was paid.
        AddMemberBalance(cardNo, *amount, c);
        return {};
    });
    return {error};
}

// ---- points settings ---------------------------------------------------------------------------

PointsSettings LoadPointsSettings(const QDate &today, Db::Connection &c)
{
    PointsSettings s;
    QSqlQuery q = run(c, QStringLiteral("select jfyn, jf, dbjf, jfbs, startdate, enddate"
                                        " from hyjf"));
    // Both dates start as today, so they stay valid when the table is empty or a stored date is
    // NULL or unreadable.
    s.startdate = today;
    s.enddate = today;
    // Without a row the remaining fields keep the defaults of PointsSettings.
    if (!q.next())
        return s;
    s.jfyn = flagOf(q.value(0));
    s.jf = Currency::fromVariant(q.value(1));
    s.dbjf = flagOf(q.value(2));
    s.jfbs = Currency::fromVariant(q.value(3));
    if (!q.value(4).isNull() && dateOf(q.value(4)).isValid())
        s.startdate = dateOf(q.value(4));
    if (!q.value(5).isNull() && dateOf(q.value(5)).isValid())
        s.enddate = dateOf(q.value(5));
    return s;
}

QString SavePointsSettings(const PointsSettings &s, Db::Connection &c)
{
    // The order of the dates matters only while dbjf is on; equal dates pass and give a period of
    // one day.
    if (s.dbjf && s.startdate > s.enddate)
        return QStringLiteral("日期设置错误!");
    try {
        // The update has no where clause, as hyjf is read as a single row of settings. That row
        // must already exist, because nothing here inserts it.
        run(c, QStringLiteral("update hyjf set jfyn=:jfyn, jf=:jf, dbjf=:dbjf, jfbs=:jfbs,"
                              " startdate=:sd, enddate=:ed"),
            {{":jfyn", s.jfyn ? 1 : 0},
             {":jf", money(s.jf)},
             {":dbjf", s.dbjf ? 1 : 0},
             {":jfbs", money(s.jfbs)},
             {":sd", Db::day(s.startdate)},
             {":ed", Db::day(s.enddate)}});
    } catch (const DbError &e) {
        return e.message();
    }
    return {};
}

// ---- lists -------------------------------------------------------------------------------------

QString BirthdayCondition(BirthdayChoice choice, const QDate &today)
{
    // Only the month is compared, so someone born on 12 May 1990 is found in May of any year.
    const auto monthIs = [](const QDate &d) {
        return QStringLiteral("month(csrq)=%1").arg(d.month());
    };
    switch (choice) {
    case BirthdayChoice::Today:
        return AnniversaryDayCondition(QStringLiteral("csrq"), today);
    case BirthdayChoice::ThisWeek:
        // The last argument counts weeks from the current one: 0 here, 1 for the next.
        return BuildAnniversaryCondition(QStringLiteral("csrq"), 0);
    case BirthdayChoice::NextWeek:
        return BuildAnniversaryCondition(QStringLiteral("csrq"), 1);
    case BirthdayChoice::ThisMonth:
        return monthIs(today);
    case BirthdayChoice::NextMonth:
        // After December comes January, not a thirteenth month.
        return monthIs(today.addMonths(1));
    }
    return {};
}

QString MembersSql()
{
    // The text ends inside its where clause, so a further condition can be added with "and".
    return QStringLiteral("select hygl.*,hykxx.hylb from hygl,hykxx where hygl.klx=hykxx.id");
}

// :hosthykh occurs only in the text for one member and must be bound then. The join on hykh leaves
// out top-ups whose card number is no longer in hygl.
QString TopUpHistorySql(bool allMembers)
{
    return allMembers ? QStringLiteral("select hyxf.*,hygl.hyxm from hyxf,hygl"
                                       " where hygl.hykh=hyxf.hykh order by hyxf.rq")
                      : QStringLiteral("select hyxf.*,hygl.hyxm from hyxf,hygl"
                                       " where hyxf.hykh=:hosthykh and hygl.hykh=hyxf.hykh"
                                       " order by hyxf.rq");
}

QString ConsumptionHistorySql(bool allMembers)
{
    // Equal lines are separate sales or returns: union all keeps each.
    const auto part = [allMembers](const QString &head, const QString &lines,
                                   const QString &param) {
        // %1 is the head table and %2 its lines table. Both halves share this column list, which
        // the union needs to match in number and order.
        QString sql = QStringLiteral("select hygl.hykh,hygl.hyxm,%1.id,%1.xsrq,spid,spxx.spmc,"
                                     "dzl,sl,dj,zje from hygl,%2,%1,spxx"
                                     " where spxx.id=%2.spid and %2.xsid=%1.id"
                                     " and %1.zt='pos' and hygl.hykh=%1.hykh")
                          .arg(head, lines);
        // kh exists as a condition for lsxsd only. The null test has to be explicit, because in
        // SQL null<>0 is not true and those sales would be lost.
        if (head == QLatin1String("lsxsd"))
            sql += QStringLiteral(" and (lsxsd.kh is null or lsxsd.kh<>0)");   // held bills are no sales
        if (!allMembers)
            sql += QStringLiteral(" and %1.hykh=:%2").arg(head, param);
        return sql;
    };
    // Each half has a parameter name of its own, so for one member the caller binds the same card
    // to both :hostkykh and :hostkykh1. The combined rows come in no set order.
    return part(QStringLiteral("lsxsd"), QStringLiteral("lsxssp"), QStringLiteral("hostkykh"))
           + QStringLiteral(" union all ")
           + part(QStringLiteral("xsthd"), QStringLiteral("xsthsp"), QStringLiteral("hostkykh1"));
}
