#pragma once

// What the grid benches share: waiting for a grid's rows to be counted, as the user waits for
// the scroll bar and the status line after the first page has painted, and the model of a bare
// table view that the baselines paint over the rows plain SQLite read.

#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"

#include "BenchCompare.h"

#include <QAbstractTableModel>
#include <QEventLoop>
#include <QList>
#include <QTimer>
#include <QVariant>

#include <sqlite3.h>

// Waits, without spinning, until the grid shows every row of its set; false when the count
// has not landed within about 20 seconds.
inline bool waitForGridCount(DataGrid *grid)
{
    const auto counted = [grid] {
        DataSet *ds = grid->dataSet();
        return ds && ds->countKnown() && grid->model()->rowCount() == ds->recordCount();
    };
    QEventLoop loop;
    QObject::connect(grid, &DataGrid::rowsCounted, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (int round = 0; round < 20 && !counted(); ++round) {
        guard.start(1000);
        loop.exec();
    }
    return counted();
}

// Waits, without spinning, until the grid's footers show their sums and averages; false when
// they have not landed within about 20 seconds.
inline bool waitForGridFooters(DataGrid *grid)
{
    QEventLoop loop;
    QObject::connect(grid, &DataGrid::footersShown, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (int round = 0; round < 20 && !grid->footersShownNow(); ++round) {
        guard.start(1000);
        loop.exec();
    }
    return grid->footersShownNow();
}

// Rows read by plain SQLite in their stored types, for a bare QTableView.
class PlainRowsModel : public QAbstractTableModel
{
public:
    explicit PlainRowsModel(int columns) : m_columns(columns) {}
    // Steps the statement through at most `limit` rows.
    void read(sqlite3_stmt *rows, int limit = INT_MAX)
    {
        beginResetModel();
        m_rows.clear();
        m_total = 0;
        while (int(m_rows.size()) < limit && sqlite3_step(rows) == SQLITE_ROW) {
            QList<QVariant> row;
            row.reserve(m_columns);
            for (int c = 0; c < m_columns && c < sqlite3_column_count(rows); ++c)
                row << plainSqliteValue(rows, c);
            m_rows << row;
        }
        endResetModel();
    }
    // Shows `total` rows, the rows past those read empty (a page of a set counted since).
    void showRows(int total)
    {
        if (total <= rowCount())
            return;
        beginInsertRows({}, rowCount(), total - 1);
        m_total = total;
        endInsertRows();
    }
    int rowCount(const QModelIndex & = {}) const override
    {
        return qMax(int(m_rows.size()), m_total);
    }
    int columnCount(const QModelIndex & = {}) const override { return m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole && index.row() < m_rows.size()
            ? m_rows.at(index.row()).value(index.column())
            : QVariant();
    }

private:
    int m_columns = 0;
    int m_total = 0;
    QList<QList<QVariant>> m_rows;
};
