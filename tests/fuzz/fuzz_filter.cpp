// libFuzzer target on the filter translator (scripts/fuzz-filter builds and runs it). Every
// input that ever failed is kept in filter-regressions/, which the translator's tests replay.
#include "FilterHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString failure =
        FilterHarness::run(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}
