#include "core/ProgramMain.h"
#include "mainwin/main.h"
#include "mainwin/splash.h"

int main(int argc, char **argv)
{
    ProgramParts parts;
    parts.createMainWindow = [] { return new TfrmMain; };
    parts.showSplash = ShowSplash;
    return ProgramMain(argc, argv, parts);
}
