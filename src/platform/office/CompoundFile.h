#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Streams of an OLE compound file (the container of .xls workbooks), read from its bytes.
// Every sector chain is bounded by the file, so a damaged or crafted file fails with a reason
// instead of looping or reading past its end.
namespace CompoundFile {

// The first top-level stream whose name matches one of `names` (without regard to case), in
// the order of `names`. Empty answer on success; else why not (in Chinese).
QString readStream(const QByteArray &file, const QStringList &names, QByteArray *stream);

} // namespace CompoundFile
