/*
 * Drives the goods movement window Tfrmspmxb through its buttons, menu and warehouse box, and
 * reads the outcome back from its data sets, grids, previews and exported workbook. Each test
 * opens a shop, sets the clock to Today at ten o'clock and writes the bills and journal rows with
 * shop() before it builds the window, which has its lists filled by the time it is shown. The
 * window also writes to globals such as CurGoodsId and CurWarehouseId, which the tests read as
 * part of the result. The clock and the preview sink outlive a test, so cleanup() resets them.
 */
#include "stock/spmxb.h"

#include "platform/db/DataSet.h"
#include "platform/office/XlsxReader.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "shop/Globalsjxc.h"
#include "shop/tsxx.h"
#include "stock/QuickPeriodGroup.h"
#include "BillQueryFixture.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using namespace BillQueryFixture;

namespace {

const QString Goods = TestShop::MusicBox;

bool journal(const char *bz, const char *djh, const char *kdrq, int sl, double zje,
             const char *ck, const char *ywf)
{
    // The unit price and the two staff fields are fixed, as no test here looks at them; the goods
    // item is the music box in each row.
    return TestDb::exec("insert into tempxsph (bz, djh, kdrq, spid, dj, sl, zje, ck, ywf, jbr, czy)"
                        " values (?, ?, ?, ?, 20, ?, ?, ?, ?, '张三', 'admin')",
                        {bz, djh, kdrq, Goods, sl, zje, ck, ywf});
}

// The bills of the bill-query fixture with their journal rows, a loss and a transfer.
bool shop()
{
    // The bills go in first, then the journal rows that name them; && stops at the first insert
    // that fails. The transfer is two rows under one number, -5 for the warehouse that gives and 5
    // for the one that receives.
    return purchases() && sales()
           && journal("cj", "CJ20070105001", "2007-01-05 08:00:00", 15, 300, "主仓库", "华美礼品厂")
           && journal("xs", "XS20070105001", "2007-01-05 09:00:00", 3, 120, "主仓库", "星光商贸")
           && journal("xs", "XS20070104001", "2007-01-04 10:00:00", 1, 35, "主仓库", "散客")
           && journal("bs", "BS20070105001", "2007-01-05 10:00:00", 1, 20, "主仓库", "报损")
           && journal("db", "DB20070105001", "2007-01-05 11:00:00", -5, -100, "主仓库", "调拨")
           && journal("db", "DB20070105001", "2007-01-05 11:00:00", 5, 100, "分店仓库", "调拨");
}

MovementDetailRequest request()
{
    // A period of one day: the same date as start and end.
    return {Goods, QStringLiteral("音乐盒"), Today, Today};
}

QStringList listed(DataSet *set, const char *field = "djh")
{
    QStringList out;
    // A closed data set gives an empty list, just like an open one without rows. Where the
    // difference matters, the test asks active() or isEmpty() itself.
    if (!set->active())
        return out;
    for (int r = 0; r < set->recordCount(); ++r)
        out << set->cellValue(r, set->fieldIndex(QString::fromLatin1(field))).toString();
    return out;
}

QAction *menuItem(Tfrmspmxb &w, const QString &text)
{
    // Matches the exact text and returns null when no item has it, which the loop over the menu
    // items checks before it triggers one.
    for (QAction *a : w.PopupMenu1->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

void chooseWarehouse(Tfrmspmxb &w, const QString &name)
{
    w.ComboBox1->setCurrentIndex(w.ComboBox1->findText(name));
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand; without it the window would not list again.
    Q_EMIT w.ComboBox1->activated(w.ComboBox1->currentIndex());
}

bool copyTemplate(const TestEnv &env, const QString &name)
{
    // QFile::copy creates no folders and does not overwrite, so the folder is made first and a
    // second copy of the same template would return false.
    QDir().mkpath(env.path(QStringLiteral("report")));
    return QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/report/")
                           + name,
                       env.path(QStringLiteral("report/") + name));
}

QString allText(const Report::PreparedReport &r)
{
    QStringList out;
    for (int p = 0; p < r.pageCount(); ++p)
        out << r.pageTexts(p);
    // Spaces are removed so that the layout's spacing cannot break a search; the texts searched
    // for must therefore contain none.
    return out.join(QLatin1Char('\n')).remove(QLatin1Char(' '));
}

bool takeNotice(const QString &text)
{
    // The notice is a top-level window of its own, so it is looked for among all of them. It is
    // closed and handed to deleteLater, so a second call does not find the same one again.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *notice = qobject_cast<Tfrmtsxx *>(top);
            notice && notice->isVisible() && notice->text() == text) {
            notice->close();
            notice->deleteLater();
            return true;
        }
    return false;
}

} // namespace

class TestGoodsMovement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function, also after a failed one.
    void cleanup()
    {
        // The sink set in previews() holds a reference to a local list, which is gone once that
        // test has returned.
        Report::setPreviewSink({});
        Clock::reset();
    }
    void opening();
    void menuAndWarehouse();
    void previews();
    void exportAndFailure();
};

// The set-up: caption, the warehouse choice, the period of the current-stock window, the day's
// movements with their footer, the stock per warehouse.
void TestGoodsMovement::opening()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(shop());
    // A stock row of quantity 0 in the branch, to show that the stock list keeps it.
    QVERIFY(TestDb::exec("insert into kc (spid, ck, sl, cbj) values (?, 2, 0, 18)", {Goods}));
    Tfrmspmxb w(request());
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("商品明细信息-音乐盒"));
    QCOMPARE(CurGoodsId, Goods);
    QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("全部仓库"));
    QCOMPARE(w.ComboBox1->count(), 3);
    QCOMPARE(w.DateTimePicker1->date(), Today);
    // Both rows of the transfer are listed; the sale of the 4th lies outside the period.
    QCOMPARE(listed(w.ADOQuery1), QStringList({"CJ20070105001", "XS20070105001", "BS20070105001",
                                               "DB20070105001", "DB20070105001"}));
    const int in = w.DBGridEh1->findColumn(QStringLiteral("rksl"));
    const int out = w.DBGridEh1->findColumn(QStringLiteral("cksl"));
    // Into stock: 15 bought and 5 transferred in. Out of stock: 3 sold, 1 lost and 5 transferred
    // out, which makes 9.
    QCOMPARE(w.DBGridEh1->footerText(in, 0), QStringLiteral("20"));
    QCOMPARE(w.DBGridEh1->footerText(out, 0), QStringLiteral("9"));
    QCOMPARE(w.DBGridEh1->footerText(0, 0), QStringLiteral("单据数量："));
    QCOMPARE(w.DBGridEh1->cellText(0, w.DBGridEh1->findColumn(QStringLiteral("zje"))),
             QStringLiteral("￥300.00"));
    QCOMPARE(listed(w.ADOQuery2, "ckmc"), QStringList({"主仓库", "分店仓库"}));
    QCOMPARE(w.DBGridEh2->footerText(w.DBGridEh2->findColumn(QStringLiteral("sl")), 0),
             QStringLiteral("10"));
    // The cost is shown as stored: 18 with a quantity of 0, so it is not multiplied by the
    // quantity.
    QCOMPARE(w.DBGridEh2->cellText(1, w.DBGridEh2->findColumn(QStringLiteral("cbje"))),
             QStringLiteral("￥18.00"));

    // A period choice ("本月") takes the month, the 4th's sale with it.
    w.RadioGroup1->findChildren<QRadioButton *>().at(5)->click();
    QCOMPARE(w.DateTimePicker1->date(), QDate(2007, 1, 1));
    QCOMPARE(listed(w.ADOQuery1).size(), 6);
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

void TestGoodsMovement::menuAndWarehouse()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(shop());
    Tfrmspmxb w(request());
    w.show();
    chooseWarehouse(w, QStringLiteral("分店仓库"));
    QCOMPARE(CurWarehouseId, TestShop::SecondWarehouse);
    // The journal row says "调拨"; the listing replaces that by the direction of the transfer.
    QCOMPARE(listed(w.ADOQuery1, "ywf"), QStringList{"仓库调入"});
    // A menu listing keeps the warehouse; "所有单据" and "全部" go back to every warehouse.
    menuItem(w, "仓库调拨单")->trigger();
    QCOMPARE(listed(w.ADOQuery1, "ck"), QStringList{"分店仓库"});
    menuItem(w, "所有单据")->trigger();
    QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("全部仓库"));
    QCOMPARE(CurWarehouseId, 0);
    QCOMPARE(listed(w.ADOQuery1).size(), 5);
    const struct {
        const char *item;
        QStringList rows;
    } items[] = {{"进货入库单", {"CJ20070105001"}},
                 {"退货出货单", {}},
                 {"销售出库单", {"XS20070105001"}},
                 {"销售退货单", {}},
                 {"仓库调拨单", {"DB20070105001", "DB20070105001"}},
                 {"仓库报损单", {"BS20070105001"}},
                 {"仓库报溢单", {}}};
    // Each choice replaces the listing before it. All warehouses are selected at this point, so
    // the transfer shows both its rows.
    for (const auto &i : items) {
        QAction *a = menuItem(w, QString::fromUtf8(i.item));
        QVERIFY2(a, i.item);
        a->trigger();
        QCOMPARE(listed(w.ADOQuery1), i.rows);
    }
    // The last menu choice left an empty list of one kind. Choosing a warehouse lists every kind
    // again: the day's five rows less the one received by the branch.
    chooseWarehouse(w, QStringLiteral("主仓库"));
    QCOMPARE(listed(w.ADOQuery1).size(), 4);
    w.btnAll->click();
    QCOMPARE(w.ComboBox1->currentIndex(), 0);
    QCOMPARE(listed(w.ADOQuery1).size(), 5);

    // The screenshot with the menu open below its button (the menu is a window of its own).
    const QPoint below = w.btnFilter->mapTo(&w, QPoint(0, w.btnFilter->height()));
    w.PopupMenu1->popup(w.btnFilter->mapToGlobal(QPoint(0, w.btnFilter->height())));
    QVERIFY(w.PopupMenu1->isVisible());
    QPixmap shot = w.grab();
    {
        // The block ends the painter before the pixmap is saved.
        QPainter painter(&shot);
        painter.drawPixmap(below, w.PopupMenu1->grab());
    }
    w.PopupMenu1->hide();
    QVERIFY(shot.save(screenshotPath(QStringLiteral("spmxb.png"))));
}

// A double click previews the row's bill; closing the preview leaves the window as it was.
void TestGoodsMovement::previews()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(shop());
    QList<Report::PreparedReport> shown;
    // Collects the prepared reports in place of a preview window, so the test can count and read
    // them.
    Report::setPreviewSink([&](const Report::PreparedReport &r) { shown << r; });
    Tfrmspmxb w(request());
    w.show();
    chooseWarehouse(w, QStringLiteral("主仓库"));

    // The sale's template is missing: its relative name, nothing printed.
    QVERIFY(w.ADOQuery1->setRecNo(2));
    env.msgs().expect(QStringLiteral("report\\xsdd.rmf文件不存在！"));
    Q_EMIT w.DBGridEh1->cellDoubleClicked(1, 0);
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(env.msgs().messages().last().caption, QStringLiteral("系统提示"));
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::Error);
    QVERIFY(shown.isEmpty());

    QVERIFY(copyTemplate(env, QStringLiteral("xsdd.rmf")));
    const QString caption = w.windowTitle();
    // The button uses the current record, still the sale, so the template copied in meanwhile is
    // found without listing again.
    w.btnDetail->click();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(CurCustomerId, TestShop::Customer);
    const QString printed = allText(shown.first());
    for (const QString &part : {QStringLiteral("XS20070105001"), QStringLiteral("星光商贸"),
                                QStringLiteral("音乐盒"), QStringLiteral("总欠款:20元")})
        QVERIFY2(printed.contains(part), qPrintable(part + QLatin1Char('\n') + printed));
    QCOMPARE(w.windowTitle(), caption);
    QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("主仓库"));
    QCOMPARE(w.DateTimePicker1->date(), Today);
    QCOMPARE(listed(w.ADOQuery1).size(), 4);
    QCOMPARE(w.ADOQuery1->recNo(), 2);

    // Loss and transfer rows print nothing and say nothing.
    for (int row : {3, 4}) {
        // Record 3 is the loss and 4 the transfer out; the count of reports must stay at 1.
        QVERIFY(w.ADOQuery1->setRecNo(row));
        w.btnDetail->click();
    }
    QCOMPARE(shown.size(), 1);
    // An empty list: nothing.
    menuItem(w, "销售退货单")->trigger();
    QVERIFY(w.ADOQuery1->isEmpty());
    w.btnDetail->click();
    QCOMPARE(shown.size(), 1);
}

void TestGoodsMovement::exportAndFailure()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(shop());
    Tfrmspmxb w(request());
    w.show();
    // Given without an extension; the export adds ".xlsx", as the reader's path shows.
    const QString file = env.path(QStringLiteral("moves"));
    // Answers in place of the file dialog, which would otherwise wait for a user.
    w.setFileChooser([&](QWidget *, const QString &) { return file; });
    w.btnExport->click();
    PlainDb::XlsxReader reader(file + QStringLiteral(".xlsx"));
    QString error;
    QVERIFY2(reader.open(&error) && !reader.tables().isEmpty(), qPrintable(error));
    QCOMPARE(reader.tables().at(0).columns.first().name, QStringLiteral("单据编号"));
    int count = 0;
    // Returning true asks for the next row. The headings are in the table's columns, so the count
    // is the five movements alone.
    reader.readRows(0, [&](const PlainDb::Row &) { ++count; return true; }, &error);
    QCOMPARE(count, 5);
    QVERIFY(takeNotice(QStringLiteral("数据导出完成!")));

    // A failing listing: the message, the list closed, the window open.
    QVERIFY(TestDb::exec("drop table tempxsph"));
    env.msgs().expect(QStringLiteral("tempxsph"));
    w.btnQuery->click();
    QVERIFY(env.msgs().pending().isEmpty());
    QVERIFY(!w.ADOQuery1->active());
    QVERIFY(w.isVisible());
    // With the list closed there is no current row, and the click must simply return.
    w.btnDetail->click();
}

QTEST_MAIN(TestGoodsMovement)
#include "tst_spmxb.moc"
