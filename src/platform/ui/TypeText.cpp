/*
 * Sends text or a double click to the focused control, choosing the route by the control's type.
 * The text goes in before the call returns, while the double click waits in the event queue.
 */
#include "platform/ui/TypeText.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

bool TypeIntoFocus(const QString &text)
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        return false;
    // An editable combo box may hold the focus itself, but its text lives in the inner line edit.
    if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
        w = combo->lineEdit();
    if (auto *line = qobject_cast<QLineEdit *>(w)) {
        if (!line->isReadOnly())
            line->insert(text);
        // True even when read-only: the result tells only that a control had the focus.
        return true;
    }
    if (auto *edit = qobject_cast<QTextEdit *>(w)) {
        if (!edit->isReadOnly())
            edit->insertPlainText(text);
        return true;
    }
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
        if (!plain->isReadOnly())
            plain->insertPlainText(text);
        return true;
    }
    // "ab" sends four events: press and release for each character.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
    return true;
}

bool DoubleClickFocus()
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        return false;
    const QPointF at(0, 0);
    // On the heap because postEvent takes ownership and deletes it after delivery.
    auto *e = new QMouseEvent(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::postEvent(w, e);
    return true;
}
