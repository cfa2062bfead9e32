/*
 * Takes the server settings from the program's ini file and opens the shared connection with them.
 * ConnectServerDatabase tries once and leaves any failure to the caller's dialog.
 */
#include "core/ServerConnection.h"

#include "core/Connectdb.h"
#include "core/ProgramSettings.h"
#include "platform/db/Connection.h"
#include "platform/text/Passwords.h"

ServerSettings ReadServerSettings()
{
    const ProfileFile ini = ProgramIni();
    ServerSettings s;
    s.server = iniRead(ini, Ini::ServerName, QStringLiteral("127.0.0.1"));
    s.userName = iniRead(ini, Ini::DbUserName, QStringLiteral("sa"));
    s.database = iniRead(ini, Ini::DatabaseName, QStringLiteral("vazudez"));
    s.password = DecodePassword(iniRead(ini, Ini::DbPassword, QStringLiteral("830275")));
    const int timeout = iniRead(ini, Ini::Timeout, 2);
    // Out-of-range values fall back to 2 rather than to the nearest limit: 15 stays, 16 becomes 2.
    s.timeout = timeout <= 0 || timeout > 15 ? 2 : timeout;
    return s;
}

bool OpenServerDatabase(const ServerSettings &s, QString *error)
{
    QString host;
    int port = -1;
    SplitServerName(s.server, &host, &port);
    Db::Target t = Db::Target::postgres(host, port, s.database.trimmed(), s.userName,
                                        s.password);
    t.connectTimeout = s.timeout;
    return Db::shared().open(t, error);
}

bool ConnectServerDatabase(const std::function<bool()> &connectionDialog,
                           bool *connectionReady)
{
    const ServerSettings settings = ReadServerSettings();
    Db::shared().close();
    QString error;
    if (OpenServerDatabase(settings, &error))
        return true;
    // With no dialog given the answer is false. The flag is written only on this path; a direct
    // connection returns earlier and leaves it untouched.
    const bool ok = connectionDialog && connectionDialog();
    *connectionReady = ok;
    return ok;
}
