/*
 * Handles the preview window as a user would: a report is prepared from a template in the
 * resources folder, given to ReportPreview, then paged, zoomed, searched, exported and opened
 * again. purchaseBill() makes these reports, with 60 rows where several pages are needed. A test
 * that provokes a message box announces its text to the TestEnv before the call and checks
 * afterwards that none is still pending. The last test runs a ModalScript inside nested modal
 * windows. TIQ_SOURCE_DIR must name the source folder.
 */
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportRowSource.h"
#include "support/ModalScript.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QSpinBox>
#include <QTest>

using namespace Report;

// The preview window over prepared pages: zoom, pages, find, export, printer set-up.
class TestReportPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensAtRealSizeOnTheFirstPage();
    void findMovesToTheHit();
    void exportsAndSaysWhenItCannot();
    void savedReportOpensAgain();
    void badSavedReports_data();
    void badSavedReports();
    void printerGetsThePageAndNoCollation();
    void modalOverTheAskingWindow_data();
    void modalOverTheAskingWindow();
};

namespace {

// Loads a template, fills it and returns the finished pages by value. They do not depend on the
// engine, which ends with this call.
PreparedReport purchaseBill(int lineCount, const QString &templateName = "cgjh.rmf")
{
    Engine engine;
    const QString file = qEnvironmentVariable("TIQ_SOURCE_DIR") + "/resources/report/"
                       + templateName;
    // QVERIFY returns without a value and cannot be used in a function that returns one, so a
    // template that fails to load ends the whole run.
    if (!engine.loadFromFile(file))
        qFatal("%s", qPrintable(engine.errorString()));
    engine.setVariable("dh", "CJ260501010001");
    engine.setVariable("ghsmc", QStringLiteral("金水贸易公司"));
    engine.setVariable("dwmc", QStringLiteral("岚拓礼品有限公司"));
    // findObject() gives access to the engine's own template, so this has to come before
    // prepare(). The brackets name no known expression and therefore print as written.
    engine.findObject("state")->text = QStringLiteral("[未审核]");
    // One table shared by all calls, hence the clear() before it is filled. A later call changes
    // the rows but not the pages of reports prepared earlier.
    static MemoryTable rows({"spid", "spmc", "sl", "dj", "zje"});
    rows.clear();
    for (int i = 1; i <= lineCount; ++i)
        rows.addRow({i, QStringLiteral("商品%1").arg(i), 1, 2.5, 2.5});
    engine.setRowSource(&rows);
    return engine.prepare();
}

} // namespace

void TestReportPreview::opensAtRealSizeOnTheFirstPage()
{
    TestEnv env;
    const PreparedReport r = purchaseBill(60);
    QVERIFY(r.pageCount() >= 2);
    ReportPreview preview(r);
    preview.resize(1000, 800);
    preview.show();
    // show() returns before the window is on screen; without the wait, size and zoom could be read
    // too early.
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(preview.zoom(), 1.0);
    QCOMPARE(preview.currentPage(), 0);
    QCOMPARE(preview.findChild<QComboBox *>()->currentText(), QStringLiteral("100%"));
    QVERIFY(preview.findChild<QLabel *>() != nullptr);
    // Page numbers out of range are clamped, 99 to the last page and -3 to the first. The window
    // counts from 0 and the spin box from 1, so the last index matches a value one higher.
    preview.setCurrentPage(99);
    QCOMPARE(preview.currentPage(), r.pageCount() - 1);
    QCOMPARE(preview.findChild<QSpinBox *>()->value(), r.pageCount());
    preview.setCurrentPage(-3);
    QCOMPARE(preview.currentPage(), 0);
    preview.setZoom(0.75);
    QCOMPARE(preview.findChild<QComboBox *>()->currentText(), QStringLiteral("75%"));
    QVERIFY(preview.grab().save(screenshotPath("report-preview.png")));
}

void TestReportPreview::findMovesToTheHit()
{
    TestEnv env;
    const PreparedReport r = purchaseBill(60);
    ReportPreview preview(r);
    // The sixtieth row is the last and lies on the last page, so a hit there shows that the search
    // crosses pages and takes the view along.
    QVERIFY(preview.findNext(QStringLiteral("商品60")));
    QCOMPARE(preview.currentPage(), r.pageCount() - 1);
    // Again: round the report back to the one hit.
    QVERIFY(preview.findNext(QStringLiteral("商品60")));
    QCOMPARE(preview.currentPage(), r.pageCount() - 1);
    QVERIFY(!preview.findNext(QStringLiteral("不存在的文字")));
    // Empty text counts as not found, although every string contains it.
    QVERIFY(!preview.findNext(QString()));
}

void TestReportPreview::exportsAndSaysWhenItCannot()
{
    TestEnv env;
    const PreparedReport r = purchaseBill(60);
    ReportPreview preview(r);
    QVERIFY(preview.exportTo(env.path("bill.pdf")));
    QVERIFY(QFile::exists(env.path("bill.pdf")));
    // Several pages cannot share one picture file, so each gets its number before the extension,
    // starting at 1.
    QVERIFY(preview.exportTo(env.path("bill.png")));
    QVERIFY(QFile::exists(env.path("bill-1.png")));
    QVERIFY(QFile::exists(env.path("bill-%1.png").arg(r.pageCount())));

    // Announced before the export, because the message box comes up during the call.
    env.msgs().expect(QStringLiteral("无法写入"));
    QVERIFY(!preview.exportTo(env.path("missing/folder/bill.pdf")));
    env.msgs().expect(QStringLiteral("无法写入"));
    QVERIFY(!preview.exportTo(env.path("missing/folder/bill.png")));
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(env.msgs().messages().first().icon, Msg::Icon::Error);
}

// A report saved as PDF comes back in the preview as it was: same pages, same texts, same
// pictures, and it prints again.
void TestReportPreview::savedReportOpensAgain()
{
    TestEnv env;
    const PreparedReport r = purchaseBill(60);
    {
        ReportPreview preview(r);
        QVERIFY(preview.exportTo(env.path("bill.pdf")));
    }
    // Exporting the PDF also leaves a ".tqr" beside it, and naming the PDF is enough to open the
    // report again.
    QVERIFY(QFile::exists(env.path("bill.tqr")));
    // Starts with a different report of one row, so that everything compared below must have come
    // from the file, including the range of the spin box.
    ReportPreview preview(purchaseBill(1));
    preview.setCurrentPage(0);
    QVERIFY(preview.openSaved(env.path("bill.pdf")));
    QVERIFY(env.msgs().messages().isEmpty());
    const PreparedReport &back = preview.report();
    QCOMPARE(back.pageCount(), r.pageCount());
    QCOMPARE(back.title, r.title);
    QCOMPARE(back.pageSizeMm, r.pageSizeMm);
    for (int i = 0; i < r.pageCount(); ++i)
        QCOMPARE(back.pageTexts(i), r.pageTexts(i));
    // Texts alone would not show lost fonts, lines or positions, so the last page is also compared
    // as a picture.
    QCOMPARE(back.pageImage(r.pageCount() - 1, 60), r.pageImage(r.pageCount() - 1, 60));
    QCOMPARE(preview.findChild<QSpinBox *>()->maximum(), r.pageCount());
    QVERIFY(preview.findNext(QStringLiteral("商品60")));
    QCOMPARE(preview.currentPage(), r.pageCount() - 1);
    // The ".tqr" file itself opens too.
    QVERIFY(preview.openSaved(env.path("bill.tqr")));
    // The search had left the view on the last page; opening a report goes back to the first.
    QCOMPARE(preview.currentPage(), 0);
}

void TestReportPreview::badSavedReports_data()
{
    QTest::addColumn<QByteArray>("bytes");   // empty: no file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << QByteArray() << "无法读取";
    QTest::newRow("a plain PDF") << QByteArray("%PDF-1.4\n%\xe2\xe3\n") << "不是本程序保存的报表";
    // Here and in the last row the length is given because the bytes contain zeros, at which the
    // array would otherwise end after nine letters.
    QTest::newRow("cut short") << QByteArray("TIQREPORT\0\0\0\1\0\0\1\0xx", 19)
                               << "已损坏";
    QTest::newRow("newer version") << QByteArray("TIQREPORT\0\0\0\x09", 13) << "较新的版本";
}

// A file that is no saved report is refused with the reason, and the pages shown stay.
void TestReportPreview::badSavedReports()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TestEnv env;
    const QString name = env.path("bad.tqr");
    // Without bytes no file is made, which is the "no file" case.
    if (!bytes.isEmpty()) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const PreparedReport r = purchaseBill(60);
    ReportPreview preview(r);
    env.msgs().expect(message);
    QVERIFY(!preview.openSaved(name));
    QVERIFY(env.msgs().pending().isEmpty());
    // The old report is still shown in full, so a file has to be read and checked before it
    // replaces anything.
    QCOMPARE(preview.report().pageCount(), r.pageCount());
    QCOMPARE(preview.report().pageTexts(0), r.pageTexts(0));
}

// The printer has to take the size of the receipt, 80 mm wide and as long as its content, and not
// a standard sheet. The width is rounded before the comparison, the height has to match.
void TestReportPreview::printerGetsThePageAndNoCollation()
{
    TestEnv env;
    ReportPreview receipt(purchaseBill(30, "posxs.rmf"));
    QPrinter &printer = receipt.printer();
    QVERIFY(!printer.collateCopies());
    const QSizeF size = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    QCOMPARE(qRound(size.width()), 80);
    QCOMPARE(size.height(), receipt.report().pageSizeMm.height());
}

// "orphan" passes no parent, yet the preview must still end up over the window that is active, so
// all three rows expect the same result.
void TestReportPreview::modalOverTheAskingWindow_data()
{
    QTest::addColumn<QString>("leave");
    QTest::newRow("退出 clicked") << "click";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("asked without a parent") << "orphan";
}

// Opened from a modal window, as the bill windows open it: the preview must be the modal window
// on top, over the one that asked, and take the user's clicks and keys.
void TestReportPreview::modalOverTheAskingWindow()
{
    QFETCH(QString, leave);
    TestEnv env;
    const PreparedReport r = purchaseBill(3);
    QDialog owner;
    owner.setWindowTitle(QStringLiteral("采购进货"));
    auto *asking = new QPushButton(QStringLiteral("打印"), &owner);
    ModalScript script(3000);
    bool onTop = false, overOwner = false, maximized = false, modal = false;
    // The steps are set up before exec(), which blocks. The first opens the preview from within
    // the owner's event loop and then accepts the owner, which lets exec() return.
    script.on(
        "the asking window prints",
        [&](QWidget *w) { return w == &owner; },
        [&](QWidget *) {
            ShowReportPreview(r, leave == "orphan" ? nullptr : asking);
            owner.accept();
        });
    script.on<ReportPreview>("the preview", [&](ReportPreview *p) {
        // Noted while the preview is open and checked only after exec(), since the window state is
        // gone by then and a failed QVERIFY would leave no more than the lambda.
        onTop = QApplication::activeModalWidget() == p;
        overOwner = p->parentWidget() == &owner;
        maximized = p->windowState().testFlag(Qt::WindowMaximized);
        modal = p->isModal();
        if (leave == "esc")
            QTest::keyClick(p, Qt::Key_Escape);
        else
            QVERIFY(clickButton(p, QStringLiteral("退出")));
    });
    owner.exec();
    // Checked before the flags: they start as false, so a step that never ran would otherwise look
    // like a wrong window state.
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QVERIFY(onTop);
    QVERIFY(overOwner);
    QVERIFY(maximized);
    QVERIFY(modal);
}

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
