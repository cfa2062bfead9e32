/*
 * Triggers the actions of the main window's grid tool bar and menus and checks what reaches the
 * grid window that frmDBGrid points to. RecordingGrid takes that window's place: it logs forwarded
 * calls by name and offers a real grid, data set and find panel whose state can be read back.
 * openWithGrid sets up session, data set and grid in that order, and cleanup takes them down after
 * clearing the global pointer. The case of no grid window is covered too, where the forwarding
 * actions must do nothing.
 */
#include "MainFixture.h"
#include "MainProbe.h"

#include "core/DataModule.h"
#include "platform/db/DataSet.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>

using namespace MainFixture;

namespace {

// A grid window that records what the main window asks of it: a real grid and data set, named
// items that count their clicks, a find panel.
class RecordingGrid : public FakeGrid
{
public:
    // The items carry the object names under which the main window asks for them through item. A
    // click appends the name to calls, so a test sees which item an action was sent to.
    explicit RecordingGrid(const QString &title, const QString &table)
        : FakeGrid(title), m_table(table)
    {
        for (const char *name : {"DeleteAll", "mnuAddCopy", "mnuMultAddCopy", "mnuMutlDelete",
                                 "mnuInsertCopy"}) {
            auto *a = new QAction(this);
            a->setObjectName(QString::fromLatin1(name));
            QObject::connect(a, &QAction::triggered, [this, a] { calls << a->objectName(); });
            m_items.insert(a->objectName(), a);
        }
        findPanel.setObjectName(QStringLiteral("FindPanel"));
        findPanel.setVisible(false);
    }
    DataSet *currentDataSet() override { return data; }
    QString tableName() const override { return m_table; }
    DataGrid *grid() override { return &dataGrid; }
    QAction *item(const QString &name) const override { return m_items.value(name); }
    QWidget *panel(const QString &name) const override
    {
        // The method is const but returns a panel that may be changed, hence the cast. A name
        // other than FindPanel gives null.
        return name == QLatin1String("FindPanel") ? const_cast<QWidget *>(&findPanel) : nullptr;
    }
    void previewGrid() override { calls << QStringLiteral("preview"); }
    void printGrid() override { calls << QStringLiteral("print"); }
    void ShowGroupPanel(const QString &caption) override { calls << QStringLiteral("group ") + caption; }
    void OpenRelation() override { calls << QStringLiteral("relation"); }
    void ImportData(int mode) override { calls << QStringLiteral("import %1").arg(mode); }

    // Borrowed, not owned: openWithGrid points it at the fixture's data set, and a grid made
    // without that step reports null.
    DataSet *data = nullptr;
    DataGrid dataGrid;
    QWidget findPanel;
    QStringList calls;

private:
    QString m_table;
    QHash<QString, QAction *> m_items;
};

// Every action the grid tool bar and the hidden menus forward to the grid window.
const QStringList ForwardingActions = {
    "DataSetFirst1", "DataSetPrior1", "DataSetNext1", "DataSetLast1", "AddRecord",
    "InsertRecord", "DelRecord", "Cancel", "DatasetRefresh", "DataSetRefresh1", "EmptyRecord",
    "AppendCopy", "mnuMutlRecordAppend", "DeleteLine", "InsertCopy", "printset", "preview",
    "Print", "FilterandFind", "Group", "TJ", "StatList", "Relation", "EditMode", "AppendData",
    "InsertData"};

} // namespace

class TestGridCommands : public QObject
{
    Q_OBJECT

private:
    // Held as members because a test works on after openWithGrid has returned. cleanup destroys
    // them in the order grid, data set, session, since each relies on the one after it.
    std::unique_ptr<Session> s;
    std::unique_ptr<RecordingGrid> g;
    std::unique_ptr<DataSet> ds;

    TfrmMain &openWithGrid()
    {
        s = std::make_unique<Session>();
        // QVERIFY leaves the enclosing function with a plain return, which a function returning a
        // reference cannot have, so it sits in a lambda. A failure is recorded there but does not
        // stop openWithGrid.
        [&] { QVERIFY(s->makeLibrary()); }();
        TfrmMain &w = s->open();
        ds = std::make_unique<DataSet>(Db::shared());
        // The order makes record numbers predictable for the navigation checks.
        ds->setSql(QStringLiteral("select * from spxx order by spbh"));
        ds->open();
        g = std::make_unique<RecordingGrid>(QStringLiteral("商品资料"), QStringLiteral("spxx"));
        g->data = ds.get();
        frmDBGrid = g.get();
        return w;
    }
    QAction *act(TfrmMain &w, const char *name) { return w.action(QString::fromLatin1(name)); }

private Q_SLOTS:
    // Qt Test calls this after each test function and data row. The global pointer is cleared only
    // while it still points to this fixture's grid, and before that grid is destroyed.
    void cleanup()
    {
        if (frmDBGrid == g.get())
            frmDBGrid = nullptr;
        g.reset();
        ds.reset();
        s.reset();
    }

    void withoutGridWindow()
    {
        Session session;
        QVERIFY(session.makeLibrary());
        TfrmMain &w = session.open();
        frmDBGrid = nullptr;
        // Messages from opening the window are dropped so that any left at the end come from the
        // actions.
        session.env.msgs().clear();
        for (const QString &name : ForwardingActions) {
            QAction *a = w.action(name);
            QVERIFY2(a, qPrintable(name));
            a->trigger();
        }
        QVERIFY2(session.env.msgs().messages().isEmpty(),
                 qPrintable(session.env.msgs().texts().join('\n')));
        // A checkable action toggles by itself when triggered, so without a grid it has to be set
        // back.
        QVERIFY(!w.action(QStringLiteral("EditMode"))->isChecked());
        QVERIFY(session.wizard.isEmpty());
        // These two open a popup menu, which must work without a grid window as well.
        for (const char *name : {"SetGrid", "SelectItem"}) {
            w.action(QString::fromLatin1(name))->trigger();
            auto *menu = w.findChild<QMenu *>(name == QByteArray("SetGrid")
                                                  ? QStringLiteral("PopupMenuGrid")
                                                  : QStringLiteral("PopupMenuCode"));
            QVERIFY(menu && menu->isVisible());
            menu->close();
        }
    }

    void forwarding()
    {
        TfrmMain &w = openWithGrid();
        act(w, "DataSetLast1")->trigger();
        QCOMPARE(ds->recNo(), 2);
        act(w, "DataSetPrior1")->trigger();
        QCOMPARE(ds->recNo(), 1);
        act(w, "DataSetNext1")->trigger();
        QCOMPARE(ds->recNo(), 2);
        act(w, "DataSetFirst1")->trigger();
        QCOMPARE(ds->recNo(), 1);
        // The record commands are offered in edit mode.
        QVERIFY(!act(w, "AddRecord")->isEnabled());
        act(w, "EditMode")->trigger();
        act(w, "AddRecord")->trigger();
        QCOMPARE(ds->state(), DataSetState::Insert);
        act(w, "Cancel")->trigger();
        QCOMPARE(ds->state(), DataSetState::Browse);

        for (const char *name : {"EmptyRecord", "AppendCopy", "mnuMutlRecordAppend",
                                 "DeleteLine", "InsertCopy", "printset", "preview", "Print",
                                 "Group", "Relation"})
            act(w, name)->trigger();
        // Each trigger gives one entry: EmptyRecord clicks DeleteAll, for instance, and DeleteLine
        // clicks mnuMutlDelete. The preview appears twice because printset leads to it too.
        QCOMPARE(g->calls, QStringList({"DeleteAll", "mnuAddCopy", "mnuMultAddCopy",
                                        "mnuMutlDelete", "mnuInsertCopy", "preview", "preview",
                                        "print", "group 商品资料", "relation"}));

        act(w, "FilterandFind")->trigger();
        QVERIFY(!g->findPanel.isHidden());
        act(w, "FilterandFind")->trigger();
        QVERIFY(g->findPanel.isHidden());

        // Works on the real data set. The separate query finds 1 of the 2 rows, so the deletion
        // has reached the table.
        act(w, "DelRecord")->trigger();
        QCOMPARE(UserFixture::scalar("select count(*) from spxx").toInt(), 1);
    }

    // The last row first switches all lines off, so that SetGrid1 has a visible change to make
    // whatever the grid started with.
    void gridLines_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("lines");
        QTest::newRow("rows only") << QStringList{"SetGrid2"} << int(DataGrid::GridLines::Rows);
        QTest::newRow("columns only") << QStringList{"SetGrid3"}
                                      << int(DataGrid::GridLines::Columns);
        QTest::newRow("none") << QStringList{"SetGrid4"} << int(DataGrid::GridLines::None);
        QTest::newRow("both again") << QStringList{"SetGrid4", "SetGrid1"}
                                    << int(DataGrid::GridLines::Both);
    }
    void gridLines()
    {
        QFETCH(QStringList, clicks);
        QFETCH(int, lines);
        TfrmMain &w = openWithGrid();
        g->dataGrid.setReadOnly(false);
        auto *menu = w.findChild<QMenu *>(QStringLiteral("PopupMenuGrid"));
        // findChild finds only actions the menu owns; an action merely added to it is looked up in
        // the menu's own list instead.
        for (const QString &name : clicks)
            menu->findChild<QAction *>(name) ? menu->findChild<QAction *>(name)->trigger()
                                              : [&] {
                                                    for (QAction *a : menu->actions())
                                                        if (a->objectName() == name)
                                                            a->trigger();
                                                }();
        QCOMPARE(int(g->dataGrid.gridLines()), lines);
        QVERIFY(!g->dataGrid.isReadOnly());   // the other settings stay

        QAction *alternate = nullptr;
        for (QAction *a : menu->actions())
            if (a->objectName() == QLatin1String("SetGrid5"))
                alternate = a;
        QVERIFY(alternate && alternate->isCheckable());
        alternate->trigger();
        QVERIFY(g->alternate);
        alternate->trigger();
        QVERIFY(!g->alternate);
    }

    void editMode()
    {
        TfrmMain &w = openWithGrid();
        QAction *mode = act(w, "EditMode");
        g->dataGrid.setReadOnly(true);
        mode->trigger();
        QVERIFY(mode->isChecked());
        QVERIFY(!g->dataGrid.isReadOnly());
        QVERIFY(act(w, "AddRecord")->isEnabled());
        QVERIFY(act(w, "DelRecord")->isEnabled());
        // Import only in edit mode.
        act(w, "AppendData")->trigger();
        act(w, "InsertData")->trigger();
        // The import mode tells the two apart: AppendData passes 1 and InsertData 0.
        QCOMPARE(g->calls, QStringList({"import 1", "import 0"}));

        mode->trigger();
        QVERIFY(!mode->isChecked());
        QVERIFY(g->dataGrid.isReadOnly());
        QVERIFY(!act(w, "AddRecord")->isEnabled());
        g->calls.clear();
        act(w, "AppendData")->trigger();
        QVERIFY(g->calls.isEmpty());
    }

    void editModeOnPlainDatabase()
    {
        TfrmMain &w = openWithGrid();
        const QString file = s->library;
        // Closed before the shared connection is opened anew on the same library file, this time
        // read-only.
        ds->close();
        Db::Target t = Db::Target::library(file);
        t.readOnly = true;
        QVERIFY(Db::shared().open(t));
        g->dataGrid.setReadOnly(true);
        s->env.msgs().expect(QStringLiteral("只读"));
        act(w, "EditMode")->trigger();
        QVERIFY(s->env.msgs().pending().isEmpty());
        QVERIFY(!act(w, "EditMode")->isChecked());
        QVERIFY(g->dataGrid.isReadOnly());
    }

    void statistics()
    {
        TfrmMain &w = openWithGrid();
        act(w, "TJ")->trigger();
        QCOMPARE(s->wizard, QStringList{"商品资料"});
        NoSystemTables = true;
        act(w, "TJ")->trigger();
        act(w, "StatList")->trigger();
        NoSystemTables = false;
        // With system tables the wizard gets the module title; without them both actions fall back
        // to the table name, so spxx is listed twice.
        QCOMPARE(s->wizard, QStringList({"商品资料", "spxx", "spxx"}));

        // No statistics fields: the question; No changes nothing, Yes counts the whole table.
        s->wizard.clear();
        s->env.msgs().expect(QStringLiteral("没有定义统计项"), Msg::No);
        act(w, "StatList")->trigger();
        QVERIFY(s->wizard.isEmpty());
        // StatWizardMode is down again once the action returns, so the hook has to copy it during
        // the call.
        bool modeDuringCall = false;
        AppServices::setStatWizard([&](const QString &name) {
            s->wizard << name;
            modeDuringCall = StatWizardMode;
        });
        s->env.msgs().expect(QStringLiteral("没有定义统计项"), Msg::Yes);
        act(w, "StatList")->trigger();
        QCOMPARE(s->wizard, QStringList{"spxx"});
        QVERIFY(modeDuringCall);
        QVERIFY(!StatWizardMode);

        // A field with its count flag: the wizard over the title, no question.
        QVERIFY(UserFixture::exec("insert into usys_dict (TableName, EField, CField, CountFlag) "
                                  "values ('商品资料', 'spmc', '名称', 1)"));
        s->wizard.clear();
        act(w, "StatList")->trigger();
        QCOMPARE(s->wizard, QStringList{"商品资料"});
        QVERIFY(s->env.msgs().pending().isEmpty());
    }

    void listMaintenance()
    {
        TfrmMain &w = openWithGrid();
        // Two text columns and a number: after Yes the dictionary gets a row for each text column,
        // 2 in all, and 数量 is left out.
        QVERIFY(UserFixture::exec("create table 子表 (名称 varchar(20), 规格 varchar(20), 数量 integer)"));
        RecordingGrid detail(QStringLiteral("子表"), QStringLiteral("子表"));
        frmDBGrid = &detail;
        auto *menu = w.findChild<QMenu *>(QStringLiteral("PopupMenuCode"));
        QAction *n37 = nullptr;
        for (QAction *a : menu->actions())
            if (a->objectName() == QLatin1String("N37"))
                n37 = a;
        QVERIFY(n37);
        const QString rows = "select count(*) from usys_dict where TableName='子表'";
        s->env.msgs().expect(QStringLiteral("子表没有可维护的下拉列表"), Msg::No);
        n37->trigger();
        QCOMPARE(s->count(rows), 0);
        s->env.msgs().expect(QStringLiteral("子表没有可维护的下拉列表"), Msg::Yes);
        n37->trigger();
        QCOMPARE(s->count(rows), 2);   // the two text fields
        n37->trigger();                 // rows exist: no question
        QCOMPARE(s->count(rows), 2);
        QVERIFY(s->env.msgs().pending().isEmpty());
        // detail ends with this function and cleanup clears only a pointer to g, so the global has
        // to point back to g before then.
        frmDBGrid = g.get();
    }

    void hints()
    {
        TfrmMain &w = openWithGrid();
        QAction *a96 = act(w, "Action96");
        QAction *a97 = act(w, "Action97");
        QCOMPARE(a96->toolTip(), QStringLiteral("匹配输入"));
        QCOMPARE(a97->toolTip(), QStringLiteral("回车向右"));
        QStringList seen96, seen97;
        // Three rounds show that the hints alternate between two texts: the second click brings
        // back the first hint and the third leaves it again.
        for (int i = 0; i < 3; ++i) {
            a96->trigger();
            a97->trigger();
            seen96 << a96->toolTip();
            seen97 << a97->toolTip();
        }
        QCOMPARE(seen96, QStringList({"拼音字头输入", "匹配输入", "拼音字头输入"}));
        QCOMPARE(seen97, QStringList({"回车向下", "回车向右", "回车向下"}));
    }

    void textInsertion()
    {
        TfrmMain &w = openWithGrid();
        w.show();
        // A fixed clock makes the inserted text known; the 5 seconds also show the padding to
        // 09:30:05.
        Clock::set(QDateTime(QDate(2008, 5, 1), QTime(9, 30, 5)));
        auto *form = new QWidget;
        auto *edit = new QLineEdit(form);
        edit->setText(QStringLiteral("日期：。"));
        QMdiSubWindow *sub = w.mdiArea()->addSubWindow(form);
        sub->show();
        w.mdiArea()->setActiveSubWindow(sub);
        // A widget gets the keyboard focus only in an active window, and the change may arrive
        // later, so the test waits for it below.
        QApplication::setActiveWindow(&w);
        edit->setFocus();
        // Position 3 lies between the colon and the full stop. The date is put in there and the
        // cursor ends up behind it, so the time follows directly after 2008-05-01.
        edit->setCursorPosition(3);
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        act(w, "InsertDate")->trigger();
        QCOMPARE(edit->text(), QStringLiteral("日期：2008-05-01。"));
        act(w, "InsertTime")->trigger();
        QCOMPARE(edit->text(), QStringLiteral("日期：2008-05-0109:30:05。"));

        // The file name only while a child window is active.
        TfrmMainProbe probe(w);
        probe.InsertFileDialog() = [] { return QStringLiteral("/tmp/a.txt"); };
        edit->setText(QString());
        act(w, "InsertFile")->trigger();
        QCOMPARE(edit->text(), QStringLiteral("/tmp/a.txt"));
        sub->close();
        QTRY_VERIFY(!w.mdiArea()->activeSubWindow());
        // An edit field of the main window outside the child windows; with no child window active
        // it stays empty.
        auto *loose = new QLineEdit(&w);
        loose->show();
        loose->setFocus();
        act(w, "InsertFile")->trigger();
        QCOMPARE(loose->text(), QString());
        // The clock setting is shared by the process and would carry over into later tests.
        Clock::reset();
    }
};

QTEST_MAIN(TestGridCommands)
#include "tst_gridcommands.moc"
