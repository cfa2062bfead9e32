#pragma once

#include "platform/office/PlainDbReader.h"

#include <QString>
#include <QStringList>

#include <functional>

// Plain databases (databases without the system tables): the shop's old Access, Excel, dBase
// and Paradox files, loaded into a temporary library under "temp" beside the program and
// opened read-only there. The source file is never written.

// Loads the file (Access, Excel) or folder (dBase, Paradox) and makes the loaded copy the
// shared connection. On failure *error names the file and the reason, no temporary file stays
// and the shared connection is as it was. Columns that could not be read are named once in a
// notice.
bool OpenPlainDatabase(PlainDb::SourceKind kind, const QString &path, QString *error);

// The shared connection holds a loaded plain database: every record set on it is read-only
// and the edit commands refuse.
bool PlainDatabaseReadOnly();

// The dBase folder as a plain database on the shared connection. dBase and Visual FoxPro
// files are read alike, so IsXBaseDB stays false.
bool ConnectXBase(const QString &folder, QString *error);

// Names the folder that the Paradox loader reads (there is no Paradox driver to register);
// ConnectParadox loads it.
void RegisterParadoxDsn(const QString &folder);
QString ParadoxDsnFolder();
bool ConnectParadox(QString *error);

// Paradox table passwords: the system's own tables are never Paradox files and loaded ones
// are read-only, so there is nothing to protect; both do nothing.
void SetParadoxPassword(const QString &tableName, const QString &password);
void AddParadoxMasterPassword(const QString &tableName, const QString &password);

// The external file of an import on AccessConnection: a library (.tiq) opens directly, an
// Access file (.mdb) through the loader. On failure "不能打开库文件!" with the reason, and
// AccessConnection stays disconnected.
bool OpenAccessFile(const QString &FileName);

// Disconnects AccessConnection after an import and removes the loaded copy of an Access file.
void CloseAccessFile();
// Appends the user tables of AccessConnection: neither the engine's tables nor the system
// tables (whatever their case). A failure raises Db::Error.
void GetAccessTableNames(QStringList &List);

// A file data source (.dsn) as a live ODBC connection on the shared connection, made from the
// keys of the file's [ODBC] section. When the driver reports a failed login, `askPassword` (the password prompt) is
// asked once and the connection tried again with its answer.
bool OpenFileDataSource(const QString &dsnFile, const std::function<QString()> &askPassword,
                        QString *error);

// Makes the connection dialog's "MS Access" and "Dbase 文件" load their file or folder.
void RegisterPlainDatabaseOpeners();
