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
#include "platform/ui/GridPrinter.h"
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
#include "support/PdfText.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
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

// The program as delivered: the small shop as its one library, the templates beside it, the
// shop's and the till's windows installed, admin logged in through the login dialog.
class Road
{
public:
    TestEnv env;
    ModalScript script;
    std::unique_ptr<TfrmMain> main;

    // `prepare` runs on the library before the program opens it.
    QString open(const std::function<bool()> &prepare = {})
    {
        // Only the printer is stood in for: the machine may have none.
        setPrinterInstalledHook([] { return true; });
        Clock::set(Now);
        const QString made = TestShop::openLibrary(env);
        if (!made.isEmpty())
            return made;
        if (prepare && !prepare())
            return QStringLiteral("the library could not be prepared");
        Db::shared().close();
        QDir().mkpath(env.path("report"));
        const QDir built(qEnvironmentVariable("TIQ_SOURCE_DIR")
                         + QStringLiteral("/resources/report"));
        for (const QString &name : built.entryList({QStringLiteral("*.rmf")}, QDir::Files))
            QFile::copy(built.filePath(name), env.path(QStringLiteral("report/") + name));
        ProfileFile(env.path("ini\\tiq2000.ini")).writeBool("Control", "Link", true);
        AppServices::clear();
        InstallShopWindows();
        InstallPosWindows();
        InstallMainWindow();
        SetLoginQuitHook([] {});
        script.on<TfrmLogin>("log in as admin", [](TfrmLogin *d) {
            if (d->ComboUser->isVisible())
                d->ComboUser->setCurrentIndex(d->ComboUser->findText(QStringLiteral("admin")));
            else
                d->UName->setText(QStringLiteral("admin"));
            d->Password->clear();
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        main = std::make_unique<TfrmMain>();
        main->show();
        main->FormActivate();
        if (CurUserName != QLatin1String("admin"))
            return QStringLiteral("admin is not logged in: ") + script.failures().join(';');
        return QString();
    }

    ~Road()
    {
        main.reset();
        setPrinterInstalledHook(nullptr);
        Report::setPreviewSink({});
        AppServices::clear();
        SetLoginQuitHook(nullptr);
        InstallMainWindow();
    }
};

} // namespace

class TestPosRoad : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void saleReprintAndList();
    void reprintPrintsAsTheReceiptDid();
};

void TestPosRoad::saleReprintAndList()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QStringList previews;
    Report::setPreviewSink([&](const Report::PreparedReport &r) {
        QStringList texts;
        for (int p = 0; p < r.pageCount(); ++p)
            texts << r.pageTexts(p);
        previews << texts.join(QLatin1Char('|'));
    });
    ModalScript &s = road.script;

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

    road.main->RunFunction(QStringLiteral("商品零售"), QStringLiteral("3"));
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
}

// A member's sale and a walk-in sale, each receipt printed to a PDF at the sale and again from
// "补打小票": the reprint reads as the receipt did, the member receipt with the card and its
// points, amounts with two decimals, the walk-in customer by the library's name.
void TestPosRoad::reprintPrintsAsTheReceiptDid()
{
    Road road;
    const QString opened = road.open([] { return TestDb::exec("update hyjf set jfyn=1"); });
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    TestEnv &env = road.env;
    ModalScript &s = road.script;

    auto printPdf = [&](const QString &name) {
        const QString pdf = env.path(name);
        s.on<Report::ReportPreview>("print " + name, [pdf](Report::ReportPreview *p) {
            p->printer().setOutputFormat(QPrinter::PdfFormat);
            p->printer().setOutputFileName(pdf);
            QVERIFY(clickButton(p, QStringLiteral("打印")));
            QVERIFY(clickButton(p, QStringLiteral("退出")));
        });
        s.on<QPrintDialog>("print dialog", [](QPrintDialog *d) { d->accept(); });
        return pdf;
    };
    auto pay = [&](const char *amount) {
        s.on<Tfrmposxssf>(QStringLiteral("cash ") + amount, [amount](Tfrmposxssf *d) {
            auto *paid = child<QLineEdit>(d, "edtPaid");
            paid->setText(QString::fromLatin1(amount));
            Q_EMIT paid->textEdited(QString::fromLatin1(amount));
            child<QPushButton>(d, "btnOK")->click();
            child<QPushButton>(d, "btnDone")->click();
        });
    };
    auto reprint = [&](const QString &name, QString *bill) {
        s.on<Tfrmposxs>("补打小票", [](Tfrmposxs *t) {
            t->findChild<QAction *>("mnuReprint")->trigger();
        });
        s.on<Tfrmposxp>("print " + name, [bill](Tfrmposxp *w) {
            auto *list = child<QTreeWidget>(w, "ListView1");
            const auto found = list->findItems(*bill, Qt::MatchExactly, 0);
            QVERIFY(!found.isEmpty());
            list->setCurrentItem(found.first());
            QTest::mouseClick(child<QPushButton>(w, "BitBtn1"), Qt::LeftButton);
        });
        const QString pdf = printPdf(name);
        s.on<Tfrmposxp>("leave", [](Tfrmposxp *w) {
            QTest::mouseClick(child<QPushButton>(w, "BitBtn2"), Qt::LeftButton);
        });
        return pdf;
    };

    QString memberBill, walkInBill;
    s.on<Tfrmposxs>("the member's card", [](Tfrmposxs *t) {
        t->findChild<QAction *>("mnuMember")->trigger();
    });
    s.on<Tfrmhykh>("card 8000001", [](Tfrmhykh *d) {
        child<QLineEdit>(d, "edtCard")->setText(TestShop::MemberCard);
        child<QPushButton>(d, "btnOK")->click();
    });
    // One goods item scanned, F9, paid; its receipt and its reprint as PDFs.
    auto sell = [&](const QString &spid, const char *amount, const QString &name,
                    QString *bill) {
        s.on<Tfrmposxs>("scan " + spid + ", F9", [spid, bill](Tfrmposxs *t) {
            scan(t, spid);
            *bill = CurBillNo;
            QTest::keyClick(child<QLineEdit>(t, "Edit1"), Qt::Key_F9);
        });
        pay(amount);
        // The steps in the order the windows come: the receipt first, then its reprint.
        const QString receipt = printPdf(name + "_receipt.pdf");
        return std::pair(receipt, reprint(name + "_reprint.pdf", bill));
    };
    // Paid exactly: the till stores what the sale took, not the cash handed over.
    const auto [memberReceipt, memberReprint] =
        sell(TestShop::MusicBox, "31.50", QStringLiteral("member"), &memberBill);
    const auto [walkInReceipt, walkInReprint] =
        sell(TestShop::TeddyBear, "58", QStringLiteral("walkin"), &walkInBill);
    s.on<Tfrmposxs>("leave", [](Tfrmposxs *t) {
        t->findChild<QAction *>("mnuExit")->trigger();
    });

    road.main->RunFunction(QStringLiteral("商品零售"), QStringLiteral("3"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));

    // The member's sale: 35.00 at the card's 0.9 is 31.50.
    const QString member = pdfText(memberReceipt);
    for (const QString &part :
         {QStringLiteral("会员销售小票"), memberBill, QStringLiteral("会员卡号:8000001"),
          QStringLiteral("应付:31.50"), QStringLiteral("找零:0.00"), QStringLiteral("王五"),
          QStringLiteral("本次积分:31.5")})
        QVERIFY2(member.contains(part), qPrintable(part + " in " + member));
    const QString memberAgain = pdfText(memberReprint);
    QVERIFY2(memberAgain == member, qPrintable(member + "\n---- reprinted:\n" + memberAgain));

    const QString walkIn = pdfText(walkInReceipt);
    for (const QString &part : {walkInBill, QStringLiteral("客户:散客"),
                                QStringLiteral("应付:58.00"), QStringLiteral("找零:0.00")})
        QVERIFY2(walkIn.contains(part), qPrintable(part + " in " + walkIn));
    QVERIFY2(!walkIn.contains(QStringLiteral("会员")), qPrintable(walkIn));
    const QString walkInAgain = pdfText(walkInReprint);
    QVERIFY2(walkInAgain == walkIn, qPrintable(walkIn + "\n---- reprinted:\n" + walkInAgain));
}

QTEST_MAIN(TestPosRoad)
#include "tst_posroad.moc"
