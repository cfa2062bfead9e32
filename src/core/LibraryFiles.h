#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <stdexcept>

// Library files: creating one, checking one before it is opened, the backup copies, the
// temporary names.

// A failure of a file command that has no result of its own (a backup folder that cannot be
// made).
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

// A path in the folder that no file has yet for a backup at the moment: BackupFileName, or when
// that is taken the same name with the seconds ("vazudez080305140759.tiq"), and then a counter
// ("vazudez080305140759-2.tiq"), so that a second backup within a minute is written too.
QString FreeBackupPath(const QString &folder, const QString &libraryFile, const QDateTime &moment);

// The open library into "backup/" under the program folder, under FreeBackupPath at
// Clock::now(). Raises LibraryFileError "无法创建备份文件夹<folder>，数据库未备份！" when the
// folder cannot be made.
// True only when this call wrote a sound copy (a failed copy shows its message).
bool BackupToFolder();

// The moment this program started (the first call fixes it; ProgramMain calls it first thing).
QDateTime ProgramStartTime();

// Removes from the folder what a killed copy of this program left there: the part files of an
// unfinished backup or restore copy ("~<name>.<8 hex>.part" with its "-journal", "-wal" and
// "-shm") and a restore's checked copy never put in place ("~restore.<8 hex>.<name>"). A file
// another running program may still be writing is left alone: one changed since this program
// started, or one that SQLite holds a lock on. Answers how many files went.
int RemoveStaleCopies(const QString &folder);
// At the start: the stale copies wherever a backup may have been written (the libraries' and
// backups' folders, the program folder the backup dialog proposes, and the folder the last
// backup was written to).
int RemoveBackupLeftovers();

// ---- a library file before it is opened -------------------------------------------------------

// What the look at a library file found, in the order it looks.
enum class LibraryFileState {
    Sound,          // nothing against it (or nothing that could be judged: a locked file)
    Missing,
    Empty,          // zero bytes: what a failed copy or a full disk leaves
    NotDatabase,    // no database header: another kind of file, or its first page destroyed
    Damaged,        // shorter than its header says, or its catalogue or a system table broken
    ReadOnlyFile,   // the file cannot be written
    ReadOnlyFolder, // its folder cannot be written (the journal lives beside the file)
    Foreign,        // a database without any system table: somebody else's
};

struct LibraryFileCheck {
    LibraryFileState state = LibraryFileState::Sound;
    QString detail;   // what was found: the lengths, the engine's words, the folder
};

// The look taken at every open, before a connection writes anything (an open already sets the
// journal mode, a login creates missing tables): the length, the header's page count against
// the file's length, the catalogue and each system table checked on a read-only connection,
// whether the file and its folder can be written, whether it holds any system table. It reads
// the system tables only, so its cost does not grow with the shop's data. Writes nothing.
// `fullCheckPassed` skips the damage tests once PRAGMA integrity_check has found the file sound.
LibraryFileCheck CheckLibraryFile(const QString &file, bool fullCheckPassed = false);

// PRAGMA integrity_check on a read-only connection: empty when the file is sound, else the
// findings (at most `limit` lines). Reads the whole file.
QString LibraryIntegrityProblems(const QString &file, int limit = 20);

// The text a refusal shows (every state but Sound, Missing and Foreign).
QString LibraryRefusalText(const QString &file, const LibraryFileCheck &check);

enum class LibraryOpen {
    Opened,   // the shared connection is on the file
    Refused,  // said to the user; the file is as it was, the shared connection not on it
    Failed,   // the connection could not be opened (*error); nothing said
};

// Opens the shared connection on a library file once CheckLibraryFile lets it. A damaged file
// is refused with the offer of a full check, and opens only when that check finds it sound and
// the user still wants it; a database without system tables becomes a library (the system
// tables and the user admin) only when the user answers Yes; every other refusal is said and
// writes nothing.
LibraryOpen OpenLibraryFile(const QString &file, QString *error = nullptr);
