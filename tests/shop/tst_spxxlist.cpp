/*
 * Drives the goods list window TfrmSpxxlist over a test shop database and checks what it shows,
 * asks and stores. Each test makes a TestEnv, opens the shop, adds any rows it needs and only then
 * builds the window, so that the window loads them. Answers to message boxes are queued with
 * expect() before the click or drop that raises them, and an empty pending() afterwards proves
 * that they were all asked. Results are read from the list itself, from the tables by plain SQL,
 * and from globals such as CurCategory, CurGoodsId and CopiedGoods that the window shares with
 * other forms. Half of the tests run on both SQLite and PostgreSQL, the others on SQLite alone.
 */
#include "shop/spxxlist.h"

#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/office/XlsxReader.h"
#include "platform/ui/DataGrid.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopMasters.h"
#include "shop/kcspinit.h"
#include "shop/sp.h"
#include "shop/tsxx.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QRadioButton>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Gives a test two rows, so that it runs once for each database. The column name must match the
// QFETCH(QString, kind) in the test.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Adds one item with fixed unit, prices 10 and 20 and, unless told otherwise, no stock and not
// disabled. The parameters take disabled before stock, but the values are bound in column order,
// kc before jy; keep the two apart when adding a column.
bool addGoods(const QString &code, const QString &name, int category, int disabled = 0,
              int stock = 0)
{
    return TestDb::exec("insert into spxx (id, spmc, jm, lbid, dw, jj, sj, kc, zdkc, jy)"
                        " values (?, ?, ?, ?, '个', 10, 20, ?, 0, ?)",
                        {code, name, GetPinyinInitials(name), category, stock, disabled});
}

// Adds a category; parent 0 puts it directly under the root node. The initials come from the name,
// because the category search matches on them.
bool addCategory(int id, int parent, const QString &name)
{
    return TestDb::exec("insert into lb (id, parentid, name, jm, ckid) values (?, ?, ?, ?, 1)",
                        {id, parent, name, GetPinyinInitials(name)});
}

// The codes the list shows.
QSet<QString> listed(const TfrmSpxxlist &list)
{
    // A set: the order of the rows is not compared, and a code listed twice would not be noticed.
    QSet<QString> codes;
    DataSet *ds = list.goods();
    const int id = ds->fieldIndex("id");
    for (int row = 0; row < ds->recordCount(); ++row)
        codes << ds->cellValue(row, id).toString();
    return codes;
}

// Turns a code into a row of the grid, counted from 0, while recNo() counts from 1. The search
// moves the current record of the list; -1 means the code is not listed.
int rowOf(const TfrmSpxxlist &list, const QString &code)
{
    if (!list.goods()->Locate("id", code))
        return -1;
    return list.goods()->recNo() - 1;
}

// The state that a refused or failed action must leave alone: each item's category and disabled
// flag, and the category tree. Other columns, such as stock or prices, are not covered. The fixed
// order makes two snapshots comparable.
QString snapshot()
{
    return TestDb::snapshot({QStringLiteral("select id, lbid, jy from spxx order by id"),
                             QStringLiteral("select id, parentid, name from lb order by id")});
}

const QString Music = TestShop::MusicBox;
const QString Teddy = TestShop::TeddyBear;
const QString Necklace = TestShop::Necklace;
// The shop's own disabled item: missing from the normal list, yet found by the search, which looks
// at all states.
const QString OldCard = TestShop::OldCard;

} // namespace

// Qt Test runs the private slots in the order of their declaration and feeds each from the slot of
// the same name with _data added, so the two must be renamed together.
class TestSpxxlist : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deleteSelected_data();
    void deleteSelected();
    void categoryFilter_data() { addKinds(); }
    void categoryFilter();
    void search_data();
    void search();
    void disableWithStock();
    void categories_data() { addKinds(); }
    void categories();
    void drops_data() { addKinds(); }
    void drops();
    void dragGoodsOntoTree();
    void copyAdd();
    void exportToExcel();
    void realEditorAndKeys();
};

// Two kinds of business on two databases make four rows. Either kind alone must be enough to keep
// an item from being deleted.
void TestSpxxlist::deleteSelected_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("business");
    // The quantity is 0: the mere presence of a stock row counts as business, not the amount.
    const QString stock = QStringLiteral("insert into kc (spid, ck, sl, cbj, xssl)"
                                         " values ('0301101', 1, 0, 0, 0)");
    const QString sale = QStringLiteral("insert into lsxssp (xsid, spid, dj, sl, zje)"
                                        " values ('XS070105010001', '0301101', 5, 1, 5)");
    for (const char *k : {"sqlite", "postgres"}) {
        QTest::addRow("%s stock row", k) << QString::fromUtf8(k) << stock;
        QTest::addRow("%s sales line only", k) << QString::fromUtf8(k) << sale;
    }
}

// Deletes three items of which only the first has business, so a mixed selection must lose two and
// keep one. Then the remaining item is tried alone, which takes the path with other messages.
void TestSpxxlist::deleteSelected()
{
    QFETCH(QString, kind);
    QFETCH(QString, business);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    const QStringList codes{"0301101", "0301102", "0301103"};
    for (const QString &code : codes) {
        QVERIFY(addGoods(code, QStringLiteral("删除品") + code, TestShop::JewelleryCategory));
        // Each item gets a picture, so that the count of spxx_img below shows whether pictures go
        // with their goods and stay with the one that is kept.
        StoreGoodsPicture(code, QByteArray("picture"));
    }
    QVERIFY(TestDb::exec(business));

    TfrmSpxxlist list;
    for (const QString &code : codes)
        list.grid()->selectRow(rowOf(list, code), true);
    env.msgs().expect(QStringLiteral("确定要删除选中的3件商品吗?"), Msg::Yes);
    env.msgs().expect(QStringLiteral("有1件商品已发生过业务，未能删除!"));
    list.deleteClick();
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(env.msgs().messages().first().caption, QStringLiteral("提示信息"));
    QCOMPARE(TestDb::scalar("select count(*) from spxx where id like '03011%'").toInt(), 1);
    QCOMPARE(TestDb::scalar("select count(*) from spxx_img where spxxid like '03011%'").toInt(),
             1);
    QVERIFY(listed(list).contains("0301101"));
    QVERIFY(!listed(list).contains("0301102"));

    // One item in use: its own message.
    QVERIFY(list.goods()->Locate("id", "0301101"));
    // With no row selected the deletion falls back to the current record, which was just set to
    // 0301101.
    list.grid()->clearSelection();
    env.msgs().expect(QStringLiteral("确实要删除该商品信息吗?"), Msg::Yes);
    env.msgs().expect(QStringLiteral("该商品已发生过业务，不能进行删除!"));
    list.deleteClick();
    QCOMPARE(TestDb::scalar("select count(*) from spxx where id='0301101'").toInt(), 1);
    QVERIFY(env.msgs().pending().isEmpty());
}

// Builds category 12 with children 13 and 14 beside the shop's own ones, then narrows and widens
// the list by category, state and category search.
void TestSpxxlist::categoryFilter()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(addCategory(12, 0, QStringLiteral("文具")));
    QVERIFY(addCategory(13, 12, QStringLiteral("笔")));
    QVERIFY(addCategory(14, 12, QStringLiteral("本子")));
    QVERIFY(addGoods("1200001", QStringLiteral("文具盒"), 12));
    QVERIFY(addGoods("1300001", QStringLiteral("钢笔"), 13));
    QVERIFY(addGoods("1400001", QStringLiteral("笔记本"), 14));
    QVERIFY(addGoods("1400002", QStringLiteral("旧本子"), 14, 1));
    // Goods whose category is gone are not listed.
    QVERIFY(addGoods("9900001", QStringLiteral("无类别"), 99));

    TfrmSpxxlist list;
    QCOMPARE(list.tree()->topLevelItem(0)->text(0), QStringLiteral("所有商品"));
    // Six of the goods qualify. 1400002 is left out as disabled, and 9900001 because there is no
    // category 99.
    const QSet<QString> normal{Music, Teddy, Necklace, "1200001", "1300001", "1400001"};
    QCOMPARE(listed(list), normal);
    QCOMPARE(list.findChild<QLabel *>("StatusPanel0")->text(), QStringLiteral("商品数量:6"));
    // Footers from the whole list: the sums of stock, the average prices.
    const int kc = list.grid()->findColumn("kc");
    // The added goods have no stock, so the 15 comes from the shop's own three items.
    QCOMPARE(list.grid()->footerText(kc, 0), QStringLiteral("15"));
    // The six prices add up to 160, and 160 / 6 gives 26.67. If 9900001 with its price of 10 were
    // counted too, it would be 170 / 7 = 24.29.
    QCOMPARE(list.grid()->footerText(list.grid()->findColumn("jj"), 0),
             QStringLiteral("￥26.67"));

    list.categoryClick(list.categoryNode(12));
    // A click on a parent also lists the goods of its children 13 and 14. The extra parentheses
    // are needed: without them the macro would split its arguments at the commas inside the
    // braces.
    QCOMPARE(listed(list), (QSet<QString>{"1200001", "1300001", "1400001"}));
    QCOMPARE(CurCategory->id, 12);
    // Another state keeps the category.
    list.setState(GoodsState::Disabled);
    // OldCard is disabled too, but it is not under category 12, so only 1400002 remains.
    QCOMPARE(listed(list), QSet<QString>{"1400002"});
    list.setState(GoodsState::Normal);
    list.categoryClick(list.categoryNode(0));
    QCOMPARE(listed(list), normal);

    // Category search by initials (case-blind); no match changes nothing.
    list.searchCategory(QStringLiteral("wj"));
    // The initials WJ fit both 玩具 and the added 文具. Only the toy category's item is listed, so a
    // search picks one category and does not join all matches.
    QCOMPARE(listed(list), (QSet<QString>{Teddy}));
    list.searchCategory(QStringLiteral("没有这类"));
    QCOMPARE(listed(list), (QSet<QString>{Teddy}));
    // Blanks alone count as no search text and bring back the whole list.
    list.searchCategory(QStringLiteral("  "));
    QCOMPARE(listed(list), normal);
    QVERIFY(env.msgs().messages().isEmpty());

    QVERIFY(list.categoryNode(12)->parent() == list.categoryNode(0));
    list.tree()->expandAll();
    list.categoryClick(list.categoryNode(TestShop::GiftCategory));
    list.tree()->setCurrentItem(list.categoryNode(TestShop::GiftCategory));
    QVERIFY(list.grab().save(screenshotPath("goods-list.png")));
}

// The special characters must be taken literally. Each of them has an item that would give a wrong
// result, or an SQL error, if the text went into the query unescaped.
void TestSpxxlist::search_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    for (const char *k : {"sqlite", "postgres"}) {
        const QString kind = QString::fromUtf8(k);
        QTest::addRow("%s apostrophe", k) << kind << "O'Brien" << QStringList{"0301201"};
        // As a wildcard, 50% would also find 500克糖. The item that should be found is disabled, so
        // this row needs the switch to all states as well.
        QTest::addRow("%s percent", k) << kind << "50%" << QStringList{"0301202"};
        // As a wildcard, the underscore would match the x of axb; taken literally, it finds
        // nothing.
        QTest::addRow("%s underscore", k) << kind << "a_b" << QStringList{};
        QTest::addRow("%s initials, any case", k) << kind << "tdx" << QStringList{Teddy};
        QTest::addRow("%s disabled by name", k) << kind << "贺" << QStringList{OldCard};
    }
}

void TestSpxxlist::search()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(addGoods("0301201", QStringLiteral("O'Brien杯"), TestShop::JewelleryCategory));
    QVERIFY(addGoods("0301202", QStringLiteral("50%折扣卡"), TestShop::JewelleryCategory, 1));
    QVERIFY(addGoods("0301203", QStringLiteral("500克糖"), TestShop::JewelleryCategory));
    QVERIFY(addGoods("0301204", QStringLiteral("axb"), TestShop::JewelleryCategory));
    TfrmSpxxlist list;
    auto *box = list.findChild<QLineEdit *>("Edit1");
    box->setText(typed);
    // setText() emits only textChanged, whereas textEdited is reserved for typing by the user, so
    // the test emits it itself.
    Q_EMIT box->textEdited(typed);
    QCOMPARE(listed(list), QSet<QString>(found.begin(), found.end()));
    // Typing a search switches the list to all states, and the third radio button has to follow.
    QCOMPARE(list.state(), GoodsState::All);
    QVERIFY(list.findChildren<QRadioButton *>().at(2)->isChecked());
    QVERIFY(env.msgs().messages().isEmpty());
}

// Takes an item with stock through the whole round: disabling refused, disabling confirmed, and
// enabling again.
void TestSpxxlist::disableWithStock()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    TfrmSpxxlist list;
    QVERIFY(list.goods()->Locate("id", Music));
    env.msgs().expect(QStringLiteral("该商品有库存,确定要停用吗?"), Msg::No);
    list.disableClick();
    QCOMPARE(TestDb::scalar("select jy from spxx where id=?", {Music}).toInt(), 0);
    env.msgs().expect(QStringLiteral("该商品有库存,确定要停用吗?"), Msg::Yes);
    list.disableClick();
    QCOMPARE(TestDb::scalar("select jy from spxx where id=?", {Music}).toInt(), 1);
    QVERIFY(!listed(list).contains(Music));

    // Shown again among the disabled, it offers "启用该商品" only.
    list.setState(GoodsState::Disabled);
    QVERIFY(list.goods()->Locate("id", Music));
    list.goods()->first();
    QVERIFY(list.goods()->Locate("id", Music));
    // An action that is not found leaves its flag false and so counts as hidden. isVisible() is
    // the action's own property, so no menu has to be open.
    bool enableShown = false, disableShown = false;
    for (QAction *a : list.findChildren<QAction *>()) {
        if (a->text() == QStringLiteral("启用该商品"))
            enableShown = a->isVisible();
        if (a->text() == QStringLiteral("停用该商品"))
            disableShown = a->isVisible();
    }
    QVERIFY(enableShown && !disableShown);
    // No answer is queued here: enabling goes through without a question, although the item has
    // stock.
    list.enableClick();
    QCOMPARE(TestDb::scalar("select jy from spxx where id=?", {Music}).toInt(), 0);
    QVERIFY(env.msgs().pending().isEmpty());
}

// Follows one category from creation through renaming to deletion, with the two refused deletions
// in between.
void TestSpxxlist::categories()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    CurWarehouseId = TestShop::MainWarehouse;
    QVERIFY(addCategory(20, 0, QStringLiteral("旧货")));
    QVERIFY(addGoods("2000001", QStringLiteral("旧货一"), 20, 1));
    TfrmSpxxlist list;
    list.show();   // the tree edits in place only when it is shown
    QTreeWidget *tree = list.tree();

    // A new category under the root.
    tree->setCurrentItem(list.categoryNode(0));
    list.newCategoryClick();
    // The new id is not returned by the click, so it is looked up by the default name. If no such
    // category was made, max(id) is null and becomes 0, which the next line catches.
    const int id = TestDb::scalar("select max(id) from lb where name like '新分类%'").toInt();
    QVERIFY(id > 0);
    // The default name ends in the category's own id, and so do its initials: an id of 21 would
    // give 新分类21 and XFL21.
    const QString name = QStringLiteral("新分类") + QString::number(id);
    QCOMPARE(TestDb::scalar("select parentid from lb where id=?", {id}).toInt(), 0);
    QCOMPARE(TestDb::scalar("select name from lb where id=?", {id}).toString(), name);
    QCOMPARE(TestDb::scalar("select jm from lb where id=?", {id}).toString(),
             QStringLiteral("XFL") + QString::number(id));
    QTreeWidgetItem *node = list.categoryNode(id);
    QVERIFY(node && node->parent() == list.categoryNode(0) && node->text(0) == name);

    // Renamed in place.
    tree->setCurrentItem(node);
    list.renameCategoryClick();
    // Setting the text stands in for typing into the open editor. The change of the item alone
    // must store the new name and its new initials.
    node->setText(0, QStringLiteral("节日礼品"));
    QCOMPARE(TestDb::scalar("select name from lb where id=?", {id}).toString(),
             QStringLiteral("节日礼品"));
    QCOMPARE(TestDb::scalar("select jm from lb where id=?", {id}).toString(),
             QStringLiteral("JRLP"));
    // The node is editable only during a rename; left editable, it could be changed later without
    // the rename command.
    QVERIFY(!(node->flags() & Qt::ItemIsEditable));

    // The refusals; nothing changes.
    const QString before = snapshot();
    tree->setCurrentItem(list.categoryNode(TestShop::GiftCategory));
    env.msgs().expect(QStringLiteral("该类别下有子类别,不能删除!"));
    list.deleteCategoryClick();
    list.categoryClick(list.categoryNode(20));
    // The list looks empty because the only item of category 20 is disabled and the normal state
    // hides it. The deletion must look at the table, not at the list.
    QVERIFY(list.goods()->isEmpty());
    tree->setCurrentItem(list.categoryNode(20));
    env.msgs().expect(QStringLiteral("已包含商品信息,不可以删除!"));
    list.deleteCategoryClick();
    // The refusal also switches to all states, so that the user sees the hidden item that stands
    // in the way.
    QCOMPARE(list.state(), GoodsState::All);
    QVERIFY(listed(list).contains("2000001"));
    QCOMPARE(snapshot(), before);

    // An empty one goes.
    tree->setCurrentItem(list.categoryNode(id));
    // An empty category is deleted without a question, so no answer is queued. Both the row and
    // its node must be gone.
    list.deleteCategoryClick();
    QCOMPARE(TestDb::scalar("select count(*) from lb where id=?", {id}).toInt(), 0);
    QVERIFY(!list.categoryNode(id));
    QVERIFY(env.msgs().pending().isEmpty());
}

// Calls the drop handlers directly. dropGoodsOn gets the codes as an argument, while
// dropCategoryOn moves the tree's current item, which is why setCurrentItem comes before each
// category drop.
void TestSpxxlist::drops()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    TfrmSpxxlist list;
    QTreeWidget *tree = list.tree();
    QTreeWidgetItem *jewellery = list.categoryNode(TestShop::JewelleryCategory);
    QTreeWidgetItem *toys = list.categoryNode(TestShop::ToyCategory);
    QTreeWidgetItem *gifts = list.categoryNode(TestShop::GiftCategory);
    const QString before = snapshot();

    // A user of level 1 may drag, but nothing changes.
    CurUserLevel = 1;
    list.dropGoodsOn(jewellery, {Music});
    tree->setCurrentItem(toys);
    list.dropCategoryOn(jewellery);
    QCOMPARE(snapshot(), before);
    QVERIFY(env.msgs().messages().isEmpty());

    CurUserLevel = 0;
    // Onto the root: refused, nothing changes.
    tree->setCurrentItem(jewellery);
    env.msgs().expect(QStringLiteral("所有商品"));
    list.dropGoodsOn(list.categoryNode(0), {Music});
    // A category onto its own descendant: nothing, not even a question.
    tree->setCurrentItem(gifts);
    // The toys lie under the gifts, so this move would close a loop in the tree.
    list.dropCategoryOn(toys);
    QCOMPARE(snapshot(), before);

    // One item onto a category; the answer No first.
    env.msgs().expect(QStringLiteral("确定要将该【音乐盒】信息调整到【饰品】下吗?"), Msg::No);
    list.dropGoodsOn(jewellery, {Music});
    QCOMPARE(snapshot(), before);
    env.msgs().expect(QStringLiteral("确定要将该【音乐盒】信息调整到【饰品】下吗?"), Msg::Yes);
    list.dropGoodsOn(jewellery, {Music});
    QCOMPARE(TestDb::scalar("select lbid from spxx where id=?", {Music}).toInt(),
             TestShop::JewelleryCategory);

    // Two items in one transaction: a failure leaves both as they were.
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("spxx"), true));
    // A new snapshot is needed, as the confirmed drop has just changed the category of the music
    // box and the earlier one no longer fits.
    const QString moved = snapshot();
    env.msgs().expect(QStringLiteral("确定要将选中的2件商品调整到【玩具】下吗?"), Msg::Yes);
    env.msgs().expect(QString());
    list.dropGoodsOn(toys, {Music, Necklace});
    QCOMPARE(snapshot(), moved);

    // A category moves under another top-level one.
    tree->setCurrentItem(toys);
    // The failure was injected for spxx; moving a category is checked in lb and must still
    // succeed.
    env.msgs().expect(QStringLiteral("是否要将该分类进行移动?"), Msg::Yes);
    list.dropCategoryOn(jewellery);
    QCOMPARE(TestDb::scalar("select parentid from lb where id=?", {TestShop::ToyCategory}).toInt(),
             TestShop::JewelleryCategory);
    // The node made at the start is put under its new parent, not replaced by a new one, so
    // pointers to it stay valid.
    QVERIFY(toys->parent() == jewellery);
    QVERIFY(env.msgs().pending().isEmpty());
}

void TestSpxxlist::dragGoodsOntoTree()
{
    // A drag from the list carries the goods' codes; the tree's drop moves them.
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    CurUserLevel = 0;
    TfrmSpxxlist list;
    list.show();
    QAbstractItemModel *model = list.grid()->model();
    // mimeData() hands its result over to the caller. The drag events below only borrow it, so it
    // must outlive them. One cell per row is enough, and its column does not matter: here they are
    // 0 and 1.
    std::unique_ptr<QMimeData> data(model->mimeData(
        {model->index(rowOf(list, Music), 0), model->index(rowOf(list, Teddy), 1)}));
    QVERIFY(data->hasFormat(TfrmSpxxlist::GoodsCodesType));
    QTreeWidget *tree = list.tree();
    QTreeWidgetItem *jewellery = list.categoryNode(TestShop::JewelleryCategory);
    // visualItemRect() answers in viewport coordinates, so the events go to the tree's viewport
    // and not to the tree. The window had to be shown first to have a layout.
    const QPoint at = tree->visualItemRect(jewellery).center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    env.msgs().expect(QStringLiteral("确定要将选中的2件商品调整到【饰品】下吗?"), Msg::Yes);
    QApplication::sendEvent(tree->viewport(), &drop);
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(TestDb::scalar("select count(*) from spxx where lbid=? and id in (?, ?)",
                            {TestShop::JewelleryCategory, Music, Teddy})
                 .toInt(),
             2);
    // The tree keeps its nodes: a drop never moves items by itself.
    QCOMPARE(jewellery->childCount(), 0);

    // Text from elsewhere is no goods drag.
    QMimeData text;
    text.setText(Music);
    QDragEnterEvent other(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &other);
    QVERIFY(!other.isAccepted());
}

// Replaces the editor by a callback that notes what it is given, so that no real dialog opens. The
// same callback serves copying and modifying.
void TestSpxxlist::copyAdd()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    TfrmSpxxlist list;
    bool pending = false;
    // Starts with a value that is not empty; otherwise the check for an empty code would also pass
    // if the editor were never called.
    QString code = QStringLiteral("unset");
    list.setGoodsEditor([&](const QString &spid) {
        // Read inside the callback because the flag matters while the editor is open. A new item
        // has no code yet, so the pending flag is what tells a copy from a plain new item.
        pending = CopyGoodsPending;
        code = spid;
    });
    QVERIFY(list.goods()->Locate("id", Teddy));
    list.copyAddClick();
    QVERIFY(pending);
    QVERIFY(code.isEmpty());
    QVERIFY(CopiedGoods);
    QCOMPARE(CopiedGoods->spmc, QStringLiteral("泰迪熊"));
    QCOMPARE(CopiedGoods->dw, QStringLiteral("只"));
    QCOMPARE(CopiedGoods->ys, QStringLiteral("棕"));
    QCOMPARE(CopiedGoods->sccs, QStringLiteral("华美"));
    QCOMPARE(CopiedGoods->ggxh, QStringLiteral("30厘米"));
    QCOMPARE(CopiedGoods->jj, Currency(30));
    QCOMPARE(CopiedGoods->sj, Currency(58));
    QCOMPARE(CopiedGoods->lbmc, QStringLiteral("玩具"));
    QCOMPARE(CopiedGoods->lbid, TestShop::ToyCategory);

    // Modify hands the editor the item and clears it afterwards.
    list.modifyClick();
    QCOMPARE(code, Teddy);
    QVERIFY(CurGoodsId.isEmpty());
}

// Exports the list, finds the notice and reads the workbook back to compare its columns and rows.
void TestSpxxlist::exportToExcel()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    TfrmSpxxlist list;
    // The chosen name has no extension, yet the file is opened as goods.xlsx below: the export
    // adds it.
    list.setExportChooser([&](QWidget *, const QString &) { return env.path("goods"); });
    list.exportClick();
    QVERIFY(PromptText.isEmpty());
    bool noticed = false;
    // The notice has no parent window, so it is not among the list's children and has to be looked
    // for among all top-level windows.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *notice = qobject_cast<Tfrmtsxx *>(w))
            noticed = noticed || notice->text() == QStringLiteral("数据导出完成!");
    }
    QVERIFY(noticed);
    PlainDb::XlsxReader reader(env.path("goods.xlsx"));
    QString error;
    QVERIFY2(reader.open(&error), qPrintable(error));
    QStringList titles;
    for (const auto &column : reader.tables().first().columns)
        titles << column.name;
    QCOMPARE(titles.first(), QStringLiteral("商品编码"));
    QCOMPARE(titles.size(), 12);
    int rows = 0;
    // The comma expression counts the row and then returns true for the reader.
    QVERIFY(reader.readRows(0, [&](const PlainDb::Row &) { return ++rows, true; }, &error));
    QCOMPARE(rows, 3);   // the goods in use

    // A cancel writes nothing and shows nothing.
    list.setExportChooser([](QWidget *, const QString &) { return QString(); });
    list.exportClick();
    QVERIFY(env.msgs().messages().isEmpty());
}

// Uses the real dialogs and real key presses, in contrast to copyAdd with its replaced editor.
void TestSpxxlist::realEditorAndKeys()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    TfrmSpxxlist list;
    list.show();
    list.activateWindow();
    // Key presses and focus depend on an active window, and activation comes from the window
    // system some time after show().
    QVERIFY(QTest::qWaitForWindowActive(&list));
    QVERIFY(list.goods()->Locate("id", Teddy));
    list.grid()->view()->setFocus();
    ModalScript script;
    // Registered before the key press, since the handler has to act while the editor is open and
    // close it again. Ctrl+D must open the editor in edit mode on the current item.
    script.on<TFsp>("the real editor on the item", [&](TFsp *editor) {
        QVERIFY(editor->editMode());
        QCOMPARE(editor->record()->fieldByName("id")->asString(), Teddy);
        editor->btnExitClick();
    });
    QTest::keyClick(list.grid()->view(), Qt::Key_D, Qt::ControlModifier);
    // Checked before finished(), so that a failure inside the dialog is reported with its own
    // text.
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QVERIFY(script.finished());
    QVERIFY(CurGoodsId.isEmpty());

    script.on<TfrmKcSpinit>("the opening-stock list", [](TfrmKcSpinit *w) { w->reject(); });
    list.findChild<QToolButton *>("btnInit")->click();
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));

    QTest::keyClick(&list, Qt::Key_Escape);
    QVERIFY(!list.isVisible());
}

// Creates the application object that widgets need and runs the slots. The class is declared in
// this source file, so the moc output has to be included after it.
QTEST_MAIN(TestSpxxlist)
#include "tst_spxxlist.moc"
