/*
 * Covers the helpers of core/Globals.h that work on fonts and widgets: storing a font as text and
 * reading it back, fitting grid columns to a width and ordering controls by position. The font
 * tests check both directions, including what an unusable text leaves behind. The grid and control
 * tests build real widgets with fixed sizes and compare the resulting numbers.
 */
#include "core/Globals.h"
#include "platform/text/ConversionError.h"

#include <QFont>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QWidget>

class TestGlobalsWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fontRoundTrip_data();
    void fontRoundTrip();
    void fontFromHeightOnly();
    void badFontText();
    void fitGridColumns_data();
    void fitGridColumns();
    void compareControlPos();
};

void TestGlobalsWidgets::fontRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    // Height and size must agree for the text to come back unchanged: 9 points at 96 dots per inch
    // are 9 * 96 / 72 = 12 pixels.
    QTest::newRow("stored layout") << "0|-12|宋体|0|96|9|ynnn";
    QTest::newRow("fixed pitch, styles, colour") << "255|-16|黑体|2|96|12|nyyy";
    QTest::newRow("large") << "16711680|-48|Arial|0|96|36|nnny";
}

void TestGlobalsWidgets::fontRoundTrip()
{
    QFETCH(QString, text);
    QFont font;
    // An impossible start value, so a colour that was never written shows up in the comparison.
    int color = -1;
    StrToFont(text, font, &color);
    QCOMPARE(FontToStr(font, color, 96), text);
}

void TestGlobalsWidgets::fontFromHeightOnly()
{
    // Without a size the height (pixels at the stored resolution) gives it.
    QFont font;
    // With no size given, 16 pixels at 96 dots per inch make 16 * 72 / 96 = 12 points.
    StrToFont("0|-16|宋体|1|96|0|", font);
    QCOMPARE(font.pointSize(), 12);
    QVERIFY(!font.bold() && !font.fixedPitch());
    // A font in pixels is written with the size it has at that resolution.
    QFont pixels("宋体");
    pixels.setPixelSize(16);
    QCOMPARE(FontToStr(pixels, 0, 96), QStringLiteral("0|-16|宋体|0|96|12|nnnn"));
    // Separators are skipped before each token.
    QFont skipped;
    StrToFont("0||-12|宋体|0|96|9|ynnn", skipped);
    QCOMPARE(skipped.pointSize(), 9);
    QVERIFY(skipped.bold());
}

void TestGlobalsWidgets::badFontText()
{
    QFont font("Arial", 10);
    font.setItalic(true);
    const QFont before = font;
    int color = 7;
    // The colour and height before the bad part are valid, yet neither may reach the caller: a
    // text is applied whole or not at all.
    QVERIFY_THROWS_EXCEPTION(ConversionError, StrToFont("0|-12|宋体|x|96|9|ynnn", font, &color));
    QVERIFY_THROWS_EXCEPTION(ConversionError, StrToFont("0|-12|宋体", font, &color));
    QCOMPARE(font, before);
    QCOMPARE(color, 7);
    // Empty text is no error and changes nothing.
    StrToFont("", font, &color);
    QCOMPARE(font, before);
}

void TestGlobalsWidgets::fitGridColumns_data()
{
    QTest::addColumn<int>("gridWidth");
    QTest::addColumn<QList<int>>("widths");
    // Factor (200 - 40) / 300: 100 * 0.5333 + 0.9 = 54.2; nothing added to the last column.
    QTest::newRow("narrower") << 200 << QList<int>{54, 54, 54};
    // Factor 1.2: 120.9 -> 121; the last column gets 30 more.
    QTest::newRow("wider") << 400 << QList<int>{121, 121, 151};
    // Factor (340 - 40) / 300 = 1: the 0.9 added to each width still rounds 100 up to 101.
    QTest::newRow("exact") << 340 << QList<int>{101, 101, 101};
    // 30 - 40 is negative, so the widths stay as they are.
    QTest::newRow("too narrow to show anything") << 30 << QList<int>{100, 100, 100};
}

void TestGlobalsWidgets::fitGridColumns()
{
    QFETCH(int, gridWidth);
    QFETCH(QList<int>, widths);
    QStandardItemModel model(2, 4);
    QTableView grid;
    grid.setModel(&model);
    for (int c = 0; c < 4; ++c)
        grid.horizontalHeader()->resizeSection(c, 100);
    // The hidden column must not count in the total, which is 300 for the three visible ones, and
    // must stay hidden.
    grid.setColumnHidden(2, true);
    grid.resize(gridWidth, 120);
    FitGridColumns(&grid);
    const QList<int> got{grid.columnWidth(0), grid.columnWidth(1), grid.columnWidth(3)};
    QCOMPARE(got, widths);
    QVERIFY(grid.isColumnHidden(2));
}

void TestGlobalsWidgets::compareControlPos()
{
    QWidget parent;
    QWidget a(&parent);
    QWidget b(&parent);
    a.setGeometry(10, 20, 50, 20);
    b.setGeometry(5, 40, 50, 20);
    // The top edge decides first: a is higher although it lies further right.
    QVERIFY(CompareControlPos(&a, &b) < 0);
    QVERIFY(CompareControlPos(&b, &a) > 0);
    b.move(5, 20);
    // At equal height the left edges decide, 10 - 5 = 5.
    QCOMPARE(CompareControlPos(&a, &b), 5);
    QCOMPARE(CompareControlPos(&a, &a), 0);
}

QTEST_MAIN(TestGlobalsWidgets)
#include "tst_globalswidgets.moc"
