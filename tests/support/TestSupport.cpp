/*
 * Gives a test its own program folder and a scripted partner for message boxes. TestEnv points
 * three environment variables into a temporary folder, resets the shared state and catches
 * documents meant for the desktop; its destructor undoes this. MsgRecorder installs itself as the
 * message sink and answers from expectations added beforehand. As a member of TestEnv it is
 * already listening when that constructor's body runs.
 */
#include "support/TestSupport.h"

#include "core/DataModule.h"
#include "core/ClassTree.h"
#include "core/Globals.h"
#include "core/OutputGate.h"
#include "core/ProgramMain.h"
#include "platform/db/Connection.h"
#include "platform/office/OfficeFiles.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"

#include <QDir>
#include <QFile>
#include <QTest>

MsgRecorder::MsgRecorder()
{
    m_previous = Msg::sink();
    Msg::setSink(this);
}

MsgRecorder::~MsgRecorder()
{
    // A recorder installed later stays in place if this one dies first.
    if (Msg::sink() == this)
        Msg::setSink(m_previous);
}

void MsgRecorder::expect(const QString &textPart, Msg::Button answer)
{
    m_script.append({textPart, answer});
}

QStringList MsgRecorder::texts() const
{
    QStringList out;
    for (const Msg::Record &r : m_messages)
        out << r.text;
    return out;
}

QStringList MsgRecorder::pending() const
{
    QStringList out;
    for (const Expectation &e : m_script)
        out << e.textPart;
    return out;
}

void MsgRecorder::clear()
{
    m_script.clear();
    m_messages.clear();
}

Msg::Button MsgRecorder::answer(const Msg::Record &message)
{
    m_messages.append(message);
    // The first expectation in the order added wins and is used up, so a message that comes twice
    // needs two expect() calls.
    for (int i = 0; i < m_script.size(); ++i) {
        if (message.text.contains(m_script.at(i).textPart)) {
            const Msg::Button a = m_script.takeAt(i).answer;
            return a;
        }
    }
    if (m_strict) {
        // qFail records the failure without ending this method, so the caller still gets an answer
        // below.
        const QByteArray what = ("unexpected message [" + message.caption + "] "
                                 + message.text).toUtf8();
        QTest::qFail(what.constData(), __FILE__, __LINE__);
    }
    // Buttons are bit flags: an unscripted No to a box offering only Ok fails this test and ends
    // as Ok.
    if (m_unscripted != Msg::NoButton && (message.buttons & m_unscripted))
        return m_unscripted;
    // Nobody answered: as if the box were closed.
    if (message.buttons & Msg::Cancel)
        return Msg::Cancel;
    if (message.buttons & Msg::No)
        return Msg::No;
    return Msg::Ok;
}

TestEnv::TestEnv()
{
    // A variable that was not set reads as a null array, which tells the destructor to unset it
    // again.
    m_oldHome = qgetenv("TIQ2000_HOME");
    m_oldTmp = qgetenv("TMPDIR");
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    QDir().mkpath(m_dir.path() + QStringLiteral("/config"));
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    // The user's documents folder (where filled documents are kept) inside the test's folder.
    QFile dirs(m_dir.path() + QStringLiteral("/config/user-dirs.dirs"));
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_DOCUMENTS_DIR=\"" + m_dir.path().toUtf8() + "/文档\"\n");
    dirs.close();
    QDir().mkpath(m_dir.path() + QStringLiteral("/tmp"));
    qputenv("TIQ2000_HOME", m_dir.path().toUtf8());
    qputenv("TMPDIR", (m_dir.path() + QStringLiteral("/tmp")).toUtf8());
    resetSharedState();
    // The hook holds this object's address, so the destructor has to clear it. m_opens is read at
    // each call, so setOpenResult() also works later.
    OfficeFiles::setOpenHook([this](const QString &path) {
        m_opened << path;
        return m_opens;
    });
}

TestEnv::~TestEnv()
{
    if (m_oldHome.isNull())
        qunsetenv("TIQ2000_HOME");
    else
        qputenv("TIQ2000_HOME", m_oldHome);
    if (m_oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_oldTmp);
    if (m_oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    // Runs once the old variables are back but before m_dir is destroyed, so the databases are
    // closed before their folder is removed.
    resetSharedState();
    OfficeFiles::setOpenHook({});
}

QString TestEnv::home() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString TestEnv::path(const QString &relative) const
{
    return home() + AppPaths::fromWindows(relative);
}

QString TestEnv::tempDir() const
{
    return m_dir.path() + QStringLiteral("/tmp");
}

void resetSharedState()
{
    Db::closeAll();
    ResetDatabaseFlags();
    ResetGlobals();
    ResetClassTreeState();
    Clock::reset();
    AppPaths::resetProgramFolder();
    SetProgramArguments(std::nullopt);
}

QString screenshotPath(const QString &name)
{
    const QString build = qEnvironmentVariable("TIQ_BUILD_DIR", QDir::currentPath());
    const QString dir = build + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

PrintPermit freePrint() { return OutputGate::printOutsideApplications(); }

ExportPermit freeExport() { return OutputGate::exportOutsideApplications(); }
