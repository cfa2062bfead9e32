#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file under a temporary name and renames it into place only when every byte
// reached the disk, so a failure (a full disk, a missing folder) never leaves half a file and
// never destroys an older file of that name. Answers false on any failure.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes);
