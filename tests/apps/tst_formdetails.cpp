// The data form's detail pages, its table view, export, printing, labels and tool commands.
#include "support/AppFixture.h"
#include "support/ModalScript.h"
#include "support/TemplateFixtures.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include "apps/AppsInstall.h"
#include "apps/CreateFormNew.h"
#include "apps/FormDetails.h"
#include "apps/FormModuleRules.h"
#include "apps/FormSearch.h"
#include "apps/designer/Panelsizerok.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/GridState.h"
#include "core/ProgramSettings.h"
#include "grid/FileChoice.h"
#include "grid/GridInstall.h"
#include "grid/PrintRangeSet.h"
#include "grid/relation.h"
#include "apps/DataFormHooks.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/report/Barcode.h"
#include "platform/report/PreviewControl.h"
#include "platform/report/PrintFormControl.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportTemplate.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridPrinter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// The customer application's title doubles as a key. makeCustomers registers the application under
// it, the tests add dictionary rows for it, and settings are read and written in a section of this
// name or of this name plus "Grid". All these uses have to agree to the letter, so they share the
// constant.
const QString Title = QStringLiteral("客户资料");

// Opens a data form on the current application, which is the one CurAppTitle names at this moment.
// Definitions, dictionary rows and settings the form should see on opening must therefore be
// stored before the call. The result is null when the form refuses to open, and otherwise a shown
// form that the caller owns.
std::unique_ptr<TfrmMdiChildNew> openForm(const QString &table,
                                          const QString &mode = QStringLiteral("edit"))
{
    // Neither the constructor nor OpenForm is given the table, so it travels through this global
    // and has to be set before the form is made.
    CurDataFormTable = table;
    auto form = std::make_unique<TfrmMdiChildNew>(mode);
    form->resize(1000, 700);
    // On a refusal the unique_ptr destroys the half-opened form here and the caller gets null.
    if (!form->OpenForm(CurAppTitle, nullptr, QString()))
        return nullptr;
    form->show();
    // Pending layout and show events run now, so that tests can look at visibility, splitter sizes
    // and row counts straight away.
    QCoreApplication::processEvents();
    return form;
}

// The returned object belongs to the form's detail tools and goes with the form, so it must not be
// used after the form has been reset.
FormDetails *details(TfrmMdiChildNew &form) { return FormDetails::of(form); }

// Stores one master-detail definition. ID is the application's id and DetailId numbers its
// details; MField1 names the link field in the master table and DField1 its partner in the detail
// table. For payments that is khbh in customers against kh in payments. The second link pair is
// optional and stays a null string when left out.
bool addDefinition(int appId, int detailId, const QString &table, const QString &title,
                   const QString &m1, const QString &d1, const QString &m2 = QString(),
                   const QString &d2 = QString())
{
    return exec(QStringLiteral("insert into usys_mastdetail (ID, DetailId, SecondTable, "
                               "DetailTitle, MField1, DField1, MField2, DField2) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?)"),
                {appId, detailId, table, title, m1, d1, m2, d2});
}

// Lists the field behind each grid column in column order, so a position in the list is also the
// column number. The table view test relies on this when it turns the position of "je" into the
// column of a title click.
QStringList columnFields(DataGrid *grid)
{
    QStringList out;
    for (int i = 0; i < grid->columnCount(); ++i)
        out << grid->column(i).fieldName;
    return out;
}

// A customer register with contacts and payments under each customer (its tables made by
// the dialect, so the same fixture serves the server).
int makeCustomers(const QString &title = Title)
{
    using AppFixture::addRow;
    // ShareMemo and UserID are here so that a test can show them being left out of the columns. 部门
    // has the same name as a field of customers, which lets a new contact take the customer's
    // value.
    AppFixture::makeApp(QStringLiteral("联系人表"), QStringLiteral("contacts"),
                        {{QStringLiteral("id"), QStringLiteral("identity")},
                         {QStringLiteral("khbh"), QStringLiteral("text:20")},
                         {QStringLiteral("lxr"), QStringLiteral("text:20")},
                         {QStringLiteral("部门"), QStringLiteral("text:20")},
                         {QStringLiteral("ShareMemo"), QStringLiteral("text:20")},
                         {QStringLiteral("UserID"), QStringLiteral("text:10")}});
    // K1 gets two contacts and K'2 one, so the row count alone tells whose contacts a page shows.
    // The apostrophe in K'2 breaks any filter that puts the value into SQL unquoted.
    for (const auto &[customer, name] : {std::pair{"K1", "张三"}, std::pair{"K1", "李四"},
                                         std::pair{"K'2", "王五"}})
        addRow(QStringLiteral("contacts"), {{QStringLiteral("khbh"), QString::fromUtf8(customer)},
                                            {QStringLiteral("lxr"), QString::fromUtf8(name)}});
    // The link field is called kh and not khbh, so code that assumes the same name on both sides
    // of a link fails on this table.
    AppFixture::makeApp(QStringLiteral("付款表"), QStringLiteral("payments"),
                        {{QStringLiteral("id"), QStringLiteral("identity")},
                         {QStringLiteral("kh"), QStringLiteral("text:20")},
                         {QStringLiteral("fkje"), QStringLiteral("money")}});
    addRow(QStringLiteral("payments"), {{QStringLiteral("kh"), QStringLiteral("K1")},
                                        {QStringLiteral("fkje"), 5}});
    // Customers is made last on purpose: making an application also makes it the current one, and
    // openForm opens whatever is current.
    const int id = AppFixture::makeApp(
        title, QStringLiteral("customers"),
        {{QStringLiteral("id"), QStringLiteral("identity")},
         {QStringLiteral("khbh"), QStringLiteral("text:20")},
         {QStringLiteral("khmc"), QStringLiteral("text:40")},
         {QStringLiteral("部门"), QStringLiteral("text:20")},
         {QStringLiteral("je"), QStringLiteral("money")}});
    // Zero stands for failure and is passed on; the callers verify the id before they use it.
    if (!id)
        return 0;
    // The amounts 10 here and 30 in the next row average 20, the number the footer test looks for.
    addRow(QStringLiteral("customers"), {{QStringLiteral("khbh"), QStringLiteral("K1")},
                                         {QStringLiteral("khmc"), QStringLiteral("东方")},
                                         {QStringLiteral("部门"), QStringLiteral("一部")},
                                         {QStringLiteral("je"), 10}});
    addRow(QStringLiteral("customers"), {{QStringLiteral("khbh"), QStringLiteral("K'2")},
                                         {QStringLiteral("khmc"), QStringLiteral("西方")},
                                         {QStringLiteral("部门"), QStringLiteral("二部")},
                                         {QStringLiteral("je"), 30}});
    return id;
}

// Gives a test one row for SQLite and one for PostgreSQL. The test has to pass the fetched kind to
// OPEN_KIND, because init has already opened SQLite.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << QStringLiteral("sqlite");
    QTest::newRow("server") << QStringLiteral("postgres");
}

// Switches the placing of the details on the card itself on or off for one application. The tests
// call it before openForm, as the card's grids are made while the form opens.
void setDetailTable(int appId, bool on)
{
    exec(QStringLiteral("update usys_system set DetailTable = ? where id = ?"), {on, appId});
}

} // namespace

// The fixture again on the server for the rows that ask for it.
#define OPEN_KIND(kind)                                                                     \
    do {                                                                                    \
        if (kind != QLatin1String("sqlite")) {                                              \
            TIQ_OPEN_FRESH(*m_env, kind);                                                   \
            m_app = makeCustomers();                                                        \
            QVERIFY(m_app);                                                                 \
        }                                                                                   \
    } while (false)

// Drives the detail tools of real data forms against a fresh database. Before each test or data
// row, init builds the customers, contacts and payments; the test then adds its definitions and
// settings, opens a form and works it through its actions, its navigator or FormDetails. Messages
// are announced with expect before the step that raises them, and an empty pending list afterwards
// proves that they came. Hooks stand in for the file choice, the printer and the report preview.
class TstFormDetails : public QObject
{
    Q_OBJECT

private:
    // Owns the test's folder, database and message recorder. It is created first in init and
    // released last in cleanup.
    std::unique_ptr<TestEnv> m_env;
    // Id of the customers application, under which most definitions are stored. OPEN_KIND replaces
    // it when it builds the fixture again on the server, so it should be read after that macro and
    // not before.
    int m_app = 0;

private Q_SLOTS:
    // Runs once for the whole class; the tests that start from a grid window need its
    // installation.
    void initTestCase() { InstallGridWindow(); }
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees records left by another.
    void init()
    {
        // The environment has to exist before TIQ_OPEN_FRESH can open a database in it.
        m_env = std::make_unique<TestEnv>();
        InstallApps();
        // With the clock fixed, whatever reads the date or time through Clock gives the same
        // result on every run.
        Clock::set(QDateTime(QDate(2009, 3, 2), QTime(10, 0)));
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        // The user globals are set directly, which spares the tests a login window.
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;
        m_app = makeCustomers();
        // A failed check in init makes Qt Test skip the test function, so no test runs on half a
        // fixture.
        QVERIFY(m_app);
    }
    // Called after a failed test as well, so hooks cleared here do not leak from a test that
    // returned early.
    void cleanup()
    {
        // Several tests install lambdas that refer to their own local variables. An empty function
        // in each hook keeps a later call from reaching variables that are gone.
        setPrinterInstalledHook({});
        Report::setPreviewSink({});
        SetSaveEntryHook({});
        // Objects given to deleteLater are destroyed now, while the database and settings they may
        // still use exist. Ordinary event processing outside an event loop can leave such
        // deletions waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_env.reset();
    }

    // ---- detail pages ----------------------------------------------------------------------

    void detailPages_data()
    {
        // The first three columns are the set-up: how many definitions with a table to store,
        // whether one without a table goes in after the first, and whether DetailTable is on. The
        // other three are the outcome: number of pages, whether the card's second grid shows, and
        // whether the page area is squeezed to nothing.
        QTest::addColumn<int>("definitions");
        QTest::addColumn<bool>("emptyRow");
        QTest::addColumn<bool>("onForm");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("grid2");
        QTest::addColumn<bool>("panelClosed");
        // The card has room for two details only. The third can be seen on its page alone, so the
        // page area stays open.
        QTest::newRow("three, on the card") << 3 << false << true << 3 << true << false;
        // Both details fit on the card, so the pages are hidden and their part of the splitter is
        // closed.
        QTest::newRow("two, on the card") << 2 << false << true << 2 << true << true;
        // A definition without a table makes no page and is not counted.
        QTest::newRow("two and an empty one") << 2 << true << false << 2 << false << false;
        QTest::newRow("one, pages only") << 1 << false << false << 1 << false << false;
    }
    // Checks how the number of definitions and the DetailTable switch together decide where the
    // details appear.
    void detailPages()
    {
        QFETCH(int, definitions);
        QFETCH(bool, emptyRow);
        QFETCH(bool, onForm);
        QFETCH(int, pages);
        QFETCH(bool, grid2);
        QFETCH(bool, panelClosed);
        const QString tables[] = {QStringLiteral("contacts"), QStringLiteral("payments"),
                                  QStringLiteral("contacts")};
        // Counted apart from the loop index because the definition without a table uses up a
        // number too. In the row "two and an empty one" contacts gets 1, the empty one 2 and
        // payments 3.
        int detailId = 1;
        for (int i = 0; i < definitions; ++i) {
            // Only the second definition uses payments, whose link field is kh; the others link
            // khbh to khbh.
            QVERIFY(addDefinition(m_app, detailId++, tables[i],
                                  QStringLiteral("页") + QString::number(i + 1),
                                  QStringLiteral("khbh"),
                                  i == 1 ? QStringLiteral("kh") : QStringLiteral("khbh")));
            if (i == 0 && emptyRow)
                QVERIFY(addDefinition(m_app, detailId++, QString(), QStringLiteral("空"),
                                      QString(), QString()));
        }
        setDetailTable(m_app, onForm);
        auto form = openForm("customers");
        QVERIFY(form);
        FormDetails *d = details(*form);
        QVERIFY(d);
        // Definitions stored and pages made can differ: with two real definitions and an empty
        // one, three rows are stored and two pages come out.
        QCOMPARE(d->MasterDetailCount(), pages);
        QCOMPARE(d->detailPages()->count(), pages);
        QCOMPARE(d->detailPages()->tabText(0), QStringLiteral("页1"));
        // The card's grids are made only where the application places its details there.
        QCOMPARE(d->onFormGrid(1) && !d->onFormGrid(1)->isHidden(), onForm);
        // isHidden is used and not isVisible, since a widget that was never hidden itself still
        // counts as invisible while a parent is hidden.
        QCOMPARE(d->onFormGrid(2) && !d->onFormGrid(2)->isHidden(), grid2);
        QCOMPARE(!d->onFormGrid(1), !onForm);
        if (onForm) {
            // The card's first grid shows detail 1, the second page's grid nothing.
            QCOMPARE(d->onFormGrid(1)->dataSet(), d->entries().at(0).data);
            QVERIFY(d->detailGrid(2)->isHidden());
        }
        // Pages give way only when the card shows everything: two definitions on the card hide
        // them, while three on the card or one off it keep them.
        QCOMPARE(d->detailPages()->isHidden(), onForm && definitions <= 2);
        // The second size is that of the splitter's lower part, which holds the pages; 0 means
        // closed. value(1) also yields 0 for a shorter list, where at(1) would stop the program.
        const QList<int> sizes = form->findChild<QSplitter *>(QStringLiteral("Splitter3"))->sizes();
        QCOMPARE(sizes.value(1) == 0, panelClosed);
        // An empty definition is passed over in silence, so no message may have been shown either.
        QVERIFY(m_env->msgs().texts().isEmpty());
    }

    // Each page hides the link field of its own definition, while the card's grids and the table
    // view go by the first definition. Two details with differently named link fields make the
    // difference visible.
    void columnsHideLinksPerEntry()
    {
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        QVERIFY(addDefinition(m_app, 2, QStringLiteral("payments"), QStringLiteral("付款"),
                              QStringLiteral("khbh"), QStringLiteral("kh")));
        setDetailTable(m_app, true);
        auto form = openForm("customers");
        FormDetails *d = details(*form);
        // No FieldList: every field-bound field but the counter, ShareMemo, UserID and links.
        QCOMPARE(columnFields(d->detailGrid(1)),
                 QStringList({QStringLiteral("lxr"), QStringLiteral("部门")}));
        // Payments has id, kh and fkje. The counter and this entry's own link field drop out,
        // which leaves fkje.
        QCOMPARE(columnFields(d->detailGrid(2)), QStringList({QStringLiteral("fkje")}));
        // The card's grids and the table view hide the first entry's link fields.
        QVERIFY(!columnFields(d->onFormGrid(2)).contains(QStringLiteral("khbh")));
        QVERIFY(!columnFields(d->gridView()).contains(QStringLiteral("khbh")));
        // A field that links nothing stays, which shows that the table view has columns at all and
        // that the check before it did not pass on an empty grid.
        QVERIFY(columnFields(d->gridView()).contains(QStringLiteral("khmc")));
    }

    // The grids are bound after their fonts are set: each still shows its rows, at the height
    // its font asks for.
    void gridsShowTheirRowsAtTheirFontsHeight()
    {
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        QVERIFY(addDefinition(m_app, 2, QStringLiteral("payments"), QStringLiteral("付款"),
                              QStringLiteral("khbh"), QStringLiteral("kh")));
        // The section is the title followed by "Grid". It has to be written before the form opens,
        // as the font is read from it when the table view is set up.
        ShopIni().writeInteger(Title + QStringLiteral("Grid"), QStringLiteral("FontSize"), 20);
        auto form = openForm("customers");
        FormDetails *d = details(*form);
        DataGrid *view = d->gridView();
        QCOMPARE(view->dataSet(), form->dataSource()->dataSet());
        QCOMPARE(view->contentFont().pointSize(), 20);
        // Two customers make two rows. A grid whose binding was lost while its font was set would
        // show none.
        QCOMPARE(view->view()->model()->rowCount(), 2);
        // Row height is the height of the font plus 6, so a font 30 pixels high gives rows of 36.
        // The second row is measured to show that the height holds beyond the first.
        QCOMPARE(view->view()->verticalHeader()->sectionSize(1),
                 QFontMetrics(view->contentFont()).height() + 6);
        QVERIFY(view->columnCount() > 0);
        // Each page's grid on its own entry's rows: the first customer's two contacts, one
        // payment.
        const QList<int> rows{2, 1};
        for (int i = 0; i < 2; ++i) {
            // Called for its effect: it builds the page's grid if that page has not been in front
            // yet, and without it the second entry's grid would still be null. Pages count from 1
            // here, but entries from 0.
            d->detailGrid(i + 1);
            const FormDetails::Entry &e = d->entries().at(i);
            QCOMPARE(e.grid->dataSet(), e.data);
            QCOMPARE(e.grid->view()->model()->rowCount(), rows.at(i));
            // The size 20 written above belongs to the table view; the page grids keep 11.
            QCOMPARE(e.grid->contentFont().pointSize(), 11);
            QVERIFY(e.grid->columnCount() > 0);
        }
    }

    // A form opens on its card without the table view's grid; the grid comes when first asked
    // for, by "卡片" or by the grid printing of the search tools (the same grid, so that
    // printing shows the table view's columns), bound, with its columns, pop-up and sorting.
    void tableViewGridMadeWhenFirstAsked()
    {
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        // Each way gets a form of its own, because the first request builds the grid and leaves
        // nothing to test for the second.
        for (bool byPrinting : {false, true}) {
            auto form = openForm("customers");
            FormDetails *d = details(*form);
            // The grid is looked up by object name, since asking gridView for it would create it.
            QVERIFY(!form->findChild<DataGrid *>(QStringLiteral("DBGridEh1")));
            DataGrid *grid = nullptr;
            if (byPrinting) {
                // Asking through the search tools builds the grid behind the card, which stays in
                // front.
                grid = FormSearch::of(*form)->formGrid();
                QCOMPARE(grid, d->gridView());
                QVERIFY(d->cardShown());
            } else {
                // Goes through the toolbar action, as a user would, and expects the new grid to be
                // visible at once.
                form->findChild<QAction *>(QStringLiteral("btnCard"))->trigger();
                grid = form->findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
                QVERIFY(grid);
                QCOMPARE(grid, d->gridView());
                QVERIFY(grid->isVisible());
            }
            // Whichever way asked first, the later gridView call must return that grid and not add
            // a second one.
            QCOMPARE(form->findChildren<DataGrid *>(QStringLiteral("DBGridEh1")).size(), 1);
            QCOMPARE(grid->dataSet(), form->dataSource()->dataSet());
            QCOMPARE(grid->view()->model()->rowCount(), 2);
            QVERIFY(!grid->isReadOnly());
            QCOMPARE(grid->contextMenuPolicy(), Qt::CustomContextMenu);
            // The list is in column order, so the position of "je" can serve as the column number
            // of the title click.
            const QStringList fields = columnFields(grid);
            QVERIFY(fields.contains(QStringLiteral("khmc")));
            QVERIFY(!fields.contains(QStringLiteral("khbh")));
            // A title click sorts the form's records through the grid's own handler.
            Q_EMIT grid->titleClicked(int(fields.indexOf(QStringLiteral("je"))), {});
            // The sort order lands on the form's data set, not on the grid, so the card moves
            // through the records in the same order.
            QCOMPARE(form->dataSource()->dataSet()->Sort(), QStringLiteral("je ASC"));
            QVERIFY(m_env->msgs().texts().isEmpty());
        }
    }

    // A form with many detail tables builds only the grid of the page in front; another page's
    // grid comes with its rows, columns and pop-up when its tab is clicked.
    void detailGridBuiltWhenItsPageIsFirstShown()
    {
        const QString tables[] = {QStringLiteral("contacts"), QStringLiteral("payments"),
                                  QStringLiteral("contacts")};
        // DetailTable is left off, so the card has no detail grids and the grids found below
        // belong to the pages.
        for (int i = 0; i < 3; ++i)
            QVERIFY(addDefinition(m_app, i + 1, tables[i],
                                  QStringLiteral("页") + QString::number(i + 1),
                                  QStringLiteral("khbh"),
                                  i == 1 ? QStringLiteral("kh") : QStringLiteral("khbh")));
        auto form = openForm("customers");
        FormDetails *d = details(*form);
        QCOMPARE(d->MasterDetailCount(), 3);
        // The entries are read directly here. detailGrid(n) would build the very grid whose
        // absence is being checked.
        QVERIFY(d->entries().at(0).grid);
        QVERIFY(d->entries().at(0).grid->isVisible());
        QCOMPARE(d->entries().at(0).grid->view()->model()->rowCount(), 2);
        QVERIFY(!d->entries().at(1).grid);
        QVERIFY(!d->entries().at(2).grid);
        // Page grids have object names that begin with this prefix. The match is case-sensitive,
        // so the table view's DBGridEh1 is not counted.
        QCOMPARE(form->findChildren<DataGrid *>(QRegularExpression(QStringLiteral("^DBGIRDEH")))
                     .size(),
                 1);

        QTabBar *tabs = d->detailPages()->tabBar();
        // A real mouse click on the tab takes the same path as a user changing pages, signals
        // included.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QCOMPARE(d->detailPages()->currentIndex(), 1);
        // Lets anything queued by the page change finish before the new grid is examined.
        QCoreApplication::processEvents();
        DataGrid *payments = d->entries().at(1).grid;
        QVERIFY(payments);
        QVERIFY(payments->isVisible());
        QCOMPARE(payments->dataSet(), d->entries().at(1).data);
        QCOMPARE(payments->view()->model()->rowCount(), 1);
        QCOMPARE(columnFields(payments), QStringList({QStringLiteral("fkje")}));
        // Compared as a number, so the way the grid writes a money value, with or without
        // decimals, does not matter.
        QCOMPARE(payments->view()->model()->index(0, 0).data().toString().toDouble(), 5.0);
        QCOMPARE(payments->contentFont().pointSize(), 11);
        QCOMPARE(payments->contextMenuPolicy(), Qt::CustomContextMenu);
        // There is one detail toolbar for all pages; it moves to the page in front.
        QCOMPARE(d->detailToolBar()->parentWidget(), d->entries().at(1).page);
        // The record label follows as well: it counts the one payment, where the first page had
        // two contacts.
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("Label_Record1"))->text(),
                 QStringLiteral("记录数:1"));
        QVERIFY(!d->entries().at(2).grid);
        // Back and forth builds nothing twice.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QCOMPARE(d->entries().at(1).grid, payments);
        // Two pages have been visited, so two grids exist; the third page has still not asked for
        // one.
        QCOMPARE(form->findChildren<DataGrid *>(QRegularExpression(QStringLiteral("^DBGIRDEH")))
                     .size(),
                 2);
        QVERIFY(m_env->msgs().texts().isEmpty());
    }

    // A shown form closed by deleting it: the detail rows go with the form's detail tools,
    // which may go before its widgets; no grid, on a page or on the card, may still show them
    // then (it would read freed rows as it hides). Without the search tools the form's widgets
    // are ordered as a data form's with its detail pages alone.
    void noGridOutlivesItsDetailRows_data()
    {
        // onForm adds the two card grids to the two page grids. searchTools decides whether the
        // form is built with the search tools, which changes the order in which its children are
        // destroyed.
        QTest::addColumn<bool>("onForm");
        QTest::addColumn<bool>("searchTools");
        QTest::newRow("pages") << false << true;
        QTest::newRow("on the card") << true << true;
        QTest::newRow("pages, no search tools") << false << false;
        QTest::newRow("on the card, no search tools") << true << false;
    }
    void noGridOutlivesItsDetailRows()
    {
        QFETCH(bool, onForm);
        QFETCH(bool, searchTools);
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        QVERIFY(addDefinition(m_app, 2, QStringLiteral("payments"), QStringLiteral("付款"),
                              QStringLiteral("khbh"), QStringLiteral("kh")));
        setDetailTable(m_app, onForm);
        // The hook is emptied before the form is made, so this form is built without search tools.
        if (!searchTools)
            DataFormHooks::searchTools() = {};
        auto form = openForm("customers");
        // Installed again as soon as the form is open, because the hook is global and later tests
        // need the search tools.
        InstallFormSearch();
        FormDetails *d = details(*form);
        QCOMPARE(d->MasterDetailCount(), 2);
        // QPointer turns null when its grid is destroyed, so a grid that went before its rows is
        // told apart from one that is still alive.
        QList<QPointer<DataGrid>> grids;
        // detailGrid builds the page grids that have not been shown yet, so both pages are
        // covered. onFormGrid gives null when the card has no detail grids, and those entries are
        // removed next.
        for (int n = 1; n <= 2; ++n)
            grids << d->detailGrid(n) << d->onFormGrid(n);
        grids.removeAll(nullptr);
        QCOMPARE(grids.size(), onForm ? 4 : 2);
        // At least one grid has to be on screen, as the danger lies in a visible grid painting or
        // hiding itself while its rows go.
        QVERIFY(std::any_of(grids.cbegin(), grids.cend(),
                            [](const QPointer<DataGrid> &g) { return g->isVisible(); }));
        QStringList stillBound;
        for (const FormDetails::Entry &e : d->entries()) {
            // The source's address is kept for comparison only; it is not followed once the form
            // is being taken down.
            const DataSource *source = e.source;
            // destroyed is emitted while the data set is going away, the very moment at which no
            // living grid may still be bound to its source. The grid names are collected and
            // compared later, since a check that fails inside the lambda would only leave the
            // lambda.
            connect(e.data, &QObject::destroyed, this, [&stillBound, grids, source] {
                for (const QPointer<DataGrid> &g : grids)
                    if (g && g->dataSource() == source)
                        stillBound << g->objectName();
            });
        }
        // Deletes the form while it is still shown, and the handlers above run inside this call.
        form.reset();
        QCOMPARE(stillBound, QStringList());
    }

    // A definition whose table cannot be opened is reported, but neither stops the form from
    // opening nor loses its page, so the numbering of the pages stays as defined.
    void missingTableKeepsItsPage()
    {
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("nosuch"), QStringLiteral("无表"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        // Announced before opening, because the table is opened while the form is being set up.
        m_env->msgs().expect(QStringLiteral("打开数据表nosuch错误!"));
        auto form = openForm("customers");
        QVERIFY(form);
        QCOMPARE(details(*form)->MasterDetailCount(), 1);
        QVERIFY(m_env->msgs().pending().isEmpty());
    }

    void newDetailRowTakesMasterValues_data() { addKinds(); }
    // A detail row started from the navigator already carries the master's link value, and also
    // the value of a field both tables have.
    void newDetailRowTakesMasterValues()
    {
        QFETCH(QString, kind);
        // Has to come before addDefinition. For the server row it opens a new database and gives
        // m_app a new id, so a definition stored earlier would be lost. As a macro its checks
        // return from the test itself.
        OPEN_KIND(kind);
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        auto form = openForm("customers", "display");
        FormDetails *d = details(*form);
        DataSet *master = form->dataSource()->dataSet();
        // Placing the master explicitly makes the expected values certain: K1 has department 一部.
        QVERIFY(master->Locate(QStringLiteral("khbh"), QStringLiteral("K1")));
        d->detailNavigator()->click(DataNavigator::Insert);
        DataSet *contacts = d->entries().at(0).data;
        QCOMPARE(contacts->state(), DataSetState::Insert);
        QCOMPARE(contacts->fieldByName(QStringLiteral("khbh"))->asString(), QStringLiteral("K1"));
        // 部门 is not part of the link. Its value comes from the customer's field of the same name.
        QCOMPARE(contacts->fieldByName(QStringLiteral("部门"))->asString(), QStringLiteral("一部"));
    }

    void refusedMasterCancelsDetailInsert_data() { addKinds(); }
    // Inserting a detail row first posts a master that is being edited. If the master refuses, the
    // reason is shown and the detail table is left as it was.
    void refusedMasterCancelsDetailInsert()
    {
        QFETCH(QString, kind);
        OPEN_KIND(kind);
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        auto form = openForm("customers", "display");
        FormDetails *d = details(*form);
        DataSet *master = form->dataSource()->dataSet();
        // Throwing DataSetError from BeforePost is how a data set refuses a post; its text is what
        // the user gets to read.
        master->BeforePost = [](DataSet &) { throw DataSetError(QStringLiteral("客户名称不能为空")); };
        // Without an open edit there would be nothing to post, and the insert would go through.
        QVERIFY(master->edit());
        const int before = scalar(QStringLiteral("select count(*) from contacts")).toInt();
        m_env->msgs().expect(QStringLiteral("客户名称不能为空"));
        d->detailNavigator()->click(DataNavigator::Insert);
        QVERIFY(m_env->msgs().pending().isEmpty());
        // The detail must be back in browsing state, not left with an empty row that waits to be
        // saved.
        QVERIFY(!d->entries().at(0).data->isEditing());
        QCOMPARE(scalar(QStringLiteral("select count(*) from contacts")).toInt(), before);
    }

    // Runs both customers on both databases. K1 expects its two contacts and K'2 its single one.
    void detailFilterQuotesMasterValue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QStringList>("contacts");
        for (const char *kind : {"sqlite", "postgres"}) {
            const QByteArray k(kind);
            QTest::newRow(QByteArray(k + " plain").constData()) << QString::fromLatin1(kind) << "K1"
                                        << QStringList({QStringLiteral("张三"), QStringLiteral("李四")});
            QTest::newRow(QByteArray(k + " apostrophe").constData()) << QString::fromLatin1(kind) << "K'2"
                                             << QStringList({QStringLiteral("王五")});
        }
    }
    // The contacts shown are filtered by the master's value. With K'2 an unquoted apostrophe would
    // end the SQL text early, and the query would fail or return the wrong rows.
    void detailFilterQuotesMasterValue()
    {
        QFETCH(QString, kind);
        QFETCH(QString, customer);
        QFETCH(QStringList, contacts);
        OPEN_KIND(kind);
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        auto form = openForm("customers", "display");
        DataSet *master = form->dataSource()->dataSet();
        QVERIFY(master->Locate(QStringLiteral("khbh"), customer));
        // Gives the detail time to follow the move of the master before its rows are read.
        QCoreApplication::processEvents();
        DataSet *detail = details(*form)->entries().at(0).data;
        QStringList shown;
        for (detail->first(); !detail->eof(); detail->next())
            shown << detail->fieldByName(QStringLiteral("lxr"))->asString();
        // No order is asked of the database, so both lists are sorted before they are compared.
        shown.sort();
        contacts.sort();
        QCOMPARE(shown, contacts);
    }

    // ---- module rules ----------------------------------------------------------------------

    void moduleRules_data()
    {
        // One boolean column per flag of a rule. The last row uses a title without a rule of its
        // own and expects every flag to be off.
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("afterPost");
        QTest::addColumn<bool>("repost");
        QTest::addColumn<bool>("outStock");
        QTest::addColumn<bool>("visit");
        QTest::addColumn<bool>("noView");
        QTest::addColumn<bool>("label");
        // The only title here that has its detail rows checked against stock.
        QTest::newRow("出库登记") << "出库登记" << true << true << true << false << false << false;
        QTest::newRow("合同信息") << "合同信息" << true << true << false << false << false << false;
        // The only title here that asks whether to add a case when a visit is entered.
        QTest::newRow("来访登记") << "来访登记" << true << true << false << true << false << false;
        QTest::newRow("来信登记") << "来信登记" << true << true << false << false << false << false;
        QTest::newRow("案件办理") << "案件办理" << true << true << false << false << false << false;
        // Does something after a detail row is saved but does not post the master again, so the
        // two flags are independent of each other.
        QTest::newRow("客户资料") << "客户资料" << true << false << false << false << false << false;
        QTest::newRow("人事档案") << "人事档案" << false << false << false << false << true << false;
        QTest::newRow("资产登记") << "资产登记" << false << false << false << false << false << true;
        QTest::newRow("other") << "礼品" << false << false << false << false << false << false;
    }
    // Rules are found by the application's title alone, so this needs neither a form nor a
    // definition.
    void moduleRules()
    {
        QFETCH(QString, title);
        const FormModuleRules::Rule r = FormModuleRules::ruleOf(title);
        // QTEST compares the value with the data column of the given name in the current row.
        QTEST(r.detailAfterPost, "afterPost");
        QTEST(r.repostsMaster, "repost");
        QTEST(r.checksOutStock, "outStock");
        QTEST(r.asksVisitCase, "visit");
        QTEST(r.noTableView, "noView");
        QTEST(r.assetLabel, "label");
    }

    // Stock is 5 for both kinds of cup. Quantities 6 and 0 fall outside the range; a gift without
    // a stock row counts as 0 in stock, so the message names 0 as the limit. The last row takes
    // exactly 5 and passes, and its name is stored without the bracketed remark: 茶杯(大) becomes 茶杯.
    void outStockRowRefusedBeforeStored_data()
    {
        QTest::addColumn<QString>("gift");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("stored");
        QTest::newRow("above stock") << "茶杯" << 6 << "出库数量应该是大于0，小于5" << QString();
        QTest::newRow("zero") << "茶杯" << 0 << "出库数量应该是大于0，小于5" << QString();
        QTest::newRow("unknown gift") << "花瓶" << 1 << "出库数量应该是大于0，小于0" << QString();
        QTest::newRow("within, remark cut") << "茶杯(大)" << 5 << QString() << "茶杯";
    }
    // The check has to come before the row is written: a refused row stays open for correction and
    // nothing reaches the table.
    void outStockRowRefusedBeforeStored()
    {
        QFETCH(QString, gift);
        QFETCH(int, quantity);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        // The title matters more than the table here, because it is what selects the stock rule.
        const int app = AppFixture::makeApp(
            QStringLiteral("出库登记"), QStringLiteral("ckd"),
            {{QStringLiteral("id"), QStringLiteral("identity")},
             {QStringLiteral("ckdh"), QStringLiteral("text:20")},
             {QStringLiteral("bz"), QStringLiteral("text:20")}});
        QVERIFY(app);
        AppFixture::addRow(QStringLiteral("ckd"), {{QStringLiteral("ckdh"), QStringLiteral("C1")}});
        // These helper tables need no application of their own, so they are created with plain SQL
        // in SQLite's dialect; this test does not run on the server.
        QVERIFY(exec(QStringLiteral("create table ckmx (id integer primary key autoincrement, "
                                    "ckdh varchar(20), 礼品名称 varchar(20), 出库数量 integer)")));
        QVERIFY(exec(QStringLiteral("create table 可用库存信息 (礼品名称 varchar(20), 单价 float, "
                                    "库存总数 integer)")));
        // The name with the remark has its own stock row, so the lookup finds 5 for it as well.
        QVERIFY(exec(QStringLiteral("insert into 可用库存信息 values ('茶杯', 2, 5), "
                                    "('茶杯(大)', 3, 5)")));
        QVERIFY(addDefinition(app, 1, QStringLiteral("ckmx"), QStringLiteral("明细"),
                              QStringLiteral("ckdh"), QStringLiteral("ckdh")));
        auto form = openForm("ckd", "display");
        FormDetails *d = details(*form);
        DataSet *lines = d->entries().at(0).data;
        d->detailNavigator()->click(DataNavigator::Insert);
        lines->fieldByName(QStringLiteral("礼品名称"))->setAsString(gift);
        lines->fieldByName(QStringLiteral("出库数量"))->setAsString(QString::number(quantity));
        if (!refusal.isEmpty())
            m_env->msgs().expect(refusal);
        // The result of the post is judged by the state of the row and by what the table holds,
        // which serves both outcomes.
        lines->post();
        QVERIFY(m_env->msgs().pending().isEmpty());
        if (refusal.isEmpty()) {
            QCOMPARE(scalar(QStringLiteral("select 礼品名称 from ckmx")).toString(), stored);
        } else {
            // Still in editing state means that the user can correct the quantity without typing
            // the row again.
            QVERIFY(lines->isEditing());
            QCOMPARE(scalar(QStringLiteral("select count(*) from ckmx")).toInt(), 0);
        }
    }

    // The master is posted again after a detail row; its refusal is said and the row stays.
    void masterRepostRefusalIsShown()
    {
        // This title's rule posts the master again after a detail row.
        const int app = AppFixture::makeApp(
            QStringLiteral("合同信息"), QStringLiteral("ht"),
            {{QStringLiteral("id"), QStringLiteral("identity")},
             {QStringLiteral("htbh"), QStringLiteral("text:20")}});
        QVERIFY(app);
        AppFixture::addRow(QStringLiteral("ht"), {{QStringLiteral("htbh"), QStringLiteral("H1")}});
        QVERIFY(AppFixture::makeApp(QStringLiteral("合同付款"), QStringLiteral("htfk"),
                                    {{QStringLiteral("id"), QStringLiteral("identity")},
                                     {QStringLiteral("htbh"), QStringLiteral("text:20")},
                                     {QStringLiteral("je"), QStringLiteral("money")}}));
        // The payments' own application made itself the current one.
        CurAppTitle = QStringLiteral("合同信息");
        // Title and id are put back together, since the definition is stored under the id and the
        // form is opened by the title.
        CurAppID = QString::number(app);
        QVERIFY(addDefinition(app, 1, QStringLiteral("htfk"), QStringLiteral("付款"),
                              QStringLiteral("htbh"), QStringLiteral("htbh")));
        auto form = openForm("ht", "display");
        FormDetails *d = details(*form);
        DataSet *master = form->dataSource()->dataSet();
        // The master is not being edited, so the insert below does not touch this handler. It is
        // first reached when the master is posted again after the detail row.
        master->BeforePost = [](DataSet &) { throw DataSetError(QStringLiteral("合同已归档")); };
        d->detailNavigator()->click(DataNavigator::Insert);
        d->entries().at(0).data->fieldByName(QStringLiteral("je"))->setAsString(QStringLiteral("8"));
        m_env->msgs().expect(QStringLiteral("合同已归档"));
        // The post still reports success: the payment was stored before the master refused.
        QVERIFY(d->entries().at(0).data->post());
        QVERIFY(m_env->msgs().pending().isEmpty());
        // The stored row also carries the link value H1, which the insert took from the master.
        QCOMPARE(scalar(QStringLiteral("select htbh from htfk")).toString(), QStringLiteral("H1"));
    }

    // A yes to the question only sets a flag. The case row is written to the second detail's table
    // when the visit row itself is posted, so both details must be defined, in this order.
    void visitCaseAddsSecondPageRow()
    {
        const int app = AppFixture::makeApp(
            QStringLiteral("来访登记"), QStringLiteral("lfdj"),
            {{QStringLiteral("id"), QStringLiteral("identity")},
             {QStringLiteral("lfbh"), QStringLiteral("text:20")}});
        QVERIFY(app);
        AppFixture::addRow(QStringLiteral("lfdj"), {{QStringLiteral("lfbh"), QStringLiteral("L1")}});
        QVERIFY(exec(QStringLiteral("create table 重访信息 (id integer primary key autoincrement, "
                                    "lfbh varchar(20), nr varchar(20))")));
        QVERIFY(exec(QStringLiteral("create table ajbl (id integer primary key autoincrement, "
                                    "lfbh varchar(20), 是否完结 varchar(20))")));
        QVERIFY(addDefinition(app, 1, QStringLiteral("重访信息"), QStringLiteral("重访"),
                              QStringLiteral("lfbh"), QStringLiteral("lfbh")));
        QVERIFY(addDefinition(app, 2, QStringLiteral("ajbl"), QStringLiteral("办理"),
                              QStringLiteral("lfbh"), QStringLiteral("lfbh")));
        auto form = openForm("lfdj", "display");
        FormDetails *d = details(*form);
        // The answer is given together with the expected question, so no message box waits for a
        // user.
        m_env->msgs().expect(QStringLiteral("是否添加案件办理过程?"), Msg::Yes);
        d->detailNavigator()->click(DataNavigator::Insert);
        // The request is remembered from the insert until the post.
        QVERIFY(d->VisitCaseRequested);
        d->entries().at(0).data->fieldByName(QStringLiteral("nr"))->setAsString(QStringLiteral("回访"));
        QVERIFY(d->entries().at(0).data->post());
        // Cleared by the post, so the next visit row does not add a case unasked.
        QVERIFY(!d->VisitCaseRequested);
        // The new case starts as 办理中 and, as checked next, is linked to the same visit record as
        // the first page's row.
        QCOMPARE(scalar(QStringLiteral("select 是否完结 from ajbl")).toString(),
                 QStringLiteral("办理中"));
        QCOMPARE(scalar(QStringLiteral("select lfbh from ajbl")).toString(), QStringLiteral("L1"));
    }

    // ---- table view ------------------------------------------------------------------------

    void tableViewFooters()
    {
        // The dictionary flags ask for an average under je and a count under khmc. They are stored
        // before the form opens, like the setting below.
        QVERIFY(AppFixture::addDict(Title, QStringLiteral("je"), {{QStringLiteral("fvtavg"), 1}}));
        QVERIFY(AppFixture::addDict(Title, QStringLiteral("khmc"), {{QStringLiteral("fvtcount"), 1}}));
        ShopIni().writeInteger(Title, QStringLiteral("CalcFieldCount"), 0);
        auto form = openForm("customers", "display");
        FormDetails *d = details(*form);
        // Setting up the same grid twice must end in the same result. Footer rows or columns that
        // were added and not replaced would show up in the second round as 4 rows or a doubled
        // khmc.
        for (int round = 0; round < 2; ++round) {
            d->SetupDetailGrids(Title, d->gridView());
            DataGrid *g = d->gridView();
            QCOMPARE(g->footerRowCount(), 2);   // average, count
            const int je = g->findColumn(QStringLiteral("je"));
            QVERIFY(je >= 0);
            // Each kind of footer has a row of its own, shared by all columns: row 0 holds
            // averages and row 1 counts.
            QCOMPARE(g->column(je).footers.value(0).type, FooterCell::Average);
            // The first column carries the captions of the footer rows.
            QCOMPARE(g->footerText(0, 0), QStringLiteral("平均"));
            QCOMPARE(g->footerText(0, 1), QStringLiteral("记数"));
            QCOMPARE(columnFields(g).count(QStringLiteral("khmc")), 1);
        }
        const QString average =
            d->gridView()->footerText(d->gridView()->findColumn(QStringLiteral("je")), 0);
        // The amounts 10 and 30 give (10 + 30) / 2 = 20. The text is searched and not compared
        // whole, so number formatting does not matter.
        QVERIFY2(average.contains(QStringLiteral("20")), qPrintable(average));
    }

    // Two separate habits of the table view: sorting by a click on a title, and Enter moving on
    // through the cells once the user has switched that on.
    void titleClicksAndEnter()
    {
        auto form = openForm("customers", "display");
        FormDetails *d = details(*form);
        d->btnCardClick();
        QVERIFY(!d->cardShown());
        DataGrid *g = d->gridView();
        const int name = g->findColumn(QStringLiteral("khmc"));
        // The first click on an unsorted column puts up the Down marker and sorts ascending.
        d->DBGridEh1TitleBtnClick(name);
        QCOMPARE(g->sortMarker(name), SortMarker::Down);
        QCOMPARE(form->dataSource()->dataSet()->Sort(), QStringLiteral("khmc ASC"));
        // The marker is changed by hand before the handler runs, which then sorts by the marker it
        // finds: Up means descending.
        g->setSortMarker(name, SortMarker::Up);
        d->DBGridEh1TitleBtnClick(name);
        QCOMPARE(form->dataSource()->dataSet()->Sort(), QStringLiteral("khmc DESC"));

        QAction *enter = form->findChild<QAction *>(QStringLiteral("mnuEnter"));
        // The menu entry is a switch. The trigger turns it on, and the one at the end of the test
        // turns it off again.
        enter->trigger();
        QVERIFY(enter->isChecked());
        DataSet *ds = form->dataSource()->dataSet();
        ds->first();
        QTableView *view = g->view();
        // The last column is the interesting case, because Enter has nowhere to go within the row.
        const int last = view->model()->columnCount() - 1;
        view->setCurrentIndex(view->model()->index(0, last));
        // True tells the caller that the key was dealt with. The position goes from the last cell
        // of record 1 to the first cell of record 2; recNo counts from 1.
        QVERIFY(d->DBGridEh1KeyDown());
        QCOMPARE(ds->recNo(), 2);
        QCOMPARE(view->currentIndex().column(), 0);
        enter->trigger();
        QVERIFY(!enter->isChecked());
    }

    // Covers the two ways a file gets into a record. A text column takes the path; a binary column
    // takes the contents, with extension and name going into companion columns named after it.
    void gridViewAttachments()
    {
        QVERIFY(AppFixture::makeApp(QStringLiteral("文档"), QStringLiteral("docs"),
                                    {{QStringLiteral("id"), QStringLiteral("identity")},
                                     {QStringLiteral("文件名称"), QStringLiteral("text:200")},
                                     {QStringLiteral("附件"), QStringLiteral("blob")},
                                     {QStringLiteral("附件kzm"), QStringLiteral("text:10")},
                                     {QStringLiteral("附件名称"), QStringLiteral("text:40")}}));
        // An empty record is needed, as the form is opened for display and the file is put into an
        // existing row.
        QVERIFY(AppFixture::addRow(QStringLiteral("docs"), {{QStringLiteral("文件名称"), QString()}}));
        const QString file = m_env->path(QStringLiteral("合同.txt"));
        {
            // The inner block closes the file at its end, so the bytes are on disk before the form
            // reads them.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("contract");
        }
        // The path is handed over only if the filter ends with the entry for any file. Otherwise
        // the empty string acts like a cancelled choice and the checks below fail.
        SetOpenFileHook([&](const QString &, const QString &filter) {
            // The last entry of the choice takes any file.
            return filter.endsWith(QStringLiteral("其他类型(*.*)|*.*")) ? file : QString();
        });
        auto form = openForm("docs", "display");
        FormDetails *d = details(*form);
        d->btnCardClick();
        DataGrid *g = d->gridView();
        DataSet *ds = form->dataSource()->dataSet();
        // The clicked cell decides where the next insert puts the file, so the click has to come
        // first.
        d->DBGridEh1CellClick(0, g->findColumn(QStringLiteral("文件名称")));
        d->InsertOLEFileClick();
        QCOMPARE(ds->fieldByName(QStringLiteral("文件名称"))->asString(), file);
        d->DBGridEh1CellClick(0, g->findColumn(QStringLiteral("附件")));
        d->InsertOLEFileClick();
        QVERIFY(ds->post());
        // 附件 is the column, 附件名称 its file name and 附件kzm its extension. For 合同.txt these hold the
        // full name and .txt.
        QCOMPARE(scalar(QStringLiteral("select 附件名称 from docs")).toString(),
                 QStringLiteral("合同.txt"));
        QCOMPARE(scalar(QStringLiteral("select 附件kzm from docs")).toString().toLower(),
                 QStringLiteral(".txt"));
        // Works on the column clicked last, which is still 附件.
        d->DeleteOLEFileClick();
        QVERIFY(ds->post());
        QVERIFY(scalar(QStringLiteral("select 附件 from docs")).toByteArray().isEmpty());
        // The hook refers to local variables of this test, and cleanup does not clear this one, so
        // it is emptied here.
        SetOpenFileHook({});
    }

    // Follows the detail panel from large to small and then checks that its position is remembered
    // when the form closes.
    void upDownAndClose()
    {
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        auto form = openForm("customers", "display");
        FormDetails *d = details(*form);
        QVERIFY(!d->detailToolBar()->isHidden());
        QCOMPARE(d->detailToolBar()->parentWidget(), d->entries().at(0).page);
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("Label_Record1"))->text(),
                 QStringLiteral("记录数:2"));
        d->upClick();
        QCoreApplication::processEvents();
        // The form is 700 high, so more than 500 means that the panel has taken over nearly all of
        // it.
        QVERIFY(d->detailPanel()->height() > 500);
        d->downClick();
        QCoreApplication::processEvents();
        QCOMPARE(d->detailPanel()->height(), 120);
        // Measured in the form's coordinates before closing, as this is the value that must turn
        // up in the settings.
        const int top = d->detailPanel()->mapTo(form.get(), QPoint(0, 0)).y();
        d->closewindowClick();
        QVERIFY(!form->isVisible());
        // The default of -1 cannot be a real position here, so an entry that was not written shows
        // up as a difference.
        QCOMPARE(ShopIni().readInteger(Title, QStringLiteral("LineTopWindow"), -1), top);
    }

    // A detail defined while the form is open must appear without opening the form again.
    void relationDialogThenNewPage()
    {
        auto form = openForm("customers", "display");
        FormDetails *d = details(*form);
        QCOMPARE(d->MasterDetailCount(), 0);
        // The dialog runs its own event loop inside trigger(), so the test has to act from a
        // script that waits for the window to appear.
        ModalScript script;
        // The definition is written straight to the table and the dialog is then rejected. The
        // page still has to come, so the form must read the definitions again however the dialog
        // was closed.
        script.on<TfrmRelation>("define a detail", [&](TfrmRelation *w) {
            addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                          QStringLiteral("khbh"), QStringLiteral("khbh"));
            w->reject();
        });
        // A design tool: it works in design mode only.
        form->findChild<QAction *>(QStringLiteral("Design1"))->trigger();
        form->findChild<QAction *>(QStringLiteral("ToolButton31"))->trigger();
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        QCOMPARE(d->MasterDetailCount(), 1);
        QVERIFY(!d->detailPanel()->isHidden());
        QCOMPARE(d->detailPages()->tabText(0), QStringLiteral("联系人"));
    }

    void queryModeOnAndOff()
    {
        // Replaces the query dialog. Like the real one it fills the result set, puts the number of
        // hits into QueryResult and returns true for an accepted query.
        DataFormHooks::ShowQueryDialog() = [](DataSet &, DataSet *, DataSet &result,
                                              const QStringList *, const QString &) {
            result.setSql(QStringLiteral("select * from customers where khbh = 'K1'"));
            result.open();
            QueryResult = result.recordCount();
            return true;
        };
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        auto form = openForm("customers", "display");
        FormDetails *d = details(*form);
        DataSet *contacts = d->entries().at(0).data;
        // The form's own records are left on K'2 with one contact, while the query finds K1 with
        // two. The contact count thus shows which record the page follows.
        QVERIFY(form->query()->Locate(QStringLiteral("khbh"), QStringLiteral("K'2")));
        QCOMPARE(contacts->recordCount(), 1);
        // The same button turns the mode on and, pressed again, off.
        d->ToolButton8Click();
        QVERIFY(d->queryMode());
        // In query mode the form's data source shows the result set, and the detail page follows
        // that set.
        QCOMPARE(form->dataSource()->dataSet()->objectName(), QStringLiteral("Query"));
        QCOMPARE(form->property("recordCountText").toString(), QStringLiteral("记录数:1"));
        QCOMPARE(contacts->recordCount(), 2);
        d->ToolButton8Click();
        QVERIFY(!d->queryMode());
        // Back on the form's own records, which kept their place on K'2 while the query was shown.
        QCOMPARE(form->dataSource()->dataSet(), form->query());
        QCOMPARE(form->property("recordCountText").toString(), QStringLiteral("记录数:2"));
        // The page follows the record shown again at once, not at the next move.
        QCOMPARE(form->query()->fieldByName(QStringLiteral("khbh"))->asString(),
                 QStringLiteral("K'2"));
        QVERIFY(contacts->active());
        QCOMPARE(contacts->recordCount(), 1);
        QCOMPARE(contacts->fieldByName(QStringLiteral("lxr"))->asString(), QStringLiteral("王五"));
    }

    // ---- export and printing ---------------------------------------------------------------

    void exportKinds_data()
    {
        // entry is the position chosen in the save dialog's list of file types. Names without an
        // extension get the one of their type, and b.htm shows that it is not added twice. asked
        // tells whether the user is asked before the file is opened.
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("asked");
        QTest::newRow("txt") << 0 << "a" << "a.txt" << true;
        QTest::newRow("htm") << 1 << "b.htm" << "b.htm" << true;
        QTest::newRow("rtf") << 2 << "c" << "c.rtf" << true;
        QTest::newRow("xlsx") << 3 << "d" << "d.xlsx" << false;
        QTest::newRow("csv") << 4 << "e" << "e.csv" << true;
        QTest::newRow("xml") << 6 << "g" << "g.xml" << true;
    }
    void exportKinds()
    {
        QFETCH(int, entry);
        QFETCH(QString, name);
        QFETCH(QString, written);
        QFETCH(bool, asked);
        // The contacts are there to prove that they stay out of the export.
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        auto form = openForm("customers", "display");
        const QString base = m_env->home();
        // Acts as the save dialog: it reports the chosen type through the pointer and returns the
        // path as typed.
        SetSaveEntryHook([&](const QString &, const QString &, int *chosen) {
            *chosen = entry;
            return base + name;
        });
        if (asked)
            m_env->msgs().expect(QStringLiteral("文件已生成!打开吗？"), Msg::No);
        // The detail page's "导出" writes the form's own records.
        FormSearch::of(*form)->N54Click(1);
        QVERIFY(m_env->msgs().pending().isEmpty());
        QFile file(base + written);
        QVERIFY2(file.exists(), qPrintable(written));
        // A workbook is opened straight away without a question. For the other types the answer
        // given above is no.
        if (entry == 3)
            QCOMPARE(m_env->openedDocuments(), QStringList({base + written}));
        // A workbook is a compressed package, so its bytes cannot be searched as text.
        if (entry != 3) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // Text exports are GBK; the others UTF-8 (RTF escapes its characters).
            const QString text = entry == 0 || entry == 4 ? Gbk::toUnicode(bytes)
                                                          : QString::fromUtf8(bytes);
            // RTF writes Chinese characters as escape codes, so the customer's name cannot be
            // found literally in that file.
            if (entry != 2)
                QVERIFY2(text.contains(QStringLiteral("东方")), qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("张三")));
        }
    }

    // Printing a card for which no orientation has been stored uses portrait and stores that
    // choice.
    void printCardWithoutStoredOrientation()
    {
        // The hook claims that a printer is installed, so the result does not depend on the
        // machine running the tests.
        setPrinterInstalledHook([] { return true; });
        auto form = openForm("customers", "display");
        QStringList texts;
        ModalScript script;
        script.on<TfrmPreviewControl>("look at the card", [&](TfrmPreviewControl *w) {
            w->RefreshPrinter();   // the window lays the pages out a moment after it shows
            const Report::PreparedReport &pages = w->component()->pages();
            for (int i = 0; i < pages.pageCount(); ++i)
                texts << pages.pageTexts(i);
            w->reject();
        });
        // Does not return until the preview window is closed, which the script above sees to.
        details(*form)->PrintDataForm();
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        const QString all = texts.join('|');
        // Which customer the form opens on is not the point; either name proves that the card's
        // data reached the page.
        QVERIFY2(all.contains(QStringLiteral("东方")) || all.contains(QStringLiteral("西方")),
                 qPrintable(all));
        QCOMPARE(ShopIni().readString(form->windowTitle(), QStringLiteral("Print"), QString()),
                 QStringLiteral("poPortrait"));
    }

    // Without a printer the card is previewed without a word, as the grid's print is; only the
    // preview's print button says that no printer is installed.
    void printWithoutPrinter()
    {
        // The hook hides any printer the machine really has.
        setPrinterInstalledHook([] { return false; });
        auto form = openForm("customers", "display");
        QStringList texts;
        ModalScript script;
        script.on<TfrmPreviewControl>("the card without a printer", [&](TfrmPreviewControl *w) {
            w->RefreshPrinter();
            const Report::PreparedReport &pages = w->component()->pages();
            for (int i = 0; i < pages.pageCount(); ++i)
                texts << pages.pageTexts(i);
            // Checked before the print button is pressed, which shows that getting as far as the
            // preview raised no message.
            QVERIFY(m_env->msgs().messages().isEmpty());
            m_env->msgs().expect(QStringLiteral("没有安装打印机"));
            w->action("btnPrint")->trigger();
            w->reject();
        });
        QAction *formPrint = form->findChild<QAction *>(QStringLiteral("N34"));   // 窗体打印
        QVERIFY(formPrint);
        formPrint->trigger();
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        // Proves that the preview really came up; without this a form that printed nothing would
        // pass the check for failures.
        QVERIFY(script.finished());
        QVERIFY(m_env->msgs().pending().isEmpty());
        // The complaint about the printer is the only message of the whole run.
        QCOMPARE(m_env->msgs().messages().size(), 1);
        const QString all = texts.join('|');
        QVERIFY2(all.contains(QStringLiteral("东方")) || all.contains(QStringLiteral("西方")),
                 qPrintable(all));
        QCOMPARE(ShopIni().readString(form->windowTitle(), QStringLiteral("Print"), QString()),
                 QStringLiteral("poPortrait"));
    }

    // ---- asset labels ----------------------------------------------------------------------

    void barcodeObjectRoundTrips()
    {
        // A barcode object has to survive being written as XML and read back with all its
        // properties, since templates are stored that way.
        Report::Template t;
        Report::Band band;
        Report::Object o;
        o.kind = Report::ObjectKind::Barcode;
        o.name = QStringLiteral("bh");
        o.width = 50;
        o.height = 12;
        // The bracketed text is an expression that is filled in only when a report is prepared, so
        // the round trip has to keep it exactly as written.
        o.text = QStringLiteral("[line.bh]");
        band.objects << o;
        band.height = 20;
        t.bands << band;
        Report::Template back;
        QString error;
        QVERIFY2(Report::fromXml(Report::toXml(t), back, &error), qPrintable(error));
        QCOMPARE(back, t);
        QVERIFY(!Report::code128Bars(QStringLiteral("ZC-0001")).isEmpty());
        // Empty text gives no bars at all, so a record without a number prints no barcode.
        QVERIFY(Report::code128Bars(QString()).isEmpty());
    }

    // For this title the form's print command makes a label from a template and not a picture of
    // the card.
    void assetLabel()
    {
        const int app = AppFixture::makeApp(
            QStringLiteral("资产登记"), QStringLiteral("固定资产"),
            {{QStringLiteral("编号"), QStringLiteral("text:20")},
             {QStringLiteral("名称"), QStringLiteral("text:20")},
             {QStringLiteral("二级分类"), QStringLiteral("text:20")},
             {QStringLiteral("型号"), QStringLiteral("text:20")},
             {QStringLiteral("生产厂家"), QStringLiteral("text:20")},
             {QStringLiteral("入帐日期"), QStringLiteral("text:20")},
             {QStringLiteral("部门"), QStringLiteral("text:20")},
             {QStringLiteral("使用情况"), QStringLiteral("text:20")},
             {QStringLiteral("存放地点"), QStringLiteral("text:20")},
             {QStringLiteral("保管员"), QStringLiteral("text:20")}});
        QVERIFY(app);
        AppFixture::addRow(QStringLiteral("固定资产"),
                           {{QStringLiteral("编号"), QStringLiteral("ZC-0001")},
                            {QStringLiteral("名称"), QStringLiteral("投影仪")},
                            {QStringLiteral("保管员"), QStringLiteral("刘红")}});
        const QString labelFile = AppPaths::path(QStringLiteral("模板\\tiaoma.frm"));
        auto form = openForm("固定资产", "display");

        // Without the label template.
        QFile::remove(labelFile);
        // A missing template is reported by its file name, and nothing is printed.
        m_env->msgs().expect(QStringLiteral("报表文件tiaoma.frm未发现错误!"));
        details(*form)->PrintDataForm();
        QVERIFY(m_env->msgs().pending().isEmpty());

        QDir().mkpath(QFileInfo(labelFile).path());
        // The real template is taken from the source tree, so TIQ_SOURCE_DIR has to point there.
        // QFile::copy does not overwrite, which is no trouble here as the old file was removed
        // above.
        QVERIFY(QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/模板/tiaoma.frm"), labelFile));
        Report::PreparedReport shown;
        // With a sink set, the finished report is handed to the test and no preview window opens,
        // so no ModalScript is needed.
        Report::setPreviewSink([&](const Report::PreparedReport &r) { shown = r; });
        details(*form)->PrintDataForm();
        QCOMPARE(shown.title, QStringLiteral("标签预览"));
        QVERIFY(shown.wholeTitle);
        QCOMPARE(shown.pageCount(), 1);
        QString code;
        // Looks for the barcode by kind and not by position, so the layout of the template may
        // change without breaking the test.
        for (const Report::PlacedItem &item : shown.pages.at(0).items)
            if (item.style.kind == Report::ObjectKind::Barcode)
                code = item.style.text;
        // The template's expression has been replaced by the asset's 编号.
        QCOMPARE(code, QStringLiteral("ZC-0001"));
        const QString texts = shown.pageTexts(0).join('|');
        QVERIFY2(texts.contains(QStringLiteral("投影仪")), qPrintable(texts));
        QVERIFY2(texts.contains(QStringLiteral("刘红")), qPrintable(texts));
        QString error;
        const QString pdf = m_env->path(QStringLiteral("label.pdf"));
        QVERIFY2(shown.writePdf(pdf, &error), qPrintable(error));
        QVERIFY(QFileInfo(pdf).size() > 0);
        QVERIFY(shown.pageImage(0, 150).save(screenshotPath(QStringLiteral("formdetails_label.png"))));

        // The grid window's "条码" prints the same label for its current record.
        shown = {};
        // Opening the window also sets the global frmDBGrid, through which the test reaches it.
        OpenTableWindow(QStringLiteral("固定资产"), QStringLiteral("资产登记"), QString());
        GridWindowApi *grid = frmDBGrid;
        QVERIFY(grid);
        grid->item(QStringLiteral("btnTM"))->trigger();
        // The report was emptied just before, so this title can only come from the label printed
        // by the grid window.
        QCOMPARE(shown.title, QStringLiteral("标签预览"));
        QVERIFY(shown.pageTexts(0).join('|').contains(QStringLiteral("投影仪")));
        grid->window()->close();
    }

    // ---- template output -------------------------------------------------------------------

    void wordTemplateGrid1()
    {
        // Fills a Word template from the current customer, with the rows of the first detail page
        // going into a table.
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        QDir().mkpath(m_env->path(QStringLiteral("report")));
        TemplateFixtures::makeDocx(m_env->path(QStringLiteral("report/合同.docx")));
        // The menu entry of the form comes from this row, which ties the template to both the
        // table and the application's title.
        QVERIFY(exec(QStringLiteral("insert into usys_dotab (TableName, AppName, DotName) "
                                    "values ('customers', ?, 'report\\合同.docx')"),
                     {Title}));
        // Tableid 1 is the template row just added, the first one in a fresh database. @GRID1
        // stands for the first detail page, whose rows go to the bookmark 明细.
        QVERIFY(exec(QStringLiteral("insert into usys_dotab1 (Tableid, Field, BookMark) "
                                    "values (1, '@GRID1', '明细')")));
        auto form = openForm("customers", "display");
        // K1 is chosen for its two contacts, and the pending events let the detail page follow
        // before its rows are written out.
        QVERIFY(form->dataSource()->dataSet()->Locate(QStringLiteral("khbh"), QStringLiteral("K1")));
        QCoreApplication::processEvents();
        QMenu *doc = form->findChild<QMenu *>(QStringLiteral("mnuDataToDoc"));
        QVERIFY(doc && !doc->actions().isEmpty());
        ModalScript script;
        // Accepts the print dialog as it stands, which outputs the current record.
        script.on<TfrmPrint>("this record", [](TfrmPrint *w) { w->accept(); });
        doc->actions().at(0)->trigger();
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        // The finished document is opened once, and the environment records its path without
        // starting a program.
        QCOMPARE(m_env->openedDocuments().size(), 1);
        QString cells;
        for (const QStringList &row : TemplateFixtures::docxTables(m_env->openedDocuments().at(0)))
            cells += row.join('|') + '\n';
        QVERIFY2(cells.contains(QStringLiteral("张三")) && cells.contains(QStringLiteral("李四")),
                 qPrintable(cells));
        // 王五 belongs to the other customer, so its absence shows that the rows were limited to the
        // current record.
        QVERIFY2(!cells.contains(QStringLiteral("王五")), qPrintable(cells));
    }

    // ---- the real window ----------------------------------------------------------------

    // From the grid window's "修改": a detail row through the navigator, the table view, an
    // export and the card printed.
    void fromTheGridWindow()
    {
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        setPrinterInstalledHook([] { return true; });
        OpenTableWindow(QStringLiteral("customers"), Title, QString());
        GridWindowApi *grid = frmDBGrid;
        QVERIFY(grid);
        DataSet *set = grid->currentDataSet();
        QVERIFY(set->Locate(QStringLiteral("khbh"), QStringLiteral("K1")));
        const QString exported = m_env->home() + QStringLiteral("records.csv");
        // Chooses entry 4, the CSV type, and returns a path that already has its extension.
        SetSaveEntryHook([&](const QString &, const QString &, int *entry) {
            *entry = 4;
            return exported;
        });
        m_env->msgs().expect(QStringLiteral("文件已生成!打开吗？"), Msg::No);
        bool tableView = false;
        int printedPages = 0;
        // The data form opened by btnModi keeps its trigger() from returning until it is closed.
        // The timer therefore runs inside that form's event loop and does all the work there.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The form is not handed to the test, so it is searched for among the top-level
            // windows on each tick until it is visible.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *f = qobject_cast<TfrmMdiChildNew *>(w);
                if (!f || !f->isVisible())
                    continue;
                // Stopped before anything else: the preview further down runs a nested event loop,
                // in which the timer would otherwise fire again and start the whole sequence anew.
                poll.stop();
                FormDetails *d = FormDetails::of(*f);
                DataNavigator *nav = d->detailNavigator();
                nav->click(DataNavigator::Insert);
                d->entries().at(0).data->fieldByName(QStringLiteral("lxr"))
                    ->setAsString(QStringLiteral("赵六"));
                nav->click(DataNavigator::Post);
                f->findChild<QAction *>(QStringLiteral("btnCard"))->trigger();
                // Kept in a variable and verified after the form has closed, since a failing check
                // in here would leave only the lambda and the form would stay open.
                tableView = !d->cardShown() && d->gridView()->isVisible();
                f->findChild<QAction *>(QStringLiteral("MenuItem2"))->trigger();
                // Pressed a second time to return to the card before it is printed.
                f->findChild<QAction *>(QStringLiteral("btnCard"))->trigger();
                ModalScript script;
                script.on<TfrmPreviewControl>("the card's pages", [&](TfrmPreviewControl *p) {
                    p->RefreshPrinter();
                    printedPages = p->component()->pages().pageCount();
                    p->reject();
                });
                f->findChild<QAction *>(QStringLiteral("N34"))->trigger();
                // Any edit still open in the grid window's data set is dropped, so the form closes
                // without unsaved changes.
                if (f->OpenerDataSet() && f->OpenerDataSet()->isEditing())
                    f->OpenerDataSet()->cancel();
                f->findChild<QAction *>(QStringLiteral("btnClose"))->trigger();
            }
        });
        poll.start();
        // Blocks until the timer's handler has closed the form; everything after it looks at the
        // results.
        grid->item(QStringLiteral("btnModi"))->trigger();
        // A stopped timer proves that a visible form was found and worked through.
        QVERIFY(!poll.isActive());
        // The link value was not typed by the test, so K1 shows that the new contact belonged to
        // the record chosen in the grid window.
        QCOMPARE(scalar(QStringLiteral("select khbh from contacts where lxr = '赵六'")).toString(),
                 QStringLiteral("K1"));
        QVERIFY(tableView);
        QVERIFY(QFileInfo::exists(exported));
        QVERIFY(printedPages >= 1);
        QVERIFY(m_env->msgs().pending().isEmpty());
        grid->window()->close();
    }

    // ---- screenshots -----------------------------------------------------------------------

    void screenshots()
    {
        // Only the saving of the pictures is checked. What they show is meant to be looked at: the
        // pages with two details first, then the table view with sum and average footers.
        QVERIFY(addDefinition(m_app, 1, QStringLiteral("contacts"), QStringLiteral("联系人"),
                              QStringLiteral("khbh"), QStringLiteral("khbh")));
        QVERIFY(addDefinition(m_app, 2, QStringLiteral("payments"), QStringLiteral("付款"),
                              QStringLiteral("khbh"), QStringLiteral("kh")));
        QVERIFY(AppFixture::addDict(Title, QStringLiteral("je"), {{QStringLiteral("fvtsum"), 1},
                                                                 {QStringLiteral("fvtavg"), 1}}));
        auto form = openForm("customers", "display");
        FormDetails *d = details(*form);
        QVERIFY(form->grab().save(screenshotPath(QStringLiteral("formdetails_pages.png"))));
        d->btnCardClick();
        // Sets up the columns and footers from the dictionary before the table view is captured.
        d->SetupDetailGrids(Title, d->gridView());
        QCoreApplication::processEvents();
        QVERIFY(form->grab().save(screenshotPath(QStringLiteral("formdetails_tableview.png"))));
    }
};

// Provides main() with the QApplication that the widgets need, and runs the slots of the class as
// tests.
QTEST_MAIN(TstFormDetails)
#include "tst_formdetails.moc"
