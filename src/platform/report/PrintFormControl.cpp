#include "platform/report/PrintFormControl.h"

#include "platform/settings/AppPaths.h"
#include "platform/settings/ProfileFile.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
constexpr int DefaultOffset = 25;
}

TPrintFormControl::TPrintFormControl(QWidget *owner) : QObject(owner), m_owner(owner) {}

void TPrintFormControl::SetControl(QWidget *control) { m_control = control; }

QWidget *TPrintFormControl::control() const
{
    return m_control ? m_control.data() : m_owner.data();
}

QString TPrintFormControl::SettingsFileName()
{
    return AppPaths::programFolder() + QStringLiteral("tiq2000.Ini");
}

QString TPrintFormControl::SettingsSection()
{
    const ProfileFile f(SettingsFileName());
    const QString name = f.readString(QStringLiteral("Application"), QStringLiteral("Name"),
                                      QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("PrintControl") : name;
}

int TPrintFormControl::OffsetX()
{
    return ProfileFile(SettingsFileName())
        .readInteger(SettingsSection(), QStringLiteral("X"), DefaultOffset);
}

int TPrintFormControl::OffsetY()
{
    return ProfileFile(SettingsFileName())
        .readInteger(SettingsSection(), QStringLiteral("Y"), DefaultOffset);
}

QList<QRect> TPrintFormControl::PageSlices(const QSize &control, const QSizeF &area,
                                           double scale, int offsetX, int offsetY)
{
    QList<QRect> slices;
    if (control.isEmpty() || scale <= 0)
        return slices;
    // The page's height in control pixels, less the top offset; at least one pixel, so that a
    // huge offset still ends.
    const int sliceHeight =
        std::max(1, int(std::floor(area.height() / scale)) - std::max(0, offsetY));
    Q_UNUSED(offsetX);
    for (int top = 0; top < control.height(); top += sliceHeight)
        slices << QRect(0, top, control.width(), std::min(sliceHeight, control.height() - top));
    return slices;
}

double TPrintFormControl::scaleFor(const QPrinter &printer) const
{
    const QWidget *w = control();
    const double screenDpi = w && w->logicalDpiX() > 0 ? w->logicalDpiX() : 96.0;
    double scale = printer.resolution() / screenDpi;
    // Wider than the paper: scaled down to its width, offset included.
    const double areaWidth = printer.pageRect(QPrinter::DevicePixel).width();
    const int needed = (w ? w->width() : 0) + std::max(0, OffsetX());
    if (needed > 0 && needed * scale > areaWidth)
        scale = areaWidth / needed;
    return scale;
}

int TPrintFormControl::PrintTo(QPrinter *printer)
{
    QWidget *w = control();
    if (!w || !printer)
        return 0;
    const double scale = scaleFor(*printer);
    const int ox = std::max(0, OffsetX());
    const int oy = std::max(0, OffsetY());
    const QList<QRect> slices = PageSlices(w->size(),
                                           printer->pageRect(QPrinter::DevicePixel).size(),
                                           scale, ox, oy);
    QPainter p;
    if (!p.begin(printer))
        return 0;
    for (int i = 0; i < slices.size(); ++i) {
        if (i > 0)
            printer->newPage();
        p.save();
        p.scale(scale, scale);
        p.translate(ox, oy);
        w->render(&p, QPoint(0, 0), QRegion(slices.at(i)), QWidget::DrawChildren);
        p.restore();
    }
    p.end();
    m_pages = int(slices.size());
    return m_pages;
}

int TPrintFormControl::Preview()
{
    m_pages = 0;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dlg(&printer, m_owner);
    dlg.setWindowTitle(QStringLiteral("预览窗口"));
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *pr) { PrintTo(pr); });
    return dlg.exec();
}
