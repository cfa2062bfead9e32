/*
 * Prices retail sale lines in lsxssp from discount rates and from the dated special offers in
 * spxx, and reads and changes member records in hygl. One SQL condition, OnOffer, decides what is
 * on offer, and the single-goods lookup and both whole-sale passes share it, so a line falls into
 * one pass or the other on a given day. Line amounts are written through setLine, which keeps
 * totals in step with the unit price and rate. The current member id selects the member or the
 * ordinary special price.
 */
#include "shop/Globalsjxc.h"

#include "shop/Globalsjxc_p.h"

#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "shop/BillBooking.h"
#include "platform/text/Clock.h"

#include <tuple>

using namespace Jxc;

namespace {

using Db::text;

// Supplies the value for the :hosttoday placeholder that OnOffer leaves in its text; a statement
// built with OnOffer must bind it.
QPair<QString, QVariant> todayBind()
{
    return qMakePair(QStringLiteral(":hosttoday"), QVariant(Db::day(Clock::today())));
}

// Writes a line's price (or only its rate) with the amounts that follow from them.
void setLine(Db::Connection &c, const QVariant &lineId, Currency price, int qty, Currency rate,
             bool writePrice)
{
    // The unit price is discounted and rounded before it is multiplied, so zhje is a whole number
    // of charged unit prices: 12.34 at rate 0.9 for 3 pieces charges 11.1 each, giving zhje 33.3
    // beside zje 37.02.
    Binds binds{{":dzl", BillValues::rateValue(rate)},
                {":zje", BillValues::money(price * qty)},
                {":zhje", BillValues::money(DiscountedUnitPrice(price, rate) * qty)},
                {":id", lineId}};
    QString sql = QStringLiteral("update lsxssp set dzl=:dzl, zje=:zje, zhje=:zhje");
    // The price column is touched only on request; a mere rate change leaves dj as it was read.
    if (writePrice) {
        sql += QStringLiteral(", dj=:dj");
        binds << qMakePair(QStringLiteral(":dj"), BillValues::money(price));
    }
    run(c, sql + QStringLiteral(" where id=:id"), binds);
}

// A line with no stored rate counts as undiscounted, rate 1.
Currency rateOf(const QVariant &value)
{
    return value.isNull() ? Currency(1) : Currency::fromVariant(value);
}

} // namespace

QString OnOffer(const QString &alias)
{
    // The alias is needed when spxx is joined to another table; without one the columns stand
    // bare. The end date itself still counts as on offer, because the comparison is >= on the day
    // part alone.
    const QString p = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    // Dates are stored as text: the first ten characters are the day, with or without a time.
    return p + QStringLiteral("tjsp<>0 and substr(") + p
           + QStringLiteral("jzrq,1,10)>=:hosttoday");
}

QString OnOfferDay()
{
    return Db::day(Clock::today());
}

Currency DiscountedUnitPrice(Currency price, Currency rate)
{
    // Without a discount the list price is charged as it stands; the rounding of a discounted
    // price never takes it above the list price.
    if (rate == Currency(1))
        return price;
    // Rounds to a tenth of a yuan: 12.34 at 0.9 is 11.106 and becomes 11.1. Rounding can also
    // climb past the list price: 0.98 at 0.99 is 0.9702, which becomes 1.0 and is then cut back to
    // 0.98 below.
    const Currency discounted =
        (rate * price).rounded(Currency::Unit::Jiao, Currency::Rounding::HalfAwayFromZero);
    // The cap is limited to true discounts on non-negative prices. A rate above 1 has to be able
    // to exceed the list price, and for a negative price the smaller value would be the
    // undiscounted one.
    return rate < Currency(1) && price >= Currency() ? qMin(discounted, price) : discounted;
}

// Gives a price only when exactly one spxx row matches; no offer today and an ambiguous id both
// come back as nullopt.
std::optional<Currency> OfferPrice(const QString &spid, bool member, Db::Connection &c)
{
    QSqlQuery q = run(c,
                      QStringLiteral("select tj, hytj from spxx where id=:spid and ") + OnOffer(),
                      {{":spid", text(spid)}, todayBind()});
    if (!q.next())
        return std::nullopt;
    const QVariant price = q.value(member ? 1 : 0);
    if (q.next())
        return std::nullopt;
    return Currency::fromVariant(price);
}

Currency GetMemberBalanceById(int memberId, Db::Connection &c)
{
    return Currency::fromVariant(
        scalar(c, QStringLiteral("select knje from hygl where id=:hykhid"), {{":hykhid", memberId}}));
}

Currency GetMemberBalance(const QString &cardNo, Db::Connection &c)
{
    return Currency::fromVariant(
        scalar(c, QStringLiteral("select knje from hygl where hykh=:hykh"), {{":hykh", text(cardNo)}}));
}

void AddMemberBalance(const QString &cardNo, Currency amount, Db::Connection &c)
{
    ChangeBalance({BalanceOf::Member, cardNo, amount}, c);
}

// Both arguments must belong to the same member: hygl is cleared by id and hyxf by card number,
// and nothing here compares the two.
void DeleteMember(const QString &cardNo, int memberId, Db::Connection &c)
{
    // Inside the caller's transaction this is a savepoint: its own two deletes, or none.
    Transaction t(c);
    if (!t.isActive())
        throw DbError(t.error());
    run(c, QStringLiteral("delete from hygl where id=:id"), {{":id", memberId}});
    run(c, QStringLiteral("delete from hyxf where hykh=:hykh"), {{":hykh", text(cardNo)}});
    if (!t.commit())
        throw DbError(t.error());
}

QString GetMemberName(const QString &cardNo, Db::Connection &c)
{
    return scalar(c, QStringLiteral("select hyxm from hygl where hykh=:hykh"),
                  {{":hykh", text(cardNo)}})
        .toString();
}

// Looks at the first hyjf row only. No row, null, "0" and "false" in any letter case mean off;
// other values mean on.
bool IsMemberPointsEnabled(Db::Connection &c)
{
    QSqlQuery q = run(c, QStringLiteral("select jfyn from hyjf"));
    if (!q.next())
        return false;
    const QVariant v = q.value(0);
    return !v.isNull() && v.toString().trimmed() != QLatin1String("0")
           && v.toString().compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

// Returns 0 when no row matches, 9999 when the matching member's zt marks the card as stopped, and
// otherwise the member's id, so callers must test for both special values before using the result
// as an id.
int CheckMemberCard(const QString &cardNo, const QString &password, Db::Connection &c)
{
    QSqlQuery q = run(c, QStringLiteral("select id, zt from hygl"
                                        " where hykh=:hykh and (mm=:pwd or mm is null)"),
                      {{":hykh", text(cardNo)}, {":pwd", text(password)}});
    if (!q.next())
        return 0;
    if (q.value(1).toString() == QStringLiteral("停用"))
        return 9999;
    return q.value(0).toInt();
}

// Hands the price over through the shared SpecialPrice, which is written only on success; after
// false it still holds its earlier value. Errors are reported as false too, so no exception leaves
// here.
bool GetSpecialPrice(const QString &spid, Db::Connection &c)
{
    try {
        const std::optional<Currency> price = OfferPrice(spid, CurMemberId != 0, c);
        if (!price)
            return false;
        SpecialPrice = *price;
        return true;
    } catch (...) {
        return false;
    }
}

// Re-rates the lines of goods not on offer, then lets ApplySpecialPrices handle the rest.
// previousRate must be the rate the last call applied, since that is how automatic rates are told
// from manual ones.
void ApplySaleDiscount(const QString &saleId, Currency rate, Currency previousRate,
                       Db::Connection &c)
{
    QSqlQuery q = run(c, QStringLiteral("select id, dj, sl, dzl from lsxssp where xsid=:xsid"
                                        " and spid not in (select id from spxx where ")
                             + OnOffer() + QLatin1Char(')'),
                      {{":xsid", text(saleId)}, todayBind()});
    // All rows are collected before the first update, so lsxssp is not changed while the select on
    // it is still being read.
    QList<std::tuple<QVariant, Currency, int, Currency>> lines;
    while (q.next())
        lines.append({q.value(0), Currency::fromVariant(q.value(1)), q.value(2).toInt(),
                      rateOf(q.value(3))});
    // With previousRate 0.9 and a new rate 0.8, a line at 0.9 is reset to 1 and gets 0.8, while a
    // line at 0.7 keeps 0.7. Without the reset, going back from 0.8 to 0.9 would leave lines stuck
    // at 0.8.
    for (const auto &[id, price, qty, lineRate] : lines) {
        // A member never pays more for being one: a rate the cashier lowered by hand stays.
        const Currency own = lineRate == previousRate ? Currency(1) : lineRate;
        setLine(c, id, price, qty, qMin(own, rate), false);
    }
    ApplySpecialPrices(saleId, c);
}

// Replaces the price of each line on offer with tj, or hytj when a member is current, and keeps
// the line's own rate, which then applies on top of the special price.
void ApplySpecialPrices(const QString &saleId, Db::Connection &c)
{
    QSqlQuery q = run(c, QStringLiteral("select l.id, l.sl, l.dzl, s.tj, s.hytj from lsxssp l"
                                        " join spxx s on s.id = l.spid"
                                        " where l.xsid=:xsid and ")
                             + OnOffer(QStringLiteral("s")),
                      {{":xsid", text(saleId)}, todayBind()});
    struct Line {
        QVariant id;
        int qty;
        QVariant rate;
        QVariant price;
    };
    QList<Line> lines;
    while (q.next())
        lines.append({q.value(0), q.value(1).toInt(), q.value(2),
                      q.value(CurMemberId != 0 ? 4 : 3)});
    for (const Line &l : lines) {
        // A line whose special price cannot be read keeps its price.
        if (l.price.isNull())
            continue;
        // The try block sits inside the loop, so a line that fails does not keep the later ones
        // from being priced.
        try {
            setLine(c, l.id, Currency::fromVariant(l.price), l.qty, rateOf(l.rate), true);
        } catch (const std::exception &) {
        }
    }
}
