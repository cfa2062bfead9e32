#include "support/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QTest>
#include <QTimer>

namespace {

QString describe(QWidget *w)
{
    return QStringLiteral("%1 “%2”").arg(QString::fromLatin1(w->metaObject()->className()),
                                         w->windowTitle());
}

} // namespace

ModalScript::ModalScript(int patienceMs)
    : m_waitingSince(QDateTime::currentMSecsSinceEpoch()), m_patienceMs(patienceMs)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, &ModalScript::poll);
    m_timer->start();
}

ModalScript::~ModalScript() = default;

void ModalScript::on(const QString &name, Match match, Act act)
{
    m_steps.append({name, std::move(match), std::move(act)});
}

void ModalScript::always(const QString &name, Match match, Act act)
{
    m_standing.append({name, std::move(match), std::move(act)});
}

QStringList ModalScript::failures() const
{
    QStringList f = m_stray;
    for (const Step &s : m_steps)
        f << QStringLiteral("step not played: ") + s.name;
    return f;
}

void ModalScript::poll()
{
    if (m_acting)
        return;
    QWidget *top = QApplication::activeModalWidget();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (top && !m_steps.isEmpty() && m_steps.first().match(top)) {
        // Acted on from a timer of its own: an act that opens another modal window blocks in
        // that window's loop, and this poll must go on meanwhile.
        const Step step = m_steps.takeFirst();
        m_acting = true;
        m_waitingOn = top;
        m_waitingSince = now;
        QTimer::singleShot(0, this, [this, step, target = QPointer<QWidget>(top)] {
            m_acting = false;
            if (target)
                step.act(target);
            else
                m_stray << QStringLiteral("window gone before the step: ") + step.name;
        });
        return;
    }
    if (top) {
        m_answered.removeAll(QPointer<QWidget>());
        // A window whose answer still runs is being worked on (the answer may be a long walk);
        // one whose answer left it open is a stray window like any other.
        if (m_answered.contains(top) && m_answering > 0) {
            m_waitingOn = top;
            m_waitingSince = now;
            return;
        }
        for (const Step &standing : std::as_const(m_standing)) {
            if (m_answered.contains(top) || !standing.match(top))
                continue;
            m_answered.append(top);
            m_acting = true;
            m_waitingOn = top;
            m_waitingSince = now;
            QTimer::singleShot(0, this, [this, standing, target = QPointer<QWidget>(top)] {
                m_acting = false;
                ++m_answering;
                if (target)
                    standing.act(target);
                --m_answering;
            });
            return;
        }
    }
    // Nothing to play: the code under test is busy, or it waits for what never comes (a window
    // that cannot become modal, a window no step is for).
    if (top != m_waitingOn) {
        m_waitingOn = top;
        m_waitingSince = now;
        return;
    }
    if ((!top && m_steps.isEmpty()) || now - m_waitingSince < m_patienceMs)
        return;
    m_stray << (top ? describe(top) : QStringLiteral("no modal window"))
                   + QStringLiteral(" on top while waiting for: ")
                   + (m_steps.isEmpty() ? QStringLiteral("nothing") : m_steps.first().name);
    m_waitingSince = now;
    // Dialogs that are up but not on top go first: the code under test may be waiting for
    // them to close.
    bool closedOther = false;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *d = qobject_cast<QDialog *>(w);
        if (d && d != top && d->isVisible()) {
            d->reject();
            closedOther = true;
        }
    }
    if (!closedOther && top) {
        if (auto *d = qobject_cast<QDialog *>(top))
            d->reject();
        else
            top->close();
    }
}

QWidget *buttonWithText(QWidget *window, const QString &text)
{
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

bool clickButton(QWidget *window, const QString &text)
{
    QWidget *b = buttonWithText(window, text);
    if (!b)
        return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}
