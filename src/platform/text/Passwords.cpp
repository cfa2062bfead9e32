#include "platform/text/Passwords.h"

namespace {

constexpr int kFirst = 0x21; // "!"
constexpr int kCount = 94;   // "!".."~"

// Form A: x -> (x * 29 + 53) mod 94; 29 is coprime to 94 and 13 is its inverse (29 * 13 = 377
// = 4 * 94 + 1), so decoding is x -> (y - 53) * 13 mod 94.
constexpr int kFactor = 29;
constexpr int kInverse = 13;
constexpr int kShift = 53;

bool printable(QChar c)
{
    return c.unicode() >= kFirst && c.unicode() < kFirst + kCount;
}

int mod(int v)
{
    v %= kCount;
    return v < 0 ? v + kCount : v;
}

template <typename Map>
QString mapPrintable(const QString &text, Map map)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (printable(out[i]))
            out[i] = QChar(kFirst + map(out[i].unicode() - kFirst, int(i)));
    }
    return out;
}

} // namespace

QString EncodePassword(const QString &password)
{
    return mapPrintable(password, [](int x, int) { return mod(x * kFactor + kShift); });
}

QString DecodePassword(const QString &stored)
{
    return mapPrintable(stored, [](int y, int) { return mod((y - kShift) * kInverse); });
}

QString XorPassword(const QString &password)
{
    // A reflection x -> key - x whose key moves with the position: its own inverse, and the same
    // character at two positions comes out different.
    return mapPrintable(password, [](int x, int i) { return mod((i * 37 + 11) - x); });
}
