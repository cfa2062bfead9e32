#pragma once

// What the grid benches share: waiting for a grid's rows to be counted, as the user waits for
// the scroll bar and the status line after the first page has painted.

#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"

#include <QAbstractItemModel>
#include <QEventLoop>
#include <QTimer>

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
