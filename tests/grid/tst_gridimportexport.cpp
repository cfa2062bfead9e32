/*
 * Runs a grid window's import and export commands from its menu on a freshly opened database and
 * checks the stored records, the written files and the messages. open() builds the table gifts
 * with the records G1 to G4 and shows the window on it. File dialogs are answered by hooks,
 * message boxes by expectations queued in msgs(). A command runs to its end inside click(), so
 * hooks, expectations and modal scripts have to be in place before it. The window, the hooks and
 * the application's globals outlive a test function, which is why cleanup() takes window and hooks
 * down before the environment is released.
 */
#include "core/Globals.h"
#include "core/GridExtension.h"
#include "core/GridWindowApi.h"
#include "core/SystemTables.h"
#include "grid/FileChoice.h"
#include "grid/GridFileExport.h"
#include "grid/GridInstall.h"
#include "grid/accesstable.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/office/PlainDbReader.h"
#include "platform/office/ZipFile.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/WorkProgress.h"
#include "support/ModalScript.h"
#include "support/PlainDbFixtures.h"
#include "support/ProgressWatch.h"
#include "support/TestDb.h"
#include "support/TemplateFixtures.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Both the application's title in open() and the name of the second sheet in makeWorkbook(); the
// two must agree for a sheet to be found by name.
const QString Title = QStringLiteral("礼品");
const QString Table = QStringLiteral("gifts");

// The cast gives null when no window is open; cleanup() and open() rely on that.
TfrmDBGrid *grid() { return dynamic_cast<TfrmDBGrid *>(frmDBGrid); }
DataSet *query(TfrmDBGrid *w) { return w->findChild<DataSet *>(QStringLiteral("ADOQuery")); }
// trigger() calls the connected slots directly, so the import or export, with its dialogs, is over
// when this returns. The item must exist, as the result is used unchecked.
void click(TfrmDBGrid *w, const char *item) { w->item(QLatin1String(item))->trigger(); }
// Reads through the shared connection and not the window's data set, so it shows what is really
// stored. Ordering by id gives the order of insertion, such as "G1,G2,G3,G4" right after open().
QString codes()
{
    QStringList out;
    QSqlQuery q(Db::sharedDb());
    q.exec(QStringLiteral("select code from gifts order by id"));
    while (q.next())
        out << q.value(0).toString();
    return out.join(u',');
}

// A file that cannot be opened gives the same empty result as an empty file, so callers compare
// contents.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A workbook with the sheets "Sheet1" (one row "S1") and the application's (the rows given).
QString makeWorkbook(const QString &file, const QList<QStringList> &appRows)
{
    // The library takes a narrow path, so the name is encoded as the file system expects; the
    // tests use Chinese file names.
    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    if (!wb)
        return QStringLiteral("workbook_new");
    // This sheet comes first on purpose: an S1 among the stored codes would mean that the import
    // took the first sheet instead of the one named like the application.
    lxw_worksheet *first = workbook_add_worksheet(wb, "Sheet1");
    worksheet_write_string(first, 0, 0, "code", nullptr);
    worksheet_write_string(first, 1, 0, "S1", nullptr);
    lxw_worksheet *ws = workbook_add_worksheet(wb, Title.toUtf8().constData());
    for (int r = 0; r < appRows.size(); ++r) {
        for (int c = 0; c < appRows.at(r).size(); ++c) {
            // An empty string writes no cell at all, so a row of empty strings leaves nothing in
            // the sheet.
            if (!appRows.at(r).at(c).isEmpty())
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c),
                                       appRows.at(r).at(c).toUtf8().constData(), nullptr);
        }
    }
    // Closing is what writes the file and frees the workbook, so a bad path shows up only here. An
    // empty result means success, otherwise it names the step that failed.
    return workbook_close(wb) == LXW_NO_ERROR ? QString() : QStringLiteral("workbook_close");
}

// A workbook of one sheet "Sheet1" holding the rows' XML as written, as another program may
// write it.
void writeOneSheetWorkbook(const QString &file, const QByteArray &rows)
{
    // The rows go in unescaped, so callers write entities such as &amp; themselves. Text has to
    // come as inline cells, because the package has no shared strings part.
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The parts are tied together by name: the sheet's rId1 is looked up in workbook.xml.rels,
    // whose target worksheets/sheet1.xml is relative to xl/. Renaming one of them means changing
    // the others.
    ZipFile::write(
        file,
        {{QStringLiteral("[Content_Types].xml"),
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
         {QStringLiteral("xl/workbook.xml"),
          "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rels
              + "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                "</workbook>"},
         {QStringLiteral("xl/_rels/workbook.xml.rels"),
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + rels + "/worksheet\" "
          "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {QStringLiteral("xl/worksheets/sheet1.xml"),
          "<worksheet xmlns=\"" + main + "\"><sheetData>" + rows
              + "</sheetData></worksheet>"}});
}

// An inline text cell.
QByteArray textCell(const char *ref, const char *value)
{
    // The value is not escaped, and ref must match the row element around it, as A2 does in row 2.
    return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
}

} // namespace

// The grid window's import and export commands, through its menus, on a real library.
class TestGridImportExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Called once before the first init(), so the tests share this one installation.
    void initTestCase() { InstallGridWindow(); }
    void init();
    void cleanup();
    void workbookByCaptionWithProgress();
    void formulasWithoutResultAreCounted();
    void libraryTableThroughThePicker();
    void pickerClosedImportsNothing();
    void insertFromTheMainWindowsInterface();
    void pendingEditThatFailsStopsTheImport();
    void readOnlySetStoresNothing();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row, with its own init() and cleanup() around each run.
    void brokenFiles_data();
    void brokenFiles();
    void commaSeparatedText();
    void commaSeparatedTextUnderTheBar();
    void commaSeparatedTextAsWritten();
    void commaSeparatedTextOfAnotherTable();
    void attachmentsLeaveAsShownAndComeBackEmpty();
    void csvRoundTrip();
    void exportSelectedRows_data();
    void exportSelectedRows();
    void exportNames_data();
    void exportNames();
    void exportWordAndXml();
    void wordDocumentAsTheGridShows();
    void exportWordAndXmlUnderProgress_data();
    void exportWordAndXmlUnderProgress();
    void exportEmptySet();
    void moneyAtTheEdges_data();
    void moneyAtTheEdges();

private:
    // Made anew by init() for each test or data row and released last in cleanup().
    std::unique_ptr<TestEnv> m_env;
    // Usable only between init() and cleanup(), since m_env is null outside them.
    MsgRecorder &msgs() { return m_env->msgs(); }
    // The window on the table gifts (with the extra columns' definitions, if any).
    TfrmDBGrid *open(const QString &extraColumns = QString(),
                     const QString &kind = QStringLiteral("sqlite"));
    void answerOpen(const QString &file);
};

void TestGridImportExport::init()
{
    m_env = std::make_unique<TestEnv>();
}

// Runs after failed tests too. A failing QVERIFY returns from the middle of a test, so the window
// may still be open here with an edit pending.
void TestGridImportExport::cleanup()
{
    if (TfrmDBGrid *w = grid()) {
        // The edit is dropped before the window closes, so that closing has no half-made record to
        // store or to complain about.
        if (query(w)->isEditing())
            query(w)->cancel();
        w->close();
        delete w;
    }
    // No event loop runs between tests, so objects waiting for deleteLater() are destroyed here,
    // while the environment they may use still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Several hooks hold references to local variables of the test that set them; left in place
    // they would dangle in the next test.
    SetOpenFileHook({});
    SetSaveEntryHook({});
    GridExtensions::clear();
    // Last, because the window and its data set must be gone before the environment is released.
    m_env.reset();
}

// Returns null after recording a skip or a failure, and also if no grid window came up; callers
// must stop then. The kind is passed on to TestDb::openFresh().
TfrmDBGrid *TestGridImportExport::open(const QString &extraColumns, const QString &kind)
{
    const QString error = TestDb::openFresh(*m_env, kind);
    // An error starting with "SKIP:" means that the database kind is not to be tested here; mid(5)
    // drops this prefix. The QSKIP and QFAIL macros return without a value and so do not fit a
    // function with a result, hence the direct calls.
    if (error.startsWith(QLatin1String("SKIP:"))) {
        QTest::qSkip(qPrintable(error.mid(5)), __FILE__, __LINE__);
        return nullptr;
    }
    if (!error.isEmpty()) {
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return nullptr;
    }
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    // The dialect supplies the column types because the table is built on SQLite and on PostgreSQL
    // alike. extraColumns is pasted after qty and so has to begin with a comma.
    exec(QStringLiteral("create table gifts (id ") + d.identityColumn() + QStringLiteral(", code ")
         + d.textType(10) + QStringLiteral(", name ") + d.textType(20)
         + QStringLiteral(", qty integer") + extraColumns + QStringLiteral(")"));
    // Inserted one by one, so the ids rise in the order of the codes, which codes() depends on.
    for (const char *code : {"G1", "G2", "G3", "G4"})
        exec(QStringLiteral("insert into gifts (code, name, qty) values (?, '礼', 1)"), {code});
    const int id = UserFixture::addApp(Title, false, QStringLiteral("1"));
    // The state that a login and the choice of an application leave behind, set before the window
    // is opened on it.
    CurAppTitle = Title;
    CurAppID = QString::number(id);
    CurAppFirstTable = Table;
    CurAppFlag = true;
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = 0;
    OpenTableWindow(Table, Title, QString());
    TfrmDBGrid *w = grid();
    if (w) {
        w->BuildGridColumns(w->windowTitle());
        // Tests start with G1 as the current record.
        query(w)->first();
    }
    return w;
}

void TestGridImportExport::answerOpen(const QString &file)
{
    // The path is captured by value because the hook is called long after this function has
    // returned.
    SetOpenFileHook([file](const QString &, const QString &filter) -> QString {
        // The open dialog offers every kind the import reads.
        for (const char *mask : {"*.db", "*.dbf", "*.xls", "*.xlsx", "*.csv", "*.mdb", "*.tiq"}) {
            // The explanation is returned as if it were the chosen file, so a missing mask makes
            // the import fail on a file that does not exist.
            if (!filter.contains(QLatin1String(mask)))
                return QStringLiteral("filter lacks ") + QLatin1String(mask);
        }
        return file;
    });
}

// A sheet named like the application, its headings the field names in another order: the
// structure question, then fields filled by name; the bar shows while records are stored and
// the editing rules stand aside.
void TestGridImportExport::workbookByCaptionWithProgress()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    const QString file = m_env->path(QStringLiteral("礼品.xlsx"));
    // The blank row in the middle is not counted: three rows follow the headings, yet two records
    // are expected.
    QCOMPARE(makeWorkbook(file, {{"name", "code", "qty"},
                                 {"杯子", "N1", "2"},
                                 {"", "", ""},
                                 {"相框", "N2", "3"}}),
             QString());
    answerOpen(file);
    w->resize(900, 500);
    bool barShown = false;
    // The bar can be seen only from inside the import, as it is hidden again when click() returns.
    // The handler runs after a record is stored and takes one screenshot, the first time it finds
    // the bar visible.
    query(w)->AfterPost = [&](DataSet &) {
        const auto *bar = w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
        if (!barShown && bar && bar->isVisible()) {
            barShown = true;
            w->grab().save(screenshotPath(QStringLiteral("gridimport-progress.png")));
        }
    };
    // The headings differ from the table's columns in order and lack id, which brings up the
    // question about the structure instead of the plain confirmation.
    msgs().expect(QStringLiteral("导入的表和当前表数据结构不同，要继续使用导入功能吗？"),
                  Msg::Yes);
    msgs().expect(QStringLiteral("共导入2条数据"));
    click(w, "mnudata");
    // An expectation stays pending until its message appears, so an empty list proves that the
    // question and the count were both shown.
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join('\n')));
    QVERIFY(barShown);
    QCOMPARE(codes(), QStringLiteral("G1,G2,G3,G4,N1,N2"));
    // Shows that values follow the headings: filled by position, 相框 from the first column would
    // not have landed in name.
    QCOMPARE(scalar(QStringLiteral("select name || qty from gifts where code = 'N2'")).toString(),
             QStringLiteral("相框3"));
    // The command must leave the window as it found it, with the bar hidden, the menu item enabled
    // and its status tip unchanged.
    QVERIFY(!w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"))->isVisible());
    QVERIFY(w->item(QStringLiteral("mnudata"))->isEnabled());
    QCOMPARE(w->item(QStringLiteral("mnudata"))->statusTip(), QStringLiteral("Excel数据导入"));
}

// A workbook saved by a program that does not calculate holds formulas without results: they
// import empty, and the count says how many.
void TestGridImportExport::formulasWithoutResultAreCounted()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    const QString file = m_env->path(QStringLiteral("公式.xlsx"));
    // Three formula cells: C2 and B3 have no stored result, C3 has the result 6. The message
    // therefore counts two.
    writeOneSheetWorkbook(
        file, "<row r=\"1\">" + textCell("A1", "code") + textCell("B1", "name")
                  + textCell("C1", "qty") + "</row><row r=\"2\">" + textCell("A2", "F1")
                  + textCell("B2", "杯子")
                  + "<c r=\"C2\"><f>1+1</f></c></row><row r=\"3\">" + textCell("A3", "F2")
                  + "<c r=\"B3\" t=\"str\"><f>\"相\"&amp;\"框\"</f></c>"
                    "<c r=\"C3\"><f>2*3</f><v>6</v></c></row>");
    answerOpen(file);
    msgs().expect(QStringLiteral("导入的表和当前表数据结构不同，要继续使用导入功能吗？"),
                  Msg::Yes);
    msgs().expect(QStringLiteral("共导入2条数据\n其中2个公式单元格没有保存的计算结果，已按空值导入。"
                                 "请在 Excel 中打开并保存该文件后再导入。"));
    click(w, "mnudata");
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join('\n')));
    // The 6 comes from the result saved in the cell; a formula is not calculated by the import, as
    // C2 with 1+1 stays empty.
    QCOMPARE(scalar(QStringLiteral("select qty from gifts where code = 'F2'")).toInt(), 6);
}

// A library whose table has a Chinese name: listed, previewed, chosen and imported by
// position; the library is released afterwards.
void TestGridImportExport::libraryTableThroughThePicker()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    const QString old = m_env->path(QStringLiteral("old.tiq"));
    {
        // The inner scope closes this connection before the import opens the same file.
        Db::Connection other(QStringLiteral("old-library"));
        QString error;
        QVERIFY2(other.open(Db::Target::library(old, true), &error), qPrintable(error));
        QSqlQuery q(other.db());
        // The same columns in the same order as gifts, so the plain confirmation is expected and
        // not the question about a different structure.
        QVERIFY(q.exec(QStringLiteral("create table 旧礼品 (id integer, code varchar(10), "
                                      "name varchar(20), qty integer)")));
        // The ids 1 and 2 already belong to G1 and G2. As codes() later lists L1 and L2 last, the
        // records must have been given new ids.
        QVERIFY(q.exec(QStringLiteral("insert into 旧礼品 values (1, 'L1', '花瓶', 4), "
                                      "(2, 'L2', '', 5)")));
        // A second table, so that the picker offers a real choice and the right name has to be
        // selected.
        QVERIFY(q.exec(QStringLiteral("create table 其他 (x integer)")));
    }
    answerOpen(old);
    ModalScript script;
    // Registered before the click, because the picker is modal and click() does not return until
    // it is closed. A failed check in here leaves only the lambda, which is why the script's
    // failures are examined afterwards.
    script.on<TfrmAccessTable>("pick 旧礼品", [](TfrmAccessTable *picker) {
        auto *list = picker->findChild<QListWidget *>(QStringLiteral("ListBox1"));
        const QList<QListWidgetItem *> found = list->findItems(QStringLiteral("旧礼品"),
                                                               Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        list->setCurrentItem(found.first());
        // Selecting the entry alone must load its preview, before OK is pressed.
        QCOMPARE(picker->previewTable(), QStringLiteral("旧礼品"));
        picker->grab().save(screenshotPath(QStringLiteral("gridimport-picker.png")));
        picker->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    msgs().expect(QStringLiteral("确定要导入数据吗？"), Msg::Yes);
    msgs().expect(QStringLiteral("共导入2条数据"));
    click(w, "DataInput");
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join('\n')));
    QCOMPARE(codes(), QStringLiteral("G1,G2,G3,G4,L1,L2"));
    // The connection used to read the chosen library must be closed again after the import.
    QVERIFY(!Db::access().isOpen());
}

void TestGridImportExport::pickerClosedImportsNothing()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    const QString old = m_env->path(QStringLiteral("old.tiq"));
    {
        Db::Connection other(QStringLiteral("old-library"));
        QString error;
        QVERIFY2(other.open(Db::Target::library(old, true), &error), qPrintable(error));
        QSqlQuery q(other.db());
        QVERIFY(q.exec(QStringLiteral("create table 旧礼品 (code varchar(10))")));
        QVERIFY(q.exec(QStringLiteral("insert into 旧礼品 values ('L1')")));
    }
    answerOpen(old);
    ModalScript script;
    script.on<TfrmAccessTable>("preview, then the close box", [](TfrmAccessTable *picker) {
        auto *list = picker->findChild<QListWidget *>(QStringLiteral("ListBox1"));
        // The library has a single table, so the first row is the one to preview. Having the
        // preview loaded makes sure that closing the picker gives up an import that was ready to
        // go.
        list->setCurrentRow(0);
        QVERIFY(!picker->previewTable().isEmpty());
        picker->close();
    });
    click(w, "mnudata");
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    // Closing the picker counts as a refusal: neither the confirmation nor a count of zero may
    // follow.
    QVERIFY2(msgs().messages().isEmpty(), qPrintable(msgs().texts().join('\n')));
    QCOMPARE(codes(), QStringLiteral("G1,G2,G3,G4"));
}

// The main window reaches the window only through the core interface: insert mode puts the
// records before the current one.
void TestGridImportExport::insertFromTheMainWindowsInterface()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    const QString file = m_env->path(QStringLiteral("礼品.xlsx"));
    // The headings are the table's first two columns in their own order, which brings the plain
    // confirmation. The id cells are empty, so the database numbers the records.
    QCOMPARE(makeWorkbook(file, {{"id", "code"}, {"", "N1"}, {"", "N2"}}), QString());
    answerOpen(file);
    // Makes G2 the current record, the one the new records must go in front of.
    query(w)->setRecNo(2);
    msgs().expect(QStringLiteral("确定要导入数据吗？"), Msg::Yes);
    msgs().expect(QStringLiteral("共导入2条数据"));
    // Held as the interface type, so the call compiles only with what the core interface offers.
    GridWindowApi *api = frmDBGrid;
    // Mode 0 inserts before the current record.
    api->ImportData(0);
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join('\n')));
    QStringList order;
    DataSet *ds = query(w);
    // Read from the window's data set, because the position exists only there: by id the new
    // records would come after G4. Both go before G2 and keep their order, so N2 is not placed
    // ahead of N1.
    for (ds->first(); !ds->eof(); ds->next())
        order << ds->fieldByName(QStringLiteral("code"))->asString();
    QCOMPARE(order, QStringList({"G1", "N1", "N2", "G2", "G3", "G4"}));
}

void TestGridImportExport::pendingEditThatFailsStopsTheImport()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    // Created after open(), which makes the table. It turns the edit below into one that the
    // database must refuse.
    exec(QStringLiteral("create unique index gifts_code on gifts (code)"));
    DataSet *ds = query(w);
    ds->first();
    // G1 is left in edit mode with the code of G2. The import has to store this pending edit first
    // and fails on the unique index.
    ds->edit();
    ds->fieldByName(QStringLiteral("code"))->setValue(QStringLiteral("G2"));
    bool asked = false;
    // Only notes that the dialog was reached; an import that stops in time never calls it.
    SetOpenFileHook([&asked](const QString &, const QString &) {
        asked = true;
        return QString();
    });
    // The text comes from the database driver and cannot be expected word for word, so the number
    // of messages and the icon are checked instead.
    msgs().setStrict(false);
    click(w, "mnudata");
    QVERIFY(!asked);
    QCOMPARE(msgs().messages().size(), 1);
    QCOMPARE(msgs().messages().first().icon, Msg::Icon::Error);
}

void TestGridImportExport::readOnlySetStoresNothing()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    // The refusal has to come before the file dialog, so the user is not asked for a file that
    // cannot be used.
    query(w)->setReadOnly(true);
    bool asked = false;
    SetOpenFileHook([&asked](const QString &, const QString &) {
        asked = true;
        return QString();
    });
    msgs().expect(QStringLiteral("数据是只读的，不能修改"));
    click(w, "mnudata");
    QVERIFY(msgs().pending().isEmpty());
    QVERIFY(!asked);
}

void TestGridImportExport::brokenFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The length is given so that the three control bytes count: 30 characters of text and 3 bytes
    // make 33, without the closing zero.
    const QByteArray junk("this is not what its name says\x01\x02\x03", 33);
    for (const char *suffix : {"xlsx", "xls", "dbf", "db"}) {
        QTest::newRow(suffix) << QStringLiteral("bad.") + QLatin1String(suffix) << junk
                              << QStringLiteral("bad.") + QLatin1String(suffix);
        // QByteArray("") is empty but not null, so brokenFiles() does create a file of no bytes.
        // The null QByteArray() of "missing dbf" creates none.
        QTest::newRow(QByteArray(QByteArray(suffix) + " empty").constData())
            << QStringLiteral("empty.") + QLatin1String(suffix) << QByteArray("")
            << QStringLiteral("文件是空的");
    }
    // Begins with the signature of a zip file and breaks off inside the first header, so a check
    // of the signature alone would accept it.
    QTest::newRow("truncated xlsx") << QStringLiteral("cut.xlsx") << QByteArray("PK\x03\x04\x14")
                                    << QStringLiteral("cut.xlsx");
    // For library files the expected message is a fixed text and does not have to name the file.
    QTest::newRow("mdb") << QStringLiteral("bad.mdb") << junk << QStringLiteral("不能打开库文件!");
    QTest::newRow("tiq") << QStringLiteral("bad.tiq") << junk << QStringLiteral("不能打开库文件!");
    QTest::newRow("missing dbf") << QStringLiteral("gone.dbf") << QByteArray()
                                 << QStringLiteral("文件不存在");
}

// Every kind: the reader's message naming the file, nothing stored, no temporary file left, and
// the window usable for the next import.
void TestGridImportExport::brokenFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TfrmDBGrid *w = open();
    QVERIFY(w);
    const QString file = m_env->path(name);
    // Null means that the file must not exist; an empty array still gives an empty file.
    if (!bytes.isNull()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    answerOpen(file);
    msgs().setStrict(false);
    click(w, "mnudata");
    // One message and no more: a broken file must be reported before a confirmation is asked for,
    // and no count may follow.
    QCOMPARE(msgs().messages().size(), 1);
    QVERIFY2(msgs().messages().first().text.contains(message),
             qPrintable(msgs().messages().first().text));
    QCOMPARE(codes(), QStringLiteral("G1,G2,G3,G4"));
    // Readers may work on a temporary copy, and a failed import has to remove it as well.
    QCOMPARE(QDir(m_env->path(QStringLiteral("temp"))).entryList(QDir::Files), QStringList());
    QVERIFY(w->item(QStringLiteral("mnudata"))->isEnabled());
    QVERIFY(!w->importing());
}

// The comma-separated text file goes through the text import: its own matching, no question;
// the count ends it as it ends the other imports.
void TestGridImportExport::commaSeparatedText()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    const QString file = m_env->path(QStringLiteral("gifts.csv"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("code,name\r\nC1,x\r\nC2,y\r\n");
    // Closed before the import, as the bytes may still sit in the buffer until then.
    f.close();
    answerOpen(file);
    msgs().expect(QStringLiteral("共导入2条数据"));
    click(w, "mnudata");
    QVERIFY(msgs().pending().isEmpty());
    QCOMPARE(codes(), QStringLiteral("G1,G2,G3,G4,C1,C2"));
}

// A long comma-separated file moves the window's own bar over its records, as the other
// imports do; the bar is gone when the import ends.
void TestGridImportExport::commaSeparatedTextUnderTheBar()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    w->resize(900, 500);
    const QString file = m_env->path(QStringLiteral("many.csv"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("code,name\r\n");
    for (int i = 0; i < 300; ++i)
        f.write(QStringLiteral("M%1,礼%1\r\n").arg(i).toUtf8());
    f.close();
    auto *bar = w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    QVERIFY(bar);
    // A known range to start from, so that the maximum of 300 found afterwards can only have been
    // set by the import.
    bar->setRange(0, 1);
    answerOpen(file);
    msgs().expect(QStringLiteral("共导入300条数据"));
    click(w, "mnudata");
    QVERIFY(msgs().pending().isEmpty());
    QCOMPARE(bar->maximum(), 300);
    // The bar counts from 0, so it stands at 299 for the last of 300 records.
    QCOMPARE(bar->value(), 299);
    QVERIFY(!bar->isVisible());
    // The four records from open() and the 300 imported ones.
    QCOMPARE(scalar(QStringLiteral("select count(*) from gifts")).toInt(), 304);
}

// Blanks around a value and text after its closing quote are no part of it; a CR LF inside
// the quotes is stored as written.
void TestGridImportExport::commaSeparatedTextAsWritten()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    const QString file = m_env->path(QStringLiteral("odd.csv"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Three records over four lines of data. The first keeps the comma inside its quotes and loses
    // the blanks around them, the second keeps its line break and loses the x after the quote, the
    // third loses its outer blanks. A count of 4 would mean that the quoted line break had ended a
    // record.
    f.write(Gbk::fromUnicode(QStringLiteral("code,name,qty\r\n王九, \"北京,海淀\" ,3\r\n"
                                            "K2,\"第一行\r\n第二行\"x,4\r\n"
                                            " K3 , 甲 , 5 \r\n")));
    f.close();
    answerOpen(file);
    msgs().expect(QStringLiteral("共导入3条数据"));
    click(w, "mnudata");
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join('\n')));
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec(QStringLiteral("select name, qty from gifts where code in ('王九', 'K2') "
                                  "order by id")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("北京,海淀"));
    QCOMPARE(q.value(1).toInt(), 3);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("第一行\r\n第二行"));
    QCOMPARE(q.value(1).toInt(), 4);
    // Finds the record only if the blanks around K3 were removed before it was stored.
    QVERIFY(q.exec(QStringLiteral("select name, qty from gifts where code = 'K3'")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("甲"));
    QCOMPARE(q.value(1).toInt(), 5);
}

// A file whose header names no field: its failure is the last word, no count follows.
void TestGridImportExport::commaSeparatedTextOfAnotherTable()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    const QString file = m_env->path(QStringLiteral("other.csv"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("bh,mc\r\nC1,x\r\n");
    f.close();
    answerOpen(file);
    msgs().expect(QStringLiteral("导入的数据和当前表数据结构不同，导入失败！"));
    click(w, "mnudata");
    // Compares the complete list, so a count shown after the failure would be noticed.
    QCOMPARE(msgs().texts(),
             QStringList{QStringLiteral("导入的数据和当前表数据结构不同，导入失败！")});
    QCOMPARE(codes(), QStringLiteral("G1,G2,G3,G4"));
}

// An attachment cell reaches the CSV file, the other exports and the printout as the screen
// shows it; read back, that text fills no binary field.
void TestGridImportExport::attachmentsLeaveAsShownAndComeBackEmpty()
{
    // Two columns belong together here: 附件 holds the bytes and 附件kzm the file extension that the
    // grid shows in the attachment's cell.
    TfrmDBGrid *w = open(QStringLiteral(", 附件 ") + Db::dialect().blobType()
                         + QStringLiteral(", 附件kzm ") + Db::dialect().textType(10));
    QVERIFY(w);
    exec(QStringLiteral("update gifts set 附件 = ?, 附件kzm = '.txt' where code = 'G1'"),
         {QByteArray("hello!")});
    // The update went past the window's data set, which has to read the records again to show it.
    query(w)->requery();
    DataGrid *g = w->grid();
    const int column = g->findColumn(QStringLiteral("附件"));
    QVERIFY(column >= 0);
    QCOMPARE(g->cellText(0, column), QStringLiteral("包含附件:(.txt)"));
    QCOMPARE(g->cellText(1, column), QStringLiteral("无附件"));

    const QString base = m_env->path(QStringLiteral("attached"));
    // Entry 4 is CSV in the list of file types. The name is returned without an extension, and the
    // export adds .csv.
    SetSaveEntryHook([&](const QString &, const QString &, int *chosen) -> QString {
        *chosen = 4;
        return base;
    });
    // A part of the text is enough for an expectation; the full message begins with the file's
    // path, as csvRoundTrip() shows.
    msgs().expect(QStringLiteral("文件已生成!打开吗？"), Msg::No);
    click(w, "DataExport");
    const QString written = Gbk::toUnicode(readFile(base + QStringLiteral(".csv")));
    // The line ends right after the attachment's text, so neither id nor the extension column is
    // written as a column of its own.
    QVERIFY2(written.contains(QStringLiteral("G1,礼,1,包含附件:(.txt)\r\nG2,礼,1,无附件\r\n")),
             qPrintable(written));
    QVERIFY(!written.contains(QStringLiteral("(BLOB)")));

    exec(QStringLiteral("delete from gifts"));
    query(w)->requery();
    answerOpen(base + QStringLiteral(".csv"));
    msgs().expect(QStringLiteral("共导入4条数据"));
    click(w, "mnudata");
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join('\n')));
    // The file holds texts such as 包含附件:(.txt) in this column. Stored as bytes they would look
    // like real attachments, so the field must stay null in the four records.
    QCOMPARE(scalar(QStringLiteral("select count(*) from gifts where 附件 is not null")).toInt(),
             0);
}

// What the grid writes as CSV reads back as the same records: separators, quotes and line
// breaks inside a value, blanks at its edges, a character GBK lacks and an empty value.
void TestGridImportExport::csvRoundTrip()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    const QStringList names = {QStringLiteral("甲,乙"), QStringLiteral("说\"好\"的"),
                               QStringLiteral("第一行\n第二行"), QStringLiteral(" 前后空格 "),
                               QStringLiteral("𠀀字"), QString(),
                               // a spreadsheet's formulas: guarded in the file, exact back
                               QStringLiteral("=SUM(1,2)"), QStringLiteral("'+1"),
                               QStringLiteral("@x")};
    exec(QStringLiteral("delete from gifts"));
    for (int i = 0; i < names.size(); ++i)
        exec(QStringLiteral("insert into gifts (code, name, qty) values (?, ?, ?)"),
             {QStringLiteral("R%1").arg(i), names.at(i), i});
    // Reads the stored records straight from the database for the comparison before and after. A
    // null name and an empty one look the same in this form.
    const auto rows = [] {
        QStringList out;
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("select code, name, qty from gifts order by id"));
        while (q.next())
            out << q.value(0).toString() + u'|' + q.value(1).toString() + u'|'
                       + q.value(2).toString();
        return out;
    };
    const QStringList before = rows();
    query(w)->requery();
    const QString base = m_env->path(QStringLiteral("round"));
    SetSaveEntryHook([&](const QString &, const QString &, int *chosen) -> QString {
        *chosen = 4;
        return base;
    });
    const QString path = base + QStringLiteral(".csv");
    // The message shows the path with the platform's own separators, so the expected text is
    // converted too.
    msgs().expect(QDir::toNativeSeparators(path) + QStringLiteral("文件已生成!打开吗？"), Msg::No);
    click(w, "DataExport");
    exec(QStringLiteral("delete from gifts"));
    query(w)->requery();
    answerOpen(path);
    msgs().expect(QStringLiteral("共导入%1条数据").arg(names.size()));
    click(w, "mnudata");
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join('\n')));
    QCOMPARE(rows(), before);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The guard is one apostrophe in front, which the import takes off again. A value that already
    // starts with one gets a second, so '+1 is written as ''+1 and comes back as '+1 rather than
    // +1.
    QVERIFY(written.contains("'=SUM(1,2)") && written.contains("''+1")
            && written.contains("'@x"));
}

void TestGridImportExport::exportSelectedRows_data()
{
    // The position of the file type in the save dialog, counted from 0. Further down, 5 stands for
    // Word and 6 for XML.
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("txt") << 0 << QStringLiteral("txt");
    QTest::newRow("htm") << 1 << QStringLiteral("htm");
    QTest::newRow("rtf") << 2 << QStringLiteral("rtf");
    QTest::newRow("xlsx") << 3 << QStringLiteral("xlsx");
    QTest::newRow("csv") << 4 << QStringLiteral("csv");
}

// Two selected rows: only they are written, under their titles; text files are GBK; the
// question follows and Yes opens the file.
void TestGridImportExport::exportSelectedRows()
{
    QFETCH(int, entry);
    QFETCH(QString, suffix);
    TfrmDBGrid *w = open();
    QVERIFY(w);
    query(w)->fieldByName(QStringLiteral("name"))->setDisplayLabel(QStringLiteral("礼品名称"));
    // The columns are built again so that their titles take up the label just changed.
    w->grid()->buildDefaultColumns();
    // Rows count from 0, so these are G2 and G4; true adds the row to the selection instead of
    // replacing it.
    w->grid()->selectRow(1, false);
    w->grid()->selectRow(3, true);
    const QString base = m_env->path(QStringLiteral("out"));
    // An empty name means that the dialog was cancelled, so a filter without the Excel entry
    // leaves the expected message pending and the test fails.
    SetSaveEntryHook([&](const QString &, const QString &filter, int *chosen) -> QString {
        *chosen = entry;
        return filter.contains(QStringLiteral("Excel文档(*.xlsx)")) ? base : QString();
    });
    const QString path = base + u'.' + suffix;
    msgs().expect(QDir::toNativeSeparators(path) + QStringLiteral("文件已生成!打开吗？"), Msg::Yes);
    click(w, "DataExport");
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join('\n')));
    QCOMPARE(msgs().messages().first().caption, QStringLiteral("系统提示！"));
    QCOMPARE(m_env->openedDocuments(), QStringList{path});
    QString text;
    // A workbook is compressed, so its text has to be read through a reader. The column names are
    // added separately, as the rows hold the values only.
    if (suffix == QLatin1String("xlsx")) {
        const auto reader = PlainDb::makeReader(PlainDb::SourceKind::Excel, path);
        QString error;
        QVERIFY2(reader->open(&error), qPrintable(error));
        QVERIFY(reader->readRows(0, [&text](const PlainDb::Row &r) {
            for (const QVariant &v : r)
                text += v.toString() + u' ';
            return true;
        }, &error));
        for (const PlainDb::Column &c : reader->tables().first().columns)
            text += c.name + u' ';
    } else {
        const QByteArray bytes = readFile(path);
        // The text and CSV files are GBK, while the HTML page is read as UTF-8.
        text = suffix == QLatin1String("txt") || suffix == QLatin1String("csv")
                   ? Gbk::toUnicode(bytes)
                   : QString::fromUtf8(bytes);
        if (suffix == QLatin1String("rtf"))
            QVERIFY(bytes.contains("G2"));
    }
    QVERIFY2(text.contains(QStringLiteral("G2")) && text.contains(QStringLiteral("G4")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("G1")) && !text.contains(QStringLiteral("G3")),
             qPrintable(text));
    // The title is Chinese and is not looked for as plain text in the RTF file, which is checked
    // by its codes alone.
    if (suffix != QLatin1String("rtf"))
        QVERIFY2(text.contains(QStringLiteral("礼品名称")), qPrintable(text));
}

void TestGridImportExport::exportNames_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("written");
    // An extension of another type counts as part of the name, so .txt is added to a.xls. The
    // type's own extension is not doubled, and C.XLSX shows that its case does not matter.
    QTest::newRow("纯文本 to a.xls") << "a.xls" << 0 << "a.xls.txt";
    QTest::newRow("Excel to b") << "b" << 3 << "b.xlsx";
    QTest::newRow("Excel to C.XLSX") << "C.XLSX" << 3 << "C.XLSX";
    QTest::newRow("csv to d.csv") << "d.csv" << 4 << "d.csv";
}

void TestGridImportExport::exportNames()
{
    QFETCH(QString, given);
    QFETCH(int, entry);
    QFETCH(QString, written);
    // Tests the naming rule alone, without a window or a file.
    QCOMPARE(GridFileExport::withExtension(given, GridFileExport::extensionOf(entry)), written);
}

// Word: written under the chosen name and opened at once, no question. XML: every row of the
// window's query, not only the selected ones.
void TestGridImportExport::exportWordAndXml()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    w->grid()->selectRow(1, false);
    w->grid()->selectRow(2, true);
    // The hook holds this variable by reference, so changing it to 6 below makes the same hook
    // answer with XML.
    int entry = 5;
    SetSaveEntryHook([&](const QString &, const QString &, int *chosen) {
        *chosen = entry;
        return m_env->path(QStringLiteral("doc"));
    });
    click(w, "mnuExport");
    QVERIFY2(msgs().messages().isEmpty(), qPrintable(msgs().texts().join('\n')));
    QCOMPARE(m_env->openedDocuments(), QStringList{m_env->path(QStringLiteral("doc.docx"))});
    // A .docx file is a zip package, which begins with the letters PK.
    QVERIFY(readFile(m_env->path(QStringLiteral("doc.docx"))).startsWith("PK"));

    entry = 6;
    msgs().expect(QStringLiteral("文件已生成!打开吗？"), Msg::No);
    click(w, "mnuExport");
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join('\n')));
    const QByteArray xml = readFile(m_env->path(QStringLiteral("doc.xml")));
    // Only G2 and G3 are selected, so finding G1 and G4 proves that the selection was ignored.
    for (const char *code : {"G1", "G2", "G3", "G4"})
        QVERIFY2(xml.contains(code), xml.constData());
}

// The Word table holds what the grid shows in an attachment column, as the other exports do;
// with no program to open the document the message names the file that was written.
void TestGridImportExport::wordDocumentAsTheGridShows()
{
    TfrmDBGrid *w = open(QStringLiteral(", 附件 ") + Db::dialect().blobType()
                         + QStringLiteral(", 附件kzm ") + Db::dialect().textType(10));
    QVERIFY(w);
    exec(QStringLiteral("update gifts set 附件 = ?, 附件kzm = '.txt' where code = 'G1'"),
         {QByteArray("hello!")});
    query(w)->requery();
    SetSaveEntryHook([&](const QString &, const QString &, int *chosen) {
        *chosen = 5;
        return m_env->path(QStringLiteral("附件表"));
    });
    // Makes the opening of documents fail, which replaces the silent success of exportWordAndXml()
    // with a message.
    m_env->setOpenResult(false);
    const QString file = m_env->path(QStringLiteral("附件表.docx"));
    msgs().expect(QDir::toNativeSeparators(file));
    click(w, "mnuExport");
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join('\n')));
    QCOMPARE(msgs().messages().size(), 1);
    QVERIFY(!msgs().texts().join(u' ').contains(QStringLiteral("Word")));

    const QList<QStringList> rows = TemplateFixtures::docxTables(file);
    // One row of titles and the four records.
    QCOMPARE(rows.size(), 5);
    // The column is found by its title, so the test does not depend on its position.
    const int column = int(rows.at(0).indexOf(QStringLiteral("附件")));
    QVERIFY2(column >= 0, qPrintable(rows.at(0).join(u',')));
    QCOMPARE(rows.at(1).at(column), QStringLiteral("包含附件:(.txt)"));
    QCOMPARE(rows.at(2).at(column), QStringLiteral("无附件"));
    for (const QStringList &row : rows)
        QVERIFY2(!row.contains(QStringLiteral("图象")), qPrintable(row.join(u',')));
}

void TestGridImportExport::exportWordAndXmlUnderProgress_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("Word") << 5 << false;
    QTest::newRow("Word, 取消") << 5 << true;
    QTest::newRow("XML") << 6 << false;
    QTest::newRow("XML, 取消") << 6 << true;
}

// A long export shows its progress over every row of the window; 取消 writes nothing and leaves
// an earlier file of that name as it was, without a message.
void TestGridImportExport::exportWordAndXmlUnderProgress()
{
    QFETCH(int, entry);
    QFETCH(bool, cancel);
    TfrmDBGrid *w = open();
    QVERIFY(w);
    // Generates 296 records, which with the four from open() make the 300 that the progress must
    // reach.
    exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n"
                        " where i < 296) insert into gifts (code, name, qty)"
                        " select 'P' || i, '礼品' || i, i from n"));
    query(w)->requery();
    const int showAfter = WorkProgress::showAfter();
    // Shows the progress at once, however quick the export is. The setting is shared by the whole
    // program, so the guard restores it even when a failed check leaves the test early.
    WorkProgress::setShowAfter(0);
    const auto restore = qScopeGuard([showAfter] { WorkProgress::setShowAfter(showAfter); });
    const QString path =
        m_env->path(QStringLiteral("long.") + GridFileExport::extensionOf(entry));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // An earlier file under the same name: an export that emptied its target before it was
    // finished would lose this content on cancelling.
    old.write("old");
    old.close();
    SetSaveEntryHook([&](const QString &, const QString &, int *chosen) {
        *chosen = entry;
        return m_env->path(QStringLiteral("long"));
    });
    // Only a finished XML export asks; the Word document is opened without a question, and
    // cancelling is silent.
    if (entry == 6 && !cancel)
        msgs().expect(QStringLiteral("文件已生成!打开吗？"), Msg::No);
    {
        // Has to exist before the click, since the progress comes and goes while click() is
        // running.
        ProgressWatch watch(cancel);
        click(w, "mnuExport");
        QVERIFY(watch.shown());
        QCOMPARE(watch.maximum(), 300);
        QCOMPARE(watch.label(), QStringLiteral("正在导出数据"));
    }
    QVERIFY(!ProgressWatch::anyLeft());
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join('\n')));
    if (cancel) {
        QVERIFY2(msgs().messages().isEmpty(), qPrintable(msgs().texts().join('\n')));
        QCOMPARE(readFile(path), QByteArray("old"));
        QVERIFY(m_env->openedDocuments().isEmpty());
        return;
    }
    const QByteArray written = readFile(path);
    if (entry == 6) {
        // P296 is the last record, so finding it shows that the file was written to its end.
        QVERIFY2(written.contains("<xml") && written.contains("P296"), written.left(80).constData());
    } else {
        QVERIFY(written.startsWith("PK"));
        QCOMPARE(m_env->openedDocuments(), QStringList{path});
    }
}

// A table without records gives no file of titles alone, and says so instead of "文件已生成".
void TestGridImportExport::exportEmptySet()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    exec(QStringLiteral("delete from gifts"));
    query(w)->requery();
    for (int entry : {0, 1, 2, 3, 4}) {
        const QString base = m_env->path(QStringLiteral("empty%1").arg(entry));
        SetSaveEntryHook([&](const QString &, const QString &, int *chosen) {
            *chosen = entry;
            return base;
        });
        // Clears the messages of the previous entry, so that the comparison below sees those of
        // this one only.
        msgs().clear();
        msgs().expect(QStringLiteral("表格中没有数据，没有生成文件。"));
        click(w, "DataExport");
        QCOMPARE(msgs().texts(), QStringList{QStringLiteral("表格中没有数据，没有生成文件。")});
        const QString path = base + u'.' + GridFileExport::extensionOf(entry);
        // The message alone would not do: a file with nothing but titles must not be left behind
        // either.
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    }
}

void TestGridImportExport::moneyAtTheEdges_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << QStringLiteral("sqlite");
    QTest::newRow("server") << QStringLiteral("postgres");
}

// Amounts at the edges of money, as the database holds them: every export writes each one
// whole (read back here by the test's own readers), an import takes each one exactly, and
// an amount beyond money's range (a server's column holds it) is refused, named by its field
// and record, on entry and on import, never stored rounded.
void TestGridImportExport::moneyAtTheEdges()
{
    QFETCH(QString, kind);
    const bool server = kind == QLatin1String("postgres");
    // The money type of the kind's dialect (the connection is not open on it yet).
    TfrmDBGrid *w = open(server ? QStringLiteral(", amount numeric(19,4)")
                                : QStringLiteral(", amount real"),
                         kind);
    // open() has already recorded the skip or the failure, and a QVERIFY here would turn a mere
    // skip into a failure.
    if (!w)
        return;
    // As the exports write money: two decimals, four where the amount has them.
    QStringList amounts = {"90000000000000.00", "90000000000000.02", "-12.3456", "0.10"};
    if (server)
        amounts << "90000000000000.01" << "140000000000000.07" << "140000000000000.01"
                << "922337203685477.5807" << "-922337203685477.5808";
    // 4 for the library and 9 for the server. Money counts ten-thousandths in 64 bits, so its
    // greatest amount is 2^63 - 1 of them, or 922337203685477.5807, and its least is one step
    // larger in size.
    const int inRange = int(amounts.size());
    // Beyond the range: only a server's column holds them; they are written as it holds them.
    if (server)
        amounts << "922337203685477.5808" << "-999999999999999.99";
    exec(QStringLiteral("delete from gifts"));
    // The amounts are bound as text and cast by the server, so they do not pass through a double
    // on their way in.
    for (int i = 0; i < amounts.size(); ++i)
        exec(QStringLiteral("insert into gifts (code, name, qty, amount) values (?, 'x', 1, ")
                 + (server ? QStringLiteral("cast(? as numeric))") : QStringLiteral("?)")),
             {QStringLiteral("A%1").arg(i), amounts.at(i)});
    query(w)->requery();
    // The cast to text keeps the driver from handing out a rounded double. Amounts are brought to
    // Currency's own form for comparison; one outside its range is returned as the database wrote
    // it.
    const auto stored = [server] {
        QStringList out;
        QSqlQuery q(Db::sharedDb());
        q.exec(server ? QStringLiteral("select cast(amount as text) from gifts order by id")
                      : QStringLiteral("select amount from gifts order by id"));
        while (q.next()) {
            Currency c;
            out << (Currency::tryParse(q.value(0).toString(), &c) ? c.toString()
                                                                   : q.value(0).toString());
        }
        return out;
    };
    QStringList exact;   // the amounts in their shortest form
    for (int i = 0; i < inRange; ++i)
        exact << Currency::fromString(amounts.at(i)).toString();
    // Makes sure that the database itself holds the amounts exactly before an export is blamed for
    // a difference.
    QCOMPARE(stored().mid(0, inRange), exact);

    int entry = 0;
    SetSaveEntryHook([&](const QString &, const QString &, int *chosen) {
        *chosen = entry;
        return m_env->path(QStringLiteral("money"));
    });
    // The loop runs over the variable that the hook refers to, so each pass makes the dialog
    // answer with the next file type.
    for (entry = 0; entry < 7; ++entry) {
        const QString ext = GridFileExport::extensionOf(entry);
        const QString path = m_env->path(QStringLiteral("money.") + ext);
        if (ext != u"docx")
            msgs().expect(QStringLiteral("文件已生成!打开吗？"), Msg::No);
        click(w, "mnuExport");
        QVERIFY2(msgs().pending().isEmpty(), qPrintable(ext + msgs().texts().join('\n')));
        // The amount column's texts, row by row.
        QStringList written;
        if (ext == u"xlsx") {
            // The exported columns are code, name, qty and amount, which puts the amount in D. Row
            // 1 holds the titles, so record 0 is in D2.
            const QHash<QString, TemplateFixtures::SheetCell> cells =
                TemplateFixtures::sheetCells(path);
            for (int r = 0; r < amounts.size(); ++r)
                written << cells.value(QStringLiteral("D%1").arg(r + 2)).value;
        } else if (ext == u"docx") {
            // mid(1) leaves out the row of titles; value(3) is the fourth cell and gives an empty
            // text if the row is too short.
            const QList<QStringList> rows = TemplateFixtures::docxTables(path);
            for (const QStringList &row : rows.mid(1))
                written << row.value(3);
        } else if (ext == u"xml") {
            // In the XML file a record is a row element with its fields as attributes, so other
            // elements are passed over.
            QXmlStreamReader x(readFile(path));
            while (!x.atEnd()) {
                if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"row")
                    written << x.attributes().value(QStringLiteral("amount")).toString();
            }
        } else {
            // One line a row; the amount is the last cell (rtf: the last "\cell" of a row).
            const QString text = ext == u"htm" ? QString::fromUtf8(readFile(path))
                                               : Gbk::toUnicode(readFile(path));
            // Takes the number directly before the end of a row, which is the closing tags in
            // HTML, \cell and \row in RTF, or a line break in text and CSV. A title line ending in
            // "amount" does not match, because the class has no letter t.
            static const QRegularExpression last(
                QStringLiteral("([-0-9.e+]+)(?:</td></tr>|\\\\cell\\n\\\\row|\\r\\n)"));
            for (auto m = last.globalMatch(text); m.hasNext();)
                written << m.next().captured(1);
            if (ext == u"rtf")
                written.removeFirst();   // the title row ends in "0\\cell" as well
        }
        QCOMPARE(written.size(), amounts.size());
        for (int r = 0; r < amounts.size(); ++r) {
            const QString &got = written.at(r);
            const QString &want = amounts.at(r);
            // Inside the range the amounts are compared as money, so the number of decimals may
            // differ. Beyond it Currency cannot hold the value, and the text itself must match.
            if (r < inRange) {
                Currency c;
                QVERIFY2(Currency::tryParse(got, &c) && c == Currency::fromString(want),
                         qPrintable(ext + QStringLiteral(": ") + got + QStringLiteral(" for ")
                                    + want));
            } else {
                QVERIFY2(got == want,
                         qPrintable(ext + QStringLiteral(": ") + got + QStringLiteral(" for ")
                                    + want));
            }
        }
    }

    // The exported files come back: every amount in the range exactly, and the import stops
    // at the first one beyond it, naming its record and field.
    for (const char *ext : {"xlsx", "csv"}) {
        exec(QStringLiteral("delete from gifts"));
        query(w)->requery();
        answerOpen(m_env->path(QStringLiteral("money.") + QLatin1String(ext)));
        // The workbook brings the question about its structure, while the CSV import matches by
        // its header without asking.
        if (QLatin1String(ext) == QLatin1String("xlsx"))
            msgs().expect(QStringLiteral("要继续使用导入功能吗？"), Msg::Yes);
        if (server) {
            // With 9 amounts in the range, the tenth record is the first to be refused. The
            // workbook message counts records and says 10; the CSV message counts lines, the
            // header included, and says 11.
            msgs().expect(QLatin1String(ext) == QLatin1String("xlsx")
                              ? QStringLiteral("导入在源表第%1条记录停止：“amount”的值“%2”超出了"
                                               "金额的范围")
                                    .arg(inRange + 1)
                                    .arg(amounts.at(inRange))
                              : QStringLiteral("导入在文件第%1行停止：该行的记录不能保存（“amount”"
                                               "的值“%2”超出了金额的范围")
                                    .arg(inRange + 2)
                                    .arg(amounts.at(inRange)));
            // The stopped workbook import still reports the 9 records stored before it; for CSV
            // the failure is the last message.
            if (QLatin1String(ext) == QLatin1String("xlsx"))
                msgs().expect(QStringLiteral("共导入%1条数据").arg(inRange));
        } else {
            msgs().expect(QStringLiteral("共导入%1条数据").arg(inRange));
        }
        click(w, "mnudata");
        QVERIFY2(msgs().pending().isEmpty(),
                 qPrintable(QLatin1String(ext) + msgs().texts().join('\n')));
        // The records before the refused one stay stored, and nothing is kept of the refused one.
        QCOMPARE(stored(), exact);
    }

    // Typed into a cell: beyond the range refused with the field and the record named, the
    // greatest amount stored whole.
    query(w)->requery();
    // Setting data through the model takes the path of a value typed into a cell.
    QAbstractItemModel *model = w->grid()->model();
    const int column = w->grid()->findColumn(QStringLiteral("amount"));
    QVERIFY(column >= 0);
    // Model rows count from 0 and the message counts from 1, so row 1 is named as record 2.
    msgs().expect(QStringLiteral("第2条记录的“amount”的值“922337203685477.5808”超出了金额的范围"));
    QVERIFY(!model->setData(model->index(1, column), QStringLiteral("922337203685477.5808"),
                            Qt::EditRole));
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join('\n')));
    // For the library this is an amount that its real column can still tell from the neighbouring
    // hundredths.
    const QString greatest = server ? QStringLiteral("922337203685477.5807")
                                    : QStringLiteral("90000000000000.03");
    QVERIFY(model->setData(model->index(1, column), greatest, Qt::EditRole));
    QCOMPARE(model->data(model->index(1, column), Qt::EditRole).toString(), greatest);
    // The model only changes the record being edited; post() is what stores it.
    QVERIFY(query(w)->post());
    exact[1] = greatest;
    QCOMPARE(stored(), exact);
    if (!server)
        return;

    // A workbook of another program whose amount column holds a text cell among number cells
    // written in their own digits, some of which no double keeps: each amount as written.
    exec(QStringLiteral("delete from gifts"));
    query(w)->requery();
    // The flag is true for a number cell and false for a text cell. Read as a double,
    // 140000000000000.01 becomes 140000000000000.015625 and would be stored as .02, so the digits
    // in the file have to be used as they stand.
    const QList<QPair<const char *, bool>> cells = {
        {"140000000000000.01", true},  {"140000000000000.07", false},
        {"140000000000000.03", true},  {"90000000000000.09", true},
        {"-140000000000000.13", true}, {"12.5", true}};
    QByteArray rows = "<row r=\"1\">" + textCell("A1", "code") + textCell("B1", "amount")
                      + "</row>";
    QStringList sheetAmounts;
    for (int i = 0; i < cells.size(); ++i) {
        // Row 1 holds the headings, so the first amount is in B2 and its code in A2.
        const QByteArray r = QByteArray::number(i + 2);
        const QByteArray ref = "B" + r;
        const QByteArray code = "A" + r;
        rows += "<row r=\"" + r + "\">" + textCell(code.constData(), "S")
                + (cells.at(i).second ? "<c r=\"" + ref + "\"><v>" + cells.at(i).first
                                            + "</v></c>"
                                      : textCell(ref.constData(), cells.at(i).first))
                + "</row>";
        sheetAmounts << QLatin1String(cells.at(i).first);
    }
    const QString sheet = m_env->path(QStringLiteral("其他程序.xlsx"));
    writeOneSheetWorkbook(sheet, rows);
    answerOpen(sheet);
    msgs().expect(QStringLiteral("要继续使用导入功能吗？"), Msg::Yes);
    msgs().expect(QStringLiteral("共导入%1条数据").arg(cells.size()));
    click(w, "mnudata");
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join('\n')));
    // The amounts above are already in their shortest form, so they can be compared with the
    // stored texts directly.
    QCOMPARE(stored(), sheetAmounts);
}

// Supplies main() with an application object that allows widgets. The moc output is included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestGridImportExport)
#include "tst_gridimportexport.moc"
