// The custom view ("自定义视图") and the query fields ("查询字段") over a small application.
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "grid/FieldCheckList.h"
#include "grid/GridField.h"
#include "grid/QueryFiledSet.h"
#include "platform/db/DataSet.h"
#include "platform/db/SqlDialect.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/DataSource.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// One string serves as the ini section, as TableName in usys_dict and as AppTitle in usys_system.
// The dictionary rows are therefore found by the application's title, not by the table name xsjl.
const QString Title = QStringLiteral("销售记录");

// Confirms the dialog as a user pressing "确定" would.
template <typename Dialog>
int pressOK(Dialog &d)
{
    // Clicking the real button runs the dialog's own handlers without exec(), so no event loop is
    // needed and result() can be read straight after. A template, because both dialogs have a
    // btnOK.
    d.btnOK->click();
    return d.result();
}

// The default "<missing>" tells a key that was not written from one written as an empty string.
// Several tests depend on that difference.
QString iniValue(const QString &key, const QString &section = Title)
{
    return ShopIni().readString(section, key, QStringLiteral("<missing>"));
}

} // namespace

// Each test works the widgets of a real dialog and then checks what was left in the ini section,
// the session globals and the usys_system row. Qt Test runs init() and cleanup() around each test
// and each data row, so stored settings and definitions do not carry over.
class TstGridField : public QObject
{
    Q_OBJECT

private:
    // Declared in order of dependence: the source points to the data set, and the data set reads
    // from the database opened for the environment. cleanup() takes them down in reverse.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<DataSet> m_ds;
    std::unique_ptr<DataSource> m_source;
    // Key of the application's usys_system row; CurAppID holds the same number as text.
    int m_appId = 0;

private Q_SLOTS:
    // The order matters: the database is opened first, then the system tables are created, then
    // their rows are inserted, and only then is the data set opened on xsjl.
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        TIQ_OPEN_FRESH(*m_env, "sqlite");
        CreateSystemTables();
        // Fields: an automatic id, two with one caption, the hidden share and user columns.
        QVERIFY(TestDb::exec("create table xsjl (id integer primary key autoincrement, "
                             "spmc varchar(20), dj float, sl integer, mc2 varchar(20), "
                             "ShareMemo memo, UserID varchar(10), bz varchar(20))"));
        // spmc and mc2 share a caption on purpose, to test that a caption is offered once. bz gets
        // no row, so its field name has to stand in as its caption.
        QVERIFY(TestDb::exec("insert into usys_dict (TableName, EField, CField) values "
                             "(?, 'spmc', '商品名称'), (?, 'dj', '单价'), (?, 'mc2', '商品名称'), "
                             "(?, 'sl', '数量')",
                             {Title, Title, Title, Title}));
        QVERIFY(TestDb::exec("insert into usys_system (AppTitle, FirstTable, QueryField) "
                             "values (?, 'xsjl', '')",
                             {Title}));
        // The table was just created and has received this one row, so the highest id is the row's
        // own.
        m_appId = TestDb::scalar("select max(id) from usys_system").toInt();
        QVERIFY(m_appId > 0);
        CurAppTitle = Title;
        CurAppID = QString::number(m_appId);
        m_ds = std::make_unique<DataSet>(Db::shared());
        m_ds->setTableName("xsjl");
        // A calculated field beside the stored ones, so that offeredFields() can show it is left
        // out.
        m_ds->addCalcField("lr", FieldKind::Float, [](const RowView &) { return QVariant(1); });
        m_ds->open();
        m_source = std::make_unique<DataSource>(m_ds.get());
    }
    void cleanup()
    {
        // The source holds a plain pointer to the data set, so it goes first. The data set goes
        // before its connection is closed, and the environment goes last.
        m_source.reset();
        m_ds.reset();
        Db::shared().close();
        m_env.reset();
    }

    // Offered: no automatic, calculated, ShareMemo or UserID field; a caption only once.
    void offeredFields()
    {
        QStringList shown;
        for (const OfferedField &f : OfferedFields(Title, m_ds.get()))
            shown << f.caption + u'=' + f.fieldName;
        // From id, spmc, dj, sl, mc2, ShareMemo, UserID, bz and lr four remain: id is automatic,
        // lr is calculated, the share and user columns are hidden, and mc2 repeats the caption
        // spmc has already taken.
        QCOMPARE(shown, QStringList({"商品名称=spmc", "单价=dj", "数量=sl", "bz=bz"}));
    }

    // The stored view checks its fields, in the set's order, and skips a field no longer
    // there; confirming writes the checked fields in list order, moved ones included.
    void viewRoundTrip()
    {
        ProfileFile ini = ShopIni();
        // Stored out of table order and with an unknown name, so the test can tell the order of
        // the list from the order of the stored text.
        ini.writeString(Title, "FieldList", "sl,gone,spmc");
        TfrmGridField d(Title, m_source.get());
        QCOMPARE(d.windowTitle(), QStringLiteral("自定义视图"));
        QCOMPARE(d.FieldList->captions(), QStringList({"商品名称", "单价", "数量", "bz"}));
        QCOMPARE(d.FieldList->checkedCaptions(), QStringList({"商品名称", "数量"}));
        QVERIFY(!d.PageControl1->isTabVisible(1));

        // Nothing selected: the arrows are off.
        QVERIFY(!d.FieldList->btnUp->isEnabled());
        QVERIFY(!d.FieldList->btnDown->isEnabled());
        // Row 2 is 数量. The selection has to travel with the moved item, 2 to 1 to 0, or the second
        // click would move a different field.
        d.FieldList->CheckListBox1->setCurrentRow(2);
        d.FieldList->btnUp->click();
        d.FieldList->btnUp->click();
        QCOMPARE(d.FieldList->captions(), QStringList({"数量", "商品名称", "单价", "bz"}));
        QCOMPARE(d.FieldList->CheckListBox1->currentRow(), 0);
        QVERIFY(!d.FieldList->btnUp->isEnabled());
        QVERIFY(d.FieldList->btnDown->isEnabled());
        // At the first item "↑" does nothing, even when pressed another way.
        d.FieldList->moveUp();
        QCOMPARE(d.FieldList->captions().first(), QStringLiteral("数量"));
        d.FieldList->CheckListBox1->setCurrentRow(3);
        QVERIFY(!d.FieldList->btnDown->isEnabled());
        d.FieldList->moveDown();
        QCOMPARE(d.FieldList->captions().last(), QStringLiteral("bz"));

        QCOMPARE(pressOK(d), int(QDialog::Accepted));
        // The list now reads 数量, 商品名称, 单价, bz with the first two checked, which gives "sl,spmc".
        // The unknown name "gone" is dropped from the stored list.
        QCOMPARE(iniValue("FieldList"), QStringLiteral("sl,spmc"));
        QCOMPARE(iniValue("CalcFieldCount"), QStringLiteral("0"));
    }

    void allBoxAndEmptyView()
    {
        TfrmGridField d(Title, m_source.get());
        // The box drives all the items at once, and its tooltip names what the next click will do:
        // clear when it is checked, select when it is not.
        d.FieldList->chkAll->setChecked(true);
        QCOMPARE(d.FieldList->checkedCaptions().size(), 4);
        QCOMPARE(d.FieldList->chkAll->toolTip(), QStringLiteral("全清"));
        d.FieldList->chkAll->setChecked(false);
        QVERIFY(d.FieldList->checkedCaptions().isEmpty());
        QCOMPARE(d.FieldList->chkAll->toolTip(), QStringLiteral("全选"));
        // No field checked: an empty list, which the grid reads as every field.
        pressOK(d);
        // An unwritten key would read as "<missing>", so this also proves that the empty list was
        // really stored.
        QCOMPARE(iniValue("FieldList"), QString());
    }

    // Definitions go through the dialog unchanged, confirmed twice: one without ":" and
    // one whose key is missing stay as they were stored.
    void definitionsRoundTrip_data()
    {
        QTest::addColumn<QStringList>("stored");   // "<missing>" for an absent key
        QTest::addColumn<QStringList>("names");
        // A definition without a colon is all expression, and its shown name is built from its
        // position counted from one: index 1 becomes 计算2.
        QTest::newRow("second without colon") << QStringList({"利润:(dj-1)*sl", "dj*2"})
                                              << QStringList({"利润", "计算2"});
        // In "c:sl:2" the name ends at the first colon; the second one belongs to the expression
        // and must survive the round trip.
        QTest::newRow("missing key") << QStringList({"a:dj", "<missing>", "c:sl:2"})
                                     << QStringList({"a", "计算2", "c"});
        // Twelve entries take the key numbers into two digits, CalcField10 and CalcField11. arg()
        // fills both %1 marks, so i = 3 gives "f3:dj*3".
        QStringList twelve, twelveNames;
        for (int i = 0; i < 12; ++i) {
            twelve << QStringLiteral("f%1:dj*%1").arg(i);
            twelveNames << QStringLiteral("f%1").arg(i);
        }
        QTest::newRow("twelve") << twelve << twelveNames;
    }
    void definitionsRoundTrip()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, names);
        ProfileFile ini = ShopIni();
        ini.writeInteger(Title, "CalcFieldCount", int(stored.size()));
        for (int i = 0; i < stored.size(); ++i) {
            // The count still includes the skipped entry, so the dialog meets a gap in the
            // numbering instead of a shorter list.
            if (stored[i] != u"<missing>")
                ini.writeString(Title, QStringLiteral("CalcField%1").arg(i), stored[i]);
        }
        // The second round reads what the first one wrote. A made-up name such as 计算2 saved into
        // the settings would show up here.
        for (int round = 0; round < 2; ++round) {
            TfrmGridField d(Title, m_source.get());
            QCOMPARE(d.ListBox1->count(), d.ListBox2->count());
            QStringList shown;
            for (int i = 0; i < d.ListBox1->count(); ++i)
                shown << d.ListBox1->item(i)->text();
            QCOMPARE(shown, names);
            pressOK(d);
            QCOMPARE(iniValue("CalcFieldCount"), QString::number(stored.size()));
            // An absent key reads back as "<missing>", the same text as in the data row, so this
            // one comparison also checks that the gap was not filled.
            for (int i = 0; i < stored.size(); ++i)
                QCOMPARE(iniValue(QStringLiteral("CalcField%1").arg(i)), stored[i]);
        }
    }

    // The hidden tab still edits: add, refuse a used name, replace, delete.
    void definitionEditing()
    {
        ProfileFile ini = ShopIni();
        ini.writeInteger(Title, "CalcFieldCount", 1);
        ini.writeString(Title, "CalcField0", "利润:dj-1");
        TfrmGridField d(Title, m_source.get());

        // Add opens an entry that lasts until a successful confirm: btnAdd stays off and
        // btnConfirm on. The refused name and the empty expression below leave it open, so the
        // last confirm still appends.
        d.btnAdd->click();
        QVERIFY(!d.btnAdd->isEnabled());
        QVERIFY(d.btnConfirm->isEnabled());
        d.edtName->setText("利润");
        d.edtExpression->setText("dj*sl");
        // The expected message is registered before the click, because the box is answered while
        // the click is being handled.
        m_env->msgs().expect("名字重复,请重新定义!");
        d.btnConfirm->click();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QCOMPARE(d.definitions().size(), 1);
        // Empty parts: nothing happens.
        d.edtName->setText("金额");
        d.edtExpression->clear();
        d.btnConfirm->click();
        QCOMPARE(d.definitions().size(), 1);
        d.edtExpression->setText("dj*sl");
        d.btnConfirm->click();
        QCOMPARE(d.definitions().size(), 2);
        QVERIFY(d.btnAdd->isEnabled());
        QVERIFY(!d.btnConfirm->isEnabled());

        // Replace the first, delete the second.
        d.DefinitionClick(0);
        QCOMPARE(d.edtExpression->text(), QStringLiteral("dj-1"));
        d.edtExpression->setText("dj-2");
        d.btnConfirm->click();
        d.DefinitionClick(1);
        d.btnDelete->click();
        QCOMPARE(d.ListBox2->count(), 1);
        pressOK(d);
        QCOMPARE(iniValue("CalcFieldCount"), QStringLiteral("1"));
        QCOMPARE(iniValue("CalcField0"), QStringLiteral("利润:dj-2"));
        // The added definition was deleted before OK, and its key is absent: edits stay in the
        // dialog until it is confirmed.
        QCOMPARE(iniValue("CalcField1"), QStringLiteral("<missing>"));
    }

    void cancelWritesNothing()
    {
        // The hook receives the dialog, works its buttons and returns its result, so the test does
        // not wait for a user. It stays set until another one replaces it, as happens below.
        SetGridViewHook([](TfrmGridField &d) {
            d.FieldList->chkAll->setChecked(true);
            d.btnCancel->click();
            return d.result();
        });
        QCOMPARE(ShowGridViewDialog(Title, m_source.get()), 0);
        QCOMPARE(iniValue("FieldList"), QStringLiteral("<missing>"));
        SetGridViewHook([](TfrmGridField &d) { return pressOK(d); });
        QCOMPARE(ShowGridViewDialog(Title, m_source.get()), 1);
        // The second dialog starts with nothing checked and stores an empty list, so the checks
        // made before the cancel did not carry over.
        QCOMPARE(iniValue("FieldList"), QString());
    }

    // Settings that cannot be written: the dialog still closes confirmed, without a word, and
    // the query fields still reach the session and the application's row.
    void unwritableSettings()
    {
        // A plain file takes the place of the ini directory, so nothing can be written below that
        // path. rmpath() removes only empty directories, so this has to come before any setting is
        // stored.
        QDir(m_env->home()).rmpath("ini");
        QFile blocker(m_env->path("ini"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SetGridViewHook([](TfrmGridField &d) {
            d.FieldList->chkAll->setChecked(true);
            return pressOK(d);
        });
        QCOMPARE(ShowGridViewDialog(Title, m_source.get()), 1);
        SetQueryFieldHook([](TfrmQueryFiled &d) {
            // With no stored query fields the list is in table order, so item 1 is 单价, the field
            // dj.
            d.FieldList->CheckListBox1->item(1)->setCheckState(Qt::Checked);
            return pressOK(d);
        });
        QCOMPARE(ShowQueryFieldDialog(Title, CurAppID, m_source.get()), 1);
        QCOMPARE(CurAppQueryField, QStringLiteral("dj"));
        QCOMPARE(TestDb::scalar("select QueryField from usys_system where id = ?", {m_appId})
                     .toString(),
                 QStringLiteral("dj"));
    }

    // Three stored query fields come first, checked and in their order; the rest follow.
    void queryFieldsRoundTrip()
    {
        // The blanks around the names are deliberate: they must be trimmed before the names are
        // matched to fields.
        QVERIFY(TestDb::exec("update usys_system set QueryField = ' bz,sl, spmc ' where id = ?",
                             {m_appId}));
        TfrmQueryFiled d(Title, CurAppID, m_source.get());
        QCOMPARE(d.windowTitle(), QStringLiteral("查询字段"));
        QCOMPARE(d.FieldList->captions(), QStringList({"bz", "数量", "商品名称", "单价"}));
        QCOMPARE(d.FieldList->checkedCaptions(), QStringList({"bz", "数量", "商品名称"}));

        // Moving 单价 up from row 3 gives bz, 数量, 单价, 商品名称. Checking row 2 and unchecking row 0 then
        // leaves "sl,dj,spmc", which has to reach the settings, the session global and the
        // application's row alike.
        d.FieldList->CheckListBox1->setCurrentRow(3);
        d.FieldList->btnUp->click();
        d.FieldList->CheckListBox1->item(2)->setCheckState(Qt::Checked);
        d.FieldList->CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
        pressOK(d);
        QCOMPARE(iniValue("QueryFieldList"), QStringLiteral("sl,dj,spmc"));
        QCOMPARE(CurAppQueryField, QStringLiteral("sl,dj,spmc"));
        QCOMPARE(TestDb::scalar("select QueryField from usys_system where id = ?", {m_appId})
                     .toString(),
                 QStringLiteral("sl,dj,spmc"));

        // Reopened: the new order.
        TfrmQueryFiled again(Title, CurAppID, m_source.get());
        QCOMPARE(again.FieldList->checkedCaptions(), QStringList({"数量", "单价", "商品名称"}));
    }

    void queryFieldsWithoutStoredList()
    {
        TfrmQueryFiled d(Title, CurAppID, m_source.get());
        QCOMPARE(d.FieldList->captions(), QStringList({"商品名称", "单价", "数量", "bz"}));
        QVERIFY(d.FieldList->checkedCaptions().isEmpty());
        // Without a selection the arrows explain instead of doing nothing.
        QVERIFY(d.FieldList->btnDown->isEnabled());
        m_env->msgs().expect("请先选中字段!");
        d.FieldList->btnDown->click();
        QCOMPARE(m_env->msgs().messages().last().icon, Msg::Icon::Error);
        QCOMPARE(m_env->msgs().messages().last().caption, QStringLiteral("系统提示"));
        m_env->msgs().expect("请先选中字段!");
        d.FieldList->btnUp->click();
        QVERIFY(m_env->msgs().pending().isEmpty());
    }

    // A broken system table neither stops the dialog nor loses the list.
    void queryFieldsWithoutColumn()
    {
        // Without the table the stored list cannot be read and the new one cannot be saved there.
        // The settings and the session global must still receive it, in table order.
        QVERIFY(TestDb::exec("drop table usys_system"));
        SetQueryFieldHook([](TfrmQueryFiled &d) {
            d.FieldList->chkAll->setChecked(true);
            return pressOK(d);
        });
        QCOMPARE(ShowQueryFieldDialog(Title, CurAppID, m_source.get()), 1);
        QCOMPARE(iniValue("QueryFieldList"), QStringLiteral("spmc,dj,sl,bz"));
        QCOMPARE(CurAppQueryField, QStringLiteral("spmc,dj,sl,bz"));
    }

    void screenshots()
    {
        // Two stored fields give the picture both checked and unchecked items. Only the saving of
        // the images is tested, not what they show.
        ShopIni().writeString(Title, "FieldList", "spmc,sl");
        TfrmGridField view(Title, m_source.get());
        view.show();
        QVERIFY(view.grab().save(screenshotPath("dialog_gridfield.png")));
        TfrmQueryFiled query(Title, CurAppID, m_source.get());
        query.show();
        QVERIFY(query.grab().save(screenshotPath("dialog_queryfield.png")));
    }
};

// The class is declared in a .cpp with Q_OBJECT, so the generated .moc has to be included after
// it, or its meta-object code would not be built in.
QTEST_MAIN(TstGridField)
#include "tst_gridfield.moc"
