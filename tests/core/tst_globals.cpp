/*
 * Checks the helpers of core/Globals.h that need neither a database nor a widget: splitting and
 * padding text, counting codes up, pinyin initials, filter macros, Chinese dates, week arithmetic
 * and file listing. Most tests come as a pair, where the _data slot fills a table of inputs and
 * expected results and the slot of the same name runs once per row. Macro expansion and the
 * anniversary condition also depend on shared state, namely the clock and CurUserName, which the
 * tests set themselves. That state is reset around each run, so rows may come in any order.
 */
#include "core/Globals.h"
#include "platform/text/Clock.h"
#include "platform/text/ConversionError.h"
#include "platform/text/Gbk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestGlobals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row, not just once per function. A clock or
    // user name set for one row therefore cannot reach the next.
    void init() { resetSharedState(); }
    void cleanup() { resetSharedState(); }

    void splitString_data();
    void splitString();
    void normalizeDateText_data();
    void normalizeDateText();
    void incCode_data();
    void incCode();
    void padding();
    void quoteAndPictureFields();
    void level1Initials();
    void level2Initials();
    void initialsOutsideGb2312();
    void initialsAgainstTheStandardDictionary();
    void filterByPinyinInitials_data();
    void filterByPinyinInitials();
    void expandFilterMacros_data();
    void expandFilterMacros();
    void chineseNumerals_data();
    void chineseNumerals();
    void badDatesAndNumbers();
    void nextDay();
    void weekRange_data();
    void weekRange();
    void weekBeyondTheYear();
    void anniversaryCondition_data();
    void anniversaryCondition();
    void listFiles();
};

// Runs of separators count as one and leading ones are dropped, so "a,b,,c" gives three parts and
// ",,a" gives one.
void TestGlobals::splitString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("run of separators") << "a,b,,c" << QStringList{"a", "b", "c"};
    // A single separator at the end yields an empty last part, while the run at the end of "a,,"
    // below yields none. Callers that count parts depend on this difference.
    QTest::newRow("trailing separator") << "a,b," << QStringList{"a", "b", ""};
    QTest::newRow("leading separators") << ",,a" << QStringList{"a"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("trailing run") << "a,," << QStringList{"a"};
    QTest::newRow("inner parts untrimmed, last trimmed") << " a , b " << QStringList{" a ", "b"};
}

void TestGlobals::splitString()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    // The list starts with an entry so that a SplitString which appended instead of replacing
    // would fail every row, the empty text included.
    QStringList list{"left over"};
    SplitString(text, u',', list);
    QCOMPARE(list, parts);
}

// Results are month/day/year without leading zeros, and a missing month or day becomes 1. Text
// that gives no date yields the fixed 01/01/00 instead of an error.
void TestGlobals::normalizeDateText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("year") << "2005" << "1/1/2005";
    QTest::newRow("year and month") << "2005-3" << "3/1/2005";
    QTest::newRow("full date") << "2005-03-09" << "3/9/2005";
    // Four-digit years are taken as typed, also after 2020.
    QTest::newRow("recent year") << "2025-03" << "3/1/2025";
    // This row and the next pin the pivot for two-digit years: 20 still becomes 2020, 21 already
    // becomes 1921.
    QTest::newRow("two digits, this century") << "20-03-09" << "3/9/2020";
    QTest::newRow("two digits, last century") << "21-03-09" << "3/9/1921";
    QTest::newRow("no date") << "xx" << "01/01/00";
    // 30 February takes the fallback; it must not roll over into March.
    QTest::newRow("no such day") << "2005-02-30" << "01/01/00";
    QTest::newRow("empty") << "" << "01/01/00";
}

void TestGlobals::normalizeDateText()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(NormalizeDateText(text), result);
}

// The last run of digits is counted up, wherever it stands, and keeps its leading zeros. It grows
// by a digit only when the carry needs one, as BH9999 does on its way to BH10000.
void TestGlobals::incCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("next");
    QTest::newRow("empty") << "" << "1";
    // A lone 9 does not become 10 but starts a prefixed series. With a letter in front, as in A9
    // below, the ordinary carry applies.
    QTest::newRow("nine") << "9" << "BH0001";
    QTest::newRow("zeros kept") << "0099" << "0100";
    QTest::newRow("prefix") << "BH0001" << "BH0002";
    QTest::newRow("prefix carry") << "BH0099" << "BH0100";
    QTest::newRow("prefix grows") << "BH9999" << "BH10000";
    QTest::newRow("one letter") << "A9" << "A10";
    // The digits need not stand at the end: 12 becomes 13 and the letters after it stay.
    QTest::newRow("digits first") << "12AB" << "13AB";
    QTest::newRow("last run counts") << "AB12CD34" << "AB12CD35";
    QTest::newRow("bill number") << "CJ0501010001" << "CJ0501010002";
    QTest::newRow("sign inside") << "X-09" << "X-10";
    // The carry runs through the whole digit run: 070105999999 plus 1 is 070106000000, so the
    // digits before the last six change too.
    QTest::newRow("long serial carry") << "CJ070105999999" << "CJ070106000000";
    // The largest unsigned 64-bit value is 18446744073709551615, so this code cannot be counted up
    // in a machine integer.
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << "100000000000000000000";
    // This value would still fit 64 unsigned bits but not 64 signed ones.
    QTest::newRow("20 digits") << "12345678901234567890" << "12345678901234567891";
    QTest::newRow("no digits") << "ABC" << "ABC1";
    QTest::newRow("no digits, next") << "ABC1" << "ABC2";
    // A leading minus makes the whole text a negative number, so -5 goes to -4 at the same width.
    // In X-09 above the minus is only a character, and 09 goes up to 10.
    QTest::newRow("negative") << "-0005" << "-0004";
}

void TestGlobals::incCode()
{
    QFETCH(QString, code);
    QFETCH(QString, next);
    QCOMPARE(IncCode(code), next);
}

void TestGlobals::padding()
{
    QCOMPARE(PadLeftZero("7", 3), QStringLiteral("007"));
    // Text already longer than the width comes back whole, never cut.
    QCOMPARE(PadLeftZero("1234", 3), QStringLiteral("1234"));
    // A Chinese character counts 2, so columns of Chinese text line up in a fixed font.
    QCOMPARE(PadRight(QStringLiteral("折叠"), 6), QStringLiteral("折叠  "));
    // Three Chinese characters count 6, which is past the width of 5, so no blank is added.
    QCOMPARE(PadRight(QStringLiteral("折叠伞"), 5), QStringLiteral("折叠伞"));
    QCOMPARE(PadRight("ab", 4), QStringLiteral("ab  "));
    // The character counts 2 here as well, which leaves room for two zeros, not three.
    QCOMPARE(PadLeftZero(QStringLiteral("号"), 4), QStringLiteral("00号"));
}

void TestGlobals::quoteAndPictureFields()
{
    // Apostrophes are doubled but no quotes are put around the text; the caller has to add those.
    QCOMPARE(QuoteSqlText("O'Neil's"), QStringLiteral("O''Neil''s"));
    QCOMPARE(QuoteSqlText(QStringLiteral("无引号")), QStringLiteral("无引号"));
    for (const char16_t *name : PictureFieldNames)
        QVERIFY(IsPictureField(QString::fromUtf16(name)));
    QVERIFY(!IsPictureField("picture"));
    QVERIFY(!IsPictureField("Photo"));
    QVERIFY(!IsPictureField(QStringLiteral("照片 ")));
}

namespace {

// The GB2312 character at a zone-position number (1601 = zone 16, position 1).
QString gb2312Char(int q)
{
    // The quotient gives the lead byte and the remainder the trail byte, both shifted by 160. For
    // 1601 that is 16 + 160 = 0xB0 and 1 + 160 = 0xA1, the first Chinese character of GB2312.
    const char bytes[2] = {char(q / 100 + 160), char(q % 100 + 160)};
    return Gbk::toUnicode(QByteArray(bytes, 2));
}

} // namespace

// Level-1 characters are sorted by pinyin, so each initial covers one unbroken range. Testing both
// ends of a range catches a border that is off by one.
void TestGlobals::level1Initials()
{
    struct Range {
        int first;
        int last;
        const char *initial;
    };
    // No pinyin syllable begins with I, U or V, so those letters have no range. The numbers are
    // zone times 100 plus position, with positions from 1 to 94, so they are not consecutive
    // across zones.
    const Range ranges[] = {
        {1601, 1636, "A"}, {1637, 1832, "B"}, {1833, 2077, "C"}, {2078, 2273, "D"},
        {2274, 2301, "E"}, {2302, 2432, "F"}, {2433, 2593, "G"}, {2594, 2786, "H"},
        {2787, 3105, "J"}, {3106, 3211, "K"}, {3212, 3471, "L"}, {3472, 3634, "M"},
        {3635, 3721, "N"}, {3722, 3729, "O"}, {3730, 3857, "P"}, {3858, 4026, "Q"},
        {4027, 4085, "R"}, {4086, 4389, "S"}, {4390, 4557, "T"}, {4558, 4683, "W"},
        {4684, 4924, "X"}, {4925, 5248, "Y"}, {5249, 5589, "Z"},
    };
    for (const Range &r : ranges) {
        QCOMPARE(GetHanziInitial(gb2312Char(r.first)), QString::fromLatin1(r.initial));
        QCOMPARE(GetHanziInitial(gb2312Char(r.last)), QString::fromLatin1(r.initial));
    }
    // Only the first character of a longer text counts.
    QCOMPARE(GetHanziInitial(QStringLiteral("折叠伞")), QStringLiteral("Z"));
    // An ASCII letter is returned as typed, without a change of case.
    QCOMPARE(GetHanziInitial("a"), QStringLiteral("a"));
    QCOMPARE(GetHanziInitial(""), QStringLiteral("?"));
}

// Level-2 characters are sorted by radical instead of pinyin, so ranges cannot give their initials
// and characters have to be checked one by one.
void TestGlobals::level2Initials()
{
    // Expected initials for positions 5601 to 5640 in order. The bracket stands for a component
    // radical that has no initial of its own.
    const QString known = QStringLiteral("CJWGNSPGCGNE[Y[BTYYZDXYKYGT[JNNJQMBSGZSC");
    QString got;
    for (int p = 1; p <= 40; ++p)
        got += GetHanziInitial(gb2312Char(5600 + p));
    QCOMPARE(got, known);
    // The last level-2 character (zone 87, position 94) and the radical 亻.
    QCOMPARE(GetHanziInitial(gb2312Char(8794)), QStringLiteral("Z")); // 齄 zhā
    QCOMPARE(GetHanziInitial(QStringLiteral("亻")), QStringLiteral("["));
    // This one serves as a radical too, but it is a character with its own reading and so gets a
    // letter.
    QCOMPARE(GetHanziInitial(QStringLiteral("匕")), QStringLiteral("B"));
    // The total over zones 56 to 87, which are 32 * 94 = 3008 positions, catches a character
    // wrongly turned into a radical, or the reverse, anywhere in level 2.
    int radicals = 0;
    for (int zone = 56; zone <= 87; ++zone) {
        for (int p = 1; p <= 94; ++p)
            radicals += GetHanziInitial(gb2312Char(zone * 100 + p)) == u"[";
    }
    QCOMPARE(radicals, 41);
}

// Every GB2312 character the mainland's 2013 standard dictionary reads one way only (6068 of
// them; tests/core/pinyin-initials.txt, from Unihan by tools/pinyin/reference_initials.py) gets
// that reading's initial: 芎 X, 碡 Z, 豉 C, 蹒 P where another reading used to come first.
void TestGlobals::initialsAgainstTheStandardDictionary()
{
    // The variable must name the source tree. If it is unset the path begins at /tests, the open
    // fails and the message shows the file name.
    QFile file(qEnvironmentVariable("TIQ_SOURCE_DIR")
               + QStringLiteral("/tests/core/pinyin-initials.txt"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // A truncated or empty list would produce no faults and pass, so the number of lines is
    // checked first.
    QVERIFY(lines.size() > 6000);
    // Faults are collected rather than compared one by one, so a single run names each wrong
    // character.
    QStringList faults;
    for (const QString &line : lines) {
        const QString character = line.section(u' ', 0, 0);
        const QString initial = line.section(u' ', 1, 1);
        // 尢 serves as a component radical here and has no initial of its own, as the others.
        if (character == u"尢")
            continue;
        // A fault reads as the character, the initial returned, a slash and the initial expected.
        if (GetHanziInitial(character) != initial)
            faults << character + GetHanziInitial(character) + u'/' + initial;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u' ')));
    QCOMPARE(GetHanziInitial(QStringLiteral("芎")), QStringLiteral("X"));
}

void TestGlobals::initialsOutsideGb2312()
{
    // GBK characters outside GB2312, some sharing lead bytes with GB2312 characters.
    const QByteArray outside[] = {QByteArray("\x81\x40"), QByteArray("\xB1\x40"),
                                  QByteArray("\xDA\x40"), QByteArray("\xF7\x80")};
    // Trail bytes in GB2312 start at 0xA1, so 0x40 and 0x80 lie outside it. A lookup that went by
    // the lead byte alone would give these characters an initial.
    for (const QByteArray &bytes : outside) {
        const QString c = Gbk::toUnicode(bytes);
        // Makes sure the bytes decoded to one character; otherwise the question mark below could
        // come from a failed conversion.
        QCOMPARE(c.size(), 1);
        QCOMPARE(GetHanziInitial(c), QStringLiteral("?"));
    }
    // This character takes two UTF-16 units, so code that reads just the first unit sees half of
    // it.
    QCOMPARE(GetHanziInitial(QStringLiteral("😀")), QStringLiteral("?"));
    // A full-width letter: GB2312, but no Chinese character.
    QCOMPARE(GetHanziInitial(QStringLiteral("Ａ")), QStringLiteral("?"));
}

// Typed letters are compared with the initials of an item position by position, ignoring case.
// Empty and blank items are accepted in each row, whatever is typed.
void TestGlobals::filterByPinyinInitials_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("accepted");
    QTest::newRow("nothing typed")
        << "" << QStringList{"折叠伞", "", "  ", "中国", "A4纸", "纸", "Zoo"};
    // The single character 纸 passes as well: the question mark also matches where the item has
    // already ended. A letter does not, as the row with ZDSX shows.
    QTest::newRow("z then any") << "z?" << QStringList{"折叠伞", "", "  ", "中国", "纸", "Zoo"};
    QTest::newRow("three initials") << "ZDS" << QStringList{"折叠伞", "", "  "};
    QTest::newRow("blank matches any") << "Z S" << QStringList{"折叠伞", "", "  "};
    QTest::newRow("longer than the item") << "ZDSX" << QStringList{"", "  "};
    QTest::newRow("letters and Chinese") << "a4z" << QStringList{"", "  ", "A4纸"};
}

void TestGlobals::filterByPinyinInitials()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, accepted);
    const QStringList items{QStringLiteral("折叠伞"), "", "  ", QStringLiteral("中国"),
                            QStringLiteral("A4纸"), QStringLiteral("纸"), "Zoo"};
    // Built in the order of items, so a row may list its accepted items in any order while the
    // result must still keep the source order.
    QStringList expected;
    for (const QString &item : items) {
        if (accepted.contains(item))
            expected << item;
    }
    // The result is one string with a carriage return between the items, not a list.
    QCOMPARE(FilterByPinyinInitials(items, typed), expected.join(QChar(13)));
}

// UserName becomes the quoted name of the current user and &Now the bare date; any # signs around
// it belong to the filter.
void TestGlobals::expandFilterMacros_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expanded");
    QTest::newRow("both") << "admin" << "操作员=UserName and 日期<=#&Now#"
                          << "操作员='admin' and 日期<=#2005-03-09#";
    QTest::newRow("apostrophe") << "O'Neil" << "操作员=UserName"
                                << "操作员='O''Neil'";
    // Replaced text must not be searched again: here the inserted name is itself the macro, and a
    // second pass would quote it twice.
    QTest::newRow("user named UserName") << "UserName" << "a=UserName or b=UserName"
                                         << "a='UserName' or b='UserName'";
    QTest::newRow("user name holding &Now") << "x&Nowy" << "a=UserName and d=&Now"
                                            << "a='x&Nowy' and d=2005-03-09";
    QTest::newRow("any case") << "admin" << "username or UserName"
                              << "'admin' or 'admin'";
    // The stored per-user filter: unexpanded it would compare two columns and let the user
    // see other users' rows.
    QTest::newRow("per-user filter") << "bob" << "USERID=USERNAME" << "USERID='bob'";
    // Whole words outside quoted text only: a longer name stays a name, a quoted text stays
    // as written.
    QTest::newRow("longer name") << "bob" << "LastUserName=UserName and UserName2=1"
                                 << "LastUserName='bob' and UserName2=1";
    // Single and double quotes both protect their content, and a doubled apostrophe does not end
    // the quoted text.
    QTest::newRow("quoted") << "bob" << "bz='UserName' or bz=\"&Now\" or bz='it''s UserName'"
                            << "bz='UserName' or bz=\"&Now\" or bz='it''s UserName'";
    QTest::newRow("bracketed name") << "bob" << "[UserName]=UserName" << "[UserName]='bob'";
    QTest::newRow("longer &Now") << "bob" << "d=&Nowhere or d=#&Now#"
                                 << "d=&Nowhere or d=#2005-03-09#";
    // A quote that is never closed protects everything up to the end of the filter.
    QTest::newRow("open quote") << "bob" << "a=UserName and b='UserName"
                                << "a='bob' and b='UserName";
}

void TestGlobals::expandFilterMacros()
{
    QFETCH(QString, user);
    QFETCH(QString, filter);
    QFETCH(QString, expanded);
    // The time of day is set too, yet it must not show up in the expanded date.
    Clock::set(QDateTime(QDate(2005, 3, 9), QTime(10, 0)));
    CurUserName = user;
    QCOMPARE(ExpandFilterMacros(filter), expanded);
}

// The year is spelled digit by digit, the month and day as numbers: 25 is two-ten-five, and 10 is
// plain ten without a leading one.
void TestGlobals::chineseNumerals_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("single digits") << "2005-03-09" << "二〇〇五年三月九日";
    QTest::newRow("twenties") << "2005-12-25" << "二〇〇五年十二月二十五日";
    QTest::newRow("tens") << "2005-10-10" << "二〇〇五年十月十日";
    QTest::newRow("thirty-one") << "2026-01-31" << "二〇二六年一月三十一日";
}

void TestGlobals::chineseNumerals()
{
    QFETCH(QString, date);
    QFETCH(QString, text);
    QCOMPARE(DateToChinese(date), text);
}

void TestGlobals::badDatesAndNumbers()
{
    QCOMPARE(SmallNumberToChinese(0), QStringLiteral("〇"));
    QCOMPARE(SmallNumberToChinese(12), QStringLiteral("十二"));
    QCOMPARE(SmallNumberToChinese(20), QStringLiteral("二十"));
    QCOMPARE(SmallNumberToChinese(31), QStringLiteral("三十一"));
    QCOMPARE(SmallNumberToChinese(99), QStringLiteral("九十九"));
    QCOMPARE(YearToChinese(2005), QStringLiteral("二〇〇五"));
    // Numbers from 0 to 99 have a spelling; one step beyond either end must throw.
    QVERIFY_THROWS_EXCEPTION(ConversionError, SmallNumberToChinese(100));
    QVERIFY_THROWS_EXCEPTION(ConversionError, SmallNumberToChinese(-1));
    // The date has to be written as yyyy-MM-dd with leading zeros and has to exist. DateToChinese
    // throws where NormalizeDateText would fall back to a fixed date.
    for (const char *bad : {"2005-3-9", "2005/03/09", "2005-13-01", "2005-02-30", "", "abc"})
        QVERIFY_THROWS_EXCEPTION(ConversionError, DateToChinese(QString::fromLatin1(bad)));
}

void TestGlobals::nextDay()
{
    QCOMPARE(NextDay(QDate(2026, 12, 31)), QDate(2027, 1, 1));
    QCOMPARE(NextDay(QDate(2024, 2, 28)), QDate(2024, 2, 29));
    // The overload for date and time drops the time: one second before midnight still gives the
    // start of the next day, not the same time a day later.
    QCOMPARE(NextDay(QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59))),
             QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
}

// Weeks run from Monday to Sunday, but week 1 starts on 1 January and may be short. The last week
// is not cut at the year's end: week 53 of 2026 starts 51 weeks after 5 January and reaches into
// 2027.
void TestGlobals::weekRange_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("week");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    // 2026 begins on a Thursday.
    QTest::newRow("2026 week 1") << 2026 << 1 << QDate(2026, 1, 1) << QDate(2026, 1, 4);
    QTest::newRow("2026 week 2") << 2026 << 2 << QDate(2026, 1, 5) << QDate(2026, 1, 11);
    QTest::newRow("2026 week 53") << 2026 << 53 << QDate(2026, 12, 28) << QDate(2027, 1, 3);
    // 2023 begins on a Sunday: week 1 is that single day.
    QTest::newRow("2023 week 1") << 2023 << 1 << QDate(2023, 1, 1) << QDate(2023, 1, 1);
    QTest::newRow("2023 week 2") << 2023 << 2 << QDate(2023, 1, 2) << QDate(2023, 1, 8);
    QTest::newRow("2023 week 53") << 2023 << 53 << QDate(2023, 12, 25) << QDate(2023, 12, 31);
}

void TestGlobals::weekRange()
{
    QFETCH(int, year);
    QFETCH(int, week);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QDate a;
    QDate b;
    GetWeekRange(year, week, a, b);
    QCOMPARE(a, first);
    QCOMPARE(b, last);
}

void TestGlobals::weekBeyondTheYear()
{
    QDate a;
    QDate b;
    // Week 54 would begin on 4 January 2027 here and on 1 January 2024 in the next line, both
    // outside the year asked for.
    QVERIFY_THROWS_EXCEPTION(ConversionError, GetWeekRange(2026, 54, a, b));
    QVERIFY_THROWS_EXCEPTION(ConversionError, GetWeekRange(2023, 54, a, b));
    QVERIFY_THROWS_EXCEPTION(ConversionError, GetWeekRange(2026, 0, a, b));
}

// The offset counts whole weeks from the one that holds today. Unlike the weeks of GetWeekRange,
// these are always seven days and cross the new year: 1 January 2027 belongs to the week from 28
// December 2026.
void TestGlobals::anniversaryCondition_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QDate>("monday");
    // 2027 begins on a Friday: the week of 10 March is 8..14 March.
    QTest::newRow("Friday year, this week") << QDate(2027, 3, 10) << 0 << QDate(2027, 3, 8);
    QTest::newRow("Friday year, next week") << QDate(2027, 3, 10) << 1 << QDate(2027, 3, 15);
    QTest::newRow("new year's day") << QDate(2027, 1, 1) << 0 << QDate(2026, 12, 28);
    QTest::newRow("30 December") << QDate(2026, 12, 30) << 0 << QDate(2026, 12, 28);
    QTest::newRow("30 December, next") << QDate(2026, 12, 30) << 1 << QDate(2027, 1, 4);
    // Sunday closes its week: 14 March belongs to the week from 8 March, so one week back starts
    // on 1 March.
    QTest::newRow("Sunday, last week") << QDate(2027, 3, 14) << -1 << QDate(2027, 3, 1);
}

void TestGlobals::anniversaryCondition()
{
    QFETCH(QDate, today);
    QFETCH(int, offset);
    QFETCH(QDate, monday);
    Clock::set(QDateTime(today, QTime(9, 0)));
    QStringList terms;
    // Each day becomes its own month and day pair, which leaves out the year and still works when
    // the week spans December and January. The spacing matters, because the condition is compared
    // as text.
    for (int i = 0; i < 7; ++i) {
        const QDate d = monday.addDays(i);
        terms << QStringLiteral("(month(csrq) =%1 and day(csrq)=%2)").arg(d.month()).arg(d.day());
    }
    QCOMPARE(BuildAnniversaryCondition("csrq", offset), terms.join(" or "));
}

void TestGlobals::listFiles()
{
    TestEnv env;
    // A directory whose name fits the pattern, to show that it is listed only on request.
    QDir(env.home()).mkpath("report/sub.doc");
    for (const char *name : {"a.doc", "b.DOC", "c.txt", ".hidden.doc", "noext"}) {
        QFile f(env.path(QStringLiteral("report/") + QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QStringList list{"kept"};
    // With 0 the hidden file and the directory are left out. The pattern ignores case, accepts a
    // backslash and adds to the list, so the entry already there stays first.
    QVERIFY(ListFiles("report\\*.doc", 0, list));
    QCOMPARE(list, (QStringList{"kept", "a.doc", "b.DOC"}));
    list.clear();
    // The value 2 | 16 adds the hidden file and the directory to the ordinary files. The full path
    // must find the same folder as the relative one.
    QVERIFY(ListFiles(env.home() + "report\\*.doc", 2 | 16, list));
    QCOMPARE(list, (QStringList{".hidden.doc", "a.doc", "b.DOC", "sub.doc"}));
    list.clear();
    // The pattern *.* also takes a name without a dot, as Windows does.
    QVERIFY(ListFiles("report\\*.*", 0, list));
    QCOMPARE(list, (QStringList{"a.doc", "b.DOC", "c.txt", "noext"}));
    list.clear();
    // Finding nothing and a missing folder both return false and leave the list as it was.
    QVERIFY(!ListFiles("report\\*.xls", 63, list));
    QVERIFY(!ListFiles("nowhere\\*.doc", 0, list));
    QVERIFY(list.isEmpty());
}

QTEST_GUILESS_MAIN(TestGlobals)
#include "tst_globals.moc"
