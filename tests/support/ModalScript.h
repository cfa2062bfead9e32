#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class QWidget;

// Plays a user at the modal windows that the code under test runs with exec(): each step waits
// until the modal window on top is the one it is meant for, then acts on it, as a person would
// (clicks, keys, typing). Nothing is stood in for: the windows run their own event loops.
//
//     ModalScript script;
//     script.on<TFCgjh>("add goods", [](TFCgjh *w) { QTest::keyClick(w, Qt::Key_F2); });
//     script.on<Report::ReportPreview>("leave the preview", ...);
//     ... run the code that opens the windows ...
//     QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
//
// A modal window that stays on top without a step for it (or after the last step) is recorded
// and closed after a while, so that a fault shows as a failure instead of a hung test.
class ModalScript : public QObject
{
public:
    using Match = std::function<bool(QWidget *)>;
    using Act = std::function<void(QWidget *)>;

    explicit ModalScript(int patienceMs = 15000);
    ~ModalScript() override;

    // A step for the next modal window that matches.
    void on(const QString &name, Match match, Act act);
    // A step for the next modal window of the class (a QObject subclass with Q_OBJECT).
    template <typename T>
    void on(const QString &name, std::function<void(T *)> act)
    {
        on(name, [](QWidget *w) { return qobject_cast<T *>(w) != nullptr; },
           [act](QWidget *w) { act(qobject_cast<T *>(w)); });
    }

    // A standing answer: for every modal window that matches while no step is for it, once per
    // window; it is never used up and never missing. A walk through a program's commands
    // answers whatever they open this way.
    void always(const QString &name, Match match, Act act);
    template <typename T>
    void always(const QString &name, std::function<void(T *)> act)
    {
        always(name, [](QWidget *w) { return qobject_cast<T *>(w) != nullptr; },
               [act](QWidget *w) { act(qobject_cast<T *>(w)); });
    }

    // Steps never played, and modal windows that were on top when no step wanted them.
    QStringList failures() const;
    bool finished() const { return m_steps.isEmpty(); }

private:
    struct Step {
        QString name;
        Match match;
        Act act;
    };
    void poll();

    QList<Step> m_steps;
    QList<Step> m_standing;
    QList<QPointer<QWidget>> m_answered;   // windows a standing answer has acted on
    int m_answering = 0;                   // standing answers running now
    QStringList m_stray;
    QTimer *m_timer = nullptr;
    QPointer<QWidget> m_waitingOn;   // the unmatched window on top, since m_waitingSince
    qint64 m_waitingSince = 0;
    bool m_acting = false;
    int m_patienceMs;
};

// The tool button of a window's tool bar (or any button) that shows the text.
QWidget *buttonWithText(QWidget *window, const QString &text);
// Clicks it with the mouse, as a user does: a click on a window that another modal window
// blocks is lost, as it is for a user.
bool clickButton(QWidget *window, const QString &text);
