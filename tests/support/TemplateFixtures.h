#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// Office templates made at test time, and readers for what a fill produced.
namespace TemplateFixtures {

// A word-processor template (libzip, no settings part) with, paragraph by paragraph:
//   "姓名: " + bookmark 姓名; "生日" + bookmark 生日; bookmark 编号 around a bold blank run;
//   text form field 照片 (also a bookmark); text form field Text2 (result "旧"); bookmark 明细
//   (for a detail table); bookmark 当前日期; text form field Text1.
// It also holds "customXml/item1.xml", which a fill must keep byte for byte.
void makeDocx(const QString &file);
// A workbook (libxlsxwriter) with the sheets "Sheet1" (the heading 姓名 | 数量 | 金额 in row 1)
// and "其他" (one cell). Error text, empty on success.
QString makeXlsx(const QString &file);

// The paragraphs of the document's main part, each the text of its runs (form field codes
// left out); table cells are paragraphs too.
QStringList docxParagraphs(const QString &file);
// The main part's XML, and any part's bytes.
QByteArray part(const QString &file, const QString &name);
// The table rows of the document, each row's cell texts.
QList<QStringList> docxTables(const QString &file);

// A cell of a workbook's first sheet as the file holds it: a number's own text, or a text
// cell's text, and its style's index.
struct SheetCell {
    bool number = false;
    QString value;
    int style = 0;
};
// The cells of the first sheet by name ("B2").
QHash<QString, SheetCell> sheetCells(const QString &file);
// The number format of each cell style, by the style's index ("General" for none).
QStringList styleFormats(const QString &file);

} // namespace TemplateFixtures
