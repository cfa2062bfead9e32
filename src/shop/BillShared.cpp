/*
 * Gives bill windows their common database steps and text conversions: claiming a bill number,
 * discarding draft lines, reading a remark or goods details, and reading or formatting amounts.
 * The number check and the write that depends on it belong in one transaction that calls
 * LockBillNumbers first, as DiscardDraftLines does; otherwise another session could take the
 * number in between. The readers of typed text report unreadable input through an empty optional
 * or an empty string, not through an exception.
 */
#include "shop/BillShared.h"

#include "core/CoreSql.h"
#include "core/Globals.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/text/Currency.h"

#include <QVariant>

void LockBillNumbers(Db::Connection &c, const QString &refusal)
{
    if (c.kind() != Db::Kind::PostgreSql)
        return;
    try {
        // The lock lasts until the surrounding transaction ends and cannot be released earlier.
        // Without an open transaction it would end with this very statement and protect nothing.
        Db::run(c, QStringLiteral("select pg_advisory_xact_lock(74210019)"));
    } catch (const DbError &e) {
        // Only a lock timeout gets the caller's wording, and it keeps its failure kind so that
        // callers can still recognise it. Other errors pass unchanged.
        if (e.failure() == DbFailure::LockTimeout)
            throw DbError(refusal, DbFailure::LockTimeout);
        throw;
    }
}

bool BillNumberTaken(const QString &billNo, const QList<NumberHolder> &holders, Db::Connection &c)
{
    const SqlDialect &d = c.dialect();
    for (const NumberHolder &h : holders) {
        // Table and column names cannot be bound as parameters, so they are quoted by the dialect;
        // the number itself is bound.
        QSqlQuery q = Db::run(c,
                                   QStringLiteral("select 1 from ") + d.quoteName(h.table)
                                       + QStringLiteral(" where ") + d.quoteName(h.column)
                                       + QStringLiteral("=:no"),
                                   {{QStringLiteral(":no"), billNo}});
        if (q.next())
            return true;
    }
    return false;
}

// Draws at most one new number. If 5 is taken and next gives 6, the result is 6 when that is free;
// when 6 is taken too, or next gives nothing, it throws. Nothing is written here, so the caller
// must store a row under the number before its transaction ends.
QString ClaimBillNumber(const QString &billNo, const QList<NumberHolder> &holders,
                        const std::function<QString()> &next, Db::Connection &c)
{
    if (!BillNumberTaken(billNo, holders, c))
        return billNo;
    const QString drawn = next();
    if (drawn.isEmpty() || BillNumberTaken(drawn, holders, c))
        throw DbError(QStringLiteral("无法取得新的单据号"));
    return drawn;
}

QString DiscardDraftLines(const QString &billNo, const DraftTables &draft, bool *booked,
                          Db::Connection &c)
{
    // Declared outside the transaction body because that body can return only an error text.
    bool found = false;
    const QString error = RunInTransaction(c, [&] {
        LockBillNumbers(c);
        // A header under this number means the bill is booked and its lines belong to it, so they
        // are kept and the body ends without an error.
        found = BillNumberTaken(billNo, {draft.header}, c);
        if (found)
            return QString();
        const SqlDialect &d = c.dialect();
        Db::run(c,
                     QStringLiteral("delete from ") + d.quoteName(draft.lines.table)
                         + QStringLiteral(" where ") + d.quoteName(draft.lines.column)
                         + QStringLiteral("=:no"),
                     {{QStringLiteral(":no"), billNo}});
        return QString();
    });
    // A failed transaction reports false even if the header was found, so callers have to look at
    // the error text first.
    if (booked)
        *booked = error.isEmpty() && found;
    return error;
}

QString StoredRemark(const NumberHolder &header, const QString &billNo, Db::Connection &c)
{
    const SqlDialect &d = c.dialect();
    QSqlQuery q = Db::run(c,
                               QStringLiteral("select bz from ") + d.quoteName(header.table)
                                   + QStringLiteral(" where ") + d.quoteName(header.column)
                                   + QStringLiteral("=:no"),
                               {{QStringLiteral(":no"), billNo}});
    // A missing header, a null remark and a blank one all give the same empty text.
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

// The three reads share one try block, so a failure keeps what was filled before it: if the kc
// query fails, the goods fields and totalStock stay, while currentStock and image remain empty.
GoodsLineDetails ReadGoodsLineDetails(const QString &spid, int warehouseId, Db::Connection &c)
{
    GoodsLineDetails d;
    try {
        QSqlQuery g = Db::run(c, QStringLiteral("select ggxh, dw, ys, bz, kc from spxx where id=:spid"),
                                   {{QStringLiteral(":spid"), spid}});
        if (g.next()) {
            d.ggxh = g.value(0).toString();
            d.dw = g.value(1).toString();
            d.ys = g.value(2).toString();
            d.bz = g.value(3).toString();
            // With the unit 个, a null stock shows as "0个", while a warehouse without a kc row
            // shows only "个" below.
            d.totalStock = (g.value(4).isNull() ? QStringLiteral("0") : g.value(4).toString()) + d.dw;
        }
        QSqlQuery k = Db::run(c, QStringLiteral("select sl from kc where spid=:spid and ck=:ckxxid"),
                                   {{QStringLiteral(":spid"), spid},
                                    {QStringLiteral(":ckxxid"), warehouseId}});
        d.currentStock = (k.next() ? k.value(0).toString() : QString()) + d.dw;
        QSqlQuery i = Db::run(c, QStringLiteral("select image from spxx_img where spxxid=:spid"),
                                   {{QStringLiteral(":spid"), spid}});
        if (i.next())
            d.image = i.value(0).toByteArray();
    } catch (...) {
    }
    return d;
}

QString AccountAmountText(const QString &caption, const QVariant &sum)
{
    // An SQL sum over no rows is null and is shown as 0.00.
    return caption + (sum.isNull() ? QStringLiteral("0.00") : Currency::fromVariant(sum).toString())
           + QStringLiteral("元");
}

QString BillRemark(Currency difference, Currency discount)
{
    // A difference the discount does not exactly cover is noted as owed, and this test comes
    // first. Difference 50 with discount 0 gives the owed text with 50; 20 and 20 gives the
    // discount text with 20; 0 and 0 gives no remark.
    if (difference - discount != Currency())
        return QStringLiteral("此单欠款:") + difference.toString() + QStringLiteral("元");
    if (discount > Currency())
        return QStringLiteral("此单优惠:") + discount.toString() + QStringLiteral("元");
    return QString();
}

std::optional<Currency> ReadAmountText(const QString &text)
{
    try {
        return ParseMoneyText(text.trimmed());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Currency> ReadAmountBox(const QString &text)
{
    // Blank text is taken as zero before any parsing, so an empty optional here means that
    // something unreadable was typed.
    if (text.trimmed().isEmpty())
        return Currency();
    return ReadAmountText(text);
}

std::optional<int> ReadQuantityText(const QString &text)
{
    bool ok = false;
    // "12" and "-3" are accepted, while "", "1.5" and a number too large for int are not. Callers
    // must test the sign themselves.
    const int q = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(q) : std::nullopt;
}

QString LineAmountText(const QString &priceText, const QString &quantityText,
                       const QString &rateText)
{
    const std::optional<Currency> price = ReadAmountText(priceText);
    Currency quantity, rate;
    // Quantity and rate are parsed as Currency, so a fractional quantity works here although
    // ReadQuantityText refuses it.
    if (!price || !Currency::tryParse(quantityText.trimmed(), &quantity)
        || !Currency::tryParse(rateText.trimmed(), &rate))
        return QString();
    try {
        // Rate 0.9, price 10 and quantity 3 give 27. An exception from the arithmetic ends in the
        // same empty text as an unreadable factor.
        return (rate * *price * quantity).toMoneyText();
    } catch (...) {
        return QString();
    }
}
