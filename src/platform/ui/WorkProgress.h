#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <functional>

class QProgressDialog;

// The progress bar of a command that can run for more than a moment, in a small window over
// the active one. It offers 取消 only when the caller says that stopping leaves the data whole;
// the caller then asks step() after each unit of work and stops when it answers false.
// The window shows once the work has run longer than showAfter() and closes with the scope.
class WorkProgress
{
public:
    enum class Cancel { No, Yes };

    WorkProgress(const QString &label, int total, Cancel cancel = Cancel::No);
    ~WorkProgress();
    WorkProgress(const WorkProgress &) = delete;
    WorkProgress &operator=(const WorkProgress &) = delete;

    // Moves the bar to done and lets the window paint and take the user's 取消 (a few times a
    // second at most, so that a long loop stays cheap). False once the user has cancelled.
    bool step(int done);
    bool cancelled() const { return m_cancelled; }
    // Closes the window before the scope ends, so that it cannot come up over the messages
    // that follow the work.
    void finish();
    // For work that learns its size only once it has begun.
    void setTotal(int total);
    // Before one statement that cannot tell how far it has come: no step can bring the window
    // up while it runs, so the window shows at once (a busy bar while the total is 0) when the
    // rows the statement reads promise to take longer than showAfter().
    void expectRows(qint64 rows);

    // Runs one long step that cannot tell how far it has come (packing a large file) in another
    // thread while this one goes on taking events, the window showing a busy bar without
    // 取消; rethrows what the step threw. The step must not touch windows.
    void runInBackground(const std::function<void()> &step);

    // How long work runs before its window shows; tests set 0 to see it at once.
    static int showAfter();
    static void setShowAfter(int ms);

private:
    QPointer<QProgressDialog> m_dialog;
    QElapsedTimer m_sinceUpdate;
    bool m_cancellable = false;
    bool m_cancelled = false;
    bool m_updated = false;
};
