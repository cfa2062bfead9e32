#pragma once

#include <QString>

// The program folder and the conversion of the system's "\"-separated relative names.
namespace AppPaths {

// The folder the program reads its ini/, data/, report/ ... folders from, with a trailing "/".
// TIQ2000_HOME wins; else the executable's folder when it is writable; else a per-user data
// folder, which is given the executable's resource folders the first time.
QString programFolder();

// Forgets the cached folder (tests change TIQ2000_HOME between cases).
void resetProgramFolder();

// "ini\tiq2000.ini" -> "ini/tiq2000.ini"; an absolute name is only converted.
QString fromWindows(const QString &name);

// A name relative to the program folder made absolute ("ini\tiq.ini" -> "<folder>/ini/tiq.ini").
// Absolute names are returned converted but otherwise unchanged.
QString path(const QString &relativeName);

} // namespace AppPaths
