// The grid window's commands of the other editions, on minimal tables of those editions:
// student views, leave register, scrap, membership confirmation, the fee calculator and the
// phone lookup.
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "grid/GridInstall.h"
#include "grid/Mobil.h"
#include "grid/Promotion.h"
#include "grid/dbgrid.h"
#include "grid/dfcalc.h"
#include "grid/FileChoice.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/SqlDialect.h"
#include "platform/report/ReportPreview.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"
#include "support/ModalScript.h"
#include "support/TemplateFixtures.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Opens a grid window the way the application does: the current application is passed through
// globals, which must be set before OpenTableWindow, and the new window comes back through
// frmDBGrid. The table and the title are separate because one table can serve several
// applications, such as 学生档案 under the title 学生毕业. Returns null when frmDBGrid holds no
// TfrmDBGrid, so callers verify the result before using it.
TfrmDBGrid *openWindow(const QString &table, const QString &title)
{
    CurAppTitle = title;
    CurAppFirstTable = table;
    CurAppFlag = true;
    OpenTableWindow(table, title, QString());
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    if (w) {
        w->show();
        QTest::qWaitForWindowExposed(w);
    }
    return w;
}

// Closes and destroys a window from openWindow. Null is accepted because cleanup() passes whatever
// its cast of frmDBGrid yields. That cast also runs after a test has closed its own window, so by
// then frmDBGrid must no longer refer to the deleted object.
void closeWindow(TfrmDBGrid *w)
{
    if (!w)
        return;
    // A record still being edited is cancelled first, so that closing the window does not meet a
    // half-entered row.
    if (DataSet *ds = w->currentDataSet(); ds && ds->isEditing())
        ds->cancel();
    w->close();
    delete w;
    // Objects released with deleteLater() normally wait for the event loop. Sending the deferred
    // deletes here makes them go now, before the next window opens or the test environment is torn
    // down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Finds a tree node at any depth by the start of its text, so a node still matches when something
// follows the class name. The first match wins; null means there is none.
QTreeWidgetItem *nodeNamed(QTreeWidget *tree, const QString &prefix)
{
    for (QTreeWidgetItem *i : tree->findItems(prefix, Qt::MatchStartsWith | Qt::MatchRecursive))
        return i;
    return nullptr;
}

} // namespace

// Each test builds its own tables, logs in through the globals where it needs a grid window, and
// works the window through its actions or click methods. Message boxes are scripted: expect()
// queues a text, with an answer where one is needed, before the action that raises it, and an
// empty pending() afterwards shows that the queued messages came up.
class TestEditions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_env->msgs().setStrict(false);
        InstallGridWindow();
        // The clock is frozen so that a time written by a command can be compared exactly;
        // leaveAndMembership() relies on this very second.
        Clock::set(QDateTime(QDate(2026, 12, 13), QTime(9, 30, 5)));
    }
    // Qt Test also runs this after a failed check has left a test early, so a window the test did
    // not get to close is closed here.
    void cleanup()
    {
        // The window goes before m_env is reset, while the environment its data set was opened in
        // still exists.
        closeWindow(dynamic_cast<TfrmDBGrid *>(frmDBGrid));
        // Some hooks and preview sinks capture local variables of a test by reference. Left in
        // place, they would write to dead stack memory when a later test triggered them.
        SetClassPickerHook({});
        SetOpenFileHook({});
        Report::setPreviewSink({});
        m_env.reset();
    }

    // The rows sit on both sides of the bracket limits. The rate applies to the whole income, not
    // only to the part above the limit: 3000 at 0.5% gives 15, while 3001 at 1% gives 30.01.
    // Likewise 10000 at 1.5% gives 150 and 10001 at 2% gives 200.02. For the retired the first
    // limit is 5000, so 5000 still pays 0.5%, or 25, and 5001 pays 1%, or 50.01.
    void feeTable_data()
    {
        QTest::addColumn<bool>("retired");
        QTest::addColumn<qint64>("income");
        QTest::addColumn<QString>("fee");
        QTest::newRow("3000") << false << qint64(3000) << "15";
        QTest::newRow("3001") << false << qint64(3001) << "30.01";
        QTest::newRow("10000") << false << qint64(10000) << "150";
        QTest::newRow("10001") << false << qint64(10001) << "200.02";
        QTest::newRow("retired 5000") << true << qint64(5000) << "25";
        QTest::newRow("retired 5001") << true << qint64(5001) << "50.01";
    }
    void feeTable()
    {
        QFETCH(bool, retired);
        QFETCH(qint64, income);
        QFETCH(QString, fee);
        // The fee is compared as text, which also fixes its form: no padding zeros, so 15 and not
        // 15.00. The same row then goes through the calculator window, so the function and the
        // window cannot drift apart unnoticed.
        QCOMPARE(MembershipFee(retired, income).toString(), fee);
        TfrmCacl w;
        w.setRetired(retired);
        w.setIncomeText(QString::number(income));
        w.btnCalcClick();
        QCOMPARE(w.feeText(), fee);
    }

    void feeCalculatorRefusesText()
    {
        TfrmCacl w;
        // The displayed rates follow the retired flag, so the first bracket shown changes from
        // 3000 to 5000 once setRetired(true) is called.
        QVERIFY(w.ratesText().startsWith(QStringLiteral("3000元（含）以下:0.5％")));
        w.setRetired(true);
        QVERIFY(w.ratesText().startsWith(QStringLiteral("5000元及以下:0.5％")));
        // The text starts with valid digits on purpose: a parser that stopped at the first bad
        // character would calculate a fee for 12.
        w.setIncomeText(QStringLiteral("12a"));
        m_env->msgs().expect(QStringLiteral("输入错误!"));
        w.btnCalcClick();
        QVERIFY(m_env->msgs().pending().isEmpty());
        // After refused input the fee field must be empty, so that no figure stands beside an
        // income it was not calculated from.
        QVERIFY(w.feeText().isEmpty());
    }

    void phoneLookup()
    {
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        const SqlDialect &d = Db::dialect();
        // END is an SQL keyword, so the column name needs its quotes. Each row covers a range of
        // seven-digit prefixes: 1380013 lies between 1380000 and 1380099 and so belongs to 北京.
        QVERIFY(exec(QStringLiteral("create table 手机归属地 (start integer, \"end\" integer, city ")
                     + d.textType(20) + QStringLiteral(", city1 ") + d.textType(20)
                     + QStringLiteral(", url ") + d.textType(20) + u')'));
        // The post code and area code come from this second table, so a complete result needs a
        // row in both tables for the same province and city.
        QVERIFY(exec(QStringLiteral("create table 邮编大全 (省份 ") + d.textType(20)
                     + QStringLiteral(", 城市 ") + d.textType(20) + QStringLiteral(", 邮编 ")
                     + d.textType(10) + QStringLiteral(", 区号 ") + d.textType(10) + u')'));
        QVERIFY(exec(QStringLiteral("insert into 手机归属地 values (1380000, 1380099, '北京', "
                                    "'北京', '移动全球通')")));
        // The doubled apostrophe is SQL escaping; the stored city is O'Town. The post code row
        // below must spell it the same way for the two to match.
        QVERIFY(exec(QStringLiteral("insert into 手机归属地 values (1390000, 1390099, '山东', "
                                    "'O''Town', '移动')")));
        QVERIFY(exec(QStringLiteral("insert into 邮编大全 values ('北京', '北京', '100000', '010')")));
        QVERIFY(exec(QStringLiteral("insert into 邮编大全 values ('山东', 'O''Town', '250000', "
                                    "'0531')")));

        TfrmMod w;
        // Setting seven characters is enough to start the lookup; Edit1Return() has not been
        // called yet when the row is checked.
        w.setNumberText(QStringLiteral("1380013"));
        QCOMPARE(w.list()->topLevelItemCount(), 1);
        const QTreeWidgetItem *row = w.list()->topLevelItem(0);
        QCOMPARE(row->text(1), QStringLiteral("北京"));
        QCOMPARE(row->text(3), QStringLiteral("移动全球通"));
        QCOMPARE(row->text(4), QStringLiteral("100000"));
        QCOMPARE(w.memoText(), QStringLiteral("手机号:1380013 省份:北京 城市:北京 邮编:100000 区号:010"));
        // The same number again does nothing.
        w.Edit1Return();
        QCOMPARE(w.list()->topLevelItemCount(), 1);

        // Six digits do not start a lookup by themselves, so the return key handler is called to
        // bring up the length message.
        m_env->msgs().expect(QStringLiteral("请输入至少七位手机号码!"));
        w.setNumberText(QStringLiteral("138001"));
        w.Edit1Return();
        // Seven characters are enough to start the lookup even when one is a letter. The answer is
        // the ordinary message for an unknown number, with no separate call to Edit1Return().
        m_env->msgs().expect(QStringLiteral("输入的手机号码没有包含在该系统中!"));
        w.setNumberText(QStringLiteral("13a0013"));
        QVERIFY(m_env->msgs().pending().isEmpty());

        // A city with an apostrophe is a value, not SQL.
        w.setNumberText(QStringLiteral("1390001"));
        // Results accumulate in the list. The two refused entries added no row, so this result is
        // the second one, at index 1.
        QCOMPARE(w.list()->topLevelItemCount(), 2);
        QCOMPARE(w.list()->topLevelItem(1)->text(4), QStringLiteral("250000"));
    }

    void studentViews()
    {
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        CreateSystemTables();
        const SqlDialect &d = Db::dialect();
        QVERIFY(exec(QStringLiteral("create table 学生档案 (id ") + d.identityColumn()
                     + QStringLiteral(", 编号 ") + d.textType(10) + QStringLiteral(", 姓名 ")
                     + d.textType(20) + QStringLiteral(", 班级 ") + d.textType(20)
                     + QStringLiteral(", 当前状态 ") + d.textType(10) + u')'));
        QVERIFY(exec(QStringLiteral("create table 班级管理 (班级名称 ") + d.textType(20) + u')'));
        for (const char *c : {"一班", "二班", "三班"})
            QVERIFY(exec(QStringLiteral("insert into 班级管理 values (?)"), {QString::fromUtf8(c)}));
        // Three students are in 一班 and one is in 二班, so a list that ignored the chosen class would
        // show four rows instead of three. 三班 starts empty and receives a student later.
        const QList<QVariantList> students = {{"S1", "甲", "一班", "在校"},
                                              {"S2", "乙", "一班", "在校"},
                                              {"S3", "丙", "一班", "在校"},
                                              {"S4", "丁", "二班", "在校"}};
        for (const QVariantList &s : students)
            QVERIFY(exec(QStringLiteral("insert into 学生档案 (编号, 姓名, 班级, 当前状态) values "
                                        "(?, ?, ?, ?)"),
                         s));
        QVERIFY(UserFixture::addApp(QStringLiteral("学生毕业"), false) > 0);
        // The login is simulated by setting the globals directly; this has to happen before the
        // window is opened.
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;

        TfrmDBGrid *w = openWindow(QStringLiteral("学生档案"), QStringLiteral("学生毕业"));
        QVERIFY(w);
        auto *list = w->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
        auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        QVERIFY(list && tree);
        // Each command's button reads as the command is named.
        QCOMPARE(w->item(QStringLiteral("btnBYCL"))->text(), QStringLiteral("毕业处理"));
        QCOMPARE(w->item(QStringLiteral("btnBJTZ"))->text(), QStringLiteral("学生调班"));
        QCOMPARE(w->item(QStringLiteral("btnSJCL"))->text(), QStringLiteral("升级处理"));
        QTreeWidgetItem *first = nodeNamed(tree, QStringLiteral("一班"));
        QVERIFY(first);
        tree->setCurrentItem(first);
        // Selecting an item from code does not emit itemClicked, so the signal is sent by hand to
        // run what a user's click would run.
        Q_EMIT tree->itemClicked(first, 0);
        QCOMPARE(list->topLevelItemCount(), 3);
        QStringList numbers;
        for (int i = 0; i < 3; ++i)
            numbers << list->topLevelItem(i)->data(0, Qt::UserRole).toString();
        // The student number is kept as user data on column 0, apart from the visible text. The
        // next step changes that value to make a row point to a student who does not exist.
        QCOMPARE(numbers, QStringList({"S1", "S2", "S3"}));
        QVERIFY(list->columnCount() >= 4);   // check column, 编号, 姓名, 班级 (no state column)

        // Two checked, one of them gone from the table meanwhile.
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        list->topLevelItem(1)->setCheckState(0, Qt::Checked);
        // The row of S2 now carries the number S9, which no record has, so an update for it finds
        // nothing to change.
        list->topLevelItem(1)->setData(0, Qt::UserRole, QStringLiteral("S9"));
        m_env->msgs().expect(QStringLiteral("请确认要对选中的学生做毕业处理吗？"), Msg::Yes);
        // Two rows are checked but the message must say one: the count reflects records really
        // changed, not rows ticked.
        m_env->msgs().expect(QStringLiteral("共处理毕业学生1名！"));
        w->btnBYCLClick();
        QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join('|')));
        QCOMPARE(scalar(QStringLiteral("select 当前状态 from 学生档案 where 编号='S1'")).toString(),
                 QStringLiteral("毕业"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from 学生档案 where 当前状态='毕业'")).toInt(),
                 1);
        // Only S1 leaves the list. The row now carrying S9 and the row of S3 remain, and the S9
        // row keeps its check mark because it was not processed.
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Checked);   // the missing one

        // Class change: every class but the node's is offered; a cancel changes nothing.
        QStringList offered;
        // The hook stands in for the class picker dialog. An empty string means that the user
        // cancelled.
        SetClassPickerHook([&offered](const QStringList &classes) {
            offered = classes;
            return QString();
        });
        w->btnBJTZClick();
        QCOMPARE(offered, QStringList({"二班", "三班"}));
        // Still three, because graduating S1 changed its state and not its class.
        QCOMPARE(scalar(QStringLiteral("select count(*) from 学生档案 where 班级='一班'")).toInt(), 3);
        // 取消 in the real picker: the window, active again, keeps its class and its list.
        SetClassPickerHook({});
        {
            ModalScript script;
            // The handler is registered before the click, since the click does not return while
            // the modal picker is open. A failed QVERIFY inside the lambda leaves only the lambda,
            // which is why the script's failures are checked separately afterwards.
            script.on<TfrmPromotion>("cancel", [](TfrmPromotion *p) {
                QVERIFY(clickButton(p, QStringLiteral("取消")));
            });
            w->btnBJTZClick();
            QTRY_VERIFY(script.finished());
            QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        }
        // The activation event is sent explicitly, so the check does not depend on the desktop
        // giving the window focus back. A reload on activation that lost the chosen class or the
        // check marks would show in the lines below.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(w, &activate);
        QCoreApplication::processEvents();
        QVERIFY(tree->currentItem());
        QVERIFY2(tree->currentItem()->text(0).startsWith(QStringLiteral("一班")),
                 qPrintable(tree->currentItem()->text(0)));
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Checked);
        // The S9 row is still checked, so two rows are selected again. Only S3 exists in the
        // table, hence the message about one student.
        list->topLevelItem(1)->setCheckState(0, Qt::Checked);   // S3
        SetClassPickerHook([](const QStringList &) { return QStringLiteral("三班"); });
        m_env->msgs().expect(QStringLiteral("共完成1名学生班级调整！"));
        w->btnBJTZClick();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QCOMPARE(scalar(QStringLiteral("select 班级 from 学生档案 where 编号='S3'")).toString(),
                 QStringLiteral("三班"));

        // 全部选中 and back.
        auto *all = w->findChild<QCheckBox *>(QStringLiteral("chkAll"));
        // The same method switches both ways, and the caption names what the next click will do.
        // The loop accepts whatever number of rows is left after S3 was moved.
        w->chkAllClick();
        QCOMPARE(all->text(), QStringLiteral("全部清除"));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            QCOMPARE(list->topLevelItem(i)->checkState(0), Qt::Checked);
        w->chkAllClick();
        QCOMPARE(all->text(), QStringLiteral("全部选中"));
        // This needs at least one row in the list; the row carrying S9 was never processed and so
        // is the one that remains.
        QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QVERIFY(w->grab().save(screenshotPath(QStringLiteral("student_view.png"))));
        closeWindow(w);
    }

    void leaveAndMembership()
    {
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        CreateSystemTables();
        const SqlDialect &d = Db::dialect();
        QVERIFY(exec(QStringLiteral("create table 请假登记 (id ") + d.identityColumn()
                     + QStringLiteral(", 姓名 ") + d.textType(20) + QStringLiteral(", 销假时间 ")
                     + d.dateTimeType() + u')'));
        // The return time is left null, so the value read later can only come from the command.
        QVERIFY(exec(QStringLiteral("insert into 请假登记 (姓名) values ('甲')")));
        QVERIFY(exec(QStringLiteral("create table 拟入党信息表 (id ") + d.identityColumn()
                     + QStringLiteral(", 姓名 ") + d.textType(20) + QStringLiteral(", 状态 ")
                     + d.textType(10) + u')'));
        QVERIFY(exec(QStringLiteral("insert into 拟入党信息表 (姓名, 状态) values ('乙', '预备')")));
        QVERIFY(UserFixture::addApp(QStringLiteral("请假登记"), false) > 0);
        QVERIFY(UserFixture::addApp(QStringLiteral("拟入党信息表"), false) > 0);
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;

        TfrmDBGrid *w = openWindow(QStringLiteral("请假登记"), QStringLiteral("请假登记"));
        QVERIFY(w);
        m_env->msgs().expect(QStringLiteral("销假登记完成"));
        w->item(QStringLiteral("btnxj"))->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());
        // The stored value must be the frozen clock time from init(), down to the second.
        QCOMPARE(scalar(QStringLiteral("select 销假时间 from 请假登记")).toString(),
                 QStringLiteral("2026-12-13 09:30:05"));
        closeWindow(w);

        w = openWindow(QStringLiteral("拟入党信息表"), QStringLiteral("拟入党信息表"));
        QVERIFY(w);
        // The first pass answers No. The status must stay 预备 and the data set must not be left in
        // edit mode, where a later post could still write the change.
        m_env->msgs().expect(QStringLiteral("确定要将该同志提交到党员信息表中吗？"), Msg::No);
        w->item(QStringLiteral("btnFz"))->trigger();
        QVERIFY(!w->currentDataSet()->isEditing());
        QCOMPARE(scalar(QStringLiteral("select 状态 from 拟入党信息表")).toString(),
                 QStringLiteral("预备"));
        // The same action on the same record with Yes sets the status to 正式. Running the refusal
        // first proves that it left the record usable.
        m_env->msgs().expect(QStringLiteral("确定要将该同志提交到党员信息表中吗？"), Msg::Yes);
        w->item(QStringLiteral("btnFz"))->trigger();
        QCOMPARE(scalar(QStringLiteral("select 状态 from 拟入党信息表")).toString(),
                 QStringLiteral("正式"));
        closeWindow(w);
    }

    // The label prints from the register as the edition made it: with or without 保管员.
    void assetLabel_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("keeper");
        // Each database kind is combined with both forms of the register, giving four rows.
        for (const char *kind : {"sqlite", "postgres"}) {
            QTest::addRow("%s nine columns", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s with 保管员", kind) << QString::fromLatin1(kind) << true;
        }
    }
    void assetLabel()
    {
        QFETCH(QString, kind);
        QFETCH(bool, keeper);
        TIQ_OPEN_FRESH(*m_env, kind);
        CreateSystemTables();
        const SqlDialect &d = Db::dialect();
        // These nine columns are the smaller form of the register. 保管员 is added only for the other
        // form, so the label query has to work whether or not that column exists.
        QStringList columns = {"编号", "名称", "二级分类", "型号", "生产厂家", "入帐日期",
                               "部门", "使用情况", "存放地点"};
        if (keeper)
            columns << QStringLiteral("保管员");
        QString create = QStringLiteral("create table 固定资产 (id ") + d.identityColumn();
        for (const QString &c : columns)
            create += u',' + c + u' ' + d.textType(20);
        QVERIFY(exec(create + u')'));
        // Only three of the columns are filled; the others stay null, and the label must still
        // print.
        QVERIFY(exec(QStringLiteral("insert into 固定资产 (编号, 名称, 存放地点) values "
                                    "('ZC-0007', '投影仪', '三楼库房')")));
        if (keeper)
            QVERIFY(exec(QStringLiteral("update 固定资产 set 保管员='刘红'")));
        // The template is put where the program looks for it. The folder is made first because
        // QFile::copy does not create missing directories, and it also refuses to overwrite an
        // existing file.
        const QString labelFile = AppPaths::path(QStringLiteral("模板\\tiaoma.frm"));
        QVERIFY(QDir().mkpath(QFileInfo(labelFile).path()));
        // The real template from the source tree is used, so TIQ_SOURCE_DIR must be set when the
        // test runs; otherwise the copy fails and the test stops here.
        QVERIFY(QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR")
                                + QStringLiteral("/resources/模板/tiaoma.frm"),
                            labelFile));
        QVERIFY(UserFixture::addApp(QStringLiteral("固定资产"), false) > 0);
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;

        Report::PreparedReport shown;
        // The sink receives the prepared report in place of a preview window, and a copy is kept
        // for the checks below.
        Report::setPreviewSink([&shown](const Report::PreparedReport &r) { shown = r; });
        TfrmDBGrid *w = openWindow(QStringLiteral("固定资产"), QStringLiteral("固定资产"));
        QVERIFY(w);
        // Messages from opening the window are dropped, so that the check after the button
        // concerns the label alone.
        m_env->msgs().clear();
        w->item(QStringLiteral("btnTM"))->trigger();
        QVERIFY2(m_env->msgs().texts().isEmpty(), qPrintable(m_env->msgs().texts().join('|')));
        QCOMPARE(shown.title, QStringLiteral("标签预览"));
        QCOMPARE(shown.pageCount(), 1);
        QString code;
        // The asset number is looked for in the barcode object itself and not just among the
        // page's texts. Without a barcode on the page, code stays empty and the comparison fails.
        for (const Report::PlacedItem &item : shown.pages.at(0).items)
            if (item.style.kind == Report::ObjectKind::Barcode)
                code = item.style.text;
        QCOMPARE(code, QStringLiteral("ZC-0007"));
        const QString texts = shown.pageTexts(0).join('|');
        for (const char *t : {"固定资产标签", "名称:投影仪", "存放:三楼库房"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), qPrintable(texts));
        // Without the column the caption 保管员: is still printed, with no name required after it.
        QVERIFY2(texts.contains(keeper ? QStringLiteral("保管员:刘红") : QStringLiteral("保管员:")),
                 qPrintable(texts));
        closeWindow(w);
    }

    // A register the label query cannot read, or a record it cannot find, is said in words:
    // never an empty label.
    void assetLabelFailureIsShown()
    {
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        CreateSystemTables();
        const SqlDialect &d = Db::dialect();
        // 资产登记 is its own table here; no 固定资产 register exists.
        QVERIFY(exec(QStringLiteral("create table 资产登记 (id ") + d.identityColumn()
                     + QStringLiteral(", 编号 ") + d.textType(20) + u')'));
        QVERIFY(exec(QStringLiteral("insert into 资产登记 (编号) values ('ZC-1')")));
        // The template is installed here too, so the failure seen below comes from the data and
        // not from a missing template file.
        const QString labelFile = AppPaths::path(QStringLiteral("模板\\tiaoma.frm"));
        QVERIFY(QDir().mkpath(QFileInfo(labelFile).path()));
        QVERIFY(QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR")
                                + QStringLiteral("/resources/模板/tiaoma.frm"),
                            labelFile));
        QVERIFY(UserFixture::addApp(QStringLiteral("资产登记"), false) > 0);
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;

        bool previewed = false;
        Report::setPreviewSink([&previewed](const Report::PreparedReport &) { previewed = true; });
        TfrmDBGrid *w = openWindow(QStringLiteral("资产登记"), QStringLiteral("资产登记"));
        QVERIFY(w);
        m_env->msgs().clear();
        w->item(QStringLiteral("btnTM"))->trigger();
        QVERIFY(!previewed);
        // Exactly one message is allowed: the failure is reported once, and no preview follows it.
        QCOMPARE(m_env->msgs().texts().size(), 1);
        QVERIFY2(m_env->msgs().texts().first().startsWith(QStringLiteral("读取资产标签的数据失败")),
                 qPrintable(m_env->msgs().texts().join('|')));

        // The register exists but holds no asset of the window's number.
        QVERIFY(exec(QStringLiteral("create table 固定资产 (编号 ") + d.textType(20) + u')'));
        // The table was created while the window stayed open, so the second click has to query
        // again. The query now succeeds but returns no row, which is a different case with its own
        // message, naming ZC-1 from the window's current record.
        m_env->msgs().clear();
        w->item(QStringLiteral("btnTM"))->trigger();
        QVERIFY(!previewed);
        QCOMPARE(m_env->msgs().texts(),
                 QStringList{QStringLiteral("固定资产中没有编号为“ZC-1”的资产，标签无法打印。")});
        closeWindow(w);
    }

    // The scrap register's DELETE reports its failure instead of passing it over.
    void scrapReportsAFailingDelete()
    {
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        CreateSystemTables();
        const SqlDialect &d = Db::dialect();
        QVERIFY(exec(QStringLiteral("create table 设备管理 (id ") + d.identityColumn()
                     + QStringLiteral(", 编号 ") + d.textType(10) + u')'));
        QVERIFY(exec(QStringLiteral("insert into 设备管理 (编号) values ('E1')")));
        QVERIFY(UserFixture::addApp(QStringLiteral("设备报废"), false) > 0);
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;
        // An empty file name stands for a cancelled file dialog, so the command runs without
        // asking the user for a file.
        SetOpenFileHook([](const QString &, const QString &) { return QString(); });
        // The window shows the equipment register; the scrap table is missing.
        TfrmDBGrid *w = openWindow(QStringLiteral("设备管理"), QStringLiteral("设备报废"));
        QVERIFY(w);
        m_env->msgs().clear();
        w->bfbatchClick();
        QVERIFY2(m_env->msgs().texts().join('|').contains(QStringLiteral("设备报废")),
                 qPrintable(m_env->msgs().texts().join('|')));
        // The equipment record E1 must survive the failed command.
        QCOMPARE(scalar(QStringLiteral("select count(*) from 设备管理")).toInt(), 1);
        closeWindow(w);
    }

    void equipmentStatistics()
    {
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        CreateSystemTables();
        const SqlDialect &d = Db::dialect();
        QVERIFY(exec(QStringLiteral("create table 设备管理 (id ") + d.identityColumn()
                     + QStringLiteral(", 编号 ") + d.textType(10) + QStringLiteral(", 部门 ")
                     + d.textType(10) + QStringLiteral(", 购买日期 ") + d.textType(10)
                     + QStringLiteral(", 品牌 ") + d.textType(10) + QStringLiteral(", 价格 ")
                     + d.moneyType() + u')'));
        QVERIFY(UserFixture::addApp(QStringLiteral("设备管理"), false) > 0);
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;

        // An empty register only warns.
        TfrmDBGrid *w = openWindow(QStringLiteral("设备管理"), QStringLiteral("设备管理"));
        QVERIFY(w);
        // The register has no rows yet, so the warning comes instead of the question whether to
        // run the statistics.
        m_env->msgs().expect(QStringLiteral("当前的数据记录为空!"));
        w->item(QStringLiteral("SBTJ"))->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());
        closeWindow(w);

        // E1 and E2 share department, date and brand, so they fall into one cell with a count of
        // 2. The five records give three date and brand pairs and two departments.
        const QList<QVariantList> rows = {{"E1", "财务部", "2026-01-05", "甲牌", 100},
                                          {"E2", "财务部", "2026-01-05", "甲牌", 100},
                                          {"E3", "财务部", "2026-02-01", "乙牌", 80},
                                          {"E4", "办公室", "2026-03-09", "丙牌", 50},
                                          {"E5", "办公室", "2026-01-05", "甲牌", 100}};
        for (const QVariantList &r : rows)
            QVERIFY(exec(QStringLiteral("insert into 设备管理 (编号, 部门, 购买日期, 品牌, 价格) "
                                        "values (?, ?, ?, ?, ?)"),
                         r));
        // The rows were inserted by direct SQL, past any open data set, so the window is opened
        // anew to read them.
        w = openWindow(QStringLiteral("设备管理"), QStringLiteral("设备管理"));
        QVERIFY(w);
        const EquipmentCrosstab t = EquipmentStatistics(*w->currentDataSet());
        QCOMPARE(t.columns, QStringList({"2026-01-05:甲牌", "2026-02-01:乙牌", "2026-03-09:丙牌"}));
        QCOMPARE(t.rows.size(), 2);
        QCOMPARE(t.rows.at(0).department, QStringLiteral("办公室"));
        // The counts follow the order of t.columns: 办公室 has E5 in the first column, nothing in the
        // second and E4 in the third. 财务部 has 2, 1 and 0, which gives the total of 3 checked next.
        QCOMPARE(t.rows.at(0).counts, QList<int>({1, 0, 1}));
        QCOMPARE(t.rows.at(1).total, 3);

        m_env->msgs().expect(QStringLiteral("确认要对当前的数据表进行统计吗?"), Msg::Yes);
        // No template exists yet, so the question is answered first and the missing file is
        // reported afterwards.
        m_env->msgs().expect(QStringLiteral("未指定模板文件或模板文件没找到!"));
        w->item(QStringLiteral("SBTJ"))->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());

        QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("模板"))));
        // makeXlsx returns an error text, so an empty string means that the template was written.
        QCOMPARE(TemplateFixtures::makeXlsx(m_env->path(QStringLiteral("模板/设备统计表.xlsx"))),
                 QString());
        m_env->msgs().expect(QStringLiteral("确认要对当前的数据表进行统计吗?"), Msg::Yes);
        w->item(QStringLiteral("SBTJ"))->trigger();
        // One opened document in all also shows that the earlier attempt without a template opened
        // nothing.
        QVERIFY2(m_env->openedDocuments().size() == 1, qPrintable(m_env->msgs().texts().join('|')));
        const QString sheet = QString::fromUtf8(TemplateFixtures::part(
            m_env->openedDocuments().first(), QStringLiteral("xl/worksheets/sheet1.xml")));
        // Six crosstab columns: two inserted before column C, so the heading's C1 is now E1.
        QVERIFY(sheet.contains(QLatin1String("r=\"E1\"")));
        QVERIFY(!sheet.contains(QLatin1String("r=\"C1\"")));
        // Brands in row 2, dates in row 3, 合计 in the last column (E), counts from row 5.
        const auto cell = [&sheet](const char *ref, const QString &text) {
            // Matches an inline string cell by its reference and its whole text; the closing <
            // keeps a longer text from passing. Both arguments go into the pattern unescaped, so
            // they must not contain characters special to regular expressions.
            return sheet.contains(QRegularExpression(QStringLiteral("<c [^>]*r=\"%1\"[^>]*><is><t[^>]*>%2<")
                                                         .arg(QLatin1String(ref), text)));
        };
        // Attributes come in any order.
        QVERIFY(cell("B2", QStringLiteral("甲牌")));
        // Column B is the first crosstab column, 2026-01-05:甲牌, split here into its brand in row 2
        // and its date in row 3.
        QVERIFY(cell("B3", QStringLiteral("2026-01-05")));
        QVERIFY(cell("E3", QStringLiteral("合计")));
        QVERIFY(cell("A5", QStringLiteral("办公室")));
        // Row 6 is the second department, 财务部, and E holds its total of 3. It is matched as a
        // plain value and not as an inline string, so the total must be stored as a number.
        QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c [^>]*r=\"E6\"[^>]*><v>3</v>"))));
        closeWindow(w);
    }

    // The three small windows, each from its button of the grid window.
    void smallWindowsFromTheirButtons()
    {
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        CreateSystemTables();
        const SqlDialect &d = Db::dialect();
        QVERIFY(exec(QStringLiteral("create table 党费登记 (id ") + d.identityColumn()
                     + QStringLiteral(", 姓名 ") + d.textType(20) + u')'));
        QVERIFY(exec(QStringLiteral("create table 邮编大全 (省份 ") + d.textType(20)
                     + QStringLiteral(", 城市 ") + d.textType(20) + QStringLiteral(", 邮编 ")
                     + d.textType(10) + QStringLiteral(", 区号 ") + d.textType(10) + u')'));
        QVERIFY(exec(QStringLiteral("create table 手机归属地 (start integer, \"end\" integer, city ")
                     + d.textType(20) + QStringLiteral(", city1 ") + d.textType(20)
                     + QStringLiteral(", url ") + d.textType(20) + u')'));
        QVERIFY(exec(QStringLiteral("insert into 手机归属地 values (1380000, 1380099, '北京', "
                                    "'北京', '移动')")));
        QVERIFY(exec(QStringLiteral("insert into 邮编大全 values ('北京', '北京', '100000', '010')")));
        QVERIFY(UserFixture::addApp(QStringLiteral("党费登记"), false) > 0);
        QVERIFY(UserFixture::addApp(QStringLiteral("邮政编码"), false) > 0);
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;

        TfrmDBGrid *w = openWindow(QStringLiteral("党费登记"), QStringLiteral("党费登记"));
        QVERIFY(w);
        QVERIFY(w->item(QStringLiteral("btndfcalc"))->isVisible());
        {
            ModalScript script;
            script.on<TfrmCacl>("calculate", [](TfrmCacl *c) {
                c->setIncomeText(QStringLiteral("3001"));
                QVERIFY(clickButton(c, QStringLiteral("计算")));
                QCOMPARE(c->feeText(), QStringLiteral("30.01"));
                c->grab().save(screenshotPath(QStringLiteral("fee_calculator.png")));
                // The dialog has to be closed from within the script, since trigger() does not
                // return while it is open.
                c->reject();
            });
            w->item(QStringLiteral("btndfcalc"))->trigger();
            QTRY_VERIFY(script.finished());
            QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        }
        closeWindow(w);

        // Here the table and the application differ in name: the window shows 邮编大全 but runs as
        // 邮政编码, the name registered with addApp above.
        w = openWindow(QStringLiteral("邮编大全"), QStringLiteral("邮政编码"));
        QVERIFY(w);
        {
            ModalScript script;
            script.on<TfrmMod>("look up", [](TfrmMod *m) {
                m->setNumberText(QStringLiteral("1380013"));
                QCOMPARE(m->list()->topLevelItemCount(), 1);
                m->grab().save(screenshotPath(QStringLiteral("phone_location.png")));
                m->reject();
            });
            w->item(QStringLiteral("btnMobile"))->trigger();
            QTRY_VERIFY(script.finished());
            QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        }
        closeWindow(w);

        // The class picker is built directly here to check its choice and take its picture;
        // studentViews() opens it through the class change command.
        TfrmPromotion picker({QStringLiteral("二班"), QStringLiteral("三班")});
        picker.choose(QStringLiteral("三班"));
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        // The chosen class can be read without confirming the dialog, because choose() already
        // sets it.
        QCOMPARE(picker.chosenClass(), QStringLiteral("三班"));
        QVERIFY(picker.grab().save(screenshotPath(QStringLiteral("class_change.png"))));
    }

private:
    // Created in init() and released in cleanup(), so no test or data row shares an environment
    // with another.
    std::unique_ptr<TestEnv> m_env;
};

// QTEST_MAIN supplies the QApplication that the widgets need. The .moc include below is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestEditions)
#include "tst_editions.moc"
