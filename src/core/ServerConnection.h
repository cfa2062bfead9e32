#pragma once

#include <QString>

#include <functional>

// The shop's server database named in "ini\tiq2000.ini" [DATABASE].
struct ServerSettings {
    QString server;     // SERVERNAME, "host" or "host:port"
    QString userName;   // USERNAME
    QString database;   // DATABASENAME
    QString password;   // PASSWORD, decoded
    int timeout = 2;    // Timeout in seconds, 1..15
};

// The settings with their defaults ("127.0.0.1", "sa", "vazudez", the stored default password,
// 2 seconds); a timeout of 0 or less, above 15 or not a number becomes 2.
ServerSettings ReadServerSettings();

// Opens the shared connection on the PostgreSQL server. Host, database, user and password are
// handed to the driver one by one, so no value can add a connection keyword.
bool OpenServerDatabase(const ServerSettings &settings, QString *error);

// The server connection of the main window without its wait notice: closes the shared
// connection and connects from the settings; when that fails, `connectionDialog` (the
// connection dialog) decides: its answer is the result and goes to *connectionReady.
bool ConnectServerDatabase(const std::function<bool()> &connectionDialog,
                           bool *connectionReady);
