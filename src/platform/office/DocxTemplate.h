#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QImage;

// A word-processor template (.docx) filled for one record: text written at bookmarks, text
// form fields given their result, pictures and detail tables placed at bookmarks, form-data
// printing switched on. Nothing runs but this code: the template is read, its main document
// part edited in memory and the whole package written to a new file.
namespace DocxTemplate {

class Document
{
public:
    // Reads the template. Throws DataSetError naming the file when it is no .docx (not a zip,
    // no document part, broken XML).
    explicit Document(const QString &templatePath);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Bookmark names are matched without regard to case, as the word processor does. Each
    // call answers false when the document has no such bookmark or form field (nothing
    // changes then).

    // The text replaces what the bookmark holds (the bookmark then holds the text), in the
    // style of the text replaced; an empty bookmark gets it at its place.
    bool writeAtBookmark(const QString &bookmark, const QString &text);
    // The result of the text form field of that name.
    bool setFormResult(const QString &name, const QString &text);
    // A picture (shown at its size at 96 dpi, at most 15 cm wide) in place of what the
    // bookmark holds.
    bool insertPicture(const QString &bookmark, const QImage &picture);
    // A table without borders, titles then one row per record, after the paragraph that holds
    // the bookmark.
    bool insertTable(const QString &bookmark, const QStringList &titles,
                     const QList<QStringList> &rows);
    // Printing prints the form fields' data only.
    void setPrintFormsData();

    // Writes the filled document (under a temporary name, renamed when complete). Throws
    // DataSetError naming the file.
    void save(const QString &path);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace DocxTemplate
