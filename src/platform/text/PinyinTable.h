#pragma once

// Pinyin initials of the GB2312 level-2 characters (zones 56 to 87, 94 positions each, in code
// order): the upper-case initial of the character's reading, "[" for the radicals that have
// none. Generated once by tools/pinyin from ICU's Han-Latin readings; see PinyinTable.cpp.
inline constexpr int PinyinLevel2Count = 3008;
extern const char PinyinLevel2Initials[PinyinLevel2Count + 1];
