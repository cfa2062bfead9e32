// The navigator as a new shopkeeper first sees it: every shop function of the delivered library
// with a picture of its own.

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/Login.h"
#include "core/ShopSchema.h"
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/OutlookBar.h"
#include "shop/ShopWindows.h"
#include "support/ModalScript.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QHash>
#include <QImage>
#include <QTest>

#include <memory>

// Brings the whole main window up on the delivered library, logs admin in through the login dialog
// and compares the bar with the list from ShopFunctionGroups. The bar is first read into a map
// from caption to picture index; each listed function must then be in that map, agree with
// ShopFunctionIconIndex, have an image that is not null and share its index with no other
// function. The database connection, the services and the login hook belong to the process, so
// they are set before the window is built and put back after it is destroyed.
class TestShopNavigator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyFunctionHasItsPicture();
};

void TestShopNavigator::everyFunctionHasItsPicture()
{
    TestEnv env;
    // An empty text means success; otherwise it is the reason, shown as the failure message.
    const QString made = TestShop::openLibrary(env);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    Db::shared().close();
    ProfileFile(env.path("ini\\tiq2000.ini")).writeBool("Control", "Link", true);
    AppServices::clear();
    InstallShopWindows();
    InstallMainWindow();
    SetLoginQuitHook([] {});
    ModalScript script;
    // Registered before FormActivate, since the login comes up inside that call and the test could
    // not act while it waits.
    script.on<TfrmLogin>("log in as admin", [](TfrmLogin *d) {
        if (d->ComboUser->isVisible())
            d->ComboUser->setCurrentIndex(d->ComboUser->findText(QStringLiteral("admin")));
        else
            d->UName->setText(QStringLiteral("admin"));
        d->Password->clear();
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    auto main = std::make_unique<TfrmMain>();
    main->resize(1024, 768);
    main->show();
    main->FormActivate();
    QCOMPARE(CurUserName, QStringLiteral("admin"));

    auto *bar = main->findChild<OutlookBar *>();
    QVERIFY(bar);
    QHash<QString, int> pictures;   // function -> its picture in the bar's list
    for (OutlookHeader *h : bar->headers()) {
        for (OutlookButton *b : h->buttons())
            pictures.insert(b->caption(), b->imageIndex());
    }
    // The reverse map, from picture to function, so that a clash can name both functions.
    QHash<int, QString> seen;
    for (const ShopFunctionGroup &g : ShopFunctionGroups()) {
        for (const QString &f : g.functions) {
            // Checked first, because value() answers 0 for an unknown caption and 0 could pass for
            // an index.
            QVERIFY2(pictures.contains(f), qPrintable(f));
            const int index = pictures.value(f);
            QCOMPARE(index, ShopFunctionIconIndex(f));
            QVERIFY2(!bar->buttonImage(index).isNull(), qPrintable(f));
            QVERIFY2(!seen.contains(index), qPrintable(f + QStringLiteral(" / ") + seen.value(index)));
            seen.insert(index, f);
        }
    }
    int functions = 0;
    for (const ShopFunctionGroup &g : ShopFunctionGroups())
        functions += int(g.functions.size());
    QCOMPARE(seen.size(), functions);
    QVERIFY(pictures.value(QStringLiteral("采购进货")) != pictures.value(QStringLiteral("库存盘点")));
    // Two groups open, so that the picture shows several kinds side by side.
    for (OutlookHeader *h : bar->headers())
        h->setOpen(h->caption() == QStringLiteral("进货管理"));
    QVERIFY(bar->grab().save(screenshotPath(QStringLiteral("navigator_purchases.png"))));
    // Each header is set, not just the wanted one, so the group opened for the first picture
    // closes again.
    for (OutlookHeader *h : bar->headers())
        h->setOpen(h->caption() == QStringLiteral("库存管理"));
    QVERIFY(bar->grab().save(screenshotPath(QStringLiteral("navigator_stock.png"))));
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));

    main.reset();
    AppServices::clear();
    SetLoginQuitHook(nullptr);
    InstallMainWindow();
}

QTEST_MAIN(TestShopNavigator)
#include "tst_shopnavigator.moc"
