// A restricted user on the real grid window: the add right, his department and his field
// rights hold on every path to the rows (commands, imports, find and replace, exports).
#include "core/Globals.h"
#include "core/GridExtension.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "core/SystemTables.h"
#include "core/UserAdmin.h"
#include "grid/FileChoice.h"
#include "grid/GridFileExport.h"
#include "grid/GridInstall.h"
#include "grid/GridSearch.h"
#include "grid/PrintRangeSet.h"
#include "grid/Locate.h"
#include "grid/Query.h"
#include "grid/Replace.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/SqlDialect.h"
#include "platform/ui/DataGrid.h"
#include "support/ModalScript.h"
#include "support/PdfText.h"
#include "support/TemplateFixtures.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include <xlsxwriter.h>

#include <functional>
#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Title is the application's name in the system tables and the window title; Table is the SQL
// table that makeShop creates. The template rows of the output test use the two side by side.
const QString Title = QStringLiteral("礼品");
const QString Table = QStringLiteral("gifts");

// The cast gives null when no window is open or when the global holds another kind of window.
// open() passes that null on to the test, and cleanup() uses it to skip the closing.
TfrmDBGrid *grid() { return dynamic_cast<TfrmDBGrid *>(frmDBGrid); }

// The database is chosen by the tag of the data row, not by a column: "server csv" gives postgres,
// "library csv" gives sqlite. A test without data rows has a null tag and runs on sqlite. A
// renamed tag that loses the word "server" would quietly run on the wrong database.
QString kindOfRow()
{
    const char *tag = QTest::currentDataTag();
    return tag && QByteArray(tag).contains("server") ? QStringLiteral("postgres")
                                                     : QStringLiteral("sqlite");
}

// The codes and departments of the table, in the order stored.
QString rowsOfTable()
{
    // Reads the table with its own query and not through the window's set, so rows of other
    // departments are seen too. A null department prints as nothing after the slash, as in "N3/".
    QStringList out;
    QSqlQuery q(Db::sharedDb());
    q.exec(QStringLiteral("select code, dept from gifts order by id"));
    while (q.next())
        out << q.value(0).toString() + u'/' + q.value(1).toString();
    return out.join(u',');
}

// Returns an empty string on success and otherwise the name of the step that failed, so a QCOMPARE
// with QString() shows which one it was. The first list is the heading row, the later ones are the
// data.
QString writeWorkbook(const QString &file, const QList<QStringList> &rows)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    if (!wb)
        return QStringLiteral("workbook_new");
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            // An empty text writes no cell at all, so the import meets a missing value and not an
            // empty string.
            if (!rows.at(r).at(c).isEmpty())
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c),
                                       rows.at(r).at(c).toUtf8().constData(), nullptr);
        }
    }
    // The file is written to disk only by workbook_close, which also frees the workbook; its
    // result is therefore the one that tells whether the file exists.
    return workbook_close(wb) == LXW_NO_ERROR ? QString() : QStringLiteral("workbook_close");
}

// The application of the table made current, and the clerk 张三 (level 3) logged in.
void actAsClerk(const QString &title, const QString &table, int appId)
{
    // The login state is set straight into the globals that the grid code reads, so no login
    // window is needed. The department globals are not touched here; makeShop sets them
    // afterwards.
    CurAppTitle = title;
    CurAppID = QString::number(appId);
    CurAppFirstTable = table;
    CurAppFlag = true;
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    // Level 3 is subject to the rights tables. fieldRights later puts 0 here to check the level
    // that keeps all fields.
    CurUserLevel = 3;
}

// Position i in the list is column i of the grid, so indexOf on the result gives a column number,
// or -1 for a field without a column.
QStringList columnFields(DataGrid *g)
{
    QStringList out;
    for (int i = 0; i < g->columnCount(); ++i)
        out << g->column(i).fieldName;
    return out;
}

} // namespace

// Each test opens a fresh database, builds a table with its application and rights (makeShop,
// makeLedger or by hand), opens the real window and drives it through items, handlers or the data
// set. Expected messages are queued before the call that shows them, and an empty pending()
// afterwards proves that they came. The outcome is then read back with SQL, past the window.
// Rights and field rights must be stored before the window is opened, because columns, items and
// combo entries are made from them.
class TestGridRights : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InstallGridWindow(); }
    // Qt Test calls init and cleanup around each data row as well, so two rows of one test never
    // share an environment.
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup();

    void browseOnlyUserImportsNothing_data();
    void browseOnlyUserImportsNothing();
    // The same two tags, library and server, serve this test; only the tag matters to it.
    void browseOnlyUserWritesNothing_data() { browseOnlyUserImportsNothing_data(); }
    void browseOnlyUserWritesNothing();
    void importKeepsToTheDepartment_data();
    void importKeepsToTheDepartment();
    void findReplaceAndExportKeepToTheDepartment();
    void editsKeepToTheDepartment();
    void fieldRights_data();
    void fieldRights();
    void fieldRightsOnImport();
    void wholeSetCommandsKeepClosedFields_data();
    void wholeSetCommandsKeepClosedFields();
    void closedNumberStaysUnique_data() { browseOnlyUserImportsNothing_data(); }
    void closedNumberStaysUnique();
    void outputsFollowTheRights_data();
    void outputsFollowTheRights();

private:
    // The gift table of three departments and the application; a level-3 user of 销售部
    // with the rights given (add, delete, browse, update, print, export).
    bool makeShop(const QList<bool> &rights);
    // The bookkeeping application "记账" over a ledger with birth dates and ages; the user has
    // every right but may not write 年龄 and 库存余额.
    bool makeLedger();
    TfrmDBGrid *open();

    // Made in init and released as the last step of cleanup, because the window and the hooks work
    // on what it holds.
    std::unique_ptr<TestEnv> m_env;
    // Id of the application the current test registered; field rights are stored under the pair of
    // user name and this id.
    int m_appId = 0;
};

// Runs after a failed check too, since QVERIFY only returns from the test function. It must
// therefore cope with a window left open, a record still in edit and hooks still set.
void TestGridRights::cleanup()
{
    if (TfrmDBGrid *w = grid()) {
        // A failed check can leave a record half typed; it is dropped first so that the window
        // closes without an open edit.
        if (w->currentDataSet()->isEditing())
            w->currentDataSet()->cancel();
        w->close();
        delete w;
    }
    // No event loop runs between the tests, so objects waiting in deleteLater are destroyed here
    // by hand, while the environment still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The hooks hold lambdas that capture local variables of the test by reference. Those are gone
    // by now, so a hook left set would write into dead memory when the next test opens a file
    // dialog.
    SetOpenFileHook({});
    SetSaveEntryHook({});
    SetPrintRangeHook(nullptr);
    m_env.reset();
}

// Needs an open database, because the column types come from its dialect. Returns false at the
// first statement that fails. The rights are given in the order add, delete, browse, update,
// print, export, so {false, false, true, false, false, false} is browse only.
bool TestGridRights::makeShop(const QList<bool> &rights)
{
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    if (!exec(QStringLiteral("create table gifts (id ") + d.identityColumn()
              + QStringLiteral(", code ") + d.textType(10) + QStringLiteral(", name ")
              + d.textType(20) + QStringLiteral(", dept ") + d.textType(20)
              + QStringLiteral(", price integer)")))
        return false;
    // Two of the four rows, G1 and G4, belong to the user's department; hence the count of 2 in
    // the window against 4 in the table. The price 35 of G1 is the value the output test looks for
    // in printed and exported text.
    const QList<QVariantList> rows = {{"G1", "音乐盒", "销售部", 35},
                                      {"G2", "泰迪熊", "采购部", 58},
                                      {"G3", "项链", "采购部", 99},
                                      {"G4", "贺卡", "销售部", 5}};
    for (const QVariantList &r : rows) {
        if (!exec(QStringLiteral("insert into gifts (code, name, dept, price) values (?, ?, ?, ?)"),
                  r))
            return false;
    }
    m_appId = UserFixture::addApp(Title, false, QStringLiteral("1"));
    actAsClerk(Title, Table, m_appId);
    // These two globals together make the department rule: the field that holds the department,
    // and the user's own value for it. They are set before the window is opened, so its first read
    // is already limited.
    CurAppDeptField = QStringLiteral("dept");
    CurUserGroup = QStringLiteral("销售部");
    return UserFixture::addRights(CurUserName, m_appId, rights);
}

// Opens the gift window and brings it to a known state: columns built, field combos filled, cursor
// on the first record, which is G1. Returns null when no grid window came up, so callers check the
// result before using it.
TfrmDBGrid *TestGridRights::open()
{
    OpenTableWindow(Table, Title, QString());
    TfrmDBGrid *w = grid();
    if (w) {
        w->BuildGridColumns(w->windowTitle());
        w->FillFieldCombos();
        w->currentDataSet()->first();
    }
    return w;
}

void TestGridRights::browseOnlyUserImportsNothing_data()
{
    // Qt Test accepts no data rows without a column, so a dummy one is declared. The information
    // is in the tags, which kindOfRow reads.
    QTest::addColumn<int>("unused");
    QTest::newRow("library") << 0;
    QTest::newRow("server") << 0;
}

// Browse only: Ctrl+E and a click into the grid leave the import and edit items off; the import
// commands, reached any way, refuse with a message and store nothing.
void TestGridRights::browseOnlyUserImportsNothing()
{
    TIQ_OPEN_FRESH(*m_env, kindOfRow());
    QVERIFY(makeShop({false, false, true, false, false, false}));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    // G1 and G4 only; the two rows of 采购部 are filtered out.
    QCOMPARE(w->currentDataSet()->recordCount(), 2);
    // Ctrl+E
    w->item(QStringLiteral("EditMode"))->trigger();
    // The grid is really writable now, so the refusals further down come from the missing rights
    // and not from a read-only grid.
    QVERIFY(!w->grid()->isReadOnly());
    auto *view = w->grid()->findChild<QTableView *>();
    QVERIFY(view);
    const QModelIndex cell = view->model()->index(0, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    // Checked after both the switch to edit mode and the click, because either could set the items
    // anew and turn them on again.
    for (const char *name : {"mnudata", "DataInput", "mnuEdit", "mnuAdd", "mnuIns", "N34"})
        QVERIFY2(!w->item(QLatin1String(name))->isEnabled(), name);

    bool asked = false;
    // The hook stands in for the file dialog and notes that it was called. An empty name means
    // that nothing was chosen. As asked must stay false, the refusal has to come before the
    // dialog.
    SetOpenFileHook([&asked](const QString &, const QString &) {
        asked = true;
        return QString();
    });
    m_env->msgs().expect(QStringLiteral("您没有添加记录的权限，不能导入数据!"));
    // Two ways past the greyed item: the menu handler itself, and the interface through which
    // other code reaches the window. Each must give its own refusal.
    w->mnudataClick();
    m_env->msgs().expect(QStringLiteral("您没有添加记录的权限，不能导入数据!"));
    static_cast<GridWindowApi *>(w)->ImportData(1);
    QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));
    QVERIFY(!asked);
    // A record typed into the grid is refused as well, import flag or not.
    m_env->msgs().expect(QStringLiteral("您没有添加记录的权限，不能添加记录!"));
    QVERIFY(!w->currentDataSet()->append());
    // Counts in the table itself, where 4 is the untouched number; the window would show 2.
    QCOMPARE(scalar(QStringLiteral("select count(*) from gifts")).toInt(), 4);
    // A name typed over in the writable grid: the cell's commit says why it is not taken,
    // once, and the keys before it (each starts an edit) say nothing.
    const QString before = rowsOfTable();
    // The column is looked up by field name, since its position depends on how the columns were
    // built.
    const int nameColumn = int(columnFields(w->grid()).indexOf(QStringLiteral("name")));
    QVERIFY(nameColumn >= 0);
    const QModelIndex name = view->model()->index(0, nameColumn);
    view->setCurrentIndex(name);
    // Opens the cell's real editor, so that the text goes the way of a user's typing: keys first,
    // then the commit by Return.
    view->edit(name);
    auto *editor = view->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("ab"));
    // Three messages so far: two refused imports and one refused append. The keys "a" and "b" must
    // not have added a fourth.
    QVERIFY(m_env->msgs().messages().size() == 3);
    m_env->msgs().expect(QStringLiteral("您没有修改记录的权限，不能修改记录!"));
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));
    // The commit adds exactly one message, 3 to 4; a refusal repeated by a second commit of the
    // same cell would make it 5.
    QCOMPARE(m_env->msgs().messages().size(), 4);
    QVERIFY(!w->currentDataSet()->isEditing());
    QCOMPARE(rowsOfTable(), before);
    // rowsOfTable reads only code and department, so a changed name would not show there and needs
    // this query of its own.
    QCOMPARE(scalar(QStringLiteral("select count(*) from gifts where name like '%ab%'")).toInt(),
             0);
}

// Browse only: the copy items are off as well, and every write command, reached past its
// item, refuses with a message naming the right; no row is added, changed or deleted.
void TestGridRights::browseOnlyUserWritesNothing()
{
    TIQ_OPEN_FRESH(*m_env, kindOfRow());
    QVERIFY(makeShop({false, false, true, false, false, false}));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    for (const char *name : {"mnuAddCopy", "mnuInsertCopy", "mnuMultAddCopy", "N34",
                             "mnuMutlDelete", "DeleteAll", "mnuEmpty", "dele"})
        QVERIFY2(!w->item(QLatin1String(name))->isEnabled(), name);
    // Two rows are selected so that the commands for several records have something to work on;
    // with nothing selected they could stop for that reason and never reach the check of the
    // right.
    w->grid()->selectRow(0, false);
    w->grid()->selectRow(1, true);
    const QString before = rowsOfTable();
    const QString add = QStringLiteral("您没有添加记录的权限，不能添加记录!");
    const QString copy = QStringLiteral("您没有添加记录的权限，不能复制记录!");
    const QString del = QStringLiteral("您没有删除记录的权限，不能删除记录!");
    const QString update = QStringLiteral("您没有修改记录的权限，不能修改记录!");
    // Each entry pairs a handler with the one message it must give. The handlers are called
    // directly, because their items are off and would not pass a click on. Emptying the table and
    // copying have wordings of their own.
    const QList<std::pair<QString, std::function<void()>>> commands = {
        {del, [w] { w->btnDelClick(); }},
        {del, [w] { w->deleClick(); }},
        {del, [w] { w->mnuMutlDeleteClick(); }},
        {QStringLiteral("您没有删除记录的权限，不能清空记录!"), [w] { w->DeleteAllClick(); }},
        {copy, [w] { w->CopyRecord(false); }},
        {copy, [w] { w->CopyRecord(true); }},
        {copy, [w] { w->mnuMultAddCopyClick(); }},
        {add, [w] { w->addClick(); }},
        {add, [w] { w->btnAddClick(); }},
        {update, [w] { w->btnModiClick(); }},
        {update, [w] { w->mnuAgeClick(); }},
    };
    for (const auto &[refusal, command] : commands) {
        m_env->msgs().expect(refusal);
        command();
        QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(refusal));
        // A refused command must not leave the set in insert or edit either, or the next move of
        // the cursor could store a record.
        QVERIFY(!w->currentDataSet()->isEditing());
    }
    // The main window's commands click the items: nothing happens.
    const qsizetype shown = m_env->msgs().messages().size();
    for (const char *name : {"mnuAddCopy", "mnuInsertCopy", "mnuMultAddCopy", "DeleteAll"})
        w->item(QLatin1String(name))->trigger();
    QCOMPARE(m_env->msgs().messages().size(), shown);
    QVERIFY(!w->currentDataSet()->isEditing());
    QCOMPARE(rowsOfTable(), before);
}

void TestGridRights::importKeepsToTheDepartment_data()
{
    // The first word of the tag picks the database and this column the file format, which gives
    // the four combinations.
    QTest::addColumn<QString>("suffix");
    QTest::newRow("library csv") << "csv";
    QTest::newRow("server csv") << "csv";
    QTest::newRow("library workbook") << "xlsx";
    QTest::newRow("server workbook") << "xlsx";
}

// Rows of another department are left out and counted; a row without one becomes the user's.
void TestGridRights::importKeepsToTheDepartment()
{
    QFETCH(QString, suffix);
    TIQ_OPEN_FRESH(*m_env, kindOfRow());
    // With all six rights given, the department is the only thing left that can hold a row back.
    QVERIFY(makeShop({true, true, true, true, true, true}));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    const QString file = m_env->path(QStringLiteral("new.") + suffix);
    if (suffix == QLatin1String("csv")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The heading names the fields, without an id. The line of N3 ends in a comma, so its
        // department is there but empty.
        f.write(QStringLiteral("code,name,dept\r\nN1,杯子,销售部\r\nN2,相框,采购部\r\nN3,花瓶,\r\n")
                    .toUtf8());
    } else {
        // The sheet has an id column with a heading but no values, so the numbers must come from
        // the table itself.
        QCOMPARE(writeWorkbook(file, {{"id", "code", "name", "dept"},
                                      {"", "N1", "杯子", "销售部"},
                                      {"", "N2", "相框", "采购部"},
                                      {"", "N3", "花瓶", ""}}),
                 QString());
        // Only the workbook import asks before it starts. Queued for the CSV file too, this answer
        // would stay pending and fail the test.
        m_env->msgs().expect(QStringLiteral("确定要导入数据吗？"), Msg::Yes);
    }
    SetOpenFileHook([file](const QString &, const QString &) { return file; });
    // The 2 are N1 and N3, the 1 is N2. The message must state both numbers, so that the user
    // learns of the row that was left out.
    m_env->msgs().expect(QStringLiteral("共导入2条数据，其他部门的1条数据未导入"));
    w->item(QStringLiteral("mnudata"))->trigger();
    QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));
    // N3 came without a department and is stored with 销售部; N2 is missing. The rows G2 and G3 of
    // the other department are unchanged.
    QCOMPARE(rowsOfTable(), QStringLiteral("G1/销售部,G2/采购部,G3/采购部,G4/销售部,N1/销售部,"
                                           "N3/销售部"));
}

// Replace-all and the exports work on the rows the window shows: the user's department only.
void TestGridRights::findReplaceAndExportKeepToTheDepartment()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    QVERIFY(makeShop({true, true, true, true, true, true}));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    DataSet *ds = w->currentDataSet();
    TfrmReplace d(*ds);
    auto *box = d.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    box->setCurrentIndex(box->findText(QStringLiteral("name")));
    QVERIFY(box->currentIndex() >= 0);
    d.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QString());
    d.findChild<QCheckBox *>(QStringLiteral("chkField"))->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand to bring the form into
    // line with the box.
    d.chkFieldClick();
    // With the box on, Edit2 names a field and not a text: the name of a record becomes its own
    // code, so 音乐盒 turns into G1.
    d.findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("code"));
    m_env->msgs().setStrict(false);
    m_env->msgs().expect(QStringLiteral("确定要替换当前集合的数据记录吗？"), Msg::Yes);
    // The result is the number of records changed: G1 and G4, not the four of the table.
    QCOMPARE(d.btnReplaceAllClick(), 2);
    // The inner query sorts by id before the names are joined, so the text can be compared as a
    // whole. 泰迪熊 and 项链 prove that the hidden rows kept their names.
    QCOMPARE(scalar(QStringLiteral("select group_concat(name, ',') from "
                                   "(select name from gifts order by id)"))
                 .toString(),
             QStringLiteral("G1,泰迪熊,项链,G4"));

    const QString xml = m_env->path(QStringLiteral("rows.xml"));
    QCOMPARE(GridFileExport::writeFile(*w->grid(), *ds, 6, xml, freeExport()), xml);
    QFile f(xml);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // G4 shows that rows were written at all; without this check an empty file would pass the next
    // one.
    QVERIFY(text.contains(QStringLiteral("G4")));
    QVERIFY2(!text.contains(QStringLiteral("采购部")), qPrintable(text));
}

// A record typed or changed in the grid keeps the user's department: another one is refused
// with the record left as typed, an empty one becomes his.
void TestGridRights::editsKeepToTheDepartment()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    QVERIFY(makeShop({true, true, true, true, true, true}));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    DataSet *ds = w->currentDataSet();
    QVERIFY(ds->append());
    ds->fieldByName(QStringLiteral("code"))->setAsString(QStringLiteral("N1"));
    ds->fieldByName(QStringLiteral("dept"))->setAsString(QStringLiteral("采购部"));
    m_env->msgs().expect(QStringLiteral("【dept】字段只能填写本部门“销售部”,请检查!"));
    QVERIFY(!ds->post());
    // The refused post leaves the record open with its values, so the user can correct the
    // department and post again without retyping.
    QVERIFY(ds->isEditing());
    // The same record is then posted with the department cleared. It succeeds, and the final list
    // shows it as N1/销售部.
    ds->fieldByName(QStringLiteral("dept"))->clear();
    QVERIFY(ds->post());
    ds->first();
    // The rule holds for existing records too: G1 cannot be moved to 采购部, and cancel brings back
    // its stored department.
    QVERIFY(ds->edit());
    ds->fieldByName(QStringLiteral("dept"))->setAsString(QStringLiteral("采购部"));
    m_env->msgs().expect(QStringLiteral("【dept】字段只能填写本部门“销售部”,请检查!"));
    QVERIFY(!ds->post());
    ds->cancel();
    QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));
    QCOMPARE(rowsOfTable(), QStringLiteral("G1/销售部,G2/采购部,G3/采购部,G4/销售部,N1/销售部"));
}

void TestGridRights::fieldRights_data()
{
    // level and owner set up the user; restricted is the outcome expected. The same rights are
    // stored in the three cases, so only the level or the ownership can lift them.
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("owner");
    QTest::addColumn<bool>("restricted");
    QTest::newRow("clerk") << 3 << false << true;
    QTest::newRow("system user") << 0 << false << false;
    QTest::newRow("owner") << 3 << true << false;
}

// 允许读 off: the field has no column, no find or replace entry and is not exported; 允许写 off:
// its column is read-only and replace does not offer it. Level 0 and the owner keep all.
void TestGridRights::fieldRights()
{
    QFETCH(int, level);
    QFETCH(bool, owner);
    QFETCH(bool, restricted);
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    QVERIFY(makeShop({true, true, true, true, true, true}));
    CurUserLevel = level;
    // The owner is kept by user name in the application's row. Level stays 3 in that case, so it
    // is ownership alone that opens the fields.
    if (owner)
        QVERIFY(exec(QStringLiteral("update usys_system set Owner=? where ID=?"),
                     {CurUserName, m_appId}));
    // The two flags are read and write. So code is open, name is closed altogether, and price may
    // be seen but not changed, which covers the three cases in one window.
    SaveFieldRights(CurUserName, m_appId,
                    {{QStringLiteral("code"), true, true},
                     {QStringLiteral("name"), false, false},
                     {QStringLiteral("price"), true, false}});
    TfrmDBGrid *w = open();
    QVERIFY(w);
    DataSet *ds = w->currentDataSet();
    const QStringList columns = columnFields(w->grid());
    QCOMPARE(columns.contains(QStringLiteral("name")), !restricted);
    QVERIFY(columns.contains(QStringLiteral("price")));
    QCOMPARE(ds->fieldByName(QStringLiteral("price"))->ReadOnly(), restricted);
    QVERIFY(!ds->fieldByName(QStringLiteral("code"))->ReadOnly());
    // The marks come back when the set is read again.
    ds->close();
    ds->open();
    QCOMPARE(ds->fieldByName(QStringLiteral("price"))->ReadOnly(), restricted);
    QCOMPARE(ds->fieldByName(QStringLiteral("name"))->Visible(), !restricted);

    auto *find = w->findChild<QComboBox *>(QStringLiteral("FieldComboBox"));
    QVERIFY(find);
    QCOMPARE(find->findText(QStringLiteral("name")) >= 0, !restricted);
    QStringList searched;
    for (const FindRecord::SearchField &f : FindRecord::SearchFields(*ds))
        searched << f.name;
    QCOMPARE(searched.contains(QStringLiteral("name")), !restricted);
    TfrmReplace replace(*ds);
    auto *box = replace.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    QCOMPARE(box->findText(QStringLiteral("name")) >= 0, !restricted);
    // price has a column but no entry in the replace form: the form offers what may be written,
    // not merely what may be read.
    QCOMPARE(box->findText(QStringLiteral("price")) >= 0, !restricted);
    QVERIFY(box->findText(QStringLiteral("code")) >= 0);

    // The query builder and the query panel offer it no more than the find panel does.
    DataSet result(Db::shared());
    TfrmQuery builder(*ds, ds, result, nullptr, QString());
    auto *offered = builder.findChild<QComboBox *>(QStringLiteral("FieldComboBox"));
    QVERIFY(offered && offered->findText(QStringLiteral("code")) >= 0);
    QCOMPARE(offered->findText(QStringLiteral("name")) >= 0, !restricted);
    QStringList panel;
    // Both names are asked for, yet name must be dropped from the answer for the clerk: a list of
    // fields given from outside does not open a closed one.
    for (const auto &f : GridSearch::QueryFields(*ds, QStringLiteral("code,name")))
        panel << f.first;
    QCOMPARE(panel.contains(QStringLiteral("name")), !restricted);

    const QString xml = m_env->path(QStringLiteral("rows.xml"));
    QCOMPARE(GridFileExport::writeFile(*w->grid(), *ds, 6, xml, freeExport()), xml);
    QFile f(xml);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // 贺卡 is the name in row G4. The next check finds G4 in every case, so a missing name means a
    // field left out and not a row left out.
    QVERIFY(text.contains(QStringLiteral("贺卡")) != restricted);
    QVERIFY(text.contains(QStringLiteral("G4")));
}

// A field the user may not write is not filled from the imported file.
void TestGridRights::fieldRightsOnImport()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    QVERIFY(makeShop({true, true, true, true, true, true}));
    // price can be read but not written, while the file below brings a 7 for it.
    SaveFieldRights(CurUserName, m_appId, {{QStringLiteral("price"), true, false}});
    TfrmDBGrid *w = open();
    QVERIFY(w);
    const QString file = m_env->path(QStringLiteral("new.xlsx"));
    QCOMPARE(writeWorkbook(file, {{"id", "code", "name", "dept", "price"},
                                  {"", "N1", "杯子", "销售部", "7"}}),
             QString());
    SetOpenFileHook([file](const QString &, const QString &) { return file; });
    m_env->msgs().expect(QStringLiteral("确定要导入数据吗？"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("共导入1条数据"));
    w->item(QStringLiteral("mnudata"))->trigger();
    QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));
    // The name arrived, so the row was imported and its open fields were filled.
    QCOMPARE(scalar(QStringLiteral("select name from gifts where code='N1'")).toString(),
             QStringLiteral("杯子"));
    // Null, not 7 and not 0: the closed field is passed over and the rest of the row is still
    // stored.
    QVERIFY(scalar(QStringLiteral("select price from gifts where code='N1'")).isNull());
}

bool TestGridRights::makeLedger()
{
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    if (!exec(QStringLiteral("create table ledger (id ") + d.identityColumn()
              + QStringLiteral(", code ") + d.textType(10) + QStringLiteral(", 出生年月 ")
              + d.textType(10)
              + QStringLiteral(", 年龄 integer, 收款金额 integer, 支付金额 integer, "
                               "库存余额 integer)")))
        return false;
    // The closed fields hold either null or values that do not follow from the others (age 5 for a
    // birth in 1980, balance 7). A calculation that wrote anything would therefore show.
    const QList<QVariantList> rows = {{"L1", "1970-01-01", QVariant(), 100, 0, QVariant()},
                                      {"L2", "1980-06-01", 5, 0, 30, 7},
                                      {"L3", QVariant(), QVariant(), 50, 0, QVariant()}};
    for (const QVariantList &r : rows) {
        if (!exec(QStringLiteral("insert into ledger (code, 出生年月, 年龄, 收款金额, 支付金额, "
                                 "库存余额) values (?, ?, ?, ?, ?, ?)"),
                  r))
            return false;
    }
    const QString title = QStringLiteral("记账");
    m_appId = UserFixture::addApp(title, false, QStringLiteral("1"));
    actAsClerk(title, QStringLiteral("ledger"), m_appId);
    if (!UserFixture::addRights(CurUserName, m_appId, QList<bool>(6, true)))
        return false;
    // Stored before the window is opened, like the other rights. Both fields stay readable, so
    // they have columns and only writing is closed.
    SaveFieldRights(CurUserName, m_appId,
                    {{QStringLiteral("年龄"), true, false}, {QStringLiteral("库存余额"), true, false}});
    return true;
}

void TestGridRights::wholeSetCommandsKeepClosedFields_data()
{
    QTest::addColumn<QString>("command");
    // Two databases times five commands give ten rows. The word "library" or "server" leads the
    // tag for kindOfRow; the command in the column picks the branch of the test.
    for (const char *kind : {"library", "server"}) {
        for (const char *command : {"年龄自动计算", "计算余额", "全部替换", "past the commands",
                                    "a command's edit"})
            QTest::addRow("%s %s", kind, command) << QString::fromUtf8(command);
    }
}

// A field the user may not write keeps every stored value whatever writes the rows: 年龄自动计算
// and the running balance refuse before anything is written, naming the field; 全部替换 does
// not offer it; a write past the commands (the set's whole-set writes) is refused by the set
// itself; a command that puts a value into the record stores the others but not that one.
void TestGridRights::wholeSetCommandsKeepClosedFields()
{
    QFETCH(QString, command);
    TIQ_OPEN_FRESH(*m_env, kindOfRow());
    QVERIFY(makeLedger());
    OpenTableWindow(QStringLiteral("ledger"), CurAppTitle, QString());
    TfrmDBGrid *w = grid();
    QVERIFY(w);
    w->BuildGridColumns(w->windowTitle());
    DataSet *ds = w->currentDataSet();
    // L2 is the record with values in both closed fields, so an overwrite in the current record
    // can be told from one that was never filled.
    QVERIFY(ds->Locate(QStringLiteral("code"), QStringLiteral("L2")));
    // Reads the stored values directly and prints null as "-", so that null, 0 and an empty text
    // stay apart: L1/-/- has neither value, L2/5/7 has both.
    const auto closed = [] {
        QStringList out;
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("select code, 年龄, 库存余额 from ledger order by id"));
        while (q.next()) {
            QStringList row{q.value(0).toString()};
            for (int i : {1, 2})
                row << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            out << row.join(u'/');
        }
        return out.join(u',');
    };
    const QString before = closed();
    QCOMPARE(before, QStringLiteral("L1/-/-,L2/5/7,L3/-/-"));
    MsgRecorder &msgs = m_env->msgs();

    if (command == u"年龄自动计算") {
        msgs.expect(QStringLiteral("您没有修改【年龄】字段的权限!"));
        w->mnuAgeClick();
    } else if (command == u"计算余额") {
        // 保存 of the bookkeeping application brings the balances up to date after the record.
        GridExtensions::clear();
        InstallGridWindow();
        QVERIFY(ds->edit());
        ds->fieldByName(QStringLiteral("收款金额"))->setAsInteger(60);
        msgs.expect(QStringLiteral("您没有修改【库存余额】字段的权限!"));
        w->item(QStringLiteral("btnSave"))->trigger();
        // The user's own change is kept: the record was stored with 60 before the balances were
        // refused, and only the calculation after it is held back.
        QCOMPARE(scalar(QStringLiteral("select 收款金额 from ledger where code='L2'")).toInt(), 60);
    } else if (command == u"全部替换") {
        TfrmReplace replace(*ds);
        auto *box = replace.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        for (const char *field : {"年龄", "库存余额"})
            QVERIFY2(box->findText(QString::fromUtf8(field)) < 0, field);
        // code is offered, so the list was filled and the two fields are missing because of their
        // rights.
        QVERIFY(box->findText(QStringLiteral("code")) >= 0);
    } else if (command == u"past the commands") {
        // Turns the exception of a write into its message. A write that goes through gives an
        // empty string, which then fails the comparison.
        const auto refusal = [](const std::function<void()> &write) {
            try {
                write();
            } catch (const DataSetError &e) {
                return e.message();
            }
            return QString();
        };
        QCOMPARE(refusal([ds] {
                     // Were it allowed, this would put 1 into 年龄 for the rows of the set. The
                     // refusal comes as an exception and not as a message box, since no command
                     // stands in between.
                     ds->rewriteRows({QStringLiteral("出生年月")}, {QStringLiteral("年龄")},
                                     [](const QVariantList &, QVariantList &to) { to << 1; });
                 }),
                 QStringLiteral("您没有修改【年龄】字段的权限!"));
        QCOMPARE(refusal([ds] {
                     ds->updateRows(QStringLiteral("库存余额"), QStringLiteral("0"),
                                    QStringLiteral("1=1"), QString(), {});
                 }),
                 QStringLiteral("您没有修改【库存余额】字段的权限!"));
    } else {
        QVERIFY(ds->edit());
        ds->fieldByName(QStringLiteral("code"))->setAsString(QStringLiteral("L2x"));
        // Setting a closed field from code is accepted in memory and raises nothing; it is the
        // post that leaves the value out. The 99 therefore never reaches the table, while the new
        // code does: L2/5/7 becomes L2x/5/7.
        ds->fieldByName(QStringLiteral("年龄"))->setAsInteger(99);
        ds->fieldByName(QStringLiteral("库存余额"))->setAsInteger(99);
        QVERIFY(ds->post());
        QVERIFY(!ds->isEditing());
        QCOMPARE(scalar(QStringLiteral("select count(*) from ledger where code='L2x'")).toInt(),
                 1);
        QCOMPARE(closed(), QStringLiteral("L1/-/-,L2x/5/7,L3/-/-"));
        // Returns here because the code has changed on purpose, and the comparison with the
        // earlier state below would fail on L2x.
        return;
    }
    QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    QVERIFY(!ds->isEditing());
    QCOMPARE(closed(), before);
}

// A number field the clerk may not write (编号, given by its "序号" default) still counts on
// when another till stored the number he was shown: his record takes the next one, and the
// field keeps what the rules gave it, not what a command put there.
void TestGridRights::closedNumberStaysUnique()
{
    TIQ_OPEN_FRESH(*m_env, kindOfRow());
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    // The key is a text without a number from the database, so the program must find the next one
    // itself, and the primary key rejects a number used twice.
    QVERIFY(exec(QStringLiteral("create table items (id ") + d.textType(10)
                 + QStringLiteral(" not null primary key, spmc ") + d.textType(20) + u')'));
    QVERIFY(exec(QStringLiteral("insert into items (id, spmc) values ('0008', '伞')")));
    const QString title = QStringLiteral("商品");
    // The dictionary row is filed under the application's title, not under the SQL table name.
    // DefaultValue is quoted by the dialect, as the two databases may treat the bare name
    // differently.
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, CField, ")
                     + d.quoteName(QStringLiteral("DefaultValue"))
                     + QStringLiteral(") values (?, 'id', '编号', '序号')"),
                 {title}));
    m_appId = UserFixture::addApp(title, false, QStringLiteral("1"));
    actAsClerk(title, QStringLiteral("items"), m_appId);
    QVERIFY(UserFixture::addRights(CurUserName, m_appId, QList<bool>(6, true)));
    SaveFieldRights(CurUserName, m_appId, {{QStringLiteral("id"), true, false}});
    OpenTableWindow(QStringLiteral("items"), title, QString());
    TfrmDBGrid *w = grid();
    QVERIFY(w);
    DataSet *ds = w->currentDataSet();
    w->item(QStringLiteral("mnuAdd"))->trigger();
    QCOMPARE(ds->state(), DataSetState::Insert);
    // One more than the highest stored number, 0008, with the leading zeros kept.
    QCOMPARE(ds->fieldByName(QStringLiteral("id"))->asString(), QStringLiteral("0009"));
    // A second connection to the same database plays the other till. It takes 0009 while the first
    // user still has that number on his screen.
    Db::Connection &other = Db::second();
    QString error;
    QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
    QVERIFY(QSqlQuery(other.db()).exec(QStringLiteral("insert into items (id, spmc) "
                                                      "values ('0009', '杯')")));
    ds->fieldByName(QStringLiteral("spmc"))->setAsString(QStringLiteral("壶"));
    QVERIFY(ds->post());
    // Storing 0009 again would break the primary key, so post moves the record on to 0010, though
    // the user himself may not write the field.
    QCOMPARE(scalar(QStringLiteral("select id from items where spmc = '壶'")).toString(),
             QStringLiteral("0010"));
    // A value put into the field of a new record is not what it stores.
    w->item(QStringLiteral("mnuAdd"))->trigger();
    ds->fieldByName(QStringLiteral("spmc"))->setAsString(QStringLiteral("碗"));
    // 0100 is free and would be stored if it were taken over. The record gets 0011 instead, the
    // number after 0010.
    ds->fieldByName(QStringLiteral("id"))->setAsString(QStringLiteral("0100"));
    QVERIFY(ds->post());
    QCOMPARE(scalar(QStringLiteral("select id from items where spmc = '碗'")).toString(),
             QStringLiteral("0011"));
    // 0008, 0009, 0010 and 0011: four records and four different numbers.
    QCOMPARE(scalar(QStringLiteral("select count(distinct id) from items")).toInt(), 4);
    // Neither the changed number nor the ignored value is reported to the user.
    QVERIFY2(m_env->msgs().messages().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));
}

void TestGridRights::outputsFollowTheRights_data()
{
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("exporting");
    // Each case takes away exactly one of the two rights, so the flags are always opposite. The
    // test relies on this when it picks the refusal from print alone.
    QTest::newRow("print 0") << false << true;
    QTest::newRow("export 0") << true << false;
}

// Without the print or the export right, and with the price unreadable: every output command
// of the missing right is greyed (the templates of the print drop-down with them: the Word
// documents are printed and kept, they need both), and each one, reached past its item, says
// why and shows, prints or writes nothing; what the right he has puts out leaves the price out.
void TestGridRights::outputsFollowTheRights()
{
    QFETCH(bool, print);
    QFETCH(bool, exporting);
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    QVERIFY(makeShop({true, true, true, true, print, exporting}));
    SaveFieldRights(CurUserName, m_appId, {{QStringLiteral("price"), false, false}});
    AppDir = m_env->home();
    QDir().mkpath(m_env->path(QStringLiteral("report")));
    TemplateFixtures::makeDocx(m_env->path(QStringLiteral("report/合同.docx")));
    QCOMPARE(TemplateFixtures::makeXlsx(m_env->path(QStringLiteral("report/名单.xlsx"))),
             QString());
    QVERIFY(exec(QStringLiteral("insert into usys_dotab (TableName, AppName, DotName) "
                                "values ('gifts', ?, 'report\\合同.docx')"),
                 {Title}));
    // Tableid 1 is the template row just inserted, the first in a fresh database. The closed price
    // is bound to a bookmark on purpose, beside the open code; the Excel template below does the
    // same with its columns.
    QVERIFY(exec(QStringLiteral("insert into usys_dotab1 (Tableid, Field, BookMark) values "
                                "(1, 'code', '编号'), (1, 'price', '姓名')")));
    QVERIFY(exec(QStringLiteral("insert into usys_xlstab (TableName, AppName, xlsFileName, "
                                "Firstrow, sheetname, reportname) values ('gifts', ?, "
                                "'report\\名单.xlsx', 2, 'sheet1', '名单')"),
                 {Title}));
    QVERIFY(exec(QStringLiteral("insert into usys_xlstab1 (Tableid, Field, col) values "
                                "(1, 'code', 1), (1, 'price', 2)")));
    SetPrintRangeHook([](TfrmPrint &d) {
        d.CheckBox1->setChecked(false);   // shown, not printed at once
        return int(QDialog::Accepted);
    });
    const QString folder = m_env->path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    int asked = 0;
    // Counts how often the save dialog would have been shown, and answers with a name without a
    // suffix; the export adds ".csv" to it, as the file read at the end shows.
    SetSaveEntryHook([&](const QString &, const QString &, int *entry) -> QString {
        ++asked;
        *entry = 4;   // CSV
        return folder + QStringLiteral("/rows");
    });
    InstallGridWindow();   // the template menus among the window's features
    TfrmDBGrid *w = open();
    QVERIFY(w);
    // value(0) gives null for an empty menu, so a template that was not listed fails in the check
    // below instead of crashing.
    QAction *word = w->findChild<QMenu *>(QStringLiteral("mnuDataToDoc"))->actions().value(0);
    QAction *excel = w->findChild<QMenu *>(QStringLiteral("mnuDataToxls"))->actions().value(0);
    QVERIFY(word && excel);
    for (const char *name : {"printview", "mnuPreview", "mnuGridPrint", "PrintSet", "N26", "N7"})
        QVERIFY2(w->item(QLatin1String(name))->isEnabled() == print, name);
    // The print button is hidden and not greyed, so its visibility is compared.
    QCOMPARE(w->item(QStringLiteral("btnPrint"))->isVisible(), print);
    // Off in both cases: the Word templates need both rights, and each case lacks one.
    QVERIFY(!w->item(QStringLiteral("mnuDataToDoc"))->isEnabled());
    for (const char *name : {"mnuExport", "DataExport", "N44", "mnuDataToxls"})
        QVERIFY2(w->item(QLatin1String(name))->isEnabled() == exporting, name);

    MsgRecorder &msgs = m_env->msgs();
    // The message names the missing right. For the Word template this holds as well: it gives the
    // print refusal in one case and the export refusal in the other.
    const QString refusal = print ? QStringLiteral("您没有导出的权限，不能导出数据!")
                                  : QStringLiteral("您没有打印的权限，不能打印!");
    {
        // A preview or print dialog would be a stray window here.
        ModalScript none(2000);
        QList<QAction *> refused;
        for (const char *name : {"printview", "mnuPreview", "mnuGridPrint", "btnPrint"}) {
            if (!print)
                refused << w->item(QLatin1String(name));
        }
        for (const char *name : {"mnuExport", "DataExport", "N44"}) {
            if (!exporting)
                refused << w->item(QLatin1String(name));
        }
        // The Word template is refused in both cases, the Excel one only without the export right.
        refused << word;
        if (!exporting)
            refused << excel;
        for (QAction *a : std::as_const(refused)) {
            msgs.expect(refusal);
            // A disabled action would swallow the trigger, so it is switched on by force. What is
            // tested is the command's own check, not the state of its item.
            a->setEnabled(true);
            a->setVisible(true);
            a->trigger();
            QVERIFY2(msgs.pending().isEmpty(), qPrintable(a->objectName() + a->text()));
        }
        if (!print) {
            msgs.expect(refusal);
            // The print call of the window's interface has no item, so it is tried separately.
            static_cast<GridWindowApi *>(w)->printGrid();
        }
        QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QVERIFY2(none.failures().isEmpty(), qPrintable(none.failures().join(u'\n')));
    }
    // Nothing got as far as asking for a file name, opening a document or writing a file; the
    // refusals came first.
    QCOMPARE(asked, 0);
    QVERIFY(m_env->openedDocuments().isEmpty());
    QVERIFY(QDir(folder).isEmpty());
    QVERIFY(!QFile::exists(m_env->path(QStringLiteral("temp.txt"))));

    if (print) {
        const QString pdf = m_env->path(QStringLiteral("grid.pdf"));
        ModalScript script;
        // The preview is modal and trigger() returns only when it is closed, so the script prints
        // it to a file from inside and then rejects it.
        script.on<QPrintPreviewDialog>("print the preview to a file", [&](QPrintPreviewDialog *d) {
            QVERIFY(printPreviewToPdf(d, pdf));
            d->reject();
        });
        w->item(QStringLiteral("printview"))->trigger();
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("音乐盒")), qPrintable(text));
        // Both the heading "price" and the value 35 of G1 must be gone. 音乐盒, the name in the same
        // row, shows that the row itself was printed.
        QVERIFY2(!text.contains(QStringLiteral("price")) && !text.contains(QStringLiteral("35")),
                 qPrintable(text));
    } else {
        // The export offers to open its file; No keeps the list of opened documents empty for the
        // count after the Excel template.
        msgs.expect(QStringLiteral("文件已生成!打开吗？"), Msg::No);
        w->item(QStringLiteral("DataExport"))->trigger();
        QFile csv(folder + QStringLiteral("/rows.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray rows = csv.readAll();
        QVERIFY2(rows.contains("G4") && !rows.contains("price") && !rows.contains("35"),
                 rows.constData());
        // Two records, G1 and G4: the template output keeps to the department like the window.
        msgs.expect(QStringLiteral("共输出数据2条。"));
        excel->trigger();
        QCOMPARE(m_env->openedDocuments().size(), 1);
        const QByteArray sheet = TemplateFixtures::part(
            m_env->openedDocuments().at(0), QStringLiteral("xl/worksheets/sheet1.xml"));
        // The value is searched as the content of an XML element, because a bare 35 may also occur
        // in sizes or other attributes of the sheet.
        QVERIFY2(sheet.contains("G4") && !sheet.contains(">35<"), sheet.constData());
    }
    QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
}

// Supplies main() with the application object that the widgets need and runs the private slots as
// tests. The moc file is included below because the class with Q_OBJECT is declared in this source
// and not in a header.
QTEST_MAIN(TestGridRights)
#include "tst_gridrights.moc"
