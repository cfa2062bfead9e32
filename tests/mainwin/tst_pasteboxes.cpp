// A paste from a clipboard nobody owns in the message windows: the compose dialog's 内容 and
// the message window are the program's guarded boxes, and Ctrl+V there changes nothing and
// ends nothing.
#include "core/Globals.h"
#include "mainwin/Message.h"
#include "mainwin/MessageLogic.h"
#include "mainwin/pubInform.h"
#include "platform/db/Connection.h"
#include "support/PasteCheck.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QPlainTextEdit>
#include <QTest>

#include <memory>

using PasteCheck::pasteNothingEverywhere;
using PasteCheck::qtOwnEditableBoxes;

// Each case gets its own environment and sqlite database with one user, 甲, who is also the one
// logged in.
class TestPasteBoxes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        QVERIFY(UserFixture::createTables());
        // The users table is emptied first so that 甲 is its only user.
        QVERIFY(UserFixture::exec("delete from usys_users"));
        QVERIFY(UserFixture::addUser(QStringLiteral("甲"), QString(), "3", "正常", QString()));
        CurUserName = QStringLiteral("甲");
        CurUserLevel = 2;
        LoggedIn = true;
    }
    void cleanup() { m_env.reset(); }

    void composeDialog()
    {
        TfrmpubInform dialog;
        dialog.show();
        auto *content = dialog.findChild<QPlainTextEdit *>(QStringLiteral("content"));
        // The search by the base class QPlainTextEdit finds subclasses too, so inherits() has to
        // confirm that the box is the guarded kind.
        QVERIFY(content && !content->isReadOnly() && content->inherits("PlainTextBox"));
        // Text is put in before the paste, because an empty box could not show that a paste had
        // wiped it.
        content->setPlainText(QStringLiteral("周五盘点"));
        QCOMPARE(qtOwnEditableBoxes(&dialog), QStringList());
        QCOMPARE(pasteNothingEverywhere(&dialog), QStringList());
        QCOMPARE(content->toPlainText(), QStringLiteral("周五盘点"));
    }

    void messageWindow()
    {
        MessageDraft d;
        d.editor = CurUserName;
        d.title = QStringLiteral("盘点");
        d.content = QStringLiteral("周五盘点");
        // An empty result means the message was sent. It gives LoadMessages a record to list.
        QCOMPARE(SendMessage(d, Db::shared()), QString());
        TfrmMessage w(true);
        w.show();
        w.LoadMessages();
        QVERIFY(w.Content->inherits("PlainTextBox"));
        // Both helpers return a list of findings, so an empty list means that no box failed.
        QCOMPARE(qtOwnEditableBoxes(&w), QStringList());
        QCOMPARE(pasteNothingEverywhere(&w), QStringList());
    }

private:
    std::unique_ptr<TestEnv> m_env;
};

QTEST_MAIN(TestPasteBoxes)
#include "tst_pasteboxes.moc"
