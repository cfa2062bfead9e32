/*
 * Checks how records travel between a database table and files: CSV and text in both directions,
 * workbooks, Word documents, pictures and blobs, with a few SQL helpers on the shared connection.
 * A test opens a fresh database, fills a table by plain SQL, runs the function under test on a
 * DataSet, then reads the table or file back by means of its own, so that an error in writing
 * cannot hide behind the same error in reading. Tests share no rows, but the library's global
 * settings outlive a test, so code that sets one must set it before relying on it.
 */
#include "core/Globals.h"
#include "core/ImportExport.h"
#include "fuzz/TextImportHarness.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/office/XmlRowset.h"
#include "platform/office/ZipFile.h"
#include "platform/ui/GridExport.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// A fixture statement that fails ends the test program: nothing after it would mean anything.
void exec(const QString &sql, const QVariantList &binds = {})
{
    if (!TestDb::exec(sql, binds))
        qFatal("%s", qPrintable(sql));
}

// Answers -1 when the query fails, so a comparison with an expected 0 fails too instead of passing
// by accident. The name goes into the statement as it stands and must be a plain table name.
int count(const QString &table)
{
    QSqlQuery q(Db::sharedDb());
    if (!q.exec("select count(*) from " + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller has to
// compare with content it knows, or check existence separately.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return from this helper and not from the test that called it: after a
// failed write the test is marked as failed but still runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The cells of the first worksheet of an .xlsx, by reference ("B2"): the text, and whether the
// cell holds a number.
struct SheetCell {
    // For a shared string this is the string itself, already looked up, not its index.
    QString text;
    bool number = false;
};

// Reads the shared strings first, since cells refer to them by index, then walks the sheet. A cell
// without a value gets no entry, so callers use contains() to ask whether it is empty; a workbook
// without the first sheet gives an empty map. The keys sort as text, which puts A10 before A2.
QMap<QString, SheetCell> readSheet(const QString &path)
{
    QMap<QString, SheetCell> cells;
    QByteArray xml, shared;
    if (!ZipFile::readEntry(path, "xl/worksheets/sheet1.xml", &xml))
        return cells;
    QStringList strings;
    if (ZipFile::readEntry(path, "xl/sharedStrings.xml", &shared)) {
        QXmlStreamReader r(shared);
        // readNextStartElement() answers false at a closing tag, so the atEnd() test is what
        // carries the walk on to the next item. A cell's index counts the items of the list, so
        // the indexes hold as long as an item has one text element.
        while (r.readNextStartElement() || !r.atEnd()) {
            if (r.isStartElement() && r.name() == u"t")
                strings << r.readElementText();
            else
                r.readNext();
        }
    }
    QXmlStreamReader r(xml);
    QString ref, type;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        // The reference and the type stand on the cell element, the value in an element inside it,
        // so both are kept until the value comes.
        if (r.name() == u"c") {
            ref = r.attributes().value("r").toString();
            type = r.attributes().value("t").toString();
        } else if (r.name() == u"v") {
            const QString v = r.readElementText();
            // Type "s" means the value is an index into the shared strings; an index outside the
            // list gives an empty text. A missing type means a number, as "n" does.
            cells[ref] = type == u"s" ? SheetCell{strings.value(v.toInt()), false}
                                      : SheetCell{v, type.isEmpty() || type == u"n"};
        } else if (r.name() == u"t") {
            // Text written straight into the cell, without the shared strings, ends up here.
            cells[ref] = SheetCell{r.readElementText(), false};
        }
    }
    return cells;
}

// Lowers the largest file this process may write, so that writing fails part-way even for
// root; undone when it dies.
class FileSizeLimit
{
public:
    // The limit holds for whatever file this process writes, the database's included, so the
    // object should live just as long as the one call that is meant to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // By default this signal ends the process when a write passes the limit. Ignored, it
        // leaves the write to fail with an error, which is what the code under test has to handle.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_old;
        // Only the soft limit goes down. The hard one stays, because a process without privileges
        // could not raise it again in the destructor.
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler does: the other way round, a write in between
        // could still hit the low limit and end the process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

// A macro and not a function, because QSKIP and QVERIFY2 leave the function they stand in, and
// that has to be the test itself. An error such as "SKIP:no server" loses its first five
// characters and skips the test; any other text fails it.
#define OPEN_GOODS(kind)                                                                    \
    do {                                                                                    \
        const QString error_ = openGoods(kind);                                             \
        if (error_.startsWith(QLatin1String("SKIP:")))                                      \
            QSKIP(qPrintable(error_.mid(5)));                                               \
        QVERIFY2(error_.isEmpty(), qPrintable(error_));                                     \
    } while (false)

// Qt Test runs the private slots as tests, takes the rows for one from the slot of the same name
// with _data, and calls init() and cleanup() around each row. The helpers stand in a plain private
// section so that they are not taken for tests.
class TestImportExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void cutting_data();
    void cutting();
    void csvRecords_data();
    void csvRecords();
    void csvPieceEdges_data();
    void csvPieceEdges();
    void textRoundTrip_data();
    void textRoundTrip();
    void emptySetsAndHeaderOnlyFiles();
    void headerMapping();
    void columnCap_data();
    void columnCap();
    void encodingsAndLineEnds_data();
    void encodingsAndLineEnds();
    // Sharing kinds() runs the test once per database kind; the test has to fetch the column
    // "kind" and pass it to OPEN_GOODS.
    void failedPostKeepsEarlierRecords_data() { kinds(); }
    void failedPostKeepsEarlierRecords();
    void failedTextExportKeepsOlderFile();
    void importPathsAgree_data() { kinds(); }
    void importPathsAgree();
    void moneyAtTheEdges_data() { kinds(); }
    void moneyAtTheEdges();

    void excel();
    void excelFailures();
    void word();
    void largeExportsInBoundedMemory_data();
    void largeExportsInBoundedMemory();

    void pictures();
    void blobFallback();

    void paramNames_data();
    void paramNames();
    void execParamSql();
    void tableHasField_data() { kinds(); }
    void tableHasField();
    void excelTemplateSettings();

    void fuzzRegressions_data();
    void fuzzRegressions();

private:
    void kinds();
    // A fresh database of the kind with the goods table; an error text, "SKIP:..." when the
    // kind is not available here.
    QString openGoods(const QString &kind = QStringLiteral("sqlite"));
    // The default order by key makes record numbers predictable, which tests that call setRecNo()
    // count on.
    std::unique_ptr<DataSet> goods(const QString &sql = "select * from goods order by 编号");

    // Replaced for each row of a test. The data sets and grids are locals of the test function, so
    // they are gone before cleanup() destroys the environment they were opened in.
    std::unique_ptr<TestEnv> m_env;
};

void TestImportExport::init()
{
    m_env = std::make_unique<TestEnv>();
}

void TestImportExport::cleanup()
{
    m_env.reset();
}

// The text in the column is what openGoods() and TestDb::openFresh() take; "library" and "server"
// are just the row names in the test report.
void TestImportExport::kinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// The server gets a table of two columns, the library one of nine. A test that runs on both kinds
// can therefore rely on 编号 and 名称 alone, or has to create tables of its own.
QString TestImportExport::openGoods(const QString &kind)
{
    const QString error = TestDb::openFresh(*m_env, kind);
    if (!error.isEmpty())
        return error;
    if (kind == "postgres") {
        exec("create table goods (编号 varchar(20) primary key, 名称 varchar(40))");
        return error;
    }
    // The column order is part of several expectations: it is the header of the text export, and
    // in a workbook it puts 编号 in column A, 数量 in D, 金额 in F and 图片 in I. The primary key is what
    // makes a repeated code fail.
    exec("create table goods (编号 varchar(20) primary key, 名称 varchar(40), 备注 text, "
         "数量 integer, 单价 float, 金额 money, 日期 date, 在售 bit, 图片 image)");
    return error;
}

// Hands back the set already open; the caller owns it and must keep it alive while a DataSource or
// a grid points at it.
std::unique_ptr<DataSet> TestImportExport::goods(const QString &sql)
{
    auto ds = std::make_unique<DataSet>(Db::shared());
    ds->setSql(sql);
    ds->open();
    return ds;
}

// ---- the text file -----------------------------------------------------------------------------

// CSV as other programs write it: records may span lines inside quotes, blanks are values.
void TestImportExport::csvRecords_data()
{
    using Records = QList<QStringList>;
    QTest::addColumn<QString>("text");
    QTest::addColumn<Records>("records");
    // The physical line where each record starts, counted from 1, not the number of the record.
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("line break inside quotes")
        << QString("a,b\r\n\"1\r\n2\",x\r\ny,z\r\n")
        << Records{{"a", "b"}, {"1\r\n2", "x"}, {"y", "z"}} << QList<int>{1, 2, 4};
    QTest::newRow("separator and doubled quotes")
        << QString("\"甲,乙\",\"说\"\"好\"\"\"\n") << Records{{"甲,乙", "说\"好\""}}
        << QList<int>{1};
    // Blanks are kept inside quotes only: around an unquoted value they are layout.
    QTest::newRow("blanks kept inside quotes")
        << QString("\" 前后空格 \", b ,\n") << Records{{" 前后空格 ", "b", ""}} << QList<int>{1};
    // The blank inside 丙 丁 stays, as only the edges are trimmed, and the blanks after the last
    // comma still make a fifth, empty value.
    QTest::newRow("blanks and tabs around unquoted values")
        << QString("1, 甲 ,\t乙\t, 丙 丁 ,  \n") << Records{{"1", "甲", "乙", "丙 丁", ""}}
        << QList<int>{1};
    QTest::newRow("no final line break, LF only")
        << QString("a\nb") << Records{{"a"}, {"b"}} << QList<int>{1, 2};
    // An empty line is a record with one empty value. Dropping it would shift the start lines of
    // the records after it.
    QTest::newRow("empty record") << QString("a\n\nb\n")
                                  << Records{{"a"}, {""}, {"b"}} << QList<int>{1, 2, 3};
    // Around a quoted value only the value counts.
    QTest::newRow("blanks around a quoted value")
        << QString("王九, \"北京,海淀\" ,3\r\n") << Records{{"王九", "北京,海淀", "3"}}
        << QList<int>{1};
    // What stands between a closing quote and the next comma is thrown away, even a second quoted
    // text: from "b" "c" only b is left.
    QTest::newRow("text after the closing quote")
        << QString("\"a\"xyz,\"b\" \"c\",\t\"d\"\n") << Records{{"a", "b", "d"}}
        << QList<int>{1};
    // Quotes in the middle of an unquoted value lose their marks and keep their text, so ab"c"d
    // becomes abcd.
    QTest::newRow("quote inside an unquoted value") << QString("ab\"c\"d,e\n")
                                                    << Records{{"abcd", "e"}} << QList<int>{1};
    // With no closing quote the line break belongs to the value, which leaves one record and one
    // start line.
    QTest::newRow("unterminated quote runs to the end")
        << QString("\"a\nb") << Records{{"a\nb"}} << QList<int>{1};
}

void TestImportExport::csvRecords()
{
    using Records = QList<QStringList>;
    QFETCH(QString, text);
    QFETCH(Records, records);
    QFETCH(QList<int>, lines);
    QList<int> starts;
    // The start lines are a second result of the same call; an importer needs them to name the
    // right line after a record that spans several.
    QCOMPARE(ParseCsv(text, &starts), records);
    QCOMPARE(starts, lines);
}

// A CSV file is read in pieces: the records, a line break inside quotes, characters of several
// bytes, the progress's count and the line a refusal names come out the same wherever the
// pieces end, on either path into the table.
void TestImportExport::csvPieceEdges_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QString("编号,名称\r\n"
                                 "A1,\"第一行\r\n第二行\"\r\n"
                                 "A2,\"说\"\"好\"\"\"\r\n"
                                 "A3,€𠀀茶杯\n"
                                 "A4,'=1+2\r\n"
                                 "\"A5\",\"甲,乙\"\r\n"
                                 "A1,重复\r\n"
                                 "A7,不到");
    QTest::newRow("GBK") << Gbk::fromUnicodeExtended(text);
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("UTF-8 without mark") << text.toUtf8();
}

void TestImportExport::csvPieceEdges()
{
    QFETCH(QByteArray, bytes);
    OPEN_GOODS("sqlite");
    const QString path = m_env->path("pieces.csv");
    writeFile(path, bytes);
    // The records before the duplicate, as they must be stored whatever the piece size was.
    const QStringList want = {"A1|第一行\r\n第二行", "A2|说\"好\"", "A3|€𠀀茶杯", "A4|=1+2",
                              "A5|甲,乙"};
    // The piece size belongs to the process and not to the data set, so it has to go back on every
    // way out, a failed check included, or later tests would read in small pieces.
    auto restore = qScopeGuard([] { SetCsvReadPiece(1 << 20); });
    // The last size, 1 << 20 or 1048576, is far larger than the file, so it is read in one piece
    // and serves as the plain case.
    for (const int piece : {1, 2, 3, 5, 7, 13, 1 << 20}) {
        SetCsvReadPiece(piece);
        // Each round imports the same codes; rows left from the round before would make the first
        // record the duplicate.
        exec("delete from goods");
        // Having an event handler is enough to send the records through the set. The odd sizes 1,
        // 3, 5, 7 and 13 go that way, 2 and 1 << 20 go by prepared inserts.
        auto ds = goods();
        if (piece % 2)
            ds->BeforePost = [](DataSet &) {};   // through the set
        int total = -1;
        try {
            ImportCsvFile(path, *ds, nullptr, [&total](int, int records) { total = records; });
            QFAIL("the duplicate code must stop the import");
        } catch (const TextImportError &e) {
            QCOMPARE(e.line(), 8);
            QCOMPARE(e.imported(), 5);
        }
        // Seven records follow the header, the duplicate and the one after it included: the
        // progress counts what the file holds, not the five that were stored.
        QCOMPARE(total, 7);
        QSqlQuery q(Db::sharedDb());
        QVERIFY(q.exec("select 编号, 名称 from goods order by 编号"));
        QStringList got;
        while (q.next())
            got << q.value(0).toString() + u'|' + q.value(1).toString();
        // The piece size leads the message, since the loop gives the report no row name to tell
        // the rounds apart.
        QVERIFY2(got == want, qPrintable(QString::number(piece) + ": " + got.join(u';')));
    }
}

void TestImportExport::cutting_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("quoted comma with blanks around")
        << QString("1, \"北京,海淀\" ,3") << QStringList{"1", "北京,海淀", "3"};
    QTest::newRow("doubled quote") << QString("\"12\"\"寸\"\"\",b") << QStringList{"12\"寸\"", "b"};
    QTest::newRow("blanks kept inside quotes") << QString("\" 左 \",x") << QStringList{" 左 ", "x"};
    QTest::newRow("unquoted trimmed") << QString("  a b ,\tc ") << QStringList{"a b", "c"};
    QTest::newRow("empty values") << QString(",x,,y") << QStringList{"", "x", "", "y"};
    QTest::newRow("text after closing quote dropped")
        << QString("\"a\"junk,b") << QStringList{"a", "b"};
    // Without a closing quote the value takes the rest of the line, comma included, but loses the
    // blank at its end.
    QTest::newRow("unterminated quote") << QString("\"a,b ") << QStringList{"a,b"};
    // The loop in the test stops once nothing is left of the line, so a comma at the end brings no
    // further empty value. ParseCsv differs here: it does give one.
    QTest::newRow("trailing comma") << QString("a,") << QStringList{"a"};
}

void TestImportExport::cutting()
{
    QFETCH(QString, line);
    QFETCH(QStringList, values);
    QStringList got;
    // NextCsvValue takes one value with its comma off the front of the line. The loop ends only
    // because each call shortens the line.
    while (!line.isEmpty()) {
        QString v;
        NextCsvValue(line, v);
        got << v;
    }
    QCOMPARE(got, values);

    // CutAtChar trims both the part it cuts off and the rest. Called again when the separator is
    // no longer there, it hands over everything and leaves the rest empty.
    QString rest = "  甲 :乙";
    QString text;
    CutAtChar(rest, u':', text);
    QCOMPARE(text, QString("甲"));
    QCOMPARE(rest, QString("乙"));
    CutAtChar(rest, u':', text);
    QCOMPARE(text, QString("乙"));
    QVERIFY(rest.isEmpty());
}

void TestImportExport::textRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("inFile");     // how the record's line shows it
    QTest::addColumn<QString>("nameBack");
    QTest::addColumn<QString>("memoBack");
    // A record is one line in this format, so a line break inside a value is written as "#". The
    // expected piece ends with the comma that leads to the next field.
    QTest::newRow("memo line break")
        << "茶杯" << "第一行\r\n第二行" << "茶杯,第一行#第二行," << "茶杯" << "第一行\r\n第二行";
    QTest::newRow("comma") << "北京,海淀" << "" << "\"北京,海淀\",," << "北京,海淀" << "";
    // The marks around the value come on top of the doubled ones: 12"寸" has two quotes of its own
    // and shows six in the file.
    QTest::newRow("quotes") << "12\"寸\"" << "\"引\"" << "\"12\"\"寸\"\"\",\"\"\"引\"\"\","
                            << "12\"寸\"" << "\"引\"";
    // A leading tab is one of the starts a spreadsheet takes for a formula: the apostrophe
    // goes before it (and away again on the way back).
    QTest::newRow("edge blanks") << " 左右 " << "\t缩进" << "\" 左右 \",'\t缩进,"
                                 << " 左右 " << "\t缩进";
    // A text that already starts with an apostrophe gets a second one. The import takes off
    // exactly one, so '+1 comes back as it was and not as +1.
    QTest::newRow("formula-like texts") << "=SUM(1,2)" << "'+1" << "\"'=SUM(1,2)\",''+1,"
                                        << "=SUM(1,2)" << "'+1";
    // Characters that plain GBK lacks must survive through the extended encoding rather than turn
    // into question marks.
    QTest::newRow("outside GBK") << "𠀀😀€" << "鿿" << "𠀀😀€,鿿," << "𠀀😀€" << "鿿";
    // Only the memo turns "#" back into a line break, and then as CR LF whatever it was before. In
    // the short text column the "#" stays, so this row does not come back as it went out.
    QTest::newRow("line break in a text value")
        << "甲\n乙" << "丙\n丁" << "甲#乙,丙#丁," << "甲#乙" << "丙\r\n丁";
}

void TestImportExport::textRoundTrip()
{
    QFETCH(QString, name);
    QFETCH(QString, memo);
    QFETCH(QString, inFile);
    QFETCH(QString, nameBack);
    QFETCH(QString, memoBack);
    OPEN_GOODS("sqlite");
    // The code 0012 would lose its zeros if anything on the way took it for a number.
    exec("insert into goods (编号, 名称, 备注, 数量, 金额, 在售, 图片) values (?, ?, ?, ?, ?, ?, ?)",
         {"0012", name, memo, 3, "4.5", 1, QByteArray("\x89PNG")});
    const QString path = m_env->path("goods.txt");
    auto ds = goods();
    QVERIFY(ExportTextFile(*ds, path));

    const QByteArray bytes = readAll(path);
    // A question mark is what an encoder puts for a character it cannot write. No value in the
    // rows holds one, so finding one means a lost character.
    QVERIFY(!bytes.contains('?'));
    bool ok = false;
    const QString text = Gbk::toUnicodeExtended(bytes, &ok);
    QVERIFY(ok);
    QCOMPARE(text.count("\r\n"), 2);   // the header and one record, each on its own line
    QVERIFY(text.startsWith("编号,名称,备注,数量,单价,金额,日期,在售,图片\r\n"));
    // Behind 数量 the price is empty, the amount 4.5, the date empty and 在售 True. With the closing
    // comma for the picture that makes nine values, as many as the header has.
    QCOMPARE(text.section("\r\n", 1, 1),
             "0012," + inFile + "3,,4.5,,True," /* the picture stays empty */);

    // The row goes by SQL behind the set's back, so the set has to be queried again before it
    // takes the import.
    exec("delete from goods");
    ds->requery();
    QCOMPARE(ImportTextFile(path, *ds), 1);
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec("select 编号, 名称, 备注, 数量, 在售, 图片 from goods"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("0012"));
    QCOMPARE(q.value(1).toString(), nameBack);
    QCOMPARE(q.value(2).toString(), memoBack);
    QCOMPARE(q.value(3).toInt(), 3);
    QCOMPARE(q.value(4).toInt(), 1);
    // An empty value in the file has to come back as null in the picture column, not as a picture
    // of no bytes.
    QVERIFY(q.value(5).isNull());
}

void TestImportExport::emptySetsAndHeaderOnlyFiles()
{
    OPEN_GOODS("sqlite");
    auto ds = goods();
    const QString path = m_env->path("empty.txt");
    // An empty set is refused before the target is touched, so no file with a lone header is left
    // behind.
    QVERIFY(!ExportTextFile(*ds, path));
    QVERIFY(!QFile::exists(path));

    writeFile(path, Gbk::fromUnicode("编号,名称\r\n"));
    QCOMPARE(ImportTextFile(path, *ds), 0);
    QCOMPARE(count("goods"), 0);
    // A missing file does nothing at all (the recorder would fail on a message).
    QCOMPARE(ImportTextFile(m_env->path("missing.txt"), *ds), 0);

    // A closed set is left closed by both.
    ds->close();
    writeFile(path, Gbk::fromUnicode("编号,名称\r\nA1,甲\r\n"));
    // The import needs the set open and so opens it for the time of the call; the state the caller
    // left it in is restored afterwards.
    QCOMPARE(ImportTextFile(path, *ds), 1);
    QVERIFY(!ds->active());
    QVERIFY(ExportTextFile(*ds, m_env->path("again.txt")));
    QVERIFY(!ds->active());
}

void TestImportExport::headerMapping()
{
    OPEN_GOODS("sqlite");
    // This table lacks 备注, which the file has, and its columns stand in another order than the
    // file's. Values have to follow the header name: an unknown column is skipped without moving
    // its neighbours.
    exec("create table notes (编号 varchar(20), 名称 varchar(40), 数量 integer)");
    auto ds = goods("select * from notes");
    const QString path = m_env->path("in.txt");
    writeFile(path, Gbk::fromUnicode("编号,备注,名称,数量\r\nA1,说明,茶杯,12abc\r\nA2,,茶壶,7\r\n"));
    QCOMPARE(ImportTextFile(path, *ds), 2);
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec("select 编号, 名称, 数量 from notes order by 编号"));
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QString("茶杯"));
    QVERIFY(q.value(2).isNull());   // "12abc" is no number: left empty, the rest imported
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("A2"));
    QCOMPARE(q.value(2).toInt(), 7);

    // Display names decide, with letter case.
    ds->field(1)->setDisplayLabel("Name");
    writeFile(path, Gbk::fromUnicode("name,备注\r\nx,y\r\n"));
    // The message has to be announced before the call, because the recorder fails the test on one
    // it does not expect.
    m_env->msgs().expect("导入的数据和当前表数据结构不同，导入失败！");
    QCOMPARE(ImportTextFile(path, *ds), 0);
    QCOMPARE(m_env->msgs().messages().size(), 1);
    QCOMPARE(m_env->msgs().messages().at(0).caption, QString("系统提示"));
    QCOMPARE(m_env->msgs().messages().at(0).icon, Msg::Icon::Warning);
    // Still the two records of the first import: the refusal comes before anything is stored.
    QCOMPARE(count("notes"), 2);
    QVERIFY(!ds->ControlsDisabled());
}

void TestImportExport::columnCap_data()
{
    QTest::addColumn<int>("position");   // 1-based column of the one known name
    // Serves both as the number of records to expect and as the flag whether the import is
    // refused.
    QTest::addColumn<int>("imported");
    QTest::newRow("column 1023 is read") << 1023 << 1;
    QTest::newRow("column 1024 is not") << 1024 << 0;
}

void TestImportExport::columnCap()
{
    QFETCH(int, position);
    QFETCH(int, imported);
    OPEN_GOODS("sqlite");
    auto ds = goods();
    QStringList header, values;
    // Puts position - 1 unknown names in front of 编号. For 1024 that is 1023 names, the known one
    // is no longer read, and the file looks like one with no matching column.
    for (int i = 1; i < position; ++i) {
        header << QString("列%1").arg(i);
        values << "x";
    }
    header << "编号";
    values << "A1";
    writeFile(m_env->path("wide.txt"),
              Gbk::fromUnicode(header.join(',') + "\r\n" + values.join(',') + "\r\n"));
    if (!imported)
        m_env->msgs().expect("导入的数据和当前表数据结构不同");
    QCOMPARE(ImportTextFile(m_env->path("wide.txt"), *ds), imported);
    QCOMPARE(count("goods"), imported);
}

void TestImportExport::encodingsAndLineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    const QString text = "编号,名称\r\nA1,茶杯\r\nA2,€𠀀\r\n";
    QTest::newRow("GBK, CR LF") << Gbk::fromUnicodeExtended(text) << QStringList{"茶杯", "€𠀀"};
    QTest::newRow("LF only, no final break")
        << Gbk::fromUnicode("编号,名称\nA1,茶杯\nA2,花瓶") << QStringList{"茶杯", "花瓶"};
    QTest::newRow("UTF-8 with byte-order mark")
        << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << QStringList{"茶杯", "€𠀀"};
    // Nothing announces the encoding here, so it has to be recognised from the bytes themselves.
    QTest::newRow("UTF-8 without mark") << text.toUtf8() << QStringList{"茶杯", "€𠀀"};
    // The middle record has no value at all and is stored nonetheless, which gives three rows.
    QTest::newRow("empty line in the middle is a record")
        << Gbk::fromUnicode("名称\r\n甲\r\n\r\n乙\r\n") << QStringList{"甲", "", "乙"};
}

void TestImportExport::encodingsAndLineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    OPEN_GOODS("sqlite");
    // Without a primary key, so that records with no code can be stored; the goods table would not
    // serve for the file that has names alone.
    exec("create table plain (编号 varchar(20), 名称 varchar(40))");
    writeFile(m_env->path("in.txt"), bytes);
    auto ds = goods("select * from plain");
    QCOMPARE(ImportTextFile(m_env->path("in.txt"), *ds), names.size());
    QSqlQuery q(Db::sharedDb());
    // By rowid the rows come in the order they were inserted, which is the order of the file. The
    // codes could not sort them, as one file has none.
    QVERIFY(q.exec("select 名称 from plain order by rowid"));
    QStringList got;
    while (q.next())
        got << q.value(0).toString();
    QCOMPARE(got, names);
}

void TestImportExport::failedPostKeepsEarlierRecords()
{
    QFETCH(QString, kind);
    OPEN_GOODS(kind);
    auto ds = goods();
    const QString path = m_env->path("dup.txt");
    writeFile(path, Gbk::fromUnicode("编号,名称\r\nA1,茶杯\r\nA2,茶壶\r\nA1,重复\r\nA4,花瓶\r\n"));
    try {
        ImportTextFile(path, *ds);
        QFAIL("a duplicate key must stop the import");
    } catch (const TextImportError &e) {
        QCOMPARE(e.line(), 4);
        QCOMPARE(e.imported(), 2);
        QVERIFY2(e.message().contains("第4行") && e.message().contains("已导入2条"),
                 qPrintable(e.message()));
    }
    QCOMPARE(count("goods"), 2);
    // After the refusal the set must be as usable as before: not stuck in an insert, its controls
    // enabled again, and no transaction left open on the shared connection.
    QCOMPARE(ds->state(), DataSetState::Browse);
    QVERIFY(!ds->ControlsDisabled());
    QVERIFY(!Db::shared().inTransaction());
}

void TestImportExport::failedTextExportKeepsOlderFile()
{
    OPEN_GOODS("sqlite");
    // Each name takes 20 bytes in GBK, so 50 records give at least 1000 bytes and the limit of 256
    // below is reached in the middle of the writing.
    for (int i = 0; i < 50; ++i)
        exec("insert into goods (编号, 名称) values (?, ?)", {QString("A%1").arg(i, 3, 10,
                                                                             QChar('0')),
                                                           "一个相当长的商品名称"});
    auto ds = goods();
    // The export walks through the records, so starting from one that is neither first nor last
    // shows whether the position is put back.
    ds->setRecNo(7);

    // A folder that does not exist.
    try {
        ExportTextFile(*ds, m_env->path("no/such/goods.txt"));
        QFAIL("an unwritable target must fail");
    } catch (const DataSetError &e) {
        QVERIFY(e.message().contains("goods.txt"));
    }
    QCOMPARE(ds->recNo(), 7);
    QVERIFY(!ds->ControlsDisabled());

    // Writing fails part-way (the disk is full): the older file is untouched.
    const QString path = m_env->path("goods.txt");
    writeFile(path, "older");
    {
        FileSizeLimit limit(256);
        QVERIFY_THROWS_EXCEPTION(DataSetError, ExportTextFile(*ds, path));
    }
    QCOMPARE(readAll(path), QByteArray("older"));
    // One match is the older file itself; a second would be a half-written copy left beside it.
    QCOMPARE(QDir(m_env->home()).entryList(QDir::Files).filter("goods.txt").size(), 1);
    QCOMPARE(ds->recNo(), 7);
    QVERIFY(!ds->ControlsDisabled());
}

// A set with events of its own takes each record through them; one without has its records
// written by prepared inserts. Both must store the same values, stop at the same record with
// the same message and keep the records before it.
void TestImportExport::importPathsAgree()
{
    QFETCH(QString, kind);
    OPEN_GOODS(kind);
    const bool server = kind == "postgres";
    // The two tables have the same columns, so what differs between the runs is the path and
    // nothing else.
    for (const char *t : {"typed", "direct"}) {
        exec(QString(server ? "create table %1 (编号 varchar(20) primary key, 名称 varchar(40), "
                              "备注 text, 数量 integer default 5, 单价 float, 日期 date, "
                              "时刻 timestamp, 在售 boolean)"
                            : "create table %1 (编号 varchar(20) primary key, 名称 varchar(40), "
                              "备注 text, 数量 integer default 5, 单价 float, 金额 money, "
                              "日期 date, 时刻 datetime, 在售 bit, 图片 image)")
                 .arg(t));
    }
    // The column 未知 exists in neither table, so its values must be dropped. The library's file
    // goes on with an amount and a picture column, which the server's tables do not have.
    QString file = server ? "编号,名称,备注,数量,单价,日期,时刻,在售,未知\r\n"
                          : "编号,名称,备注,数量,单价,日期,时刻,在售,未知,金额,图片\r\n";
    const QStringList lines = {
        "A1,茶杯,第一行#第二行,3,\"1,234.5\",2018-03-05,2018-03-05 10:20:30,True,x",
        "A2,,,,,,,,",                                   // empty: defaults and empty texts
        "A3, 茶壶 ,\" 引 \",12abc,abc,2018-02-30,2018/3/5 9:05,否",   // refused values
        "A4,花瓶,,-7,1e3,2018/3/5,2018-03-05,1",          // other date forms
        "A5",                                           // a short line
        "A6,瓷盘,,0,0.1,2006-03-01,2006-03-01 00:00:00,0",
        "A1,重复",                                      // stops here
        "A8,不到"};
    // Values count by position, so the library's two extra ones follow the line's own. Behind the
    // nine values of A1 they reach 金额 and 图片; behind the eight of A3 they reach 未知 and 金额; behind
    // the single one of A5 they become its 名称 and 备注. Both paths must agree on these too.
    for (const QString &l : lines)
        file += l + (server ? "" : ",\"￥1,234.50\",\"  \"") + "\r\n";
    writeFile(m_env->path("in.txt"), Gbk::fromUnicode(file));

    QMap<QString, QString> messages;
    for (const QString t : {"typed", "direct"}) {
        auto ds = goods("select * from " + t);
        // The handler does nothing. Its being there is what takes this table's records through the
        // set.
        if (t == "typed")
            ds->BeforePost = [](DataSet &) {};
        try {
            ImportTextFile(m_env->path("in.txt"), *ds);
            QFAIL("the duplicate code must stop the import");
        } catch (const TextImportError &e) {
            QCOMPARE(e.line(), 8);
            QCOMPARE(e.imported(), 6);
            // The driver's text holds the table's name, the one difference the two messages may
            // have. A neutral word in its place lets them be compared as a whole.
            messages[t] = QString(e.message()).replace(t, "表");   // the driver names it
        }
        QCOMPARE(ds->state(), DataSetState::Browse);
        QVERIFY(!ds->ControlsDisabled());
        QVERIFY(!Db::shared().inTransaction());
        QCOMPARE(ds->recordCount(), 6);   // the set shows what was imported
    }
    QCOMPARE(messages["direct"], messages["typed"]);

    // Writes the type in front of each value and NULL as a word of its own, so that 3 and "3", or
    // an empty text and no value, count as different. A failed query gives one row with the error,
    // which the check for six rows catches.
    const auto rows = [](const QString &table) {
        QSqlQuery q(Db::sharedDb());
        if (!q.exec("select * from " + table + " order by 编号"))
            return QStringList{q.lastError().text()};
        QStringList out;
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < q.record().count(); ++c) {
                const QVariant v = q.value(c);
                row << (v.isNull() ? QString("NULL")
                                   : QString("%1:%2").arg(v.typeName(), v.toString()));
            }
            out << row.join('|');
        }
        return out;
    };
    const QStringList typed = rows("typed");
    QCOMPARE(typed.size(), 6);
    QCOMPARE(rows("direct"), typed);
}

// Amounts at the edges of money in the program's own text file and in a workbook, on both
// kinds: each amount the database holds is written whole, read back here by the test's own
// reading of the files; one beyond the range (a server's column holds it) is written as the
// server holds it, and refused on entry and on import, whichever path the import takes,
// named by its field and line, the records before it kept and nothing stored rounded.
void TestImportExport::moneyAtTheEdges()
{
    QFETCH(QString, kind);
    OPEN_GOODS(kind);
    const bool server = kind == "postgres";
    // The table amounts serves the exports; the other two take the same import by the two paths.
    for (const char *t : {"amounts", "typed", "direct"})
        exec(QString("create table %1 (编号 varchar(20) primary key, 金额 %2)")
                 .arg(t, server ? "numeric(19,4)" : "money"));
    // Near these amounts doubles lie 1/64 or 0.015625 apart, so .01 and .02 after 90000000000000
    // fall on the same double. Only a value carried as exact digits can keep them apart.
    QStringList amounts = {"90000000000000", "90000000000000.02", "-12.3456"};
    // The range runs from -922337203685477.5808 to 922337203685477.5807, a 64-bit count of
    // ten-thousandths. The last two lie beyond it, yet fit numeric(19,4) with its 15 digits before
    // the point.
    if (server)
        amounts << "90000000000000.01" << "140000000000000.07" << "922337203685477.5807"
                << "-922337203685477.5808" << "922337203685477.5808" << "-999999999999999.99";
    // The codes A0 to A8 sort as text in the order of the list. With more than ten amounts A10
    // would come before A2 and the comparison by index would no longer hold.
    for (int i = 0; i < amounts.size(); ++i)
        exec(QString("insert into amounts values (?, %1)")
                 .arg(server ? "cast(? as numeric)" : "?"),
             {QString("A%1").arg(i), amounts.at(i)});

    auto ds = goods("select * from amounts order by 编号");
    QVERIFY(ExportTextFile(*ds, m_env->path("amounts.txt")));
    QStringList lines = Gbk::toUnicode(readAll(m_env->path("amounts.txt"))).split("\r\n");
    QCOMPARE(lines.takeFirst(), QString("编号,金额"));
    // The file ends with a line break, so splitting leaves one empty text at the end.
    QCOMPARE(lines.takeLast(), QString());
    QStringList expected;
    for (int i = 0; i < amounts.size(); ++i)
        expected << QString("A%1,%2").arg(i).arg(amounts.at(i));
    QCOMPARE(lines, expected);

    DataSource source(ds.get());
    const auto cells =
        readSheet(ExportToExcel(source, m_env->path("amounts.xlsx"), freeExport()));
    for (int i = 0; i < amounts.size(); ++i) {
        const SheetCell cell = cells.value(QString("B%1").arg(i + 2));
        Currency c;
        // An amount beyond the range cannot be parsed, so it passes only by having exactly the
        // digits the server holds. One within it may be written in another form, but must mean the
        // same amount, and be a number cell exactly when a double can carry it.
        QVERIFY2(cell.text == amounts.at(i)
                     || (Currency::tryParse(cell.text, &c)
                         && c == Currency::fromString(amounts.at(i))
                         && cell.number == c.fitsDouble()),
                 qPrintable(cell.text + " for " + amounts.at(i)));
    }

    // Typed in: beyond the range refused, naming the record and the field; the ends kept.
    auto typed = goods("select * from typed");
    QVERIFY(typed->append());
    typed->fieldByName("编号")->setAsString("E1");
    Field *amount = typed->fieldByName("金额");
    // Each gets past an end in its own way: one ten-thousandth too high, below the lowest with a
    // currency sign and grouping, as a double, and as an integer, 1 << 60 being about 1.15 million
    // million million.
    for (const QVariant &beyond :
         {QVariant(QString("922337203685477.5808")), QVariant(QString("-￥922,337,203,685,477.59")),
          QVariant(1e15), QVariant(qint64(1) << 60)}) {
        try {
            // Texts go in as if typed, the others as values, so both entrances of the field are
            // checked.
            if (beyond.typeId() == QMetaType::QString)
                amount->setAsString(beyond.toString());
            else
                amount->setValue(beyond);
            QFAIL(qPrintable(beyond.toString() + " was taken"));
        } catch (const DataSetError &e) {
            QVERIFY2(e.message().startsWith("第1条记录的“金额”的值")
                         && e.message().contains("超出了金额的范围"),
                     qPrintable(e.message()));
        }
    }
    const QString lowest = server ? "-922337203685477.5808" : "-90000000000000.02";
    // The same record takes a good value after four refusals and can be posted, so a refusal must
    // not close or spoil the record being entered.
    amount->setAsString(lowest);
    QVERIFY(typed->post());
    // Cast to text on the server, so that the comparison sees the digits the column holds.
    QCOMPARE(Currency::fromVariant(TestDb::scalar(server ? "select cast(金额 as text) from typed"
                                                         : "select 金额 from typed")),
             Currency::fromString(lowest));
    exec("delete from typed");

    // Imported: the file's amounts in the range exactly, up to the first one beyond it.
    const QString held = server ? "140000000000000.07" : "90000000000000.02";
    writeFile(m_env->path("in.txt"),
              Gbk::fromUnicode("编号,金额\r\nB1," + held
                               + "\r\nB2,\"922337203685477.59\"\r\nB3,1\r\n"));
    QString messages[2];
    // Runs 0 and 1 use ImportTextFile, 2 and 3 ImportCsvFile; within each pair the first goes
    // through the set and the second by direct inserts.
    for (int run = 0; run < 4; ++run) {
        const bool csv = run >= 2;
        const QString table = run % 2 ? "direct" : "typed";
        exec("delete from " + table);
        auto ds = goods("select * from " + table);
        if (table == "typed")
            ds->BeforePost = [](DataSet &) {};
        try {
            if (csv)
                ImportCsvFile(m_env->path("in.txt"), *ds);
            else
                ImportTextFile(m_env->path("in.txt"), *ds);
            QFAIL("the amount beyond the range must stop the import");
        } catch (const TextImportError &e) {
            QCOMPARE(e.line(), 3);
            QCOMPARE(e.imported(), 1);
            QVERIFY2(e.message().contains("“金额”的值“922337203685477.59”超出了金额的范围"),
                     qPrintable(e.message()));
            // The later pair overwrites the earlier one, so the comparison after the loop is
            // between the two CSV runs. The text runs are held to the wording checked above.
            messages[run % 2] = e.message();
        }
        QCOMPARE(TestDb::scalar("select count(*) from " + table).toInt(), 1);
        QCOMPARE(Currency::fromVariant(TestDb::scalar(
                     QString(server ? "select cast(金额 as text) from %1" : "select 金额 from %1")
                         .arg(table))),
                 Currency::fromString(held));
    }
    QCOMPARE(messages[0], messages[1]);
}

// ---- spreadsheets and documents ---------------------------------------------------------------

void TestImportExport::excel()
{
    OPEN_GOODS("sqlite");
    // The values go in by position and have to follow the order of the columns in openGoods().
    exec("insert into goods values ('0012', '茶杯', '白色', 3, 1.5, '1234.5', '2006-03-05', 1, ?)",
         {QByteArray("\x89PNG")});
    // In code page 936 the bytes D6 D0 are the character 中, which is all that should be left of
    // this memo in the sheet.
    exec("insert into goods (编号, 名称, 备注) values ('0013', '茶壶', ?)",
         {"{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0}"});
    auto ds = goods();
    ds->setRecNo(2);
    DataSource src(ds.get());

    // Without a list: numbers as numbers, codes as text, pictures empty.
    const QString plain = ExportToExcel(src, m_env->path("plain"), freeExport());
    QCOMPARE(plain, m_env->path("plain.xlsx"));
    QCOMPARE(m_env->openedDocuments(), QStringList{plain});
    QCOMPARE(ds->recNo(), 2);
    auto cells = readSheet(plain);
    QCOMPARE(cells["A1"].text, QString("编号"));
    QCOMPARE(cells["I1"].text, QString("图片"));
    QCOMPARE(cells["A2"].text, QString("0012"));
    // As a number the code would show as 12 in the spreadsheet.
    QVERIFY(!cells["A2"].number);
    QCOMPARE(cells["D2"].text, QString("3"));
    QVERIFY(cells["D2"].number);
    QVERIFY(cells["F2"].number);
    // Compared as a number, since a workbook may write the same value in more than one form.
    QCOMPARE(cells["F2"].text.toDouble(), 1234.5);
    QCOMPARE(cells["G2"].text, QString("2006-03-05"));
    QVERIFY(!cells.contains("I2"));
    QCOMPARE(cells["B3"].text, QString("茶壶"));
    QCOMPARE(cells["C3"].text, QString("中"));   // the plain text of a rich-text memo
    // A null gives no cell at all, neither a zero nor an empty text. Row 4 must be missing as
    // there are only two records.
    QVERIFY(!cells.contains("D3"));
    QVERIFY(!cells.contains("A4"));

    // With a list: the listed fields leave header and rows, every value is text.
    const QString listed =
        ExportToExcel(src, m_env->path("listed.xls"), freeExport(), QStringList{"备注"});
    QCOMPARE(listed, m_env->path("listed.xlsx"));
    cells = readSheet(listed);
    QCOMPARE(cells["C1"].text, QString("数量"));
    QCOMPARE(cells["C2"].text, QString("3"));
    QVERIFY(!cells["C2"].number);
    QCOMPARE(cells["H1"].text, QString("图片"));
    QVERIFY(!cells.contains("I1"));

    // With a title: row 1 at the middle column, names below, records from row 3; without a
    // name the file goes to the "temp" folder.
    const QString titled = ExportToExcel(src, QString(), "商品清单", freeExport(), std::nullopt);
    QVERIFY(titled.startsWith(m_env->path("temp/")));
    cells = readSheet(titled);
    // Of nine columns the fifth is the middle one, which is E.
    QCOMPARE(cells["E1"].text, QString("商品清单"));
    // The keys sort as text, so any cell in A1 would come before A2: the title's row has nothing
    // in its first column.
    QCOMPARE(cells.firstKey(), QString("A2"));
    QCOMPARE(cells["A2"].text, QString("编号"));
    QCOMPARE(cells["A3"].text, QString("0012"));
    QCOMPARE(m_env->openedDocuments().size(), 3);
}

void TestImportExport::excelFailures()
{
    OPEN_GOODS("sqlite");
    for (int i = 0; i < 200; ++i)
        exec("insert into goods (编号, 名称, 数量) values (?, '商品', ?)", {QString::number(i), i});
    auto ds = goods();
    ds->setRecNo(5);
    DataSource src(ds.get());
    const QString path = m_env->path("goods.xlsx");
    writeFile(path, "older");
    {
        FileSizeLimit limit(1024);
        QVERIFY_THROWS_EXCEPTION(DataSetError, ExportToExcel(src, path, freeExport()));
    }
    QCOMPARE(readAll(path), QByteArray("older"));
    // The names start with a dot, so the listing has to ask for hidden files as well to see a
    // temporary file left behind.
    QVERIFY(QDir(m_env->home()).entryList({".export*"}, QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY_THROWS_EXCEPTION(DataSetError,
                             ExportToExcel(src, m_env->path("no/such/x.xlsx"), freeExport()));
    // Neither of the two failed exports may show a document to the user.
    QVERIFY(m_env->openedDocuments().isEmpty());
    QCOMPARE(ds->recNo(), 5);
    QVERIFY(!ds->ControlsDisabled());

    // Saved, but nothing to show it with: the caller hears so.
    m_env->setOpenResult(false);
    try {
        ExportToExcel(src, path, freeExport());
        QFAIL("an export nobody can open must be reported");
    } catch (const DataSetError &e) {
        QVERIFY(e.message().contains("goods.xlsx"));
    }
    // Below the header the 200 records fill rows 2 to 201. The error above is about the opening
    // only: the new file is complete and has replaced the older one.
    QCOMPARE(readSheet(path).value("B201").text, QString("商品"));
}

void TestImportExport::word()
{
    OPEN_GOODS("sqlite");
    QSqlQuery q(Db::sharedDb());
    // One transaction around the 3000 inserts spares a commit for each of them.
    QVERIFY(Db::shared().beginTransaction());
    QVERIFY(q.prepare("insert into goods (编号, 名称, 备注, 图片, 金额) values (?, ?, ?, ?, ?)"));
    for (int i = 0; i < 3000; ++i) {
        q.addBindValue(QString("G%1").arg(i, 4, 10, QChar('0')));
        q.addBindValue(QString("商品%1").arg(i));
        q.addBindValue("不导出");
        // Only the first record has a picture; the first two have amounts, one that needs grouping
        // and one with four decimals. The rest stay null.
        q.addBindValue(i == 0 ? QVariant(QByteArray("\x89PNG")) : QVariant());
        q.addBindValue(i == 0 ? QVariant(1250.5) : i == 1 ? QVariant(0.1234) : QVariant());
        QVERIFY(q.exec());
    }
    QVERIFY(Db::shared().commitTransaction());
    auto ds = goods();
    DataSource src(ds.get());
    DataGrid grid;
    grid.setDataSource(&src);
    grid.clearColumns();
    // The bar splits a title over two header rows in the grid. The document has one header row and
    // joins the parts as 商品-编号.
    grid.addColumn("编号", "商品|编号");
    grid.addColumn("名称", "名称");
    grid.addColumn("备注", "备注");
    grid.addColumn("图片", "图片");
    grid.addColumn("金额", "金额");
    grid.column(0).width = 120;

    QVERIFY(ExportToWord(grid, freeExport(), {"备注"}));
    QCOMPARE(m_env->openedDocuments().size(), 1);
    const QString doc = m_env->openedDocuments().at(0);
    QVERIFY(doc.startsWith(m_env->path("temp/")) && doc.endsWith(".docx"));
    QByteArray xml;
    QVERIFY(ZipFile::readEntry(doc, "word/document.xml", &xml));
    const QString text = QString::fromUtf8(xml);
    QCOMPARE(text.count("<w:tbl>"), 1);
    // One header row and the 3000 records.
    QCOMPARE(text.count("<w:tr>"), 3001);
    QVERIFY(text.contains("商品-编号"));
    QVERIFY(text.contains("G2999"));
    // A picture cell as the grid and the other exports give it (a picture shows no text).
    QVERIFY(!text.contains("图象"));
    QCOMPARE(grid.cellText(0, 3), QString());
    // This is the text of the excluded memo, so neither its column nor its values may be in the
    // document.
    QVERIFY(!text.contains("不导出"));
    // Amounts as the grid and the other exports show them, never a bare number.
    QCOMPARE(grid.cellText(0, 4), QStringLiteral("￥1,250.50"));
    // The angle brackets tie the match to the whole text of a cell, so part of a longer number
    // does not count.
    QVERIFY(text.contains(">￥1,250.50<"));
    QVERIFY(text.contains(">￥0.1234<"));
    QVERIFY(!text.contains(">1250.5<"));
    QVERIFY(ZipFile::entryNames(doc).contains("[Content_Types].xml"));
    // The grid's column widths, so numbers do not wrap inside narrow equal columns.
    QVERIFY(text.contains("<w:gridCol w:w=\"1800\"/>"));
    QVERIFY(text.contains("<w:tcW w:w=\"1800\" w:type=\"dxa\"/>"));

    // Nothing to open it: the document is there all the same, and the message says where.
    m_env->setOpenResult(false);
    const QString kept = m_env->path("导出.docx");
    m_env->msgs().expect(QStringLiteral("数据已保存到") + QDir::toNativeSeparators(kept));
    QVERIFY(ExportToWord(grid, freeExport(), {}, kept));
    // Nothing pending means the announced message really came.
    QVERIFY(m_env->msgs().pending().isEmpty());
    QVERIFY(QFileInfo(kept).size() > 0);
}

namespace {

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); -1 when not there.
qint64 statusKb(const char *key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a key from matching a longer one that starts the same. From "VmRSS:   1234
    // kB" the lines below get 1234.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts the peak resident size again from the present one.
bool resetPeak()
{
    // Writing 5 to this file sets the peak back on Linux. Where that is not possible the test is
    // skipped, as the peak of earlier tests would spoil the measurement.
    QFile f("/proc/self/clear_refs");
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace

// An export of a table far larger than a page holds no more than a page or so of its rows,
// in every format and on both kinds, sorted or in table order, and gives its memory back:
// read whole, this table's rows take some 45 MB. Every row is in the file.
void TestImportExport::largeExportsInBoundedMemory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("sort");
    // Both kinds run in table order and sorted, with CSV standing for the other formats; those run
    // on the library alone.
    for (const char *kind : {"sqlite", "postgres"}) {
        QTest::addRow("%s csv", kind) << kind << "csv" << "";
        QTest::addRow("%s csv sorted", kind) << kind << "csv" << "n desc";
    }
    // "xlsx" is the grid's own export and "excel" is ExportToExcel. Both write a file with the
    // ending xlsx but by different code.
    for (const char *format : {"txt", "htm", "rtf", "xlsx", "docx", "xml", "excel"})
        QTest::addRow("sqlite %s", format) << "sqlite" << format << "n";
}

void TestImportExport::largeExportsInBoundedMemory()
{
    QFETCH(QString, kind);
    QFETCH(QString, format);
    QFETCH(QString, sort);
    // OPEN_GOODS would create the goods table, which is of no use here, so its handling of skips
    // and errors is repeated.
    const QString error = TestDb::openFresh(*m_env, kind);
    if (error.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(error.mid(5)));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    if (!resetPeak() || statusKb("VmHWM") < 0)
        QSKIP("the process's peak memory cannot be read here");
    // The same number stands in both statements below; change all three together.
    const int rows = 30000;
    exec("create table big (id integer primary key, n integer, a varchar(80), b varchar(80), "
         "c varchar(80), d varchar(80), e varchar(80), f varchar(80))");
    // Every text of its own, as a table's are: equal texts would share their storage.
    const QString text = QString(60, u'货');
    // The column n holds i % 97, so about 309 records share each value. Sorting by it puts many
    // equal keys next to each other, where reading page by page could lose or repeat records.
    exec(kind == "sqlite"
             ? QString("with recursive k(i) as (select 1 union all select i + 1 from k"
                       " where i < 30000) insert into big select i, i % 97,"
                       " printf('%06d', i) || a, a || 'b', a || 'c', a || 'd', a || 'e',"
                       " a || 'f' from k, (select '") + text + "' as a)"
             : QString("insert into big select i, i % 97, lpad(cast(i as text), 6, '0') || a,"
                       " a || 'b', a || 'c', a || 'd', a || 'e', a || 'f'"
                       " from generate_series(1, 30000) as i, (select '%1' as a) as t")
                   .arg(text));
    auto ds = goods("select * from big");
    if (!sort.isEmpty())
        ds->setSort(sort);
    // Guards the premise: if opening the set already fetched the table whole, the measurement
    // would say nothing about the export.
    QVERIFY(ds->fetchedRows() < 2000);
    DataSource src(ds.get());
    DataGrid grid;
    grid.setDataSource(&src);
    grid.clearColumns();
    for (const char *name : {"id", "n", "a", "b", "c", "d", "e", "f"})
        grid.addColumn(name, QString::fromLatin1(name));
    // The number of rows in memory before the export, which must be the same afterwards.
    const int held = ds->fetchedRows();
    const QString path = m_env->path("big." + (format == "excel" ? QString("xlsx") : format));

    // The database's own page cache, filled by one pass over the table, is part of idle.
    {
        QSqlQuery q(Db::sharedDb());
        QVERIFY(q.exec("select count(*), max(a || b || c || d || e || f) from big") && q.next());
    }
    // Taken only after the fixture, the set, the grid and the database cache are in place, so that
    // the growth measured belongs to the export alone.
    resetPeak();
    const qint64 before = statusKb("VmRSS");
    if (format == "docx") {
        QVERIFY(ExportToWord(grid, freeExport(), {}, path));
    } else if (format == "xml") {
        QVERIFY(SaveRowsetXml(*ds, path, freeExport()));
    } else if (format == "excel") {
        QCOMPARE(ExportToExcel(src, path, freeExport()), path);
    } else {
        GridExport::Format f;
        QVERIFY(GridExport::formatFromExtension(format, &f));
        QVERIFY(GridExport::exportGrid(grid, f, path, freeExport()));
    }
    // The peak may grow by 20 MB and what is kept by 10 MB, against some 45 MB for the table read
    // whole. The gap leaves room for buffers without letting a full copy pass.
    const qint64 peak = statusKb("VmHWM") - before;
    const qint64 after = statusKb("VmRSS") - before;
    QVERIFY2(peak < 20 * 1024, qPrintable(QString("peak +%1 kB").arg(peak)));
    QVERIFY2(after < 10 * 1024, qPrintable(QString("kept +%1 kB").arg(after)));
    QCOMPARE(ds->fetchedRows(), held);
    QCOMPARE(ds->recordCount(), rows);

    // Every row in the file, in the set's order.
    if (format == "csv" || format == "txt") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines =
            Gbk::toUnicodeExtended(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), rows + 1);
        // The order of the same set read whole.
        ds.reset();
        auto whole = goods("select * from big");
        whole->setSort(sort);
        whole->fetchAll();
        QCOMPARE(whole->recordCount(), rows);
        const QChar sep = format == "csv" ? u',' : u'\t';
        for (int r = 0; r < rows; ++r)
            QCOMPARE(lines.at(r + 1).section(sep, 0, 0), whole->cellValue(r, 0).toString());
    } else if (format == "docx") {
        QByteArray xml;
        QVERIFY(ZipFile::readEntry(path, "word/document.xml", &xml));
        QCOMPARE(QString::fromUtf8(xml).count("<w:tr>"), rows + 1);
    } else if (format == "xml") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count("<z:row "), rows);
    } else {
        // For the remaining formats only the size is checked: at least 20 bytes a record, 600000
        // in all, which a file cut short after a few pages would not reach.
        QVERIFY(QFileInfo(path).size() > rows * 20);
    }
}

// ---- pictures ------------------------------------------------------------------------------

void TestImportExport::pictures()
{
    OPEN_GOODS("sqlite");
    exec("insert into goods (编号, 名称) values ('A1', '茶杯')");
    auto ds = goods();
    QLabel image;
    image.setToolTip("图片");
    // Starts at -1 so that the 1 seen after loading must have been set by the call.
    image.setProperty(PictureTagProperty, -1);

    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString chosen = m_env->path("chosen.png");
    QVERIFY(red.save(chosen));

    // Nothing handed over and no camera frame: nothing happens.
    QVERIFY(!LoadPictureToBlob(&image, *ds, chosen));
    QCOMPARE(ds->state(), DataSetState::Browse);

    PictureFileName = chosen;
    QVERIFY(LoadPictureToBlob(&image, *ds, chosen));
    // The call leaves the record in edit and does not post it; that stays with the caller.
    QCOMPARE(ds->state(), DataSetState::Edit);
    QCOMPARE(ds->fieldByName("图片")->asBytes(), readAll(chosen));
    QCOMPARE(image.property(PictureTagProperty).toInt(), 1);
    QVERIFY(!image.pixmap().isNull());
    QVERIFY(ds->post());

    // A camera frame goes into picture and field, and is used up.
    PictureFileName.clear();
    const QString frame = m_env->path("tmp.bmp");
    QImage blue(4, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QVERIFY(blue.save(frame));
    // Read before the call, because the call deletes the frame.
    const QByteArray frameBytes = readAll(frame);
    // Empties the label, so that the picture checked below cannot be the one from the step before.
    // The sizes differ too, 4 by 4 against 8 by 8.
    image.clear();
    QVERIFY(LoadPictureToBlob(&image, *ds, QString()));
    QCOMPARE(ds->fieldByName("图片")->asBytes(), frameBytes);
    QCOMPARE(image.pixmap().size(), QSize(4, 4));
    QVERIFY(!QFile::exists(frame));
    QVERIFY(ds->post());

    // A file that is no picture changes nothing.
    PictureFileName = m_env->path("note.txt");
    writeFile(PictureFileName, "not a picture");
    QVERIFY_THROWS_EXCEPTION(DataSetError, LoadPictureToBlob(&image, *ds, PictureFileName));
    // The file is judged before the record goes into edit, so a refusal leaves nothing to cancel
    // and the earlier picture in place.
    QCOMPARE(ds->state(), DataSetState::Browse);
    QCOMPARE(ds->fieldByName("图片")->asBytes(), frameBytes);
}

void TestImportExport::blobFallback()
{
    OPEN_GOODS("sqlite");
    exec("insert into goods (编号, 名称) values ('A1', '茶杯')");
    auto ds = goods();
    const QString frame = m_env->path("tmp.bmp");
    const QString chosen = m_env->path("doc.bin");
    // The file exists from the start, so the first step shows that passing its path does not make
    // it the source.
    writeFile(chosen, "chosen bytes");

    // No file handed over: the camera frame, which is deleted.
    writeFile(frame, "frame bytes");
    QVERIFY(LoadBlobFromFile("图片", *ds, chosen));
    QCOMPARE(ds->fieldByName("图片")->asBytes(), QByteArray("frame bytes"));
    QVERIFY(!QFile::exists(frame));
    QVERIFY(ds->post());

    // A file handed over wins, and a stale frame is still cleared away.
    PictureFileName = chosen;
    writeFile(frame, "frame bytes");
    QVERIFY(LoadBlobFromFile("图片", *ds, chosen));
    QCOMPARE(ds->fieldByName("图片")->asBytes(), QByteArray("chosen bytes"));
    QVERIFY(!QFile::exists(frame));
    QVERIFY(ds->post());

    // Nothing there: false, no edit.
    PictureFileName.clear();
    // The frame went with the step before and nothing is handed over, so there is no source left,
    // although the file named in the argument is still there.
    QVERIFY(!LoadBlobFromFile("图片", *ds, chosen));
    QCOMPARE(ds->state(), DataSetState::Browse);
}

// ---- on the shared connection ------------------------------------------------------------------

void TestImportExport::paramNames_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("update") << "update t set a=:HostA, b=:HostB where id=:HostID"
                            << QStringList{"HostA", "HostB", "HostID"};
    QTest::newRow("insert values") << "insert into t (a, b) values(:a,:b)" << QStringList{"a", "b"};
    QTest::newRow("and") << "select * from t where id=:X and y=:Y" << QStringList{"X", "Y"};
    // Text in single or double quotes is passed over, so neither the time 10:30 nor ":no" counts
    // as a parameter.
    QTest::newRow("colon in a literal")
        << "update t set memo='开会 10:30' where id=:id and n=\":no\"" << QStringList{"id"};
    QTest::newRow("Chinese names") << "update t set 数量=:数量 where 编号=:编号"
                                   << QStringList{"数量", "编号"};
    // Two colons are the server's cast and not the start of a name.
    QTest::newRow("cast") << "select a::text from t where b=:b" << QStringList{"b"};
    QTest::newRow("no colon") << "select * from t" << QStringList{};
}

void TestImportExport::paramNames()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    // The list comes in filled to show that it is replaced and not added to, also when the
    // statement has no parameter.
    QStringList got{"left over"};
    GetSqlParamNames(sql, got);
    QCOMPARE(got, names);
}

void TestImportExport::execParamSql()
{
    OPEN_GOODS("sqlite");
    exec("insert into goods (编号, 名称, 数量) values ('A1', '茶杯', 1)");
    // The names come in another order than in the statement, so values must be matched by name.
    // The apostrophe shows that a value is bound and not pasted into the text.
    QVERIFY(ExecParamSql("update goods set 名称=:名称, 数量=:HostQty where 编号=:HostID",
                         {"HostID", "名称", "HostQty"}, {"A1", "O'Brien的杯", "5"}));
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec("select 名称, 数量 from goods"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("O'Brien的杯"));
    QCOMPARE(q.value(1).toInt(), 5);

    // A failing statement answers false without a word (the recorder is strict).
    QVERIFY(!ExecParamSql("update nosuch set a=:a", {"a"}, {"1"}));
    QVERIFY(!ExecParamSql("insert into goods (编号) values (:a)", {"a"}, {"A1"}));
    QVERIFY(m_env->msgs().messages().isEmpty());
    // A name the text does not have is the caller's mistake.
    QVERIFY_THROWS_EXCEPTION(DbError, ExecParamSql("update goods set 数量=:n", {"m"}, {"1"}));
}

void TestImportExport::tableHasField()
{
    QFETCH(QString, kind);
    OPEN_GOODS(kind);
    QVERIFY(TableHasField("goods", "名称"));
    // Square brackets around a name are accepted on both kinds, though they are not the server's
    // own way of quoting.
    QVERIFY(TableHasField("[goods]", "[编号]"));
    QVERIFY(!TableHasField("goods", "部门"));
    QVERIFY(!TableHasField("nosuch", "名称"));

    // A failed probe inside a transaction leaves the transaction usable.
    QVERIFY(Db::shared().beginTransaction());
    exec("insert into goods (编号, 名称) values ('A1', '茶杯')");
    QVERIFY(!TableHasField("goods", "部门"));
    exec("insert into goods (编号, 名称) values ('A2', '茶壶')");
    QVERIFY(Db::shared().commitTransaction());
    QCOMPARE(count("goods"), 2);
}

void TestImportExport::excelTemplateSettings()
{
    OPEN_GOODS("sqlite");
    exec("create table usys_xlstab (TableId integer, TableName varchar(100), AppName varchar(50), "
         "xlsFileName varchar(100), firstrow integer, sheetname varchar(30))");
    exec("insert into usys_xlstab values (3, 'goods', '商品', '模板\\商品.xlsx', 5, '清单')");
    // The title is matched with the column AppName, so the same table number can belong to another
    // application.
    CurAppTitle = "商品";
    // Filled beforehand, so that a result left alone differs from one set to empty.
    QString file = "x", sheet = "y";
    int first = 9;
    QCOMPARE(GetExcelTemplateSettings(3, file, sheet, first), 3);
    QCOMPARE(file, QString("模板\\商品.xlsx"));
    QCOMPARE(sheet, QString("清单"));
    QCOMPARE(first, 5);

    CurAppTitle = "别的应用";
    // A table without a matching row answers 0 and empties the results; a missing table, further
    // down, also answers 0 but leaves them as they were. A caller cannot tell the two apart by the
    // return value.
    QCOMPARE(GetExcelTemplateSettings(3, file, sheet, first), 0);
    QVERIFY(file.isEmpty() && sheet.isEmpty() && first == 0);

    exec("drop table usys_xlstab");
    file = "x";
    first = 9;
    QCOMPARE(GetExcelTemplateSettings(3, file, sheet, first), 0);
    QCOMPARE(file, QString("x"));
    QCOMPARE(first, 9);
}

// ---- inputs the fuzzer found, and its seeds ----------------------------------------------------

void TestImportExport::fuzzRegressions_data()
{
    QTest::addColumn<QString>("path");
    // The inputs are read from the source tree, so the environment variable has to name its root
    // when the tests run.
    const QString root = qEnvironmentVariable("TIQ_SOURCE_DIR") + "/tests/fuzz/";
    int rows = 0;
    for (const QString folder : {"textimport-regressions", "textimport-seeds"}) {
        const QDir dir(root + folder);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            QTest::newRow(qPrintable(folder + QString("/") + name)) << dir.filePath(name);
            ++rows;
        }
    }
    // Without any row the inputs would go untested unnoticed. This row has an empty path, which
    // the test reports as a failure.
    if (!rows)
        QTest::newRow("no inputs found") << QString();
}

void TestImportExport::fuzzRegressions()
{
    QFETCH(QString, path);
    QVERIFY2(!path.isEmpty(), "TIQ_SOURCE_DIR/tests/fuzz holds no inputs");
    // The harness answers with a description of what went wrong, and an empty text when the input
    // was handled as it should be.
    const QString failure = TextImportHarness::run(readAll(path));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// Widgets such as QLabel and DataGrid need the application object this macro creates. The include
// after it brings in the meta-object code of the class, necessary because Q_OBJECT stands in a
// .cpp file.
QTEST_MAIN(TestImportExport)
#include "tst_importexport.moc"
