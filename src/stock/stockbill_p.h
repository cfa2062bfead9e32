#pragma once

#include "stock/bsby_booking.h"

class DataGrid;
class DataSet;
class QWidget;

// What the loss/overflow bill and the transfer windows share.
namespace StockBill {

// The bill's lines grid: code, name, unit, model, colour, quantity (summed in the footer) and,
// for the loss and overflow bills, the line's remark (bzxx).
DataGrid *linesGrid(DataSet *lines, bool withRemark, QWidget *parent);

} // namespace StockBill
