// The data form's search tools: its class tree and grouping panel, the find and query panels,
// statistics, the detail grids' commands, the data-entry commands, input methods and printing.
#include "support/AppFixture.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include "apps/AppsInstall.h"
#include "apps/CreateFormNew.h"
#include "apps/DataFormHooks.h"
#include "apps/FormDetails.h"
#include "apps/FormSearch.h"
#include "apps/designer/Panelsizerok.h"
#include "core/AppServices.h"
#include "core/ClassTree.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "core/ProgramSettings.h"
#include "core/UserAdmin.h"
#include "grid/GridInstall.h"
#include "grid/GridQueryPanel.h"
#include "grid/GridSearch.h"
#include "grid/QueryFiledSet.h"
#include "grid/printset.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ImeEngines.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

// Opens the data form over a freshly built database, runs its search, grouping, detail, entry and
// print commands, and compares what the form's query, the tables and the ini file then hold.
// init() prepares the environment, the clock, the user globals and the gift table; a test then
// adjusts user level, rights or grouping, calls openForm(), and reaches the commands through
// tools() or action(). That order matters, because the form is built from these globals and
// settings. Dialogs are answered by DataFormHooks callbacks or a ModalScript, and message texts
// are announced with expect() before the command that raises them.
const QString Title = QStringLiteral("礼品");

// Builds a form over the named table, which is handed over through the global CurDataFormTable
// before the constructor runs. A form that will not open gives null, so a test checks the result
// before using it. With an opener the form starts on that set instead of its own query; declare
// the opener before the form, so that the form is destroyed first.
std::unique_ptr<TfrmMdiChildNew> openForm(const QString &table,
                                          const QString &mode = QStringLiteral("edit"),
                                          DataSet *opener = nullptr)
{
    CurDataFormTable = table;
    auto form = std::make_unique<TfrmMdiChildNew>(mode);
    if (!form->OpenForm(CurAppTitle, opener, QString()))
        return nullptr;
    form->resize(1000, 700);
    return form;
}

FormSearch *tools(TfrmMdiChildNew &form) { return FormSearch::of(form); }

// Looks the action up by object name, not by its caption. An unknown name gives null, so renaming
// an action in the form has to be followed here.
QAction *action(TfrmMdiChildNew &form, const char *name)
{
    return form.findChild<QAction *>(QLatin1String(name));
}

// The values of one column over the rows the set shows.
QStringList column(DataSet *ds, const QString &field)
{
    QStringList out;
    if (!ds || !ds->active())
        return out;
    // The walk moves the set's own cursor and leaves it at the end. A test that goes on to a
    // command on the current record has to position the set again first.
    ds->first();
    while (!ds->eof()) {
        out << ds->fieldByName(field)->asString();
        ds->next();
    }
    // Sorting makes the result independent of the order in which the database returns rows, so
    // expected lists are written in sorted order: {"2005-03-01 b", "a"}, whatever order the rows
    // were stored in.
    out.sort();
    return out;
}

// Finds a node at any depth by its plain caption. The prefix match only collects candidates, since
// a shown caption may carry a suffix; the comparison after stripping it must be exact. Searching
// "G1" would also collect "G10", which that comparison rejects. No match gives null.
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &caption)
{
    const auto found = tree->findItems(caption, Qt::MatchRecursive | Qt::MatchStartsWith);
    for (QTreeWidgetItem *it : found)
        if (StripCaptionSuffix(it->text(0)) == caption)
            return it;
    return nullptr;
}

// Selecting the item and running the click handler are two steps: the handler is called directly,
// with no mouse event, and works on the tree's current item. A failed check returns from this
// helper only, not from the test that called it.
void clickNode(FormSearch *t, const QString &caption)
{
    QTreeWidgetItem *node = findNode(t->tree(), caption);
    QVERIFY2(node, qPrintable(caption));
    t->tree()->setCurrentItem(node);
    t->TreeView1Click();
}

// Stores the gift application's grouping, one field per line, each ended by \r\n. Call it before
// openForm(), which builds the tree from it. Tests on another application call SetGroupText with
// their own title.
void setGrouping(const QString &captions)
{
    SetGroupText(Title, captions);
}

QString iniString(const QString &section, const QString &key)
{
    return ShopIni().readString(section, key, QStringLiteral("<none>"));
}

// The find panel's text run over the chosen range (0 = 全部).
void find(TfrmMdiChildNew &form, const QString &text, int range = 0)
{
    FormSearch *t = tools(form);
    // The panel stays open between searches of one test, so the button is pressed only while the
    // panel is hidden. Pressing it for each search would close the panel on the second one.
    if (t->findPanel()->isHidden())
        t->ToolButton7Click();
    form.findChild<QComboBox *>(QStringLiteral("FieldComboBox1"))->setCurrentIndex(range);
    form.findChild<QLineEdit *>(QStringLiteral("edtValue1"))->setText(text);
    t->btnFindClick();
}

} // namespace

// Each private slot is one test, run once per row where a matching _data slot exists. init() and
// cleanup() surround every such run, so nothing stored in the database by one row is seen by the
// next.
class TstFormSearch : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can build a new environment for each run and cleanup() can
    // choose the moment it goes, after the widgets still waiting for deletion.
    std::unique_ptr<TestEnv> m_env;

private Q_SLOTS:
    void initTestCase() { InstallGridWindow(); }
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        InstallApps();
        // A fixed clock gives the date command a known answer: typesDateAndUserAtTheCaret()
        // expects exactly 2008-05-01.
        Clock::set(QDateTime(QDate(2008, 5, 1), QTime(9, 30, 15)));
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        // Every test starts as admin at level 0, the system user. Tests about restrictions lower
        // the level afterwards and grant rights themselves, before they open the form.
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;
        QVERIFY(AppFixture::makeGiftApp(Title));
    }
    void cleanup()
    {
        // The backend set by inputMethodsMenu() captures a local list by reference, so it must be
        // dropped before a later test opens a form that might call it.
        ImeEngines::setBackend({});
        // Objects passed to deleteLater() are destroyed only when their deferred event is
        // delivered, and no event loop is running here. Delivering it now lets them go while the
        // environment still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_env.reset();
    }

    // ---- class tree ------------------------------------------------------------------------

    void displayModeShowsNoTree()
    {
        // Both forms are opened with the same grouping stored, so the mode alone accounts for the
        // difference. In display mode the tree is not only hidden but left unfilled; in edit mode
        // the stored grouping gives the 采购部 node.
        setGrouping(QStringLiteral("dept\r\n"));
        auto shown = openForm("gifts", "display");
        QVERIFY(shown);
        QVERIFY(tools(*shown)->treePanel()->isHidden());
        QCOMPARE(tools(*shown)->tree()->topLevelItemCount(), 0);
        auto edited = openForm("gifts", "edit");
        QVERIFY(!tools(*edited)->treePanel()->isHidden());
        QVERIFY(findNode(tools(*edited)->tree(), QStringLiteral("采购部")));
    }

    // Without a stored grouping the tree can come from another table: ClassFilter1 names it and
    // ClassFilter2 lists its level columns, counted from 1 in treeLevelField(). The three rows
    // make 总部 one node with two children, 财务 and 人事, rather than two nodes.
    void gridsDepartmentTreeIsShownAlike()
    {
        QVERIFY(TestDb::exec("create table bm (bmmc varchar(20), ks varchar(20))"));
        QVERIFY(TestDb::exec("insert into bm values ('总部','财务'), ('总部','人事'), "
                             "('分店','柜台')"));
        ClassFilter1 = QStringLiteral("bm");
        ClassFilter2 = QStringLiteral("bmmc,ks");
        auto form = openForm("gifts");
        QVERIFY(form);
        FormSearch *t = tools(*form);
        QCOMPARE(t->tree()->property("Tag").toInt(), 0);
        QCOMPARE(t->treeLevelField(1), QStringLiteral("bmmc"));
        QCOMPARE(t->treeLevelField(2), QStringLiteral("ks"));
        QTreeWidgetItem *hq = findNode(t->tree(), QStringLiteral("总部"));
        QVERIFY(hq);
        QCOMPARE(hq->childCount(), 2);
        QVERIFY(hq->isExpanded());
        QVERIFY(!t->treePanel()->isHidden());
    }

    // A form opened over the grid's set shares its records until a tree node is clicked. The click
    // moves the form to its own query, so narrowing to 采购部 (G2 alone) does not narrow what the
    // grid shows.
    void treeClickDetachesFromTheGrid()
    {
        setGrouping(QStringLiteral("dept\r\n"));
        DataSet grid(Db::shared());
        grid.setSql(QStringLiteral("select * from gifts"));
        grid.open();
        auto form = openForm("gifts", "edit", &grid);
        QVERIFY(form);
        QCOMPARE(form->dataSource()->dataSet(), &grid);
        clickNode(tools(*form), QStringLiteral("采购部"));
        QVERIFY(!form->OpenerDataSet());
        QCOMPARE(form->dataSource()->dataSet(), form->query());
        QCOMPARE(column(form->query(), "code"), QStringList({"G2"}));

        // "添加" now adds to the form's own query; the grid's set is left alone.
        tools(*form)->addClick();
        QVERIFY(form->query()->isEditing());
        form->query()->setCurrentValue(form->query()->fieldIndex("code"), "G9");
        QVERIFY(form->query()->post());
        // The grid's set still holds the four rows it read when opened, while the table already
        // has five. The two counts together show that the record was stored through the form's
        // query.
        QCOMPARE(grid.recordCount(), 4);
        QCOMPARE(TestDb::scalar("select count(*) from gifts").toInt(), 5);
        // It belongs under the node it was added to, as the form goes on to list it.
        QCOMPARE(TestDb::scalar("select dept from gifts where code = 'G9'").toString(),
                 QStringLiteral("采购部"));
    }

    // The same steps run against both database kinds, because filters and inserted values pass
    // through a different SQL dialect on each.
    void addUnderTreeNodeTakesItsValue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("library") << "sqlite";
        QTest::newRow("server") << "postgres";
    }
    // 添加 and 插入 under a node of the grouping tree store the node's value; under the tree's
    // root nothing is filled in.
    void addUnderTreeNodeTakesItsValue()
    {
        QFETCH(QString, kind);
        // init() has already built the gift application in the SQLite database. Opening another
        // database leaves that one behind, so the application has to be created again in the new
        // one before a form can find it.
        if (kind != QLatin1String("sqlite")) {
            TIQ_OPEN_FRESH(*m_env, kind);
            QVERIFY(AppFixture::makeGiftApp(Title));
        }
        setGrouping(QStringLiteral("dept\r\n"));
        auto form = openForm("gifts");
        QVERIFY(form);
        FormSearch *t = tools(*form);
        DataSet *q = form->query();
        // One helper covers both commands. It checks that a record is being entered, fills only
        // the code and posts, so whatever the row holds in dept was put there by the form.
        const auto add = [&](bool insert, const char *code) {
            insert ? t->insertClick() : t->addClick();
            QVERIFY(q->isEditing());
            q->fieldByName("code")->setAsString(QString::fromLatin1(code));
            QVERIFY(q->post());
        };
        // The apostrophe is part of the department's name. It has to survive twice, in the filter
        // that lists the node's rows and in the value given to the new record.
        clickNode(t, QStringLiteral("销售'部"));
        add(false, "G7");
        add(true, "G8");
        clickNode(t, QStringLiteral("采购部"));
        add(false, "G9");
        // A record added under a node stays visible there: G9 received 采购部, so the node's filter
        // matches it beside G2. Without the value it would drop out of the list once the query is
        // read again.
        QCOMPARE(column(q, "code"), QStringList({"G2", "G9"}));
        const auto deptOf = [](const char *code) {
            return TestDb::scalar(QStringLiteral("select dept from gifts where code = ?"),
                                  {QString::fromLatin1(code)});
        };
        QCOMPARE(deptOf("G7").toString(), QStringLiteral("销售'部"));
        QCOMPARE(deptOf("G8").toString(), QStringLiteral("销售'部"));
        QCOMPARE(deptOf("G9").toString(), QStringLiteral("采购部"));

        // The first top-level item is the root, which stands for no value. The dept of G10 is
        // therefore expected to be null, not an empty text.
        t->tree()->setCurrentItem(t->tree()->topLevelItem(0));
        t->TreeView1Click();
        add(false, "G10");
        QVERIFY(deptOf("G10").isNull());
    }

    // Two choices are crossed, the database kind and the set the form starts on, which makes four
    // rows. Leaving query mode has to restore the right set both for a form with its own query and
    // for one sharing the grid's records.
    void addUnderANodeAfterQueryMode_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fromGrid");   // opened over the grid window's records
        QTest::newRow("library") << "sqlite" << false;
        QTest::newRow("library from the grid") << "sqlite" << true;
        QTest::newRow("server") << "postgres" << false;
        QTest::newRow("server from the grid") << "postgres" << true;
    }
    // 高级 switched on and off leaves the form's rules on the records it shows: 添加 under a
    // node proposes the next 序号 and takes the node's category, under the root none; an
    // empty 序号 is named in Chinese, never in the database's words, and nothing is stored.
    void addUnderANodeAfterQueryMode()
    {
        QFETCH(QString, kind);
        QFETCH(bool, fromGrid);
        if (kind != QLatin1String("sqlite"))
            TIQ_OPEN_FRESH(*m_env, kind);
        const QString title = QStringLiteral("货品");
        // The text type is spelled by the dialect in use, so it is asked for after the database
        // has been opened. The not null rule gives the save further down something to refuse.
        const QString notNull = Db::dialect().textType(10) + QStringLiteral(" not null");
        QVERIFY(AppFixture::makeApp(title, "goods",
                                    {{"id", "identity"}, {"序号", notNull},
                                     {"类别", "text:10"}, {"名称", "text:20"}},
                                    QStringLiteral("1")));
        for (const char *row : {"1,A,x", "2,B,y", "3,C,z"}) {
            const QStringList v = QString::fromUtf8(row).split(u',');
            QVERIFY(AppFixture::addRow("goods", {{"序号", v.at(0)}, {"类别", v.at(1)},
                                                 {"名称", v.at(2)}}));
        }
        // With this default the form proposes the next number itself. The stored rows carry 1, 2
        // and 3, so the next record is offered 4.
        QVERIFY(AppFixture::addDict(title, "序号", {{"DefaultValue", "序号"}}));
        SetGroupText(title, QStringLiteral("类别\r\n名称\r\n"));
        // Stands in for the query dialog: it fills the result set, reports its record count
        // through QueryResult and returns true as an accepted dialog would. The condition finds
        // one row, so the queried set is clearly different from the three rows of the table.
        DataFormHooks::ShowQueryDialog() = [](DataSet &, DataSet *, DataSet &result,
                                              const QStringList *, const QString &) {
            result.setSql(QStringLiteral("select * from goods where 名称 = 'x'"));
            result.open();
            QueryResult = result.recordCount();
            return true;
        };
        DataSet *opener = nullptr;
        if (fromGrid) {
            OpenTableWindow(QStringLiteral("goods"), title, QString());
            QVERIFY(frmDBGrid);
            opener = frmDBGrid->currentDataSet();
            QVERIFY(opener);
        }
        // Locals are destroyed in reverse order, so a guard declared before the form runs after
        // the form is gone. The form may be using the grid window's set, which must outlive it.
        // The guard also covers an early return from a failed check, and clears the global so that
        // nothing finds the deleted window.
        const auto closeGrid = qScopeGuard([] {
            if (frmDBGrid) {
                delete frmDBGrid->window();
                frmDBGrid = nullptr;
            }
        });
        auto form = openForm("goods", "edit", opener);
        QVERIFY(form);
        FormDetails *d = FormDetails::of(*form);
        FormSearch *t = tools(*form);
        // The same command switches query mode on and off. The round trip is the point of the
        // test: what follows must behave as if the mode had never been entered.
        d->ToolButton8Click();
        QVERIFY(d->queryMode());
        d->ToolButton8Click();
        QVERIFY(!d->queryMode());

        // Adds through the toolbar action and returns the set now being edited, or null when no
        // entry was started. The set is read from the form after the trigger, because a node click
        // or the mode switch may have replaced the one shown earlier.
        const auto add = [&](const QString &name) -> DataSet * {
            action(*form, "btnAdd")->trigger();
            DataSet *ds = form->dataSource()->dataSet();
            if (!ds || !ds->isEditing())
                return nullptr;
            ds->fieldByName(QStringLiteral("名称"))->setAsString(name);
            return ds;
        };
        // Makes a null category visible: null reads as "-", an empty text stays empty and B reads
        // as B. The root case below expects "-", so an empty string stored there would fail.
        const auto stored = [](const QString &name) {
            return TestDb::scalar(QStringLiteral("select coalesce(类别, '-') from goods "
                                                 "where 名称 = ?"),
                                  {name})
                .toString();
        };
        clickNode(t, QStringLiteral("B"));
        DataSet *ds = add(QStringLiteral("under B"));
        QVERIFY(ds);
        QCOMPARE(ds->fieldByName(QStringLiteral("序号"))->asString(), QStringLiteral("4"));
        QCOMPARE(ds->fieldByName(QStringLiteral("类别"))->asString(), QStringLiteral("B"));
        action(*form, "btnSave")->trigger();
        QVERIFY2(m_env->msgs().texts().isEmpty(), qPrintable(m_env->msgs().texts().join('\n')));
        QCOMPARE(stored(QStringLiteral("under B")), QStringLiteral("B"));

        t->tree()->setCurrentItem(t->tree()->topLevelItem(0));
        t->TreeView1Click();
        ds = add(QStringLiteral("under the root"));
        QVERIFY(ds);
        QCOMPARE(ds->fieldByName(QStringLiteral("类别"))->asString(), QString());
        // Emptying the proposed number breaks the not null rule. The form is expected to catch
        // this itself, name the field in its own message and keep the entry open, so the user can
        // type a number and save the same record.
        ds->fieldByName(QStringLiteral("序号"))->setAsString(QString());
        m_env->msgs().expect(QStringLiteral("【序号】字段不能为空,请检查!"));
        action(*form, "btnSave")->trigger();
        QCOMPARE(m_env->msgs().texts(), QStringList{QStringLiteral("【序号】字段不能为空,请检查!")});
        QVERIFY(ds->isEditing());
        ds->fieldByName(QStringLiteral("序号"))->setAsString(QStringLiteral("9"));
        action(*form, "btnSave")->trigger();
        QCOMPARE(stored(QStringLiteral("under the root")), QStringLiteral("-"));
        // Three rows at the start plus the two saved ones. The refused attempt adds none, as it
        // ended in the save with number 9.
        QCOMPARE(TestDb::scalar("select count(*) from goods").toInt(), 5);
    }

    // Crosses both database kinds with having and lacking the add right, naming each row after its
    // combination so that a failure tells which one it was.
    void queryModeKeepsTheRights_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("add");
        for (const char *kind : {"sqlite", "postgres"}) {
            QTest::addRow("%s, no add right", kind) << kind << false;
            QTest::addRow("%s, add right", kind) << kind << true;
        }
    }
    // A clerk who may browse and update (add as given, never delete): in 高级 query mode the
    // set the form shows is the application's as much as its own query. 编辑 › 添加 and 插入
    // are greyed without the add right, in both modes, and an add reached past them is
    // refused with nothing stored; with the right the record gets its 序号 as on the form's
    // own query. A field he may not write is read-only there too.
    void queryModeKeepsTheRights()
    {
        QFETCH(QString, kind);
        QFETCH(bool, add);
        if (kind != QLatin1String("sqlite"))
            TIQ_OPEN_FRESH(*m_env, kind);
        const QString title = QStringLiteral("货品");
        const int app = AppFixture::makeApp(title, "goods",
                                            {{"id", "identity"}, {"序号", "text:10"},
                                             {"类别", "text:10"}, {"名称", "text:20"}},
                                            QStringLiteral("1"));
        QVERIFY(app > 0);
        for (const char *row : {"1,A,x", "2,B,y", "3,A,z"}) {
            const QStringList v = QString::fromUtf8(row).split(u',');
            QVERIFY(AppFixture::addRow("goods", {{"序号", v.at(0)}, {"类别", v.at(1)},
                                                 {"名称", v.at(2)}}));
        }
        QVERIFY(AppFixture::addDict(title, "序号", {{"DefaultValue", "序号"}}));
        CurUserName = QStringLiteral("lisi");
        CurUserLevel = 3;
        // The first flag is the add right, the only one that varies between the data rows. The
        // rights are tied to the user and to the application id, so CurUserName is set before this
        // call and makeApp() runs before it.
        QVERIFY(UserFixture::addRights(CurUserName, app, {add, false, true, true, false, false}));
        // Makes 类别 readable but not writable for this user, while 名称 gets no entry. The two
        // ReadOnly() checks below compare exactly these fields on the queried set.
        SaveFieldRights(CurUserName, app, {{QStringLiteral("类别"), true, false}});
        DataFormHooks::ShowQueryDialog() = [](DataSet &, DataSet *, DataSet &result,
                                              const QStringList *, const QString &) {
            result.setSql(QStringLiteral("select * from goods where 类别 = 'A'"));
            result.open();
            QueryResult = result.recordCount();
            return true;
        };
        auto form = openForm("goods", "browse");
        QVERIFY(form);
        FormDetails *d = FormDetails::of(*form);
        FormSearch *t = tools(*form);
        // True when either command is enabled. Comparing it with false therefore requires both to
        // be greyed, which is the case that guards the right.
        const auto menuAdds = [&] {
            return action(*form, "add")->isEnabled() || action(*form, "insert")->isEnabled();
        };
        QCOMPARE(menuAdds(), add);

        d->ToolButton8Click();
        QVERIFY(d->queryMode());
        DataSet *ds = form->dataSource()->dataSet();
        // The condition 类别 = 'A' matches rows 1 and 3, hence two records. The set must also not be
        // the form's own query, or the checks below would say nothing about query mode.
        QVERIFY(ds && ds != form->query() && ds->recordCount() == 2);
        QCOMPARE(menuAdds(), add);
        QVERIFY(ds->fieldByName(QStringLiteral("类别"))->ReadOnly());
        QVERIFY(!ds->fieldByName(QStringLiteral("名称"))->ReadOnly());

        const QString noAdd = QStringLiteral("您没有添加记录的权限，不能添加记录!");
        // 添加 runs first, then 插入. With the right they receive 4 and 5, since the second number is
        // worked out after the first record was saved. Without it each call must raise the refusal
        // and leave the set out of insert state.
        for (bool insert : {false, true}) {
            if (!add)
                m_env->msgs().expect(noAdd);
            insert ? t->insertClick() : t->addClick();
            QCOMPARE(ds->state() == DataSetState::Insert, add);
            if (add) {
                QCOMPARE(ds->fieldByName(QStringLiteral("序号"))->asString(),
                         insert ? QStringLiteral("5") : QStringLiteral("4"));
                ds->fieldByName(QStringLiteral("名称"))->setAsString(insert ? "q2" : "q1");
            }
            // Save is pressed after a refusal too, so the final count of 3 also shows that no
            // half-started record was waiting to be stored.
            action(*form, "btnSave")->trigger();
            QVERIFY(!ds->isEditing());
        }
        // An empty pending list means that each announced refusal really appeared: two without the
        // right, none with it.
        QVERIFY2(m_env->msgs().pending().isEmpty(),
                 qPrintable(m_env->msgs().texts().join('\n')));
        QCOMPARE(TestDb::scalar("select count(*) from goods").toInt(), add ? 5 : 3);
        if (add)
            QCOMPARE(TestDb::scalar("select 序号 from goods where 名称 = 'q2'").toString(),
                     QStringLiteral("5"));
        QCOMPARE(TestDb::scalar("select count(*) from goods where 序号 is null or 序号 = ''")
                     .toInt(),
                 0);
    }

    // A user of level 2 sees his department only, whichever way he searches.
    void restrictedUserStaysInHisDepartment()
    {
        // Blanks one code in each of two departments, G2 in 采购部 and G4 in 销售部. The empty node at
        // the end of the test must then tell them apart by department alone.
        QVERIFY(TestDb::exec("update gifts set code='' where code in ('G2','G4')"));
        CurUserLevel = 2;
        CurUserGroup = QStringLiteral("销售部");
        // He edits the gifts: the form opens on a record to change.
        QVERIFY(UserFixture::addRights(CurUserName, CurAppID.toInt(), QList<bool>(6, true)));
        setGrouping(QStringLiteral("name\r\n"));
        auto form = openForm("gifts");
        QVERIFY(form);
        FormSearch *t = tools(*form);
        DataSet *q = form->query();
        // G1 and G4 are the two rows of 销售部. G3 belongs to 销售'部, a different department in spite
        // of the similar name, and stays out.
        QCOMPARE(column(q, "dept"), QStringList({"销售部", "销售部"}));

        // The department is no grouping of his.
        for (int i = 0; i < form->findChild<QListWidget *>("chkGroup")->count(); ++i)
            QVERIFY(form->findChild<QListWidget *>("chkGroup")->item(i)->text() != "dept");

        QVERIFY(!findNode(t->tree(), QStringLiteral("泰迪熊")));   // 采购部's goods
        clickNode(t, QStringLiteral("贺卡"));
        QCOMPARE(column(q, "name"), QStringList({"贺卡"}));

        // An empty search text removes the search but must not remove the department restriction.
        // The next search, 部, occurs in every department name of the table and still has to give
        // the same two rows.
        find(*form, QString());
        QCOMPARE(column(q, "dept"), QStringList({"销售部", "销售部"}));
        find(*form, QStringLiteral("部"));
        QCOMPARE(column(q, "dept"), QStringList({"销售部", "销售部"}));

        t->mnuQueryClick();
        t->queryPanel()->btnRetiveCancelClick();
        QCOMPARE(column(q, "dept"), QStringList({"销售部", "销售部"}));

        // The three-level tree: an empty code node matches missing codes of his rows only.
        ShopIni().writeBool(Title, "dept", true);
        // Switches the tree to the settings kept in the ini file. They are read when the tree is
        // built, so it has to be rebuilt by hand on a form that is already open.
        ShopIni().writeString(Title, "ClassField", "code");
        t->ShowClassTree();
        QCOMPARE(t->tree()->property("Tag").toInt(), 0);
        QTreeWidgetItem *root = t->tree()->topLevelItem(0);
        QVERIFY(root);
        // The builder leaves empty values out; a value list may bring one.
        auto *empty = new QTreeWidgetItem(root, QStringList(QString()));
        t->tree()->setCurrentItem(empty);
        t->TreeView1Click();
        // Both G2 and G4 have an empty code by now. Only G4, the 贺卡 of his own department, may
        // appear.
        QCOMPARE(column(q, "name"), QStringList({"贺卡"}));
        t->tree()->setCurrentItem(root);
        t->TreeView1Click();
        QCOMPARE(column(q, "dept"), QStringList({"销售部", "销售部"}));
    }

    void typedFilterMatchesInitials_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("library") << "sqlite";
        QTest::newRow("server") << "postgres";
    }
    // The find panel's value box filters the form's rows by the pinyin initials typed, once the
    // typing pauses: no key is lost, nothing is filtered between keys, and a table with
    // thousands of matching values is narrowed by the database without a complaint.
    void typedFilterMatchesInitials()
    {
        QFETCH(QString, kind);
        if (kind != QLatin1String("sqlite")) {
            TIQ_OPEN_FRESH(*m_env, kind);
            QVERIFY(AppFixture::makeGiftApp(Title));
        }
        auto form = openForm("gifts");
        QVERIFY(form);
        FormSearch *t = tools(*form);
        DataSet *q = form->query();
        t->ToolButton7Click();
        auto *fields = form->findChild<QComboBox *>(QStringLiteral("FieldComboBox1"));
        fields->setCurrentIndex(fields->findText(QStringLiteral("name")));
        // Entry 0 stands for all fields, so an index above 0 proves that the name field was found
        // and is the one being filtered.
        QVERIFY(fields->currentIndex() > 0);
        auto *box = form->findChild<QLineEdit *>(QStringLiteral("edtValue1"));
        auto *pause = form->findChild<QTimer *>(QStringLiteral("pinyinTimer"));
        // The timer does not exist until the first key is typed, which is why it is looked up
        // again afterwards instead of being kept from the start.
        QVERIFY(!pause);
        QTest::keyClicks(box, QStringLiteral("hk"));
        pause = form->findChild<QTimer *>(QStringLiteral("pinyinTimer"));
        QVERIFY(pause && pause->isActive());
        QCOMPARE(q->recordCount(), 4);   // not yet: the typing may go on
        QTRY_VERIFY(!pause->isActive());
        QCOMPARE(box->text(), QStringLiteral("hk"));
        // The initials of 贺卡 (he ka) are hk. Matching starts at the front of the value: the single
        // x typed next finds 项链 (xiang lian) but not 泰迪熊, whose initials tdx only end in x.
        QCOMPARE(column(q, "name"), QStringList({"贺卡"}));
        box->clear();
        QTest::keyClicks(box, QStringLiteral("x"));
        QTRY_COMPARE(column(q, "name"), QStringList({"项链"}));

        // Far more matching values than one condition could list.
        QVERIFY(TestDb::exec(QStringLiteral(
            "with recursive k(i) as (select 1 union all select i + 1 from k where i < 3000) "
            "insert into gifts (code, name) select 'B' || i, '白' || i from k")));
        // The rows were inserted by a separate statement, so the form's open query does not know
        // them until it is read again.
        q->requery();
        box->clear();
        QTest::keyClicks(box, QStringLiteral("b"));
        QTRY_VERIFY(!pause->isActive());
        // The recursion yields 1 to 3000, and each new name begins with 白, whose initial is b.
        // None of the four original names does, so the count is exactly 3000.
        QTRY_COMPARE(q->recordCount(), 3000);
        QVERIFY2(m_env->msgs().messages().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));
    }

    // Text typed by the user has to reach the database as a value on all three ways in: tree node,
    // find panel and query panel. The search x' or '1'='1 would match every row if it were pasted
    // into the statement as it stands; as a value it matches none.
    void apostrophesAreValuesNotSql()
    {
        setGrouping(QStringLiteral("dept\r\n"));
        auto form = openForm("gifts");
        FormSearch *t = tools(*form);
        clickNode(t, QStringLiteral("销售'部"));
        QCOMPARE(column(form->query(), "code"), QStringList({"G3"}));
        find(*form, QStringLiteral("销售'部"));
        QCOMPARE(column(form->query(), "code"), QStringList({"G3"}));
        find(*form, QStringLiteral("x' or '1'='1"));
        QCOMPARE(column(form->query(), "code"), QStringList());

        t->mnuQueryClick();
        QLineEdit *dept = nullptr;
        for (QLineEdit *e : t->queryPanel()->editors())
            if (e->property("field").toString() == "dept")
                dept = e;
        QVERIFY(dept);
        // The query panel looks for the text inside the value: '部 is only the tail of 销售'部, and it
        // finds G3 while leaving 销售部 and 采购部 out.
        dept->setText(QStringLiteral("'部"));
        t->queryPanel()->btnRetiveClick();
        QCOMPARE(column(form->query(), "code"), QStringList({"G3"}));
        QCOMPARE(TestDb::scalar("select count(*) from gifts").toInt(), 4);
    }

    // OK in the grouping panel rebuilds the tree for anyone, but only the system user's choice
    // becomes the stored grouping. At level 2 the choice lasts for the open form, and the stored
    // text keeps its earlier value.
    void groupingOkByLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("stored");
        QTest::newRow("system user") << 0 << true;
        QTest::newRow("department user") << 2 << false;
    }
    void groupingOkByLevel()
    {
        QFETCH(int, level);
        QFETCH(bool, stored);
        CurUserLevel = level;
        CurUserGroup = QStringLiteral("销售部");
        // He edits the gifts: the form opens on a record to change.
        QVERIFY(UserFixture::addRights(CurUserName, CurAppID.toInt(), QList<bool>(6, true)));
        setGrouping(QStringLiteral("name\r\n"));
        auto form = openForm("gifts");
        FormSearch *t = tools(*form);
        t->N19Click();
        QVERIFY(!t->groupPanel()->isHidden());
        auto *list = form->findChild<QListWidget *>("chkGroup");
        // An attachment's extension is no grouping: it belongs to the attachment beside it.
        QVERIFY(list->findItems("pickzm", Qt::MatchExactly).isEmpty());
        QVERIFY(!list->findItems("mail", Qt::MatchExactly).isEmpty());
        // Ticks code and clears everything else, including the grouping that was active when the
        // panel opened, so the outcome depends on this choice alone.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(list->item(i)->text() == "code" ? Qt::Checked
                                                                          : Qt::Unchecked);
        form->findChild<QComboBox *>("group1")->setCurrentText("name");
        form->findChild<QPushButton *>("btnOK")->click();
        QVERIFY(t->groupPanel()->isHidden());
        // G1 is a code, so its node appears only if the tree was rebuilt from the ticked field. It
        // belongs to 销售部, which makes it visible at both levels tested.
        QVERIFY(findNode(t->tree(), "G1"));
        QStringList text;
        GetGroupText(Title, text);
        // The stored text ends with a line break, which can leave an empty last entry; dropping
        // empty ones lets the field names be compared alone.
        text.removeAll(QString());
        QCOMPARE(text, stored ? QStringList({"code"}) : QStringList({"name"}));
        // The result belongs in the grouping text only. Neither the ini key for the class field
        // nor the GroupField column may be touched as a side effect.
        QCOMPARE(iniString(Title, "ClassField"), QStringLiteral("<none>"));
        QCOMPARE(TestDb::scalar("select GroupField from usys_system where id=" + CurAppID)
                     .toString(),
                 QString());
    }

    // ---- find panel ------------------------------------------------------------------------

    void findTermsOfTheForm()
    {
        // Replaces the gift table with one of typed fields. The second row carries the first row's
        // date inside its memo, which separates a search over all fields (two hits) from one over
        // the date field alone (one hit).
        QVERIFY(AppFixture::makeApp(Title, "sales", {{"id", "identity"}, {"day", "date"},
                                                     {"price", "money"}, {"memo", "text:20"}}));
        QVERIFY(AppFixture::addRow("sales", {{"day", "2005-03-01"}, {"price", 35},
                                             {"memo", "a"}}));
        QVERIFY(AppFixture::addRow("sales", {{"day", "2005-03-02"}, {"price", 135},
                                             {"memo", "2005-03-01 b"}}));
        QVERIFY(AppFixture::addRow("sales", {{"day", "2005-04-01"}, {"price", 7},
                                             {"memo", "c"}}));
        auto form = openForm("sales");
        find(*form, QStringLiteral("2005-03-01"));
        QCOMPARE(column(form->query(), "memo"), QStringList({"2005-03-01 b", "a"}));
        QVERIFY(form->query()->sql().contains("'2005-03-01'"));
        // The date field alone, chosen in the range.
        find(*form, QStringLiteral("2005-03-01"), 1);
        QCOMPARE(column(form->query(), "memo"), QStringList({"a"}));
        // The cancel button is available only while a search narrows the rows. Searching for an
        // empty text restores all three and disables it again.
        QVERIFY(form->findChild<QPushButton *>("btnFindCancel")->isEnabled());
        find(*form, QString());
        QCOMPARE(column(form->query(), "memo").size(), 3);
        QVERIFY(!form->findChild<QPushButton *>("btnFindCancel")->isEnabled());

        // The form has no fixed-point rule: such a field is searched as text is (35 in 135).
        const QList<QPair<QString, FieldKind>> fixed = {{"price", FieldKind::BCD}};
        // By default the condition compares the number itself, so 35 would not find 135. The third
        // argument asks for the text rule, where 35 is sought inside the digits: of 35, 135 and 7
        // the first two match.
        QCOMPARE(GridSearch::FindCondition(fixed, "35"), QStringLiteral("\"price\" = 35"));
        QVERIFY(GridSearch::FindCondition(fixed, "35", true).contains("like '%35%'"));
        QVERIFY(TestDb::exec("create table bcd (v decimal(10,2))"));
        QVERIFY(TestDb::exec("insert into bcd values (35), (135), (7)"));
        QCOMPARE(TestDb::scalar("select count(*) from bcd where "
                                + GridSearch::FindCondition({{"v", FieldKind::BCD}}, "35", true))
                     .toInt(),
                 2);
    }

    // While the form still shares the grid's set, a search narrows that set: the grid drops to G2.
    // The form's own query keeps all four rows because it is not the one shown.
    void findRunsOnTheGridWhileAttached()
    {
        DataSet grid(Db::shared());
        grid.setSql(QStringLiteral("select * from gifts"));
        grid.open();
        auto form = openForm("gifts", "edit", &grid);
        find(*form, QStringLiteral("熊"));
        QCOMPARE(column(&grid, "code"), QStringList({"G2"}));
        QCOMPARE(form->query()->recordCount(), 4);
    }

    // ---- query panel and statistics --------------------------------------------------------

    void queryItemsWarnWhenPanelBuilt()
    {
        // Accepts the field selection dialog without showing it. The hook is global, so it is
        // cleared at the end of the test.
        SetQueryFieldHook([](TfrmQueryFiled &) { return int(QDialog::Accepted); });
        auto form = openForm("gifts");
        FormSearch *t = tools(*form);
        // The selection is changed twice. Before the query panel exists the change needs no
        // notice; once the panel has been built from the old selection, the user is told to close
        // and reopen the window.
        t->mnuQuerysetClick();
        QVERIFY(m_env->msgs().messages().isEmpty());
        t->mnuQueryClick();
        auto buttons = t->queryPanel()->findChildren<QPushButton *>();
        QVERIFY(std::any_of(buttons.begin(), buttons.end(),
                            [](QPushButton *b) { return b->text() == "浏览"; }));
        // "浏览" asks for a value within the form's restriction.
        QStringList asked;
        // Records the table, field and condition the picker was asked for and answers with a fixed
        // value, which must then stand in one of the panel's edit boxes.
        DataFormHooks::ShowFieldValuePicker() = [&](const QString &table, const QString &field,
                                                    const QString &, const QString &condition) {
            asked << table + "|" + field + "|" + condition;
            return QStringLiteral("泰迪熊");
        };
        auto browse = std::find_if(buttons.begin(), buttons.end(),
                                   [](QPushButton *b) { return b->text() == "浏览"; });
        (*browse)->click();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().startsWith("gifts|"));
        QVERIFY(std::any_of(t->queryPanel()->editors().begin(), t->queryPanel()->editors().end(),
                            [](QLineEdit *e) { return e->text() == "泰迪熊"; }));

        // "查找" hands the form's set to the find dialog.
        DataSet *located = nullptr;
        DataFormHooks::ShowLocateDialog() = [&](DataSet &, DataSet &ds) { located = &ds; };
        action(*form, "mnuFind1")->trigger();
        // Compares addresses, not contents: the find dialog has to move the cursor of the very set
        // the form shows, and a copy would leave the form where it was.
        QCOMPARE(located, form->dataSource()->dataSet());

        m_env->msgs().expect(QStringLiteral("关闭窗口后重新进入"));
        action(*form, "mnuQueryItems")->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QCOMPARE(m_env->msgs().messages().last().icon, Msg::Icon::Information);
        SetQueryFieldHook(nullptr);
    }

    void statisticsWithoutCountFields()
    {
        QStringList calls;
        // Records each call with the mode flag and filter as they stand at that moment. The flag
        // is switched back afterwards, so it can be seen set only from inside the call.
        AppServices::setStatWizard([&](const QString &name) {
            calls << name + (StatWizardMode ? "|mode" : "") + "|" + CurFilterSQL;
        });
        CurUserLevel = 2;
        CurUserGroup = QStringLiteral("销售部");
        // He edits the gifts: the form opens on a record to change.
        QVERIFY(UserFixture::addRights(CurUserName, CurAppID.toInt(), QList<bool>(6, true)));
        auto form = openForm("gifts");
        // The application has no statistic items, so the form asks first. No must leave the wizard
        // uncalled; Yes opens it with the user's own filter, which keeps the statistics inside
        // 销售部.
        m_env->msgs().expect(QStringLiteral("没有定义统计项"), Msg::No);
        action(*form, "mnuStat")->trigger();
        QVERIFY(calls.isEmpty());
        m_env->msgs().expect(QStringLiteral("没有定义统计项"), Msg::Yes);
        action(*form, "mnuStat")->trigger();
        QCOMPARE(calls, QStringList({"gifts|mode|" + CurAppFilter}));
        QVERIFY(CurAppFilter.contains("销售部"));
        QVERIFY(!StatWizardMode);
        AppServices::setStatWizard(nullptr);
    }

    // ---- detail grids ----------------------------------------------------------------------

    void detailCommandsAndLinks()
    {
        QVERIFY(TestDb::exec("create table lines (id integer primary key, gcode varchar(10), "
                             "gname varchar(20), qty integer, note text)"));
        auto form = openForm("gifts");
        FormSearch *t = tools(*form);
        DataSet lines(Db::shared());
        lines.setSql("select * from lines");
        lines.open();
        DataSource source(&lines);
        // The grid lives on the stack and also has the form as parent. It is declared after the
        // form and so destroyed before it, which takes it off the parent's child list; in the
        // other order the form would delete it as well.
        DataGrid grid(form.get());
        grid.setObjectName("DBGridEhDetail1");
        grid.setDataSource(&source);
        // Links a master field to a detail field in two pairs, code to gcode and name to gname.
        // addDetailEntry() returns the page number, 1 for the first, which the detail commands
        // take as their argument and the grid keeps in its Tag.
        FormSearch::DetailEntry entry;
        entry.table = &lines;
        entry.source = &source;
        entry.grid = &grid;
        entry.MField1 = "code";
        entry.DField1 = "gcode";
        entry.MField2 = "name";
        entry.DField2 = "gname";
        QCOMPARE(t->addDetailEntry(entry), 1);
        QCOMPARE(grid.property("Tag").toInt(), 1);

        // A new line takes its link values from the master's current record, here G1 with 音乐盒.
        // They are filled in when the entry starts, before anything is posted.
        t->N49Click(1);
        QVERIFY(lines.isEditing());
        QCOMPARE(lines.fieldByName("gcode")->asString(), QStringLiteral("G1"));
        QCOMPARE(lines.fieldByName("gname")->asString(), QStringLiteral("音乐盒"));
        lines.setCurrentValue(lines.fieldIndex("qty"), 3);
        t->N53Click(1);
        QCOMPARE(TestDb::scalar("select gname from lines").toString(), QStringLiteral("音乐盒"));

        // Title clicks: down, then up; a memo column does not sort.
        QVERIFY(TestDb::exec("insert into lines (gcode, qty) values ('G2', 9)"));
        lines.requery();
        const int qty = lines.fieldIndex("qty");
        int qtyColumn = -1, noteColumn = -1;
        for (int c = 0; c < grid.columnCount(); ++c) {
            if (grid.columnField(c) && grid.columnField(c)->fieldName() == "qty")
                qtyColumn = c;
            if (grid.columnField(c) && grid.columnField(c)->fieldName() == "note")
                noteColumn = c;
        }
        QVERIFY(qtyColumn >= 0 && noteColumn >= 0);
        // The first click sorts downwards, so of the quantities 3 and 9 the 9 comes first. The
        // second click on the same column turns the order round, written as the bare field name in
        // brackets.
        Q_EMIT grid.titleClicked(qtyColumn, Qt::NoModifier);
        QCOMPARE(lines.Sort(), QStringLiteral("qty DESC"));
        lines.first();
        QCOMPARE(lines.currentValue(qty).toInt(), 9);
        Q_EMIT grid.titleClicked(qtyColumn, Qt::NoModifier);
        QCOMPARE(lines.Sort(), QStringLiteral("[qty]"));
        // Runs only where the driver reports the note column as a memo. The previous sort must
        // then remain, since the click is ignored rather than clearing it.
        if (lines.field(lines.fieldIndex("note"))->kind() == FieldKind::Memo) {
            Q_EMIT grid.titleClicked(noteColumn, Qt::NoModifier);
            QCOMPARE(lines.Sort(), QStringLiteral("[qty]"));
        }

        // "查询" shows the page's query while checked, its table again once unchecked.
        DataSet *asked = nullptr;
        // Answers the page's query with the lines above 5, which leaves the one with quantity 9.
        // The base set is noted to show that the dialog was opened on this page's table.
        DataFormHooks::ShowQueryDialog() = [&](DataSet &base, DataSet *, DataSet &result,
                                               const QStringList *, const QString &) {
            asked = &base;
            result.setSql("select * from lines where qty > 5");
            result.open();
            return true;
        };
        t->mnuDetailQueryClick(1);
        QCOMPARE(asked, &lines);
        QVERIFY(source.dataSet() != &lines);
        QCOMPARE(source.dataSet()->recordCount(), 1);
        t->mnuDetailQueryClick(1);
        QCOMPARE(source.dataSet(), &lines);

        // 删除 removes the current line; on an empty table it does nothing.
        t->N50Click(1);
        // Two lines exist, so two deletes empty the table. The count is checked before the third
        // call, which meets an empty set.
        t->N50Click(1);
        QCOMPARE(TestDb::scalar("select count(*) from lines").toInt(), 0);
        t->N50Click(1);

        // An empty master takes no line.
        QVERIFY(TestDb::exec("delete from gifts"));
        // The master rows were deleted by a separate statement, so the form's query is read again
        // to see that it is empty. With no master record there is nothing to link to, and the add
        // command must not start a line.
        form->query()->requery();
        form->DetachFromOpener();
        t->N49Click(1);
        QVERIFY(!lines.isEditing());
    }

    // This page has fixed copying instead of link pairs: appending a line takes four values from
    // the customer record. The detail columns are named after their zero-based position, id being
    // 0 and f5 being 5. f8 has no source and must stay empty.
    void customerPageCopiesServiceFields()
    {
        QVERIFY(AppFixture::makeApp("客户资料", "kh",
                                    {{"id", "identity"}, {"服务地址", "text:20"},
                                     {"联系电话", "text:20"}, {"服务项目", "text:20"},
                                     {"小区名称", "text:20"}}));
        QVERIFY(AppFixture::addRow("kh", {{"服务地址", "北街1号"}, {"联系电话", "555"},
                                          {"服务项目", "维修"}, {"小区名称", "花园"}}));
        QVERIFY(TestDb::exec("create table khmx (id integer primary key, c1 text, c2 text, "
                             "c3 text, c4 text, f5 text, f6 text, f7 text, f8 text, f9 text)"));
        auto form = openForm("kh");
        DataSet lines(Db::shared());
        lines.setSql("select * from khmx");
        lines.open();
        FormSearch::DetailEntry entry;
        entry.table = &lines;
        tools(*form)->addDetailEntry(entry);
        QVERIFY(lines.append());
        QCOMPARE(lines.fieldByName("f5")->asString(), QStringLiteral("北街1号"));
        QCOMPARE(lines.fieldByName("f6")->asString(), QStringLiteral("555"));
        QCOMPARE(lines.fieldByName("f7")->asString(), QStringLiteral("维修"));
        QCOMPARE(lines.fieldByName("f8")->asString(), QString());
        QCOMPARE(lines.fieldByName("f9")->asString(), QStringLiteral("花园"));
    }

    // ---- data entry ------------------------------------------------------------------------

    void typesDateAndUserAtTheCaret()
    {
        auto form = openForm("gifts");
        form->show();
        // Declared after the form, its parent, so it is destroyed first and the form does not
        // delete a stack object.
        QLineEdit edit(form.get());
        edit.show();
        edit.setText("ab");
        // Puts the caret between a and b, so the result shows that the date is inserted there and
        // not appended or written over the text.
        edit.setCursorPosition(1);
        QApplication::setActiveWindow(form.get());
        edit.setFocus();
        // The commands type into the widget that has the focus, and the window system may grant it
        // late. Triggering earlier could send the text nowhere.
        QTRY_VERIFY(edit.hasFocus());
        action(*form, "N45")->trigger();
        QCOMPARE(edit.text(), QStringLiteral("a2008-05-01b"));
        edit.setText(QString());
        action(*form, "N47")->trigger();
        QCOMPARE(edit.text(), QStringLiteral("admin"));
    }

    void carryModeFillsListAndInsertsCopy()
    {
        auto form = openForm("gifts", "browse");
        FormSearch *t = tools(*form);
        auto *list = form->findChild<QListWidget *>("FieldListBox");
        QWidget *panel = form->findChild<QWidget *>("carryPanel");
        QVERIFY(list && panel);
        ProfileFile ini = ShopIni();
        // The carried fields are remembered under the window's title, so the form has to exist
        // before the section name is known. The list is read when the command is switched on,
        // which comes next.
        ini.writeString(form->windowTitle(), "CarryFieldList", "dept");
        action(*form, "mnucarr")->trigger();
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        QVERIFY(!names.contains("id"));
        QVERIFY(!names.contains("ShareMemo"));
        QVERIFY(!names.contains("UserID"));
        QVERIFY(names.contains("code"));
        // A carried value travels as text: a picture would arrive corrupted, so it is not offered.
        QVERIFY(!names.contains("pic"));
        QCOMPARE(list->item(names.indexOf("dept"))->checkState(), Qt::Checked);
        QVERIFY(action(*form, "mnucarr")->isChecked());
        QVERIFY(!panel->isHidden());
        // Switching the command off hides the panel but leaves the list as it was. It is switched
        // on again because the insert below needs the mode active.
        action(*form, "mnucarr")->trigger();
        QVERIFY(panel->isHidden());
        QCOMPARE(list->count(), names.size());
        action(*form, "mnucarr")->trigger();

        DataSet *ds = form->dataSource()->dataSet();
        // Record numbers start at 1. The insert takes place before record 2, so the new record
        // becomes number 2 itself. It copies dept, which is ticked, while code is not ticked and
        // stays empty.
        ds->setRecNo(2);   // 泰迪熊 of 采购部
        action(*form, "insert")->trigger();
        QVERIFY(ds->isEditing());
        QCOMPARE(ds->recNo(), 2);
        QCOMPARE(ds->fieldByName("dept")->asString(), QStringLiteral("采购部"));
        QCOMPARE(ds->fieldByName("code")->asString(), QString());
        // Cancelling the copied record ends the entry only; carry mode stays on for the next
        // insert.
        ds->cancel();
        QVERIFY(t->carryMode());
    }

    void multipleChoiceWritesTheList()
    {
        auto form = openForm("gifts", "browse");
        QLineEdit *nameEdit = nullptr;
        for (QLineEdit *e : form->findChildren<QLineEdit *>())
            if (e->property("fieldName").toString() == "name")
                nameEdit = e;
        QVERIFY(nameEdit);
        QToolButton button;
        // The button finds its edit box through its tooltip, which holds the box's object name.
        // pickerButtonAndRecordNumber() relies on the same link from the other side.
        button.setToolTip(nameEdit->objectName());
        QString answer = QStringLiteral("无");
        QStringList offeredChecked;
        // The answer is captured by reference, so the test changes the reply between the two calls
        // without setting the hook again.
        DataFormHooks::ShowMultiChoice() = [&](const QStringList &, const QStringList &checked) {
            offeredChecked = checked;
            return answer;
        };
        DataSet *ds = form->dataSource()->dataSet();
        const QString before = nameEdit->text();
        tools(*form)->PickMultipleValues(&button);
        // The answer 无 means no change: the text stays and the record is not even put into edit
        // state. A list such as a,b is written and starts the edit.
        QCOMPARE(nameEdit->text(), before);
        QVERIFY(!ds->isEditing());
        QCOMPARE(offeredChecked, QStringList({before}));
        answer = QStringLiteral("a,b");
        tools(*form)->PickMultipleValues(&button);
        QVERIFY(ds->isEditing());
        QCOMPARE(nameEdit->text(), QStringLiteral("a,b"));
    }

    // The button beside a field that takes several values, as the user clicks it; the count
    // of the records in the status line.
    void pickerButtonAndRecordNumber()
    {
        // The dictionary row gives the name field its choices, one per line, and asks for the
        // button beside it. It has to be stored before the form opens, as the button is made along
        // with the edit box.
        QVERIFY(TestDb::exec(QStringLiteral("insert into usys_dict (TableName, EField, isDefine, "
                                            "Range, chooseWindow) values (?, 'name', '1', ?, 1)"),
                             {Title, QStringLiteral("老客户\r\n批发\r\n月结")}));
        auto form = openForm("gifts", "browse");
        form->show();
        auto *number = form->findChild<QLabel *>(QStringLiteral("RecordNumber"));
        QVERIFY(number);
        QCOMPARE(number->text(), QStringLiteral("记录数:4"));
        QToolButton *picker = nullptr;
        for (auto *b : form->findChildren<QToolButton *>())
            if (b->text() == u"…")
                picker = b;
        QVERIFY(picker);
        auto *edit = form->findChild<QLineEdit *>(picker->toolTip());
        QVERIFY(edit);
        QCOMPARE(edit->property("fieldName").toString(), QStringLiteral("name"));
        QStringList offered;
        DataFormHooks::ShowMultiChoice() = [&](const QStringList &items, const QStringList &) {
            offered = items;
            return QStringLiteral("老客户,月结");
        };
        QTest::mouseClick(picker, Qt::LeftButton);
        QCOMPARE(offered, QStringList({"老客户", "批发", "月结"}));
        QCOMPARE(edit->text(), QStringLiteral("老客户,月结"));
        QVERIFY(form->dataSource()->dataSet()->isEditing());
        // Drops the edit started by the picker, so the form is not destroyed with an unsaved
        // record.
        form->dataSource()->dataSet()->cancel();
    }

    void inputMethodsMenu()
    {
        QStringList activated;
        // Supplies two engine names and a function that records which one is activated. The menu
        // actions are numbered in list order: imes0 is the keyboard layout and imes1 is pinyin.
        ImeEngines::setBackend({[] { return QStringList({"xkb:us::eng", "pinyin"}); },
                                [&](const QString &name) {
                                    activated << name;
                                    return true;
                                }});
        // The stored name has to be there before the form opens, since opening activates it and
        // ticks its entry.
        ShopIni().writeString("Control", "imename", "pinyin");
        auto form = openForm("gifts");
        QCOMPARE(activated, QStringList({"pinyin"}));   // the stored one comes back
        QAction *first = action(*form, "imes0");
        QAction *second = action(*form, "imes1");
        QVERIFY(first && second);
        QCOMPARE(first->text(), QStringLiteral("xkb:us::eng"));
        QVERIFY(!first->isChecked());
        QVERIFY(second->isChecked());
        // Choosing an entry has three effects that must agree: the tick moves, the name is stored
        // for the next form, and the engine itself is activated.
        first->trigger();
        QVERIFY(first->isChecked());
        QVERIFY(!second->isChecked());
        QCOMPARE(ShopIni().readString("Control", "imename", ""), QStringLiteral("xkb:us::eng"));
        QCOMPARE(activated.last(), QStringLiteral("xkb:us::eng"));
    }

    void addVideoPlacesAnimation()
    {
        auto form = openForm("gifts");
        const QString clip = m_env->path("clip.avi");
        QFile f(clip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        f.close();
        action(*form, "Design1")->trigger();
        const int before = form->AnimationCount();
        ModalScript script;
        // The dialog blocks the trigger call until it closes, so its handler is registered
        // beforehand. It types into Qt's own file name box, which a native dialog would not offer.
        script.on<QFileDialog>("choose the clip", [&](QFileDialog *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("选择Avi文件"));
            auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(clip);
            QTest::keyClick(name, Qt::Key_Return);
        });
        action(*form, "Design7")->trigger();
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        QCOMPARE(form->AnimationCount(), before + 1);
        QWidget *page = form->PageSurfaces().first();
        // The new control is numbered from the count: with none before, it is called NewAnimate1.
        // Design mode, switched on by Design1, must still be active after the control has been
        // placed.
        QVERIFY(page->findChild<QWidget *>("NewAnimate" + QString::number(before + 1)));
        QVERIFY(form->PageSurfaces().first()->Designing());
    }

    // ---- printing --------------------------------------------------------------------------

    void gridPrintAndSetUp()
    {
        auto form = openForm("gifts");
        bool previewed = false;
        ModalScript script;
        // Rejecting the preview lets the modal call return without printing. The flag proves that
        // the preview came up, and the check after it that the printed grid reads the set the form
        // shows.
        script.on<QPrintPreviewDialog>("look at the preview", [&](QPrintPreviewDialog *d) {
            previewed = true;
            d->reject();
        });
        action(*form, "MenuItem1")->trigger();
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        QVERIFY(previewed);
        QCOMPARE(tools(*form)->formGrid()->dataSet(), form->dataSource()->dataSet());

        ModalScript setup;
        setup.on<TfrmPrintSet>("the set-up", [](TfrmPrintSet *d) { d->reject(); });
        action(*form, "MenuItem3")->trigger();
        QVERIFY2(setup.failures().isEmpty(), qPrintable(setup.failures().join('\n')));

        bool printed = false;
        // Replaces the printing of the form page itself, which goes another way than the grid
        // preview, so only the call is recorded.
        DataFormHooks::PrintDataForm() = [&](TfrmMdiChildNew &) { printed = true; };
        action(*form, "N34")->trigger();
        QVERIFY(printed);
    }

    // ---- screenshots -----------------------------------------------------------------------

    void screenshots()
    {
        // These pictures are for viewing; beyond saving the files nothing about their content is
        // checked. Node counts are switched on for the tree and off again at the end, as the
        // setting is global.
        ShowNodeCounts = true;
        setGrouping(QStringLiteral("dept\r\nb\r\n"));
        auto form = openForm("gifts");
        FormSearch *t = tools(*form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        t->tree()->expandAll();
        // Layout and painting wait for the event loop, so pending events are handled before each
        // grab; otherwise the picture could show the previous state.
        QCoreApplication::processEvents();
        QVERIFY(form->grab().save(screenshotPath("formsearch-tree.png")));
        t->ToolButton7Click();
        QCoreApplication::processEvents();
        QVERIFY(form->grab().save(screenshotPath("formsearch-find.png")));
        // Each panel is closed by the command that opened it before the next is shown, so every
        // picture has a single panel in it.
        t->ToolButton7Click();
        t->mnuQueryClick();
        QCoreApplication::processEvents();
        QVERIFY(form->grab().save(screenshotPath("formsearch-query.png")));
        t->mnuQueryClick();
        t->N19Click();
        QCoreApplication::processEvents();
        QVERIFY(form->grab().save(screenshotPath("formsearch-grouping.png")));
        ShowNodeCounts = false;
    }
};

// Supplies main() with a QApplication, which the widgets need. The class is declared in a source
// file, so its generated meta-object code is included below.
QTEST_MAIN(TstFormSearch)
#include "tst_formsearch.moc"
