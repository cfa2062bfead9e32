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

QTEST_GUILESS_MAIN(TestGbk)
#include "tst_gbk.moc"
