#pragma once

#include <functional>

class QWidget;

// The windows a session opens outside the main window's area: the grid window, the data form,
// the message window and whatever joins later. They end with the session that opened them:
// 重新登录, 关闭, opening or creating another library and the program's exit close them all
// through closeAll() while the leaving user is still logged in, so that nothing a window does
// after that reads, writes or sends in another user's name or in another library.
namespace SessionWindows {

// How a window that holds unsaved work takes part: it asks its questions first, keeps the
// answers and closes by them afterwards, so that a 取消 to any window's question leaves every
// window of the session as it was.
struct Questions {
    // Asks about the window's unsaved work and keeps the answers for the close that follows;
    // false when the user cancelled.
    std::function<bool()> ask;
    // Drops the kept answers: the session goes on and the window stays.
    std::function<void()> forget;
};

// The window joins the session when it opens (again: its questions are replaced). It leaves
// when it is destroyed or closed by closeAll().
void join(QWidget *window, Questions questions = {});
// The window leaves without being closed.
void leave(QWidget *window);
// The windows of the session still open.
int count();

// Closes every window of the session, the latest first (a data form before the grid window it
// came from): every window asks its questions first, then each closes as its own 关闭 closes it
// (a window inside the main window's area with its frame). False when the user cancelled (no
// window changed) or a window refused to close (a save that failed: that window stays open
// with what was typed, the windows after it too).
bool closeAll();

} // namespace SessionWindows
