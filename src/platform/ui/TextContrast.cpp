#include "platform/ui/TextContrast.h"

#include <QEvent>
#include <QLineEdit>
#include <QPalette>
#include <QTabWidget>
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

QColor ReadableAccentOn(const QColor &ground, const QColor &accent)
{
    // The light skins' red and blue (3:1 and more) are kept as they always looked; on a dark
    // ground the accent has to stand out as plain text does.
    const bool darkGround = ContrastRatio(Qt::white, ground) > ContrastRatio(Qt::black, ground);
    const double wanted = darkGround ? 4.5 : 3.0;
    if (!accent.isValid() || ContrastRatio(accent, ground) >= wanted)
        return accent;
    // Towards white on a dark ground, towards black on a light one, in small steps so the
    // colour stays as near its own as reading allows.
    const QColor end = darkGround ? QColor(Qt::white) : QColor(Qt::black);
    const QColor a = accent.toRgb();
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor mixed = QColor::fromRgbF(float(a.redF() + (end.redF() - a.redF()) * t),
                                              float(a.greenF() + (end.greenF() - a.greenF()) * t),
                                              float(a.blueF() + (end.blueF() - a.blueF()) * t));
        if (ContrastRatio(mixed, ground) >= wanted)
            return mixed;
    }
    return end;
}

namespace {

const char AccentProperty[] = "accentText";

// The colour a widget's text is drawn on: the nearest ground below it that is painted.
QColor groundUnder(const QWidget *w)
{
    // A framed box draws its own base.
    if (const auto *box = qobject_cast<const QLineEdit *>(w); box && box->hasFrame())
        return box->palette().color(QPalette::Base);
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        // A tab widget's pages stand on its pane, drawn in the button colour.
        if (const auto *tabs = qobject_cast<const QTabWidget *>(p))
            return tabs->palette().color(QPalette::Button);
        if (p->autoFillBackground() || p->isWindow())
            return p->palette().color(p->backgroundRole());
    }
    return w->palette().color(QPalette::Window);
}

class AccentFollower : public QObject
{
public:
    static AccentFollower &instance()
    {
        static auto *one = new AccentFollower;
        return *one;
    }

    static void paint(QWidget *w)
    {
        const QColor accent = w->property(AccentProperty).value<QColor>();
        if (!accent.isValid())
            return;
        const QColor text = ReadableAccentOn(groundUnder(w), accent);
        QPalette p = w->palette();
        bool changed = false;
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text}) {
                if (p.color(g, r) != text) {
                    p.setColor(g, r, text);
                    changed = true;
                }
            }
        }
        // Setting the palette sends a palette change of its own: only a real change is set.
        if (changed)
            w->setPalette(p);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::ParentChange:
        case QEvent::PaletteChange:
            if (o->isWidgetType())
                paint(static_cast<QWidget *>(o));
            break;
        default: break;
        }
        return false;
    }
};

} // namespace

void SetAccentText(QWidget *w, const QColor &accent)
{
    const bool first = !w->property(AccentProperty).isValid();
    w->setProperty(AccentProperty, accent);
    if (first)
        w->installEventFilter(&AccentFollower::instance());
    AccentFollower::paint(w);
}
