#include "platform/text/Currency.h"

#include "platform/text/ConversionError.h"

#include <QStringList>
#include <QVariant>

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using Int128 = __int128;

const bool kVariantConversions = [] {
    QMetaType::registerConverter<Currency, QString>(&Currency::toString);
    QMetaType::registerConverter<Currency, double>(&Currency::toDouble);
    return true;
}();

// Every way money leaves its range says the same, and as the conversion error that money
// boxes and fields already catch.
constexpr char kOutOfRange[] = "金额超出范围";

// An exact decimal: |value| = digits x 10^exponent, digits without leading zeros (empty: 0).
struct Decimal {
    bool negative = false;
    QByteArray digits;
    int exponent = 0;
};

bool parseDecimal(QStringView text, Decimal *out)
{
    text = text.trimmed();
    Decimal d;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        d.negative = text[i] == u'-';
        ++i;
    }
    bool anyDigit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            if (!(d.digits.isEmpty() && c == u'0'))
                d.digits.append(char(c.unicode()));
            if (point)
                --d.exponent;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return false;
    if (i < text.size()) {
        if (text[i] != u'e' && text[i] != u'E')
            return false;
        ++i;
        // Only a sign and digits: toInt would pass over blanks and tabs ("1e\t5").
        const QStringView exponent = text.mid(i);
        for (qsizetype k = 0; k < exponent.size(); ++k) {
            const QChar c = exponent[k];
            if (!(c >= u'0' && c <= u'9') && !(k == 0 && (c == u'-' || c == u'+')))
                return false;
        }
        bool ok = false;
        const int e = exponent.toInt(&ok);
        // Exponents beyond any double are no amount; the bound also keeps the digit
        // strings built from them small.
        if (!ok || e > 400 || e < -400)
            return false;
        d.exponent += e;
    }
    if (d.digits.isEmpty()) {
        d.exponent = 0;
        d.negative = false;
    }
    *out = d;
    return true;
}

Decimal decimalOf(Currency c)
{
    Decimal d;
    d.negative = c.raw() < 0;
    quint64 magnitude = d.negative ? quint64(0) - quint64(c.raw()) : quint64(c.raw());
    d.digits = magnitude ? QByteArray::number(magnitude) : QByteArray();
    d.exponent = -4;
    return d;
}

Decimal decimalOf(double value)
{
    if (!std::isfinite(value))
        throw ConversionError(QStringLiteral("无效的数值"));
    // The shortest digits that read back as the same double: what the user typed or stored.
    // (Written as "d.ddde±x"; the same digits as Qt's shortest form, without its locale.)
    char text[40];
    const auto written = std::to_chars(text, text + sizeof text, value,
                                       std::chars_format::scientific);
    Decimal d;
    const char *p = text;
    d.negative = *p == '-';
    if (d.negative)
        ++p;
    int fraction = 0;
    bool point = false;
    for (; p < written.ptr && *p != 'e'; ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        if (!(d.digits.isEmpty() && *p == '0'))
            d.digits.append(*p);
        if (point)
            ++fraction;
    }
    int exponent = 0;
    if (p < written.ptr)
        std::from_chars(p + 1 + (p[1] == '+'), written.ptr, exponent);
    d.exponent = exponent - fraction;
    if (d.digits.isEmpty()) {
        d.exponent = 0;
        d.negative = false;
    }
    return d;
}

// The integer and fraction digits written out ("12", "05"); the integer part without leading
// zeros (empty for 0).
void splitDecimal(const Decimal &d, QByteArray *intPart, QByteArray *fracPart)
{
    intPart->clear();
    fracPart->clear();
    if (d.digits.isEmpty())
        return;
    if (d.exponent >= 0) {
        *intPart = d.digits + QByteArray(d.exponent, '0');
        return;
    }
    const int fracLen = -d.exponent;
    if (fracLen >= d.digits.size()) {
        *fracPart = QByteArray(fracLen - d.digits.size(), '0') + d.digits;
    } else {
        *intPart = d.digits.left(d.digits.size() - fracLen);
        *fracPart = d.digits.mid(d.digits.size() - fracLen);
    }
}

// Adds one unit in the last place of the integer digits, with carry.
QByteArray incrementDigits(QByteArray digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return '1' + digits;
}

// Rounds to the given number of decimals, half away from zero (the texts a shopkeeper reads).
void roundHalfAwayFromZero(QByteArray *intPart, QByteArray *fracPart, int places)
{
    if (fracPart->size() <= places) {
        *fracPart += QByteArray(places - fracPart->size(), '0');
        return;
    }
    const bool up = fracPart->at(places) >= '5';
    fracPart->truncate(places);
    if (!up)
        return;
    QByteArray all = incrementDigits(*intPart + *fracPart);
    *intPart = all.left(all.size() - places);
    *fracPart = all.right(places);
    if (intPart->size() == 1 && intPart->at(0) == '0')
        intPart->clear();
}

// digits x 10^exponent as ten-thousandths, half to even; false when beyond 64 bits.
bool toRaw(const Decimal &d, qint64 *raw)
{
    if (d.digits.isEmpty()) {
        *raw = 0;
        return true;
    }
    const int shift = d.exponent + 4;
    QByteArray keep;
    bool roundUp = false;
    if (shift >= 0) {
        if (d.digits.size() + shift > 19)
            return false;
        keep = d.digits + QByteArray(shift, '0');
    } else {
        const qsizetype keepLen = d.digits.size() + shift;
        if (keepLen < 0) {
            *raw = 0; // far below half a ten-thousandth
            return true;
        }
        keep = d.digits.left(keepLen);
        const QByteArray rest = d.digits.mid(keepLen);
        if (rest[0] > '5') {
            roundUp = true;
        } else if (rest[0] == '5') {
            const bool beyondHalf = rest.mid(1).count('0') != rest.size() - 1;
            const bool odd = !keep.isEmpty() && ((keep.back() - '0') & 1);
            roundUp = beyondHalf || odd;
        }
    }
    if (keep.size() > 19)
        return false;
    Int128 v = 0;
    for (char c : keep)
        v = v * 10 + (c - '0');
    if (roundUp)
        ++v;
    if (d.negative)
        v = -v;
    if (v > std::numeric_limits<qint64>::max() || v < std::numeric_limits<qint64>::min())
        return false;
    *raw = qint64(v);
    return true;
}

qint64 checked(Int128 v)
{
    if (v > std::numeric_limits<qint64>::max() || v < std::numeric_limits<qint64>::min())
        throw ConversionError(QString::fromUtf8(kOutOfRange));
    return qint64(v);
}

// n / d as a whole number, rounded as the mode says.
Int128 divideRounded(Int128 n, Int128 d, Currency::Rounding mode)
{
    if (d == 0)
        throw std::domain_error("Currency division by zero");
    if (d < 0) {
        n = -n;
        d = -d;
    }
    Int128 q = n / d;   // toward zero
    const Int128 r = n % d < 0 ? -(n % d) : n % d;
    if (r == 0)
        return q;
    const Int128 away = n < 0 ? -1 : 1;
    const Int128 twice = 2 * r;
    switch (mode) {
    case Currency::Rounding::HalfToEven:
        if (twice > d || (twice == d && (q & 1)))
            q += away;
        break;
    case Currency::Rounding::HalfAwayFromZero:
        if (twice >= d)
            q += away;
        break;
    case Currency::Rounding::TowardZero:
        break;
    case Currency::Rounding::AwayFromZero:
        q += away;
        break;
    }
    return q;
}

constexpr auto HalfEven = Currency::Rounding::HalfToEven;

QString grouped(const QByteArray &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        out += QLatin1Char(digits[i]);
        const qsizetype remaining = n - 1 - i;
        if (remaining > 0 && remaining % 3 == 0)
            out += u',';
    }
    return out;
}

QString shortestText(const Decimal &d)
{
    QByteArray intPart;
    QByteArray fracPart;
    splitDecimal(d, &intPart, &fracPart);
    while (!fracPart.isEmpty() && fracPart.back() == '0')
        fracPart.chop(1);
    QString out = d.negative && !(intPart.isEmpty() && fracPart.isEmpty()) ? QStringLiteral("-")
                                                                           : QString();
    out += intPart.isEmpty() ? QStringLiteral("0") : QString::fromLatin1(intPart);
    if (!fracPart.isEmpty())
        out += u'.' + QString::fromLatin1(fracPart);
    return out;
}

// ---- display masks ------------------------------------------------------------------------

QStringList splitSections(const QString &mask)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

// The placeholders of one section, read once.
NumberMask::Section shapeOf(const QString &section)
{
    NumberMask::Section s;
    s.text = section;
    QChar quote;
    bool afterPoint = false;
    int firstZero = -1;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++s.fracPlaces;
                if (c == u'0')
                    s.minFrac = s.fracPlaces;
            } else {
                if (c == u'0' && firstZero < 0)
                    firstZero = s.intPlaces;
                ++s.intPlaces;
            }
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            s.grouping = true;
        }
    }
    if (firstZero >= 0)
        s.minInt = s.intPlaces - firstZero;
    return s;
}

QString applySection(const NumberMask::Section &shape, const Decimal &value, bool writeSign)
{
    const QString &section = shape.text;
    QByteArray intPart;
    QByteArray fracPart;
    splitDecimal(value, &intPart, &fracPart);
    roundHalfAwayFromZero(&intPart, &fracPart, shape.fracPlaces);
    while (fracPart.size() > shape.minFrac && fracPart.back() == '0')
        fracPart.chop(1);
    if (intPart.size() < shape.minInt)
        intPart = QByteArray(shape.minInt - intPart.size(), '0') + intPart;
    const bool zero = intPart.count('0') == intPart.size() && fracPart.count('0') == fracPart.size();

    QString out;
    if (writeSign && value.negative && !zero)
        out += u'-';
    const int n = int(intPart.size());
    auto emitDigit = [&](int index) {
        out += QLatin1Char(intPart[index]);
        const int remaining = n - 1 - index;
        if (shape.grouping && remaining > 0 && remaining % 3 == 0)
            out += u',';
    };
    // Integer digits line up with the placeholders from the right; digits beyond the
    // placeholders come out at the first one, or at the point when there is none.
    int placeholder = 0;
    auto emitLeadingDigits = [&](int upTo) {
        for (int i = 0; i <= upTo && i < n; ++i)
            emitDigit(i);
    };
    bool afterPoint = false;
    int fracIndex = 0;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if ((c == u'0' || c == u'#') && !afterPoint) {
            const int digit = n - (shape.intPlaces - placeholder);
            if (placeholder == 0)
                emitLeadingDigits(digit);
            else if (digit >= 0)
                emitDigit(digit);
            ++placeholder;
        } else if ((c == u'0' || c == u'#') && afterPoint) {
            if (fracIndex < fracPart.size())
                out += QLatin1Char(fracPart[fracIndex]);
            ++fracIndex;
        } else if (c == u'.' && !afterPoint) {
            if (shape.intPlaces == 0)
                emitLeadingDigits(n - 1);
            afterPoint = true;
            if (!fracPart.isEmpty())
                out += u'.';
        } else if (c == u',') {
            // only switches grouping on
        } else {
            out += c;
        }
    }
    return out;
}

// The sections of a mask: "positive;negative;zero".
QString formatSections(const QList<NumberMask::Section> &sections, const Decimal &value)
{
    const NumberMask::Section *section = &sections[0];
    bool writeSign = true;
    if (value.negative && sections.size() > 1 && !sections[1].text.isEmpty()) {
        section = &sections[1];
        writeSign = false;
    }
    if (sections.size() > 2 && !sections[2].text.isEmpty()) {
        // The zero section serves every value that shows as zero in the chosen section.
        QByteArray intPart;
        QByteArray fracPart;
        splitDecimal(value, &intPart, &fracPart);
        roundHalfAwayFromZero(&intPart, &fracPart, section->fracPlaces);
        if (intPart.count('0') == intPart.size() && fracPart.count('0') == fracPart.size())
            return applySection(sections[2], Decimal(), false);
    }
    return applySection(*section, value, writeSign);
}

} // namespace

NumberMask::NumberMask(const QString &mask) : m_empty(mask.isEmpty())
{
    for (const QString &section : splitSections(mask))
        m_sections << shapeOf(section);
}

QString NumberMask::format(double value) const
{
    // A display must not fail on a value a calculation left behind.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const Decimal d = decimalOf(value);
    return m_empty ? shortestText(d) : formatSections(m_sections, d);
}

QString NumberMask::format(Currency value) const
{
    const Decimal d = decimalOf(value);
    return m_empty ? shortestText(d) : formatSections(m_sections, d);
}

namespace {

// ---- capital figures ----------------------------------------------------------------------

const char16_t *const kCapitalDigits[] = {u"零", u"壹", u"贰", u"叁", u"肆",
                                          u"伍", u"陆", u"柒", u"捌", u"玖"};
const char16_t *const kPlaceUnits[] = {u"", u"拾", u"佰", u"仟"};

QString capitalDigit(char c);

// Up to four digits with their place units; a run of zeros inside reads as one 零, zeros at
// the end not at all.
QString capitalSection(QByteArrayView digits)
{
    QString out;
    bool pendingZero = false;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (digits[i] == '0') {
            pendingZero = !out.isEmpty();
            continue;
        }
        if (pendingZero)
            out += capitalDigit('0');
        pendingZero = false;
        out += capitalDigit(digits[i])
               + QString::fromUtf16(kPlaceUnits[digits.size() - 1 - i]);
    }
    return out;
}

// A whole number without leading zeros, split at 亿 and then at 万: the part above takes the
// unit (so 10^12 is 壹万亿, 10^16 壹亿亿), the part below follows after one 零 when it does not
// reach the unit's top place (500008300 is 伍亿零捌仟叁佰).
QString capitalInteger(QByteArrayView digits)
{
    for (const auto &[width, unit] : {std::pair{8, u"亿"}, std::pair{4, u"万"}}) {
        if (digits.size() <= width)
            continue;
        QString out = capitalInteger(digits.first(digits.size() - width))
                      + QString::fromUtf16(unit);
        QByteArrayView low = digits.last(width);
        while (!low.isEmpty() && low.front() == '0')
            low = low.sliced(1);
        if (low.isEmpty())
            return out;
        if (low.size() < width)
            out += capitalDigit('0');
        return out + capitalInteger(low);
    }
    return capitalSection(digits);
}

QString capitalDigit(char c)
{
    return QString::fromUtf16(kCapitalDigits[c - '0']);
}

} // namespace

Currency Currency::fromDouble(double value)
{
    qint64 raw = 0;
    if (!toRaw(decimalOf(value), &raw))
        throw ConversionError(QString::fromUtf8(kOutOfRange));
    return fromRaw(raw);
}

namespace {

// The amount of a decimal text; a text that is no number gets the caller's refusal, an amount
// beyond the range says so.
template<typename Refusal>
Currency parseCurrency(const QString &text, Refusal refuse)
{
    Decimal d;
    if (text != text.trimmed() || !parseDecimal(text, &d))
        throw refuse();
    qint64 raw = 0;
    if (!toRaw(d, &raw))
        throw ConversionError(QString::fromUtf8(kOutOfRange));
    return Currency::fromRaw(raw);
}

} // namespace

bool Currency::tryParse(const QString &text, Currency *out)
{
    Decimal d;
    qint64 raw = 0;
    if (!parseDecimal(text, &d) || !toRaw(d, &raw))
        return false;
    *out = fromRaw(raw);
    return true;
}

Currency Currency::fromString(const QString &text)
{
    return parseCurrency(text.trimmed(), [&text]() {
        return ConversionError(QStringLiteral("“%1”不是有效的金额").arg(text));
    });
}

Currency Currency::fromVariant(const QVariant &value)
{
    if (value.isNull())
        return Currency();
    if (value.typeId() == qMetaTypeId<Currency>())
        return value.value<Currency>();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::Char:
        return fromRaw(checked(Int128(value.toLongLong()) * Scale));
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    default:
        break;
    }
    return fromString(value.toString());
}

double Currency::toDouble() const
{
    // Up to 2^53 the count is exact in a double and the division rounds once; beyond, the
    // count itself would be rounded first and the quotient again, which puts some amounts of
    // 10^13 yuan and more one fen off.
    constexpr qint64 Exact = qint64(1) << 53;
    if (m_raw >= -Exact && m_raw <= Exact)
        return double(m_raw) / Scale;
    return toString().toLatin1().toDouble();
}

bool Currency::fitsDouble() const
{
    // Fifteen significant digits always come back from a double.
    constexpr qint64 FifteenDigits = 1'000'000'000'000'000;
    if (m_raw > -FifteenDigits && m_raw < FifteenDigits)
        return true;
    try {
        return fromDouble(toDouble()) == *this;
    } catch (const ConversionError &) {
        return false;
    }
}

QString Currency::toString() const
{
    return shortestText(decimalOf(*this));
}

QString Currency::toYuanText() const
{
    return toMoneyText().remove(u'\uFFE5') + QStringLiteral("元");
}

QString Currency::toMoneyText() const
{
    QByteArray intPart;
    QByteArray fracPart;
    const Decimal d = decimalOf(*this);
    splitDecimal(d, &intPart, &fracPart);
    roundHalfAwayFromZero(&intPart, &fracPart, 2);
    const bool zero = intPart.isEmpty() && fracPart == "00";
    return QStringLiteral("￥") + (d.negative && !zero ? QStringLiteral("-") : QString())
           + (intPart.isEmpty() ? QStringLiteral("0") : grouped(intPart)) + u'.'
           + QString::fromLatin1(fracPart);
}

QString Currency::format(const QString &mask) const
{
    return NumberMask(mask).format(*this);
}

Currency Currency::operator-() const
{
    return fromRaw(checked(-Int128(m_raw)));
}

Currency &Currency::operator+=(Currency other)
{
    m_raw = checked(Int128(m_raw) + other.m_raw);
    return *this;
}

Currency &Currency::operator-=(Currency other)
{
    m_raw = checked(Int128(m_raw) - other.m_raw);
    return *this;
}

Currency operator*(Currency a, Currency b)
{
    return Currency::fromRaw(
        checked(divideRounded(Int128(a.m_raw) * b.m_raw, Currency::Scale, HalfEven)));
}

Currency operator*(Currency a, qint64 factor)
{
    return Currency::fromRaw(checked(Int128(a.m_raw) * factor));
}

Currency operator/(Currency a, Currency b)
{
    return Currency::fromRaw(
        checked(divideRounded(Int128(a.m_raw) * Currency::Scale, b.m_raw, HalfEven)));
}

Currency operator/(Currency a, qint64 divisor)
{
    return Currency::fromRaw(checked(divideRounded(a.m_raw, divisor, HalfEven)));
}

Currency CurrencyTotal::sum() const
{
    return Currency::fromRaw(checked(m_raw));
}

Currency CurrencyTotal::average() const
{
    return m_count == 0 ? Currency()
                        : Currency::fromRaw(checked(divideRounded(m_raw, m_count, HalfEven)));
}

Currency Currency::rounded(Unit unit, Rounding mode) const
{
    return dividedBy(1, unit, mode);
}

Currency Currency::dividedBy(qint64 divisor, Unit unit, Rounding mode) const
{
    const Int128 step = Int128(qint64(unit));
    return fromRaw(checked(divideRounded(m_raw, Int128(divisor) * step, mode) * step));
}

QString FormatNumberMask(const QString &mask, double value)
{
    return NumberMask(mask).format(value);
}

QString FormatNumberMask(const QString &mask, Currency value)
{
    return NumberMask(mask).format(value);
}

// Overflow anywhere in Currency is a ConversionError ("金额超出范围"), the error money boxes
// and fields catch.
QString MoneyToChinese(const QString &amount)
{
    if (amount.isEmpty())
        return QString();
    QString text = amount;
    if (text.startsWith(u'-'))
        text.remove(0, 1);
    const qsizetype point = text.indexOf(u'.');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!(c >= u'0' && c <= u'9') && i != point)
            throw ConversionError(QStringLiteral("“%1”不是有效的金额").arg(amount));
    }
    // A lone sign or point is no amount.
    if (text.size() == (point < 0 ? 0 : 1))
        throw ConversionError(QStringLiteral("“%1”不是有效的金额").arg(amount));
    QByteArray integer = (point < 0 ? text : text.left(point)).toLatin1();
    QByteArray fraction = point < 0 ? QByteArray() : text.mid(point + 1).toLatin1();
    // To the fen as the money text rounds, so a bill never shows two amounts.
    if (!fraction.isEmpty())
        roundHalfAwayFromZero(&integer, &fraction, 2);
    // Leading zeros would only add a stray "零" in front.
    while (integer.size() > 1 && integer[0] == '0')
        integer.remove(0, 1);
    if (integer.isEmpty())
        integer = "0";
    if (integer.size() > 20)
        throw ConversionError(QStringLiteral("“%1”超出金额大写的范围").arg(amount));

    // An amount still being typed ("3.", "0.") has no capitals yet.
    if (point >= 0 && fraction.isEmpty())
        return QString();
    const bool zeroInteger = integer == "0";
    if (zeroInteger && (fraction.isEmpty() || fraction == "00"))
        return QStringLiteral("人民币零圆整");

    QString result;
    if (!zeroInteger)
        result = capitalInteger(integer) + QStringLiteral("圆");
    if (!fraction.isEmpty() && fraction != "00") {
        if (fraction[0] != '0')
            result += capitalDigit(fraction[0]) + QStringLiteral("角");
        else if (!zeroInteger)
            result += capitalDigit('0');
        if (fraction[1] != '0')
            result += capitalDigit(fraction[1]) + QStringLiteral("分");
        return result;
    }
    return result + QStringLiteral("整");
}

QString MoneyToChinese(Currency amount)
{
    return MoneyToChinese(amount.toString());
}

// One sign at most (before or after the currency sign); grouping commas only between groups
// of three digits before the point; an amount beyond the range says so.
Currency ParseMoneyText(const QString &text)
{
    const auto refuse = [&text]() {
        return ConversionError(QStringLiteral("“%1”不是有效的金额").arg(text));
    };
    QStringView rest = QStringView(text).trimmed();
    // One sign at most, before or after the currency sign ("-￥5.00", "￥-5.00").
    bool negative = false;
    const auto takeSign = [&]() {
        if (!rest.startsWith(u'-') && !rest.startsWith(u'+'))
            return false;
        negative = rest.startsWith(u'-');
        rest = rest.mid(1);
        return true;
    };
    const bool signFirst = takeSign();
    if (rest.startsWith(u'\uFFE5') || rest.startsWith(u'\u00A5')) {
        rest = rest.mid(1);
        if (!signFirst)
            takeSign();
    }
    if (rest.isEmpty() || !(rest[0].isDigit() || rest[0] == u'.'))
        throw refuse();
    // Grouping commas only between groups of three digits before the point: "12,50" and
    // "1.234,56" are other people's decimal commas, not amounts to guess at.
    qsizetype intEnd = 0;
    while (intEnd < rest.size() && (rest[intEnd].isDigit() || rest[intEnd] == u','))
        ++intEnd;
    const QStringView integer = rest.left(intEnd);
    if (integer.contains(u',')) {
        const auto groups = integer.split(u',');
        for (qsizetype g = 0; g < groups.size(); ++g) {
            const qsizetype len = groups[g].size();
            if (g == 0 ? (len < 1 || len > 3) : len != 3)
                throw refuse();
        }
    }
    QString number = (negative ? QStringLiteral("-") : QString()) + integer.toString();
    number.remove(u',');
    number += rest.mid(intEnd);
    return parseCurrency(number, refuse);
}
