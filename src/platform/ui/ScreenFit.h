#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Moves a window, and shrinks it where it must, so that it lies wholly inside the available
// area of its screen, its frame included.
void FitOnScreen(QWidget *window);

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
