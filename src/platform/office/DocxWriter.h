#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A word-processor document (.docx) holding one table: a bold title row and one row per
// record, with borders, as the desktop's word processor shows it. Written whole or not at all;
// failures throw DataSetError naming the file.
namespace DocxWriter {

void writeTable(const QString &path, const QStringList &titles, const QList<QStringList> &rows);

} // namespace DocxWriter
