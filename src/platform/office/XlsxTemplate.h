#pragma once

#include <QString>

#include <memory>

// A workbook template (.xlsx) filled with rows: one sheet receives number and text cells and
// a thin border over a range; every other part of the workbook is kept byte for byte.
namespace XlsxTemplate {

class Workbook
{
public:
    // Reads the template. Throws DataSetError naming the file when it is no .xlsx (not a zip,
    // no workbook part, broken XML).
    explicit Workbook(const QString &templatePath);
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // Chooses the sheet that receives the cells, by name without regard to case; false when
    // the workbook has none of that name. Throws DataSetError when its part is damaged.
    bool selectSheet(const QString &name);

    // Rows and columns count from 1. A cell written again is replaced (its style is kept).
    void setNumber(int row, int column, const QString &number);
    void setText(int row, int column, const QString &text);
    // A thin border on every side of every cell of the range, keeping each cell's own style.
    void drawBorders(int firstRow, int firstColumn, int lastRow, int lastColumn);
    // Inserts empty columns before the column: the cells, merged ranges and column widths from
    // there on move right. Formulas are kept as written (their references do not follow).
    void insertColumns(int before, int count);

    // Writes the filled workbook (under a temporary name, renamed when complete). Throws
    // DataSetError naming the file.
    void save(const QString &path);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace XlsxTemplate
