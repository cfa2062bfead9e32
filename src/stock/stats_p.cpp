/*
 * Supplies the shared working parts of statistics windows: a read-only grid, the opening of its
 * query, footers added up in one pass, row counts for a progress window, and columns that divide
 * the grid's width among themselves. A caller makes the grid, opens a query into its set, fills
 * the footers and then shares the width again, because footer texts count in the measuring. The
 * sharing is kept up by a helper object that lives as a child of the grid and is found by its
 * object name. It also remembers how many pixels were lacking, which the widening of the window
 * reads, so widening has an effect only after a sharing.
 */
#include "stock/stats_p.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/text/Currency.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ChineseDates.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/TiqApplication.h"
#include "platform/ui/WorkProgress.h"
#include "shop/BillWidgets.h"
#include "shop/ShopGrid.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QEvent>
#include <QFontMetrics>
#include <QTableView>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

// The set and the data source are handed `owner`, but the grid is made without a parent, so the
// caller must place it in a layout or parent it. `*set` is overwritten and must not be null.
DataGrid *MakeStatsGrid(QObject *owner, DataSet **set, bool striped)
{
    *set = new DataSet(Db::shared(), owner);
    (*set)->setReadOnly(true);
    auto *grid = new DataGrid;
    grid->setDataSource(new DataSource(*set, owner));
    SetupShopGrid(*grid, true, striped);
    return grid;
}

bool OpenStatsQuery(DataSet *set, const QString &sql, const QVariantMap &params)
{
    try {
        OpenDataSet(set, sql, params);
        return true;
    } catch (const std::exception &e) {
        // Closed before the message appears, so the set is already inactive while the error is
        // shown; FillFootersFromRows then writes blank footers instead of figures from an earlier
        // query.
        set->close();
        TiqApplication::reportError(Db::ErrorText(e));
        return false;
    }
}

namespace {

// Keeps one grid's column widths in step with its rows and its width. ShareGridWidth makes at most
// one per grid, and as the grid's child it is deleted with it, so the reference it holds does not
// outlive the grid.
class WidthSharer : public QObject
{
public:
    WidthSharer(DataGrid &grid, const QStringList &textFields)
        : QObject(&grid), m_grid(grid), m_textFields(textFields)
    {
        setObjectName(QStringLiteral("WidthSharer"));
        // Only a full model reset starts a sharing here; footer texts set later do not, hence the
        // further call to ShareGridWidth after filling them.
        connect(grid.model(), &QAbstractItemModel::modelReset, this, [this] { share(); });
        // The viewport is watched rather than the grid, since its width is the room left for
        // columns once a vertical scroll bar is taken off.
        grid.view()->viewport()->installEventFilter(this);
    }

    void share();
    void setTextFields(const QStringList &fields) { m_textFields = fields; }
    int shortfall() const { return m_shortfall; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            share();
        // False lets the viewport handle its own resize as usual; the filter only listens.
        return false;
    }

private:
    DataGrid &m_grid;
    QStringList m_textFields;
    // In pixels, written by share(); 0 until the first sharing has run.
    int m_shortfall = 0;
    // Setting column widths can show or hide a scroll bar and so resize the viewport, which would
    // enter share() again from within itself.
    bool m_sharing = false;
};

// Takes up to `excess` pixels from the widths, each giving in proportion to what it holds above
// its floor; answers what is still to take.
int giveWay(QList<int> &widths, const QList<int> &floors, int excess)
{
    // The slack is what all widths together hold above their floors; a width already below its
    // floor counts as 0 and does not reduce the others' slack.
    int slack = 0;
    for (int i = 0; i < widths.size(); ++i)
        slack += std::max(0, widths.at(i) - floors.at(i));
    if (excess <= 0 || slack <= 0)
        return excess;
    const int cut = std::min(excess, slack);
    int taken = 0;
    for (int i = 0; i < widths.size(); ++i) {
        // With widths 100, 60, 50 over floors 70, 50, 50 and an excess of 20, the slack is 40 and
        // the columns give 15, 5 and 0. The product is taken in 64 bits so that it cannot overflow
        // before the division.
        const int give = int(qint64(cut) * std::max(0, widths.at(i) - floors.at(i)) / slack);
        widths[i] -= give;
        taken += give;
    }
    // Whole pixels: what the shares rounded away comes a pixel at a time.
    for (int i = 0; taken < cut && i < widths.size(); ++i) {
        // One pass is enough: rounding costs a column less than one pixel, and a column that lost
        // a fraction still stands above its floor. Three columns with a slack of 10 each and a cut
        // of 10 give 3 each, and the first gives the tenth pixel.
        if (widths.at(i) > floors.at(i)) {
            --widths[i];
            ++taken;
        }
    }
    return excess - taken;
}

// Measures each visible column, then either spreads the spare room or takes the excess away in two
// rounds: first down to `whole`, then down to `least`.
void WidthSharer::share()
{
    // Before the viewport has a width there is nothing to share; the old widths and the old
    // shortfall then stay.
    const int room = m_grid.view()->viewport()->width();
    if (m_sharing || room <= 0)
        return;
    m_sharing = true;
    // Rows measured: about a screen's worth. Cells draw their text 3 pixels in from each side
    // and a grid line, titles 3 pixels in and a sorted title its marker beside (a pixel more
    // each, for fractional advances).
    constexpr int MeasuredRows = 40;
    constexpr int WidestColumn = 360;
    const QFontMetrics cells(m_grid.contentFont());
    const QFontMetrics titles(m_grid.titleFont());
    const int rows = std::min(m_grid.model()->rowCount(), MeasuredRows);
    QList<int> shown, natural, whole, least, title;
    for (int c = 0; c < m_grid.columnCount(); ++c) {
        if (!m_grid.column(c).visible)
            continue;
        // Only the last title level is measured, the one directly above the column.
        const int t = titles.horizontalAdvance(m_grid.titleLevels(c).constLast()) + 8
            + (m_grid.column(c).marker == SortMarker::None ? 0 : 12);
        int text = 0;
        for (int r = 0; r < rows; ++r)
            text = std::max(text, cells.horizontalAdvance(m_grid.cellText(r, c)) + 9);
        // A sum outgrows the values it adds up.
        for (int r = 0; r < m_grid.footerRowCount(); ++r)
            text = std::max(text, cells.horizontalAdvance(m_grid.footerText(c, r)) + 9);
        // Only names and free text still tell their row apart when cut; amounts, quantities,
        // bill numbers, codes and dates read only whole.
        const bool cuttable = m_textFields.contains(m_grid.column(c).fieldName,
                                                    Qt::CaseInsensitive);
        shown << c;
        title << t;
        // For a title of 50 and values of 80, `whole` is 80 and `natural` 82; `least` is 80 for an
        // amount but 50 for a name, which may be cut down to its title.
        whole << std::min(std::max(t, text), WidestColumn);
        natural << std::min(std::max(t, text + 2), WidestColumn);
        least << (cuttable ? t : whole.constLast());
    }
    QList<int> widths = natural;
    int total = 0;
    for (int w : natural)
        total += w;
    int floor = 0;
    for (int w : least)
        floor += w;
    // Even with every name cut to its title, columns needing 900 pixels in a room of 820 lack 80.
    m_shortfall = std::max(0, floor - room);
    if (total > 0 && total <= room) {
        // Natural widths of 100 and 200 in a room of 450 leave 150 to spare, shared as 50 and 100.
        // The pixels lost in rounding down go to the widest column, so the sum meets the room
        // exactly.
        for (int i = 0; i < widths.size(); ++i)
            widths[i] += int(qint64(room - total) * natural.at(i) / total);
        int sum = 0;
        for (int w : widths)
            sum += w;
        *std::max_element(widths.begin(), widths.end()) += room - sum;
    } else if (total > room) {
        // First the margins, then the names down to their titles; what still does not fit
        // scrolls sideways, nothing whole-only is cut.
        giveWay(widths, least, giveWay(widths, whole, total - room));
    }
    // `shown` maps back to grid columns, since hidden ones were skipped. The width goes both into
    // the grid's column record and into the view.
    for (int i = 0; i < shown.size(); ++i) {
        m_grid.column(shown.at(i)).width = widths.at(i);
        m_grid.view()->setColumnWidth(shown.at(i), widths.at(i));
    }
    m_sharing = false;
}

} // namespace

void ShareGridWidth(DataGrid &grid, const QStringList &textFields)
{
    if (auto *sharer = grid.findChild<QObject *>(QStringLiteral("WidthSharer"),
                                                 Qt::FindDirectChildrenOnly)) {
        static_cast<WidthSharer *>(sharer)->setTextFields(textFields);
        static_cast<WidthSharer *>(sharer)->share();
    } else {
        // Making the sharer does not share yet: the first sharing comes with the next model reset,
        // resize or call.
        new WidthSharer(grid, textFields);
    }
}

int GridWidthShortfall(DataGrid &grid)
{
    auto *sharer = grid.findChild<QObject *>(QStringLiteral("WidthSharer"),
                                             Qt::FindDirectChildrenOnly);
    // Also 0 for a grid that was never given to ShareGridWidth.
    return sharer ? static_cast<WidthSharer *>(sharer)->shortfall() : 0;
}

void WidenForGrid(QWidget *window, DataGrid &grid)
{
    const int more = GridWidthShortfall(grid);
    if (more <= 0 || !window->isVisible()
        || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect before = window->geometry();
    // The window grows on both sides: for 81 missing pixels the left edge moves out by 40 and the
    // right by 41.
    window->setGeometry(before.adjusted(-more / 2, 0, more - more / 2, 0));
    FitOnScreen(window);
    // A screen too small for the window as it was: the window stays, the grid scrolls.
    if (window->width() < before.width())
        window->setGeometry(before);
}

void CloseOnEscape(QWidget *window)
{
    KeyPreview::install(window, [window](QKeyEvent *e) {
        // Esc together with a modifier key is left to the window's other handlers.
        if (e->key() != Qt::Key_Escape || e->modifiers() != Qt::NoModifier)
            return false;
        window->close();
        return true;
    });
}

QToolButton *AddToolButton(const QString &text, QHBoxLayout *row)
{
    auto *b = new QToolButton;
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    row->addWidget(b);
    return b;
}

// The two rows come back without a parent. The caller must add both to a widget's layout, which
// then takes over the layouts and the widgets in them.
BillListRows MakeBillListRows(const QString &textLabel)
{
    BillListRows r;
    r.tools = new QHBoxLayout;
    r.view = AddToolButton(QStringLiteral("查看单据"), r.tools);
    r.exportButton = AddToolButton(QStringLiteral(" 导出 "), r.tools);
    r.exit = AddToolButton(QStringLiteral("  关闭  "), r.tools);
    r.exit->setToolTip(QStringLiteral("关闭窗口"));
    r.tools->addStretch();

    r.filter = new QHBoxLayout;
    r.from = new QDateEdit;
    r.to = new QDateEdit;
    for (QDateEdit *d : {r.from, r.to}) {
        SetChineseDateFormat(d, QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    r.text = new QLineEdit;
    r.query = new QPushButton(QStringLiteral("查询(F2)"));
    // In a dialog a push button is an auto default, so Enter in the text box would otherwise press
    // it.
    r.query->setAutoDefault(false);
    auto *l1 = new QLabel(QStringLiteral("日期(&1)："));
    l1->setBuddy(r.from);
    auto *l2 = new QLabel(QStringLiteral("至(&2)"));
    l2->setBuddy(r.to);
    auto *l3 = new QLabel(textLabel);
    l3->setBuddy(r.text);
    r.filter->addWidget(l1);
    r.filter->addWidget(r.from);
    r.filter->addWidget(l2);
    r.filter->addWidget(r.to);
    r.filter->addWidget(l3);
    r.filter->addWidget(r.text, 1);
    r.filter->addWidget(r.query);
    return r;
}

void FillFootersFromRows(DataGrid &grid, DataSet &set, const QStringList &sums,
                         const QStringList &averages, WorkProgress *progress)
{
    // All rows must be fetched first, or the count and the sums below would cover only those read
    // so far.
    if (set.active())
        set.fetchAll();
    struct Footer {
        int column = -1;
        bool average = false;
        const Field *field = nullptr;
        Currency total;
        qint64 count = 0;
    };
    QList<Footer> footers;
    auto add = [&](const QString &name, bool average) {
        Footer f;
        f.column = grid.findColumn(name);
        if (f.column < 0)
            return;
        f.average = average;
        // With the set closed the field stays null, and the footer is still written, as an empty
        // text that clears the previous figure.
        f.field = set.active() ? set.findField(name) : nullptr;
        footers << f;
    };
    for (const QString &s : sums)
        add(s, false);
    for (const QString &a : averages)
        add(a, true);
    // One pass over the rows for every footer, so that the progress follows the rows.
    const int rows = set.active() ? set.recordCount() : 0;
    if (progress)
        progress->setTotal(rows);
    for (int r = 0; r < rows; ++r) {
        if (progress)
            progress->step(r);
        for (Footer &f : footers) {
            if (!f.field)
                continue;
            const QVariant v = set.cellValue(r, f.field->index());
            // Empty values enter neither the sum nor the count: 10, empty and 20 average 15, not
            // 10.
            if (v.isNull())
                continue;
            f.total += Currency::fromVariant(v);
            ++f.count;
        }
    }
    for (const Footer &f : footers) {
        QString text;
        if (f.field) {
            // An average without a single value shows as zero, which also avoids dividing by 0.
            const Currency shown =
                f.average ? (f.count ? f.total / f.count : Currency()) : f.total;
            text = f.field->DisplayFormat().isEmpty() ? shown.toString()
                                                      : shown.format(f.field->DisplayFormat());
        }
        grid.setFooter(f.column, 0, FooterCell::Static, text);
    }
}

qint64 StatsPeriodRows(std::initializer_list<DatedTable> tables, const QDate &from,
                       const QDate &to)
{
    qint64 rows = 0;
    // The end runs to the last second of the day, so rows of the `to` date that carry a time are
    // counted too.
    const Db::Binds period{{QStringLiteral(":f"), Db::day(from)},
                           {QStringLiteral(":t"), QString(Db::day(to) + QStringLiteral(" 23:59:59"))}};
    for (const DatedTable &t : tables) {
        // Each table has its own try, so one that fails adds 0 and the others still count. Table
        // and column names go into the SQL text itself and must be constants of the program; only
        // the dates are bound.
        try {
            rows += Db::scalar(Db::shared(),
                               QStringLiteral("select count(*) from %1 where %2>=:f and %2<=:t")
                                   .arg(QLatin1String(t.table), QLatin1String(t.dateColumn)),
                               period)
                        .toLongLong();
        } catch (const std::exception &) {
            // Not counted: the statement itself reports what is wrong.
        }
    }
    return rows;
}

QString StatsProgressLabel()
{
    return QStringLiteral("正在统计数据");
}
