#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QAction;
class QWidget;

// Tries the commands of a window as a user who tries everything he is offered: every action
// the window owns (menu bar, tool bars, pop-up and sub-menus alike) and every push or tool
// button of its own, that is enabled and shown now and that the pick wants, triggered in turn.
// What the commands open modally is answered by a ModalScript's standing answers (always());
// an answer may walk the window it got in turn. So a command nobody named is tried all the
// same: the rights tests walk the windows of an application for users lacking each right.
namespace CommandWalker {

struct Command {
    QString name;   // the object name
    QString text;   // what the user reads: the text, else the tool tip
    QPointer<QAction> action;
    QPointer<QAbstractButton> button;

    QString describe() const;
};
using Pick = std::function<bool(const Command &)>;

// The commands of the window the pick wants, enabled and shown now, in a fixed order (actions,
// then buttons; separators and buttons that stand for an action left out).
QList<Command> commands(QWidget *window, const Pick &pick);

// Triggers each command that is still there and enabled, in turn; answers those it triggered.
// Each is noted in the log, when given, before it runs: the walks of the windows it opens
// follow it there.
QStringList walk(const QList<Command> &commands, QStringList *log = nullptr);

// Commands that put records out: print, preview, export, save to a file, templates, labels.
bool putsOut(const Command &command);

} // namespace CommandWalker
