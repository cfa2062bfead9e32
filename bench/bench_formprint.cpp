// Printing a data form of 500 controls (labels and fields, ten pages on A4): the preview's
// render (layout and page images painted) and the print to a PDF.
// Run from the build folder: bench/bench_formprint
#include "core/OutputGate.h"
#include "platform/report/PreviewControl.h"
#include "platform/report/PrintFormControl.h"
#include "platform/ui/GridPrinter.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<QWidget> bigForm()
{
    auto form = std::make_unique<QWidget>();
    form->setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    form->resize(700, 10200);
    for (int i = 0; i < 250; ++i) {
        auto *label = new QLabel(QStringLiteral("字段%1").arg(i), form.get());
        label->setGeometry(20, 20 + 40 * i, 80, 20);
        auto *edit = new QLineEdit(QStringLiteral("值 %1 礼品").arg(i * 7), form.get());
        edit->setGeometry(110, 18 + 40 * i, 300, 24);
    }
    return form;
}

void BM_FormPreview500(benchmark::State &state)
{
    const auto form = bigForm();
    TPrintFormControl control(form.get(), OutputGate::printOutsideApplications());
    TfrmPreviewControl preview(&control);
    preview.resize(1000, 800);
    QImage screen(1000, 800, QImage::Format_RGB32);
    for (auto _ : state) {
        preview.RefreshPrinter();
        // What the screen shows of every page.
        for (int i = 0; i < preview.pageCount(); ++i) {
            QPainter p(&screen);
            preview.pageImage(i)->render(&p);
        }
    }
    state.counters["pages"] = preview.pageCount();
}
BENCHMARK(BM_FormPreview500)->Unit(benchmark::kMillisecond);

void BM_FormPdf500(benchmark::State &state)
{
    const auto form = bigForm();
    QTemporaryDir dir;
    TPrintFormControl control(form.get(), OutputGate::printOutsideApplications());
    const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
    control.printer().setOutputFormat(QPrinter::PdfFormat);
    control.printer().setOutputFileName(pdf);
    for (auto _ : state) {
        if (!control.PrintToPrinter()) {
            state.SkipWithError("printing failed");
            break;
        }
    }
    state.counters["pages"] = control.pages().pageCount();
    state.counters["pdf_kB"] = QFileInfo(pdf).size() / 1024.0;
}
BENCHMARK(BM_FormPdf500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The margins file goes to a throwaway program folder; no printer question is asked.
    QTemporaryDir home;
    qputenv("TIQ2000_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);   // fonts need a GUI application
    setPrinterInstalledHook([] { return true; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
