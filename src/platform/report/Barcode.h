#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace Report {

// The bars of a Code 128 symbol for the text, as rectangles in a unit box (0..1 across and
// down), drawn by libzint; empty when the text cannot be encoded (empty, or characters that
// Code 128 has no code for).
QList<QRectF> code128Bars(const QString &text);

// Paints the symbol's bars over the rectangle with the text under them; a text that cannot be
// encoded is printed as plain text instead, so the label still names the record.
void paintCode128(QPainter &painter, const QRectF &rect, const QString &text);

} // namespace Report
