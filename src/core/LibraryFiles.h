#pragma once

#include <QString>

// A new, empty library file (an SQLite database). False when the file exists already or cannot
// be created and opened. Libraries are not encrypted: the password has no effect.
bool CreateAccessFile(const QString &FileName, const QString &Password);

// Compacts a library file in place (VACUUM on a private connection, which the caller's shared
// connection must have left). True when it was compacted. Never reports anything: a busy or
// unreadable file stays as it was. The first program argument "{debug}" turns it off.
bool CompactDatabase(const QString &FileName, const QString &Password);

// A desktop entry "<Title>.desktop" for Target in the user's desktop folder (overwritten),
// executable, starting in Target's folder. False when it could not be written.
bool CreateDesktopShortcut(const QString &Title, const QString &Target);
