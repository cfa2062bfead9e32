#pragma once

#include <QByteArray>
#include <QString>

// Runs arbitrary bytes through a plain-database reader of the grid window's import (.xlsx,
// .xls, .dbf, Paradox .db, .mdb) and then through the import loop, matching by position and by
// caption, into a small in-memory table with a field of every kind.
//
// Shared by the fuzz targets and the ordinary test that replays the inputs the fuzzer once
// failed on. Needs a QCoreApplication. Answers an empty text, or what went wrong.
namespace ReaderImportHarness {

// kind: "xlsx", "xls", "dbf", "db" or "mdb".
QString run(const QString &kind, const QByteArray &bytes);

} // namespace ReaderImportHarness
