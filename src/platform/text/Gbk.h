#pragma once

#include <QByteArray>
#include <QString>

// GBK (code page 936) through glibc iconv. Byte counts matter wherever the system measures
// text (widths, padding, receipts) and in exchange files; a Chinese character counts 2.
namespace Gbk {

// Encodes to GBK. Characters outside GBK become '?' and make *ok false.
QByteArray fromUnicode(const QString &text, bool *ok = nullptr);

// Decodes GBK bytes. Invalid sequences become U+FFFD and make *ok false.
QString toUnicode(const QByteArray &bytes, bool *ok = nullptr);

// For exchange files that must lose nothing: GBK, with the characters GBK lacks in their
// GB18030 form (GB18030 is byte-identical to GBK on every GBK character; the euro sign is
// written A2 E3, so the bytes are pure GB18030). *ok is false only
// for text no GB18030 form exists for (an unpaired surrogate).
QByteArray fromUnicodeExtended(const QString &text, bool *ok = nullptr);
// Reads such bytes (and plain GBK, including its one-byte euro sign 0x80). Invalid sequences
// become U+FFFD and make *ok false.
QString toUnicodeExtended(const QByteArray &bytes, bool *ok = nullptr);

// Length of the text in GBK bytes (a character outside GBK counts 1, as its '?').
int byteLength(const QString &text);

// True when the bytes are valid UTF-8 (used to tell a UTF-8 file from a GBK one).
bool isValidUtf8(const QByteArray &bytes);

} // namespace Gbk
