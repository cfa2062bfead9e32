/*
 * Builds a small notice that slides up from below the work area, rests at its right-hand corner
 * and frees itself on closing. The constructor fills the label and starts the closing timer.
 * Showing the window fixes the resting place and starts a second timer, whose ticks raise the
 * window until it arrives. The two timers run independently, so closing does not wait for the
 * slide.
 */
#include "shop/tsxx.h"

#include "core/SessionWindows.h"
#include "shop/Globalsjxc.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Where the window system lets no window place itself (Wayland), the notice keeps to the
// main window instead of the screen.
bool windowsPlaceThemselves()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Null when no main window is visible; workArea then falls back to the screen.
QWidget *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w;
    }
    return nullptr;
}

constexpr int SlideIntervalMs = 10;
constexpr int SlideStepPx = 4;

} // namespace

Tfrmtsxx::Tfrmtsxx(const QString &text)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing deletes the object, and with it the label and both timers, which are its children.
    setAttribute(Qt::WA_DeleteOnClose);
    // A notice of the session's own save: it does not stay for the next user.
    SessionWindows::join(this);
    setWindowTitle(QStringLiteral("提示信息"));
    setFixedSize(ClientWidth, ClientHeight);

    Panel1 = new QLabel(text.isEmpty() ? QStringLiteral("数据保存成功!") : text, this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setWordWrap(true);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setAutoFillBackground(true);
    QPalette palette = Panel1->palette();
    palette.setColor(QPalette::Window, QColor(255, 251, 240));   // cream
    palette.setColor(QPalette::WindowText, Qt::red);
    Panel1->setPalette(palette);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(16);
    Panel1->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);

    Timer2 = new QTimer(this);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, &QWidget::close);
    Timer2->start(CloseAfterMs);

    m_slide = new QTimer(this);
    m_slide->setInterval(SlideIntervalMs);
    connect(m_slide, &QTimer::timeout, this, &Tfrmtsxx::slideStep);
}

QString Tfrmtsxx::text() const
{
    return Panel1->text();
}

QRect Tfrmtsxx::restingPlace(const QRect &area, const QSize &frameSize)
{
    // QRect's right() and bottom() are the last pixel inside, hence the + 1 for the bottom. With
    // an area of 1920 x 1040 at 0,0 and a frame of 220 x 104, left is 1919 - 220 = 1699 and top is
    // 1039 + 1 - 104 = 936.
    return QRect(QPoint(area.right() - frameSize.width(), area.bottom() + 1 - frameSize.height()),
                 frameSize);
}

QRect Tfrmtsxx::workArea() const
{
    if (!windowsPlaceThemselves()) {
        if (QWidget *main = mainWindow())
            return main->frameGeometry();
    }
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 800, 600);
}

void Tfrmtsxx::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormActivate();
}

void Tfrmtsxx::FormActivate()
{
    // Starts just below the work area and rises into its corner.
    const QRect area = workArea();
    // Never smaller than the window itself, whatever frame size is reported at this point.
    const QSize frame = frameGeometry().size().expandedTo(size());
    m_target = restingPlace(area, frame);
    move(m_target.left(), area.bottom() + 1);
    m_slide->start();
}

void Tfrmtsxx::slideStep()
{
    // The qMax stops the last step from overshooting: 2 px short of the target, it moves 2, not 4.
    // A 104 px rise takes 26 ticks.
    const int top = qMax(m_target.top(), frameGeometry().top() - SlideStepPx);
    move(m_target.left(), top);
    if (top <= m_target.top())
        m_slide->stop();
}

Tfrmtsxx *ShowPromptNotice()
{
    // The notice owns itself, so the returned pointer is valid only until it closes.
    auto *notice = new Tfrmtsxx(PromptText);
    notice->show();
    return notice;
}
