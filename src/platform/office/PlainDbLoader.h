#pragma once

#include "platform/office/PlainDbReader.h"

#include <QString>
#include <QStringList>

// Copies every table of a plain database into a new SQLite file, which the caller then opens
// read-only: the shop's old files are browsed with the system's own SQL and never written.
namespace PlainDb {

struct LoadResult {
    QStringList tables;         // the tables as named in the database
    QStringList emptyColumns;   // "<table>.<column>" of columns the reader could not decode
};

// The declared column type: VARCHAR(n), TEXT, INTEGER, FLOAT, MONEY, BIT, DATETIME or BLOB.
QString declaredType(const Column &column);

// Opens the reader and writes its tables into `target`, a file that must not exist yet, in one
// transaction with prepared inserts. On failure *error says why and no file is left behind.
bool load(Reader &reader, const QString &target, LoadResult *result, QString *error);

// A fresh file name in the folder (created when missing) for a loaded copy of `source`.
QString temporaryDatabaseName(const QString &folder, const QString &source);

} // namespace PlainDb
