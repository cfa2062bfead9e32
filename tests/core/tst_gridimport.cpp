/*
 * Tests GridImport, which copies rows from a source into an open DataSet. Sources here are another
 * data set, a file reader or RowsSource, whose rows a test writes down itself. A test creates a
 * fresh database and a target table, opens the DataSet, builds a source, calls importRows and
 * compares the returned count and error with what the table then holds. Matching by position and
 * by caption, blank rows, insertion before the current record and refused records each have their
 * own test. The last tests run real files and stored fuzz inputs through the readers.
 */
#include "core/GridImport.h"
#include "fuzz/ReaderImportHarness.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/office/DbfReader.h"
#include "platform/office/ParadoxReader.h"
#include "support/PlainDbFixtures.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <xlsxwriter.h>

using GridImport::Match;
using GridImport::Mode;

namespace {

// Rows the test states, as a reader would hand them over.
class RowsSource : public GridImport::Source
{
public:
    // Filled in directly by the tests; the values in a row stand in the order of the names.
    QStringList names;
    QList<PlainDb::Row> rows;
    QStringList fieldNames() const override { return names; }
    int rowCount() const override { return int(rows.size()); }
    bool readRows(const PlainDb::RowSink &sink, QString *) override
    {
        for (const PlainDb::Row &r : rows) {
            // The sink returns false to end the reading early.
            if (!sink(r))
                break;
        }
        // Also true after an early end: the importer asked for it, so it is not a reading error.
        return true;
    }
};

// Returns the first column of every record as text. A failed query comes back as an entry of its
// own, so the comparison that follows shows the database's message.
QStringList column(const QString &sql)
{
    QStringList out;
    QSqlQuery q(Db::sharedDb());
    if (!q.exec(sql))
        return {QStringLiteral("error: ") + q.lastError().text()};
    while (q.next())
        out << (q.value(0).isNull() ? QStringLiteral("null") : q.value(0).toString());
    return out;
}

// A workbook whose sheets hold one row each, the sheet's name in column "名称".
QString makeWorkbook(const QString &file, const QStringList &sheets)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    if (!wb)
        return QStringLiteral("workbook_new");
    // The order of the names fixes the table numbers the tests expect, counted from 0.
    for (const QString &name : sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, name.toUtf8().constData());
        worksheet_write_string(ws, 0, 0, "名称", nullptr);
        worksheet_write_string(ws, 1, 0, name.toUtf8().constData(), nullptr);
    }
    // Closing is what writes the file, so its result decides whether there is a workbook at all.
    // An empty text means success.
    return workbook_close(wb) == LXW_NO_ERROR ? QString() : QStringLiteral("workbook_close");
}

} // namespace

class TestGridImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void positionalCopy();
    void captionMatching();
    void noFieldMatches();
    void workbookSheetChoice();
    void blankRowsAreNeitherAddedNorCounted();
    void insertModeKeepsSourceOrderBeforeCurrent();
    void refusedRecordStops_data();
    void refusedRecordStops();
    void plainFilesArriveAndSurviveReopening_data();
    void plainFilesArriveAndSurviveReopening();
    void fuzzInputs_data();
    void fuzzInputs();
};

// Same names in the same order: position decides, an empty value keeps the field's default,
// blob fields are never copied, and calculated fields past the source's end are not compared.
void TestGridImport::positionalCopy()
{
    TestEnv env;
    QCOMPARE(TestDb::openFreshLibrary(env), QString());
    // Both tables get the same columns, which is what lets the rows be copied by position.
    for (const char *t : {"src", "dst"}) {
        QVERIFY(TestDb::exec(QStringLiteral("create table %1 (名称 varchar(20), 数量 integer "
                                            "default 7, 图片 blob)")
                                 .arg(QLatin1String(t))));
    }
    // The picture bytes are there to be left behind: the copy must show none for this record.
    QVERIFY(TestDb::exec(QStringLiteral("insert into src values (?, ?, ?)"),
                         {QStringLiteral("苹果"), 3, QByteArray("PNG")}));
    QVERIFY(TestDb::exec(QStringLiteral("insert into src (名称) values ('梨')")));
    DataSet src(Db::shared());
    src.setTableName(QStringLiteral("src"));
    src.open();
    DataSet dst(Db::shared());
    dst.setTableName(QStringLiteral("dst"));
    dst.open();
    // Gives the target a fourth field while the source has three; sameStructure has to accept
    // that.
    dst.addCalcField(QStringLiteral("合计"), FieldKind::Integer,
                     [](const RowView &) { return QVariant(1); });
    const auto source = GridImport::dataSetSource(src);
    QVERIFY(GridImport::sameStructure(dst, source->fieldNames()));
    // One differing name is enough to refuse, since a copy by position would put values into the
    // wrong field.
    QVERIFY(!GridImport::sameStructure(dst, {QStringLiteral("名称"), QStringLiteral("件数")}));
    // Default options: no captions are passed.
    const GridImport::Result r = GridImport::importRows(*source, dst, {});
    QCOMPARE(r.error, QString());
    QCOMPARE(r.stored, 2);
    QCOMPARE(column(QStringLiteral("select 名称 || '/' || 数量 || '/' || coalesce(图片, 'none') "
                                   "from dst order by rowid")),
             QStringList({QStringLiteral("苹果/3/none"), QStringLiteral("梨/7/none")}));
}

// Captions first (a sheet with Chinese headings), then the field's own name.
void TestGridImport::captionMatching()
{
    TestEnv env;
    QCOMPARE(TestDb::openFreshLibrary(env), QString());
    // 备注 gets no caption below, so it can be filled only through its own name.
    QVERIFY(TestDb::exec(QStringLiteral(
        "create table spxx (MC varchar(20), SL float, RQ datetime, 备注 varchar(20), "
        "BH varchar(10))")));
    const QString file = env.path(QStringLiteral("goods.xlsx"));
    QCOMPARE(PlainDbFixtures::makeXlsx(file), QString());
    const auto reader = PlainDb::makeReader(PlainDb::SourceKind::Excel, file);
    QString error;
    QVERIFY2(reader->open(&error), qPrintable(error));
    DataSet ds(Db::shared());
    ds.setTableName(QStringLiteral("spxx"));
    ds.open();
    const auto source = GridImport::readerSource(*reader, 0);
    QVERIFY(!GridImport::sameStructure(ds, source->fieldNames()));
    GridImport::Options o;
    o.match = Match::Caption;
    // BH's caption names no column and the source has none called BH: it stays empty.
    o.captions = QStringList{"名称", "数量", "日期", "编号"};
    // Runs parallel to the captions: the entry at the same index is the field the caption belongs
    // to, so 名称 leads to MC.
    o.captionNames = QStringList{"MC", "SL", "RQ", "BH"};
    const GridImport::Result r = GridImport::importRows(*source, ds, o);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.stored, 3);
    // Only the date part is compared, so the check does not depend on how a time is stored. An
    // unfilled BH shows as null, which tells it apart from an empty text.
    QCOMPARE(column(QStringLiteral("select MC || '|' || SL || '|' || substr(RQ, 1, 10) || '|' "
                                   "|| coalesce(备注, '') || '|' || coalesce(BH, 'null') "
                                   "from spxx order by rowid")),
             QStringList({QStringLiteral("苹果|12.0|2008-03-05|红|null"),
                          QStringLiteral("梨|3.5|2008-03-06||null"),
                          QStringLiteral("Apple|0.0|2008-12-31|x|null")}));
}

void TestGridImport::noFieldMatches()
{
    TestEnv env;
    QCOMPARE(TestDb::openFreshLibrary(env), QString());
    QVERIFY(TestDb::exec(QStringLiteral("create table t (A varchar(5), B integer)")));
    DataSet ds(Db::shared());
    ds.setTableName(QStringLiteral("t"));
    ds.open();
    RowsSource src;
    // The source's names equal neither the caption 丙 nor the fields A and B, so both ways of
    // matching fail.
    src.names = QStringList{"甲", "乙"};
    src.rows = {{QStringLiteral("x"), 1}};
    GridImport::Options o;
    o.match = Match::Caption;
    o.captions = QStringList{"丙"};
    o.captionNames = QStringList{"A"};
    const GridImport::Result r = GridImport::importRows(src, ds, o);
    // This case has its own flag besides the count, because 0 records stored could also mean an
    // empty source.
    QVERIFY(r.noMatch);
    QCOMPARE(r.stored, 0);
    QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from t")).toInt(), 0);
    // The target must not be left with a half-begun record when nothing could be matched.
    QVERIFY(!ds.isEditing());
    QVERIFY(GridImport::noMatchMessage().count(u'\n') == 2);
}

void TestGridImport::workbookSheetChoice()
{
    TestEnv env;
    const QString file = env.path(QStringLiteral("book.xlsx"));
    QCOMPARE(makeWorkbook(file, {QStringLiteral("Sheet1"), QStringLiteral("商品档案")}),
             QString());
    const auto reader = PlainDb::makeReader(PlainDb::SourceKind::Excel, file);
    QString error;
    QVERIFY2(reader->open(&error), qPrintable(error));
    // The sheet with the wanted name is second, so its number is 1. An unknown name falls back to
    // the first sheet.
    QCOMPARE(GridImport::excelTable(*reader, QStringLiteral("商品档案")), 1);
    QCOMPARE(GridImport::excelTable(*reader, QStringLiteral("客户")), 0);
}

void TestGridImport::blankRowsAreNeitherAddedNorCounted()
{
    TestEnv env;
    QCOMPARE(TestDb::openFreshLibrary(env), QString());
    QVERIFY(TestDb::exec(QStringLiteral("create table t (名称 varchar(10), 数量 integer)")));
    DataSet ds(Db::shared());
    ds.setTableName(QStringLiteral("t"));
    ds.open();
    RowsSource src;
    src.names = QStringList{"名称", "数量"};
    // Rows two and four are blank, one with nulls and one with a text of spaces only. A single
    // value is enough to keep a row, whichever column it is in, so three of the five are stored.
    src.rows = {{QStringLiteral("a"), 1},
                {QVariant(), QVariant()},
                {QStringLiteral("b"), QVariant()},
                {QStringLiteral("  "), QVariant()},
                {QVariant(), 5}};
    QList<int> seen;
    GridImport::Options o;
    // Progress counts source rows from 0, blank ones included, against the full total. It
    // therefore reaches the end even though fewer records are stored.
    o.progress = [&seen](int row, int rows) {
        QCOMPARE(rows, 5);
        seen << row;
    };
    const GridImport::Result r = GridImport::importRows(src, ds, o);
    QCOMPARE(r.stored, 3);
    QCOMPARE(seen, QList<int>({0, 1, 2, 3, 4}));
    QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from t")).toInt(), 3);
    // The open data set must know the new records without being opened again.
    QCOMPARE(ds.recordCount(), 3);
}

void TestGridImport::insertModeKeepsSourceOrderBeforeCurrent()
{
    TestEnv env;
    QCOMPARE(TestDb::openFreshLibrary(env), QString());
    QVERIFY(TestDb::exec(QStringLiteral("create table t (名称 varchar(10))")));
    for (const char *v : {"一", "二", "三"})
        QVERIFY(TestDb::exec(QStringLiteral("insert into t values (?)"), {QString::fromUtf8(v)}));
    DataSet ds(Db::shared());
    // A fixed order, so that record number 2 is certain to be 二.
    ds.setSql(QStringLiteral("select * from t order by rowid"));
    ds.open();
    ds.setRecNo(2);
    RowsSource src;
    src.names = QStringList{"名称"};
    src.rows = {{QStringLiteral("甲")}, {QStringLiteral("乙")}};
    GridImport::Options o;
    // Inserting each row simply before the newest record would turn 甲, 乙 into 乙, 甲. The import has
    // to keep them in source order and both in front of 二.
    o.mode = Mode::Insert;
    QCOMPARE(GridImport::importRows(src, ds, o).stored, 2);
    QStringList order;
    // Walks the data set rather than the table: in the table the new rows have the highest rowids
    // and would come last.
    for (bool more = ds.first(); more || !ds.eof(); more = ds.next()) {
        if (ds.eof())
            break;
        order << ds.fieldByName(QStringLiteral("名称"))->asString();
    }
    QCOMPARE(order, QStringList({"一", "甲", "乙", "二", "三"}));
}

void TestGridImport::refusedRecordStops_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<PlainDb::Row>>("rows");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QStringList>("inMessage");
    // The fourth row repeats A1. Three records are stored, the message names record 4, and A5 is
    // not stored although it would fit.
    const QList<PlainDb::Row> duplicate = {{QStringLiteral("A1"), 1}, {QStringLiteral("A2"), 2},
                                           {QStringLiteral("A3"), 3}, {QStringLiteral("A1"), 4},
                                           {QStringLiteral("A5"), 5}};
    // The text must be refused as a number and not cut down to 12.
    const QList<PlainDb::Row> badNumber = {{QStringLiteral("B1"), 1},
                                           {QStringLiteral("B2"), QStringLiteral("12abc")},
                                           {QStringLiteral("B3"), 3}};
    for (const char *kind : {"sqlite", "postgres"}) {
        const QByteArray k(kind);
        QTest::newRow(QByteArray(k + " unique index").constData()) << QString::fromLatin1(kind) << duplicate << 3
                                           << QStringList{"第4条"};
        QTest::newRow(QByteArray(k + " text into integer").constData())
            << QString::fromLatin1(kind) << badNumber << 1
            << QStringList{"第2条", "数量", "12abc"};
    }
    // A text longer than its column: a library would keep it whole, a server refuses it
    // without naming the column. The message names the record, the field and its size.
    for (const char *kind : {"sqlite", "postgres"}) {
        // Three Chinese characters and eight others make 11, one more than the column holds.
        // Length is counted in characters, not bytes.
        QTest::addRow("%s text too long", kind)
            << QString::fromLatin1(kind)
            << QList<PlainDb::Row>{{QStringLiteral("C1"), 1},
                                   {QStringLiteral("礼品盒C1234567"), 2}}
            << 1 << QStringList{"第2条", "【编号】字段最多10个字符"};
    }
}

// Each record is checked as it is stored: the first refusal stops the import, the records
// before it stay and the count is theirs.
void TestGridImport::refusedRecordStops()
{
    QFETCH(QString, kind);
    QFETCH(QList<PlainDb::Row>, rows);
    QFETCH(int, stored);
    QFETCH(QStringList, inMessage);
    TestEnv env;
    const QString opened = TestDb::openFresh(env, kind);
    // Asked before the result of opening is compared, so a machine without a server skips the row
    // instead of failing it.
    if (kind == QLatin1String("postgres") && !TestDb::hasPostgres())
        QSKIP(qPrintable(TestDb::noPostgresReason()));
    QCOMPARE(opened, QString());
    QVERIFY(TestDb::exec(QStringLiteral("create table t (编号 varchar(10), 数量 integer)")));
    // The import has no key of its own here; this index is what refuses the repeated code.
    QVERIFY(TestDb::exec(QStringLiteral("create unique index t_bh on t (编号)")));
    DataSet ds(Db::shared());
    ds.setTableName(QStringLiteral("t"));
    ds.open();
    ds.fieldByName(QStringLiteral("数量"))->setDisplayLabel(QStringLiteral("数量"));
    RowsSource src;
    src.names = QStringList{"编号", "数量"};
    src.rows = rows;
    const GridImport::Result r = GridImport::importRows(src, ds, {});
    QCOMPARE(r.stored, stored);
    for (const QString &part : inMessage)
        QVERIFY2(r.error.contains(part), qPrintable(r.error));
    // The message must speak of the record being imported, not of a search condition.
    QVERIFY2(!r.error.contains(QStringLiteral("查找条件")), qPrintable(r.error));
    // The refused record has to be cancelled, or the data set would stay in edit mode with its
    // values.
    QVERIFY(!ds.isEditing());
    // The count reported and the table must agree: earlier records are neither rolled back nor
    // counted twice.
    QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from t")).toInt(), stored);
    // The connection is usable afterwards: no transaction was left open.
    QVERIFY(TestDb::exec(QStringLiteral("insert into t values ('after', 9)")));
    Db::shared().close();
}

void TestGridImport::plainFilesArriveAndSurviveReopening_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("xlsx") << QStringLiteral("xlsx");
    QTest::newRow("xls") << QStringLiteral("xls");
    QTest::newRow("dbf") << QStringLiteral("dbf");
    QTest::newRow("db") << QStringLiteral("db");
}

// Each reader's rows go in by caption and name; after the library is closed and opened again
// it holds exactly the records counted.
void TestGridImport::plainFilesArriveAndSurviveReopening()
{
    QFETCH(QString, kind);
    TestEnv env;
    QCOMPARE(TestDb::openFreshLibrary(env), QString());
    QVERIFY(TestDb::exec(QStringLiteral("create table goods (名称 varchar(20), 日期 datetime)")));
    const QString folder = env.path(QStringLiteral("src"));
    QString file, made;
    std::unique_ptr<PlainDb::Reader> reader;
    // The dBase and Paradox fixtures are folders of tables, so their readers are given one file of
    // the folder. The Excel kinds are a single workbook.
    if (kind == QLatin1String("dbf")) {
        made = PlainDbFixtures::makeDbfFolder(folder);
        file = folder + QStringLiteral("/goods.dbf");
        reader = std::make_unique<PlainDb::DbfReader>(file, PlainDb::PathScope::File);
    } else if (kind == QLatin1String("db")) {
        made = PlainDbFixtures::makeParadoxFolder(folder);
        file = folder + QStringLiteral("/goods.db");
        reader = std::make_unique<PlainDb::ParadoxReader>(file, PlainDb::PathScope::File);
    } else {
        file = env.path(QStringLiteral("goods.") + kind);
        made = kind == QLatin1String("xls") ? PlainDbFixtures::makeXls(file)
                                            : PlainDbFixtures::makeXlsx(file);
        reader = PlainDb::makeReader(PlainDb::SourceKind::Excel, file);
    }
    // The fixture makers report a format they cannot produce with this prefix; the text after its
    // five characters is the reason shown. Any other text is a failure.
    if (made.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(made.mid(5)));
    QCOMPARE(made, QString());
    QString error;
    QVERIFY2(reader->open(&error), qPrintable(error));
    DataSet ds(Db::shared());
    ds.setTableName(QStringLiteral("goods"));
    ds.open();
    // excelTable is asked for each kind, so it has to give a usable table number for readers that
    // are not workbooks as well.
    const auto source =
        GridImport::readerSource(*reader, GridImport::excelTable(*reader, QStringLiteral("x")));
    GridImport::Options o;
    o.match = Match::Caption;
    // The dBase file names its columns MC and RQ: the captions reach them.
    o.captions = QStringList{"MC", "RQ"};
    // Where the source has no column MC or RQ, the captions find nothing and the fields are
    // matched by their own names, 名称 and 日期.
    o.captionNames = QStringList{"名称", "日期"};
    const GridImport::Result r = GridImport::importRows(*source, ds, o);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.stored, 3);
    // The data set goes before the connection it reads from.
    ds.close();
    const QString path = TestDb::libraryPath(env);
    Db::shared().close();
    // The query below uses a new connection to the same file, so it sees only what was really
    // written there.
    QVERIFY(Db::shared().open(Db::Target::library(path), &error));
    QCOMPARE(column(QStringLiteral("select 名称 || ' ' || substr(日期, 1, 10) from goods "
                                   "order by rowid")),
             QStringList({"苹果 2008-03-05", "梨 2008-03-06", "Apple 2008-12-31"}));
}

void TestGridImport::fuzzInputs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    const QString root = qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/tests/fuzz/");
    int rows = 0;
    // The inputs lie in one folder per kind below each of these two. A missing folder simply gives
    // no rows, so kinds may be absent.
    for (const char *folder : {"readerimport-regressions", "readerimport-seeds"}) {
        for (const char *kind : {"xlsx", "xls", "dbf", "db", "mdb"}) {
            const QDir dir(root + QLatin1String(folder) + u'/' + QLatin1String(kind));
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
                // The tag holds folder, kind and file name, which leads straight from a failure to
                // its input.
                QTest::newRow(qPrintable(QStringLiteral("%1/%2/%3").arg(folder, kind, name)))
                    << QString::fromLatin1(kind) << dir.filePath(name);
                ++rows;
            }
        }
    }
    // With no inputs at all a single row with an empty path is added, so that fuzzInputs fails
    // with a clear message instead of running on nothing.
    if (!rows)
        QTest::newRow("no inputs found") << QString() << QString();
}

// The inputs the reader fuzz targets started from or once failed on.
void TestGridImport::fuzzInputs()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QVERIFY2(!path.isEmpty(), "TIQ_SOURCE_DIR/tests/fuzz holds no reader inputs");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The harness gets the raw bytes and the kind, and an empty answer means the input passed.
    const QString failure = ReaderImportHarness::run(kind, f.readAll());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_GUILESS_MAIN(TestGridImport)
#include "tst_gridimport.moc"
