#include "core/MediaBackend.h"

#include <QByteArray>
#include <QtGlobal>

void ChooseMediaBackend()
{
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", QByteArray("ffmpeg"));
}
