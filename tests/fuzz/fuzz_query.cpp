// libFuzzer target on the query builder's readers (scripts/fuzz-query builds and runs it). Every
// input that ever failed is kept in query-regressions/, which the builder's tests replay.
#include "QueryHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString failure =
        QueryHarness::run(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}
