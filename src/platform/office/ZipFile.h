#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Zip containers through libzip (.docx and .xlsx are zip files).
namespace ZipFile {

// Writes the entries (name, bytes) into a new zip file in their order, under a temporary name
// that replaces path only when the archive is complete. Throws DataSetError naming the file.
void write(const QString &path, const QList<QPair<QString, QByteArray>> &entries);

// The bytes of one entry; false (and *error set when given) when the file or the entry cannot
// be read.
bool readEntry(const QString &path, const QString &entry, QByteArray *bytes,
               QString *error = nullptr);

// The names of the entries, in archive order; empty when the file cannot be read.
QStringList entryNames(const QString &path);

} // namespace ZipFile
