// The cashier's road through the real till: the main window's "商品零售" opens it on the
// delivered shop, a sale is booked, its receipt is printed again from "补打小票" and the sale is
// read on "销售清单"; the till keeps its warehouse and member throughout. Only the printer and
// the preview are stood in for.

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/Login.h"
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "pos/PosState.h"
#include "pos/PosWindows.h"
#include "pos/hykh.h"
#include "pos/posxp.h"
#include "pos/posxs.h"
#include "pos/posxsqd.h"
#include "pos/posxssf.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopWindows.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

const QDateTime Now(QDate(2026, 6, 10), QTime(9, 30));

template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

void activate(QWidget *w)
{
    w->activateWindow();
    QApplication::setActiveWindow(w);
}

void scan(Tfrmposxs *till, const QString &code)
{
    auto *box = child<QLineEdit>(till, "Edit1");
    activate(till);
    box->setFocus();
    QTest::keyClicks(box, code);
    QTest::keyClick(box, Qt::Key_Return);
}

// The till's state that a window opened from its menu must leave as it found it.
struct TillState {
    int warehouse = CurWarehouseId;
    int member = CurMemberId;
    int handler = CurHandlerId;
    QDateTime billDate = BillDate;
    QString billNo = CurBillNo;
    bool operator==(const TillState &) const = default;
};

} // namespace

class TestPosRoad : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void saleReprintAndList();
};

void TestPosRoad::saleReprintAndList()
{
    TestEnv env;
    Clock::set(Now);
    const QString made = TestShop::openLibrary(env);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    Db::shared().close();
    QDir().mkpath(env.path("report"));
    const QDir built(qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/report"));
    for (const QString &name : built.entryList({QStringLiteral("*.rmf")}, QDir::Files))
        QFile::copy(built.filePath(name), env.path(QStringLiteral("report/") + name));
    ProfileFile(env.path("ini\\tiq2000.ini")).writeBool("Control", "Link", true);
    AppServices::clear();
    InstallShopWindows();
    InstallPosWindows();
    InstallMainWindow();
    SetLoginQuitHook([] {});
    QStringList previews;
    Report::setPreviewSink([&](const Report::PreparedReport &r) {
        QStringList texts;
        for (int p = 0; p < r.pageCount(); ++p)
            texts << r.pageTexts(p);
        previews << texts.join(QLatin1Char('|'));
    });

    ModalScript s;
    s.on<TfrmLogin>("log in as admin", [](TfrmLogin *d) {
        if (d->ComboUser->isVisible())
            d->ComboUser->setCurrentIndex(d->ComboUser->findText(QStringLiteral("admin")));
        else
            d->UName->setText(QStringLiteral("admin"));
        d->Password->clear();
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    auto main = std::make_unique<TfrmMain>();
    main->show();
    main->FormActivate();
    QCOMPARE(CurUserName, QStringLiteral("admin"));

    QString booked, listedAfter;
    TillState before, after;
    QStringList reprintList, salesDetail;
    int lineAfter = 0;
    bool listKeptState = false;
    QString rateAfter;
    s.on<Tfrmposxs>("a music box scanned twice, F9", [&](Tfrmposxs *t) {
        scan(t, TestShop::MusicBox);
        scan(t, TestShop::MusicBox);
        booked = CurBillNo;
        QTest::keyClick(child<QLineEdit>(t, "Edit1"), Qt::Key_F9);
    });
    s.on<Tfrmposxssf>("cash 100", [](Tfrmposxssf *d) {
        auto *paid = child<QLineEdit>(d, "edtPaid");
        paid->setText(QStringLiteral("100"));
        Q_EMIT paid->textEdited(QStringLiteral("100"));
        child<QPushButton>(d, "btnOK")->click();
        child<QPushButton>(d, "btnDone")->click();
    });
    s.on<Tfrmposxs>("the member's card", [&](Tfrmposxs *t) {
        t->findChild<QAction *>("mnuMember")->trigger();
    });
    s.on<Tfrmhykh>("card 8000001", [](Tfrmhykh *d) {
        child<QLineEdit>(d, "edtCard")->setText(TestShop::MemberCard);
        child<QPushButton>(d, "btnOK")->click();
    });
    s.on<Tfrmposxs>("补打小票", [&](Tfrmposxs *t) {
        before = TillState();
        t->findChild<QAction *>("mnuReprint")->trigger();
    });
    s.on<Tfrmposxp>("print the sale", [&](Tfrmposxp *w) {
        auto *list = child<QTreeWidget>(w, "ListView1");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            reprintList << list->topLevelItem(i)->text(0) + ": " + list->topLevelItem(i)->text(1);
        const auto found = list->findItems(booked, Qt::MatchExactly, 0);
        if (!found.isEmpty())
            list->setCurrentItem(found.first());
        QTest::mouseClick(child<QPushButton>(w, "BitBtn1"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(w, "BitBtn2"), Qt::LeftButton);
    });
    s.on<Tfrmposxs>("销售清单", [&](Tfrmposxs *t) {
        after = TillState();
        t->findChild<QAction *>("mnuSalesList")->trigger();
    });
    s.on<Tfrmposxsqd>("query today", [&](Tfrmposxsqd *w) {
        QTest::mouseClick(child<QPushButton>(w, "BitBtn1"), Qt::LeftButton);
        DataSet *ds = child<DataGrid>(w, "DBGridEh1")->dataSet();
        for (int i = 1; ds->active() && i <= ds->recordCount(); ++i) {
            ds->setRecNo(i);
            salesDetail << ds->fieldByName("spmc")->asString() + " "
                               + ds->fieldByName("sl")->asString() + " "
                               + ds->fieldByName("zhje")->displayText();
        }
        QTest::mouseClick(child<QPushButton>(w, "BitBtn2"), Qt::LeftButton);
    });
    s.on<Tfrmposxs>("the next bill, then leave", [&](Tfrmposxs *t) {
        listedAfter = CurBillNo;
        listKeptState = TillState() == after;
        scan(t, TestShop::TeddyBear);
        lineAfter = TestDb::scalar("select count(*) from lsxssp where xsid=?", {CurBillNo}).toInt();
        rateAfter = TestDb::scalar("select dzl from lsxssp where xsid=?", {CurBillNo}).toString();
        QTest::keyClick(child<QLineEdit>(t, "Edit1"), Qt::Key_End);
        t->findChild<QAction *>("mnuExit")->trigger();
    });

    main->RunFunction(QStringLiteral("商品零售"), QStringLiteral("3"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));

    QCOMPARE(booked, QStringLiteral("XS260610010001"));
    QCOMPARE(reprintList, QStringList{booked + QStringLiteral(": 音乐盒")});
    // The sale's own receipt, then its reprint with the stored kind paid with.
    QCOMPARE(previews.size(), 2);
    for (const QString &part : {booked, QStringLiteral("现金"), QStringLiteral("70.00")})
        QVERIFY2(previews[1].contains(part), qPrintable(part + " in " + previews[1]));
    QCOMPARE(salesDetail, QStringList{QStringLiteral("音乐盒 2 ￥70.00")});
    // Both windows left the till as it was: its warehouse, the member, the handler, the bill's
    // date and number; the next bill is the member's, in the till's warehouse.
    QCOMPARE(before.member, TestShop::Member);
    QVERIFY(after == before);
    QVERIFY(listKeptState);
    QCOMPARE(after.warehouse, TestShop::MainWarehouse);
    QCOMPARE(listedAfter, before.billNo);
    QCOMPARE(lineAfter, 1);
    QCOMPARE(Currency::fromVariant(rateAfter), Currency::fromString("0.9"));

    main.reset();
    Report::setPreviewSink({});
    AppServices::clear();
    SetLoginQuitHook(nullptr);
    InstallMainWindow();
}

QTEST_MAIN(TestPosRoad)
#include "tst_posroad.moc"
