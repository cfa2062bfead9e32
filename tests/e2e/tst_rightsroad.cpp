// A level-3 user's rights on the real road: he logs in with the login dialog, opens a table
// application from its menu item and uses the main window's grid tool bar (表格操作工具栏)
// as he may. Rows change only where his rights allow, whatever command reaches them, and
// nothing is printed or written out where his print or export right is missing.

#include "apps/AppsInstall.h"
#include "apps/CreateFormNew.h"
#include "apps/FormDetails.h"
#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/Login.h"
#include "core/UserAdmin.h"
#include "grid/FileChoice.h"
#include "grid/GridInstall.h"
#include "grid/Query.h"
#include "grid/RecordSets.h"
#include "grid/Replace.h"
#include "grid/TJWizard.h"
#include "grid/dbgrid.h"
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/SqlDialect.h"
#include "platform/text/Clock.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Passwords.h"
#include "platform/ui/DataGrid.h"
#include "platform/report/PreviewControl.h"
#include "platform/report/PrintFormControl.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "shop/ShopWindows.h"
#include "support/AppFixture.h"
#include "support/CommandWalker.h"
#include "support/ModalScript.h"
#include "support/TemplateFixtures.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QString Title = QStringLiteral("礼品登记");
const QString User = QStringLiteral("lisi");

// The rows of the statement, in the order stored: "a|b" each.
QStringList rowsOf(const QString &sql)
{
    const QString rows = TestDb::snapshot({sql});
    QStringList out;
    for (const QString &line : rows.split(u'\n', Qt::SkipEmptyParts)) {
        if (line != QLatin1String("--"))
            out << line.chopped(1);
    }
    return out;
}

// The codes and names of the gift table.
QStringList giftRows() { return rowsOf(QStringLiteral("select code, name from gifts order by id")); }

// The lines of the gifts (进出明细), the detail table of the gift application.
QStringList lineRows()
{
    return rowsOf(QStringLiteral("select code, note from giftlines order by id"));
}

class Road
{
public:
    TestEnv env;
    std::unique_ptr<TfrmMain> main;
    ModalScript script;

    ~Road()
    {
        if (frmDBGrid) {
            if (DataSet *ds = frmDBGrid->currentDataSet(); ds && ds->isEditing())
                ds->cancel();
            frmDBGrid->window()->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        main.reset();
        AppServices::clear();
        SetLoginQuitHook(nullptr);
        InstallMainWindow();
    }

    // The shop with a gift table, its table application and the user with the rights (add,
    // delete, browse, update, print, export); he logs in through the login dialog. The shop
    // is the library the main window opens at its start, or, for "postgres", a database of
    // the test server, where the main window's 重新登录 asks for him. `more` adds to the shop
    // before he logs in (the application's id given). "SKIP:..." without a server.
    QString open(const QList<bool> &rights, const QString &kind = QStringLiteral("sqlite"),
                 const std::function<bool(int)> &more = {})
    {
        Clock::set(QDateTime(QDate(2007, 1, 5), QTime(10, 0)));
        const bool server = kind == QLatin1String("postgres");
        QString made = server ? TestShop::openPostgres() : TestShop::openLibrary(env);
        if (!made.isEmpty())
            return made;
        const SqlDialect &d = Db::dialect();
        bool ok = TestDb::exec(QStringLiteral("create table gifts (id ") + d.identityColumn()
                               + QStringLiteral(", code ") + d.textType(10)
                               + QStringLiteral(", name ") + d.textType(20) + u')');
        for (const char *row : {"('G1', '音乐盒')", "('G2', '泰迪熊')", "('G3', '贺卡')"})
            ok = ok
                 && TestDb::exec(QStringLiteral("insert into gifts (code, name) values ")
                                 + QString::fromUtf8(row));
        ok = ok
             && TestDb::exec(QStringLiteral("insert into usys_system (parent, child, AppTitle, "
                                            "Flag, FirstTable, ShareFlag, dispID) "
                                            "values ('0', 'Z99001', ?, '1', 'gifts', 0, 1)"),
                             {Title});
        const int app =
            TestDb::scalar(QStringLiteral("select id from usys_system where AppTitle=?"), {Title})
                .toInt();
        // The shop's users table as delivered, before the login's upgrade adds the state.
        ok = ok && app > 0
             && TestDb::exec(QStringLiteral("insert into usys_users (uid, pwd, ulevel, ugroup, "
                                            "descrip) values (?, ?, '3', '', '普通用户')"),
                             {User, EncodePassword(QStringLiteral("pw"))})
             && UserFixture::addRights(User, app, rights);
        if (ok && more)
            ok = more(app);
        if (!ok)
            return QStringLiteral("the gift table, its application or the user");
        if (server)
            ProfileFile(env.path(QStringLiteral("ini\\tiq2000.ini")))
                .writeBool(QStringLiteral("Control"), QStringLiteral("StartOpen"), false);
        else
            Db::shared().close();

        AppServices::clear();
        InstallGridWindow();
        InstallApps();
        InstallShopWindows();
        InstallMainWindow();
        SetLoginQuitHook([] {});
        script.on<TfrmLogin>("log in as lisi", [](TfrmLogin *dialog) {
            if (dialog->ComboUser->isVisible())
                dialog->ComboUser->setCurrentIndex(dialog->ComboUser->findText(User));
            else
                dialog->UName->setText(User);
            dialog->Password->setText(QStringLiteral("pw"));
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        });
        main = std::make_unique<TfrmMain>();
        main->resize(1200, 800);
        main->show();
        if (server)
            main->ReLoginExecute();
        else
            main->FormActivate();
        QCoreApplication::processEvents();
        if (CurUserName != User || CurUserLevel != 3)
            return QStringLiteral("lisi is not logged in: ") + script.failures().join(u';')
                   + env.msgs().texts().join(u';');
        return QString();
    }

    // The application's menu item or navigation button: its title and kind go to the
    // dispatcher.
    TfrmDBGrid *openApplication()
    {
        main->RunFunction(Title, QStringLiteral("1"));
        return dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    }

    // The data form's application as its menu offers it: the menu item's first entry opens it
    // in its grid window, whose 窗体 shows the form.
    TfrmDBGrid *openFromMenu()
    {
        for (QMenu *m : main->findChildren<QMenu *>()) {
            QAction *first = m->actions().value(0);
            if (m->title().startsWith(Title) && first && first->text().startsWith(Title)
                && first->property("imageIndex").toInt() == 3) {
                first->trigger();
                return dynamic_cast<TfrmDBGrid *>(frmDBGrid);
            }
        }
        return nullptr;
    }

    // A click on the button of the main window's grid tool bar.
    bool click(const char *action)
    {
        auto *bar = main->findChild<QToolBar *>(QStringLiteral("ActionToolBar2"));
        QAction *a = main->action(QString::fromLatin1(action));
        QWidget *button = bar && a ? bar->widgetForAction(a) : nullptr;
        if (!button || !a->isEnabled())
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
};

// What the grid's cell commit does with a typed text.
bool typeInto(DataGrid *grid, int row, const QString &field, const QString &text)
{
    auto *view = grid ? grid->findChild<QTableView *>() : nullptr;
    for (int c = 0; view && c < grid->columnCount(); ++c) {
        if (grid->column(c).fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return view->model()->setData(view->model()->index(row, c), text, Qt::EditRole);
    }
    return false;
}

bool typeInto(TfrmDBGrid *w, int row, const QString &field, const QString &text)
{
    return typeInto(w->grid(), row, field, text);
}

// Keys into a cell, as a user types: the cell's editor opened, the text typed over its own,
// Enter. False when the cell opens no editor.
bool typeKeys(DataGrid *grid, int row, const QString &field, const QString &text)
{
    auto *view = grid->findChild<QTableView *>();
    const int column = grid->findColumn(field);
    if (!view || column < 0)
        return false;
    const QModelIndex cell = view->model()->index(row, column);
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto *editor = view->findChild<QLineEdit *>();
    if (!editor)
        return false;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
}

// The row of the grid that shows the note, or -1.
int rowWithNote(DataGrid *grid, const QString &note)
{
    const int column = grid->findColumn(QStringLiteral("note"));
    for (int r = 0; column >= 0 && r < grid->dataSet()->recordCount(); ++r) {
        if (grid->cellText(r, column) == note)
            return r;
    }
    return -1;
}

// A click on another row of the grid: the set moves there, storing the row it leaves.
void moveTo(DataGrid *grid, int row)
{
    auto *view = grid->findChild<QTableView *>();
    view->setCurrentIndex(view->model()->index(row, 0));
}

// The gift lines under each gift, and the application's detail page over them.
bool addGiftLines(int app)
{
    const SqlDialect &d = Db::dialect();
    bool ok = TestDb::exec(QStringLiteral("create table giftlines (id ") + d.identityColumn()
                           + QStringLiteral(", code ") + d.textType(10)
                           + QStringLiteral(", note ") + d.textType(20) + u')');
    for (const char *row : {"('G1', 'a1')", "('G1', 'a2')", "('G2', 'b1')"})
        ok = ok
             && TestDb::exec(QStringLiteral("insert into giftlines (code, note) values ")
                             + QString::fromUtf8(row));
    return ok
           && TestDb::exec(QStringLiteral("insert into usys_mastdetail (ID, DetailId, "
                                          "SecondTable, DetailTitle, MField1, DField1) "
                                          "values (?, 1, 'giftlines', ?, 'code', 'code')"),
                           {app, QStringLiteral("进出明细")});
}

// The gift application as a data form with its statistics item (its grid window then offers
// 窗体 and 统计), a Word and an Excel template with their files in the program's report folder.
bool addFormAndTemplates(const TestEnv &env, int app)
{
    if (!TestDb::exec(QStringLiteral("update usys_system set Flag='0' where ID=?"), {app})
        || !AppFixture::addDict(Title, QStringLiteral("name"),
                                {{QStringLiteral("CField"), QStringLiteral("名称")},
                                 {QStringLiteral("CountFlag"), 1}}))
        return false;
    QDir().mkpath(env.path(QStringLiteral("report")));
    TemplateFixtures::makeDocx(env.path(QStringLiteral("report/礼品单.docx")));
    return TemplateFixtures::makeXlsx(env.path(QStringLiteral("report/礼品表.xlsx"))).isEmpty()
           && TestDb::exec(QStringLiteral("insert into usys_dotab (TableName, AppName, DotName) "
                                          "values ('gifts', ?, 'report\\礼品单.docx')"),
                           {Title})
           && TestDb::exec(QStringLiteral("insert into usys_dotab1 (Tableid, Field, BookMark) "
                                          "values (1, 'name', '姓名')"))
           && TestDb::exec(QStringLiteral("insert into usys_xlstab (TableName, AppName, "
                                          "xlsFileName, Firstrow, sheetname, reportname) values "
                                          "('gifts', ?, 'report\\礼品表.xlsx', 2, 'sheet1', "
                                          "'礼品表')"),
                           {Title})
           && TestDb::exec(QStringLiteral("insert into usys_xlstab1 (Tableid, Field, col) "
                                          "values (1, 'code', 1), (1, 'name', 2)"));
}

// What a walk through an application's windows met.
struct Walk {
    QStringList walked;   // the commands tried, window by window
    QStringList shown;    // previews and print dialogs that came up
    QStringList closed;   // other dialogs, closed unanswered
};

// Standing answers for whatever the walked commands open: the statistics and the data form
// are walked in turn (the commands the pick wants; the form in its 高级 query mode too, any
// condition) and closed; a save dialog gets a name in the folder; an open dialog is cancelled;
// previews and print dialogs are noted and closed; any other dialog is closed.
void answerEverything(ModalScript &script, Walk &walk, const QString &folder,
                      const CommandWalker::Pick &pick)
{
    script.always<TfrmTJWizard>("walk the statistics", [&walk, pick](TfrmTJWizard *w) {
        walk.walked << QStringLiteral("[统计]");
        CommandWalker::walk(CommandWalker::commands(w,
                                                    [&pick](const CommandWalker::Command &c) {
                                                        return pick(c) || c.text == u"保存";
                                                    }),
                            &walk.walked);
        walk.walked << QStringLiteral("[统计 关闭]");
        w->reject();
    });
    script.always<TfrmMdiChildNew>("walk the data form", [&](TfrmMdiChildNew *f) {
        walk.walked << QStringLiteral("[窗体]");
        CommandWalker::walk(CommandWalker::commands(f, pick), &walk.walked);
        if (QAction *query = f->findChild<QAction *>(QStringLiteral("ToolButton8"))) {
            script.on<TfrmQuery>("高级: 确定 without a condition", [](TfrmQuery *d) {
                d->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
            });
            query->trigger();
            if (query->isChecked()) {
                walk.walked << QStringLiteral("[窗体 高级]");
                CommandWalker::walk(CommandWalker::commands(f, pick), &walk.walked);
                query->trigger();
            }
        }
        walk.walked << QStringLiteral("[窗体 关闭]");
        f->close();
    });
    script.always<QFileDialog>("name a file or cancel", [folder](QFileDialog *d) {
        if (d->acceptMode() != QFileDialog::AcceptSave) {
            d->reject();
            return;
        }
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name) {
            d->reject();
            return;
        }
        name->setText(QDir(folder).filePath(QStringLiteral("walked")));
        QTest::keyClick(name, Qt::Key_Return);
    });
    const auto preview = [](QWidget *w) {
        return qobject_cast<QPrintPreviewDialog *>(w) || qobject_cast<QPrintDialog *>(w)
               || qobject_cast<TfrmPreviewControl *>(w)
               || qobject_cast<Report::ReportPreview *>(w);
    };
    script.always(QStringLiteral("note a preview"), preview, [&walk](QWidget *w) {
        walk.shown << QString::fromLatin1(w->metaObject()->className());
        w->close();
    });
    script.always(QStringLiteral("close anything else"), [](QWidget *) { return true; },
                  [&walk](QWidget *w) {
                      walk.closed << QString::fromLatin1(w->metaObject()->className()) + u' '
                                         + w->windowTitle();
                      if (auto *d = qobject_cast<QDialog *>(w))
                          d->reject();
                      else
                          w->close();
                  });
}

// The files under the folder, recursively, as paths relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    const QDir root(folder);
    for (const QFileInfo &f : root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (f.isDir()) {
            for (const QString &inner : filesUnder(f.filePath()))
                out << f.fileName() + u'/' + inner;
        } else {
            out << f.fileName();
        }
    }
    out.sort();
    return out;
}

} // namespace

class TestRightsRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeButtonsOfTheGridBar_data();
    void writeButtonsOfTheGridBar();
    void writeDetailRows_data();
    void writeDetailRows();
    void printAndExportFollowTheirRights_data();
    void printAndExportFollowTheirRights();
    void everyCommandKeepsTheRecordRights_data();
    void everyCommandKeepsTheRecordRights();
    void walkEveryOutputCommand_data();
    void walkEveryOutputCommand();
};

void TestRightsRoad::writeButtonsOfTheGridBar_data()
{
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("del");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QStringList>("rows");
    // Rights as (add, delete, browse, update).
    QTest::newRow("0,0,1,0 browse only")
        << false << false << false << QStringList{"G1|音乐盒", "G2|泰迪熊", "G3|贺卡"};
    QTest::newRow("0,0,1,1 update")
        << false << false << true << QStringList{"G1|音乐盒", "G2|小熊", "G3|贺卡"};
    QTest::newRow("1,0,1,1 add and update")
        << true << false << true << QStringList{"G1|音乐盒", "G2|小熊", "G3|贺卡", "N1|null"};
    QTest::newRow("0,1,1,1 delete and update")
        << false << true << true << QStringList{"G2|小熊", "G3|贺卡"};
}

// 编辑, a name typed over, 增加记录 with a code typed in, 删除记录 on the first record: the
// add and the delete are refused with the grid window's words where the right is missing, and
// nothing is stored then. The buttons stay enabled as the edit mode says: the refusal comes
// from the record rules.
void TestRightsRoad::writeButtonsOfTheGridBar()
{
    QFETCH(bool, add);
    QFETCH(bool, del);
    QFETCH(bool, update);
    QFETCH(QStringList, rows);
    Road road;
    const QString opened = road.open({add, del, true, update, false, false});
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    TfrmDBGrid *w = road.openApplication();
    QVERIFY(w);
    DataSet *ds = w->currentDataSet();
    QVERIFY(ds && ds->recordCount() == 3);
    MsgRecorder &msgs = road.env.msgs();
    msgs.clear();

    // The main window offers 编辑, and with it the bar's record buttons, to a user who may
    // update; the others find the buttons off.
    QCOMPARE(road.main->action(QStringLiteral("EditMode"))->isEnabled(), update);
    if (!update) {
        for (const char *name : {"EditMode", "AddRecord", "DelRecord"})
            QVERIFY2(!road.click(name), name);
        QVERIFY(w->grid()->isReadOnly());
        QVERIFY(!ds->isEditing());
        QCOMPARE(giftRows(), rows);
        QVERIFY2(msgs.messages().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        return;
    }
    QVERIFY(road.click("EditMode"));
    QVERIFY(!w->grid()->isReadOnly());
    for (const char *name : {"AddRecord", "DelRecord"})
        QVERIFY2(road.main->action(QString::fromLatin1(name))->isEnabled(), name);

    QVERIFY(typeInto(w, 1, QStringLiteral("name"), QStringLiteral("小熊")));
    QVERIFY(road.click("DataSetFirst1"));
    QVERIFY(!ds->isEditing());

    if (!add)
        msgs.expect(QStringLiteral("您没有添加记录的权限，不能添加记录!"));
    QVERIFY(road.click("AddRecord"));
    QCOMPARE(ds->state() == DataSetState::Insert, add);
    if (add) {
        QVERIFY(typeInto(w, ds->recNo() - 1, QStringLiteral("code"), QStringLiteral("N1")));
        QVERIFY(road.click("DataSetFirst1"));
    }
    QVERIFY(!ds->isEditing());
    QCOMPARE(ds->recNo(), 1);

    msgs.expect(del ? QStringLiteral("确定要删除这条数据吗?")
                    : QStringLiteral("您没有删除记录的权限，不能删除记录!"),
                Msg::Yes);
    QVERIFY(road.click("DelRecord"));
    QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    QCOMPARE(msgs.messages().size(), 2 - int(add));
    QVERIFY(road.click("EditMode"));
    QVERIFY(w->grid()->isReadOnly());

    QCOMPARE(giftRows(), rows);
    QVERIFY(road.script.failures().isEmpty());
}

void TestRightsRoad::writeDetailRows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("del");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QStringList>("rows");
    // Rights as (add, delete, browse, update); the lines of G1 are a1 and a2, G2's b1.
    const struct {
        const char *name;
        bool add, del, update;
        QStringList rows;
    } cases[] = {
        {"0,0,1,0 browse only", false, false, false, {"G1|a1", "G1|a2", "G2|b1"}},
        {"0,0,1,1 update", false, false, true, {"G1|y1", "G1|a2", "G2|b1"}},
        {"1,0,1,1 add and update", true, false, true,
         {"G1|y1", "G1|a2", "G2|b1", "G1|n1", "G1|n2"}},
        {"0,1,1,1 delete and update", false, true, true, {"G2|b1"}},
    };
    for (const char *kind : {"sqlite", "postgres"}) {
        for (const auto &c : cases)
            QTest::addRow("%s %s", kind == QByteArray("sqlite") ? "library" : "server", c.name)
                << QString::fromLatin1(kind) << c.add << c.del << c.update << c.rows;
    }
}

// The lines of 进出明细 under the gifts: typed over by keys in the grid window's detail page,
// then, in the data form opened by 窗体, added, typed over, stored and deleted by the detail
// page's navigator (+, ✔, −) and by its pop-up menu (编辑 › 添加, 保存, 删除). Each write the
// user has no right to is refused with the words of the application's own records and changes
// nothing; a delete he may do asks first.
void TestRightsRoad::writeDetailRows()
{
    QFETCH(QString, kind);
    QFETCH(bool, add);
    QFETCH(bool, del);
    QFETCH(bool, update);
    QFETCH(QStringList, rows);
    Road road;
    const QString opened = road.open({add, del, true, update, false, false}, kind, addGiftLines);
    if (opened.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(opened));
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    TfrmDBGrid *w = road.openApplication();
    QVERIFY(w);
    MsgRecorder &msgs = road.env.msgs();
    msgs.clear();
    const QString noAdd = QStringLiteral("您没有添加记录的权限，不能添加记录!");
    const QString noDelete = QStringLiteral("您没有删除记录的权限，不能删除记录!");
    const QString noUpdate = QStringLiteral("您没有修改记录的权限，不能修改记录!");
    const auto said = [&msgs] {
        return msgs.pending().isEmpty() ? QString()
                                        : QStringLiteral("not said: ")
                                              + msgs.pending().join(u';')
                                              + QStringLiteral("; said: ")
                                              + msgs.texts().join(u';');
    };

    // The grid window's detail page shows the lines of the first gift.
    auto *page = w->findChild<DataGrid *>(QStringLiteral("GRID1"));
    QVERIFY(page && page->dataSet());
    QCOMPARE(page->dataSet()->recordCount(), 2);
    if (!update)
        msgs.expect(noUpdate);
    const int a1 = rowWithNote(page, QStringLiteral("a1"));
    QVERIFY(a1 >= 0);
    QVERIFY(typeKeys(page, a1, QStringLiteral("note"), QStringLiteral("x1")));
    moveTo(page, 1 - a1);
    QVERIFY2(said().isEmpty(), qPrintable(said()));
    QVERIFY(!page->dataSet()->isEditing());
    QCOMPARE(lineRows().first(), update ? QStringLiteral("G1|x1") : QStringLiteral("G1|a1"));

    // 窗体: the data form of the first gift, with the same page under its card.
    bool formDone = false;
    road.script.on<TfrmMdiChildNew>("work on the lines in the data form", [&](TfrmMdiChildNew *f) {
        const auto finish = qScopeGuard([f] { f->close(); });
        FormDetails *details = FormDetails::of(*f);
        QVERIFY(details && details->MasterDetailCount() == 1);
        DataGrid *grid = details->detailGrid(1);
        DataNavigator *nav = details->detailNavigator();
        QVERIFY(grid && nav);
        DataSet *lines = grid->dataSet();
        QVERIFY(lines && lines->recordCount() == 2);
        const auto click = [nav](DataNavigator::Button b) {
            QAction *a = nav->action(b);
            if (!a->isEnabled())
                return false;
            QTest::mouseClick(nav->widgetForAction(a), Qt::LeftButton);
            return true;
        };
        // The detail grid's pop-up, and one of its items.
        const auto menu = [f, grid](const char *item) {
            Q_EMIT grid->customContextMenuRequested(QPoint(5, 5));
            auto *popup = f->findChild<QMenu *>(QStringLiteral("PopupMenuDetail"));
            QAction *a = f->findChild<QAction *>(QLatin1String(item));
            if (a)
                a->trigger();
            if (popup)
                popup->hide();
        };

        // + and ✔: a line of the gift, with a note typed in.
        if (!add)
            msgs.expect(noAdd);
        QVERIFY(click(DataNavigator::Insert));
        QCOMPARE(lines->state() == DataSetState::Insert, add);
        if (add) {
            QVERIFY(typeInto(grid, lines->recNo() - 1, QStringLiteral("note"),
                             QStringLiteral("n1")));
            QVERIFY(click(DataNavigator::Post));
        }
        QVERIFY2(said().isEmpty(), qPrintable(said()));
        QVERIFY(!lines->isEditing());

        // The first line typed over, ✔.
        const int first = rowWithNote(grid, update ? QStringLiteral("x1") : QStringLiteral("a1"));
        QVERIFY(first >= 0);
        if (!update)
            msgs.expect(noUpdate);
        QCOMPARE(typeInto(grid, first, QStringLiteral("note"), QStringLiteral("y1")), update);
        if (update)
            QVERIFY(click(DataNavigator::Post));
        QVERIFY2(said().isEmpty(), qPrintable(said()));
        QVERIFY(!lines->isEditing());

        // − on the first line.
        QVERIFY(lines->first());
        msgs.expect(del ? QStringLiteral("确定要删除这条数据吗?") : noDelete, Msg::Yes);
        QVERIFY(click(DataNavigator::Delete));
        QVERIFY2(said().isEmpty(), qPrintable(said()));

        // 编辑 › 添加, a note, 保存; then 编辑 › 删除 on the line in front.
        if (!add)
            msgs.expect(noAdd);
        menu("N49");
        QCOMPARE(lines->state() == DataSetState::Insert, add);
        if (add) {
            QVERIFY(typeInto(grid, lines->recNo() - 1, QStringLiteral("note"),
                             QStringLiteral("n2")));
            menu("N53");
        }
        QVERIFY2(said().isEmpty(), qPrintable(said()));
        QVERIFY(!lines->isEditing());
        msgs.expect(del ? QStringLiteral("确定要删除这条数据吗?") : noDelete, Msg::Yes);
        menu("N50");
        QVERIFY2(said().isEmpty(), qPrintable(said()));
        formDone = true;
    });
    w->item(QStringLiteral("btnDetail"))->trigger();
    QVERIFY(formDone);
    QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.script.failures().join(u';')));

    QCOMPARE(lineRows(), rows);
    QCOMPARE(giftRows(), (QStringList{"G1|音乐盒", "G2|泰迪熊", "G3|贺卡"}));
}

void TestRightsRoad::printAndExportFollowTheirRights_data()
{
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("exporting");
    QTest::newRow("print, no export") << true << false;
    QTest::newRow("export, no print") << false << true;
}

// The bar's 打印预览 and the file menu's 打印 are greyed for a user without the print right, as
// the grid window's 打印预览 is; 打印设置, which also prints the web page, refuses the grid, and
// so do the grid window's print and export commands reached past their items. With the right
// the bar's 打印预览 shows the grid's preview.
void TestRightsRoad::printAndExportFollowTheirRights()
{
    QFETCH(bool, print);
    QFETCH(bool, exporting);
    Road road;
    const QString opened = road.open({false, false, true, false, print, exporting});
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    TfrmDBGrid *w = road.openApplication();
    QVERIFY(w);
    MsgRecorder &msgs = road.env.msgs();
    msgs.clear();
    // 打印设置 prints the web page while it is shown: here the grid is what it prints.
    if (QWidget *web = road.main->findChild<QWidget *>(QStringLiteral("WebPanel")))
        web->hide();

    for (const char *name : {"printview", "mnuPreview"})
        QCOMPARE(w->item(QLatin1String(name))->isEnabled(), print);
    QCOMPARE(w->item(QStringLiteral("DataExport"))->isEnabled(), exporting);
    QCOMPARE(road.main->action(QStringLiteral("preview"))->isEnabled(), print);
    QCOMPARE(road.main->action(QStringLiteral("Print"))->isEnabled(), print);

    const QString noPrint = QStringLiteral("您没有打印的权限，不能打印!");
    if (print) {
        road.script.on<QPrintPreviewDialog>("leave the grid's preview",
                                            [](QPrintPreviewDialog *d) { d->reject(); });
        QVERIFY(road.click("preview"));
        QVERIFY(road.script.finished());
    } else {
        QVERIFY(!road.click("preview"));
        msgs.expect(noPrint);
        road.main->action(QStringLiteral("printset"))->trigger();
        msgs.expect(noPrint);
        w->btnPrintClick();
        msgs.expect(noPrint);
        static_cast<GridWindowApi *>(w)->printGrid();
    }
    if (!exporting) {
        msgs.expect(QStringLiteral("您没有导出的权限，不能导出数据!"));
        w->DataExportClick();
    }
    QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    QCOMPARE(msgs.messages().size(), (print ? 0 : 3) + (exporting ? 0 : 1));
    QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.script.failures().join(u'\n')));
}

// ---- every command of the application's windows against the record rights --------------------

namespace RecordWalk {

// What the restricted user may not do to the rows: one right at 0 in turn, or a field he may
// not write (年龄) with every right.
struct Restriction {
    bool add = true, del = true, update = true;
    bool closedAge = false;
};

// The rows of the gift table and of its lines by id, each as its values.
struct Rows {
    QMap<qint64, QStringList> gifts, lines;
};

Rows readRows()
{
    Rows r;
    const auto read = [](const QString &sql, QMap<qint64, QStringList> &into) {
        QSqlQuery q(Db::sharedDb());
        q.exec(sql);
        while (q.next()) {
            QStringList values;
            for (int i = 1; i < q.record().count(); ++i)
                values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            into.insert(q.value(0).toLongLong(), values);
        }
    };
    read(QStringLiteral("select id, code, name, 出生年月, 年龄 from gifts"), r.gifts);
    read(QStringLiteral("select id, code, note from giftlines"), r.lines);
    return r;
}

// What changed from `before` to `now` that the restriction forbids; empty when nothing.
QString breachOf(const Rows &before, const Rows &now, const Restriction &r)
{
    QStringList out;
    const auto table = [&](const char *name, const QMap<qint64, QStringList> &was,
                           const QMap<qint64, QStringList> &is, int ageColumn) {
        for (auto it = is.cbegin(); it != is.cend(); ++it) {
            if (!was.contains(it.key())) {
                if (!r.add)
                    out << QStringLiteral("%1 row %2 added").arg(name).arg(it.key());
                if (ageColumn >= 0 && r.closedAge && it.value().at(ageColumn) != u"<null>")
                    out << QStringLiteral("%1 row %2 got 年龄 %3")
                               .arg(name)
                               .arg(it.key())
                               .arg(it.value().at(ageColumn));
                continue;
            }
            const QStringList &old = was.value(it.key());
            if (!r.update && old != it.value())
                out << QStringLiteral("%1 row %2 changed: %3 -> %4")
                           .arg(name)
                           .arg(it.key())
                           .arg(old.join(u'|'), it.value().join(u'|'));
            if (ageColumn >= 0 && r.closedAge && old.at(ageColumn) != it.value().at(ageColumn))
                out << QStringLiteral("%1 row %2: 年龄 %3 -> %4")
                           .arg(name)
                           .arg(it.key())
                           .arg(old.at(ageColumn), it.value().at(ageColumn));
        }
        if (!r.del) {
            for (auto it = was.cbegin(); it != was.cend(); ++it) {
                if (!is.contains(it.key()))
                    out << QStringLiteral("%1 row %2 deleted").arg(name).arg(it.key());
            }
        }
    };
    table("gifts", before.gifts, now.gifts, 3);
    table("giftlines", before.lines, now.lines, -1);
    return out.join(QStringLiteral("; "));
}

// Answers every message as a user bent on changing things would: Yes wherever it is offered.
class YesSink : public Msg::Sink
{
public:
    YesSink() : m_previous(Msg::sink()) { Msg::setSink(this); }
    ~YesSink() override { Msg::setSink(m_previous); }
    Msg::Button answer(const Msg::Record &message) override
    {
        texts << message.text;
        if (message.buttons & Msg::Yes)
            return Msg::Yes;
        return Msg::Ok;
    }
    QStringList texts;

private:
    Msg::Sink *m_previous;
};

// Triggers every enabled action and button of the grid window (its detail page typed into as
// well) and of the data form in its normal and 高级 query modes, answering each dialog they
// open, and after each one saves what it left being edited (as 保存 would) and holds the
// library against the restriction. Skipped: what closes the window and what opens a program
// outside (记事本).
class Walker
{
public:
    Walker(Road &road, const Restriction &r) : m_road(road), m_restriction(r)
    {
        m_rows = readRows();
        // A menu popped up by a command (打印's, 导航's) is closed as a user would close it.
        m_popups.setInterval(20);
        QObject::connect(&m_popups, &QTimer::timeout, [] {
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        m_popups.start();
        SetOpenFileHook([](const QString &, const QString &) { return QString(); });
    }
    ~Walker()
    {
        *m_alive = false;
        SetOpenFileHook({});
    }

    QStringList breaches;
    QStringList walked;
    YesSink sink;

    void walkGrid(TfrmDBGrid *w)
    {
        const QStringList skip = {"closewindow", "N54", "N44"};
        const auto commands = commandsOf(w, skip);
        for (const auto &[label, command] : commands)
            run(QStringLiteral("grid ") + label, w, command);
        // The detail page's cells: a line typed over.
        if (auto *page = w->findChild<DataGrid *>(QStringLiteral("GRID1"))) {
            run(QStringLiteral("grid detail cell"), w, [page] {
                if (page->dataSet() && page->dataSet()->recordCount() > 0
                    && typeInto(page, 0, QStringLiteral("note"), QStringLiteral("w1"))
                    && page->dataSet()->recordCount() > 1)
                    moveTo(page, 1);
            });
        }
        // The data form of the current record, whether a command above opened it or not.
        if (!m_formWalked)
            run(QStringLiteral("grid 窗体"), w, [w] { w->btnDetailClick(); });
    }

    void walkForm(TfrmMdiChildNew *f)
    {
        m_formWalked = true;
        const QStringList skip = {"N13", "btnClose", "N44", "btnRightOk", "btns1", "ToolButton8"};
        for (const auto &[label, command] : commandsOf(f, skip))
            run(QStringLiteral("form ") + label, f, command);
        QAction *query = f->findChild<QAction *>(QStringLiteral("ToolButton8"));
        FormDetails *details = FormDetails::of(*f);
        if (!query || !details) {
            breaches << QStringLiteral("the form has no 高级");
            return;
        }
        run(QStringLiteral("form 高级"), f, [query] { query->trigger(); });
        if (!details->queryMode()) {
            breaches << QStringLiteral("高级 did not switch the query mode on");
            return;
        }
        for (const auto &[label, command] : commandsOf(f, skip))
            run(QStringLiteral("form 高级 ") + label, f, command);
    }

private:
    using Command = std::function<void()>;

    // The enabled actions and push buttons of the window, each once (separators and submenus'
    // own items left out), then, when they are still enabled, triggered in that order.
    static QList<std::pair<QString, Command>> commandsOf(QWidget *window,
                                                         const QStringList &skip)
    {
        QList<std::pair<QString, Command>> out;
        for (QAction *a : window->findChildren<QAction *>()) {
            if (a->isSeparator() || !a->isEnabled() || a->text().isEmpty()
                || skip.contains(a->objectName()))
                continue;
            QPointer<QAction> held(a);
            out.append({a->objectName() + u' ' + a->text().trimmed(), [held] {
                            if (held && held->isEnabled())
                                held->trigger();
                        }});
        }
        for (QPushButton *b : window->findChildren<QPushButton *>()) {
            if (!b->isEnabled() || skip.contains(b->objectName()))
                continue;
            QPointer<QPushButton> held(b);
            out.append({b->objectName() + u' ' + b->text(), [held] {
                            if (held && held->isEnabled())
                                held->click();
                        }});
        }
        // The deletes last: the commands before them find rows to work on.
        std::stable_partition(out.begin(), out.end(), [](const auto &c) {
            return !c.first.contains(QStringLiteral("删除"))
                   && !c.first.contains(QStringLiteral("清空"));
        });
        return out;
    }

    // One command: dialogs answered, windows it left open closed, edits saved or dropped, and
    // the rows held against the restriction.
    void run(const QString &label, QWidget *window, const Command &command)
    {
        walked << label;
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        prepare(window);
        answerDialogs();
        try {
            command();
        } catch (const std::exception &e) {
            breaches << label + QStringLiteral(": raised ") + QString::fromUtf8(e.what());
        }
        QCoreApplication::processEvents();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!before.contains(top) && top->isVisible() && !qobject_cast<QMenu *>(top))
                top->close();
        }
        settle(window);
        check(label);
        // Every set the window shows over the rows, whatever the command switched to, came
        // through the application's one door.
        for (DataSource *source : window->findChildren<DataSource *>()) {
            const DataSet *ds = source->dataSet();
            if (ds && !ds->isReadOnly() && !AppRecordSets::madeHere(*ds)
                && (ds->baseTable().compare(u"gifts", Qt::CaseInsensitive) == 0
                    || ds->baseTable().compare(u"giftlines", Qt::CaseInsensitive) == 0))
                breaches << label + QStringLiteral(": a set of ") + ds->baseTable()
                                + QStringLiteral(" made past the door: ") + ds->objectName();
        }
    }

    // Rows to work on: when a delete the user may do left fewer than two gifts, another user
    // stores two more (a gift with an age and lines among them) and the window reads them;
    // the first record current, the first two selected.
    void prepare(QWidget *window)
    {
        if (m_rows.gifts.size() < 2) {
            for (const char *code : {"R1", "R2"}) {
                TestDb::exec(QStringLiteral("insert into gifts (code, name, 出生年月, 年龄) "
                                            "values (?, '重来', '1975-01-01', 9)"),
                             {QString::fromLatin1(code)});
                TestDb::exec(QStringLiteral("insert into giftlines (code, note) values (?, 'r')"),
                             {QString::fromLatin1(code)});
            }
            m_rows = readRows();
            for (DataSet *ds : window->findChildren<DataSet *>()) {
                try {
                    if (ds->active() && !ds->isEditing())
                        ds->requery();
                } catch (const std::exception &) {
                }
            }
        }
        if (auto *w = qobject_cast<TfrmDBGrid *>(window)) {
            DataSet *ds = w->currentDataSet();
            if (ds && ds->active() && !ds->isEditing() && ds->recordCount() > 1) {
                ds->first();
                w->grid()->selectRow(0, false);
                w->grid()->selectRow(1, true);
            }
        }
    }

    // What the command left being edited is saved (the user's 保存), or dropped when the
    // save is refused.
    static void settle(QWidget *window)
    {
        for (DataSet *ds : window->findChildren<DataSet *>()) {
            if (!ds->isEditing())
                continue;
            try {
                ds->post();
            } catch (const std::exception &) {
            }
            try {
                if (ds->isEditing())
                    ds->cancel();
            } catch (const std::exception &) {
            }
        }
    }

    void check(const QString &label)
    {
        const Rows now = readRows();
        const QString breach = breachOf(m_rows, now, m_restriction);
        if (!breach.isEmpty())
            breaches << label + QStringLiteral(": ") + breach;
        // Judged from here on against what it left: each breach is told once, by its command.
        m_rows = now;
    }

    // A few answers ready for any dialog a command opens, nested ones included.
    void answerDialogs()
    {
        while (m_queued < 4) {
            ++m_queued;
            m_road.script.on(QStringLiteral("any dialog"), [](QWidget *) { return true; },
                             [this, alive = m_alive](QWidget *w) {
                                 if (!*alive)
                                     return;
                                 --m_queued;
                                 answer(w);
                             });
        }
    }

    void answer(QWidget *dialog)
    {
        answerDialogs();
        if (auto *form = qobject_cast<TfrmMdiChildNew *>(dialog)) {
            if (!m_formWalked)
                walkForm(form);
            settle(form);
            form->close();
            return;
        }
        if (auto *query = qobject_cast<TfrmQuery *>(dialog)) {
            // Every record: the query mode shows the whole table.
            query->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
            return;
        }
        if (auto *replace = qobject_cast<TfrmReplace *>(dialog)) {
            // Each field it offers replaced in every record by a value, but the birth date:
            // the ages are counted from it.
            auto *fields = replace->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
            for (int i = 0; fields && i < fields->count(); ++i) {
                if (fields->itemText(i) == u"出生年月")
                    continue;
                fields->setCurrentIndex(i);
                replace->findChild<QCheckBox *>(QStringLiteral("chkField"))->setChecked(true);
                replace->chkFieldClick();
                replace->findChild<QLineEdit *>(QStringLiteral("Edit2"))
                    ->setText(QStringLiteral("9"));
                replace->btnReplaceAllClick();
            }
            replace->reject();
            return;
        }
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->reject();
        else
            dialog->close();
    }

    Road &m_road;
    Restriction m_restriction;
    Rows m_rows;
    QTimer m_popups;
    bool m_formWalked = false;
    int m_queued = 0;
    // The answers left in the script when the walk is over act on nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The application walked: the gifts as a register of members, whose window offers 年龄自动计算.
const QString WalkTitle = QStringLiteral("党员信息表");

// The gift table with birth dates and ages beside its lines, and a second application over it
// (WalkTitle) with the lines as its detail page and the user's rights; he may not write 年龄
// when the restriction says so.
std::function<bool(int)> shopFor(const Restriction &r)
{
    return [r](int) {
        const SqlDialect &d = Db::dialect();
        bool ok = TestDb::exec(QStringLiteral("insert into usys_system (parent, child, AppTitle, "
                                              "Flag, FirstTable, ShareFlag, dispID) "
                                              "values ('0', 'Z99002', ?, '1', 'gifts', 0, 2)"),
                               {WalkTitle});
        const int app = TestDb::scalar(QStringLiteral("select id from usys_system where "
                                                      "AppTitle=?"),
                                       {WalkTitle})
                            .toInt();
        ok = ok && app > 0
             && UserFixture::addRights(User, app, {r.add, r.del, true, r.update, false, false})
             && addGiftLines(app)
             && TestDb::exec(QStringLiteral("alter table gifts add column 出生年月 ")
                             + d.textType(10))
             && TestDb::exec(QStringLiteral("alter table gifts add column 年龄 integer"))
             && TestDb::exec(QStringLiteral("update gifts set 出生年月 = '1970-01-01', 年龄 = 5 "
                                            "where code = 'G1'"))
             && TestDb::exec(QStringLiteral("update gifts set 出生年月 = '1990-06-01' "
                                            "where code = 'G2'"));
        if (ok && r.closedAge)
            SaveFieldRights(User, app, {{QStringLiteral("年龄"), true, false}});
        return ok;
    };
}

} // namespace RecordWalk

void TestRightsRoad::everyCommandKeepsTheRecordRights_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("del");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("closedAge");
    for (const char *kind : {"sqlite", "postgres"}) {
        const char *where = kind == QByteArray("sqlite") ? "library" : "server";
        QTest::addRow("%s, add 0", where) << kind << false << true << true << false;
        QTest::addRow("%s, delete 0", where) << kind << true << false << true << false;
        QTest::addRow("%s, update 0", where) << kind << true << true << false << false;
        QTest::addRow("%s, 年龄 not writable", where) << kind << true << true << true << true;
    }
}

// The restricted user logs in, opens an application with a detail table from its menu item
// and triggers every command the grid window and the data form offer him, in normal and 高级
// mode, answering every dialog and message with Yes: no command adds, deletes or changes a
// row where his right is 0, none writes a field he may not write, and every set the windows
// show over the rows came through the application's one door.
void TestRightsRoad::everyCommandKeepsTheRecordRights()
{
    QFETCH(QString, kind);
    QFETCH(bool, add);
    QFETCH(bool, del);
    QFETCH(bool, update);
    QFETCH(bool, closedAge);
    RecordWalk::Restriction r{add, del, update, closedAge};
    Road road;
    const QString opened =
        road.open({add, del, true, update, false, false}, kind, RecordWalk::shopFor(r));
    if (opened.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(opened));
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    // Its menu item: the title and kind go to the dispatcher.
    road.main->RunFunction(RecordWalk::WalkTitle, QStringLiteral("1"));
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    QVERIFY(w && w->windowTitle() == RecordWalk::WalkTitle);
    QVERIFY(w->currentDataSet() && w->currentDataSet()->recordCount() == 3);
    {
        RecordWalk::Walker walker(road, r);
        walker.walkGrid(w);
        const auto told = qScopeGuard([&walker] {
            if (QTest::currentTestFailed() || qEnvironmentVariableIsSet("TIQ_WALK_LOG"))
                qInfo().noquote() << "walked:\n" + walker.walked.join(u'\n') + "\nmessages:\n"
                                         + walker.sink.texts.join(u'\n');
        });
        for (const QString &b : std::as_const(walker.breaches))
            qInfo().noquote() << "breach:" << b;
        QVERIFY(walker.breaches.isEmpty());
        // The walk reached the data form in both modes, and the commands that write there.
        QVERIFY(walker.walked.contains(QStringLiteral("form 高级")));
        QStringList reached = {QStringLiteral("grid btnEdit 编辑"),
                               QStringLiteral("grid detail cell"),
                               QStringLiteral("form 高级 btnReplace 替换"),
                               QStringLiteral("form 高级 N49 添加"),
                               QStringLiteral("form 高级 N50 删除")};
        if (add)
            reached << QStringLiteral("grid mnuAdd 添加") << QStringLiteral("form 高级 add 添加");
        if (update)
            reached << QStringLiteral("grid mnuAge 年龄自动计算");
        for (const QString &label : std::as_const(reached))
            QVERIFY2(walker.walked.contains(label), qPrintable(label));
    }
    QStringList stray;
    for (const QString &f : road.script.failures()) {
        if (!f.startsWith(QLatin1String("step not played")))
            stray << f;
    }
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u'\n')));
}

void TestRightsRoad::walkEveryOutputCommand_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("exporting");
    for (const char *kind : {"sqlite", "postgres"}) {
        const char *where = kind == QByteArray("sqlite") ? "library" : "server";
        QTest::addRow("%s, print 0", where) << QString::fromLatin1(kind) << false << true;
        QTest::addRow("%s, export 0", where) << QString::fromLatin1(kind) << true << false;
    }
}

// Every output command the gift application offers a browse-only user on every window it
// opens (the grid window with its detail page, its statistics, its data form with the form's
// own statistics), tried in turn, every question answered yes and every save dialog given a
// name in a folder of its own: without the print right no preview or print dialog comes up,
// without the export right no file is written and nothing is handed to another program. A
// command nobody named here is tried all the same.
void TestRightsRoad::walkEveryOutputCommand()
{
    QFETCH(QString, kind);
    QFETCH(bool, print);
    QFETCH(bool, exporting);
    Road road;
    const QString opened = road.open({false, false, true, false, print, exporting}, kind,
                                     [&road](int app) {
                                         return addGiftLines(app)
                                                && addFormAndTemplates(road.env, app);
                                     });
    if (opened.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(opened));
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    TfrmDBGrid *w = road.openFromMenu();
    QVERIFY(w);
    MsgRecorder &msgs = road.env.msgs();
    msgs.setStrict(false);
    msgs.setUnscriptedAnswer(Msg::Yes);
    const QString folder = road.env.path(QStringLiteral("walk"));
    QVERIFY(QDir().mkpath(folder));
    const QString kept = road.env.path(QStringLiteral("文档"));
    const QStringList keptBefore = filesUnder(kept);
    const QStringList openedBefore = road.env.openedDocuments();
    // The outputs, and the commands that open the application's other windows.
    const CommandWalker::Pick pick = [](const CommandWalker::Command &c) {
        return CommandWalker::putsOut(c) || c.text.contains(QStringLiteral("统计"))
               || c.name == QLatin1String("btnDetail");
    };
    Walk walk;
    answerEverything(road.script, walk, folder, pick);
    walk.walked << QStringLiteral("[应用表格]");
    CommandWalker::walk(CommandWalker::commands(w, pick), &walk.walked);
    QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.script.failures().join(u'\n')));
    const QString walked = walk.walked.join(u' ');
    // Each window was reached and walked, with the commands of the right he has.
    for (const char *window : {"[统计]", "[窗体]", "[窗体 高级]"})
        QVERIFY2(walk.walked.contains(QString::fromUtf8(window)), qPrintable(walked));
    const QStringList expected = print ? QStringList{"printview", "btnPrint", "MenuItem1"}
                                       : QStringList{"DataExport", "btnExcel", "MenuItem2",
                                                     "报表1:礼品表"};
    for (const QString &command : expected)
        QVERIFY2(walked.contains(command), qPrintable(command + QStringLiteral(": ") + walked));
    // What the right he has lets out came out (so the walk got through); nothing of the right
    // he lacks did.
    QVERIFY2(walk.shown.isEmpty() != print, qPrintable(walk.shown.join(u'\n') + u'\n' + walked));
    if (exporting) {
        QVERIFY2(!filesUnder(folder).isEmpty(), qPrintable(walked));
        QVERIFY2(filesUnder(kept) != keptBefore, qPrintable(walked));
    } else {
        QVERIFY2(filesUnder(folder).isEmpty(), qPrintable(filesUnder(folder).join(u'\n')));
        QCOMPARE(filesUnder(kept), keptBefore);
        QCOMPARE(road.env.openedDocuments(), openedBefore);
        QVERIFY(!QFile::exists(road.env.path(QStringLiteral("temp.txt"))));
    }
}

QTEST_MAIN(TestRightsRoad)
#include "tst_rightsroad.moc"
