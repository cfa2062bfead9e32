/*
 * Drives the grid-side tools against a real SQLite library: exports in five formats, printing,
 * progress windows, the navigator and the bound input boxes. Each test starts from a fresh
 * database holding three records, usually opens a data set, source and five-column grid over it,
 * runs one tool, then checks the bytes, files, widgets or stored rows that result. Office files
 * are largely checked with Python and the PDF with pdftotext, so a mistake shared by the program's
 * own writer and reader still shows. Column and row numbers in the checks depend on the seeded
 * rows and on the column order of the shared fixture.
 */
#include "support/ProgressWatch.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include "platform/db/DataSet.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/office/DocxWriter.h"
#include "platform/office/XlsxReader.h"
#include "platform/office/XlsxWriter.h"
#include "platform/office/ZipFile.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/WorkProgress.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QTest>

#include <atomic>

#include <sys/stat.h>

namespace {

// Used for preparing data only. A failing statement ends the whole test program through qFatal,
// because every check after a broken setup would mislead. The SQL goes in as an argument and not
// as the format, so a percent sign in it does no harm.
void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers must
// compare the content or check for emptiness before they conclude anything from it.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QtTest calls init() before and cleanup() after every test function, and again for each row of a
// _data() table, so no test sees records or files left by another.
class TstGridTools : public QObject
{
    Q_OBJECT

private:
    // Declared in order of dependence: the connection opens a library inside the environment, and
    // m_db is a handle to that connection. cleanup() lets them go in the reverse order.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<Db::Connection> m_conn;
    QSqlDatabase m_db;

    // Members are destroyed in reverse order, so the grid goes first, then the source, then the
    // data set they look at. Keep this order when adding a member that refers to another.
    struct Fixture {
        DataSet ds;
        DataSource src;
        DataGrid grid;
        // The default query sorts by spid, which puts A1, A2 and B1 at grid rows 0, 1 and 2. A
        // test passing its own SQL must still supply the five fields below or replace the columns,
        // as the CSV test over "kinds" does.
        explicit Fixture(Db::Connection &db, const QString &sql = "select * from spxx order by spid")
            : ds(db)
        {
            ds.setSql(sql);
            ds.open();
            src.setDataSet(&ds);
            grid.setDataSource(&src);
            // Leaves exactly the five columns added below, whatever the grid held after it got its
            // source. Tests address them by position: 3 is the price, 4 the note. A bar in a title
            // separates two heading levels, so 名称 and 数量 share the heading 商品.
            grid.clearColumns();
            grid.addColumn("spid", "编号");
            grid.addColumn("mc", "商品|名称");
            grid.addColumn("sl", "商品|数量");
            grid.addColumn("dj", "单价");
            grid.addColumn("bz", "备注");
            grid.resize(600, 300);
        }
    };

private Q_SLOTS:
    // Builds the environment, the connection and the table anew. The handle is taken from the
    // connection only after the library has been opened.
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_conn = std::make_unique<Db::Connection>("tools");
        QCOMPARE(TestDb::openFreshLibrary(*m_env, *m_conn, "t.db"), QString());
        m_db = m_conn->db();
        // The first five fields feed the grid. flag, lb, kind and ro are there for the binder
        // test, which ties them to radio buttons, a combo box, a check box and a read-only line.
        exec(m_db, "create table spxx (spid varchar(10) collate nocase not null, "
                   "mc varchar(20) collate nocase, sl integer, dj money, bz varchar(40), "
                   "flag integer, lb varchar(4), kind bit, ro varchar(8))");
        // The values are chosen for their edge cases: a note with a comma, one with quotes, a
        // price that needs a thousands separator, and a record whose quantity, note and lb are
        // null.
        exec(m_db, "insert into spxx values ('A1', '茶杯', 3, 1234.5, '红, 大', 1, '一', 1, 'x'),"
                   "('A2', '茶壶', 1, 12.25, '说\"好\"的', 0, '二', 0, 'y'),"
                   "('B1', '果盘', null, 0.1, null, 0, null, 0, 'z')");
    }
    // m_db shares the connection's handle, so it is cleared first; otherwise a reference would
    // still be alive while the connection is taken down. The environment goes last, since the
    // database file was opened through it.
    void cleanup()
    {
        m_db = QSqlDatabase();
        m_conn.reset();
        m_env.reset();
    }

    // The format travels as an int, which QtTest can store in a column without the enum being
    // registered as a meta type. The test casts it back.
    void exportsOfTheSelection_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("ext");
        QTest::newRow("text") << int(GridExport::Format::Text) << "txt";
        QTest::newRow("csv") << int(GridExport::Format::Csv) << "csv";
        QTest::newRow("html") << int(GridExport::Format::Html) << "htm";
        QTest::newRow("rtf") << int(GridExport::Format::Rtf) << "rtf";
        QTest::newRow("xlsx") << int(GridExport::Format::Xlsx) << "xlsx";
    }
    void exportsOfTheSelection()
    {
        QFETCH(int, format);
        QFETCH(QString, ext);
        Fixture f(*m_conn);
        f.grid.setSelectionKind(DataGrid::SelectionKind::MultiRow);
        // Rows are selected last first, yet the expected output is A1 then B1: an export follows
        // the grid's order and not the order of selection. A2, left unselected, must be missing.
        f.grid.selectRow(2, true);
        f.grid.selectRow(0, true);
        const QString path = m_env->path("out." + ext);
        GridExport::exportGrid(f.grid, GridExport::Format(format), path, freeExport());
        const QByteArray bytes = readAll(path);
        QVERIFY(!bytes.isEmpty());
        switch (GridExport::Format(format)) {
        case GridExport::Format::Text: {
            bool ok = false;
            // Every record ends in CRLF, so splitting leaves an empty piece after the last one;
            // SkipEmptyParts drops it.
            const QStringList lines = Gbk::toUnicode(bytes, &ok).split("\r\n", Qt::SkipEmptyParts);
            QVERIFY(ok);
            // The bar between title levels becomes a dash. Null cells keep their place: B1 has two
            // tabs in a row where its quantity is missing and ends in a tab for its missing note.
            // Prices appear as the grid shows them, 1234.5 as ￥1,234.50.
            QCOMPARE(lines, QStringList({"编号\t商品-名称\t商品-数量\t单价\t备注",
                                         "A1\t茶杯\t3\t￥1,234.50\t红, 大",
                                         "B1\t果盘\t\t￥0.10\t"}));
            // Guards the encoding itself: the Chinese text would also look right to a reader if it
            // had been written as UTF-8, but then these bytes would pass as UTF-8.
            QVERIFY(!Gbk::isValidUtf8(bytes));
            break;
        }
        case GridExport::Format::Csv: {
            const QStringList lines = Gbk::toUnicode(bytes).split("\r\n", Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 3);
            // Only cells containing a comma are quoted here: the price, because of its thousands
            // separator, and the note. The quantity 3 and the name stay bare.
            QCOMPARE(lines.at(1), QString("A1,茶杯,3,\"￥1,234.50\",\"红, 大\""));
            break;
        }
        case GridExport::Format::Html: {
            const QString html = QString::fromUtf8(bytes);
            QVERIFY(html.contains("charset=utf-8"));
            // One row of titles and two selected records.
            QCOMPARE(html.count("<tr>"), 3);
            QVERIFY(html.contains("<td>果盘</td>"));
            break;
        }
        case GridExport::Format::Rtf:
            QVERIFY(bytes.startsWith("{\\rtf1"));
            QCOMPARE(bytes.count("\\row"), 3);
            QVERIFY(bytes.contains(QString("\\u%1?").arg(qint16(QChar(u'茶').unicode())).toLatin1()));
            break;
        case GridExport::Format::Xlsx: {
            // An .xlsx is a zip archive. Python's zipfile unpacks the sheet here, so the check
            // does not lean on the program's own zip code.
            QProcess unzip;
            unzip.start("/usr/bin/python3",
                        {"-c", "import sys,zipfile;sys.stdout.buffer.write(zipfile.ZipFile("
                               "sys.argv[1]).read('xl/worksheets/sheet1.xml'))",
                         path});
            QVERIFY(unzip.waitForFinished());
            const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
            // Numbers as numbers: no string type on the quantity and price cells.
            QVERIFY2(sheet.contains(QRegularExpression("<c r=\"C2\"[^>]*><v>3</v>")),
                     qPrintable(sheet));
            // The price is stored as the plain value 1234.5, without the currency sign or
            // separator that the text formats carry.
            QVERIFY(sheet.contains(QRegularExpression("<c r=\"D2\"[^>]*><v>1234.5</v>")));
            // Row 1 holds the titles, so the two selected records fill rows 2 and 3 and nothing
            // may stand in row 4. The text cell may be a shared or an inline string; both are
            // valid in a sheet.
            QVERIFY(sheet.contains(QRegularExpression("<c r=\"A3\" t=\"(s|inlineStr)\"")));
            QVERIFY(!sheet.contains("r=\"A4\""));
            break;
        }
        }
    }

    // Values other programs choke on, through every export and back through the program's own
    // readers: line breaks, characters outside GBK, the euro, control characters, texts that
    // look like escapes, formulas or numbers.
    void awkwardValuesSurviveEveryExport()
    {
        const QStringList values = {QStringLiteral("第一行\r\n第二行"),
                                    QStringLiteral("𠀀😀€生僻字"),
                                    QStringLiteral("a\x01" "b"),
                                    QStringLiteral("_x0041_"),
                                    QStringLiteral("=SUM(1,2)"),
                                    QStringLiteral("007"),
                                    QStringLiteral("x\ty")};
        // The seeded records would mix with the awkward ones, and the line and cell counts below
        // are taken from the list of values alone.
        exec(m_db, "delete from spxx");
        QSqlQuery insert(m_db);
        insert.prepare("insert into spxx (spid, bz) values (?, ?)");
        for (int i = 0; i < values.size(); ++i) {
            // The grid sorts by spid as text, so C0 to C6 keep the order of the list. With more
            // than ten values C10 would sort before C2 and the comparisons by position would no
            // longer line up.
            insert.addBindValue(QStringLiteral("C%1").arg(i));
            insert.addBindValue(values.at(i));
            QVERIFY(insert.exec());
        }
        Fixture f(*m_conn);
        const auto path = [&](const QString &ext) { return m_env->path("awkward." + ext); };
        // Python's decoder raises on the first invalid sequence and the process then exits with a
        // code other than 0. A lenient decoder would replace the bad bytes and hide them.
        const auto strictGb18030 = [](const QString &file) {
            return QProcess::execute("/usr/bin/python3",
                                     {"-c", "import sys;open(sys.argv[1],'rb').read()"
                                            ".decode('gb18030')", file}) == 0;
        };

        // Text: one record per line, valid GB18030 (the euro as A2 E3, not CP936's 0x80).
        GridExport::exportGrid(f.grid, GridExport::Format::Text, path("txt"), freeExport());
        QByteArray bytes = readAll(path("txt"));
        // 0x80 can also be the second byte of a two-byte character, so its absence proves
        // something only because none of these values encodes to it. Keep that in mind when adding
        // a value.
        QVERIFY(bytes.contains("\xA2\xE3") && !bytes.contains('\x80'));
        QVERIFY(strictGb18030(path("txt")));
        bool ok = false;
        const QStringList lines = Gbk::toUnicodeExtended(bytes, &ok).split("\r\n",
                                                                          Qt::SkipEmptyParts);
        QVERIFY(ok);
        // One line per value plus the titles. If the line break in the first value had been
        // written as it is, there would be one line more.
        QCOMPARE(lines.size(), values.size() + 1);
        QStringList notes;
        // Takes everything from the fifth field to the end of the line, so a tab left inside the
        // note would still be in the result and fail the comparison; the tab in the last value
        // must have become a blank.
        for (const QString &line : lines.mid(1))
            notes << line.section(u'\t', 4);
        // A spreadsheet opening it takes the "=" text for text, as from the CSV.
        QCOMPARE(notes, QStringList({"第一行 第二行", "𠀀😀€生僻字", "ab", "_x0041_",
                                     "'=SUM(1,2)", "007", "x y"}));

        // CSV: the same encoding; a line break stays inside its quotes as the value holds it.
        GridExport::exportGrid(f.grid, GridExport::Format::Csv, path("csv"), freeExport());
        QVERIFY(strictGb18030(path("csv")));
        const QString csv = Gbk::toUnicodeExtended(readAll(path("csv")), &ok);
        QVERIFY(ok);
        // C0 is followed by four commas because name, quantity and price are null and yet keep
        // their columns. The second value needs no quotes, as it holds neither comma, quote nor
        // line break.
        QVERIFY(csv.contains("C0,,,,\"第一行\r\n第二行\"\r\n"));
        QVERIFY(csv.contains("C1,,,,𠀀😀€生僻字\r\n"));
        QVERIFY(!csv.contains(QChar(1)));

        GridExport::exportGrid(f.grid, GridExport::Format::Html, path("htm"), freeExport());
        const QString html = QString::fromUtf8(readAll(path("htm")));
        // Here the line break becomes a <br>, the control character is dropped, and the
        // formula-like text gets the same apostrophe as in the text export.
        QVERIFY(html.contains("<td>第一行<br>第二行</td>"));
        QVERIFY(html.contains("<td>ab</td>"));
        QVERIFY(html.contains("<td>'=SUM(1,2)</td>"));

        GridExport::exportGrid(f.grid, GridExport::Format::Rtf, path("rtf"), freeExport());
        bytes = readAll(path("rtf"));
        // RTF ignores raw line ends in its source, so the break has to be written as the control
        // word \line.
        QVERIFY(bytes.contains("\\line "));
        QVERIFY(!bytes.contains('\x01'));

        // .xlsx read back by the program's own reader: LF inside the cell, no escapes shown,
        // texts that look like escapes, formulas or numbers kept as typed.
        GridExport::exportGrid(f.grid, GridExport::Format::Xlsx, path("xlsx"), freeExport());
        PlainDb::XlsxReader reader(path("xlsx"));
        QString error;
        QVERIFY2(reader.open(&error), qPrintable(error));
        QStringList cells;
        // Value 4 is the note column. Seven cells are expected for seven values, so the title row
        // must not reach the callback.
        QVERIFY(reader.readRows(0, [&](const PlainDb::Row &row) {
            cells << row.value(4).toString();
            return true;
        }, &error));
        QCOMPARE(cells, QStringList({"第一行\n第二行", "𠀀😀€生僻字", "ab", "_x0041_",
                                     "=SUM(1,2)", "007", "x\ty"}));

        // And by another program's reader: the same texts, the "=" text not a formula.
        QProcess openpyxl;
        // Column E is the note and [1:] steps over its title. The data type comes along with each
        // value because openpyxl marks a formula "f" and a text "s", which the value alone would
        // not tell.
        openpyxl.start("/usr/bin/python3",
                       {"-c", "import sys,json,openpyxl\n"
                              "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                              "print(json.dumps([[c.value,c.data_type] for c in ws['E'][1:]]))",
                        path("xlsx")});
        QVERIFY(openpyxl.waitForFinished());
        // Only the missing module counts as a reason to skip; any other failure of the script
        // falls through to the exit code check. The skip stands this late so that all the checks
        // above have already run.
        if (openpyxl.exitCode() != 0
            && openpyxl.readAllStandardError().contains("No module named 'openpyxl'"))
            QSKIP("python3-openpyxl is not installed (scripts/bootstrap installs it)");
        QCOMPARE(openpyxl.exitCode(), 0);
        const QJsonArray seen = QJsonDocument::fromJson(openpyxl.readAllStandardOutput()).array();
        QCOMPARE(seen.size(), cells.size());
        for (int i = 0; i < cells.size(); ++i) {
            // openpyxl shows Excel's escapes as written; Excel and the program read "_x0041_".
            const QString expected = cells.at(i) == u"_x0041_" ? QStringLiteral("_x005F_x0041_")
                                                              : cells.at(i);
            QCOMPARE(seen.at(i).toArray().at(0).toString(), expected);
            QCOMPARE(seen.at(i).toArray().at(1).toString(), QStringLiteral("s"));
        }
    }

    // One CSV line with every kind of cell, byte for byte: quotes, commas and a line break
    // inside one text, a formula-like text guarded, numbers and dates bare, money with the
    // ten-thousandths the screen rounds away, characters outside GBK, empty and null cells.
    // The grid's two-level titles stay as they were.
    void everyKindOfCellInOneCsvLine()
    {
        // Has its own table because spxx has no date, datetime or float field. The query has no
        // "order by", so the expected lines rely on SQLite returning a plain scan in the order of
        // insertion.
        exec(m_db, "create table kinds (t varchar(40), n integer, f float, m money, d date, "
                   "dt datetime, e varchar(10))");
        exec(m_db, "insert into kinds values ('说\"好\",\r\n第二行', -5, 12.35, 1234.5678, "
                   "'2018-03-05', '2018-03-05 13:45:10', '=1+2'),"
                   "('€𠀀 ', null, null, null, null, null, ''),"
                   "('-', 0, -0.5, 0.1, '2024-02-29', '2024-02-29 00:00:00', null)");
        Fixture f(*m_conn, "select * from kinds");
        f.grid.clearColumns();
        // Keeps one two-level title so that the replacement of the bar, and its absence from the
        // grid afterwards, can both be checked.
        f.grid.addColumn("t", "商品|名称");
        for (const char *name : {"n", "f", "m", "d", "dt", "e"})
            f.grid.addColumn(name, QString::fromLatin1(name));
        const QString path = m_env->path("kinds.csv");
        QVERIFY(GridExport::exportGrid(f.grid, GridExport::Format::Csv, path, freeExport()));
        // Quotes inside a text are doubled: 说"好", becomes 说""好"",. The lone dash is text and gets
        // the apostrophe, while the number -5 does not. Money shows at least two decimals and as
        // many as four: 0.1 gives 0.10, 1234.5678 stays whole. A datetime at midnight is written
        // as the date alone, and a text ending in a blank is quoted. Null and empty text both give
        // an empty cell.
        const QString expected = QStringLiteral(
            "商品-名称,n,f,m,d,dt,e\r\n"
            "\"说\"\"好\"\",\r\n第二行\",-5,12.35,\"￥1,234.5678\","
            "2018-03-05,2018-03-05 13:45:10,'=1+2\r\n"
            "\"€𠀀 \",,,,,,\r\n"
            "'-,0,-0.5,￥0.10,2024-02-29,2024-02-29,\r\n");
        const QByteArray bytes = readAll(path);
        // The decoded text is compared first, because its failure message can be read; the bytes
        // afterwards pin the encoding, which decoding could blur, since it accepts more than one
        // form of the euro.
        QCOMPARE(Gbk::toUnicodeExtended(bytes), expected);
        QCOMPARE(bytes, Gbk::fromUnicodeExtended(expected));
        // The dash belongs to the exported text only: the export must not alter the column it
        // reads the title from.
        QCOMPARE(f.grid.column(0).title, QStringLiteral("商品|名称"));
    }

    // Amounts whose sixteen digits are not their own are put right in the sheet at commit: a
    // sheet of several pieces is rewritten as it is read, every amount exact, every other cell
    // as written.
    void largeSheetKeepsEveryAmountExact()
    {
        const QString path = m_env->path("exact.xlsx");
        const int rows = 40000;
        {
            // The block ends the writer's life before the file is read. Its rows count from 0
            // while the sheet's count from 1, which is why the check below subtracts one.
            XlsxWriter book(path);
            for (int r = 0; r < rows; ++r) {
                book.amount(r, 0, Currency::fromString(QString("%1.95").arg(8314 + r)));
                book.amount(r, 1, Currency::fromString("985716140394.31"));
                book.number(r, 2, r);
                book.text(r, 3, QString("第%1行").arg(r));
            }
            book.commit();
        }
        QByteArray xml;
        QVERIFY(ZipFile::readEntry(path, "xl/worksheets/sheet1.xml", &xml));
        // Makes sure that the sheet is longer than 3 MiB. With fewer or shorter rows the test
        // could pass without ever crossing from one piece to the next.
        QVERIFY(xml.size() > 3 * (1 << 20));
        // Captures the column letter, the row number and the value. The value part is optional, so
        // a text cell without a <v> straight after its opening tag still matches and is passed
        // over by the branches below.
        static const QRegularExpression cell(
            QStringLiteral("<c r=\"([A-D])([0-9]+)\"[^>]*>(?:<v>([^<]*)</v>)?"));
        int amounts = 0, numbers = 0;
        for (auto m = cell.globalMatch(QString::fromUtf8(xml)); m.hasNext();) {
            const auto hit = m.next();
            const int r = hit.captured(2).toInt() - 1;
            if (hit.captured(1) == "A") {
                // Compared as text, not as numbers: 8314.950000000001 would be close enough for a
                // double but must fail here.
                QCOMPARE(hit.captured(3), QString("%1.95").arg(8314 + r));
                ++amounts;
            } else if (hit.captured(1) == "B") {
                QCOMPARE(hit.captured(3), QString("985716140394.31"));
                ++amounts;
            } else if (hit.captured(1) == "C") {
                QCOMPARE(hit.captured(3), QString::number(r));
                ++numbers;
            }
        }
        // Without these counts an expression that matched nothing would let the loop run through
        // with no comparison made. Two amount columns of 40000 rows give 80000.
        QCOMPARE(amounts, 2 * rows);
        QCOMPARE(numbers, rows);
    }

    // A sheet given up midway leaves nothing: no file under its name or beside it, and no file
    // of its rows held open.
    void sheetGivenUpLeavesNothing()
    {
        // Counts the entries the system lists for this process's open files. The descriptor used
        // for the listing itself weighs the same in both counts, so only a file left open by the
        // writer makes them differ.
        const auto openFiles = [] { return QDir("/proc/self/fd").count(); };
        const qsizetype before = openFiles();
        const QString path = m_env->path("given-up.xlsx");
        {
            // The block ends without commit(), and that alone is what gives the sheet up: the
            // writer's destructor has to clear away what the 20000 rows put on disk.
            XlsxWriter book(path);
            for (int r = 0; r < 20000; ++r) {
                book.amount(r, 0, Currency::fromString("8314.95"));
                book.text(r, 1, QString("第%1行").arg(r));
            }
        }
        QCOMPARE(openFiles(), before);
        QVERIFY(!QFileInfo::exists(path));
        // Names beginning with a dot are listed only when QDir::Hidden is asked for; without it
        // the list would be empty whatever had been left.
        QCOMPARE(QDir(m_env->path("")).entryList({QStringLiteral(".export-*")},
                                                 QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // The hidden temporaries an export killed midway left beside its target go at the next
    // export into the folder; one newer than this process (another copy's, at work) stays.
    void staleExportTemporariesRemoved()
    {
        Fixture f(*m_conn);
        const auto make = [&](const QString &name, const QDateTime &when) {
            QFile file(m_env->path(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            // The byte must reach the file before its time is set, since a buffered write at close
            // would set the modification time to now again.
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        };
        const QDateTime old = QDateTime::currentDateTime().addDays(-1);
        // Three shapes that must go: a sheet, an archive, and an archive name with a further
        // suffix. They are a day old, well before this process started.
        make(".export-a1B2c3.xlsx", old);
        make(".export-Zz9Yy8.zip", old);
        make(".export-Qq1Ww2.zip.AbCdEf", old);
        // Five seconds ahead makes it certainly newer than the start of this process. The next
        // file is old but has another prefix, so age alone must not get a file removed.
        make(".export-live01.xlsx", QDateTime::currentDateTime().addSecs(5));
        make(".other-kept.xlsx", old);
        QVERIFY(GridExport::exportGrid(f.grid, GridExport::Format::Xlsx, m_env->path("a.xlsx"),
                                       freeExport()));
        // The pattern takes any hidden name with a dash, wider than the export's own prefix, so it
        // would also show the loss of the foreign file. Sorting by name fixes the order for the
        // comparison.
        const QStringList left = QDir(m_env->path("")).entryList(
            {QStringLiteral(".*-*")}, QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(left, QStringList({".export-live01.xlsx", ".other-kept.xlsx"}));
        QVERIFY(QFileInfo::exists(m_env->path("a.xlsx")));
    }

    // Office files are readable by whoever may read the folder: a new one as the umask says,
    // a replaced one keeps the older file's mode.
    void officeExportsTakeTheUsualMode()
    {
        Fixture f(*m_conn);
        // The umask belongs to the whole process, so the previous one is kept and put back after
        // the last export. With 022 a new file made with 0666 ends as 0644, whatever the shell
        // that started the test had set.
        const mode_t old = ::umask(022);
        const QString xlsx = m_env->path("mode.xlsx");
        const QString docx = m_env->path("mode.docx");
        GridExport::exportGrid(f.grid, GridExport::Format::Xlsx, xlsx, freeExport());
        DocxWriter::writeTable(docx, {"备注"}, {{"第一行\r\n第二行"}, {"a\x01" "b"}});
        const auto mode = [](const QString &file) {
            struct stat st {};
            ::stat(QFile::encodeName(file).constData(), &st);
            // Keeps the permission bits and drops the file type that st_mode also holds.
            return int(st.st_mode & 0777);
        };
        QCOMPARE(mode(xlsx), 0644);
        QCOMPARE(mode(docx), 0644);
        ::chmod(QFile::encodeName(xlsx).constData(), 0660);
        ::chmod(QFile::encodeName(docx).constData(), 0660);
        // 0660 was chosen because it cannot come about by accident: a file newly made under umask
        // 022 has no write bit for the group, so the mode must have been taken from the file being
        // replaced.
        GridExport::exportGrid(f.grid, GridExport::Format::Xlsx, xlsx, freeExport());
        DocxWriter::writeTable(docx, {"备注"}, {{"第一行\r\n第二行"}, {"a\x01" "b"}});
        ::umask(old);
        QCOMPARE(mode(xlsx), 0660);
        QCOMPARE(mode(docx), 0660);

        // The .docx breaks the line as Word does and drops the control character.
        QProcess unzip;
        unzip.start("/usr/bin/python3",
                    {"-c", "import sys,zipfile;sys.stdout.buffer.write(zipfile.ZipFile("
                           "sys.argv[1]).read('word/document.xml'))",
                     docx});
        QVERIFY(unzip.waitForFinished());
        const QString doc = QString::fromUtf8(unzip.readAllStandardOutput());
        // One cell text becomes two text runs with a break between them. The xml:space attribute
        // keeps leading and trailing blanks, which a reader may otherwise drop.
        QVERIFY2(doc.contains("<w:t xml:space=\"preserve\">第一行</w:t><w:br/>"
                              "<w:t xml:space=\"preserve\">第二行</w:t>"), qPrintable(doc));
        QVERIFY(doc.contains(">ab</w:t>"));
        QVERIFY(!doc.contains(QChar(1)));
    }

    void exportFailuresAndEmptyGrids()
    {
        // The condition never holds, so the set is open with its fields but has no record. The
        // export must still write the titles instead of failing or leaving no file.
        Fixture f(*m_conn, "select * from spxx where 1=2");
        const QString path = m_env->path("empty.csv");
        GridExport::exportGrid(f.grid, GridExport::Format::Csv, path, freeExport());
        QCOMPARE(Gbk::toUnicode(readAll(path)), QString("编号,商品-名称,商品-数量,单价,备注\r\n"));
        GridExport::exportGrid(f.grid, GridExport::Format::Xlsx, m_env->path("empty.xlsx"),
                               freeExport());
        QVERIFY(QFile::exists(m_env->path("empty.xlsx")));

        // A plain text file and an office file are both tried. Each has to raise a DataSetError
        // whose message names the file, so the user can tell which one could not be written.
        for (auto fmt : {GridExport::Format::Text, GridExport::Format::Xlsx}) {
            const QString bad = m_env->path("no/such/folder/out.x");
            try {
                GridExport::exportGrid(f.grid, fmt, bad, freeExport());
                QFAIL("an unwritable file must fail");
            } catch (const DataSetError &e) {
                QVERIFY(e.message().contains("out.x"));
            }
        }
        // Looked at after both the successful and the failed exports: neither kind may leave a
        // hidden temporary in the home folder.
        QCOMPARE(QDir(m_env->home()).entryList({".export*"}, QDir::Files | QDir::Hidden).size(),
                 0);
    }

    void shopExcelExport()
    {
        Fixture f(*m_conn);
        f.grid.setSelectionKind(DataGrid::SelectionKind::MultiRow);
        f.grid.selectRow(0, true);
        f.grid.selectRow(1, true);
        QString offered;
        // Stands in for the file dialog. It records the folder it was offered and returns a name
        // without an extension, to which the export has to add .xlsx.
        auto chooser = [&](QWidget *, const QString &folder) {
            offered = folder;
            return m_env->path("库存");
        };
        QVERIFY(GridExportToExcel(f.grid, freeExport(), nullptr, chooser));
        QCOMPARE(offered, m_env->home());
        QVERIFY(QFile::exists(m_env->path("库存.xlsx")));
        // The whole grid, replacing the file without a question.
        QProcess unzip;
        unzip.start("/usr/bin/python3",
                    {"-c", "import sys,zipfile;sys.stdout.buffer.write(zipfile.ZipFile("
                           "sys.argv[1]).read('xl/worksheets/sheet1.xml'))",
                     m_env->path("库存.xlsx")});
        QVERIFY(unzip.waitForFinished());
        // Two rows are selected, but row 4 exists: titles and all three records. Unlike
        // exportGrid(), this export pays no heed to the selection.
        QVERIFY(QString::fromUtf8(unzip.readAllStandardOutput()).contains("r=\"A4\""));
        // An extension typed in capitals counts as present, so no second one is added.
        QVERIFY(GridExportToExcel(f.grid, freeExport(), nullptr, [&](QWidget *, const QString &) {
            return m_env->path("库存.XLSX");
        }));
        QVERIFY(!QFile::exists(m_env->path("库存.XLSX.xlsx")));
        // An empty name means that the user closed the dialog, and the caller is told that nothing
        // was written.
        QVERIFY(!GridExportToExcel(f.grid, freeExport(), nullptr,
                                   [](QWidget *, const QString &) { return QString(); }));
    }

    void busyBeforeOneStatement_data()
    {
        // The window depends on both columns: 1000 rows stay below the half second and a million
        // do not. With a delay of 0 a single row is enough, but no rows at all show nothing even
        // then.
        QTest::addColumn<int>("showAfter");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a few rows") << 500 << qint64(1000) << false;
        QTest::newRow("no rows, shown at once") << 0 << qint64(0) << false;
        QTest::newRow("a million rows") << 500 << qint64(1000000) << true;
        QTest::newRow("shown at once") << 0 << qint64(1) << true;
    }
    // Before one statement nothing could bring the window up later: it shows at once, and only
    // when the rows promise to outlast the half second.
    void busyBeforeOneStatement()
    {
        QFETCH(int, showAfter);
        QFETCH(qint64, rows);
        QFETCH(bool, shown);
        const int was = WorkProgress::showAfter();
        WorkProgress::setShowAfter(showAfter);
        // The delay is shared by the whole program. The guard restores it even when a failed check
        // returns early, so later tests are not affected.
        const auto restore = qScopeGuard([was] { WorkProgress::setShowAfter(was); });
        {
            // The block ends the progress object, so the check behind it sees whether the window
            // goes with its owner.
            WorkProgress progress(QStringLiteral("正在统计数据"), 0);
            progress.expectRows(rows);
            QCOMPARE(ProgressWatch::anyLeft(), shown);
        }
        QVERIFY(!ProgressWatch::anyLeft());
    }

    // A step that cannot be stopped runs beside the window: the window stays up through Esc
    // and a close, takes events meanwhile, and what the step threw comes back to the caller.
    void stepBesideTheWindow()
    {
        const int was = WorkProgress::showAfter();
        WorkProgress::setShowAfter(0);
        const auto restore = qScopeGuard([was] { WorkProgress::setShowAfter(was); });
        // Written by the timer on the window's thread and read by the step on another, hence
        // atomic.
        std::atomic<bool> release = false;
        bool stayed = false;
        int turns = 0;
        {
            WorkProgress progress(QStringLiteral("正在保存文件"), 10, WorkProgress::Cancel::Yes);
            QTimer tick;
            // Runs from the event loop that runInBackground() keeps turning. Until the window is
            // up it only counts. Once it is, Esc and a close are tried, and only then is the step
            // released, so the step cannot end before both have been tried.
            QObject::connect(&tick, &QTimer::timeout, [&] {
                ++turns;
                auto *dialog = qobject_cast<QProgressDialog *>(
                    QApplication::activeModalWidget());
                if (!dialog || !dialog->isVisible())
                    return;
                QTest::keyClick(dialog, Qt::Key_Escape);
                dialog->close();
                // Staying visible is not enough: a cancel noted by the dialog but not shown would
                // be acted on after the step, so that is ruled out as well.
                stayed = dialog->isVisible() && !dialog->wasCanceled();
                release = true;
            });
            tick.start(10);
            progress.runInBackground([&] {
                while (!release)
                    QThread::msleep(5);
            });
            QVERIFY(stayed);
            QVERIFY(turns > 0);
            // The window allows cancelling in general, yet an Esc pressed during a step that
            // cannot stop must not be remembered for later.
            QVERIFY(!progress.cancelled());
            // The exception is thrown on the other thread and has to arrive here with its type
            // kept, or callers catching DataSetError would miss it.
            QVERIFY_THROWS_EXCEPTION(DataSetError, progress.runInBackground([] {
                throw DataSetError(QStringLiteral("无法写入文件：x"));
            }));
        }
        QVERIFY(!ProgressWatch::anyLeft());
    }

    void manyRowsShowProgress_data()
    {
        QTest::addColumn<bool>("shop");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("csv") << false << false;
        QTest::newRow("csv, cancelled") << false << true;
        QTest::newRow("shop excel") << true << false;
        QTest::newRow("shop excel, cancelled") << true << true;
    }
    // A long grid is written under a progress bar over its rows; 取消 leaves an earlier file of
    // the name as it was and tells the caller nothing was written.
    void manyRowsShowProgress()
    {
        QFETCH(bool, shop);
        QFETCH(bool, cancel);
        const int showAfter = WorkProgress::showAfter();
        WorkProgress::setShowAfter(0);
        const auto restore = qScopeGuard([showAfter] { WorkProgress::setShowAfter(showAfter); });
        // 297 records on top of the three seeded ones make 300, the maximum expected of the
        // progress bar.
        for (int i = 0; i < 297; ++i)
            exec(m_db, QStringLiteral("insert into spxx (spid, mc, sl) values ('C%1', '杯%1', %1)")
                           .arg(i));
        Fixture f(*m_conn);
        const QString file = m_env->path(shop ? "导出.xlsx" : "导出.csv");
        {
            // An earlier file of the same name, whose content tells afterwards whether it was
            // replaced.
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // Has to exist before the export starts, since the export returns only when it has
        // finished or been cancelled. It is told whether to cancel.
        ProgressWatch watch(cancel);
        const bool written =
            shop ? GridExportToExcel(f.grid, freeExport(), nullptr,
                                     [&](QWidget *, const QString &) { return file; })
                 : GridExport::exportGrid(f.grid, GridExport::Format::Csv, file, freeExport());
        QVERIFY(watch.shown());
        QCOMPARE(watch.maximum(), 300);
        QVERIFY(!ProgressWatch::anyLeft());
        QCOMPARE(written, !cancel);
        // Checks both directions at once: the old content must still be there after a cancel and
        // must be gone after a completed export.
        QCOMPARE(readAll(file) == "old", cancel);
        if (!cancel && !shop)
            QCOMPARE(readAll(file).count('\n'), 301);
    }

    void printing()
    {
        // Enough records to need a second page. With a price of 1 each they add 120 to the seeded
        // 1234.5, 12.25 and 0.1, which gives the 1,366.85 looked for in the footer.
        exec(m_db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 120)"
                   " insert into spxx (spid, mc, sl, dj) select 'X' || i, '商品' || i, i, 1 from n");
        Fixture f(*m_conn);
        f.grid.setFooterRowCount(1);
        // The column comes first, then the footer row: a fixed label under the number column and
        // the sum under the price.
        f.grid.setFooter(0, 0, FooterCell::Static, "合计");
        f.grid.setFooter(3, 0, FooterCell::Sum);
        f.grid.column(4).width = 2000;   // wider than the paper: scaled, never cut
        GridPrinter printer(f.grid);
        printer.PageHeader.center = "商品清单";
        // &[page] is replaced by the number of the page, so the first page must read 第1页.
        printer.PageHeader.right = "第&[page]页";
        printer.BeforeGridText = "<p><b>打印前的说明</b></p>";
        printer.AfterGridText = "打印后的说明";

        const QString pdf = m_env->path("grid.pdf");
        QPrinter pr(QPrinter::HighResolution);
        // Writing to a PDF needs no installed printer, so this test runs on any machine with
        // pdftotext.
        pr.setOutputFormat(QPrinter::PdfFormat);
        pr.setOutputFileName(pdf);
        printer.print(&pr, freePrint());
        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(text.waitForFinished());
        const QByteArray printed = text.readAllStandardOutput();
        // QFile::copy() refuses to overwrite, so without the removal an older picture would stay
        // and look like the new one.
        QFile::remove(screenshotPath("gridprint.pdf"));
        QFile::copy(pdf, screenshotPath("gridprint.pdf"));
        const QStringList pages = QString::fromUtf8(printed).split(u'\f');
        QVERIFY2(pages.size() >= 2, qPrintable(QString::number(pages.size())));
        // pdftotext drops the blanks between Chinese characters.
        const QRegularExpression page1("第\\s*1\\s*页"), page2("第\\s*2\\s*页");
        QVERIFY(pages.at(0).contains("打印前的说明"));
        QCOMPARE(pages.at(0).count(page1), 2);   // header right and footer centre
        QCOMPARE(pages.at(1).count(page2), 2);
        QVERIFY(pages.at(1).contains("编号"));       // titles on every page
        QVERIFY(pages.at(1).contains("名称"));
        // pdftotext ends every page with a form feed, so splitting leaves a blank piece after the
        // last page. In that case the piece before it is the real last page.
        QString last = pages.at(pages.size() - 1).trimmed().isEmpty() ? pages.at(pages.size() - 2)
                                                                       : pages.last();
        QVERIFY(last.contains("合计"));
        // The sum's column is squeezed by the wide one: its figure is cut with the mark, never
        // clipped to other digits.
        bool cut = false;
        for (const QString &word : last.split(QRegularExpression("\\s+"))) {
            // Drops the mark and asks whether the rest begins the right figure: "￥1,3…" passes,
            // while "￥1,4…" does not. A figure printed whole is accepted too.
            if (word.endsWith(u'…') && QStringLiteral("￥1,366.85").startsWith(word.chopped(1)))
                cut = true;
        }
        QVERIFY2(cut || last.contains("￥1,366.85"), qPrintable(last));
        QVERIFY(last.contains("打印后的说明"));

        // The first page as a picture.
        QImage page(794, 1123, QImage::Format_RGB32);
        page.fill(Qt::white);
        page.setDotsPerMeterX(3780);
        page.setDotsPerMeterY(3780);
        QPainter p(&page);
        printer.paintPage(p, QSizeF(794, 1123), 96, 1, freePrint());
        // The painter has to finish before the image is saved.
        p.end();
        QVERIFY(page.save(screenshotPath("gridprint-page1.png")));
    }

    void printingWithoutAPrinterSaysSo()
    {
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("a printer is installed here");
        Fixture f(*m_conn);
        GridPrinter printer(f.grid);
        // The message is announced beforehand; the empty list at the end proves that it really
        // came up, and the false result that nothing was printed.
        m_env->msgs().expect("没有安装打印机");
        QVERIFY(!printer.printWithDialog(freePrint()));
        QVERIFY(m_env->msgs().pending().isEmpty());
    }

    void navigator()
    {
        Fixture f(*m_conn);
        DataNavigator nav;
        nav.setDataSource(&f.src);
        // The hints go to the buttons by position, so the text at 7 belongs to the post button.
        nav.setHints({"第一条", "上一条", "下一条", "最后一条", "增加", "删除", "编辑", "确认",
                      "取消"});
        QCOMPARE(nav.hints().at(7), QString("确认"));
        // Reads the state from the button's action, which the navigator has to keep in step with
        // the data set.
        auto on = [&](DataNavigator::Button b) { return nav.action(b)->isEnabled(); };
        // Browsing at the first record.
        QVERIFY(!on(DataNavigator::First) && !on(DataNavigator::Prior));
        QVERIFY(on(DataNavigator::Next) && on(DataNavigator::Last));
        QVERIFY(on(DataNavigator::Insert) && on(DataNavigator::Delete) && on(DataNavigator::Edit));
        QVERIFY(!on(DataNavigator::Post) && !on(DataNavigator::Cancel));
        // At EOF.
        nav.click(DataNavigator::Last);
        QVERIFY(f.ds.eof());
        QVERIFY(on(DataNavigator::First) && !on(DataNavigator::Next) && !on(DataNavigator::Last));
        // Editing.
        nav.click(DataNavigator::Edit);
        QCOMPARE(f.ds.state(), DataSetState::Edit);
        QVERIFY(on(DataNavigator::Post) && on(DataNavigator::Cancel));
        QVERIFY(!on(DataNavigator::Edit) && !on(DataNavigator::Refresh));
        nav.click(DataNavigator::Cancel);
        QVERIFY(!on(DataNavigator::Post));
        // Its own delete question, when asked for.
        nav.setConfirmDelete(true);
        // The question is answered with No, so the click must leave all three records in place.
        m_env->msgs().expect("删除", Msg::No);
        nav.click(DataNavigator::Delete);
        QCOMPARE(f.ds.recordCount(), 3);
        nav.setVisibleButtons({DataNavigator::First, DataNavigator::Prior, DataNavigator::Next,
                               DataNavigator::Last, DataNavigator::Post, DataNavigator::Cancel});
        QVERIFY(!nav.action(DataNavigator::Insert)->isVisible());
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        QVERIFY(nav.grab().save(screenshotPath("navigator.png")));
        // A read-only set offers no editing.
        f.ds.setReadOnly(true);
        // The set is queried again after the change, and the buttons are then expected to show
        // that it no longer takes edits.
        f.ds.requery();
        QVERIFY(!on(DataNavigator::Edit) && !on(DataNavigator::Insert));
    }

    void switchingTheDataSet()
    {
        Fixture f(*m_conn);
        DataNavigator nav;
        nav.setDataSource(&f.src);
        QLineEdit spid;
        DataBinder binder;
        binder.setDataSource(&f.src);
        binder.bind(&spid, "spid");
        // Declared last and so destroyed first; by then the source has been turned back to the
        // fixture's own set.
        DataSet other(*m_conn);
        other.setSql("select * from spxx where spid = 'B1'");
        other.setReadOnly(true);
        other.open();
        f.src.setDataSet(&other);
        // One switch at the source must reach the grid, the bound box and the navigator, with no
        // call to any of them. The box and the edit button also follow the read-only state of the
        // new set.
        QCOMPARE(f.grid.model()->rowCount(), 1);
        QCOMPARE(spid.text(), QString("B1"));
        QVERIFY(spid.isReadOnly());
        QVERIFY(!nav.action(DataNavigator::Edit)->isEnabled());
        // A disabled source passes nothing on; enabling it refreshes once.
        f.src.setEnabled(false);
        // Both the move and the switch happen while the source is off. Once it is on, the grid and
        // the box must show the set that is attached by then, three rows with A1 current.
        QVERIFY(other.setRecNo(1));
        f.src.setDataSet(&f.ds);
        f.src.setEnabled(true);
        QCOMPARE(f.grid.model()->rowCount(), 3);
        QCOMPARE(spid.text(), QString("A1"));
    }

    void binder()
    {
        Fixture f(*m_conn);
        // Set on the field and not on the widget, so the box has to take its read-only state and
        // its colour from the field when it is bound.
        f.ds.fieldByName("ro")->setReadOnly(true);
        QWidget form;
        auto *lay = new QFormLayout(&form);
        auto *mc = new QLineEdit;
        auto *sl = new QLineEdit;
        auto *dj = new MoneyEdit;
        auto *lb = new QComboBox;
        lb->addItems({"一", "二", "三"});
        auto *kind = new QCheckBox("标志");
        auto *bz = new QPlainTextEdit;
        auto *ro = new QLineEdit;
        auto *r0 = new QRadioButton("否"), *r1 = new QRadioButton("是");
        // The group holds its buttons without owning them, so it can live on the stack while the
        // form owns the widgets. The ids 0 and 1 match the positions of the stored values "0" and
        // "1" given at the binding.
        QButtonGroup flag;
        flag.addButton(r0, 0);
        flag.addButton(r1, 1);
        // The list type is spelled out because pointers to different widget classes have no common
        // type to deduce. Adding them to the form's layout makes the form their owner.
        for (QWidget *w : std::initializer_list<QWidget *>{mc, dj, lb, kind, bz, ro, r0, r1})
            lay->addRow(w);
        lay->addRow(QStringLiteral("数量(&Q)："), sl);   // its label names it in messages
        DataBinder binder;
        binder.setDataSource(&f.src);
        binder.bind(mc, "mc");
        binder.bind(sl, "sl");
        binder.bind(dj, "dj");
        binder.bind(lb, "lb");
        binder.bind(kind, "kind");
        binder.bind(bz, "bz");
        binder.bind(ro, "ro");
        binder.bind(&flag, "flag", {"0", "1"});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QCOMPARE(mc->text(), QString("茶杯"));
        QCOMPARE(dj->text(), QString("￥1,234.50"));
        QCOMPARE(lb->currentText(), QString("一"));
        QVERIFY(kind->isChecked());
        QVERIFY(r1->isChecked());
        QVERIFY(ro->isReadOnly());
        QVERIFY(ro->styleSheet().contains("#fffbf0", Qt::CaseInsensitive));

        // Typing starts editing; the text reaches the field at the post.
        mc->setFocus();
        // Puts the cursor behind the text without selecting it, so the character is added at the
        // end and the result is 茶杯大.
        mc->end(false);
        // The character has no key of its own, so the event carries it as text with an unknown
        // key.
        QTest::sendKeyEvent(QTest::Click, mc, Qt::Key_unknown, QString("大"), Qt::NoModifier);
        QCOMPARE(f.ds.state(), DataSetState::Edit);
        // While editing, the box and the field differ on purpose: the field keeps 茶杯 until the
        // post collects the text.
        QCOMPARE(f.ds.fieldByName("mc")->asString(), QString("茶杯"));
        r0->click();
        kind->click();
        QVERIFY(f.ds.post());
        // A separate query reads the stored record, so the check does not depend on what the data
        // set believes it wrote.
        QSqlQuery q(m_db);
        QVERIFY(q.exec("select mc, flag, kind from spxx where spid = 'A1'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("茶杯大"));
        QCOMPARE(q.value(1).toInt(), 0);
        QCOMPARE(q.value(2).toInt(), 0);

        // A value that does not convert: a message, the field unchanged, the focus kept.
        sl->setFocus();
        // With the x added the text is no number at either end of the 3. The post must then fail
        // as a whole and leave the set in editing, so the user can correct the value.
        QTest::keyClicks(sl, "x");
        // The name in the message comes from the form's label 数量(&Q)：, without its shortcut and
        // colon.
        m_env->msgs().expect("不是“数量”的有效数字");
        QVERIFY(!f.ds.post());
        QCOMPARE(f.ds.state(), DataSetState::Edit);
        QCOMPARE(f.ds.fieldByName("sl")->asInteger(), 3);
        // Waits for the focus, which may come back only once the event loop has run.
        QTRY_VERIFY(sl->hasFocus());
        QVERIFY(f.ds.cancel());
        // Cancelling also has to refresh the box, or the rejected text would stay beside a field
        // that holds 3.
        QCOMPARE(sl->text(), QString("3"));

        // The money box posts its amount; moving shows the next record.
        dj->setFocus();
        QTRY_VERIFY(dj->hasFocus());
        dj->selectAll();
        QTest::keyClicks(dj, "99.5");
        // There is no post() here: moving on has to post the pending edit first, and the query
        // below finds the amount already stored as the number 99.5, without currency sign.
        QVERIFY(f.ds.next());
        QCOMPARE(mc->text(), QString("茶壶"));
        QVERIFY(q.exec("select dj from spxx where spid = 'A1'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 99.5);
    }
};

// Creates a QApplication, which the widgets, dialogs and focus checks need. The .moc file is
// included below because the class with Q_OBJECT stands in this source file and not in a header.
QTEST_MAIN(TstGridTools)
#include "tst_gridtools.moc"
