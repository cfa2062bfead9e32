#pragma once

#include <QByteArray>

// Pinyin initials of Chinese characters, as pick lists and the filter boxes narrow by them
// ("折叠伞" reads "ZDS"): GB2312's level-1 characters by their pinyin order, its level-2 ones
// from PinyinTable.
namespace Pinyin {

// The initial of one character: a one-byte (ASCII) character is its own initial, a GB2312
// character the upper-case initial of its reading ('[' for a radical without one), any other
// character '?'.
char initialOf(char32_t character);

// initialOf() of every character from U+0000 to U+FFFF, by code point, read once: for the
// database functions that test rows by their initials. Characters beyond are all '?'.
const QByteArray &bmpInitials();

} // namespace Pinyin
