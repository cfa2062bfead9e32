#include "platform/ui/WorkProgress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <exception>
#include <thread>

namespace {
int &showAfterMs()
{
    static int ms = 500;
    return ms;
}
// How often a long loop gives the window a chance to paint and take 取消.
constexpr qint64 UpdateEveryMs = 50;
// What a statement costs per row it reads, as a rough guess for joins and sums over an indexed
// table on either database kind: a quarter of a million rows take about half a second.
constexpr double MsPerRow = 0.002;
} // namespace

int WorkProgress::showAfter()
{
    return showAfterMs();
}

void WorkProgress::setShowAfter(int ms)
{
    showAfterMs() = qMax(ms, 0);
}

WorkProgress::WorkProgress(const QString &label, int total, Cancel cancel)
    : m_cancellable(cancel == Cancel::Yes)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;   // a command run without windows shows nothing
    m_dialog = new QProgressDialog(label, QString(), 0, qMax(total, 0), QApplication::activeWindow());
    m_dialog->setObjectName(QStringLiteral("WorkProgress"));
    m_dialog->setWindowTitle(QStringLiteral("系统提示"));
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    if (m_cancellable)
        m_dialog->setCancelButtonText(QStringLiteral("取消"));
    else
        m_dialog->setCancelButton(nullptr);
    m_dialog->setMinimumDuration(showAfterMs());
    m_dialog->setValue(0);
    m_sinceUpdate.start();
}

WorkProgress::~WorkProgress()
{
    delete m_dialog.data();
}

void WorkProgress::finish()
{
    delete m_dialog.data();
}

void WorkProgress::runInBackground(const std::function<void()> &step)
{
    std::exception_ptr failure;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    // The step cannot be stopped: Esc and the window's close are not taken meanwhile, which
    // would only hide the window while the work goes on.
    struct Holder : QObject {
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Close) {
                e->ignore();
                return true;
            }
            return e->type() == QEvent::KeyPress
                   && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape;
        }
    } holder;
    if (m_dialog) {
        m_dialog->setCancelButton(nullptr);
        m_dialog->setMaximum(0);
        m_dialog->installEventFilter(&holder);
    }
    QElapsedTimer since;
    since.start();
    while (!done) {
        if (m_dialog && !m_dialog->isVisible() && since.elapsed() >= showAfterMs())
            m_dialog->show();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!done)
            QThread::msleep(10);
    }
    worker.join();
    if (m_dialog)
        m_dialog->removeEventFilter(&holder);
    if (failure)
        std::rethrow_exception(failure);
}

void WorkProgress::setTotal(int total)
{
    if (m_dialog && m_dialog->maximum() != qMax(total, 0))
        m_dialog->setMaximum(qMax(total, 0));
}

void WorkProgress::expectRows(qint64 rows)
{
    if (!m_dialog || m_dialog->isVisible() || rows <= 0 || rows * MsPerRow < showAfterMs())
        return;
    m_dialog->show();
    // Painted before the statement holds the program.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

bool WorkProgress::step(int done)
{
    if (!m_dialog)
        return !m_cancelled;
    // The first step always reaches the window, so that it can decide to show.
    if (m_updated && m_sinceUpdate.elapsed() < UpdateEveryMs && done < m_dialog->maximum())
        return !m_cancelled;
    m_updated = true;
    m_sinceUpdate.restart();
    const bool wasShown = m_dialog->isVisible();
    m_dialog->setValue(qMin(done, m_dialog->maximum()));
    QCoreApplication::processEvents();
    // A window that has just come up gets a round of its own to paint and take a click.
    if (!wasShown && m_dialog->isVisible())
        QCoreApplication::processEvents();
    // Closing the window without 取消 cannot stop work that must run to its end.
    if (m_cancellable && m_dialog->wasCanceled())
        m_cancelled = true;
    return !m_cancelled;
}
