#pragma once

#include "platform/db/OutputPermit.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DataSet;

// Word and Excel templates filled with the records of a window's data set: the menus' entries,
// the rules, the values and the files. Widget-free: the grid window and the data form call it
// with their data set, their detail grids and the print choices, and keep only their menus,
// dialogs and waiting display. Messages go through Msg.
namespace TemplateOutput {

// One entry of the "文件套打" or "Excel模板" menu: caption, the template's id and (Word) its
// stored file name.
struct MenuEntry {
    QString caption;
    int tag = 0;
    QString hint;
};
struct Menu {
    bool visible = false;   // the sub-menu shows when the application has a template row
    QList<MenuEntry> entries;
};
// "模板" + n + ":" + file for each Word template of the application with a file name (n counts
// the entries); "报表" + n + ":" + name for every Excel template. A database error gives an
// empty Excel menu and reaches the caller for the Word one.
Menu wordMenu(const QString &appTitle);
Menu excelMenu(const QString &appTitle);

// A stored template name as a path: a bare name or a relative path lies in the program folder
// ("\" accepted); an absolute path stays as it is.
QString locateTemplate(const QString &stored);

// A detail grid as the template sees it: the titles of its field-bound columns and each
// record's texts of them.
struct DetailTable {
    QStringList titles;
    QList<QStringList> rows;
};
// Detail grid n (from 1), or nothing when the window has no such grid.
using DetailSource = std::function<std::optional<DetailTable>(int n)>;

struct WordRun {
    DataSet *data = nullptr;
    int templateId = 0;
    QString templateFile;   // located
    // The print dialog's choices: 0 the current record, 1 all records, 2 `count` records from
    // the current one; printing at once; form-field printing.
    int range = 0;
    int count = 1;
    bool direct = false;
    bool formFields = false;
    DetailSource details;
    // The data form names its detail grids "@GRID1" exactly; the grid window in any case.
    bool exactGridMarkers = false;
};

// What a run made: the documents, and whether they were printed.
struct Outcome {
    QStringList files;
    bool printed = false;
    bool stopped = false;   // ended by a message before it was complete
};

// Fills the Word template once per record of the range into the "temp" folder and shows the
// documents (or prints them). The data set returns to its record with its controls enabled,
// whatever way the run ends. The documents are printed and kept as files: both permits. A rule
// naming a field the permits do not show writes nothing.
Outcome writeWord(const WordRun &run, const PrintPermit &printing, const ExportPermit &files);

struct ExcelRun {
    DataSet *data = nullptr;
    int templateId = 0;
    // The data form writes a memo field's plain text; the grid window its stored text.
    bool plainMemo = false;
    // The window's waiting display: on while the rows are written, off before any message.
    std::function<void(bool on)> waiting;
};
// Fills the Excel template's sheet with every record and shows the workbook; a field the permit
// does not show is as absent as one the set lacks.
Outcome writeExcel(const ExcelRun &run, const ExportPermit &permit);

// Whether the template definition offers a field of the set as a default rule: only what the
// output can fill. Neither kind fills an attachment's extension (it goes with its attachment)
// or an auto-increment key the user never entered; a workbook cell holds no picture or file;
// a Word bookmark takes a picture but not an attached file.
bool offersField(const DataSet &ds, const QString &name, bool excel);

// ---- seams -------------------------------------------------------------------------------------

// Prints the finished documents on the default printer; false when nothing can print them.
// By default an office suite's command-line printing, when one is installed.
using PrintHook = std::function<bool(const QStringList &files)>;
void setPrintHook(PrintHook hook);   // empty: back to the default

// The part of a value a bookmark ",start[,length]" asks for, counted in GBK bytes (a Chinese
// character two); a character cut in half is dropped. Length -1: to the end (255 bytes).
QString gbkPart(const QString &value, int start, int length);

} // namespace TemplateOutput
