#pragma once

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

// Watches for the progress window of long work while the work runs (its loop lets events
// through): notes that it showed, its largest range, and presses 取消 when asked to.
class ProgressWatch
{
public:
    explicit ProgressWatch(bool cancel) : m_cancel(cancel)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }

    bool shown() const { return m_shown; }
    int maximum() const { return m_maximum; }
    QString label() const { return m_label; }
    // Whether a progress window is left over after the work.
    static bool anyLeft()
    {
        for (QWidget *w : QApplication::allWidgets())
            if (qobject_cast<QProgressDialog *>(w) && w->isVisible())
                return true;
        return false;
    }

private:
    void look()
    {
        for (QWidget *w : QApplication::allWidgets()) {
            auto *d = qobject_cast<QProgressDialog *>(w);
            if (!d || !d->isVisible())
                continue;
            m_shown = true;
            m_maximum = qMax(m_maximum, d->maximum());
            m_label = d->labelText();
            if (m_cancel && !d->wasCanceled())
                d->cancel();
        }
    }

    QTimer m_timer;
    bool m_cancel = false;
    bool m_shown = false;
    int m_maximum = 0;
    QString m_label;
};
