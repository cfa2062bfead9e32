#include "platform/office/PlainDbText.h"

#include <QHash>
#include <QList>

#include <cerrno>
#include <iconv.h>

namespace PlainDb {

namespace {

iconv_t openDecoder(const QByteArray &codePage)
{
    return iconv_open("UTF-8", codePage.constData());
}

} // namespace

TextDecoder::TextDecoder(const QByteArray &codePage)
    : m_codePage(codePage.trimmed().toUpper())
{
    if (m_codePage == "UTF-8" || m_codePage == "UTF8") {
        m_utf8 = true;
        return;
    }
    // GBK, CP936 and GB18030 files are read alike: GB18030 reads GBK and its own four-byte
    // forms, and the one byte it lacks (CP936's euro, 0x80) is taken in decode().
    static const QList<QByteArray> chinese = {"GBK", "CP936", "936", "GB2312", "GB18030"};
    if (chinese.contains(m_codePage))
        m_codePage = "GB18030";
    iconv_t cd = m_codePage.isEmpty() ? iconv_t(-1) : openDecoder(m_codePage);
    if (cd == iconv_t(-1)) {
        m_codePage = "GB18030";
        cd = openDecoder(m_codePage);
    }
    m_cd = cd == iconv_t(-1) ? nullptr : cd;
}

TextDecoder::~TextDecoder()
{
    if (m_cd)
        iconv_close(static_cast<iconv_t>(m_cd));
}

QString TextDecoder::decode(const char *bytes, int length) const
{
    if (length <= 0)
        return QString();
    if (m_utf8 || !m_cd)
        return QString::fromUtf8(bytes, length);
    // Plain ASCII needs no conversion; most cells of most files are.
    bool ascii = true;
    for (int i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
    if (ascii)
        return QString::fromLatin1(bytes, length);

    iconv_t cd = static_cast<iconv_t>(m_cd);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray out(length * 4 + 8, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes);
    size_t inLeft = size_t(length);
    char *o = out.data();
    size_t outLeft = size_t(out.size());
    QString result;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG)
            break;   // cannot happen with four bytes out per byte in
        // An invalid or cut sequence: keep what was converted, mark the byte, go on.
        result += QString::fromUtf8(out.constData(), o - out.constData());
        const bool euro = m_codePage == "GB18030" && static_cast<unsigned char>(*in) == 0x80;
        result += euro ? QChar(0x20AC) : QChar(QChar::ReplacementCharacter);
        o = out.data();
        outLeft = size_t(out.size());
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    result += QString::fromUtf8(out.constData(), o - out.constData());
    return result;
}

QByteArray codePageName(int windowsCodePage)
{
    if (windowsCodePage <= 0)
        return QByteArrayLiteral("GBK");
    if (windowsCodePage == 65001)
        return QByteArrayLiteral("UTF-8");
    return QByteArrayLiteral("CP") + QByteArray::number(windowsCodePage);
}

QByteArray dbaseCodePage(const QByteArray &shapelibCodePage)
{
    const QByteArray cp = shapelibCodePage.trimmed().toUpper();
    if (cp.startsWith("LDID/")) {
        // Language driver ids of dBase and Visual FoxPro headers.
        static const QHash<int, int> ldid = {
            {1, 437},    {2, 850},    {3, 1252},   {4, 10000},  {8, 865},   {9, 437},
            {10, 850},   {11, 437},   {13, 437},   {14, 850},   {15, 437},  {16, 850},
            {17, 437},   {18, 850},   {19, 932},   {20, 850},   {21, 437},  {22, 850},
            {23, 865},   {24, 437},   {25, 437},   {26, 850},   {27, 437},  {28, 863},
            {29, 850},   {31, 852},   {34, 852},   {35, 852},   {36, 860},  {37, 850},
            {38, 866},   {55, 850},   {64, 852},   {77, 936},   {78, 949},  {79, 950},
            {80, 874},   {87, 1252},  {88, 1252},  {89, 1252},  {100, 852}, {101, 866},
            {102, 865},  {103, 861},  {104, 895},  {105, 620},  {106, 737}, {107, 857},
            {108, 863},  {120, 950},  {121, 949},  {122, 936},  {123, 932}, {124, 874},
            {134, 737},  {135, 852},  {136, 857},  {150, 10007}, {151, 10029},
            {152, 10006}, {200, 1250}, {201, 1251}, {202, 1254}, {203, 1253}, {204, 1257},
        };
        const int id = cp.mid(5).toInt();
        return codePageName(ldid.value(id, 0));
    }
    if (cp.isEmpty())
        return QByteArrayLiteral("GBK");
    bool numeric = false;
    const int n = cp.toInt(&numeric);
    if (numeric)
        return codePageName(n);
    // "ANSI 1252", "88591" and similar .cpg texts: iconv knows most names as they are.
    if (cp.startsWith("ANSI "))
        return codePageName(cp.mid(5).toInt());
    return cp;
}

} // namespace PlainDb
