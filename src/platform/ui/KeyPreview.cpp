#include "platform/ui/KeyPreview.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

KeyPreview::KeyPreview(QWidget *window, Handler handler, Handler release)
    : QObject(window)
    , m_window(window)
    , m_handler(std::move(handler))
    , m_release(std::move(release))
{
    watch(window);
}

KeyPreview *KeyPreview::install(QWidget *window, Handler handler)
{
    return new KeyPreview(window, std::move(handler), Handler());
}

KeyPreview *KeyPreview::install(QWidget *window, Handler press, Handler release)
{
    return new KeyPreview(window, std::move(press), std::move(release));
}

bool KeyPreview::ours(QObject *watched) const
{
    // A key handled by a window inside this one (an open drop-down, a child dialog) is not ours.
    auto *w = qobject_cast<QWidget *>(watched);
    return !w || w->window() == m_window;
}

void KeyPreview::watch(QObject *object)
{
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject *child : object->children())
        watch(child);
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child && child->isWidgetType())
            watch(child);
        break;
    }
    case QEvent::KeyPress: {
        if (!ours(watched))
            break;
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_release && !key->isAutoRepeat())
            m_pressed.insert(key->key());
        if (m_handler && m_handler(key))
            return true;
        break;
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!m_release || key->isAutoRepeat() || !ours(watched))
            break;
        // The release travels up from the focus to the window: only its first stop counts.
        if (!m_pressed.remove(key->key()))
            break;
        if (m_release(key))
            return true;
        break;
    }
    case QEvent::WindowDeactivate:
        // Keys let go while another window had the focus never come back here.
        if (watched == m_window)
            m_pressed.clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
