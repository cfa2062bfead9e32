/*
 * Keeps the shop's master data: default warehouse and partners, opening-balance rows, employees,
 * goods codes, pinyin initials and the category tree, with a few date and database checks at the
 * end. The public functions for defaults and opening rows mostly name a table and its columns and
 * leave the SQL to the helpers in the unnamed namespace. Results leave partly as return values and
 * partly through shop globals such as CurWarehouseId, CurSupplierName and CategoryIdList, so a
 * later call overwrites what an earlier one left there. The category routines load the whole of lb
 * once and walk it in memory. Changes to defaults and opening rows take several statements, so
 * they hold together only inside the caller's transaction.
 */
#include "shop/Globalsjxc.h"

#include "shop/Globalsjxc_p.h"
#include "shop/BillShared.h"

#include "core/Globals.h"
#include "core/ShopSchema.h"
#include "core/TableSchema.h"
#include "platform/db/DbError.h"
#include "platform/text/Clock.h"
#include "platform/text/ConversionError.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Msg.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>

using namespace Jxc;

namespace {

// The fkfs text that marks an opening row. openingRow() finds rows by it and both inserts write
// it, so changing it would leave stored rows unfound and a second one would be made beside them.
const QString OpeningPayment = QStringLiteral("期初应付");

using Db::text;

// "<column>=1" as the database kind writes a true flag.
QString isDefault(Db::Connection &c, const char *column)
{
    // boolTest() is joined straight to the column name, so its text has to bring its own
    // comparison.
    return name(c, QLatin1String(column)) + c.dialect().boolTest(true);
}

// id and name of the first row, or none.
bool firstRow(Db::Connection &c, const QString &sql, int *id, QString *rowName)
{
    QSqlQuery q = run(c, sql);
    // Without a row the outputs stay untouched, which lets LoadDefaultWarehouse try a second query
    // on the same variables.
    if (!q.next())
        return false;
    *id = q.value(0).toInt();
    *rowName = q.value(1).toString();
    return true;
}

// The partner and warehouse defaults share this lookup. Should several rows carry the flag, the
// order by id makes the lowest id win.
int defaultOf(Db::Connection &c, const char *table, const char *nameColumn, const char *flag,
              QString *nameOut)
{
    int id = 0;
    QString found;
    const QString sql = QStringLiteral("select id, ") + name(c, QLatin1String(nameColumn))
                        + QStringLiteral(" from ") + name(c, QLatin1String(table))
                        + QStringLiteral(" where ") + isDefault(c, flag)
                        + QStringLiteral(" order by id");
    if (!firstRow(c, sql, &id, &found)) {
        id = 0;
        found.clear();
    }
    *nameOut = found;
    // The name is written even when there is no default, so that one left by an earlier call
    // cannot stay beside an id of 0.
    return id;
}

// The whole table is cleared first, so at most the one row ends up marked. With on false no
// default remains, whichever id was passed: if 3 is the default, a call with id 5 and false still
// clears 3.
void setDefault(Db::Connection &c, const char *table, const char *flag, int id, bool on)
{
    const QString t = name(c, QLatin1String(table));
    const QString f = name(c, QLatin1String(flag));
    run(c, QStringLiteral("update ") + t + QStringLiteral(" set ") + f + QStringLiteral("=0"));
    if (on)
        run(c, QStringLiteral("update ") + t + QStringLiteral(" set ") + f
                   + QStringLiteral("=1 where id=:id"),
            {{":id", id}});
}

// The partner's opening row in a payment table; empty when it has none.
QString openingRow(Db::Connection &c, const char *table, const char *partnerColumn, int partner)
{
    // With several opening rows the lowest id is used. No row gives a null value, whose text is
    // empty, and setOpening() takes that as "none yet".
    return scalar(c, QStringLiteral("select id from ") + name(c, QLatin1String(table))
                         + QStringLiteral(" where ") + name(c, QLatin1String(partnerColumn))
                         + QStringLiteral("=:partner and fkfs=:fkfs order by id"),
                  {{":partner", partner}, {":fkfs", OpeningPayment}})
        .toString();
}

// Sets or removes the opening row; `insert` makes a new one and returns nothing.
template <typename Insert>
void setOpening(Db::Connection &c, const char *table, const char *partnerColumn, int partner,
                Currency amount, Insert insert)
{
    // The stored row decides between delete, insert and update. An update touches fkje alone, so
    // the row keeps its number, date and user. The insert is handed in because the two payment
    // tables fill different columns.
    const QString row = openingRow(c, table, partnerColumn, partner);
    const QString t = name(c, QLatin1String(table));
    // Tested before the insert, so an amount of 0 never creates a row.
    if (amount.isZero()) {
        if (!row.isEmpty())
            run(c, QStringLiteral("delete from ") + t + QStringLiteral(" where id=:id"),
                {{":id", row}});
        return;
    }
    if (row.isEmpty())
        insert();
    else
        run(c, QStringLiteral("update ") + t + QStringLiteral(" set fkje=:fkje where id=:id"),
            {{":fkje", money(amount)}, {":id", row}});
}

// One row per category: its children in id order.
struct CategoryRows {
    // Keyed by parentid. A null parentid reads as 0 and so joins the top-level categories.
    QHash<int, QList<int>> children;
    QHash<int, QString> names;
};

// One query fetches all categories, so walking the tree needs no further query per level.
CategoryRows categoryRows(Db::Connection &c)
{
    CategoryRows rows;
    QSqlQuery q = run(c, QStringLiteral("select id, parentid, name from lb order by id"));
    while (q.next()) {
        const int id = q.value(0).toInt();
        // The query's order by id is what puts each child list in id order.
        rows.children[q.value(1).toInt()].append(id);
        rows.names.insert(id, q.value(2).toString());
    }
    return rows;
}

// Depth first, parent before children; a category met before is not followed again.
void collect(const CategoryRows &rows, int id, QSet<int> &seen, QList<int> &out)
{
    // An id without children gives an empty list here, which ends the recursion.
    for (int child : rows.children.value(id)) {
        if (seen.contains(child))
            continue;
        // Marked before going deeper; otherwise a cycle in lb would recurse without end.
        seen.insert(child);
        out.append(child);
        collect(rows, child, seen, out);
    }
}

QList<int> descendants(const CategoryRows &rows, int id)
{
    // The starting category counts as seen, so it never appears among its own descendants. With 12
    // over 13 and 13 over 12, the result for 12 is just 13.
    QSet<int> seen{id};
    QList<int> out;
    collect(rows, id, seen, out);
    return out;
}

// Pinyin initials by GB2312 zone-position code, one range per letter (9999, 0: none).
struct Range {
    // Both ends belong to the range.
    int low;
    int high;
};
// The position in the table is the letter, 0 for A up to 25 for Z, so entries must not be moved or
// dropped. I, U and V hold a range whose low end lies above its high end, which no code can match.
constexpr Range InitialRanges[26] = {
    {1601, 1636}, {1637, 1832}, {1833, 2077}, {2078, 2273}, {2274, 2301}, {2302, 2432},
    {2433, 2593}, {2594, 2786}, {9999, 0},    {2787, 3105}, {3106, 3211}, {3212, 3471},
    {3472, 3634}, {3635, 3721}, {3722, 3729}, {3730, 3857}, {3858, 4026}, {4027, 4085},
    {4086, 4389}, {4390, 4557}, {9999, 0},    {9999, 0},    {4558, 4683}, {4684, 4924},
    {4925, 5248}, {5249, 5589},
};

} // namespace

// ---- warehouses, suppliers, customers --------------------------------------------------------

QString LoadDefaultWarehouse(Db::Connection &c)
{
    int id = 0;
    QString found;
    const QString all = QStringLiteral("select id, ckmc from ckxx");
    // The second query runs only when no warehouse is flagged; it then takes the lowest id.
    if (!firstRow(c, all + QStringLiteral(" where ") + isDefault(c, "mrck")
                         + QStringLiteral(" order by id"),
                  &id, &found)
        && !firstRow(c, all + QStringLiteral(" order by id"), &id, &found)) {
        Msg::show(QStringLiteral("仓库未定义！"), Msg::DefaultCaption, Msg::Icon::Error, Msg::Ok);
        throw DbError(QStringLiteral("仓库未定义！"));
    }
    // Only the id goes to the shop state here, and the name is returned. GetDefaultWarehouse does
    // the reverse: it sets CurWarehouseName and returns the id.
    CurWarehouseId = id;
    return found;
}

int GetDefaultWarehouse(Db::Connection &c)
{
    return defaultOf(c, "ckxx", "ckmc", "mrck", &CurWarehouseName);
}

int GetDefaultSupplier(Db::Connection &c)
{
    return defaultOf(c, "ghsxx", "ghsmc", "mrghs", &CurSupplierName);
}

int GetDefaultCustomer(Db::Connection &c)
{
    return defaultOf(c, "khxx", "khmc", "mrkh", &CurCustomerName);
}

void SetDefaultWarehouse(int id, bool flag, Db::Connection &c)
{
    setDefault(c, "ckxx", "mrck", id, flag);
}

void SetDefaultSupplier(int id, bool flag, Db::Connection &c)
{
    setDefault(c, "ghsxx", "mrghs", id, flag);
}

void SetDefaultCustomer(int id, bool flag, Db::Connection &c)
{
    setDefault(c, "khxx", "mrkh", id, flag);
}

int GetWarehouseIdByName(const QString &warehouseName, Db::Connection &c)
{
    // If two warehouses share a name, the one with the lower id is taken.
    const QVariant id = scalar(c, QStringLiteral("select id from ckxx where ckmc=:ckmc order by id"),
                               {{":ckmc", text(warehouseName)}});
    // Null is tested before the conversion, because toInt() would turn an unknown name into the id
    // 0.
    if (id.isNull())
        throw ConversionError(QStringLiteral("仓库“%1”不存在").arg(warehouseName));
    return id.toInt();
}

QString GetWarehouseNameById(int id, Db::Connection &c)
{
    QSqlQuery q = run(c, QStringLiteral("select ckmc from ckxx where id=:id"), {{":id", id}});
    // The test is for a row, not for a value: a warehouse whose ckmc is null gives an empty name,
    // and only a missing id throws.
    if (!q.next())
        throw ConversionError(QStringLiteral("仓库编号%1不存在").arg(id));
    return q.value(0).toString();
}

int GetSupplierIdByName(const QString &supplierName, Db::Connection &c)
{
    // An unknown name yields a null value, which toInt() turns into 0; callers must test for 0
    // before using it as an id.
    return scalar(c, QStringLiteral("select id from ghsxx where ghsmc=:ghs order by id"),
                  {{":ghs", text(supplierName)}})
        .toInt();
}

int GetCustomerIdByName(const QString &customerName, Db::Connection &c)
{
    return scalar(c, QStringLiteral("select id from khxx where khmc=:khmc order by id"),
                  {{":khmc", text(customerName)}})
        .toInt();
}

// ---- opening balances and the blank employee -------------------------------------------------

void SetSupplierOpeningPayable(int supplierId, Currency amount, Db::Connection &c)
{
    // The insert part runs only when the supplier has no opening row and the amount is not 0, so
    // changing an existing row takes no lock and draws no number.
    setOpening(c, "ghsfk", "ghs", supplierId, amount, [&] {
        // Two editors saving at once on a server draw one number each in turn (a library's
        // write lock does the same).
        LockBillNumbers(c, SupplierLockRefusal);
        // Drawn only once the lock is held. The two letters, six date digits and six serial digits
        // make the 14 characters that GetBillNoLen14 counts.
        const QString id = GetBillNoLen14(QStringLiteral("GF"), QStringLiteral("ghsfk"), c);
        // Nobody chose a handler: the user's own employee record if he has one, else none. An
        // employee made up here would show in every handler list.
        const std::optional<int> employee = FindUserEmployeeId(CurUserName, c);
        // A null that still has the type int, so jbr is bound as an empty number rather than as an
        // untyped value.
        const QVariant handler =
            employee ? QVariant(*employee) : QVariant(QMetaType::fromType<int>());
        // The opening amount stands in fkje alone; je and yhje are written as 0.
        run(c, QStringLiteral("insert into ghsfk (id, fkrq, fkfs, ghs, jbr, czy, je, yhje, fkje)"
                              " values (:id, :fkrq, :fkfs, :ghs, :jbr, :czy, 0, 0, :fkje)"),
            {{":id", id},
             {":fkrq", Db::day(Clock::today())},
             {":fkfs", OpeningPayment},
             {":ghs", supplierId},
             {":jbr", handler},
             {":czy", text(CurUserName)},
             {":fkje", money(amount)}});
    });
}

void SetCustomerOpeningBalance(int customerId, Currency amount, Db::Connection &c)
{
    // Unlike a supplier's opening row, the customer's names no handler, so no employee is looked
    // up.
    setOpening(c, "khfk", "kh", customerId, amount, [&] {
        const QString id = GetCustomerPaymentNo(QStringLiteral("KF"), c);
        run(c, QStringLiteral("insert into khfk (id, kh, fkrq, fkfs, czy, fkje)"
                              " values (:id, :kh, :fkrq, :fkfs, :czy, :fkje)"),
            {{":id", id},
             {":kh", customerId},
             {":fkrq", Db::day(Clock::today())},
             {":fkfs", OpeningPayment},
             {":czy", text(CurUserName)},
             {":fkje", money(amount)}});
    });
}

std::optional<int> FindUserEmployeeId(const QString &userName, Db::Connection &c)
{
    // ygxx.ygmc holds 20 characters.
    const QString name = userName.trimmed().left(20);
    // Returning here keeps a blank user name from being matched against ygmc.
    if (name.isEmpty())
        return std::nullopt;
    // min(id) always returns one row, and its value is null when no employee matches; hence the
    // null test rather than a test for a row.
    const QVariant id =
        scalar(c, QStringLiteral("select min(id) from ygxx where ygmc=:ygmc"), {{":ygmc", name}});
    if (id.isNull())
        return std::nullopt;
    return id.toInt();
}

int GetBlankEmployeeId(Db::Connection &c)
{
    // Looks for a null ygmc, not an empty text. Both inserts below leave ygmc out, so that later
    // calls find the same row instead of adding another.
    const QString find = QStringLiteral("select min(id) from ygxx where ygmc is null");
    const QVariant id = scalar(c, find);
    if (!id.isNull())
        return id.toInt();
    // Where the database does not assign ids itself, the next one is fetched first and written
    // with the row, so it is already known on return.
    if (c.dialect().programSuppliesIdentity()) {
        const QVariant next = scalar(c, c.dialect().nextIdSql(QStringLiteral("ygxx")));
        run(c, QStringLiteral("insert into ygxx (id, xss) values (:id, 0)"), {{":id", next}});
        return next.toInt();
    }
    run(c, QStringLiteral("insert into ygxx (xss) values (0)"));
    // The database assigned the id, so the same search reads it back.
    return scalar(c, find).toInt();
}

// ---- goods -----------------------------------------------------------------------------------

QString GetNextGoodsId(int categoryId, Db::Connection &c)
{
    QString largest = scalar(c, QStringLiteral("select max(id) from spxx where lbid=:id"),
                             {{":id", categoryId}})
                          .toString()
                          .trimmed();
    // A category without goods starts from a made-up code ending in five zeros: 12 gives 1200000,
    // and IncCode turns that into 1200001.
    if (largest.isEmpty())
        largest = QString::number(categoryId) + QStringLiteral("00000");
    return IncCode(largest);
}

QString CheckGoodsIdUnique(const QString &code, Db::Connection &c)
{
    return exists(c, QStringLiteral("spxx"), QStringLiteral("id=:id"), {{":id", text(code)}})
               ? QStringLiteral("编号已存在，请重新输入")
               : QString();
}

QString GetCategoryName(int categoryId, Db::Connection &c)
{
    // Only a DbError is swallowed. An unknown id comes back empty as well, so the caller cannot
    // tell the two apart.
    try {
        return scalar(c, QStringLiteral("select name from lb where id=:id"), {{":id", categoryId}})
            .toString();
    } catch (const DbError &) {
        return QString();
    }
}

Currency GetPurchasePrice(const QString &billNo, const QString &spid, Db::Connection &c)
{
    return Currency::fromVariant(
        scalar(c, QStringLiteral("select dj from jhsp where jhid=:jhid and spid=:spid"),
               {{":jhid", text(billNo)}, {":spid", text(spid)}}));
}

QString GetSaleGoodsNames(const QString &saleId, Db::Connection &c)
{
    // The inner joins drop lines whose sale header or goods record is missing; they add no name
    // and no extra blank. Goods sold on two lines are named twice.
    QSqlQuery q = run(c, QStringLiteral("select s.spmc from lsxssp l"
                                        " join lsxsd d on d.id = l.xsid"
                                        " join spxx s on s.id = l.spid"
                                        " where l.xsid=:xsid order by l.id"),
                      {{":xsid", text(saleId)}});
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names.join(QLatin1Char(' '));
}

QString GetPinyinInitials(const QString &text)
{
    QString out;
    // Works on whole code points, so a character that takes two UTF-16 units is looked at once and
    // not as two halves.
    for (const char32_t ch : text.toUcs4()) {
        // ASCII is copied as it stands, lower-case letters included.
        if (ch < 0x80) {
            out.append(QChar(char16_t(ch)));
            continue;
        }
        bool ok = false;
        const QByteArray bytes = Gbk::fromUnicode(QString::fromUcs4(&ch, 1), &ok);
        if (!ok || bytes.size() != 2)
            continue;
        const int lead = quint8(bytes.at(0));
        const int trail = quint8(bytes.at(1));
        // GB2312 has both bytes from 0xA1; the rest of GBK has no initial here.
        if (lead < 0xA1 || trail < 0xA1)
            continue;
        // Taking 160 off each byte gives the zone and the position. 啊 is B0 A1 in GB2312: (176 -
        // 160) * 100 + (161 - 160) = 1601, the first code under A.
        const int code = (lead - 160) * 100 + (trail - 160);
        // A code outside every range adds nothing. A full-width A, bytes A3 C1, gives 333 and is
        // left out, as are the characters from zone 56 on.
        for (int letter = 0; letter < 26; ++letter) {
            if (code >= InitialRanges[letter].low && code <= InitialRanges[letter].high) {
                out.append(QChar(u'A' + letter));
                break;
            }
        }
    }
    return out;
}

// ---- goods-category tree (without widgets) ---------------------------------------------------

void CollectSubCategories(int categoryId, Db::Connection &c)
{
    // The last entry is the empty slot that the next id goes into; this adds one when the list is
    // empty or ends in a filled entry.
    if (CategoryIdList.isEmpty() || !CategoryIdList.last().isEmpty())
        CategoryIdList.append(QString());
    // Each id fills the slot and a new one follows, so with children 13 and 14 the list grows from
    // [""] to ["13", ""] and then ["13", "14", ""].
    for (int id : descendants(categoryRows(c), categoryId)) {
        CategoryIdList.last() = QString::number(id);
        CategoryIdList.append(QString());
    }
}

QString BuildCategoryFilter(int categoryId, Db::Connection &c)
{
    // Starts the shared list afresh, so ids gathered by earlier CollectSubCategories calls are
    // lost.
    CategoryIdList = QStringList{QString()};
    CollectSubCategories(categoryId, c);
    const QString own = QString::number(categoryId);
    // Only the empty slot is left, so the category has no descendants.
    if (CategoryIdList.size() <= 1)
        return QStringLiteral("lbid=") + own;
    QString filter = QStringLiteral("lbid = ") + CategoryIdList.first();
    // Stops before the trailing empty slot, which would otherwise add a term without a number. The
    // terms are joined without brackets, so a caller that adds an "and" condition has to bracket
    // the whole filter.
    for (qsizetype i = 1; i + 1 < CategoryIdList.size(); ++i)
        filter += QStringLiteral(" or  lbid=") + CategoryIdList.at(i);
    return filter + QStringLiteral(" or  lbid=") + own;
}

bool MoveCategory(int categoryId, int newParentId, Db::Connection &c)
{
    // Placing a category below itself or its own descendant would close a loop and cut the branch
    // off from the top level. 0 passes as the new parent because it stands for the top level.
    if (newParentId == categoryId || descendants(categoryRows(c), categoryId).contains(newParentId))
        return false;
    run(c, QStringLiteral("update lb set parentid=:hostparentid where id=:HostIndex"),
        {{":hostparentid", newParentId}, {":HostIndex", categoryId}});
    return true;
}

// ---- other -----------------------------------------------------------------------------------

int GetMonthDays(int year, int month)
{
    const QDate first(year, month, 1);
    // A year that QDate does not accept, such as 0, throws too. For 2024 and 2 the result is 29,
    // as the leap day is counted.
    if (month < 1 || month > 12 || !first.isValid())
        throw ConversionError(QStringLiteral("无效的月份：%1").arg(month));
    return first.daysInMonth();
}

bool TestDatabaseFile(const QString &fileName)
{
    // A folder is turned away here as well as a missing file.
    if (!QFileInfo(fileName).isFile())
        return false;
    static QAtomicInt serial;
    // Each call gets a connection name of its own, because addDatabase() replaces an existing
    // connection of the same name.
    const QString connection = QStringLiteral("TestDatabaseFile%1").arg(serial.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        // The inner block ends the life of db and the query before removeDatabase(), which needs
        // every object using the connection to be gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(fileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            // SQLite may open a file of another format without complaint and fail only at the
            // first query, so it is this select that decides. A missing usys_system fails here too
            // and leaves ok false.
            ok = q.exec(QStringLiteral("select count(*) from usys_system")) && q.next();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

void EnsureCompanyTable(Db::Connection &c)
{
    EnsureCompanyTable(c.db(), c.dialect());
}

void EnsureCompanyTable(QSqlDatabase db, const SqlDialect &dialect)
{
    // Looked up rather than tried: a failed statement would abort an open server transaction.
    QStringList tables;
    const QString listSql = dialect.tableListSql();
    // A dialect without its own listing statement falls back on the table list of the Qt driver.
    if (listSql.isEmpty()) {
        tables = db.tables();
    } else {
        QSqlQuery q(db);
        if (!q.exec(listSql))
            throw DbError(q.lastError());
        while (q.next())
            tables << q.value(0).toString();
    }
    const TableDef &def = ShopTableDef(QStringLiteral("gsxx"));
    // Throws at the first failing statement, so the statements after it are not run.
    auto exec = [&](const QString &sql) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw DbError(q.lastError());
    };
    qsizetype at = -1;
    // Names are compared without regard to case, and the position is kept so that the record
    // lookup below uses the table's name as the database spells it.
    for (qsizetype i = 0; i < tables.size() && at < 0; ++i) {
        if (tables.at(i).compare(def.name, Qt::CaseInsensitive) == 0)
            at = i;
    }
    if (at < 0) {
        for (const QString &sql : createTableStatements(def, dialect))
            exec(sql);
        // The new table is built from the full definition, so the column check below is needed
        // only for one that already existed.
        return;
    }
    // Older company tables lack the later columns.
    const QSqlRecord record = db.record(tables.at(at));
    // A later column of gsxx has to be added to this list as well as to the table definition, or
    // existing tables will not get it.
    for (const char *column : {"fax", "email", "homepage"}) {
        bool present = false;
        for (int i = 0; i < record.count() && !present; ++i)
            present = record.fieldName(i).compare(QLatin1String(column), Qt::CaseInsensitive) == 0;
        // Only absent columns are added, so a repeated call on a complete table changes nothing.
        if (!present)
            exec(QStringLiteral("alter table ") + dialect.quoteName(def.name)
                 + QStringLiteral(" add ") + dialect.quoteName(QLatin1String(column))
                 + QLatin1Char(' ') + dialect.textType(50));
    }
}
