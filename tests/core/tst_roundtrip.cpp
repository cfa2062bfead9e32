/*
 * Fills a fresh database table, exports it through the program's writers, reads the file back and
 * compares the result, for both SQLite and PostgreSQL. init() makes a new environment for each
 * data row, and a table can only be made once the database has been opened in it, through
 * openGoods(), openLedger() or TestDb::openFresh(). An opening error travels as a string: empty
 * means success, a "SKIP:" prefix skips the test, anything else fails it. Most tests take their
 * expected values from the database after the inserts, so only what the export and import change
 * can show up. Differences are mostly gathered in a list and reported together.
 */
#include "core/GridImport.h"
#include "core/ImportExport.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/SqlDialect.h"
#include "platform/office/PlainDbReader.h"
#include "platform/text/ConversionError.h"
#include "platform/text/Currency.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridExport.h"
#include "support/TemplateFixtures.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <QXmlStreamReader>

#include <cstdlib>
#include <memory>

// Records sent out through the program's own writers and read back through its own readers
// arrive as they left, awkward values included.
namespace {

// One record as comparable text: code, name, memo, money (ten-thousandths), date; "null" for
// an empty value.
using Record = QStringList;

// A visible marker, so an empty field stands out in a failure message. SQL null and the empty
// string both map to it, so these tests do not tell the two apart.
const QString Null = QStringLiteral("null");

// Money and dates stay text here so that the exact digits reach the database without first passing
// through a double.
struct Awkward {
    QString code;
    QString text;    // goes into the name and the memo
    QString money;   // as stored text, empty for none
    QString date;    // yyyy-MM-dd, empty for none
};

// roundTrips() counts on this list: it expects its size plus two rows in the table, and treats the
// last two by code as the money limits. A new code must therefore sort before "R15".
const QList<Awkward> &awkward()
{
    // The R10 literal is split in two because "\x01b" would be read as the single character 0x1B
    // rather than 0x01 followed by a b.
    static const QList<Awkward> rows = {
        {"R01", "茶杯（白瓷）", "1234.5", "2006-03-05"},
        {"R02", "𠀀😀生僻字", "0.01", ""},
        {"R03", "€9.99", "-0.01", ""},
        {"000123", "007", "", ""},
        {"R05", "=SUM(1,2)", "", ""},
        {"R06", "12\"寸\" 'x'", "", ""},
        {"R07", "北京,海淀", "", ""},
        {"R08", "a\tb", "", ""},
        {"R09", "第一行\r\n第二行", "", ""},
        {"R10", "a\x01" "b", "", ""},
        {"R11", "", "", ""},
        {"R12", " 前后空格 ", "99999999.99", "1900-03-01"},
        // Texts a spreadsheet would take for formulas, and apostrophes of their own.
        {"R13a", "'=SUM(1,2)", "", ""},
        {"R13b", "-减+", "-12.5", ""},
        {"R13c", "@a", "", ""},
        {"R13d", "'普通", "", ""},
    };
    // The list is a function-local static, built on the first call, so the returned reference
    // stays valid for the whole run.
    return rows;
}

// Comparing the raw count of ten-thousandths makes the way a number is written irrelevant:
// "1234.5" and "1234.50" both become 12345000.
QString moneyText(const QVariant &v)
{
    // An empty string counts as no amount and is caught before the conversion.
    if (v.isNull() || (v.metaType().id() == QMetaType::QString && v.toString().isEmpty()))
        return Null;
    try {
        return QString::number(Currency::fromVariant(v).raw());
    } catch (const std::exception &) {
        // A value that does not convert becomes part of the record instead of ending the test, so
        // the failure message shows which record held it.
        return QStringLiteral("out of range: ") + v.toString();
    }
}

// Brings the forms a date may arrive in down to yyyy-MM-dd: a date-time is formatted, anything
// else is cut to ten characters, so "2006-03-05T00:00:00" gives "2006-03-05".
QString dateText(const QVariant &v)
{
    if (v.isNull() || v.toString().isEmpty())
        return Null;
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString().left(10);
}

QString text(const QVariant &v)
{
    return v.isNull() || v.toString().isEmpty() ? Null : v.toString();
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with init() before and cleanup() after each run.
class TestRoundTrip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void roundTrips_data();
    void roundTrips();
    void moneyInTextExports_data();
    void moneyInTextExports();
    void largeAmountsInWorkbooks_data();
    void largeAmountsInWorkbooks();
    void amountsExactInEveryFile_data();
    void amountsExactInEveryFile();
    void amountsComeBackFromWorkbooks_data();
    void amountsComeBackFromWorkbooks();

private:
    // The goods table as records ordered by code; an empty list if the query fails.
    QList<Record> stored() const;
    // Returns an empty string on success, else the error. The amounts are appended to the list, so
    // the caller passes an empty one.
    QString openLedger(const QString &kind, QList<Currency> *amounts);
    QList<Currency> ledgerAmounts() const;
    QList<Record> readWorkbook(const QString &path) const;
    // Same result convention as openLedger(): empty on success, else the error, with any "SKIP:"
    // prefix passed on unchanged.
    QString openGoods(const QString &kind);
    // Lives for one data row and also supplies the paths of the exported files.
    std::unique_ptr<TestEnv> m_env;
};

void TestRoundTrip::init()
{
    m_env = std::make_unique<TestEnv>();
}

// Creates the goods table and fills it with the awkward rows and two more at the limits of the
// money column.
QString TestRoundTrip::openGoods(const QString &kind)
{
    const QString error = TestDb::openFresh(*m_env, kind);
    if (!error.isEmpty())
        return error;
    // SQLite gives a column declared "money" numeric affinity, so the bound text "1234.5" is
    // stored as a number. On the server, numeric(19,4) leaves fifteen digits before the point,
    // just enough for 922337203685477.5807.
    const QString money = kind == u"postgres" ? QStringLiteral("numeric(19,4)")
                                              : QStringLiteral("money");
    if (!TestDb::exec(QStringLiteral("create table goods (编号 varchar(20) primary key, "
                                     "名称 varchar(40), 备注 text, 金额 %1, 日期 date)")
                          .arg(money)))
        return QStringLiteral("create table failed");
    // The largest amounts the money column holds to the ten-thousandth: a library's is a
    // double, a server's an exact decimal as wide as the program's money.
    QList<Awkward> rows = awkward();
    // The server's limits are 2^63-1 and -2^63 ten-thousandths, the ends of a signed 64-bit
    // integer. The library's are 2^53-1 ten-thousandths either way, the range in which a double
    // counts whole numbers without gaps. R15 and R16 sort last, which roundTrips() relies on.
    rows << (kind == u"postgres"
                 ? Awkward{"R15", "最大", "922337203685477.5807", "1900-02-28"}
                 : Awkward{"R15", "最大", "900719925474.0991", "1900-02-28"})
         << (kind == u"postgres"
                 ? Awkward{"R16", "最小", "-922337203685477.5808", "2000-02-29"}
                 : Awkward{"R16", "最小", "-900719925474.0991", "2000-02-29"});
    for (const Awkward &a : rows) {
        // Empty strings are bound as null, since PostgreSQL refuses an empty text for a numeric or
        // date column. The same text goes into the name and the memo because some roads treat the
        // two column types differently.
        if (!TestDb::exec("insert into goods values (?, ?, ?, ?, ?)",
                          {a.code, a.text.isEmpty() ? QVariant() : QVariant(a.text),
                           a.text.isEmpty() ? QVariant() : QVariant(a.text),
                           a.money.isEmpty() ? QVariant() : QVariant(a.money),
                           a.date.isEmpty() ? QVariant() : QVariant(a.date)}))
            return QStringLiteral("insert failed");
    }
    return QString();
}

// Runs after skipped and failed rows too. The connection is closed before the environment is
// destroyed, because the database was opened in that environment.
void TestRoundTrip::cleanup()
{
    Db::shared().close();
    m_env.reset();
}

QList<Record> TestRoundTrip::stored() const
{
    QList<Record> out;
    QSqlQuery q(Db::sharedDb());
    // Must be set before exec(), since it does not reach a query already run. Read as a double,
    // 922337203685477.5807 would move to a multiple of 0.125, the distance between doubles of that
    // size.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);   // a server's decimals exactly
    if (!q.exec(QStringLiteral("select 编号, 名称, 备注, 金额, 日期 from goods order by 编号")))
        return out;
    while (q.next())
        out << Record{text(q.value(0)), text(q.value(1)), text(q.value(2)),
                      moneyText(q.value(3)), dateText(q.value(4))};
    return out;
}

// Reads the first table of a workbook into the same record form as stored(). If the file cannot be
// opened or has no tables, the list comes back empty and the comparison in roundTrips() fails on
// every record.
QList<Record> TestRoundTrip::readWorkbook(const QString &path) const
{
    QList<Record> out;
    const auto reader = PlainDb::makeReader(PlainDb::SourceKind::Excel, path);
    QString error;
    if (!reader->open(&error) || reader->tables().isEmpty()) {
        qWarning("%s", qPrintable(error));
        return out;
    }
    reader->readRows(0, [&](const PlainDb::Row &r) {
        out << Record{text(r.value(0)), text(r.value(1)), text(r.value(2)),
                      moneyText(r.value(3)), dateText(r.value(4))};
        return true;
    }, &error);
    // Records compare field by field with the code first, so sorting lines them up with the list
    // from stored(), which is ordered by code.
    std::sort(out.begin(), out.end());
    return out;
}

void TestRoundTrip::roundTrips_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("road");
    // Each kind goes down four roads, eight rows in all. roundTrips() tests for "text", "excel"
    // and "csv" by name and takes any other road as the grid's spreadsheet export.
    for (const char *kind : {"sqlite", "postgres"}) {
        QTest::addRow("%s, text file", kind) << kind << "text";
        QTest::addRow("%s, spreadsheet export", kind) << kind << "excel";
        QTest::addRow("%s, grid to spreadsheet", kind) << kind << "grid";
        QTest::addRow("%s, grid to CSV", kind) << kind << "csv";
    }
}

namespace {

// What an independent reader (Python's csv and openpyxl) makes of a file: the script's output,
// or why there is none ("SKIP:" when Python or openpyxl is missing).
QString python(const QString &script, const QString &file)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python))
        return QStringLiteral("SKIP:no /usr/bin/python3");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, file});
    // Also false when the process could not be started at all, not just after sixty seconds.
    if (!p.waitForFinished(60000))
        return QStringLiteral("python did not finish");
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Looked at before the exit code, because a failed import also ends Python with a nonzero code
    // and would otherwise count as a failure rather than a skip.
    if (err.contains(QLatin1String("No module named")))
        return QStringLiteral("SKIP:") + err.trimmed();
    if (p.exitCode() != 0)
        return QStringLiteral("python failed: ") + err;
    // Trimming takes off the line end that print() adds, so callers can compare with a plain
    // literal.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

void TestRoundTrip::roundTrips()
{
    QFETCH(QString, kind);
    QFETCH(QString, road);
    const QString opened = openGoods(kind);
    // mid(5) drops the "SKIP:" prefix and leaves the reason.
    if (opened.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(opened.mid(5)));
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    // Taken from the database rather than from awkward(), so whatever the column types do to a
    // value on insert is already part of the expectation.
    const QList<Record> before = stored();
    QCOMPARE(before.size(), awkward().size() + 2);
    auto ds = std::make_unique<DataSet>(Db::shared());
    ds->setSql(QStringLiteral("select * from goods order by 编号"));
    ds->open();

    QList<Record> after;
    if (road == u"text") {
        const QString path = m_env->path(QStringLiteral("goods.txt"));
        QVERIFY(ExportTextFile(*ds, path));
        // The table is emptied and the dataset requeried before the import, so the records found
        // afterwards can only have come from the file.
        QVERIFY(TestDb::exec("delete from goods"));
        ds->requery();
        QCOMPARE(ImportTextFile(path, *ds), int(before.size()));
        after = stored();
    } else if (road == u"excel") {
        // The workbook is read from the path ExportToExcel() returns, not from the one passed in.
        DataSource source(ds.get());
        after = readWorkbook(
            ExportToExcel(source, m_env->path(QStringLiteral("goods.xlsx")), freeExport()));
    } else if (road == u"csv") {
        DataSource source(ds.get());
        DataGrid grid;
        grid.setDataSource(&source);
        const QString path = m_env->path(QStringLiteral("grid.csv"));
        GridExport::exportGrid(grid, GridExport::Format::Csv, path, freeExport());
        // A spreadsheet sees the formula-like texts as text, the numbers as numbers.
        const QString seen = python(QStringLiteral(
            "import csv,sys\n"
            "rows={r[0]:r for r in csv.reader(open(sys.argv[1],encoding='gb18030',newline=''))}\n"
            "print(rows['R05'][1]+'|'+rows['R13a'][1]+'|'+rows['R13b'][1]+'|'"
            "+rows['R13b'][3].lstrip('\\uffe5')+'|'+rows['R13d'][1])"), path);
        // The CSV puts an apostrophe before formula-like text: "=SUM(1,2)" gets one, and R13a,
        // which has its own, gets a second. R13d keeps its single one because no formula sign
        // follows it, and the amount -12.5 stays a bare number. Without Python only this check is
        // left out; the import below still runs.
        if (!seen.startsWith(QLatin1String("SKIP:")))
            QCOMPARE(seen, QStringLiteral("'=SUM(1,2)|''=SUM(1,2)|'-减+|-12.50|'普通"));
        // The grid is detached before the rows are deleted and imported again, so it does not
        // follow the dataset through those changes.
        grid.setDataSource(nullptr);
        QVERIFY(TestDb::exec("delete from goods"));
        ds->requery();
        QCOMPARE(ImportCsvFile(path, *ds), int(before.size()));
        after = stored();
    } else {
        DataSource source(ds.get());
        DataGrid grid;
        grid.setDataSource(&source);
        const QString path = m_env->path(QStringLiteral("grid.xlsx"));
        GridExport::exportGrid(grid, GridExport::Format::Xlsx, path, freeExport());
        after = readWorkbook(path);
        // Money a number shown with two places, a date a date cell: a spreadsheet sorts and
        // sums them.
        const QString seen = python(QStringLiteral(
            "import openpyxl,sys\n"
            "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
            "r={row[0].value:row for row in ws.iter_rows(min_row=2)}['R01']\n"
            "print(repr(r[3].value), r[3].number_format, r[4].value.date(), r[4].is_date,"
            " r[4].number_format)"), path);
        // Without Python or openpyxl only this look at the cells is left out; the records read
        // back are still compared below.
        if (!seen.startsWith(QLatin1String("SKIP:")))
            QCOMPARE(seen, QStringLiteral("1234.5 #,##0.00 2006-03-05 True yyyy-mm-dd"));
    }
    // What each road changes by design: the text file writes a line break as "#", which
    // only a memo reads back as a line break; a spreadsheet cell breaks lines with LF and
    // holds no other control character but the tab; a CSV value keeps its CR LF.
    static const QRegularExpression controls(
        QStringLiteral("[\\x00-\\x08\\x0B\\x0C\\x0E-\\x1F]"));
    // The apostrophes a CSV gains are not listed as a change: the import has to take them off
    // again, so R05 is expected back as "=SUM(1,2)" and R13a with just its own.
    QList<Record> expected = before;
    for (Record &r : expected) {
        // On this road R09's name is expected as "第一行#第二行" while its memo keeps the CR LF. The
        // continue skips the removal below, so R10 has to keep its 0x01.
        if (road == u"text") {
            r[1].replace(QStringLiteral("\r\n"), QStringLiteral("#"));
            continue;
        }
        // Fields 1 and 2 are the name and the memo, the two that hold free text. R10 is expected
        // as "ab" on all three of these roads.
        for (int c : {1, 2}) {
            if (road != u"csv")
                r[c].replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            r[c].remove(controls);
        }
    }
    // The money at the column's limits (the last two records) apart from the rest: a server's
    // are exact to the ten-thousandth, far past what a double keeps.
    QStringList differences[2];
    // Runs to the longer of the two lists. value(i) gives an empty record past the end, so a lost
    // or an extra record shows as a difference too. The comparison used as index sends the last
    // two expected records to the second list.
    for (int i = 0; i < std::max(expected.size(), after.size()); ++i) {
        if (after.value(i) != expected.value(i))
            differences[i >= expected.size() - 2]
                << QStringLiteral("%1 -> %2").arg(expected.value(i).join(u'|'),
                                                  after.value(i).join(u'|'));
    }
    // A failed check leaves the function, so trouble at the limits is reported only once the
    // ordinary records agree.
    QVERIFY2(differences[0].isEmpty(), qPrintable(differences[0].join(u'\n')));
    QVERIFY2(differences[1].isEmpty(), qPrintable(differences[1].join(u'\n')));
}

void TestRoundTrip::moneyInTextExports_data()
{
    // Two other tests call this function for their own rows, so a kind added here runs in them as
    // well.
    QTest::addColumn<QString>("kind");
    QTest::addRow("sqlite") << "sqlite";
    QTest::addRow("postgres") << "postgres";
}

// Money columns as the program declares them (a library's binary float, a server's decimal)
// reach the text and CSV files to the fen, with two decimals, far past what fifteen digits
// hold; a plain float column keeps its usual text.
void TestRoundTrip::moneyInTextExports()
{
    QFETCH(QString, kind);
    const QString error = TestDb::openFresh(*m_env, kind);
    if (error.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(error.mid(5)));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Fetched after opening, so the column types are those of the kind just opened.
    const SqlDialect &d = Db::dialect();
    QVERIFY(TestDb::exec(QStringLiteral("create table ledger (id integer primary key, "
                                        "je %1, zk %2)")
                             .arg(d.moneyType(), d.floatType())));
    // Each pair is the amount stored and the text expected in the file. Two decimals are the
    // least, and further ones appear only when they are needed: 900000000001.1 becomes
    // "900000000001.10", while 900000000000.1234 keeps all four.
    const QList<QPair<QString, QString>> cases = {
        {"12345678901234.56", "12345678901234.56"},
        {"65432109876543.21", "65432109876543.21"},
        {"900000000000.1234", "900000000000.1234"},
        {"900000000001.1", "900000000001.10"},
        {"120.5", "120.50"},
        {"7", "7.00"},
        {"-0.01", "-0.01"},
        {"3.3333", "3.3333"},
    };
    for (int i = 0; i < cases.size(); ++i)
        QVERIFY(TestDb::exec("insert into ledger values (?, ?, ?)",
                             {i + 1, cases.at(i).first, 0.5}));
    // The id 99 sorts this row after the others. Its line must hold nothing but the separator, so
    // an empty amount is not written as 0.00.
    QVERIFY(TestDb::exec("insert into ledger values (?, null, null)", {99}));

    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select je, zk from ledger order by id"));
    ds.open();
    // The format depends on this flag: je is written as money, while zk, a float but not money,
    // must stay "0.5" rather than become "0.50".
    QVERIFY(ds.fieldByName(QStringLiteral("je"))->isMoney());
    QVERIFY(!ds.fieldByName(QStringLiteral("zk"))->isMoney());
    DataSource source(&ds);
    DataGrid grid;
    grid.setDataSource(&source);
    // Both formats write to the same path, and each file is read before the next export replaces
    // it.
    for (const auto format : {GridExport::Format::Csv, GridExport::Format::Text}) {
        const QString path = m_env->path(QStringLiteral("ledger.txt"));
        GridExport::exportGrid(grid, format, path, freeExport());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), cases.size() + 3);   // titles, the rows, the empty row, the end
        const QString sep = format == GridExport::Format::Csv ? QStringLiteral(",")
                                                               : QStringLiteral("\t");
        for (int i = 0; i < cases.size(); ++i)
            QCOMPARE(lines.at(i + 1), cases.at(i).second + sep + QStringLiteral("0.5"));
        QCOMPARE(lines.at(cases.size() + 1), sep);
    }
}

void TestRoundTrip::largeAmountsInWorkbooks_data()
{
    moneyInTextExports_data();
}

// Amounts from 10^13 yuan up to where a double still tells the fen apart reach both
// spreadsheet writers as the numbers nearest to them: read back, each is the amount stored.
void TestRoundTrip::largeAmountsInWorkbooks()
{
    QFETCH(QString, kind);
    const QString error = TestDb::openFresh(*m_env, kind);
    if (error.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(error.mid(5)));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(TestDb::exec(QStringLiteral("create table ledger (id integer primary key, je %1)")
                             .arg(Db::dialect().moneyType())));
    // The fixed seed gives the same hundred amounts on every run, so a failure can be repeated.
    QRandomGenerator rng(98);
    QStringList amounts;
    for (int i = 0; i < 100; ++i) {
        // Gives 10^15 up to just under 7·10^15 fen, that is 10^13 to 7·10^13 yuan. This stays
        // below 2^46 yuan, where neighbouring doubles are at most 0.0078125 apart, less than one
        // fen. Times 100 it is at most 7·10^17 ten-thousandths, well within 64 bits.
        const quint64 fen = 1'000'000'000'000'000 + rng.bounded(quint64(6'000'000'000'000'000));
        const QString amount = Currency::fromRaw(qint64(fen) * 100).toString();
        amounts << amount;
        // The double nearest to it, which a library's money column holds.
        QVERIFY(TestDb::exec("insert into ledger values (?, ?)",
                             {i, std::strtod(amount.toLatin1().constData(), nullptr)}));
    }
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select id, je from ledger order by id"));
    ds.open();
    DataSource source(&ds);
    DataGrid grid;
    grid.setDataSource(&source);
    const QString fromGrid = m_env->path(QStringLiteral("grid.xlsx"));
    GridExport::exportGrid(grid, GridExport::Format::Xlsx, fromGrid, freeExport());
    const QString exported =
        ExportToExcel(source, m_env->path(QStringLiteral("ledger.xlsx")), freeExport());
    for (const QString &file : {fromGrid, exported}) {
        // The numbers as the file holds them, column B from row 2 on.
        QXmlStreamReader xml(
            TemplateFixtures::part(file, QStringLiteral("xl/worksheets/sheet1.xml")));
        // The sheet's XML is read directly, so the digits are seen as written and not after a
        // reader has rounded or formatted them.
        QStringList numbers;
        bool inAmount = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"c") {
                const QString ref = xml.attributes().value(QStringLiteral("r")).toString();
                // Column A holds the id and B the amount; B1 is the title.
                inAmount = ref.startsWith(u'B') && ref != u"B1";
                // A numeric cell needs no t attribute, since number is the default type. A cell
                // that has one adds this extra entry, and the count below no longer matches.
                if (inAmount && !xml.attributes().value(QStringLiteral("t")).isEmpty())
                    numbers << QStringLiteral("not a number");
            } else if (inAmount && xml.isStartElement() && xml.name() == u"v") {
                numbers << xml.readElementText();
            }
        }
        QCOMPARE(numbers.size(), amounts.size());
        QStringList wrong;
        for (int i = 0; i < amounts.size(); ++i) {
            bool ok = false;
            const double stored = numbers.at(i).toDouble(&ok);
            // The first comparison proves that enough digits were written: with fifteen,
            // 12345678901234.56 would become 12345678901234.6, another double. The second proves
            // that the double leads back to the amount to the fen.
            if (!ok || stored != std::strtod(amounts.at(i).toLatin1().constData(), nullptr)
                || Currency::fromDouble(stored).toString() != amounts.at(i))
                wrong << amounts.at(i) + QStringLiteral(" -> ") + numbers.at(i);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(file + u'\n' + wrong.join(u'\n')));
    }
}

namespace {

// Amounts about where doubles and sixteen-digit texts stop telling them apart: 10^11, 10^13,
// 2^46 yuan (a double's last fen), 2^53 ten-thousandths, and the ends of the money range.
const QStringList &edgeAmounts()
{
    // 70368744177663.99 and 70368744177664.01 lie on either side of 2^46, above which doubles are
    // 0.015625 apart, more than a fen. 900719925474.0991 and .0993 lie on either side of 2^53
    // ten-thousandths.
    static const QStringList amounts = {
        "0.01", "-1234.5", "100000000000.01", "985716140394.31", "-760481341013.82",
        "123456789012.3456", "9876543210987.65", "10000000000000.01", "12345678901234.56",
        "70368744177663.99", "70368744177664.01", "-70368744177664.01", "900719925474.0991",
        "900719925474.0993", "922337203685477.5807", "-922337203685477.5808",
    };
    return amounts;
}

} // namespace

// A ledger of the edge amounts as the database kind holds them (a library's money column is a
// double, which cannot hold the ends of the range: those rows are left out there).
QString TestRoundTrip::openLedger(const QString &kind, QList<Currency> *amounts)
{
    const QString error = TestDb::openFresh(*m_env, kind);
    if (!error.isEmpty())
        return error;
    if (!TestDb::exec(QStringLiteral("create table ledger (id integer primary key, je %1)")
                          .arg(Db::dialect().moneyType())))
        return QStringLiteral("create table failed");
    // The index serves as the id, so ordering by id gives the amounts in the order of
    // edgeAmounts().
    for (int i = 0; i < edgeAmounts().size(); ++i) {
        if (!TestDb::exec("insert into ledger values (?, ?)", {i, edgeAmounts().at(i)}))
            return QStringLiteral("insert failed");
    }
    // The amounts are read back rather than copied from edgeAmounts(), so callers compare the
    // files with what the column really holds.
    QSqlQuery q(Db::sharedDb());
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.exec(QStringLiteral("select id, je from ledger order by id")))
        return QStringLiteral("select failed");
    while (q.next()) {
        Currency c;
        // Takes out the rows a library cannot hold: the double nearest to 922337203685477.5807 is
        // 922337203685477.625, past the end of the money range. The row is deleted as well, so the
        // table and the list keep the same length and order.
        if (!Currency::tryParse(q.value(1).toString(), &c)) {
            if (!TestDb::exec("delete from ledger where id = ?", {q.value(0)}))
                return QStringLiteral("delete failed");
            continue;
        }
        *amounts << c;
    }
    return QString();
}

// Read in id order, so the result lines up index by index with the list openLedger() filled.
QList<Currency> TestRoundTrip::ledgerAmounts() const
{
    QList<Currency> out;
    QSqlQuery q(Db::sharedDb());
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    q.exec(QStringLiteral("select je from ledger order by id"));
    while (q.next())
        out << Currency::fromString(q.value(0).toString());
    return out;
}

void TestRoundTrip::amountsExactInEveryFile_data()
{
    moneyInTextExports_data();
}

// Every export of a grid, and the statistics' and reminders' workbook, holds each amount as
// the database does: a number in the money format where the number's double gives it back,
// else the amount's exact text; the text files its exact text.
void TestRoundTrip::amountsExactInEveryFile()
{
    QFETCH(QString, kind);
    QList<Currency> amounts;
    const QString opened = openLedger(kind, &amounts);
    if (opened.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(opened.mid(5)));
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    // Checked on the server only, where no row may have been dropped by openLedger(). Without
    // this, a shortened list would pass the checks below unnoticed.
    if (kind == u"postgres") {
        // The server holds every amount exactly.
        QCOMPARE(amounts.size(), edgeAmounts().size());
        for (int i = 0; i < amounts.size(); ++i)
            QCOMPARE(amounts.at(i), Currency::fromString(edgeAmounts().at(i)));
    }
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select id, je from ledger order by id"));
    ds.open();
    DataSource source(&ds);
    DataGrid grid;
    grid.setDataSource(&source);

    const QString fromGrid = m_env->path(QStringLiteral("grid.xlsx"));
    GridExport::exportGrid(grid, GridExport::Format::Xlsx, fromGrid, freeExport());
    const QString exported =
        ExportToExcel(source, m_env->path(QStringLiteral("ledger.xlsx")), freeExport());
    for (const QString &file : {fromGrid, exported}) {
        const QHash<QString, TemplateFixtures::SheetCell> cells = TemplateFixtures::sheetCells(file);
        const QStringList formats = TemplateFixtures::styleFormats(file);
        QStringList wrong;
        for (int i = 0; i < amounts.size(); ++i) {
            const Currency want = amounts.at(i);
            // Row 1 holds the titles, so amount i is in row i + 2.
            const TemplateFixtures::SheetCell cell = cells.value(QStringLiteral("B%1").arg(i + 2));
            Currency got;
            // A number is parsed from the digits in the file, a text through the program's own
            // money parser. The comma expression stores the parsed text in got and yields true.
            const bool read = cell.number ? Currency::tryParse(cell.value, &got)
                                          : (got = ParseMoneyText(cell.value), true);
            // The cell type has to agree with fitsDouble() both ways: an amount a double can carry
            // must not be written as text, nor one it cannot carry as a number. The format is
            // checked on numbers alone.
            if (!read || got != want || cell.number != want.fitsDouble()
                || (cell.number && formats.value(cell.style) != u"#,##0.00"))
                wrong << QStringLiteral("%1 -> %2 %3 (%4)")
                             .arg(want.toString(), cell.number ? "number" : "text", cell.value,
                                  formats.value(cell.style));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(file + u'\n' + wrong.join(u'\n')));
    }

    for (const auto format : {GridExport::Format::Csv, GridExport::Format::Text,
                              GridExport::Format::Html}) {
        const QString path = m_env->path(QStringLiteral("ledger.out"));
        GridExport::exportGrid(grid, format, path, freeExport());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString all = QString::fromUtf8(file.readAll());
        QStringList texts;
        if (format == GridExport::Format::Html) {
            // Matches rows of exactly two td cells and captures the second, the amount.
            static const QRegularExpression row(
                QStringLiteral("<tr><td[^>]*>[^<]*</td><td[^>]*>([^<]*)</td></tr>"));
            for (auto it = row.globalMatch(all); it.hasNext();)
                texts << it.next().captured(1);
        } else {
            const QStringList lines = all.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            // mid(1) drops the title line. section() from field 1 takes everything after the first
            // separator, so an amount with commas of its own would stay whole.
            for (const QString &line : lines.mid(1))
                texts << line.section(format == GridExport::Format::Csv ? u',' : u'\t', 1);
        }
        QCOMPARE(texts.size(), amounts.size());
        QStringList wrong;
        for (int i = 0; i < amounts.size(); ++i) {
            Currency got;
            // A text that does not parse is caught here, so the loop goes on to the remaining
            // amounts.
            try {
                got = ParseMoneyText(texts.at(i));
            } catch (const ConversionError &) {
            }
            if (got != amounts.at(i))
                wrong << amounts.at(i).toString() + QStringLiteral(" -> ") + texts.at(i);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }
}

void TestRoundTrip::amountsComeBackFromWorkbooks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("writer");
    // Both writers are run on both kinds, four rows in all; any writer other than "grid" takes the
    // ExportToExcel() path.
    for (const char *kind : {"sqlite", "postgres"}) {
        QTest::addRow("%s, grid export", kind) << kind << "grid";
        QTest::addRow("%s, workbook export", kind) << kind << "excel";
    }
}

// A workbook exported and imported again gives every amount back as it was stored, numbers
// and texts in one column alike.
void TestRoundTrip::amountsComeBackFromWorkbooks()
{
    QFETCH(QString, kind);
    QFETCH(QString, writer);
    QList<Currency> amounts;
    const QString opened = openLedger(kind, &amounts);
    if (opened.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(opened.mid(5)));
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select id, je from ledger order by id"));
    ds.open();
    DataSource source(&ds);
    QString path = m_env->path(QStringLiteral("ledger.xlsx"));
    // The grid lives only inside this block, so it is gone before the table is emptied and the
    // dataset refilled.
    if (writer == u"grid") {
        DataGrid grid;
        grid.setDataSource(&source);
        GridExport::exportGrid(grid, GridExport::Format::Xlsx, path, freeExport());
    } else {
        // The returned path replaces the requested one, and the reader below opens that.
        path = ExportToExcel(source, path, freeExport());
    }
    // Emptied before the import, so no amount found later can be a leftover of the original rows.
    QVERIFY(TestDb::exec("delete from ledger"));
    ds.requery();
    const auto reader = PlainDb::makeReader(PlainDb::SourceKind::Excel, path);
    QString error;
    QVERIFY2(reader->open(&error), qPrintable(error));
    // The source is built on the reader by reference, so the reader stays in scope until the
    // import is done.
    const auto rows = GridImport::readerSource(*reader, 0);
    const GridImport::Result r = GridImport::importRows(*rows, ds, {});
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    // Checked before the amounts, so a skipped row is reported as a wrong count rather than as a
    // run of shifted values.
    QCOMPARE(r.stored, int(amounts.size()));
    const QList<Currency> back = ledgerAmounts();
    QStringList wrong;
    for (int i = 0; i < amounts.size(); ++i) {
        if (back.value(i) != amounts.at(i))
            wrong << amounts.at(i).toString() + QStringLiteral(" -> ")
                         + back.value(i).toString();
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

// The moc file is included at the end because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
