#pragma once

#include <QString>
#include <QStringList>

class QPrintPreviewDialog;

// The text layer of a PDF as pdftotext (poppler-utils) reads it back; empty when the tool is
// missing or fails. With layout, lines keep their columns; without, reading order.
QString pdfText(const QString &pdfFile, bool layout = false);
// The number of pages pdfinfo reports, -1 when unknown.
int pdfPageCount(const QString &pdfFile);
// The colour space of each image in a PDF as pdfimages lists it ("rgb", "gray", ...); empty
// when the tool is missing or fails.
QStringList pdfImageColours(const QString &pdfFile);
// Prints what a print preview shows into a PDF file, as its print button does on a PDF
// printer; false when nothing was written.
bool printPreviewToPdf(QPrintPreviewDialog *preview, const QString &pdfFile);
