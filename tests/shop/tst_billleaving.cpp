// A booked bill's lines survive every way of leaving its window. The windows run modally as in
// the program, with the real preview; only the goods picker is replaced by the lines it writes.

#include "core/Globals.h"
#include "platform/report/ReportPreview.h"
#include "platform/text/Clock.h"
#include "platform/ui/ModalRun.h"
#include "shop/Globalsjxc.h"
#include "shop/cgjh.h"
#include "shop/cgjh_booking.h"
#include "shop/spxs.h"
#include "shop/tsxx.h"
#include "shop/xs_booking.h"
#include "support/BillProbe.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The clock is pinned to this instant, so bill dates do not depend on the day the test is run.
const QDateTime Now(QDate(2007, 1, 5), QTime(10, 0));

// Gives the first value of the query as a number. An empty result also reads as 0, because an
// invalid QVariant converts to 0, so a stock row that is absent and a stock of nothing look the
// same here.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// The two bill windows as the table drives them.
struct Bill {
    // Must agree with the type held in window: every static_cast below picks TFCgjh or TfrmSPXS by
    // this flag alone, without a check at run time.
    bool purchase = true;
    std::unique_ptr<QDialog> window;

    // Reads the number the window shows at this moment. The same window later shows the number of
    // the next draft, so a caller that needs a bill's number has to copy it while that bill is on
    // screen.
    QString number() const
    {
        return purchase ? ui(*static_cast<TFCgjh *>(window.get())).cgdh()->text()
                        : ui(*static_cast<TfrmSPXS *>(window.get())).xsdh()->text();
    }
    QString header() const { return purchase ? "jhd" : "lsxsd"; }
    // Where unsaved lines live. Purchases keep draft and booked lines in the same table, jhsp,
    // while sales hold drafts in shsp and booked lines in lsxssp; that is why this query and
    // bookedLines() differ for sales only.
    QString lines() const
    {
        return purchase ? "select count(*) from jhsp where jhid=?"
                        : "select count(*) from shsp where djh=?";
    }
    QString bookedLines() const
    {
        return purchase ? "select count(*) from jhsp where jhid=?"
                        : "select count(*) from lsxssp where xsid=?";
    }

    // Lines as the picker writes them, through the window's add button.
    void add(const QList<QString> &goods)
    {
        if (purchase) {
            auto *w = static_cast<TFCgjh *>(window.get());
            // The runner has to be set before the click, which then runs it instead of the picker.
            // The number returned for the first line is put back into the bill, so the second line
            // joins the same bill instead of opening another.
            w->setPickerRunner([goods](BillLineTarget &bill) {
                for (const QString &spid : goods) {
                    const PurchaseLineWrite r = WritePurchaseLine(bill.billNo, bill.firstLine, spid, 2,
                                                                  Currency(10), bill.billDate);
                    QVERIFY2(r.ok, qPrintable(r.error));
                    bill.billNo = r.billNo;
                    bill.firstLine = false;
                }
            });
            QTest::mouseClick(ui(*w).btnAdd(), Qt::LeftButton);
        } else {
            auto *w = static_cast<TfrmSPXS *>(window.get());
            // The sales picker is caught as a modal dialog, so the lines go through the globals
            // CurBillNo and BillDate. The lambda returns an int, which rules out QVERIFY2 with its
            // bare return; a failed write is reported through qFail instead.
            Modal::setSink([goods](QDialog &d) {
                bool first = count("select count(*) from shsp where djh=?", {CurBillNo}) == 0;
                for (const QString &spid : goods) {
                    const SalesLineWrite r = WriteSalesLine(CurBillNo, first, spid, 2, Currency(10), Currency(1), BillDate);
                    if (!r.ok)
                        QTest::qFail(qPrintable(r.error), __FILE__, __LINE__);
                    CurBillNo = r.billNo;
                    first = false;
                }
                d.accept();
                return int(QDialog::Accepted);
            });
            QTest::mouseClick(ui(*w).btnAdd(), Qt::LeftButton);
            Modal::setSink(nullptr);
        }
    }

    void save()
    {
        auto *save = purchase ? ui(*static_cast<TFCgjh *>(window.get())).btnSave()
                              : ui(*static_cast<TfrmSPXS *>(window.get())).btnSave();
        QTest::mouseClick(save, Qt::LeftButton);
    }

    // The sales window waits on its booked bill until "新单据(F1)".
    void newDraft()
    {
        if (!purchase)
            QTest::mouseClick(ui(*static_cast<TfrmSPXS *>(window.get())).btnNew(), Qt::LeftButton);
    }

    void previewDraft()
    {
        auto *preview = purchase ? ui(*static_cast<TFCgjh *>(window.get())).btnPrint()
                                 : ui(*static_cast<TfrmSPXS *>(window.get())).btnPreview();
        QTest::mouseClick(preview, Qt::LeftButton);
    }

    // Leaves by key, by close() or, for any other word, by the exit button. So 是, 否 and 取消 all
    // press the same button here and differ only in the answer the test has queued for the
    // question. The window is activated first because Qt matches shortcuts only in the active
    // window.
    void leave(const QString &way)
    {
        QDialog *w = window.get();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        if (way == QLatin1String("Esc"))
            QTest::keyClick(w, Qt::Key_Escape);
        else if (way == QLatin1String("F6"))
            QTest::keyClick(w, Qt::Key_F6);
        else if (way == QLatin1String("close"))
            w->close();
        else
            QTest::mouseClick(purchase ? ui(*static_cast<TFCgjh *>(w)).btnExit()
                                       : ui(*static_cast<TfrmSPXS *>(w)).btnExit(),
                              Qt::LeftButton);
    }
};

// Deletes the notice windows still open, so that they do not reach into the next row. The loop
// walks a copy of the window list, which the deletions do not change.
void closeNotices()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<Tfrmtsxx *>(w))
            delete w;
}

} // namespace

class TestBillLeaving : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bookedLinesSurvive_data();
    void bookedLinesSurvive();
};

// Purchases get 4 rows during the preview, 2 x 6 with a draft and 2 after the draft's preview, 18
// in all; sales get 17, as F6 is left out of the first group. The words in the moment column are
// compared literally in the test body, so both places must change together.
void TestBillLeaving::bookedLinesSurvive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("way");      // 是, 否, 取消 (退出 answered so), Esc, F6, close
    QTest::addColumn<QString>("moment");
    for (const char *kind : {"purchase", "sales"}) {
        // Left while the save's preview is up: no question, the booked bill is no draft. (The
        // sales window's F6 is a shortcut, which never reaches a window under a modal one.)
        for (const char *way : {"退出", "Esc", "F6", "close"}) {
            if (QLatin1String(kind) == QLatin1String("sales") && QLatin1String(way) == QLatin1String("F6"))
                continue;
            QTest::addRow("%s, %s during the save's preview", kind, way) << kind << way << "during";
        }
        // Left with a draft of the next bill, after the save's preview or without any.
        for (const char *moment : {"after the save's preview", "no preview"}) {
            for (const char *way : {"是", "否", "取消", "Esc", "F6", "close"})
                QTest::addRow("%s, %s, %s", kind, way, moment) << kind << way << moment;
        }
        // A preview of the draft itself before leaving.
        for (const char *way : {"是", "否"})
            QTest::addRow("%s, %s, after the draft's preview", kind, way)
                << kind << way << "after the draft's preview";
    }
}

void TestBillLeaving::bookedLinesSurvive()
{
    QFETCH(QString, kind);
    QFETCH(QString, way);
    QFETCH(QString, moment);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    CurUserName = QStringLiteral("admin");
    // A global that outlives the row, so it is reset here; otherwise a purchase row would start
    // with what the row before it left behind.
    PurchaseLinesWritten = false;
    const bool during = moment == QLatin1String("during");
    // Whether a preview appears is decided by the template files alone. Without them in the report
    // folder, each booking gives the missing-file message in place of a preview.
    const bool templates = moment != QLatin1String("no preview");
    const bool draftPreview = moment == QLatin1String("after the draft's preview");
    if (templates) {
        QDir().mkpath(env.path("report"));
        for (const char *name : {"cgjh.rmf", "xsdd.rmf"})
            QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR") + "/resources/report/" + name,
                        env.path(QStringLiteral("report/") + name));
    }
    // Stock is judged by its change from this figure, so the test does not depend on the quantity
    // the test shop starts with.
    const int stockBefore = count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox});

    Bill bill;
    bill.purchase = kind == QLatin1String("purchase");
    if (bill.purchase)
        bill.window = std::make_unique<TFCgjh>();
    else
        bill.window = std::make_unique<TfrmSPXS>();
    // Compares the pointer and not the type, so that a preview lying over the bill window is not
    // taken for it.
    const auto isBill = [&bill](QWidget *w) { return w == bill.window.get(); };
    const auto leavePreview = [](Report::ReportPreview *p) {
        QVERIFY(clickButton(p, QStringLiteral("退出")));
    };

    MsgRecorder &msgs = env.msgs();
    const QString missing = QStringLiteral("文件不存在");
    const QString question = QStringLiteral("当前单据未保存，是否保存?");
    // Each expected message must really appear: the test ends by checking that none is still
    // pending. That also proves a question was asked, and not just that the lines survived.
    msgs.expect(QStringLiteral("是否确定保存"), Msg::Yes);
    if (!templates)
        msgs.expect(missing);

    ModalScript script(5000);
    QString booked, draft;
    bool stayed = false;
    // All steps are registered before exec(), which blocks until the window is left. The booked
    // number is read before saving, since the window goes on to another bill afterwards.
    script.on("two lines, saved", isBill, [&](QWidget *) {
        bill.add({TestShop::MusicBox, TestShop::TeddyBear});
        booked = bill.number();
        bill.save();
    });
    if (during) {
        // The fault this guards: the bill window taking the user's keys while the preview is
        // up, and treating the booked bill as its draft.
        script.on<Report::ReportPreview>("leave the bill window under the preview",
                                         [&](Report::ReportPreview *p) {
                                             bill.leave(way);
                                             // The preview is closed last. It still runs inside
                                             // the save that opened it, so only then can that save
                                             // return to a bill window which has already been told
                                             // to leave.
                                             leavePreview(p);
                                         });
    } else {
        if (templates)
            script.on<Report::ReportPreview>("the save's preview", leavePreview);
        script.on("a draft of the next bill", isBill, [&](QWidget *) {
            bill.newDraft();
            bill.add({TestShop::MusicBox});
            draft = bill.number();
            if (draftPreview)
                bill.previewDraft();
            else
                bill.leave(way);
        });
        if (draftPreview) {
            script.on<Report::ReportPreview>("the draft's preview", leavePreview);
            // Leaving is a step of its own here, because the click in the step before opens the
            // preview, and the bill window takes part again only once that preview is closed.
            script.on("leave", isBill, [&](QWidget *) { bill.leave(way); });
        }
        // Esc, F6 and close fall through to No, so they must throw the draft away just as 否 does.
        const Msg::Button answer = way == QLatin1String("是") ? Msg::Yes
                                   : way == QLatin1String("取消") ? Msg::Cancel
                                                                  : Msg::No;
        msgs.expect(question, answer);
        // Saving on the way out runs the whole booking again, with its own confirmation and then
        // its own preview or missing-file message.
        if (answer == Msg::Yes) {
            msgs.expect(QStringLiteral("是否确定保存"), Msg::Yes);
            if (templates)
                script.on<Report::ReportPreview>("the draft's booking preview", leavePreview);
            else
                msgs.expect(missing);
        }
        // Cancel keeps the window open, so exec() would not return by itself. The second try
        // answers No, which is why a 取消 row ends with the draft discarded.
        if (answer == Msg::Cancel) {
            msgs.expect(question, Msg::No);
            script.on("still there, left again", isBill, [&](QWidget *w) {
                stayed = w->isVisible();
                bill.leave(QStringLiteral("退出"));
            });
        }
    }

    bill.window->exec();
    closeNotices();
    // The script and the messages are checked before the tables, so a step that never ran is
    // reported as such and not as a puzzling row count.
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.pending().join('\n')));
    QVERIFY(!bill.window->isVisible());

    // The booked bill: header, lines, journal and stock.
    QCOMPARE(count("select count(*) from " + bill.header() + " where id=?", {booked}), 1);
    QCOMPARE(count(bill.bookedLines(), {booked}), 2);
    QCOMPARE(count("select count(*) from tempxsph where djh=?", {booked}), 2);
    // Each line moves 2 pieces, and only the music box is counted. A purchase whose draft is
    // booked too gives 2 x 2 = +4; a sale whose draft is dropped gives -2 x 1 = -2.
    const int moved = (bill.purchase ? 2 : -2) * (way == QLatin1String("是") && !during ? 2 : 1);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), stockBefore + moved);
    // In these rows the window closed before any second bill was begun, so there is no draft
    // number to look up.
    if (during)
        return;
    QVERIFY(draft != booked);
    if (way == QLatin1String("是")) {
        QCOMPARE(count("select count(*) from " + bill.header() + " where id=?", {draft}), 1);
        QCOMPARE(count(bill.bookedLines(), {draft}), 1);
    } else {
        // A dropped draft must leave neither a header nor lines behind. For purchases the lines
        // query reads the very table that holds the booked bill's lines, so dropping the one must
        // not touch the other.
        QCOMPARE(count("select count(*) from " + bill.header() + " where id=?", {draft}), 0);
        QCOMPARE(count(bill.lines(), {draft}), 0);
    }
    if (way == QLatin1String("取消"))
        QVERIFY(stayed);
}

QTEST_MAIN(TestBillLeaving)
#include "tst_billleaving.moc"
