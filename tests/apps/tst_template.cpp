/*
 * Drives the template definition window and the data form's template menus against a fresh
 * library, and checks the outcome in the database, in the recorded messages and in the documents
 * opened. Templates are kept in usys_dotab for Word and usys_xlstab for Excel, and their field
 * rows in usys_dotab1 and usys_xlstab1, tied by Tableid. Tests set global state such as the
 * current user, level, application and table before they build a window. An expected message is
 * queued before the action that raises it, and an empty pending list afterwards shows that it
 * came. Kind 0 stands for Word and kind 1 for Excel throughout.
 */
#include "support/AppFixture.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include "apps/AppsInstall.h"
#include "apps/CreateFormNew.h"
#include "apps/Template.h"
#include "support/TemplateFixtures.h"
#include "support/UserFixture.h"
#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/UserAdmin.h"
#include "grid/FileChoice.h"
#include "grid/PrintRangeSet.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QMenu>
#include <QSqlQuery>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Searches all levels below the widget. The result is null when the name is absent or belongs to
// another class, and callers use it unchecked, so a renamed widget crashes the test instead of
// failing it.
template <class T>
T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QLatin1String(name));
}

// value(0) gives a null pointer when no item has exactly this text, where first() would be
// undefined on an empty list. Of several matches the first one is taken.
QTreeWidgetItem *node(TfrmTemplate &f, const QString &text)
{
    const auto found =
        child<QTreeWidget>(&f, "TreeView1")->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

// Takes the first column of every row as text, in the order the query returns them. A NULL turns
// into an empty string, so queries that join columns with || need coalesce for a column that may
// be NULL. It reads through the shared connection.
QStringList column(const QString &sql)
{
    QStringList out;
    QSqlQuery q = Db::run(Db::shared(), sql);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

// Every test gets its own environment from init(), so rows, messages and opened documents counted
// in one test do not include those of another.
class TestTemplate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void ownerWithoutApplications();
    void treeAndList();
    void addTemplates();
    void clickAndName();
    void defaultFieldRows_data();
    void defaultFieldRows();
    void defaultRowsOnlyWhatTheOutputFills_data();
    void defaultRowsOnlyWhatTheOutputFills();
    void chooseFile();
    void missingTables();
    void screenshots();
    void dataFormMenus();
    void dataFormTemplatesFollowTheRights_data();
    void dataFormTemplatesFollowTheRights();

private:
    std::unique_ptr<TestEnv> m_env;
};

void TestTemplate::init()
{
    m_env = std::make_unique<TestEnv>();
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    // Template names are stored relative to the program folder, so that folder has to be the
    // environment's home for the paths in chooseFile() to come out short.
    AppDir = m_env->home();
    CurUserName = QStringLiteral("张三");
    CurUserLevel = 0;
    QVERIFY(AppFixture::makeApp(QStringLiteral("客户"), QStringLiteral("people"),
                                {{"id", "identity"}, {"姓名", "text:20"}, {"电话", "text:20"},
                                 {"生日", "date"}}));
    // The apostrophe in the title would break any SQL text that pasted it in unquoted;
    // treeAndList() filters by this title.
    QVERIFY(AppFixture::makeApp(QStringLiteral("O'Neil 的表"), QStringLiteral("other"),
                                {{"id", "identity"}, {"名称", "text:20"}}));
    // Both applications belong to 李四 while the current user is 张三. At level 0 he sees them all the
    // same; at level 1 ownership decides, which the tests on rights build on.
    QVERIFY(exec(QStringLiteral("update usys_system set Owner='李四'")));
}

void TestTemplate::cleanup()
{
    // The hook is global and chooseFile() installs a lambda that refers to its local variables.
    // Clearing it here also covers a test that left early through a failed check.
    SetOpenFileHook({});
    m_env.reset();
}

// A level-1 user who owns no application sees neither applications nor templates.
void TestTemplate::ownerWithoutApplications()
{
    // With a template in the table, the counts of 0 below come from the missing ownership and not
    // from an empty table.
    QVERIFY(exec(QStringLiteral("insert into usys_dotab (TableName, AppName, DotName) "
                                "values ('people', '客户', 'a.docx')")));
    CurUserLevel = 1;
    TfrmTemplate f;
    QCOMPARE(child<QTreeWidget>(&f, "TreeView1")->topLevelItem(0)->childCount(), 0);
    QCOMPARE(f.templates()->recordCount(), 0);
    // Choosing the node for all templates must not lift the restriction to the user's own
    // applications.
    f.TreeView1DblClick(node(f, QStringLiteral("全部模板")));
    QCOMPARE(f.templates()->recordCount(), 0);
    QVERIFY(!child<QPushButton>(&f, "btnAdd")->isEnabled());
}

// The tree lists the applications; a double click shows that application's templates (an
// apostrophe in the title too) and enables the buttons; "全部模板" shows all again.
void TestTemplate::treeAndList()
{
    // The third row names an application, 别人, that has no catalogue row. Level 0 counts it among
    // all the templates (3); the level-1 owner does not get it (2). In SQL the doubled apostrophe
    // stands for a single one.
    QVERIFY(exec(QStringLiteral("insert into usys_dotab (TableName, AppName, DotName) values "
                                "('people', '客户', 'a.docx'), ('other', 'O''Neil 的表', "
                                "'b.docx'), ('x', '别人', 'c.docx')")));
    TfrmTemplate f;
    // Titles come from the catalogue, not from the template rows: there are two, although three
    // application names occur in usys_dotab.
    QCOMPARE(f.appTitles().size(), 2);
    QCOMPARE(f.templates()->recordCount(), 3);
    f.TreeView1DblClick(node(f, QStringLiteral("O'Neil 的表")));
    QCOMPARE(f.templates()->recordCount(), 1);
    QCOMPARE(f.templates()->fieldByName(QStringLiteral("DotName"))->asString(),
             QStringLiteral("b.docx"));
    QCOMPARE(child<QLabel>(&f, "lblHeader")->text(), QStringLiteral("O'Neil 的表"));
    QVERIFY(child<QPushButton>(&f, "btnProper")->isEnabled());
    f.TreeView1DblClick(node(f, QStringLiteral("全部模板")));
    QCOMPARE(f.templates()->recordCount(), 3);
    QVERIFY(child<QPushButton>(&f, "btnProper")->isEnabled());

    // A level-1 owner sees his own applications' templates.
    CurUserLevel = 1;
    // User and level change before a second window is built; the first window is not expected to
    // follow the change.
    CurUserName = QStringLiteral("李四");
    TfrmTemplate own;
    QCOMPARE(own.appTitles().size(), 2);
    QCOMPARE(own.templates()->recordCount(), 2);
}

void TestTemplate::addTemplates()
{
    TfrmTemplate f;
    // Nothing is chosen in the tree yet, so adding has no application to attach a template to. The
    // message must come and no row may be written.
    m_env->msgs().expect(QStringLiteral("请选择窗体名称！"));
    f.btnAddClick();
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(f.templates()->recordCount(), 0);

    f.TreeView1DblClick(node(f, QStringLiteral("客户")));
    f.btnAddClick();
    // Exactly one row, so the refused click before the choice left nothing behind. The table name
    // was filled in from the chosen application.
    QCOMPARE(column(QStringLiteral("select TableName || '|' || AppName from usys_dotab")),
             QStringList{QStringLiteral("people|客户")});

    f.PageControl2Change(TfrmTemplate::Excel);
    QCOMPARE(f.windowTitle(), QStringLiteral("模板定义--EXCEL模板"));
    // The window is never shown here, so isVisible() would be false for every child. isHidden()
    // tells whether the group itself was hidden explicitly.
    QVERIFY(!child<QGroupBox>(&f, "grpExcel")->isHidden());
    QCOMPARE(f.templates()->recordCount(), 0);   // the application's filter stays
    f.btnAddClick();
    // The report name starts empty: its box shows the hint, which is no value.
    QCOMPARE(column(QStringLiteral("select Firstrow || '|' || sheetname || '|' "
                                   "|| coalesce(reportname, '') || '|' || AppName "
                                   "from usys_xlstab")),
             QStringList{QStringLiteral("2|sheet1||客户")});
    auto *report = child<QLineEdit>(&f, "edtReport");
    // The hint lives in the placeholder, so text() stays empty and the hint can't be saved as a
    // name.
    QVERIFY(report->text().isEmpty());
    QCOMPARE(report->placeholderText(), QStringLiteral("[输入报表名称]"));

    // The same click is answered both ways: No must leave the row, Yes must remove it.
    m_env->msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::No);
    f.btnDeleteClick();
    QCOMPARE(f.templates()->recordCount(), 1);
    m_env->msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::Yes);
    f.btnDeleteClick();
    QCOMPARE(f.templates()->recordCount(), 0);
    QVERIFY(m_env->msgs().pending().isEmpty());
}

// As a user goes: one click on an application chooses it; the new Excel template's name is
// typed into its box and kept when the window closes; emptying it again is refused with a
// word and the name stays.
void TestTemplate::clickAndName()
{
    // The name is read from the database and not from the box, so the comparisons show what was
    // really stored.
    const QString nameSql = QStringLiteral("select coalesce(reportname, '') from usys_xlstab");
    {
        // The inner block destroys the first window, so the second one has to load the name from
        // the database.
        TfrmTemplate f;
        f.resize(1000, 600);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        auto *tree = child<QTreeWidget>(&f, "TreeView1");
        // An item view takes its mouse events on the viewport, and visualItemRect() is given in
        // viewport coordinates. Sending the click to the tree itself would miss the item.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(node(f, QStringLiteral("客户"))).center());
        QCOMPARE(child<QLabel>(&f, "lblHeader")->text(), QStringLiteral("客户"));
        // A single click must enable all four buttons. The name passed as the message tells which
        // one failed.
        for (const char *name : {"btnAdd", "btnDelete", "btnChoose", "btnProper"})
            QVERIFY2(child<QPushButton>(&f, name)->isEnabled(), name);
        auto *kinds = child<QTabBar>(&f, "PageControl2");
        QTest::mouseClick(kinds, Qt::LeftButton, {}, kinds->tabRect(1).center());
        QCOMPARE(f.kind(), TfrmTemplate::Excel);
        QTest::mouseClick(child<QPushButton>(&f, "btnAdd"), Qt::LeftButton);
        auto *report = child<QLineEdit>(&f, "edtReport");
        // Adding an Excel template puts the cursor in the name box, so the user can type at once.
        QCOMPARE(QApplication::focusWidget(), report);
        // These characters have no key code of their own, so each is sent as an unknown key that
        // carries its text, which the line edit inserts.
        for (const QChar c : QStringLiteral("客户名单"))
            QTest::sendKeyEvent(QTest::Click, report, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        // No other step saves the typed name: closing the window has to write it, and the query
        // after the block checks that.
        QTest::mouseClick(child<QPushButton>(&f, "btnClose"), Qt::LeftButton);
    }
    QCOMPARE(column(nameSql), QStringList{QStringLiteral("客户名单")});

    TfrmTemplate f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.PageControl2Change(TfrmTemplate::Excel);
    f.TreeView1DblClick(node(f, QStringLiteral("客户")));
    auto *report = child<QLineEdit>(&f, "edtReport");
    QCOMPARE(report->text(), QStringLiteral("客户名单"));
    report->setFocus();
    report->selectAll();
    QTest::keyClick(report, Qt::Key_Backspace);
    // The emptied box is refused as soon as the user tries to go on to the fields: the message
    // comes, the field page stays hidden and the stored name is untouched.
    m_env->msgs().expect(QStringLiteral("报表名称不能为空"));
    QTest::mouseClick(child<QPushButton>(&f, "btnProper"), Qt::LeftButton);
    QVERIFY(m_env->msgs().pending().isEmpty());
    QVERIFY(!child<QTabWidget>(&f, "PageControl1")->isTabVisible(1));
    QCOMPARE(column(nameSql), QStringList{QStringLiteral("客户名单")});
    // Closing with the box still empty gives the message once more, but the window does close. The
    // old name survives, so the empty text was dropped and not written.
    m_env->msgs().expect(QStringLiteral("报表名称不能为空"));
    QTest::mouseClick(child<QPushButton>(&f, "btnClose"), Qt::LeftButton);
    QVERIFY(m_env->msgs().pending().isEmpty());
    QVERIFY(!f.isVisible());
    QCOMPARE(column(nameSql), QStringList{QStringLiteral("客户名单")});
}

// Each expected row reads field|target, the target being the bookmark for Word and the column
// number for Excel. The numbered key id is in none of them.
void TestTemplate::defaultFieldRows_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("firstFields");
    QTest::addColumn<QStringList>("rows");
    // A null field list means that no catalogue row is inserted at all, which leads to rows for
    // the table's columns.
    QTest::newRow("word, every column") << 0 << QString()
                                        << QStringList{"姓名|姓名", "电话|电话", "生日|生日"};
    // The list names 生日 before 姓名 and has a blank after the comma, yet the rows come out as 姓名,
    // 生日. The list selects the fields; the table's column order decides their sequence.
    QTest::newRow("word, the field list") << 0 << QStringLiteral("生日, 姓名")
                                          << QStringList{"姓名|姓名", "生日|生日"};
    QTest::newRow("excel, every column") << 1 << QString()
                                         << QStringList{"姓名|1", "电话|2", "生日|3"};
    // Column numbers count the rows written and not the table's columns: 电话 alone gets 1, although
    // it gets 2 when every column is taken.
    QTest::newRow("excel, the field list") << 1 << QStringLiteral("电话")
                                           << QStringList{"电话|1"};
}

// 属性定义: default rows from the field list of the catalogue row titled like the table;
// existing rows are kept; an empty table name does nothing.
void TestTemplate::defaultFieldRows()
{
    QFETCH(int, kind);
    QFETCH(QString, firstFields);
    QFETCH(QStringList, rows);
    // isNull() separates "no catalogue row" from an empty list, which isEmpty() could not do.
    if (!firstFields.isNull())
        QVERIFY(exec(QStringLiteral("insert into usys_system (AppTitle, Flag, FirstFieldList) "
                                    "values ('people', '9', ?)"),
                     {firstFields}));
    TfrmTemplate f;
    f.PageControl2Change(kind);
    f.TreeView1DblClick(node(f, QStringLiteral("客户")));
    f.btnAddClick();
    f.btnProperClick();
    // Both kinds run through the same steps. Only the rule table and its second column differ, so
    // the SQL is put together from these two names.
    const QString rules = kind == 0 ? QStringLiteral("usys_dotab1") : QStringLiteral("usys_xlstab1");
    const QString second = kind == 0 ? QStringLiteral("BookMark") : QStringLiteral("col");
    const QString sql = QStringLiteral("select Field || '|' || ") + second
                        + QStringLiteral(" from ") + rules + QStringLiteral(" order by rowid");
    // Ordering by SQLite's rowid gives the order of insertion, so the comparison covers the
    // sequence of the rows as well as their content.
    QCOMPARE(column(sql), rows);
    QVERIFY(child<QTabWidget>(&f, "PageControl1")->isTabVisible(1));
    QCOMPARE(child<QTabWidget>(&f, "PageControl1")->currentIndex(), 1);
    QCOMPARE(f.fieldRows()->recordCount(), rows.size());

    // Again: the rows as they are.
    QVERIFY(exec(QStringLiteral("update ") + rules + QStringLiteral(" set Field='改过'")));
    // Going back hides the field page, and opening it again must find the changed rows. Had the
    // defaults been written again, the distinct query below would return more than 改过.
    f.btnReturnClick();
    QVERIFY(!child<QTabWidget>(&f, "PageControl1")->isTabVisible(1));
    f.btnProperClick();
    QCOMPARE(column(QStringLiteral("select distinct Field from ") + rules),
             QStringList{QStringLiteral("改过")});

    // A field row posted through the grid belongs to the template shown.
    f.fieldRows()->append();
    f.fieldRows()->fieldByName(QStringLiteral("Field"))->setValue(QStringLiteral("新"));
    QVERIFY(f.fieldRows()->post());
    // The test sets only Field. The Tableid found in the new row was therefore supplied by the
    // window, from the template that is current in the list.
    QCOMPARE(scalar(QStringLiteral("select Tableid from ") + rules
                    + QStringLiteral(" where Field='新'")).toInt(),
             f.templates()->fieldByName(QStringLiteral("Tableid"))->asInteger());
    // The question is asked by the data set's own delete, so it also guards a deletion that starts
    // in the grid. Answering No makes deleteRecord() return false.
    m_env->msgs().expect(QStringLiteral("确定要删除这条模板属性吗?"), Msg::No);
    QVERIFY(!f.fieldRows()->deleteRecord());
    QVERIFY(m_env->msgs().pending().isEmpty());

    // An application without a table: its template gets no rows.
    QVERIFY(exec(QStringLiteral("update ") + (kind == 0 ? QStringLiteral("usys_dotab")
                                                        : QStringLiteral("usys_xlstab"))
                 + QStringLiteral(" set TableName=''")));
    QVERIFY(exec(QStringLiteral("delete from ") + rules));
    f.btnReturnClick();
    // The update above went straight to the database, past the window's data set, so the kind is
    // chosen again before the field page is asked for.
    f.PageControl2Change(kind);
    f.btnProperClick();
    // Neither default rows nor the page itself may appear: without a table name there are no
    // columns to offer.
    QCOMPARE(scalar(QStringLiteral("select count(*) from ") + rules).toInt(), 0);
    QVERIFY(!child<QTabWidget>(&f, "PageControl1")->isTabVisible(1));
}

void TestTemplate::defaultRowsOnlyWhatTheOutputFills_data()
{
    QTest::addColumn<QString>("db");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("rows");
    // Word keeps 姓名, 照片 and 备注; Excel loses the picture as well. 备注 then takes column 2, since
    // skipped fields leave no gap in the numbering.
    for (const char *db : {"sqlite", "postgres"}) {
        QTest::addRow("%s, word", db) << QString::fromLatin1(db) << 0
                                      << QStringList{"姓名|姓名", "照片|照片", "备注|备注"};
        QTest::addRow("%s, excel", db) << QString::fromLatin1(db) << 1
                                       << QStringList{"姓名|1", "备注|2"};
    }
}

// 属性定义 offers only what the output fills: never the key the library numbers nor an
// attachment's extension (".txt" in the workbook), and for a workbook no picture or file; a
// Word bookmark takes the picture but not the attached file.
void TestTemplate::defaultRowsOnlyWhatTheOutputFills()
{
    QFETCH(QString, db);
    QFETCH(int, kind);
    QFETCH(QStringList, rows);
    // Replaces the SQLite library opened by init() with a fresh one of the kind under test, so the
    // application has to be made here again.
    TIQ_OPEN_FRESH(*m_env, db);
    // 照片 and 附件 are both blobs. What sets them apart is the companion column 附件kzm, which marks 附件
    // as an attached file with an extension and leaves 照片 a picture.
    QVERIFY(AppFixture::makeApp(QStringLiteral("档案"), QStringLiteral("files"),
                                {{"ID", "identity"}, {"姓名", "text:20"}, {"照片", "blob"},
                                 {"附件", "blob"}, {"附件kzm", "text:10"}, {"备注", "memo"}}));
    TfrmTemplate f;
    f.PageControl2Change(kind);
    f.TreeView1DblClick(node(f, QStringLiteral("档案")));
    f.btnAddClick();
    f.btnProperClick();
    const QString rules =
        kind == 0 ? QStringLiteral("usys_dotab1") : QStringLiteral("usys_xlstab1");
    const QString second = kind == 0 ? QStringLiteral("BookMark")
                                     : QStringLiteral("cast(col as varchar(10))");
    // False sorts before true, so 备注 comes last and 照片 just before it: 姓名 is (false, false), 照片
    // (false, true), 备注 (true, false). This gives a fixed order on both databases, without the
    // rowid that PostgreSQL lacks.
    QCOMPARE(column(QStringLiteral("select Field || '|' || ") + second + QStringLiteral(" from ")
                    + rules + QStringLiteral(" order by Field = '备注', Field = '照片'")),
             rows);
    QCOMPARE(f.fieldRows()->recordCount(), rows.size());
}

// A file below the program folder is stored relative to it with "\"; elsewhere in full.
void TestTemplate::chooseFile()
{
    // Checks the conversion by itself first: below the home folder the prefix goes and the slash
    // becomes a backslash.
    QCOMPARE(StoredTemplateName(m_env->path(QStringLiteral("report/合同.docx"))),
             QStringLiteral("report\\合同.docx"));
    QCOMPARE(StoredTemplateName(QStringLiteral("/srv/模板/合同.docx")),
             QStringLiteral("/srv/模板/合同.docx"));
    // A folder whose name only begins like the program folder is elsewhere.
    const QString beside = m_env->home().chopped(1) + QStringLiteral("x/a.docx");
    // chopped(1) takes off the last character of the home path. If that is the closing slash,
    // /p/app/ becomes /p/appx/a.docx, which a plain comparison of prefixes without the separator
    // would wrongly shorten.
    QCOMPARE(StoredTemplateName(beside), beside);

    TfrmTemplate f;
    f.TreeView1DblClick(node(f, QStringLiteral("客户")));
    f.btnAddClick();
    QString offered;
    // Takes the place of the file dialog: it notes the filter that was offered and answers with a
    // file below the home folder.
    SetOpenFileHook([&](const QString &, const QString &filter) {
        offered = filter;
        return m_env->path(QStringLiteral("report/合同.docx"));
    });
    f.btnChooseClick();
    QCOMPARE(offered, QStringLiteral("Word文档(*.docx)|*.docx"));
    // The choice is already in the database when the click handler returns; no separate save is
    // needed.
    QCOMPARE(scalar(QStringLiteral("select DotName from usys_dotab")).toString(),
             QStringLiteral("report\\合同.docx"));

    // Opening works from the stored relative name. It must be turned back into the full path with
    // forward slashes, or the opened document would not match.
    m_env->msgs().expect(QStringLiteral("确认打开当前选择的模板文件吗？"), Msg::Yes);
    f.DBGrid1DblClick();
    QCOMPARE(m_env->openedDocuments(), QStringList{m_env->path(QStringLiteral("report/合同.docx"))});
}

// Without the Word tables: the question; Yes makes them, No leaves the window empty.
void TestTemplate::missingTables()
{
    // Both Word tables go, while the Excel tables stay.
    QVERIFY(exec(QStringLiteral("drop table usys_dotab")));
    QVERIFY(exec(QStringLiteral("drop table usys_dotab1")));
    // The question comes from the window's constructor, so its answer has to be queued before the
    // window exists.
    m_env->msgs().expect(QStringLiteral("你使用的可能是升级版"), Msg::No);
    {
        // After No the tree has no top node at all, unlike the case of a user without
        // applications, who still gets the root node.
        TfrmTemplate f;
        QCOMPARE(child<QTreeWidget>(&f, "TreeView1")->topLevelItemCount(), 0);
        QVERIFY(f.appTitles().isEmpty());
    }
    m_env->msgs().expect(QStringLiteral("你使用的可能是升级版"), Msg::Yes);
    TfrmTemplate f;
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(f.appTitles().size(), 2);
    // Drivers may report table names in another case, so the search ignores it. Finding the field
    // table shows that Yes did not stop at the template table.
    QVERIFY(Db::sharedDb().tables().contains(QStringLiteral("usys_dotab1"),
                                                       Qt::CaseInsensitive));
}

void TestTemplate::screenshots()
{
    // The doubled backslash is C++ escaping; a single one reaches the database, the form in which
    // chosen files are stored.
    QVERIFY(exec(QStringLiteral("insert into usys_dotab (TableName, AppName, DotName) "
                                "values ('people', '客户', 'report\\合同.docx')")));
    QVERIFY(exec(QStringLiteral("insert into usys_xlstab (TableName, AppName, xlsFileName, "
                                "Firstrow, sheetname, reportname) values ('people', '客户', "
                                "'report\\名单.xlsx', 2, 'sheet1', '客户名单')")));
    TfrmTemplate f;
    f.resize(1100, 650);
    f.show();
    f.TreeView1DblClick(node(f, QStringLiteral("客户")));
    for (int kind : {0, 1}) {
        // Switching through the tab bar itself also tests its connection to the window; kind()
        // must follow the tab.
        child<QTabBar>(&f, "PageControl2")->setCurrentIndex(kind);
        QCOMPARE(f.kind(), kind);
        const QString name = kind == 0 ? QStringLiteral("word") : QStringLiteral("excel");
        f.grab().save(screenshotPath(QStringLiteral("template_") + name + QStringLiteral("_list.png")));
        f.btnProperClick();
        // No field rows were inserted for these templates, so what the page shows are the defaults
        // created by opening it.
        QVERIFY(f.fieldRows()->recordCount() > 0);
        f.grab().save(screenshotPath(QStringLiteral("template_") + name
                                     + QStringLiteral("_fields.png")));
        f.btnReturnClick();
    }
    AppServices::setTemplateDefinition({});
}

// The data form lists the templates under its print button; a missing Word file stops it;
// the Excel entry fills the workbook from the form's records.
void TestTemplate::dataFormMenus()
{
    // init() does not install the applications' services, so the tests that open a data form do it
    // themselves.
    InstallApps();
    QVERIFY(exec(QStringLiteral("insert into people (姓名, 电话) values ('张三', '123'), "
                                "('李四', '456')")));
    // The file 无.docx is never created, which makes this the template whose file is missing.
    QVERIFY(exec(QStringLiteral("insert into usys_dotab (TableName, AppName, DotName) "
                                "values ('people', '客户', 'report\\无.docx')")));
    QDir().mkpath(m_env->path(QStringLiteral("report")));
    // The fixture returns a text that is empty on success. Comparing it with an empty string
    // prints the reason if the workbook could not be made.
    QCOMPARE(TemplateFixtures::makeXlsx(m_env->path(QStringLiteral("report/名单.xlsx"))),
             QString());
    QVERIFY(exec(QStringLiteral("insert into usys_xlstab (TableName, AppName, xlsFileName, "
                                "Firstrow, sheetname, reportname) values ('people', '客户', "
                                "'report\\名单.xlsx', 2, 'sheet1', '客户名单')")));
    // Tableid 1 is the key of the first template in a fresh table. Two fields share column 1: 序号
    // is no column of people but the running number, so the first record gives "1 张三".
    QVERIFY(exec(QStringLiteral("insert into usys_xlstab1 (Tableid, Field, col) "
                                "values (1, '序号,姓名', 1), (1, '电话', 2)")));
    CurAppTitle = QStringLiteral("客户");
    CurDataFormTable = QStringLiteral("people");
    // The form is built after the current application and table are set, and it is opened under
    // the same title.
    TfrmMdiChildNew form(QStringLiteral("edit"));
    QVERIFY(form.OpenForm(CurAppTitle, nullptr, QString()));
    QMenu *doc = form.findChild<QMenu *>(QStringLiteral("mnuDataToDoc"));
    QMenu *xls = form.findChild<QMenu *>(QStringLiteral("mnuDataToxls"));
    QVERIFY(doc && xls);
    // A Word entry shows the stored file name, an Excel entry the report name.
    QCOMPARE(doc->actions().at(0)->text(), QStringLiteral("模板1:report\\无.docx"));
    QCOMPARE(xls->actions().at(0)->text(), QStringLiteral("报表1:客户名单"));

    // The missing file must produce the message and stop there, with no document opened.
    m_env->msgs().expect(QStringLiteral("没有发现！"));
    doc->actions().at(0)->trigger();
    QVERIFY(m_env->openedDocuments().isEmpty());

    // Both people are in the form's records, hence a count of 2.
    m_env->msgs().expect(QStringLiteral("共输出数据2条。"));
    xls->actions().at(0)->trigger();
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(m_env->openedDocuments().size(), 1);
    // The sheet is read from inside the workbook that was opened, so this checks the filled copy
    // the user would see.
    const QByteArray sheet = TemplateFixtures::part(m_env->openedDocuments().at(0),
                                                    QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(sheet.contains("1 张三"));
    QVERIFY(sheet.contains("2 李四"));

    // The tool button offers the same templates as 打印 → Excel模板 and fills them alike;
    // the Word exchange button does nothing.
    QAction *excel = form.findChild<QAction *>(QStringLiteral("btnExcelOut"));
    QAction *word = form.findChild<QAction *>(QStringLiteral("btnWordExchange"));
    QVERIFY(excel && word);
    QCOMPARE(excel->toolTip(), QStringLiteral("输出数据到Excel模板"));
    QCOMPARE(word->toolTip(), QStringLiteral("Word模板交换数据"));
    form.show();
    excel->trigger();
    word->trigger();
    // The two messages are those of the missing file and the finished export above. Neither tool
    // button has added one.
    QCOMPARE(m_env->msgs().messages().size(), 2);
    auto *own = form.findChild<QMenu *>(QStringLiteral("PopupMenuExcel"));
    QVERIFY(own);
    // trigger() has returned while the menu is still open, so the button shows it without waiting
    // for a choice. That lets the test inspect the menu and hide it again.
    QVERIFY(own->isVisible());
    QCOMPARE(own->actions().size(), 1);
    QCOMPARE(own->actions().at(0)->text(), QStringLiteral("报表1:客户名单"));
    own->hide();
    m_env->msgs().expect(QStringLiteral("共输出数据2条。"));
    own->actions().at(0)->trigger();
    QVERIFY(m_env->msgs().pending().isEmpty());
    // One workbook came from the print menu and one from the tool button, and the second is filled
    // in the same way.
    QCOMPARE(m_env->openedDocuments().size(), 2);
    QVERIFY(TemplateFixtures::part(m_env->openedDocuments().at(1),
                                   QStringLiteral("xl/worksheets/sheet1.xml"))
                .contains("2 李四"));

    // An application without an Excel template is told where they are defined.
    CurAppTitle = QStringLiteral("O'Neil 的表");
    CurDataFormTable = QStringLiteral("other");
    // A second form on the other application, which has no row in usys_xlstab. The button then
    // answers with the message instead of a menu.
    TfrmMdiChildNew bare(QStringLiteral("edit"));
    QVERIFY(bare.OpenForm(CurAppTitle, nullptr, QString()));
    m_env->msgs().expect(QStringLiteral("Excel模板没定义。定义方法：\n"
                                        "选择菜单：系统->模板定义:Excel模板"));
    bare.findChild<QAction *>(QStringLiteral("btnExcelOut"))->trigger();
    QVERIFY(m_env->msgs().pending().isEmpty());
}

void TestTemplate::dataFormTemplatesFollowTheRights_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("exporting");
    for (const char *kind : {"sqlite", "postgres"}) {
        // Comparing with a QByteArray compares the characters; comparing two char pointers would
        // compare addresses.
        const char *where = kind == QByteArray("sqlite") ? "library" : "server";
        // The name of each row tells which right is missing. Both rights missing at once is not
        // among the cases.
        QTest::addRow("%s, print 0", where) << QString::fromLatin1(kind) << false << true;
        QTest::addRow("%s, export 0", where) << QString::fromLatin1(kind) << true << false;
        QTest::addRow("%s, both", where) << QString::fromLatin1(kind) << true << true;
    }
}

// A level-3 user's data form: 打印 › Excel模板 asks the export right; 文件套打 prints documents
// that are files he keeps, it asks the print and the export right. Without them the entry is
// greyed, and chosen all the same it says why and writes no workbook or document. What he may
// output leaves out 电话, which he may not read.
void TestTemplate::dataFormTemplatesFollowTheRights()
{
    QFETCH(QString, kind);
    QFETCH(bool, print);
    QFETCH(bool, exporting);
    // The fresh library does not hold what init() made, so application, people and templates are
    // set up again for either database.
    TIQ_OPEN_FRESH(*m_env, kind);
    InstallApps();
    QVERIFY(AppFixture::makeApp(QStringLiteral("客户"), QStringLiteral("people"),
                                {{"id", "identity"}, {"姓名", "text:20"}, {"电话", "text:20"},
                                 {"生日", "date"}}));
    // Both phone numbers begin with 555, so one search for these digits finds a leak from either
    // record.
    QVERIFY(exec(QStringLiteral("insert into people (姓名, 电话) values ('张三', '5551234')")));
    QVERIFY(exec(QStringLiteral("insert into people (姓名, 电话) values ('李四', '5554567')")));
    QDir().mkpath(m_env->path(QStringLiteral("report")));
    TemplateFixtures::makeDocx(m_env->path(QStringLiteral("report/合同.docx")));
    QCOMPARE(TemplateFixtures::makeXlsx(m_env->path(QStringLiteral("report/名单.xlsx"))),
             QString());
    QVERIFY(exec(QStringLiteral("insert into usys_dotab (TableName, AppName, DotName) "
                                "values ('people', '客户', 'report\\合同.docx')")));
    // The phone field is bound to a bookmark of its own, named 姓名. If the field right were
    // ignored, the number would have a place in the document and show up there.
    QVERIFY(exec(QStringLiteral("insert into usys_dotab1 (Tableid, Field, BookMark) values "
                                "(1, '姓名', '编号'), (1, '电话', '姓名')")));
    QVERIFY(exec(QStringLiteral("insert into usys_xlstab (TableName, AppName, xlsFileName, "
                                "Firstrow, sheetname, reportname) values ('people', '客户', "
                                "'report\\名单.xlsx', 2, 'sheet1', '客户名单')")));
    QVERIFY(exec(QStringLiteral("insert into usys_xlstab1 (Tableid, Field, col) "
                                "values (1, '序号,姓名', 1), (1, '电话', 2)")));
    // Lowered only after the setup has run at level 0; the rights that follow are stored for this
    // new user.
    CurUserLevel = 3;
    CurUserName = QStringLiteral("王五");
    // The first four rights are granted in every case. Only the last two, print and export, vary
    // with the data row.
    QVERIFY(UserFixture::addRights(CurUserName, CurAppID.toInt(),
                                   {true, true, true, true, print, exporting}));
    SaveFieldRights(CurUserName, CurAppID, {{QStringLiteral("电话"), false, false}});
    // Answers the range dialog in its place: the box is unticked and the dialog accepted, so the
    // test does not wait for a user.
    SetPrintRangeHook([](TfrmPrint &d) {
        d.CheckBox1->setChecked(false);
        return int(QDialog::Accepted);
    });
    // cleanup() does not clear this hook. The guard does, even when a failed check leaves the test
    // early.
    const auto reset = qScopeGuard([] { SetPrintRangeHook(nullptr); });
    CurAppTitle = QStringLiteral("客户");
    CurDataFormTable = QStringLiteral("people");
    // Rights and field rights are stored before the form is built, since the state of its menus is
    // checked right after opening.
    TfrmMdiChildNew form(QStringLiteral("edit"));
    QVERIFY(form.OpenForm(CurAppTitle, nullptr, QString()));
    QMenu *doc = form.findChild<QMenu *>(QStringLiteral("mnuDataToDoc"));
    QMenu *xls = form.findChild<QMenu *>(QStringLiteral("mnuDataToxls"));
    QVERIFY(doc && xls && !doc->actions().isEmpty() && !xls->actions().isEmpty());
    // Printing a document needs both rights, filling a workbook only the export right. With print
    // 0 the Excel entry therefore stays enabled.
    QCOMPARE(doc->menuAction()->isEnabled(), print && exporting);
    QCOMPARE(xls->menuAction()->isEnabled(), exporting);

    MsgRecorder &msgs = m_env->msgs();
    const QString kept = m_env->path(QStringLiteral("文档"));
    const QString noExport = QStringLiteral("您没有导出的权限，不能导出数据!");
    // trigger() does nothing on a disabled action, so only the submenu's own action is greyed. The
    // entry inside still runs and must refuse by itself.
    if (!print) {
        msgs.expect(QStringLiteral("您没有打印的权限，不能打印!"));
        doc->actions().at(0)->trigger();
    }
    if (!exporting) {
        msgs.expect(noExport);
        xls->actions().at(0)->trigger();
        // Here the print right is given, so the Word entry gets past that check and stops at the
        // export right.
        msgs.expect(noExport);
        doc->actions().at(0)->trigger();
    }
    // On failure the texts recorded so far are printed, which shows what was said in place of the
    // expected message.
    QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    QVERIFY(m_env->openedDocuments().isEmpty());
    // Refused output must leave no file either. A folder that does not exist also gives an empty
    // list, so it need not have been created.
    QVERIFY(QDir(kept).entryList(QDir::Files).isEmpty());

    if (exporting) {
        msgs.expect(QStringLiteral("数据到Excel模板文件导出完成，共输出数据2条。"));
        xls->actions().at(0)->trigger();
        QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QCOMPARE(m_env->openedDocuments().size(), 1);
        const QByteArray sheet = TemplateFixtures::part(
            m_env->openedDocuments().at(0), QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(sheet.contains("1 张三"));
        // Column 2 of the template is bound to the phone field, so the missing digits show that
        // the field right is applied while the workbook is filled.
        QVERIFY2(!sheet.contains("555"), sheet.constData());
    }
    if (print && exporting) {
        doc->actions().at(0)->trigger();
        // The workbook opened in the block above is the first document, so the Word document is
        // the second, at index 1.
        QCOMPARE(m_env->openedDocuments().size(), 2);
        const QString text =
            TemplateFixtures::docxParagraphs(m_env->openedDocuments().at(1)).join(u'|');
        // Checks both sides: the readable name has arrived, so the document was filled, and
        // neither phone number is in it.
        QVERIFY2(text.contains(QStringLiteral("张三")) && !text.contains(QStringLiteral("555")),
                 qPrintable(text));
    }
}

QTEST_MAIN(TestTemplate)
#include "tst_template.moc"
