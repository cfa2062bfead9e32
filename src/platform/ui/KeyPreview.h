#pragma once

#include <QObject>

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyPreview(QWidget *window, Handler handler);
    void watch(QObject *object);

    QWidget *m_window;
    Handler m_handler;
};
