#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <compare>
#include <limits>

class QVariant;

// Money: a 64-bit count of ten-thousandths of a yuan. Sums and products are exact to 1/10000
// (ties round half to even, so long columns of amounts do not drift); only the texts with two
// decimals round half away from zero, as a shopkeeper rounds. Money is never added in double.
class Currency
{
public:
    static constexpr qint64 Scale = 10000;

    // The units an amount is rounded to, in ten-thousandths.
    enum class Unit : qint64 { Fen = 100, Jiao = 1000, Yuan = 10000 };
    // Where an amount between two units goes. Every rounding names its mode: the stored costs
    // round half to even (long columns do not drift), the amounts a customer reads half away
    // from zero (as the money texts show them), a till may drop the fen (toward zero).
    enum class Rounding {
        HalfToEven,
        HalfAwayFromZero,
        TowardZero,
        AwayFromZero,
    };

    // The ends of the range: -922,337,203,685,477.5808 and 922,337,203,685,477.5807.
    static constexpr Currency lowest() { return fromRaw(std::numeric_limits<qint64>::min()); }
    static constexpr Currency highest() { return fromRaw(std::numeric_limits<qint64>::max()); }

    constexpr Currency() = default;
    // A whole number of yuan.
    explicit constexpr Currency(int yuan) : m_raw(qint64(yuan) * Scale) {}

    static constexpr Currency fromRaw(qint64 tenThousandths)
    {
        Currency c;
        c.m_raw = tenThousandths;
        return c;
    }
    // The double's shortest decimal form, rounded half to even to 1/10000 (so 0.1 is exactly
    // one jiao). Throws ConversionError for NaN, infinities and amounts beyond the range.
    static Currency fromDouble(double value);
    // Decimal text: blanks around, an optional sign, digits with an optional ".", an optional
    // exponent ("1e-05"). Rounded half to even to 1/10000. Anything else throws
    // ConversionError; an empty text too.
    static Currency fromString(const QString &text);
    // As fromString, but answers false (and leaves *out alone) instead of throwing.
    static bool tryParse(const QString &text, Currency *out);
    // Database values: null -> 0, integers exact, doubles as fromDouble, texts as fromString.
    static Currency fromVariant(const QVariant &value);

    constexpr qint64 raw() const { return m_raw; }
    // The double nearest to the amount, however large (rounded once).
    double toDouble() const;
    // Whether toDouble() gives the amount back: the double's shortest decimal form, rounded to
    // 1/10000, is the amount again. True for every amount in fen below 2^46 yuan (about
    // 7·10^13), false beyond it with fen on and for ten-thousandths a double cannot keep beside
    // many integer digits. A file holds an amount that fits as a number written with its own
    // decimal digits; one that does not goes in as text, never as another number.
    bool fitsDouble() const;
    constexpr bool isZero() const { return m_raw == 0; }

    // The shortest decimal form: "0", "12.05", "-35.8", "1234.5678". MoneyToChinese takes it.
    QString toString() const;
    // The money text "￥%.2n": currency sign, grouping commas, two decimals ("￥1,234,567.50";
    // a negative amount "￥-5.00").
    QString toMoneyText() const;
    // The same amount inside a sentence that ends in "元": "1,234.50元".
    QString toYuanText() const;
    // The amount through a display mask ("￥##,##,##,###0.00", "###,###,###.00$", "#.000");
    // see FormatNumberMask.
    QString format(const QString &mask) const;

    Currency operator-() const;
    Currency &operator+=(Currency other);
    Currency &operator-=(Currency other);
    friend Currency operator+(Currency a, Currency b) { return a += b; }
    friend Currency operator-(Currency a, Currency b) { return a -= b; }
    // Products and quotients are rounded half to even to 1/10000. Overflow throws
    // ConversionError ("金额超出范围"), division by zero std::domain_error.
    friend Currency operator*(Currency a, Currency b);
    friend Currency operator*(Currency a, qint64 factor);
    friend Currency operator*(qint64 factor, Currency a) { return a * factor; }
    friend Currency operator/(Currency a, Currency b);
    friend Currency operator/(Currency a, qint64 divisor);

    // The amount as a whole number of units ("12.345" to the fen half away from zero is
    // "12.35"; to the jiao toward zero "12.3").
    Currency rounded(Unit unit, Rounding mode) const;
    // The amount divided by the divisor and rounded once, exactly, to the unit: a quotient
    // that is first rounded to 1/10000 and then to the fen could land on the other side of a
    // half. Division by zero throws std::domain_error.
    Currency dividedBy(qint64 divisor, Unit unit, Rounding mode) const;

    friend constexpr auto operator<=>(Currency, Currency) = default;
    friend constexpr bool operator==(Currency, Currency) = default;

private:
    qint64 m_raw = 0;
};

// An exact sum of amounts, as a database sums them: the running total may pass the money range
// on its way; only the total (or the average) has to lie in it, else ConversionError.
class CurrencyTotal
{
public:
    void add(Currency c)
    {
        m_raw += c.raw();
        ++m_count;
    }
    qint64 count() const { return m_count; }
    Currency sum() const;
    // Rounded half to even to 1/10000, as Currency's division; zero amounts give zero.
    Currency average() const;

private:
    __int128 m_raw = 0;
    qint64 m_count = 0;
};

Q_DECLARE_METATYPE(Currency)

// An amount inside a QVariant converts as money does: toString() gives its shortest decimal
// form and toDouble() the nearest double, so that code reading a value without looking at its
// type writes the amount, never an empty text or 0.

// Formats a number through a display mask as grids and the dictionary give them: "0" a digit
// always shown, "#" a digit shown when significant, the first "." the decimal point (left out
// when no decimals follow), any "," means ordinary three-digit grouping of the integer part,
// text in quotes and any other character is copied; up to three sections "positive;negative;
// zero" (a negative section shows no sign of its own). Decimals beyond the mask round half away
// from zero. An empty mask gives the shortest decimal form; there is no exponent form ("E+").
// Works on the exact decimal digits, so a double is taken by its shortest decimal form (1.005
// shows "1.01" with "0.00"); NaN and infinities show "NAN", "INF", "-INF".
QString FormatNumberMask(const QString &mask, double value);
QString FormatNumberMask(const QString &mask, Currency value);

// A display mask read once, for formatting many values as FormatNumberMask does.
class NumberMask
{
public:
    explicit NumberMask(const QString &mask);
    QString format(double value) const;
    QString format(Currency value) const;

    // What one section of a mask asks for (read once).
    struct Section {
        QString text;
        int intPlaces = 0;     // digit placeholders before the decimal point
        int minInt = 0;        // integer digits always shown (from the first "0")
        int fracPlaces = 0;    // placeholders after the point
        int minFrac = 0;       // up to the last "0" after the point
        bool grouping = false;
    };

private:
    bool m_empty = true;
    QList<Section> m_sections;
};

// An amount in Chinese capital figures for bills and vouchers: "1234.56" gives
// "壹仟贰佰叁拾肆圆伍角陆分", "0" gives "人民币零圆整". Takes the amount in its shortest decimal
// form (digits, an optional leading "-", an optional "."): no sign is written, decimals beyond
// the fen round half away from zero as the money text does (37.035 ends in 零肆分 beside
// ￥37.04), a 亿 group stays when a higher group carries digits (10^12 is 壹万亿圆整),
// "3." and "0." give an empty text and so does an empty text. Up to 20 integer digits. Any
// other character, more digits, or a lone sign or point ("-", ".") throws ConversionError.
QString MoneyToChinese(const QString &amount);
QString MoneyToChinese(Currency amount);

// Reads back an amount as money boxes and grids show it: an optional "-", an optional currency
// sign ("￥" or "¥"), then the number with or without grouping commas ("-￥1,234.56", "￥-5.00",
// "100"). Exact, as Currency. An empty text or one that is no number throws ConversionError.
Currency ParseMoneyText(const QString &text);
