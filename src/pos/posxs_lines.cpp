#include "pos/posxs_lines.h"

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "shop/BillBooking.h"
#include "shop/BillShared.h"
#include "shop/BillTexts.h"
#include "shop/Globalsjxc.h"
#include "shop/xs_booking.h"

#include <QSqlQuery>

using BillValues::money;
using BillValues::rateValue;
using Db::text;

const QString PosBillClosedRefusal = QStringLiteral("该单据已被其他收银机结账，不能再修改");

namespace {

// The start of every change to a bill that is already on the till, inside its transaction:
// under the number lock that the booking takes, so that no booking reads the lines between
// this check and the change, the bill must not have been booked meanwhile (another till may
// have recalled the same held bill and checked it out).
QString refuseClosed(Db::Connection &c, const QString &billNo, PosLineResult &r)
{
    LockBillNumbers(c);
    if (!PosBillBooked(billNo, c))
        return QString();
    r.closed = true;
    return PosBillClosedRefusal;
}

// A line as stored, found by the bill and the goods.
struct StoredLine {
    QVariant id;
    Currency price;
    Currency rate = Currency(1);
    int quantity = 0;
};

std::optional<StoredLine> readLine(Db::Connection &c, const QString &billNo, const QString &spid)
{
    QSqlQuery q = Db::run(c, QStringLiteral("select id, dj, dzl, sl from lsxssp"
                                            " where xsid=:xsid and spid=:spid order by id"),
                          {{":xsid", text(billNo)}, {":spid", text(spid)}});
    if (!q.next())
        return std::nullopt;
    StoredLine l;
    l.id = q.value(0);
    l.price = Currency::fromVariant(q.value(1));
    l.rate = q.value(2).isNull() ? Currency(1) : Currency::fromVariant(q.value(2));
    l.quantity = q.value(3).toInt();
    return l;
}

// Writes the line's figures with the amounts that follow from them: zje before the discount,
// zhje as charged (the quantity at the discounted unit price).
void writeLine(Db::Connection &c, const StoredLine &l)
{
    Db::run(c,
            QStringLiteral("update lsxssp set dj=:dj, dzl=:dzl, sl=:sl, zje=:zje, zhje=:zhje"
                           " where id=:id"),
            {{":dj", money(l.price)},
             {":dzl", rateValue(l.rate)},
             {":sl", l.quantity},
             {":zje", money(l.price * l.quantity)},
             {":zhje", money(DiscountedUnitPrice(l.price, l.rate) * l.quantity)},
             {":id", l.id}});
}

// The change to an existing line, in one transaction; a missing line is an error.
PosLineResult changeLine(Db::Connection &c, const QString &billNo, const QString &spid,
                         const std::function<void(StoredLine &)> &change)
{
    PosLineResult r;
    r.billNo = billNo;
    r.error = RunInTransaction(c, [&] {
        if (const QString closed = refuseClosed(c, billNo, r); !closed.isEmpty())
            return closed;
        std::optional<StoredLine> line = readLine(c, billNo, spid);
        if (!line)
            return QStringLiteral("商品%1不在本单中，请确认!").arg(spid);
        change(*line);
        writeLine(c, *line);
        Db::run(c, QStringLiteral("update tempkc set sl=:sl where xsid=:xsid and spid=:spid"),
                {{":sl", line->quantity}, {":xsid", text(billNo)}, {":spid", text(spid)}});
        return QString();
    });
    r.ok = r.error.isEmpty();
    return r;
}

} // namespace

QString PosGoodsSql(int warehouseId, const QString &typed, QVariantMap *params)
{
    // The one stock row of the goods in the warehouse, as the sales picker reads it: the
    // columns the list shows, not every column of the goods (a whole table is read at once).
    QString sql = QStringLiteral("select a.id, a.spmc, a.ggxh, a.ys, a.dw, a.sj, a.sccs,"
                                 " b.sl as kcsl, case when ")
                  + OnOffer(QStringLiteral("a"))
                  + QStringLiteral(" then '是' else '' end as itjsp from spxx a, kc b"
                                   " where a.jy=0 and b.ck=:hostckid and a.id=b.spid"
                                   " and b.sl>0");
    params->clear();
    params->insert(QStringLiteral("hostckid"), warehouseId);
    params->insert(QStringLiteral("hosttoday"), OnOfferDay());
    const QString t = typed.trimmed();
    if (!t.isEmpty()) {
        // Both columns compare without case by themselves. The code as the column stands
        // lets the library read the range of its key; the short name has no order to use,
        // and apart from the code its scan stays cheap.
        sql += QStringLiteral(" and a.id in (select id from spxx where id like :p escape '!'"
                              " union select id from spxx where jm like :p1 escape '!')");
        const QString contains = ContainsPattern(t);
        // The code from its start: the same escaped pattern without its leading "%".
        params->insert(QStringLiteral("p"), contains.mid(1));
        params->insert(QStringLiteral("p1"), contains);
    }
    return sql + QStringLiteral(" order by a.id");
}

PosLineResult AddPosGoods(const PosBill &bill, const QString &spid, Db::Connection &c)
{
    PosLineResult r;
    r.billNo = bill.billNo;
    r.error = RunInTransaction(c, [&] {
        if (bill.firstLine) {
            LockBillNumbers(c);
            const auto next = [&] {
                return GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), bill.billDate,
                                   c);
            };
            r.billNo = ClaimBillNumber(bill.billNo, SalesNumberHolders(), next, c);
        } else if (const QString closed = refuseClosed(c, bill.billNo, r); !closed.isEmpty()) {
            return closed;
        }
        const Db::Binds key{{":xsid", text(r.billNo)}, {":spid", text(spid)}};
        if (Db::exists(c, QStringLiteral("tempkc"), QStringLiteral("xsid=:xsid and spid=:spid"),
                       key)) {
            std::optional<StoredLine> line = readLine(c, r.billNo, spid);
            if (!line)
                throw DbError(
                    QStringLiteral("商品%1的销售记录不存在，请删除后重新录入!").arg(spid));
            line->quantity += 1;
            writeLine(c, *line);
            Db::run(c, QStringLiteral("update tempkc set sl=:sl where xsid=:xsid and spid=:spid"),
                    {{":sl", line->quantity}, {":xsid", text(r.billNo)}, {":spid", text(spid)}});
            return QString();
        }
        StoredLine line;
        line.quantity = 1;
        if (const std::optional<Currency> offer = OfferPrice(spid, bill.member, c)) {
            line.price = *offer;
            line.rate = Currency(1);
        } else {
            line.price = Currency::fromVariant(
                Db::scalar(c, QStringLiteral("select sj from spxx where id=:spid"),
                           {{":spid", text(spid)}}));
            line.rate = bill.memberRate;
        }
        Db::run(c,
                QStringLiteral("insert into lsxssp(xsid,spid,dj,sl,zje,dzl,zhje,czy)"
                               " values(:xsid,:spid,:dj,1,:zje,:dzl,:zhje,:czy)"),
                {{":xsid", text(r.billNo)},
                 {":spid", text(spid)},
                 {":dj", money(line.price)},
                 {":zje", money(line.price)},
                 {":dzl", rateValue(line.rate)},
                 {":zhje", money(DiscountedUnitPrice(line.price, line.rate))},
                 {":czy", text(bill.operatorName)}});
        Db::run(c, QStringLiteral("update lsxssp set tid=id where xsid=:xsid and tid is null"),
                {{":xsid", text(r.billNo)}});
        const QVariant tid = Db::scalar(
            c, QStringLiteral("select max(id) from lsxssp where xsid=:xsid and spid=:spid"), key);
        Db::run(c,
                QStringLiteral("insert into tempkc(xsid,spid,sl,ys,czy,tid)"
                               " values(:xsid,:spid,1,'',:czy,:tid)"),
                {{":xsid", text(r.billNo)},
                 {":spid", text(spid)},
                 {":czy", text(bill.operatorName)},
                 {":tid", tid}});
        return QString();
    });
    r.ok = r.error.isEmpty();
    if (!r.ok)
        r.billNo = bill.billNo;   // nothing was written under a new number
    return r;
}

PosLineResult SetPosQuantity(const QString &billNo, const QString &spid,
                             std::optional<int> quantity, Db::Connection &c)
{
    if (!quantity || *quantity <= 0) {
        PosLineResult r;
        r.billNo = billNo;
        r.error = quantity ? QuantityRefusal(*quantity) : QuantityRefusal(0);
        return r;
    }
    return changeLine(c, billNo, spid, [&](StoredLine &l) { l.quantity = *quantity; });
}

Currency PriceRate(Currency price, Currency listPrice)
{
    if (listPrice.isZero())
        throw std::domain_error("division by zero");
    // In hundredths: price × 100 ÷ listPrice, rounded once.
    __int128 num = __int128(price.raw()) * 100;
    __int128 den = listPrice.raw();
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const bool negative = num < 0;
    if (negative)
        num = -num;
    __int128 q = num / den;
    const __int128 rest = num % den;
    if (rest * 2 > den || (rest * 2 == den && q % 2 != 0))
        ++q;
    if (negative)
        q = -q;
    return Currency::fromRaw(qint64(q) * (Currency::Scale / 100));
}

PosLineResult SetPosPrice(const QString &billNo, const QString &spid, Currency price,
                          Db::Connection &c)
{
    if (price < Currency()) {
        PosLineResult r;
        r.billNo = billNo;
        r.error = QStringLiteral("单价不能为负数，请确认!");
        return r;
    }
    return changeLine(c, billNo, spid, [&](StoredLine &l) {
        if (l.price.isZero()) {
            l.price = price;
            l.rate = Currency(1);
        } else {
            l.rate = PriceRate(price, l.price);
        }
    });
}

PosLineResult SetPosRate(const QString &billNo, const QString &spid, Currency rate,
                         Db::Connection &c)
{
    const Currency r = qMin(rate, Currency(1));
    return changeLine(c, billNo, spid, [&](StoredLine &l) { l.rate = r; });
}

PosLineResult DeletePosLines(const QString &billNo, const QString &spid, Db::Connection &c)
{
    PosLineResult r;
    r.billNo = billNo;
    r.error = RunInTransaction(c, [&] {
        if (const QString closed = refuseClosed(c, billNo, r); !closed.isEmpty())
            return closed;
        Db::Binds binds{{":xsid", text(billNo)}};
        QString goods;
        if (!spid.isEmpty()) {
            goods = QStringLiteral(" and spid=:spid");
            binds << qMakePair(QStringLiteral(":spid"), text(spid));
        }
        Db::run(c, QStringLiteral("delete from tempkc where xsid=:xsid") + goods, binds);
        Db::run(c, QStringLiteral("delete from lsxssp where xsid=:xsid") + goods, binds);
        // Only a held bill's header: a booked sale keeps its own.
        Db::run(c, QStringLiteral("delete from lsxsd where id=:xsid and kh=0 and zt='pos'"),
                {{":xsid", text(billNo)}});
        return QString();
    });
    r.ok = r.error.isEmpty();
    return r;
}

PosLineResult SetPosMemberRate(const QString &billNo, Currency rate, Currency previousRate,
                               Db::Connection &c)
{
    PosLineResult r;
    r.billNo = billNo;
    r.error = RunInTransaction(c, [&] {
        if (const QString closed = refuseClosed(c, billNo, r); !closed.isEmpty())
            return closed;
        ApplySaleDiscount(billNo, rate, previousRate, c);
        return QString();
    });
    r.ok = r.error.isEmpty();
    return r;
}

bool PosBillBooked(const QString &billNo, Db::Connection &c)
{
    QSqlQuery q = Db::run(c, QStringLiteral("select kh, zt from lsxsd where id=:id"),
                          {{":id", text(billNo)}});
    // Only a held till bill (customer 0) may still change; any other header is booked.
    return q.next() && !(q.value(0).toInt() == 0 && q.value(1).toString() == QLatin1String("pos"));
}

QString PosLinesSql()
{
    return QStringLiteral(
        "select lsxssp.spid, lsxssp.dj, lsxssp.dzl, lsxssp.sl, tempkc.ys, tempkc.cm, spxx.spmc,"
        " spxx.ggxh, kc.sl as kc, tempkc.tid"
        " from lsxssp, tempkc, spxx, kc"
        " where lsxssp.xsid=:dh and tempkc.xsid=:dh1 and lsxssp.spid=spxx.id"
        " and tempkc.spid=spxx.id and tempkc.tid=lsxssp.tid and kc.spid=lsxssp.spid"
        " and kc.ck=:ckid order by tempkc.tid");
}

void AddPosLineFields(DataSet &lines)
{
    const auto unitPrice = [](const RowView &row) {
        const QVariant rate = row.value(QStringLiteral("dzl"));
        return DiscountedUnitPrice(Currency::fromVariant(row.value(QStringLiteral("dj"))),
                                   rate.isNull() ? Currency(1) : Currency::fromVariant(rate));
    };
    lines.addCalcField(QStringLiteral("xh"), FieldKind::Integer,
                       [](const RowView &row) { return QVariant(row.recNo()); });
    lines.addCalcField(QStringLiteral("zqdj"), FieldKind::Float, [unitPrice](const RowView &row) {
        return QVariant(unitPrice(row).toDouble());
    });
    lines.addCalcField(QStringLiteral("zje"), FieldKind::Float, [unitPrice](const RowView &row) {
        return QVariant((unitPrice(row) * row.value(QStringLiteral("sl")).toInt()).toDouble());
    });
}
