#include "platform/text/Pinyin.h"

#include "platform/text/Gbk.h"
#include "platform/text/PinyinTable.h"

#include <QString>

namespace {

struct Level1Range {
    int last;
    char initial;
};

// GB2312 level-1 characters (zone-position numbers 1601..5589) are in pinyin order: the last
// number of each initial.
constexpr Level1Range kLevel1[] = {
    {1636, 'A'}, {1832, 'B'}, {2077, 'C'}, {2273, 'D'}, {2301, 'E'}, {2432, 'F'},
    {2593, 'G'}, {2786, 'H'}, {3105, 'J'}, {3211, 'K'}, {3471, 'L'}, {3634, 'M'},
    {3721, 'N'}, {3729, 'O'}, {3857, 'P'}, {4026, 'Q'}, {4085, 'R'}, {4389, 'S'},
    {4557, 'T'}, {4683, 'W'}, {4924, 'X'}, {5248, 'Y'}, {5589, 'Z'},
};

// The initial of a two-byte GBK character.
char initialOfGbk(int h, int l)
{
    // Only GB2312 (both bytes from 0xA1) has the two orders; the other GBK characters share
    // lead bytes with it and would read a wrong letter.
    if (h < 0xA1 || l < 0xA1 || l > 0xFE)
        return '?';
    const int q = (h - 160) * 100 + (l - 160);
    if (q >= 1601 && q <= 5589) {
        for (const Level1Range &r : kLevel1) {
            if (q <= r.last)
                return r.initial;
        }
    }
    const int index = h * 94 + l - 20464;
    if (index >= 1 && index <= PinyinLevel2Count)
        return PinyinLevel2Initials[index - 1];
    return '?';
}

// GB2312's Chinese characters all lie in the CJK block (U+4E00..U+9FA0); every other
// character but ASCII reads '?'.
constexpr char32_t FirstHan = 0x4E00;
constexpr char32_t LastHan = 0x9FFF;

// The block through GBK at once (one conversion, not one a character): a character GBK lacks
// comes out as one '?', any other as its two bytes.
QByteArray buildTable()
{
    QByteArray table(0x10000, '?');
    for (int c = 0; c < 0x80; ++c)
        table[c] = char(c);
    QString han;
    han.reserve(LastHan - FirstHan + 1);
    for (char32_t c = FirstHan; c <= LastHan; ++c)
        han.append(QChar(char16_t(c)));
    const QByteArray gbk = Gbk::fromUnicode(han);
    qsizetype at = 0;
    for (char32_t c = FirstHan; c <= LastHan && at < gbk.size(); ++c) {
        const int h = quint8(gbk.at(at));
        if (h < 0x81 || at + 1 >= gbk.size()) {
            ++at;
            continue;
        }
        table[int(c)] = initialOfGbk(h, quint8(gbk.at(at + 1)));
        at += 2;
    }
    return table;
}

} // namespace

namespace Pinyin {

const QByteArray &bmpInitials()
{
    static const QByteArray table = buildTable();
    return table;
}

char initialOf(char32_t character)
{
    if (character >= 0x10000)
        return '?';
    return bmpInitials().at(int(character));
}

} // namespace Pinyin
