#pragma once

#include "platform/db/OutputPermit.h"
#include "platform/ui/Msg.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Records every message the code under test shows and answers it from a script. An expected
// message is matched by a part of its text; in strict mode (the default) any other message
// fails the running test.
class MsgRecorder : public Msg::Sink
{
public:
    MsgRecorder();
    ~MsgRecorder() override;

    void expect(const QString &textPart, Msg::Button answer = Msg::Ok);
    void setStrict(bool strict) { m_strict = strict; }
    // Out of strict mode, what a message nobody expects is answered where it offers it (a user
    // who says yes to every question); otherwise it is answered as if the box were closed.
    void setUnscriptedAnswer(Msg::Button answer) { m_unscripted = answer; }

    const QList<Msg::Record> &messages() const { return m_messages; }
    QStringList texts() const;
    // Expected messages that never came.
    QStringList pending() const;
    void clear();

    Msg::Button answer(const Msg::Record &message) override;

private:
    struct Expectation {
        QString textPart;
        Msg::Button answer;
    };
    QList<Expectation> m_script;
    QList<Msg::Record> m_messages;
    bool m_strict = true;
    Msg::Button m_unscripted = Msg::NoButton;
    Msg::Sink *m_previous = nullptr;
};

// A fresh program folder for one test: TIQ2000_HOME, TMPDIR and XDG_CONFIG_HOME (where the
// registry stand-in lives) point into a temporary folder,
// the shared state is reset and messages are recorded. Everything is undone when it dies.
class TestEnv
{
public:
    TestEnv();
    ~TestEnv();

    QString home() const;         // with a trailing "/"
    QString path(const QString &relative) const;
    QString tempDir() const;      // what QDir::tempPath() answers meanwhile
    MsgRecorder &msgs() { return m_msgs; }
    // Files handed to the desktop to be opened: recorded, never launched. setOpenResult(false)
    // plays a desktop without a program for them.
    const QStringList &openedDocuments() const { return m_opened; }
    void setOpenResult(bool opens) { m_opens = opens; }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldTmp;
    QByteArray m_oldConfig;
    MsgRecorder m_msgs;
    QStringList m_opened;
    bool m_opens = true;
};

// Returns every piece of shared state (login state, clock, program folder) to its start.
void resetSharedState();

// Where tests put files meant to be looked at (screenshots): <build>/screenshots.
QString screenshotPath(const QString &name);

// Permits with no right to ask and every field shown, for the tests of the output routines
// themselves (the gate's own tests ask it as the windows do).
PrintPermit freePrint();
ExportPermit freeExport();
