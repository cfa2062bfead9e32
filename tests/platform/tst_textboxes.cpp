// Pasting into the multi-line text boxes: whatever the clipboard offers (plain text, nothing at
// all as when nobody owns it, markdown first, HTML), a paste takes what the box can show and
// never ends the program.
#include "platform/report/ReportDesigner.h"
#include "platform/ui/PlainTextBox.h"
#include "platform/ui/RichTextBox.h"
#include "support/PasteCheck.h"
#include "support/TestSupport.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

const char ChildVariable[] = "TIQ_TEXTBOX_BARE_PASTE";

// What the clipboard offers; "empty" is what an X clipboard without an owner gives: a mime
// data object with no formats at all.
std::unique_ptr<QMimeData> offer(const QString &what)
{
    auto data = std::make_unique<QMimeData>();
    if (what == QLatin1String("text")) {
        data->setText(QStringLiteral("礼品\n第二行"));
    } else if (what == QLatin1String("empty text")) {
        data->setText(QString());
    } else if (what == QLatin1String("markdown first")) {
        data->setData(QStringLiteral("text/markdown"), QByteArrayLiteral("**礼品** 盒"));
        data->setText(QStringLiteral("**礼品** 盒"));
    } else if (what == QLatin1String("markdown only")) {
        data->setData(QStringLiteral("text/markdown"), QByteArrayLiteral("**礼品** 盒"));
    } else if (what == QLatin1String("html and text")) {
        data->setHtml(QStringLiteral("<b>礼品</b>盒"));
        data->setText(QStringLiteral("礼品盒"));
    } else if (what == QLatin1String("html only")) {
        data->setHtml(QStringLiteral("<b>礼品</b>盒"));
    }
    return data;
}

// The clipboard takes the mime data over; Ctrl+V then reads it as the user's paste does.
void pasteInto(QWidget *box, const QString &what)
{
    QGuiApplication::clipboard()->setMimeData(offer(what).release());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

bool pasteOffered(QPlainTextEdit *box)
{
    std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
    const auto *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
    return paste && paste->isEnabled();
}

} // namespace

class TestTextBoxes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void paste_data();
    void paste();
    void readOnlyBoxTakesNothing();
    void designerBoxes();
    void qtBoxCrashesOnAnEmptyClipboard();
};

// Started again as a child by qtBoxCrashesOnAnEmptyClipboard: Qt's own box, an empty clipboard,
// Ctrl+V. The child ends here, by the crash or with 0 when this Qt survives it.
void TestTextBoxes::initTestCase()
{
    if (qEnvironmentVariableIsEmpty(ChildVariable))
        return;
    QPlainTextEdit bare;
    bare.show();
    pasteInto(&bare, QStringLiteral("empty"));
    std::_Exit(0);
}

void TestTextBoxes::paste_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("plain");   // what the plain box shows after the paste
    QTest::addColumn<QString>("rich");    // what the formatted box shows (as plain text)
    QTest::addColumn<bool>("bold");       // the formatted box took the offered HTML

    const QString text = QStringLiteral("礼品\n第二行");
    const QString markdown = QStringLiteral("**礼品** 盒");
    QTest::newRow("text") << "text" << text << text << false;
    QTest::newRow("empty") << "empty" << QString() << QString() << false;
    QTest::newRow("empty text") << "empty text" << QString() << QString() << false;
    // The markdown is pasted as the text it is, not read as formatting.
    QTest::newRow("markdown first") << "markdown first" << markdown << markdown << false;
    QTest::newRow("markdown only") << "markdown only" << QString() << QString() << false;
    QTest::newRow("html and text") << "html and text" << QStringLiteral("礼品盒")
                                   << QStringLiteral("礼品盒") << true;
    QTest::newRow("html only") << "html only" << QString() << QStringLiteral("礼品盒") << true;
}

void TestTextBoxes::paste()
{
    QFETCH(QString, offered);
    QFETCH(QString, plain);
    QFETCH(QString, rich);
    QFETCH(bool, bold);

    QWidget window;
    auto *plainBox = new PlainTextBox(&window);
    auto *richBox = new RichTextBox(&window);
    window.show();

    pasteInto(plainBox, offered);
    QCOMPARE(plainBox->toPlainText(), plain);
    // The context menu offers 粘贴 only for something the box would take.
    QCOMPARE(pasteOffered(plainBox), !plain.isEmpty());

    pasteInto(richBox, offered);
    QCOMPARE(richBox->toPlainText(), rich);
    QTextCursor first(richBox->document());
    first.movePosition(QTextCursor::NextCharacter);
    QCOMPARE(first.charFormat().fontWeight() == QFont::Bold, bold);

    // A formatted box that takes plain text only pastes the text and leaves HTML alone.
    auto *textOnly = new RichTextBox(&window);
    textOnly->setAcceptRichText(false);
    pasteInto(textOnly, offered);
    QCOMPARE(textOnly->toPlainText(), plain);
}

void TestTextBoxes::readOnlyBoxTakesNothing()
{
    QWidget window;
    auto *plainBox = new PlainTextBox(QStringLiteral("说明"), &window);
    auto *richBox = new RichTextBox(QStringLiteral("说明"), &window);
    plainBox->setReadOnly(true);
    richBox->setReadOnly(true);
    window.show();
    const QList<QAbstractScrollArea *> boxes = {plainBox, richBox};
    for (QAbstractScrollArea *box : boxes) {
        const QString offered = QStringLiteral("html and text");
        QGuiApplication::clipboard()->setMimeData(offer(offered).release());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction,
                        QGuiApplication::clipboard()->mimeData(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(box->viewport(), &drop);
        pasteInto(box, offered);
    }
    QCOMPARE(plainBox->toPlainText(), QStringLiteral("说明"));
    QCOMPARE(richBox->toPlainText(), QStringLiteral("说明"));
}

// The template designer's text property: the program's box, and a paste of nothing is harmless.
void TestTextBoxes::designerBoxes()
{
    TestEnv env;
    Report::ReportDesigner designer(Report::DesignerContext{});
    designer.show();
    auto *text = designer.findChild<QPlainTextEdit *>(QStringLiteral("propText"));
    QVERIFY(text && text->inherits("PlainTextBox"));
    QCOMPARE(PasteCheck::qtOwnEditableBoxes(&designer), QStringList());
    QCOMPARE(PasteCheck::pasteNothingEverywhere(&designer), QStringList());
}

// Shows why the boxes above exist: Qt's own box, pasting from a clipboard nobody owns, ends the
// program. Run in a child so that the crash ends only the child.
void TestTextBoxes::qtBoxCrashesOnAnEmptyClipboard()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(ChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(-1));
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        QSKIP("this Qt pastes from an empty clipboard safely");
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
}

QTEST_MAIN(TestTextBoxes)
#include "tst_textboxes.moc"
