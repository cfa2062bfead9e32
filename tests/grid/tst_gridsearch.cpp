#include "core/Globals.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "core/SystemTables.h"
#include "grid/GridInstall.h"
#include "grid/GridSearch.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

TfrmDBGrid *grid() { return dynamic_cast<TfrmDBGrid *>(frmDBGrid); }
DataSet *query(TfrmDBGrid *w) { return w->findChild<DataSet *>(QStringLiteral("ADOQuery")); }

} // namespace

// The filter panel of the grid window: its conditions, its filter and its forward search.
class TestGridSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InstallGridWindow(); }
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup();
    void conditions_data();
    void conditions();
    void filterPanel_data();
    void filterPanel();
    void findPanelSearch();
    void pinyinFilter();
    void findPanel_data();
    void findPanel();
    void screenshot();

private:
    std::unique_ptr<TestEnv> m_env;
    TfrmDBGrid *open(const QString &kind, int level);
    // Chooses the field, relation and value of the filter panel.
    void choose(TfrmDBGrid *w, const QString &field, int relation, const QString &value);
    QString codes(TfrmDBGrid *w);
};

void TestGridSearch::cleanup()
{
    if (TfrmDBGrid *w = grid()) {
        w->close();
        delete w;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_env.reset();
}

void TestGridSearch::conditions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("relation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("condition");
    const int text = int(FieldKind::String);
    const int number = int(FieldKind::Integer);
    QTest::newRow("text equal") << text << 0 << "ab" << "[F]='ab'";
    QTest::newRow("text like") << text << 6 << "ab" << "[F] like 'ab*'";
    QTest::newRow("apostrophe") << text << 0 << "O'Neil" << "[F]='O''Neil'";
    QTest::newRow("statement") << text << 5 << "x'); delete from t; --"
                               << "[F]<>'x''); delete from t; --'";
    QTest::newRow("number") << number << 2 << "12" << "[F]>=12";
    QTest::newRow("number like") << number << 6 << "12" << "[F]=12";
    QTest::newRow("no number") << number << 0 << "x" << "";
    QTest::newRow("number with text") << number << 0 << "1 or 1=1" << "";
    QTest::newRow("empty") << text << 3 << "" << "[F]<null";
}

void TestGridSearch::conditions()
{
    QFETCH(int, kind);
    QFETCH(int, relation);
    QFETCH(QString, value);
    QFETCH(QString, condition);
    QCOMPARE(GridSearch::FilterCondition(QStringLiteral("F"), FieldKind(kind), relation, value),
             condition);
}

TfrmDBGrid *TestGridSearch::open(const QString &kind, int level)
{
    const QString error = TestDb::openFresh(*m_env, kind);
    if (error.startsWith(QLatin1String("SKIP:"))) {
        QTest::qSkip(qPrintable(error.mid(5)), __FILE__, __LINE__);
        return nullptr;
    }
    if (!error.isEmpty()) {
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return nullptr;
    }
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    exec(QStringLiteral("create table gifts (id ") + d.identityColumn() + QStringLiteral(", code ")
         + d.textType(10) + QStringLiteral(", name ") + d.textType(20) + QStringLiteral(", dept ")
         + d.textType(20) + QStringLiteral(", qty integer)"));
    const QList<QVariantList> rows = {
        {"G1", "abc", "销售部", 5}, {"G2", "O'Neil", "销售部", 12}, {"G3", "xyz", "采购部", 12},
        {"G4", QVariant(), "销售部", 20}, {"G5", "abd", "销售部", 3}};
    for (const QVariantList &r : rows)
        exec(QStringLiteral("insert into gifts (code, name, dept, qty) values (?, ?, ?, ?)"), r);
    const int id = UserFixture::addApp(QStringLiteral("礼品"), false, QStringLiteral("1"));
    CurAppTitle = QStringLiteral("礼品");
    CurAppID = QString::number(id);
    CurAppFirstTable = QStringLiteral("gifts");
    CurAppDeptField = QStringLiteral("dept");
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = level;
    CurUserGroup = QStringLiteral("销售部");
    // A condition with " or ": the department restriction must still hold around it.
    OpenTableWindow(QStringLiteral("gifts"), CurAppTitle, QStringLiteral("qty>4 or qty<4"));
    return grid();
}

void TestGridSearch::choose(TfrmDBGrid *w, const QString &field, int relation,
                            const QString &value)
{
    auto *fields = w->findChild<QComboBox *>(QStringLiteral("FieldComboBox"));
    auto *comp = w->findChild<QComboBox *>(QStringLiteral("combComp"));
    auto *edit = w->findChild<QLineEdit *>(QStringLiteral("edtValue"));
    fields->setCurrentIndex(fields->findText(field));
    QVERIFY2(fields->currentIndex() >= 0, qPrintable(field));
    comp->setCurrentIndex(relation);
    edit->setText(value);
}

QString TestGridSearch::codes(TfrmDBGrid *w)
{
    DataSet *ds = query(w);
    QStringList out;
    ds->first();
    while (!ds->eof()) {
        out << ds->fieldByName(QStringLiteral("code"))->asString();
        ds->next();
    }
    return out.join(u',');
}

void TestGridSearch::filterPanel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("relation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("codes");   // "!" : refused
    for (const char *kind : {"library", "server"}) {
        const QString k = QLatin1String(kind) == QLatin1String("library") ? "sqlite" : "postgres";
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(kind),
                                                                        QLatin1String(name))));
        };
        row("equal") << k << 0 << "qty" << 0 << "12" << "G2,G3";
        row("greater") << k << 0 << "qty" << 1 << "12" << "G4";
        row("greater equal") << k << 0 << "qty" << 2 << "12" << "G2,G3,G4";
        row("less") << k << 0 << "qty" << 3 << "12" << "G1,G5";
        row("less equal") << k << 0 << "qty" << 4 << "5" << "G1,G5";
        row("unequal") << k << 0 << "qty" << 5 << "12" << "G1,G4,G5";
        row("like") << k << 0 << "name" << 6 << "ab" << "G1,G5";
        row("apostrophe") << k << 0 << "name" << 0 << "O'Neil" << "G2";
        row("statement") << k << 0 << "name" << 0 << "x'); delete from gifts; --" << "";
        row("no number") << k << 0 << "qty" << 0 << "x" << "!";
        row("department kept") << k << 2 << "qty" << 0 << "12" << "G2";
    }
}

// The filter of "筛选(&X)", joined with the window's base filter, and its removal.
void TestGridSearch::filterPanel()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    QFETCH(QString, field);
    QFETCH(int, relation);
    QFETCH(QString, value);
    QFETCH(QString, codes);
    TfrmDBGrid *w = open(kind, level);
    if (!w)
        return;
    const QString base = query(w)->Filter();
    const QString before = this->codes(w);
    choose(w, field, relation, value);
    auto *button = w->findChild<QPushButton *>(QStringLiteral("btnFilter"));
    if (codes == QLatin1String("!"))
        m_env->msgs().expect(QStringLiteral("筛选的内容错误!"));
    button->click();
    if (codes == QLatin1String("!")) {
        QVERIFY(!button->isChecked());
        QCOMPARE(query(w)->Filter(), base);
        QVERIFY(m_env->msgs().pending().isEmpty());
        return;
    }
    QVERIFY(button->isChecked());
    QCOMPARE(this->codes(w), codes);
    QCOMPARE(scalar(QStringLiteral("select count(*) from gifts")).toInt(), 5);
    button->click();   // off again
    QVERIFY(!button->isChecked());
    QCOMPARE(query(w)->Filter(), GridOpenFilter);
    QCOMPARE(this->codes(w), before);
}

// "查找(&S)": forward from the next record, wrapping once, then the message; an empty value
// finds an empty field.
void TestGridSearch::findPanelSearch()
{
    TfrmDBGrid *w = open(QStringLiteral("sqlite"), 0);
    QVERIFY(w);
    DataSet *ds = query(w);
    auto *find = w->findChild<QPushButton *>(QStringLiteral("SpeedButton5"));
    const auto current = [ds] { return ds->fieldByName(QStringLiteral("code"))->asString(); };
    ds->first();
    choose(w, QStringLiteral("name"), 6, QStringLiteral("AB"));
    find->click();
    QCOMPARE(current(), QStringLiteral("G5"));
    find->click();   // past the end: wraps to the first match
    QCOMPARE(current(), QStringLiteral("G1"));
    choose(w, QStringLiteral("name"), 0, QString());
    find->click();
    QCOMPARE(current(), QStringLiteral("G4"));
    choose(w, QStringLiteral("name"), 0, QStringLiteral("无此名"));
    m_env->msgs().expect(QStringLiteral("对不起，没找到你指定的记录!"));
    find->click();
    choose(w, QStringLiteral("qty"), 0, QStringLiteral("x"));
    m_env->msgs().expect(QStringLiteral("查找的内容错误!"));
    find->click();
    QVERIFY(m_env->msgs().pending().isEmpty());
}

// Typing in the value box narrows the rows to the values whose initials match, within the
// base filter; no match shows the base filter's rows.
void TestGridSearch::pinyinFilter()
{
    TfrmDBGrid *w = open(QStringLiteral("sqlite"), 2);
    QVERIFY(w);
    exec(QStringLiteral("insert into gifts (code, name, dept, qty) values ('G6', '人民大币', '销售部', 1), "
                        "('G7', '人民大币', '采购部', 1)"));
    auto *edit = w->findChild<QLineEdit *>(QStringLiteral("edtValue"));
    query(w)->requery();
    const QString before = codes(w);
    choose(w, QStringLiteral("name"), 0, QString());
    const auto type = [&](const QString &text) {
        edit->setText(QString());
        QTest::keyClicks(edit, text);
    };
    type(QStringLiteral("rm?b"));
    QCOMPARE(codes(w), QStringLiteral("G6"));   // not the other department's G7
    type(QStringLiteral("o'"));
    QCOMPARE(codes(w), QStringLiteral("G2"));
    type(QStringLiteral("qq"));
    QCOMPARE(query(w)->Filter(), GridOpenFilter);
    QCOMPARE(codes(w), before);
}

void TestGridSearch::findPanel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("range");   // "全部" or a field
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("codes");
    for (const char *kind : {"library", "server"}) {
        const QString k = QLatin1String(kind) == QLatin1String("library") ? "sqlite" : "postgres";
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(kind),
                                                                        QLatin1String(name))));
        };
        row("number over all") << k << 0 << "全部" << "12" << "G2,G3";
        row("apostrophe") << k << 0 << "全部" << "O'Neil" << "G2";
        row("statement") << k << 0 << "name" << "x'); delete from gifts; --" << "";
        row("percent") << k << 0 << "全部" << "%" << "";
        row("one field") << k << 0 << "name" << "ab" << "G1,G5";
        row("department kept") << k << 2 << "全部" << "12" << "G2";
    }
}

// "查询(&S)" of the find panel re-reads the window's statement narrowed by the text; the
// user's text never leaves its quotes and the department restriction stays; "取消(&C)"
// brings every row back.
void TestGridSearch::findPanel()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    QFETCH(QString, range);
    QFETCH(QString, text);
    QFETCH(QString, codes);
    TfrmDBGrid *w = open(kind, level);
    if (!w)
        return;
    const QString all = this->codes(w);
    auto *fields = w->findChild<QComboBox *>(QStringLiteral("FieldComboBox1"));
    fields->setCurrentIndex(fields->findText(range));
    QVERIFY(fields->currentIndex() >= 0);
    w->findChild<QLineEdit *>(QStringLiteral("edtValue1"))->setText(text);
    w->findChild<QPushButton *>(QStringLiteral("btnFind"))->click();
    QCOMPARE(this->codes(w), codes);
    QCOMPARE(scalar(QStringLiteral("select count(*) from gifts")).toInt(), 5);
    auto *cancel = w->findChild<QPushButton *>(QStringLiteral("btnFindCancel"));
    QVERIFY(cancel->isEnabled());
    cancel->click();
    QVERIFY(!cancel->isEnabled());
    QCOMPARE(this->codes(w), all);
}

// The filter panel and the find panel, to be looked at.
void TestGridSearch::screenshot()
{
    TfrmDBGrid *w = open(QStringLiteral("sqlite"), 0);
    QVERIFY(w);
    QCoreApplication::processEvents();   // activation sets the panels of the caption
    choose(w, QStringLiteral("name"), 6, QStringLiteral("ab"));
    w->findChild<QPushButton *>(QStringLiteral("btnFilter"))->click();
    w->findChild<QLineEdit *>(QStringLiteral("edtValue1"))->setText(QStringLiteral("12"));
    for (const char *panel : {"FindPanel", "FindPanel1"})
        w->findChild<QWidget *>(QLatin1String(panel))->show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(!w->findChild<QWidget *>(QStringLiteral("FindPanel1"))->isHidden());
    QVERIFY(w->grab().save(screenshotPath(QStringLiteral("grid_search_panels.png"))));
}

QTEST_MAIN(TestGridSearch)
#include "tst_gridsearch.moc"
