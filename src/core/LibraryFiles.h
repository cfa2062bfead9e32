#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <stdexcept>

// Library files: creating one, the backup copies, the temporary names.

// A failure of a file command that has no result of its own ("Cannot create backup").
class LibraryFileError : public std::runtime_error
{
public:
    explicit LibraryFileError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A new, empty library file (an SQLite database). False when the file exists already or cannot
// be created and opened. Libraries are not encrypted: the password has no effect.
// The fixed password of resource libraries. Libraries are not encrypted: it is handed to the
// routines that take one and has no effect.
inline const QString LibraryPassword = QStringLiteral("wodrel");

bool CreateAccessFile(const QString &FileName, const QString &Password);

// Compacts a library file in place (VACUUM on a private connection, which the caller's shared
// connection must have left). True when it was compacted. Never reports anything: a busy or
// unreadable file stays as it was. The first program argument "{debug}" turns it off.
bool CompactDatabase(const QString &FileName, const QString &Password);

// A desktop entry "<Title>.desktop" for Target in the user's desktop folder (overwritten),
// executable, starting in Target's folder. False when it could not be written.
bool CreateDesktopShortcut(const QString &Title, const QString &Target);

// "新建资源库": asks for the new file (`chooseFile` answers the name or empty for cancel; empty
// function: the file dialog), creates it with its system tables and makes it the shared
// connection. The file is complete before the shared connection moves to it, so a failure
// leaves the previous connection and no half-made file. True on success.
using NewLibraryChooser = std::function<QString()>;
bool CreateLibrary(const NewLibraryChooser &chooseFile = {});

// A fresh name in the temporary folder with the prefix "~SM"; the file does not exist.
void MakeTempFileName(QString &FileName);

// The file a library name stands for: a relative name (the default library, the recent files,
// the start library) under the program folder, an absolute one as it is.
QString LibraryFilePath(const QString &name);

// The backup name of a library at a moment: the file name without folder and extension, the
// stamp "YYMMDDHHMM" and the extension ("vazudez.tiq" -> "vazudez0803051407.tiq").
QString BackupFileName(const QString &libraryFile, const QDateTime &moment);

// Copies a library with SQLite's online backup to a temporary name beside the target, checks
// the copy with PRAGMA integrity_check and only then gives it the target name. The copy holds
// what was committed when it was taken. On failure no part of a copy is left.
bool CopyLibraryOnline(const QString &source, const QString &target, QString *error);

// "库文件备份": the open library (CurDBFileName) to a file chosen in the save dialog
// (`chooseFile` gets the proposed name and answers the chosen one, empty for cancel; empty
// function: the dialog). An existing target is refused; the outcome is shown.
using BackupChooser = std::function<QString(const QString &proposedName)>;
void BackupDatabase(const BackupChooser &chooseFile = {});

// The open library into "backup/" under the program folder, named by BackupFileName at
// Clock::now(). Raises LibraryFileError "Cannot create backup" when the folder cannot be made.
void BackupToFolder();
