#include "shop/tsxx.h"

#include "shop/Globalsjxc.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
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

namespace {

// A close timer fires no earlier than this (a coarse timer may be up to 5% early); on a busy
// machine any time later.
constexpr qint64 EarliestCloseMs = Tfrmtsxx::CloseAfterMs * 95 / 100;

// Watches a notice from before it is made: where it moves, and when it asks to close. On a busy
// machine the close timer may run before the slide's steps have brought the notice to rest:
// such a close is held back until it rests, so that the whole rise is seen.
class NoticeWatch : public QObject
{
public:
    NoticeWatch() { m_clock.start(); }

    void watch(Tfrmtsxx *notice, const QRect &rest)
    {
        m_rest = rest;
        m_tops << notice->frameGeometry().top();
        notice->installEventFilter(this);
    }
    QList<int> tops() const { return m_tops; }
    QList<int> lefts() const { return m_lefts; }
    bool atRest() const { return m_tops.last() == m_rest.top(); }
    // When the notice asked to close, -1 while it has not.
    qint64 closeAskedAt() const { return m_closeAskedAt; }
    bool heldBack() const { return m_heldBack; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Move) {
            m_tops << w->frameGeometry().top();
            m_lefts << w->frameGeometry().left();
            if (m_heldBack && atRest()) {
                m_heldBack = false;
                QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
            }
        } else if (event->type() == QEvent::Close && m_closeAskedAt < 0) {
            m_closeAskedAt = m_clock.elapsed();
            if (!atRest()) {
                m_heldBack = true;
                event->ignore();
                return true;
            }
        }
        return false;
    }

private:
    QElapsedTimer m_clock;
    QRect m_rest;
    QList<int> m_tops;
    QList<int> m_lefts;
    qint64 m_closeAskedAt = -1;
    bool m_heldBack = false;
};

} // namespace

void TestTsxx::slidesIntoCornerAndCloses()
{
    TestEnv env;
    NoticeWatch watch;
    QPointer<Tfrmtsxx> notice = ShowPromptNotice();
    const QRect area = notice->screen()->availableGeometry();
    const QRect rest = Tfrmtsxx::restingPlace(area, notice->frameGeometry().size());
    QCOMPARE(rest.bottom(), area.bottom());
    QCOMPARE(rest.right(), area.right() - 1);
    // It rises from below the work area into its corner.
    QVERIFY(notice->frameGeometry().top() > rest.top());
    watch.watch(notice, rest);
    // However long a busy machine takes for it.
    QTRY_VERIFY_WITH_TIMEOUT(notice.isNull(), 120000);
    const QList<int> tops = watch.tops();
    QVERIFY2(tops.size() > 2, qPrintable(QString::number(tops.size())));
    for (qsizetype i = 1; i < tops.size(); ++i)
        QVERIFY2(tops.at(i) <= tops.at(i - 1), qPrintable(QString::number(tops.at(i))));
    QCOMPARE(tops.last(), rest.top());
    for (const int left : watch.lefts())
        QCOMPARE(left, rest.left());
    // It closed by itself, not before its time.
    QVERIFY2(watch.closeAskedAt() >= EarliestCloseMs,
             qPrintable(QString::number(watch.closeAskedAt())));
}

void TestTsxx::severalAtOnce()
{
    TestEnv env;
    QElapsedTimer clock;
    clock.start();
    QList<QPointer<Tfrmtsxx>> notices;
    for (int i = 0; i < 3; ++i)
        notices << ShowPromptNotice();
    QCOMPARE(QSet<Tfrmtsxx *>(notices.begin(), notices.end()).size(), 3);
    QList<qint64> closedAt(3, -1);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(notices.at(i) && notices.at(i)->isVisible());
        connect(notices.at(i), &QObject::destroyed, this,
                [&closedAt, &clock, i] { closedAt[i] = clock.elapsed(); });
    }
    // Each closes by itself, none before its time, however long a busy machine takes.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(notices.begin(), notices.end(),
                                         [](const QPointer<Tfrmtsxx> &n) { return n.isNull(); }),
                             120000);
    for (const qint64 at : closedAt)
        QVERIFY2(at >= EarliestCloseMs, qPrintable(QString::number(at)));
}

QTEST_MAIN(TestTsxx)
#include "tst_tsxx.moc"
