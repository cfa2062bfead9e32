// A paste from a clipboard nobody owns, in the multi-line boxes of the dictionary, the value
// lists, the data form and its memo window, and the print set-up: each of them is the program's
// guarded box, and Ctrl+V there changes nothing and ends nothing.
#include "support/AppFixture.h"
#include "support/PasteCheck.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include "apps/AppsInstall.h"
#include "apps/CreateFormNew.h"
#include "apps/code2.h"
#include "apps/dict.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "grid/GridInstall.h"
#include "grid/printset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridPrinter.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>

using PasteCheck::pasteNothingEverywhere;
using PasteCheck::qtOwnEditableBoxes;

namespace {

// QStringLiteral builds the title from UTF-16 data at compile time, so the Chinese text depends on
// no run-time codec.
const QString Gifts = QStringLiteral("礼品");

} // namespace

// Two checks run on the open window in each test, and both must come back as an empty list.
// Comparing with QStringList() instead of testing isEmpty() makes a failure print the entries that
// were found.
class TestPasteBoxes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        InstallGridWindow();
        InstallApps();
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;
        QVERIFY(AppFixture::makeApp(Gifts, QStringLiteral("gifts"),
                                    {{"name", "text:20"}, {"unit", "text:10"}, {"note", "memo"}}));
        // The Range value holds two choices, 个 and 盒, split by CR LF, so it is text of more than
        // one line.
        QVERIFY(AppFixture::addDict(Gifts, "unit", {{"Type", "C"}, {"Range", "个\r\n盒"}}));
        QVERIFY(AppFixture::addRow("gifts", {{"name", "音乐盒"}, {"note", "旧的说明"}}));
    }
    void cleanup()
    {
        if (GridWindowApi *w = frmDBGrid)
            delete w->window();
        // Objects given to deleteLater() normally wait for the event loop. Sending the
        // DeferredDelete events here destroys them while the test environment still exists; the
        // reset follows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_env.reset();
    }

    void dictionary()
    {
        // The dictionary's tree shows the applications that have their place in the tree.
        QVERIFY(TestDb::exec("update usys_system set Parent='0', child='01', dispid=1 "
                             "where AppTitle=?",
                             {Gifts}));
        TfrmDict w;
        w.show();
        const QList<QTreeWidgetItem *> node =
            w.TreeView1->findItems(Gifts, Qt::MatchExactly | Qt::MatchRecursive);
        // first() needs a non-empty list. QVERIFY leaves the test at this point if the title is
        // not in the tree.
        QVERIFY(!node.isEmpty());
        w.TreeView1Click(node.first());
        QVERIFY(w.RangeMemo->inherits("PlainTextBox"));   // 列表自定义
        QCOMPARE(qtOwnEditableBoxes(&w), QStringList());
        QCOMPARE(pasteNothingEverywhere(&w), QStringList());
    }

    void valueLists()
    {
        TfrmCode2 w;
        w.show();
        QVERIFY(w.PageControl1->count() > 0);
        // Proves that the first page really has a multi-line box; without one the two empty lists
        // below would prove nothing.
        QVERIFY(w.PageControl1->widget(0)->findChild<QPlainTextEdit *>());
        QCOMPARE(qtOwnEditableBoxes(&w), QStringList());
        QCOMPARE(pasteNothingEverywhere(&w), QStringList());
    }

    void dataFormAndItsMemoWindow()
    {
        CurDataFormTable = QStringLiteral("gifts");
        TfrmMdiChildNew form(QStringLiteral("edit"));
        QVERIFY(form.OpenForm(CurAppTitle, nullptr, QString()));
        form.resize(1000, 700);
        form.show();
        auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("DBMemo0"));
        QVERIFY(memo && !memo->isReadOnly());
        // The action hangs below the memo itself, and triggering it opens the panel checked next.
        // The paste check then covers the form's box and the panel's editor together.
        memo->findChild<QAction *>(QStringLiteral("N2"))->trigger();   // 编辑窗口
        auto *panel = form.findChild<QWidget *>(QStringLiteral("MemoPanel"));
        QVERIFY(panel && panel->findChild<QTextEdit *>(QStringLiteral("Memo")));
        QCOMPARE(qtOwnEditableBoxes(&form), QStringList());
        QCOMPARE(pasteNothingEverywhere(&form), QStringList());
        // The text is still the one init() stored, so the pastes did not alter the record's memo.
        QCOMPARE(memo->toPlainText(), QStringLiteral("旧的说明"));
    }

    void printSetup()
    {
        DataGrid grid;
        GridPrinter printer(grid);
        printer.BeforeGridText = QStringLiteral("<p><b>说明</b>：本月盘点</p>");
        // The dialog is built on the printer and the printer on the grid. Declared in this order,
        // they are destroyed in reverse, the dialog first.
        TfrmPrintSet d(printer);
        d.show();
        QVERIFY(d.reBefore->inherits("RichTextBox"));
        QCOMPARE(qtOwnEditableBoxes(&d), QStringList());
        QCOMPARE(pasteNothingEverywhere(&d), QStringList());
    }

private:
    std::unique_ptr<TestEnv> m_env;
};

QTEST_MAIN(TestPasteBoxes)
#include "tst_pasteboxes.moc"
