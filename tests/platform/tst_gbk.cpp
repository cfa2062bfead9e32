#include "platform/text/Gbk.h"

#include <QTest>

class TestGbk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void byteLength_data();
    void byteLength();
    void roundTrip();
    void outsideGbk();
    void invalidBytes();
    void extendedIsGb18030();
};

void TestGbk::byteLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("save notice") << QStringLiteral("商品采购进货登记成功!") << 21;
    QTest::newRow("ascii") << QStringLiteral("CJ0501010001") << 12;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("full-width yuan") << QStringLiteral("￥1,234.50") << 10;
    QTest::newRow("mixed") << QStringLiteral("A折叠伞b") << 8;
}

void TestGbk::byteLength()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(Gbk::byteLength(text), bytes);
}

void TestGbk::roundTrip()
{
    const QString text = QStringLiteral("商品采购进货登记成功! 壹仟贰佰叁拾肆圆伍角陆分 ABC 123");
    bool ok = false;
    const QByteArray gbk = Gbk::fromUnicode(text, &ok);
    QVERIFY(ok);
    QCOMPARE(gbk.left(4), QByteArray("\xc9\xcc\xc6\xb7"));   // 商品
    QCOMPARE(Gbk::toUnicode(gbk, &ok), text);
    QVERIFY(ok);
}

void TestGbk::outsideGbk()
{
    bool ok = true;
    // An emoji has no GBK form: it becomes '?' and the rest survives.
    const QByteArray gbk = Gbk::fromUnicode(QStringLiteral("礼😀品"), &ok);
    QVERIFY(!ok);
    QCOMPARE(Gbk::toUnicode(gbk), QStringLiteral("礼?品"));
}

void TestGbk::invalidBytes()
{
    bool ok = true;
    const QString text = Gbk::toUnicode(QByteArray("a\xff" "b"), &ok);
    QVERIFY(!ok);
    QVERIFY(text.startsWith('a') && text.endsWith('b'));
    QVERIFY(Gbk::isValidUtf8(QStringLiteral("商品").toUtf8()));
    QVERIFY(!Gbk::isValidUtf8(Gbk::fromUnicode(QStringLiteral("商品"))));
}

// The exchange form is GB18030 throughout, so iconv, Python and spreadsheets read it whichever
// of GBK or GB18030 they are told: the euro as A2 E3, never CP936's lone 0x80.
void TestGbk::extendedIsGb18030()
{
    bool ok = false;
    const QString text = QStringLiteral("礼€品𠀀😀€");
    const QByteArray bytes = Gbk::fromUnicodeExtended(text, &ok);
    QVERIFY(ok);
    QCOMPARE(bytes, QByteArray("\xC0\xF1\xA2\xE3\xC6\xB7\x95\x32\x82\x36\x94\x39\xFC\x36"
                               "\xA2\xE3"));
    QCOMPARE(Gbk::toUnicodeExtended(bytes, &ok), text);
    QVERIFY(ok);
    // A lone surrogate stands as U+FFFD (GB18030 84 31 A4 37); the text around it converts.
    const QString lone = QString(QChar(0xD800)) + u'a' + QChar(0xDC00);
    QCOMPARE(Gbk::fromUnicodeExtended(lone),
             QByteArray("\x84\x31\xA4\x37" "a" "\x84\x31\xA4\x37"));
    // Older files with the one-byte euro still read.
    QCOMPARE(Gbk::toUnicodeExtended(QByteArray("5\x80"), &ok), QStringLiteral("5€"));
    QVERIFY(ok);
}

QTEST_GUILESS_MAIN(TestGbk)
#include "tst_gbk.moc"
