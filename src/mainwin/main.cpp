#include "mainwin/main.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>

TfrmMain *frmMain = nullptr;

TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent)
{
    frmMain = this;
    setObjectName(QStringLiteral("frmMain"));
    m_mdiArea = new QMdiArea(this);
    setCentralWidget(m_mdiArea);
    setWindowTitle(SystemTitle);
    // The title also stands in the status bar, where the window shows it to the user.
    auto *titlePanel = new QLabel(SystemTitle, this);
    titlePanel->setObjectName(QStringLiteral("StatusTitle"));
    statusBar()->addPermanentWidget(titlePanel);
    QApplication::setApplicationDisplayName(QString());
    resize(1018, 780);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this)
        frmMain = nullptr;
}
