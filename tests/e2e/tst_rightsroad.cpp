// A level-3 user's rights on the real road: he logs in with the login dialog, opens a table
// application from its menu item and uses the main window's grid tool bar (表格操作工具栏)
// as he may. Rows change only where his rights allow, whatever command reaches them.

#include "apps/AppsInstall.h"
#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/Login.h"
#include "grid/GridInstall.h"
#include "grid/dbgrid.h"
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/text/Clock.h"
#include "platform/text/Passwords.h"
#include "platform/ui/DataGrid.h"
#include "shop/ShopWindows.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace {

const QString Title = QStringLiteral("礼品登记");
const QString User = QStringLiteral("lisi");

// The codes and names of the gift table, in the order stored: "code|name" each.
QStringList giftRows()
{
    const QString rows =
        TestDb::snapshot({QStringLiteral("select code, name from gifts order by id")});
    QStringList out;
    for (const QString &line : rows.split(u'\n', Qt::SkipEmptyParts)) {
        if (line != QLatin1String("--"))
            out << line.chopped(1);
    }
    return out;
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

    // The shop's library with a gift table, its table application and the user with the rights
    // (add, delete, browse, update, print, export); he logs in through the login dialog.
    QString open(const QList<bool> &rights)
    {
        Clock::set(QDateTime(QDate(2007, 1, 5), QTime(10, 0)));
        QString made = TestShop::openLibrary(env);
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
        if (!ok)
            return QStringLiteral("the gift table, its application or the user");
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
bool typeInto(TfrmDBGrid *w, int row, const QString &field, const QString &text)
{
    DataGrid *grid = w->grid();
    auto *view = grid->findChild<QTableView *>();
    for (int c = 0; view && c < grid->columnCount(); ++c) {
        if (grid->column(c).fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return view->model()->setData(view->model()->index(row, c), text, Qt::EditRole);
    }
    return false;
}

} // namespace

class TestRightsRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeButtonsOfTheGridBar_data();
    void writeButtonsOfTheGridBar();
    void printAndExportFollowTheirRights_data();
    void printAndExportFollowTheirRights();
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

QTEST_MAIN(TestRightsRoad)
#include "tst_rightsroad.moc"
