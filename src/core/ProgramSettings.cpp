#include "core/ProgramSettings.h"

#include "platform/settings/AppPaths.h"

ProfileFile ProgramIni()
{
    return ProfileFile(AppPaths::path(QStringLiteral("ini\\tiq2000.ini")));
}

ProfileFile ShopIni()
{
    return ProfileFile(AppPaths::path(QStringLiteral("ini\\tiq.ini")));
}
