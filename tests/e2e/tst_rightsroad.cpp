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
#include "grid/GridInstall.h"
#include "grid/Query.h"
#include "grid/TJWizard.h"
#include "grid/dbgrid.h"
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/text/Clock.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Passwords.h"
#include "platform/ui/DataGrid.h"
#include "platform/report/PreviewControl.h"
#include "platform/report/PrintFormControl.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/DataNavigator.h"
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
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QToolBar>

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
