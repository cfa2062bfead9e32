#pragma once

#include "platform/db/OutputPermit.h"

#include <QString>
#include <QStringList>

#include <functional>

class Currency;
class DataGrid;
class Field;
class QWidget;

// Exports of a grid: the visible columns with their titles and display texts. The rows are
// the selection when more than one row or a block is selected, else every record. Text and
// CSV files are GBK; HTML declares UTF-8; XLSX keeps numbers as numbers. A file that cannot be
// written throws DataSetError naming it and leaves no partial file; an empty grid still gives
// the title row. Every export takes an export permit: columns of fields it does not show are
// left out.
namespace GridExport {

enum class Format { Text, Html, Rtf, Csv, Xlsx };

// "txt", "htm"/"html", "rtf", "csv", "xls"/"xlsx" (no case); false for anything else.
bool formatFromExtension(const QString &extension, Format *format);

// The text every export gives an amount of a money field whose own text the grid shows: in
// the field's display mask as the grid shows it ("￥1,250.50"; without a mask "1250.50"),
// with the ten-thousandths the amount has beyond the fen, which the screen rounds away.
QString amountText(const Field &field, Currency amount);

// Writes the file under a progress window with 取消; false when the user stopped it, and then
// no file is written.
bool exportGrid(DataGrid &grid, Format format, const QString &path, const ExportPermit &permit,
                bool allRows = false);

} // namespace GridExport

// The shop's "export the grid to Excel": a save dialog on the program folder with "*.xlsx" as
// its only filter and no overwrite question; ".xlsx" appended when the name lacks it; the whole
// grid replaces the file. Answers whether a file was written (false after a cancel, and after
// the error message when writing failed); *written gets the name of the file written. The
// chooser stands in for the dialog in tests.
using SaveFileChooser = std::function<QString(QWidget *parent, const QString &folder)>;
bool GridExportToExcel(DataGrid &grid, const ExportPermit &permit, QWidget *parent = nullptr,
                       const SaveFileChooser &chooser = {}, QString *written = nullptr);
