#pragma once

// What the grid benches share: waiting for a grid's rows to be counted, as the user waits for
// the scroll bar and the status line after the first page has painted, and the model of a bare
// table view that the baselines paint over the rows plain SQLite read.

#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"

#include "BenchCompare.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QEventLoop>
#include <QList>
#include <QStringList>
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
    // Rows read elsewhere (a server's driver), as they are.
    void setRows(QList<QList<QVariant>> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        m_total = 0;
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

// The first page of a statement's rows read by plain SQLite in their types, as the record set
// reads them, and the statement's rows counted: what a bare table view shows of a set read a
// page at a time once its count is in. Rows past the page are never painted (the view shows
// its first screen) and show nothing.
class PlainPageModel : public QAbstractTableModel
{
public:
    PlainPageModel(sqlite3 *db, const QByteArray &sql)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            m_titles << QString::fromUtf8(sqlite3_column_name(st, c));
        sqlite3_finalize(st);
        m_rows = plainSqlitePage(db, sql);
        const QByteArray count = "select count(*) from (" + sql + ')';
        sqlite3_prepare_v2(db, count.constData(), int(count.size()), &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            m_count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    int rowCount(const QModelIndex & = {}) const override { return m_count; }
    int columnCount(const QModelIndex & = {}) const override { return int(m_titles.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole && index.row() < m_rows.size()
                   ? m_rows.at(index.row()).value(index.column())
                   : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role == Qt::DisplayRole && o == Qt::Horizontal)
            return m_titles.value(section);
        return QAbstractTableModel::headerData(section, o, role);
    }

private:
    QStringList m_titles;
    QList<QList<QVariant>> m_rows;
    int m_count = 0;
};

// How many controls of each kind a window of ours holds outside its grids, trees and lists.
struct ControlCounts {
    int edits = 0, buttons = 0, checks = 0, radios = 0, combos = 0, labels = 0;

    explicit ControlCounts(const QWidget &ours)
    {
        for (const QWidget *w : ours.findChildren<QWidget *>()) {
            bool inView = false;
            for (const QWidget *p = w->parentWidget(); p && !inView; p = p->parentWidget())
                inView = qobject_cast<const QAbstractItemView *>(p)
                         || qobject_cast<const QComboBox *>(p);
            if (inView)
                continue;
            if (qobject_cast<const QLineEdit *>(w))
                ++edits;
            else if (qobject_cast<const QCheckBox *>(w))
                ++checks;
            else if (qobject_cast<const QRadioButton *>(w))
                ++radios;
            else if (qobject_cast<const QAbstractButton *>(w))
                ++buttons;
            else if (qobject_cast<const QComboBox *>(w))
                ++combos;
            else if (qobject_cast<const QLabel *>(w))
                ++labels;
        }
    }

    // As many controls of each kind added to a bare window's layout, eight to a row.
    void addTo(QGridLayout *layout) const
    {
        int at = 0;
        const auto add = [&](QWidget *w) {
            layout->addWidget(w, at / 8, at % 8);
            ++at;
        };
        for (int i = 0; i < edits; ++i)
            add(new QLineEdit(QStringLiteral("值%1").arg(i)));
        for (int i = 0; i < buttons; ++i)
            add(new QPushButton(QStringLiteral("按钮%1").arg(i)));
        for (int i = 0; i < checks; ++i)
            add(new QCheckBox(QStringLiteral("选项%1").arg(i)));
        for (int i = 0; i < radios; ++i)
            add(new QRadioButton(QStringLiteral("选项%1").arg(i)));
        for (int i = 0; i < combos; ++i) {
            auto *combo = new QComboBox;
            combo->addItem(QStringLiteral("项%1").arg(i));
            add(combo);
        }
        for (int i = 0; i < labels; ++i)
            add(new QLabel(QStringLiteral("标签%1").arg(i)));
    }
};
