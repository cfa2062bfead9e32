#include "platform/ui/TextContrast.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

double luminance(const QColor &c)
{
    const QColor rgb = c.toRgb();
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF())
        + 0.0722 * channel(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextOn(const QColor &ground, const QColor &preferred)
{
    if (preferred.isValid() && ContrastRatio(preferred, ground) >= 4.5)
        return preferred;
    const QColor black(Qt::black), white(Qt::white);
    return ContrastRatio(black, ground) >= ContrastRatio(white, ground) ? black : white;
}

void SetPanelGround(QWidget *panel, const QColor &ground)
{
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, ground);
    p.setColor(QPalette::WindowText, ReadableTextOn(ground, p.color(QPalette::WindowText)));
    panel->setPalette(p);
    panel->setAutoFillBackground(true);
}
