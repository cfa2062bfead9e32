/*
 * Checks the customer list and its editor against the tables khxx, which holds the customers with
 * their balance, and khfk, which holds their payments and the opening row. The list puts its
 * dataset into insert or edit state and then runs the editor, which works on that same record
 * through dataSource(). Most tests replace the modal run with a lambda given to setEditorRunner,
 * so it has to be set before the add or modify click. Expected message boxes are queued in
 * env.msgs() before the call that raises them. The last test uses the real modal editor instead.
 */
#include "shop/ShopMasters.h"

#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/Globalsjxc.h"
#include "shop/khxx.h"
#include "shop/khxxdetail.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

namespace {

// Rows for a test whose only parameter is the database. Tests with a second column build their own
// table, since columns must be declared before the first row.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// Converts the stored value to Currency, the type the amount boxes take, so amounts are compared
// as money and not as whatever type the driver returns.
Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// setText emits textChanged but not textEdited, which Qt reserves for input by the user. Sending
// it by hand makes the editor react as it would to typing.
void type(QLineEdit *box, const QString &value)
{
    box->setText(value);
    Q_EMIT box->textEdited(value);
}

// Ids of the customers flagged as default, in ascending order. The flag may arrive as "1" or
// "true" depending on the driver, so both spellings count.
QList<int> defaults()
{
    QList<int> ids;
    QSqlQuery q(Db::sharedDb());
    q.exec(QStringLiteral("select id, mrkh from khxx order by id"));
    while (q.next()) {
        const QString v = q.value(1).toString();
        if (v == QLatin1String("1") || v == QLatin1String("true"))
            ids << q.value(0).toInt();
    }
    return ids;
}

// Every row the customer windows may touch.
QString snapshot()
{
    // Ordering by id keeps the text comparable: without it a database may return unchanged rows in
    // another order, and equal contents would look different.
    return TestDb::snapshot({QStringLiteral("select * from khxx order by id"),
                             QStringLiteral("select * from khfk order by id")});
}

} // namespace

class TestKhxx : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openingReceivable_data() { addKinds(); }
    void openingReceivable();
    void defaultCustomer();
    void customerWithBusiness_data();
    void customerWithBusiness();
    void saveFailureChangesNothing_data();
    void saveFailureChangesNothing();
    void realEditorFromTheList();
};

// An opening receivable is kept in two places with opposite signs: 100 owed gives lwje 100 in khxx
// and one khfk row of -100. Setting it to 0 clears the balance and removes that row, and deleting
// the customer removes it too.
void TestKhxx::openingReceivable()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    CurUserName = QStringLiteral("admin");
    Tfrmkhxx list;
    QCOMPARE(list.windowTitle(), QStringLiteral("客户信息"));
    QCOMPARE(list.grid()->footerText(0, 0), QStringLiteral("合计："));

    // The editor is built inside the lambda because by then btnAddClick has already put the list's
    // record into insert state.
    list.setEditorRunner([&] {
        Tfrmkhxxdetail editor(list.dataSource());
        QVERIFY(editor.openingShown());
        QCOMPARE(editor.openingAmount()->text(), QStringLiteral("￥0.00"));
        type(editor.box("khmc"), QStringLiteral("新客户"));
        editor.openingAmount()->setValue(Currency(100));
        QVERIFY(editor.btnSaveClick());
    });
    list.btnAddClick();
    const int id = TestDb::scalar("select id from khxx where khmc='新客户'").toInt();
    QCOMPARE(money("select lwje from khxx where id=?", {id}), Currency(100));
    // The code was not typed: XKH are the pinyin initials of the name, xin ke hu.
    QCOMPARE(TestDb::scalar("select jm from khxx where id=?", {id}).toString(),
             QStringLiteral("XKH"));
    QCOMPARE(count("select count(*) from khfk where kh=?", {id}), 1);
    QCOMPARE(TestDb::scalar("select fkfs from khfk where kh=?", {id}).toString(),
             QStringLiteral("期初应付"));
    QCOMPARE(money("select fkje from khfk where kh=?", {id}), Currency(-100));
    const int column = list.grid()->findColumn("lwje1");
    // The new customer must be the current record after the save. recNo counts from 1 and grid
    // rows from 0, hence the subtraction. The footer equals his 100.00, so the other customers add
    // nothing to the total.
    QCOMPARE(list.query()->fieldByName("id")->asInteger(), id);
    QCOMPARE(list.grid()->cellText(list.query()->recNo() - 1, column),
             QStringLiteral("￥100.00"));
    QCOMPARE(list.grid()->footerText(column, 0), QStringLiteral("￥100.00"));

    // Changed to 0: no balance, no opening row.
    list.setEditorRunner([&] {
        Tfrmkhxxdetail editor(list.dataSource());
        QCOMPARE(editor.openingAmount()->text(), QStringLiteral("￥100.00"));
        editor.openingAmount()->setValue(Currency());
        QVERIFY(editor.btnSaveClick());
    });
    list.btnModiClick();
    QCOMPARE(money("select lwje from khxx where id=?", {id}), Currency());
    QCOMPARE(count("select count(*) from khfk where kh=?", {id}), 0);

    // With an opening row only he has no business: the delete takes the row with him.
    SetCustomerOpeningBalance(id, Currency(-50));
    QVERIFY(list.query()->Locate("id", id));
    env.msgs().expect(QStringLiteral("是否确实要删除该信息吗?"), Msg::Yes);
    list.btnDelClick();
    QCOMPARE(count("select count(*) from khxx where id=?", {id}), 0);
    QCOMPARE(count("select count(*) from khfk where kh=?", {id}), 0);
    QVERIFY(env.msgs().pending().isEmpty());
}

// Takes the default from the walk-in customer to a new one, tries to move it to a third, and
// finally removes it. At most one customer holds the flag after each step, and CurCustomerId
// follows the new default.
void TestKhxx::defaultCustomer()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Tfrmkhxx list;
    list.show();   // the list learns the default customer when it opens
    QCOMPARE(CurCustomerId, TestShop::WalkInCustomer);

    // A new customer ticked as default: no question, he is the only default.
    list.setEditorRunner([&] {
        Tfrmkhxxdetail editor(list.dataSource());
        type(editor.box("khmc"), QStringLiteral("默认新客"));
        editor.defaultBox()->setChecked(true);
        QVERIFY(editor.btnSaveClick());
    });
    list.btnAddClick();
    const int id = TestDb::scalar("select id from khxx where khmc='默认新客'").toInt();
    // Comparing the whole list shows that the walk-in customer lost the flag in the same save.
    QCOMPARE(defaults(), QList<int>{id});
    QCOMPARE(CurCustomerId, id);

    // Another one ticked while he is the default: the question; No saves nothing at all.
    const QString before = snapshot();
    QVERIFY(list.query()->Locate("id", TestShop::Customer));
    list.setEditorRunner([&] {
        Tfrmkhxxdetail editor(list.dataSource());
        type(editor.box("lxr"), QStringLiteral("改了"));
        editor.defaultBox()->setChecked(true);
        // Answering No makes the save return false and gives up everything, including the contact
        // typed above, which the snapshot comparison confirms.
        env.msgs().expect(QStringLiteral("要改变默认客户吗?"), Msg::No);
        QVERIFY(!editor.btnSaveClick());
    });
    list.btnModiClick();
    QCOMPARE(snapshot(), before);

    // Unticking the default leaves the shop without one.
    QVERIFY(list.query()->Locate("id", id));
    list.setEditorRunner([&] {
        Tfrmkhxxdetail editor(list.dataSource());
        QVERIFY(editor.defaultBox()->isChecked());
        editor.defaultBox()->setChecked(false);
        QVERIFY(editor.btnSaveClick());
    });
    list.btnModiClick();
    QCOMPARE(defaults(), QList<int>{});
    QVERIFY(env.msgs().pending().isEmpty());
}

// Two databases times two kinds of business give four rows. The values streamed in must match the
// declared column types, hence the conversion of k to QString.
void TestKhxx::customerWithBusiness_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("business");
    const QString sale = QStringLiteral(
        "insert into lsxsd (id, kh, ck, xsrq, yfje, sfje) values"
        " ('XS070105010001', 2, 1, '2007-01-05', 10, 10)");
    const QString receipt = QStringLiteral(
        "insert into khfk (id, kh, fkrq, fkfs, fkje) values"
        " ('KF070105010001', 2, '2007-01-05', '现金', 100)");
    for (const char *k : {"sqlite", "postgres"}) {
        QTest::addRow("%s sale", k) << QString::fromUtf8(k) << sale;
        QTest::addRow("%s receipt", k) << QString::fromUtf8(k) << receipt;
    }
}

// Once a customer has a sale or a payment, his opening balance can no longer be entered and he
// cannot be deleted. Other fields stay editable.
void TestKhxx::customerWithBusiness()
{
    QFETCH(QString, kind);
    QFETCH(QString, business);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(TestDb::exec(business));
    // A balance that differs from zero makes the later check meaningful: had the save written the
    // hidden box's amount, 80 would not survive.
    QVERIFY(TestDb::exec("update khxx set lwje=80 where id=2"));
    const QString payments = TestDb::snapshot({QStringLiteral("select * from khfk order by id")});

    Tfrmkhxx list;
    QVERIFY(list.query()->Locate("id", TestShop::Customer));
    list.setEditorRunner([&] {
        Tfrmkhxxdetail editor(list.dataSource());
        QVERIFY(!editor.openingShown());
        // isHidden is used because the editor is never shown here. isVisible would be false for
        // its children in any case, whereas isHidden is true only for those hidden explicitly.
        QVERIFY(editor.openingAmount()->isHidden());
        QVERIFY(editor.findChild<QLabel *>("Label6")->isHidden());
        QVERIFY(editor.findChild<QLabel *>("Label7")->isHidden());
        type(editor.box("lxdh"), QStringLiteral("0571-7654321"));
        QVERIFY(editor.btnSaveClick());
    });
    list.btnModiClick();
    QCOMPARE(TestDb::scalar("select lxdh from khxx where id=2").toString(),
             QStringLiteral("0571-7654321"));
    QCOMPARE(money("select lwje from khxx where id=2"), Currency(80));
    QCOMPARE(TestDb::snapshot({QStringLiteral("select * from khfk order by id")}), payments);

    env.msgs().expect(QStringLiteral("是否确实要删除该信息吗?"), Msg::Yes);
    // The refusal comes after the confirmation, so both messages are expected for a single delete.
    env.msgs().expect(QStringLiteral("该ID发生过业务，不能删除!"));
    list.btnDelClick();
    QCOMPARE(count("select count(*) from khxx where id=2"), 1);
    QVERIFY(env.msgs().pending().isEmpty());
}

void TestKhxx::saveFailureChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("atCommit");
    for (const char *k : {"sqlite", "postgres"}) {
        QTest::addRow("%s at once", k) << QString::fromUtf8(k) << false;
        QTest::addRow("%s at commit", k) << QString::fromUtf8(k) << true;
    }
}

// A save touches khxx and khfk, so a failure on khfk must also undo the customer's own fields and
// the change of default. The test covers an existing customer first and then a new one, failing
// either at once or at commit.
void TestKhxx::saveFailureChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(bool, atCommit);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("khfk"), atCommit));
    // Taken after the failure is set up, so the comparisons cover only what the list and the
    // editor do.
    const QString before = snapshot();
    Tfrmkhxx list;
    QVERIFY(list.query()->Locate("id", TestShop::Customer));
    list.setEditorRunner([&] {
        Tfrmkhxxdetail editor(list.dataSource());
        type(editor.box("lxr"), QStringLiteral("新联系人"));
        editor.openingAmount()->setValue(Currency(300));
        editor.defaultBox()->setChecked(true);
        env.msgs().expect(QStringLiteral("要改变默认客户吗?"), Msg::Yes);
        env.msgs().expect(QString());
        // After a failed save the editor stays open with its record still being edited and the
        // typed contact in place, so the user can try again or leave. Leaving then has to drop the
        // edit without a trace in the tables.
        QVERIFY(!editor.btnSaveClick());
        QCOMPARE(editor.result(), 0);
        QVERIFY(editor.record()->isEditing());
        QCOMPARE(editor.record()->fieldByName("lxr")->asString(), QStringLiteral("新联系人"));
        editor.btnExitClick();
    });
    list.btnModiClick();
    QCOMPARE(snapshot(), before);

    list.setEditorRunner([&] {
        Tfrmkhxxdetail editor(list.dataSource());
        type(editor.box("khmc"), QStringLiteral("失败客户"));
        editor.openingAmount()->setValue(Currency(500));
        env.msgs().expect(QString());
        QVERIFY(!editor.btnSaveClick());
        // The record must still be an insert. Had it changed to an edit, a second attempt would
        // try to update a customer who was never stored.
        QVERIFY(editor.record()->state() == DataSetState::Insert);
        QCOMPARE(editor.record()->fieldByName("khmc")->asString(), QStringLiteral("失败客户"));
        editor.btnExitClick();
    });
    list.btnAddClick();
    QCOMPARE(snapshot(), before);
    QVERIFY(env.msgs().pending().isEmpty());
}

void TestKhxx::realEditorFromTheList()
{
    // The list's own add opens the real editor, which saves on F5.
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Tfrmkhxx list;
    list.show();
    ModalScript script;
    // Registered before the click, because mouseClick returns only after the modal editor has
    // closed. F5 therefore has to end the dialog as well as save.
    script.on<Tfrmkhxxdetail>("type and save", [](Tfrmkhxxdetail *editor) {
        editor->box("khmc")->setFocus();
        QTest::keyClicks(editor->box("khmc"), QStringLiteral("Keyboard Co"));
        QTest::keyClick(editor, Qt::Key_F5);
    });
    QTest::mouseClick(list.findChild<QToolButton *>("btnAdd"), Qt::LeftButton);
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QCOMPARE(count("select count(*) from khxx where khmc='Keyboard Co'"), 1);

    // Esc leaves without saving.
    script.on<Tfrmkhxxdetail>("type and leave", [](Tfrmkhxxdetail *editor) {
        QTest::keyClicks(editor->box("lxr"), QStringLiteral("not kept"));
        QTest::keyClick(editor, Qt::Key_Escape);
    });
    QTest::mouseClick(list.findChild<QToolButton *>("btnModi"), Qt::LeftButton);
    // Failures inside the script are collected, so they are checked after each run, before the
    // table is read.
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QCOMPARE(count("select count(*) from khxx where lxr='not kept'"), 0);

    QVERIFY(list.grab().save(screenshotPath("customer-list.png")));
    // The editor for a new customer, and for one with business (no opening box).
    QVERIFY(list.query()->append());
    {
        // The inner block destroys this editor before the list moves to another customer, so two
        // editors never share the dataset.
        Tfrmkhxxdetail editor(list.dataSource());
        editor.show();
        QVERIFY(editor.grab().save(screenshotPath("customer-editor-new.png")));
        editor.btnExitClick();
    }
    // This sale gives customer 2 business, so the editor built afterwards must come up without the
    // opening amount.
    QVERIFY(TestDb::exec("insert into lsxsd (id, kh, ck, xsrq, yfje, sfje) values"
                         " ('XS070105010001', 2, 1, '2007-01-05', 10, 10)"));
    QVERIFY(list.query()->Locate("id", TestShop::Customer));
    QVERIFY(list.query()->edit());
    Tfrmkhxxdetail editor(list.dataSource());
    editor.show();
    QVERIFY(!editor.openingShown());
    QVERIFY(editor.grab().save(screenshotPath("customer-editor-business.png")));
    editor.btnExitClick();
}

// Supplies main() and creates the application object before any test runs, which widgets need in
// order to be constructed.
QTEST_MAIN(TestKhxx)
#include "tst_khxx.moc"
