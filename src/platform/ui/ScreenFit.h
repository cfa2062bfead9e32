#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Moves a window, and shrinks it where it must, so that it lies wholly inside the available
// area of its screen, its frame included.
void FitOnScreen(QWidget *window);

// The width a window needs for its whole caption in a title bar, beside the window icon and the
// close, maximise and minimise buttons: a window manager cuts a longer caption to "商品信息…".
// Title bars draw a larger, often bold face than the window's own: half as wide again.
int CaptionWidth(const QWidget *window);

// Every window of the program opens wholly on screen: a window that places itself nowhere
// opens centred over the anchor (the main window), and each is kept inside the screen the
// first time it shows. Installed on the application by the anchor, which owns it.
class WindowPlacer : public QObject
{
public:
    explicit WindowPlacer(QWidget *anchor);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_anchor;
};
