#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// Plain databases (Access files, Excel workbooks, dBase and Paradox folders) are read through
// one interface and copied into a temporary library by the loader (PlainDbLoader.h), where the
// rest of the system browses them with SQL.
namespace PlainDb {

// What a column holds; the loader declares it with a type the record-set layer understands.
enum class ColumnKind {
    Text,       // VARCHAR(length)
    Memo,       // TEXT
    Integer,    // INTEGER
    Float,      // FLOAT
    Money,      // MONEY
    Bit,        // BIT
    DateTime,   // DATETIME, stored as 'yyyy-mm-dd hh:nn:ss' text
    Blob,       // BLOB
    Unreadable, // a kind the reader cannot decode: the column stays, empty
};

struct Column {
    QString name;
    ColumnKind kind = ColumnKind::Text;
    int length = 0;   // Text: its width in characters
    // Set by the reader while it reads rows: some values could not be decoded and stay empty.
    bool incomplete = false;
};

struct Table {
    QString name;
    QList<Column> columns;
    // Formula cells the file holds without their computed result: they read empty.
    int formulasWithoutResult = 0;
};

// One value per column; a null QVariant for an empty cell. Text as QString, Integer as qint64,
// Float and Money as double (or as a Currency, see numberFromDigits), Bit as bool, DateTime as
// QDateTime, Blob as QByteArray.
using Row = QVariantList;

// A number a file writes in decimal digits (a sheet's number cell, a dBase number): the
// double, or, where the digits are an amount (at most four decimals, inside money's range)
// that no double gives back, that amount as a Currency, so that an import takes the amount
// the file holds and not one a unit off ("140000000000000.01" reads as ...0.015625 and shows
// as ...0.02). `value` is the digits' double.
QVariant numberFromDigits(double value, QStringView digits);
// Takes one row; false stops the reading (the reader then answers false without an error).
using RowSink = std::function<bool(const Row &row)>;

class Reader
{
public:
    virtual ~Reader() = default;

    // Opens the file or folder and learns its tables. On failure *error names the file and
    // the reason.
    virtual bool open(QString *error) = 0;
    virtual const QList<Table> &tables() const = 0;
    // Hands every row of the table to the sink, in file order.
    virtual bool readRows(int table, const RowSink &sink, QString *error) = 0;
};

// What the path of a dBase or Paradox reader names: a folder whose every table it reads, or
// one table file (the import of a single file).
enum class PathScope { Folder, File };

// The kinds of plain database, numbered as the open command numbers them.
enum class SourceKind { Access = 2, Dbase = 3, Paradox = 4, Excel = 5 };

// A reader for the file (Access, Excel) or folder (dBase, Paradox) of that kind. An Excel
// file is told apart by its extension (.xls or .xlsx); any other extension gets a reader that
// fails to open with a message saying so.
std::unique_ptr<Reader> makeReader(SourceKind kind, const QString &path);

// "无法打开文件【<file>】：<reason>"
QString fileError(const QString &file, const QString &reason);

// A source file that is missing or empty gets its message here, before any library sees it.
bool checkSourceFile(const QString &file, QString *error);

} // namespace PlainDb
