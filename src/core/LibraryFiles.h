#pragma once

#include <QString>

// A new, empty library file (an SQLite database). False when the file exists already or cannot
// be created and opened. Libraries are not encrypted: the password has no effect.
bool CreateAccessFile(const QString &FileName, const QString &Password);
