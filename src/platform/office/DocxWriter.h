#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// A word-processor document (.docx) holding one table: a bold title row and one row per
// record, with borders, as the desktop's word processor shows it. Written whole or not at all;
// failures throw DataSetError naming the file.
namespace DocxWriter {

// The document written a row at a time: the rows go to a temporary file as they come and are
// packed at commit, so that a long table is never held whole. Without commit nothing is
// written under the name.
class TableWriter
{
public:
    TableWriter(const QString &path, const QStringList &titles, const QList<int> &widths = {});
    ~TableWriter();
    TableWriter(const TableWriter &) = delete;
    TableWriter &operator=(const TableWriter &) = delete;
    void row(const QStringList &cells);
    void commit();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Column widths in screen pixels, one per title (as a grid shows them), so the word processor
// does not wrap numbers inside narrow equal columns; none: the word processor decides.
void writeTable(const QString &path, const QStringList &titles, const QList<QStringList> &rows,
                const QList<int> &widths = {});

// The same table as a lone <w:tbl> element (its namespace declared on it) without borders
// or bold titles: a template's detail table, which takes the document's own look.
QByteArray plainTable(const QStringList &titles, const QList<QStringList> &rows);

} // namespace DocxWriter
