#pragma once

#include "core/RecordAccess.h"
#include "platform/office/PlainDbReader.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DataSet;

// The record loop of the grid window's import: the rows of a source (a table of another
// library, a sheet, a dBase or Paradox file) go into the window's data set, matched by
// position when the structures agree and by caption or name otherwise. No window is touched;
// the window asks the questions and shows the outcome.
namespace GridImport {

// What the loop reads: the source's field names and its rows in order.
class Source
{
public:
    virtual ~Source() = default;
    virtual QStringList fieldNames() const = 0;
    // The number of rows when known beforehand, else -1.
    virtual int rowCount() const { return -1; }
    // Hands each row to the sink (false from it stops the reading). False with *error set when
    // the source could not be read; a stop by the sink is no error.
    virtual bool readRows(const PlainDb::RowSink &sink, QString *error) = 0;
};

// An open data set (a table of another library), read from its first record.
std::unique_ptr<Source> dataSetSource(DataSet &dataSet);
// One table of an opened plain-database reader.
std::unique_ptr<Source> readerSource(PlainDb::Reader &reader, int table);

// The table of an opened Excel reader that the import reads: "<appTitle>$", else the first;
// -1 when the workbook has none.
int excelTable(const PlainDb::Reader &reader, const QString &appTitle);

// Whether every field of the target at a position the source also has bears the same name
// there (letter case counts); positions past the source's last field are not compared.
bool sameStructure(const DataSet &target, const QStringList &sourceNames);

enum class Mode { Append, Insert };
enum class Match { Position, Caption };

struct Options {
    Mode mode = Mode::Append;
    Match match = Match::Position;
    // The window's field captions and, at the same places, the field names (FieldComboBox
    // and FindFieldNames), for matching by caption.
    QStringList captions;
    QStringList captionNames;
    // Called before each source row (0-based) with the row count, -1 when unknown.
    std::function<void(int row, int rows)> progress;
    // Records of another department are left out (and counted there); none when null.
    DepartmentGate *gate = nullptr;
    // Fields the user may not write: never taken from the source.
    QStringList closedFields;
};

struct Result {
    int stored = 0;          // records really stored
    int refused = 0;         // records of another department, left out
    bool noMatch = false;    // matching by caption found no field: nothing stored
    QString error;           // why the import stopped (names the record and the field)
};

// "数据导入失败，导入的收据表与在使用的表数据结构完全不同。" and its two further lines.
QString noMatchMessage();

// Appends (or inserts before the current record) one record per source row that holds a
// value. Each record is checked as it is stored: a value the field cannot take or a record the
// database refuses stops the loop, that record is cancelled and the records before it stay.
// All runs in one transaction on the target's connection. A source that cannot be read stops
// the loop in the same way.
Result importRows(Source &source, DataSet &target, const Options &options);

} // namespace GridImport
