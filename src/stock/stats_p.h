#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <initializer_list>

class DataGrid;
class DataSet;
class QDate;
class QDateEdit;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QObject;
class QToolButton;
class QWidget;
class WorkProgress;

// What the statistics windows share: a read-only shop grid over its own data set, and a query
// opened into it with a failure reported as the application reports errors (the set stays
// closed, the window open).
DataGrid *MakeStatsGrid(QObject *owner, DataSet **set, bool striped = true);
bool OpenStatsQuery(DataSet *set, const QString &sql, const QVariantMap &params = {});
// Lets the grid's columns share its width, so that the last of them (profit, margin, handler)
// are in view without scrolling sideways: each column as wide as its title and values where
// all fit; where they do not, the named text fields (names, free text) give way, the longest
// first, none below its title, and every other column (amounts, quantities, numbers, codes,
// dates) keeps its values whole, scrolling sideways where even that does not fit; room left
// over goes to every column in proportion. Done again whenever rows arrive and whenever the
// grid's width changes; call again once footers are filled.
void ShareGridWidth(DataGrid &grid, const QStringList &textFields);
// The pixels the grid's columns lacked at the last sharing to show every whole-only value and
// every title without scrolling sideways; 0 when they fitted.
int GridWidthShortfall(DataGrid &grid);
// Widens the shown window by the grid's shortfall, as far as the screen allows (a maximised
// window stays as it is).
void WidenForGrid(QWidget *window, DataGrid &grid);
// Esc closes the window.
void CloseOnEscape(QWidget *window);
// A flat text button appended to a tool bar row.
QToolButton *AddToolButton(const QString &text, QHBoxLayout *row);

// The bill lists' top rows: "查看单据", "导出", "关闭" above a period (日期 … 至 …), a text box
// labelled `textLabel` (its buddy) and "查询(F2)".
struct BillListRows {
    QHBoxLayout *tools = nullptr;
    QHBoxLayout *filter = nullptr;
    QToolButton *view = nullptr;
    QToolButton *exportButton = nullptr;
    QToolButton *exit = nullptr;
    QDateEdit *from = nullptr;
    QDateEdit *to = nullptr;
    QLineEdit *text = nullptr;
    QPushButton *query = nullptr;
};
BillListRows MakeBillListRows(const QString &textLabel);

// Fills the grid's footers under the named fields from the rows the set holds: the sums and the
// averages (of the non-empty values), money through the field's display format. The grid's own
// sum footers would run the whole statement again for every footer. A progress window given
// follows the rows.
void FillFootersFromRows(DataGrid &grid, DataSet &set, const QStringList &sums,
                         const QStringList &averages, WorkProgress *progress = nullptr);

// The rows of the tables dated in the period (table and its date column; 0 where one cannot
// be counted): what a statistics statement over the period reads, for its progress window.
// Counted on the date columns' indexes, at a small part of the statement's own cost.
struct DatedTable {
    const char *table;
    const char *dateColumn;
};
qint64 StatsPeriodRows(std::initializer_list<DatedTable> tables, const QDate &from,
                       const QDate &to);
// The statistics windows' progress label.
QString StatsProgressLabel();
