// The shopkeeper's main road through the real windows: the main window opens the shop's
// library, admin logs in, and a purchase and a sale are entered, saved, previewed and left as a
// person does it. Nothing is stood in for but the printer, which writes a PDF.

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/Login.h"
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportPreview.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/ShopWindows.h"
#include "shop/cgjh.h"
#include "shop/lssp.h"
#include "shop/spxs.h"
#include "shop/xssp.h"
#include "support/BillProbe.h"
#include "support/ModalScript.h"
#include "support/PdfText.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const QDateTime Now(QDate(2007, 1, 5), QTime(10, 0));

int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// A window under a dialog that closed is activated again by the window manager; offscreen
// nobody does it, and the window's own shortcuts need it.
void activate(QWidget *w)
{
    w->activateWindow();
    QApplication::setActiveWindow(w);
}

// What the preview of a save showed and how it behaved.
struct SeenPreview {
    bool onTop = false;
    bool overBillWindow = false;
    bool maximized = false;
    QString text;
    QString printed;
};

// The program as delivered: the small shop as its one library, the templates the build places
// beside the program, the shop's windows installed, admin logged in through the login dialog.
class Road
{
public:
    TestEnv env;
    std::unique_ptr<TfrmMain> main;
    ModalScript script;

    QString open()
    {
        Clock::set(Now);
        const QString made = TestShop::openLibrary(env);
        if (!made.isEmpty())
            return made;
        Db::shared().close();
        QDir().mkpath(env.path("report"));
        const QDir built(qEnvironmentVariable("TIQ_BUILD_DIR") + QStringLiteral("/report"));
        for (const QString &name : built.entryList({QStringLiteral("*.rmf")}, QDir::Files))
            QFile::copy(built.filePath(name), env.path(QStringLiteral("report/") + name));
        ProfileFile(env.path("ini\\tiq2000.ini")).writeBool("Control", "Link", true);
        AppServices::clear();
        InstallShopWindows();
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
        AppServices::clear();
        SetLoginQuitHook(nullptr);
        InstallMainWindow();
    }

    // The save's preview: looked at, printed to a PDF, left with its own 退出.
    void expectPreview(SeenPreview &seen, QWidget *&billWindow, const QString &pdf)
    {
        script.on<Report::ReportPreview>("the bill's preview", [&seen, &billWindow, pdf](
                                                                   Report::ReportPreview *p) {
            seen.onTop = QApplication::activeModalWidget() == p;
            seen.overBillWindow = p->parentWidget() == billWindow;
            seen.maximized = p->windowState().testFlag(Qt::WindowMaximized);
            seen.text = p->report().pageTexts(0).join(QLatin1Char('|'));
            p->printer().setOutputFormat(QPrinter::PdfFormat);
            p->printer().setOutputFileName(pdf);
            QVERIFY(clickButton(p, QStringLiteral("打印")));
            QVERIFY(clickButton(p, QStringLiteral("退出")));
        });
        script.on<QPrintDialog>("print", [](QPrintDialog *d) { d->accept(); });
    }
};

} // namespace

class TestMainRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void purchase();
    void sale();
};

void TestMainRoad::purchase()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    const int stockBefore = count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox});

    QWidget *bill = nullptr;
    QString booked, next;
    int linesShown = 0;
    SeenPreview seen;
    ModalScript &s = road.script;
    s.on<TFCgjh>("add goods", [&](TFCgjh *w) {
        bill = w;
        QTest::mouseClick(ui(*w).btnAdd(), Qt::LeftButton);
    });
    const struct {
        QString code;
        int price;
        const char *quantity;
    } goods[] = {{TestShop::MusicBox, 12, "10"}, {TestShop::TeddyBear, 8, "5"}};
    for (const auto &g : goods) {
        s.on<TFzjsp>("find " + g.code, [code = g.code](TFzjsp *p) {
            ui(*p).Edit1()->setFocus();
            ui(*p).Edit1()->setText(code);
            QTest::keyClick(ui(*p).Edit1(), Qt::Key_Return);
            QTest::keyClick(ui(*p).Edit1(), Qt::Key_F2);
        });
        s.on<TFjthsp>("price and quantity of " + g.code, [g](TFjthsp *d) {
            ui(*d).Editdj()->setValue(Currency(g.price));
            ui(*d).Editsl()->setText(QString::fromLatin1(g.quantity));
            QTest::mouseClick(ui(*d).btnSave(), Qt::LeftButton);
        });
    }
    s.on<TFzjsp>("done picking", [](TFzjsp *p) { QTest::mouseClick(ui(*p).btnOk(), Qt::LeftButton); });
    s.on<TFCgjh>("remark and save", [&](TFCgjh *w) {
        booked = ui(*w).cgdh()->text();
        linesShown = w->lines()->recordCount();
        ui(*w).bz()->setText(QStringLiteral("春节备货"));
        QTest::mouseClick(ui(*w).btnSave(), Qt::LeftButton);
    });
    road.env.msgs().expect(QStringLiteral("商品入库单保存后不能再修改，是否确定保存?"), Msg::Yes);
    road.expectPreview(seen, bill, road.env.path("purchase.pdf"));
    s.on<TFCgjh>("leave", [&](TFCgjh *w) {
        next = ui(*w).cgdh()->text();
        QTest::mouseClick(ui(*w).btnExit(), Qt::LeftButton);
    });
    // Should the window still take the booked bill for a draft, the shopkeeper answers 否.
    road.env.msgs().expect(QStringLiteral("当前单据未保存，是否保存?"), Msg::No);

    road.main->RunFunction(QStringLiteral("采购进货"), QStringLiteral("3"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));

    QCOMPARE(booked, QStringLiteral("CJ070105010001"));
    QCOMPARE(linesShown, 2);
    QVERIFY(seen.onTop);
    QVERIFY(seen.overBillWindow);
    QVERIFY(seen.maximized);
    for (const QString &part : {booked, QStringLiteral("[已审核]"), QStringLiteral("春节备货"),
                                QStringLiteral("音乐盒"), QStringLiteral("泰迪熊")})
        QVERIFY2(seen.text.contains(part), qPrintable(part + " in " + seen.text));
    QVERIFY(pdfText(road.env.path("purchase.pdf")).contains(booked));
    QCOMPARE(next, QStringLiteral("CJ070105010002"));

    // Everything the save booked is still there.
    QCOMPARE(TestDb::scalar("select bz from jhd where id=?", {booked}).toString(), QStringLiteral("春节备货"));
    QCOMPARE(count("select count(*) from jhsp where jhid=?", {booked}), 2);
    QCOMPARE(count("select count(*) from tempxsph where djh=? and bz='cj'", {booked}), 2);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), stockBefore + 10);
    QCOMPARE(count("select count(*) from jhsp where jhid<>?", {booked}), 0);
}

void TestMainRoad::sale()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    const int stockBefore = count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox});

    QWidget *bill = nullptr;
    QString booked;
    bool savedAfter = false;
    SeenPreview seen;
    ModalScript &s = road.script;
    // F2 with the caret in the customer box (散客), as the shopkeeper starts a sale.
    s.on<TfrmSPXS>("F2 in the customer box", [&](TfrmSPXS *w) {
        bill = w;
        activate(w);
        ui(*w).Edit1()->setFocus();
        QTest::keyClick(ui(*w).Edit1(), Qt::Key_F2);
    });
    for (const QString &code : {TestShop::MusicBox, TestShop::TeddyBear}) {
        s.on<TfrmLssp>("find " + code, [code](TfrmLssp *p) {
            activate(p);
            ui(*p).Edit1()->setFocus();
            ui(*p).Edit1()->setText(code);
            QTest::keyClick(ui(*p).Edit1(), Qt::Key_Return);
            QTest::keyClick(ui(*p).Edit1(), Qt::Key_F2);
        });
        s.on<Tfrmxssp>("quantity of " + code, [](Tfrmxssp *d) {
            ui(*d).Editsl()->setText(QStringLiteral("2"));
            QTest::mouseClick(ui(*d).btnSave(), Qt::LeftButton);
        });
    }
    s.on<TfrmLssp>("done picking", [](TfrmLssp *p) { QTest::mouseClick(ui(*p).btnOK(), Qt::LeftButton); });
    s.on<TfrmSPXS>("remark, F5 in the customer box", [&](TfrmSPXS *w) {
        booked = ui(*w).xsdh()->text();
        ui(*w).bz()->setText(QStringLiteral("周五送货"));
        activate(w);
        ui(*w).Edit1()->setFocus();
        QTest::keyClick(ui(*w).Edit1(), Qt::Key_F5);
    });
    road.env.msgs().expect(QStringLiteral("商品销售单保存后不能再修改，是否确定保存?"), Msg::Yes);
    road.expectPreview(seen, bill, road.env.path("sale.pdf"));
    s.on<TfrmSPXS>("leave", [&](TfrmSPXS *w) {
        savedAfter = w->saved();
        QTest::mouseClick(ui(*w).btnExit(), Qt::LeftButton);
    });
    road.env.msgs().expect(QStringLiteral("当前单据未保存，是否保存?"), Msg::No);

    road.main->RunFunction(QStringLiteral("商品销售"), QStringLiteral("3"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));

    QCOMPARE(booked, QStringLiteral("XS070105010001"));
    QVERIFY(savedAfter);
    QVERIFY(seen.onTop);
    QVERIFY(seen.overBillWindow);
    QVERIFY(seen.maximized);
    for (const QString &part : {booked, QStringLiteral("[已审核]"), QStringLiteral("周五送货"),
                                QStringLiteral("音乐盒"), QStringLiteral("泰迪熊")})
        QVERIFY2(seen.text.contains(part), qPrintable(part + " in " + seen.text));
    QVERIFY(pdfText(road.env.path("sale.pdf")).contains(booked));

    QCOMPARE(TestDb::scalar("select kh from lsxsd where id=?", {booked}).toInt(), TestShop::WalkInCustomer);
    QCOMPARE(TestDb::scalar("select bz from lsxsd where id=?", {booked}).toString(), QStringLiteral("周五送货"));
    QCOMPARE(count("select count(*) from lsxssp where xsid=?", {booked}), 2);
    QCOMPARE(count("select count(*) from tempxsph where djh=? and bz='xs'", {booked}), 2);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), stockBefore - 2);
    QCOMPARE(count("select count(*) from shsp"), 0);
}

QTEST_MAIN(TestMainRoad)
#include "tst_mainroad.moc"
