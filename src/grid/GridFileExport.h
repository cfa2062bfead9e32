#pragma once

#include "platform/db/OutputPermit.h"

#include <QString>

class DataGrid;
class DataSet;
class QWidget;

// The export of a grid's records to a file ("数据导出" of the grid window and of the data
// form): the save dialog's entry picks the writer.
namespace GridFileExport {

// The save dialog's filter (SaveDialog1), in the windows' "description|mask" form.
QString saveFilter();
// The extension of the entry (0-based): txt, htm, rtf, xlsx, csv, docx, xml; empty past them.
QString extensionOf(int entry);
// The name with "." + extension unless it already ends with it (any letter case).
QString withExtension(const QString &name, const QString &extension);

// Writes the grid (entries 0..4: its rows as the grid export selects them), a Word document
// under the name (entry 5, opened at once) or the query's rows as rowset XML (entry 6) to
// the name with its extension. Answers the file written; throws DataSetError when a writer
// fails (no file is left) and answers an empty name when the Word document could not be
// written or was stopped (its message shown). Fields the permit does not show are left out.
QString writeFile(DataGrid &grid, DataSet &query, int entry, const QString &name,
                  const ExportPermit &permit);

// The whole command: the save dialog, the writer, and "文件已生成!打开吗？" (not for Word).
// A grid without records writes no file for entries 0..4 and says so instead.
// With excelAtOnce (the data form) an Excel file is opened at once, no question either.
void DataExportClick(QWidget *parent, DataGrid &grid, DataSet &query, const ExportPermit &permit,
                     bool excelAtOnce = false);

} // namespace GridFileExport
