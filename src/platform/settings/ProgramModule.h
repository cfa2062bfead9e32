#pragma once

#include <QString>

// Parts of the program that most of its uses never need (multimedia, the 3D bars) are modules
// beside the executable (libtiq_<name>.so), loaded the first time one of them is used, so that
// their libraries are neither loaded nor relocated at every start. A module exports one
// function `extern "C" <Api> *tiq_<name>_module()` that answers its interface.
//
// Answers that interface, or null with `error` set to a message for the user that names the
// missing file and `feature`, what cannot be used without it. Looked for in the executable's
// folder, then in the one above it (the build's program folder, seen from its tests and
// benches). Loaded once; a module stays loaded.
void *LoadProgramModule(const char *name, const QString &feature, QString *error);

template <typename Api>
Api *LoadProgramModule(const char *name, const QString &feature, QString *error)
{
    return static_cast<Api *>(LoadProgramModule(name, feature, error));
}
