/*
 * Reads stored date texts by fixed character positions: the length picks the form, the separators
 * are checked, digits() turns each group into a number, and Qt's isValid() judges the calendar day
 * and the clock time. Results are written only after the last check, so a refused text leaves the
 * caller's variables alone.
 */
#include "platform/text/StoredDate.h"

namespace {

// The number written by the `count` digits from `at`; -1 when one of them is no digit.
int digits(QStringView text, qsizetype at, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

namespace StoredDate {

bool parse(QStringView text, QDate *date, QTime *time)
{
    // Must come first: the indexing below and in digits() relies on these lengths.
    if (text.size() != 10 && text.size() != 19)
        return false;
    if (text[4] != u'-' || text[7] != u'-')
        return false;
    const int y = digits(text, 0, 4);
    const int m = digits(text, 5, 2);
    const int d = digits(text, 8, 2);
    if (y < 0 || m < 0 || d < 0 || !QDate::isValid(y, m, d))
        return false;
    int h = 0, n = 0, s = 0;
    if (text.size() == 19) {
        if (text[10] != u' ' || text[13] != u':' || text[16] != u':')
            return false;
        h = digits(text, 11, 2);
        n = digits(text, 14, 2);
        s = digits(text, 17, 2);
        if (h < 0 || n < 0 || s < 0 || !QTime::isValid(h, n, s))
            return false;
    }
    *date = QDate(y, m, d);
    if (time)
        *time = QTime(h, n, s);
    return true;
}

} // namespace StoredDate
