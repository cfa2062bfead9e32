// The system's real message boxes, as they show without a test sink.

#include "platform/ui/Msg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

class TestMsgBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void captionFitsItsTitleBar_data();
    void captionFitsItsTitleBar();
};

void TestMsgBox::captionFitsItsTitleBar_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("short text") << Msg::DefaultCaption << QStringLiteral("网络连接失败!");
    QTest::newRow("one character") << QStringLiteral("升级提示") << QStringLiteral("!");
    QTest::newRow("long caption") << QStringLiteral("数据导入导出向导提示")
                                  << QStringLiteral("导入失败");
}

// Measured as it shows, then answered: a window manager draws the caption in a title face
// (often bold and larger) beside the window's icon and its three buttons, and cuts it to
// "系… 示" when the box is narrower than that.
void TestMsgBox::captionFitsItsTitleBar()
{
    QFETCH(QString, caption);
    QFETCH(QString, text);
    int width = 0;
    QString shownCaption;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        width = box->width();
        shownCaption = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    QCOMPARE(Msg::show(text, caption, Msg::Icon::Error, Msg::Ok), Msg::Ok);
    QCOMPARE(shownCaption, caption);
    QFont titleFace = QApplication::font();
    titleFace.setBold(true);
    titleFace.setPointSizeF(titleFace.pointSizeF() * 1.2);
    const int needed = QFontMetrics(titleFace).horizontalAdvance(caption) + 4 * 28;
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
}

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
