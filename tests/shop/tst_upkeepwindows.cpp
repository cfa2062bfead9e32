// The settings hub and the template designer's window on the small shop: the company record
// that every bill prints, the value lists with their delete question and unsaved typing, and a
// designed transfer bill that the next print shows.

#include "shop/Init.h"
#include "shop/ReportDesign.h"
#include "shop/jxcsetup.h"

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/WindowNames.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportRowSource.h"
#include "platform/report/TemplateDocument.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "shop/BillPrint.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

using namespace Report;

namespace {

// Key presses that carry the text, as an input method delivers Chinese (QTest's key clicks
// know ASCII only).
void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

void copyShippedTemplates(const TestEnv &env)
{
    QDir().mkpath(env.path("report"));
    const QDir shipped(qEnvironmentVariable("TIQ_SOURCE_DIR") + "/resources/report");
    for (const QString &name : shipped.entryList({"*.rmf"}, QDir::Files)) {
        QFile::copy(shipped.filePath(name), env.path("report/" + name));
        QFile::setPermissions(env.path("report/" + name), QFile::ReadOwner | QFile::WriteOwner);
    }
}

QStringList printed(const QString &templateName, const MemoryTable *lines = nullptr)
{
    BillPrintJob job;
    job.templateName = templateName;
    job.lines = lines;
    const auto report = PrepareBill(job);
    return report ? report->pageTexts(0) : QStringList{QStringLiteral("<nothing printed>")};
}

ObjectRef findText(const Template &t, BandKind band, const QString &text)
{
    for (int b = 0; b < t.bands.size(); ++b)
        if (t.bands[b].kind == band)
            for (int i = 0; i < t.bands[b].objects.size(); ++i)
                if (t.bands[b].objects[i].text == text)
                    return {b, i};
    return {};
}

} // namespace

class TestUpkeepWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void companyRecordReachesTheBills();
    void companyButtonsFollowEditing();
    void missingCompanyTableIsMade();
    void listPagesShowOneTitledColumn();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void companySaveOverAnotherUsersChange_data() { deleteAsksFirst_data(); }
    void companySaveOverAnotherUsersChange();
    void listPagesRefuseEmptyValues_data() { deleteAsksFirst_data(); }
    void listPagesRefuseEmptyValues();
    void closingAsksAboutTyping_data();
    void closingAsksAboutTyping();
    void everythingDeletedOpensTheHub();
    void missingTemplateOpensNoDesigner();
    void designedTransferBillPrintsNextTime();
};

void TestUpkeepWindows::companyRecordReachesTheBills()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    copyShippedTemplates(env);
    QVERIFY(TestDb::exec("delete from gsxx"));
    Tfrmjxcsetup w;
    w.pages()->setCurrentIndex(5);
    QLineEdit *name = w.companyBox("gsmc");
    typeText(name, QStringLiteral("礼品小屋有限公司"));
    QTest::keyClicks(w.companyBox("lxdh"), QStringLiteral("010-88886666"));
    QVERIFY(w.btnSave()->isEnabled());
    QTest::mouseClick(w.btnSave(), Qt::LeftButton);
    QVERIFY(!w.btnSave()->isEnabled());
    QCOMPARE(count("select count(*) from gsxx"), 1);
    QCOMPARE(TestDb::scalar("select gsmc from gsxx").toString(), QStringLiteral("礼品小屋有限公司"));
    // The next purchase bill prints it.
    const QStringList page = printed("cgjh.rmf");
    QVERIFY2(page.join('|').contains(QStringLiteral("礼品小屋有限公司")), qPrintable(page.join('|')));
    QVERIFY(page.join('|').contains(QStringLiteral("010-88886666")));
    QVERIFY(env.msgs().messages().isEmpty());
}

void TestUpkeepWindows::companyButtonsFollowEditing()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Tfrmjxcsetup w;
    QCOMPARE(w.pages()->tabText(0), QStringLiteral("系统设置"));
    QCOMPARE(w.pages()->tabText(5), QStringLiteral("公司信息"));
    QVERIFY(!w.btnSave()->isEnabled());
    QVERIFY(!w.btnCancel()->isEnabled());
    QTest::keyClick(w.companyBox("gsjc"), Qt::Key_A);
    QVERIFY(w.btnSave()->isEnabled());
    QVERIFY(w.btnCancel()->isEnabled());
    QTest::mouseClick(w.btnCancel(), Qt::LeftButton);
    QVERIFY(!w.btnSave()->isEnabled());
    QCOMPARE(w.companyBox("gsjc")->text(), QString());
    QCOMPARE(count("select count(*) from gsxx where gsjc<>''"), 0);
}

void TestUpkeepWindows::missingCompanyTableIsMade()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    QVERIFY(TestDb::exec("drop table gsxx"));
    Tfrmjxcsetup w;
    QVERIFY(w.companySet()->active());
    typeText(w.companyBox("gsmc"), QStringLiteral("新店"));
    QTest::mouseClick(w.btnSave(), Qt::LeftButton);
    QCOMPARE(TestDb::scalar("select gsmc from gsxx").toString(), QStringLiteral("新店"));
    QVERIFY(env.msgs().messages().isEmpty());
}

// Each list page shows its table's one column under the page's own name, never the row id.
void TestUpkeepWindows::listPagesShowOneTitledColumn()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Tfrmjxcsetup w;
    const struct {
        const char *page, *field;
    } lists[] = {{"品牌厂商", "ppcs"}, {"颜色", "ys"}, {"单位", "dwmc"}, {"付款方式", "fkfs"}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(w.pages()->tabText(i + 1), QString::fromUtf8(lists[i].page));
        DataGrid *grid = w.listGrid(i);
        QCOMPARE(grid->columnCount(), 1);
        QCOMPARE(grid->column(0).fieldName, QString::fromLatin1(lists[i].field));
        QCOMPARE(grid->column(0).title, QString::fromUtf8(lists[i].page));
    }
    QCOMPARE(w.listGrid(3)->cellText(0, 0), QStringLiteral("现金"));
}

void TestUpkeepWindows::deleteAsksFirst_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

void TestUpkeepWindows::deleteAsksFirst()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(TestDb::exec("insert into ys(ys) values ('红')"));
    QVERIFY(TestDb::exec("insert into ys(ys) values ('蓝')"));
    const int colours = count("select count(*) from ys");
    Tfrmjxcsetup w;
    QCOMPARE(w.pages()->tabText(2), QStringLiteral("颜色"));
    DataSet *ys = w.listSet(1);
    QVERIFY(ys->Locate("ys", QStringLiteral("蓝")));
    QCOMPARE(w.listNavigator(1)->hints().at(DataNavigator::Delete), QStringLiteral("删除"));
    env.msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::No);
    w.listNavigator(1)->click(DataNavigator::Delete);
    QCOMPARE(count("select count(*) from ys"), colours);
    env.msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::Yes);
    w.listNavigator(1)->click(DataNavigator::Delete);
    QCOMPARE(count("select count(*) from ys"), colours - 1);
    QCOMPARE(count("select count(*) from ys where ys='蓝'"), 0);
    QVERIFY(env.msgs().pending().isEmpty());
}

// Two users in the settings hub: the company name one of them saves while the other types
// his is not overwritten; the other's save is refused and his typing stays on screen, and in
// the hub opened again the same typing stores.
void TestUpkeepWindows::companySaveOverAnotherUsersChange()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Db::Connection &other = Db::second();
    QString error;
    QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
    const auto stored = [] { return TestDb::scalar("select gsmc from gsxx").toString(); };
    {
        Tfrmjxcsetup w;
        w.pages()->setCurrentIndex(5);
        QLineEdit *name = w.companyBox("gsmc");
        name->clear();
        typeText(name, QStringLiteral("甲的礼品店"));
        QVERIFY(w.btnSave()->isEnabled());
        QVERIFY(QSqlQuery(other.db()).exec(QStringLiteral("update gsxx set gsmc = '乙的礼品店'")));
        env.msgs().expect(QStringLiteral("记录已被删除或修改，未保存"));
        QTest::mouseClick(w.btnSave(), Qt::LeftButton);
        QVERIFY(env.msgs().pending().isEmpty());
        QCOMPARE(stored(), QStringLiteral("乙的礼品店"));
        QVERIFY(w.btnSave()->isEnabled());
        QCOMPARE(name->text(), QStringLiteral("甲的礼品店"));
        QTest::mouseClick(w.btnCancel(), Qt::LeftButton);
    }
    Tfrmjxcsetup w;
    w.pages()->setCurrentIndex(5);
    QLineEdit *name = w.companyBox("gsmc");
    QCOMPARE(name->text(), QStringLiteral("乙的礼品店"));
    name->clear();
    typeText(name, QStringLiteral("甲的礼品店"));
    QTest::mouseClick(w.btnSave(), Qt::LeftButton);
    QVERIFY(!w.btnSave()->isEnabled());
    QCOMPARE(stored(), QStringLiteral("甲的礼品店"));
    QCOMPARE(env.msgs().messages().size(), 1);
}

// A value list takes no empty value: + then ✔ with nothing typed, or with blanks typed into
// the cell, is refused with a message and the row waits to be filled in or cancelled; a
// stored value cleared is refused too. Nothing empty reaches the table.
void TestUpkeepWindows::listPagesRefuseEmptyValues()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    const struct {
        int list;
        const char *table;
        const char *column;
        const char *message;
    } pages[] = {
        {0, "ppcs", "ppcs", "请输入品牌厂商!"},
        {1, "ys", "ys", "请输入颜色!"},
        {2, "dw", "dwmc", "请输入单位!"},
        {3, "fkfs", "fkfs", "请输入付款方式!"},
    };
    for (const auto &p : pages) {
        QVERIFY(TestDb::exec(QStringLiteral("insert into %1(%2) values ('旧')")
                                 .arg(QLatin1String(p.table), QLatin1String(p.column))));
    }
    const auto stored = [](const auto &p) {
        return TestDb::snapshot({QStringLiteral("select %2 from %1 order by %2")
                                     .arg(QLatin1String(p.table), QLatin1String(p.column))});
    };
    Tfrmjxcsetup w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (const auto &p : pages) {
        const QString before = stored(p);
        const QString message = QString::fromUtf8(p.message);
        w.pages()->setCurrentIndex(p.list + 1);
        DataSet *set = w.listSet(p.list);
        DataNavigator *bar = w.listNavigator(p.list);
        QTableView *view = w.listGrid(p.list)->view();
        const auto typeIntoCell = [&](const QString &text) {
            const QModelIndex cell = view->model()->index(set->currentRow(), 0);
            view->setCurrentIndex(cell);
            view->edit(cell);
            // The editor of this edit: one closed before may not be deleted yet.
            QLineEdit *editor = nullptr;
            for (QLineEdit *e : view->viewport()->findChildren<QLineEdit *>())
                if (e->isVisible())
                    editor = e;
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClick(editor, Qt::Key_Delete);
            typeText(editor, text);
        };

        bar->click(DataNavigator::Insert);
        env.msgs().expect(message);
        bar->click(DataNavigator::Post);
        QVERIFY(set->isEditing());
        typeIntoCell(QStringLiteral("  "));
        env.msgs().expect(message);
        bar->click(DataNavigator::Post);
        QVERIFY(set->isEditing());
        bar->click(DataNavigator::Cancel);
        QVERIFY(!set->isEditing());
        QCOMPARE(stored(p), before);

        // The stored value cleared.
        QVERIFY(set->Locate(QLatin1String(p.column), QStringLiteral("旧")));
        typeIntoCell(QString());
        env.msgs().expect(message);
        bar->click(DataNavigator::Post);
        bar->click(DataNavigator::Cancel);
        QCOMPARE(stored(p), before);

        // A real value still goes in.
        bar->click(DataNavigator::Insert);
        typeIntoCell(QStringLiteral("新"));
        bar->click(DataNavigator::Post);
        QVERIFY(!set->isEditing());
        QCOMPARE(count(QStringLiteral("select count(*) from %1 where %2='新'")
                           .arg(QLatin1String(p.table), QLatin1String(p.column))),
                 1);
        QVERIFY2(env.msgs().pending().isEmpty(), p.table);
    }
}

void TestUpkeepWindows::closingAsksAboutTyping_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes stores it") << int(Msg::Yes);
    QTest::newRow("no drops it") << int(Msg::No);
    QTest::newRow("cancel stays") << int(Msg::Cancel);
}

void TestUpkeepWindows::closingAsksAboutTyping()
{
    QFETCH(int, answer);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    const int units = count("select count(*) from dw");
    Tfrmjxcsetup w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.pages()->setCurrentIndex(3);
    QCOMPARE(w.pages()->tabText(3), QStringLiteral("单位"));
    w.listNavigator(2)->click(DataNavigator::Insert);
    QTableView *view = w.listGrid(2)->view();
    const QModelIndex cell = view->model()->index(w.listSet(2)->currentRow(), 0);
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto *editor = view->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    typeText(editor, QStringLiteral("箱"));
    env.msgs().expect(QStringLiteral("数据已修改，是否保存?"), Msg::Button(answer));
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(w.isVisible(), answer == Msg::Cancel);
    QCOMPARE(count("select count(*) from dw where dwmc='箱'"), answer == Msg::Yes ? 1 : 0);
    QCOMPARE(count("select count(*) from dw"), units + (answer == Msg::Yes ? 1 : 0));
}

void TestUpkeepWindows::everythingDeletedOpensTheHub()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    CurDBFileName = QStringLiteral("data/vazudez.tiq");
    QStringList opened;
    AppServices::setWindow(WindowNames::ShowShopSettings, [&] { opened << "hub"; });
    TfrmInit w;
    w.setScope(InitScope::Everything);
    const QString question = QStringLiteral("确定要删除系统中的所有的数据（包括基础数据）吗?");
    env.msgs().expect(question, Msg::Yes);
    env.msgs().expect(QStringLiteral("备份成功"));
    env.msgs().expect(question, Msg::Yes);
    QTest::keyClick(&w, Qt::Key_F5);
    AppServices::clear();
    QVERIFY2(env.msgs().pending().isEmpty(), qPrintable(env.msgs().pending().join('|')));
    QCOMPARE(opened, QStringList{"hub"});
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(count("select count(*) from spxx"), 0);
    QCOMPARE(count("select count(*) from ckxx"), 0);
    QVERIFY(!w.findChild<QProgressBar *>()->isVisible());
}

void TestUpkeepWindows::missingTemplateOpensNoDesigner()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    copyShippedTemplates(env);
    QFile::remove(env.path("report/poshy.rmf"));
    TfrmReportDesign w;
    bool opened = false;
    env.msgs().expect(QStringLiteral("report\\poshy.rmf文件不存在！"));
    w.designTemplate(QStringLiteral("report\\poshy.rmf"), [&](ReportDesigner &) { opened = true; });
    QVERIFY(!opened);
    QCOMPARE(env.msgs().messages().size(), 1);
    QCOMPARE(env.msgs().messages().constFirst().icon, Msg::Icon::Error);
    QCOMPARE(env.msgs().messages().constFirst().caption, QStringLiteral("系统提示"));
    QVERIFY(!QFile::exists(env.path("report/poshy.rmf")));
}

void TestUpkeepWindows::designedTransferBillPrintsNextTime()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    copyShippedTemplates(env);
    const QString file = env.path("report/dbd.rmf");
    TfrmReportDesign w;
    Template saved;
    QStringList previewed;
    w.designTemplate(QStringLiteral("report\\dbd.rmf"), [&](ReportDesigner &d) {
        TemplateDocument *doc = d.document();
        const ObjectRef heading = findText(doc->templ(), BandKind::PageHeader, "库存调拨单");
        doc->moveObjects({heading}, 0, 1);
        // Before the colour column.
        d.select({findText(doc->templ(), BandKind::ColumnHeader, "颜色")});
        d.insertBlankColumn(QStringLiteral("签收"), 18);
        PageSetup page = doc->templ().page;
        page.paper = QStringLiteral("B5");
        page.landscape = true;
        doc->setPage(page);
        previewed = d.previewReport().pageTexts(0);
        QVERIFY(d.save());
        saved = doc->templ();
    });
    QVERIFY(previewed.contains(QStringLiteral("签收")));
    Template reloaded;
    QString error;
    QVERIFY2(loadTemplate(file, reloaded, &error), qPrintable(error));
    QCOMPARE(reloaded, saved);
    QCOMPARE(reloaded.page.paper, QStringLiteral("B5"));
    QVERIFY(QFile::exists(TemplateDocument::markerFileName(file)));

    MemoryTable lines({"spid", "spmc", "ggxh", "dw", "ys", "sl"});
    lines.addRow({TestShop::MusicBox, QStringLiteral("音乐盒"), "", QStringLiteral("个"), "", 3});
    const QStringList page = printed("dbd.rmf", &lines);
    QVERIFY2(page.contains(QStringLiteral("签收")), qPrintable(page.join('|')));
    QVERIFY(page.contains(QStringLiteral("音乐盒")));
}

QTEST_MAIN(TestUpkeepWindows)
#include "tst_upkeepwindows.moc"
