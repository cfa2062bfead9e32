/*
 * Checks the shop schema on SQLite and PostgreSQL: what ApplyShopSchema creates and seeds, how it
 * brings an older database up to date, and what the generator program leaves on disk. The helpers
 * read tables, keys and types back from the engine's own catalogue and put the definitions into
 * the same text form, so a test mostly compares two sorted lists. initTestCase prepares the
 * databases that tests reach through SCHEMA_DB, while tests that alter the schema open a fresh
 * one. The generator tests run the built executable as a separate process and then inspect its
 * file.
 */
#include "core/ShopSchema.h"
#include "core/SystemTables.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <memory>

namespace {

bool isPostgres(Db::Connection &c) { return c.kind() == Db::Kind::PostgreSql; }

// The first column of the result. A failing query is logged and gives an empty list, because
// next() on a query that did not execute returns false; the caller's comparison then reports the
// difference.
QVariantList column(Db::Connection &c, const QString &sql)
{
    QSqlQuery q(c.db());
    if (!q.exec(sql))
        qWarning() << sql << q.lastError().text();
    QVariantList out;
    while (q.next())
        out << q.value(0);
    return out;
}

// An empty result and a failed query both give an invalid QVariant, which toInt() turns into 0;
// the warning logged by column() tells the two apart.
QVariant scalar(Db::Connection &c, const QString &sql)
{
    const QVariantList values = column(c, sql);
    return values.isEmpty() ? QVariant() : values.first();
}

QStringList texts(const QVariantList &values)
{
    QStringList out;
    for (const QVariant &v : values)
        out << v.toString();
    return out;
}

// Rows as "a|b|c" texts, money shown with Currency's shortest form on both engines.
QStringList rows(Db::Connection &c, const QString &sql)
{
    QSqlQuery q(c.db());
    if (!q.exec(sql))
        qWarning() << sql << q.lastError().text();
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            // The null test has to come before the type test: a null value still carries its
            // column's type, so a null Double would print as 0 and look like a stored zero.
            // Doubles go through QString::number, which drops trailing zeros (30.0000 reads "30")
            // and keeps up to six significant digits.
            if (v.isNull())
                cells << QStringLiteral("null");
            else if (v.typeId() == QMetaType::Double)
                cells << QString::number(v.toDouble());
            else
                cells << v.toString();
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Runs the statement and tells whether the engine rejected it. Nothing is logged, since rejection
// is often the expected outcome. Tests also use !refused(...) to carry out their setup statements,
// so a call here does change the database when the statement is valid.
bool refused(Db::Connection &c, const QString &sql)
{
    QSqlQuery q(c.db());
    return !q.exec(sql);
}

// Keys and indexes of a table as the engine reports them: "PK col", "ux_name U a,b".
QStringList keysOf(Db::Connection &c, const QString &table)
{
    QStringList out;
    QSqlQuery q(c.db());
    if (isPostgres(c)) {
        // indkey holds the column numbers of an index in key order. Unnesting it with ordinality
        // and ordering by k.o keeps that order in the text, so an index on (spid, ck) reads
        // differently from one on (ck, spid).
        q.prepare(QStringLiteral(
            "select c.relname, i.indisunique, i.indisprimary, array_to_string(array("
            "  select a.attname from unnest(i.indkey) with ordinality k(n, o)"
            "  join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.n"
            "  order by k.o), ',') "
            "from pg_index i join pg_class c on c.oid = i.indexrelid "
            "where i.indrelid = ?::regclass"));
        q.addBindValue(table.toLower());
        if (!q.exec())
            qWarning() << q.lastError().text();
        while (q.next()) {
            if (q.value(2).toBool())
                out << QStringLiteral("PK ") + q.value(3).toString();
            else
                out << q.value(0).toString() + (q.value(1).toBool() ? " U " : " I ")
                           + q.value(3).toString();
        }
    } else {
        // SQLite's primary key is read from the columns rather than from the index list, because
        // an integer primary key is the rowid itself and has no index. Field 5 of table_info is
        // the column's position in the key, 0 for columns outside it. This matches the PostgreSQL
        // branch for keys of one column.
        q.exec(QStringLiteral("pragma table_info(\"%1\")").arg(table));
        while (q.next()) {
            if (q.value(5).toInt() > 0)
                out << QStringLiteral("PK ") + q.value(1).toString().toLower();
        }
        q.exec(QStringLiteral("pragma index_list(\"%1\")").arg(table));
        QList<QStringList> found;
        while (q.next()) {
            // Field 3 is the origin of the index. Those made for a primary key are left out, as
            // table_info has already reported the key and it would appear twice.
            if (q.value(3).toString() != QLatin1String("pk"))
                found << QStringList{q.value(1).toString(), q.value(2).toString()};
        }
        for (const QStringList &ix : found) {
            QSqlQuery cols(c.db());
            cols.exec(QStringLiteral("pragma index_info(\"%1\")").arg(ix.at(0)));
            QStringList names;
            while (cols.next())
                names << cols.value(2).toString().toLower();
            out << ix.at(0) + (ix.at(1) == QLatin1String("1") ? " U " : " I ")
                       + names.join(QLatin1Char(','));
        }
    }
    // The engines list indexes in their own order, so both this list and the one from expectedKeys
    // are sorted. Comparing them whole catches an index too many as well as one missing.
    out.sort();
    return out;
}

// Renders a definition in the text form of keysOf. An Identity column counts as the primary key
// even when its primaryKey flag is not set. Column names are lower-cased but index names are taken
// as written, so the spelling of an index name in the definitions matters.
QStringList expectedKeys(const TableDef &t)
{
    QStringList out;
    for (const ColumnDef &col : t.columns) {
        if (col.primaryKey || col.type == ColumnType::Identity)
            out << QStringLiteral("PK ") + col.name.toLower();
    }
    for (const IndexDef &ix : t.indexes)
        out << ix.name + (ix.unique ? " U " : " I ") + ix.columns.join(QLatin1Char(',')).toLower();
    out.sort();
    return out;
}

// The engine's type of each column of the table (lower-case names), as expectedTypeKind
// names them.
QHash<QString, QString> typesOf(Db::Connection &c, const QString &table)
{
    QHash<QString, QString> out;
    QSqlQuery q(c.db());
    if (isPostgres(c)) {
        q.prepare(QStringLiteral("select column_name, udt_name, numeric_precision, "
                                 "numeric_scale from information_schema.columns "
                                 "where table_schema = current_schema() and table_name = ?"));
        // The names in information_schema are stored text compared with regard to case, and
        // PostgreSQL folds unquoted names to lower case when a table is created, so the name has
        // to be lowered here to be found.
        q.addBindValue(table.toLower());
        q.exec();
        while (q.next()) {
            const QString udt = q.value(1).toString();
            // Precision and scale are added for numeric alone, since they are what tells a money
            // column apart: numeric with 19 and 4 becomes "numeric(19,4)". Other types keep the
            // bare udt_name, such as "int4" or "citext".
            out.insert(q.value(0).toString(),
                       udt == QLatin1String("numeric")
                           ? QStringLiteral("numeric(%1,%2)").arg(q.value(2).toInt())
                                 .arg(q.value(3).toInt())
                           : udt);
        }
        return out;
    }
    // SQLite reports the type as it was written in the create statement. Cutting at the
    // parenthesis turns "varchar(20)" into "varchar", so column lengths are not compared.
    q.exec(QStringLiteral("pragma table_info(\"%1\")").arg(table));
    while (q.next())
        out.insert(q.value(1).toString().toLower(),
                   q.value(2).toString().section(u'(', 0, 0).toLower());
    return out;
}

// The counterpart of typesOf for one column type. Identity, Integer and Flag share a storage type,
// and so do Text and DateTime, as dates are kept as text. Float and Memo have no expected type, so
// a shop column of either kind fails tablesColumnsAndKeys until one is given here.
QString expectedTypeKind(Db::Connection &c, ColumnType type)
{
    const bool pg = isPostgres(c);
    switch (type) {
    case ColumnType::Identity:
    case ColumnType::Integer:
    case ColumnType::Flag: return pg ? QStringLiteral("int4") : QStringLiteral("integer");
    case ColumnType::Money: return pg ? QStringLiteral("numeric(19,4)") : QStringLiteral("real");
    case ColumnType::Text:
    case ColumnType::DateTime: return pg ? QStringLiteral("citext") : QStringLiteral("varchar");
    case ColumnType::Image: return pg ? QStringLiteral("bytea") : QStringLiteral("blob");
    case ColumnType::Float:
    case ColumnType::Memo: break;
    }
    return QStringLiteral("unexpected");
}

// PostgreSQL reports unquoted names in lower case while SQLite keeps the spelling of the create
// statement, so names are lowered before they are compared. The list is taken by value, which
// leaves the caller's copy as it was.
QStringList lower(QStringList names)
{
    for (QString &n : names)
        n = n.toLower();
    return names;
}

void addEngines()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// ---- the generator ---------------------------------------------------------------------

QString generatorPath()
{
    // Depends on TIQ_BUILD_DIR being set to the build folder by whatever starts the tests. Without
    // it the path begins at the root of the file system.
    return qEnvironmentVariable("TIQ_BUILD_DIR") + QStringLiteral("/tools/make_default_library");
}

// Runs the generator on a target file and returns its exit code. The result is -1 when the program
// cannot be started, takes longer than two minutes or crashes. The output receives standard error
// alone, and stays untouched when the program did not start or finish in time.
int runGenerator(const QString &target, QString *output = nullptr)
{
    QProcess p;
    p.start(generatorPath(), {target});
    if (!p.waitForFinished(120000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// SHA-256 of the whole file. An unreadable file gives an empty array, which cannot equal the 32
// bytes of a real digest.
QByteArray fileHash(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Every definition and row of a library file, in a stable order.
QStringList dump(const QString &file)
{
    Db::Connection c(QStringLiteral("dump"));
    Db::Target t = Db::Target::library(file);
    // Read-only, because generatorIsDeterministic hashes the same files after dumping them and the
    // dump must not alter their bytes.
    t.readOnly = true;
    // A file that does not open gives this single entry instead of an empty list; the size check
    // in generatorIsDeterministic turns it into a failure.
    if (!c.open(t))
        return {QStringLiteral("cannot open")};
    // SQLite stores no sql text for the indexes it makes itself. Joining a null to a text gives
    // null, so without coalesce the type and name of such an index would be lost from the dump.
    QStringList out = texts(column(c, QStringLiteral(
        "select type || ' ' || name || ' ' || coalesce(sql, '') from sqlite_master "
        "order by type, name")));
    for (const QString &table : texts(column(c, QStringLiteral(
             "select name from sqlite_master where type = 'table' order by name")))) {
        // A select without an order may return rows in whatever order the engine finds handy. The
        // rowid gives a fixed one, and requires that the tables are ordinary rowid tables.
        for (const QString &r : rows(c, QStringLiteral("select * from \"%1\" order by rowid")
                                            .arg(table)))
            out << table + QStringLiteral(": ") + r;
    }
    c.close();
    return out;
}

} // namespace

// Qt Test calls initTestCase first, then the test slots in the order they are declared, then
// cleanupTestCase. The shared connections live as members for that whole time, so a test that uses
// them has to leave them as it found them.
class TestShopSchema : public QObject
{
    Q_OBJECT

public:
    TestShopSchema()
        : m_lib(QStringLiteral("schema-sqlite"))
        , m_pg(QStringLiteral("schema-postgres"))
    {
    }

private:
    // One database per engine with the system tables and the shop schema, shared by the
    // tests that only read it or undo their changes.
    Db::Connection *schemaDb(const QString &engine)
    {
        // m_pg is opened only when initTestCase finds a server. A closed connection therefore
        // means there is none, and the null result makes SCHEMA_DB skip the data row instead of
        // failing it.
        return engine == QLatin1String("postgres") ? (m_pg.isOpen() ? &m_pg : nullptr) : &m_lib;
    }

    // Made in initTestCase and released in cleanupTestCase after the connections are closed. Being
    // declared before them, it is also destroyed after them.
    std::unique_ptr<TestEnv> m_env;
    Db::Connection m_lib;
    Db::Connection m_pg;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test calls the slot with the _data suffix before the test of the same name and runs the
    // test once for each row it adds, here once per engine.
    void tablesColumnsAndKeys_data() { addEngines(); }
    void tablesColumnsAndKeys();
    void seedRows_data() { addEngines(); }
    void seedRows();
    void duplicatesRefused_data();
    void duplicatesRefused();
    void memberIdsSkipTheDisabledCardAnswer_data() { addEngines(); }
    void memberIdsSkipTheDisabledCardAnswer();
    void indexesServeTheQueries_data() { addEngines(); }
    void indexesServeTheQueries();
    void applyAddsOnlyWhatIsMissing_data() { addEngines(); }
    void applyAddsOnlyWhatIsMissing();
    void failedApplyChangesNothing_data() { addEngines(); }
    void failedApplyChangesNothing();
    void upgradeAddsColumnsAndDropsReplacedIndexes_data() { addEngines(); }
    void upgradeAddsColumnsAndDropsReplacedIndexes();
    void upgradeRefusesWhatTheDefinitionsForbid_data();
    void upgradeRefusesWhatTheDefinitionsForbid();
    void upgradeWidensTheStocktakeKey_data() { addEngines(); }
    void upgradeWidensTheStocktakeKey();
    void smallShop_data() { addEngines(); }
    void smallShop();
    // From here on the tests have no data slot: they run once, on SQLite library files.
    void sizedShop();
    void sizedShopWithEveryBillKind();

    void generatedLibrary();
    void generatorKeepsAnExistingLibrary();
    void generatorIsDeterministic();
    void generatorFailureLeavesNoFile();
};

// The cached schema database of the data row's engine as `c`, skipping without a server.
#define SCHEMA_DB(engine)                                                                   \
    Db::Connection *schemaDb_ = schemaDb(engine);                                           \
    if (!schemaDb_)                                                                         \
        QSKIP(qPrintable(TestDb::noPostgresReason()));                                      \
    Db::Connection &c = *schemaDb_

// A failure in this slot makes Qt Test pass over the test slots, so a database that could not be
// prepared shows up as one failure here instead of one in each test.
void TestShopSchema::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
    QString error = TestDb::openFreshLibrary(*m_env, m_lib, QStringLiteral("schema.tiq"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    CreateSystemTables(m_lib);
    ApplyShopSchema(m_lib);
    // Without a server m_pg stays closed and the PostgreSQL rows are skipped. A server that is
    // there but gives no fresh database is an error and fails the run, so a broken setup does not
    // pass for an absent one.
    if (TestDb::hasPostgres()) {
        error = TestDb::openFreshPostgres(m_pg);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        CreateSystemTables(m_pg);
        ApplyShopSchema(m_pg);
    }
}

void TestShopSchema::cleanupTestCase()
{
    // Both connections are closed before the environment goes, since m_lib holds a library file
    // that was opened through it.
    m_lib.close();
    m_pg.close();
    m_env.reset();
}

// Compares the real database with the definitions in both directions: the sorted table lists must
// be equal, so a table that no definition mentions fails as surely as a missing one.
void TestShopSchema::tablesColumnsAndKeys()
{
    QFETCH(QString, engine);
    SCHEMA_DB(engine);

    QStringList expectedTables;
    for (const TableDef &t : ShopTableDefs())
        expectedTables << t.name.toLower();
    for (const TableDef &t : SystemTableDefs())
        expectedTables << t.name.toLower();
    expectedTables.sort();
    QStringList tables = lower(DatabaseTableNames(c));
    // SQLite creates sqlite_sequence by itself for autoincrement columns. It belongs to no
    // definition, and PostgreSQL has no such table, so removing it there changes nothing.
    tables.removeAll(QStringLiteral("sqlite_sequence"));
    tables.sort();
    QCOMPARE(tables, expectedTables);

    for (const TableDef &t : ShopTableDefs()) {
        // Not sorted, unlike the table names: the columns must also stand in the order of the
        // definition.
        QCOMPARE(lower(SystemTablesSql::columnsOf(c, t.name)), lower(t.columnNames()));
        QCOMPARE(keysOf(c, t.name), expectedKeys(t));
        const QHash<QString, QString> types = typesOf(c, t.name);
        for (const ColumnDef &col : t.columns) {
            // A column missing from the map would give an empty type, but the comparison of names
            // above has already ruled that out. Types are checked one by one so that a failure
            // names the column.
            const QString type = types.value(col.name.toLower());
            QVERIFY2(type == expectedTypeKind(c, col.type),
                     qPrintable(t.name + QLatin1Char('.') + col.name + " is " + type));
        }
    }
}

void TestShopSchema::seedRows()
{
    QFETCH(QString, engine);
    SCHEMA_DB(engine);

    // The catalogue: seven directories each followed by its functions, codes in that order.
    QStringList expected;
    int n = 0;
    // Each call moves n on before formatting it, padded to five digits: the first gives "A00001"
    // and leaves n at 1. That is why n can serve as the expected dispID straight after a call.
    auto code = [&n]() { return QStringLiteral("A%1").arg(++n, 5, 10, QLatin1Char('0')); };
    for (const ShopFunctionGroup &g : ShopFunctionGroups()) {
        const QString dir = code();
        // The flag belongs to the group, and both the directory row and the rows of its functions
        // are expected to carry it.
        const QString share = g.shared ? QStringLiteral("1") : QStringLiteral("0");
        expected << QStringList{QStringLiteral("0"), dir, g.title, "", "", "admin", "admin",
                                share, QString::number(n)}.join(u'|');
        // Relies on a braced list being evaluated from left to right: code() raises n before
        // QString::number(n) reads it. In the first group the directory is A00001 with dispID 1,
        // and its first function has parent A00001, code A00002 and dispID 2. Arguments of an
        // ordinary function call would have no such guaranteed order.
        for (const QString &f : g.functions)
            expected << QStringList{dir, code(), f, ShopFunctionTable(f), "3", "admin", "admin",
                                    share, QString::number(n)}.join(u'|');
    }
    // Seven directories and 32 functions; generatedLibrary counts the same 32 by their Flag of
    // '3'.
    QCOMPARE(n, 39);
    QCOMPARE(rows(c, "select parent, child, AppTitle, FirstTable, Flag, Owner, CreatePerson, "
                     "ShareFlag, dispID from usys_system order by child"),
             expected);
    // The list above takes ShareFlag from the same groups the rows were seeded from, so it would
    // agree with a flag changed by mistake. Spelling out the titles here fixes which functions are
    // not shared.
    QCOMPARE(rows(c, "select AppTitle from usys_system where Flag = '3' and ShareFlag = 0 "
                     "order by dispID"),
             (QStringList{"系统设置", "报表设计", "进销存备份", "备份恢复", "进销存初始化"}));
    QCOMPARE(rows(c, "select uid from usys_users"), QStringList{"admin"});

    // Six bars mean one row with seven empty texts. Nulls would read "null", so this also checks
    // that the seeded row holds empty values and not missing ones.
    QCOMPARE(rows(c, "select gsmc, gsjc, lxdh, lxdz, fax, email, homepage from gsxx"),
             QStringList{"||||||"});
    QCOMPARE(rows(c, "select fkfs from fkfs"), QStringList{"现金"});
    QCOMPARE(rows(c, "select jfyn, jf, dbjf, jfbs, startdate, enddate from hyjf"),
             QStringList{"0|1|0|1|null|null"});
    QCOMPARE(rows(c, "select ckmc, mrck from ckxx"), QStringList{"主仓库|1"});
    QCOMPARE(rows(c, "select khmc, lwje, mrkh from khxx"), QStringList{"散客|0|1"});

    const QStringList regions = rows(c, "select BM, DQ, JG from sfz order by BM");
    QCOMPARE(regions.size(), 34);
    QCOMPARE(regions.first(), QStringLiteral("110000|北京市|北京市"));
    QCOMPARE(regions.last(), QStringLiteral("820000|澳门特别行政区|澳门特别行政区"));
    QVERIFY(regions.contains(QStringLiteral("650000|新疆维吾尔自治区|新疆维吾尔自治区")));

    // Everything else starts empty: no goods, partners, employees, tips or bills.
    const QSet<QString> seeded = {"gsxx", "fkfs", "hyjf", "ckxx", "khxx", "sfz"};
    // The set compares names with regard to case, so its entries have to be spelled as in the
    // definitions. A newly seeded table must be added to it.
    for (const TableDef &t : ShopTableDefs()) {
        if (!seeded.contains(t.name))
            QVERIFY2(scalar(c, "select count(*) from " + t.name).toInt() == 0,
                     qPrintable(t.name));
    }
    QCOMPARE(scalar(c, "select count(*) from usys_everyday").toInt(), 0);
}

// Pairs of inserts with the expected outcome of the second one. The accepted pairs matter as much
// as the refused ones: they show that a key is not too narrow, for instance that an item may have
// stock in two warehouses.
void TestShopSchema::duplicatesRefused_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("refusedSecond");
    struct Case {
        const char *name;
        const char *first;
        const char *second;
        bool refused;
    };
    // Some pairs differ in case alone, such as 'A01' and 'a01' or 'K1' and 'k1'. Text keys compare
    // without case on both engines, so these count as duplicates. In the last pair the id of the
    // bill is left out, which makes both inserts fail, not just the second.
    const Case cases[] = {
        {"stock row per item and warehouse", "insert into kc (spid, ck, sl) values ('A01', 1, 1)",
         "insert into kc (spid, ck, sl) values ('a01', 1, 2)", true},
        {"stock of the item in another warehouse",
         "insert into kc (spid, ck, sl) values ('A01', 1, 1)",
         "insert into kc (spid, ck, sl) values ('A01', 2, 1)", false},
        {"sale number", "insert into lsxsd (id, kh) values ('XS250101010001', 1)",
         "insert into lsxsd (id, kh) values ('XS250101010001', 2)", true},
        {"goods code without regard to case", "insert into spxx (id) values ('AB1')",
         "insert into spxx (id) values ('ab1')", true},
        {"purchase line per item", "insert into jhsp (jhid, spid, sl) values ('CJ1', 'A01', 1)",
         "insert into jhsp (jhid, spid, sl) values ('CJ1', 'A01', 2)", true},
        {"stock-take line per item and warehouse",
         "insert into kcpdmx (pdid, spid, ckid) values ('PD1', 'A01', 1)",
         "insert into kcpdmx (pdid, spid, ckid) values ('PD1', 'A01', 1)", true},
        {"stock-take line of the item in another warehouse",
         "insert into kcpdmx (pdid, spid, ckid) values ('PD1', 'A01', 1)",
         "insert into kcpdmx (pdid, spid, ckid) values ('PD1', 'A01', 2)", false},
        {"point-of-sale return holds an item twice",
         "insert into xsthsp (xsid, spid, sl) values ('XT1', 'A01', 1)",
         "insert into xsthsp (xsid, spid, sl) values ('XT1', 'A01', 1)", false},
        {"sale lines hold an item twice",
         "insert into lsxssp (xsid, spid, sl) values ('XS1', 'A01', 1)",
         "insert into lsxssp (xsid, spid, sl) values ('XS1', 'A01', 1)", false},
        {"member card number", "insert into hygl (hykh, hyxm) values ('K1', 'a')",
         "insert into hygl (hykh, hyxm) values ('k1', 'b')", true},
        {"card class name", "insert into hykxx (hylb) values ('金卡')",
         "insert into hykxx (hylb) values ('金卡')", true},
        {"region code", "insert into sfz (BM, DQ) values ('999999', 'x')",
         "insert into sfz (BM, DQ) values ('999999', 'y')", true},
        {"bill key is never null", "insert into jhd (ghs) values (1)",
         "insert into jhd (ghs) values (2)", true},
    };
    for (const char *engine : {"sqlite", "postgres"}) {
        for (const Case &k : cases) {
            // The statements contain Chinese text, hence fromUtf8. The row names are formatted
            // from both parts, as in "sqlite: sale number", which keeps them distinct between the
            // engines.
            QTest::addRow("%s: %s", engine, k.name)
                << QString::fromLatin1(engine) << QString::fromUtf8(k.first)
                << QString::fromUtf8(k.second) << k.refused;
        }
    }
}

void TestShopSchema::duplicatesRefused()
{
    QFETCH(QString, engine);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, refusedSecond);
    SCHEMA_DB(engine);
    QVERIFY(c.beginTransaction());
    // This pair is the exception among the cases: its first insert already lacks the key, so that
    // one must be refused too. It is recognised by the start of the statement, which therefore has
    // to match the text in the data.
    const bool nullKey = first.startsWith(QLatin1String("insert into jhd (ghs)"));
    const bool firstRefused = refused(c, first);
    const bool secondRefused = refused(c, second);
    // The outcomes are kept in variables and compared after the rollback. A failing QCOMPARE
    // leaves the function at once, and doing so earlier would leave a transaction open on the
    // connection that later rows share. The rollback also ends the state in which PostgreSQL
    // rejects further statements after an error.
    QVERIFY(c.rollbackTransaction());
    QCOMPARE(firstRefused, nullKey);
    QCOMPARE(secondRefused, refusedSecond);
}

// Needs a fresh database, not the shared one: duplicatesRefused inserts members there, and a
// PostgreSQL sequence does not go back when the transaction is rolled back, so the first id would
// no longer be the starting value.
void TestShopSchema::memberIdsSkipTheDisabledCardAnswer()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    Db::Connection &c = Db::shared();
    ApplyShopSchema(c);
    for (int i = 0; i < 3; ++i)
        QVERIFY(!refused(c, QStringLiteral("insert into hygl (hykh, hyxm) values ('C%1', 'x')")
                                .arg(i)));
    // Numbering starts at 10000 instead of 1 and goes on without gaps, on both engines.
    QCOMPARE(texts(column(c, "select id from hygl order by id")),
             (QStringList{"10000", "10001", "10002"}));
}

// Applies the schema to a database that already holds part of it. What exists must keep its
// columns, rows and codes; what is absent is added around it, and a repeated run must change
// nothing.
void TestShopSchema::applyAddsOnlyWhatIsMissing()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    Db::Connection &c = Db::shared();
    CreateSystemTables(c);
    // An older shop: goods with fewer columns and a row, a unit list with its own entries,
    // one shop function already in the catalogue.
    QVERIFY(!refused(c, "create table spxx (id varchar(20), spmc varchar(50), lbid integer)"));
    QVERIFY(!refused(c, "insert into spxx (id, spmc, lbid) values ('A', 'a', 1)"));
    // A second item with the same code, which the key in the definitions would not allow. The
    // apply has to cope with such data: both rows are expected to survive, and the plain index on
    // lbid is still added.
    QVERIFY(!refused(c, "insert into spxx (id, spmc, lbid) values ('A', 'dup', 1)"));
    QVERIFY(!refused(c, "create table fkfs (fkfs varchar(20))"));
    QVERIFY(!refused(c, "insert into fkfs (fkfs) values ('支票')"));
    // A00007 goes in before A00006 on purpose of the check below: new codes must follow the
    // greatest one, giving A00008. Counting the two rows would give A00003, and continuing from
    // the row added last would give A00007, which is taken.
    QVERIFY(!refused(c, "insert into usys_system (parent, child, AppTitle, Flag, dispID) "
                        "values ('0', 'A00007', '采购查询', '3', 3)"));
    QVERIFY(!refused(c, "insert into usys_system (parent, child, AppTitle, Flag, dispID) "
                        "values ('0', 'A00006', '会员管理', '3', 4)"));

    ApplyShopSchema(c);
    QCOMPARE(lower(SystemTablesSql::columnsOf(c, "spxx")),
             (QStringList{"id", "spmc", "lbid"}));
    QCOMPARE(rows(c, "select id, spmc from spxx order by spmc"), (QStringList{"A|a", "A|dup"}));
    QVERIFY(keysOf(c, "spxx").contains("ix_spxx_lbid I lbid"));
    // The table was there with an entry of its own, so the default entry that seedRows expects is
    // not added to it.
    QCOMPARE(rows(c, "select fkfs from fkfs"), QStringList{"支票"});
    QCOMPARE(scalar(c, "select count(*) from kc").toInt(), 0);   // created, with its keys
    QCOMPARE(keysOf(c, "kc"), expectedKeys(ShopTableDef("kc")));
    // The function that was there keeps its row; the others follow the greatest code.
    QCOMPARE(scalar(c, "select count(*) from usys_system").toInt(), 39);
    QCOMPARE(rows(c, "select child from usys_system where AppTitle = '采购查询'"),
             QStringList{"A00007"});
    QCOMPARE(rows(c, "select child from usys_system where AppTitle = '进货管理'"),
             QStringList{"A00008"});
    // An older function row gets the table it keeps its records in.
    QCOMPARE(rows(c, "select FirstTable from usys_system where AppTitle = '会员管理'"),
             QStringList{"hygl"});

    // A second run finds nothing to add.
    const QStringList before = rows(c, "select child, AppTitle from usys_system order by child");
    ApplyShopSchema(c);
    QCOMPARE(rows(c, "select child, AppTitle from usys_system order by child"), before);
    // Tables that the first run created and filled are now existing ones, so their seed rows must
    // not be added a second time.
    QCOMPARE(rows(c, "select count(*) from ckxx"), QStringList{"1"});
    QCOMPARE(rows(c, "select count(*) from sfz"), QStringList{"34"});
}

// An apply that fails part of the way must leave the database as it was, with the tables, the seed
// rows and the catalogue entries taken back together.
void TestShopSchema::failedApplyChangesNothing()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    Db::Connection &c = Db::shared();
    CreateSystemTables(c);
    // A view by the name of a shop table: not a table, so creating the table fails late.
    QVERIFY(!refused(c, "create view nj as select 1 as x"));
    try {
        ApplyShopSchema(c);
        QFAIL("no error raised");
    } catch (const SchemaError &e) {
        // The error has to name the table in question, so that its reader can tell which of the
        // many definitions failed.
        QVERIFY2(e.message().contains(QLatin1String("nj")), qPrintable(e.message()));
    }
    // Create table takes part in transactions on both engines, so a rollback also removes the
    // tables made before the failure. An empty usys_system shows that no catalogue rows were left
    // behind either.
    const QStringList tables = lower(DatabaseTableNames(c));
    QVERIFY(!tables.contains("spxx"));
    QVERIFY(!tables.contains("sfz"));
    QCOMPARE(scalar(c, "select count(*) from usys_system").toInt(), 0);
    // A transaction left open by the error path would swallow whatever the caller does next on
    // this connection.
    QVERIFY(!c.inTransaction());
}

// Covers the explicit list of changes given to ApplyShopSchema, which can add a column to an
// existing table or drop an index that the definitions no longer have.
void TestShopSchema::upgradeAddsColumnsAndDropsReplacedIndexes()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    Db::Connection &c = Db::shared();
    CreateSystemTables(c);
    // An older journal: fewer columns, a row, and a goods index a later one replaced.
    QVERIFY(!refused(c, "create table tempxsph (bz varchar(10), djh varchar(20), "
                        "kdrq varchar(19), spid varchar(20), sl integer, zje numeric(19,4))"));
    QVERIFY(!refused(c, "insert into tempxsph (bz, djh, kdrq, spid, sl, zje) "
                        "values ('cj', 'CJ1', '2025-01-01', 'A', 3, 30)"));
    QVERIFY(!refused(c, "create index ix_tempxsph_spid on tempxsph (spid)"));
    QVERIFY(!refused(c, "create index ix_tempxsph_own on tempxsph (djh)"));
    // A change holds the table, the column to add and the index to drop, with one of the last two
    // left empty. The type of a new column is not given, as it comes from the table's definition.
    const QList<ShopSchemaChange> changes = {
        {"tempxsph", "dqkc", ""},
        {"tempxsph", "", "ix_tempxsph_spid"},
        {"tempxsph", "lr", ""},
        // Not there: nothing to drop.
        {"tempxsph", "", "ix_tempxsph_gone"},
        // A table the database lacks is made whole; its change has nothing left to do.
        {"kc", "xssl", ""},
    };

    ApplyShopSchema(c, changes);
    // New columns are appended in the order of the list, so they follow zje here whatever their
    // place in the definition is.
    QCOMPARE(lower(SystemTablesSql::columnsOf(c, "tempxsph")),
             (QStringList{"bz", "djh", "kdrq", "spid", "sl", "zje", "dqkc", "lr"}));
    QCOMPARE(typesOf(c, "tempxsph").value("dqkc"), expectedTypeKind(c, ColumnType::Integer));
    QCOMPARE(typesOf(c, "tempxsph").value("lr"), expectedTypeKind(c, ColumnType::Money));
    // The row keeps its values; the new columns are empty.
    QCOMPARE(rows(c, "select djh, sl, dqkc, lr from tempxsph"),
             QStringList{"CJ1|3|null|null"});
    const QStringList keys = keysOf(c, "tempxsph");
    QVERIFY2(!keys.contains("ix_tempxsph_spid I spid"), qPrintable(keys.join(", ")));
    QVERIFY(keys.contains("ix_tempxsph_spid_kdrq I spid,kdrq"));
    // An index the shop made itself and no change names stays.
    QVERIFY(keys.contains("ix_tempxsph_own I djh"));
    QCOMPARE(keysOf(c, "kc"), expectedKeys(ShopTableDef("kc")));

    // A second run finds nothing to change.
    ApplyShopSchema(c, changes);
    // On this run dqkc and lr exist and ix_tempxsph_spid is gone, so each change finds its work
    // done. The same list can thus be applied to a database again without harm.
    QCOMPARE(keysOf(c, "tempxsph"), keys);
    QCOMPARE(lower(SystemTablesSql::columnsOf(c, "tempxsph")).size(), 8);
    QVERIFY(!c.inTransaction());
}

// A library made when a stock-take held one line per goods item: after the upgrade an item
// counts in two warehouses, and still once per warehouse.
void TestShopSchema::upgradeWidensTheStocktakeKey()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    Db::Connection &c = Db::shared();
    CreateSystemTables(c);
    QVERIFY(!refused(c, "create table kcpdmx (pdid varchar(20), spid varchar(20), ckid integer,"
                        " oldsum integer, pdsum integer)"));
    // The narrower key of the older library: with one line per stock-take and item, a second
    // warehouse counts as a duplicate, as the refused insert below confirms before the upgrade.
    QVERIFY(!refused(c, "create unique index ux_kcpdmx_pdid_spid on kcpdmx (pdid, spid)"));
    QVERIFY(!refused(c, "insert into kcpdmx (pdid, spid, ckid) values ('PD1', 'A01', 1)"));
    QVERIFY(refused(c, "insert into kcpdmx (pdid, spid, ckid) values ('PD1', 'A01', 2)"));
    // Adding the wider index would not be enough. While the old one on (pdid, spid) exists, the
    // line for warehouse 2 is still refused, so the insert that follows proves that it was
    // dropped.
    ApplyShopSchema(c);
    QVERIFY(!refused(c, "insert into kcpdmx (pdid, spid, ckid) values ('PD1', 'A01', 2)"));
    QVERIFY(refused(c, "insert into kcpdmx (pdid, spid, ckid) values ('PD1', 'A01', 2)"));
    const QStringList keys = keysOf(c, "kcpdmx");
    QVERIFY2(keys.contains("ux_kcpdmx_pdid_spid_ckid U pdid,spid,ckid"), qPrintable(keys.join(", ")));
    ApplyShopSchema(c);
    QCOMPARE(keysOf(c, "kcpdmx"), keys);
    QVERIFY(!c.inTransaction());
}

// Changes that contradict the definitions, each with a piece of text the error must contain. For
// the key and identity columns this is the Chinese for "must not be empty".
void TestShopSchema::upgradeRefusesWhatTheDefinitionsForbid_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("message");
    for (const char *engine : {"sqlite", "postgres"}) {
        const QString e = QString::fromLatin1(engine);
        QTest::addRow("%s unknown table", engine) << e << "nosuch" << "x" << "" << "nosuch";
        QTest::addRow("%s unknown column", engine) << e << "spxx" << "nosuch" << "" << "nosuch";
        QTest::addRow("%s key column", engine) << e << "spxx" << "id" << "" << "不能为空";
        QTest::addRow("%s identity column", engine) << e << "ckxx" << "id" << "" << "不能为空";
        // The index is given in capitals while the expected message has it in lower case, so the
        // check must find a defined index without regard to case.
        QTest::addRow("%s index still defined", engine)
            << e << "spxx" << "" << "IX_SPXX_LBID" << "ix_spxx_lbid";
    }
}

void TestShopSchema::upgradeRefusesWhatTheDefinitionsForbid()
{
    QFETCH(QString, engine);
    QFETCH(QString, table);
    // Inside this test the name hides the helper function column(), so queries go through rows()
    // or other helpers.
    QFETCH(QString, column);
    QFETCH(QString, index);
    QFETCH(QString, message);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    Db::Connection &c = Db::shared();
    CreateSystemTables(c);
    QVERIFY(!refused(c, "create table spxx (id varchar(20), spmc varchar(50), lbid integer)"));
    // The index must really exist, otherwise a request to drop it could pass as having nothing to
    // do and the final check that it is still there would mean nothing.
    QVERIFY(!refused(c, "create index ix_spxx_lbid on spxx (lbid)"));
    // A valid change before the refused one is not applied either.
    const QList<ShopSchemaChange> changes = {{"spxx", "jm", ""}, {table, column, index}};
    try {
        ApplyShopSchema(c, changes);
        QFAIL("no error raised");
    } catch (const SchemaError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // The three original columns alone: jm, which the first change would have added, is absent.
    // The later check for kc shows that no missing table was created either.
    QCOMPARE(lower(SystemTablesSql::columnsOf(c, "spxx")),
             (QStringList{"id", "spmc", "lbid"}));
    QVERIFY(keysOf(c, "spxx").contains("ix_spxx_lbid I lbid"));
    QVERIFY(!lower(DatabaseTableNames(c)).contains("kc"));
}

// What the windows select by: each must be served by an index.
QStringList selectingQueries()
{
    QStringList queries;
    // The next number of each prefix: SQLite's LIKE prefix over a NOCASE index, PostgreSQL's
    // range (citext LIKE cannot use a b-tree).
    const QStringList numbered = {"jhd id CJ", "thd id CT", "lsxsd id XS", "xsthd id XT",
                                  "ghsfk id GF", "khfk id KF", "bsd id BS", "byd id BY",
                                  "kcpdnew id PD", "xsthsp xsid XT", "dbsp dbid DB"};
    // These entries are not SQL. "jhd id CJ" becomes "NUMBER jhd id CJ", which
    // indexesServeTheQueries expands into the form that suits the engine.
    for (const QString &n : numbered) {
        const QStringList p = n.split(u' ');
        queries << QStringLiteral("NUMBER %1 %2 %3").arg(p.at(0), p.at(1), p.at(2));
    }
    // A bill's lines and journal rows.
    for (const char *line : {"jhsp jhid", "thsp thid", "lsxssp xsid", "shsp djh",
                             "xsthsp xsid", "bssp bsid", "bysp byid", "dbsp dbid",
                             "kcpdmx pdid", "tempkc xsid", "tempxsph djh", "xjyh did",
                             "jhspmx jhid", "lsxsspmx xsid", "ghsfk jhid", "khfk xsid"}) {
        const QStringList p = QString::fromLatin1(line).split(u' ');
        // The queries are not run for their rows, just explained, so the bill number need not
        // exist nor carry the prefix that suits the table.
        queries << QStringLiteral("select * from %1 where %2 = 'CJ250101010001'")
                       .arg(p.at(0), p.at(1));
    }
    // Each header's, payment's and journal's period.
    for (const char *period : {"jhd jhrq", "thd thrq", "lsxsd xsrq", "xsthd xsrq", "bsd bsrq",
                               "byd byrq", "ghsfk fkrq", "khfk fkrq", "kcpdnew pddate",
                               "shdj rq", "xjyh rq", "tempspbd rq", "hyxf rq",
                               "tempxsph kdrq"}) {
        const QStringList p = QString::fromLatin1(period).split(u' ');
        // Dates are stored as text and compared as text. "2025-01-31 10:00:00" sorts after
        // "2025-01-31", so the upper end needs its time for the last day to be included.
        queries << QStringLiteral("select * from %1 where %2 between '2025-01-01' and "
                                  "'2025-01-31 23:59:59'").arg(p.at(0), p.at(1));
    }
    // kc is searched by spid with ck, by spid alone and by ck alone. A b-tree is searched from its
    // leading column, so an index on the pair does not serve both single conditions and a further
    // one is needed.
    queries << "select * from tempxsph where spid = 'A01' and kdrq between '2025-01-01' "
               "and '2025-01-31 23:59:59'"
            << "select sum(sl) from tempxsph where bz = 'xs' and kdrq between '2025-01-01' "
               "and '2025-01-31'"
            << "select sl, cbj from kc where spid = 'A01' and ck = 1"
            << "select sum(sl) from kc where spid = 'A01'"
            // The in-use tests of the master-data windows.
            << "select ck from kc where ck = 1" << "select * from jhd where ghs = 1"
            << "select * from shdj where dx = 1" << "select * from lsxsd where kh = 1"
            << "select * from jhd where jbr = 1" << "select * from shdj where jbr = 1"
            << "select * from lsxsd where jbr = 1" << "select * from tkc where spid = 'A01'"
            << "select * from khfk where kh = 1" << "select * from ghsfk where ghs = 1"
            << "select * from spxx where lbid = 1" << "select * from lb where parentid = 0"
            << "select * from tempkc where xsid = 'XS1' and spid = 'A01'"
            << "select * from hygl where hykh = '8000001'"
            << "select * from hyxf where hykh = '8000001'";
    return queries;
}

// Asks the engine for the plan of each query and fails when it would read a whole table. A window
// that selects by a new column should get its query added to selectingQueries.
void TestShopSchema::indexesServeTheQueries()
{
    QFETCH(QString, engine);
    SCHEMA_DB(engine);
    const bool pg = isPostgres(c);
    // Empty tables: forbid sequential scans, so that any usable index shows in the plan.
    if (pg)
        QVERIFY(!refused(c, "set enable_seqscan = off"));
    // Failures are gathered instead of stopping at the first: one run then lists each query
    // without an index together with its plan, and the setting changed above is still reset.
    QStringList unserved;
    for (QString sql : selectingQueries()) {
        if (sql.startsWith(QLatin1String("NUMBER "))) {
            const QStringList p = sql.split(u' ');
            const QString table = p.at(1), col = p.at(2);
            const QString prefix = p.at(3) + QStringLiteral("250101");
            // For "NUMBER jhd id CJ" the prefix is CJ250101. PostgreSQL gets the half-open range
            // from 'CJ250101' up to but excluding 'CJ250102', which holds the numbers of that day
            // such as CJ250101010001. SQLite gets like 'CJ250101%'; the percent sign after the %3
            // marker is no marker itself and stays as the wildcard.
            sql = pg ? QStringLiteral("select max(%1) from %2 where %1 >= '%3' and %1 < '%4'")
                           .arg(col, table, prefix, p.at(3) + QStringLiteral("250102"))
                     : QStringLiteral("select max(%1) from %2 where %1 like '%3%'")
                           .arg(col, table, prefix);
        }
        QString plan;
        bool served = false;
        if (pg) {
            plan = texts(column(c, QStringLiteral("explain ") + sql)).join(u'\n');
            // Turning enable_seqscan off makes sequential scans very costly to the planner but
            // does not remove them, so a query without a usable index still shows "Seq Scan".
            // "Index" matches plain, index-only and bitmap index scans.
            served = plan.contains(QLatin1String("Index")) && !plan.contains("Seq Scan");
        } else {
            QSqlQuery q(c.db());
            if (q.exec(QStringLiteral("explain query plan ") + sql)) {
                while (q.next())
                    plan += q.value(3).toString() + QLatin1Char('\n');
            }
            // SQLite writes SEARCH when it seeks into an index and SCAN when it walks through a
            // whole table or a whole index. Ruling out SCAN therefore also rejects a plan that
            // merely reads a covering index from end to end. A query that fails leaves the plan
            // empty and counts as unserved.
            served = plan.contains(QLatin1String("SEARCH")) && !plan.contains("SCAN");
        }
        if (!served)
            unserved << sql + QStringLiteral(" -> ") + plan.trimmed();
    }
    // The setting belongs to the session, and this connection is shared with other tests. It is
    // put back before the final check, which leaves the function when it fails.
    if (pg)
        QVERIFY(!refused(c, "reset enable_seqscan"));
    QVERIFY2(unserved.isEmpty(), qPrintable(unserved.join(u'\n')));
}

// Checks the small sample shop that other tests build on, then books a purchase by hand to see
// that lines, header and stock fit together through their keys.
void TestShopSchema::smallShop()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_SHOP(env, engine);
    Db::Connection &c = Db::shared();
    QCOMPARE(rows(c, "select id, ckmc, mrck from ckxx order by id"),
             (QStringList{"1|主仓库|1", "2|分店仓库|0"}));
    // Ties the constant in the test support to the id the engine really assigned to this member.
    QCOMPARE(scalar(c, "select id from hygl where hykh = '8000001'").toInt(), TestShop::Member);
    QCOMPARE(rows(c, "select id from khxx where mrkh = 1"), QStringList{"1"});
    // The total stock is the sum of the warehouses' stock.
    QCOMPARE(rows(c, "select s.id, s.kc, sum(k.sl) from spxx s join kc k on k.spid = s.id "
                     "group by s.id, s.kc order by s.id"),
             (QStringList{"0101001|10|10", "0201001|5|5"}));

    // A purchase of the necklace: its line, header and first stock row.
    QVERIFY(!refused(c, "insert into jhsp (jhid, spid, dj, sl, zje) "
                        "values ('CJ250301010001', '0301001', 80, 2, 160)"));
    // The header comes after its line, so a line must be accepted before its bill exists. The
    // amounts agree: 2 pieces at 80 make 160, paid in full.
    QVERIFY(!refused(c, "insert into jhd (id, ghs, jhrq, ck, jbr, czy, yfje, sfje, yhje) values "
                        "('CJ250301010001', 1, '2025-03-01', 2, 1, 'admin', 160, 160, 0)"));
    QVERIFY(!refused(c, "insert into kc (spid, ck, sl, cbj) values ('0301001', 2, 2, 80)"));
    // Item and warehouse together are unique in kc. A later purchase into the same warehouse
    // therefore has to update the row, as a second insert is refused.
    QVERIFY(refused(c, "insert into kc (spid, ck, sl, cbj) values ('0301001', 2, 1, 80)"));
    // The line does not know its warehouse; that comes from ck in the header. The join has to use
    // both spid and ck, or the item would match its stock in other warehouses too.
    QCOMPARE(rows(c, "select j.spid, k.sl, k.cbj from jhsp j join jhd h on h.id = j.jhid "
                     "join kc k on k.spid = j.spid and k.ck = h.ck"),
             QStringList{"0301001|2|80"});
}

void TestShopSchema::sizedShop()
{
    TestEnv env;
    // Thirty goods and 95 sale lines, as the counts below confirm. The generated goods have codes
    // starting with G, which keeps them apart from goods with numeric codes.
    const QString error = TestShop::openLibrary(env, Db::shared(), {30, 95});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    Db::Connection &c = Db::shared();
    QCOMPARE(scalar(c, "select count(*) from spxx where id like 'G%'").toInt(), 30);
    QCOMPARE(scalar(c, "select count(*) from lsxssp").toInt(), 95);
    QCOMPARE(scalar(c, "select count(*) from lsxsd").toInt(), 10);
    QCOMPARE(scalar(c, "select count(*) from tempxsph where bz = 'xs'").toInt(), 95);
    // Bookkeeping holds: stock and sold quantities add up, and each bill's due is its lines.
    QCOMPARE(scalar(c, "select count(*) from spxx s where s.id like 'G%' and s.kc <> "
                       "(select sum(sl) from kc where spid = s.id)").toInt(), 0);
    // Two independent records of the same sales: the running total kept with the stock and the
    // lines of the bills.
    QCOMPARE(scalar(c, "select sum(xssl) from kc").toInt(),
             scalar(c, "select sum(sl) from lsxssp").toInt());
    // Money is a floating-point number on SQLite, so a sum of lines can differ from the stored
    // total in its last digits. The tolerance allows for that and still catches a difference of
    // 0.0001, the smallest step of numeric(19,4).
    QCOMPARE(scalar(c, "select count(*) from lsxsd h where abs(h.yfje - "
                       "(select sum(zje) from lsxssp where xsid = h.id)) > 0.00001").toInt(), 0);
    QCOMPARE(scalar(c, "select count(*) from lsxssp where tid <> id").toInt(), 0);
}

void TestShopSchema::sizedShopWithEveryBillKind()
{
    TestEnv env;
    TestShop::Size size;
    // With two warehouses and 1000 pieces in each, forty goods open with 40 x 2000 = 80000 pieces.
    // That is the fixed part of the stock sum below, to which the journal's movements are added.
    size.goods = 40;
    size.salesLines = 95;
    // Forty-five lines make five purchases. Two of them are on credit and bring no cash row of
    // their own, which is the 5 - 2 in the cash check at the end.
    size.purchaseLines = 45;
    size.purchaseReturnLines = 7;
    size.salesReturnLines = 5;
    size.payments = 3;
    size.receipts = 4;
    size.members = 6;
    const QString error = TestShop::openLibrary(env, Db::shared(), size);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    Db::Connection &c = Db::shared();
    const auto count = [&](const char *sql) { return scalar(c, sql).toInt(); };
    QCOMPARE(count("select count(*) from jhsp"), 45);
    QCOMPARE(count("select count(*) from thsp"), 7);
    QCOMPARE(count("select count(*) from xsthsp"), 5);
    QCOMPARE(count("select count(*) from ghsfk"), 3);
    QCOMPARE(count("select count(*) from khfk"), 4);
    // Generated members have card numbers starting with 81, so the member with card 8000001 is not
    // counted.
    QCOMPARE(count("select count(*) from hygl where hykh like '81%'"), 6);
    // Stock is the opening 1000 per warehouse moved by every journal row: purchases in,
    // purchase returns out (negative rows), sales out, till returns in (negative rows).
    QCOMPARE(count("select sum(sl) from kc where spid like 'G%'"),
             2000 * 40 + count("select sum(case when bz in ('cj', 'ct') then sl else -sl end) "
                               "from tempxsph where spid like 'G%'"));
    QCOMPARE(count("select count(*) from spxx s where s.id like 'G%' and s.kc <> "
                   "(select sum(sl) from kc where spid = s.id)"), 0);
    QCOMPARE(count("select sum(xssl) from kc"), count("select sum(sl) from lsxssp"));
    // The two tables keep returns with opposite signs. tempspbd holds them as positive amounts to
    // subtract, while the journal rows are already negative: 10 bought and 2 returned give 10 - 2
    // on one side and 10 + (-2) on the other.
    QCOMPARE(count("select sum(cg) - sum(ct) - sum(xt) from tempspbd"),
             count("select sum(sl) from tempxsph where bz in ('cj', 'ct', 'xt') "
                   "and spid like 'G%'"));
    // Each header's due is its lines (returns negative).
    for (const char *sql : {
             "select count(*) from jhd h where abs(h.yfje - "
             "(select sum(zje) from jhsp where jhid = h.id)) > 0.00001",
             "select count(*) from thd h where abs(h.yfje + "
             "(select sum(zje) from thsp where thid = h.id)) > 0.00001",
             "select count(*) from xsthd h where abs(h.yfje + "
             "(select sum(zje) from xsthsp where xsid = h.id)) > 0.00001",
             "select count(*) from lsxsd h where abs(h.yfje - "
             "(select sum(zje) from lsxssp where xsid = h.id)) > 0.00001"})
        QVERIFY2(count(sql) == 0, sql);
    // Two purchases on credit, both settled by a payment; the third is paid on account.
    QCOMPARE(count("select count(*) from ghsfk where jhid <> '' and je = "
                   "(select yfje from jhd where id = ghsfk.jhid and sfje = yfje)"), 2);
    // Settling a credit purchase raises its sfje to yfje, so after the payments nothing is left
    // open on the bills. Money paid on account does not enter this sum but the supplier's balance,
    // checked next.
    const double owedToSuppliers =
        scalar(c, "select sum(yfje - sfje) from jhd").toDouble();
    QCOMPARE(owedToSuppliers, 0.0);
    QCOMPARE(scalar(c, "select sum(lwje) from ghsxx").toDouble(),
             scalar(c, "select sum(fkje) from ghsfk where jhid = ''").toDouble());
    // One credit sale to the customer, settled by the first receipt; three on account.
    QCOMPARE(rows(c, "select count(*), sum(yfje - sfje) from lsxsd where kh = 2"),
             QStringList{"1|0"});
    // The sign is the reverse of the suppliers' balance: money received on account lowers lwje, so
    // the customer ends below zero by the sum of the receipts that name no bill.
    QCOMPARE(scalar(c, "select lwje from khxx where id = 2").toDouble(),
             -scalar(c, "select sum(fkje) from khfk where xsid = ''").toDouble());
    QCOMPARE(count("select count(*) from khfk where xsid in (select id from lsxsd)"), 1);
    // Members' spending is their sales; every fifth sale carries a card.
    QCOMPARE(scalar(c, "select sum(xfje) from hygl where hykh like '81%'").toDouble(),
             scalar(c, "select sum(yfje) from lsxsd where hykh like '81%'").toDouble());
    // The 95 lines make ten sales, as in sizedShop, and one in five of them gives two. Sales
    // without a card hold null here, not an empty text.
    QCOMPARE(count("select count(*) from lsxsd where hykh is not null"), 2);
    // Cash rows: paid purchases, returns, payments and receipts.
    QCOMPARE(count("select count(*) from xjyh"),
             (5 - 2) + count("select count(*) from thd") + count("select count(*) from xsthd")
                 + 3 + 4);
}

// Looks at two files: lightly at the one made by the build, which may have been produced some time
// ago, and in full at one made on the spot.
void TestShopSchema::generatedLibrary()
{
    // The library the build placed beside the program.
    const QString built = qEnvironmentVariable("TIQ_BUILD_DIR") + "/data/vazudez.tiq";
    QVERIFY2(QFileInfo::exists(built), qPrintable(built));
    {
        Db::Connection b(QStringLiteral("built"));
        Db::Target t = Db::Target::library(built);
        // The file belongs to the build output, so the test must not be able to change it.
        t.readOnly = true;
        QVERIFY(b.open(t));
        QCOMPARE(scalar(b, "pragma integrity_check").toString(), QStringLiteral("ok"));
        QVERIFY(scalar(b, "select count(*) from usys_users").toInt() > 0);
        b.close();
    }

    // What the generator makes now, checked as a whole against the schema.
    TestEnv env;
    const QString file = env.path("made/vazudez.tiq");
    QString output;
    QCOMPARE(runGenerator(file, &output), 0);
    // A successful run is silent, so a warning on standard error fails the test even though the
    // exit code is 0.
    QVERIFY2(output.isEmpty(), qPrintable(output));
    // No working file with this suffix may remain beside the finished library.
    QVERIFY(!QFileInfo::exists(file + ".new"));
    QVERIFY(Db::shared().open(Db::Target::library(file)));
    Db::Connection &c = Db::shared();
    QCOMPARE(scalar(c, "pragma integrity_check").toString(), QStringLiteral("ok"));
    QStringList expectedTables;
    for (const TableDef &t : ShopTableDefs())
        expectedTables << t.name.toLower();
    for (const TableDef &t : SystemTableDefs())
        expectedTables << t.name.toLower();
    expectedTables.sort();
    QStringList tables = lower(DatabaseTableNames(c));
    tables.removeAll(QStringLiteral("sqlite_sequence"));
    tables.sort();
    QCOMPARE(tables, expectedTables);
    // The same comparison as in tablesColumnsAndKeys, this time on the file from the separate
    // program, so the generator and the schema code in this test are shown to agree.
    for (const TableDef &t : ShopTableDefs())
        QCOMPARE(keysOf(c, t.name), expectedKeys(t));
    QCOMPARE(scalar(c, "select count(*) from usys_system where Flag = '3'").toInt(), 32);
    QCOMPARE(scalar(c, "select count(*) from sfz").toInt(), 34);
    QCOMPARE(rows(c, "select uid from usys_users"), QStringList{"admin"});
    QCOMPARE(scalar(c, "select count(*) from spxx").toInt(), 0);
}

// A second run on the same target must report success and leave the shop's data alone.
void TestShopSchema::generatorKeepsAnExistingLibrary()
{
    TestEnv env;
    const QString file = env.path("data/vazudez.tiq");
    QCOMPARE(runGenerator(file), 0);
    {
        Db::Connection c(QStringLiteral("shop"));
        QVERIFY(c.open(Db::Target::library(file)));
        // This row makes the file differ from a newly generated one. Were the library replaced,
        // the hash below would change.
        QVERIFY(!refused(c, "insert into spxx (id, spmc) values ('0101001', '音乐盒')"));
        // Leaves write-ahead logging if the file uses it, which moves logged changes into the main
        // file and removes the log. The hash taken next then covers the inserted row.
        QVERIFY(!refused(c, "PRAGMA journal_mode = DELETE"));
        c.close();
    }
    const QByteArray before = fileHash(file);
    // The hash alone would miss a file rewritten with identical content; the modification time
    // shows that it was not touched.
    const QDateTime modified = QFileInfo(file).lastModified();
    QCOMPARE(runGenerator(file), 0);
    QCOMPARE(fileHash(file), before);
    QCOMPARE(QFileInfo(file).lastModified(), modified);
    QVERIFY(!QFileInfo::exists(file + ".new"));
}

// Two runs must give the same library. The dumps are compared first because their difference names
// the definition or row at fault, whereas differing hashes say nothing about the cause.
void TestShopSchema::generatorIsDeterministic()
{
    TestEnv env;
    const QString a = env.path("a/vazudez.tiq");
    const QString b = env.path("b/vazudez.tiq");
    QCOMPARE(runGenerator(a), 0);
    QCOMPARE(runGenerator(b), 0);
    const QStringList dumpA = dump(a);
    QVERIFY(dumpA.size() > 100);
    QCOMPARE(dump(b), dumpA);
    // Stricter than the dumps: the bytes must match too, which covers page layout and header
    // fields that no query shows.
    QCOMPARE(fileHash(b), fileHash(a));
}

void TestShopSchema::generatorFailureLeavesNoFile()
{
    TestEnv env;
    // The folder of the target cannot be made: a file stands where it should be.
    QFile blocker(env.path("data"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // Opening for writing has already created the empty file, which is what stands in the way of a
    // folder with the same name.
    blocker.close();
    const QString file = env.path("data/vazudez.tiq");
    QString output;
    QVERIFY(runGenerator(file, &output) != 0);
    // An error text is required as well as the exit code. If the program could not be started,
    // runGenerator would return -1 too, but the output would be empty.
    QVERIFY(!output.isEmpty());
    QVERIFY(!QFileInfo::exists(file));
    // Counts files directly in the home folder, so a temporary file left there by the failed run
    // would raise the number.
    QCOMPARE(QDir(env.home()).entryList(QDir::Files).size(), 1);   // the blocker alone
}

// The guiless main creates a QCoreApplication, enough for databases and processes, so the tests
// run without a display. The moc file is included because the Q_OBJECT class is declared in this
// source and not in a header.
QTEST_GUILESS_MAIN(TestShopSchema)
#include "tst_shopschema.moc"
