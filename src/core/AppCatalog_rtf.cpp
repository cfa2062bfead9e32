// The plain text of rich-text fields (declared in AppCatalog.h): a small reader of our own, since
// only the text is wanted and no widget should be needed for it.
#include "core/AppCatalog.h"

#include "platform/db/DataSet.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataSource.h"

#include <QList>

namespace {

const QLatin1String RtfStart("{\\rtf");

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Reads the text in one pass. m_pos moves only forward, the top of m_groups holds the state of the
// innermost open group, and decoded text collects in m_out. Each object serves a single read().
class RtfReader
{
public:
    explicit RtfReader(const QString &rtf) : m_in(rtf) {}

    QString read()
    {
        // The base group keeps m_groups.last() valid for text outside any braces.
        m_groups.append(Group());
        while (m_pos < m_in.size()) {
            const QChar c = m_in.at(m_pos++);
            if (c == u'{') {
                m_groups.append(m_groups.last());
            } else if (c == u'}') {
                // The base group is never removed, so a surplus "}" is ignored.
                if (m_groups.size() > 1)
                    m_groups.removeLast();
            } else if (c == u'\\') {
                controlSymbolOrWord();
            } else if (c == u'\r' || c == u'\n') {
                // Line breaks of the file itself are no text.
            } else {
                text(c);
            }
        }
        flush();
        return m_out;
    }

private:
    struct Group {
        bool skip = false;
        int uc = 1;   // characters standing in for each \uN
    };

    bool skipping() const { return m_groups.last().skip; }

    // GBK characters can arrive as two separate escapes: \'d6\'d0 is the one character "中". The
    // bytes therefore wait in m_bytes until something that is not a byte follows, or the input
    // ends; decoding them singly would break the pair.
    void flush()
    {
        if (!m_bytes.isEmpty()) {
            m_out += Gbk::toUnicode(m_bytes);
            m_bytes.clear();
        }
    }

    void text(QChar c)
    {
        if (m_fallback > 0) {
            --m_fallback;
            return;
        }
        if (skipping())
            return;
        if (c.unicode() < 0x80) {
            m_bytes.append(char(c.unicode()));
        } else {
            // Waiting bytes are decoded first, so the output keeps the order of the input.
            flush();
            m_out += c;
        }
    }

    void byte(char b)
    {
        if (m_fallback > 0) {
            --m_fallback;
            return;
        }
        if (!skipping())
            m_bytes.append(b);
    }

    void character(const QString &s)
    {
        if (skipping())
            return;
        flush();
        m_out += s;
    }

    void controlSymbolOrWord()
    {
        if (m_pos >= m_in.size())
            return;
        const QChar c = m_in.at(m_pos);
        // The ASCII test matters because isLetter() is also true for Chinese characters, which
        // cannot be part of a control word.
        if (c.isLetter() && c.unicode() < 0x80) {
            controlWord();
            return;
        }
        ++m_pos;
        if (c == u'\'') {
            // When two hex digits do not follow, only the \' itself is dropped and the next
            // characters are read as ordinary text.
            if (m_pos + 1 < m_in.size() && isHex(m_in.at(m_pos)) && isHex(m_in.at(m_pos + 1))) {
                byte(char(m_in.mid(m_pos, 2).toInt(nullptr, 16)));
                m_pos += 2;
            }
        } else if (c == u'*') {
            m_groups.last().skip = true;
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            text(c);
        } else if (c == u'~') {
            text(u' ');
        } else if (c == u'\r' || c == u'\n') {
            // Of a CR LF pair only the CR is consumed here; read() ignores the LF, so one break
            // results.
            character(QStringLiteral("\r\n"));   // "\" before a line break is a \par
        }
    }

    void controlWord()
    {
        // Takes letters, an optional signed number and one space. In "\fs24 Text" the word is
        // "fs", the parameter 24, and "Text" remains. Words not handled below have no effect,
        // which is how formatting disappears while its text stays.
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() && m_in.at(m_pos).isLetter() && m_in.at(m_pos).unicode() < 0x80)
            ++m_pos;
        const QString word = m_in.mid(start, m_pos - start);
        bool hasParam = false;
        int param = 0;
        const qsizetype numStart = m_pos;
        if (m_pos < m_in.size() && m_in.at(m_pos) == u'-')
            ++m_pos;
        while (m_pos < m_in.size() && m_in.at(m_pos).isDigit())
            ++m_pos;
        if (m_pos > numStart) {
            param = m_in.mid(numStart, m_pos - numStart).toInt(&hasParam);
        }
        if (m_pos < m_in.size() && m_in.at(m_pos) == u' ')
            ++m_pos;   // the delimiter belongs to the word

        if (word == u"fonttbl" || word == u"colortbl" || word == u"stylesheet") {
            m_groups.last().skip = true;
        } else if (word == u"par" || word == u"line") {
            character(QStringLiteral("\r\n"));
        } else if (word == u"uc" && hasParam) {
            m_groups.last().uc = qMax(0, param);
        } else if (word == u"u" && hasParam) {
            const char16_t code = char16_t(param < 0 ? param + 65536 : param);
            character(QString(QChar(code)));
            m_fallback = m_groups.last().uc;
        }
    }

    const QString m_in;
    qsizetype m_pos = 0;
    QList<Group> m_groups;
    QString m_out;
    QByteArray m_bytes;   // text read so far as GBK bytes, decoded together
    int m_fallback = 0;
};

} // namespace

QString RtfToPlainText(const QString &text)
{
    if (!text.startsWith(RtfStart))
        return text;
    return RtfReader(text).read();
}

QString GetRichText(const QString &fieldName, DataSource *source)
{
    DataSet *ds = source ? source->dataSet() : nullptr;
    if (!ds)
        return QString();
    return RichTextOfValue(ds->fieldByName(fieldName)->value());
}

QString RichTextOfValue(const QVariant &value)
{
    // Binary values still need their encoding worked out; other values are already text and only
    // need the RTF removed.
    if (value.typeId() == QMetaType::QByteArray)
        return PlainTextOfBytes(value.toByteArray());
    return RtfToPlainText(value.toString());
}

QString PlainTextOfBytes(const QByteArray &bytes)
{
    // Rich text is ASCII with escapes; other bytes are the shop's own text.
    if (bytes.startsWith("{\\rtf"))
        return RtfToPlainText(QString::fromLatin1(bytes));
    // UTF-8 is tried first because its strict form makes a wrong match unlikely, whereas many
    // UTF-8 sequences would also pass as GBK. Pure ASCII reads the same either way.
    return Gbk::isValidUtf8(bytes) ? QString::fromUtf8(bytes) : Gbk::toUnicode(bytes);
}
