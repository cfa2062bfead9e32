#pragma once

#include <QByteArray>
#include <QString>

// Text of plain database files in their own code page, converted through iconv.
namespace PlainDb {

// Turns one code page's bytes into text. Undecodable bytes become U+FFFD.
class TextDecoder
{
public:
    // An iconv name ("GBK", "CP1252", "UTF-8"). GBK, CP936 and GB18030 all read as GB18030
    // with CP936's one-byte euro; an unknown name falls back to that, the code page of the
    // shop's own files.
    explicit TextDecoder(const QByteArray &codePage);
    ~TextDecoder();
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;

    QString decode(const char *bytes, int length) const;
    QString decode(const QByteArray &bytes) const { return decode(bytes.constData(),
                                                                  int(bytes.size())); }
    const QByteArray &codePage() const { return m_codePage; }

private:
    QByteArray m_codePage;
    void *m_cd = nullptr;   // iconv_t
    bool m_utf8 = false;
};

// The iconv name of a Windows code page number (936 -> "CP936"); 0 gives GBK.
QByteArray codePageName(int windowsCodePage);

// The code page of a dBase file from its language driver id (the header byte 29, "LDID/<n>")
// or from the text of its .cpg file ("936", "GBK", "UTF-8"); empty or unknown gives GBK.
QByteArray dbaseCodePage(const QByteArray &shapelibCodePage);

} // namespace PlainDb
