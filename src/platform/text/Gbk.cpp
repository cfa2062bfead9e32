#include "platform/text/Gbk.h"

#include <QList>
#include <QStringList>
#include <QStringDecoder>

#include <atomic>
#include <cerrno>
#include <functional>
#include <iconv.h>

namespace {

// One conversion with per-character recovery: iconv stops at a character it cannot convert,
// which is replaced and skipped so that the rest of the text still converts.
// What stands for a unit of input that the target cannot take; it may clear *lossy when it
// found an exact form after all.
using Replacement = std::function<QByteArray(const char *unit, size_t size, bool *lossy)>;

QByteArray convert(const char *to, const char *from, const QByteArray &in, int unitSize,
                   const Replacement &replacement, bool *ok)
{
    if (ok)
        *ok = true;
    QByteArray out;
    if (in.isEmpty())
        return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (ok)
            *ok = false;
        return out;
    }
    // A character of UTF-32 takes at most two bytes of GBK (a GB18030 form grows the buffer);
    // decoding reserves twice the bytes and grows beyond where it must.
    out.reserve(unitSize == 4 ? in.size() / 2 : in.size() * 2);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char buffer[1024];
    while (srcLeft > 0) {
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, int(dst - buffer));
        if (rc != size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: replace one unit of input and mark the loss.
        const size_t skip = std::min(srcLeft, size_t(unitSize));
        bool lossy = true;
        out.append(replacement(src, skip, &lossy));
        if (lossy && ok)
            *ok = false;
        src += skip;
        srcLeft -= skip;
    }
    char *dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, int(dst - buffer));
    iconv_close(cd);
    return out;
}

Replacement fixed(const char *bytes)
{
    return [r = QByteArray(bytes)](const char *, size_t, bool *) { return r; };
}

QByteArray ucs4Bytes(QStringView text)
{
    // UTF-32 input makes "one unit" exactly one character, surrogate pairs included; a lone
    // surrogate becomes U+FFFD, as QString::toUcs4() has it.
    QByteArray out(text.size() * qsizetype(sizeof(char32_t)), Qt::Uninitialized);
    auto *to = reinterpret_cast<char32_t *>(out.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate()) {
            *to++ = c.unicode();
        } else if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            *to++ = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        } else {
            *to++ = QChar::ReplacementCharacter;
        }
    }
    out.truncate(reinterpret_cast<char *>(to) - out.data());
    return out;
}

} // namespace

namespace Gbk {

QByteArray fromUnicode(const QString &text, bool *ok)
{
    return convert("GBK", "UTF-32LE", ucs4Bytes(text), 4, fixed("?"), ok);
}

namespace {

QByteArray extendedByIconv(const QString &text, bool *ok);

// The bytes of each character of the Basic Multilingual Plane as extendedByIconv gives them,
// kept as they are first met: exports of large tables meet the same few thousand characters
// again and again, and iconv's work per character was a good part of their time. An entry
// packs the bytes (the first in the low byte), their count from bit 32, whether they are exact
// (bit 35) and that the entry is filled (bit 36). Threads may fill an entry at once: they
// write the same value.
std::atomic<quint64> s_extended[0x10000];
constexpr quint64 ExactBit = quint64(1) << 35;
constexpr quint64 FilledBit = quint64(1) << 36;

quint64 extendedEntry(char16_t c)
{
    quint64 e = s_extended[c].load(std::memory_order_relaxed);
    if (e)
        return e;
    bool exact = true;
    const QByteArray bytes = extendedByIconv(QString(QChar(c)), &exact);
    if (bytes.isEmpty() || bytes.size() > 4)
        return 0;
    e = FilledBit | (exact ? ExactBit : 0) | (quint64(bytes.size()) << 32);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        e |= quint64(uchar(bytes.at(i))) << (8 * i);
    s_extended[c].store(e, std::memory_order_relaxed);
    return e;
}

} // namespace

// GB18030 throughout: byte-identical to GBK on every GBK character but the euro.
QByteArray fromUnicodeExtended(const QString &text, bool *ok)
{
    if (ok)
        *ok = true;
    QByteArray out(text.size() * 4, Qt::Uninitialized);
    char *to = out.data();
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            *to++ = char(c);
            continue;
        }
        // A character beyond the plane, or half of one: the whole text goes through iconv.
        const quint64 e = QChar::isSurrogate(c) ? 0 : extendedEntry(c);
        if (!e)
            return extendedByIconv(text, ok);
        if (!(e & ExactBit) && ok)
            *ok = false;
        const int n = int((e >> 32) & 7);
        for (int i = 0; i < n; ++i)
            *to++ = char(uchar(e >> (8 * i)));
    }
    out.truncate(to - out.data());
    return out;
}

namespace {

QByteArray extendedByIconv(const QString &text, bool *ok)
{
    // GB18030 agrees with GBK byte for byte on every GBK character; only the characters GBK
    // lacks take its four-byte form.
    const Replacement gb18030 = [](const char *unit, size_t size, bool *lossy) {
        bool exact = true;
        const QByteArray r = convert("GB18030", "UTF-32LE", QByteArray(unit, qsizetype(size)),
                                     4, fixed("?"), &exact);
        *lossy = !exact;
        return r;
    };
    // GBK's one-byte euro (0x80) is not GB18030: readers told either name would refuse the
    // file. The euro goes out in its GB18030 form, so the bytes are GB18030 throughout.
    if (ok)
        *ok = true;
    QByteArray out;
    const QStringView all(text);
    qsizetype from = 0;
    for (;;) {
        const qsizetype euro = all.indexOf(QChar(0x20AC), from);
        bool partOk = true;
        out += convert("GBK", "UTF-32LE",
                       ucs4Bytes(all.sliced(from, (euro < 0 ? all.size() : euro) - from)), 4,
                       gb18030, &partOk);
        if (!partOk && ok)
            *ok = false;
        if (euro < 0)
            break;
        out += "\xA2\xE3";
        from = euro + 1;
    }
    return out;
}

} // namespace

QString toUnicodeExtended(const QByteArray &bytes, bool *ok)
{
    // GB18030 reads GBK and its own four-byte forms; only GBK's single-byte euro sign (0x80)
    // is not GB18030.
    const Replacement euro = [](const char *unit, size_t, bool *lossy) {
        if (uchar(*unit) == 0x80) {
            *lossy = false;
            return QByteArray("\xE2\x82\xAC");
        }
        return QByteArray("\xEF\xBF\xBD");
    };
    return QString::fromUtf8(convert("UTF-8", "GB18030", bytes, 1, euro, ok));
}

QString toUnicode(const QByteArray &bytes, bool *ok)
{
    const QByteArray utf8 = convert("UTF-8", "GBK", bytes, 1, fixed("\xEF\xBF\xBD"), ok);
    return QString::fromUtf8(utf8);
}

int byteLength(const QString &text)
{
    return int(fromUnicode(text).size());
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString s = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace Gbk
