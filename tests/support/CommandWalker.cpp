/*
 * Collects the usable commands of a window, runs them one by one and recognises by their wording
 * those that produce output. commands() takes a snapshot, which walk() goes through later, so each
 * command's state is checked again just before it runs. A command may open a modal window, and
 * walk() goes on only when that has returned.
 */
#include "support/CommandWalker.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QToolButton>
#include <QWidget>

namespace CommandWalker {

QString Command::describe() const
{
    // With the name "btnDel" and the text "删除" this gives btnDel“删除”; without a name, the bare
    // text.
    return name.isEmpty() ? text : name + u'“' + text + u'”';
}

QList<Command> commands(QWidget *window, const Pick &pick)
{
    QList<Command> out;
    for (QAction *a : window->findChildren<QAction *>()) {
        if (a->isSeparator() || !a->isEnabled() || !a->isVisible())
            continue;
        Command c{a->objectName(), a->text().isEmpty() ? a->toolTip() : a->text(), a, nullptr};
        if (pick(c))
            out << c;
    }
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        const auto *tool = qobject_cast<QToolButton *>(b);
        // A tool button with a default action would run that action a second time. isVisibleTo()
        // ignores whether the window itself is shown, so a hidden window can be listed too.
        if ((tool && tool->defaultAction()) || !b->isEnabled() || !b->isVisibleTo(window))
            continue;
        Command c{b->objectName(), b->text().isEmpty() ? b->toolTip() : b->text(), nullptr, b};
        if (pick(c))
            out << c;
    }
    return out;
}

QStringList walk(const QList<Command> &commands, QStringList *log)
{
    QStringList walked;
    for (const Command &c : commands) {
        // An earlier command may have deleted or disabled this one; a deleted object leaves its
        // QPointer null and is skipped.
        const bool action = c.action && c.action->isEnabled() && c.action->isVisible();
        if (!action && !(c.button && c.button->isEnabled()))
            continue;
        walked << c.describe();
        if (log)
            *log << c.describe();
        if (action)
            c.action->trigger();
        else
            c.button->click();
        QCoreApplication::processEvents();
        // A drop-down a command opened is left as a user leaves it: closed.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }
    return walked;
}

bool putsOut(const Command &command)
{
    static const char16_t *const words[] = {u"打印", u"预览", u"导出", u"Excel", u"Word",
                                            u"模板", u"套打", u"报表", u"保存到文件",
                                            u"另存", u"标签", u"条码", u"统计表"};
    // One matching word anywhere in the text is enough, so "导出excel" counts. The object name is
    // not looked at.
    for (const char16_t *w : words) {
        if (command.text.contains(QString::fromUtf16(w), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace CommandWalker
