// Enter after a cell the grid window refuses: the refusal's message box runs its own event
// loop, as a real one does, and the window goes on to the next cell when it is closed with
// Enter. The keys go to the real grid; the rows stay as stored.
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/SystemTables.h"
#include "grid/GridInstall.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Msg.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

using TestDb::exec;

namespace {

const QString Title = QStringLiteral("礼品");

TfrmDBGrid *grid() { return dynamic_cast<TfrmDBGrid *>(frmDBGrid); }

// The stored rows as "code/price/name", in table order.
QString storedRows()
{
    QStringList out;
    QSqlQuery q(Db::sharedDb());
    q.exec(QStringLiteral("select code, price, name from gifts order by id"));
    while (q.next())
        out << q.value(0).toString() + u'/' + q.value(1).toString() + u'/'
                   + q.value(2).toString();
    return out.join(u',');
}

// Answers as the recorder says, but shows each message in a real box first and closes it
// with Enter on its 确定 after the box's event loop has run what was waiting: a box the user
// reads for a while runs every queued call and deferred deletion of the moment.
class BoxedMessages : public Msg::Sink
{
public:
    explicit BoxedMessages(MsgRecorder &recorder) : m_recorder(recorder)
    {
        Msg::setSink(this);
    }
    ~BoxedMessages() override { Msg::setSink(&m_recorder); }
    BoxedMessages(const BoxedMessages &) = delete;
    BoxedMessages &operator=(const BoxedMessages &) = delete;

    Msg::Button answer(const Msg::Record &message) override
    {
        const Msg::Button answer = m_recorder.answer(message);
        QMessageBox box(QMessageBox::Critical, message.caption, message.text, QMessageBox::Ok,
                        QApplication::activeWindow());
        QPointer<QMessageBox> shown(&box);
        pressEnterAfter(shown, 3);
        box.exec();
        return answer;
    }

private:
    static void pressEnterAfter(QPointer<QMessageBox> box, int turns)
    {
        QTimer::singleShot(0, [box, turns] {
            if (!box)
                return;
            if (turns > 0) {
                pressEnterAfter(box, turns - 1);
                return;
            }
            QTest::keyClick(box, Qt::Key_Return);
        });
    }

    MsgRecorder &m_recorder;
};

} // namespace

class TestGridEnter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InstallGridWindow(); }
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup();
    void enterAfterARefusal_data();
    void enterAfterARefusal();

private:
    std::unique_ptr<TestEnv> m_env;
};

void TestGridEnter::cleanup()
{
    if (TfrmDBGrid *w = grid()) {
        if (w->currentDataSet()->isEditing())
            w->currentDataSet()->cancel();
        w->close();
        delete w;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_env.reset();
}

void TestGridEnter::enterAfterARefusal_data()
{
    QTest::addColumn<bool>("update");      // the user's update right
    QTest::addColumn<QString>("rule");     // the dictionary's rule on name: none, unique, required
    QTest::addColumn<QString>("field");    // the cell typed into, on the first row
    QTest::addColumn<QString>("typed");    // what is typed; empty: the cell is cleared
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("nextRow");      // where Enter leaves the current cell
    QTest::addColumn<QString>("nextField");

    // A letter typed into a cell he may not change: refused at the cell's commit.
    QTest::newRow("no update right")
        << false << "none" << "code" << "x" << "您没有修改记录的权限，不能修改记录!" << 0
        << "price";
    // A letter in a number column: refused at the cell's commit.
    QTest::newRow("not a number")
        << true << "none" << "price" << "x" << "不是有效的" << 0 << "name";
    // The last column: Enter moves to the next record, whose post the rules refuse.
    QTest::newRow("unique field")
        << true << "unique" << "name" << "B" << "【name】字段内容不能重复,请检查!" << 0
        << "name";
    QTest::newRow("required field")
        << true << "required" << "name" << "" << "【name】字段不能为空,请检查!" << 0 << "name";
}

// Click a cell, 编辑 (Ctrl+E), type, Enter, and Enter again on the message's 确定: the window
// is still there, says it once, and stores nothing.
void TestGridEnter::enterAfterARefusal()
{
    QFETCH(bool, update);
    QFETCH(QString, rule);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(int, nextRow);
    QFETCH(QString, nextField);

    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    QVERIFY(exec(QStringLiteral("create table gifts (id ") + d.identityColumn()
                 + QStringLiteral(", code ") + d.textType(10)
                 + QStringLiteral(", price integer, name ") + d.textType(20) + u')'));
    for (const char *row : {"('G1', 35, 'A')", "('G2', 58, 'B')", "('G3', 5, 'C')"})
        QVERIFY(exec(QStringLiteral("insert into gifts (code, price, name) values ")
                     + QString::fromLatin1(row)));
    if (rule != QLatin1String("none")) {
        const QString flag = rule == QLatin1String("unique") ? QStringLiteral("isUnique")
                                                             : QStringLiteral("IsNull");
        QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, CField, ")
                         + d.quoteName(flag) + QStringLiteral(") values (?, 'name', 'name', 1)"),
                     {Title}));
    }
    const int app = UserFixture::addApp(Title, false, QStringLiteral("1"));
    CurAppTitle = Title;
    CurAppID = QString::number(app);
    CurAppFirstTable = QStringLiteral("gifts");
    CurAppFlag = true;
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = 3;
    QVERIFY(UserFixture::addRights(CurUserName, app, {true, true, true, update, true, true}));
    const QString before = storedRows();

    OpenTableWindow(QStringLiteral("gifts"), Title, QString());
    TfrmDBGrid *w = grid();
    QVERIFY(w);
    w->BuildGridColumns(w->windowTitle());
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    DataSet *ds = w->currentDataSet();
    ds->first();
    QTableView *view = w->grid()->view();
    const int column = w->grid()->findColumn(field);
    const int next = w->grid()->findColumn(nextField);
    QVERIFY(column >= 0 && next >= 0);

    MsgRecorder &msgs = m_env->msgs();
    BoxedMessages boxed(msgs);
    const QModelIndex cell = view->model()->index(0, column);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    QCOMPARE(view->currentIndex(), cell);
    QVERIFY(w->grid()->isReadOnly());
    QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(!w->grid()->isReadOnly());
    if (typed.isEmpty()) {
        QTest::keyClick(view, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(cell));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(view, typed.left(1));
        auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(cell));
        QVERIFY(editor);
        QTest::keyClicks(editor, typed.mid(1));
    }
    QPointer<QLineEdit> editor = qobject_cast<QLineEdit *>(view->indexWidget(cell));
    QVERIFY(editor);
    QVERIFY(msgs.messages().isEmpty());

    msgs.expect(refusal);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    QCOMPARE(msgs.messages().size(), 1);
    QVERIFY(!view->indexWidget(cell));
    QCOMPARE(view->currentIndex(), view->model()->index(nextRow, next));

    // A refused right leaves the record as it was; a refused value stays in the record being
    // edited, on the cell, for the user to correct or give up.
    QCOMPARE(ds->isEditing(), update);
    if (rule != QLatin1String("none"))
        QCOMPARE(ds->fieldByName(field)->asString(), typed);
    QVERIFY(w->isVisible());
    if (ds->isEditing())
        ds->cancel();
    QCOMPARE(storedRows(), before);
}

QTEST_MAIN(TestGridEnter)
#include "tst_gridenter.moc"
