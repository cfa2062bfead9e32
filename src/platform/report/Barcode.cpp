/*
 * Encodes text as Code 128 with libzint and paints it as a label. code128Bars yields bars in unit
 * coordinates, which paintCode128 stretches over the upper part of the rectangle, with the text
 * below. An empty list is the signal to print the text alone.
 */
#include "platform/report/Barcode.h"

#include "platform/settings/LazyLibrary.h"

#include <QByteArray>
#include <QFont>
#include <QPainter>

#include <zint.h>

#define ZINT_FUNCTIONS(F) F(ZBarcode_Buffer_Vector) F(ZBarcode_Create) F(ZBarcode_Encode) \
    F(ZBarcode_Delete)
TIQ_LAZY_LIBRARY(ZintLib, "zint", "2.11", ZINT_FUNCTIONS)

#include <memory>

namespace Report {

QList<QRectF> code128Bars(const QString &text)
{
    QList<QRectF> bars;
    // Without libzint the label shows its code as text alone.
    const ZintLib &zint = ZintLib::get();
    if (text.isEmpty() || !zint.ok())
        return bars;
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(zint.ZBarcode_Create(),
                                                                 zint.ZBarcode_Delete);
    if (!symbol)
        return bars;
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;   // the text is painted by us, in the label's font
    const QByteArray data = text.toUtf8();
    // Results below ZINT_ERROR are warnings and are accepted. Buffer_Vector must follow a
    // successful encode, as it fills symbol->vector from it.
    if (zint.ZBarcode_Encode(symbol.get(),
                             reinterpret_cast<const unsigned char *>(data.constData()),
                             int(data.size()))
            >= ZINT_ERROR
        || zint.ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector)
        return bars;
    const double w = symbol->vector->width;
    const double h = symbol->vector->height;
    if (w <= 0 || h <= 0)
        return bars;
    // The rectangles belong to the symbol and go with it, so they are copied out. In a symbol 200
    // wide, a bar at 50 with width 4 becomes x 0.25, width 0.02.
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        bars.append(QRectF(r->x / w, r->y / h, r->width / w, r->height / h));
    return bars;
}

void paintCode128(QPainter &painter, const QRectF &rect, const QString &text)
{
    const QList<QRectF> bars = code128Bars(text);
    painter.save();
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // The floor of 1 matters for tiny rectangles, since a pixel size must be above zero.
    font.setPixelSize(std::max(1, int(rect.height() * 0.2)));
    painter.setFont(font);
    painter.setPen(Qt::black);
    if (bars.isEmpty()) {
        painter.drawText(rect, Qt::AlignCenter, text);
        painter.restore();
        return;
    }
    // A rectangle 40 high gives 30 to the bars and 10 to the text, whose font is 8.
    const double textHeight = rect.height() * 0.25;
    const QRectF area(rect.x(), rect.y(), rect.width(), rect.height() - textHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const QRectF &b : bars)
        painter.drawRect(QRectF(area.x() + b.x() * area.width(), area.y() + b.y() * area.height(),
                                b.width() * area.width(), b.height() * area.height()));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(rect.x(), area.bottom(), rect.width(), textHeight), Qt::AlignCenter,
                     text);
    painter.restore();
}

} // namespace Report
