/*
 * Finds the editable multi-line text boxes below a widget, then either names those outside the
 * program's two guarded classes or pastes an empty clipboard into each and compares the text
 * before and after.
 */
#include "support/PasteCheck.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

namespace {

QString nameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// Searches descendants only: a text box passed as top is not itself included.
QList<QWidget *> editableBoxes(const QWidget *top)
{
    QList<QWidget *> boxes;
    for (QPlainTextEdit *e : top->findChildren<QPlainTextEdit *>())
        if (!e->isReadOnly())
            boxes << e;
    for (QTextEdit *e : top->findChildren<QTextEdit *>())
        if (!e->isReadOnly())
            boxes << e;
    return boxes;
}

QString textOf(const QWidget *w)
{
    if (const auto *p = qobject_cast<const QPlainTextEdit *>(w))
        return p->toPlainText();
    // HTML rather than plain text, so a change of formatting counts too.
    return qobject_cast<const QTextEdit *>(w)->toHtml();
}

} // namespace

QStringList PasteCheck::qtOwnEditableBoxes(const QWidget *top)
{
    QStringList found;
    // inherits() goes by class name and accepts subclasses as well.
    for (const QWidget *w : editableBoxes(top))
        if (!w->inherits("PlainTextBox") && !w->inherits("RichTextBox"))
            found << nameOf(w);
    return found;
}

QStringList PasteCheck::pasteNothingEverywhere(QWidget *top)
{
    QStringList changed;
    for (QWidget *w : editableBoxes(top)) {
        const QString before = textOf(w);
        // The clipboard takes ownership of the object, hence a new one for each box.
        QGuiApplication::clipboard()->setMimeData(new QMimeData);
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        if (textOf(w) != before)
            changed << nameOf(w);
    }
    return changed;
}
