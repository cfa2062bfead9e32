#pragma once

#include <QString>

// A value as every export writes it: a line break of any kind (CR LF, CR, LF) is one LF, which
// each format then writes its own way; tab stays; other control characters are dropped, since
// XML cannot carry them and other programs read them as garbage ("0" in an .rtf, "_x0001_" in
// a sheet).
QString CellTextForExport(const QString &text);
// The same for a CSV file, whose quotes carry any line break: CR LF, CR and LF stay as the
// value holds them, so that an import stores the value as it was.
QString CellTextForCsv(const QString &text);

// A text value for a CSV file that a spreadsheet must not take for a formula: one starting with
// "=", "+", "-", "@", a tab or a carriage return (after any apostrophes) gets a leading
// apostrophe. CsvTextFromFile takes exactly that apostrophe away again, so the program's own
// import reads back what was written.
QString CsvTextForFile(const QString &text);
QString CsvTextFromFile(const QString &text);

// A number read from a sheet or a file, as the text a text column or field takes: the form of
// fifteen significant digits a spreadsheet cell shows, where it reads back as the same number,
// else the fewest digits that do ("12345678901234.56", not the "12345678901234.6" of fifteen).
QString NumberCellText(double value);
