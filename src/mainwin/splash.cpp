/*
 * Shows a picture window modally; a one-shot timer, already running from the constructor, or a
 * double-click ends it through accept().
 */
#include "mainwin/splash.h"

#include "platform/ui/ModalRun.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

TfrmSplash::TfrmSplash(QWidget *parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, &QDialog::accept);
    Timer1->start();
}

void TfrmSplash::setPicture(int width, int height, const QString &fileName)
{
    // The size must be set before the move, which centres by rect(): 400x300 on a free 1920x1080
    // area gives (959,539) - (199,149), so the corner lands at (760,390).
    setFixedSize(width, height);
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile())
        m_picture.load(fileName);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmSplash::mouseDoubleClickEvent(QMouseEvent *)
{
    accept();
}

void TfrmSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A missing or unreadable file leaves the pixmap null, and nothing is drawn.
    if (!m_picture.isNull())
        p.drawPixmap(rect(), m_picture);
}

void ShowSplash(int width, int height, const QString &fileName)
{
    TfrmSplash splash;
    splash.setPicture(width, height, fileName);
    Modal::exec(splash);
}
