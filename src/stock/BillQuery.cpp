/*
 * Runs a bill search window with two linked grids: the upper one lists bills, the lower one shows
 * the goods lines of the current bill. The query button, Enter in the text box and the quick
 * periods all end in runList, which opens ADOQuery1 with the text and parameters from
 * listStatement. Moving through the list fires AfterScroll, and loadLines then reopens ADOQuery2
 * for the new bill number. The small readers at the end give typed access to the current list row.
 */
#include "stock/BillQuery.h"

#include "core/OutputGate.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/TiqApplication.h"
#include "platform/ui/ChineseDates.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "stock/QuickPeriodGroup.h"
#include "stock/stats_p.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A statistics grid with one footer row for the sums.
DataGrid *makeGrid(QObject *owner, DataSet **set)
{
    DataGrid *grid = MakeStatsGrid(owner, set);
    grid->setFooterRowCount(1);
    return grid;
}

// Fields without a column in the grid are skipped, so one list of names serves windows with
// different columns.
void sumFooters(DataGrid *grid, const QStringList &fields)
{
    for (const QString &f : fields)
        if (const int c = grid->findColumn(f); c >= 0)
            grid->setFooter(c, 0, FooterCell::Sum);
}

} // namespace

BillQueryWindow::BillQueryWindow(const QString &caption, const QString &textLabel,
                                 const QStringList &kinds, ColumnList listColumns,
                                 ColumnList lineColumns, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(caption);

    // The helper builds the tool and filter rows; the members below merely point at its widgets so
    // that they can be wired up here.
    const BillListRows rows = MakeBillListRows(textLabel);
    auto *tools = rows.tools;
    auto *filter = rows.filter;
    btndjmx = rows.view;
    btnExport = rows.exportButton;
    btnExit = rows.exit;
    DateTimePicker1 = rows.from;
    DateTimePicker2 = rows.to;
    dhorghs = rows.text;
    btnQuery = rows.query;

    auto *choices = new QHBoxLayout;
    RadioGroup1 = new QuickPeriodGroup;
    RadioGroup2 = new QGroupBox;
    m_kinds = new QButtonGroup(this);
    auto *kindRow = new QHBoxLayout(RadioGroup2);
    // Button ids count up from 0 in the order of kinds, which makes the checked id an index into
    // that list.
    int id = 0;
    for (const QString &k : kinds) {
        auto *b = new QRadioButton(k);
        m_kinds->addButton(b, id++);
        kindRow->addWidget(b);
    }
    // Needs at least one kind, since button(0) is null for an empty list.
    m_kinds->button(0)->setChecked(true);
    choices->addWidget(RadioGroup1, 1);
    choices->addWidget(RadioGroup2);

    DBGridEh1 = makeGrid(this, &ADOQuery1);
    AddShopGridColumns(*DBGridEh1, listColumns);
    sumFooters(DBGridEh1, {QStringLiteral("yfje"), QStringLiteral("sfje"), QStringLiteral("qkje"),
                           QStringLiteral("yhje")});
    // Ten columns share the window's width: each as wide as its title and values (a till
    // bill's date with its time included), so that the amounts, type and handler stay in view.
    FitShopGridColumnsToContents(*DBGridEh1);
    // The hook applies the money formats at each open, so they hold for every new query and not
    // just the first.
    ADOQuery1->AfterOpen = [](DataSet &ds) {
        for (const char *f : {"yfje", "sfje", "yhje", "qkje"})
            SetMoneyFormat(&ds, QString::fromLatin1(f));
    };
    LinesBar = new QLabel(QStringLiteral("单据详细信息(&4)："));
    DBGridEh2 = makeGrid(this, &ADOQuery2);
    LinesBar->setBuddy(DBGridEh2);
    AddShopGridColumns(*DBGridEh2, lineColumns);
    DBGridEh2->setFooter(0, 0, FooterCell::Static, QStringLiteral("总库存"));
    sumFooters(DBGridEh2, {QStringLiteral("sl"), QStringLiteral("zje1")});
    // Unit price and line amount get their format the same way whenever another bill's lines are
    // opened.
    ADOQuery2->AfterOpen = [](DataSet &ds) {
        SetMoneyFormat(&ds, QStringLiteral("dj1"));
        SetMoneyFormat(&ds, QStringLiteral("zje1"));
    };

    auto *v = new QVBoxLayout(this);
    v->addLayout(tools);
    v->addLayout(filter);
    v->addLayout(choices);
    v->addWidget(DBGridEh1, 3);
    v->addWidget(LinesBar);
    v->addWidget(DBGridEh2, 2);

    // Both dates are set before the period group is bound to the pickers, so the window starts
    // with today as its range.
    const QDate today = Clock::today();
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);

    connect(btnQuery, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    connect(dhorghs, &QLineEdit::returnPressed, this, [this] { btnQueryClick(); });
    connect(btndjmx, &QToolButton::clicked, this, [this] { btndjmxClick(); });
    connect(DBGridEh1, &DataGrid::cellDoubleClicked, this, [this] { btndjmxClick(); });
    connect(btnExport, &QToolButton::clicked, this, [this] { btnExportClick(); });
    connect(btnExit, &QToolButton::clicked, this, &QDialog::reject);
    RadioGroup1->bindPickers(DateTimePicker1, DateTimePicker2, [this] { btnQueryClick(); });
    // Keeps the lower grid on the bill selected above, whether the move comes from mouse, keyboard
    // or code.
    ADOQuery1->AfterScroll = [this](DataSet &) { loadLines(); };
    // Returning true marks a key as handled. Combinations with Ctrl or Alt are passed on, so Alt+4
    // can still reach the lines grid through its label. The keys click the buttons instead of
    // calling the code, so they follow the same path as the mouse.
    KeyPreview::install(this, [this](QKeyEvent *e) {
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        switch (e->key()) {
        case Qt::Key_F6:
        case Qt::Key_Escape:
            btnExit->click();
            return true;
        case Qt::Key_F2:
            btnQuery->click();
            return true;
        default:
            return false;
        }
    });
}

// One button is checked from the start and the group is exclusive, so this stays a valid index.
int BillQueryWindow::kindIndex() const
{
    return m_kinds->checkedId();
}

// Passes true so that listStatement can tell the opening list from one the user asks for.
void BillQueryWindow::openList()
{
    runList(true);
}

void BillQueryWindow::btnQueryClick()
{
    runList(false);
}

// On a database error the list is closed, so rows of an earlier search do not remain under the new
// filter. Footers and lines are refreshed in either case.
void BillQueryWindow::runList(bool opening)
{
    QVariantMap params;
    const QString sql = listStatement(opening, &params);
    try {
        OpenDataSet(ADOQuery1, sql, params);
    } catch (const std::exception &e) {
        ADOQuery1->close();
        TiqApplication::reportError(Db::ErrorText(e));
    }
    DBGridEh1->refreshFooters();
    // Called explicitly because an empty or failed list has no current bill to scroll to, and the
    // lower grid must then be cleared.
    loadLines();
}

// Closing first means that a list without rows leaves the lower grid empty instead of showing the
// previous bill's goods.
void BillQueryWindow::loadLines()
{
    ADOQuery2->close();
    if (ADOQuery1->active() && !ADOQuery1->isEmpty()) {
        const QString billNo = ADOQuery1->fieldByName(QStringLiteral("id"))->asString();
        try {
            // The number goes in twice: linesStatement can choose its SQL by it, and the statement
            // itself receives it as the parameter dh.
            OpenDataSet(ADOQuery2, linesStatement(billNo), {{QStringLiteral("dh"), billNo}});
        } catch (const std::exception &e) {
            ADOQuery2->close();
            TiqApplication::reportError(Db::ErrorText(e));
        }
    }
    DBGridEh2->refreshFooters();
}

// Reprinting works on the current row, so it is skipped while the list is closed or empty.
void BillQueryWindow::btndjmxClick()
{
    if (!ADOQuery1->active() || ADOQuery1->isEmpty())
        return;
    reprint();
}

// Only the bill list is exported, not the lines below it. The notice appears when the export
// reports success, and its text is cleared afterwards so that it does not linger for a later one.
void BillQueryWindow::btnExportClick()
{
    if (GridExportToExcel(*DBGridEh1, OutputGate::exportOutsideApplications(),
                          this, exportChooser)) {
        PromptText = QStringLiteral("数据导出完成!");
        ShowPromptNotice();
    }
    PromptText.clear();
}

QString BillQueryWindow::text(const char *field) const
{
    return ADOQuery1->fieldByName(QString::fromLatin1(field))->asString();
}

// Reads the raw value, not the displayed text, so the money format of the grid does not affect it.
Currency BillQueryWindow::money(const char *field) const
{
    return Currency::fromVariant(ADOQuery1->fieldByName(QString::fromLatin1(field))->value());
}

// For stored text in the form "yyyy-MM-dd hh:mm:ss" the first ten characters are the date. If
// neither way works, the result is an invalid QDate.
QDate BillQueryWindow::date(const char *field) const
{
    const Field *f = ADOQuery1->fieldByName(QString::fromLatin1(field));
    const QDate d = f->asDate();
    // A till bill's date carries its time as stored text.
    return d.isValid() ? d : QDate::fromString(f->asString().left(10), QStringLiteral("yyyy-MM-dd"));
}
