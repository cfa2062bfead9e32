// Internal messages: sending, the unread and history look-ups, and the message window.
#include "core/Globals.h"
#include "core/RecordGrant.h"
#include "core/SystemTables.h"
#include "core/UserAdmin.h"
#include "mainwin/Message.h"
#include "mainwin/MessageLogic.h"
#include "mainwin/pubInform.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/settings/AppPaths.h"
#include "platform/report/PreviewControl.h"
#include "platform/report/PrintFormControl.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/Launcher.h"
#include "platform/ui/ModalRun.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

namespace {

// Derives the database kind from the name of the running data row: a tag starting with "server"
// gives postgres, and "library", another tag or no tag at all gives sqlite. Tests without a _data
// slot therefore run on sqlite.
QString kindOfRow()
{
    const char *tag = QTest::currentDataTag();
    return tag && QByteArray(tag).startsWith("server") ? QStringLiteral("postgres")
                                                       : QStringLiteral("sqlite");
}

// Gives a test two runs, one per database. Only the row names matter, as kindOfRow() reads them
// back; the int column is there because Qt Test wants a column before rows are added.
void kinds()
{
    QTest::addColumn<int>("unused");
    QTest::newRow("library") << 0;
    QTest::newRow("server") << 0;
}

// Titles of the messages the query finds, in its order.
QStringList titles(const MessageQuery &q)
{
    QStringList t;
    QSqlQuery r = Db::run(Db::shared(), q.sql, Db::named(q.params));
    while (r.next())
        t << r.value(QStringLiteral("Title")).toString();
    return t;
}

// Recipient rows of one message. They are sorted by name so that a test can compare the whole
// list; the expected lists put 丙 before 乙 before 甲.
QStringList recipientRows(int id)
{
    QStringList rows;
    QSqlQuery r = Db::run(Db::shared(),
                          QStringLiteral("select UserName from usys_inform1 where ID=:id "
                                         "order by UserName"),
                          {{QStringLiteral(":id"), id}});
    while (r.next())
        rows << r.value(0).toString();
    return rows;
}

int count(const QString &sql) { return TestDb::scalar(sql).toInt(); }

// A draft that leaves toAll and grantList at their defaults, which toEverybody() expects to mean
// every user. The content repeats the title behind a prefix, so a test can tell the two apart:
// "盘点" gets the content "内容：盘点".
MessageDraft draft(const QString &title, const QString &editor = QStringLiteral("甲"))
{
    MessageDraft d;
    d.editor = editor;
    d.title = title;
    d.content = QStringLiteral("内容：") + title;
    return d;
}

// Sets the login globals directly, without a password check. They are shared by the whole process,
// so each test that opens a window logs in first. Level 0 is used where deleting must be offered,
// level 2 for an ordinary user.
void login(const QString &user, int level, const QString &group = QString())
{
    CurUserName = user;
    CurUserLevel = level;
    CurUserGroup = group;
    LoggedIn = true;
}

} // namespace

// Opens a fresh database holding just the given {user, department} pairs. It is a macro because a
// failing QVERIFY returns from the function it stands in: inside a helper it would leave only the
// helper, and the test would go on. The arguments are variadic because the preprocessor splits
// {"甲", "店"} at its comma, and __VA_ARGS__ puts the pieces together again.
#define OPEN_USERS(...)                                                                     \
    do {                                                                                    \
        TIQ_OPEN_FRESH(*m_env, kindOfRow());                                                \
        QVERIFY(UserFixture::createTables());                                               \
        QVERIFY(UserFixture::exec("delete from usys_users"));                               \
        for (const auto &u : QList<QPair<QString, QString>>{__VA_ARGS__})                  \
            QVERIFY(UserFixture::addUser(u.first, QString(), "3", "正常", u.second));       \
    } while (false)

// Qt Test calls init() and cleanup() around each data row, so tests share no environment. Only the
// slots whose _data calls kinds() run on both databases.
class TestMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        // A known time lets composeDialog() compare the stored InformDate to the second.
        Clock::set(QDateTime(QDate(2026, 3, 11), QTime(9, 30)));
    }
    void cleanup()
    {
        // These hooks live outside the test object, and some sinks capture a test's local
        // variables by reference. Qt Test runs cleanup() even after a failed check has left the
        // test early, so clearing them here keeps the next test from calling into variables that
        // are gone.
        TfrmpubInform::setFileChooser({});
        setPrinterInstalledHook(nullptr);
        Modal::setSink(nullptr);
        m_env.reset();
    }

    void toEverybody_data() { kinds(); }
    void toEverybody();
    void toChosenUsersAndDepartments_data() { kinds(); }
    void toChosenUsersAndDepartments();
    void namesNeedNoEscapingByHand_data() { kinds(); }
    void namesNeedNoEscapingByHand();
    void failedSendLeavesNothing_data() { kinds(); }
    void failedSendLeavesNothing();
    void draftRefusals_data();
    void draftRefusals();
    void attachmentCopyNames_data();
    void attachmentCopyNames();
    void missingTablesAreCreated();

    void composeDialog();
    void composeChoosesThroughTheGrantDialog();
    void unreadWindowMarksRead();
    void administratorDeletesMessage();
    void attachmentOpens();
    void printPreviewsWithoutPrinter();
    void cardPrintsThroughThePreview();

private:
    // Rebuilt by init() and released by cleanup(); null between tests.
    std::unique_ptr<TestEnv> m_env;
};

void TestMessages::toEverybody()
{
    OPEN_USERS({"甲", "店"}, {"乙", "店"}, {"丙", ""});
    int id = 0;
    // SendMessage() returns an empty string on success and the error text otherwise, and hands
    // back the new ID through the pointer.
    QCOMPARE(SendMessage(draft(QStringLiteral("盘点")), Db::shared(), &id), QString());
    QVERIFY(id > 0);
    QCOMPARE(count("select count(*) from usys_inform"), 1);
    // A null ShareMemo marks a message to everybody; the recipients still get a row each in
    // usys_inform1, here three for three users.
    QVERIFY(TestDb::scalar("select ShareMemo from usys_inform").isNull());
    QCOMPARE(recipientRows(id), (QStringList{"丙", "乙", "甲"}));
    QCOMPARE(count("select count(*) from usys_inform1 where AlreadyRead=0"), 3);

    // 丁 joins after the sending, so no recipient row exists for him and nothing is unread. His
    // history still shows the message, because it is addressed to everybody.
    QVERIFY(UserFixture::addUser(QStringLiteral("丁"), QString()));
    QVERIFY(!HasUnreadMessages(QStringLiteral("丁")));
    QCOMPARE(titles(HistoryQuery(QStringLiteral("丁"), QString())), QStringList{"盘点"});

    QVERIFY(HasUnreadMessages(QStringLiteral("乙")));
    QCOMPARE(titles(UnreadQuery(QStringLiteral("乙"))), QStringList{"盘点"});
    // Reading is kept per user: after 乙 has read the message it is still unread for 甲, and
    // MessageReaders() names 乙 alone.
    MarkMessageRead(id, QStringLiteral("乙"));
    QVERIFY(!HasUnreadMessages(QStringLiteral("乙")));
    QVERIFY(HasUnreadMessages(QStringLiteral("甲")));
    QCOMPARE(MessageReaders(id), QStringLiteral("乙"));
    // An unread row of a message deleted meanwhile is no news.
    QCOMPARE(DeleteMessage(id), QString());
    // Deleting a message takes its recipient rows along, the read one of 乙 and the two unread ones
    // alike.
    QCOMPARE(count("select count(*) from usys_inform1"), 0);
    QVERIFY(!HasUnreadMessages(QStringLiteral("甲")));
}

// Anna is granted by name and again through department D, which also holds Bert. The grant must
// come out as two recipients, with Anna once. Carl sends the message but is not granted, so he
// gets no row.
void TestMessages::toChosenUsersAndDepartments()
{
    OPEN_USERS({"Anna", "D"}, {"Bert", "D"}, {"Carl", "E"});
    QTemporaryDir files;
    const QString report = files.filePath(QStringLiteral("报告.docx"));
    {
        QFile f(report);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("PK\x03\x04\x00\xff binary", 16));
    }
    MessageDraft d = draft(QStringLiteral("进货"), QStringLiteral("Carl"));
    d.toAll = false;
    d.grantList = GrantList({QStringLiteral("Anna")}, {QStringLiteral("D")});
    d.attachmentFile = report;
    int id = 0;
    QCOMPARE(SendMessage(d, Db::shared(), &id), QString());
    // The department is stored as the names of its users, not as "D": one name per line, padded
    // with 16 as the width and joined by CR LF, with no line end after the last.
    // RecipientsCaption() below has to undo just this to show "Anna;Bert".
    QCOMPARE(TestDb::scalar("select ShareMemo from usys_inform").toString(),
             PadRight("Anna", 16) + "\r\n" + PadRight("Bert", 16));
    QCOMPARE(recipientRows(id), (QStringList{"Anna", "Bert"}));
    // Only the file name is stored, without the directory it was picked from.
    QCOMPARE(TestDb::scalar("select attatchFilename from usys_inform").toString(),
             QStringLiteral("报告.docx"));
    QCOMPARE(TestDb::scalar("select attatch from usys_inform").toByteArray(),
             QByteArray("PK\x03\x04\x00\xff binary", 16));
    // The user is stored as "Bert"; the look-up must ignore case on both databases.
    QVERIFY(HasUnreadMessages(QStringLiteral("bert")));
    QCOMPARE(RecipientsCaption(TestDb::scalar("select ShareMemo from usys_inform").toString()),
             QStringLiteral("Anna;Bert"));

    // Carl is not addressed: his history shows only what goes to everybody.
    QCOMPARE(SendMessage(draft(QStringLiteral("全体")), Db::shared()), QString());
    QCOMPARE(titles(HistoryQuery(QStringLiteral("Carl"), QStringLiteral("E"))),
             QStringList{"全体"});
    // Bert sees both the message granted to his department and the one to everybody, the later one
    // first.
    QCOMPARE(titles(HistoryQuery(QStringLiteral("Bert"), QStringLiteral("D"))),
             (QStringList{"全体", "进货"}));
    // An empty list reads as all users, which fits the null ShareMemo of a message to everybody.
    QCOMPARE(RecipientsCaption(QString()), QStringLiteral("全部用户"));
}

// Names that would upset SQL put together by hand. The apostrophes would end a string literal
// early, and the underscore is a LIKE wildcard for any one character, so a_b used as a pattern
// would also match axb and show him a message that is not his.
void TestMessages::namesNeedNoEscapingByHand()
{
    OPEN_USERS({"o'neil", "O'Brien"}, {"a_b", ""}, {"axb", ""});
    MessageDraft d = draft(QStringLiteral("私信"), QStringLiteral("o'neil"));
    d.toAll = false;
    d.grantList = GrantList({QStringLiteral("axb")}, {});
    QCOMPARE(SendMessage(d, Db::shared()), QString());
    // The same draft goes out a second time with a new title. The grant list is replaced, not
    // extended, so axb gets the first message only and o'neil the second only, through his
    // department.
    d.grantList = GrantList({}, {QStringLiteral("O'Brien")});
    d.title = QStringLiteral("部门");
    QCOMPARE(SendMessage(d, Db::shared()), QString());
    QCOMPARE(titles(HistoryQuery(QStringLiteral("a_b"), QString())), QStringList());
    QCOMPARE(titles(HistoryQuery(QStringLiteral("axb"), QString())), QStringList{"私信"});
    QCOMPARE(titles(HistoryQuery(QStringLiteral("o'neil"), QStringLiteral("O'Brien"))),
             QStringList{"部门"});
    QVERIFY(HasUnreadMessages(QStringLiteral("o'neil")));
    QVERIFY(!HasUnreadMessages(QStringLiteral("a_b")));
    // Sent messages are found by their editor, whoever received them, with the later one first.
    QCOMPARE(titles(SentQuery(QStringLiteral("o'neil"))), (QStringList{"部门", "私信"}));
}

void TestMessages::failedSendLeavesNothing()
{
    OPEN_USERS({"甲", ""}, {"乙", ""});
    // The failure is set on the recipients' table, while the check below counts the messages
    // themselves. A message kept without its recipients would show up there as 1, so the two
    // writes must succeed or vanish together.
    QVERIFY(TestDb::injectFailure(kindOfRow(), QStringLiteral("usys_inform1")));
    const QString error = SendMessage(draft(QStringLiteral("盘点")), Db::shared());
    QVERIFY2(error.startsWith(QStringLiteral("消息发送失败")), qPrintable(error));
    QCOMPARE(count("select count(*) from usys_inform"), 0);
}

void TestMessages::draftRefusals_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("attachment");
    QTest::addColumn<QString>("refusal");
    // Title and content are both blank here and the title is the one complained about, which fixes
    // the order of the checks. A lone space or line break counts as empty.
    QTest::newRow("both empty") << " " << "" << "" << "标题不能为空";
    QTest::newRow("no content") << "标题" << " \n" << "" << "内容不能为空";
    QTest::newRow("no such attachment") << "标题" << "内容" << "/nonexistent/报告.doc" << "附件";
    // A path that exists is not enough: a folder must be refused as well.
    QTest::newRow("folder as attachment") << "标题" << "内容" << "/tmp" << "附件";
    // An empty refusal means the draft must pass.
    QTest::newRow("fine") << "标题" << "内容" << "" << "";
}

void TestMessages::draftRefusals()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, attachment);
    QFETCH(QString, refusal);
    MessageDraft d;
    d.title = title;
    d.content = content;
    d.attachmentFile = attachment;
    const QString got = CheckMessageDraft(d);
    // A refusal must begin with the expected text. Only for attachments may the word stand
    // anywhere in the message.
    if (refusal.isEmpty())
        QCOMPARE(got, QString());
    else
        QVERIFY2(got.startsWith(refusal) || (got.contains(refusal) && refusal == "附件"),
                 qPrintable(got));
}

// The copy is always named attatch, and the stored name contributes no more than its extension. In
// "a./../x" the text after the last dot is "/x", and only the x gets into the name. In "x./.."
// nothing follows the last dot, so .doc is used, as it is for a name without a dot or an extension
// in Chinese characters.
void TestMessages::attachmentCopyNames_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("file");
    QTest::newRow("docx") << "报告.docx" << "attatch.docx";
    QTest::newRow("path tricks") << "a./../x" << "attatch.x";
    QTest::newRow("no extension") << "readme" << "attatch.doc";
    QTest::newRow("only signs") << "x./.." << "attatch.doc";
    QTest::newRow("wide letters") << "表.文档" << "attatch.doc";
}

void TestMessages::attachmentCopyNames()
{
    QFETCH(QString, stored);
    QFETCH(QString, file);
    QString path;
    QVERIFY(WriteAttachmentCopy("data", stored, &path));
    // home() is joined to "temp/" without a separator, so it has to end with a slash. Comparing
    // the full path also proves that "a./../x" did not lead out of the temp folder.
    QCOMPARE(path, m_env->home() + "temp/" + file);
    QVERIFY(QFile::exists(path));
}

void TestMessages::missingTablesAreCreated()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    // This call has to come first: no fixture has made the message tables, and the plain counts
    // below rely on the look-up having created both.
    QVERIFY(!HasUnreadMessages(QStringLiteral("甲")));
    QCOMPARE(count("select count(*) from usys_inform"), 0);
    QCOMPARE(count("select count(*) from usys_inform1"), 0);
}

// The dialog through its buttons: the refusals in their order, No keeps everything, Yes sends.
void TestMessages::composeDialog()
{
    OPEN_USERS({"甲", ""}, {"乙", ""});
    login(QStringLiteral("甲"), 2);
    TfrmpubInform dialog;
    QCOMPARE(dialog.editor->text(), QStringLiteral("甲"));
    dialog.show();
    // Expected messages are registered before the click, because the box is raised and answered
    // while click() is still running. The empty pending() list afterwards shows that it really
    // appeared.
    m_env->msgs().expect(QStringLiteral("标题不能为空"));
    dialog.BitBtn2->click();
    QCOMPARE(m_env->msgs().pending(), QStringList());

    dialog.title->setText(QStringLiteral("盘点"));
    dialog.content->setPlainText(QStringLiteral("周五盘点"));
    // Stands in for the file dialog, which would wait for a user. The path it returns does not
    // exist, so the attachment check must stop the sending before the confirmation is asked.
    TfrmpubInform::setFileChooser([](QWidget *) { return QStringLiteral("/nonexistent/a.doc"); });
    dialog.btnAdd->click();
    QCOMPARE(dialog.edit1->text(), QStringLiteral("/nonexistent/a.doc"));
    m_env->msgs().expect(QStringLiteral("附件"));
    dialog.BitBtn2->click();
    QVERIFY(dialog.isVisible());
    // Without clearing the path the next click would be refused again and never reach the
    // question.
    dialog.edit1->clear();

    m_env->msgs().expect(QStringLiteral("确定要发送吗？"), Msg::No);
    dialog.BitBtn2->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.title->text(), QStringLiteral("盘点"));
    QCOMPARE(count("select count(*) from usys_inform"), 0);

    m_env->msgs().expect(QStringLiteral("确定要发送吗？"), Msg::Yes);
    dialog.BitBtn2->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Two rows for two users: a message to everybody also goes to its sender.
    QCOMPARE(count("select count(*) from usys_inform1"), 2);
    QCOMPARE(TestDb::scalar("select Editor from usys_inform").toString(), QStringLiteral("甲"));
    QCOMPARE(TestDb::scalar("select InformDate from usys_inform").toString(),
             QStringLiteral("2026-03-11 09:30:00"));

    // A second dialog that serves the screenshot only. It is never sent, so the attachment path
    // need not exist.
    TfrmpubInform fresh;
    fresh.title->setText(QStringLiteral("截图"));
    fresh.content->setPlainText(QStringLiteral("本周五下午盘点，请准时参加。"));
    fresh.edit1->setText(QStringLiteral("/home/shop/报告.docx"));
    fresh.resize(460, 400);
    QVERIFY(fresh.grab().save(screenshotPath(QStringLiteral("message_compose.png"))));
}

// "设置" runs the real chooser; what is checked there comes back as the recipients.
void TestMessages::composeChoosesThroughTheGrantDialog()
{
    OPEN_USERS({"甲", "店"}, {"乙", "店"}, {"丙", ""});
    // The script below looks for a box labelled 店, so the department gets its own entry in
    // usys_usergroup besides being named on the two users.
    QVERIFY(UserFixture::exec("insert into usys_usergroup (GroupName) values ('店')"));
    login(QStringLiteral("丙"), 2);
    TfrmpubInform dialog;
    dialog.show();
    ModalScript script;
    // The script is set up before the radio button is clicked, because the chooser opens inside
    // that click and holds it until the dialog is closed.
    script.on<TfrmRecord>(QStringLiteral("choose 店"), [](TfrmRecord *w) {
        for (QCheckBox *b : w->groupBoxes())
            if (b->text().trimmed() == QStringLiteral("店"))
                b->setChecked(true);
        w->btnOk->click();
    });
    // click() emits clicked as a user's press would; setChecked() would not.
    qobject_cast<QRadioButton *>(dialog.range->button(1))->click();
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    dialog.title->setText(QStringLiteral("店务"));
    dialog.content->setPlainText(QStringLiteral("内容"));
    m_env->msgs().expect(QStringLiteral("确定要发送吗？"), Msg::Yes);
    dialog.BitBtn2Click();
    const int id = TestDb::scalar("select max(ID) from usys_inform").toInt();
    // 丙 sends the message but is not in 店, so he is not among the recipients.
    QCOMPARE(recipientRows(id), (QStringList{"乙", "甲"}));
}

void TestMessages::unreadWindowMarksRead()
{
    OPEN_USERS({"甲", ""}, {"乙", ""});
    QCOMPARE(SendMessage(draft(QStringLiteral("一")), Db::shared()), QString());
    QCOMPARE(SendMessage(draft(QStringLiteral("二")), Db::shared()), QString());
    login(QStringLiteral("乙"), 2);
    // A guarded pointer, since the window deletes itself after close(). The deletion may wait for
    // the event loop, which is why the last check of this test retries instead of looking once.
    QPointer<TfrmMessage> w = ShowMessageInbox(false);
    QCOMPARE(w->windowTitle(), QStringLiteral("最新消息"));
    QCOMPARE(w->countText(), QStringLiteral("共收到2条信息"));
    QCOMPARE(w->TreeView1->topLevelItem(0)->childCount(), 2);
    QCOMPARE(w->TreeView1->topLevelItem(0)->child(0)->text(0), QStringLiteral("二"));
    // Opening the window marks all the listed messages as read, not just the one on display, yet
    // the list itself keeps showing both.
    QVERIFY(!HasUnreadMessages(QStringLiteral("乙")));
    QVERIFY(!w->Navigator->action(DataNavigator::Delete)->isVisible());

    // Changing tabs loads the list again. 乙 has sent nothing, and on the way back the two messages
    // are no longer unread, so the count falls from 2 to 0 and the navigator is hidden.
    w->PageControl1->setCurrentIndex(1);
    QCOMPARE(w->countText(), QStringLiteral("发送信息0条"));
    w->PageControl1->setCurrentIndex(0);
    QCOMPARE(w->countText(), QStringLiteral("共收到0条信息"));
    QVERIFY(w->Navigator->isHidden());
    w->close();
    QTRY_VERIFY(w.isNull());
}

void TestMessages::administratorDeletesMessage()
{
    OPEN_USERS({"甲", ""}, {"乙", ""});
    QCOMPARE(SendMessage(draft(QStringLiteral("一")), Db::shared()), QString());
    QCOMPARE(SendMessage(draft(QStringLiteral("二")), Db::shared()), QString());
    login(QStringLiteral("甲"), 0);
    // True opens the history, where ShowMessageInbox(false) gave the latest messages. Built
    // directly like this, the window is filled by the LoadMessages() call.
    TfrmMessage w(true);
    w.LoadMessages();
    QCOMPARE(w.countText(), QStringLiteral("历史信息2条"));
    QAction *del = w.Navigator->action(DataNavigator::Delete);
    m_env->msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::No);
    del->trigger();
    QCOMPARE(count("select count(*) from usys_inform"), 2);
    QCOMPARE(m_env->msgs().messages().last().caption, QStringLiteral("系统信息"));

    m_env->msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::Yes);
    del->trigger();
    QCOMPARE(count("select count(*) from usys_inform"), 1);
    // Two messages to two users made four recipient rows; the two of the deleted message are gone.
    // The later message 二 was the current record, so 一 is what remains.
    QCOMPARE(count("select count(*) from usys_inform1"), 2);
    QCOMPARE(TestDb::scalar("select Title from usys_inform").toString(), QStringLiteral("一"));
    QCOMPARE(w.countText(), QStringLiteral("历史信息1条"));
    QCOMPARE(w.TreeView1->topLevelItem(0)->childCount(), 1);
    QCOMPARE(w.Title->text(), QStringLiteral("一"));

    // A title node filters the list, the root shows all again.
    QCOMPARE(SendMessage(draft(QStringLiteral("三")), Db::shared()), QString());
    w.LoadMessages();
    // The tree lists 三 and then 一, so child 1 is the older message.
    w.TreeClick(w.TreeView1->topLevelItem(0)->child(1));
    QCOMPARE(w.dataSet()->recordCount(), 1);
    QCOMPARE(w.Title->text(), QStringLiteral("一"));
    w.TreeClick(w.TreeView1->topLevelItem(0));
    QCOMPARE(w.dataSet()->recordCount(), 2);
}

void TestMessages::attachmentOpens()
{
    OPEN_USERS({"甲", ""}, {"乙", ""});
    QTemporaryDir files;
    const QString report = files.filePath(QStringLiteral("报告.docx"));
    {
        QFile f(report);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("report bytes");
    }
    MessageDraft d = draft(QStringLiteral("附件消息"));
    d.attachmentFile = report;
    QCOMPARE(SendMessage(d, Db::shared()), QString());
    QCOMPARE(SendMessage(draft(QStringLiteral("无附件消息")), Db::shared()), QString());
    login(QStringLiteral("乙"), 2);
    TfrmMessage w(true);
    // The window must be shown, because isVisible() on the attachment button below is true only
    // when its parents are visible too.
    w.show();
    w.LoadMessages();
    QCOMPARE(w.Title->text(), QStringLiteral("无附件消息"));
    QVERIFY(w.btnAttach->isHidden());
    // The later message comes first and has no attachment: the button is hidden, and calling the
    // handler anyway must give a notice instead of opening something.
    m_env->msgs().expect(QStringLiteral("无附件"));
    w.OpenAttachment();

    // Moving the data set is enough to refresh the card, including the attachment button and the
    // recipients.
    w.dataSet()->next();
    QCOMPARE(w.Title->text(), QStringLiteral("附件消息"));
    QVERIFY(w.btnAttach->isVisible());
    QCOMPARE(w.AttachName->text(), QStringLiteral("报告.docx"));
    QCOMPARE(w.ShareLabel->text(), QStringLiteral("全部用户"));
    QStringList opened;
    // Catches the URL instead of starting a program. The lambda holds a reference to the local
    // list, so the hook is taken out right after the click.
    Launcher::setHooks([&opened](const QUrl &u) { opened << u.toLocalFile(); return true; },
                       nullptr);
    w.btnAttach->click();
    Launcher::setHooks(nullptr, nullptr);
    const QString copy = m_env->home() + "temp/attatch.docx";
    QCOMPARE(opened, QStringList{copy});
    QFile written(copy);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("report bytes"));
    // Lets pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("message_card.png"))));
}

// Without a printer the list and the card still open in the preview, as the data forms do,
// instead of the Windows advice to add a printer.
void TestMessages::printPreviewsWithoutPrinter()
{
    setPrinterInstalledHook([] { return false; });
    OPEN_USERS({"甲", ""});
    QCOMPARE(SendMessage(draft(QStringLiteral("盘点通知")), Db::shared()), QString());
    login(QStringLiteral("甲"), 0);
    TfrmMessage w(true);
    w.LoadMessages();
    int listPreviews = 0;
    {
        // The block ends the script's life before the sink below takes over the modal dialogs.
        ModalScript script;
        script.on<QPrintPreviewDialog>("the list's preview", [&](QPrintPreviewDialog *d) {
            ++listPreviews;
            // The preview has to be closed from here, as the print click does not return while it
            // is open.
            d->reject();
        });
        // The print button follows the current page: the grid gives the list's preview, the card
        // panel the card's.
        w.PageControl2->setCurrentWidget(w.DBGrid1);
        w.btnPrint->click();
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    }
    QCOMPARE(listPreviews, 1);
    QString cardPreview;
    Modal::setSink([&](QDialog &d) {
        if (auto *preview = qobject_cast<TfrmPreviewControl *>(&d))
            cardPreview = preview->windowTitle();
        return int(QDialog::Rejected);
    });
    w.PageControl2->setCurrentWidget(w.CardPanel);
    w.btnPrint->click();
    QCOMPARE(cardPreview, QStringLiteral("预览窗口"));
    // No message box at all may have appeared, so the missing printer passes without a word.
    QCOMPARE(m_env->msgs().texts(), QStringList());
}

void TestMessages::cardPrintsThroughThePreview()
{
    setPrinterInstalledHook([] { return true; });
    OPEN_USERS({"甲", ""});
    QCOMPARE(SendMessage(draft(QStringLiteral("盘点通知")), Db::shared()), QString());
    login(QStringLiteral("甲"), 0);
    TfrmMessage w(true);
    w.LoadMessages();
    w.PageControl2->setCurrentWidget(w.CardPanel);
    QStringList printed;
    QString caption;
    Modal::setSink([&](QDialog &d) {
        auto *preview = qobject_cast<TfrmPreviewControl *>(&d);
        if (!preview)
            return int(QDialog::Rejected);
        caption = preview->windowTitle();
        // The pages are read inside the sink, while the preview still exists; only the copied
        // texts are used after the click.
        preview->RefreshPrinter();
        for (int i = 0; i < preview->pageCount(); ++i)
            printed << preview->component()->pages().pageTexts(i);
        return int(QDialog::Rejected);
    });
    w.btnPrint->click();
    QCOMPARE(caption, QStringLiteral("预览窗口"));
    // contains() compares whole entries, so the title must be printed as a text of its own. The
    // content "内容：盘点通知" includes the same words but would not satisfy this check.
    QVERIFY2(printed.contains(QStringLiteral("盘点通知")), qPrintable(printed.join('|')));
    QVERIFY2(printed.contains(QStringLiteral("内容：盘点通知")), qPrintable(printed.join('|')));
    // The margins it used are kept beside the program.
    QVERIFY(QFile::exists(TPrintFormControl::SettingsFileName()));
}

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included below for the
// slots to be found.
QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
