/*
 * Reads PDFs back through the poppler command line tools, each started by run(), and prints a
 * preview into a PDF file for such a reading.
 */
#include "support/PdfText.h"

#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot be started ends here too, since waitForFinished then answers false.
    // Callers cannot tell a failure from empty output.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

QString pdfText(const QString &pdfFile, bool layout)
{
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    // The last "-" sends the text to standard output, where run() collects it.
    args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << pdfFile << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args);
}

int pdfPageCount(const QString &pdfFile)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdfFile});
    // "Pages:   3" gives 3; the empty text of a failed run matches nothing and gives -1.
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList pdfImageColours(const QString &pdfFile)
{
    // After two heading lines, one line per image: page num type width height color ...
    QStringList colours;
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfFile})
                                  .split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // simplified() shrinks the padding between columns to single spaces, so that color is cell
        // 5, counted from 0.
        const QStringList cells = lines.at(i).simplified().split(u' ');
        if (cells.size() > 5)
            colours << cells.at(5);
    }
    return colours;
}

bool printPreviewToPdf(QPrintPreviewDialog *preview, const QString &pdfFile)
{
    auto *pages = preview ? preview->findChild<QPrintPreviewWidget *>() : nullptr;
    if (!pages)
        return false;
    // This is the preview's own printer, so it stays set to PDF and this file name afterwards.
    QPrinter *printer = preview->printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdfFile);
    pages->print();
    return QFileInfo(pdfFile).size() > 0;
}
