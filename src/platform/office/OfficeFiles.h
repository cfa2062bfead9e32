#pragma once

#include <QString>

#include <functional>

// Files the office writers make: written under a temporary name beside the target and put in
// its place only when complete, so a failure never leaves half a file nor destroys an older
// one; and handed to the desktop's own program to be shown.
namespace OfficeFiles {

// Throws DataSetError "无法写入文件：<path>".
[[noreturn]] void cannotWrite(const QString &path);
// Throws DataSetError with the message (a library the file needs cannot be loaded, say).
[[noreturn]] void fail(const QString &message);

// Replaces target by the finished temporary file in one step (rename(2)); throws
// DataSetError naming the target when that fails.
void replaceFile(const QString &temporary, const QString &target);

// A temporary name in the target's folder, created empty; throws when the folder cannot be
// written. The caller removes it when it gives up; those that processes ended before removing
// (older than this process) are removed here, at the next export into the folder.
QString createTemporaryBeside(const QString &target, const QString &suffix);

// Asks the desktop to open the file with its default program; false when nothing opens it.
// An address ("mailto:...", "http://...", "https://...") is handed over as it is.
// Tests install a hook that records the request instead; an empty hook restores the desktop.
using OpenHook = std::function<bool(const QString &path)>;
void setOpenHook(OpenHook hook);
bool openDocument(const QString &path);

} // namespace OfficeFiles
