/*
 * Exercises the windows that keep warehouses, suppliers, employees and customers, and the entry of
 * opening stock, against SQLite and PostgreSQL. A list window opens its editor through a runner,
 * which the tests replace with a lambda that builds the editor on the list's data source, types,
 * saves or leaves. The list has already put its record into edit or insert state when the runner
 * starts, and it refreshes itself and the current-warehouse or current-supplier globals
 * afterwards. Messages are announced with expect() before the action that raises them, and
 * pending() must be empty at the end. Refusals are proved by comparing table snapshots taken
 * before and after.
 */
#include "shop/ShopMasters.h"

#include "core/AppServices.h"
#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopWindows.h"
#include "shop/ck.h"
#include "shop/ckdetail.h"
#include "shop/ghsxx.h"
#include "shop/ghsxxdetail.h"
#include "shop/kcspinitdetail.h"
#include "shop/khxx.h"
#include "shop/khxxdetail.h"
#include "shop/ygxx.h"
#include "shop/ygxxdetail.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

namespace {

// Shared by the tests that run once on each database; the value goes to TIQ_OPEN_SHOP, which opens
// the shop on that kind.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Null or no row reads as 0, which lets the same helper serve for counts, ids and flags.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// QLineEdit::setText does not emit textEdited, the signal for an edit made by the user, so it is
// sent by hand. Setting the text alone would look to the editor like a value loaded by the
// program.
void type(QLineEdit *box, const QString &value)
{
    box->setText(value);
    Q_EMIT box->textEdited(value);
}

// The ids of the rows whose flag is set.
QList<int> flagged(const QString &table, const QString &flag)
{
    QList<int> ids;
    QSqlQuery q(Db::sharedDb());
    // Table and column names cannot be bound as parameters, so they are put into the text; callers
    // pass fixed names.
    q.exec(QStringLiteral("select id, %1 from %2 order by id").arg(flag, table));
    while (q.next()) {
        const QVariant v = q.value(1);
        // Databases answer a flag differently, as the number 1 or as a boolean, which turns into
        // the text "true". Anything else, null included, counts as not set.
        if (v.toString() == QLatin1String("1") || v.toString() == QLatin1String("true"))
            ids << q.value(0).toInt();
    }
    return ids;
}

// Every row the master windows may touch, as text, to show that a refused action wrote
// nothing.
QString snapshot()
{
    // The order of the queries matters: supplierWithBusiness cuts out the third part, the payment
    // rows, by its position. A query put in front of it would make that test compare another
    // table.
    return TestDb::snapshot({QStringLiteral("select * from ckxx order by id"),
                             QStringLiteral("select * from ghsxx order by id"),
                             QStringLiteral("select * from ghsfk order by id"),
                             QStringLiteral("select * from ygxx order by id"),
                             QStringLiteral("select spid, ck, sl, cbj from kc order by spid, ck"),
                             QStringLiteral("select id, kc from spxx order by id"),
                             QStringLiteral("select djh, spid, ck, sl, zje from tempxsph"
                                            " order by djh, spid, ck")});
}

} // namespace

// The tests share no data: each opens its own environment. Most refusals are tried through the
// editor's save, and the cases with two users go straight to the save functions with a second
// connection.
class TestShopMasters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void warehouseDefault_data();
    void warehouseDefault();
    void warehouseListAndDelete_data() { addKinds(); }
    void warehouseListAndDelete();
    void onlyWarehouseStays_data() { addKinds(); }
    void onlyWarehouseStays();
    void newSupplierOpeningPayable_data();
    void newSupplierOpeningPayable();
    void newSupplierBecomesOnlyDefault();
    void supplierWithBusiness_data();
    void supplierWithBusiness();
    void supplierSaveFailureChangesNothing_data() { addKinds(); }
    void supplierSaveFailureChangesNothing();
    void supplierDeletedWithItsOpeningRow();
    void openingRowsFromTwoEditors_data() { addKinds(); }
    void openingRowsFromTwoEditors();
    void supplierEditorWaitsForNumberLock();
    void employees_data();
    void employees();
    void namelessRecordsRefused_data();
    void namelessRecordsRefused();
    void namesInUseRefused_data() { addKinds(); }
    void namesInUseRefused();
    void oneNameFromTwoEditors_data() { addKinds(); }
    void oneNameFromTwoEditors();
    void openingStock_data() { addKinds(); }
    void openingStock();
    void openingStockRefusals_data();
    void openingStockRefusals();
    void keys();
    void editorsTabDownTheirForm();
    void installedWindows();
    void listsFitAtDefaultSize_data();
    void listsFitAtDefaultSize();
    void screenshots();
};

// Warehouse 1 is the default at the start. Answering No gives up the whole save, so the name stays
// 分店仓库 as well; unticking the default asks nothing and leaves no default at all.
void TestShopMasters::warehouseDefault_data()
{
    QTest::addColumn<int>("edited");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("answer");    // 0: no question expected
    QTest::addColumn<QList<int>>("defaults");
    QTest::addColumn<QString>("name");   // saved name of the edited warehouse
    const QList<int> none;
    QTest::newRow("B made default, yes") << 2 << true << int(Msg::Yes) << QList<int>{2}
                                         << "新仓库名";
    QTest::newRow("B made default, no") << 2 << true << int(Msg::No) << QList<int>{1}
                                        << "分店仓库";
    QTest::newRow("B without the box") << 2 << false << 0 << QList<int>{1} << "新仓库名";
    QTest::newRow("default kept") << 1 << true << 0 << QList<int>{1} << "新仓库名";
    QTest::newRow("default unchecked") << 1 << false << 0 << none << "新仓库名";
}

// One edit for each row of the table, checking the editor, the stored flags, the stored name and
// the current-warehouse globals.
void TestShopMasters::warehouseDefault()
{
    QFETCH(int, edited);
    QFETCH(bool, checked);
    QFETCH(int, answer);
    QFETCH(QList<int>, defaults);
    QFETCH(QString, name);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    const QString before = snapshot();
    const QString oldName = TestDb::scalar("select ckmc from ckxx where id=?", {edited}).toString();

    Tfrmck list;
    // Building the list is enough to make the default warehouse the current one.
    QCOMPARE(CurWarehouseId, TestShop::MainWarehouse);
    // The editor works on the row the list stands on, so the row is chosen before the edit starts.
    QVERIFY(list.query()->Locate("id", edited));
    bool saved = false;
    // The runner is called from within btnModiClick, when the record is already being edited; the
    // editor built here shares that record through the data source.
    list.setEditorRunner([&] {
        Tfrmckdetail editor(list.dataSource());
        QCOMPARE(editor.defaultBox()->isChecked(), edited == 1);
        QCOMPARE(editor.box("ckmc")->text(), oldName);
        type(editor.box("ckmc"), QStringLiteral("新仓库名"));
        editor.defaultBox()->setChecked(checked);
        if (answer)
            env.msgs().expect(QStringLiteral("默认仓库要改变吗?"), Msg::Button(answer));
        saved = editor.btnSaveClick();
        // A refused save must not accept the dialog. Rejected is also the value a fresh dialog
        // has, so this shows that the code was not set to Accepted.
        QCOMPARE(editor.result(), saved ? int(QDialog::Accepted) : int(QDialog::Rejected));
    });
    list.btnModiClick();
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(flagged("ckxx", "mrck"), defaults);
    QCOMPARE(TestDb::scalar("select ckmc from ckxx where id=?", {edited}).toString(), name);
    if (answer == int(Msg::No))
        QCOMPARE(snapshot(), before);
    // The list stays on the edited row and leaves the default as the current warehouse.
    QCOMPARE(list.query()->fieldByName("id")->asInteger(), edited);
    // Without a default the current warehouse becomes 0 with an empty name; otherwise both follow
    // the flag, not the row just edited.
    QCOMPARE(CurWarehouseId, defaults.isEmpty() ? 0 : defaults.first());
    QCOMPARE(CurWarehouseName, defaults.isEmpty() ? QString()
                                                  : TestDb::scalar("select ckmc from ckxx where"
                                                                   " id=?",
                                                                   {defaults.first()})
                                                        .toString());
}

// Follows one list through showing, adding, leaving, refusing a blank name and deleting; later
// steps build on the three warehouses the first add leaves.
void TestShopMasters::warehouseListAndDelete()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Tfrmck list;
    QCOMPARE(list.windowTitle(), QStringLiteral("仓库管理"));
    QCOMPARE(list.grid()->columnCount(), 6);
    QCOMPARE(list.grid()->column(0).title, QStringLiteral("仓库名称"));
    QVERIFY(list.grid()->striped());
    // The default flag shows as a mark, the other columns as their text.
    const int flag = list.grid()->findColumn("mrck");
    // The paint hook answers true when it has drawn the cell itself and false when the grid should
    // draw the text. An off-screen image is enough to call it.
    QImage canvas(40, 20, QImage::Format_RGB32);
    QPainter painter(&canvas);
    QVERIFY(list.grid()->drawCellHook()(&painter, canvas.rect(), 0, flag));
    QVERIFY(!list.grid()->drawCellHook()(&painter, canvas.rect(), 0, 0));
    QCOMPARE(list.query()->recordCount(), 2);

    // A new warehouse, made the default while the main one is: the question comes.
    list.setEditorRunner([&] {
        Tfrmckdetail editor(list.dataSource());
        QVERIFY(!editor.defaultBox()->isChecked());
        type(editor.box("ckmc"), QStringLiteral("三号仓库"));
        type(editor.box("fzr"), QStringLiteral("王五"));
        editor.defaultBox()->setChecked(true);
        env.msgs().expect(QStringLiteral("默认仓库要改变吗?"), Msg::Yes);
        // The flag moves from the old default to the new warehouse in this one save.
        QVERIFY(editor.btnSaveClick());
    });
    list.btnAddClick();
    QCOMPARE(list.query()->recordCount(), 3);
    QCOMPARE(list.query()->fieldByName("ckmc")->asString(), QStringLiteral("三号仓库"));
    // The id is given when the record is stored, so it is read from the row the list stands on
    // after the add.
    const int third = int(list.query()->fieldByName("id")->asInteger());
    QCOMPARE(flagged("ckxx", "mrck"), QList<int>{third});
    QCOMPARE(CurWarehouseId, third);
    QCOMPARE(CurWarehouseName, QStringLiteral("三号仓库"));

    // Leaving the editor adds nothing.
    list.setEditorRunner([&] {
        Tfrmckdetail editor(list.dataSource());
        type(editor.box("ckmc"), QStringLiteral("不要的"));
        // Leaving cancels the insert the list had started, so the typed name reaches no table.
        editor.btnExitClick();
    });
    list.btnAddClick();
    QCOMPARE(count("select count(*) from ckxx"), 3);

    // A warehouse without a name, or of spaces only, is refused; the editor stays open with
    // what was typed.
    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        // The runner is set anew for each blank text because it builds a fresh editor, and the
        // second round must not inherit anything from the first.
        list.setEditorRunner([&] {
            Tfrmckdetail editor(list.dataSource());
            type(editor.box("ckmc"), blank);
            type(editor.box("fzr"), QStringLiteral("赵六"));
            env.msgs().expect(QStringLiteral("请输入仓库名称!"));
            QVERIFY(!editor.btnSaveClick());
            // A result of 0 means the dialog was neither accepted nor closed with a code of
            // success, so the user can still correct the name.
            QCOMPARE(editor.result(), 0);
            QCOMPARE(editor.box("fzr")->text(), QStringLiteral("赵六"));
            editor.btnExitClick();
        });
        list.btnAddClick();
        QVERIFY(env.msgs().pending().isEmpty());
        QCOMPARE(count("select count(*) from ckxx"), 3);
    }

    // A warehouse whose stock rows all hold 0 is still in use.
    QVERIFY(TestDb::exec("update kc set sl=0"));
    // Setting the quantities to 0 leaves the stock rows in place; it is the rows and not the
    // quantity that keep the warehouse.
    QVERIFY(list.query()->Locate("id", TestShop::MainWarehouse));
    // The question comes first and the check after it, so both messages are expected in this
    // order.
    env.msgs().expect(QStringLiteral("是否确实要删除该仓库信息?"), Msg::Yes);
    env.msgs().expect(QStringLiteral("仓库已经有商品，不可以删除!"));
    list.btnDelClick();
    QCOMPARE(count("select count(*) from ckxx where id=?", {TestShop::MainWarehouse}), 1);

    // The warehouse without stock rows is tried twice: No leaves three warehouses, Yes takes it
    // away and leaves two.
    QVERIFY(list.query()->Locate("id", TestShop::SecondWarehouse));
    env.msgs().expect(QStringLiteral("是否确实要删除该仓库信息?"), Msg::No);
    list.btnDelClick();
    QCOMPARE(count("select count(*) from ckxx"), 3);
    env.msgs().expect(QStringLiteral("是否确实要删除该仓库信息?"), Msg::Yes);
    list.btnDelClick();
    QCOMPARE(count("select count(*) from ckxx where id=?", {TestShop::SecondWarehouse}), 0);
    QCOMPARE(list.query()->recordCount(), 2);
    // The caption is checked on all messages recorded in this test, the refusals as well as the
    // questions.
    for (const Msg::Record &m : env.msgs().messages())
        QCOMPARE(m.caption, QStringLiteral("系统提示"));
    QVERIFY(env.msgs().pending().isEmpty());
}

// Deletes down to one warehouse and shows that the last one stays, even with no stock in it.
void TestShopMasters::onlyWarehouseStays()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // Neither warehouse holds stock, so only the count of warehouses can keep one.
    QVERIFY(TestDb::exec("delete from kc"));
    Tfrmck list;
    QVERIFY(list.query()->Locate("id", TestShop::SecondWarehouse));
    env.msgs().expect(QStringLiteral("是否确实要删除该仓库信息?"), Msg::Yes);
    list.btnDelClick();
    QCOMPARE(count("select count(*) from ckxx"), 1);

    // Taken after the first delete, so it describes the shop with a single warehouse.
    const QString before = snapshot();
    QVERIFY(list.query()->Locate("id", TestShop::MainWarehouse));
    env.msgs().expect(QStringLiteral("是否确实要删除该仓库信息?"), Msg::Yes);
    env.msgs().expect(QStringLiteral("这是唯一的仓库，至少要保留一个仓库，不可以删除!"));
    list.btnDelClick();
    QCOMPARE(snapshot(), before);
    QCOMPARE(list.query()->recordCount(), 1);
    QVERIFY(env.msgs().pending().isEmpty());
    // The refusal is the delete's own, whoever asks.
    QCOMPARE(DeleteWarehouse(TestShop::MainWarehouse).outcome, MasterDelete::Refused);
    QCOMPARE(count("select count(*) from ckxx"), 1);
}

void TestShopMasters::newSupplierOpeningPayable_data()
{
    addKinds();
}

// Follows the sign of an opening debt. The user types 500 as owed to the supplier, the tables hold
// -500, and the list turns it round again for display.
void TestShopMasters::newSupplierOpeningPayable()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    CurUserName = QStringLiteral("admin");
    Tfrmghsxx list;
    QCOMPARE(list.findChild<QStatusBar *>("StatusBar1")->currentMessage(),
             QStringLiteral("我方应付金额：正数表示我方欠款金额，负数表示我方预付金额！"));
    QCOMPARE(list.grid()->footerText(0, 0), QStringLiteral("合计："));

    // Adds a supplier through the list and editor and answers its id, found by name; each call
    // therefore needs a name of its own.
    auto add = [&](const QString &name, const char *opening) {
        list.setEditorRunner([&] {
            Tfrmghsxxdetail editor(list.dataSource());
            QVERIFY(editor.openingShown());
            QCOMPARE(editor.openingAmount()->text(), QStringLiteral("￥0.00"));
            type(editor.box("ghsmc"), name);
            editor.openingAmount()->setValue(Currency::fromString(QString::fromUtf8(opening)));
            QVERIFY(editor.btnSaveClick());
        });
        // The runner refers to the arguments of this call, which is sound because the click runs
        // it before the call returns.
        list.btnAddClick();
        return TestDb::scalar("select id from ghsxx where ghsmc=?", {name}).toInt();
    };
    const int owed = add(QStringLiteral("新礼品厂"), "500.00");
    QCOMPARE(money("select lwje from ghsxx where id=?", {owed}), Currency(-500));
    // The short code was not typed: it is made from the name, one initial for each character, xin
    // li pin chang giving XLPC.
    QCOMPARE(TestDb::scalar("select jm from ghsxx where id=?", {owed}).toString(),
             QStringLiteral("XLPC"));
    // The opening debt is also a payment row of its own kind, carrying the same negative amount as
    // the balance.
    QCOMPARE(count("select count(*) from ghsfk where ghs=?", {owed}), 1);
    QCOMPARE(TestDb::scalar("select fkfs from ghsfk where ghs=?", {owed}).toString(),
             QStringLiteral("期初应付"));
    QCOMPARE(money("select fkje from ghsfk where ghs=?", {owed}), Currency(-500));
    // No employee bears the user's name: the row names no handler, and no employee is made
    // up for it (one would show in every handler list).
    QVERIFY(TestDb::scalar("select jbr from ghsfk where ghs=?", {owed}).isNull());
    // The two employees are those of the small shop, so an extra one made by the save would raise
    // the count.
    QCOMPARE(count("select count(*) from ygxx"), 2);
    // The list shows what the shop owes, summed in its footer.
    QCOMPARE(list.query()->fieldByName("lwje1")->asCurrency(), Currency(500));
    const int column = list.grid()->findColumn("lwje1");
    QCOMPARE(list.grid()->footerText(column, 0), QStringLiteral("￥500.00"));
    // recNo counts from 1 and grid rows from 0, hence the subtraction.
    QCOMPARE(list.grid()->cellText(list.query()->recNo() - 1, column),
             QStringLiteral("￥500.00"));
    // After an add the default supplier is the current one.
    QCOMPARE(CurSupplierId, TestShop::Supplier);

    // An opening amount of 0 means there is nothing to book: the balance is 0 and no payment row
    // is written.
    const int clear = add(QStringLiteral("零欠款厂"), "0");
    QCOMPARE(money("select lwje from ghsxx where id=?", {clear}), Currency());
    QCOMPARE(count("select count(*) from ghsfk where ghs=?", {clear}), 0);

    // Changing the opening payable of a supplier without business replaces it; 0 removes it.
    QVERIFY(list.query()->Locate("id", owed));
    // The editor is opened again on the stored supplier and must show 500 with the sign the user
    // typed, not the stored -500.
    list.setEditorRunner([&] {
        Tfrmghsxxdetail editor(list.dataSource());
        QCOMPARE(editor.openingAmount()->text(), QStringLiteral("￥500.00"));
        editor.openingAmount()->setValue(Currency(0));
        QVERIFY(editor.btnSaveClick());
    });
    list.btnModiClick();
    QCOMPARE(money("select lwje from ghsxx where id=?", {owed}), Currency());
    QCOMPARE(count("select count(*) from ghsfk where ghs=?", {owed}), 0);
}

// Compares adding with editing: a new supplier takes over the default without a question, while an
// existing one asks first.
void TestShopMasters::newSupplierBecomesOnlyDefault()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Tfrmghsxx list;
    list.setEditorRunner([&] {
        Tfrmghsxxdetail editor(list.dataSource());
        type(editor.box("ghsmc"), QStringLiteral("新默认厂"));
        editor.defaultBox()->setChecked(true);
        QVERIFY(editor.btnSaveClick());   // no question: the list passed 0 as the default
    });
    list.btnAddClick();
    const int id = TestDb::scalar("select id from ghsxx where ghsmc='新默认厂'").toInt();
    // The list holds just the new id, so the flag of the former default has been cleared by the
    // same save.
    QCOMPARE(flagged("ghsxx", "mrghs"), QList<int>{id});
    QCOMPARE(CurSupplierId, id);

    // Editing another supplier into the default asks; No writes nothing.
    const QString before = snapshot();
    QVERIFY(list.query()->Locate("id", TestShop::SecondSupplier));
    list.setEditorRunner([&] {
        Tfrmghsxxdetail editor(list.dataSource());
        QVERIFY(!editor.defaultBox()->isChecked());
        // A second field is changed as well, so the snapshot can show that No drops the whole edit
        // and not just the flag.
        type(editor.box("lxr"), QStringLiteral("改了"));
        editor.defaultBox()->setChecked(true);
        env.msgs().expect(QStringLiteral("要改变默认供货商吗?"), Msg::No);
        QVERIFY(!editor.btnSaveClick());
    });
    list.btnModiClick();
    QCOMPARE(snapshot(), before);
    QVERIFY(env.msgs().pending().isEmpty());
}

// Each row gives the second supplier one kind of business: a purchase, a purchase return or a
// payment. One of them has to be enough to lock the opening amount and the delete.
void TestShopMasters::supplierWithBusiness_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("business");
    const QString purchase = QStringLiteral(
        "insert into jhd (id, ghs, ck, jhrq, yfje, sfje, yhje) values"
        " ('CJ070105010001', 2, 1, '2007-01-05', 10, 10, 0)");
    const QString ret = QStringLiteral(
        "insert into thd (id, ghs, ck, thrq, yfje, sfje) values"
        " ('CT070105010001', 2, 1, '2007-01-05', 10, 10)");
    const QString payment = QStringLiteral(
        "insert into ghsfk (id, ghs, fkrq, fkfs, fkje) values"
        " ('GF070105010001', 2, '2007-01-05', '现金', 100)");
    for (const char *k : {"sqlite", "postgres"}) {
        QTest::addRow("%s purchase", k) << QString::fromUtf8(k) << purchase;
        QTest::addRow("%s purchase return", k) << QString::fromUtf8(k) << ret;
        QTest::addRow("%s payment", k) << QString::fromUtf8(k) << payment;
    }
}

// Once there has been business the opening amount is no longer offered, other details can still be
// changed, and the supplier cannot be deleted.
void TestShopMasters::supplierWithBusiness()
{
    QFETCH(QString, kind);
    QFETCH(QString, business);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(TestDb::exec(business));
    // The balance of -80 is set directly and matches no opening row, so a save that worked it out
    // again would change it and be noticed.
    QVERIFY(TestDb::exec("update ghsxx set lwje=-80 where id=2"));
    // Cuts the third part out of the snapshot, the payment rows; the other parts may change when
    // the phone number is saved.
    const QString payments = snapshot().section(QStringLiteral("--\n"), 2, 2);

    Tfrmghsxx list;
    QVERIFY(list.query()->Locate("id", TestShop::SecondSupplier));
    list.setEditorRunner([&] {
        Tfrmghsxxdetail editor(list.dataSource());
        QVERIFY(!editor.openingShown());
        // isHidden tells whether the control was hidden on purpose. isVisible would be false here
        // in any case, because the editor itself is never shown.
        QVERIFY(editor.openingAmount()->isHidden());
        QVERIFY(editor.findChild<QLabel *>("Label6")->isHidden());
        QVERIFY(editor.findChild<QLabel *>("Label7")->isHidden());
        type(editor.box("lxdh"), QStringLiteral("0571-1234567"));
        QVERIFY(editor.btnSaveClick());
    });
    list.btnModiClick();
    QCOMPARE(TestDb::scalar("select lxdh from ghsxx where id=2").toString(),
             QStringLiteral("0571-1234567"));
    QCOMPARE(money("select lwje from ghsxx where id=2"), Currency(-80));
    // The save of a phone number must neither add, replace nor remove a payment row.
    QCOMPARE(snapshot().section(QStringLiteral("--\n"), 2, 2), payments);

    env.msgs().expect(QStringLiteral("是否确实要删除该供货商信息?"), Msg::Yes);
    env.msgs().expect(QStringLiteral("该供货商发生过业务，不能删除!"));
    list.btnDelClick();
    QCOMPARE(count("select count(*) from ghsxx where id=2"), 1);
    QVERIFY(env.msgs().pending().isEmpty());
}

// The save writes the supplier and the opening payment row together; here the second write fails,
// so the first must be undone too.
void TestShopMasters::supplierSaveFailureChangesNothing()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // The failure sits on the payment table. It is reached because both editors below set an
    // opening amount other than 0.
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("ghsfk")));
    const QString before = snapshot();
    Tfrmghsxx list;
    // An existing supplier: the edit stays open with what was typed.
    QVERIFY(list.query()->Locate("id", TestShop::SecondSupplier));
    list.setEditorRunner([&] {
        Tfrmghsxxdetail editor(list.dataSource());
        type(editor.box("lxr"), QStringLiteral("新联系人"));
        editor.openingAmount()->setValue(Currency(300));
        env.msgs().expect(QStringLiteral("注入的故障"));
        QVERIFY(!editor.btnSaveClick());
        QCOMPARE(editor.result(), 0);
        // After the failure the record is still in edit state with the typed text, so nothing has
        // to be entered again.
        QVERIFY(editor.record()->isEditing());
        QCOMPARE(editor.record()->fieldByName("lxr")->asString(), QStringLiteral("新联系人"));
        editor.btnExitClick();
    });
    list.btnModiClick();
    QCOMPARE(snapshot(), before);

    // A new one: nothing of it is left.
    list.setEditorRunner([&] {
        Tfrmghsxxdetail editor(list.dataSource());
        type(editor.box("ghsmc"), QStringLiteral("失败厂"));
        editor.openingAmount()->setValue(Currency(500));
        env.msgs().expect(QStringLiteral("注入的故障"));
        QVERIFY(!editor.btnSaveClick());
        // A record that could not be stored must remain an insert. Treated as an existing row, a
        // second try would update something that is not there.
        QVERIFY(editor.record()->state() == DataSetState::Insert);
        QCOMPARE(editor.record()->fieldByName("ghsmc")->asString(), QStringLiteral("失败厂"));
        editor.btnExitClick();
    });
    list.btnAddClick();
    QCOMPARE(snapshot(), before);
    // The failed supplier must not linger in the list after the editor is left.
    QCOMPARE(list.query()->recordCount(), 2);
    QVERIFY(env.msgs().pending().isEmpty());
}

// The opening row does not count as business, so it does not block the delete; it goes together
// with its supplier.
void TestShopMasters::supplierDeletedWithItsOpeningRow()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    // This function takes the amount with its stored sign, negative for a debt, unlike the editor,
    // where a debt is typed as positive.
    SetSupplierOpeningPayable(TestShop::SecondSupplier, Currency(-200));
    Tfrmghsxx list;
    QVERIFY(list.query()->Locate("id", TestShop::SecondSupplier));
    env.msgs().expect(QStringLiteral("是否确实要删除该供货商信息?"), Msg::Yes);
    list.btnDelClick();
    QCOMPARE(count("select count(*) from ghsxx where id=2"), 0);
    QCOMPARE(count("select count(*) from ghsfk where ghs=2"), 0);
}

// Two copies of the program each add a supplier with an opening payable: the second saves
// while the first still edits (and holds no transaction), the first saves after. Each opening
// row gets a number of its own. A user who is no employee handles neither and no employee is
// made for him; a user named like an employee is that employee.
void TestShopMasters::openingRowsFromTwoEditors()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    CurUserName = QStringLiteral("店主");
    // A second connection to the same database plays the other copy of the program.
    Db::Connection &other = Db::second();
    QString error;
    QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
    // The condition 1=0 matches no row but still brings the columns, which gives an empty set to
    // append a record to.
    const auto newSupplier = [](DataSet &record, const QString &name) {
        record.setSql(QStringLiteral("select * from ghsxx where 1=0"));
        record.open();
        QVERIFY(record.append());
        record.fieldByName(QStringLiteral("ghsmc"))->setAsString(name);
    };
    DataSet mine(Db::shared());
    DataSet theirs(other);
    newSupplier(mine, QStringLiteral("甲礼品厂"));
    newSupplier(theirs, QStringLiteral("乙礼品厂"));
    // The second copy saves first, on its own connection, while the record of the first is already
    // filled in.
    QCOMPARE(SaveSupplierRecord(theirs, false, true, Currency(300), other), QString());
    // An open editor holds no transaction, so it cannot block another copy for as long as someone
    // is typing.
    QVERIFY(!Db::shared().inTransaction());
    QCOMPARE(SaveSupplierRecord(mine, false, true, Currency(200)), QString());
    other.close();

    // The left join keeps rows that have no handler; an inner join would drop just the rows this
    // test is about. Sorting by amount puts -300 before -200.
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec(QStringLiteral("select f.id, y.ygmc, f.fkje, f.czy from ghsfk f"
                                  " join ghsxx s on s.id=f.ghs left join ygxx y on y.id=f.jbr"
                                  " where f.fkfs='期初应付' order by f.fkje")));
    QStringList rows;
    QSet<QString> numbers;
    while (q.next()) {
        // The numbers go into a set, so two rows with the same number would leave it with one
        // entry.
        numbers << q.value(0).toString();
        rows << QStringList{q.value(1).toString(), Currency::fromVariant(q.value(2)).toString(),
                            q.value(3).toString()}
                    .join(QLatin1Char('|'));
    }
    // The empty text before the first bar is the missing handler; the user's name is kept in the
    // last column all the same.
    QCOMPARE(rows, (QStringList{"|-300|店主", "|-200|店主"}));
    QCOMPARE(numbers.size(), 2);
    QCOMPARE(count("select count(*) from ghsfk where jbr is not null"), 0);
    QCOMPARE(count("select count(*) from ygxx"), 2);

    // A user who is one of the employees handles as that employee.
    CurUserName = QStringLiteral("李四");
    // The same save under a user named like the second employee now finds a handler.
    DataSet third(Db::shared());
    newSupplier(third, QStringLiteral("丙礼品厂"));
    QCOMPARE(SaveSupplierRecord(third, false, true, Currency(50)), QString());
    QCOMPARE(count("select f.jbr from ghsfk f join ghsxx s on s.id=f.ghs where s.ghsmc='丙礼品厂'"),
             TestShop::SecondEmployee);
}

// Another copy stopped inside a save holds the number lock that the opening row's number
// needs: the supplier editor waits the lock timeout, says why in its own words (no till is
// involved) and writes nothing; the edit stays open and saves once the lock is free.
void TestShopMasters::supplierEditorWaitsForNumberLock()
{
    // Runs on PostgreSQL alone, as it needs one connection to wait for a lock that another one
    // holds.
    TestEnv env;
    TIQ_OPEN_SHOP(env, "postgres");
    CurUserName = QStringLiteral("admin");
    Db::Target target = Db::shared().target();
    // The short timeout keeps the test quick. The shared connection has to be opened again, since
    // the setting is part of its target.
    target.lockTimeoutMs = 300;
    QString error;
    QVERIFY2(Db::shared().open(target, &error), qPrintable(error));
    Db::Connection &frozen = Db::second();
    QVERIFY2(frozen.open(target, &error), qPrintable(error));
    // The lock lasts as long as this transaction, so the transaction stays open until the rollback
    // further down.
    QVERIFY(frozen.beginTransaction(&error));
    LockBillNumbers(frozen);

    const QString before = snapshot();
    Tfrmghsxx list;
    list.setEditorRunner([&] {
        Tfrmghsxxdetail editor(list.dataSource());
        type(editor.box("ghsmc"), QStringLiteral("等待厂"));
        // An amount other than 0 is needed here: without an opening row no number is drawn and the
        // save would not meet the lock.
        editor.openingAmount()->setValue(Currency(120));
        env.msgs().expect(QStringLiteral("另一台电脑正在保存单据，供货商信息没有保存，请稍后再试"));
        QVERIFY(!editor.btnSaveClick());
        QVERIFY(editor.record()->state() == DataSetState::Insert);
        // Read while the other connection still holds the lock, so nothing has been written even
        // for a moment that others could see.
        QCOMPARE(snapshot(), before);

        // Ending the transaction frees the lock, and the same editor then saves without anything
        // being typed again.
        QVERIFY(frozen.rollbackTransaction(&error));
        QVERIFY(editor.btnSaveClick());
    });
    list.btnAddClick();
    frozen.close();
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(money("select fkje from ghsfk f join ghsxx s on s.id=f.ghs where s.ghsmc='等待厂'"),
             Currency(-120));
}

// The second employee appears as handler once on a customer receipt and once on a loss bill;
// either must be enough to keep him.
void TestShopMasters::employees_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("business");
    for (const char *k : {"sqlite", "postgres"}) {
        QTest::addRow("%s customer receipt", k)
            << QString::fromUtf8(k)
            << QStringLiteral("insert into khfk (id, kh, fkrq, fkfs, jbr, fkje) values"
                              " ('KF070105010001', 2, '2007-01-05', '现金', 2, 50)");
        QTest::addRow("%s loss bill", k)
            << QString::fromUtf8(k)
            << QStringLiteral("insert into bsd (id, jbr, ck, bsrq) values"
                              " ('BS070105010001', 2, 1, '2007-01-05')");
    }
}

// Adds and deletes employees through the list, next to one employee who has taken part in business
// and the blank one that the program keeps for itself.
void TestShopMasters::employees()
{
    QFETCH(QString, kind);
    QFETCH(QString, business);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // Asked for before the list opens, so the blank employee is in the table and its absence from
    // the list means it was left out on purpose.
    const int blank = GetBlankEmployeeId();
    QVERIFY(TestDb::exec(business));

    TfrmYgxx list;
    QCOMPARE(list.windowTitle(), QStringLiteral("员工信息"));
    // Two are shown although the table now holds the blank employee as well.
    QCOMPARE(list.query()->recordCount(), 2);
    QVERIFY(!list.query()->Locate("id", blank));

    list.setEditorRunner([&] {
        Tfrmygxxdetail editor(list.dataSource());
        QCOMPARE(editor.findChild<QPushButton *>("btnSave")->text(), QStringLiteral("保存"));
        type(editor.box("ygmc"), QStringLiteral("王小二"));
        type(editor.box("zw"), QStringLiteral("仓管"));
        QVERIFY(editor.btnSaveClick());
    });
    list.btnAddClick();
    QCOMPARE(list.query()->recordCount(), 3);
    QCOMPARE(list.query()->fieldByName("ygmc")->asString(), QStringLiteral("王小二"));
    // The id of the new employee is kept because the list is moved to another row before he is
    // deleted.
    const int added = int(list.query()->fieldByName("id")->asInteger());

    QVERIFY(list.query()->Locate("id", TestShop::SecondEmployee));
    env.msgs().expect(QStringLiteral("是否确实要删除该员工信息?"), Msg::Yes);
    env.msgs().expect(QStringLiteral("该员工已参与业务，不能删除!"));
    list.btnDelClick();
    QCOMPARE(count("select count(*) from ygxx where id=2"), 1);

    // The new employee has no business, so one question is all that comes before he is removed.
    QVERIFY(list.query()->Locate("id", added));
    env.msgs().expect(QStringLiteral("是否确实要删除该员工信息?"), Msg::Yes);
    list.btnDelClick();
    QCOMPARE(count("select count(*) from ygxx where id=?", {added}), 0);
    QCOMPARE(count("select count(*) from ygxx where id=?", {blank}), 1);
    QVERIFY(env.msgs().pending().isEmpty());
}

namespace {

// The records the employee, supplier and customer windows write, as text.
QString partnerSnapshot()
{
    // Complements snapshot(), which leaves out the customers and their receipts; together they
    // cover the four kinds of records.
    return TestDb::snapshot({QStringLiteral("select * from ygxx order by id"),
                             QStringLiteral("select * from ghsxx order by id"),
                             QStringLiteral("select * from ghsfk order by id"),
                             QStringLiteral("select * from khxx order by id"),
                             QStringLiteral("select * from khfk order by id")});
}

// Saves an empty name and one of blanks, on a new record and on the current one, through the
// editor's save button: each is refused with the message, the editor keeps what was typed.
template <typename List, typename Editor>
void saveWithoutName(TestEnv &env, const char *field, const QString &message)
{
    // One body serves the three pairs of list and editor, which offer the same functions under the
    // same names.
    List list;
    const int listed = list.query()->recordCount();
    // Both ways into the editor are tried, because a new record and an existing one take different
    // states through the save.
    for (const bool adding : {true, false}) {
        for (const QString &blank : {QString(), QStringLiteral("   ")}) {
            list.setEditorRunner([&] {
                Editor editor(list.dataSource());
                type(editor.box(field), blank);
                // A second box is filled so that the test can tell whether the refusal left the
                // rest of the form alone.
                type(editor.box("lxdh"), QStringLiteral("5551234"));
                env.msgs().expect(message);
                // The button itself is clicked, so its connection to the save is tested too. The
                // word template is needed because the type of the editor depends on a template
                // parameter.
                editor.template findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
                QCOMPARE(editor.result(), 0);
                QCOMPARE(editor.box("lxdh")->text(), QStringLiteral("5551234"));
                // Leaving ends the edit, so the list is free for the next round.
                editor.btnExitClick();
            });
            if (adding)
                list.btnAddClick();
            else
                list.btnModiClick();
            QVERIFY(env.msgs().pending().isEmpty());
        }
    }
    QCOMPARE(list.query()->recordCount(), listed);
}

} // namespace

void TestShopMasters::namelessRecordsRefused_data()
{
    addKinds();
}

// A name is what every bill, list and chooser shows of an employee, supplier or customer:
// without one (or with blanks only) the save is refused and nothing is stored.
void TestShopMasters::namelessRecordsRefused()
{
    // One snapshot is compared after all three windows have had their turn: a row stored by any of
    // them would show.
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    CurUserName = QStringLiteral("admin");
    const QString before = partnerSnapshot();
    saveWithoutName<TfrmYgxx, Tfrmygxxdetail>(env, "ygmc", QStringLiteral("请输入员工姓名!"));
    saveWithoutName<Tfrmghsxx, Tfrmghsxxdetail>(env, "ghsmc",
                                                QStringLiteral("请输入供货商名称!"));
    saveWithoutName<Tfrmkhxx, Tfrmkhxxdetail>(env, "khmc", QStringLiteral("请输入客户名称!"));
    QCOMPARE(partnerSnapshot(), before);
}

namespace {

// Saves the name another record holds (with blanks around it), on a new record and on another
// one, through the editor's save button: each is refused with the message, the editor keeps
// what was typed, and the list holds what it held.
template <typename List, typename Editor>
void saveTakenName(TestEnv &env, const char *field, const QString &taken, const QString &what,
                   int other)
{
    // The record named by other must not be the one that holds the taken name, because a record
    // may keep its own name.
    List list;
    const int listed = list.query()->recordCount();
    for (const bool adding : {true, false}) {
        if (!adding)
            QVERIFY(list.query()->Locate("id", other));
        list.setEditorRunner([&] {
            Editor editor(list.dataSource());
            // The blanks around the name would make it a different text, so the refusal shows that
            // names are trimmed before they are compared.
            type(editor.box(field), QStringLiteral(" ") + taken + QStringLiteral(" "));
            type(editor.box("lxdh"), QStringLiteral("5551234"));
            // The message quotes the name without the added blanks.
            env.msgs().expect(what + QStringLiteral("“") + taken
                              + QStringLiteral("”已存在，请重新输入!"));
            editor.template findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
            QCOMPARE(editor.result(), 0);
            // The refusal keeps the record in edit or insert state, so another name can be typed
            // and saved from the same editor.
            QVERIFY(editor.record()->isEditing());
            QCOMPARE(editor.box("lxdh")->text(), QStringLiteral("5551234"));
            editor.btnExitClick();
        });
        if (adding)
            list.btnAddClick();
        else
            list.btnModiClick();
        QVERIFY(env.msgs().pending().isEmpty());
    }
    QCOMPARE(list.query()->recordCount(), listed);
}

} // namespace

// The choosers list warehouses, suppliers and customers by name, once each: a second record
// of a name could never be chosen, so its save is refused and nothing is stored. A record
// keeps its own name when saved again (the other tests save such records).
void TestShopMasters::namesInUseRefused()
{
    // Tries the rule for warehouses, suppliers and customers in the windows, then for letter case
    // in the save function.
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    CurUserName = QStringLiteral("admin");
    // Warehouses are in one snapshot and customers in the other, so the two texts are joined.
    const QString before = snapshot() + partnerSnapshot();
    saveTakenName<Tfrmck, Tfrmckdetail>(env, "ckmc", QStringLiteral("主仓库"),
                                        QStringLiteral("仓库名称"), TestShop::SecondWarehouse);
    saveTakenName<Tfrmghsxx, Tfrmghsxxdetail>(env, "ghsmc", QStringLiteral("华美礼品厂"),
                                              QStringLiteral("供货商名称"),
                                              TestShop::SecondSupplier);
    saveTakenName<Tfrmkhxx, Tfrmkhxxdetail>(env, "khmc", QStringLiteral("散客"),
                                            QStringLiteral("客户名称"), TestShop::Customer);
    QCOMPARE(snapshot() + partnerSnapshot(), before);

    // Letter case does not tell two names apart either.
    QVERIFY(TestDb::exec("update ghsxx set ghsmc='ABC Gifts' where id=2"));
    // A record made here and not in an editor shows that the check belongs to the save function
    // itself.
    DataSet record(Db::shared());
    record.setSql(QStringLiteral("select * from ghsxx where 1=0"));
    record.open();
    QVERIFY(record.append());
    record.fieldByName(QStringLiteral("ghsmc"))->setAsString(QStringLiteral("abc gifts"));
    // The message repeats the spelling that was typed, not the stored ABC Gifts.
    QCOMPARE(SaveSupplierRecord(record, false, true, Currency(100)),
             QStringLiteral("供货商名称“abc gifts”已存在，请重新输入!"));
    QCOMPARE(count("select count(*) from ghsxx"), 2);
    // An opening amount of 100 was passed along, and the refusal came before a payment row was
    // written for it.
    QCOMPARE(count("select count(*) from ghsfk"), 0);
}

// Two copies of the program each add a warehouse of one name: the second saves while the
// first still edits (and holds no transaction). The first's save is refused and stays open
// with what was typed; under another name it saves.
void TestShopMasters::oneNameFromTwoEditors()
{
    // The name is free when both records are filled in, so the check has to be made at the save
    // and not when the editor opens.
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Db::Connection &other = Db::second();
    QString error;
    QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
    // Both copies get the same name and contact, since the clash should come from the name alone
    // and the contact shows later that the text was kept.
    const auto newWarehouse = [](DataSet &record) {
        record.setSql(QStringLiteral("select * from ckxx where 1=0"));
        record.open();
        QVERIFY(record.append());
        record.fieldByName(QStringLiteral("ckmc"))->setAsString(QStringLiteral("三号仓库"));
        record.fieldByName(QStringLiteral("fzr"))->setAsString(QStringLiteral("王五"));
    };
    DataSet mine(Db::shared());
    DataSet theirs(other);
    newWarehouse(mine);
    newWarehouse(theirs);
    QCOMPARE(SaveWarehouseRecord(theirs, false, other), QString());
    QCOMPARE(SaveWarehouseRecord(mine, false),
             QStringLiteral("仓库名称“三号仓库”已存在，请重新输入!"));
    other.close();
    // A refused save must also close its transaction, or the open editor would go on holding
    // locks.
    QVERIFY(!Db::shared().inTransaction());
    QCOMPARE(count("select count(*) from ckxx where ckmc='三号仓库'"), 1);
    QVERIFY(mine.state() == DataSetState::Insert);
    QCOMPARE(mine.fieldByName(QStringLiteral("fzr"))->asString(), QStringLiteral("王五"));
    // The refused record is used again with a new name. Counting the two warehouses of the shop,
    // 三号仓库 and 四号仓库 make four.
    mine.fieldByName(QStringLiteral("ckmc"))->setAsString(QStringLiteral("四号仓库"));
    QCOMPARE(SaveWarehouseRecord(mine, false), QString());
    QCOMPARE(count("select count(*) from ckxx"), 4);
}

// Opening stock sets what a warehouse holds instead of adding to it, and the goods' total follows
// as the sum over the warehouses.
void TestShopMasters::openingStock()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    CurUserName = QStringLiteral("admin");
    // The music box has 10 in the main warehouse; it gets 3 in the second one first.
    BillLineTarget line;
    // The line tells the dialog which goods and which warehouse it is for; its quantity and price
    // stay at their defaults for this first entry.
    line.spid = TestShop::MusicBox;
    line.goodsName = QStringLiteral("音乐盒");
    line.warehouseId = TestShop::SecondWarehouse;
    line.warehouseName = QStringLiteral("分店仓库");
    {
        // The braces end this dialog before the line is changed for the next warehouse.
        TfrmkcSpinitDetail entry(line);
        QCOMPARE(entry.windowTitle(), QStringLiteral("库存商品期初建帐"));
        QVERIFY(entry.findChild<QLineEdit *>("Editspid")->isReadOnly());
        QCOMPARE(entry.findChild<QLineEdit *>("Editspid")->text(), TestShop::MusicBox);
        QCOMPARE(entry.findChild<QLineEdit *>("Editck")->text(), QStringLiteral("分店仓库"));
        QCOMPARE(entry.findChild<MoneyEdit *>("Editdj")->text(), QStringLiteral("￥0.00"));
        entry.findChild<QLineEdit *>("Editsl")->setText(QStringLiteral("3"));
        entry.findChild<MoneyEdit *>("Editdj")->setValue(Currency(5));
        QVERIFY(entry.btnOkClick());
        QCOMPARE(entry.result(), int(QDialog::Accepted));
    }
    // The total rises from 10 to 10 + 3 = 13.
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), 13);

    // The main warehouse's figures are replaced: 10 at 5.00 there, 13 in all.
    line.warehouseId = TestShop::MainWarehouse;
    line.warehouseName = QStringLiteral("主仓库");
    line.quantity = 10;
    line.price = Currency(20);
    // The same figures are entered twice, since a repeated entry would show at once if it added to
    // the stock: the quantity would reach 20 and the total 23.
    for (const char *qty : {"10", "10"}) {
        TfrmkcSpinitDetail entry(line);
        QCOMPARE(entry.findChild<QLineEdit *>("Editsl")->text(), QStringLiteral("10"));
        entry.findChild<QLineEdit *>("Editsl")->setText(QString::fromUtf8(qty));
        entry.findChild<MoneyEdit *>("Editdj")->setValue(Currency(5));
        QVERIFY(entry.btnOkClick());
        // The second dialog starts from the cost the first one stored, as it would when opened
        // from a list.
        line.price = Currency(5);
    }
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 10);
    QCOMPARE(money("select cbj from kc where spid=? and ck=1", {TestShop::MusicBox}), Currency(5));
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), 13);
    // Saving twice must leave one record of the opening stock for this warehouse, so the second
    // save replaces the first one's row.
    QCOMPARE(count("select count(*) from tempxsph where djh='qcjz' and spid=? and ck='主仓库'",
                   {TestShop::MusicBox}),
             1);
    // The amount is quantity times cost, 10 x 5.00 = 50.00, and not the 200.00 that the earlier
    // cost of 20 would give.
    QCOMPARE(money("select zje from tempxsph where djh='qcjz' and spid=? and ck='主仓库'",
                   {TestShop::MusicBox}),
             Currency(50));
    QCOMPARE(TestDb::scalar("select ywf from tempxsph where djh='qcjz' and spid=? and"
                            " ck='分店仓库'",
                            {TestShop::MusicBox})
                 .toString(),
             QStringLiteral("期初建帐"));
    // The line carried no unit, so the save has to find it from the goods.
    QCOMPARE(TestDb::scalar("select dw from tempxsph where djh='qcjz' and spid=? and"
                            " ck='分店仓库'",
                            {TestShop::MusicBox})
                 .toString(),
             QStringLiteral("个"));
}

// The first three rows fail on the text that was typed, before the database is involved. The last
// two fail at the commit, where the two databases report in different words.
void TestShopMasters::openingStockRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<bool>("failAtCommit");
    QTest::addColumn<QString>("message");
    QTest::newRow("fraction") << "sqlite" << "2.5" << "5" << false << "不是有效的整数";
    QTest::newRow("letters") << "sqlite" << "十" << "5" << false << "不是有效的整数";
    QTest::newRow("cost no number") << "sqlite" << "3" << "abc" << false << "成本价格不是有效的金额";
    QTest::newRow("commit fails sqlite") << "sqlite" << "3" << "5" << true << "FOREIGN KEY";
    QTest::newRow("commit fails postgres") << "postgres" << "3" << "5" << true << "注入的故障";
}

// Whatever the cause, the dialog stays open and the tables are unchanged.
void TestShopMasters::openingStockRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, quantity);
    QFETCH(QString, cost);
    QFETCH(bool, failAtCommit);
    QFETCH(QString, message);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // The failure is set before the snapshot, so whatever it needs in the database is part of the
    // state compared later.
    if (failAtCommit)
        QVERIFY(TestDb::injectFailure(kind, QStringLiteral("tempxsph"), true));
    const QString before = snapshot();
    BillLineTarget line;
    line.spid = TestShop::TeddyBear;
    line.goodsName = QStringLiteral("泰迪熊");
    line.warehouseId = TestShop::SecondWarehouse;
    line.warehouseName = QStringLiteral("分店仓库");
    TfrmkcSpinitDetail entry(line);
    // Shown for real, because the test asks afterwards whether the dialog is still visible.
    entry.show();
    entry.findChild<QLineEdit *>("Editsl")->setText(quantity);
    // The text is set and not the value, since "abc" cannot be given as a Currency.
    entry.findChild<MoneyEdit *>("Editdj")->setText(cost);
    env.msgs().expect(message);
    QVERIFY(!entry.btnOkClick());
    QVERIFY(entry.isVisible());
    QCOMPARE(entry.result(), 0);
    QCOMPARE(snapshot(), before);
    QVERIFY(env.msgs().pending().isEmpty());
}

// Sends real keys: F6 leaves a warehouse editor without saving, F5 saves, and Esc closes the
// employee editor and a list.
void TestShopMasters::keys()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Tfrmck list;
    list.setEditorRunner([&] {
        Tfrmckdetail editor(list.dataSource());
        editor.show();
        editor.activateWindow();
        // Keys reach their shortcut only in an active window, so the test waits for activation
        // before it types.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        type(editor.box("fzr"), QStringLiteral("丢掉的"));
        QTest::keyClick(editor.box("fzr"), Qt::Key_F6);
        QVERIFY(!editor.isVisible());
    });
    list.btnModiClick();
    // The typed contact was dropped, and the field is as empty as before the edit.
    QVERIFY(TestDb::scalar("select fzr from ckxx where id=1").toString().isEmpty());
    list.setEditorRunner([&] {
        Tfrmckdetail editor(list.dataSource());
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        type(editor.box("fzr"), QStringLiteral("留下的"));
        QTest::keyClick(editor.box("fzr"), Qt::Key_F5);
        QCOMPARE(editor.result(), int(QDialog::Accepted));
    });
    list.btnModiClick();
    QCOMPARE(TestDb::scalar("select fzr from ckxx where id=1").toString(),
             QStringLiteral("留下的"));

    // The employee editor knows Esc only.
    TfrmYgxx employees;
    employees.setEditorRunner([&] {
        Tfrmygxxdetail editor(employees.dataSource());
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        type(editor.box("zw"), QStringLiteral("丢掉的"));
        // F5 is tried first and must do nothing here; had it saved, the position checked below
        // would no longer be 店长.
        QTest::keyClick(editor.box("zw"), Qt::Key_F5);
        QVERIFY(editor.isVisible());
        QTest::keyClick(editor.box("zw"), Qt::Key_Escape);
        QVERIFY(!editor.isVisible());
    });
    employees.btnModiClick();
    QCOMPARE(TestDb::scalar("select zw from ygxx where id=1").toString(), QStringLiteral("店长"));

    // Esc closes a list.
    list.show();
    list.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    // The key goes to the table inside the grid, where the focus usually is, and still has to
    // close the whole window.
    QTest::keyClick(list.grid()->view(), Qt::Key_Escape);
    QVERIFY(!list.isVisible());
}

namespace {

// The controls Tab should reach, in reading order of the laid-out editor: row by row, left to
// right, the buttons last.
QList<QWidget *> readingOrder(QDialog &editor)
{
    // The expected order is taken from the positions on screen, so a changed layout needs no new
    // list in the test.
    QList<QWidget *> controls;
    for (QWidget *w : editor.findChildren<QWidget *>()) {
        // Hidden, disabled and click-only controls are left out, because Tab passes them by.
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            controls << w;
    }
    // Rows are compared by the middle of each control, since controls of different height in one
    // row have different tops. A box 20 high at 100 and a tick box 16 high at 102 both have their
    // middle at 110 and count as one row.
    std::stable_sort(controls.begin(), controls.end(), [&](QWidget *a, QWidget *b) {
        const QPoint pa = a->mapTo(&editor, QPoint(0, a->height() / 2));
        const QPoint pb = b->mapTo(&editor, QPoint(0, b->height() / 2));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return controls;
}

// Tabs from the first box once round the editor and answers where the focus went.
QList<QWidget *> tabRound(QDialog &editor, QWidget *first, int steps)
{
    // The first box counts as a step, so seven steps mean six presses of Tab and seven widgets in
    // the answer.
    first->setFocus();
    QList<QWidget *> seen{QApplication::focusWidget()};
    for (int i = 1; i < steps; ++i) {
        // Each key is sent to whatever has the focus at that moment, as a keyboard would do.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget();
    }
    return seen;
}

QStringList describe(const QList<QWidget *> &widgets)
{
    // Turns widgets into names with their height on the screen, so a failed comparison can be
    // read; two lists of pointers would tell nothing.
    QStringList out;
    for (QWidget *w : widgets) {
        QString text = w->objectName();
        // Buttons add their caption to the name, which helps when a button has no object name.
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            text += QLatin1Char(':') + b->text();
        out << QStringLiteral("%1@%2").arg(text).arg(w->mapToGlobal(QPoint()).y());
    }
    return out;
}

} // namespace

// Tab follows each editor's form from top to bottom, then the buttons; in particular the
// opening amount of a new supplier or customer comes right after the remark, so a debt typed
// after Tab is saved as that amount.
void TestShopMasters::editorsTabDownTheirForm()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    CurUserName = QStringLiteral("admin");
    // Shared by the four editors: shows one, works out the expected order and walks through it
    // once.
    const auto check = [](QDialog &editor, QLineEdit *first) {
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        // Worked out after the editor is shown, because positions and visibility are not settled
        // before.
        const QList<QWidget *> expected = readingOrder(editor);
        // Guards the comparison: with few or no controls found, two short lists would agree
        // without testing much.
        QVERIFY(expected.size() >= 7);
        QCOMPARE(expected.first(), first);
        QCOMPARE(describe(tabRound(editor, first, int(expected.size()))), describe(expected));
    };
    Tfrmck warehouses;
    warehouses.setEditorRunner([&] {
        Tfrmckdetail editor(warehouses.dataSource());
        check(editor, editor.box("ckmc"));
    });
    // The runner saves nothing, so this add ends without a new warehouse; the point is just to
    // have the editor open in insert state.
    warehouses.btnAddClick();
    TfrmYgxx employees;
    employees.setEditorRunner([&] {
        Tfrmygxxdetail editor(employees.dataSource());
        check(editor, editor.box("ygmc"));
    });
    employees.btnAddClick();
    Tfrmkhxx customers;
    customers.setEditorRunner([&] {
        Tfrmkhxxdetail editor(customers.dataSource());
        check(editor, editor.box("khmc"));
    });
    customers.btnAddClick();

    Tfrmghsxx suppliers;
    suppliers.setEditorRunner([&] {
        Tfrmghsxxdetail editor(suppliers.dataSource());
        check(editor, editor.box("ghsmc"));
        // The supplier editor goes further than the others and saves, so it needs a name.
        type(editor.box("ghsmc"), QStringLiteral("键盘礼品厂"));
        editor.box("bz")->setFocus();
        QTest::keyClick(editor.box("bz"), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), editor.openingAmount());
        QTest::keyClicks(editor.openingAmount(), QStringLiteral("300"));
        // F5 is pressed with the cursor still in the amount box, so the save has to take the 300
        // without the box being left first.
        QTest::keyClick(editor.openingAmount(), Qt::Key_F5);
        QCOMPARE(editor.result(), int(QDialog::Accepted));
    });
    suppliers.btnAddClick();
    QCOMPARE(money("select lwje from ghsxx where ghsmc=?", {QStringLiteral("键盘礼品厂")}),
             Currency(-300));
}

// The names are written out here as the menus would ask for them; a window registered under
// another name would fail.
void TestShopMasters::installedWindows()
{
    TestEnv env;
    AppServices::clear();
    InstallShopWindows();
    for (const char *name : {"ShowWarehouseList", "ShowSupplierList", "ShowEmployees"})
        QVERIFY2(AppServices::hasWindow(QString::fromUtf8(name)), name);
    AppServices::clear();
}

// For each list, the columns whose content must not be cut off. Suppliers have the balance besides
// the phone number.
void TestShopMasters::listsFitAtDefaultSize_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("numbers");   // the columns that hold numbers
    QTest::newRow("warehouses") << "ck" << QStringList{"lxdh"};
    QTest::newRow("suppliers") << "ghsxx" << QStringList{"lxdh", "lwje1"};
    QTest::newRow("employees") << "ygxx" << QStringList{"lxdh"};
}

// At its own size a list shows all its columns without scrolling sideways, and every number
// in them whole.
void TestShopMasters::listsFitAtDefaultSize()
{
    // Fills the columns with long values, opens the list at its own size and measures.
    QFETCH(QString, list);
    QFETCH(QStringList, numbers);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    const QString phone = QStringLiteral("0571-88886666");
    for (const char *table : {"ckxx", "ghsxx", "ygxx"})
        QVERIFY(TestDb::exec(QStringLiteral("update %1 set lxdh=?").arg(table), {phone}));
    // A large balance with decimals makes the amount column as wide as it is likely to need to be;
    // the list shows it with the sign turned.
    QVERIFY(TestDb::exec("update ghsxx set lwje=-9876543.21"));
    // The three windows share this base class, which is enough to reach the grid.
    std::unique_ptr<ShopListWindow> w;
    if (list == u"ck")
        w = std::make_unique<Tfrmck>();
    else if (list == u"ghsxx")
        w = std::make_unique<Tfrmghsxx>();
    else
        w = std::make_unique<TfrmYgxx>();
    w->show();
    // The layout has to be done before widths are read, so the test waits until the window is on
    // the screen.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTableView *view = w->grid()->view();
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    // The header's length is the sum of the column widths. No wider than the visible area means
    // that no column is out of sight, even where a scroll bar would not be drawn.
    QVERIFY(view->horizontalHeader()->length() <= view->viewport()->width());
    const QFontMetrics metrics(view->font());
    for (const QString &field : numbers) {
        const int column = w->grid()->findColumn(field);
        QVERIFY(column >= 0);
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QString shown = view->model()->index(row, column).data().toString();
            // The text width in the table's own font plus 6 pixels must fit in the column; a
            // narrower one would cut the number off.
            QVERIFY2(metrics.horizontalAdvance(shown) + 6 <= view->columnWidth(column),
                     qPrintable(field + u' ' + shown));
        }
    }
}

// Writes pictures of the lists, editors and the opening stock dialog; it checks that they could be
// saved, not how they look.
void TestShopMasters::screenshots()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    // Writes the opening row, and the statement after it sets the matching balance, so the list
    // and the editor show the same debt.
    SetSupplierOpeningPayable(TestShop::SecondSupplier, Currency(-1234));
    QVERIFY(TestDb::exec("update ghsxx set lwje=-1234 where id=2"));
    {
        Tfrmck list;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(list.grab().save(screenshotPath("warehouse-list.png")));
        // No runner is used here, so the record is put into edit state by hand before an editor is
        // built on it.
        list.query()->edit();
        Tfrmckdetail editor(list.dataSource());
        editor.show();
        QVERIFY(editor.grab().save(screenshotPath("warehouse-editor.png")));
        // Leaving ends the edit before the list is destroyed at the closing brace.
        editor.btnExitClick();
    }
    {
        Tfrmghsxx list;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(list.grab().save(screenshotPath("supplier-list.png")));
        // Chooses the supplier with the debt, so the editor's picture shows an opening amount.
        QVERIFY(list.query()->Locate("id", TestShop::SecondSupplier));
        list.query()->edit();
        Tfrmghsxxdetail editor(list.dataSource());
        editor.show();
        QVERIFY(editor.grab().save(screenshotPath("supplier-editor.png")));
        editor.btnExitClick();
    }
    {
        TfrmYgxx list;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(list.grab().save(screenshotPath("employee-list.png")));
        list.query()->edit();
        Tfrmygxxdetail editor(list.dataSource());
        editor.show();
        QVERIFY(editor.grab().save(screenshotPath("employee-editor.png")));
        editor.btnExitClick();
    }
    BillLineTarget line;
    line.spid = TestShop::MusicBox;
    line.goodsName = QStringLiteral("音乐盒");
    line.warehouseName = QStringLiteral("主仓库");
    line.quantity = 10;
    line.price = Currency(20);
    TfrmkcSpinitDetail entry(line);
    entry.show();
    QVERIFY(entry.grab().save(screenshotPath("opening-stock-entry.png")));
}

// The class is declared in this .cpp, so the meta-object code generated for Q_OBJECT is included
// below it.
QTEST_MAIN(TestShopMasters)
#include "tst_shopmasters.moc"
