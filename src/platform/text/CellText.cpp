#include "platform/text/CellText.h"

namespace {

// Whether the text goes out as it is: no CR to turn, no control character to drop.
bool exportsAsIs(const QString &text, bool keepBreaks)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x20 ? c == 0x7F : c != u'\n' && c != u'\t' && (c != u'\r' || !keepBreaks))
            return false;
    }
    return true;
}

QString exportText(const QString &text, bool keepBreaks)
{
    // Most texts are: they go out without a copy.
    if (exportsAsIs(text, keepBreaks))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' && !keepBreaks) {
            out += u'\n';
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\r' || c == u'\n' || c == u'\t' || (c >= 0x20 && c != 0x7F)) {
            out += QChar(c);
        }
    }
    return out;
}

} // namespace

QString CellTextForExport(const QString &text)
{
    return exportText(text, false);
}

QString CellTextForCsv(const QString &text)
{
    return exportText(text, true);
}

namespace {

// The apostrophes at the start, then a character a spreadsheet starts a formula with.
bool startsLikeFormula(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u'\'')
        ++i;
    if (i == text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

} // namespace

QString CsvTextForFile(const QString &text)
{
    return startsLikeFormula(text) ? u'\'' + text : text;
}

QString CsvTextFromFile(const QString &text)
{
    return text.startsWith(u'\'') && startsLikeFormula(text) ? text.mid(1) : text;
}

QString NumberCellText(double value)
{
    QString s;
    for (int digits = 15; digits <= 17; ++digits) {
        s = QString::number(value, 'g', digits);
        if (s.toDouble() == value)
            break;
    }
    return s;
}
