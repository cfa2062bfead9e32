#pragma once

#include <QByteArray>
#include <QString>

// Runs arbitrary bytes through the text import (decoding, header mapping, value cutting,
// conversion and posting) into a small in-memory table with text, memo, integer, float, money,
// date and Boolean fields. When the table then holds records it is written out, read back into
// a second table and written again: both files must be equal byte for byte.
//
// Shared by the fuzz target and the ordinary test that replays the inputs the fuzzer once
// crashed on. Needs a QCoreApplication. Answers an empty text, or what went wrong.
namespace TextImportHarness {

QString run(const QByteArray &bytes);

} // namespace TextImportHarness
