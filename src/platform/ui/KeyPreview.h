#pragma once

#include <QObject>
#include <QSet>

#include <functional>

class QKeyEvent;
class QWidget;

// A window's key preview: every key pressed in the window or any control inside it reaches the
// handler first; a handler answering true has used the key and the control never sees it.
// Controls added to the window later are covered too.
class KeyPreview : public QObject
{
public:
    using Handler = std::function<bool(QKeyEvent *)>;

    // Owned by the window.
    static KeyPreview *install(QWidget *window, Handler handler);
    // With a release handler too, for windows that act when a key comes up: it sees the release
    // of a key whose press this window saw, once, auto-repeats left out. A release whose press
    // went to another window (a dialog that closed on it) is not passed on.
    static KeyPreview *install(QWidget *window, Handler press, Handler release);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyPreview(QWidget *window, Handler handler, Handler release);
    void watch(QObject *object);
    bool ours(QObject *watched) const;

    QWidget *m_window;
    Handler m_handler;
    Handler m_release;
    QSet<int> m_pressed;   // keys down whose press this window saw
};
