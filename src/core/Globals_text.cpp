// Text, number and date routines of Globals (declared in Globals.h).
#include "core/Globals.h"

#include "platform/text/Clock.h"
#include "platform/text/ConversionError.h"
#include "platform/text/Gbk.h"
#include "platform/text/Pinyin.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <limits>

namespace {

// Only the ASCII digits count. QChar::isDigit also accepts digits of other scripts, on which the
// comparison with 9 and the plus one in incrementDigits would not work.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The empty text is ruled out first, because all_of answers true for it. IncCode needs that for a
// lone sign, and NormalizeDateText for an empty part as in "2020--01".
bool allDigits(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), isDigit);
}

// The digit string plus one, with carry ("0099" -> "0100", "99" -> "100").
QString incrementDigits(QString digits)
{
    // From the right, a 9 turns into 0 and passes the carry on; the first other digit takes it and
    // ends the walk. "0199" goes over "0190" and "0100" to "0200".
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    // Reached when no digit could take the carry, so the text grows by one character.
    return u'1' + digits;
}

// The characters of a text one by one (a surrogate pair is one character).
QStringList characters(const QString &text)
{
    QStringList out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate at the very end has no partner and is taken as a single unit.
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            out << text.mid(i, 2);
            ++i;
        } else {
            out << text.mid(i, 1);
        }
    }
    return out;
}

} // namespace

// A run of separators counts as one and leading ones are skipped, so ",a,,b" gives "a" and "b".
// The list is emptied first, whatever it held.
void SplitString(const QString &text, QChar separator, QStringList &list)
{
    list.clear();
    qsizetype pos = 0;
    const qsizetype n = text.size();
    auto skipSeparators = [&] {
        while (pos < n && text[pos] == separator)
            ++pos;
    };
    skipSeparators();
    while (true) {
        const qsizetype next = text.indexOf(separator, pos);
        if (next < 0)
            break;
        list << text.mid(pos, next - pos);
        pos = next + 1;
        // One separator as the last character stands for an empty last entry: "a,b," gives "a",
        // "b" and "". After "a,," the skipping has already reached the end, so the list is just
        // "a".
        if (pos >= n) {
            list << QString();
            return;
        }
        skipSeparators();
    }
    // Only the piece behind the last separator is trimmed; the pieces before it keep their blanks.
    if (pos < n)
        list << text.mid(pos).trimmed();
}

// Gives month/day/year without leading zeros, "2020-3-5" becoming "3/5/2020". Text that is no
// valid date gives the fixed text 01/01/00 instead of an error, so a caller has to compare with
// that to notice.
QString NormalizeDateText(const QString &text)
{
    static const QString bad = QStringLiteral("01/01/00");
    QString t = text.trimmed();
    // The length alone decides what is filled in: "2021" becomes "2021-01-01" and "2021-3" becomes
    // "2021-3-01".
    if (t.size() == 4)
        t += QStringLiteral("-01-01");
    else if (t.size() >= 5 && t.size() <= 7)
        t += QStringLiteral("-01");
    const QStringList parts = t.split(u'-');
    // Checking digits and lengths here means the toInt calls below can neither fail nor overflow.
    if (parts.size() != 3 || !std::all_of(parts.begin(), parts.end(), allDigits)
        || parts[0].size() > 4 || parts[1].size() > 2 || parts[2].size() > 2)
        return bad;
    int year = parts[0].toInt();
    // The pivot is fixed: "20-05-06" is in 2020, "21-05-06" in 1921. Years of three or four digits
    // are taken as written.
    if (parts[0].size() <= 2)
        year += year <= 20 ? 2000 : 1900;
    const QDate date(year, parts[1].toInt(), parts[2].toInt());
    // Catches days the month does not have, such as 2021-02-30.
    if (!date.isValid())
        return bad;
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

// Gives the code that follows this one. Whole numbers are counted by value and padded back to
// their old width; other codes have one run of digits counted up inside the text. The tests go
// from special to general, so their order matters.
QString IncCode(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("1");
    // Just the single character 9 starts the BH series; "09" is a number like others and gives
    // "10".
    if (code == u"9")
        return QStringLiteral("BH0001");

    // A lone sign has no digits behind it, so it is no number here and ends at the bottom as "-1"
    // or "+1".
    const bool signedNumber = (code[0] == u'-' || code[0] == u'+') && allDigits(code.mid(1));
    if (signedNumber || allDigits(code)) {
        bool ok = false;
        const qlonglong value = code.toLongLong(&ok);
        QString next;
        // The test against the maximum keeps value + 1 from overflowing. A signed number that does
        // not fit leaves next empty, and the search for a digit run below takes over.
        if (ok && value < std::numeric_limits<qlonglong>::max())
            next = QString::number(value + 1);
        else if (!signedNumber)
            next = incrementDigits(code); // too long for 64 bits: count on in the text
        if (!next.isEmpty()) {
            // QString::number drops leading zeros, so they are put back, behind a minus sign if
            // there is one: "0099" gives "100" and then "0100", "-007" gives "-6" and then "-006".
            const qsizetype missing = code.size() - next.size();
            if (missing > 0)
                next.insert(next.startsWith(u'-') ? 1 : 0, QString(missing, u'0'));
            return next;
        }
    }

    // The digit run that counts: the last one that follows other characters, else the one the
    // code begins with.
    qsizetype runStart = -1;
    qsizetype runEnd = -1;
    for (qsizetype i = 0; i < code.size();) {
        if (!isDigit(code[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < code.size() && isDigit(code[j]))
            ++j;
        // A later run replaces an earlier one, as it cannot start at 0: in "A01-9X" the run is
        // "9", in "12AB" it is "12".
        if (runStart < 0 || i > 0) {
            runStart = i;
            runEnd = j;
        }
        i = j;
    }
    // A code without digits starts counting behind it, so that the next call gives "…2".
    if (runStart < 0)
        return code + u'1';
    // The text on both sides of the run stays, and a carry may lengthen the code: "A01-9X" becomes
    // "A01-10X", "A099B" becomes "A100B".
    return code.left(runStart) + incrementDigits(code.mid(runStart, runEnd - runStart))
           + code.mid(runEnd);
}

// The width counts GBK bytes, not characters, so a Chinese character takes two places: one of them
// padded to width 4 gets two zeros. Text already as wide or wider comes back uncut.
QString PadLeftZero(const QString &text, int width)
{
    const int length = Gbk::byteLength(text);
    return width > length ? QString(width - length, u'0') + text : text;
}

// Measured in GBK bytes like PadLeftZero, so columns of mixed Chinese and Latin text line up in a
// fixed-width font. Nothing is cut here either.
QString PadRight(const QString &text, int width)
{
    const int length = Gbk::byteLength(text);
    return width > length ? text + QString(width - length, u' ') : text;
}

// Doubles each apostrophe, "it's" becoming "it''s", for use inside an SQL literal. The enclosing
// quotes are left to the caller, as ExpandFilterMacros does it.
QString QuoteSqlText(const QString &text)
{
    QString out = text;
    return out.replace(u'\'', QStringLiteral("''"));
}

// Looks at the first character alone and ignores the rest. Empty text gives "?", so the answer is
// never empty.
QString GetHanziInitial(const QString &character)
{
    if (character.isEmpty())
        return QStringLiteral("?");
    const QString first = characters(character).constFirst();
    // A one-byte character is its own initial, whatever case.
    if (first.size() == 1 && first[0].unicode() < 0x80)
        return first;
    // Two units are a character beyond GBK's plane (or a broken pair): no initial.
    const char initial = first.size() == 1 ? Pinyin::initialOf(first[0].unicode()) : '?';
    return QString(QLatin1Char(initial));
}

// Keeps the items whose leading characters have the typed initials, place by place and in any
// letter case; an item may be longer than the abbreviation. "a?c" accepts "ABCD" but not "AC". The
// accepted items come back as one string with a carriage return between them.
QString FilterByPinyinInitials(const QStringList &items, const QString &abbreviation)
{
    QStringList accepted;
    for (const QString &item : items) {
        // Starts as a match, so a blank item is kept without being compared, and an empty
        // abbreviation keeps the whole list.
        bool match = true;
        if (!item.trimmed().isEmpty()) {
            // Character by character, so that letters and digits in an item (a one-byte
            // character each) keep the Chinese characters behind them in step.
            const QStringList chars = characters(item);
            for (qsizetype j = 0; j < abbreviation.size() && match; ++j) {
                const QChar typed = abbreviation[j];
                // A question mark or blank stands for any character and does not even need one:
                // "ab?" accepts "ab".
                if (typed == u'?' || typed == u' ')
                    continue;
                // The length test comes first, as it keeps chars[j] in range; an item too short
                // for a typed letter is dropped.
                match = j < chars.size()
                        && GetHanziInitial(chars[j]).toUpper() == QString(typed.toUpper());
            }
        }
        if (match)
            accepted << item;
    }
    return accepted.join(QChar(13));
}

// Makes the wildcards of LIKE plain characters, "50%_!" becoming "50!%!_!!". The escapes work only
// in a condition that says ESCAPE '!', and apostrophes are left as they are.
QString EscapeLikeText(const QString &text)
{
    QString e = text;
    // The escape character itself has to be doubled first. Done last, it would turn "5!%" into
    // "5!!%", where the percent sign is a wildcard again.
    e.replace(QLatin1Char('!'), QStringLiteral("!!"))
        .replace(QLatin1Char('%'), QStringLiteral("!%"))
        .replace(QLatin1Char('_'), QStringLiteral("!_"));
    return e;
}

// Walks the filter once and hands each word outside quotes and brackets to replace, with its
// position in the original filter. Replacements go straight to the output and are not searched
// again.
QString ReplaceFilterWords(
    const QString &filter,
    const std::function<QString(QStringView word, qsizetype at)> &replace)
{
    // Letters of any script count, so a Chinese field name is one word, and so do digits, so
    // replace is also given plain numbers. A dot ends a word: "T.Name" gives two.
    const auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    QString out;
    out.reserve(filter.size());
    const qsizetype n = filter.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = filter.at(i);
        if (c == u'\'' || c == u'"' || c == u'[') {
            // Quoted text and bracketed names are copied as they stand; one left open runs to
            // the end, so nothing behind an unpaired quote is taken for a word.
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (filter.at(j) == close) {
                    // A doubled quote belongs to the text, so 'it''s' is passed over as one
                    // literal. A bracketed name ends at its first closing bracket.
                    if (close != u']' && j + 1 < n && filter.at(j + 1) == close) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            out += QStringView(filter).mid(i, qMin(j, n) - i);
            i = j;
            continue;
        }
        // An ampersand starts a word only when a word character follows it, so "&Now" arrives
        // whole while the one in "a & b" is copied.
        const bool amp = c == u'&' && i + 1 < n && wordChar(filter.at(i + 1));
        if (!amp && !wordChar(c)) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && wordChar(filter.at(j)))
            ++j;
        const QStringView word = QStringView(filter).mid(i, j - i);
        const QString replacement = replace(word, i);
        // Null and empty differ here: a null string leaves the word as it was, an empty one
        // removes it.
        if (replacement.isNull())
            out += word;
        else
            out += replacement;
        i = j;
    }
    return out;
}

QString ExpandFilterMacros(const QString &filter)
{
    // "UserName" in any letter case: the stored per-user filter is written "USERID=USERNAME",
    // and left unexpanded it would not limit a user to his own rows. Inside quotes it is text
    // ('UserName' stays as written), and a longer name (LastUserName) is another field.
    const QString user = u'\'' + QuoteSqlText(CurUserName) + u'\'';
    // Read once per call, so that several &Now in one filter get the same day even around
    // midnight.
    const QString today = Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
    return ReplaceFilterWords(filter, [&](QStringView word, qsizetype) {
        if (word.compare(u"UserName", Qt::CaseInsensitive) == 0)
            return user;
        // Unlike UserName, this one must match in letter case; "&now" stays as written.
        if (word == u"&Now")
            return today;
        return QString();
    });
}

QDate NextDay(const QDate &date)
{
    return date.addDays(1);
}

// The time of day is dropped: 2024-02-28 15:30 gives 2024-02-29 00:00.
QDateTime NextDay(const QDateTime &moment)
{
    return QDateTime(moment.date().addDays(1), QTime(0, 0), moment.timeSpec());
}

// Entries 0 to 9 of the numeral table are the digits and entry 10 is ten. 15 is written as ten,
// five without a leading one, 20 as two, ten and 23 as two, ten, three.
QString SmallNumberToChinese(int n)
{
    if (n < 0 || n > 99)
        throw ConversionError(QStringLiteral("%1 不在 0 到 99 之间").arg(n));
    const QString ten = QString::fromUtf16(ChineseDateNumerals[10]);
    auto digit = [](int d) { return QString::fromUtf16(ChineseDateNumerals[d]); };
    if (n < 10)
        return digit(n);
    QString out = n >= 20 ? digit(n / 10) + ten : ten;
    if (n % 10)
        out += digit(n % 10);
    return out;
}

// Spelled digit by digit, not as a number: 2024 becomes two, zero, two, four. A minus sign would
// index outside the table, so negative years are refused first.
QString YearToChinese(int year)
{
    if (year < 0)
        throw ConversionError(QStringLiteral("%1 不是有效的年份").arg(year));
    QString out;
    for (QChar c : QString::number(year))
        out += QString::fromUtf16(ChineseDateNumerals[c.unicode() - u'0']);
    return out;
}

QString DateToChinese(const QString &date)
{
    // The size test has to come first, as it keeps the positions 4 and 7 in range. With the form
    // and the calendar both checked, month and day lie within what SmallNumberToChinese accepts.
    const bool form = date.size() == 10 && date[4] == u'-' && date[7] == u'-'
                      && allDigits(QStringView(date).mid(0, 4))
                      && allDigits(QStringView(date).mid(5, 2))
                      && allDigits(QStringView(date).mid(8, 2));
    if (!form || !QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
        throw ConversionError(QStringLiteral("“%1”不是有效的日期").arg(date));
    return YearToChinese(date.left(4).toInt()) + QStringLiteral("年")
           + SmallNumberToChinese(date.mid(5, 2).toInt()) + QStringLiteral("月")
           + SmallNumberToChinese(date.mid(8, 2).toInt()) + QStringLiteral("日");
}

// The comparison is exact, letter case included.
bool IsPictureField(const QString &fieldName)
{
    for (const char16_t *name : PictureFieldNames) {
        if (fieldName == QStringView(name))
            return true;
    }
    return false;
}

// Captions of two or three Chinese characters are stretched to the width of four: 4 bytes plus 4
// blanks and 6 bytes plus 2 blanks both make 8. Testing bytes and characters together makes sure
// that each character is a two-byte one; other captions stay as they are.
QString SpaceOutName(const QString &caption)
{
    const int bytes = Gbk::byteLength(caption);
    if (bytes == 4 && caption.size() == 2)
        return QString(caption.at(0)) + QStringLiteral("    ") + caption.at(1);
    if (bytes == 6 && caption.size() == 3)
        return QString(caption.at(0)) + u' ' + caption.at(1) + u' ' + caption.at(2);
    return caption;
}
