// libFuzzer targets on the readers of the grid window's import, one per file kind
// (TIQ_FUZZ_KIND names it; scripts/fuzz-readerimport builds and runs them). Every input that
// ever failed is kept in readerimport-regressions/<kind>/, which the ordinary tests replay.
#include "ReaderImportHarness.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString failure = ReaderImportHarness::run(
        QStringLiteral(TIQ_FUZZ_KIND),
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}
