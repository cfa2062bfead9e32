/*
 * Loads the media module, settling the Qt Multimedia back end first.
 */
#include "core/MediaBackend.h"

#include "media/MediaModule.h"
#include "platform/settings/ProgramModule.h"

#include <QByteArray>
#include <QtGlobal>

void ChooseMediaBackend()
{
    // A variable set to an empty string counts as set and is kept.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", QByteArray("ffmpeg"));
}

Media::Module *LoadMediaModule(const QString &feature, QString *error)
{
    ChooseMediaBackend();
    return LoadProgramModule<Media::Module>("media", feature, error);
}
