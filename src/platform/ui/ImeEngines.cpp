/*
 * Lists the desktop's input methods and switches between them by running the command line tools of
 * IBus and Fcitx 5. Each query starts a process, reads its text output and parses it; a missing or
 * failing tool counts as having no input methods. Both public calls first look for a replacement
 * function in the shared backend and use the tools only when there is none.
 */
#include "platform/ui/ImeEngines.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// The one shared backend, created on first use. An empty function in it means that the desktop
// tools do that part, so listing and activating can be replaced separately.
ImeEngines::Backend &backend()
{
    static ImeEngines::Backend b;
    return b;
}

QString program(const char *name) { return QStandardPaths::findExecutable(QLatin1String(name)); }

// Runs a desktop tool briefly; empty when it is missing, fails or hangs.
QString output(const QString &tool, const QStringList &arguments)
{
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, arguments);
    // Also false when the tool could not be started. After the kill a short wait lets the process
    // end before its QProcess is destroyed.
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
               ? QString::fromUtf8(p.readAllStandardOutput())
               : QString();
}

QStringList ibusEngines()
{
    QStringList names;
    const QString text = output(program("ibus"), {QStringLiteral("list-engine"),
                                                  QStringLiteral("--name-only")});
    for (const QString &line : text.split(u'\n'))
        if (!line.trimmed().isEmpty())
            names << line.trimmed();
    return names;
}

// A string as gdbus reads an argument: quoted, so that no name is taken for another type.
QString gvariantText(QString s)
{
    // Backslashes are doubled first; the other way round, those added before the quotes would be
    // doubled too. a'b becomes 'a\'b'.
    s.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + s + u'\'';
}

// Fcitx 5 answers on the session bus; gdbus (from glib) asks it.
QString fcitxCall(const QString &method, const QStringList &arguments = {})
{
    return output(program("gdbus"),
                  QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                              QStringLiteral("--dest"), QStringLiteral("org.fcitx.Fcitx5"),
                              QStringLiteral("--object-path"), QStringLiteral("/controller"),
                              QStringLiteral("--method"),
                              QStringLiteral("org.fcitx.Fcitx.Controller1.") + method}
                      + arguments);
}

QStringList fcitxMethods()
{
    // Two calls are needed: the first names the current group, the second lists that group's input
    // methods. A reply of ('Default',) yields Default; an empty reply ends the query here.
    const QString group = fcitxCall(QStringLiteral("CurrentInputMethodGroup"));
    const QRegularExpressionMatch name
        = QRegularExpression(QStringLiteral("^\\('((?:[^'\\\\]|\\\\.)*)',\\)")).match(group.trimmed());
    if (!name.hasMatch())
        return {};
    return ImeEngines::parseFcitxGroup(
        fcitxCall(QStringLiteral("InputMethodGroupInfo"), {gvariantText(name.captured(1))}));
}

bool fcitxActivate(const QString &name)
{
    const QString remote = program("fcitx5-remote");
    if (!remote.isEmpty())
        return QProcess::execute(remote, {QStringLiteral("-s"), name}) == 0;
    // SetCurrentIM returns nothing, which gdbus prints as "()", so any output means success and an
    // empty text means failure.
    return !fcitxCall(QStringLiteral("SetCurrentIM"), {gvariantText(name)}).isEmpty();
}

} // namespace

QStringList ImeEngines::parseFcitxGroup(const QString &reply)
{
    // ('<default layout>', [('keyboard-us', ''), ('pinyin', 'us')])
    QStringList names;
    // Matching starts at the list because the default layout before it is quoted in the same way
    // and would be taken for an input method. The reply above gives keyboard-us and pinyin.
    const qsizetype list = reply.indexOf(u'[');
    if (list < 0)
        return names;
    static const QRegularExpression item(QStringLiteral("\\('((?:[^'\\\\]|\\\\.)*)',"));
    for (const QRegularExpressionMatch &m : item.globalMatch(reply.mid(list)))
        names << m.captured(1);
    return names;
}

QStringList ImeEngines::installed()
{
    if (backend().list)
        return backend().list();
    QStringList names = ibusEngines();
    // A name that both frameworks report is listed once, at its IBus place.
    for (const QString &name : fcitxMethods())
        if (!names.contains(name))
            names << name;
    return names;
}

bool ImeEngines::activate(const QString &name)
{
    if (backend().activate)
        return backend().activate(name);
    if (name.isEmpty())
        return false;
    // Fcitx is asked first, so a name known to both is switched there; any other name is left to
    // IBus. The group is read anew on each call and follows changes in the desktop's settings.
    if (fcitxMethods().contains(name))
        return fcitxActivate(name);
    const QString ibus = program("ibus");
    return !ibus.isEmpty() && QProcess::execute(ibus, {QStringLiteral("engine"), name}) == 0;
}

// Replaces both functions at once; a backend with both empty brings the desktop tools back.
void ImeEngines::setBackend(Backend b) { backend() = std::move(b); }
