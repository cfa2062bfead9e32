#include "platform/ui/ScreenFit.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

const char *const Placed = "tiqPlaced";

// The frame around the client area. Before a window is first mapped its frame is unknown;
// a title bar and thin borders are assumed then, so that a window manager's frame fits too.
QMargins frameOf(const QWidget *w)
{
    if (const QWindow *h = w->windowHandle()) {
        const QMargins m = h->frameMargins();
        if (!m.isNull())
            return m;
    }
    return QMargins(4, 30, 4, 4);
}

QScreen *screenOf(const QWidget *w)
{
    if (QScreen *s = QGuiApplication::screenAt(w->geometry().center()))
        return s;
    return w->screen() ? w->screen() : QGuiApplication::primaryScreen();
}

bool placeable(const QWidget *w)
{
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        break;
    }
    return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

} // namespace

void FitOnScreen(QWidget *window)
{
    const QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins m = frameOf(window);
    const QSize room = area.size().shrunkBy(m);
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    // A top-level window's position is its frame's.
    const QSize frame = size.grownBy(m);
    const int x = qMax(area.left(), qMin(window->x(), area.right() + 1 - frame.width()));
    const int y = qMax(area.top(), qMin(window->y(), area.bottom() + 1 - frame.height()));
    if (QPoint(x, y) != window->pos())
        window->move(x, y);
}

int CaptionWidth(const QWidget *window)
{
    return QFontMetrics(window->font()).horizontalAdvance(window->windowTitle()) * 3 / 2 + 160;
}

WindowPlacer::WindowPlacer(QWidget *anchor)
    : QObject(anchor)
    , m_anchor(anchor)
{
}

bool WindowPlacer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (!w->isWindow() || w == m_anchor || w->property(Placed).toBool() || !placeable(w))
        return false;
    w->setProperty(Placed, true);
    // Dialogs are centred over their parent by Qt; other windows that were not moved open
    // where the window system puts them, which may be anywhere.
    if (!qobject_cast<QDialog *>(w) && !w->testAttribute(Qt::WA_Moved) && m_anchor
        && m_anchor->isVisible()) {
        const QSize frame = w->size().grownBy(frameOf(w));
        w->move(m_anchor->frameGeometry().center()
                - QPoint(frame.width() / 2, frame.height() / 2));
    }
    FitOnScreen(w);
    return false;
}
