#pragma once

#include <QString>

// The kinds of booked bill whose goods lines are read back for lists and reprints.
enum class SavedBillKind {
    Purchase,          // jhsp of jhd
    PurchaseReturn,    // thsp of thd
    Sale,              // lsxssp of lsxsd (sales entry and till)
    SaleReturn,        // xsthsp of xsthd
};

// The goods lines of one booked bill (parameter dh = the bill's number) with the goods'
// details: spid, spmc, dw, ggxh, dj, dj1, sl, zje, zje1 (dj1 and zje1 repeat the price and the
// amount under the names the list grids show as money; a sale's amount is what was charged);
// the sales kinds add the colour ys.
// Sales lines come in entry order, the others by goods code.
QString SavedBillLinesSql(SavedBillKind kind);
