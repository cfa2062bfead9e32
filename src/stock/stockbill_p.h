#pragma once

#include "stock/bsby_booking.h"

#include <functional>

class DataGrid;
class DataSet;
class QWidget;

// What the loss/overflow bill and the transfer windows share.
namespace StockBill {

// The bill's lines grid: code, name, unit, model, colour, quantity (summed in the footer) and,
// for the loss and overflow bills, the line's remark (bzxx).
DataGrid *linesGrid(DataSet *lines, bool withRemark, QWidget *parent);

// Runs the booking inside the bill's transaction, then commits that transaction. A commit that
// fails takes the bill's lines with it: they are entered again in a new transaction, so the
// bill stays on screen as it was and can be saved again.
StockBillResult bookAndCommit(StockBillTransaction &transaction, StockBillKind kind,
                              const QString &billNo, int warehouseId,
                              const std::function<StockBillResult()> &book);

} // namespace StockBill
