/*
 * Checks a fixed-point money type that counts ten-thousandths of a yuan in a signed 64-bit
 * integer, along with the code that reads, shows, rounds, sums and stores it. Most slots are
 * table-driven: a data slot fills rows, and the slot of the same name fetches one row per run and
 * compares the result with the expected raw count or text. Conversions to and from double are held
 * against the C library's reading of the same digits, and Chinese capital figures against an
 * independent recursive writer near the end. Random sweeps use fixed seeds, so a failing amount
 * comes back on the next run.
 */
#include "platform/db/Field.h"
#include "platform/office/PlainDbReader.h"
#include "platform/text/ConversionError.h"
#include "platform/text/Currency.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <cmath>
#include <QVariant>

#include <cstdlib>
#include <functional>
#include <limits>
#include <stdexcept>

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// of its own: it supplies the rows for the slot whose name it extends, so the two names must
// change together.
class TestCurrency : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromText_data();
    void fromText();
    void badText_data();
    void badText();
    void fromDouble_data();
    void fromDouble();
    void fromVariant();
    void variantConversions();
    void exactNumberTexts_data();
    void exactNumberTexts();
    void fileDigits_data();
    void fileDigits();
    void toDoubleIsNearest();
    void fitsDouble_data();
    void fitsDouble();
    void shortestText_data();
    void shortestText();
    void moneyText_data();
    void moneyText();
    void parseMoneyText_data();
    void parseMoneyText();
    void masks_data();
    void masks();
    void doubleMasks();
    void arithmetic();
    void longSumIsExact();
    void totalPassesTheRangeOnItsWay();
    void rounding_data();
    void rounding();
    void divisionRoundsOnce();
    void overflowAndZeroDivision();
    void moneyToChinese_data();
    void moneyToChinese();
    void moneyToChineseMatchesReference();
    void moneyToChineseRejects_data();
    void moneyToChineseRejects();
};

void TestCurrency::fromText_data()
{
    QTest::addColumn<QString>("text");
    // The expected count of ten-thousandths, so 12.5 yuan is 125000. Comparing the count rather
    // than a text keeps formatting out of these rows.
    QTest::addColumn<qint64>("raw");
    // Ten-thousandths, ties to the even neighbour.
    QTest::newRow("half to even, down") << "0.00005" << qint64(0);
    // 0.00015 is 1.5 ten-thousandths and goes up to the even 2; the next row's 2.5 goes down to
    // the same 2.
    QTest::newRow("half to even, up") << "0.00015" << qint64(2);
    QTest::newRow("half to even, stays") << "0.00025" << qint64(2);
    // 0.51 of a unit is past the half, so the last digit has to take part in the rounding;
    // dropped, it would leave a tie that goes to 0.
    QTest::newRow("beyond half") << "0.000051" << qint64(1);
    QTest::newRow("negative tie") << "-0.00015" << qint64(-2);
    QTest::newRow("plain") << "12.5" << qint64(125000);
    QTest::newRow("blanks and sign") << " +3 " << qint64(30000);
    QTest::newRow("leading point") << ".05" << qint64(500);
    QTest::newRow("trailing point") << "7." << qint64(70000);
    QTest::newRow("exponent") << "1.5e3" << qint64(15000000);
    // 25e-5 is 0.00025, again 2.5 units. The exponent must be applied before rounding for the tie
    // to be seen.
    QTest::newRow("negative exponent") << "25e-5" << qint64(2);
    // The raw count here is the greatest qint64; badText has the amount one ten-thousandth higher.
    QTest::newRow("largest") << "922337203685477.5807" << qint64(9223372036854775807LL);
}

void TestCurrency::fromText()
{
    QFETCH(QString, text);
    QFETCH(qint64, raw);
    QCOMPARE(Currency::fromString(text).raw(), raw);
}

void TestCurrency::badText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("word") << "abc";
    QTest::newRow("two points") << "1.2.3";
    QTest::newRow("grouping") << "1,000";
    QTest::newRow("currency sign") << "￥5";
    QTest::newRow("sign only") << "-";
    // Its count would be 9223372036854775808, one more than a qint64 holds.
    QTest::newRow("too large") << "922337203685477.5808";
    QTest::newRow("huge exponent") << "1e999";
    QTest::newRow("trailing word") << "12 yuan";
    // Blanks around a number are accepted, as " +3 " shows in fromText_data, but blanks or tabs
    // inside the exponent are not.
    QTest::newRow("tab in exponent") << "1e\t5";
    QTest::newRow("blank in exponent") << "1e 5";
    QTest::newRow("sign after exponent digits") << "1e5-";
    QTest::newRow("exponent without digits") << "1e";
    // A point may lead or trail, but at least one digit must stand beside it.
    QTest::newRow("point only") << ".";
    QTest::newRow("sign and point") << "-.";
}

void TestCurrency::badText()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(ConversionError, Currency::fromString(text));
    // 42 is a marker: a failed tryParse must leave its target as it was, so a caller may keep a
    // default there.
    Currency untouched = Currency::fromRaw(42);
    QVERIFY(!Currency::tryParse(text, &untouched));
    QCOMPARE(untouched.raw(), qint64(42));
}

void TestCurrency::fromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("raw");
    QTest::newRow("one jiao exactly") << 0.1 << qint64(1000);
    QTest::newRow("0.1+0.2 as typed") << 0.3 << qint64(3000);
    QTest::newRow("binary tie") << 0.125 << qint64(1250);
    QTest::newRow("tie to even") << 0.00015 << qint64(2);
    // 0.00001 is a tenth of a unit and rounds to 0. The shortest text of this double is 1e-05, so
    // the conversion has to cope with an exponent as well.
    QTest::newRow("small exponent form") << 1e-05 << qint64(0);
    QTest::newRow("negative") << -1234.5678 << qint64(-12345678);
}

void TestCurrency::fromDouble()
{
    QFETCH(double, value);
    QFETCH(qint64, raw);
    QCOMPARE(Currency::fromDouble(value).raw(), raw);
}

namespace {

// The double nearest to a decimal text, as the C library reads it.
double nearest(const QString &text)
{
    // The temporary byte array lives until the whole return expression is done, so the pointer
    // stays valid while strtod reads it.
    return std::strtod(text.toLatin1().constData(), nullptr);
}

} // namespace

// However many digits the amount has, the double is the one nearest to it: rounding the count
// of ten-thousandths first put some amounts of 10^13 yuan and more one fen off.
void TestCurrency::toDoubleIsNearest()
{
    QRandomGenerator rng(20261214);
    int beyondExactCounts = 0;
    for (int i = 0; i < 5000; ++i) {
        // Fen amounts from 10^11 to about 9.2·10^14 yuan, either sign.
        const qint64 fen = 10'000'000'000'000 + qint64(rng.bounded(quint64(92'000'000'000'000'000)));
        // One fen is 100 raw units. The largest draw is just under 9.201·10^16 fen, or 9.201·10^18
        // units, which stays below the qint64 limit of about 9.223·10^18.
        const Currency c = Currency::fromRaw((i % 2 ? -fen : fen) * 100);
        // Exactly (QCOMPARE compares doubles loosely).
        QVERIFY2(c.toDouble() == nearest(c.toString()), qPrintable(c.toString()));
        // Above 2^53 not every integer has a double of its own, so these are the amounts where
        // converting the count first and dividing afterwards could round twice.
        beyondExactCounts += qAbs(c.raw()) > (qint64(1) << 53);
    }
    // Guards the sweep itself: if the drawn range were narrowed, the loop could pass without
    // reaching the hard amounts.
    QVERIFY(beyondExactCounts > 4000);
    // The edges: zero, the smallest steps, both sides of 2^53 where doubles stop holding every
    // integer, and the two ends of the range.
    for (const qint64 raw : {qint64(0), qint64(1), qint64(-1), (qint64(1) << 53) - 1,
                             qint64(1) << 53, (qint64(1) << 53) + 1, -(qint64(1) << 53) - 1,
                             std::numeric_limits<qint64>::max(),
                             std::numeric_limits<qint64>::min()}) {
        const Currency c = Currency::fromRaw(raw);
        QVERIFY2(c.toDouble() == nearest(c.toString()), qPrintable(c.toString()));
    }
}

void TestCurrency::fitsDouble_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("fits");
    QTest::newRow("small") << "1234.56" << true;
    QTest::newRow("ten-thousandths") << "-3.3333" << true;
    QTest::newRow("10^13 with fen") << "10000000000000.01" << true;
    QTest::newRow("65 432 109 876 543.21") << "65432109876543.21" << true;
    QTest::newRow("below 2^46 yuan") << "-70368744177663.99" << true;
    // Doubles lie 2^-13 apart here, and the nearest one ends in .31005859. Sixteen digits would
    // write .3101, while the shortest form still gives .31, so a check through sixteen digits
    // would wrongly say no.
    QTest::newRow("sixteen digits miss it") << "985716140394.31" << true;
    // From 2^46 yuan on, doubles lie 0.015625 apart, wider than a fen. The amount reads as the
    // double ending in .015625, whose shortest form is .02, so it comes back one fen higher.
    QTest::newRow("2^46 yuan and a fen") << "70368744177664.01" << false;
    QTest::newRow("whole 10^14") << "100000000000000" << true;
    QTest::newRow("8·10^13 and a fen") << "80000000000000.01" << false;
    QTest::newRow("10^14 and a fen") << "100000000000000.01" << false;
    // Seventeen digits with doubles 2^-12 apart: the nearest ends in .456787, which is written as
    // .4568 instead of .4567.
    QTest::newRow("ten-thousandths beside 10^12") << "1234567890123.4567" << false;
    QTest::newRow("largest") << "922337203685477.5807" << false;
    QTest::newRow("smallest") << "-922337203685477.5808" << false;
}

// What fits comes back from the double a reader makes of its digits, read as the double's
// shortest form; what does not would come back as another amount.
void TestCurrency::fitsDouble()
{
    QFETCH(QString, amount);
    QFETCH(bool, fits);
    const Currency c = Currency::fromString(amount);
    QCOMPARE(c.fitsDouble(), fits);
    const double read = std::strtod(amount.toLatin1().constData(), nullptr);
    // Starts as zero and stays so when the parse below fails, which makes it unequal to the row's
    // amount.
    Currency back;
    // The parse may fail only for amounts that do not fit. The largest one reads as a double whose
    // shortest form is 922337203685477.6, already past the range.
    QVERIFY(Currency::tryParse(QString::number(read, 'g', QLocale::FloatingPointShortest), &back)
            || !fits);
    QCOMPARE(back == c, fits);
}

void TestCurrency::fromVariant()
{
    // An invalid variant counts as zero, not as an error, while text that is no number throws
    // further down.
    QCOMPARE(Currency::fromVariant(QVariant()).raw(), qint64(0));
    // Plain integers are whole yuan, so 5 becomes 50000 units. A variant that already holds a
    // Currency is taken over unscaled, as the raw 3 below shows.
    QCOMPARE(Currency::fromVariant(QVariant(5)).raw(), qint64(50000));
    QCOMPARE(Currency::fromVariant(QVariant(qint64(7))).raw(), qint64(70000));
    QCOMPARE(Currency::fromVariant(QVariant(0.1)).raw(), qint64(1000));
    QCOMPARE(Currency::fromVariant(QVariant(QStringLiteral("12.50"))).raw(), qint64(125000));
    QCOMPARE(Currency::fromVariant(QVariant::fromValue(Currency::fromRaw(3))).raw(), qint64(3));
    QVERIFY_THROWS_EXCEPTION(ConversionError,
                             Currency::fromVariant(QVariant(QStringLiteral("x"))));
    // NaN stands for no amount, so it is refused instead of becoming zero.
    QVERIFY_THROWS_EXCEPTION(ConversionError, Currency::fromDouble(qQNaN()));
}

// An amount inside a QVariant reads as money wherever code does not look at its type.
void TestCurrency::variantConversions()
{
    // This amount has no double of its own: it would read back as 140000000000000.02. The text
    // below can therefore be right only if the conversion does not pass through a double.
    const QVariant v = QVariant::fromValue(Currency::fromString("140000000000000.01"));
    QCOMPARE(v.toString(), QStringLiteral("140000000000000.01"));
    QCOMPARE(v.toDouble(), Currency::fromString("140000000000000.01").toDouble());
    QCOMPARE(QVariant::fromValue(Currency::lowest()).toString(),
             QStringLiteral("-922337203685477.5808"));
    QCOMPARE(Currency::highest().toString(), QStringLiteral("922337203685477.5807"));
    // A float column (a library's money) shows an amount's digits whole and hides what a
    // calculation leaves over; a number's text has no exponent near money.
    QCOMPARE(FieldValue::displayText(FieldKind::Float, 90000000000000.02, QString()),
             QStringLiteral("90000000000000.02"));
    // The sum is the double 0.30000000000000004. The row above needs sixteen digits while this one
    // must stop at fewer, so a single fixed digit count cannot serve both.
    QCOMPARE(FieldValue::displayText(FieldKind::Float, 0.1 + 0.2, QString()),
             QStringLiteral("0.3"));
    QCOMPARE(FieldValue::toText(FieldKind::Float, 9e13), QStringLiteral("90000000000000"));
    // Wherever fifteen digits give the double back, the grid shows those fifteen digits as
    // written in full: at every magnitude from the small to the exponent's, of numbers drawn
    // at random and of short decimals.
    QRandomGenerator random(7);
    // The seed is fixed, so the same 200000 numbers are drawn on each run.
    for (int i = 0; i < 200000; ++i) {
        // The upper bound is exclusive, giving exponents from -8 to 16, and the factor drawn below
        // lies in 0 to 1.
        const int exponent = int(random.bounded(-8, 17));
        double d = random.generateDouble() * std::pow(10.0, exponent);
        // Half the draws are cut to two decimals. A random double often needs sixteen or seventeen
        // digits and would be skipped below, so these short ones keep the comparison busy.
        if (i % 2)
            d = std::round(d * 100) / 100;
        if (i % 3 == 0)
            d = -d;
        const QString fifteen = QString::number(d, 'g', 15);
        // Where fifteen digits read back as another double, the shorter text is not the expected
        // one, so the draw is passed over.
        if (fifteen.toDouble() != d)
            continue;
        QCOMPARE(FieldValue::displayText(FieldKind::Float, d, QString()), fifteen);
    }
}

// A server's decimal as the set keeps it, and a number's text for a file and for the grid:
// digits a double gives back as a double, an amount no double keeps as a Currency, any other
// number as the server's digits; never an exponent near money, never a cut figure.
void TestCurrency::exactNumberTexts_data()
{
    // The server's digits, with the padding zeros of a fixed scale. The expected texts drop them
    // whichever type is kept.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("type");      // what the set keeps
    QTest::addColumn<QString>("text");  // FieldValue::toText and the BCD column's display
    QTest::newRow("whole, padded") << "90000000000000.0000" << int(QMetaType::Double)
                                   << "90000000000000";
    QTest::newRow("fen a double keeps") << "90000000000000.0200" << int(QMetaType::Double)
                                        << "90000000000000.02";
    // The nearest double ends in .015625 and is written .02, so .01 would be lost and a Currency
    // is kept. The row above ends in .02 itself and survives as a double.
    QTest::newRow("fen no double keeps") << "140000000000000.0100" << qMetaTypeId<Currency>()
                                         << "140000000000000.01";
    QTest::newRow("greatest") << "922337203685477.5807" << qMetaTypeId<Currency>()
                              << "922337203685477.5807";
    // The raw count no longer fits a qint64, and a double would change the digits, so neither type
    // can hold the amount and the text itself is kept.
    QTest::newRow("one past the greatest") << "922337203685477.5808" << int(QMetaType::QString)
                                           << "922337203685477.5808";
    QTest::newRow("past the range, padded")
        << "-999999999999999.9900" << int(QMetaType::QString) << "-999999999999999.99";
    // A tenth of a ten-thousandth would round to zero as a Currency, but a double gives it back.
    // The expected text is written out where a shortest form would be 1e-05.
    QTest::newRow("small") << "0.0000100000" << int(QMetaType::Double) << "0.00001";
    QTest::newRow("more digits than a double")
        << "12345678901234567890.1234567891" << int(QMetaType::QString)
        << "12345678901234567890.1234567891";
}

void TestCurrency::exactNumberTexts()
{
    QFETCH(QString, stored);
    QFETCH(int, type);
    QFETCH(QString, text);
    const QVariant kept = FieldValue::fromDecimalText(stored);
    // The type is checked before the texts because a wrong choice could still happen to show the
    // right digits.
    QCOMPARE(kept.metaType().id(), type);
    QCOMPARE(FieldValue::toText(FieldKind::BCD, kept), text);
    QCOMPARE(FieldValue::displayText(FieldKind::BCD, kept, QString()), text);
}

void TestCurrency::fileDigits_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("amount");   // kept as the amount the digits write
    QTest::newRow("no double keeps it") << "140000000000000.01" << true;
    // Reads as the double ending in .09375, whose shortest form is 90000000000000.1, so the fen
    // digit would be lost.
    QTest::newRow("negative") << "-90000000000000.09" << true;
    QTest::newRow("a double keeps it") << "140000000000000.02" << false;
    QTest::newRow("fifteen digits") << "123456789012.345" << false;
    // Digits past the fourth decimal are no exact amount. The text reads as the same double as 0.1
    // and stays a double.
    QTest::newRow("a double's seventeen digits") << "0.10000000000000001" << false;
    QTest::newRow("beyond the range") << "1234567890123456.78" << false;
    // The same value as the first row, but only plain digits are turned into an amount; with an
    // exponent the double is kept.
    QTest::newRow("exponent") << "1.4000000000000001e14" << false;
}

// A number a sheet or a dBase file writes in digits: an amount no double keeps is read as
// those digits, not one unit off as the double would show it.
void TestCurrency::fileDigits()
{
    QFETCH(QString, digits);
    QFETCH(bool, amount);
    // Takes both the number already read and its digits: the digits decide whether the double lost
    // an amount, and the double is the result when it did not.
    const QVariant v = PlainDb::numberFromDigits(digits.toDouble(), digits);
    QCOMPARE(v.metaType() == QMetaType::fromType<Currency>(), amount);
    if (amount)
        QCOMPARE(v.value<Currency>(), Currency::fromString(digits));
    else
        QCOMPARE(v.toDouble(), digits.toDouble());
}

void TestCurrency::shortestText_data()
{
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("whole") << qint64(1010000) << "101";
    QTest::newRow("fen") << qint64(120500) << "12.05";
    QTest::newRow("negative") << qint64(-358000) << "-35.8";
    QTest::newRow("four decimals") << qint64(12345678) << "1234.5678";
    // The whole part is 0 and has no sign of its own, so the minus must come from the amount
    // rather than from the yuan digits.
    QTest::newRow("below one") << qint64(-5) << "-0.0005";
    // Negating this count overflows a qint64, so the text cannot be made by flipping the sign in
    // that type first.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min()
                                   << "-922337203685477.5808";
}

void TestCurrency::shortestText()
{
    QFETCH(qint64, raw);
    QFETCH(QString, text);
    QCOMPARE(Currency::fromRaw(raw).toString(), text);
}

void TestCurrency::moneyText_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("text");
    // Two decimals round half away from zero, as a shopkeeper rounds.
    QTest::newRow("half up") << "0.125" << "￥0.13";
    QTest::newRow("grouping") << "1234567.5" << "￥1,234,567.50";
    QTest::newRow("zero") << "0" << "￥0.00";
    QTest::newRow("three digits") << "100" << "￥100.00";
    // 999.995 rounds to 1000.00, which needs a comma that 999 does not, so rounding has to come
    // before grouping.
    QTest::newRow("carry into grouping") << "999.995" << "￥1,000.00";
    QTest::newRow("negative") << "-5" << "￥-5.00";
    QTest::newRow("negative half away") << "-0.125" << "￥-0.13";
    // -0.4 fen rounds to zero, and the minus goes with it; the sign is decided after rounding.
    QTest::newRow("negative that shows zero") << "-0.004" << "￥0.00";
}

void TestCurrency::moneyText()
{
    QFETCH(QString, amount);
    QFETCH(QString, text);
    QCOMPARE(Currency::fromString(amount).toMoneyText(), text);
}

void TestCurrency::parseMoneyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("raw");
    QTest::newRow("grouped") << QStringLiteral("￥1,234.56") << true << qint64(12345600);
    // The minus is accepted before or after the currency sign, but not in both places, as
    // "-￥-5.00" below shows.
    QTest::newRow("minus before sign") << QStringLiteral("-￥1,234.56") << true << qint64(-12345600);
    QTest::newRow("minus after sign") << QStringLiteral("￥-5.00") << true << qint64(-50000);
    QTest::newRow("half-width sign") << QStringLiteral("¥0.35") << true << qint64(3500);
    // A box still holding what was typed: no sign to skip, the digits count.
    QTest::newRow("typed digits") << QStringLiteral("100") << true << qint64(1000000);
    QTest::newRow("one digit") << QStringLiteral("7") << true << qint64(70000);
    QTest::newRow("exact cents") << QStringLiteral("￥0.07") << true << qint64(700);
    QTest::newRow("empty") << QString() << false << qint64(0);
    QTest::newRow("sign only") << QStringLiteral("￥") << false << qint64(0);
    QTest::newRow("letters") << QStringLiteral("abc") << false << qint64(0);
    QTest::newRow("letters after sign") << QStringLiteral("￥12元") << false << qint64(0);
    // Grouping commas only between groups of three before the point; one sign at most.
    QTest::newRow("1,234.5") << QStringLiteral("1,234.5") << true << qint64(12345000);
    QTest::newRow("plus") << QStringLiteral("+￥5") << true << qint64(50000);
    QTest::newRow("decimal comma 12,50") << QStringLiteral("12,50") << false << qint64(0);
    QTest::newRow("1.234,56") << QStringLiteral("1.234,56") << false << qint64(0);
    QTest::newRow("1,2345") << QStringLiteral("1,2345") << false << qint64(0);
    QTest::newRow("1234,567") << QStringLiteral("1234,567") << false << qint64(0);
    QTest::newRow(",123") << QStringLiteral(",123") << false << qint64(0);
    QTest::newRow("1,,234") << QStringLiteral("1,,234") << false << qint64(0);
    QTest::newRow("--5") << QStringLiteral("--5") << false << qint64(0);
    QTest::newRow("-￥-5.00") << QStringLiteral("-￥-5.00") << false << qint64(0);
    QTest::newRow("+-5") << QStringLiteral("+-5") << false << qint64(0);
    // With one minus taken off, the rest is the lowest amount and a valid number on its own, so
    // the second sign has to be refused explicitly.
    QTest::newRow("--limit") << QStringLiteral("--922337203685477.5808") << false << qint64(0);
    QTest::newRow("inner blank") << QStringLiteral("￥1 234") << false << qint64(0);
    // The last whole fen before each end of the range. Whole fen are needed because valid rows are
    // also shown with two decimals and read back.
    QTest::newRow("lowest fen amount") << QStringLiteral("-￥922,337,203,685,477.58") << true
                                       << qint64(-9223372036854775800);
    QTest::newRow("highest fen amount") << QStringLiteral("922337203685477.58") << true
                                        << qint64(9223372036854775800);
}

void TestCurrency::parseMoneyText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, raw);
    // Refused rows end here, and their raw column is a filler that is not compared.
    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(ConversionError, ParseMoneyText(text));
        return;
    }
    QCOMPARE(ParseMoneyText(text).raw(), raw);
    // What the boxes show reads back to the same amount.
    const Currency value = Currency::fromRaw(raw);
    // Holds only for whole fen: 0.125 would show as ￥0.13 and read back as 0.13.
    QCOMPARE(ParseMoneyText(value.toMoneyText()), value);
}

void TestCurrency::masks_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("text");
    // The commas in the mask are not evenly placed, yet the expected text is grouped by threes: a
    // comma turns grouping on and its position does not matter.
    const QString yuan = QStringLiteral("￥##,##,##,###0.00");
    QTest::newRow("yuan mask") << yuan << "1234567.5" << "￥1,234,567.50";
    QTest::newRow("yuan mask zero") << yuan << "0" << "￥0.00";
    QTest::newRow("yuan mask half up") << yuan << "0.125" << "￥0.13";
    // With a mask the minus stands before the currency sign, unlike toMoneyText, which writes
    // ￥-5.00.
    QTest::newRow("yuan mask negative") << yuan << "-1234.5" << "-￥1,234.50";
    // More digits than the mask has places are written in full, never cut.
    QTest::newRow("yuan mask beyond places") << yuan << "123456789012.3" << "￥123,456,789,012.30";
    const QString dollar = QStringLiteral("###,###,###.00$");
    QTest::newRow("dollar mask") << dollar << "1234567.891" << "1,234,567.89$";
    // A # place stays blank without a digit, so with no 0 before the point a zero starts at the
    // point.
    QTest::newRow("dollar mask zero") << dollar << "0" << ".00$";
    QTest::newRow("dollar mask small") << dollar << "12" << "12.00$";
    QTest::newRow("three decimals") << "#.000" << "3.14159" << "3.142";
    QTest::newRow("three decimals below one") << "#.000" << "0.5" << ".500";
    QTest::newRow("three decimals whole") << "#.000" << "1234" << "1234.000";
    QTest::newRow("optional decimals dropped") << "0.##" << "5" << "5";
    QTest::newRow("optional decimals kept") << "0.##" << "5.1" << "5.1";
    QTest::newRow("leading zeros") << "0000" << "7" << "0007";
    // Sections are positive, negative and zero. The negative section gets the amount without its
    // minus, since the brackets already say it.
    QTest::newRow("negative section") << "#,##0;(#,##0);零" << "-1234" << "(1,234)";
    // 0.4 rounds to 0 under this mask and then takes the zero section, so the section follows the
    // rounded value and not the stored one.
    QTest::newRow("zero section") << "#,##0;(#,##0);零" << "0.4" << "零";
    QTest::newRow("quoted text") << "'金额:'0.00" << "3" << "金额:3.00";
    // Digits fill the places from the right: 34 goes after the dash and 12 before it.
    QTest::newRow("literal between digits") << "00-00" << "1234" << "12-34";
    QTest::newRow("empty mask") << "" << "12.50" << "12.5";
    QTest::newRow("negative rounds to zero") << "0.00" << "-0.001" << "0.00";
}

void TestCurrency::masks()
{
    QFETCH(QString, mask);
    QFETCH(QString, amount);
    QFETCH(QString, text);
    QCOMPARE(Currency::fromString(amount).format(mask), text);
    // A double field through the same mask shows the same: it is taken by its shortest form.
    QCOMPARE(FormatNumberMask(mask, amount.toDouble()), text);
}

void TestCurrency::doubleMasks()
{
    // Doubles beyond the money range and values a calculation left undefined still show.
    QCOMPARE(FormatNumberMask("#,##0", 1e20), QStringLiteral("100,000,000,000,000,000,000"));
    // The double nearest to 1.005 lies slightly below it, so rounding its binary value would give
    // 1.00. Rounding its shortest decimal form half away from zero gives 1.01.
    QCOMPARE(FormatNumberMask("0.00", 1.005), QStringLiteral("1.01"));
    QCOMPARE(FormatNumberMask("0.000", 1e-7), QStringLiteral("0.000"));
    // NaN and infinity have no digits to lay out, so a fixed word replaces the mask.
    QCOMPARE(FormatNumberMask("0.00", qQNaN()), QStringLiteral("NAN"));
    QCOMPARE(FormatNumberMask("0.00", -qInf()), QStringLiteral("-INF"));
}

void TestCurrency::arithmetic()
{
    const Currency price = Currency::fromString("12.345");
    QCOMPARE((price * 3).toString(), QStringLiteral("37.035"));
    QCOMPARE((price * Currency::fromString("0.5")).toString(), QStringLiteral("6.1725"));
    // Products round half to even at the ten-thousandth.
    QCOMPARE((Currency::fromString("0.0001") * Currency::fromString("0.5")).raw(), qint64(0));
    // 3 units times 0.5 is 1.5, a tie that goes to the even 2; the row above has 0.5 and goes to
    // 0.
    QCOMPARE((Currency::fromString("0.0003") * Currency::fromString("0.5")).raw(), qint64(2));
    QCOMPARE((Currency(10) / Currency(3)).toString(), QStringLiteral("3.3333"));
    QCOMPARE((Currency(2) / 3).toString(), QStringLiteral("0.6667"));
    QCOMPARE((Currency::fromRaw(5) / 2).raw(), qint64(2));
    // -3.5 goes to the even -4, while 2.5 above goes to 2: ties look at the neighbour's parity and
    // not at the sign.
    QCOMPARE((Currency::fromRaw(-7) / 2).raw(), qint64(-4));
    QCOMPARE((Currency(5) - Currency::fromString("5.01")).toString(), QStringLiteral("-0.01"));
    // The same comparison in doubles is false, since 0.1 + 0.2 is not the double 0.3.
    QVERIFY(Currency::fromString("0.1") + Currency::fromString("0.2")
            == Currency::fromString("0.3"));
    QVERIFY(Currency(1) < Currency::fromString("1.0001"));
}

void TestCurrency::longSumIsExact()
{
    // 100000 amounts of 0.01 .. 999.99 yuan: the total equals the exact total in fen.
    Currency total;
    qint64 fen = 0;
    for (int i = 0; i < 100000; ++i) {
        // Steps through the fen amounts by a fixed stride, giving values from 1 to 99999 in a
        // scattered but repeatable order.
        const qint64 f = (qint64(i) * 7919 % 99999) + 1;
        fen += f;
        // The fen are padded to two digits: 105 must become 1.05, and without the padding it would
        // read 1.5.
        const QString text = QString::number(f / 100) + u'.'
                             + QStringLiteral("%1").arg(f % 100, 2, 10, QLatin1Char('0'));
        total += Currency::fromString(text);
    }
    // One fen is 100 raw units. Each parsed amount is a whole number of fen, so the two totals
    // must agree to the last unit.
    QCOMPARE(total.raw(), fen * 100);
}

void TestCurrency::rounding_data()
{
    using R = Currency::Rounding;
    using U = Currency::Unit;
    QTest::addColumn<QString>("amount");
    QTest::addColumn<Currency::Unit>("unit");
    QTest::addColumn<Currency::Rounding>("mode");
    QTest::addColumn<QString>("expected");
    // The expected text is the shortest form, so 36.0 is written 36. For ties, 12.345 is 1234.5
    // fen and goes to the even 1234, while 12.355 is 1235.5 and goes to 1236; -0.005 is half a fen
    // and becomes 0 without a minus.
    const struct {
        const char *tag, *amount;
        U unit;
        R mode;
        const char *expected;
    } rows[] = {
        {"whole fen stays", "12.34", U::Fen, R::AwayFromZero, "12.34"},
        {"below half", "12.3449", U::Fen, R::HalfAwayFromZero, "12.34"},
        {"half away", "12.345", U::Fen, R::HalfAwayFromZero, "12.35"},
        {"half away negative", "-12.345", U::Fen, R::HalfAwayFromZero, "-12.35"},
        {"half to even down", "12.345", U::Fen, R::HalfToEven, "12.34"},
        {"half to even up", "12.355", U::Fen, R::HalfToEven, "12.36"},
        {"half to even negative", "-0.005", U::Fen, R::HalfToEven, "0"},
        {"beyond half to even", "12.3451", U::Fen, R::HalfToEven, "12.35"},
        {"toward zero", "12.3499", U::Fen, R::TowardZero, "12.34"},
        {"toward zero negative", "-12.3499", U::Fen, R::TowardZero, "-12.34"},
        {"away from zero", "12.3401", U::Fen, R::AwayFromZero, "12.35"},
        {"away from zero negative", "-12.3401", U::Fen, R::AwayFromZero, "-12.35"},
        {"jiao dropped", "35.98", U::Jiao, R::TowardZero, "35.9"},
        {"jiao half away", "35.95", U::Jiao, R::HalfAwayFromZero, "36"},
        {"jiao half to even", "35.85", U::Jiao, R::HalfToEven, "35.8"},
        {"jiao carries into yuan", "9.96", U::Jiao, R::HalfAwayFromZero, "10"},
        {"yuan", "2.5", U::Yuan, R::HalfToEven, "2"},
        {"zero", "0", U::Jiao, R::AwayFromZero, "0"},
    };
    for (const auto &r : rows)
        QTest::newRow(r.tag) << QString::fromLatin1(r.amount) << r.unit << r.mode
                             << QString::fromLatin1(r.expected);
}

void TestCurrency::rounding()
{
    QFETCH(QString, amount);
    QFETCH(Currency::Unit, unit);
    QFETCH(Currency::Rounding, mode);
    QFETCH(QString, expected);
    QCOMPARE(Currency::fromString(amount).rounded(unit, mode).toString(), expected);
}

void TestCurrency::divisionRoundsOnce()
{
    using R = Currency::Rounding;
    using U = Currency::Unit;
    // 0.0299 / 2 = 0.01495 is below half a fen over 0.01; rounding to 1/10000 first would
    // make it 0.0150 and then 0.02.
    const Currency small = Currency::fromString("0.0299");
    // The exact quotient is 1.495 fen, below the half, so one rounding gives 1 fen.
    QCOMPARE(small.dividedBy(2, U::Fen, R::HalfToEven).toString(), QStringLiteral("0.01"));
    // Here the division rounds first: 149.5 units go to the even 150, which is 1.5 fen, and the
    // second tie goes to 2. The two lines differ on purpose, so dividedBy must not be rewritten as
    // a division followed by rounded.
    QCOMPARE((small / 2).rounded(U::Fen, R::HalfToEven).toString(), QStringLiteral("0.02"));
    // 100 / 3 to the fen; a negative divisor turns the sign.
    QCOMPARE(Currency(100).dividedBy(3, U::Fen, R::HalfToEven).toString(),
             QStringLiteral("33.33"));
    QCOMPARE(Currency(100).dividedBy(-3, U::Fen, R::AwayFromZero).toString(),
             QStringLiteral("-33.34"));
    // 1 / 8 is 12.5 fen, a true tie, so the two modes part: 12 to even, 13 away from zero.
    QCOMPARE(Currency(1).dividedBy(8, U::Fen, R::HalfToEven).toString(), QStringLiteral("0.12"));
    QCOMPARE(Currency(1).dividedBy(8, U::Fen, R::HalfAwayFromZero).toString(),
             QStringLiteral("0.13"));
    QVERIFY_THROWS_EXCEPTION(std::domain_error, Currency(1).dividedBy(0, U::Fen, R::TowardZero));
    // Near the top of the range the rounding carries out of it.
    const Currency top = Currency::fromRaw(std::numeric_limits<qint64>::max());
    // The next whole yuan is 922337203685478, whose count passes the qint64 maximum, so rounding
    // needs a range check just as addition does.
    QVERIFY_THROWS_EXCEPTION(ConversionError, top.rounded(U::Yuan, R::AwayFromZero));
}

void TestCurrency::overflowAndZeroDivision()
{
    // Overflow is the conversion error money boxes and fields catch, with a message a
    // shopkeeper can read, wherever the amount came from.
    const Currency top = Currency::fromRaw(std::numeric_limits<qint64>::max());
    const QString outOfRange = QStringLiteral("金额超出范围");
    // Returns the text of a ConversionError, or an empty string when nothing was thrown, so a
    // missing error fails the comparison. Exceptions unrelated to that type pass through and fail
    // the test.
    const auto message = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const ConversionError &e) {
            return e.message();
        }
        return QString();
    };
    QCOMPARE(message([&] { (void)(top + Currency::fromRaw(1)); }), outOfRange);
    QCOMPARE(message([&] { (void)(top * 2); }), outOfRange);
    // The range is not symmetric: the lowest count has no positive counterpart, so plain negation
    // can overflow.
    QCOMPARE(message([&] { (void)-Currency::fromRaw(std::numeric_limits<qint64>::min()); }),
             outOfRange);
    // A stored whole number beyond the range, typed text beyond it, a double beyond it.
    QCOMPARE(message([] { Currency::fromVariant(QVariant(qint64(922337203685478))); }),
             outOfRange);
    QCOMPARE(message([] { Currency::fromString("922337203685477.5808"); }), outOfRange);
    QCOMPARE(message([] { ParseMoneyText("￥922,337,203,685,477.5808"); }), outOfRange);
    QCOMPARE(message([] { Currency::fromDouble(1e20); }), outOfRange);
    // A zero divisor is reported as std::domain_error rather than with the range message, for an
    // amount as well as for an integer divisor.
    QVERIFY_THROWS_EXCEPTION(std::domain_error, Currency(1) / Currency());
    QVERIFY_THROWS_EXCEPTION(std::domain_error, Currency(1) / 0);
}

void TestCurrency::moneyToChinese_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << "0" << "人民币零圆整";
    QTest::newRow("0.00") << "0.00" << "人民币零圆整";
    QTest::newRow("0.0") << "0.0" << "人民币零圆整";
    QTest::newRow("0.5") << "0.5" << "伍角";
    QTest::newRow("0.05") << "0.05" << "伍分";
    QTest::newRow("1") << "1" << "壹圆整";
    // 整 closes a figure of whole yuan and is left off when jiao or fen follow.
    QTest::newRow("12.5") << "12.5" << "壹拾贰圆伍角";
    // An empty jiao place before fen is marked by one 零, while 20000.3 below has jiao and needs
    // none after 圆.
    QTest::newRow("12.05") << "12.05" << "壹拾贰圆零伍分";
    QTest::newRow("101") << "101" << "壹佰零壹圆整";
    QTest::newRow("1004") << "1004" << "壹仟零肆圆整";
    QTest::newRow("1010") << "1010" << "壹仟零壹拾圆整";
    QTest::newRow("10000") << "10000" << "壹万圆整";
    QTest::newRow("100001") << "100001" << "壹拾万零壹圆整";
    QTest::newRow("20000.3") << "20000.3" << "贰万圆叁角";
    QTest::newRow("1234.56") << "1234.56" << "壹仟贰佰叁拾肆圆伍角陆分";
    // 3050 万 ends in a zero but gets no 零 before 柒仟, because the lower group starts with a digit
    // in its thousands place.
    QTest::newRow("30507080.9") << "30507080.9" << "叁仟零伍拾万柒仟零捌拾圆玖角";
    QTest::newRow("40030201.25") << "40030201.25" << "肆仟零叁万零贰佰零壹圆贰角伍分";
    // The minus is not written; the capitals carry the size of the amount alone.
    QTest::newRow("-35.8") << "-35.8" << "叁拾伍圆捌角";
    // Below the fen the capitals round as the money text beside them does (￥1.24, ￥37.04).
    QTest::newRow("1.239 rounded") << "1.239" << "壹圆贰角肆分";
    QTest::newRow("37.035 as ￥37.04") << "37.035" << "叁拾柒圆零肆分";
    QTest::newRow("0.995 carries") << "0.995" << "壹圆整";
    QTest::newRow("-2.345") << "-2.345" << "贰圆叁角伍分";
    QTest::newRow("0.004") << "0.004" << "人民币零圆整";
    // The 亿 group is written whenever a higher group carries digits.
    QTest::newRow("10^12") << "1000000000000" << "壹万亿圆整";
    QTest::newRow("10^12+1") << "1000000000001" << "壹万亿零壹圆整";
    QTest::newRow("10^12+10^4") << "1000000010000" << "壹万亿零壹万圆整";
    // Past the money range, so this size is reached only by passing digits as text.
    QTest::newRow("10^16") << "10000000000000000" << "壹亿亿圆整";
    QTest::newRow("top of range") << "922337203685477.5807"
                                  << "玖佰贰拾贰万叁仟叁佰柒拾贰亿零叁佰陆拾捌万伍仟肆佰柒拾柒圆"
                                     "伍角捌分";
    // Text ending in a point gives an empty result and no error, so it can be converted while it
    // is still being typed.
    QTest::newRow("3.") << "3." << "";
    QTest::newRow("0. still being typed") << "0." << "";
    QTest::newRow("-0. still being typed") << "-0." << "";
    QTest::newRow("empty") << "" << "";
    // A group of four zeros gets no unit of its own.
    QTest::newRow("100000000") << "100000000" << "壹亿圆整";
    QTest::newRow("100010000") << "100010000" << "壹亿零壹万圆整";
    QTest::newRow("1000000001") << "1000000001" << "壹拾亿零壹圆整";
    QTest::newRow("20 digits") << "12345678901234567890"
                               << "壹仟贰佰叁拾肆亿伍仟陆佰柒拾捌万玖仟零壹拾贰亿"
                                  "叁仟肆佰伍拾陆万柒仟捌佰玖拾圆整";
}

void TestCurrency::moneyToChinese()
{
    QFETCH(QString, amount);
    QFETCH(QString, text);
    QCOMPARE(MoneyToChinese(amount), text);
    // The same rows go through a Currency where that makes sense. A text such as "3." would parse
    // to 3 and give words, and the length limit leaves out the rows of 10^16 and of twenty digits,
    // which no Currency holds.
    if (!amount.isEmpty() && !amount.endsWith(u'.') && amount.size() < 16)
        QCOMPARE(MoneyToChinese(Currency::fromString(amount)), text);
}

namespace {

// Capital figures written from the textbook rule, recursively over 亿 and 万: a lower part
// that does not fill its unit's top place is joined by one 零.
QString referenceSection(const QString &four)
{
    static const QStringList digits = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
    static const QStringList places = {"仟", "佰", "拾", ""};
    // Padding to four digits lets the index name the place: "12" becomes "0012", and its 1 lands
    // on 拾.
    const QString padded = four.rightJustified(4, u'0');
    QString out;
    bool pendingZero = false;
    for (int i = 0; i < 4; ++i) {
        const int d = padded[i].digitValue();
        if (d == 0) {
            // A zero is only remembered, and only once a digit has been written. Leading zeros
            // thus write nothing, a run of zeros gives one 零, and trailing zeros are dropped
            // because no digit follows: 1010 gives 壹仟零壹拾.
            pendingZero = !out.isEmpty();
            continue;
        }
        if (pendingZero)
            out += digits[0];
        pendingZero = false;
        out += digits[d] + places[i];
    }
    return out;
}

// Splits off the part above 亿, or else above 万, and calls itself for both sides. The upper part
// may hold units of its own: 10^12 has 10000 above 亿 and becomes 壹万亿. Each call gets fewer digits,
// so the recursion ends in referenceSection.
QString referenceInteger(QString n)
{
    while (n.size() > 1 && n.startsWith(u'0'))
        n.remove(0, 1);
    // 亿 has to be tried before 万; the other way round, everything above the last four digits would
    // be counted in 万.
    for (const auto &[width, unit] : {std::pair{8, QStringLiteral("亿")},
                                      std::pair{4, QStringLiteral("万")}}) {
        if (n.size() <= width)
            continue;
        const QString high = n.left(n.size() - width);
        QString low = n.right(width);
        QString out = referenceInteger(high) + unit;
        while (low.startsWith(u'0'))
            low.remove(0, 1);
        // Nothing is left below the unit, so neither 零 nor a lower part is written.
        if (low.isEmpty())
            return out;
        // Zeros were stripped, so the lower part does not reach the unit's top place. For
        // 100010000 the low part 00010000 becomes 10000, five digits of eight, and the result is
        // 壹亿零壹万.
        if (low.size() < width)
            out += QStringLiteral("零");
        return out + referenceInteger(low);
    }
    return referenceSection(n);
}

} // namespace

void TestCurrency::moneyToChineseMatchesReference()
{
    // Every mix of sparse and full four-digit groups up to 20 digits, plus a random sweep.
    const QStringList groups = {"0000", "0001", "1000", "0100", "1010", "9999", "0910"};
    int checkedCount = 0;
    // Strips leading zeros, compares both writers and counts the comparison. A failing QCOMPARE
    // returns from this lambda only: the slot is marked as failed, but the loops go on.
    const auto check = [&](const QString &digits) {
        QString n = digits;
        while (n.size() > 1 && n.startsWith(u'0'))
            n.remove(0, 1);
        // Zero is skipped because the reference writer gives no digits for it; its wording is
        // covered by moneyToChinese_data.
        if (n == u"0")
            return;
        const QString expected = referenceInteger(n) + QStringLiteral("圆整");
        QCOMPARE(MoneyToChinese(n), expected);
        ++checkedCount;
    };
    // Seven groups in five positions make 16807 numbers, one of them all zeros.
    for (int a = 0; a < groups.size(); ++a)
        for (int b = 0; b < groups.size(); ++b)
            for (int c = 0; c < groups.size(); ++c)
                for (int d = 0; d < groups.size(); ++d)
                    for (int e = 0; e < groups.size(); ++e)
                        check(groups[a] + groups[b] + groups[c] + groups[d] + groups[e]);
    QRandomGenerator rng(20261212);
    for (int i = 0; i < 20000; ++i) {
        QString n;
        const int len = 1 + int(rng.bounded(20));
        // About a third of the digits are forced to zero, since the joining 零 is where the rules
        // are intricate and evenly drawn digits would seldom give long zero runs.
        for (int k = 0; k < len; ++k)
            n += QChar(u'0' + (rng.bounded(3) == 0 ? 0 : int(rng.bounded(10))));
        check(n);
    }
    // The group loops give 16806 comparisons and the sweep up to 20000 more, so the limit fails if
    // either part stops contributing.
    QVERIFY(checkedCount > 30000);
}

void TestCurrency::moneyToChineseRejects_data()
{
    QTest::addColumn<QString>("amount");
    QTest::newRow("letter") << "12a";
    QTest::newRow("inner minus") << "1-2";
    QTest::newRow("two points") << "1.2.3";
    QTest::newRow("grouping") << "1,234";
    // Twenty digits are the most accepted; moneyToChinese_data holds a row of that length.
    QTest::newRow("21 digits") << "123456789012345678901";
    QTest::newRow("sign only") << "-";
    // Without any digit a trailing point is an error, unlike "0.", which gives an empty text.
    QTest::newRow("point only") << ".";
    QTest::newRow("sign and point") << "-.";
}

void TestCurrency::moneyToChineseRejects()
{
    QFETCH(QString, amount);
    QVERIFY_THROWS_EXCEPTION(ConversionError, MoneyToChinese(amount));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCurrency)
#include "tst_currency.moc"

// A sum's running total may pass the money range on its way, as the database's sums do: only
// the total and the average must lie in it.
void TestCurrency::totalPassesTheRangeOnItsWay()
{
    CurrencyTotal total;
    // The order matters: after the second amount the running total is 10000 units above the qint64
    // maximum, and the lowest amount then brings it back to 9999 units, or 0.9999.
    for (const Currency c : {Currency::highest(), Currency(1), Currency::lowest()})
        total.add(c);
    QCOMPARE(total.sum().toString(), QStringLiteral("0.9999"));
    QCOMPARE(total.average().toString(), QStringLiteral("0.3333"));
    QCOMPARE(total.count(), 3);
    CurrencyTotal beyond;
    beyond.add(Currency::highest());
    beyond.add(Currency(1));
    // The range is checked when the sum is asked for and not while adding, so the two calls above
    // do not throw.
    QVERIFY_THROWS_EXCEPTION(ConversionError, beyond.sum());
    // The average is in range although the sum is not. Half of 9223372036854785807 ends in 903.5,
    // and the tie goes to the even 904, so it must be computed from the full total.
    QCOMPARE(beyond.average(), Currency::fromRaw(4611686018427392904));
    // With nothing added the average is zero, not a division by zero.
    QCOMPARE(CurrencyTotal().average(), Currency());
}
