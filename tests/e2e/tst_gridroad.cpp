// The main window's grid commands on the real grid window, and the session's windows (grid
// window, data form, message window) ending with the session's commands.
#include "mainwin/MainFixture.h"

#include "apps/AppsInstall.h"
#include "apps/code.h"
#include "apps/code1.h"
#include "apps/CreateFormNew.h"
#include "core/AppServices.h"
#include "core/GridExtension.h"
#include "core/GridState.h"
#include "core/SessionWindows.h"
#include "grid/FileChoice.h"
#include "grid/GridInstall.h"
#include "grid/dbgrid.h"
#include "mainwin/Message.h"
#include "mainwin/pubInform.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/text/Passwords.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Msg.h"
#include "support/AppFixture.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/UserFixture.h"
#include "mainwin/MainProbe.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeWidget>
#include <QScopeGuard>
#include <QScreen>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include <array>
#include <functional>

using namespace MainFixture;

namespace {

class PreviewCounter : public GridExtension
{
public:
    explicit PreviewCounter(int &count) : m_count(count) {}
    bool previewGrid(GridWindowApi &, const PrintPermit &) override
    {
        ++m_count;
        return true;
    }

private:
    int &m_count;
};

QAction *menuItem(QMenu *menu, const QString &name)
{
    for (QAction *a : menu->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

const QString GiftTitle = QStringLiteral("礼品登记");
const QString Clerk = QStringLiteral("lisi");

// The login dialog, answered as a person does.
void logInAs(ModalScript &script, const QString &user, const QString &password)
{
    script.on<TfrmLogin>("log in as " + user, [user, password](TfrmLogin *dialog) {
        if (dialog->ComboUser->isVisible())
            dialog->ComboUser->setCurrentIndex(dialog->ComboUser->findText(user));
        else
            dialog->UName->setText(user);
        dialog->Password->setText(password);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
}

// The shop as delivered with a gift table and its (private) table application, a clerk
// without any right on it, and a copy of that library beside it ("another library"). The
// main window opens the shop at its start and admin logs in through the login dialog.
class SessionRoad
{
public:
    TestEnv env;
    ModalScript script;
    std::unique_ptr<TfrmMain> main;
    QString library;
    QString other;

    // On a library by default, or on a database of the test server ("SKIP:..." without one),
    // where the main window's 重新登录 asks for admin; `more` adds to the shop first (an error
    // text, empty when done).
    QString open(const QString &kind = QStringLiteral("sqlite"),
                 const std::function<QString()> &more = {})
    {
        Clock::set(QDateTime(QDate(2007, 1, 5), QTime(10, 0)));
        const bool server = kind == QLatin1String("postgres");
        const QString made = server ? TestShop::openPostgres() : TestShop::openLibrary(env);
        if (!made.isEmpty())
            return made;
        library = Db::shared().target().file;
        const SqlDialect &d = Db::dialect();
        bool ok = TestDb::exec(QStringLiteral("create table gifts (id ") + d.identityColumn()
                               + QStringLiteral(", code ") + d.textType(10)
                               + QStringLiteral(", name ") + d.textType(20) + u')');
        for (const char *row : {"('G1', '音乐盒')", "('G2', '泰迪熊')"})
            ok = ok
                 && TestDb::exec(QStringLiteral("insert into gifts (code, name) values ")
                                 + QString::fromUtf8(row));
        ok = ok
             && TestDb::exec(QStringLiteral("insert into usys_system (parent, child, AppTitle, "
                                            "Flag, FirstTable, ShareFlag, dispID) "
                                            "values ('0', 'Z99001', ?, '1', 'gifts', 0, 1)"),
                             {GiftTitle})
             && TestDb::exec(QStringLiteral("insert into usys_users (uid, pwd, ulevel, ugroup, "
                                            "descrip) values (?, ?, '3', '', '普通用户')"),
                             {Clerk, EncodePassword(QStringLiteral("pw"))});
        if (!ok)
            return QStringLiteral("the gift table, its application or the clerk");
        if (more) {
            if (const QString added = more(); !added.isEmpty())
                return added;
        }
        if (server) {
            ProfileFile(env.path(QStringLiteral("ini\\tiq2000.ini")))
                .writeBool(QStringLiteral("Control"), QStringLiteral("StartOpen"), false);
        } else {
            Db::shared().close();
            other = QFileInfo(library).absolutePath() + QStringLiteral("/other.tiq");
            if (!QFile::copy(library, other))
                return QStringLiteral("the copy of the library");
        }

        AppServices::clear();
        InstallGridWindow();
        InstallApps();
        InstallMainWindow();
        SetLoginQuitHook([] {});
        logInAs(script, QStringLiteral("admin"), QString());
        main = std::make_unique<TfrmMain>();
        main->resize(1200, 800);
        main->show();
        if (server)
            main->ReLoginExecute();
        else
            main->FormActivate();
        QCoreApplication::processEvents();
        if (CurUserName != QLatin1String("admin"))
            return QStringLiteral("admin is not logged in: ") + script.failures().join(u';')
                   + env.msgs().texts().join(u';');
        return QString();
    }

    ~SessionRoad()
    {
        if (frmDBGrid) {
            if (DataSet *ds = frmDBGrid->currentDataSet(); ds && ds->isEditing())
                ds->cancel();
            frmDBGrid->window()->close();
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<TfrmMessage *>(w))
                w->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
        AppServices::clear();
        SetLoginQuitHook(nullptr);
        InstallMainWindow();
    }
};

// The rows a library holds, read beside whatever the program has open: "a|b" each.
QStringList rowsIn(const QString &file, const QString &sql)
{
    Db::Connection c(QStringLiteral("SessionRoadCheck"));
    if (!c.open(Db::Target::library(file)))
        return {QStringLiteral("cannot open ") + file};
    QStringList rows;
    QSqlQuery q = Db::run(c, sql);
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        rows << values.join(u'|');
    }
    q.finish();
    c.close();
    return rows;
}

// The visible windows of the three kinds the session opened, by class name.
QStringList sessionWindowsShown()
{
    QStringList shown;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible()
            && (qobject_cast<TfrmDBGrid *>(w) || qobject_cast<TfrmMdiChildNew *>(w)
                || qobject_cast<TfrmMessage *>(w)))
            shown << QString::fromLatin1(w->metaObject()->className());
    }
    shown.sort();
    return shown;
}

} // namespace

class TestGridRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandsOnTheGridWindow()
    {
        Session s;
        QVERIFY(s.makeLibrary());
        TfrmMain &w = s.open();
        InstallGridWindow();
        // The wizard itself is tested on its own; here only its name is recorded.
        AppServices::setStatWizard([&s](const QString &name) { s.wizard << name; });
        int previews = 0;
        GridExtensions::add(std::make_unique<PreviewCounter>(previews));
        CurAppTitle = QStringLiteral("商品资料");
        CurAppFirstTable = QStringLiteral("spxx");
        OpenTableWindow(QStringLiteral("spxx"), CurAppTitle, QString());
        auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
        QVERIFY(grid);
        grid->LoadGridFonts();
        grid->BuildGridColumns(grid->windowTitle());

        // Grid lines and alternate rows from the main window's pop-up menu.
        auto *popup = w.findChild<QMenu *>(QStringLiteral("PopupMenuGrid"));
        menuItem(popup, QStringLiteral("SetGrid2"))->trigger();
        QCOMPARE(grid->grid()->gridLines(), DataGrid::GridLines::Rows);
        menuItem(popup, QStringLiteral("SetGrid4"))->trigger();
        QCOMPARE(grid->grid()->gridLines(), DataGrid::GridLines::None);
        menuItem(popup, QStringLiteral("SetGrid1"))->trigger();
        QCOMPARE(grid->grid()->gridLines(), DataGrid::GridLines::Both);
        // 间隔行背景颜色 stripes the rows, and a second click takes the stripes off again.
        const auto secondRow = [grid] {
            QColor background = Qt::white, foreground;
            QFont font;
            grid->grid()->cellColorHook()(1, 0, background, foreground, font);
            return background;
        };
        menuItem(popup, QStringLiteral("SetGrid5"))->trigger();
        QVERIFY(grid->alternateRows());
        QCOMPARE(secondRow(), GridColors::Stripe);
        menuItem(popup, QStringLiteral("SetGrid5"))->trigger();
        QVERIFY(!grid->alternateRows());
        QCOMPARE(secondRow(), QColor(Qt::white));
        menuItem(popup, QStringLiteral("SetGrid5"))->trigger();
        QVERIFY(grid->alternateRows());

        // Edit mode makes the grid editable; the record commands reach its data set.
        QVERIFY(grid->grid()->isReadOnly());
        w.action(QStringLiteral("EditMode"))->trigger();
        QVERIFY(!grid->grid()->isReadOnly());
        DataSet *ds = grid->currentDataSet();
        QVERIFY(ds && ds->recordCount() == 2);
        w.action(QStringLiteral("DataSetLast1"))->trigger();
        QCOMPARE(ds->recNo(), 2);
        w.action(QStringLiteral("DataSetFirst1"))->trigger();
        QCOMPARE(ds->recNo(), 1);

        QWidget *find = grid->panel(QStringLiteral("FindPanel"));
        const bool shown = !find->isHidden();
        w.action(QStringLiteral("FilterandFind"))->trigger();
        QCOMPARE(!find->isHidden(), !shown);

        w.action(QStringLiteral("preview"))->trigger();
        w.action(QStringLiteral("printset"))->trigger();
        QCOMPARE(previews, 2);

        w.action(QStringLiteral("TJ"))->trigger();
        QCOMPARE(s.wizard, QStringList{"商品资料"});

        // A click on the main window's grid tool bar leaves the grid window in front.
        w.show();
        grid->show();
        w.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&w));
        auto *bar = w.findChild<QToolBar *>(QStringLiteral("ActionToolBar2"));
        bar->show();
        QWidget *last = bar->widgetForAction(w.action(QStringLiteral("DataSetLast1")));
        QVERIFY(last);
        QTest::mouseClick(last, Qt::LeftButton);
        QCOMPARE(ds->recNo(), 2);
        QTRY_COMPARE(QApplication::activeWindow(), grid->window());

        w.action(QStringLiteral("EditMode"))->trigger();
        QVERIFY(grid->grid()->isReadOnly());
        if (ds->isEditing())
            ds->cancel();
        grid->close();
        delete grid;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!frmDBGrid);
    }

    // A table of 系统 → 数据表, which has no application: 查看 → 分组显示 shows its column names
    // with the list clear of the panel's drag bar, the tree groups the table by a date column
    // whose dates are written in several ways, 按年 regroups it, and each node shows the rows
    // it counts.
    void groupingATableOfTheDataTableList()
    {
        Session s;
        QVERIFY(s.makeLibrary());
        TfrmMain &w = s.open();
        InstallGridWindow();
        // The screen of a plain X server started without a size: the grid window is small.
        w.resize(640, 480);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(UserFixture::exec("create table xsd (dh varchar(10), rq date)"));
        for (const char *const *r : {std::array{"D1", "2026-1-5"}.data(),
                                     std::array{"D2", "2026/03/07"}.data(),
                                     std::array{"D3", "2026-01-05 09:30:00"}.data(),
                                     std::array{"D4", "2025-12-31"}.data()})
            QVERIFY(UserFixture::exec("insert into xsd values (?, ?)",
                                      {QString::fromUtf8(r[0]), QString::fromUtf8(r[1])}));
        w.action(QStringLiteral("usys_DataTable"))->trigger();
        QTreeWidget *tables = peek(w).TreeView2();
        QTreeWidgetItem *xsd = tables->findItems(QStringLiteral("xsd"),
                                                 Qt::MatchExactly | Qt::MatchRecursive)
                                   .value(0);
        QVERIFY(xsd);
        tables->setCurrentItem(xsd);
        w.TreeView2Click();
        auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
        QVERIFY(grid);
        QCOMPARE(grid->moduleTitle(), QStringLiteral("xsd"));
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        // The cells show each date as the tree reads it, whatever its form in the table.
        QStringList dates;
        for (int c = 0; c < grid->grid()->columnCount(); ++c) {
            if (grid->grid()->columnField(c)->fieldName() != QLatin1String("rq"))
                continue;
            for (int r = 0; r < 4; ++r)
                dates << grid->grid()->cellText(r, c);
        }
        QCOMPARE(dates, QStringList({"2026-01-05", "2026-03-07", "2026-01-05", "2025-12-31"}));

        QMenu *view = grid->findChild<QMenu *>(QStringLiteral("mnuViewMenu"));
        QVERIFY(view);
        QAction *groupShow = menuItem(view, QStringLiteral("mnuGroupShow"));
        QVERIFY(groupShow && groupShow->isVisible() && groupShow->isEnabled());
        auto *panel = grid->findChild<QWidget *>(QStringLiteral("GroupPanel"));
        auto *bar = grid->findChild<QWidget *>(QStringLiteral("GroupPanelBar"));
        auto *list = grid->findChild<QListWidget *>(QStringLiteral("chkGroup"));
        // The list in the open, below the drag bar and the boxes above it, with room for the
        // table's two columns.
        const auto listInTheOpen = [&](const char *shot) {
            groupShow->trigger();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            QVERIFY(panel->isVisible() && list->isVisible());
            QVERIFY(grid->grab().save(screenshotPath(QLatin1String(shot))));
            const QRect barArea(bar->mapTo(panel, QPoint(0, 0)), bar->size());
            const QRect listArea(list->mapTo(panel, QPoint(0, 0)), list->size());
            const QString where = QStringLiteral("bar %1,%2 %3x%4, list %5,%6 %7x%8, panel %9x%10")
                                      .arg(barArea.x()).arg(barArea.y())
                                      .arg(barArea.width()).arg(barArea.height())
                                      .arg(listArea.x()).arg(listArea.y())
                                      .arg(listArea.width()).arg(listArea.height())
                                      .arg(panel->width()).arg(panel->height());
            QVERIFY2(!barArea.intersects(listArea), qPrintable(where));
            QVERIFY2(panel->rect().contains(listArea), qPrintable(where));
            QCOMPARE(list->count(), 2);
            QVERIFY2(list->viewport()->height() >= 2 * list->sizeHintForRow(0), qPrintable(where));
            for (QWidget *other : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (other == list || !other->isVisible())
                    continue;
                QVERIFY2(!other->geometry().intersects(list->geometry()),
                         qPrintable(other->objectName() + u' ' + where));
            }
            // And the panel inside the window's area, where nothing covers it.
            QWidget *area = panel->parentWidget();
            QVERIFY2(area->rect().contains(panel->geometry()),
                     qPrintable(QStringLiteral("panel %1,%2 %3x%4 in %5x%6")
                                    .arg(panel->x()).arg(panel->y())
                                    .arg(panel->width()).arg(panel->height())
                                    .arg(area->width()).arg(area->height())));
        };
        listInTheOpen("gridroad_group_panel.png");
        if (QTest::currentTestFailed())
            return;
        // Closed, then shown again in a larger window and a larger font (the window's font
        // settings): the panel grows with its boxes instead of squeezing the list under them.
        panel->findChild<QPushButton *>(QStringLiteral("Cancel"))->click();
        grid->window()->resize(900, 650);
        QFont larger = grid->font();
        larger.setPointSizeF(larger.pointSizeF() * 1.6);
        grid->setFont(larger);
        listInTheOpen("gridroad_group_panel_large.png");
        if (QTest::currentTestFailed())
            return;

        QList<QListWidgetItem *> rq = list->findItems(QStringLiteral("rq"), Qt::MatchExactly);
        QCOMPARE(rq.size(), 1);
        rq.first()->setCheckState(Qt::Checked);
        QTest::mouseClick(grid->findChild<QPushButton *>(QStringLiteral("btnOK")),
                          Qt::LeftButton);
        auto *tree = grid->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        QTreeWidgetItem *field = tree->topLevelItem(0);
        QVERIFY(field);
        QCOMPARE(field->text(0), QStringLiteral("rq"));
        const auto shown = [grid] {
            DataSet *ds = grid->currentDataSet();
            QStringList codes;
            for (ds->first(); !ds->eof(); ds->next())
                codes << ds->fieldByName(QStringLiteral("dh"))->asString();
            codes.sort();
            return codes.join(u',');
        };
        const auto pick = [&](const QString &caption) {
            QTreeWidgetItem *n = nullptr;
            for (int i = 0; i < field->childCount(); ++i)
                if (field->child(i)->text(0) == caption)
                    n = field->child(i);
            QVERIFY2(n, qPrintable(caption));
            tree->setCurrentItem(n);
            Q_EMIT tree->itemClicked(n, 0);
        };
        pick(QStringLiteral("2026-01-05"));
        QCOMPARE(shown(), QStringLiteral("D1,D3"));

        // 按年 from the tree's pop-up: the only date choice ticked, the tree by years.
        auto *popup = grid->findChild<QMenu *>(QStringLiteral("PopupMenu"));
        QAction *byYear = menuItem(popup, QStringLiteral("GroupY"));
        QVERIFY(byYear && byYear->isVisible());
        byYear->trigger();
        QVERIFY(byYear->isChecked());
        QVERIFY(!menuItem(popup, QStringLiteral("GroupM"))->isChecked());
        QVERIFY(!menuItem(popup, QStringLiteral("GroupD"))->isChecked());
        field = tree->topLevelItem(0);
        pick(QStringLiteral("2026"));
        QCOMPARE(shown(), QStringLiteral("D1,D2,D3"));
        QVERIFY2(s.env.msgs().texts().isEmpty(), qPrintable(s.env.msgs().texts().join(u'\n')));
        grid->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // 系统 → 数据表 → a table of many rows, on a library and on a PostgreSQL server: the grid
    // window holds a page of its rows, not the table; the count and the footers' sums come in
    // from another thread; the last record is reached without the rows between, an edit there
    // is saved, and a sort by a column title and a filter keep working over it.
    void largeTableFromTheDataTableTree_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("library") << QStringLiteral("sqlite");
        QTest::newRow("server") << QStringLiteral("postgres");
    }
    void largeTableFromTheDataTableTree()
    {
        QFETCH(QString, kind);
        // As many rows as the bench opens (bench_dbgrid --rows=1000000).
        constexpr int Rows = 1000000;
        constexpr int Held = 4096;   // a few pages
        SessionRoad road;
        const QString made = road.open(kind, [&] {
            const SqlDialect &d = Db::dialect();
            const QString rows = kind == QLatin1String("postgres")
                ? QStringLiteral("generate_series(1, %1) as k(i)").arg(Rows)
                : QStringLiteral("k");
            const bool ok =
                TestDb::exec(QStringLiteral("create table big (id ") + d.identityColumn()
                             + QStringLiteral(", code ") + d.textType(10)
                             + QStringLiteral(", name ") + d.textType(20)
                             + QStringLiteral(", qty integer)"))
                && TestDb::exec(
                    (kind == QLatin1String("postgres")
                         ? QString()
                         : QStringLiteral("with recursive k(i) as (select 1 union all select "
                                          "i + 1 from k where i < %1) ").arg(Rows))
                    + QStringLiteral("insert into big (code, name, qty) select 'G' || i, "
                                     "'礼品' || (i % 977), i % 50 from ")
                    + rows);
            return ok ? QString() : QStringLiteral("the large table");
        });
        if (made.startsWith(QLatin1String("SKIP:")))
            QSKIP(qPrintable(made.mid(5)));
        QVERIFY2(made.isEmpty(), qPrintable(made));
        TfrmMain &w = *road.main;
        w.action(QStringLiteral("usys_DataTable"))->trigger();
        QTreeWidget *tables = peek(w).TreeView2();
        QTreeWidgetItem *big = tables->findItems(QStringLiteral("big"),
                                                 Qt::MatchExactly | Qt::MatchRecursive)
                                   .value(0);
        QVERIFY(big);
        tables->setCurrentItem(big);
        w.TreeView2Click();
        auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
        QVERIFY(grid);
        DataSet *ds = grid->currentDataSet();
        DataGrid *g = grid->grid();
        QVERIFY(ds && !ds->allFetched());
        QVERIFY2(ds->fetchedRows() <= Held, qPrintable(QString::number(ds->fetchedRows())));

        // The count and the sums, however long a busy machine takes.
        QTRY_COMPARE_WITH_TIMEOUT(g->model()->rowCount(), Rows, 120000);
        QCOMPARE(grid->statusText(2), QStringLiteral("1/%1").arg(Rows));
        const int qty = g->findColumn(QStringLiteral("qty"));
        QVERIFY(qty >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!g->shownFooterText(qty, 0).isEmpty(), 120000);
        // Each of 0 to 49 as often.
        QCOMPARE(g->shownFooterText(qty, 0).remove(u','), QString::number(Rows / 50 * 1225));
        QVERIFY2(ds->fetchedRows() <= Held, qPrintable(QString::number(ds->fetchedRows())));

        // 最后一条记录, an edit typed into its cell, 保存.
        w.action(QStringLiteral("DataSetLast1"))->trigger();
        QCOMPARE(ds->recNo(), Rows);
        QCOMPARE(ds->fieldByName(QStringLiteral("code"))->asString(),
                 QStringLiteral("G%1").arg(Rows));
        QVERIFY2(ds->fetchedRows() <= 2 * Held, qPrintable(QString::number(ds->fetchedRows())));
        w.action(QStringLiteral("EditMode"))->trigger();
        QAbstractItemModel *model = g->model();
        QVERIFY(model->setData(model->index(Rows - 1, g->findColumn(QStringLiteral("name"))),
                               QStringLiteral("末尾礼品"), Qt::EditRole));
        grid->item(QStringLiteral("btnSave"))->trigger();
        QVERIFY(!ds->isEditing());
        QCOMPARE(TestDb::scalar(QStringLiteral("select name from big where code = ?"),
                                {QStringLiteral("G%1").arg(Rows)})
                     .toString(),
                 QStringLiteral("末尾礼品"));
        QCOMPARE(ds->recNo(), Rows);
        QVERIFY2(ds->fetchedRows() <= 2 * Held, qPrintable(QString::number(ds->fetchedRows())));

        // A click on the title of qty sorts by it, the record kept: the rows up to its new
        // place are read, no more; a filter narrows it.
        grid->DBGrid1TitleBtnClick(qty, Qt::NoModifier);
        QCOMPARE(ds->fieldByName(QStringLiteral("code"))->asString(),
                 QStringLiteral("G%1").arg(Rows));
        QCOMPARE(ds->fieldByName(QStringLiteral("qty"))->asInteger(), 0);
        QVERIFY2(ds->fetchedRows() <= ds->recNo() + Held,
                 qPrintable(QStringLiteral("%1 at %2").arg(ds->fetchedRows()).arg(ds->recNo())));
        QVERIFY(ds->first());
        QCOMPARE(ds->fieldByName(QStringLiteral("qty"))->asInteger(), 0);
        ds->setFilter(QStringLiteral("qty = 7"));
        ds->setFiltered(true);
        QTRY_COMPARE_WITH_TIMEOUT(g->model()->rowCount(), Rows / 50, 120000);
        QVERIFY(ds->last());
        QCOMPARE(ds->recNo(), Rows / 50);
        QCOMPARE(ds->fieldByName(QStringLiteral("qty"))->asInteger(), 7);
        QVERIFY2(road.env.msgs().texts().isEmpty(),
                 qPrintable(road.env.msgs().texts().join(u'\n')));
    }

    // The grid window stands beside the main window: transient for it (the window manager keeps
    // it above), not maximised over the menus and the grid bar, brought back the same way, and
    // in front again after 删除记录 from the bar has asked its question.
    void gridWindowBesideTheMainWindow()
    {
        Session s;
        QVERIFY(s.makeLibrary());
        TfrmMain &w = s.open();
        InstallGridWindow();
        // Inside the screen, as a window manager would keep it.
        w.setGeometry(w.screen()->availableGeometry().adjusted(20, 30, -20, -10));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *bar = w.findChild<QToolBar *>(QStringLiteral("ActionToolBar2"));
        bar->show();
        CurAppTitle = QStringLiteral("商品资料");
        CurAppFirstTable = QStringLiteral("spxx");
        OpenTableWindow(QStringLiteral("spxx"), CurAppTitle, QString());
        auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
        QVERIFY(grid);
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        const auto beside = [&] {
            QVERIFY(grid->windowHandle());
            QCOMPARE(grid->windowHandle()->transientParent(), w.windowHandle());
            // X11 writes WM_TRANSIENT_FOR for dialog-kind windows only (seen under openbox).
            QCOMPARE(grid->windowType(), Qt::Dialog);
            QVERIFY(!grid->isMaximized());
            const QRect barArea(bar->mapToGlobal(QPoint(0, 0)), bar->size());
            QVERIFY2(!grid->frameGeometry().intersects(barArea),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(grid->frameGeometry().x())
                                    .arg(grid->frameGeometry().y())
                                    .arg(grid->width())
                                    .arg(grid->height())));
            QVERIFY2(w.geometry().contains(grid->geometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8")
                                    .arg(grid->x()).arg(grid->y())
                                    .arg(grid->width()).arg(grid->height())
                                    .arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())));
        };
        beside();

        // Opened again: brought back, still beside.
        grid->showMinimized();
        OpenTableWindow(QStringLiteral("spxx"), CurAppTitle, QString());
        QCOMPARE(frmDBGrid, static_cast<GridWindowApi *>(grid));
        QTRY_VERIFY(!grid->isMinimized());
        beside();

        // 删除记录 on the bar asks first; answered 否, the grid window is in front again.
        w.action(QStringLiteral("EditMode"))->trigger();
        DataSet *ds = grid->currentDataSet();
        const int rows = ds->recordCount();
        w.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&w));
        s.env.msgs().clear();
        s.env.msgs().expect(QStringLiteral("删除"), Msg::No);
        QWidget *del = bar->widgetForAction(w.action(QStringLiteral("DelRecord")));
        QVERIFY(del);
        QTest::mouseClick(del, Qt::LeftButton);
        QVERIFY2(s.env.msgs().pending().isEmpty(), qPrintable(s.env.msgs().texts().join('\n')));
        QCOMPARE(ds->recordCount(), rows);
        QTRY_COMPARE(QApplication::activeWindow(), grid->window());
        grid->grab().save(screenshotPath(QStringLiteral("gridroad_beside_main.png")));

        w.action(QStringLiteral("EditMode"))->trigger();
        grid->close();
        delete grid;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // 新建应用 → 表格应用 opens the new application's window as opening it again would: with
    // the grid tool bar and its record commands, and below that bar, the main window maximised
    // or not.
    void newTableApplicationComesWithItsBar_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }

    void newTableApplicationComesWithItsBar()
    {
        QFETCH(bool, maximised);
        Session s;
        QVERIFY(s.makeLibrary());
        TfrmMain &w = s.open();
        InstallGridWindow();
        if (maximised) {
            w.showMaximized();
        } else {
            w.setGeometry(w.screen()->availableGeometry().adjusted(20, 30, -20, -10));
            w.show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *bar = w.findChild<QToolBar *>(QStringLiteral("ActionToolBar2"));
        QVERIFY(bar->isHidden());
        // The table a click in the data-table list chose.
        CurAppFirstTable = QStringLiteral("spxx");
        QVERIFY(w.action(QStringLiteral("NewGrid"))->isEnabled());
        w.action(QStringLiteral("NewGrid"))->trigger();
        auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
        QVERIFY(grid);
        QCOMPARE(grid->windowTitle(), QStringLiteral("创建数据窗口"));
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        QVERIFY(!bar->isHidden());
        QVERIFY(w.action(QStringLiteral("DataSetNext1"))->isEnabled());
        QVERIFY(w.action(QStringLiteral("EditMode"))->isEnabled());
        QCoreApplication::processEvents();
        // The bar comes with the window and can push the bars below it down a row: the
        // window covers none of them.
        const QRect barArea(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        const int areaTop = w.centralWidget()->mapToGlobal(QPoint(0, 0)).y();
        QVERIFY2(!grid->frameGeometry().intersects(barArea)
                     && grid->frameGeometry().top() >= areaTop,
                 qPrintable(QStringLiteral("grid top %1, bar %2..%3, bars end at %4")
                                .arg(grid->frameGeometry().top())
                                .arg(barArea.top())
                                .arg(barArea.bottom())
                                .arg(areaTop)));
        // Its commands reach the window.
        DataSet *ds = grid->currentDataSet();
        QVERIFY(ds && ds->recordCount() == 2);
        w.action(QStringLiteral("DataSetLast1"))->trigger();
        QCOMPARE(ds->recNo(), 2);
        grid->grab().save(screenshotPath(maximised ? QStringLiteral("gridroad_new_maximised.png")
                                                   : QStringLiteral("gridroad_new.png")));
        grid->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(bar->isHidden());
    }

    // 表格应用 while another application's window is open is refused before anything is
    // written: no catalog row, no menu entry, the open window stays.
    void newTableApplicationBesideAnOpenWindowWritesNothing()
    {
        Session s;
        QVERIFY(s.makeLibrary());
        TfrmMain &w = s.open();
        InstallGridWindow();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        CurAppTitle = QStringLiteral("spxx");
        CurAppFirstTable = QStringLiteral("spxx");
        OpenTableWindow(QStringLiteral("spxx"), CurAppTitle, QString());
        GridWindowApi *open = frmDBGrid;
        QVERIFY(open);
        const QString rows = QStringLiteral("select count(*) from usys_system");
        const int before = s.count(rows);
        s.env.msgs().expect(QStringLiteral("请先关闭当前已经打开的应用【spxx】"), Msg::Ok);
        w.action(QStringLiteral("NewGrid"))->trigger();
        QVERIFY(s.env.msgs().texts().join(u'|').contains(QStringLiteral("再进入新的应用")));
        QCOMPARE(s.count(rows), before);
        QCOMPARE(frmDBGrid, open);
        QCOMPARE(open->window()->windowTitle(), QStringLiteral("spxx"));
        open->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // With the window closed the same command makes its application.
        CurAppFirstTable = QStringLiteral("spxx");
        w.action(QStringLiteral("NewGrid"))->trigger();
        QCOMPARE(s.count(rows), before + 1);
        QVERIFY(frmDBGrid);
        frmDBGrid->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Leaving the program with a grid window open closes that window first, as its own 关闭
    // does: its 退出 row is written; an edit it holds is asked about, and 取消 keeps both
    // windows and the library open.
    void leavingTheProgramClosesTheGridWindow()
    {
        Session s;
        QVERIFY(s.makeLibrary());
        TfrmMain &w = s.open();
        InstallGridWindow();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        CurAppTitle = QStringLiteral("商品资料");
        CurAppFirstTable = QStringLiteral("spxx");
        OpenTableWindow(QStringLiteral("spxx"), CurAppTitle, QString());
        auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
        QVERIFY(grid);
        const QString exits = QStringLiteral(
            "select count(*) from usys_log where 类型='退出' and 应用名称='商品资料'");
        QCOMPARE(s.count(exits), 0);

        w.action(QStringLiteral("EditMode"))->trigger();
        DataSet *ds = grid->currentDataSet();
        QVERIFY(ds->edit());
        ds->fieldByName(QStringLiteral("spmc"))->setValue(QStringLiteral("新伞"));
        s.env.msgs().clear();
        s.env.msgs().expect(QStringLiteral("您确认要退出吗?"), Msg::Yes);
        s.env.msgs().expect(QStringLiteral("数据正在编辑，保存吗?"), Msg::Cancel);
        QVERIFY(!w.close());
        QVERIFY2(s.env.msgs().pending().isEmpty(), qPrintable(s.env.msgs().texts().join('\n')));
        QCOMPARE(frmDBGrid, static_cast<GridWindowApi *>(grid));
        QVERIFY(w.isVisible() && grid->isVisible());
        QVERIFY(Db::shared().isOpen());
        QCOMPARE(s.count(exits), 0);

        // 否 drops the edit; the window closes and writes its row before the library closes.
        s.env.msgs().expect(QStringLiteral("您确认要退出吗?"), Msg::Yes);
        s.env.msgs().expect(QStringLiteral("数据正在编辑，保存吗?"), Msg::No);
        QVERIFY(w.close());
        QVERIFY2(s.env.msgs().pending().isEmpty(), qPrintable(s.env.msgs().texts().join('\n')));
        QVERIFY(!frmDBGrid);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Db::shared().isOpen());
        QVERIFY(Db::shared().open(Db::Target::library(s.library)));
        QCOMPARE(s.count(exits), 1);
        QCOMPARE(s.count("select count(*) from spxx where spmc='新伞'"), 0);
    }

    // 重新登录, 关闭, 打开资源库 (another library), 新建资源库 and 退出, run while admin's grid
    // window holds an edit, its data form is open over it and his message window beside them:
    // the windows end with the session after the one question about the edit, asked while
    // admin is still logged in. 保存 stores the edit and 不保存 drops it; both write each
    // window's 退出 row in admin's name into his own library, and nothing of it reaches the
    // library or the user that follows. 取消 stops the command: the session and every window
    // stay as they were.
    void sessionCommandsEndTheSessionsWindows_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        const struct {
            const char *tag;
            const char16_t *command;
        } commands[] = {{"relogin", u"重新登录"}, {"close", u"关闭"},
                        {"open another", u"打开资源库"}, {"open function", u"打开库文件"},
                        {"connect", u"连接数据库"}, {"create", u"新建资源库"},
                        {"exit", u"退出"}};
        const struct {
            const char *tag;
            Msg::Button answer;
        } answers[] = {{"save", Msg::Yes}, {"discard", Msg::No}, {"cancel", Msg::Cancel}};
        for (const auto &c : commands) {
            for (const auto &a : answers)
                QTest::addRow("%s, %s", c.tag, a.tag)
                    << QString::fromUtf16(c.command) << int(a.answer);
        }
    }

    void sessionCommandsEndTheSessionsWindows()
    {
        QFETCH(QString, command);
        QFETCH(int, answer);
        const bool cancel = answer == Msg::Cancel;
        SessionRoad road;
        const QString opened = road.open();
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        TfrmMain &w = *road.main;
        w.RunFunction(GiftTitle, QStringLiteral("1"));
        QPointer<TfrmDBGrid> grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
        QVERIFY(grid);
        w.action(QStringLiteral("History"))->trigger();
        QPointer<TfrmMessage> inbox;
        for (QWidget *t : QApplication::topLevelWidgets()) {
            if (auto *m = qobject_cast<TfrmMessage *>(t); m && m->isVisible())
                inbox = m;
        }
        QVERIFY(inbox);
        w.action(QStringLiteral("EditMode"))->trigger();
        MsgRecorder &msgs = road.env.msgs();
        msgs.clear();
        const QString newLibrary = QFileInfo(road.library).absolutePath() + "/new.tiq";
        bool chosen = false;
        peek(w).OpenLibDialog() = [&](TfrmMain::OpenDialogState &d) {
            chosen = true;
            d.FileName = road.other;
            d.FilterIndex = 1;
            return true;
        };
        peek(w).NewLibraryDialog() = [&] {
            chosen = true;
            return newLibrary;
        };
        peek(w).ConnectionDialog() = [&] {
            chosen = true;
            return false;
        };
        const QString exits = QStringLiteral(
            "select 应用名称, 用户 from usys_log where 类型='退出' order by 编号");
        const QString g1 = QStringLiteral("select name from gifts where code='G1'");
        const QStringList all{"TfrmDBGrid", "TfrmMdiChildNew", "TfrmMessage"};

        QPointer<TfrmMdiChildNew> form;
        bool ran = false;
        road.script.on<TfrmMdiChildNew>("end the session over the data form", [&](
                                                                              TfrmMdiChildNew *f) {
            form = f;
            QCOMPARE(sessionWindowsShown(), all);
            DataSet *ds = grid->currentDataSet();
            QVERIFY(ds && ds->edit());
            ds->fieldByName(QStringLiteral("name"))->setValue(QStringLiteral("新音乐盒"));
            if (command == u"关闭" || command == u"打开资源库")
                msgs.expect(QStringLiteral("是否关闭当前资源库?"), Msg::Yes);
            if (command == u"打开库文件")
                msgs.expect(QStringLiteral("当前库已经打开,确定先要关闭吗?"), Msg::Yes);
            if (command == u"连接数据库")
                msgs.expect(QStringLiteral("确认要关闭当前项目吗?"), Msg::Yes);
            if (command == u"退出") {
                road.script.on(
                    "leave the program",
                    [](QWidget *d) { return d->objectName() == QLatin1String("frmExit"); },
                    [](QWidget *d) {
                        d->findChild<QPushButton *>(QStringLiteral("btnYes"))->click();
                    });
            }
            msgs.expect(QStringLiteral("数据正在编辑，保存吗?"), Msg::Button(answer));
            if (!cancel && command == u"重新登录")
                logInAs(road.script, Clerk, QStringLiteral("pw"));
            if (!cancel && (command == u"打开资源库" || command == u"打开库文件"))
                logInAs(road.script, QStringLiteral("admin"), QString());
            if (!cancel && command == u"新建资源库")
                msgs.expect(QStringLiteral("创建完成，欢迎使用!"));

            // The commands as the main window runs them (the data form is modal: a person
            // reaches them once it is closed; here they come over it).
            if (command == u"重新登录") {
                w.action(QStringLiteral("ReLogin"))->trigger();
            } else if (command == u"关闭") {
                w.action(QStringLiteral("CloseProject"))->trigger();
            } else if (command == u"打开资源库") {
                // 选择数据库 (F1), then 打开 with 系统库文件.
                w.action(QStringLiteral("Action6"))->trigger();
                w.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
            } else if (command == u"打开库文件") {
                // The system function of the navigator and the resource page.
                w.RunFunction(command, QString());
            } else if (command == u"连接数据库") {
                w.action(QStringLiteral("ADOConnectDB"))->trigger();
            } else if (command == u"新建资源库") {
                // The action is greyed while a user is logged in: its handler still ends what
                // is open before anything else.
                w.CreateLibExecute();
            } else {
                w.action(QStringLiteral("CloseApp"))->trigger();
            }
            ran = true;
            const bool formLeft = f->isVisible();
            // Whatever came of it, the form is closed when this step ends (by its own 关闭,
            // without the edit) so that the test goes on.
            const auto finish = qScopeGuard([&] {
                if (!form || !form->isVisible())
                    return;
                if (grid && grid->currentDataSet()->isEditing())
                    grid->currentDataSet()->cancel();
                form->close();
            });
            if (!cancel) {
                QVERIFY2(!formLeft, "the data form outlived its session");
                return;
            }
            // The session, its library and every window as they were.
            QCOMPARE(CurUserName, QStringLiteral("admin"));
            QVERIFY(LoggedIn && w.isVisible());
            QVERIFY(Db::shared().isOpen());
            QCOMPARE(QFileInfo(Db::shared().target().file).fileName(),
                     QStringLiteral("vazudez.tiq"));
            QVERIFY(!chosen);
            QCOMPARE(sessionWindowsShown(), all);
            QVERIFY(ds->isEditing());
            QCOMPARE(ds->fieldByName(QStringLiteral("name"))->asString(),
                     QStringLiteral("新音乐盒"));
            QCOMPARE(rowsIn(road.library, exits), QStringList());
            // The form forgot what the command had it keep: its own 关闭 asks about the edit.
            msgs.expect(QStringLiteral("正在编辑当前的数据记录，要保存退出吗?"), Msg::No);
            QVERIFY(f->close());
            QVERIFY(!ds->isEditing());
        });
        grid->item(QStringLiteral("btnDetail"))->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(ran);
        QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.script.failures().join(u'\n')));
        QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        if (QTest::currentTestFailed())
            return;
        if (cancel) {
            QVERIFY(grid && inbox);
            QCOMPARE(rowsIn(road.library, g1), QStringList{"音乐盒"});
            // The data form closed by its own 关闭 afterwards.
            QCOMPARE(rowsIn(road.library, exits), QStringList{"礼品登记|admin"});
            return;
        }

        // No window of the session is left to read, write or send.
        QVERIFY(!grid && !inbox && !form && !frmDBGrid);
        QCOMPARE(sessionWindowsShown(), QStringList());
        QCOMPARE(SessionWindows::count(), 0);
        // The edit as answered, and the rows of the data form and the grid window in admin's
        // name, in his library.
        QCOMPARE(rowsIn(road.library, g1),
                 QStringList{answer == Msg::Yes ? "新音乐盒" : "音乐盒"});
        QCOMPARE(rowsIn(road.library, exits), (QStringList{"礼品登记|admin", "礼品登记|admin"}));
        if (command == u"重新登录") {
            QCOMPARE(CurUserName, Clerk);
        } else if (command == u"打开资源库" || command == u"打开库文件") {
            QCOMPARE(CurUserName, QStringLiteral("admin"));
            QCOMPARE(QFileInfo(Db::shared().target().file), QFileInfo(road.other));
            QCOMPARE(rowsIn(road.other, exits), QStringList());
        } else if (command == u"新建资源库") {
            QCOMPARE(CurUserName, QStringLiteral("Admin"));
            QCOMPARE(rowsIn(newLibrary, exits), QStringList());
        } else if (command == u"连接数据库") {
            // The connection dialog was left: nothing is open.
            QVERIFY(chosen);
            QVERIFY(!LoggedIn && !Db::shared().isOpen());
        } else if (command == u"关闭") {
            // Nobody is logged in: no message goes out in anybody's name.
            QVERIFY(!LoggedIn && CurUserName.isEmpty());
            QVERIFY(!w.action(QStringLiteral("Publish"))->isEnabled());
            msgs.expect(QStringLiteral("请先登录业务系统，再使用本功能模块！"));
            ShowSendMessage();
            QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
            QVERIFY2(road.script.failures().isEmpty(),
                     qPrintable(road.script.failures().join(u'\n')));
        } else {
            QVERIFY(!w.isVisible());
            QVERIFY(!Db::shared().isOpen());
        }
    }

    // As a person reaches them, with no data form over the windows: the tray menu's 退出
    // answered 取消 at the grid window's question keeps the program, the session and its
    // windows; 重新登录 answered 保存 stores the edit, writes the grid window's 退出 row in
    // admin's name and leaves the clerk none of admin's windows.
    void sessionEndsFromTheMainWindow()
    {
        SessionRoad road;
        const QString opened = road.open();
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        bool quit = false;
        SetLoginQuitHook([&quit] { quit = true; });
        TfrmMain &w = *road.main;
        w.RunFunction(GiftTitle, QStringLiteral("1"));
        QPointer<TfrmDBGrid> grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
        QVERIFY(grid);
        w.action(QStringLiteral("History"))->trigger();
        QCOMPARE(sessionWindowsShown(), (QStringList{"TfrmDBGrid", "TfrmMessage"}));
        w.action(QStringLiteral("EditMode"))->trigger();
        DataSet *ds = grid->currentDataSet();
        QVERIFY(ds->edit());
        ds->fieldByName(QStringLiteral("name"))->setValue(QStringLiteral("新音乐盒"));
        MsgRecorder &msgs = road.env.msgs();
        msgs.clear();
        const QString exits = QStringLiteral(
            "select 应用名称, 用户 from usys_log where 类型='退出' order by 编号");

        road.script.on(
            "leave the program", [](QWidget *d) { return d->objectName() == "frmExit"; },
            [](QWidget *d) { d->findChild<QPushButton *>(QStringLiteral("btnYes"))->click(); });
        msgs.expect(QStringLiteral("数据正在编辑，保存吗?"), Msg::Cancel);
        w.findChild<QAction *>(QStringLiteral("N40"))->trigger();
        QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QVERIFY(!quit && w.isVisible());
        QCOMPARE(sessionWindowsShown(), (QStringList{"TfrmDBGrid", "TfrmMessage"}));
        QVERIFY(ds->isEditing());

        msgs.expect(QStringLiteral("数据正在编辑，保存吗?"), Msg::Yes);
        logInAs(road.script, Clerk, QStringLiteral("pw"));
        w.action(QStringLiteral("ReLogin"))->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.script.failures().join(u'\n')));
        QCOMPARE(CurUserName, Clerk);
        QVERIFY(!grid && !frmDBGrid);
        QCOMPARE(sessionWindowsShown(), QStringList());
        QCOMPARE(rowsIn(road.library, QStringLiteral("select name from gifts where code='G1'")),
                 QStringList{"新音乐盒"});
        QCOMPARE(rowsIn(road.library, exits), QStringList{"礼品登记|admin"});
    }

    // 设置 → 列表维护 of an application's grid window opened from the main window holds the
    // record menu's two commands, and each opens its window for the application.
    void listMaintenanceFromTheSettingsMenu()
    {
        SessionRoad road;
        const QString opened = road.open(QStringLiteral("sqlite"), [] {
            const bool ok = AppFixture::addDict(GiftTitle, QStringLiteral("name"),
                                                {{"Type", "C"}, {"Range", "音乐盒\r\n泰迪熊"}})
                && AppFixture::addDict(GiftTitle, QStringLiteral("code"),
                                       {{"Type", "C"}, {"FromTable", "gifts"}});
            return ok ? QString() : QStringLiteral("the dictionary rows");
        });
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        road.main->RunFunction(GiftTitle, QStringLiteral("1"));
        auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
        QVERIFY(grid);
        auto *settings = grid->findChild<QMenu *>(QStringLiteral("mnuSetMenu"));
        QVERIFY(settings);
        QAction *lists = menuItem(settings, QStringLiteral("mnudbCombobox"));
        QVERIFY(lists && lists->isVisible() && lists->isEnabled() && lists->menu());
        QStringList captions;
        for (QAction *a : lists->menu()->actions())
            captions << a->text();
        QCOMPARE(captions, QStringList({"代码维护", "数据表"}));

        QString listTitle, tablesTitle;
        road.script.on<TfrmCode1>("list maintenance", [&](TfrmCode1 *w) {
            listTitle = w->windowTitle();
            w->BitBtn2->click();
        });
        road.script.on<TfrmCode>("code tables", [&](TfrmCode *w) {
            tablesTitle = w->windowTitle();
            w->btnClose->click();
        });
        for (QAction *a : lists->menu()->actions()) {
            QVERIFY2(a->isEnabled(), qPrintable(a->text()));
            a->trigger();
        }
        QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.script.failures().join(u'\n')));
        QCOMPARE(listTitle, GiftTitle + QStringLiteral("-下拉列表维护"));
        QCOMPARE(tablesTitle, GiftTitle + QStringLiteral("-代码表维护"));
        QVERIFY2(road.env.msgs().texts().isEmpty(), qPrintable(road.env.msgs().texts().join(u'\n')));
    }

    // A level-3 user with the browse right alone: the main window's edit mode and import reach
    // the real grid window, which refuses the import and shows his department's rows only.
    void importWithoutTheAddRight()
    {
        Session s;
        s.user = QStringLiteral("zhang");
        s.level = 3;
        s.group = QStringLiteral("销售'部");
        QList<CatalogRow> rows = shopCatalogue();
        for (CatalogRow &r : rows) {
            if (r.title == QStringLiteral("商品资料")) {
                r.dept = QStringLiteral("bm");
                r.shared = 0;
            }
        }
        QVERIFY(s.makeLibrary(rows));
        TfrmMain &w = s.open();
        InstallGridWindow();
        const int id = s.count("select ID from usys_system where AppTitle='商品资料'");
        QVERIFY(UserFixture::addRights("zhang", id, {false, false, true, false, false, false}));
        CurAppTitle = QStringLiteral("商品资料");
        CurAppFirstTable = QStringLiteral("spxx");
        CurAppID = QString::number(id);
        CurAppDeptField = QStringLiteral("bm");
        OpenTableWindow(QStringLiteral("spxx"), CurAppTitle, QString());
        auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
        QVERIFY(grid);
        QCOMPARE(grid->currentDataSet()->recordCount(), 1);
        bool asked = false;
        SetOpenFileHook([&asked](const QString &, const QString &) {
            asked = true;
            return QString();
        });
        w.action(QStringLiteral("EditMode"))->trigger();
        QVERIFY(!grid->grid()->isReadOnly());
        QVERIFY(!grid->item(QStringLiteral("mnudata"))->isEnabled());
        s.env.msgs().expect(QStringLiteral("您没有添加记录的权限，不能导入数据!"));
        w.action(QStringLiteral("AppendData"))->trigger();
        QVERIFY2(s.env.msgs().pending().isEmpty(), qPrintable(s.env.msgs().texts().join(u'\n')));
        QVERIFY(!asked);
        QCOMPARE(s.count("select count(*) from spxx"), 2);
        SetOpenFileHook({});
        w.action(QStringLiteral("EditMode"))->trigger();
        grid->close();
        delete grid;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TestGridRoad)
#include "tst_gridroad.moc"
