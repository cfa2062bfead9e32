// libFuzzer targets on the template fillers (scripts/fuzz-templates builds and runs them):
// arbitrary bytes as the template, then a fill of two records. Built twice: with
// TIQ_FUZZ_XLSX the workbook filler, without it the document filler.
#include "TemplateHarness.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
#ifdef TIQ_FUZZ_XLSX
    const QString failure = TemplateHarness::runXlsx(bytes);
#else
    const QString failure = TemplateHarness::runDocx(bytes);
#endif
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}
