/*
 * Keeps a list of open windows in joining order, held by guarded pointers so that a destroyed
 * window drops out when the list is pruned. closeAll() works through a reversed copy in two
 * passes, first questions and then closing, with ClosingAllWindows set meanwhile and put back on
 * every return.
 */
#include "core/SessionWindows.h"

#include "core/Globals.h"

#include <QList>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace {

struct SessionMember {
    QPointer<QWidget> window;
    SessionWindows::Questions questions;
};

QList<SessionMember> &sessionMembers()
{
    static QList<SessionMember> members;
    return members;
}

void pruneSessionMembers()
{
    sessionMembers().removeIf([](const SessionMember &m) { return m.window.isNull(); });
}

void forgetAnswers(const QList<SessionMember> &members)
{
    for (const SessionMember &m : members) {
        if (m.window && m.questions.forget)
            m.questions.forget();
    }
}

// A program that has just started has no session: tests start without the windows of the one
// before (the windows themselves are their makers' to close).
void resetSessionWindows() { sessionMembers().clear(); }

const bool sessionWindowsRegistered = (RegisterStateReset(&resetSessionWindows), true);

} // namespace

namespace SessionWindows {

void join(QWidget *window, Questions questions)
{
    if (!window)
        return;
    // Removing an earlier entry first keeps one entry per window and moves a rejoining window to
    // the end, so it closes first.
    leave(window);
    sessionMembers().append({window, std::move(questions)});
}

void leave(QWidget *window)
{
    sessionMembers().removeIf(
        [window](const SessionMember &m) { return m.window.isNull() || m.window == window; });
}

int count()
{
    pruneSessionMembers();
    return int(sessionMembers().size());
}

bool closeAll()
{
    pruneSessionMembers();
    // A copy, because leave() changes the shared list during the closing pass.
    QList<SessionMember> members(sessionMembers().crbegin(), sessionMembers().crend());
    const bool wasClosing = ClosingAllWindows;
    ClosingAllWindows = true;
    const auto restore = [wasClosing] { ClosingAllWindows = wasClosing; };

    for (qsizetype i = 0; i < members.size(); ++i) {
        const SessionMember &m = members.at(i);
        if (m.window && m.questions.ask && !m.questions.ask()) {
            // Covers the windows asked before this one; the cancelling window's own forget is not
            // called.
            forgetAnswers(members.mid(0, i));
            restore();
            return false;
        }
    }
    for (qsizetype i = 0; i < members.size(); ++i) {
        QWidget *w = members.at(i).window;
        // Closing an earlier window may have destroyed this one.
        if (!w)
            continue;
        // A window inside the main window's area closes with its frame, as its 关闭 does.
        QWidget *target = w;
        if (auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            target = frame;
        if (!target->close()) {
            // Starts with the refusing window itself; those before it are already closed.
            forgetAnswers(members.mid(i));
            restore();
            return false;
        }
        leave(w);
    }
    restore();
    return true;
}

} // namespace SessionWindows
