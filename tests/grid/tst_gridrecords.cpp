#include "core/AppCatalog.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/GridExtension.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "core/SystemTables.h"
#include "grid/GridInstall.h"
#include "grid/Replace.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

const QString Title = QStringLiteral("礼品");
const QString Table = QStringLiteral("gifts");

TfrmDBGrid *grid() { return dynamic_cast<TfrmDBGrid *>(frmDBGrid); }
DataSet *query(TfrmDBGrid *w, const char *name = "ADOQuery")
{
    return w->findChild<DataSet *>(QLatin1String(name));
}
void click(TfrmDBGrid *w, const char *item) { w->item(QLatin1String(item))->trigger(); }
int rows() { return scalar(QStringLiteral("select count(*) from gifts")).toInt(); }
QString codes()
{
    QStringList out;
    QSqlQuery q(Db::sharedDb());
    q.exec(QStringLiteral("select code from gifts order by id"));
    while (q.next())
        out << q.value(0).toString();
    return out.join(u',');
}

// The stored values of a column in table order, "-" for none.
QString stored(const QString &column)
{
    QStringList out;
    QSqlQuery q(Db::sharedDb());
    q.exec(QStringLiteral("select %1 from gifts order by id").arg(column));
    while (q.next())
        out << (q.value(0).isNull() ? QStringLiteral("-") : q.value(0).toString());
    return out.join(u',');
}
QString ages() { return stored(QStringLiteral("年龄")); }

// What the window's set shows as "code:<field>" per record, sorted.
QStringList shownWithCode(DataSet *ds, const QString &field)
{
    QStringList shown;
    for (int row = 0; row < ds->recordCount(); ++row)
        shown << ds->cellText(row, ds->fieldIndex(QStringLiteral("code"))) + u':'
                     + ds->cellText(row, ds->fieldIndex(field));
    shown.sort();
    return shown;
}
QString names() { return stored(QStringLiteral("name")); }

// 全部替换 through the window's 替换 dialog: the text in the name field, found anywhere in it.
QStringList replaceAllThroughDialog(TfrmDBGrid *w, const QString &search,
                                    const QString &replacement)
{
    ModalScript script;
    script.on<TfrmReplace>("replace every " + search, [&](TfrmReplace *d) {
        auto *field = d->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        field->setCurrentIndex(field->findText(QStringLiteral("name")));
        d->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(search);
        d->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(replacement);
        d->findChild<QCheckBox *>(QStringLiteral("chkFuzzy"))->setChecked(true);
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnFirst")),
                          Qt::LeftButton);
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnReplaceAll")),
                          Qt::LeftButton);
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnClose")),
                          Qt::LeftButton);
    });
    w->item(QStringLiteral("mnuRep"))->trigger();
    return script.failures();
}

// Counts the records put into edit mode, the rules' own event still running.
void countEdits(DataSet *ds, int &edits)
{
    ds->BeforeEdit = [&edits, rules = ds->BeforeEdit](DataSet &d) {
        ++edits;
        if (rules)
            rules(d);
    };
}

// Records the points the record commands reach.
class Recorder : public GridExtension
{
public:
    explicit Recorder(QStringList &log) : m_log(log) {}
    bool showCustomDataForm(GridWindowApi &w, const DataFormRequest &r) override
    {
        m_log << QStringLiteral("form:") + r.mode + u':'
                     + w.currentDataSet()->fieldByName(QStringLiteral("code"))->asString();
        return formShown;
    }
    bool addCarriedRecord(GridWindowApi &, bool insert) override
    {
        m_log << (insert ? QStringLiteral("carry:insert") : QStringLiteral("carry:append"));
        return true;
    }
    void updateRunningBalance(GridWindowApi &) override { m_log << QStringLiteral("balance"); }
    bool formShown = true;

private:
    QStringList &m_log;
};

} // namespace

// The record commands of the grid window, through its menus, on a real library.
class TestGridRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InstallGridWindow(); }
    void init();
    void cleanup();
    void deletes();
    void emptyList_data();
    void emptyList();
    void copies();
    void copiesStopAtARefusal_data() { ageFill_data(); }
    void copiesStopAtARefusal();
    void formButton();
    void saveAddAndCarry();
    void rulesOnBothSets();
    void ageFill_data();
    void ageFill();
    void ageFillKeepsRecordRules();
    void ageFillWithAnotherTill_data() { ageFill_data(); }
    void ageFillWithAnotherTill();
    void saveOverAnotherUsersChange_data() { emptyList_data(); }
    void saveOverAnotherUsersChange();
    void emptyListWithAnotherUser_data() { emptyList_data(); }
    void emptyListWithAnotherUser();
    void bulkEditsLeaveOtherFields_data() { ageFill_data(); }
    void bulkEditsLeaveOtherFields();
    void replaceAllFollowsRules_data();
    void replaceAllFollowsRules();
    void replaceAllWithAnotherTill_data() { ageFill_data(); }
    void replaceAllWithAnotherTill();
    void typedCellIsSaved_data() { ageFill_data(); }
    void typedCellIsSaved();
    void sequenceDefault_data() { ageFill_data(); }
    void sequenceDefault();

private:
    std::unique_ptr<TestEnv> m_env;
    MsgRecorder &msgs() { return m_env->msgs(); }
    TfrmDBGrid *open(int extraRows = 0, const QString &kind = QStringLiteral("sqlite"),
                     const QString &condition = QString(), const QString &columns = QString());
};

void TestGridRecords::init()
{
    m_env = std::make_unique<TestEnv>();
    Clock::set(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
}

void TestGridRecords::cleanup()
{
    if (TfrmDBGrid *w = grid()) {
        if (query(w)->isEditing())
            query(w)->cancel();
        w->close();
        delete w;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GridExtensions::clear();
    m_env.reset();
}

TfrmDBGrid *TestGridRecords::open(int extraRows, const QString &kind, const QString &condition,
                                  const QString &columns)
{
    const QString error = TestDb::openFresh(*m_env, kind);
    if (!error.isEmpty()) {
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return nullptr;
    }
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    exec(QStringLiteral("create table gifts (id ") + d.identityColumn() + QStringLiteral(", code ")
         + d.textType(10) + QStringLiteral(", name ") + d.textType(20) + columns + u')');
    for (const char *code : {"G1", "G2", "G3", "G4"})
        exec(QStringLiteral("insert into gifts (code, name) values (?, '礼')"), {code});
    for (int i = 0; i < extraRows; ++i)
        exec(QStringLiteral("insert into gifts (code) values (?)"), {QStringLiteral("X%1").arg(i)});
    const int id = UserFixture::addApp(Title, false, QStringLiteral("1"));
    CurAppTitle = Title;
    CurAppID = QString::number(id);
    CurAppFirstTable = Table;
    CurAppFlag = true;
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = 0;
    OpenTableWindow(Table, Title, condition);
    TfrmDBGrid *w = grid();
    if (w) {
        w->BuildGridColumns(w->windowTitle());
        query(w)->first();
    }
    return w;
}

// One question per delete, none for the rows of a multi-row delete, and the single question
// again afterwards.
void TestGridRecords::deletes()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::No);
    click(w, "mnuDel");
    QCOMPARE(rows(), 4);

    w->grid()->selectRow(0, false);
    w->grid()->selectRow(2, true);
    w->grid()->selectRow(3, true);
    msgs().expect(QStringLiteral("是否要删除当前选择的3条数据记录?"), Msg::Yes);
    click(w, "mnuMutlDelete");
    QCOMPARE(codes(), QStringLiteral("G2"));
    QVERIFY(!BatchDeleting);

    msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::Yes);
    click(w, "dele");
    QCOMPARE(rows(), 0);
    QVERIFY(msgs().pending().isEmpty());
    QCOMPARE(msgs().messages().size(), 3);
}

// "清空记录": asked first; the bar shows while it runs and is full before it goes; only the
// rows under the window's condition go; a read-only set keeps its rows.
void TestGridRecords::emptyList_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

void TestGridRecords::emptyList()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("postgres"))
        TIQ_REQUIRE_POSTGRES();
    TfrmDBGrid *w = open(996, kind, QStringLiteral("code like 'X%'"));
    QVERIFY(w);
    auto *bar = w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    QVERIFY(bar);
    int shown = 0;
    bool filled = false;
    bool shot = false;
    connect(bar, &QProgressBar::valueChanged, w, [&](int value) {
        if (!bar->isVisible())
            return;
        ++shown;
        if (value == bar->maximum() && !shot) {
            filled = true;
            shot = w->grab().save(screenshotPath(QStringLiteral("grid_empty_list.png")));
        }
    });
    msgs().expect(QStringLiteral("是否要删除当前集合中的数据?"), Msg::No);
    click(w, "mnuEmpty");
    QCOMPARE(rows(), 1000);

    msgs().expect(QStringLiteral("是否要删除当前集合中的数据?"), Msg::Yes);
    click(w, "DeleteAll");
    QCOMPARE(rows(), 4);
    QCOMPARE(codes(), QStringLiteral("G1,G2,G3,G4"));
    QCOMPARE(query(w)->recordCount(), 0);
    QCOMPARE(bar->maximum(), 996);
    QVERIFY(shown >= 1);
    QVERIFY(filled);
    QVERIFY(shot);
    QVERIFY(!bar->isVisible());
    QVERIFY(!BatchDeleting);
    QVERIFY(w->item(QStringLiteral("DeleteAll"))->isEnabled());

    // An empty set: asked, then nothing.
    msgs().expect(QStringLiteral("是否要删除当前集合中的数据?"), Msg::Yes);
    click(w, "DeleteAll");
    QVERIFY(msgs().pending().isEmpty());

    // A read-only set refuses and keeps its rows.
    exec(QStringLiteral("insert into gifts (code) values ('X1')"));
    query(w)->requery();
    query(w)->setReadOnly(true);
    msgs().expect(QStringLiteral("是否要删除当前集合中的数据?"), Msg::Yes);
    msgs().expect(QStringLiteral("当前数据表为只读或浏览状态，不能清空当前记录集合!"));
    click(w, "DeleteAll");
    QVERIFY(msgs().pending().isEmpty());
    QCOMPARE(rows(), 5);
    QCOMPARE(query(w)->recordCount(), 1);
    query(w)->setReadOnly(false);
}

// Copies of one record stay open; copies of selected rows are stored but the last; a
// read-only set says so once.
void TestGridRecords::copies()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    DataSet *ds = query(w);
    QVERIFY(ds->Locate(QStringLiteral("code"), QStringLiteral("G2")));
    click(w, "mnuInsertCopy");
    QCOMPARE(ds->state(), DataSetState::Insert);
    QCOMPARE(ds->fieldByName(QStringLiteral("code"))->asString(), QStringLiteral("G2"));
    QVERIFY(ds->fieldByName(QStringLiteral("id"))->isNull());
    QVERIFY(!CopyingRecord);
    QVERIFY(ds->cancel());
    QCOMPARE(rows(), 4);

    w->grid()->selectRow(0, false);
    w->grid()->selectRow(1, true);
    w->grid()->selectRow(3, true);
    click(w, "mnuMultAddCopy");
    QCOMPARE(ds->state(), DataSetState::Insert);
    QCOMPARE(ds->fieldByName(QStringLiteral("code"))->asString(), QStringLiteral("G4"));
    QVERIFY(ds->post());
    QCOMPARE(codes(), QStringLiteral("G1,G2,G3,G4,G1,G2,G4"));

    ds->setReadOnly(true);
    msgs().expect(QStringLiteral("当前数据表为只读或浏览状态，无法复制!"));
    click(w, "mnuAddCopy");
    QCOMPARE(msgs().messages().size(), 1);
    QCOMPARE(rows(), 7);
}

// Copies of selected rows are stored in one save: a copy the database refuses stops the
// command with its message, the copies before it stay stored, the refused one stays open,
// and another till can write at once afterwards (nothing is left locked).
void TestGridRecords::copiesStopAtARefusal()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("postgres"))
        TIQ_REQUIRE_POSTGRES();
    TfrmDBGrid *w = open(0, kind);
    QVERIFY(w);
    exec(QStringLiteral("create unique index gifts_one_g2 on gifts (code) where code = 'G2'"));
    DataSet *ds = query(w);
    w->grid()->selectRow(0, false);
    w->grid()->selectRow(1, true);
    w->grid()->selectRow(2, true);
    msgs().setStrict(false);
    click(w, "mnuMultAddCopy");
    QVERIFY2(msgs().texts().contains(QStringLiteral("当前数据表为只读或浏览状态，无法复制!")),
             qPrintable(msgs().texts().join(u'|')));
    QCOMPARE(codes(), QStringLiteral("G1,G2,G3,G4,G1"));
    QCOMPARE(ds->state(), DataSetState::Insert);
    QCOMPARE(ds->fieldByName(QStringLiteral("code"))->asString(), QStringLiteral("G2"));
    QVERIFY(ds->cancel());

    Db::Connection &other = Db::second();
    QString error;
    QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
    QSqlQuery q(other.db());
    QVERIFY2(q.exec(QStringLiteral("insert into gifts (code) values ('G9')")),
             qPrintable(q.lastError().text()));
    QCOMPARE(codes(), QStringLiteral("G1,G2,G3,G4,G1,G9"));
}

// The card of the current record opens only once the window is laid out, in display mode;
// the grid is read again afterwards.
void TestGridRecords::formButton()
{
    QStringList log;
    GridExtensions::add(std::make_unique<Recorder>(log));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    DataSet *ds = query(w);
    QVERIFY(ds->Locate(QStringLiteral("code"), QStringLiteral("G3")));
    exec(QStringLiteral("update gifts set name = '新' where code = 'G1'"));
    click(w, "btnDetail");
    QCOMPARE(log, QStringList{QStringLiteral("form:display:G3")});
    QVERIFY(ds->Locate(QStringLiteral("code"), QStringLiteral("G1")));
    QCOMPARE(ds->fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("新"));
    QCOMPARE(CurAppPageCount, 0);
    QCOMPARE(CurAppTitle, Title);

    // The card takes the id and pages of the title's table row, before a data window's row;
    // the window keeps its own kind and number.
    const int dataRow = UserFixture::addApp(Title, false, QStringLiteral("0"));
    exec(QStringLiteral("update usys_system set PageCount = 2, PageCaption = '甲,乙', "
                        "PageField = 'name' where AppTitle = ? and Flag = '1'"),
         {Title});
    const int tableRow = scalar(QStringLiteral("select id from usys_system where AppTitle = ? "
                                               "and Flag = '1'"),
                                {Title})
                             .toInt();
    CurAppID = QStringLiteral("999");
    CurAppNumber = 999;
    click(w, "btnDetail");
    QCOMPARE(CurAppID, QString::number(tableRow));
    QCOMPARE(CurAppNumber, 999);
    QVERIFY(CurAppFlag);
    QCOMPARE(CurAppPageCount, 2);
    QCOMPARE(CurAppPageCaption, QStringLiteral("甲,乙"));
    QCOMPARE(CurAppPageField, QStringLiteral("name"));
    // Only a data window's row: its values.
    exec(QStringLiteral("delete from usys_system where id = ?"), {tableRow});
    click(w, "btnDetail");
    QCOMPARE(CurAppID, QString::number(dataRow));
    QCOMPARE(CurAppPageCount, 0);

    // A window not yet laid out does nothing.
    log.clear();
    TfrmDBGrid fresh;
    fresh.item(QStringLiteral("btnDetail"))->trigger();
    QVERIFY(log.isEmpty());
    frmDBGrid = w;
}

// "保存" of the bookkeeping module brings the balance up to date; "添加" stays in the grid even
// with a data form; carry mode adds the carried record.
void TestGridRecords::saveAddAndCarry()
{
    QStringList log;
    auto recorder = std::make_unique<Recorder>(log);
    recorder->formShown = true;
    GridExtensions::add(std::move(recorder));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    DataSet *ds = query(w);

    click(w, "mnuAdd");
    QCOMPARE(ds->state(), DataSetState::Insert);
    QVERIFY(log.isEmpty());   // no card
    ds->fieldByName(QStringLiteral("code"))->setAsString(QStringLiteral("G5"));
    CurAppTitle = QStringLiteral("记账");
    click(w, "btnSave");
    QCOMPARE(rows(), 5);
    QCOMPARE(log, QStringList{QStringLiteral("balance")});

    log.clear();
    CurAppTitle = Title;
    click(w, "mnuIns");
    QCOMPARE(ds->state(), DataSetState::Insert);
    ds->cancel();
    w->item(QStringLiteral("mnucarr"))->setChecked(true);
    click(w, "mnuIns");
    click(w, "mnuAdd");
    QCOMPARE(log, (QStringList{QStringLiteral("carry:insert"), QStringLiteral("carry:append")}));
}

// The same rules run on both sets of the window.
void TestGridRecords::rulesOnBothSets()
{
    TfrmDBGrid *w = open();
    QVERIFY(w);
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, CField, ")
                     + Db::dialect().quoteName(QStringLiteral("IsNull"))
                     + QStringLiteral(") values (?, 'name', '名称', 1)"),
                 {Title}));
    w->LoadFieldRules();
    DataSet *second = query(w, "ADOQuery1");
    second->setDatabase(Db::shared());
    second->setTableName(Table);
    second->open();
    for (DataSet *ds : {query(w), second}) {
        QVERIFY(ds->append());
        ds->fieldByName(QStringLiteral("code"))->setAsString(QStringLiteral("G9"));
        msgs().expect(QStringLiteral("name(名称)字段不能为空,请检查!"));
        QVERIFY(!ds->post());
        QCOMPARE(ds->state(), DataSetState::Insert);
        ds->cancel();
    }
    QCOMPARE(rows(), 4);
    QVERIFY(msgs().pending().isEmpty());
}


void TestGridRecords::ageFill_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// "年龄自动计算" fills every record's age from its birth date in one go. A record the database
// refuses (here an age over the column's check) stops it with the refusal's message, and
// every record keeps its age as it was, in the database and in the window.
void TestGridRecords::ageFill()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("postgres"))
        TIQ_REQUIRE_POSTGRES();
    TfrmDBGrid *w = open(0, kind, QString(),
                         QStringLiteral(", 出生年月 varchar(10), 年龄 integer check (年龄 < 70)"));
    QVERIFY(w);
    // By code: a server gives a table's rows back in no fixed order.
    const auto shown = [w] {
        QMap<QString, QString> byCode;
        DataSet *ds = query(w);
        for (int row = 0; row < ds->recordCount(); ++row) {
            const QVariant v = ds->cellValue(row, ds->fieldIndex(QStringLiteral("年龄")));
            byCode.insert(ds->cellValue(row, ds->fieldIndex(QStringLiteral("code"))).toString(),
                          v.isNull() ? QStringLiteral("-") : v.toString());
        }
        return QStringList(byCode.values()).join(u',');
    };
    exec(QStringLiteral("update gifts set 出生年月 = '1990-01-01' where code = 'G1'"));
    exec(QStringLiteral("update gifts set 出生年月 = '1950-06-01' where code = 'G2'"));
    exec(QStringLiteral("update gifts set 出生年月 = '2000-12-31', 年龄 = 5 where code = 'G3'"));
    query(w)->requery();
    const bool enabled = w->item(QStringLiteral("mnuAge"))->isEnabled();

    msgs().expect(QStringLiteral("保存失败"));
    click(w, "mnuAge");
    QVERIFY(msgs().pending().isEmpty());
    QCOMPARE(msgs().messages().size(), 1);
    QCOMPARE(ages(), QStringLiteral("-,-,5,-"));
    QCOMPARE(shown(), QStringLiteral("-,-,5,-"));
    QVERIFY(!query(w)->isEditing());
    QCOMPARE(query(w)->fieldByName(QStringLiteral("code"))->asString(), QStringLiteral("G2"));
    QCOMPARE(w->item(QStringLiteral("mnuAge"))->isEnabled(), enabled);

    // Without the obstacle every record with a birth date gets its age; one without keeps none.
    exec(QStringLiteral("update gifts set 出生年月 = '1960-06-01' where code = 'G2'"));
    query(w)->requery();
    click(w, "mnuAge");
    QCOMPARE(msgs().messages().size(), 1);
    QCOMPARE(ages(), QStringLiteral("36,65,25,-"));
    QCOMPARE(shown(), QStringLiteral("36,65,25,-"));
}

// The window's record rules run for every record of "年龄自动计算": a record they refuse stops
// it with their message and undoes the records before it; rules changed between two runs
// hold for the second.
void TestGridRecords::ageFillKeepsRecordRules()
{
    TfrmDBGrid *w = open(0, QStringLiteral("sqlite"), QString(),
                         QStringLiteral(", 出生年月 varchar(10), 年龄 integer"));
    QVERIFY(w);
    exec(QStringLiteral("update gifts set 出生年月 = '1990-01-01' where code = 'G1'"));
    exec(QStringLiteral("update gifts set 出生年月 = '1960-06-01' where code = 'G2'"));
    exec(QStringLiteral("update gifts set 出生年月 = '2000-12-31', name = null where code = 'G3'"));
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, CField, ")
                     + Db::dialect().quoteName(QStringLiteral("IsNull"))
                     + QStringLiteral(") values (?, 'name', '名称', 1)"),
                 {Title}));
    w->LoadFieldRules();
    query(w)->requery();

    msgs().expect(QStringLiteral("name(名称)字段不能为空,请检查!"));
    click(w, "mnuAge");
    QVERIFY(msgs().pending().isEmpty());
    QCOMPARE(ages(), QStringLiteral("-,-,-,-"));
    QCOMPARE(query(w)->fieldByName(QStringLiteral("code"))->asString(), QStringLiteral("G3"));
    QVERIFY(!query(w)->isEditing());

    exec(QStringLiteral("delete from usys_dict"));
    w->LoadFieldRules();
    const qsizetype shownBefore = msgs().messages().size();
    click(w, "mnuAge");
    QCOMPARE(msgs().messages().size(), shownBefore);
    QCOMPARE(ages(), QStringLiteral("36,65,25,-"));

    // A default stays out of the records the command edits: it writes their ages alone.
    exec(QStringLiteral("update gifts set 年龄 = null"));
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, CField, DefaultValue) ")
                     + QStringLiteral("values (?, 'name', '名称', '无名')"),
                 {Title}));
    w->LoadFieldRules();
    query(w)->requery();
    click(w, "mnuAge");
    QCOMPARE(msgs().messages().size(), shownBefore);
    QCOMPARE(ages(), QStringLiteral("36,65,25,-"));
    QVERIFY(scalar(QStringLiteral("select name from gifts where code = 'G3'")).isNull());
}

// Another till changes a birth date, deletes a record and adds one after the window read its
// records: "年龄自动计算" fills the records as they are stored when it runs, and the window
// shows them so.
void TestGridRecords::ageFillWithAnotherTill()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("postgres"))
        TIQ_REQUIRE_POSTGRES();
    TfrmDBGrid *w = open(0, kind, QString(), QStringLiteral(", 出生年月 varchar(10), 年龄 integer"));
    QVERIFY(w);
    exec(QStringLiteral("update gifts set 出生年月 = '1990-01-01' where code = 'G1'"));
    exec(QStringLiteral("update gifts set 出生年月 = '1960-06-01' where code = 'G2'"));
    query(w)->requery();
    QCOMPARE(query(w)->recordCount(), 4);
    Db::Connection &other = Db::second();
    QString error;
    QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
    for (const char *sql : {"update gifts set 出生年月 = '1980-01-01' where code = 'G1'",
                            "delete from gifts where code = 'G4'",
                            "insert into gifts (code, 出生年月) values ('G5', '2001-01-01')"})
        QVERIFY(QSqlQuery(other.db()).exec(QString::fromUtf8(sql)));
    const qsizetype shownBefore = msgs().messages().size();
    click(w, "mnuAge");
    QCOMPARE(msgs().messages().size(), shownBefore);
    QCOMPARE(ages(), QStringLiteral("46,65,-,25"));
    DataSet *ds = query(w);
    QCOMPARE(ds->recordCount(), 4);
    QCOMPARE(shownWithCode(ds, QStringLiteral("年龄")),
             QStringList({"G1:46", "G2:65", "G3:", "G5:25"}));
}

// Two users on one record: the save of the one who read it first is refused once the other
// has saved the record, with his edit kept on screen; cancelled, refreshed and typed again,
// it stores.
void TestGridRecords::saveOverAnotherUsersChange()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("postgres"))
        TIQ_REQUIRE_POSTGRES();
    TfrmDBGrid *w = open(0, kind);
    QVERIFY(w);
    Db::Connection &other = Db::second();
    QString error;
    QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
    DataSet *ds = query(w);
    QVERIFY(ds->Locate(QStringLiteral("code"), QStringLiteral("G2")));
    QVERIFY(ds->edit());
    ds->fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("甲改"));
    QVERIFY(QSqlQuery(other.db()).exec(QStringLiteral("update gifts set name = '乙改' "
                                                      "where code = 'G2'")));
    msgs().expect(QStringLiteral("记录已被删除或修改，未保存"));
    click(w, "btnSave");
    QVERIFY(msgs().pending().isEmpty());
    QCOMPARE(ds->state(), DataSetState::Edit);
    QCOMPARE(ds->fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("甲改"));
    QCOMPARE(scalar(QStringLiteral("select name from gifts where code = 'G2'")).toString(),
             QStringLiteral("乙改"));

    click(w, "btnCancel");
    click(w, "refresh");
    QVERIFY(ds->Locate(QStringLiteral("code"), QStringLiteral("G2")));
    QCOMPARE(ds->fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("乙改"));
    QVERIFY(ds->edit());
    ds->fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("甲改"));
    click(w, "btnSave");
    QCOMPARE(ds->state(), DataSetState::Browse);
    QCOMPARE(scalar(QStringLiteral("select name from gifts where code = 'G2'")).toString(),
             QStringLiteral("甲改"));
}

// "清空记录" while another user works on the same rows: a record he changed stops the command
// before any row goes, with a message that says so, and the window shows the rows as stored;
// a record he added after the window read its rows is not the window's and stays.
void TestGridRecords::emptyListWithAnotherUser()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("postgres"))
        TIQ_REQUIRE_POSTGRES();
    TfrmDBGrid *w = open(6, kind, QStringLiteral("code like 'X%'"));
    QVERIFY(w);
    Db::Connection &other = Db::second();
    QString error;
    QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
    DataSet *ds = query(w);
    QCOMPARE(ds->recordCount(), 6);
    QVERIFY(QSqlQuery(other.db()).exec(QStringLiteral("update gifts set name = '乙' "
                                                      "where code = 'X4'")));
    msgs().expect(QStringLiteral("是否要删除当前集合中的数据?"), Msg::Yes);
    msgs().expect(QStringLiteral("当前集合中有记录已被其他用户修改或删除，没有删除任何记录，"
                                 "请刷新后重试!"));
    click(w, "DeleteAll");
    QVERIFY(msgs().pending().isEmpty());
    QCOMPARE(rows(), 10);
    QCOMPARE(ds->recordCount(), 6);
    QVERIFY(ds->Locate(QStringLiteral("code"), QStringLiteral("X4")));
    QCOMPARE(ds->fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("乙"));
    QVERIFY(!BatchDeleting);
    QVERIFY(w->item(QStringLiteral("DeleteAll"))->isEnabled());

    QVERIFY(QSqlQuery(other.db()).exec(QStringLiteral("insert into gifts (code) values ('X9')")));
    msgs().expect(QStringLiteral("是否要删除当前集合中的数据?"), Msg::Yes);
    click(w, "DeleteAll");
    QVERIFY(msgs().pending().isEmpty());
    QCOMPARE(codes(), QStringLiteral("G1,G2,G3,G4,X9"));
    QCOMPARE(ds->recordCount(), 1);
}

// 全部替换 and 年龄自动计算 change their own fields only: a date default stays out of the old
// records they write; a record the user edits himself shows it before it is saved.
void TestGridRecords::bulkEditsLeaveOtherFields()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("postgres"))
        TIQ_REQUIRE_POSTGRES();
    TfrmDBGrid *w = open(0, kind, QString(),
                         QStringLiteral(", 入库日期 varchar(10), 出生年月 varchar(10), 年龄 integer"));
    QVERIFY(w);
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, ")
                     + Db::dialect().quoteName(QStringLiteral("DefaultValue"))
                     + QStringLiteral(") values (?, '入库日期', 'DATE')"),
                 {Title}));
    exec(QStringLiteral("update gifts set 出生年月 = '1990-01-01'"));
    w->LoadFieldRules();
    InstallGridFeatures();   // 替换 (the previous test's end took the window's features)
    DataSet *ds = query(w);
    ds->requery();
    const auto stamped = [] {
        return scalar(QStringLiteral("select count(*) from gifts where 入库日期 is not null"))
            .toInt();
    };

    ModalScript script;
    script.on<TfrmReplace>("replace every 礼", [](TfrmReplace *d) {
        auto *field = d->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        field->setCurrentIndex(field->findText(QStringLiteral("name")));
        d->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("礼"));
        d->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("品"));
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnFirst")),
                          Qt::LeftButton);
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnReplaceAll")),
                          Qt::LeftButton);
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnClose")),
                          Qt::LeftButton);
    });
    msgs().expect(QStringLiteral("确定要替换当前集合的数据记录吗？"), Msg::Yes);
    msgs().expect(QStringLiteral("有4条数据被替换！"));
    click(w, "mnuRep");
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join(u'\n')));
    QCOMPARE(scalar(QStringLiteral("select count(*) from gifts where name = '品'")).toInt(), 4);
    QCOMPARE(stamped(), 0);

    click(w, "mnuAge");
    QCOMPARE(scalar(QStringLiteral("select count(*) from gifts where 年龄 = 36")).toInt(), 4);
    QCOMPARE(stamped(), 0);

    // The user's own edit of one record: the default shows at once and is saved with it.
    ds->first();
    QVERIFY(ds->edit());
    QCOMPARE(ds->fieldByName(QStringLiteral("入库日期"))->asString(),
             QStringLiteral("2026-03-05"));
    click(w, "btnSave");
    QCOMPARE(stamped(), 1);
}

// 全部替换 from the window writes the stored rows straight where its rules would run nothing
// but the write; a required or unique field keeps the record walk, whose refusal undoes every
// record and says why.
void TestGridRecords::replaceAllFollowsRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("stored");
    for (const char *kind : {"sqlite", "postgres"}) {
        for (const char *rule : {"none", "required", "unique"}) {
            QTest::newRow(QByteArray(QByteArray(kind) + ' ' + rule).constData())
                << kind << rule
                << (QByteArray(rule) == "none" ? "品盒,品,品盒,品" : "礼盒,礼,礼盒,礼");
        }
    }
}

void TestGridRecords::replaceAllFollowsRules()
{
    QFETCH(QString, kind);
    QFETCH(QString, rule);
    QFETCH(QString, stored);
    if (kind == QLatin1String("postgres"))
        TIQ_REQUIRE_POSTGRES();
    TfrmDBGrid *w = open(0, kind);
    QVERIFY(w);
    InstallGridFeatures();
    exec(QStringLiteral("update gifts set name = '礼盒' where code in ('G1', 'G3')"));
    exec(QStringLiteral("update gifts set code = null where code = 'G3'"));
    const QString flag = rule == QLatin1String("required") ? QStringLiteral("IsNull")
                                                          : QStringLiteral("isUnique");
    const QString field = rule == QLatin1String("required") ? QStringLiteral("code")
                                                           : QStringLiteral("name");
    if (rule != QLatin1String("none"))
        QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, CField, ")
                         + Db::dialect().quoteName(flag) + QStringLiteral(") values (?, ?, ?, 1)"),
                     {Title, field, field}));
    w->LoadFieldRules();
    DataSet *ds = query(w);
    ds->requery();
    int edits = 0;
    countEdits(ds, edits);
    msgs().setStrict(false);
    msgs().expect(QStringLiteral("确定要替换当前集合的数据记录吗？"), Msg::Yes);
    const QStringList failures = replaceAllThroughDialog(w, QStringLiteral("礼"),
                                                         QStringLiteral("品"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join(u'\n')));
    QCOMPARE(names(), stored);
    QCOMPARE(edits == 0, rule == QLatin1String("none"));
    const QStringList said = msgs().texts();
    if (rule == QLatin1String("none")) {
        QCOMPARE(said.last(), QStringLiteral("有4条数据被替换！"));
    } else {
        QCOMPARE(said.last(), QStringLiteral("有0条数据被替换！"));
        QCOMPARE(said.size(), 3);   // the question, the refusal, the count
    }
    QStringList shown;
    for (int row = 0; row < ds->recordCount(); ++row)
        shown << ds->cellText(row, ds->fieldIndex(QStringLiteral("name")));
    shown.sort();
    QStringList expected = stored.split(u',');
    expected.sort();
    QCOMPARE(shown, expected);
    QVERIFY(!ds->isEditing());
}

// Another till changes a name, deletes a record and adds one after the window read its
// records: 全部替换 on the straight path replaces in the names as they are stored when it runs
// (his change kept, the text replaced in it), and the window shows them so.
void TestGridRecords::replaceAllWithAnotherTill()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("postgres"))
        TIQ_REQUIRE_POSTGRES();
    TfrmDBGrid *w = open(0, kind);
    QVERIFY(w);
    InstallGridFeatures();
    DataSet *ds = query(w);
    QCOMPARE(ds->recordCount(), 4);
    Db::Connection &other = Db::second();
    QString error;
    QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
    for (const char *sql : {"update gifts set name = '礼盒' where code = 'G1'",
                            "delete from gifts where code = 'G4'",
                            "insert into gifts (code, name) values ('G5', '大礼')"})
        QVERIFY(QSqlQuery(other.db()).exec(QString::fromUtf8(sql)));
    int edits = 0;
    countEdits(ds, edits);
    msgs().expect(QStringLiteral("确定要替换当前集合的数据记录吗？"), Msg::Yes);
    msgs().expect(QStringLiteral("有4条数据被替换！"));
    const QStringList failures = replaceAllThroughDialog(w, QStringLiteral("礼"),
                                                         QStringLiteral("品"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join(u'\n')));
    QCOMPARE(edits, 0);
    QCOMPARE(names(), QStringLiteral("品盒,品,品,大品"));
    QCOMPARE(shownWithCode(ds, QStringLiteral("name")),
             QStringList({"G1:品盒", "G2:品", "G3:品", "G5:大品"}));
}

// Text typed into a cell whose editor is still open reaches the record on 保存 and on moving
// to another record, for a new record and for a stored one.
void TestGridRecords::typedCellIsSaved()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("postgres"))
        TIQ_REQUIRE_POSTGRES();
    TfrmDBGrid *w = open(0, kind);
    QVERIFY(w);
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, CField, ")
                     + Db::dialect().quoteName(QStringLiteral("IsNull"))
                     + QStringLiteral(") values (?, 'name', '名称', 1)"),
                 {Title}));
    w->LoadFieldRules();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    DataSet *ds = query(w);
    QTableView *view = w->grid()->view();
    const int name = w->grid()->findColumn(QStringLiteral("name"));
    QVERIFY(name >= 0);
    const auto type = [&](const QString &text) {
        const QModelIndex at = view->model()->index(ds->currentRow(), name);
        view->setCurrentIndex(at);
        view->edit(at);
        auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(at));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QVERIFY(editor->isVisible());
    };
    const auto nameOf = [](const char *code) {
        return scalar(QStringLiteral("select name from gifts where code = ?"), {code}).toString();
    };

    click(w, "mnuAdd");
    ds->fieldByName(QStringLiteral("code"))->setAsString(QStringLiteral("G5"));
    type(QStringLiteral("Umbrella"));
    click(w, "btnSave");
    QVERIFY2(msgs().texts().isEmpty(), qPrintable(msgs().texts().join(u'\n')));
    QCOMPARE(ds->state(), DataSetState::Browse);
    QCOMPARE(nameOf("G5"), QStringLiteral("Umbrella"));

    ds->first();
    type(QStringLiteral("Cup"));
    QCOMPARE(ds->state(), DataSetState::Edit);
    click(w, "btnSave");
    QCOMPARE(nameOf("G1"), QStringLiteral("Cup"));

    type(QStringLiteral("Pen"));
    ds->next();
    QCOMPARE(nameOf("G1"), QStringLiteral("Pen"));
    QVERIFY(!view->indexWidget(view->model()->index(0, name)));
}

// A "序号" default gives a record added in the window the next number, shown before it is
// saved and stored as shown; a table's NOT NULL column left empty is named in Chinese.
void TestGridRecords::sequenceDefault()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("postgres"))
        TIQ_REQUIRE_POSTGRES();
    const QString error = TestDb::openFresh(*m_env, kind);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    QVERIFY(exec(QStringLiteral("create table items (id ") + d.textType(10)
                 + QStringLiteral(" not null primary key, spmc ") + d.textType(20)
                 + QStringLiteral(" not null)")));
    QVERIFY(exec(QStringLiteral("insert into items (id, spmc) values ('0008', '伞'), "
                                "('0009', '杯')")));
    const QString title = QStringLiteral("商品");
    const QString value = d.quoteName(QStringLiteral("DefaultValue"));
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, CField, ") + value
                     + QStringLiteral(") values (?, 'id', '编号', '序号'), (?, 'spmc', '名称', '')"),
                 {title, title}));
    CurAppID = QString::number(UserFixture::addApp(title, false, QStringLiteral("1")));
    CurAppTitle = title;
    CurAppFirstTable = QStringLiteral("items");
    CurAppFlag = true;
    LoggedIn = true;
    CurUserLevel = 0;
    OpenTableWindow(QStringLiteral("items"), title, QString());
    TfrmDBGrid *w = grid();
    QVERIFY(w);
    w->BuildGridColumns(w->windowTitle());
    DataSet *ds = query(w);

    click(w, "mnuAdd");
    QCOMPARE(ds->fieldByName(QStringLiteral("id"))->asString(), QStringLiteral("0010"));
    const int idColumn = w->grid()->findColumn(QStringLiteral("id"));
    QCOMPARE(w->grid()->cellText(ds->currentRow(), idColumn), QStringLiteral("0010"));
    msgs().expect(QStringLiteral("【名称】字段不能为空,请检查!"));
    click(w, "btnSave");
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join(u'\n')));
    QCOMPARE(ds->state(), DataSetState::Insert);
    ds->fieldByName(QStringLiteral("spmc"))->setAsString(QStringLiteral("壶"));
    click(w, "btnSave");
    QCOMPARE(scalar(QStringLiteral("select spmc from items where id = '0010'")).toString(),
             QStringLiteral("壶"));
    // Stored records keep their numbers when they are edited.
    ds->first();
    QVERIFY(ds->edit());
    ds->fieldByName(QStringLiteral("spmc"))->setAsString(QStringLiteral("碗"));
    click(w, "btnSave");
    QCOMPARE(scalar(QStringLiteral("select id from items where spmc = '碗'")).toString(),
             QStringLiteral("0008"));
    QCOMPARE(scalar(QStringLiteral("select count(*) from items")).toInt(), 3);
    QVERIFY(msgs().pending().isEmpty());
}

QTEST_MAIN(TestGridRecords)
#include "tst_gridrecords.moc"
