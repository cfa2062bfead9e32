#pragma once

#include "platform/db/DataSet.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class DataSource;
class ProfileFile;
class QAbstractItemModel;
class QPainter;
class QTableView;
class GridModel;
class GridHeader;
class GridFooter;
class GridDelegate;
class QLineEdit;
class QMimeData;

// Grid colours (Windows values $BBGGRR as the windows give them).
namespace GridColors {
inline const QColor Fixed = QColor(0xE0, 0xEE, 0xE0);      // $E0EEE0 titles, footers, status
inline const QColor Stripe = QColor(0xF6, 0xF6, 0xF6);     // $F6F6F6 even record numbers
inline const QColor ReadOnly = QColor(0xFF, 0xFB, 0xF0);   // $F0FBFF cream
} // namespace GridColors

enum class SortMarker { None, Up, Down };

struct FooterCell {
    enum Type { None, Sum, Average, Count, Static };
    Type type = None;
    QString text;   // the static text, or the text code set
    bool textSet = false;
};

struct GridColumn {
    QString fieldName;
    QString title;                 // "a|b": two levels, "a" spanning its neighbours with "a"
    int width = 80;
    bool visible = true;
    Qt::Alignment alignment;       // none set: the field's
    bool titleCentered = false;
    bool titleButton = true;       // a click sorts (the window decides)
    bool readOnly = false;
    QColor color;                  // background; read-only columns are cream
    QColor fontColor;
    QStringList pickList;
    int dropDownRows = 7;
    int dropDownWidth = 0;
    SortMarker marker = SortMarker::None;
    QList<FooterCell> footers;     // one per footer row
};

// The data grid: titles of one or two levels with sort markers, footer rows with sums over
// all rows, stripes, a record indicator, frozen leading columns, several selection kinds,
// editing, and a layout kept in a settings file.
class DataGrid : public QWidget
{
    Q_OBJECT
public:
    enum class SelectionKind { Row, MultiRow, Block };
    enum class GridLines { Both, Rows, Columns, None };

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    DataSet *dataSet() const;
    // Hands the text of a cell being typed to its record and closes the editor. Every post of
    // the grid's set does this first, whoever posts (a button takes no focus from the cell).
    void commitEditor();

    // Columns
    int columnCount() const { return int(m_columns.size()); }
    GridColumn &column(int i) { return m_columns[i]; }
    const GridColumn &column(int i) const { return m_columns.at(i); }
    int findColumn(const QString &fieldName) const;
    GridColumn &addColumn(const QString &fieldName, const QString &title = QString());
    void clearColumns();
    // One column per visible field of the set, titled by its label.
    void buildDefaultColumns();
    // Call after changing columns directly.
    void columnsChanged();
    // Columns added or cleared between these (and fields the set gains meanwhile) rebuild the
    // grid once, at the end: each rebuild costs the row header a pass over every row.
    void beginColumnChanges();
    void endColumnChanges();
    Field *columnField(int i) const;

    // Footers
    int footerRowCount() const { return m_footerRows; }
    void setFooterRowCount(int rows);
    void setFooter(int column, int row, FooterCell::Type type, const QString &text = QString());
    // The footer's text, summed now if the rows changed since (print, export, a window that
    // reads its total).
    QString footerText(int column, int row) const;
    // What the footer shows: a sum or an average still being asked shows nothing.
    QString shownFooterText(int column, int row) const;
    // The footer's text as the footer draws it at its column's width: whole (a column widens
    // to its footers, as far as the view's width), or cut with an ellipsis where even that
    // cannot hold it; never other digits.
    QString drawnFooterText(int column, int row) const;
    // The whole text of a footer drawn cut, which its tool tip shows; empty where it is whole.
    QString footerToolTip(int column, int row) const;
    // Whether the footers show their figures for the rows as they are now.
    bool footersShownNow() const { return m_footersValid || m_footerRows == 0; }
    void setFooterText(int column, int row, const QString &text);
    void refreshFooters();
    bool redNegativeFooters() const { return m_redFooters; }
    void setRedNegativeFooters(bool red);

    // Markers and title clicks
    void setSortMarker(int column, SortMarker marker);
    SortMarker sortMarker(int column) const { return m_columns.at(column).marker; }

    // Selection
    void setSelectionKind(SelectionKind kind);
    SelectionKind selectionKind() const { return m_selectionKind; }
    QList<Bookmark> selectedBookmarks() const;   // in the order the rows were selected
    void selectAll();
    void clearSelection();
    void selectRow(int row, bool add);
    // The block selection (rows and columns, inclusive); empty when none.
    bool selectedBlock(int *top, int *left, int *bottom, int *right) const;

    // Look
    void setStriped(bool striped);
    bool striped() const { return m_striped; }
    void setIndicator(bool shown);
    void setFrozenColumns(int count);
    int frozenColumns() const { return m_frozen; }
    void setGridLines(GridLines lines);
    GridLines gridLines() const { return m_gridLines; }
    void setTitleFont(const QFont &font);
    QFont titleFont() const { return m_titleFont; }
    // The background of the titles and footers.
    void setFixedColor(const QColor &color);
    QColor fixedColor() const { return m_fixedColor; }
    void setTitleColor(const QColor &color);
    QColor titleColor() const { return m_titleColor; }
    void setContentFont(const QFont &font);
    QFont contentFont() const;
    void setContentColor(const QColor &color);
    QColor contentColor() const { return m_contentColor; }
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setDragRowsEnabled(bool enabled);
    // What a drag of rows carries (the rows' display texts unless set): a window gives its own
    // type, so that a drop takes its records' keys rather than texts.
    using DragDataHook = std::function<QMimeData *(const QList<int> &rows)>;
    void setDragDataHook(DragDataHook hook) { m_dragHook = std::move(hook); }

    // Hooks: the colour of a cell; a drawing of its own (answer true when drawn); Enter.
    using CellColorHook = std::function<void(int row, int column, QColor &background,
                                             QColor &foreground, QFont &font)>;
    using DrawCellHook = std::function<bool(QPainter *painter, const QRect &rect, int row,
                                            int column)>;
    // The text a cell shows in place of its field's, everywhere the grid's texts go (exports,
    // printing, find): a window's own text for a kind of cell; none for the field's text.
    using CellTextHook = std::function<std::optional<QString>(int row, int column)>;
    void setCellColorHook(CellColorHook hook) { m_colorHook = std::move(hook); }
    void setCellTextHook(CellTextHook hook) { m_textHook = std::move(hook); }
    void setDrawCellHook(DrawCellHook hook) { m_drawHook = std::move(hook); }
    void setEnterKeyHook(std::function<bool()> hook) { m_enterHook = std::move(hook); }
    const CellColorHook &cellColorHook() const { return m_colorHook; }
    const CellTextHook &cellTextHook() const { return m_textHook; }
    const DrawCellHook &drawCellHook() const { return m_drawHook; }

    // Ctrl+F: finds the text in the visible columns from the next row on (no case, part).
    bool findText(const QString &text);

    // Layout (order, widths, visibility, drop-down sizes; not the markers).
    void saveLayout(ProfileFile &file, const QString &section,
                    const QString &prefix = QStringLiteral("Grid_")) const;
    void restoreLayout(const ProfileFile &file, const QString &section,
                       const QString &prefix = QStringLiteral("Grid_"));

    QTableView *view() const { return m_view; }
    QAbstractItemModel *model() const;
    // A large table's rows are counted after its first page is shown (a queued call; a large
    // set by another connection, off the window's thread); this takes the count at once where
    // it is still due.
    void finishCount();
    // The text a cell shows (display format applied); rows 0-based, grid columns.
    QString cellText(int row, int column) const;
    // Titles of the visible columns as one line ("a|b" kept), for exports and printing.
    QList<int> visibleColumns() const;
    QStringList titleLevels(int column) const;
    int titleLevelCount() const;

Q_SIGNALS:
    void titleClicked(int column, Qt::KeyboardModifiers modifiers);
    void cellDoubleClicked(int row, int column);
    void selectionChanged();
    void rowsCounted();   // the count taken after the first page came in
    void footersShown();  // the footers hold their sums and averages for the rows now

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class GridModel;
    friend class GridHeader;
    friend class GridFooter;
    friend class GridDelegate;
    // Counts the cell commits running (nested through a message's event loop); editors
    // closed meanwhile wait for the last one.
    class CommitScope
    {
    public:
        explicit CommitScope(DataGrid *grid);
        ~CommitScope();
        CommitScope(const CommitScope &) = delete;
        CommitScope &operator=(const CommitScope &) = delete;

    private:
        DataGrid *m_grid;
    };
    void rebuild();
    void editorOpened(QWidget *editor);
    void hookDataSet(bool on);
    void placeFooter();
    void applyFixedColours();
    void refreshRowMarkers();
    static void setRowHeight(QTableView *view, int height);
    void placeFrozen();
    // The view's current cell on the data set's record; selectRecord also makes that record
    // the whole selection (the row kinds' selections take its row).
    void syncCurrentFromDataSet(bool selectRecord = false);
    void returnToDataSetRecord();
    void onViewSelectionChanged();
    void reapplySelection();
    void applyColumnSizes();
    void queueCount();
    void countLater();
    QString computeFooter(int column, int row) const;
    QList<QPair<int, int>> footerCells(QList<QPair<int, FooterKind>> *wanted) const;
    void fillFooters(const QList<QPair<int, int>> &cells, const QStringList &texts,
                     bool placeholders = false);
    void invalidateFooters();
    void widenForFooters();
    void scheduleFooters();
    void askFooters();
    void refreshCountFooters();

    DataSource *m_source = nullptr;
    QPointer<DataSet> m_hooked;   // while a cell is typed: its posts commit the editor first
    int m_hookId = 0;
    QPointer<QWidget> m_openEditor;
    int m_commits = 0;
    QList<QPointer<QWidget>> m_closedInCommit;
    QList<GridColumn> m_columns;
    QTableView *m_view = nullptr;
    QTableView *m_frozenView = nullptr;
    GridModel *m_model = nullptr;
    GridHeader *m_header = nullptr;
    GridHeader *m_frozenHeader = nullptr;
    GridFooter *m_footer = nullptr;
    GridDelegate *m_delegate = nullptr;
    QLineEdit *m_findBox = nullptr;
    int m_footerRows = 0;
    QList<QStringList> m_footerCache;   // per column, per row
    bool m_footersValid = false;
    // Bumped by every change that leaves the footers stale: an answer asked before lands
    // too late. m_footerAsked is the ask whose answer is on its way (0: none).
    quint64 m_footerAsk = 1;
    quint64 m_footerAsked = 0;
    bool m_footersQueued = false;
    bool m_countQueued = false;
    bool m_redFooters = false;
    SelectionKind m_selectionKind = SelectionKind::Row;
    QList<Bookmark> m_selected;
    bool m_striped = false;
    bool m_indicator = true;
    int m_frozen = 0;
    GridLines m_gridLines = GridLines::Both;
    QFont m_titleFont;
    QColor m_titleColor;
    QColor m_fixedColor = GridColors::Fixed;
    QColor m_contentColor;
    bool m_readOnly = false;
    bool m_syncing = false;
    int m_columnBatch = 0;
    bool m_columnsDue = false;
    bool m_rebuildDue = false;
    bool m_relayoutQueued = false;   // a relayout of the titles' row waits its turn
    CellColorHook m_colorHook;
    CellTextHook m_textHook;
    DrawCellHook m_drawHook;
    std::function<bool()> m_enterHook;
    DragDataHook m_dragHook;
};

// The shop windows' title click: sorts the grid's own set in memory by the column's field, the
// other way round when its marker shows ascending; the marker follows and the other columns
// lose theirs. Errors are ignored: order and markers then stay.
void SortByTitleClick(DataGrid &grid, int column);
