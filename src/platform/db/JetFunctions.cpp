/*
 * Supplies the date, text and number functions that Jet SQL expects and registers them on an
 * SQLite connection, with two aggregates that sum floating-point columns and money. The plain
 * functions (parseDate, dateDiff, str, val, format) do the work on Qt types. Thin fn... callbacks
 * unpack the SQLite arguments, call them and hand back the result. What cannot be worked out, such
 * as an unreadable date or an unknown unit, comes back as SQL NULL and not as an error. The
 * registrations table drives both registerOn and names, so a new scalar function needs its
 * callback and a row there. registerOn must run on a connection before SQL that uses these names
 * is prepared on it.
 */
#include "platform/db/JetFunctions.h"

#include "platform/db/SqlDialect.h"
#include "platform/text/Clock.h"
#include "platform/text/Currency.h"
#include "platform/text/Pinyin.h"

#include <QLocale>
#include <QRegularExpression>

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <limits>

namespace JetFunctions {

std::optional<QDateTime> parseDate(const QString &text)
{
    // jetDateToIso does the reading of the many spellings; here its answer is only turned into a
    // QDateTime. An empty answer means that the text is no date.
    const QString iso = Db::jetDateToIso(text);
    if (iso.isEmpty())
        return std::nullopt;
    // More than 10 characters means that a time follows 'yyyy-MM-dd'; a bare date gets midnight.
    const QDateTime dt = iso.size() > 10
        ? QDateTime::fromString(iso, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        : QDateTime(QDate::fromString(iso, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    // Catches a text that has the ISO shape but names no real day or time.
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

namespace {

// C++ division cuts toward zero, which would make the interval around zero twice as wide. Rounding
// down keeps all intervals equal: floorDiv(-1, 7) is -1, where -1 / 7 is 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Seconds on a plain calendar of 86400-second days. No time zone enters, so a daylight saving
// change does not shift a difference.
qint64 secondsOf(const QDateTime &t)
{
    return t.date().toJulianDay() * 86400 + t.time().msecsSinceStartOfDay() / 1000;
}

} // namespace

// Counts the unit boundaries between a and b, not the elapsed time: 10:59:59 to 11:00:00 is 1 for
// "h", and 31 December to 1 January is 1 for "yyyy". "w" is the exception, counting whole spans of
// seven days. The result is negative when b is the earlier one; an unknown unit gives nullopt.
std::optional<qint64> dateDiff(const QString &unit, const QDateTime &a, const QDateTime &b)
{
    const QString u = unit.trimmed().toLower();
    const QDate da = a.date(), db = b.date();
    if (u == QLatin1String("yyyy"))
        return db.year() - da.year();
    // Quarters get a running number, so that a change of year needs no special case: December 2023
    // is 2023*4+3 = 8095, January 2024 is 2024*4+0 = 8096, difference 1.
    if (u == QLatin1String("q"))
        return (db.year() * 4 + (db.month() - 1) / 3) - (da.year() * 4 + (da.month() - 1) / 3);
    if (u == QLatin1String("m"))
        return (db.year() * 12 + db.month()) - (da.year() * 12 + da.month());
    if (u == QLatin1String("d") || u == QLatin1String("y"))
        return db.toJulianDay() - da.toJulianDay();
    if (u == QLatin1String("w"))
        return (db.toJulianDay() - da.toJulianDay()) / 7;   // whole weeks, toward zero
    if (u == QLatin1String("ww")) {
        // Sundays crossed: weeks counted from a Sunday.
        const qint64 sunday = QDate(2000, 1, 2).toJulianDay();
        // Days before the reference Sunday are negative, hence floorDiv: from Saturday 2000-01-01
        // (-1, week -1) to Sunday 2000-01-02 (0, week 0) is one week crossed.
        return floorDiv(db.toJulianDay() - sunday, 7) - floorDiv(da.toJulianDay() - sunday, 7);
    }
    // Both ends are cut down to their hour or minute before subtracting; dividing the difference
    // of the seconds would count elapsed hours instead.
    const qint64 sa = secondsOf(a), sb = secondsOf(b);
    if (u == QLatin1String("h"))
        return floorDiv(sb, 3600) - floorDiv(sa, 3600);
    if (u == QLatin1String("n"))
        return floorDiv(sb, 60) - floorDiv(sa, 60);
    if (u == QLatin1String("s"))
        return sb - sa;
    return std::nullopt;
}

namespace {

// The text of a number without a mask. Whole numbers below 1e15 are written out in full; others
// get 15 significant digits, which hides binary noise (0.1 + 0.2 gives 0.3) and puts large ones in
// exponent form with a capital E, as 1E+15.
QString plainNumber(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15).toUpper();
}

// Decimal digits of |value| rounded half away from zero to `decimals` places, computed on the
// 15-digit decimal form so that 2.675 rounds like the 2.675 the user sees.
QString roundedFixed(double value, int decimals)
{
    // Works on the absolute value; the sign is left to the caller, who knows whether the rounded
    // result is still other than zero.
    const QString e = QString::number(std::fabs(value), 'e', 14);   // d.dddddddddddddde+xx
    const int ePos = e.indexOf(QLatin1Char('e'));
    // Drops the point at index 1, leaving 15 bare digits; pointPos then says where the point
    // belongs. 2.675 becomes "267500000000000" with pointPos 1.
    QString digits = e.left(1) + e.mid(2, ePos - 2);
    int pointPos = e.mid(ePos + 1).toInt() + 1;   // digits before the decimal point
    // A value below 1 needs its leading zeros back: 0.05 has pointPos -1, gets two zeros in front
    // ("005...") and pointPos 1.
    if (pointPos < 1) {
        digits = QString(1 - pointPos, QLatin1Char('0')) + digits;
        pointPos = 1;
    }
    // The number of digits that stay. The digit at index keep decides the rounding, so the text is
    // padded until that index exists.
    const int keep = pointPos + decimals;
    if (digits.size() < keep + 1)
        digits += QString(keep + 1 - digits.size(), QLatin1Char('0'));
    // For 2.675 with two decimals keep is 3 and the digit there is 5, so "267" is rounded up to
    // "268" and the result is 2.68.
    const bool up = digits.at(keep) >= QLatin1Char('5');
    digits.truncate(keep);
    if (up) {
        int k = keep - 1;
        while (k >= 0) {
            if (digits.at(k) == QLatin1Char('9')) {
                digits[k] = QLatin1Char('0');
                --k;
            } else {
                digits[k] = QChar(digits.at(k).unicode() + 1);
                break;
            }
        }
        // The carry ran through all digits: 9.995 to two decimals goes from "999" to "000", then
        // "1000" with the point one place further on, giving 10.00.
        if (k < 0) {
            digits.prepend(QLatin1Char('1'));
            ++pointPos;
        }
    }
    QString intPart = digits.left(pointPos);
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    if (decimals <= 0)
        return intPart;
    return intPart + QLatin1Char('.') + digits.mid(pointPos);
}

// Formats by a mask of '#', '0', ',', one point and a closing '%'. A mask of another shape, such
// as "0.0.0", or one without a digit place gives nullopt, which format turns into a null value.
std::optional<QVariant> formatNumber(double value, const QString &mask)
{
    static const QRegularExpression numberMask(QStringLiteral(R"(^([#0,]*)(?:\.([#0]*))?(%?)$)"));
    const QRegularExpressionMatch m = numberMask.match(mask);
    if (!m.hasMatch() || (!mask.contains(QLatin1Char('0')) && !mask.contains(QLatin1Char('#'))))
        return std::nullopt;
    const QString intMask = m.captured(1), fracMask = m.captured(2);
    const bool percent = !m.captured(3).isEmpty();
    // Must come before the rounding, as the decimals of the mask count in the percentage: 0.1234
    // with "0.00%" is 12.34%.
    if (percent)
        value *= 100;
    const int decimals = fracMask.size();
    const int required = fracMask.count(QLatin1Char('0'));
    const QString fixed = roundedFixed(value, decimals);
    QString intPart = fixed.section(QLatin1Char('.'), 0, 0);
    QString frac = fixed.section(QLatin1Char('.'), 1);
    // Rounding fills as many decimals as the mask has places; trailing zeros beyond the count of
    // '0' places go again. With "0.0#" the value 2.5 stays "2.5", and 2.25 stays "2.25".
    while (frac.size() > required && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    const int minInt = intMask.count(QLatin1Char('0'));
    // Without a '0' before the point a zero integer part is not shown: 0.5 with "#.00" gives
    // ".50".
    if (intPart == QLatin1String("0") && minInt == 0)
        intPart.clear();
    while (intPart.size() < minInt)
        intPart.prepend(QLatin1Char('0'));
    // A comma anywhere in the integer part of the mask turns on grouping by thousands. Inserting
    // from the right keeps the smaller positions valid: 1234567 becomes "1234,567", then
    // "1,234,567". It follows the zero padding, so padded digits are grouped too.
    if (intMask.contains(QLatin1Char(','))) {
        for (int k = intPart.size() - 3; k > 0; k -= 3)
            intPart.insert(k, QLatin1Char(','));
    }
    // Tests the rounded digits, not the value, so that -0.004 with "0.00" shows "0.00" without a
    // minus.
    const bool zero = intPart.count(QLatin1Char('0')) + intPart.count(QLatin1Char(','))
                          == intPart.size()
        && frac.count(QLatin1Char('0')) == frac.size();
    QString out = (value < 0 && !zero ? QStringLiteral("-") : QString()) + intPart;
    if (!frac.isEmpty())
        out += QLatin1Char('.') + frac;
    if (percent)
        out += QLatin1Char('%');
    return QVariant(out);
}

// Walks the mask once. A run of the same letter, in either case, is one token whose length picks
// the form; a backslash or double quotes make text literal, and other characters are copied as
// they are. Month and day names are Chinese whatever the system's locale.
QString formatDate(const QDateTime &t, const QString &mask)
{
    static const QLocale zh(QLocale::Chinese, QLocale::China);
    QString out;
    bool afterHour = false;
    const int n = mask.size();
    int i = 0;
    while (i < n) {
        const QChar c = mask.at(i);
        if (c == QLatin1Char('\\') && i + 1 < n) {
            out += mask.at(i + 1);
            i += 2;
            continue;
        }
        if (c == QLatin1Char('"')) {
            const int close = mask.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote takes the rest of the mask as literal text.
            const int end = close < 0 ? n : close;
            out += mask.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const QChar lc = c.toLower();
        if (!QStringLiteral("ymdhnsq").contains(lc)) {
            out += c;
            ++i;
            continue;
        }
        int j = i;
        while (j < n && mask.at(j).toLower() == lc)
            ++j;
        const int run = j - i;
        i = j;
        const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        switch (lc.unicode()) {
        case 'y':
            // One 'y' alone is the day of the year, two give the year's last two digits, three or
            // more the full year.
            if (run >= 3)
                out += QString::number(t.date().year());
            else if (run == 2)
                out += two(t.date().year() % 100);
            else
                out += QString::number(t.date().dayOfYear());
            break;
        case 'q':
            out += QString::number((t.date().month() - 1) / 3 + 1);
            break;
        case 'm':
            // 'm' means minutes straight after an hour token, else the month: in "yyyy-mm-dd
            // hh:mm" the first is the month, the second the minute. Runs of three or more are
            // month names even there.
            if (afterHour && run <= 2) {
                out += run == 2 ? two(t.time().minute()) : QString::number(t.time().minute());
            } else if (run >= 4) {
                out += zh.monthName(t.date().month(), QLocale::LongFormat);
            } else if (run == 3) {
                out += zh.monthName(t.date().month(), QLocale::ShortFormat);
            } else {
                out += run == 2 ? two(t.date().month()) : QString::number(t.date().month());
            }
            break;
        case 'd':
            if (run >= 4)
                out += zh.dayName(t.date().dayOfWeek(), QLocale::LongFormat);
            else if (run == 3)
                out += zh.dayName(t.date().dayOfWeek(), QLocale::ShortFormat);
            else
                out += run == 2 ? two(t.date().day()) : QString::number(t.date().day());
            break;
        case 'h':
            out += run >= 2 ? two(t.time().hour()) : QString::number(t.time().hour());
            break;
        case 'n':
            out += run >= 2 ? two(t.time().minute()) : QString::number(t.time().minute());
            break;
        case 's':
            out += run >= 2 ? two(t.time().second()) : QString::number(t.time().second());
            break;
        }
        // Set after letter tokens only: literals skip this line by their continue, so the ':' in
        // "hh:mm" does not make the program forget the hour.
        afterHour = lc == QLatin1Char('h');
    }
    return out;
}

// The whole text must be a number, apart from white space around it, unlike val, which takes a
// numeric start.
std::optional<double> toNumber(const QVariant &v)
{
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}

} // namespace

// A number that is not negative gets a leading space in the place of the sign: str(5) is " 5",
// str(-5) is "-5".
QString str(double value)
{
    return (value >= 0 ? QStringLiteral(" ") : QString()) + plainNumber(value);
}

// Reads the number at the start of the text and ignores what follows: "12abc" gives 12, and a text
// with no number at its start gives 0.
double val(const QString &text)
{
    static const QRegularExpression lead(
        QStringLiteral(R"(^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eEdD][+-]?\d+)?))"));
    const QRegularExpressionMatch m = lead.match(text);
    if (!m.hasMatch())
        return 0;
    QString number = m.captured(1);
    number.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    return number.toDouble();
}

// Picks the way by the mask: none gives the plain text, a name is replaced by its real mask, a
// mask of number characters formats a number, and the rest is a date mask. Null stays null, and a
// value that does not fit the mask's kind gives null.
QVariant format(const QVariant &value, const QString &mask)
{
    if (value.isNull())
        return QVariant();
    const QString m = mask.trimmed();
    const QString lower = m.toLower();
    if (m.isEmpty()) {
        if (value.typeId() == QMetaType::Double)
            return plainNumber(value.toDouble());
        return value.toString();
    }
    // Names are compared in lower case. No real mask here is itself a name, so the recursive call
    // below goes one level deep.
    static const QList<QPair<QString, QString>> named = {
        {QStringLiteral("general date"), QStringLiteral("yyyy-mm-dd hh:nn:ss")},
        {QStringLiteral("long date"), QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")},
        {QStringLiteral("medium date"), QStringLiteral("yyyy-mm-dd")},
        {QStringLiteral("short date"), QStringLiteral("yyyy-mm-dd")},
        {QStringLiteral("long time"), QStringLiteral("hh:nn:ss")},
        {QStringLiteral("medium time"), QStringLiteral("hh:nn")},
        {QStringLiteral("short time"), QStringLiteral("hh:nn")},
        {QStringLiteral("fixed"), QStringLiteral("0.00")},
        {QStringLiteral("standard"), QStringLiteral("#,##0.00")},
        {QStringLiteral("percent"), QStringLiteral("0.00%")},
        {QStringLiteral("general number"), QString()},
    };
    for (const auto &[name, real] : named) {
        if (lower == name)
            return real.isEmpty() ? QVariant(plainNumber(value.toDouble())) : format(value, real);
    }
    static const QRegularExpression looksNumeric(QStringLiteral(R"(^[#0,.%]+$)"));
    if (looksNumeric.match(m).hasMatch()) {
        const std::optional<double> d = toNumber(value);
        if (!d)
            return QVariant();
        const std::optional<QVariant> out = formatNumber(*d, m);
        return out ? *out : QVariant();
    }
    // The mask goes on in its own case, since quoted text in it is printed as written.
    const std::optional<QDateTime> t = parseDate(value.toString());
    if (!t)
        return QVariant();
    return formatDate(*t, m);
}

// ---- SQLite registration --------------------------------------------------------------------

namespace {

bool isNull(sqlite3_value *v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

QString textOf(sqlite3_value *v)
{
    // The text must be fetched before the byte count: fetching may convert the value, and
    // sqlite3_value_bytes then gives the length of the converted text.
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

QVariant variantOf(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    default: return QVariant(textOf(v));
    }
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    // The bytes die with this function, so SQLITE_TRANSIENT makes SQLite take its own copy.
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// Whole results become SQL integers, so that val('12') is 12 and not 12.0. The limit stays below
// 2^53, up to which a double holds whole numbers exactly.
void resultNumber(sqlite3_context *ctx, double d)
{
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
    else
        sqlite3_result_double(ctx, d);
}

// Characters as code points (a Chinese character counts 1).
QList<uint> charsOf(sqlite3_value *v)
{
    return textOf(v).toUcs4();
}

// A range that reaches outside the text is cut to it rather than refused. from is bounded first,
// because the room left for count depends on it.
QString fromChars(const QList<uint> &chars, qsizetype from, qsizetype count)
{
    from = qBound<qsizetype>(0, from, chars.size());
    count = qBound<qsizetype>(0, count, chars.size() - from);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData() + from),
                             count);
}

void fnLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, charsOf(argv[0]).size());
}

void fnNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    // The 19-character form that storedDateParts reads without the general parser.
    resultText(ctx, Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Year, month and day of a date as the program stores it ('yyyy-mm-dd' or 'yyyy-mm-dd
// hh:mm:ss'), read from its bytes: a grouping by month calls year() and month() on every row,
// where parsing each through the general date reader cost seconds over a million rows.
// Answers 0 for any other text (the general reader decides), -1 for no valid date or time.
int storedDateParts(sqlite3_value *v, int parts[3])
{
    // Checked before sqlite3_value_text is called, so that a number is not converted to text just
    // to be turned away.
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return 0;
    const auto *p = sqlite3_value_text(v);
    const int n = sqlite3_value_bytes(v);
    // The length test also guards the fixed positions read below: index 9 for a date, up to 18
    // with a time.
    if (!p || (n != 10 && n != 19))
        return 0;
    const auto digits = [p](int at, int count, int &out) {
        out = 0;
        for (int i = at; i < at + count; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return false;
            out = out * 10 + (p[i] - '0');
        }
        return true;
    };
    int hour = 0, minute = 0, second = 0;
    if (p[4] != '-' || p[7] != '-' || !digits(0, 4, parts[0]) || !digits(5, 2, parts[1])
        || !digits(8, 2, parts[2]))
        return 0;
    if (n == 19
        && (p[10] != ' ' || p[13] != ':' || p[16] != ':' || !digits(11, 2, hour)
            || !digits(14, 2, minute) || !digits(17, 2, second)))
        return 0;
    // For a bare date the time is still 0:00:00 and passes. A text of the right shape with an
    // impossible day, such as '2023-02-30', ends here and does not go on to the general reader.
    if (!QDate::isValid(parts[0], parts[1], parts[2]) || !QTime::isValid(hour, minute, second))
        return -1;
    return 1;
}

// Part is the index into parts: 0 year, 1 month, 2 day. Stored dates take the short way; other
// spellings go through parseDate.
template<int Part>
void fnDatePart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    int parts[3];
    if (const int stored = storedDateParts(argv[0], parts); stored != 0) {
        if (stored < 0)
            return sqlite3_result_null(ctx);
        return sqlite3_result_int(ctx, parts[Part]);
    }
    const std::optional<QDateTime> t = parseDate(textOf(argv[0]));
    if (!t)
        return sqlite3_result_null(ctx);
    const QDate d = t->date();
    sqlite3_result_int(ctx, Part == 0 ? d.year() : Part == 1 ? d.month() : d.day());
}

void fnDateDiff(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A null unit or date gives NULL, as does a text that is no date or an unknown unit further
    // down.
    if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2]))
        return sqlite3_result_null(ctx);
    const std::optional<QDateTime> a = parseDate(textOf(argv[1]));
    const std::optional<QDateTime> b = parseDate(textOf(argv[2]));
    if (!a || !b)
        return sqlite3_result_null(ctx);
    const std::optional<qint64> d = dateDiff(textOf(argv[0]), *a, *b);
    if (!d)
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, *d);
}

void fnStr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return resultText(ctx, str(sqlite3_value_double(argv[0])));
    const std::optional<double> d = toNumber(textOf(argv[0]));
    if (!d)
        return sqlite3_result_null(ctx);
    resultText(ctx, str(*d));
}

void fnMid(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]) || (argc > 2 && isNull(argv[2])))
        return sqlite3_result_null(ctx);
    const QList<uint> chars = charsOf(argv[0]);
    // Positions count from 1; a start below 1 is taken as 1. A start past the end gives an empty
    // text through fromChars.
    const qsizetype start = qMax<qsizetype>(1, sqlite3_value_int64(argv[1]));
    // Without a length the whole size is asked for, and fromChars cuts it to what is left after
    // the start.
    const qsizetype count = argc > 2 ? sqlite3_value_int64(argv[2]) : chars.size();
    if (count < 0)
        return sqlite3_result_null(ctx);
    resultText(ctx, fromChars(chars, start - 1, count));
}

void fnLeft(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    const qsizetype count = sqlite3_value_int64(argv[1]);
    if (count < 0)
        return sqlite3_result_null(ctx);
    resultText(ctx, fromChars(charsOf(argv[0]), 0, count));
}

void fnRight(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    const QList<uint> chars = charsOf(argv[0]);
    const qsizetype count = sqlite3_value_int64(argv[1]);
    if (count < 0)
        return sqlite3_result_null(ctx);
    // The inner qMin keeps the start from going below 0 when more characters are asked for than
    // there are; fromChars then cuts the count as well.
    resultText(ctx, fromChars(chars, chars.size() - qMin(count, chars.size()), count));
}

void fnVal(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return resultNumber(ctx, sqlite3_value_double(argv[0]));
    resultNumber(ctx, val(textOf(argv[0])));
}

void fnFormat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // A NULL mask reads as an empty one and gives the plain text; a NULL value gives NULL.
    const QVariant out = format(variantOf(argv[0]), argc > 1 ? textOf(argv[1]) : QString());
    if (out.isNull())
        return sqlite3_result_null(ctx);
    resultText(ctx, out.toString());
}

// The character that starts at p (n > 0 bytes left) and its length in bytes; a byte that starts
// no well-formed character is one character of its own, which no letter matches.
char32_t utf8At(const unsigned char *p, int n, int *length)
{
    const unsigned char b = p[0];
    int more = 0;
    char32_t c = 0;
    if (b < 0x80) {
        *length = 1;
        return b;
    }
    if ((b & 0xE0) == 0xC0) {
        more = 1;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        more = 2;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        more = 3;
        c = b & 0x07;
    } else {
        *length = 1;
        return 0xFFFD;
    }
    // A sequence of more + 1 bytes needs more < n; otherwise it is cut off at the end and reading
    // on would leave the buffer.
    if (more >= n) {
        *length = 1;
        return 0xFFFD;
    }
    for (int i = 1; i <= more; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            *length = 1;
            return 0xFFFD;
        }
        // Each following byte adds six bits: E4 BD A0 starts with 4, then gives 13D, then 4F60.
        c = (c << 6) | (p[i] & 0x3F);
    }
    *length = more + 1;
    return c;
}

// pyinitial(text, n): the pinyin initial of the text's n-th character as the pick lists read
// it (Pinyin::initialOf), upper case, white space as ' '; '' past the end, and for a text of
// white space only (which matches whatever is typed); NULL for NULL. Numbers are read as their
// text.
void fnPyinitial(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    const sqlite3_int64 wanted = sqlite3_value_int64(argv[1]);
    const unsigned char *p = sqlite3_value_text(argv[0]);
    const int n = p ? sqlite3_value_bytes(argv[0]) : 0;
    char32_t found = 0;
    bool have = false;
    bool blank = true;
    sqlite3_int64 k = 0;
    // Runs on for two reasons: until the wanted character is found, and until some character is
    // not white space. So for two spaces before a letter and n = 1 the space is found at once, but
    // the scan goes on to the letter to learn that the text is not blank. A position below 1 is
    // never found and gives ''.
    for (int i = 0; i < n && (blank || (!have && k < wanted));) {
        int length = 1;
        const char32_t c = utf8At(p + i, n - i, &length);
        i += length;
        if (++k == wanted) {
            found = c;
            have = true;
        }
        blank = blank && QChar::isSpace(c);
    }
    if (!have || blank)
        return sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
    const char initial = found >= 'a' && found <= 'z' ? char(found - 'a' + 'A')
                         : QChar::isSpace(found)        ? ' '
                                                        : Pinyin::initialOf(found);
    // Every one-byte text once, so that an answer a row costs no copy.
    static const std::array<char, 128> texts = [] {
        std::array<char, 128> t{};
        for (int i = 0; i < 128; ++i)
            t[i] = char(i);
        return t;
    }();
    // The table lives as long as the program, so SQLITE_STATIC is right here; the mask keeps the
    // index inside its 128 entries.
    sqlite3_result_text(ctx, &texts[quint8(initial) & 0x7F], 1, SQLITE_STATIC);
}

// jet_fsum(x): the sum of the values as sum() takes them (nulls skipped, texts read as
// numbers), with Neumaier's compensation: the exact sum rounded once. SQLite's own sum()
// (before 3.43) keeps the rounding of every addition, and a million 12.35 came to
// 12349999.9997763.
struct FloatSum {
    // SQLite hands out the aggregate's memory filled with zeros and runs no constructor, so
    // all-zero has to remain the valid starting state.
    double sum;
    // The low-order parts that the additions to sum lost, added back once at the end.
    double compensation;
    bool any;
};

void fsumStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Nulls return before the memory is asked for, so a group of nothing but nulls has no state
    // and ends as NULL.
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_NULL)
        return;
    auto *s = static_cast<FloatSum *>(sqlite3_aggregate_context(ctx, sizeof(FloatSum)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    const double d = sqlite3_value_double(argv[0]);
    const double t = s->sum + d;
    // What the addition lost is recovered from the larger operand: 1e16 + 1 gives t = 1e16, and
    // (1e16 - t) + 1 puts the lost 1 into compensation. With an infinite t the same subtraction
    // could give NaN, so it is skipped.
    if (std::isfinite(t))
        s->compensation += std::fabs(s->sum) >= std::fabs(d) ? (s->sum - t) + d
                                                             : (d - t) + s->sum;
    s->sum = t;
    s->any = true;
}

void fsumFinal(sqlite3_context *ctx)
{
    // Size 0 asks for the existing state without creating one; it is null when no step stored
    // anything.
    const auto *s = static_cast<FloatSum *>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->any)
        return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, std::isfinite(s->sum) ? s->sum + s->compensation : s->sum);
}

// jet_msum(x): the exact sum of amounts, in ten-thousandths of a yuan, as the sum of a server's
// decimal column gives it. A library keeps money as doubles: each is taken by its shortest
// digits (what was stored), never multiplied as a double, which beyond about 10^12 yuan lands
// on another ten-thousandth. Nulls and texts that are no number are skipped as sum() skips
// them; a total beyond 64 bits is sum()'s own "integer overflow".
struct MoneySum {
    // The running total in units of 1/Currency::Scale. 128 bits let it pass the 64-bit range for
    // the check in msumStep without wrapping.
    __int128 raw;
    bool any;
    bool overflow;
};

void msumStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *s = static_cast<MoneySum *>(sqlite3_aggregate_context(ctx, sizeof(MoneySum)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    s->any = true;
    __int128 raw = 0;
    switch (sqlite3_value_numeric_type(argv[0])) {
    case SQLITE_INTEGER:
        // Widened before multiplying, since the product of a large 64-bit integer and the scale
        // may not fit 64 bits.
        raw = __int128(sqlite3_value_int64(argv[0])) * Currency::Scale;
        break;
    case SQLITE_FLOAT:
        try {
            // The exception is caught here because it must not travel through SQLite's C code; it
            // is noted as an overflow and reported at the end.
            raw = Currency::fromDouble(sqlite3_value_double(argv[0])).raw();
        } catch (const ConversionError &) {
            s->overflow = true;
        }
        break;
    default:
        return;
    }
    s->raw += raw;
    // Far beyond any sum of 64-bit parts: no wrap of the 128 bits either.
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    // The flag is never taken back: a running total that leaves the 64-bit range fails the sum
    // even if later amounts would bring it back.
    if (s->raw > most || s->raw < -__int128(most) - 1)
        s->overflow = true;
}

void msumFinal(sqlite3_context *ctx)
{
    const auto *s = static_cast<MoneySum *>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->any)
        return sqlite3_result_null(ctx);
    if (s->overflow)
        return sqlite3_result_error(ctx, "integer overflow", -1);
    // The result is the raw integer, so the reader of the query has to divide by the scale. The
    // cast loses nothing, as totals outside 64 bits were refused above.
    sqlite3_result_int64(ctx, qint64(s->raw));
}

using Fn = void (*)(sqlite3_context *, int, sqlite3_value **);
struct Registration {
    const char *name;
    int args;
    Fn fn;
    // False for now(), whose answer changes between calls; SQLite may reuse the result of a
    // deterministic function called with the same constant arguments.
    bool deterministic;
};

// SQLite tells functions apart by name and number of arguments, which is why mid has one row for
// each form.
const Registration registrations[] = {
    {"len", 1, fnLen, true},
    {"now", 0, fnNow, false},
    {"year", 1, fnDatePart<0>, true},
    {"month", 1, fnDatePart<1>, true},
    {"day", 1, fnDatePart<2>, true},
    {"datediff", 3, fnDateDiff, true},
    {"str", 1, fnStr, true},
    {"mid", 2, fnMid, true},
    {"mid", 3, fnMid, true},
    {"left", 2, fnLeft, true},
    {"right", 2, fnRight, true},
    // left( and right( do not parse in SQLite; rewritten Jet SQL calls these.
    {"jet_left", 2, fnLeft, true},
    {"jet_right", 2, fnRight, true},
    {"val", 1, fnVal, true},
    // SQLite's own format() is printf; Jet's takes a mask.
    {"format", 2, fnFormat, true},
    {"jet_format", 2, fnFormat, true},
    {"pyinitial", 2, fnPyinitial, true},
};

} // namespace

// The scalar names in table order, each once though mid has two rows. The aggregates are
// registered apart from the table and do not appear here.
QStringList names()
{
    QStringList out;
    for (const Registration &r : registrations) {
        const QString name = QLatin1String(r.name);
        if (!out.contains(name))
            out << name;
    }
    return out;
}

// Stops at the first function that SQLite refuses and returns false, with its name and SQLite's
// message in *error when error is given. Functions registered before that stay on the connection.
bool registerOn(sqlite3 *db, QString *error)
{
    const auto failed = [db, error](const char *name) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(name),
                                                  QString::fromUtf8(sqlite3_errmsg(db)));
        return false;
    };
    for (const Registration &r : registrations) {
        const int flags = SQLITE_UTF8 | (r.deterministic ? SQLITE_DETERMINISTIC : 0);
        const int rc = sqlite3_create_function_v2(db, r.name, r.args, flags, nullptr, r.fn,
                                                  nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return failed(r.name);
    }
    // The footers' sum of a floating-point column (an aggregate: no filter calls it).
    if (sqlite3_create_function_v2(db, "jet_fsum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, nullptr, fsumStep, fsumFinal, nullptr)
        != SQLITE_OK)
        return failed("jet_fsum");
    if (sqlite3_create_function_v2(db, "jet_msum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, nullptr, msumStep, msumFinal, nullptr)
        != SQLITE_OK)
        return failed("jet_msum");
    return true;
}

} // namespace JetFunctions
