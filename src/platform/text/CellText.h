#pragma once

#include <QString>

// A value as every export writes it: a line break of any kind (CR LF, CR, LF) is one LF, which
// each format then writes its own way; tab stays; other control characters are dropped, since
// XML cannot carry them and other programs read them as garbage ("0" in an .rtf, "_x0001_" in
// a sheet).
QString CellTextForExport(const QString &text);
