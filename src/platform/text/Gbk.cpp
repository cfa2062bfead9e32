#include "platform/text/Gbk.h"

#include <QList>
#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {

// One conversion with per-character recovery: iconv stops at a character it cannot convert,
// which is replaced and skipped so that the rest of the text still converts.
QByteArray convert(const char *to, const char *from, const QByteArray &in, int unitSize,
                   const QByteArray &replacement, bool *ok)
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
    out.reserve(in.size() * 2);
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
        // EILSEQ or EINVAL: skip one unit of input and mark the loss.
        if (ok)
            *ok = false;
        out.append(replacement);
        const size_t skip = std::min(srcLeft, size_t(unitSize));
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

} // namespace

namespace Gbk {

QByteArray fromUnicode(const QString &text, bool *ok)
{
    // UTF-32 input makes "one unit" exactly one character, surrogate pairs included.
    const QList<uint> ucs4 = text.toUcs4();
    const QByteArray in(reinterpret_cast<const char *>(ucs4.constData()),
                        int(ucs4.size() * sizeof(uint)));
    return convert("GBK", "UTF-32LE", in, 4, QByteArray("?"), ok);
}

QString toUnicode(const QByteArray &bytes, bool *ok)
{
    const QByteArray utf8 = convert("UTF-8", "GBK", bytes, 1, QByteArray("\xEF\xBF\xBD"), ok);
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
