/*
 * Runs the Word and Excel template output end to end against a small people table and checks the
 * documents it produces. Each test starts from a fresh environment with three records and one Word
 * definition, adds field rules as database rows, then calls writeWord or writeExcel. Results are
 * read back from the generated files, while the message recorder, the opened-documents list and
 * the print hook show what the user would have seen. Messages have to be announced before the run
 * that raises them. The last two tests drive the same output through the real grid window.
 */
#include "core/AppRecord.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/MainStatus.h"
#include "core/OutputGate.h"
#include "core/RecordAccess.h"
#include "grid/GridInstall.h"
#include "grid/PrintRangeSet.h"
#include "grid/dbgrid.h"
#include "grid/TemplateOutput.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/SqlDialect.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Msg.h"
#include "platform/office/PlainDbReader.h"
#include "platform/office/ZipFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/WorkProgress.h"
#include "support/AppFixture.h"
#include "support/ProgressWatch.h"
#include "support/TemplateFixtures.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QAbstractButton>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <memory>

using TestDb::exec;
using namespace TemplateFixtures;
using TemplateOutput::Outcome;

namespace {

// Doubles as the application's name: the template definitions carry it in AppName, and the menus
// are looked up by it.
const QString Title = QStringLiteral("客户");

// Encodes a real image instead of using dummy bytes. The PNG signature contains the letters PNG,
// which excelRows searches for to show that picture bytes do not end up in the sheet.
QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}

// Reads a workbook back through the program's own reader. The heading row is not among the
// results, so rows.at(0) is sheet row 2, where the first record is written. A workbook that cannot
// be opened shows up to the caller just as an empty list.
QList<PlainDb::Row> sheetRows(const QString &file)
{
    QList<PlainDb::Row> rows;
    const auto reader = PlainDb::makeReader(PlainDb::SourceKind::Excel, file);
    QString error;
    if (!reader->open(&error))
        return rows;
    reader->readRows(0, [&](const PlainDb::Row &r) { rows << r; return true; }, &error);
    return rows;
}

// Notes the data set's record at each message, then answers as the recorder does.
class RecordAtMessage : public Msg::Sink
{
public:
    // The sink in force is remembered before this object takes its place, and the destructor puts
    // it back. Instances must therefore be destroyed in reverse order of creation, and before the
    // environment and the data set they refer to.
    RecordAtMessage(DataSet *ds) : m_ds(ds), m_next(Msg::sink()) { Msg::setSink(this); }
    ~RecordAtMessage() override { Msg::setSink(m_next); }
    Msg::Button answer(const Msg::Record &message) override
    {
        // The position is taken before the message is passed on, so it is the record the user
        // would see behind the message box.
        records << m_ds->recNo();
        return m_next->answer(message);
    }
    // Gets one entry per message, so comparing it with a one-element list also proves that exactly
    // one message was shown.
    QList<int> records;

private:
    DataSet *m_ds;
    // The sink that was installed before; it is borrowed, not owned, and gives the actual answers.
    Msg::Sink *m_next;
};

} // namespace

// Qt Test runs the private slots in declaration order and calls init and cleanup around each one,
// and around each data row of the table-driven tests. No test can therefore build on records,
// rules or files left by another.
class TestTemplateOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void menus();
    void gbkParts_data();
    void gbkParts();
    void wordRules();
    void wordRulesOnOddValues();
    void unreadableFieldsStayEmpty();
    void permitLeavesOutUnreadableFields();
    void formFieldPrinting();
    void missingPictureEmptiesItsBookmark();
    void documentFormMarks_data();
    void documentFormMarks();
    void ranges_data();
    void ranges();
    void wordStops_data();
    void wordStops();
    void excelRows();
    void excelStops_data();
    void excelStops();
    void excelOverflowNamesRecordAndRule();
    void excelEmptyFactorLeavesItsCellEmpty();
    void manyRecordsShowProgress_data();
    void manyRecordsShowProgress();
    void libreOfficeOpensWhatTheDesktopCannot();
    void locate();
    void gridWindow();
    void detailTableAsTheGridShowsIt();

private:
    // The helpers stand outside the slots section because Qt Test would otherwise run them as
    // tests.
    void addWordRules(const QList<QPair<QString, QString>> &rules);
    void addExcel(const QString &file, const QString &sheet,
                  const QList<QPair<QString, QVariant>> &rules);
    // The range follows the print dialog: 0 is the current record, 1 all records, 2 a number of
    // records from the current one on, taken from run.count.
    TemplateOutput::WordRun wordRun(int range = 0);

    // Declared before the data set, so that even without cleanup the data set is destroyed first
    // and the environment it reads from last.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<DataSet> m_ds;
    QString m_docx;
    // Counts the calls of the print hook that init installs; m_printedFiles keeps the list from
    // the latest call. Both are reset in init because the test object lives through the whole run.
    int m_printed = 0;
    QStringList m_printedFiles;
};

void TestTemplateOutput::init()
{
    // A fresh database also restarts the row ids. The helpers rely on this: they attach rules to
    // definition 1 without looking its id up.
    m_env = std::make_unique<TestEnv>();
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    AppDir = m_env->home();
    // A fixed clock makes the date bookmarks predictable: wordRules looks for 2026年03月05日 in the
    // document.
    Clock::set(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    QVERIFY(AppFixture::makeApp(Title, QStringLiteral("people"),
                                {{"id", "identity"}, {"编号", "text:20"}, {"姓名", "text:20"},
                                 {"性别", "text:4"}, {"生日", "date"}, {"数量", "money"},
                                 {"单价", "money"}, {"照片", "blob"}, {"备注", "memo"}}));
    CurAppTitle = Title;
    // The first record has a value in each column. 2.5 times 3.10 gives the 7.75 the Excel tests
    // expect, the memo is stored as RTF, and ABCDEF has one byte per character for the cutting
    // rules.
    QVERIFY(exec(QStringLiteral("insert into people (编号, 姓名, 性别, 生日, 数量, 单价, 照片, 备注) "
                                "values (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {"ABCDEF", "张三", "男", "2006-03-05", 2.5, 3.10, pngBytes(),
                  "{\\rtf1\\ansi 备注一}"}));
    // The odd record: four characters of two GBK bytes each, a birthday that is no date, and
    // neither picture nor memo.
    QVERIFY(exec(QStringLiteral("insert into people (编号, 姓名, 性别, 生日, 数量, 单价) "
                                "values (?, ?, ?, ?, ?, ?)"),
                 {"中文字符", "李四", "女", "abc", 1, 2}));
    // The third record lacks a birthday, a picture and a memo. Its product is 3 times 1, so an
    // Excel sum of 3.0 belongs to it.
    QVERIFY(exec(QStringLiteral("insert into people (编号, 姓名, 性别, 数量, 单价) "
                                "values (?, ?, ?, ?, ?)"),
                 {"X", "王五", "男", 3, 1}));
    m_ds = std::make_unique<DataSet>(Db::shared());
    // Ordering by id ties record numbers to the inserts above: record 2 is 李四 and record 3 is 王五.
    // Many expectations depend on this.
    m_ds->setSql(QStringLiteral("select * from people order by id"));
    m_ds->open();
    m_docx = m_env->path(QStringLiteral("report/合同.docx"));
    QDir().mkpath(QFileInfo(m_docx).path());
    makeDocx(m_docx);
    // The first row in usys_dotab, so it gets id 1, the templateId in wordRun. The path is stored
    // with a backslash, as definitions hold it, and has to be converted before the file is found.
    QVERIFY(exec(QStringLiteral("insert into usys_dotab (TableName, AppName, DotName) "
                                "values ('people', ?, 'report\\合同.docx')"),
                 {Title}));
    m_printed = 0;
    m_printedFiles.clear();
    // Stands in for the real printing and reports success by returning true. Tests can read from
    // the counters whether printing was requested and for which files.
    TemplateOutput::setPrintHook([this](const QStringList &files) {
        ++m_printed;
        m_printedFiles = files;
        return true;
    });
}

void TestTemplateOutput::cleanup()
{
    // The hook is global and captures this object, so it is taken out before the fixture goes. The
    // data set follows, and the environment with its database comes last.
    TemplateOutput::setPrintHook({});
    m_ds.reset();
    m_env.reset();
}

// Each pair is the data field and the bookmark text; the latter may carry options after commas.
// Rules are read from the table during the run, so add them before calling writeWord. A failing
// QVERIFY here leaves just this helper, not the calling test.
void TestTemplateOutput::addWordRules(const QList<QPair<QString, QString>> &rules)
{
    for (const auto &r : rules)
        QVERIFY(exec(QStringLiteral("insert into usys_dotab1 (Tableid, Field, BookMark) "
                                    "values (1, ?, ?)"),
                     {r.first, r.second}));
}

// Adds a workbook definition whose rows begin at sheet row 2, so record 1 lands in row 2 and
// record 3 in row 4. The rules go to definition 1, that is, to the first workbook a test adds. A
// null column value stores a rule without a column.
void TestTemplateOutput::addExcel(const QString &file, const QString &sheet,
                                  const QList<QPair<QString, QVariant>> &rules)
{
    QVERIFY(exec(QStringLiteral("insert into usys_xlstab (TableName, AppName, xlsFileName, "
                                "Firstrow, sheetname, reportname) values ('people', ?, ?, 2, ?, "
                                "'名单')"),
                 {Title, file, sheet}));
    for (const auto &r : rules)
        QVERIFY(exec(QStringLiteral("insert into usys_xlstab1 (Tableid, Field, col) "
                                    "values (1, ?, ?)"),
                     {r.first, r.second}));
}

TemplateOutput::WordRun TestTemplateOutput::wordRun(int range)
{
    TemplateOutput::WordRun run;
    run.data = m_ds.get();
    run.templateId = 1;
    run.templateFile = TemplateOutput::locateTemplate(QStringLiteral("report\\合同.docx"));
    run.range = range;
    // Plays the part of the window's detail pages. The number comes from the rule: @grid1 asks for
    // table 1 and gets it, while @GRID5 gets nullopt, which wordStops uses to provoke its message.
    run.details = [](int n) -> std::optional<TemplateOutput::DetailTable> {
        if (n != 1)
            return std::nullopt;
        // Column headings first, then three lines. One cell contains a comma and one is empty, so
        // a table builder that splits on commas or skips blanks would shift the cells.
        return TemplateOutput::DetailTable{
            {QStringLiteral("品名"), QStringLiteral("颜色")},
            {{QStringLiteral("笔"), QStringLiteral("红,蓝")},
             {QStringLiteral("本"), QString()},
             {QStringLiteral("尺"), QStringLiteral("白")}}};
    };
    return run;
}

// Rows without a file give no Word entry and are not counted; Excel counts every row.
void TestTemplateOutput::menus()
{
    // These rows get ids 2, 3 and 4: a blank file name, a name with blanks around it, and a
    // definition of another application. With the one from init, two entries remain for this
    // application.
    QVERIFY(exec(QStringLiteral("insert into usys_dotab (TableName, AppName, DotName) "
                                "values ('people', ?, '  '), ('people', ?, ' b.docx '), "
                                "('people', '别的', 'c.docx')"),
                 {Title, Title}));
    const TemplateOutput::Menu word = TemplateOutput::wordMenu(Title);
    QVERIFY(word.visible);
    QCOMPARE(word.entries.size(), 2);
    QCOMPARE(word.entries.at(0).caption, QStringLiteral("模板1:report\\合同.docx"));
    QCOMPARE(word.entries.at(1).caption, QStringLiteral("模板2:b.docx"));
    // The caption and the tag count differently: b.docx is the second entry shown, hence 模板2, but
    // its tag is 3, the id of its definition, because the blank row took id 2.
    QCOMPARE(word.entries.at(1).tag, 3);
    QCOMPARE(word.entries.at(1).hint, QStringLiteral("b.docx"));

    QVERIFY(!TemplateOutput::excelMenu(Title).visible);
    addExcel(QStringLiteral("a.xlsx"), QStringLiteral("sheet1"), {});
    addExcel(QStringLiteral("b.xlsx"), QStringLiteral("sheet1"), {});
    // Not named yet, or holding the hint text older definitions stored: the workbook's name.
    QVERIFY(exec(QStringLiteral("insert into usys_xlstab (TableName, AppName, xlsFileName, "
                                "Firstrow, sheetname, reportname) values ('people', ?, "
                                "'report\\年报.xlsx', 2, 'sheet1', '[输入报表名称]'), "
                                "('people', ?, 'c.xlsx', 2, 'sheet1', '  ')"),
                 {Title, Title}));
    const TemplateOutput::Menu excel = TemplateOutput::excelMenu(Title);
    QCOMPARE(excel.entries.size(), 4);
    QCOMPARE(excel.entries.at(1).caption, QStringLiteral("报表2:名单"));
    // The fallback name drops both folder and extension: report\年报.xlsx becomes 年报. The blank
    // report name in the next row is treated the same way and gives c.
    QCOMPARE(excel.entries.at(2).caption, QStringLiteral("报表3:年报"));
    QCOMPARE(excel.entries.at(3).caption, QStringLiteral("报表4:c"));
    QVERIFY(!TemplateOutput::wordMenu(QStringLiteral("无模板")).visible);
}

void TestTemplateOutput::gbkParts_data()
{
    // Positions count GBK bytes from 1, and a length of -1 means up to the end. A character is
    // kept when both its bytes lie inside the cut; a half at either edge is dropped.
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("part");
    QTest::newRow("middle") << "ABCDEF" << 3 << 2 << "CD";
    QTest::newRow("to the end") << "ABCDEF" << 3 << -1 << "CDEF";
    QTest::newRow("beyond") << "ABC" << 5 << 2 << "";
    QTest::newRow("two bytes a character") << "中文字符" << 3 << 2 << "文";
    // Bytes 2 and 3 are the second half of 中 and the first half of 文, so nothing whole remains.
    QTest::newRow("both halves cut") << "中文字符" << 2 << 2 << "";
    // Bytes 2 to 4 hold the second half of 中 and the whole of 文, so 文 alone is left.
    QTest::newRow("leading half dropped") << "中文字符" << 2 << 3 << "文";
    // Byte 1 is a, byte 2 the first half of 中. The result is one byte shorter than the requested
    // length instead of ending in a broken character.
    QTest::newRow("trailing half dropped") << "a中b" << 1 << 2 << "a";
    QTest::newRow("year of a date") << "2006-03-05" << 1 << 4 << "2006";
}

void TestTemplateOutput::gbkParts()
{
    QFETCH(QString, value);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, part);
    QCOMPARE(TemplateOutput::gbkPart(value, start, length), part);
}

// Every kind of rule on the first record: value and blank, Chinese date, part, picture,
// detail table, the date bookmarks; the document is shown and the record kept.
void TestTemplateOutput::wordRules()
{
    // The bookmark text is a name with options: 日期大写 asks for the Chinese date, and 3,2 for two
    // bytes from byte 3, so ABCDEF gives CD. The last two rules must have no effect: a field the
    // set lacks must not overwrite 姓名, and an empty bookmark is passed over.
    addWordRules({{"姓名", "姓名"}, {"生日", "生日,日期大写"}, {"编号", "编号,3,2"},
                  {"照片", "照片"}, {"@grid1", "明细"}, {"没有的字段", "姓名"}, {"姓名", ""}});
    QStringList status;
    MainStatus::setWriter([&status](const QString &text) { status << text; });
    const Outcome out = TemplateOutput::writeWord(wordRun(), freePrint(), freeExport());
    QCOMPARE(out.files.size(), 1);
    // The name is made of the template's base name and the record number, placed in the 文档 folder
    // under the home.
    QCOMPARE(out.files.at(0), m_env->path(QStringLiteral("文档/合同_1.docx")));
    QCOMPARE(m_env->openedDocuments(), out.files);
    QVERIFY(m_env->msgs().messages().isEmpty());
    QCOMPARE(m_ds->recNo(), 1);
    // The user is told where the file is kept; a second run keeps the first file.
    QCOMPARE(status.value(status.size() - 1),
             QStringLiteral("生成的文件已保存在：")
                 + QDir::toNativeSeparators(m_env->path(QStringLiteral("文档"))));
    const QByteArray first = part(out.files.at(0), QStringLiteral("word/document.xml"));
    const Outcome again = TemplateOutput::writeWord(wordRun(), freePrint(), freeExport());
    // The writer refers to the local list, so it is removed as soon as both runs have reported.
    MainStatus::setWriter({});
    // A name already taken gets a counter, here -2, in place of overwriting the earlier document.
    QCOMPARE(again.files, QStringList{m_env->path(QStringLiteral("文档/合同_1-2.docx"))});
    QCOMPARE(part(out.files.at(0), QStringLiteral("word/document.xml")), first);

    const QStringList p = docxParagraphs(out.files.at(0));
    QCOMPARE(p.value(0), QStringLiteral("姓名: 张三 "));
    QCOMPARE(p.value(1), QStringLiteral("生日二〇〇六年三月五日"));
    QCOMPARE(p.value(2), QStringLiteral("CD"));   // the bookmarked blank replaced
    // No rule names this date; the template's own date bookmark is filled from the fixed clock.
    QVERIFY(p.contains(QStringLiteral("2026年03月05日")));
    QVERIFY(part(out.files.at(0), QStringLiteral("word/document.xml")).contains("<w:drawing>"));
    const QList<QStringList> rows = docxTables(out.files.at(0));
    // One heading line and the three lines of the detail table from wordRun.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(1), (QStringList{QStringLiteral("笔"), QStringLiteral("红,蓝")}));
}

// A field the user's field rights hide fills no bookmark, as a field the set lacks.
void TestTemplateOutput::unreadableFieldsStayEmpty()
{
    addWordRules({{"姓名", "姓名"}, {"编号", "编号"}});
    FieldAccess access;
    access.set(QStringLiteral("姓名"), false, false);
    // Here the rights are applied to the data set itself, while the run gets unrestricted permits.
    // The next test does the reverse and leaves the set alone.
    access.applyTo(*m_ds);
    const Outcome out = TemplateOutput::writeWord(wordRun(), freePrint(), freeExport());
    QCOMPARE(out.files.size(), 1);
    const QString text = docxParagraphs(out.files.at(0)).join(u'|');
    QVERIFY2(!text.contains(QStringLiteral("张三")), qPrintable(text));
    // The readable field is checked too, since a run that filled nothing would also pass the check
    // for the hidden name.
    QVERIFY2(text.contains(QStringLiteral("ABCDEF")), qPrintable(text));
}

// The gate's permit alone keeps a field the user may not read out of both templates, even
// where the window's set still shows it: its bookmark stays empty, its cell empty, and a
// product with it gives no amount (nor stops the workbook).
void TestTemplateOutput::permitLeavesOutUnreadableFields()
{
    FieldAccess access;
    access.set(QStringLiteral("姓名"), false, false);
    // The price has true as its last flag and is still expected to stay out of the output, so that
    // flag alone does not open a field.
    access.set(QStringLiteral("单价"), false, true);
    const OutputGate gate(TAppRights::all(true), access);
    addWordRules({{"姓名", "姓名"}, {"编号", "编号"}});
    const Outcome word = TemplateOutput::writeWord(wordRun(), *gate.print(), *gate.exportRows());
    QCOMPARE(word.files.size(), 1);
    const QString text = docxParagraphs(word.files.at(0)).join(u'|');
    QVERIFY2(!text.contains(QStringLiteral("张三")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("ABCDEF")), qPrintable(text));

    QCOMPARE(makeXlsx(m_env->path(QStringLiteral("report/名单.xlsx"))), QString());
    addExcel(QStringLiteral("report\\名单.xlsx"), QStringLiteral("sheet1"),
             {{"姓名,性别", 1}, {"数量*单价", 2}, {"编号", 3}, {"单价", 4}});
    m_env->msgs().expect(QStringLiteral("共输出数据3条。"));
    TemplateOutput::ExcelRun run;
    run.data = m_ds.get();
    run.templateId = 1;
    const Outcome excel = TemplateOutput::writeExcel(run, *gate.exportRows());
    QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));
    QCOMPARE(excel.files.size(), 1);
    const QList<PlainDb::Row> rows = sheetRows(excel.files.at(0));
    QCOMPARE(rows.size(), 3);
    // The hidden name drops out of the list together with its separator: the cell holds 男, not a
    // blank followed by 男.
    QCOMPARE(rows.at(0).value(0).toString(), QStringLiteral("男"));
    QVERIFY(rows.at(0).value(1).isNull());
    QCOMPARE(rows.at(0).value(2).toString(), QStringLiteral("ABCDEF"));
    QVERIFY(rows.at(0).value(3).isNull());
    const QByteArray sheet = part(excel.files.at(0), QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(!sheet.contains("张三"));
}

// A text that is no date gives an empty Chinese date; Chinese text is cut by GBK bytes.
void TestTemplateOutput::wordRulesOnOddValues()
{
    // With a start but no length, the cut runs to the end: from byte 3, 中文字符 gives 文字符.
    addWordRules({{"生日", "生日,日期大写"}, {"编号", "编号,3"}, {"备注", "姓名"}});
    m_ds->setRecNo(2);
    Outcome out = TemplateOutput::writeWord(wordRun(), freePrint(), freeExport());
    QCOMPARE(out.files.size(), 1);
    QStringList p = docxParagraphs(out.files.at(0));
    QCOMPARE(p.value(1), QStringLiteral("生日"));
    QCOMPARE(p.value(2), QStringLiteral("文字符"));   // the bookmarked blank replaced
    QCOMPARE(p.value(0), QStringLiteral("姓名:  "));   // an empty memo: the blank alone
    // Record 1 stores its memo as RTF markup, of which the plain text alone reaches the bookmark.
    m_ds->setRecNo(1);
    out = TemplateOutput::writeWord(wordRun(), freePrint(), freeExport());
    QCOMPARE(docxParagraphs(out.files.at(0)).value(0), QStringLiteral("姓名: 备注一 "));
}

// Values into the form fields, form data printing on; an empty picture empties its field.
void TestTemplateOutput::formFieldPrinting()
{
    addWordRules({{"姓名", "Text2"}, {"照片", "照片"}, {"性别", "姓名"}});
    // Record 3 was inserted without a picture, which makes it the case for emptying the picture
    // field.
    m_ds->setRecNo(3);
    TemplateOutput::WordRun run = wordRun();
    run.formFields = true;
    const Outcome out = TemplateOutput::writeWord(run, freePrint(), freeExport());
    QCOMPARE(out.files.size(), 1);
    const QStringList p = docxParagraphs(out.files.at(0));
    QCOMPARE(p.value(4), QStringLiteral("王五 "));
    // A plain bookmark beside the form fields is filled as well.
    QCOMPARE(p.value(0), QStringLiteral("姓名: 男 "));
    QCOMPARE(p.value(3), QString());   // the picture field's blanks are gone
    QVERIFY(part(out.files.at(0), QStringLiteral("word/settings.xml")).contains("printFormsData"));
}

// A record without a picture leaves no placeholder in a plain bookmark either (the bookmark
// 编号 holds a bold blank).
void TestTemplateOutput::missingPictureEmptiesItsBookmark()
{
    addWordRules({{"照片", "编号"}, {"姓名", "姓名"}});
    m_ds->setRecNo(3);
    Outcome out = TemplateOutput::writeWord(wordRun(), freePrint(), freeExport());
    QCOMPARE(out.files.size(), 1);
    QStringList p = docxParagraphs(out.files.at(0));
    QCOMPARE(p.value(0), QStringLiteral("姓名: 王五 "));
    QCOMPARE(p.value(2), QString());
    // The same template with a record that has a picture. A new record number also means a new
    // file name, so the first document is not in the way.
    m_ds->setRecNo(1);
    out = TemplateOutput::writeWord(wordRun(), freePrint(), freeExport());
    QCOMPARE(docxParagraphs(out.files.at(0)).value(2), QString());
    // The paragraph text is empty with and without a picture, since the blank is replaced in both
    // cases. The drawing element is what tells the two apart.
    QVERIFY(part(out.files.at(0), QStringLiteral("word/document.xml")).contains("<w:drawing>"));
}

void TestTemplateOutput::documentFormMarks_data()
{
    QTest::addColumn<QString>("bookmark");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("filled");   // bookmark=text of every bookmark filled
    // A value that has its own bookmark puts a √ there, without the trailing blank that ordinary
    // values get, and the rule's own bookmark stays empty.
    QTest::newRow("部门 ticks its value") << "部门" << "党组" << QStringList{"党组=√"};
    QTest::newRow("部门 keeps another value") << "部门" << "财务科"
                                            << QStringList{"部门=财务科 "};
    // No bookmark is named after this value, so the text itself goes into the rule's bookmark.
    QTest::newRow("公开方式 without its value's bookmark")
        << "公开方式" << "依申请公开" << QStringList{"公开方式=依申请公开 "};
    // A bookmark called 其他 does exist in the template, yet nothing is ticked. Which values count
    // is decided for each document-form bookmark, not by whether a bookmark of that name is
    // present; 拟刊发媒体 does tick 其他.
    QTest::newRow("公开类别 other value") << "公开类别" << "其他" << QStringList{};
    QTest::newRow("公开类别") << "公开类别" << "不公开" << QStringList{"不公开=√"};
    QTest::newRow("发文类别") << "发文类别" << "电" << QStringList{"电=√"};
    // An unlisted value uses two helper bookmarks: the first gets the tick and the second the
    // text.
    QTest::newRow("发文类别 other value")
        << "发文类别" << "通知" << QStringList{"发文类别1=√", "发文类别2=通知 "};
    QTest::newRow("类别") << "类别" << "函" << QStringList{"函=√"};
    // 电 is ticked for 发文类别 but not for 类别, although the bookmark is there in both cases.
    QTest::newRow("类别 other value") << "类别" << "电" << QStringList{};
    QTest::newRow("稿件性质") << "稿件性质" << "业务部门工作会议"
                          << QStringList{"业务部门工作会议=√"};
    QTest::newRow("拟刊发媒体") << "拟刊发媒体" << "其他" << QStringList{"其他=√"};
    QTest::newRow("拟刊发媒体 other value") << "拟刊发媒体" << "晚报" << QStringList{};
    QTest::newRow("a plain bookmark takes the value") << "文" << "x" << QStringList{"文=x "};
}

// The document-form bookmarks tick the bookmark named like the value instead of taking it.
void TestTemplateOutput::documentFormMarks()
{
    QFETCH(QString, bookmark);
    QFETCH(QString, value);
    QFETCH(QStringList, filled);
    const QStringList names = {"部门", "党组", "局", "部门办公室", "公开类别", "公开方式",
                               "主动公开", "不公开", "发文类别", "发文类别1", "发文类别2",
                               "文", "函", "电", "便函", "类别", "稿件性质",
                               "业务部门工作会议", "拟刊发媒体", "其他"};
    QByteArray body;
    // Each bookmark gets a paragraph of its own that begins with its name and an equals sign.
    // Whatever is put in appears after the sign, so an untouched paragraph still ends with it.
    for (int i = 0; i < names.size(); ++i)
        body += "<w:p><w:r><w:t>" + names.at(i).toUtf8() + "=</w:t></w:r><w:bookmarkStart w:id=\""
                + QByteArray::number(i) + "\" w:name=\"" + names.at(i).toUtf8()
                + "\"/><w:bookmarkEnd w:id=\"" + QByteArray::number(i) + "\"/></w:p>";
    // Replaces the document init made at the same path, so the stored definition keeps pointing to
    // it. A content-types part and the document part are enough for this run.
    ZipFile::write(m_docx, {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                            {QStringLiteral("word/document.xml"),
                             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                             "wordprocessingml/2006/main\"><w:body>" + body
                                 + "</w:body></w:document>"}});
    // The rule maps 姓名 to the bookmark under test, so the test value is stored in that field of
    // record 1. The set must be reopened to read it.
    QVERIFY(exec(QStringLiteral("update people set 姓名=? where id=1"), {value}));
    m_ds->close();
    m_ds->open();
    addWordRules({{"姓名", bookmark}});
    const Outcome out = TemplateOutput::writeWord(wordRun(), freePrint(), freeExport());
    QCOMPARE(out.files.size(), 1);
    QStringList changed;
    const QStringList p = docxParagraphs(out.files.at(0));
    for (const QString &line : p)
        if (!line.endsWith(u'='))
            changed << line;
    // The changed lines come in document order, that is, the order of the names list, so the
    // expected lists have to follow it.
    QCOMPARE(changed, filled);
}

void TestTemplateOutput::ranges_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<bool>("suite");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<bool>("finished");
    QTest::newRow("current") << 0 << 2 << 1 << false << true << QStringList{"2"} << false;
    QTest::newRow("all, shown") << 1 << 2 << 1 << false << true << QStringList{"1", "2", "3"}
                                << false;
    QTest::newRow("all, printed") << 1 << 3 << 1 << true << true
                                  << QStringList{"1", "2", "3"} << true;
    // Five records are asked for from record 2, but just 2 and 3 exist. Both are printed, yet no
    // completion message is expected; the next row asks for two and gets two, and there the
    // message appears.
    QTest::newRow("N beyond the end") << 2 << 2 << 5 << true << true << QStringList{"2", "3"}
                                      << false;
    QTest::newRow("N within") << 2 << 1 << 2 << true << true << QStringList{"1", "2"} << true;
    // The print hook reports failure here, so the run counts as not printed and the documents are
    // opened for the user instead.
    QTest::newRow("no office suite") << 1 << 1 << 1 << true << false
                                     << QStringList{"1", "2", "3"} << false;
}

void TestTemplateOutput::ranges()
{
    QFETCH(int, range);
    QFETCH(int, startAt);
    QFETCH(int, count);
    QFETCH(bool, direct);
    QFETCH(bool, suite);
    QFETCH(QStringList, records);
    QFETCH(bool, finished);
    addWordRules({{"姓名", "姓名"}});
    if (!suite)
        TemplateOutput::setPrintHook([](const QStringList &) { return false; });
    m_ds->setRecNo(startAt);
    if (finished)
        m_env->msgs().expect(QStringLiteral("打印完成!"));
    TemplateOutput::WordRun run = wordRun(range);
    run.count = count;
    run.direct = direct;
    const Outcome out = TemplateOutput::writeWord(run, freePrint(), freeExport());
    QStringList expected;
    // Files are numbered by record, not by position in the run: starting at record 2 gives 合同_2
    // and then 合同_3.
    for (const QString &r : records)
        expected << m_env->path(QStringLiteral("文档/合同_") + r + QStringLiteral(".docx"));
    QCOMPARE(out.files, expected);
    QCOMPARE(docxParagraphs(out.files.last()).value(0).isEmpty(), false);
    QCOMPARE(m_ds->recNo(), startAt);
    QCOMPARE(out.printed, direct && suite);
    if (direct && suite)
        QCOMPARE(m_printedFiles, expected);
    // Shown when not printed.
    QCOMPARE(m_env->openedDocuments(), direct && suite ? QStringList() : expected);
    // Checked in both directions, so a completion message that appears where none belongs fails as
    // well.
    QCOMPARE(m_env->msgs().texts().contains(QStringLiteral("打印完成!")), finished);
}

void TestTemplateOutput::wordStops_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("bookmark");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    // The message column holds a telling fragment, not the whole text. An empty file column keeps
    // the template made by init.
    QTest::newRow("absent detail grid") << "@GRID5" << "明细" << "" << "“@GRID5”所指的明细表";
    QTest::newRow("start not a number") << "编号" << "编号,x,2" << "" << "书签“编号,x,2”";
    QTest::newRow("length not a number") << "编号" << "编号,1,y" << "" << "书签“编号,1,y”";
    // The file written for this row has the same junk content as the damaged one below, so the
    // extension alone must lead to the advice to save as .docx.
    QTest::newRow("older format") << "姓名" << "姓名" << "report/旧.doc" << "另存为 .docx";
    QTest::newRow("damaged template") << "姓名" << "姓名" << "report/坏.docx" << "坏.docx";
}

// A rule the output cannot carry out ends it with a message naming the rule; the data set is
// back on its record, before the message shows, and usable.
void TestTemplateOutput::wordStops()
{
    QFETCH(QString, field);
    QFETCH(QString, bookmark);
    QFETCH(QString, file);
    QFETCH(QString, message);
    // A valid rule comes first, so the output has to give up although part of its work could be
    // done.
    addWordRules({{"姓名", "姓名"}, {field, bookmark}});
    // Range 1 covers all records while the set stands on record 2, so the run has to bring the set
    // back there rather than leave it where it stopped.
    TemplateOutput::WordRun run = wordRun(1);
    if (!file.isEmpty()) {
        QFile f(m_env->path(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PK not really");
        run.templateFile = f.fileName();
    }
    m_ds->setRecNo(2);
    m_env->msgs().expect(message);
    RecordAtMessage seen(m_ds.get());
    const Outcome out = TemplateOutput::writeWord(run, freePrint(), freeExport());
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(seen.records, QList<int>{2});
    QVERIFY(out.stopped);
    QVERIFY(out.files.isEmpty());
    QVERIFY(m_env->openedDocuments().isEmpty());
    QCOMPARE(m_ds->recNo(), 2);
    // Moving on from record 2 to 3 shows that the set was left open and not at its end.
    QVERIFY(m_ds->next());
}

// Rows from the first row, numbers as numbers, products exact, lists with the running
// number, dates as yyyy-mm-dd, borders over the range, the count in the message.
void TestTemplateOutput::excelRows()
{
    const QString file = m_env->path(QStringLiteral("report/名单.xlsx"));
    QCOMPARE(makeXlsx(file), QString());
    // Columns count from 1, so 1 is A and 7 is G. 编号 has no column and is passed over because
    // further rules follow; excelStops covers the case where it is last. In the list for column 6
    // the unknown field is dropped and the running number remains. The sheet name matches despite
    // its upper case.
    addExcel(QStringLiteral("report\\名单.xlsx"), QStringLiteral("SHEET1"),
             {{"序号", 1}, {"姓名,性别", 2}, {"数量*单价", 3}, {"生日", 4}, {"数量", 5},
              {"编号", QVariant()}, {"照片", 7}, {"没有, 序号", 6}});
    m_ds->setRecNo(2);
    m_env->msgs().expect(QStringLiteral("数据到Excel模板文件导出完成，共输出数据3条。"));
    // On adds 1 and off adds 10, so one of each makes 11. A missing or repeated call gives another
    // total.
    int waits = 0;
    TemplateOutput::ExcelRun run;
    run.data = m_ds.get();
    run.templateId = 1;
    run.waiting = [&waits](bool on) { waits += on ? 1 : 10; };
    const Outcome out = TemplateOutput::writeExcel(run, freeExport());
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(waits, 11);
    QCOMPARE(m_ds->recNo(), 2);
    QCOMPARE(out.files.size(), 1);
    QCOMPARE(m_env->openedDocuments(), out.files);

    const QList<PlainDb::Row> rows = sheetRows(out.files.at(0));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).value(0).metaType().id(), QMetaType::Double);   // 序号 is a number
    QCOMPARE(rows.at(0).value(0).toDouble(), 1.0);
    QCOMPARE(rows.at(2).value(0).toDouble(), 3.0);
    QCOMPARE(rows.at(0).value(1).toString(), QStringLiteral("张三 男"));
    QCOMPARE(rows.at(0).value(2).metaType().id(), QMetaType::Double);
    // 2.5 times 3.10, compared exactly; together with the type check above this shows that the
    // cell holds a number and not formatted text.
    QCOMPARE(rows.at(0).value(2).toDouble(), 7.75);
    QCOMPARE(rows.at(0).value(3).toString(), QStringLiteral("2006-03-05"));
    QCOMPARE(rows.at(0).value(4).toDouble(), 2.5);
    QCOMPARE(rows.at(2).value(5).toString(), QStringLiteral("3"));
    const QByteArray sheet = part(out.files.at(0), QStringLiteral("xl/worksheets/sheet1.xml"));
    // Row 4 is the third record, as rows begin at 2. Row 5 must not exist, or the output has run
    // past the last record.
    QVERIFY(sheet.contains("r=\"F4\""));
    QVERIFY(!sheet.contains("r=\"F5\""));
    // A picture's bytes are no cell text; the sheet's stated extent covers what was written.
    QVERIFY(rows.at(0).value(6).isNull());
    QVERIFY(!sheet.contains("PNG"));
    // The extent reaches column G although the picture rule writes no text there, and it includes
    // the heading row.
    QVERIFY2(sheet.contains("<dimension ref=\"A1:G4\"/>"), sheet.left(600).constData());
    QVERIFY(part(out.files.at(0), QStringLiteral("xl/styles.xml")).contains("thin"));
    // The template itself is untouched.
    QCOMPARE(sheetRows(file).size(), 0);
}

void TestTemplateOutput::excelStops_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QVariant>("col");
    QTest::addColumn<QString>("message");
    QTest::newRow("sheet missing") << "report\\名单.xlsx" << "Sheet9" << "姓名" << QVariant(1)
                                   << "指定的Sheet名:Sheet9未发现，请检查！";
    // An empty rule text means that no rule row is inserted at all.
    QTest::newRow("no rules") << "report\\名单.xlsx" << "sheet1" << "" << QVariant()
                              << "没定义数据库表字段与Excel模板之间对应关系!";
    QTest::newRow("missing file") << "report\\无.xlsx" << "sheet1" << "姓名" << QVariant(1)
                                  << "未指定模板文件或模板文件没找到!";
    QTest::newRow("older format") << "report\\旧.xls" << "sheet1" << "姓名" << QVariant(1)
                                  << "另存为 .xlsx";
    QTest::newRow("factor missing") << "report\\名单.xlsx" << "sheet1" << "单价*x" << QVariant(1)
                                    << "“单价*x”中的字段“x”";
    QTest::newRow("factor not a number") << "report\\名单.xlsx" << "sheet1" << "姓名*单价"
                                         << QVariant(1) << "“姓名*单价”中的字段“姓名”";
    // A rule without a column is an error when no other rule follows it, unlike the one in the
    // middle of the list in excelRows.
    QTest::newRow("last rule without column") << "report\\名单.xlsx" << "sheet1" << "姓名"
                                              << QVariant() << "“姓名”没有指定列";
}

void TestTemplateOutput::excelStops()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(QString, rule);
    QFETCH(QVariant, col);
    QFETCH(QString, message);
    QCOMPARE(makeXlsx(m_env->path(QStringLiteral("report/名单.xlsx"))), QString());
    // The old-format file has to exist, otherwise the run would end with the message about a
    // missing template before it came to the format.
    QFile old(m_env->path(QStringLiteral("report/旧.xls")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QList<QPair<QString, QVariant>> rules;
    if (!rule.isEmpty())
        rules.append({rule, col});
    addExcel(file, sheet, rules);
    m_ds->setRecNo(3);
    m_env->msgs().expect(message);
    TemplateOutput::ExcelRun run;
    run.data = m_ds.get();
    run.templateId = 1;
    const Outcome out = TemplateOutput::writeExcel(run, freeExport());
    QVERIFY(m_env->msgs().pending().isEmpty());
    QVERIFY(out.stopped);
    QVERIFY(out.files.isEmpty());
    QCOMPARE(m_ds->recNo(), 3);
    // Moving from record 3 back to 2 shows that the set is still open and usable after the stop.
    QVERIFY(m_ds->prior());
}

// A product beyond the money range stops the output with the record and the rule named.
void TestTemplateOutput::excelOverflowNamesRecordAndRule()
{
    QCOMPARE(makeXlsx(m_env->path(QStringLiteral("report/名单.xlsx"))), QString());
    addExcel(QStringLiteral("report\\名单.xlsx"), QStringLiteral("sheet1"),
             {{"姓名", 1}, {"数量*单价", 2}});
    // Each factor is 10 to the 8th, so the product is 10 to the 16th, more than the money range
    // holds. Record 1 still gives 7.75, which is why the message names record 2.
    QVERIFY(exec(QStringLiteral("update people set 数量 = 100000000, 单价 = 100000000 "
                                "where 姓名 = '李四'")));
    m_ds->close();
    m_ds->open();
    m_env->msgs().expect(
        QStringLiteral("第2条记录按Excel模板的规则“数量*单价”算出的金额超出范围，输出已停止。"));
    TemplateOutput::ExcelRun run;
    run.data = m_ds.get();
    run.templateId = 1;
    const Outcome out = TemplateOutput::writeExcel(run, freeExport());
    QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join('\n')));
    QVERIFY(out.stopped);
    // The output stops as a whole: no workbook is returned for the record that was fine.
    QVERIFY(out.files.isEmpty());
}

// One record without a quantity still gets its workbook; only its product cell stays empty.
void TestTemplateOutput::excelEmptyFactorLeavesItsCellEmpty()
{
    QCOMPARE(makeXlsx(m_env->path(QStringLiteral("report/名单.xlsx"))), QString());
    // The product is listed in both orders, so the missing quantity is tested as the first and as
    // the second factor.
    addExcel(QStringLiteral("report\\名单.xlsx"), QStringLiteral("sheet1"),
             {{"姓名", 1}, {"数量*单价", 2}, {"单价*数量", 3}});
    QVERIFY(exec(QStringLiteral("update people set 数量 = null where 姓名 = '李四'")));
    m_ds->close();
    m_ds->open();
    m_env->msgs().expect(QStringLiteral("数据到Excel模板文件导出完成，共输出数据3条。"));
    TemplateOutput::ExcelRun run;
    run.data = m_ds.get();
    run.templateId = 1;
    const Outcome out = TemplateOutput::writeExcel(run, freeExport());
    QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join('\n')));
    QVERIFY(!out.stopped);
    QCOMPARE(out.files.size(), 1);
    const QList<PlainDb::Row> rows = sheetRows(out.files.at(0));
    QCOMPARE(rows.size(), 3);
    // The neighbouring records keep their products, 7.75 and 3 times 1, so the gap does not shift
    // or blank other rows.
    QCOMPARE(rows.at(0).value(1).toDouble(), 7.75);
    QCOMPARE(rows.at(1).value(0).toString(), QStringLiteral("李四"));
    QVERIFY(rows.at(1).value(1).isNull());
    QVERIFY(rows.at(1).value(2).isNull());
    QCOMPARE(rows.at(2).value(1).toDouble(), 3.0);
}

// The desktop knows no program for .docx, LibreOffice is installed: the document opens in
// LibreOffice and no "not installed" warning is shown; without it the warning stands.
void TestTemplateOutput::manyRecordsShowProgress_data()
{
    QTest::addColumn<bool>("word");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("word") << true << false;
    QTest::newRow("word, cancelled") << true << true;
    QTest::newRow("excel") << false << false;
    QTest::newRow("excel, cancelled") << false << true;
}

// Many records run under a progress bar over all of them; 取消 stops the output with nothing
// opened or printed and no workbook written, the records and the current one as they were.
void TestTemplateOutput::manyRecordsShowProgress()
{
    QFETCH(bool, word);
    QFETCH(bool, cancel);
    const int showAfter = WorkProgress::showAfter();
    // With no delay the bar appears at once; a fast run could otherwise end before it is due. The
    // setting is shared by the process, so the guard restores it even when a check returns early.
    WorkProgress::setShowAfter(0);
    const auto restore = qScopeGuard([showAfter] { WorkProgress::setShowAfter(showAfter); });
    // 37 more records and the three from init make the 40 that the progress maximum and the file
    // counts below expect.
    for (int i = 0; i < 37; ++i)
        QVERIFY(exec(QStringLiteral("insert into people (编号, 姓名) values (?, ?)"),
                     {QString::number(i), QStringLiteral("顾客%1").arg(i)}));
    m_ds->close();
    m_ds->open();
    QCOMPARE(m_ds->recordCount(), 40);
    // Kept for comparison after the run, since writing templates must not add or remove records.
    const int people = TestDb::scalar(QStringLiteral("select count(*) from people")).toInt();
    m_ds->setRecNo(5);

    ProgressWatch watch(cancel);
    Outcome out;
    if (word) {
        addWordRules({{"姓名", "姓名"}});
        TemplateOutput::WordRun run = wordRun(1);
        // Direct printing makes the zero print count after a cancel meaningful, as an uncancelled
        // run would print.
        run.direct = true;
        if (!cancel)
            m_env->msgs().expect(QStringLiteral("打印完成!"));
        out = TemplateOutput::writeWord(run, freePrint(), freeExport());
    } else {
        const QString file = m_env->path(QStringLiteral("report/名单.xlsx"));
        QCOMPARE(makeXlsx(file), QString());
        addExcel(QStringLiteral("report\\名单.xlsx"), QStringLiteral("SHEET1"), {{"姓名", 1}});
        if (!cancel)
            m_env->msgs().expect(QStringLiteral("数据到Excel模板文件导出完成，共输出数据40条。"));
        TemplateOutput::ExcelRun run;
        run.data = m_ds.get();
        run.templateId = 1;
        out = TemplateOutput::writeExcel(run, freeExport());
    }
    QVERIFY(watch.shown());
    QCOMPARE(watch.maximum(), 40);
    QVERIFY(!ProgressWatch::anyLeft());
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(m_ds->recNo(), 5);
    QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from people")).toInt(), people);
    QCOMPARE(out.stopped, cancel);
    if (cancel) {
        // Word writes one document per record, so some may exist already when the run is
        // cancelled. Excel has a single workbook, and the check below finds none.
        QVERIFY(out.files.size() < 40);
        QCOMPARE(m_printed, 0);
        QVERIFY(m_env->openedDocuments().isEmpty());
        if (!word)
            QVERIFY(QDir(m_env->path(QStringLiteral("文档")))
                        .entryList({QStringLiteral("*.xlsx")}, QDir::Files)
                        .isEmpty());
    } else {
        QCOMPARE(out.files.size(), word ? 40 : 1);
    }
}

void TestTemplateOutput::libreOfficeOpensWhatTheDesktopCannot()
{
    addWordRules({{"姓名", "姓名"}});
    // Makes the environment's desktop opener report failure, which forces the output to look for
    // another program.
    m_env->setOpenResult(false);
    const QString bin = m_env->path(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString marker = m_env->path(QStringLiteral("opened.txt"));
    QFile script(bin + QStringLiteral("/soffice"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"$1\" > '" + QFile::encodeName(marker) + "'\n");
    script.close();
    // Without the execute permission the script would not be found as a program on the PATH.
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });

    // The script's folder goes in front, so it wins over an installed soffice. The guard above
    // restores the old value on any exit, because the environment belongs to the whole process.
    qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);
    const Outcome out = TemplateOutput::writeWord(wordRun(), freePrint(), freeExport());
    QCOMPARE(out.files.size(), 1);
    QVERIFY2(m_env->msgs().messages().isEmpty(), qPrintable(m_env->msgs().texts().join('\n')));
    // Gives an empty value until the script has written the marker, so the check can be repeated
    // while waiting. Trimming removes the line end that echo adds.
    const auto opened = [&marker] {
        QFile f(marker);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    };
    // The opener is a program of its own: however long a busy machine takes to start it.
    QTRY_COMPARE_WITH_TIMEOUT(opened(), QFile::encodeName(out.files.at(0)), 120000);

    // With no usable folder on the PATH neither opener works, and the warning has to appear.
    qputenv("PATH", QByteArray("/nonexistent"));
    m_env->msgs().expect(QStringLiteral("没有安装WORD或WPS"));
    TemplateOutput::writeWord(wordRun(), freePrint(), freeExport());
    QVERIFY(m_env->msgs().pending().isEmpty());
}

void TestTemplateOutput::locate()
{
    // Surrounding blanks are removed, backslashes become slashes, and a relative name is placed
    // under the home. An absolute path, as in the last case, is kept as it is.
    QCOMPARE(TemplateOutput::locateTemplate(QStringLiteral(" report\\a.docx ")),
             m_env->path(QStringLiteral("report/a.docx")));
    QCOMPARE(TemplateOutput::locateTemplate(QStringLiteral("a.docx")),
             m_env->path(QStringLiteral("a.docx")));
    QCOMPARE(TemplateOutput::locateTemplate(QStringLiteral("/srv/t/a.docx")),
             QStringLiteral("/srv/t/a.docx"));
}

// Through the real window: the print drop-down lists the templates, an entry runs the print
// dialog and fills the template for the chosen range; the Excel entry writes its workbook.
void TestTemplateOutput::gridWindow()
{
    addWordRules({{"姓名", "姓名"}});
    QCOMPARE(makeXlsx(m_env->path(QStringLiteral("report/名单.xlsx"))), QString());
    addExcel(QStringLiteral("report\\名单.xlsx"), QStringLiteral("sheet1"), {{"姓名", 1}});
    // The grid window is installed and a user logged in before the table is opened; the window
    // then arrives in the global frmDBGrid.
    InstallGridWindow();
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = 0;
    OpenTableWindow(QStringLiteral("people"), Title, QString(),
                    ReadAppRecord(CurAppID.toInt()).value_or(AppRecord()));
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    QVERIFY(w);
    w->resize(1000, 700);
    QMenu *doc = w->findChild<QMenu *>(QStringLiteral("mnuDataToDoc"));
    QMenu *xls = w->findChild<QMenu *>(QStringLiteral("mnuDataToxls"));
    QVERIFY(doc && xls);
    QCOMPARE(doc->actions().size(), 1);
    QCOMPARE(doc->actions().at(0)->text(), QStringLiteral("模板1:report\\合同.docx"));
    QCOMPARE(xls->actions().at(0)->text(), QStringLiteral("报表1:名单"));

    w->show();
    w->btnPrintClick();
    QMenu *print = w->findChild<QMenu *>(QStringLiteral("PopupMenuPrint"));
    QVERIFY(print && print->isVisible());
    print->grab().save(screenshotPath(QStringLiteral("templates_print_menu.png")));
    print->hide();

    // Answers the print dialog without showing it. Button 1 selects all records, which gives three
    // documents, and with the check box off they are opened instead of printed.
    SetPrintRangeHook([](TfrmPrint &dialog) {
        dialog.RangeGroup->button(1)->setChecked(true);
        dialog.CheckBox1->setChecked(false);
        return int(QDialog::Accepted);
    });
    w->currentDataSet()->setRecNo(2);
    doc->actions().at(0)->trigger();
    // The hook is global, so it is removed once the entry has run.
    SetPrintRangeHook(nullptr);
    QCOMPARE(m_env->openedDocuments().size(), 3);
    QCOMPARE(docxParagraphs(m_env->openedDocuments().at(2)).value(0),
             QStringLiteral("姓名: 王五 "));
    QCOMPARE(w->currentDataSet()->recNo(), 2);

    m_env->msgs().expect(QStringLiteral("共输出数据3条。"));
    {
        // The window is back on its record by the time the user reads the message.
        RecordAtMessage seen(w->currentDataSet());
        xls->actions().at(0)->trigger();
        QCOMPARE(seen.records, QList<int>{2});
    }
    QCOMPARE(w->currentDataSet()->recNo(), 2);
    QVERIFY(m_env->msgs().pending().isEmpty());
    // Three Word documents and the one workbook.
    QCOMPARE(m_env->openedDocuments().size(), 4);
    QCOMPARE(sheetRows(m_env->openedDocuments().last()).value(2).value(0).toString(),
             QStringLiteral("王五"));
    w->close();
    delete w;
    // Carries out deletions that were put off with deleteLater, so that such objects are gone
    // before cleanup takes the database away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A detail page's table in a Word template holds the columns the page shows, in the order it
// shows them: not the link field, the key counter or an attachment's extension.
void TestTemplateOutput::detailTableAsTheGridShowsIt()
{
    const SqlDialect &d = Db::dialect();
    // The table holds each kind of column that matters here: the key counter, the link field 编号,
    // two plain fields, and an attachment whose extension sits in 附件kzm. The dialect supplies the
    // type names.
    QVERIFY(exec(QStringLiteral("create table items (id ") + d.identityColumn()
                 + QStringLiteral(", 编号 ") + d.textType(20) + QStringLiteral(", 品名 ")
                 + d.textType(20) + QStringLiteral(", 颜色 ") + d.textType(20)
                 + QStringLiteral(", 附件 ") + d.blobType() + QStringLiteral(", 附件kzm ")
                 + d.textType(10) + QStringLiteral(")")));
    QVERIFY(exec(QStringLiteral("insert into items (编号, 品名, 颜色, 附件, 附件kzm) values "
                                "('ABCDEF', '笔', '红', ?, '.txt')"),
                 {QByteArray("x")}));
    // One more line for ABCDEF, without an attachment, and one for X, which belongs to the third
    // record and must not appear in the first record's document.
    QVERIFY(exec(QStringLiteral("insert into items (编号, 品名, 颜色) values "
                                "('ABCDEF', '本', '白'), ('X', '尺', '黑')")));
    // Links the two tables through 编号 as detail 1, the number that both the rule @GRID1 and the
    // grid named GRID1 carry.
    QVERIFY(exec(QStringLiteral("insert into usys_mastdetail (ID, DetailId, SecondTable, "
                                "DetailTitle, MField1, DField1) values (?, 1, 'items', '明细', "
                                "'编号', '编号')"),
                 {CurAppID.toInt()}));
    addWordRules({{"@GRID1", "明细"}});
    InstallGridWindow();
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = 0;
    OpenTableWindow(QStringLiteral("people"), Title, QString(),
                    ReadAppRecord(CurAppID.toInt()).value_or(AppRecord()));
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    QVERIFY(w);
    // Closes the window however the test ends, so a failed check does not leave it alive when
    // cleanup resets the database.
    const auto closeWindow = qScopeGuard([w] {
        w->close();
        delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    auto *lines = w->findChild<DataGrid *>(QStringLiteral("GRID1"));
    QVERIFY(lines);
    // The user drags 颜色 before 品名.
    const int colour = lines->findColumn(QStringLiteral("颜色"));
    const int name = lines->findColumn(QStringLiteral("品名"));
    QVERIFY(colour >= 0 && name >= 0);
    QHeaderView *header = lines->view()->horizontalHeader();
    // Moving works on visual positions, while findColumn gives logical ones, hence the conversion.
    // The logical order stays as it was, so output that ignored the header would still put 品名
    // first.
    header->moveSection(header->visualIndex(colour), header->visualIndex(name));

    SetPrintRangeHook([](TfrmPrint &dialog) {
        // Button 0 selects the current record alone, hence the single document below.
        dialog.RangeGroup->button(0)->setChecked(true);
        dialog.CheckBox1->setChecked(false);
        return int(QDialog::Accepted);
    });
    const auto noHook = qScopeGuard([] { SetPrintRangeHook(nullptr); });
    w->findChild<QMenu *>(QStringLiteral("mnuDataToDoc"))->actions().at(0)->trigger();
    QCOMPARE(m_env->openedDocuments().size(), 1);
    const QList<QStringList> rows = docxTables(m_env->openedDocuments().at(0));
    // Headings follow the dragged order. The attachment column shows a text with the extension, or
    // 无附件, in place of its bytes, and the line for X is absent.
    QCOMPARE(rows, (QList<QStringList>{{QStringLiteral("颜色"), QStringLiteral("品名"),
                                        QStringLiteral("附件")},
                                       {QStringLiteral("红"), QStringLiteral("笔"),
                                        QStringLiteral("包含附件:(.txt)")},
                                       {QStringLiteral("白"), QStringLiteral("本"),
                                        QStringLiteral("无附件")}}));
}

// Supplies main with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTemplateOutput)
#include "tst_templateoutput.moc"

