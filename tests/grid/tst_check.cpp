// The duplicate check: its grouping, the group filter with awkward values, the surplus
// deletion that keeps the first record of each group and never touches another group, the
// read-only view of restricted users, and the route from the grid window's menu.
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "grid/Check.h"
#include "grid/GridInstall.h"
#include "grid/Replace.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// The title ties three things together: openShop registers an application under it and sets
// CurAppTitle to it, and the tests open the grid window with it.
const QString Title = QStringLiteral("客户");

// Captions come back in tab order, so comparing the list with a literal one checks the order of
// the pages as well as their presence.
QStringList tabTitles(TfrmCheck &w)
{
    auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    return titles;
}

// The search goes by object name and gives null when nothing matches. The callers use the result
// at once, so the name must be one the window really has.
QPushButton *pushButton(TfrmCheck &w, const char *name)
{
    return w.findChild<QPushButton *>(QLatin1String(name));
}

// Only the named fields checked.
void choose(TfrmCheck &w, const QStringList &fields)
{
    // Option boxes such as CheckBox1 carry no fieldName property and keep their state. Every field
    // box is set, not just the listed ones, so an empty list clears the whole choice left by an
    // earlier call on the same window.
    for (QCheckBox *b : w.findChildren<QCheckBox *>())
        if (b->property("fieldName").isValid())
            b->setChecked(fields.contains(b->property("fieldName").toString()));
}

// The condition is glued on as it stands, so it must begin with a space and have its apostrophes
// doubled already: " where name='O''Neil'" gives a valid statement. Without an argument the whole
// table is counted.
int rows(const QString &where = QString())
{
    return scalar(QStringLiteral("select count(*) from people") + where).toInt();
}

} // namespace

// Each test builds its own people table through openShop, then drives the check window by its
// handlers, by real clicks, or calls the DuplicateCheck functions directly. What was deleted is
// judged by separate SQL counts, not by what the window shows, and most expected numbers follow
// from the nine rows openShop inserts.
class TestCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row too, so the library run and the server run of one
    // test each start with a new environment.
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        InstallGridWindow();
        m_env->msgs().setStrict(false);
    }
    void cleanup() { m_env.reset(); }

    void statement()
    {
        // The test looks only at text, but the grouping statement is written in the dialect of the
        // open database, so one has to be open.
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        // The last argument asks for the groups of one record as well. They arrive through a
        // second select joined by union, which is why the text ends in count(*)=1.
        const QString sql = DuplicateCheck::GroupingSql(Db::dialect(), QStringLiteral("t"),
                                                        {QStringLiteral("a"), QStringLiteral("b")},
                                                        true);
        QVERIFY(sql.contains(QLatin1String("having count(*)>1 union select")));
        QVERIFY(sql.endsWith(QLatin1String("having count(*)=1")));
        // A null value has to become an "is null" test, because in SQL a comparison with = null
        // matches no row. The apostrophe is doubled so that it does not end the literal early.
        QCOMPARE(DuplicateCheck::GroupFilter({"name", "birth"}, {QString("O'Neil"), QVariant()}),
                 QStringLiteral("[name]='O''Neil' and [birth] is null"));
    }

    void checkAndDelete_data() { kinds(); }
    // Runs the whole path on both kinds of database: choose fields, group, open one group, delete
    // the surplus, then count what a new connection finds.
    void checkAndDelete()
    {
        QFETCH(QString, kind);
        openShop(kind);
        TfrmCheck w(QStringLiteral("people"), false);
        // Counters, memos and pictures cannot be chosen; the rest starts checked.
        QStringList disabled, enabled;
        // The conditional in parentheses picks one of the two lists, and the field name is then
        // appended to it. Boxes without the property are options of the window, not fields.
        for (QCheckBox *b : w.findChildren<QCheckBox *>())
            if (b->property("fieldName").isValid())
                (b->isEnabled() ? enabled : disabled) << b->property("fieldName").toString();
        QVERIFY2(disabled.contains(QStringLiteral("id")), qPrintable(disabled.join(',')));
        if (kind == QLatin1String("sqlite"))   // a server's memo is plain text
            QVERIFY(disabled.contains(QStringLiteral("note")));
        QVERIFY(enabled.contains(QStringLiteral("name")));

        // Leaving dept out matters: the two 李四 rows have the departments B and C, so with dept
        // chosen they would fall apart into two single records and the result would have two
        // groups instead of three.
        choose(w, {"name", "birth"});
        w.btnCheckClick();
        // 张三 ×3, 李四 with no birthday ×2, O'Neil ×2; abc and the nameless stay apart.
        QCOMPARE(w.resultSet()->recordCount(), 3);
        QVERIFY(tabTitles(w).contains(QStringLiteral("重复数据")));
        // The window is never shown in this test, so isVisible() would be false for any button.
        // isVisibleTo asks whether the button would appear if the window did.
        QVERIFY(pushButton(w, "btnDelete")->isVisibleTo(&w));

        // The group of the empty birthday is found through a null test.
        int liRow = -1;
        // The order of the groups is not assumed, so the row is searched for by the name in column
        // 0, the first chosen field.
        for (int r = 0; r < 3; ++r)
            if (w.resultSet()->cellValue(r, 0).toString() == QStringLiteral("李四"))
                liRow = r;
        QVERIFY2(liRow >= 0, qPrintable(w.resultSet()->cellValue(0, 0).toString() + '|'
                                        + w.resultSet()->fieldNames().join(',')));
        // Opening a result row loads the records of that group into groupSet. Both 李四 rows must
        // appear although their birth is null.
        w.ResultDblClick(liRow);
        QCOMPARE(w.groupSet()->recordCount(), 2);

        // Read before the deletion, so that the later comparison shows which of the three records
        // survived and not merely that one did.
        const int firstZhang =
            scalar(QStringLiteral("select min(id) from people where name='张三'")).toInt();
        // Both messages are announced before the click because the handler runs to its end inside
        // the call. The count of 4 is the surplus of the three groups: 2 of 张三, 1 of 李四 and 1 of
        // O'Neil.
        m_env->msgs().expect(QStringLiteral("是否确定要删除查重的记录吗？"), Msg::Yes);
        m_env->msgs().expect(QStringLiteral("共删除记录4条!"));
        w.btnDeleteClick();
        QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join('|')));
        // Reopened: exactly the surplus is gone, the first of each group stays.
        {
            // The target is copied before the connection closes, then used to open it again. The
            // counts below thus come from stored data; a deletion left in an open transaction
            // would not show up in them.
            const Db::Target target = Db::shared().target();
            Db::shared().close();
            QVERIFY(Db::shared().open(target));
        }
        // Five records remain: one each of 张三, 李四 and O'Neil, plus abc and the record without a
        // name.
        QCOMPARE(rows(), 9 - 4);
        QCOMPARE(rows(QStringLiteral(" where name='张三'")), 1);
        QCOMPARE(scalar(QStringLiteral("select id from people where name='张三'")).toInt(),
                 firstZhang);
        QCOMPARE(rows(QStringLiteral(" where name='O''Neil'")), 1);
        QCOMPARE(rows(QStringLiteral(" where name='李四'")), 1);
        QCOMPARE(rows(QStringLiteral(" where name is null")), 1);
        QCOMPARE(rows(QStringLiteral(" where name='abc'")), 1);
    }

    void singlesAndNoDuplicates()
    {
        openShop(QStringLiteral("sqlite"));
        TfrmCheck w(QStringLiteral("people"), false);
        // id2 runs from 1 to 9 without repeating, so grouping by it finds no duplicates.
        choose(w, {"id2"});
        w.btnCheckClick();
        QCOMPARE(w.resultSet()->recordCount(), 0);
        // The page stays, empty, whatever the results.
        QCOMPARE(tabTitles(w), (QStringList{"数据表", "查重字段", "查重结果", "重复数据"}));
        QVERIFY(!w.groupSet()->active());
        QVERIFY(!pushButton(w, "btnDelete")->isVisibleTo(&w));

        // The same window is used again, so the second check must replace the empty result of the
        // first.
        choose(w, {"name"});
        // This option adds the groups that hold a single record.
        w.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
        w.btnCheckClick();
        // 张三, 李四, O'Neil, abc and the null name: every group, the singles with 1.
        QCOMPARE(w.resultSet()->recordCount(), 5);
        int singles = 0;
        // With one field chosen, column 0 is the name and column 1 the size of the group. The
        // comparison counts as 1 or 0 in the sum.
        for (int r = 0; r < 5; ++r)
            singles += w.resultSet()->cellValue(r, 1).toInt() == 1;
        // The two singles are abc and the null name; the other three groups have 3, 2 and 2
        // records.
        QCOMPARE(singles, 2);

        // With no field chosen there is nothing to group by, and the window answers with a
        // message.
        choose(w, {});
        m_env->msgs().expect(QStringLiteral("请选择查重字段!"));
        w.btnCheckClick();
        QVERIFY(m_env->msgs().pending().isEmpty());
    }

    // A filter that selects another number of records than the group holds deletes nothing.
    void groupWithAnotherCountIsSkipped()
    {
        openShop(QStringLiteral("sqlite"));
        DataSet group(Db::shared());
        group.setTableName(QStringLiteral("people"));
        const int before = rows();
        // The last argument is the size the group is believed to have. The filter finds three
        // records of 张三, not two, so the call returns -1 and touches nothing.
        QCOMPARE(DuplicateCheck::DeleteSurplus(group, QStringLiteral("[name]='张三'"), 2), -1);
        QCOMPARE(rows(), before);
        // With the right size the call keeps one record and returns the number removed, 3 - 1 = 2.
        QCOMPARE(DuplicateCheck::DeleteSurplus(group, QStringLiteral("[name]='张三'"), 3), 2);
        QCOMPARE(rows(), before - 2);
    }

    // The same by the counter: values bound (an apostrophe, a null), the first record kept.
    void groupByCounter_data() { kinds(); }
    // The group is described by field names and a value for each, in the same order, so the two
    // lists must have equal length.
    void groupByCounter()
    {
        QFETCH(QString, kind);
        openShop(kind);
        Db::Connection &c = Db::shared();
        const QStringList fields{QStringLiteral("name"), QStringLiteral("birth")};
        const int before = rows();
        // The size is checked here too: 2 is passed while three records match, so the result is
        // -1.
        QCOMPARE(DuplicateCheck::DeleteSurplusByKey(c, QStringLiteral("people"),
                                                    QStringLiteral("id"), fields,
                                                    {QStringLiteral("张三"),
                                                     QStringLiteral("2000-01-01")},
                                                    2),
                 -1);
        QCOMPARE(rows(), before);
        const int firstLi =
            scalar(QStringLiteral("select min(id) from people where name='李四'")).toInt();
        // The empty QVariant stands for the null birthday and must match the records whose birth
        // is null, or nothing would be found for 李四.
        QCOMPARE(DuplicateCheck::DeleteSurplusByKey(c, QStringLiteral("people"),
                                                    QStringLiteral("id"), fields,
                                                    {QStringLiteral("李四"), QVariant()}, 2),
                 1);
        QCOMPARE(scalar(QStringLiteral("select id from people where name='李四'")).toInt(),
                 firstLi);
        // The name is passed with its single apostrophe because it is a value, not SQL text. The
        // count further down has to double it.
        QCOMPARE(DuplicateCheck::DeleteSurplusByKey(c, QStringLiteral("people"),
                                                    QStringLiteral("id"), fields,
                                                    {QStringLiteral("O'Neil"),
                                                     QStringLiteral("1999-09-09")},
                                                    2),
                 1);
        // One record of 李四 and one of O'Neil are gone; the refused call for 张三 took none.
        QCOMPARE(rows(), before - 2);
        QCOMPARE(rows(QStringLiteral(" where name='O''Neil'")), 1);
    }

    // A table whose key is one whole-number column but no counter: the surplus goes by that key,
    // the lowest of each group stays, other groups are untouched.
    void integerKeyWithoutCounter_data() { kinds(); }
    // The deletion has to find a usable key by itself here, since the table has no identity
    // column.
    void integerKeyWithoutCounter()
    {
        QFETCH(QString, kind);
        openShop(kind);
        QVERIFY(exec(QStringLiteral("create table parts (pid integer primary key, code ")
                     + Db::dialect().textType(10) + u')'));
        // The keys are inserted out of order on purpose of the result: code a has 7, 3 and 9, c
        // has 4 and 8, b only 5. Record 7 goes in before 3, so keeping the lowest key differs from
        // keeping the first one inserted.
        for (const auto &[id, code] : {std::pair{7, "a"}, {3, "a"}, {5, "b"}, {9, "a"}, {4, "c"},
                                       {8, "c"}})
            QVERIFY(exec(QStringLiteral("insert into parts (pid, code) values (%1, '%2')")
                             .arg(id)
                             .arg(QLatin1String(code))));
        TfrmCheck w(QStringLiteral("parts"), false);
        choose(w, {"code"});
        w.btnCheckClick();
        // Only a and c repeat, so two groups are listed. Their surplus is 7 and 9 plus 8, the
        // three records of the message below.
        QCOMPARE(w.resultSet()->recordCount(), 2);
        m_env->msgs().expect(QStringLiteral("是否确定要删除查重的记录吗？"), Msg::Yes);
        m_env->msgs().expect(QStringLiteral("共删除记录3条!"));
        w.btnDeleteClick();
        QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join('|')));
        QStringList left;
        // Sorted by key, so that the text comparison does not depend on the order in which the
        // database returns the rows.
        QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select pid from parts order by pid"));
        while (q.next())
            left << q.value(0).toString();
        QCOMPARE(left.join(','), QStringLiteral("3,4,5"));
    }

    void restrictedUserOnlyLooks()
    {
        openShop(QStringLiteral("sqlite"));
        // Set after openShop, which itself sets level 0 and would undo an earlier assignment.
        CurUserLevel = 3;
        TfrmCheck w(QStringLiteral("people"), true);
        choose(w, {"name"});
        w.btnCheckClick();
        QVERIFY(w.resultSet()->recordCount() > 0);
        QVERIFY(!pushButton(w, "btnDelete")->isVisibleTo(&w));
        // The group is opened so that its data set can be examined: a restricted user may look at
        // the records but not change them there.
        w.ResultDblClick(0);
        QVERIFY(w.groupSet()->isReadOnly());
        QVERIFY(w.tableSet()->isReadOnly());
        const int before = rows();
        // The handler is called although its button is hidden. Hiding is not enough: the handler
        // itself must refuse as well, and the row count shows that it does.
        w.btnDeleteClick();
        QCOMPARE(rows(), before);
    }

    // From the grid window's own menu, as a user goes. The window reads its rows again after
    // the deletion: it shows only the records left, and 全部替换 over them then works.
    void fromTheGridWindow_data() { kinds(); }
    // Unlike checkAndDelete, this test works through a shown window and real mouse clicks, and
    // then checks that the grid which opened the check window has followed the change.
    void fromTheGridWindow()
    {
        QFETCH(QString, kind);
        openShop(kind);
        CurUserLevel = 0;
        OpenTableWindow(QStringLiteral("people"), Title, QString());
        auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
        QVERIFY(grid);
        // The clicks below need real geometry, so the window is shown and the test waits until it
        // is exposed.
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        m_env->msgs().expect(QStringLiteral("是否确定要删除查重的记录吗？"), Msg::Yes);
        ModalScript script;
        // The script is set up before the menu item is triggered, since it must be ready to act as
        // soon as the check window appears.
        script.on<TfrmCheck>("check two fields and delete", [](TfrmCheck *w) {
            // Every tab can be clicked from the start: no page lies over the tab bar.
            auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
            QTabBar *bar = tabs->tabBar();
            QCOMPARE(tabs->count(), 4);
            // For each tab the widget lying under its centre must be the tab bar itself; then the
            // click must select that page. Going from the last tab to the first also makes each
            // step a change of page.
            for (int i = tabs->count() - 1; i >= 0; --i) {
                const QPoint at = bar->tabRect(i).center();
                QCOMPARE(tabs->childAt(bar->mapTo(tabs, at)), static_cast<QWidget *>(bar));
                QTest::mouseClick(bar, Qt::LeftButton, {}, at);
                QCOMPARE(tabs->currentIndex(), i);
            }
            QVERIFY(!w->groupSet()->active());   // 重复数据 is empty so far
            // Tab 1 is the page with the field boxes. It has to be in front, because the boxes are
            // reached by mouse.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
            // The fields are chosen on their page: all off, then name and dept on.
            auto *page = w->findChild<QScrollArea *>(QStringLiteral("ScrollBox1"));
            const auto clickBox = [page](QCheckBox *box) {
                page->ensureWidgetVisible(box);   // scrolled to, as the user would
                // On the box itself: the row is wider than its caption.
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            };
            // The field boxes start out checked, so a single click on this box clears them all.
            clickBox(w->findChild<QCheckBox *>(QStringLiteral("chkAll")));
            // The loop also meets boxes without a field name. Their property reads as an empty
            // string, so they are tested for being off but never clicked.
            for (QCheckBox *b : w->findChildren<QCheckBox *>()) {
                const QString field = b->property("fieldName").toString();
                QVERIFY2(!b->isChecked(), qPrintable(b->text()));
                if (field == QLatin1String("name") || field == QLatin1String("dept"))
                    clickBox(b);
            }
            // With dept in the choice, 李四/B and 李四/C are different groups of one record each and
            // drop out. The surplus is 2 of 张三 and 1 of O'Neil, hence the 9 - 3 below.
            QVERIFY(clickButton(w, QStringLiteral("查重")));
            QCOMPARE(w->resultSet()->recordCount(), 2);   // 张三/A ×3, O'Neil/B ×2
            QVERIFY(w->grab().save(screenshotPath(QStringLiteral("duplicate_check.png"))));
            QVERIFY(clickButton(w, QStringLiteral("删除")));
            QVERIFY(clickButton(w, QStringLiteral("关闭")));
        });
        grid->item(QStringLiteral("mnuDupCheck"))->trigger();
        QTRY_VERIFY(script.finished());
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        QCOMPARE(rows(), 9 - 3);
        // The table, the data set behind the grid and the grid's model must agree on six records.
        // A window that did not read again would still show nine.
        DataSet *shown = grid->currentDataSet();
        QCOMPARE(shown->recordCount(), 6);
        QCOMPARE(grid->grid()->model()->rowCount(), 6);
        QStringList names;
        for (int row = 0; row < shown->recordCount(); ++row)
            names << shown->cellText(row, shown->fieldIndex(QStringLiteral("name")));
        QCOMPARE(names.count(QStringLiteral("张三")), 1);
        QCOMPARE(names.count(QStringLiteral("O'Neil")), 1);

        // Just one 张三 is left after the deletion, so the replacement reports a single record.
        m_env->msgs().expect(QStringLiteral("确定要替换当前集合的数据记录吗？"), Msg::Yes);
        m_env->msgs().expect(QStringLiteral("有1条数据被替换！"));
        ModalScript replace;
        replace.on<TfrmReplace>("replace 张三 everywhere", [](TfrmReplace *d) {
            auto *field = d->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
            field->setCurrentIndex(field->findText(QStringLiteral("name")));
            // Edit1 takes the text to look for and Edit2 the text to put in its place.
            d->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("张三"));
            d->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("张三丰"));
            for (const char *button : {"btnFirst", "btnReplaceAll", "btnClose"})
                QTest::mouseClick(d->findChild<QPushButton *>(QLatin1String(button)),
                                  Qt::LeftButton);
        });
        grid->item(QStringLiteral("mnuRep"))->trigger();
        QVERIFY2(replace.failures().isEmpty(), qPrintable(replace.failures().join('\n')));
        QVERIFY2(m_env->msgs().pending().isEmpty(),
                 qPrintable(m_env->msgs().pending().join('|')));
        QCOMPARE(rows(QStringLiteral(" where name='张三丰'")), 1);
        QCOMPARE(rows(QStringLiteral(" where name='张三'")), 0);
        // Replacing changes values only, so the number of records stays at six.
        QCOMPARE(rows(), 6);
        grid->close();
        delete grid;
        // Deferred deletions wait for an event loop. Sending them here lets objects scheduled for
        // deletion go before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An attachment's extension is no field of its own: neither offered for the check nor
    // shown in the table's grid; the attachment itself is offered but cannot be chosen.
    void attachmentExtensionIsNotOffered_data() { kinds(); }
    void attachmentExtensionIsNotOffered()
    {
        QFETCH(QString, kind);
        openShop(kind);
        const SqlDialect &d = Db::dialect();
        // The columns are added before the window opens, so it meets them as part of the table.
        // The extension's column has the attachment's name followed by kzm.
        QVERIFY(exec(QStringLiteral("alter table people add 附件 ") + d.blobType()));
        QVERIFY(exec(QStringLiteral("alter table people add 附件kzm ") + d.textType(10)));
        QVERIFY(exec(QStringLiteral("update people set 附件kzm = '.doc' where id2 = 1")));
        OpenTableWindow(QStringLiteral("people"), Title, QString());
        auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
        QVERIFY(grid);
        QStringList offered, usable, columns;
        ModalScript script;
        // The script writes into lists of the test function and the assertions on them come after
        // it has finished, so a failure is reported by the test itself.
        script.on<TfrmCheck>("look at the fields", [&](TfrmCheck *w) {
            for (QCheckBox *b : w->findChildren<QCheckBox *>()) {
                const QString field = b->property("fieldName").toString();
                // Options such as the box for single records have no field name and would
                // otherwise put empty entries in the list.
                if (field.isEmpty())
                    continue;
                offered << field;
                if (b->isEnabled())
                    usable << field;
            }
            auto *table = w->findChild<DataGrid *>(QStringLiteral("DBGrid1"));
            for (int c = 0; c < table->columnCount(); ++c)
                columns << table->column(c).fieldName;
            QVERIFY(clickButton(w, QStringLiteral("关闭")));
        });
        grid->item(QStringLiteral("mnuDupCheck"))->trigger();
        QTRY_VERIFY(script.finished());
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        QVERIFY2(offered.contains(QStringLiteral("附件")), qPrintable(offered.join(u',')));
        // Letter case is ignored, so the extension column would be caught under another spelling
        // of kzm too.
        QVERIFY2(!offered.contains(QStringLiteral("附件kzm"), Qt::CaseInsensitive),
                 qPrintable(offered.join(u',')));
        QVERIFY(!usable.contains(QStringLiteral("附件")));
        QVERIFY(usable.contains(QStringLiteral("name")));
        QVERIFY2(!columns.contains(QStringLiteral("附件kzm"), Qt::CaseInsensitive),
                 qPrintable(columns.join(u',')));
        QVERIFY(columns.contains(QStringLiteral("name")));
        grid->close();
        delete grid;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    // Shared by the _data functions. It is not a slot, so Qt Test does not run it as a test of its
    // own. The value goes to openShop as the kind of database to create.
    static void kinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("library") << "sqlite";
        QTest::newRow("server") << "postgres";
    }

    // Creates the people table in a new database and signs in an unrestricted user. Tests that
    // need another level or more columns change them after this call.
    void openShop(const QString &kind)
    {
        TIQ_OPEN_FRESH(*m_env, kind);
        CreateSystemTables();
        const SqlDialect &d = Db::dialect();
        // The column types come from the dialect, so one statement serves both databases. id is an
        // identity column and is not supplied by the inserts.
        QVERIFY(exec(QStringLiteral("create table people (id ") + d.identityColumn()
                     + QStringLiteral(", name ") + d.textType(20) + QStringLiteral(", dept ")
                     + d.textType(20) + QStringLiteral(", birth ") + d.textType(10)
                     + QStringLiteral(", id2 integer, note ") + d.memoType() + u')'));
        // The values stand in the order name, dept, birth, id2. The rows cover a plain group of
        // three, a group with a null birthday and differing departments, a group with an
        // apostrophe, a single record and a null name; note stays null throughout.
        const QList<QVariantList> people = {
            {"张三", "A", "2000-01-01", 1}, {"张三", "A", "2000-01-01", 2},
            {"张三", "A", "2000-01-01", 3}, {"李四", "B", QVariant(), 4},
            {"李四", "C", QVariant(), 5},   {"O'Neil", "B", "1999-09-09", 6},
            {"O'Neil", "B", "1999-09-09", 7}, {"abc", "B", "1999-09-09", 8},
            {QVariant(), "B", "1999-09-09", 9},
        };
        for (const QVariantList &p : people)
            QVERIFY(exec(QStringLiteral("insert into people (name, dept, birth, id2) values "
                                        "(?, ?, ?, ?)"),
                         p));
        QVERIFY(UserFixture::addApp(Title, false) > 0);
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;
        CurAppTitle = Title;
        CurAppFirstTable = QStringLiteral("people");
        CurAppFlag = true;
    }

    // Created in init and released in cleanup, so it is valid throughout a test.
    std::unique_ptr<TestEnv> m_env;
};

QTEST_MAIN(TestCheck)
#include "tst_check.moc"
