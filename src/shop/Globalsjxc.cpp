#include "shop/Globalsjxc.h"

#include "shop/Globalsjxc_p.h"

#include "core/Globals.h"
#include "platform/db/DbError.h"
#include "platform/text/Clock.h"

#include <QSqlError>

// ---- shop state ------------------------------------------------------------------------------

QDateTime BillDate;
QString CurBillNo;
QString BillStateCaption;
int CurWarehouseId = 0;
QString CurWarehouseName;
int CurSupplierId = 0;
QString CurSupplierName;
int CurCustomerId = 0;
QString CurCustomerName;
int CurHandlerId = 0;
QString CurGoodsId;
QString CurGoodsName;
double DefaultQty = 0;
Currency CurGoodsPrice;
Currency DefaultDiscountRate(1);
std::optional<TlbInfo> CurCategory;
bool LossMode = false;
bool TransferMode = false;
QString CurTransferNo;
QString CurStocktakeNo;
int CurMemberId = 0;
Currency SpecialPrice;
QStringList CategoryIdList;
QString PromptText;
bool PayAllOpenBills = false;
Currency CurOwedAmount;
Currency PartyTotalOwed;
QString CurPurchaseBillId;
QString CurSalesBillId;

void ResetShopState()
{
    BillDate = QDateTime();
    CurBillNo.clear();
    BillStateCaption.clear();
    CurWarehouseId = 0;
    CurWarehouseName.clear();
    CurSupplierId = 0;
    CurSupplierName.clear();
    CurCustomerId = 0;
    CurCustomerName.clear();
    CurHandlerId = 0;
    CurGoodsId.clear();
    CurGoodsName.clear();
    DefaultQty = 0;
    CurGoodsPrice = Currency();
    DefaultDiscountRate = Currency(1);
    CurCategory.reset();
    LossMode = false;
    TransferMode = false;
    CurTransferNo.clear();
    CurStocktakeNo.clear();
    CurMemberId = 0;
    SpecialPrice = Currency();
    CategoryIdList.clear();
    PromptText.clear();
    PayAllOpenBills = false;
    CurOwedAmount = Currency();
    PartyTotalOwed = Currency();
    CurPurchaseBillId.clear();
    CurSalesBillId.clear();
}

namespace {
// Any program that links the shop state has it reset with the login state.
const bool shopStateRegistered = (RegisterStateReset(&ResetShopState), true);
} // namespace

// ---- helpers ---------------------------------------------------------------------------------

namespace Jxc {

bool hasTable(Db::Connection &c, const QString &table)
{
    QStringList names;
    QString error;
    if (!c.tableNames(&names, &error))
        throw DbError(error);
    return names.contains(table, Qt::CaseInsensitive);
}

} // namespace Jxc

// ---- document numbers ------------------------------------------------------------------------

namespace {

using namespace Jxc;

// The column that carries a document's number in each of its tables. A number is taken from
// the largest of header and lines, so that lines written before their header (they are written
// as each line is confirmed) and a header without lines both keep their number from being
// handed out again.
struct NumberedColumn {
    const char *table;
    const char *column;
};

struct Document {
    NumberedColumn header;           // table empty: a document without a header table
    QList<NumberedColumn> lines;
};

const QList<Document> &documents()
{
    static const QList<Document> docs = {
        {{"jhd", "id"}, {{"jhsp", "jhid"}}},
        {{"shdj", "id"}, {{"shsp", "djh"}}},
        {{"thd", "id"}, {{"thsp", "thid"}}},
        {{"lsxsd", "id"}, {{"lsxssp", "xsid"}, {"shsp", "djh"}}},
        {{"xsthd", "id"}, {{"xsthsp", "xsid"}}},
        {{"bsd", "id"}, {{"bssp", "bsid"}}},
        {{"byd", "id"}, {{"bysp", "byid"}}},
        {{"", ""}, {{"dbsp", "dbid"}}},
        {{"kcpdnew", "id"}, {{"kcpdmx", "pdid"}}},
    };
    return docs;
}

struct Lookup {
    QString table;
    QString column;
    QString condition;   // besides the number pattern; may be empty
    Binds binds;
    bool pattern = true; // restrict to numbers like the day's pattern
};

QString yymmdd(const QDate &date)
{
    return date.toString(QStringLiteral("yyMMdd"));
}

QDate billDay(const QDateTime &billDate)
{
    return billDate.isValid() ? billDate.date() : Clock::today();
}

// The largest number over the lookups; empty when none has one. Lookups on tables the
// database lacks, or that fail, count as empty.
QString largestNumber(Db::Connection &c, const QList<Lookup> &lookups, const QString &like)
{
    QStringList tables;
    if (!c.tableNames(&tables))
        return QString();
    QString largest;
    for (const Lookup &l : lookups) {
        if (!tables.contains(l.table, Qt::CaseInsensitive))
            continue;
        QStringList conditions;
        Binds binds = l.binds;
        if (l.pattern) {
            conditions << name(c, l.column) + QStringLiteral(" like :hostpattern");
            binds << qMakePair(QStringLiteral(":hostpattern"), QVariant(like));
        }
        if (!l.condition.isEmpty())
            conditions << l.condition;
        QString sql = QStringLiteral("select max(") + name(c, l.column)
                      + QStringLiteral(") as val from ") + name(c, l.table);
        if (!conditions.isEmpty())
            sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
        try {
            const QString value = scalar(c, sql, binds).toString().trimmed();
            if (value > largest)
                largest = value;
        } catch (const DbError &) {
        }
    }
    return largest;
}

// The lookups for a number drawn from `table`: the table itself with its conditions, and the
// other tables of the same document with the pattern alone (their dates and lengths are not
// the header's to check).
QList<Lookup> lookupsFor(const QString &table, const QString &column, const QString &condition,
                         const Binds &binds)
{
    QList<Lookup> out{{table, column, condition, binds, true}};
    for (const Document &d : documents()) {
        QList<NumberedColumn> all = d.lines;
        if (*d.header.table)
            all.prepend(d.header);
        bool member = false;
        for (const NumberedColumn &n : all)
            member = member || table.compare(QLatin1String(n.table), Qt::CaseInsensitive) == 0;
        if (!member)
            continue;
        for (const NumberedColumn &n : all) {
            const QString t = QLatin1String(n.table);
            if (t.compare(table, Qt::CaseInsensitive) == 0)
                continue;
            bool listed = false;
            for (const Lookup &l : out)
                listed = listed || l.table.compare(t, Qt::CaseInsensitive) == 0;
            if (!listed)
                out << Lookup{t, QLatin1String(n.column), QString(), {}, true};
        }
    }
    return out;
}

QString nextNumber(Db::Connection &c, const QString &prefix, const QDate &day,
                   const QList<Lookup> &lookups, const QString &like)
{
    const QString first = prefix + yymmdd(day) + QStringLiteral("010001");
    try {
        const QString largest = largestNumber(c, lookups, like);
        return largest.isEmpty() ? first : IncCode(largest);
    } catch (...) {
        return first;
    }
}

QString numberOn(Db::Connection &c, const QString &prefix, const QString &table,
                 const QString &column, const QDate &day, const QString &condition = QString(),
                 const Binds &binds = {})
{
    return nextNumber(c, prefix, day, lookupsFor(table, column, condition, binds),
                      prefix + yymmdd(day) + QLatin1Char('%'));
}

QString dateCondition(Db::Connection &c, const char *column)
{
    return name(c, QLatin1String(column)) + QStringLiteral(" = :hostdate");
}

Binds dateBind(const QDate &day)
{
    return {qMakePair(QStringLiteral(":hostdate"), QVariant(Db::day(day)))};
}

QString lengthCondition(Db::Connection &c)
{
    return QStringLiteral("len(") + name(c, QStringLiteral("id")) + QStringLiteral(") = 14");
}

} // namespace

QString GetBillNoByJhrq(const QString &prefix, const QString &table, const QDateTime &billDate,
                        Db::Connection &c)
{
    const QDate day = billDay(billDate);
    return numberOn(c, prefix, table, QStringLiteral("id"), day, dateCondition(c, "jhrq"),
                    dateBind(day));
}

QString GetBillNoByRq(const QString &prefix, const QString &table, const QDateTime &billDate,
                      Db::Connection &c)
{
    const QDate day = billDay(billDate);
    return numberOn(c, prefix, table, QStringLiteral("id"), day, dateCondition(c, "rq"),
                    dateBind(day));
}

QString GetBillNoByThrq(const QString &prefix, const QString &table, const QDateTime &billDate,
                        Db::Connection &c)
{
    const QDate day = billDay(billDate);
    return numberOn(c, prefix, table, QStringLiteral("id"), day, dateCondition(c, "thrq"),
                    dateBind(day));
}

QString GetBillNoXs(const QString &prefix, const QString &table, const QDateTime &billDate,
                    Db::Connection &c)
{
    return numberOn(c, prefix, table, QStringLiteral("id"), billDay(billDate));
}

QString GetBillNoXsid(const QString &prefix, const QString &table, const QDateTime &billDate,
                      Db::Connection &c)
{
    return numberOn(c, prefix, table, QStringLiteral("xsid"), billDay(billDate));
}

QString GetBillNoById(const QString &prefix, const QString &table, const QDateTime &billDate,
                      Db::Connection &c)
{
    return numberOn(c, prefix, table, QStringLiteral("id"), billDay(billDate));
}

QString GetLossOverflowBillNo(const QString &prefix, const QString &table,
                              const QDateTime &billDate,
                              Db::Connection &c)
{
    const QDate day = billDay(billDate);
    const char *dateColumn = prefix == QLatin1String("BS") ? "bsrq" : "byrq";
    return numberOn(c, prefix, table, QStringLiteral("id"), day, dateCondition(c, dateColumn),
                    dateBind(day));
}

QString GetTransferBillNo(const QDateTime &billDate, Db::Connection &c)
{
    return numberOn(c, QStringLiteral("DB"), QStringLiteral("dbsp"), QStringLiteral("dbid"),
                    billDay(billDate));
}

QString GetBillNoLen14(const QString &prefix, const QString &table, Db::Connection &c)
{
    return numberOn(c, prefix, table, QStringLiteral("id"), Clock::today(), lengthCondition(c));
}

QString GetSupplierPaymentNo(const QString &prefix, Db::Connection &c)
{
    const QDate day = Clock::today();
    return numberOn(c, prefix, QStringLiteral("ghsfk"), QStringLiteral("id"), day,
                    dateCondition(c, "fkrq") + QStringLiteral(" and ") + lengthCondition(c),
                    dateBind(day));
}

QString GetCustomerPaymentNo(const QString &prefix, Db::Connection &c)
{
    return numberOn(c, prefix, QStringLiteral("khfk"), QStringLiteral("id"), Clock::today(),
                    lengthCondition(c));
}

QString GetStocktakeNo(const QString &prefix, Db::Connection &c)
{
    // The prefix and today's date inside the number decide, over headers and lines alike: a
    // stock-take of an earlier day continued and saved today must not lead the count, or the
    // next number could be one that already exists and its lines would merge.
    const QDate day = Clock::today();
    const QList<Lookup> lookups = {
        {QStringLiteral("kcpdnew"), QStringLiteral("id"), QString(), {}, true},
        {QStringLiteral("kcpdmx"), QStringLiteral("pdid"), QString(), {}, true},
    };
    return nextNumber(c, prefix, day, lookups, prefix + yymmdd(day) + QLatin1Char('%'));
}
