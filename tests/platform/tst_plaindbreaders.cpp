/*
 * Tests the readers that turn Excel workbooks, dBase and Paradox folders and Access files into
 * tables and rows, and load(), which copies what a reader delivers into an SQLite file. A typical
 * test writes a source file, takes it through open(), tables() and readRows() in that order, and
 * compares names, column kinds and values. The failure tests spoil a file and expect open() to
 * refuse it with a reason, load() to give the same message, and no target file to remain.
 * ListReader stands in for a file where the loader's own rules are under test.
 */
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/office/DbfReader.h"
#include "platform/office/MdbReader.h"
#include "platform/office/ParadoxReader.h"
#include "platform/office/PlainDbLoader.h"
#include "platform/office/PlainDbReader.h"
#include "platform/office/CompoundFile.h"
#include "platform/office/ZipFile.h"
#include "support/BiffWorkbook.h"
#include "support/PlainDbFixtures.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#include <shapefil.h>
#include <xlsxwriter.h>

using namespace PlainDb;

// Makes the enum known to Qt's meta-type system, through which brokenSources_data() passes a
// SourceKind in a data column and QFETCH takes it out again.
Q_DECLARE_METATYPE(PlainDb::SourceKind)

namespace {

// One table as readAll() found it. The description is copied before the rows are read, so anything
// a reader notes in its tables during readRows() does not show here; tests that need such notes go
// through load() and look at LoadResult.
struct ReadTable {
    Table table;
    QList<Row> rows;
};

// Opens a reader and reads every table, failing the test on an error.
QList<ReadTable> readAll(SourceKind kind, const QString &path)
{
    QList<ReadTable> out;
    const auto reader = makeReader(kind, path);
    QString error;
    if (!reader->open(&error)) {
        // qFail() records the failure but does not leave the function. The QVERIFY family cannot
        // be used here, because those macros contain a bare return and this function returns a
        // value. The caller gets an empty list, and a size check there ends the test.
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return out;
    }
    for (int t = 0; t < reader->tables().size(); ++t) {
        ReadTable rt;
        rt.table = reader->tables().at(t);
        // The sink returns true to ask for the next row; false would stop the reading. When
        // readRows() fails, the failure is recorded, the rows delivered so far are kept and the
        // loop goes on with the next table.
        if (!reader->readRows(t, [&rt](const Row &r) { rt.rows << r; return true; }, &error))
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        out << rt;
    }
    return out;
}

// Gives the names in column order, so comparing the list with an expected one checks the order and
// the number of columns as well as the spelling.
QStringList columnNames(const Table &t)
{
    QStringList names;
    for (const Column &c : t.columns)
        names << c.name;
    return names;
}

// A reader whose tables and rows the test states, to drive the loader alone.
class ListReader : public Reader
{
public:
    QList<Table> list;
    // Rows by table index, in step with list. A table without an entry here simply has no rows,
    // because readRows() looks it up with value(), which gives an empty list past the end.
    QList<QList<Row>> rows;
    int failAtTable = -1;   // readRows of this table fails after its first row
    // There is nothing to open: list and rows must be filled before the reader is handed to
    // load().
    bool open(QString *) override { return true; }
    const QList<Table> &tables() const override { return list; }
    // Hands over the rows of one table in order. There are two ways to end early: the sink refuses
    // a row, which returns false and leaves *error alone, or the table is the one named by
    // failAtTable, which returns false with an error text.
    bool readRows(int t, const RowSink &sink, QString *error) override
    {
        for (const Row &r : rows.value(t)) {
            if (!sink(r))
                return false;
            // The check comes after the sink has taken the row, so the loader has already received
            // something when the failure arrives. A table with no rows never gets here and cannot
            // fail; with failAtTable at -1 no index matches.
            if (t == failAtTable) {
                *error = fileError(QStringLiteral("list"), QStringLiteral("坏记录"));
                return false;
            }
        }
        return true;
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test itself: it fills the table of rows for the slot of the same name, which then runs
// once per row. Tests that need files make their own TestEnv, so they do not share files and can
// be run one at a time.
class TestPlainDbReaders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workbooks_data();
    void workbooks();
    void xlsxTimesBooleansAndEscapes();
    void xlsFormulasBooleansAndTimes();
    void xlsFormulaWithoutResultIsNamed();
    void xlsAndXlsxReadAlike();
    void xlsPackedNumbers();
    void errorResultsLoadEmpty();
    void xlsxNumbersReadExactly();
    void xlsxPrefixesRichTextAndEntities();
    void damagedCompoundFiles_data();
    void damagedCompoundFiles();
    void dbaseFolder();
    void dbaseBlankAndPaddedValues();
    void foxProCurrencyAndDateTime();
    void dbaseMemos_data();
    void dbaseMemos();
    void dbaseCodePages_data();
    void dbaseCodePages();
    void paradoxFolder();
    void paradoxBlankCellsAreNull();
    void oneTableFile_data();
    void oneTableFile();
    void brokenSources_data();
    void brokenSources();
    void damagedParadoxTables_data();
    void damagedParadoxTables();
    void sheetLargerThanOneReadIsReadWhole();
    void workbookBombsAreRefused_data();
    void workbookBombsAreRefused();
    void zipEntriesAreBounded();
    void accessBytesNeverCrash();
    void loaderNamesTypesAndValues();
    void loaderFailureLeavesNoFile();
    void loadedCopyIsReadOnly();
};

void TestPlainDbReaders::workbooks_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("xlsx") << QStringLiteral("xlsx");
    QTest::newRow("xls") << QStringLiteral("xls");
}

// Reads the same goods from both workbook formats. The suffix decides which fixture writes the
// file and, through the file name, which format the Excel reader is given.
void TestPlainDbReaders::workbooks()
{
    QFETCH(QString, suffix);
    TestEnv env;
    const QString file = env.path(QStringLiteral("goods.") + suffix);
    const QString made = suffix == QLatin1String("xls") ? PlainDbFixtures::makeXls(file)
                                                        : PlainDbFixtures::makeXlsx(file);
    // The fixture answers with an empty string for success, "SKIP:" and a reason when the file
    // cannot be made on this machine, or else an error. mid(5) cuts off the five characters of
    // "SKIP:" and leaves the reason.
    if (made.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(made.mid(5)));
    QVERIFY2(made.isEmpty(), qPrintable(made));

    const QList<ReadTable> tables = readAll(SourceKind::Excel, file);
    QCOMPARE(tables.size(), 2);
    // A sheet becomes a table named after it with a "$" added, so a sheet called 商品 is the table
    // 商品$.
    QCOMPARE(tables.at(0).table.name, QStringLiteral("Sheet1$"));
    QCOMPARE(tables.at(1).table.name, QStringLiteral("商品$"));
    for (const ReadTable &t : tables) {
        QCOMPARE(columnNames(t.table), QStringList({QStringLiteral("名称"), QStringLiteral("数量"),
                                                    QStringLiteral("日期"), QStringLiteral("备注")}));
        QCOMPARE(t.table.columns.at(0).kind, ColumnKind::Text);
        QCOMPARE(t.table.columns.at(1).kind, ColumnKind::Float);
        QCOMPARE(t.table.columns.at(2).kind, ColumnKind::DateTime);
        QCOMPARE(t.table.columns.at(3).kind, ColumnKind::Text);
        QCOMPARE(t.rows.size(), 3);
        for (int r = 0; r < 3; ++r) {
            const PlainDbFixtures::GoodsRow &g = PlainDbFixtures::goods().at(r);
            const Row &row = t.rows.at(r);
            QCOMPARE(row.at(0).toString(), g.name);
            QCOMPARE(row.at(1).toDouble(), g.quantity);
            QCOMPARE(row.at(2).toDateTime(), QDateTime(g.date, QTime(0, 0)));
            // value() instead of at(): should a row end before this column, value() gives a null
            // QVariant where at() would assert. An empty note has to arrive as null and not as an
            // empty string.
            QCOMPARE(row.value(3).isNull(), g.note.isEmpty());
            QCOMPARE(row.value(3).toString(), g.note);
        }
    }
}

void TestPlainDbReaders::dbaseFolder()
{
    TestEnv env;
    const QString folder = env.path(QStringLiteral("dbf"));
    QCOMPARE(PlainDbFixtures::makeDbfFolder(folder, true), QString());
    const QList<ReadTable> tables = readAll(SourceKind::Dbase, folder);
    QCOMPARE(tables.size(), 1);
    const ReadTable &t = tables.first();
    QCOMPARE(t.table.name, QStringLiteral("goods"));
    QCOMPARE(columnNames(t.table), QStringList({QStringLiteral("MC"), QStringLiteral("SL"),
                                                QStringLiteral("JS"), QStringLiteral("RQ"),
                                                QStringLiteral("ZT"), QStringLiteral("BZ")}));
    // In the order of the names above. The last column cannot be read, yet it stays in the table
    // with the kind Unreadable, so that the columns keep their places; its cells are null in each
    // row.
    const QList<ColumnKind> kinds = {ColumnKind::Text, ColumnKind::Float, ColumnKind::Integer,
                                     ColumnKind::DateTime, ColumnKind::Bit,
                                     ColumnKind::Unreadable};
    for (int i = 0; i < kinds.size(); ++i)
        QCOMPARE(t.table.columns.at(i).kind, kinds.at(i));
    QCOMPARE(t.table.columns.at(0).length, 20);
    // The deleted row is absent; GBK text reads back as Chinese.
    QCOMPARE(t.rows.size(), 3);
    for (int r = 0; r < 3; ++r) {
        const PlainDbFixtures::GoodsRow &g = PlainDbFixtures::goods().at(r);
        const Row &row = t.rows.at(r);
        QCOMPARE(row.at(0).toString(), g.name);
        QCOMPARE(row.at(1).toDouble(), g.quantity);
        // JS is an integer field filled from the same quantity, and the conversion to qint64 cuts
        // off any fraction.
        QCOMPARE(row.at(2).toLongLong(), qint64(g.quantity));
        QCOMPARE(row.at(3).toDateTime(), QDateTime(g.date, QTime(0, 0)));
        QCOMPARE(row.at(4).toBool(), r == 0);
        QVERIFY(row.at(5).isNull());
    }
}

// Fields as other programs pad and blank them: spaces on either side are not part of a
// value; blanks, "*****", "00000000" and "?" are empty cells; a date met again reads the same.
void TestPlainDbReaders::dbaseBlankAndPaddedValues()
{
    TestEnv env;
    const QString folder = env.path(QStringLiteral("padded"));
    QDir().mkpath(folder);
    DBFHandle h = DBFCreateEx(QFile::encodeName(folder + QStringLiteral("/t.dbf")).constData(),
                              "LDID/122");
    QVERIFY(h);
    DBFAddField(h, "MC", FTString, 8, 0);
    DBFAddField(h, "JS", FTInteger, 6, 0);
    DBFAddField(h, "SL", FTDouble, 8, 2);
    // The native form takes the dBase type letter itself: 'D' is a date, eight digits as yyyymmdd,
    // and 'L' a logical value of one character.
    DBFAddNativeFieldType(h, "RQ", 'D', 8, 0);
    DBFAddNativeFieldType(h, "ZT", 'L', 1, 0);
    // The texts as they are to stand in the record, in the order of the five fields. The first row
    // has padding on both sides, the second is all blanks and fillers, and the fourth has zeros,
    // which must not be taken for blanks.
    const QList<QList<const char *>> raw = {
        {"  ab  ", "  12", " 3.50", "20180305", "T"},
        {"", "", "*****", "00000000", "?"},
        {"c", "-7 ", "", "", "n"},
        {"  ", "0", "0.00", "20180305", "y"},
        {"d e", "*", "-1.25", "20191231", " "},
    };
    for (int r = 0; r < raw.size(); ++r) {
        for (int f = 0; f < raw.at(r).size(); ++f) {
            QByteArray value(raw.at(r).at(f));
            // Writes the characters unformatted, filled up with spaces to the field's width. The
            // typed shapelib calls would format numbers themselves, and forms such as "-7 " or
            // "*****" could not be produced.
            QVERIFY(DBFWriteAttributeDirectly(h, r, f, value.data()));
        }
    }
    DBFClose(h);

    const QDateTime march5(QDate(2018, 3, 5), QTime(0, 0));
    // Row by row what raw must give. "*" in the integer field and " " in the logical field are
    // empty cells, while "0" is 0, "0.00" is 0.0 and "n" is false. A text field holding just
    // spaces is null, not an empty string.
    const QList<Row> expected = {
        {QStringLiteral("ab"), qint64(12), 3.5, march5, true},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {QStringLiteral("c"), qint64(-7), QVariant(), QVariant(), false},
        {QVariant(), qint64(0), 0.0, march5, true},
        {QStringLiteral("d e"), QVariant(), -1.25, QDateTime(QDate(2019, 12, 31), QTime(0, 0)),
         QVariant()},
    };
    const QList<ReadTable> tables = readAll(SourceKind::Dbase, folder);
    QCOMPARE(tables.size(), 1);
    const QList<Row> &rows = tables.first().rows;
    QCOMPARE(rows.size(), expected.size());
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < expected.at(r).size(); ++c) {
            const QVariant got = rows.at(r).at(c);
            const QVariant want = expected.at(r).at(c);
            // Row and column for the failure message: "3/1" is the second field of the fourth row.
            const QByteArray where = QByteArray::number(r) + "/" + QByteArray::number(c);
            QVERIFY2(got.isNull() == want.isNull(), where.constData());
            // The type is compared before the value because QVariant's == compares numbers across
            // types: a qint64 12 and a double 12.0 would count as equal, and a wrong column type
            // would go unnoticed.
            QVERIFY2(got.isNull() || got.metaType() == want.metaType(), where.constData());
            QVERIFY2(got == want, where.constData());
        }
    }
    // Row 3 repeats the date of row 0. QDateTime's == compares moments, so on a machine running in
    // UTC a value marked as UTC would pass the loop above; the time spec is therefore checked by
    // itself.
    QCOMPARE(rows.at(3).at(3).toDateTime().timeSpec(), Qt::LocalTime);
}

// The same data reads the same from either workbook format: a time of day as time text, a
// Boolean as a Boolean; characters Excel escapes as "_xHHHH_" read as themselves.
void TestPlainDbReaders::xlsxTimesBooleansAndEscapes()
{
    TestEnv env;
    const QString file = env.path(QStringLiteral("kinds.xlsx"));
    lxw_workbook *book = workbook_new(QFile::encodeName(file).constData());
    QVERIFY(book);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *time = workbook_add_format(book);
    format_set_num_format(time, "hh:mm:ss");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(sheet, 0, 0, "时间", nullptr);
    worksheet_write_string(sheet, 0, 1, "日期", nullptr);
    worksheet_write_string(sheet, 0, 2, "对否", nullptr);
    worksheet_write_string(sheet, 0, 3, "备注", nullptr);
    // Excel stores a time as a fraction of a day: 0.5 is noon and 1/86400 is one second, which
    // gives 12:00:01. The cell's number format is what tells it apart from a plain number.
    worksheet_write_number(sheet, 1, 0, 0.5 + 1.0 / 86400, time);
    worksheet_write_number(sheet, 1, 1, 36585, date);   // 2000-02-29
    worksheet_write_boolean(sheet, 1, 2, 1, nullptr);
    // The literal is split in two because a hex escape takes in all the hex digits that follow:
    // "\x01b" would be the single character 0x1B and not 0x01 followed by "b".
    worksheet_write_string(sheet, 1, 3, "a\x01" "b", nullptr);
    // Closing is what writes the file, and it also frees the book with its sheets and formats.
    // None of those pointers may be used afterwards, and the reader cannot run before it.
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);

    const QList<ReadTable> tables = readAll(SourceKind::Excel, file);
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables.first().rows.size(), 1);
    const Row &row = tables.first().rows.first();
    // Compared as a QVariant of a string, so that a QTime or a bare number 0.5000116 would not
    // pass.
    QCOMPARE(row.at(0), QVariant(QStringLiteral("12:00:01")));
    QCOMPARE(row.at(1).toDateTime(), QDateTime(QDate(2000, 2, 29), QTime(0, 0)));
    QCOMPARE(row.at(2), QVariant(true));
    QCOMPARE(row.at(3), QVariant(QStringLiteral("a\x01" "b")));
}

// Computed columns of an .xls arrive as from .xlsx: the cached result of each formula (a
// number, a text, a Boolean; an error as empty), Booleans as Booleans, times of day as text.
void TestPlainDbReaders::xlsFormulasBooleansAndTimes()
{
    TestEnv env;
    BiffWorkbook book;
    // sheet() starts a sheet, and the cells written after it belong to that sheet. The first one
    // holds a title and a single formula, which shows that the cells of two sheets are kept apart.
    book.sheet(QStringLiteral("Sheet1"));
    book.text(0, 0, QStringLiteral("x"));
    book.formulaNumber(1, 0, 7);
    book.sheet(QStringLiteral("商品"));
    const QStringList titles = {"数量", "单价", "金额", "说明", "多否", "错误", "在售", "时间",
                                "到期"};
    for (int c = 0; c < titles.size(); ++c)
        book.text(0, c, titles.at(c));
    book.number(1, 0, 3);
    book.number(1, 1, 1234.5);
    book.formulaNumber(1, 2, 3703.5);
    book.formulaText(1, 3, QStringLiteral("第3件"));
    // The last argument is the cached result, the number the reader has to deliver: 3 times 1234.5
    // is 3703.5.
    book.formulaBoolean(1, 4, true);
    book.formulaError(1, 5, BiffWorkbook::DivZero);
    book.boolean(1, 6, true);
    book.number(1, 7, 0.5 + 1.0 / 86400, BiffWorkbook::Time);
    book.formulaNumber(1, 8, 36585, BiffWorkbook::Date);
    book.number(2, 0, 1);
    book.number(2, 1, 2);
    book.formulaNumber(2, 2, 2);
    // A formula whose result is an empty text. The cell is expected as null, like an empty cell,
    // and its column must not count as incomplete.
    book.formulaText(2, 3, QString());
    book.formulaBoolean(2, 4, false);
    // An error typed into the cell as a constant, beside the formula error in row 1 of the same
    // column. Both load as empty.
    book.error(2, 5, BiffWorkbook::NotAvailable);
    book.boolean(2, 6, false);
    book.formulaNumber(2, 7, 0.75, BiffWorkbook::Time);
    // Excel counts a 29 February 1900, which did not exist, as day 60. Counting from 1899-12-30 is
    // right for later serials, so that 36585 is 2000-02-29, but would make 59 the 27 February.
    // Serials below 60 need one day more, hence 1900-02-28 in the expected row.
    book.formulaNumber(2, 8, 59, BiffWorkbook::Date);
    const QString file = env.path(QStringLiteral("formulas.xls"));
    QCOMPARE(book.save(file), QString());

    const QList<ReadTable> tables = readAll(SourceKind::Excel, file);
    QCOMPARE(tables.size(), 2);
    QCOMPARE(tables.at(0).rows, QList<Row>({Row{7.0}}));
    const ReadTable &t = tables.at(1);
    QCOMPARE(t.table.name, QStringLiteral("商品$"));
    QCOMPARE(columnNames(t.table), titles);
    // The sixth column, 错误, holds nothing but errors. With no value left to judge by, it is a Text
    // column.
    const QList<ColumnKind> kinds = {ColumnKind::Float, ColumnKind::Float, ColumnKind::Float,
                                     ColumnKind::Text,  ColumnKind::Bit,   ColumnKind::Text,
                                     ColumnKind::Bit,   ColumnKind::Text,  ColumnKind::DateTime};
    for (int c = 0; c < kinds.size(); ++c) {
        QCOMPARE(t.table.columns.at(c).kind, kinds.at(c));
        // Errors and empty texts are results the file does carry. A column is incomplete when a
        // result could not be read, as in xlsFormulaWithoutResultIsNamed().
        QVERIFY(!t.table.columns.at(c).incomplete);
    }
    QCOMPARE(t.rows.size(), 2);
    // Whole rows are compared, so the number of cells counts too. The time is a text and the date
    // a QDateTime at midnight; the error in the sixth place is a null QVariant.
    QCOMPARE(t.rows.at(0), Row({3.0, 1234.5, 3703.5, QStringLiteral("第3件"), true, QVariant(),
                                true, QStringLiteral("12:00:01"),
                                QDateTime(QDate(2000, 2, 29), QTime(0, 0))}));
    QCOMPARE(t.rows.at(1), Row({1.0, 2.0, 2.0, QVariant(), false, QVariant(), false,
                                QStringLiteral("18:00:00"),
                                QDateTime(QDate(1900, 2, 28), QTime(0, 0))}));
}

// A text result the file does not carry loads empty, and the load's notice names its column.
void TestPlainDbReaders::xlsFormulaWithoutResultIsNamed()
{
    TestEnv env;
    BiffWorkbook book;
    book.sheet(QStringLiteral("商品"));
    book.text(0, 0, QStringLiteral("名称"));
    book.text(0, 1, QStringLiteral("说明"));
    book.text(1, 0, QStringLiteral("茶杯"));
    // The false leaves the text result out of the file. Row 2 of the same column has its result,
    // so one lost cell is enough for the column to be named.
    book.formulaText(1, 1, QStringLiteral("丢失"), false);
    book.text(2, 0, QStringLiteral("茶壶"));
    book.formulaText(2, 1, QStringLiteral("在"));
    // A workbook this small lives in the compound file's mini stream.
    const QString file = env.path(QStringLiteral("lost.xls"));
    QCOMPARE(book.save(file, true), QString());

    const auto reader = makeReader(SourceKind::Excel, file);
    LoadResult result;
    QString error;
    // load() is given its own reader, opens it and reads all its rows. The loss does not make the
    // load fail: it returns true and reports the column in the result.
    QVERIFY2(load(*reader, env.path(QStringLiteral("copy.sqlite")), &result, &error),
             qPrintable(error));
    // Columns are named as table and column joined with a dot, the "$" of the sheet included.
    QCOMPARE(result.emptyColumns, QStringList({QStringLiteral("商品$.说明")}));
    // Read again with a new reader to see the cells themselves: the lost one is null and the row
    // keeps its place, so 茶壶 below it still has its own text.
    const QList<ReadTable> tables = readAll(SourceKind::Excel, file);
    QCOMPARE(tables.first().rows, QList<Row>({Row{QStringLiteral("茶杯"), QVariant()},
                                               Row{QStringLiteral("茶壶"), QStringLiteral("在")}}));
}

// The same cells read the same from either workbook format, one column per kind of value.
void TestPlainDbReaders::xlsAndXlsxReadAlike()
{
    TestEnv env;
    BiffWorkbook xls;
    xls.sheet(QStringLiteral("商品"));
    const QString xlsxFile = env.path(QStringLiteral("alike.xlsx"));
    lxw_workbook *book = workbook_new(QFile::encodeName(xlsxFile).constData());
    QVERIFY(book);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "商品");
    lxw_format *time = workbook_add_format(book);
    format_set_num_format(time, "hh:mm:ss");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    // Writes one text cell to both workbooks at the same place, so the two files cannot drift
    // apart. text() and number() take rows and columns counted from 0.
    const auto text = [&](int r, int c, const QString &v) {
        xls.text(r, c, v);
        worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), v.toUtf8().constData(), nullptr);
    };
    // The style chooses the number format for the .xlsx as well. General has no format there, and
    // nullptr leaves the cell plain.
    const auto number = [&](int r, int c, double v, BiffWorkbook::Style style) {
        xls.number(r, c, v, style);
        worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v,
                               style == BiffWorkbook::Time       ? time
                               : style == BiffWorkbook::Date     ? date
                               : style == BiffWorkbook::DateTime ? dateTime
                                                                 : nullptr);
    };
    const QStringList titles = {"名称", "数量", "在售", "计算", "说明", "时间", "日期", "时刻"};
    for (int c = 0; c < titles.size(); ++c)
        text(0, c, titles.at(c));
    // One row of test values, its members in the order of the titles. time, date and moment are
    // Excel serials: days before the point, the fraction of a day after it.
    struct Line { QString name; double qty; bool on; double computed; QString note;
                  double time; double date; double moment; };
    // Dates 1900-02-28 and 2000-02-29; a time of day is time text whatever its format says.
    const QList<Line> lines = {
        {"𠀀😀生僻字", 0.1, true, 3703.5, "第3件", 0.5 + 1.0 / 86400, 59, 0.25},
        {"=SUM(1,2)", -922337203685477.0, false, -0.0001, "€", 0, 36585, 36585.75},
    };
    for (int i = 0; i < lines.size(); ++i) {
        const Line &l = lines.at(i);
        // Row 0 of the sheet holds the titles, so line i goes to row i + 1.
        const int r = i + 1;
        text(r, 0, l.name);
        number(r, 1, l.qty, BiffWorkbook::General);
        // LibreOffice keeps a typed TRUE in an .xls as a formula.
        xls.formulaBoolean(r, 2, l.on);
        worksheet_write_boolean(sheet, lxw_row_t(r), 2, l.on, nullptr);
        xls.formulaNumber(r, 3, l.computed);
        // The formula "=1" has nothing to do with the value stored beside it. Reading 3703.5 back
        // proves that the cached result is used; a reader that worked out the formula would give
        // 1. The text formula below does the same with "x".
        worksheet_write_formula_num(sheet, lxw_row_t(r), 3, "=1", nullptr, l.computed);
        xls.formulaText(r, 4, l.note);
        worksheet_write_formula_str(sheet, lxw_row_t(r), 4, "=\"x\"", nullptr,
                                    l.note.toUtf8().constData());
        number(r, 5, l.time, BiffWorkbook::Time);
        number(r, 6, l.date, BiffWorkbook::Date);
        number(r, 7, l.moment, BiffWorkbook::DateTime);
    }
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
    const QString xlsFile = env.path(QStringLiteral("alike.xls"));
    QCOMPARE(xls.save(xlsFile), QString());

    const QList<Row> expected = {
        {QStringLiteral("𠀀😀生僻字"), 0.1, true, 3703.5, QStringLiteral("第3件"),
         QStringLiteral("12:00:01"), QDateTime(QDate(1900, 2, 28), QTime(0, 0)),
         QStringLiteral("06:00:00")},
        {QStringLiteral("=SUM(1,2)"), -922337203685477.0, false, -0.0001, QStringLiteral("€"),
         QStringLiteral("00:00:00"), QDateTime(QDate(2000, 2, 29), QTime(0, 0)),
         QStringLiteral("2000-02-29 18:00:00")},   // beside time text, a text column
    };
    const QList<ColumnKind> kinds = {ColumnKind::Text, ColumnKind::Float, ColumnKind::Bit,
                                     ColumnKind::Float, ColumnKind::Text, ColumnKind::Text,
                                     ColumnKind::DateTime, ColumnKind::Text};
    // Both files are held to the same expected rows instead of to each other, so a mistake common
    // to both readers is found as well.
    for (const QString &file : {xlsxFile, xlsFile}) {
        const QList<ReadTable> tables = readAll(SourceKind::Excel, file);
        QCOMPARE(tables.size(), 1);
        QCOMPARE(columnNames(tables.first().table), titles);
        for (int c = 0; c < kinds.size(); ++c)
            QCOMPARE(tables.first().table.columns.at(c).kind, kinds.at(c));
        QCOMPARE(tables.first().rows, expected);
    }
}

// Numbers packed in 30 bits: integers and the top of doubles, either perhaps times 100.
void TestPlainDbReaders::xlsPackedNumbers()
{
    // The upper 32 bits of a double: sign, exponent and the first 20 bits of the fraction. What is
    // cut off must be zero for the value to survive, which holds for 3.5 and 125.
    const auto high = [](double v) {
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof v);
        return quint32(bits >> 32);
    };
    // Bit 1 marks an integer in the upper 30 bits, bit 0 a value to be divided by 100. So 1234 <<
    // 2 | 3 is the integer 1234 divided by 100, or 12.34, and the top of 125.0 with bit 0 set is
    // 1.25. -5 is shifted as an unsigned number and comes back negative through its sign bit.
    const QList<quint32> packed = {12u << 2 | 2, quint32(-5) << 2 | 2, 1234u << 2 | 3,
                                   high(3.5), high(125.0) | 1};
    const Row values = {12.0, -5.0, 12.34, 3.5, 1.25};
    BiffWorkbook book;
    for (int c = 0; c < packed.size(); ++c)
        book.text(0, c, QStringLiteral("F%1").arg(c + 1));
    // Row 1 puts all five numbers in one record that covers a run of cells, row 2 gives each cell
    // a record of its own. The two record types must decode alike, so both rows expect the same
    // values.
    book.mulRk(1, 0, packed);
    for (int c = 0; c < packed.size(); ++c)
        book.rk(2, c, packed.at(c));
    TestEnv env;
    const QString file = env.path(QStringLiteral("rk.xls"));
    QCOMPARE(book.save(file), QString());
    const QList<ReadTable> tables = readAll(SourceKind::Excel, file);
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables.first().rows, QList<Row>({values, values}));
}

// An error result ("#DIV/0!") loads empty from either format, so a computed column of
// numbers stays a number column.
void TestPlainDbReaders::errorResultsLoadEmpty()
{
    TestEnv env;
    const QString xlsxFile = env.path(QStringLiteral("errors.xlsx"));
    // Row 3 is an error cell, t="e", whose v element holds the text "#DIV/0!". Taken as text it
    // would turn the whole column into a Text column.
    QCOMPARE(PlainDbFixtures::makeXlsxWithSheet(
                 xlsxFile, "<worksheet><sheetData>"
                           "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>金额</t></is></c></row>"
                           "<row r=\"2\"><c r=\"A2\"><f>2*3</f><v>6</v></c></row>"
                           "<row r=\"3\"><c r=\"A3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"
                           "<row r=\"4\"><c r=\"A4\"><v>7</v></c></row>"
                           "</sheetData></worksheet>"),
             QString());
    BiffWorkbook book;
    book.sheet(QStringLiteral("商品"));
    book.text(0, 0, QStringLiteral("金额"));
    book.formulaNumber(1, 0, 6);
    book.formulaError(2, 0, BiffWorkbook::DivZero);
    book.number(3, 0, 7);
    const QString xlsFile = env.path(QStringLiteral("errors.xls"));
    QCOMPARE(book.save(xlsFile), QString());
    for (const QString &file : {xlsxFile, xlsFile}) {
        const QList<ReadTable> tables = readAll(SourceKind::Excel, file);
        QCOMPARE(tables.size(), 1);
        QCOMPARE(tables.first().table.columns.first().kind, ColumnKind::Float);
        // The error leaves a null in its own row; the row is not dropped, so 7 is still the third
        // value.
        QCOMPARE(tables.first().rows, QList<Row>({Row{6.0}, Row{QVariant()}, Row{7.0}}));
    }
}

// Number cells as writers store them read to the very double the general parser gives,
// the last bit included; a text that is no number stays text.
void TestPlainDbReaders::xlsxNumbersReadExactly()
{
    // Chosen for their spelling and for rounding. 9007199254740993 is 2^53 + 1, which no double
    // can hold, and rounds to ...992. 1.7976931348623157E+308 is the largest double and 4.94E-324
    // reads as the smallest one above zero. Others have a sign, leading zeros, nothing before or
    // after the point, or more digits than a double keeps.
    const QStringList numbers = {
        QStringLiteral("42"), QStringLiteral("-7"), QStringLiteral("0"), QStringLiteral("-0"),
        QStringLiteral("12.35"), QStringLiteral("0.1"), QStringLiteral("-1234.5"),
        QStringLiteral(".5"), QStringLiteral("007.250"), QStringLiteral("3.000000000000001"),
        QStringLiteral("123456789012345"), QStringLiteral("1234567890123456789"),
        QStringLiteral("0.30000000000000004"), QStringLiteral("9007199254740993"),
        QStringLiteral("1.7976931348623157E+308"), QStringLiteral("4.94E-324"),
        QStringLiteral("1e3"), QStringLiteral("1."), QStringLiteral("+5"),
        QStringLiteral("12.3456789012345678")};
    QByteArray xml = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
                     "数量</t></is></c></row>";
    // Number i goes to row i + 2, since row 1 holds the title. The 20 numbers therefore fill rows
    // 2 to 21.
    for (int i = 0; i < numbers.size(); ++i)
        xml += QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%2</v></c></row>")
                   .arg(i + 2).arg(numbers.at(i)).toUtf8();
    // In column B, so that the text does not change the kind of the number column A. Being in the
    // last row, it is found with rows.last() however many empty rows the gap before row 99 gives.
    xml += "<row r=\"99\"><c r=\"B99\"><v>12x</v></c></row></sheetData></worksheet>";
    TestEnv env;
    const QString file = env.path(QStringLiteral("numbers.xlsx"));
    QCOMPARE(PlainDbFixtures::makeXlsxWithSheet(file, xml), QString());
    const QList<ReadTable> tables = readAll(SourceKind::Excel, file);
    QCOMPARE(tables.size(), 1);
    const QList<Row> &rows = tables.first().rows;
    QCOMPARE(tables.first().table.columns.at(0).kind, ColumnKind::Float);
    for (int i = 0; i < numbers.size(); ++i) {
        const double want = numbers.at(i).toDouble();
        const QVariant got = rows.at(i).at(0);
        QCOMPARE(got.metaType().id(), int(QMetaType::Double));
        const double d = got.toDouble();
        // The bytes are compared instead of using ==, which takes -0.0 for equal to 0.0. The "-0"
        // in the list has to keep its sign.
        QVERIFY2(std::memcmp(&d, &want, sizeof d) == 0, qPrintable(numbers.at(i)));
    }
    QCOMPARE(rows.last().at(1), QVariant(QStringLiteral("12x")));
}

// Workbooks from other writers: prefixed element names, rows and cells without positions,
// rich text with phonetic runs, entities, CDATA and escapes in shared and inline strings; a
// value that holds an element is a damaged sheet.
void TestPlainDbReaders::xlsxPrefixesRichTextAndEntities()
{
    // The sheet carries just an id. rId1 leads through the relationships part to
    // worksheets/sheet1.xml, a path relative to the xl folder.
    const QByteArray workbook =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"商品\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" Type=\"http://schemas."
        "openxmlformats.org/officeDocument/2006/relationships/worksheet\"/></Relationships>";
    // Cells with t="s" point into this list by index, counted from 0: 0 is the title, 1 the rich
    // text, 2 the escapes, 3 the CDATA section and 4 an empty string. The runs of entry 1 join to
    // "红 茶 " with the spaces kept, while its rPh part is a reading aid and no part of the value.
    // Entry 2 becomes "A&B", a carriage return and "<".
    const QByteArray shared =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>名称</t></si>"
        "<si><r><t>红</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> 茶 </t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>こう</t></rPh></si>"
        "<si><t>A&amp;B_x000D_&lt;</t></si>"
        "<si><t><![CDATA[x<y]]></t></si>"
        "<si><t/></si></sst>";
    // The second row and its cells have no r, so they take the next places, A2 and B2. Row 3 does
    // not exist. In row 5 the reference "b5" is in lower case. Row 6 asks for shared string 99,
    // which is past the end of the list, and has an inline string kept in v instead of is.
    const QByteArray sheet =
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<x:sheetData>"
        "<x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>"
        "<x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t>说明</x:t></x:is></x:c></x:row>"
        "<x:row><x:c t=\"s\"><x:v>1</x:v></x:c><x:c t=\"inlineStr\"><x:is><x:r><x:t>甲</x:t>"
        "</x:r><x:rPh><x:t>不读</x:t></x:rPh><x:r><x:t>乙</x:t></x:r></x:is></x:c></x:row>"
        "<x:row r=\"4\"><x:c r=\"A4\" t=\"s\"><x:v>2</x:v></x:c>"
        "<x:c r=\"B4\" t=\"str\"><x:v>&#x41;&#66;</x:v></x:c></x:row>"
        "<x:row r=\"5\"><x:c r=\"A5\" t=\"s\"><x:v>3</x:v></x:c>"
        "<x:c r=\"b5\" t=\"s\"><x:v>4</x:v></x:c></x:row>"
        "<x:row r=\"6\"><x:c r=\"A6\" t=\"s\"><x:v>99</x:v></x:c>"
        "<x:c r=\"B6\" t=\"inlineStr\"><x:v>raw</x:v></x:c></x:row>"
        "</x:sheetData></x:worksheet>";
    TestEnv env;
    const QString file = env.path(QStringLiteral("writers.xlsx"));
    // Just these four parts are written. There is no styles part and no list of content types, and
    // the reader has to manage without them.
    ZipFile::write(file, {{QStringLiteral("xl/workbook.xml"), workbook},
                          {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                          {QStringLiteral("xl/sharedStrings.xml"), shared},
                          {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
    const QList<ReadTable> tables = readAll(SourceKind::Excel, file);
    QCOMPARE(tables.size(), 1);
    QCOMPARE(columnNames(tables.first().table),
             QStringList({QStringLiteral("名称"), QStringLiteral("说明")}));
    // Sheet rows 2 to 6. The absent row 3 appears as a row of nulls, the empty shared string and
    // the index 99 give null, and the character references &#x41; and &#66; give "AB".
    const QList<Row> expected = {
        {QStringLiteral("红 茶 "), QStringLiteral("甲乙")},
        {QVariant(), QVariant()},
        {QStringLiteral("A&B\r<"), QStringLiteral("AB")},
        {QStringLiteral("x<y"), QVariant()},
        {QVariant(), QStringLiteral("raw")},
    };
    QCOMPARE(tables.first().rows, expected);

    const QString damaged = env.path(QStringLiteral("damaged.xlsx"));
    QCOMPARE(PlainDbFixtures::makeXlsxWithSheet(
                 damaged, "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1<b/></v></c>"
                          "</row></sheetData></worksheet>"),
             QString());
    const auto reader = makeReader(SourceKind::Excel, damaged);
    QString error;
    // The damage lies in the sheet's cells, yet it is open() that reports it and not the later
    // readRows(). The message names the sheet.
    QVERIFY(!reader->open(&error));
    QVERIFY2(error.contains(QStringLiteral("工作表“商品”已损坏：")), qPrintable(error));
}

// The compound-file reader bounds every chain by the file: a damaged or crafted file fails
// with a reason, never loops or reads past its end.
void TestPlainDbReaders::damagedCompoundFiles_data()
{
    // Each row overwrites bytes at the offset at in a sound file; -1 leaves the file as it is.
    // reason is the complete text readStream() returns, empty where the stream must still be read.
    QTest::addColumn<bool>("mini");   // the stream kept in the root entry's mini stream
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // The numbers in a compound file are little-endian whatever machine the test runs on, so they
    // are laid out byte by byte.
    const auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    // Offsets in the fixture's layout: header, FAT (sector 0), directory (sector 1), mini FAT
    // (sector 2, when mini), data.
    const int entry1 = 512 + 512 + 128;
    QTest::newRow("sound") << false << -1 << QByteArray() << QString();
    QTest::newRow("sound, mini") << true << -1 << QByteArray() << QString();
    QTest::newRow("text") << false << 0 << QByteArray("hello, world") << "不是复合文档";
    // 0x1E holds the sector size as a power of two; 0x1F would mean sectors of 2^31 bytes. The
    // length is given because the literal contains a zero byte.
    QTest::newRow("sector size") << false << 0x1E << QByteArray("\x1F\0", 2)
                                 << "复合文档已损坏";
    // 0x4C is the first place in the header's list of FAT sectors.
    QTest::newRow("FAT beyond the file") << false << 0x4C << u32(70000) << "复合文档已损坏";
    // 0x30 gives the sector where the directory starts.
    QTest::newRow("directory beyond the file") << false << 0x30 << u32(0xFFFFF0)
                                               << "复合文档已损坏";
    // The FAT starts at 512 with four bytes for each sector. Without a mini stream the data starts
    // in sector 2, so setting the entry of sector 3 to 2 makes the chain run 2, 3, 2 and so on.
    QTest::newRow("stream chain loops") << false << 512 + 4 * 3 << u32(2) << "复合文档已损坏";
    // Within a directory entry, 0x74 is the stream's first sector and 0x78 its size in bytes.
    QTest::newRow("stream beyond the file") << false << entry1 + 0x74 << u32(100000)
                                            << "复合文档已损坏";
    // The size says 1 GB while the chain ends after a few sectors. It has to be refused, not read
    // short or used to reserve memory.
    QTest::newRow("stream longer than its chain") << false << entry1 + 0x78 << u32(1 << 30)
                                                  << "复合文档已损坏";
    // Sector 2, the mini FAT, begins at 512 * 3. Its entry 1 is set to 0, so the mini chain runs
    // 0, 1, 0.
    QTest::newRow("mini chain loops") << true << 512 * 3 + 4 << u32(0) << "复合文档已损坏";
    QTest::newRow("mini stream beyond the root's")
        << true << entry1 + 0x74 << u32(4000) << "复合文档已损坏";
    // Names are UTF-16. Replacing the first four characters turns "Workbook" into "Bookbook",
    // which nobody looks for.
    QTest::newRow("no workbook") << false << entry1 << QByteArray("B\0o\0o\0k\0", 8)
                                 << "找不到数据流“Workbook”";
    // Only the root's own streams count: an embedded object's workbook is not the file's.
    QTest::newRow("workbook outside the root") << false << 1024 + 0x4C << u32(2)
                                               << "找不到数据流“Workbook”";
    // The left neighbour of entry 1 becomes entry 1 itself. The search must end in spite of that,
    // and since the stream is intact it is still read.
    QTest::newRow("sibling loop") << false << entry1 + 0x44 << u32(1) << QString();
}

void TestPlainDbReaders::damagedCompoundFiles()
{
    QFETCH(bool, mini);
    QFETCH(int, at);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    BiffWorkbook book;
    book.text(0, 0, QStringLiteral("a"));
    QByteArray file = book.file(mini);
    // The new bytes replace the same number of old ones, so the file keeps its length and the
    // offsets after them stay right.
    if (at >= 0)
        file.replace(at, bytes.size(), bytes);
    QByteArray stream;
    QCOMPARE(CompoundFile::readStream(file, {QStringLiteral("Workbook")}, &stream), reason);
    // The file may hold the stream with padding after it, so just as many bytes as were put in are
    // compared.
    if (reason.isEmpty())
        QCOMPARE(stream.left(book.stream().size()), book.stream());
}

void TestPlainDbReaders::foxProCurrencyAndDateTime()
{
    TestEnv env;
    const QString folder = env.path(QStringLiteral("vfp"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("t.dbf")));
    DBFHandle h = DBFCreateEx(path.constData(), "LDID/77");
    QVERIFY(h);
    // The call returns the index of the new field, hence the expected 0 and 1, and a negative
    // number on failure. 'Y' is currency and 'T' a date with time, each stored as 8 binary bytes.
    QCOMPARE(DBFAddNativeFieldType(h, "JE", 'Y', 8, 4), 0);
    QCOMPARE(DBFAddNativeFieldType(h, "SJ", 'T', 8, 0), 1);
    // Builds a whole record of 17 bytes: a space, which marks it as not deleted, the currency as a
    // 64-bit integer, then the day and the milliseconds as 32-bit integers, lowest byte first. The
    // casts to unsigned types make the shifts work for negative values too: -1 becomes eight bytes
    // of 0xFF.
    const auto record = [](qint64 raw, qint32 day, qint32 ms) {
        QByteArray r(" ");
        for (int i = 0; i < 8; ++i)
            r += char(quint64(raw) >> (8 * i));
        for (qint32 v : {day, ms}) {
            for (int i = 0; i < 4; ++i)
                r += char(quint32(v) >> (8 * i));
        }
        return r;
    };
    // 1234.5678 at 2000-02-29 12:34:56.789; -0.0001 with an empty date-time.
    QVERIFY(DBFWriteTuple(h, 0, record(12345678, 2451604, 45296789).data()));
    QVERIFY(DBFWriteTuple(h, 1, record(-1, 0, 0).data()));
    DBFClose(h);
    const QList<ReadTable> tables = readAll(SourceKind::Dbase, folder);
    QCOMPARE(tables.size(), 1);
    const ReadTable &t = tables.first();
    QCOMPARE(t.table.columns.at(0).kind, ColumnKind::Money);
    QCOMPARE(t.table.columns.at(1).kind, ColumnKind::DateTime);
    QCOMPARE(t.rows.size(), 2);
    QCOMPARE(t.rows.at(0).at(0).toDouble(), 1234.5678);
    QCOMPARE(t.rows.at(0).at(1).toDateTime(),
             QDateTime(QDate(2000, 2, 29), QTime(12, 34, 56, 789)));
    QCOMPARE(t.rows.at(1).at(0).toDouble(), -0.0001);
    // Day 0 stands for an empty date-time and gives null, not a date thousands of years back.
    QVERIFY(t.rows.at(1).at(1).isNull());
}

void TestPlainDbReaders::dbaseMemos_data()
{
    // version: the table's first byte, which picks the memo file's layout; suffix: the memo
    // file's, in the letter case other programs use.
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("dBase III .dbt") << 0x83 << "DBT";
    QTest::newRow("dBase IV .dbt") << 0x8B << "dbt";
    QTest::newRow("Visual FoxPro .fpt") << 0x30 << "fpt";
    QTest::newRow("FoxPro 2 .fpt") << 0xF5 << "FPT";
}

// Memo text is read from the file beside the table in the table's code page, over more than
// one block; a record without a memo is empty; a memo the file does not hold is empty too and
// the loader names its column. A FoxPro general field arrives as its bytes.
void TestPlainDbReaders::dbaseMemos()
{
    QFETCH(int, version);
    QFETCH(QString, suffix);
    const bool fox = suffix.compare(QLatin1String("fpt"), Qt::CaseInsensitive) == 0;
    // Two kinds of memo pointer are in use: Visual FoxPro has a binary number in a field of width
    // 4, the other three tables have digits in a field of width 10.
    const bool binaryPointers = version == 0x30;   // Visual FoxPro: four little-endian bytes
    const bool dBase3 = version == 0x83;
    // dBase III memo files have fixed blocks of 512 bytes. The others state their block size in
    // the header, and 64 makes sure that it is read from there.
    const int blockSize = dBase3 ? 512 : 64;
    // Ten characters of two bytes each, 40 times, and the two bytes of "€" make 802 bytes, more
    // than one block of either size.
    const QString note = QStringLiteral("礼品包装：红色丝带，").repeated(40) + QStringLiteral("€");
    const QByteArray noteBytes = QByteArray("\xC0\xF1\xC6\xB7\xB0\xFC\xD7\xB0\xA3\xBA\xBA\xEC"
                                            "\xC9\xAB\xCB\xBF\xB4\xF8\xA3\xAC").repeated(40)
                                 + QByteArray("\xA2\xE3");   // GB18030, as the table says
    // Holds a zero byte and 0x1A, the byte that ends a dBase III memo. It comes through whole only
    // if its length is taken from the block's header. The 4 is needed because the literal starts
    // with a zero.
    const QByteArray picture("\x00\x01\xFF\x1A", 4);

    // The memo file: a 512-byte header, the note from block 512 / blockSize, the picture
    // after it.
    QByteArray memo(512, '\0');
    const auto le32 = [](quint32 v) {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b += char(v >> (8 * i));
        return b;
    };
    const auto be32 = [&le32](quint32 v) {
        QByteArray b = le32(v);
        std::reverse(b.begin(), b.end());
        return b;
    };
    // Appends one memo and returns the number of its first block. FoxPro puts type and length
    // before the data, both big-endian; dBase III has no header and ends the text with 0x1A 0x1A;
    // dBase IV has a mark and a little-endian length that counts its own 8 bytes.
    const auto block = [&](const QByteArray &bytes, quint32 type) {
        QByteArray b;
        if (fox)
            b = be32(type) + be32(quint32(bytes.size())) + bytes;
        else if (dBase3)
            b = bytes + "\x1A\x1A";
        else
            b = QByteArray("\xFF\xFF\x08\x00", 4) + le32(quint32(bytes.size() + 8)) + bytes;
        // Taken before the data is appended. The memo file is a whole number of blocks at this
        // point, so the division is exact: 512 / 64 = 8 for the first memo, or 512 / 512 = 1 in
        // dBase III.
        const quint32 first = quint32(memo.size() / blockSize);
        memo += b;
        // Fills the last block. With 64-byte blocks the FoxPro note ends at 512 + 8 + 802 = 1322,
        // 42 bytes into a block, so 22 are added and the picture starts at 1344, block 21. The
        // outer % adds nothing when the data already ends on a block boundary.
        memo += QByteArray((blockSize - memo.size() % blockSize) % blockSize, '\0');
        return first;
    };
    const quint32 noteBlock = block(noteBytes, 1);
    const quint32 pictureBlock = dBase3 ? 0 : block(picture, 0);   // no general fields there
    // The block size has its own place in each layout: offset 4 and big-endian in an .fpt, offset
    // 20 and little-endian in a dBase IV .dbt.
    if (fox)
        memo.replace(4, 4, be32(quint32(blockSize)));
    else if (!dBase3)
        memo.replace(20, 4, le32(quint32(blockSize)));
    // The first four bytes give the next free block. They can be set only now, when the memos are
    // in and the size is final.
    memo.replace(0, 4, fox ? be32(quint32(memo.size() / blockSize))
                           : le32(quint32(memo.size() / blockSize)));

    TestEnv env;
    const QString folder = env.path(QStringLiteral("memo"));
    QVERIFY(QDir().mkpath(folder));
    const QString table = QDir(folder).filePath(QStringLiteral("gift.dbf"));
    const QByteArray path = QFile::encodeName(table);
    DBFHandle h = DBFCreateEx(path.constData(), "LDID/77");
    QVERIFY(h);
    const int width = binaryPointers ? 4 : 10;
    QCOMPARE(DBFAddNativeFieldType(h, "MC", 'C', 6, 0), 0);
    QCOMPARE(DBFAddNativeFieldType(h, "BZ", 'M', width, 0), 1);
    QCOMPARE(DBFAddNativeFieldType(h, "TP", 'G', width, 0), 2);
    // Makes a memo pointer as the table stores it. In the text form block 8 is nine spaces and
    // "8", and no memo is ten spaces; in the binary form no memo is four zero bytes.
    const auto pointer = [&](quint32 n) {
        if (binaryPointers)
            return le32(n);
        return n == 0 ? QByteArray(10, ' ') : QByteArray::number(n).rightJustified(10, ' ');
    };
    // A note and a picture; no memo at all; blocks far beyond the end of the memo file.
    const QList<QList<quint32>> blocks = {{noteBlock, pictureBlock}, {0, 0}, {9999, 9999}};
    for (int r = 0; r < blocks.size(); ++r) {
        // One space for "not deleted", six characters for MC ("r0" and four spaces in the first
        // row), then the two pointers. The lengths must add up to the field widths above, because
        // DBFWriteTuple() takes the record as it stands.
        const QByteArray record = " r" + QByteArray::number(r).leftJustified(5, ' ')
                                  + pointer(blocks.at(r).at(0)) + pointer(blocks.at(r).at(1));
        QVERIFY(DBFWriteTuple(h, r, const_cast<char *>(record.constData())));
    }
    DBFClose(h);
    {
        QFile f(table);
        // Opened for reading and writing because WriteOnly alone would empty the table. The
        // version byte is changed after DBFClose(), since shapelib writes the header's first byte
        // itself.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.putChar(char(version)));
    }
    QFile m(QDir(folder).filePath(QStringLiteral("gift.") + suffix));
    QVERIFY(m.open(QIODevice::WriteOnly));
    QCOMPARE(m.write(memo), memo.size());
    // Closed before the table is read, so that the memo has left the buffer and is in the file.
    m.close();

    const QList<ReadTable> tables = readAll(SourceKind::Dbase, folder);
    QCOMPARE(tables.size(), 1);
    const ReadTable &t = tables.first();
    QCOMPARE(t.table.columns.at(1).kind, ColumnKind::Memo);
    QCOMPARE(t.rows.size(), 3);
    QCOMPARE(t.rows.at(0).at(1), QVariant(note));
    QVERIFY(t.rows.at(1).at(1).isNull());
    QVERIFY(t.rows.at(2).at(1).isNull());
    QCOMPARE(t.table.columns.at(2).kind, ColumnKind::Blob);
    // A dBase III table has no general fields; its pictureBlock is 0, the sign for no memo, so the
    // expected value there is an empty array.
    QCOMPARE(t.rows.at(0).at(2).toByteArray(), dBase3 ? QByteArray() : picture);

    LoadResult result;
    QString error;
    QVERIFY2(load(*makeReader(SourceKind::Dbase, folder),
                  env.path(QStringLiteral("temp/memo.sqlite")), &result, &error),
             qPrintable(error));
    // Both columns are named because of the third record, whose block 9999 lies far past the end
    // of the memo file. The second record, which has no memo, is no reason to name a column.
    QCOMPARE(result.emptyColumns,
             QStringList({QStringLiteral("gift.BZ"), QStringLiteral("gift.TP")}));

    // Without its memo file the table still loads; the memo columns are named as empty.
    QVERIFY(m.remove());
    QVERIFY2(load(*makeReader(SourceKind::Dbase, folder),
                  env.path(QStringLiteral("temp/nomemo.sqlite")), &result, &error),
             qPrintable(error));
    QCOMPARE(result.emptyColumns,
             QStringList({QStringLiteral("gift.BZ"), QStringLiteral("gift.TP")}));
}

void TestPlainDbReaders::dbaseCodePages_data()
{
    QTest::addColumn<QByteArray>("mark");   // empty: no mark at all
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Other programs write UTF-8 tables without a mark; unmarked GBK stays GBK.
    QTest::newRow("unmarked UTF-8") << QByteArray() << QString("茶杯（白瓷）").toUtf8()
                                    << QStringLiteral("茶杯（白瓷）");
    QTest::newRow("unmarked GBK") << QByteArray() << QByteArray("\xB2\xE8\xB1\xAD")
                                  << QStringLiteral("茶杯");
    QTest::newRow("unmarked ASCII") << QByteArray() << QByteArray("abc") << QStringLiteral("abc");
    // Code page 936 reads GB18030's euro and four-byte forms, and CP936's one-byte euro.
    QTest::newRow("936 GB18030") << QByteArray("LDID/77")
                                 << QByteArray("\xA2\xE3\x95\x32\x82\x36")
                                 << QStringLiteral("€𠀀");
    // 0x80 on its own is the euro in CP936. The "5" before it shows that it is not taken as the
    // second half of a character.
    QTest::newRow("936 CP936 euro") << QByteArray("LDID/77") << QByteArray("5\x80")
                                    << QStringLiteral("5€");
    // A mark that does not begin with "LDID/" is no number for the table's header; shapelib writes
    // it to a .cpg file beside the table.
    QTest::newRow(".cpg GBK") << QByteArray("GBK") << QByteArray("\xA2\xE3")
                              << QStringLiteral("€");
}

void TestPlainDbReaders::dbaseCodePages()
{
    QFETCH(QByteArray, mark);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    TestEnv env;
    const QString folder = env.path(QStringLiteral("dbf"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("t.dbf")));
    // nullptr leaves the table without a mark. The shorter DBFCreate() would not do, as it sets a
    // default code page itself.
    DBFHandle h = DBFCreateEx(path.constData(), mark.isEmpty() ? nullptr : mark.constData());
    QVERIFY(h);
    QVERIFY(DBFAddField(h, "MC", FTString, 20, 0) == 0);
    // shapelib stores the bytes unconverted, so the table holds exactly the encoding under test.
    QVERIFY(DBFWriteStringAttribute(h, 0, 0, bytes.constData()));
    DBFClose(h);
    const QList<ReadTable> tables = readAll(SourceKind::Dbase, folder);
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables.first().rows.size(), 1);
    QCOMPARE(tables.first().rows.first().value(0).toString(), text);
}

void TestPlainDbReaders::paradoxFolder()
{
    TestEnv env;
    const QString folder = env.path(QStringLiteral("px"));
    QCOMPARE(PlainDbFixtures::makeParadoxFolder(folder), QString());
    const QList<ReadTable> tables = readAll(SourceKind::Paradox, folder);
    QCOMPARE(tables.size(), 1);
    const ReadTable &t = tables.first();
    QCOMPARE(t.table.name, QStringLiteral("goods"));
    // The names are Chinese, so they too have to be converted from the table's code page, not just
    // the cell texts.
    QCOMPARE(columnNames(t.table), QStringList({QStringLiteral("名称"), QStringLiteral("数量"),
                                                QStringLiteral("件数"), QStringLiteral("日期"),
                                                QStringLiteral("在售")}));
    QCOMPARE(t.table.columns.at(0).kind, ColumnKind::Text);
    QCOMPARE(t.table.columns.at(1).kind, ColumnKind::Float);
    QCOMPARE(t.table.columns.at(2).kind, ColumnKind::Integer);
    QCOMPARE(t.table.columns.at(3).kind, ColumnKind::DateTime);
    QCOMPARE(t.table.columns.at(4).kind, ColumnKind::Bit);
    QCOMPARE(t.rows.size(), 3);
    for (int r = 0; r < 3; ++r) {
        const PlainDbFixtures::GoodsRow &g = PlainDbFixtures::goods().at(r);
        const Row &row = t.rows.at(r);
        QCOMPARE(row.at(0).toString(), g.name);
        QCOMPARE(row.at(1).toDouble(), g.quantity);
        // 件数 is filled from the same quantity as 数量 but stored as an integer, so a fraction is cut
        // off.
        QCOMPARE(row.at(2).toLongLong(), qint64(g.quantity));
        QCOMPARE(row.at(3).toDateTime(), QDateTime(g.date, QTime(0, 0)));
        // The fixture marks each article but Apple as on sale, which puts both values of a Bit
        // column to the test.
        QCOMPARE(row.at(4).toBool(), g.name != QLatin1String("Apple"));
    }
}

// A blank cell is NULL whatever its kind and whatever follows it; a zero is no blank.
void TestPlainDbReaders::paradoxBlankCellsAreNull()
{
    TestEnv env;
    const QString folder = env.path(QStringLiteral("px"));
    QCOMPARE(PlainDbFixtures::makeParadoxKinds(folder), QString());
    const QList<ReadTable> tables = readAll(SourceKind::Paradox, folder);
    QCOMPARE(tables.size(), 1);
    const ReadTable &t = tables.first();
    const QStringList kinds = PlainDbFixtures::paradoxKinds();
    QCOMPARE(columnNames(t.table), kinds);
    // One record for each kind, in which the column of that kind is blank, and a last record of
    // zeros.
    QCOMPARE(t.rows.size(), kinds.size() + 1);
    for (int r = 0; r < kinds.size(); ++r) {
        for (int c = 0; c < kinds.size(); ++c) {
            const QVariant v = t.rows.at(r).value(c);
            // Nulls may stand on the diagonal and nowhere else: in row 3 column 3 is blank and the
            // others are filled. A blank that spoiled the reading of its neighbours would show up
            // as a second null or a lost one.
            QVERIFY2(v.isNull() == (c == r),
                     qPrintable(QStringLiteral("row %1 %2: %3")
                                    .arg(r)
                                    .arg(kinds.at(c), v.toString())));
        }
    }
    // The filled values come through as written.
    const Row &some = t.rows.at(kinds.size() - 1);
    QCOMPARE(some.at(0).toLongLong(), 7);
    QCOMPARE(some.at(1).toLongLong(), 8);
    QCOMPARE(some.at(2).toLongLong(), 9);
    QCOMPARE(some.at(4).toString(), QStringLiteral("01:00:00"));
    QCOMPARE(some.at(6).toDouble(), 1.5);
    QCOMPARE(some.at(8).toBool(), true);
    QCOMPARE(some.at(9).toDouble(), 3.25);
    QCOMPARE(some.at(10).toByteArray(), QByteArray("\x01\x02\x03\x04\x05\x06"));
    QCOMPARE(t.rows.at(0).at(11).toString(), QStringLiteral("tail"));
    // Zeros stay zeros; six zero bytes are what a blank byte field holds.
    const Row &zero = t.rows.last();
    for (int c : {0, 1, 2})
        QCOMPARE(zero.at(c), QVariant(qint64(0)));
    // A date in year 1 is a value like any other here and must not be taken for a blank.
    QCOMPARE(zero.at(3).toDateTime().date(), QDate(1, 1, 1));
    QCOMPARE(zero.at(4).toString(), QStringLiteral("00:00:00"));
    QCOMPARE(zero.at(5).toDateTime(), QDateTime(QDate(1, 1, 1), QTime(0, 0)));
    QCOMPARE(zero.at(6), QVariant(0.0));
    QCOMPARE(zero.at(7), QVariant(0.0));
    QCOMPARE(zero.at(8), QVariant(false));
    QCOMPARE(zero.at(9), QVariant(0.0));
    QVERIFY(zero.at(10).isNull());
}

void TestPlainDbReaders::brokenSources_data()
{
    // How the source is spoilt: "missing", "empty", "text", "half" (a real file cut in two),
    // "emptyFolder", "foreignInFolder", "index" (a Paradox header of another file type).
    QTest::addColumn<SourceKind>("kind");
    // File name of the source. For dBase and Paradox it is the file inside the folder that gets
    // spoilt, and the "half" rows must use goods.dbf and goods.db, the names the fixtures write.
    // It is empty for an empty folder.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    const SourceKind xl = SourceKind::Excel;
    // Qt Test turns a plain literal into a QString, read as UTF-8, when the column is of that
    // type. The reasons are parts of the message, to be found with contains().
    QTest::newRow("xlsx missing") << xl << "a.xlsx" << "missing" << "文件不存在";
    QTest::newRow("xlsx empty") << xl << "a.xlsx" << "empty" << "文件是空的";
    QTest::newRow("xlsx text") << xl << "a.xlsx" << "text" << "不是 Excel 工作簿";
    QTest::newRow("xlsx half") << xl << "a.xlsx" << "half" << "不是 Excel 工作簿";
    QTest::newRow("xls text") << xl << "a.xls" << "text" << "不是 Excel 97-2003 工作簿";
    QTest::newRow("csv") << xl << "a.csv" << "text" << "只能读取 Excel 工作簿";
    QTest::newRow("dbf none") << SourceKind::Dbase << "" << "emptyFolder" << "没有 dBase";
    QTest::newRow("dbf text") << SourceKind::Dbase << "a.dbf" << "text" << "不是 dBase 数据表";
    QTest::newRow("dbf half") << SourceKind::Dbase << "goods.dbf" << "half" << "文件不完整";
    QTest::newRow("dbf empty") << SourceKind::Dbase << "a.dbf" << "empty" << "文件是空的";
    QTest::newRow("db none") << SourceKind::Paradox << "" << "emptyFolder" << "没有 Paradox";
    QTest::newRow("db text") << SourceKind::Paradox << "a.db" << "text" << "不是 Paradox";
    QTest::newRow("db half") << SourceKind::Paradox << "goods.db" << "half" << "文件不完整";
    QTest::newRow("mdb missing") << SourceKind::Access << "a.mdb" << "missing" << "文件不存在";
    QTest::newRow("mdb empty") << SourceKind::Access << "a.mdb" << "empty" << "文件是空的";
    QTest::newRow("mdb text") << SourceKind::Access << "a.mdb" << "text"
                              << "不是 Access 数据库文件";
}

// Makes the damage described by the data row, then asks for the same refusal from the reader by
// itself and from the loader.
void TestPlainDbReaders::brokenSources()
{
    QFETCH(SourceKind, kind);
    QFETCH(QString, name);
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    TestEnv env;
    // dBase and Paradox sources are given as a folder, Excel and Access sources as a file.
    const bool folderKind = kind == SourceKind::Dbase || kind == SourceKind::Paradox;
    const QString folder = env.path(QStringLiteral("src"));
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(name);
    if (damage == QLatin1String("half")) {
        QString made;
        if (kind == SourceKind::Excel)
            made = PlainDbFixtures::makeXlsx(file);
        else if (kind == SourceKind::Dbase)
            made = PlainDbFixtures::makeDbfFolder(folder);
        else
            made = PlainDbFixtures::makeParadoxFolder(folder);
        QCOMPARE(made, QString());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The file is complete before it is cut, so its beginning is genuine and the loss has to
        // be noticed from the size or the structure. A dBase or Paradox table still has its header
        // at this point.
        QVERIFY(f.resize(f.size() / 2));
    } else if (damage != QLatin1String("missing") && damage != QLatin1String("emptyFolder")) {
        // Opening for writing creates the file, and for "empty" that is all: it stays at zero
        // bytes. For "missing" and "emptyFolder" nothing is created.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (damage == QLatin1String("text"))
            f.write(QByteArray("名称,数量\n苹果,12\n这不是数据库文件。\n").repeated(80));
    }
    const QString source = folderKind ? folder : file;
    const auto reader = makeReader(kind, source);
    QString error;
    QVERIFY(!reader->open(&error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // The message names the file (or the folder when it has no table at all).
    QVERIFY2(error.contains(QDir::toNativeSeparators(damage == QLatin1String("emptyFolder")
                                                         ? folder : file)),
             qPrintable(error));

    // Through the loader: the same message and no file left.
    const QString target = env.path(QStringLiteral("temp/copy.sqlite"));
    LoadResult result;
    QString loadError;
    // A new reader for the loader, since the first one has already been opened. The message must
    // be the very same text, so load() may not add to it or replace it.
    QVERIFY(!load(*makeReader(kind, source), target, &result, &loadError));
    QCOMPARE(loadError, error);
    QVERIFY(!QFile::exists(target));
}

void TestPlainDbReaders::damagedParadoxTables_data()
{
    // One byte of the fixture's goods.db changed. Its header is 0x800 bytes, blocks are 2 KB and
    // block 1 is its only data block. Each of these once hung pxlib or reached it unchecked.
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("reason");
    const QString chain = QStringLiteral("文件已损坏（数据块链有误）");
    const QString header = QStringLiteral("文件头已损坏");
    // A stray encryption key: the chain pxlib unscrambles leaves the file and loops.
    QTest::newRow("encryption key") << 0x5F << 0xB4 << chain;
    QTest::newRow("encryption key low") << 0x5C << 0x6A << chain;
    QTest::newRow("first block beyond the file") << 0x0E << 5 << chain;
    // Block 1 starts right after the header, at 0x800, with the number of the block that follows
    // it. 1 there makes the block its own successor.
    QTest::newRow("block 1 follows itself") << 0x800 << 1 << chain;
    // The high byte of the same number: 0x7000 or more, far past the single block of this file.
    QTest::newRow("block 1 follows a block beyond") << 0x801 << 0x70 << chain;
    QTest::newRow("no block size") << 0x05 << 0 << header;
    QTest::newRow("block size beyond any table") << 0x05 << 0x40 << header;
    QTest::newRow("no record size") << 0x00 << 0 << header;
    // The high byte of the record size. 0x10 adds 4096 bytes, twice what a 2 KB block holds.
    QTest::newRow("record larger than a block") << 0x01 << 0x10 << header;
    // Turns the header's size from 0x0800 into 0x0000.
    QTest::newRow("header smaller than its fixed part") << 0x03 << 0 << header;
    QTest::newRow("more blocks than the file") << 0x0C << 9 << QStringLiteral("文件不完整");
}

void TestPlainDbReaders::damagedParadoxTables()
{
    QFETCH(int, offset);
    QFETCH(int, byte);
    QFETCH(QString, reason);
    TestEnv env;
    const QString folder = env.path(QStringLiteral("px"));
    QCOMPARE(PlainDbFixtures::makeParadoxFolder(folder), QString());
    const QString file = QDir(folder).filePath(QStringLiteral("goods.db"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The header of 0x800 bytes and one block of 2 KB. The offsets in the data table hold for this
    // layout only, so a changed fixture has to fail here and not further down with a puzzling
    // message.
    QCOMPARE(bytes.size(), 0x1000);
    QCOMPARE(bytes.mid(0x02, 2), QByteArray("\x00\x08", 2));   // the header's size
    // The new byte has to differ from the old one, or the table would stay sound and the row would
    // test nothing.
    QVERIFY(bytes.at(offset) != char(byte));
    bytes[offset] = char(byte);
    // readAll() has left the position at the end. Without the seek the changed copy would be
    // appended and the damaged byte would not take effect.
    QVERIFY(f.seek(0));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();

    const auto reader = makeReader(SourceKind::Paradox, folder);
    QString error;
    QVERIFY(!reader->open(&error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // The source given to the reader is the folder, but the message must name the table's file.
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));

    const QString target = env.path(QStringLiteral("temp/copy.sqlite"));
    LoadResult result;
    QString loadError;
    QVERIFY(!load(*makeReader(SourceKind::Paradox, folder), target, &result, &loadError));
    QCOMPARE(loadError, error);
    QVERIFY(!QFile::exists(target));
}

void TestPlainDbReaders::sheetLargerThanOneReadIsReadWhole()
{
    // The worksheet is parsed while it is unpacked, in many reads: every row arrives.
    TestEnv env;
    const QString file = env.path(QStringLiteral("rows.xlsx"));
    QByteArray xml = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
                     "编号</t></is></c></row>";
    const int count = 5000;
    // Sheet rows 2 to 5001 hold the numbers 1 to 5000, so the last value equals the number of
    // rows.
    for (int r = 2; r <= count + 1; ++r)
        xml += QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%2</v></c></row>")
                   .arg(r).arg(r - 1).toUtf8();
    xml += "</sheetData></worksheet>";
    // Makes sure the sheet is big enough for the test to mean something: more than 200 KB has to
    // pass through the parser.
    QVERIFY(xml.size() > 200 * 1024);
    QCOMPARE(PlainDbFixtures::makeXlsxWithSheet(file, xml), QString());
    const QList<ReadTable> tables = readAll(SourceKind::Excel, file);
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables.first().table.name, QStringLiteral("商品$"));
    QCOMPARE(tables.first().rows.size(), count);
    // Row count and last value together show that no rows were lost or repeated where one read
    // ends and the next begins.
    QCOMPARE(tables.first().rows.last().at(0).toDouble(), double(count));
}

void TestPlainDbReaders::workbookBombsAreRefused_data()
{
    // A small .xlsx that would unpack to far more than it holds, or whose cells span more than
    // memory takes. `sheet` empty: the goods workbook of the fixtures.
    QTest::addColumn<QByteArray>("sheet");
    // An empty entry leaves the sizes alone; such a row is about the cells in sheet.
    QTest::addColumn<QString>("entry");          // its declared size becomes `declared`
    QTest::addColumn<quint32>("declared");
    QTest::addColumn<QString>("reason");
    const QByteArray plain = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
                             "<is><t>名称</t></is></c></row></sheetData></worksheet>";
    // Puts the given rows into a bare worksheet, without a title row.
    auto cells = [](const char *rows) -> QByteArray {
        return QByteArray("<worksheet><sheetData>") + rows + "</sheetData></worksheet>";
    };
    const QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    const QString tooLarge = QStringLiteral("解压后超过 256 MB");
    const QString outside = QStringLiteral("单元格位置超出 Excel 的范围");
    QTest::newRow("sheet declares 600 MB") << plain << sheetPart << 600u * 1024 * 1024
                                          << tooLarge;
    QTest::newRow("shared strings declare 600 MB")
        << QByteArray() << QStringLiteral("xl/sharedStrings.xml") << 600u * 1024 * 1024
        << tooLarge;
    // 3000 MB fits an unsigned 32-bit number but not a signed one. A size taken as int would be
    // negative and slip under the limit.
    QTest::newRow("styles declare 3 GB")
        << QByteArray() << QStringLiteral("xl/styles.xml") << 3000u * 1024 * 1024 << tooLarge;
    // Two cells, but their range is 16384 columns by 1048576 rows, over 17 thousand million cells.
    // The limit has to apply to the range before memory is reserved for it.
    QTest::newRow("two cells a sheet apart")
        << cells("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                 "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>")
        << QString() << 0u << QStringLiteral("超过 500 万个单元格");
    // XFD is column 16384, the last one Excel has; XFE is 16385.
    QTest::newRow("column beyond XFD")
        << cells("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>") << QString() << 0u
        << outside;
    // Sixteen letters are far more than an int can count, so the reader has to stop at the limit
    // while it is still adding up letters. Otherwise the number could wrap round to a column that
    // looks valid.
    QTest::newRow("column letters beyond any int")
        << cells("<row r=\"1\"><c r=\"ZZZZZZZZZZZZZZZZ1\"><v>1</v></c></row>") << QString()
        << 0u << outside;
    // One past 1048576. The cell has no reference of its own, so the row number alone must be
    // enough for the refusal.
    QTest::newRow("row beyond the last")
        << cells("<row r=\"1048577\"><c><v>1</v></c></row>") << QString() << 0u << outside;
    QTest::newRow("row number beyond any int")
        << cells("<row r=\"99999999999\"><c><v>1</v></c></row>") << QString() << 0u << outside;
}

void TestPlainDbReaders::workbookBombsAreRefused()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QString, entry);
    QFETCH(quint32, declared);
    QFETCH(QString, reason);
    TestEnv env;
    const QString file = env.path(QStringLiteral("bomb.xlsx"));
    QCOMPARE(sheet.isEmpty() ? PlainDbFixtures::makeXlsx(file)
                             : PlainDbFixtures::makeXlsxWithSheet(file, sheet),
             QString());
    if (!entry.isEmpty())
        QCOMPARE(PlainDbFixtures::setDeclaredSize(file, entry, declared), QString());
    // The bytes of the source before the attempts, compared again at the end: a refused workbook
    // must be left as it was.
    const QByteArray before = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    const auto reader = makeReader(SourceKind::Excel, file);
    QString error;
    QVERIFY(!reader->open(&error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
    // A failed open() leaves no tables behind that a caller could go on to read.
    QVERIFY(reader->tables().isEmpty());

    const QString target = env.path(QStringLiteral("temp/copy.sqlite"));
    LoadResult result;
    QString loadError;
    QVERIFY(!load(*makeReader(SourceKind::Excel, file), target, &result, &loadError));
    QCOMPARE(loadError, error);
    QVERIFY(!QFile::exists(target));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TestPlainDbReaders::zipEntriesAreBounded()
{
    TestEnv env;
    const QString file = env.path(QStringLiteral("parts.zip"));
    // 64 KB of one letter, four times the bound of 16 KB used below. fits.xml is exactly as large
    // as the bound.
    const QByteArray big(64 * 1024, 'x');
    ZipFile::write(file, {{QStringLiteral("big.xml"), big},
                          {QStringLiteral("fits.xml"), QByteArray(16 * 1024, 'y')}});
    QByteArray bytes;
    QString error;
    {
        // A bound below the entry: refused by its declared size, the bound itself passes.
        const ZipFile::Archive zip(file, 16 * 1024);
        QVERIFY(!zip.read(QStringLiteral("big.xml"), &bytes, &error));
        QVERIFY2(error.contains(QStringLiteral("big.xml解压后超过")), qPrintable(error));
        // The entry is stored as fits.xml: names are found without regard to upper and lower case.
        QVERIFY2(zip.read(QStringLiteral("FITS.xml"), &bytes, &error), qPrintable(error));
        QCOMPARE(bytes.size(), 16 * 1024);
        QVERIFY(!zip.read(QStringLiteral("none.xml"), &bytes, &error));
        QVERIFY2(error.contains(QStringLiteral("文件中没有none.xml")), qPrintable(error));
    }
    // The same entry declaring a kilobyte passes the declared check, and libzip unpacks on
    // past the declared size: the bound holds on what comes out, and within the bound the
    // entry is refused as damaged rather than passed on.
    QCOMPARE(PlainDbFixtures::setDeclaredSize(file, QStringLiteral("big.xml"), 1024), QString());
    // The same entry under two bounds. With 16 KB the output passes the bound, and 16384 / 1048576
    // is 0.0156, shown as 0.016 MB. With the large bound all 64 KB would fit, so what remains to
    // object to is that they do not match the declared kilobyte.
    for (const auto &[bound, reason] :
         {std::pair{qint64(16 * 1024), QStringLiteral("big.xml解压后超过 0.016 MB")},
          std::pair{ZipFile::MaxEntryBytes, QStringLiteral("big.xml已损坏")}}) {
        const ZipFile::Archive zip(file, bound);
        QVERIFY(!zip.read(QStringLiteral("big.xml"), &bytes, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }
    // The one-call reader used for filled templates keeps the program's bound.
    QCOMPARE(PlainDbFixtures::setDeclaredSize(file, QStringLiteral("fits.xml"),
                                              600u * 1024 * 1024),
             QString());
    // Here the data is a harmless 16 KB and only the stated size is too large. That alone leads to
    // the refusal.
    QVERIFY(!ZipFile::readEntry(file, QStringLiteral("fits.xml"), &bytes, &error));
    QVERIFY2(error.contains(QStringLiteral("解压后超过 256 MB")), qPrintable(error));
}

void TestPlainDbReaders::accessBytesNeverCrash()
{
    // Random bytes are refused before libmdb sees them; with a Jet signature in front they
    // reach libmdb, which must answer with a failure, not a crash.
    QRandomGenerator rng(20080305);
    for (int round = 0; round < 6; ++round) {
        // Six pages of 4096 bytes, so that the size gives no reason for refusal.
        QByteArray bytes(4096 * 6, Qt::Uninitialized);
        for (char &b : bytes)
            b = char(rng.bounded(256));
        const bool signed_ = round % 2 == 1;
        // Odd rounds get the signature. Its length is stated because the text has zero bytes at
        // the start and at the end: 4 + 15 + 1 = 20.
        if (signed_)
            bytes.replace(0, 20, QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20));
        // The reader takes the bytes from memory; the name is there for the messages, and no such
        // file exists.
        MdbReader reader(QStringLiteral("random.mdb"), bytes);
        QString error;
        QVERIFY(!reader.open(&error));
        QVERIFY2(error.contains(QStringLiteral("random.mdb")), qPrintable(error));
        if (!signed_)
            QVERIFY2(error.contains(QStringLiteral("不是 Access 数据库文件")), qPrintable(error));
    }
    // The call gets the start of a file and the size of the whole, so no full database is needed.
    // Both the Jet and the ACE signature count. Three whole pages pass with an empty message; 4196
    // bytes end in the middle of the second page and are incomplete.
    QCOMPARE(MdbReader::checkSignature(QByteArray("\x00\x01\x00\x00Standard ACE DB\x00", 20)
                                           .append(QByteArray(12, '\1')),
                                       4096 * 3),
             QString());
    QCOMPARE(MdbReader::checkSignature(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20)
                                           .append(QByteArray(12, '\1')),
                                       4096 + 100),
             QStringLiteral("文件不完整"));
}

void TestPlainDbReaders::loaderNamesTypesAndValues()
{
    TestEnv env;
    ListReader reader;
    // The names are made awkward on purpose. The second column has none and becomes F2 after its
    // position; the third repeats the first and becomes 名称2.
    Table a{QStringLiteral("goods"),
            {{QStringLiteral("名称"), ColumnKind::Text, 20},
             {QString(), ColumnKind::Integer, 0},
             {QStringLiteral("名称"), ColumnKind::Memo, 0},
             {QStringLiteral("price"), ColumnKind::Money, 0},
             {QStringLiteral("qty"), ColumnKind::Float, 0},
             {QStringLiteral("on"), ColumnKind::Bit, 0},
             {QStringLiteral("day"), ColumnKind::DateTime, 0},
             {QStringLiteral("pic"), ColumnKind::Blob, 0},
             {QStringLiteral("memo"), ColumnKind::Unreadable, 0}}};
    // SQLite does not tell goods from GOODS in table names, so the second table is renamed GOODS2.
    Table b{QStringLiteral("GOODS"), {{QStringLiteral("x"), ColumnKind::Text, 0}}};
    // A table without columns cannot be created in SQLite. It is left out of the copy and of
    // result.tables, and the load still succeeds.
    Table empty{QStringLiteral("nothing"), {}};
    reader.list = {a, b, empty};
    const QDateTime day(QDate(2008, 3, 5), QTime(14, 7, 0));
    // The first text would end an SQL statement if it were pasted into one, so it must arrive as a
    // plain value. "lost" stands in an Unreadable column and is not stored: the cell is read back
    // as null below.
    reader.rows = {
        {Row{QStringLiteral("O'Brien \"x\"; drop table goods"), qint64(7), QStringLiteral("长"),
             12.5, 0.25, true, day, QByteArray("\x00\x01\xff", 3), QStringLiteral("lost")},
         Row{QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), false, QVariant(),
             QVariant(), QVariant()}},
        {Row{QStringLiteral("b")}},
        {}};
    const QString target = env.path(QStringLiteral("temp/copy.sqlite"));
    LoadResult result;
    QString error;
    QVERIFY2(load(reader, target, &result, &error), qPrintable(error));
    QCOMPARE(result.tables, QStringList({QStringLiteral("goods"), QStringLiteral("GOODS2")}));
    QCOMPARE(result.emptyColumns, QStringList({QStringLiteral("goods.memo")}));

    Db::Connection c(QStringLiteral("loaded"));
    Db::Target t = Db::Target::library(target);
    t.readOnly = true;
    QVERIFY2(c.open(t, &error), qPrintable(error));
    {
        // The query lives in an inner block because it must be gone before the connection closes;
        // an open query keeps hold of the database.
        QSqlQuery q(c.db());
        // Gives one row per column, with the name in field 1 and the declared type in field 2.
        QVERIFY(q.exec(QStringLiteral("PRAGMA table_info(goods)")));
        QStringList columns;
        while (q.next())
            columns << q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString();
        // A Text column with a length becomes VARCHAR(20). The declared types keep the kinds
        // apart, and an Unreadable column is still created, as TEXT.
        QCOMPARE(columns, QStringList({"名称 VARCHAR(20)", "F2 INTEGER", "名称2 TEXT",
                                       "price MONEY", "qty FLOAT", "on BIT", "day DATETIME",
                                       "pic BLOB", "memo TEXT"}));
        QVERIFY(q.exec(QStringLiteral("select * from goods")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("O'Brien \"x\"; drop table goods"));
        QCOMPARE(q.value(1).toLongLong(), 7);
        QCOMPARE(q.value(2).toString(), QStringLiteral("长"));
        QCOMPARE(q.value(3).toDouble(), 12.5);
        QCOMPARE(q.value(4).toDouble(), 0.25);
        // SQLite has no Boolean or date type of its own: true is stored as 1, and the date-time as
        // text in the form 2008-03-05 14:07:00.
        QCOMPARE(q.value(5).toInt(), 1);
        QCOMPARE(q.value(6).toString(), QStringLiteral("2008-03-05 14:07:00"));
        QCOMPARE(q.value(7).toByteArray(), QByteArray("\x00\x01\xff", 3));
        QVERIFY(q.value(8).isNull());
        QVERIFY(q.next());
        QVERIFY(q.value(0).isNull());
        QCOMPARE(q.value(5).toInt(), 0);
        QVERIFY(!q.next());
        QVERIFY(q.exec(QStringLiteral("select x from GOODS2")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("b"));
    }
    c.close();
}

void TestPlainDbReaders::loaderFailureLeavesNoFile()
{
    TestEnv env;
    ListReader reader;
    // The first table loads completely and the second breaks off after one of its two rows, so the
    // failure comes when much of the copy has already been written.
    reader.list = {Table{QStringLiteral("a"), {{QStringLiteral("x"), ColumnKind::Text, 0}}},
                   Table{QStringLiteral("b"), {{QStringLiteral("y"), ColumnKind::Text, 0}}}};
    reader.rows = {{Row{QStringLiteral("1")}}, {Row{QStringLiteral("2")}, Row{QStringLiteral("3")}}};
    reader.failAtTable = 1;
    const QString target = env.path(QStringLiteral("temp/copy.sqlite"));
    QDir().mkpath(env.path(QStringLiteral("temp")));
    LoadResult result;
    QString error;
    QVERIFY(!load(reader, target, &result, &error));
    QVERIFY2(error.contains(QStringLiteral("坏记录")), qPrintable(error));
    // The table that did load is not reported either, since the file it was in is gone.
    QVERIFY(result.tables.isEmpty());
    // Lists all files in the folder and not just the target, so a journal or a partial copy under
    // another name would be noticed too.
    QCOMPARE(QDir(env.path(QStringLiteral("temp"))).entryList(QDir::Files), QStringList());

    // An existing target is never overwritten.
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    // The reader works again, which leaves the existing file as the one reason to refuse.
    reader.failAtTable = -1;
    QVERIFY(!load(reader, target, &result, &error));
    QFile check(target);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray("keep"));
}

void TestPlainDbReaders::loadedCopyIsReadOnly()
{
    TestEnv env;
    const QString file = env.path(QStringLiteral("goods.xlsx"));
    QCOMPARE(PlainDbFixtures::makeXlsx(file), QString());
    // Makes a file name in the given folder for the copy of this source. The file must not exist
    // yet, as load() refuses a target that is already there.
    const QString target = temporaryDatabaseName(env.path(QStringLiteral("temp")), file);
    QVERIFY(target.startsWith(env.path(QStringLiteral("temp"))));
    LoadResult result;
    QString error;
    QVERIFY2(load(*makeReader(SourceKind::Excel, file), target, &result, &error),
             qPrintable(error));
    Db::Connection c(QStringLiteral("loaded"));
    Db::Target t = Db::Target::library(target);
    // Read-only is set on the target before it is opened; the data set and the SQL query below
    // both depend on this connection.
    t.readOnly = true;
    QVERIFY2(c.open(t, &error), qPrintable(error));
    {
        DataSet ds(c);
        ds.setSql(QStringLiteral("select * from [商品$]"));
        ds.open();
        QCOMPARE(ds.fieldByName(QStringLiteral("名称"))->asString(), QStringLiteral("苹果"));
        QVERIFY(ds.isReadOnly());
        try {
            ds.edit();
            // Reached only if edit() did not throw. The expected path is the catch below, where
            // the message must speak of read-only.
            QFAIL("edit on a loaded copy was accepted");
        } catch (const DataSetError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("只读")), qPrintable(e.message()));
        }
        QSqlQuery q(c.db());
        // Plain SQL goes past the data set and its own check, so this shows that the database
        // connection refuses the change as well.
        QVERIFY(!q.exec(QStringLiteral("delete from [商品$]")));
    }
    c.close();
}


void TestPlainDbReaders::oneTableFile_data()
{
    QTest::addColumn<QString>("suffix");
    // A null array and an empty one mean different things: QByteArray() takes the fixture's table,
    // QByteArray("") makes a file of zero bytes. "-" stands for a file that is not there.
    QTest::addColumn<QByteArray>("bytes");   // empty: the fixture's table; else its content
    QTest::addColumn<QString>("reason");     // empty: reads the fixture's rows
    // Four rows for each suffix, named for example "dbf table" and "db foreign".
    for (const char *suffix : {"dbf", "db"}) {
        const QByteArray s(suffix);
        QTest::newRow(QByteArray(s + " table").constData()) << QString::fromLatin1(s) << QByteArray() << QString();
        QTest::newRow(QByteArray(s + " empty").constData()) << QString::fromLatin1(s) << QByteArray("")
                                    << QStringLiteral("文件是空的");
        QTest::newRow(QByteArray(s + " foreign").constData())
            << QString::fromLatin1(s) << QByteArray("<html><body>not a table of any kind at all</body></html>")
            << QStringLiteral("不是");
        QTest::newRow(QByteArray(s + " missing").constData()) << QString::fromLatin1(s) << QByteArray("-")
                                      << QStringLiteral("文件不存在");
    }
}

// The import reads one file: only that table, even in a folder holding others, and a broken
// file's message names the file.
void TestPlainDbReaders::oneTableFile()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    TestEnv env;
    const QString folder = env.path(QStringLiteral("src"));
    QCOMPARE(suffix == QLatin1String("dbf") ? PlainDbFixtures::makeDbfFolder(folder)
                                            : PlainDbFixtures::makeParadoxFolder(folder),
             QString());
    QString file = folder + QStringLiteral("/goods.") + suffix;
    // A second table beside it that the one-file form must not read.
    QVERIFY(QFile::copy(file, folder + QStringLiteral("/other.") + suffix));
    // "-" has to be tested first, because it is not null either and would otherwise be written to
    // a file as its content.
    if (bytes == "-") {
        file = folder + QStringLiteral("/gone.") + suffix;
    } else if (!bytes.isNull()) {
        file = folder + QStringLiteral("/bad.") + suffix;
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    std::unique_ptr<Reader> reader;
    if (suffix == QLatin1String("dbf"))
        reader = std::make_unique<DbfReader>(file, PathScope::File);
    else
        reader = std::make_unique<ParadoxReader>(file, PathScope::File);
    QString error;
    const bool opened = reader->open(&error);
    if (!reason.isEmpty()) {
        QVERIFY(!opened);
        // The full path of the broken file must be in the message, though the folder also holds
        // two sound tables.
        QVERIFY2(error.contains(QDir::toNativeSeparators(file)) && error.contains(reason),
                 qPrintable(error));
        return;
    }
    QVERIFY2(opened, qPrintable(error));
    // other has the same content as goods, so the number of tables and the name show that it was
    // passed over.
    QCOMPARE(reader->tables().size(), 1);
    QCOMPARE(reader->tables().first().name, QStringLiteral("goods"));
    QList<Row> rows;
    QVERIFY(reader->readRows(0, [&rows](const Row &r) { rows << r; return true; }, &error));
    QCOMPARE(rows.size(), PlainDbFixtures::goods().size());
    QCOMPARE(rows.first().first().toString(), QStringLiteral("苹果"));
}

// Supplies main() with a QCoreApplication, so the test needs no display. The .moc file is included
// afterwards because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestPlainDbReaders)
#include "tst_plaindbreaders.moc"
