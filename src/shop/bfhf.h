#pragma once

#include "platform/db/Connection.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;
class QTabWidget;

// Copies a library file to a new name (CopyLibraryOnline's shape): true when the target is
// there and sound; on failure no part of it is left and *error says why.
using LibraryCopy = std::function<bool(const QString &source, const QString &target,
                                       QString *error)>;

enum class RestoreResult {
    Nothing,    // no such file, an empty name, or a server connection
    Invalid,    // not a sound library: said
    Declined,   // the user answered No (or 取消 to a window of the session that had to close)
    Failed,     // the copy failed: said; the library is as it was and open again
    Restored,   // the library holds the file's data; the program was asked to end
};

// "开始恢复": replaces the open library (LibraryFilePath(CurDBFileName)) by a backup file. The
// file must be a library (TestDatabaseFile) and pass the integrity check before the question.
// The connection is closed first, the file copied beside the library under a temporary name and
// checked there, and renamed over the library only once no journal of the old one is left, so
// the library is either the old one or the whole backup. After a restore the program ends
// (QuitProgram) so that the next start logs in on the restored data.
RestoreResult RestoreLibrary(const QString &fileName, Db::Connection &c = Db::shared(),
                             const LibraryCopy &copy = {});

// "开始备份": the open library into backup/ beside the program; on a server, where there is no
// library file, only the advice to use the server's tools.
void BackupLibraryToFolder(const Db::Connection &c = Db::shared());

// "数据备份/恢复".
class Tfrmbfhf : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmbfhf(QWidget *parent = nullptr);

private:
    void chooseFile();
    void restore();

    QTabWidget *m_pages = nullptr;
    QLineEdit *m_folder = nullptr;
    QLineEdit *m_file = nullptr;
};

void ShowBackupRestore();
