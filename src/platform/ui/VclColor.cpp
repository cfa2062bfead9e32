#include "platform/ui/VclColor.h"

#include <QGuiApplication>
#include <QPalette>

QColor VclColor(int value)
{
    if (value < 0) {
        // System colours: the low byte is the Windows colour index.
        const QPalette pal = QGuiApplication::palette();
        switch (value & 0xFF) {
        case 5: return pal.color(QPalette::Base);             // clWindow
        case 8: return pal.color(QPalette::WindowText);       // clWindowText
        case 12: return pal.color(QPalette::Dark);            // clAppWorkSpace
        case 13: return pal.color(QPalette::Highlight);       // clHighlight
        case 14: return pal.color(QPalette::HighlightedText); // clHighlightText
        case 18: return pal.color(QPalette::ButtonText);      // clBtnText
        default: return pal.color(QPalette::Button);          // clBtnFace and the rest
        }
    }
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int ColorToVcl(const QColor &color)
{
    if (!color.isValid())
        return clWindowText;
    const QColor rgb = color.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}
