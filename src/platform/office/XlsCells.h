#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// The cells of an Excel 97-2003 workbook that freexl leaves empty or reads otherwise than the
// .xlsx reader, read from the workbook stream's BIFF8 records: the cached results of formulas
// (a number, a text from the STRING record after the formula, a Boolean; an error as empty),
// the Boolean and error cells, and the number cells (NUMBER, RK, MULRK), whose dates and times
// then follow the .xlsx reader's rule (SheetDates.h; freexl puts a time of day on 1900-01-01).
// Spreadsheet programs store computed columns as formulas, and LibreOffice stores even a typed
// TRUE or FALSE as one.
namespace PlainDb {

struct XlsCell {
    int row = 0;
    int column = 0;
    QVariant value;        // null for an error or an empty result
    bool unread = false;   // a formula whose result is missing from the file
};

struct XlsSheetCells {
    QString name;
    QList<XlsCell> cells;
};

// The worksheets of the workbook stream (the "Workbook" stream of the compound file) in
// workbook order. A stream in an older BIFF version gives no sheets (freexl reads those whole
// or not at all). Empty answer on success, else why the stream cannot be read.
QString readXlsCells(const QByteArray &stream, QList<XlsSheetCells> *sheets);

} // namespace PlainDb
