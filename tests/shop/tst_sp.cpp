/*
 * Drives the goods editor window against a temporary shop database and checks what it stores,
 * shows and asks. Each test opens a shop, sets the globals the editor starts from (current
 * category, goods id, user, pending copy), then constructs the window, since the code, category
 * and mode are already in place once the constructor returns. Boxes are filled through small
 * typing helpers, handlers are called directly or by key, and results are read back by SQL.
 * Messages a test expects are queued before the click that raises them. Tests with a kind column
 * run once on SQLite and once on PostgreSQL.
 */
#include "shop/sp.h"

#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/Globalsjxc.h"
#include "support/GoodsEditorProbe.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

namespace {

// Shared body of the _data slots for tests that run on both databases. The column name must stay
// "kind", because the tests fetch it by that name and hand it to TIQ_OPEN_SHOP.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Reads a single value as an integer, so it serves for plain columns such as lbid or jy as well as
// for count(*). A null also comes out as 0; a test that must tell the two apart has to look at the
// QVariant itself or compare in SQL.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

QString text(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toString();
}

Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// Category 12 whose largest code is 1200015, the current category of a new item.
void category12()
{
    // The code is 1200015 so that the next one in this category is 1200016, the number many tests
    // below rely on. QVERIFY returns from this helper on failure, so the category becomes current
    // only when both inserts worked.
    QVERIFY(TestDb::exec("insert into lb (id, parentid, name, jm) values (12, 0, '工艺品', 'GYP')"));
    QVERIFY(TestDb::exec("insert into spxx (id, spmc, lbid, dw, jy) values (?, ?, 12, '个', 0)",
                         {QStringLiteral("1200015"), QStringLiteral("木雕")}));
    CurCategory = TlbInfo{12, QStringLiteral("工艺品"), 0};
}

// Text typed over the box's text, as the binder sees typing.
void type(QLineEdit *box, const QString &value)
{
    // QLineEdit emits textEdited for user input only, not for setText, so the signal is sent by
    // hand. Without it the box would show the value but code listening for edits would not hear of
    // it.
    box->setText(value);
    Q_EMIT box->textEdited(value);
}

// Works only on an editable combo box, since lineEdit() is null on any other.
void typeCombo(QComboBox *box, const QString &value) { type(box->lineEdit(), value); }

// A picture file of about the size asked for: a small JPEG padded at its end, which readers
// ignore.
QString pictureFile(const TestEnv &env, const QString &name, int kilobytes)
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    {
        // The inner block ends the buffer's life before the bytes are measured and padded below.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
    }
    // Pads to the exact size: 150 gives 150 * 1024 = 153600 bytes, which pictures() later compares
    // with the stored length. An image already larger than asked for is left as it is.
    if (bytes.size() < kilobytes * 1024)
        bytes.append(QByteArray(kilobytes * 1024 - bytes.size(), '\0'));
    const QString path = env.path(name);
    QFile f(path);
    // The file is closed when f goes out of scope at the return, so the caller finds all the bytes
    // on disk.
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

// Qt Test runs the private slots as tests in the order declared and pairs each with the slot of
// the same name ending in _data, which supplies its rows. A renamed test needs its _data slot
// renamed with it.
class TestSp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every data row. It clears the pending copy, which lives in
    // globals and would otherwise prefill the editor of the next test; category, goods id and user
    // name are not reset here, so tests set those they depend on.
    void init() { CopyGoodsPending = false; CopiedGoods.reset(); }

    void newItemLoopWithCopy_data() { addKinds(); }
    void newItemLoopWithCopy();
    void validation_data();
    void validation();
    void existingCodeRefusedOnlyForNew_data() { addKinds(); }
    void existingCodeRefusedOnlyForNew();
    void postFailureKeepsRecord_data() { addKinds(); }
    void postFailureKeepsRecord();
    void emptyUnitListOffersShuang();
    void rootOfTreeKeepsCategory();
    void editKeepsDisabledItemDisabled_data() { addKinds(); }
    void editKeepsDisabledItemDisabled();
    void copyFromGoodsList();
    void pictures_data() { addKinds(); }
    void pictures();
    void deleteAddedItem_data() { addKinds(); }
    void deleteAddedItem();
    void closeRemovesOnlyOwnTempRows();
    void functionKeys();
    void numberBoxesTakeNumbersOnly_data();
    void emptyMinimumStoredAlike_data() { addKinds(); }
    void emptyMinimumStoredAlike();
    void numberBoxesTakeNumbersOnly();
    void escClosesOpenListOnly_data();
    void escClosesOpenListOnly();
    void screenshots();
};

// Walks through three items in one window: 1200016 is saved and copied, 1200017 is saved with the
// copy switched off, and 1200018 is refused and then abandoned. It covers the loop in which each
// successful save leaves a new record ready for input.
void TestSp::newItemLoopWithCopy()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    CurUserName = QStringLiteral("admin");
    category12();
    // An empty goods id makes the default constructor open for a new item, as the editMode() check
    // confirms.
    CurGoodsId.clear();

    TFsp w;
    QVERIFY(!w.editMode());
    QCOMPARE(w.windowTitle(), QStringLiteral("商品信息"));
    QCOMPARE(ui(w).GroupBox1()->title(), QStringLiteral("新建商品信息"));
    QVERIFY(ui(w).CheckBox1()->isChecked());
    QCOMPARE(ui(w).DBEdit1()->text(), QStringLiteral("1200016"));
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("工艺品"));
    QCOMPARE(ui(w).Edit2()->text(), QStringLiteral("￥0.00"));

    type(ui(w).DBEdit2(), QStringLiteral("礼品盒A-1"));
    typeCombo(ui(w).DBComboBox2(), QStringLiteral("个"));
    ui(w).Edit2()->setValue(Currency::fromString("12.5"));
    ui(w).Edit3()->setValue(Currency::fromString("25"));
    type(ui(w).DBEdit5(), QStringLiteral("3"));
    QVERIFY(w.btnSaveClick());

    QCOMPARE(text("select spmc from spxx where id='1200016'"), QStringLiteral("礼品盒A-1"));
    // The short code is derived from the name on saving: the Chinese characters give their pinyin
    // initials (LPH) and the other characters stay as typed (A-1).
    QCOMPARE(text("select jm from spxx where id='1200016'"), QStringLiteral("LPHA-1"));
    QCOMPARE(count("select lbid from spxx where id='1200016'"), 12);
    QCOMPARE(count("select jy from spxx where id='1200016'"), 0);
    QCOMPARE(money("select jj from spxx where id='1200016'"), Currency::fromString("12.5"));
    QCOMPARE(money("select sj from spxx where id='1200016'"), Currency(25));
    // A saved item is also entered in tempsp under the operator's name; this is the list that
    // addedGoods() shows.
    QCOMPARE(count("select count(*) from tempsp where id='1200016' and czy='admin'"), 1);
    QCOMPARE(w.addedGoods()->recordCount(), 1);

    // The next item is prepared as a copy under the next code.
    QVERIFY(w.record()->state() == DataSetState::Insert);
    QCOMPARE(ui(w).DBEdit1()->text(), QStringLiteral("1200017"));
    QCOMPARE(ui(w).DBEdit2()->text(), QStringLiteral("礼品盒A-1"));
    QCOMPARE(ui(w).DBComboBox2()->currentText(), QStringLiteral("个"));
    QCOMPARE(ui(w).DBEdit5()->text(), QStringLiteral("3"));
    QCOMPARE(ui(w).Edit2()->value(), Currency::fromString("12.5"));
    QCOMPARE(ui(w).Edit3()->value(), Currency(25));

    // Without the copy the next one keeps name, unit and minimum stock, but not the prices.
    ui(w).CheckBox1()->setChecked(false);
    type(ui(w).DBEdit2(), QStringLiteral("礼品盒A-2"));
    QVERIFY(w.btnSaveClick());
    QCOMPARE(money("select sj from spxx where id='1200017'"), Currency(25));
    QCOMPARE(ui(w).DBEdit1()->text(), QStringLiteral("1200018"));
    QCOMPARE(ui(w).DBEdit2()->text(), QStringLiteral("礼品盒A-2"));
    QCOMPARE(ui(w).Edit3()->value(), Currency());
    QCOMPARE(w.addedGoods()->recordCount(), 2);

    // A price with more digits than money holds is refused by name, never stored as 0.
    type(ui(w).DBEdit2(), QStringLiteral("礼品盒A-3"));
    ui(w).Edit3()->setText(QStringLiteral("99999999999999999999"));
    env.msgs().expect(QStringLiteral("零售价格不是有效的金额，请重新输入。"));
    QVERIFY(!w.btnSaveClick());
    QCOMPARE(count("select count(*) from spxx where id='1200018'"), 0);
    // An empty pending list proves that the expected message really appeared, not merely that the
    // save was refused.
    QVERIFY(env.msgs().pending().isEmpty());

    // The prepared record is never posted unless saved.
    w.btnExitClick();
    QCOMPARE(count("select count(*) from spxx where id='1200018'"), 0);
}

// An item saved with no minimum stock and the copy made from it store the same value, so the
// goods list shows and sums both alike.
void TestSp::emptyMinimumStoredAlike()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    CurUserName = QStringLiteral("admin");
    category12();
    CurGoodsId.clear();
    TFsp w;
    type(ui(w).DBEdit2(), QStringLiteral("无下限A"));
    typeCombo(ui(w).DBComboBox2(), QStringLiteral("个"));
    QCOMPARE(ui(w).DBEdit5()->text(), QString());
    // The check box stays ticked, so the second item is a copy of the first, with only the name
    // typed anew.
    QVERIFY(w.btnSaveClick());
    type(ui(w).DBEdit2(), QStringLiteral("无下限B"));
    QVERIFY(w.btnSaveClick());
    // In SQL a null is not equal to 0, so an item stored with a null minimum would drop out and
    // the count would be 1.
    QCOMPARE(count("select count(*) from spxx where spmc like '无下限%' and zdkc=0"), 2);
}

// Each row leaves out one required entry and fills in the rest, so the message can come only from
// the entry that is missing. The name is a single space, not an empty string, to show that a blank
// name is refused too.
void TestSp::validation_data()
{
    QTest::addColumn<bool>("category");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("message");
    QTest::newRow("no category") << false << "9900001" << "笔" << "个" << "请选择商品类别";
    QTest::newRow("no code") << true << "" << "笔" << "个" << "输入商品编号!";
    QTest::newRow("no name") << true << "1200016" << " " << "个" << "请输入商品名称!";
    QTest::newRow("no unit") << true << "1200016" << "笔" << "" << "请输入商品单位!";
}

void TestSp::validation()
{
    QFETCH(bool, category);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, unit);
    QFETCH(QString, message);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    category12();
    // category12() has just made its category current, so the row without one has to clear it
    // again before the window is built.
    if (!category)
        CurCategory.reset();
    CurGoodsId.clear();
    TFsp w;
    w.show();
    type(ui(w).DBEdit1(), code);
    type(ui(w).DBEdit2(), name);
    typeCombo(ui(w).DBComboBox2(), unit);
    env.msgs().expect(message);
    QVERIFY(!w.btnSaveClick());
    QCOMPARE(env.msgs().messages().last().caption, QStringLiteral("提示信息"));
    QVERIFY(w.record()->state() == DataSetState::Insert);
    // Only the missing unit is checked for where the focus goes. Either the combo box or its inner
    // line edit may be reported as the focused widget, so both are accepted.
    if (unit.isEmpty())
        QVERIFY(w.focusWidget() == ui(w).DBComboBox2()
                || w.focusWidget() == ui(w).DBComboBox2()->lineEdit());
    // Five is the four items of the test shop plus 1200015 from category12(); a sixth would mean
    // the refused record had been stored.
    QCOMPARE(count("select count(*) from spxx"), 5);
}

// The same code is used both ways: typed into a new item it must be refused and leave the stored
// name alone, while opening that item for editing must let it be saved under its own code. The
// first window is closed off in its own block so that only one editor exists at a time.
void TestSp::existingCodeRefusedOnlyForNew()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    category12();
    CurGoodsId.clear();
    {
        TFsp w;
        type(ui(w).DBEdit1(), TestShop::MusicBox);
        type(ui(w).DBEdit2(), QStringLiteral("另一个音乐盒"));
        typeCombo(ui(w).DBComboBox2(), QStringLiteral("个"));
        env.msgs().expect(QStringLiteral("编号已存在，请重新输入"));
        QVERIFY(!w.btnSaveClick());
        QVERIFY(w.record()->isEditing());
        QCOMPARE(text("select spmc from spxx where id=?", {TestShop::MusicBox}),
                 QStringLiteral("音乐盒"));
    }
    // Editing the item itself is no clash with its own code.
    TFsp w(TestShop::MusicBox);
    QVERIFY(w.editMode());
    QCOMPARE(w.windowTitle(), QStringLiteral("修改商品信息"));
    QCOMPARE(w.width(), 505);
    QVERIFY(!ui(w).DBEdit1()->isEnabled());
    QVERIFY(ui(w).CheckBox1()->isHidden());
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("礼品"));
    QCOMPARE(ui(w).Edit3()->text(), QStringLiteral("￥35.00"));
    type(ui(w).DBEdit2(), QStringLiteral("八音盒"));
    ui(w).Edit3()->setValue(Currency(36));
    QVERIFY(w.btnSaveClick());
    // In edit mode a save ends the dialog as accepted, unlike the new-item mode, where the window
    // goes on to a next record.
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(text("select spmc from spxx where id=?", {TestShop::MusicBox}),
             QStringLiteral("八音盒"));
    QCOMPARE(text("select jm from spxx where id=?", {TestShop::MusicBox}), QStringLiteral("BYH"));
    QCOMPARE(money("select sj from spxx where id=?", {TestShop::MusicBox}), Currency(36));
    QCOMPARE(count("select lbid from spxx where id=?", {TestShop::MusicBox}),
             TestShop::GiftCategory);
    // Neither the refused new item nor the edited one may enter the list of added goods.
    QCOMPARE(count("select count(*) from tempsp"), 0);
}

void TestSp::postFailureKeepsRecord()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    category12();
    // The failure is injected after category12(), which has to insert into spxx itself.
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("spxx")));
    CurGoodsId.clear();
    TFsp w;
    type(ui(w).DBEdit2(), QStringLiteral("花瓶"));
    typeCombo(ui(w).DBComboBox2(), QStringLiteral("个"));
    env.msgs().expect(QStringLiteral("注入的故障"));
    QVERIFY(!w.btnSaveClick());
    // The record must still be in insert state with the typed name in its box, so that the user
    // can try again. The counts below show that neither the item nor its row in tempsp was left
    // behind.
    QVERIFY(w.record()->state() == DataSetState::Insert);
    QCOMPARE(ui(w).DBEdit2()->text(), QStringLiteral("花瓶"));
    QCOMPARE(count("select count(*) from spxx"), 5);
    QCOMPARE(count("select count(*) from tempsp"), 0);
    QVERIFY(env.msgs().pending().isEmpty());
}

void TestSp::emptyUnitListOffersShuang()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    // The units are removed before the window is built, because the list is checked as soon as the
    // constructor returns.
    QVERIFY(TestDb::exec("delete from dw"));
    category12();
    CurGoodsId.clear();
    TFsp w;
    QCOMPARE(ui(w).DBComboBox2()->count(), 1);
    QCOMPARE(ui(w).DBComboBox2()->itemText(0), QStringLiteral("双"));
    QCOMPARE(ui(w).DBComboBox2()->currentText(), QStringLiteral("双"));
    type(ui(w).DBEdit2(), QStringLiteral("拖鞋"));
    // The unit is not typed here. The save succeeds only if the preselected entry has reached the
    // record and is not just displayed.
    QVERIFY(w.btnSaveClick());
    QCOMPARE(text("select dw from spxx where id='1200016'"), QStringLiteral("双"));
}

// Clicking the root, which stands for all categories, must change nothing and leave the panel
// open; clicking a real category must close the panel and change category, code and CurCategory
// together. The window is shown first because isVisible() is false for a child of a hidden window.
void TestSp::rootOfTreeKeepsCategory()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    category12();
    CurGoodsId.clear();
    TFsp w;
    w.show();
    w.SpeedButton1Click();
    QVERIFY(ui(w).Panel1()->isVisible());
    QTreeWidgetItem *root = ui(w).TreeView1()->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("所有类别"));
    QVERIFY(root->isExpanded());
    QVERIFY(root->childCount() >= 3);
    w.TreeView1Click(root);
    QVERIFY(ui(w).Panel1()->isVisible());
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("工艺品"));
    type(ui(w).DBEdit2(), QStringLiteral("挂件"));
    typeCombo(ui(w).DBComboBox2(), QStringLiteral("个"));
    QVERIFY(w.btnSaveClick());
    QCOMPARE(count("select lbid from spxx where id='1200016'"), 12);

    // A category node moves the new item there with that category's next code.
    QTreeWidgetItem *toys = nullptr;
    // The toys category sits on the second level below the root, hence the two loops. The outer
    // one stops once it is found.
    for (int i = 0; i < root->childCount() && !toys; ++i) {
        QTreeWidgetItem *n = root->child(i);
        for (int j = 0; j < n->childCount(); ++j) {
            if (n->child(j)->text(0) == QStringLiteral("玩具"))
                toys = n->child(j);
        }
    }
    QVERIFY(toys);
    // The record moved here is the one prepared after the save above. Its code changes from the 12
    // series to 0201002, the next free one among the toys.
    w.TreeView1Click(toys);
    QVERIFY(!ui(w).Panel1()->isVisible());
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("玩具"));
    QCOMPARE(ui(w).DBEdit1()->text(), QStringLiteral("0201002"));
    QCOMPARE(CurCategory->id, TestShop::ToyCategory);
}

// A new item is stored with jy 0, so this guards against an edit writing that same 0 over an item
// whose jy is 1. The changed remark proves that the save really took place.
void TestSp::editKeepsDisabledItemDisabled()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    TFsp w(TestShop::OldCard);
    type(ui(w).DBEdit8(), QStringLiteral("旧款"));
    QVERIFY(w.btnSaveClick());
    QCOMPARE(count("select jy from spxx where id=?", {TestShop::OldCard}), 1);
    QCOMPARE(text("select bz from spxx where id=?", {TestShop::OldCard}), QStringLiteral("旧款"));
}

void TestSp::copyFromGoodsList()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    // The current category is deliberately not that of the copied item: the code 0201002 and the
    // category name expected below can only come from the copy.
    CurCategory = TlbInfo{TestShop::JewelleryCategory, QStringLiteral("饰品"), 0};
    CurGoodsId.clear();
    CopyGoodsPending = true;
    // The values are matched to the members by position: name, unit, size, colour, brand, category
    // name, purchase price, retail price, category id. Reordering the struct would silently swap
    // the strings.
    CopiedGoods = TSpxx{QStringLiteral("泰迪熊"), QStringLiteral("只"), QStringLiteral("30厘米"),
                        QStringLiteral("棕"), QStringLiteral("华美"), QStringLiteral("玩具"),
                        Currency(30), Currency(58), TestShop::ToyCategory};
    TFsp w;
    QCOMPARE(ui(w).DBEdit1()->text(), QStringLiteral("0201002"));
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("玩具"));
    QCOMPARE(ui(w).DBEdit2()->text(), QStringLiteral("泰迪熊"));
    QCOMPARE(ui(w).DBEdit6()->text(), QStringLiteral("30厘米"));
    QCOMPARE(ui(w).DBComboBox3()->currentText(), QStringLiteral("棕"));
    QCOMPARE(ui(w).DBComboBox1()->currentText(), QStringLiteral("华美"));
    QCOMPARE(ui(w).Edit3()->value(), Currency(58));
    QVERIFY(w.btnSaveClick());
    // The copy lands in the copied item's category, where its code came from.
    QCOMPARE(count("select lbid from spxx where id='0201002'"), TestShop::ToyCategory);
    // Saving leaves the copy pending; only leaving the editor ends it.
    QVERIFY(CopyGoodsPending);
    w.btnExitClick();
    QVERIFY(!CopyGoodsPending);
}

// Follows a picture through its life. It is stored in spxx_img under the item's code at once,
// before the item itself is saved, so leaving without saving has to remove it, while a saved item
// keeps it until it is deleted in edit mode.
void TestSp::pictures()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    category12();
    CurGoodsId.clear();
    const QString big = pictureFile(env, "big.jpg", 150);
    const QString small = pictureFile(env, "small.jpg", 20);
    {
        TFsp w;
        // Yes to "cancel?" keeps the picture as it was.
        env.msgs().expect(QStringLiteral("当前的文件是150K"), Msg::Yes);
        QVERIFY(!w.addPictureFile(big));
        QCOMPARE(count("select count(*) from spxx_img"), 0);
        env.msgs().expect(QStringLiteral("建议文件大小不超过100K"), Msg::No);
        QVERIFY(w.addPictureFile(big));
        QCOMPARE(env.msgs().messages().last().caption, QStringLiteral("系统提示"));
        QCOMPARE(count("select count(*) from spxx_img where spxxid='1200016'"), 1);
        // The full 153600 bytes, padding included, show that the file is stored as it is and not
        // encoded again.
        QCOMPARE(TestDb::scalar("select image from spxx_img").toByteArray().size(), 150 * 1024);
        QVERIFY(!ui(w).Image1()->pixmap().isNull());
        // The item is never saved: its picture goes when the editor is left.
        w.btnExitClick();
    }
    QCOMPARE(count("select count(*) from spxx_img"), 0);

    // A saved item keeps its picture; "删除" takes it away.
    {
        TFsp w;
        // The 20K file lies below the 100K named in the question, so no message is queued for it.
        // The code is 1200016 again, because the first window never saved its item.
        QVERIFY(w.addPictureFile(small));
        type(ui(w).DBEdit2(), QStringLiteral("相框"));
        typeCombo(ui(w).DBComboBox2(), QStringLiteral("个"));
        QVERIFY(w.btnSaveClick());
        // The next item has no picture of its own and shows none.
        QCOMPARE(ui(w).Image1()->pixmap().toImage(),
                 QPixmap(QStringLiteral(":/shop/pictures/nopicture.png")).toImage());
        w.btnExitClick();
    }
    QCOMPARE(count("select count(*) from spxx_img where spxxid='1200016'"), 1);
    TFsp w(QStringLiteral("1200016"));
    // The picture row is gone right after the click, without a save.
    w.BitBtn3Click();
    QCOMPARE(count("select count(*) from spxx_img"), 0);
}

void TestSp::deleteAddedItem()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    CurUserName = QStringLiteral("admin");
    category12();
    CurGoodsId.clear();
    TFsp w;
    // The picture belongs to 1200016, the first item. The second, 1200017, is saved without one,
    // so the deletion at the end can be checked against spxx_img as well.
    QVERIFY(w.addPictureFile(pictureFile(env, "p.jpg", 10)));
    type(ui(w).DBEdit2(), QStringLiteral("笔筒"));
    typeCombo(ui(w).DBComboBox2(), QStringLiteral("个"));
    QVERIFY(w.btnSaveClick());
    type(ui(w).DBEdit2(), QStringLiteral("镇纸"));
    QVERIFY(w.btnSaveClick());
    QCOMPARE(w.addedGoods()->recordCount(), 2);

    // 1200017 went into stock: it stays.
    QVERIFY(TestDb::exec("insert into kc (spid, ck, sl, cbj, xssl)"
                         " values ('1200017', 1, 0, 0, 0)"));
    // The delete button works on the current row of addedGoods(), so the test moves the cursor to
    // choose the item.
    w.addedGoods()->last();
    QCOMPARE(w.addedGoods()->fieldByName("id")->asString(), QStringLiteral("1200017"));
    // Two messages come from one click: the confirmation first, then the refusal because of the
    // stock row. They are queued in that order.
    env.msgs().expect(QStringLiteral("确实要删除该商品信息吗?"), Msg::Yes);
    env.msgs().expect(QStringLiteral("该商品已发生过业务，不能进行删除!"));
    w.BitBtn1Click();
    QCOMPARE(env.msgs().messages().first().caption, QStringLiteral("提示信息"));
    QCOMPARE(count("select count(*) from spxx where id='1200017'"), 1);
    QCOMPARE(w.addedGoods()->recordCount(), 2);

    // No answered No deletes nothing.
    w.addedGoods()->first();
    env.msgs().expect(QStringLiteral("确实要删除该商品信息吗?"), Msg::No);
    w.BitBtn1Click();
    QCOMPARE(count("select count(*) from spxx where id='1200016'"), 1);

    // Without business the item goes with its picture and its list row.
    env.msgs().expect(QStringLiteral("确实要删除该商品信息吗?"), Msg::Yes);
    w.BitBtn1Click();
    QCOMPARE(count("select count(*) from spxx where id='1200016'"), 0);
    QCOMPARE(count("select count(*) from spxx_img where spxxid='1200016'"), 0);
    QCOMPARE(count("select count(*) from tempsp where id='1200016'"), 0);
    QCOMPARE(w.addedGoods()->recordCount(), 1);
    QVERIFY(env.msgs().pending().isEmpty());
}

// The list is shown across operators but cleaned up per operator: on closing, admin's row goes and
// lisi's stays. This needs CurUserName to match the czy value of the inserted row.
void TestSp::closeRemovesOnlyOwnTempRows()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    QVERIFY(TestDb::exec("insert into tempsp (id, spmc, czy) values ('X1', '他人的', 'lisi')"));
    QVERIFY(TestDb::exec("insert into tempsp (id, spmc, czy) values ('X2', '我的', 'admin')"));
    CurUserName = QStringLiteral("admin");
    category12();
    CurGoodsId.clear();
    {
        TFsp w;
        // Every operator's added goods are listed while the editor is open.
        QCOMPARE(w.addedGoods()->recordCount(), 2);
        // Uses close() instead of the exit button to show that the clean-up happens on this way
        // out too.
        w.close();
    }
    QCOMPARE(count("select count(*) from tempsp where czy='admin'"), 0);
    QCOMPARE(count("select count(*) from tempsp where czy='lisi'"), 1);

    // Edit mode leaves the list alone.
    QVERIFY(TestDb::exec("insert into tempsp (id, spmc, czy) values ('X3', '我的', 'admin')"));
    {
        TFsp w(TestShop::MusicBox);
        w.btnExitClick();
    }
    QCOMPARE(count("select count(*) from tempsp where czy='admin'"), 1);
}

void TestSp::functionKeys()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    category12();
    CurGoodsId.clear();
    // Only the flag is set and no goods are supplied, so the item still gets 1200016 from the
    // current category. The flag is there to show that Esc clears it, as btnExitClick does.
    CopyGoodsPending = true;
    TFsp w;
    w.show();
    w.activateWindow();
    // Key handling depends on the window being active, so the test waits for that before sending
    // any key.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    type(ui(w).DBEdit2(), QStringLiteral("风铃"));
    typeCombo(ui(w).DBComboBox2(), QStringLiteral("个"));
    // F5 saves from any box; Esc leaves as the exit button does.
    QTest::keyClick(ui(w).DBEdit2(), Qt::Key_F5);
    QCOMPARE(count("select count(*) from spxx where id='1200016'"), 1);
    QTest::keyClick(ui(w).DBEdit2(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QVERIFY(!CopyGoodsPending);
    // After F5 the editor already holds the next record, 1200017; Esc must drop it unsaved.
    QCOMPARE(count("select count(*) from spxx where id='1200017'"), 0);
}

// The number boxes of the editor, by the column they fill.
static QLineEdit *numberBox(const TFsp &w, const QString &field)
{
    if (field == u"zdkc")
        return ui(w).DBEdit5();
    return field == u"jj" ? ui(w).Edit2() : ui(w).Edit3();
}

void TestSp::numberBoxesTakeNumbersOnly_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Nothing typed is no minimum, stored as 0 like every item without one.
    QTest::newRow("minimum stock: letters") << "zdkc" << "abc" << "0";
    // The minimum stock keeps digits only: "1a2-3.5" loses the letter, the minus and the point and
    // becomes 1235. The price boxes keep the point, so "x12.5y" becomes 12.5.
    QTest::newRow("minimum stock: mixed") << "zdkc" << "1a2-3.5" << "1235";
    QTest::newRow("purchase price") << "jj" << "x12.5y" << "12.5";
    // The expected text is 9.9 and not 9.90 because the stored value is formatted by
    // QString::number.
    QTest::newRow("retail price") << "sj" << "o9.90" << "9.9";
}

void TestSp::numberBoxesTakeNumbersOnly()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    category12();
    CurGoodsId.clear();
    TFsp w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    type(ui(w).DBEdit2(), QStringLiteral("台灯"));
    typeCombo(ui(w).DBComboBox2(), QStringLiteral("个"));
    QLineEdit *box = numberBox(w, field);
    box->setFocus();
    // Selecting everything first makes the typed keys replace what the box already shows, such as
    // the zero price.
    box->selectAll();
    // Real key events are needed here. The type() helper sets the whole text at once and would not
    // show how the box treats single characters as they are typed.
    QTest::keyClicks(box, typed);
    QVERIFY(w.btnSaveClick());
    QVERIFY(env.msgs().messages().isEmpty());
    const QVariant value = TestDb::scalar(QStringLiteral("select %1 from spxx where id='1200016'")
                                              .arg(field));
    // A null is turned into an empty string before the comparison. Converted to a number it would
    // read as 0 and the "letters" row would pass without a stored 0.
    QCOMPARE(value.isNull() ? QString() : QString::number(value.toDouble()), stored);
}

void TestSp::escClosesOpenListOnly_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("category") << "category";
    QTest::newRow("unit") << "unit";
    QTest::newRow("colour") << "colour";
    QTest::newRow("brand") << "brand";
}

// Esc has two meanings: with a list open it closes just that list, and otherwise it leaves the
// editor. Each row opens one list, presses Esc, checks that window and typed name are still there,
// then presses Esc again.
void TestSp::escClosesOpenListOnly()
{
    QFETCH(QString, list);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    category12();
    CurGoodsId.clear();
    TFsp w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    type(ui(w).DBEdit2(), QStringLiteral("留住的名称"));
    if (list == u"category") {
        w.SpeedButton1Click();
        QVERIFY(ui(w).Panel1()->isVisible());
        QTest::keyClick(ui(w).TreeView1(), Qt::Key_Escape);
        QVERIFY(!ui(w).Panel1()->isVisible());
    } else {
        QComboBox *combo = list == u"unit" ? ui(w).DBComboBox2()
                           : list == u"colour" ? ui(w).DBComboBox3() : ui(w).DBComboBox1();
        // A combo box without entries opens no popup, so one is added in case the shop has no
        // colours or brands.
        combo->addItem(QStringLiteral("一项"));
        combo->showPopup();
        QWidget *popup = QApplication::activePopupWidget();
        QVERIFY(popup);
        // The key goes to the popup and not to the combo box, since an open popup is what receives
        // the keyboard.
        QTest::keyClick(popup, Qt::Key_Escape);
        QVERIFY(!QApplication::activePopupWidget());
    }
    QVERIFY(w.isVisible());
    QCOMPARE(ui(w).DBEdit2()->text(), QStringLiteral("留住的名称"));
    // With the list closed, Esc leaves as before.
    QTest::keyClick(ui(w).DBEdit2(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

// Saves pictures of the editor in both modes for viewing; they are not compared with anything. The
// new-item picture is taken after a save and with the category panel open, so that it shows the
// added goods and the tree as well.
void TestSp::screenshots()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    CurUserName = QStringLiteral("admin");
    category12();
    CurGoodsId.clear();
    {
        TFsp w;
        w.show();
        type(ui(w).DBEdit2(), QStringLiteral("礼品盒"));
        typeCombo(ui(w).DBComboBox2(), QStringLiteral("个"));
        QVERIFY(w.btnSaveClick());
        w.SpeedButton1Click();
        QVERIFY(ui(w).Panel1()->isVisible());
        QCOMPARE(ui(w).StatusBar1()->currentMessage(),
                 QStringLiteral("选择类别后,商品可以按定义和修改编号，保存后,商品编号将不再允许修改！"));
        QVERIFY(w.grab().save(screenshotPath("goods-editor-new.png")));
    }
    TFsp w(TestShop::MusicBox);
    w.show();
    QVERIFY(w.grab().save(screenshotPath("goods-editor-edit.png")));
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestSp)
#include "tst_sp.moc"
