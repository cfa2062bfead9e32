#include "shop/tsxx.h"

#include "shop/Globalsjxc.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <algorithm>

class TestTsxx : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textAndLook();
    void slidesIntoCornerAndCloses();
    void severalAtOnce();
};

void TestTsxx::textAndLook()
{
    TestEnv env;
    PromptText.clear();
    QPointer<Tfrmtsxx> plain = ShowPromptNotice();
    QCOMPARE(plain->text(), QStringLiteral("数据保存成功!"));
    PromptText = QStringLiteral("商品采购进货登记成功!");
    QPointer<Tfrmtsxx> told = ShowPromptNotice();
    PromptText.clear();
    // The text is taken when the notice is made; the caller clears it right after.
    QCOMPARE(told->text(), QStringLiteral("商品采购进货登记成功!"));

    QCOMPARE(told->windowTitle(), QStringLiteral("提示信息"));
    QCOMPARE(told->size(), QSize(220, 104));
    const Qt::WindowFlags flags = told->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(told->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(told->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!told->parentWidget());
    QCOMPARE(told->panel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(told->panel()->palette().color(QPalette::Window), QColor(255, 251, 240));
    QCOMPARE(told->panel()->font().pixelSize(), 16);
    QVERIFY(told->isVisible());
    QVERIFY(!told->isActiveWindow());
    QVERIFY(told->grab().save(screenshotPath("notice-tsxx.png")));
    delete plain;
    delete told;
}

void TestTsxx::slidesIntoCornerAndCloses()
{
    TestEnv env;
    QPointer<Tfrmtsxx> notice = ShowPromptNotice();
    const QRect area = notice->screen()->availableGeometry();
    const QRect rest = Tfrmtsxx::restingPlace(area, notice->frameGeometry().size());
    QCOMPARE(rest.bottom(), area.bottom());
    QCOMPARE(rest.right(), area.right() - 1);
    // It rises from below the work area into its corner.
    QVERIFY(notice->frameGeometry().top() > rest.top());
    QTRY_COMPARE_WITH_TIMEOUT(notice->frameGeometry().topLeft(), rest.topLeft(), 1500);
    QVERIFY(notice);
    QTRY_VERIFY_WITH_TIMEOUT(notice.isNull(), 3000);
}

void TestTsxx::severalAtOnce()
{
    TestEnv env;
    QList<QPointer<Tfrmtsxx>> notices;
    for (int i = 0; i < 3; ++i)
        notices << ShowPromptNotice();
    QCOMPARE(QSet<Tfrmtsxx *>(notices.begin(), notices.end()).size(), 3);
    for (const auto &n : notices)
        QVERIFY(n && n->isVisible());
    QTest::qWait(1000);
    for (const auto &n : notices)
        QVERIFY(n);
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(notices.begin(), notices.end(),
                                         [](const QPointer<Tfrmtsxx> &n) { return n.isNull(); }),
                             3000);
}

QTEST_MAIN(TestTsxx)
#include "tst_tsxx.moc"
