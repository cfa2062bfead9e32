/*
 * Paints the pages of a laid-out report and saves or reloads the report itself. Image, PDF, PNG
 * and printer output all go through paintPage, which scales the painter from layout units to the
 * device and hands each item to paintItem, so the outputs share one drawing path. These outputs
 * first ask cannotDraw whether the page size and the stored error allow it. Files are written
 * under a ".part" name and moved into place by putInPlace. writeFile and readFile mirror each
 * other field by field, so a change in one needs the same change in the other.
 */
#include "platform/report/PreparedReport.h"

#include "platform/report/Barcode.h"

#include <cstdio>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace Report {

namespace {

// An invalid colour stands for "no fill"; the transparent brush lets whatever was painted earlier
// show through.
QColor fillOrNone(const QColor &c)
{
    return c.isValid() ? c : QColor(Qt::transparent);
}

// Item geometry is in millimetres and is multiplied by UnitsPerMm here. The save and restore
// around the drawing keep one item's pen, brush and clip from reaching the next.
void paintItem(QPainter &p, const PlacedItem &item)
{
    const double u = UnitsPerMm;
    const Object &o = item.style;
    const QRectF r(item.rect.x() * u, item.rect.y() * u, item.rect.width() * u,
                   item.rect.height() * u);
    p.save();
    if (item.clip.isValid())
        p.setClipRect(QRectF(item.clip.x() * u, item.clip.y() * u, item.clip.width() * u,
                             item.clip.height() * u));
    QPen pen(o.color);
    // A line width of 0 becomes 0.05 mm. Qt would draw a zero-width pen one device pixel wide,
    // whose thickness would change with the resolution.
    pen.setWidthF(std::max(o.lineWidth, 0.05) * u);
    pen.setCapStyle(Qt::FlatCap);
    switch (o.kind) {
    case ObjectKind::Line:
        p.setPen(pen);
        p.drawLine(r.topLeft(), r.bottomRight());
        break;
    case ObjectKind::Rect:
        p.setPen(pen);
        p.setBrush(fillOrNone(o.fill));
        p.drawRect(r);
        break;
    case ObjectKind::Ellipse:
        p.setPen(pen);
        p.setBrush(fillOrNone(o.fill));
        p.drawEllipse(r);
        break;
    case ObjectKind::RoundRect:
        p.setPen(pen);
        p.setBrush(fillOrNone(o.fill));
        // The corner's ellipse is a fifth of the box; the radii are half of that.
        p.drawRoundedRect(r, r.width() / 10, r.height() / 10);
        break;
    case ObjectKind::Picture: {
        // Data that cannot be decoded gives a null image, and the item then paints nothing.
        QImage img = QImage::fromData(o.picture);
        if (!img.isNull()) {
            QRectF target = r;
            if (o.keepAspect) {
                // The image is fitted and centred: one of 200×100 in a 50×50 box becomes 50×25,
                // moved down by 12.5.
                QSizeF s = img.size().toSizeF();
                s.scale(r.size(), Qt::KeepAspectRatio);
                target = QRectF(r.x() + (r.width() - s.width()) / 2,
                                r.y() + (r.height() - s.height()) / 2, s.width(), s.height());
            }
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, img);
        }
        break;
    }
    case ObjectKind::Barcode:
        paintCode128(p, r, o.text);
        break;
    case ObjectKind::Text: {
        if (o.fill.isValid())
            p.fillRect(r, o.fill);
        // The frame is a set of bits, so any combination of sides can be drawn. This comes before
        // the text clip is set, which would cut off the half of the pen lying outside the box.
        if (o.frame != FrameNone) {
            p.setPen(pen);
            if (o.frame & FrameLeft)
                p.drawLine(r.topLeft(), r.bottomLeft());
            if (o.frame & FrameTop)
                p.drawLine(r.topLeft(), r.topRight());
            if (o.frame & FrameRight)
                p.drawLine(r.topRight(), r.bottomRight());
            if (o.frame & FrameBottom)
                p.drawLine(r.bottomLeft(), r.bottomRight());
        }
        // Background and frame are already painted, so an empty text still shows its cell.
        if (item.lines.isEmpty())
            break;
        const QFont font = layoutFont(o);
        p.setFont(font);
        p.setPen(o.color);
        // Text is cut at its own box. Where the item has a clip as well, the two are intersected;
        // replacing it would let text run past the clip set above.
        p.setClipRect(r, item.clip.isValid() ? Qt::IntersectClip : Qt::ReplaceClip);
        const QFontMetricsF fm(font);
        const double lineH = fm.height();
        const double textH = lineH * item.lines.size();
        double y = r.y();
        // Text taller than its box gets a negative offset: with a box of 10 and text of 14, middle
        // alignment starts at -2 and loses 2 at both ends, while bottom alignment starts at -4 and
        // loses the top.
        if (o.valign == VAlign::Middle)
            y += (r.height() - textH) / 2;
        else if (o.valign == VAlign::Bottom)
            y += r.height() - textH;
        const double left = r.x() + TextPadMm * u;
        const double width = r.width() - 2 * TextPadMm * u;
        // The lines are drawn as they were broken beforehand, with no wrapping here; each is
        // aligned on its own.
        for (const QString &line : item.lines) {
            double x = left;
            const double w = fm.horizontalAdvance(line);
            if (o.align == HAlign::Center)
                x += (width - w) / 2;
            else if (o.align == HAlign::Right)
                x += width - w;
            // drawText places the baseline, so the ascent is added to the top of the line.
            p.drawText(QPointF(x, y + fm.ascent()), line);
            y += lineH;
        }
        break;
    }
    }
    p.restore();
}

} // namespace

// Falls back from the wanted family to DefaultFontFamily, then to the first family for simplified
// Chinese, and finally keeps the wanted name and leaves the substitution to Qt. Answers are cached
// for the life of the process, so a font installed later is not noticed for a family already asked
// for.
QString resolveFontFamily(const QString &family)
{
    static QHash<QString, QString> cache;
    const auto it = cache.constFind(family);
    if (it != cache.constEnd())
        return *it;
    QString chosen = family;
    if (!QFontDatabase::hasFamily(family)) {
        const QStringList cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        if (QFontDatabase::hasFamily(DefaultFontFamily))
            chosen = DefaultFontFamily;
        else if (!cjk.isEmpty())
            chosen = cjk.first();
    }
    cache.insert(family, chosen);
    return chosen;
}

QFont layoutFont(const Object &style)
{
    QFont f(resolveFontFamily(style.fontFamily));
    // Points to hundredths of a millimetre; pixel sizes do not depend on the device.
    f.setPixelSize(std::max(1, int(std::lround(style.fontSize * 25.4 / 72.0 * UnitsPerMm))));
    f.setBold(style.bold);
    f.setItalic(style.italic);
    f.setUnderline(style.underline);
    // Hinting fits glyphs to the pixels of a device. Without it text widths scale evenly, so lines
    // keep their proportions from screen to printer.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

// The caller must have checked cannotDraw, as this does not. An index outside the pages paints
// nothing.
void PreparedReport::paintPage(QPainter &painter, int index, double dpiX, double dpiY) const
{
    if (index < 0 || index >= pages.size())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Turns layout units into device dots. At 254 dpi with 100 units to the millimetre the factor
    // is 0.1, so an item at 30 mm, or 3000 units, lands on dot 300.
    painter.scale(dpiX / 25.4 / UnitsPerMm, dpiY / 25.4 / UnitsPerMm);
    for (const PlacedItem &item : pages.at(index).items)
        paintItem(painter, item);
    painter.restore();
}

// Wrapped lines are joined without a separator. Items of other kinds, barcodes included, are left
// out.
QStringList PreparedReport::pageTexts(int index) const
{
    QStringList out;
    if (index < 0 || index >= pages.size())
        return out;
    for (const PlacedItem &item : pages.at(index).items)
        if (item.style.kind == ObjectKind::Text && !item.lines.isEmpty())
            out << item.lines.join(QString());
    return out;
}

// Returns an empty string when the report can be drawn. An error stored in the report takes
// precedence over the page checks.
QString PreparedReport::cannotDraw() const
{
    if (!error.isEmpty())
        return error;
    const double w = pageSizeMm.width();
    const double h = pageSizeMm.height();
    // Written as a negation so that a size that is not a number is refused too.
    if (!(w > 0 && h > 0))
        return QStringLiteral("报表“%1”的页面没有尺寸，无法输出。").arg(title);
    if (w > MaxPageMm || h > MaxPageMm)
        return QStringLiteral("报表“%1”的页面 %2×%3 毫米超过了 %4 毫米的上限，无法输出。")
            .arg(title, QString::number(w, 'f', 0), QString::number(h, 'f', 0),
                 QString::number(MaxPageMm, 'f', 0));
    return QString();
}

// Gives a null image when the report cannot be drawn, but a blank white page for an index out of
// range.
QImage PreparedReport::pageImage(int index, double dpi) const
{
    if (!cannotDraw().isEmpty())
        return QImage();
    // Rounded up so that the page's edge is not cut off: 210 mm at 96 dpi is 793.7, hence 794
    // pixels.
    const QSize px(int(std::ceil(pageSizeMm.width() / 25.4 * dpi)),
                   int(std::ceil(pageSizeMm.height() / 25.4 * dpi)));
    QImage img(px, QImage::Format_RGB32);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    QPainter p(&img);
    paintPage(p, index, dpi, dpi);
    p.end();
    return img;
}

namespace {

// Renames a file written whole beside its target into place; rename(2) replaces an older file
// in one step, so it stays whole until the new one is in. A partial file is removed.
bool putInPlace(bool written, const QString &partial, const QString &target)
{
    if (written
        && std::rename(QFile::encodeName(partial).constData(),
                       QFile::encodeName(target).constData())
               == 0)
        return true;
    QFile::remove(partial);
    return false;
}

} // namespace

bool PreparedReport::writePdf(const QString &fileName, QString *error) const
{
    if (const QString why = cannotDraw(); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    // Written beside the target first, so a failed export never leaves half a file behind
    // under the chosen name.
    const QString partial = fileName + QStringLiteral(".part");
    bool ok = true;
    {
        QPdfWriter writer(partial);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("tiq2000"));
        writer.setResolution(1200);
        QPainter p;
        // Portrait takes width and height as given, which also serves wide pages; Landscape would
        // swap them.
        if (!writer.setPageLayout(QPageLayout(QPageSize(pageSizeMm, QPageSize::Millimeter),
                                              QPageLayout::Portrait, QMarginsF()))
            || !p.begin(&writer)) {
            ok = false;
        } else {
            for (int i = 0; i < pageCount(); ++i) {
                // begin() has already opened the first page, so a new one is asked for only from
                // the second on.
                if (i > 0 && !writer.newPage()) {
                    ok = false;
                    break;
                }
                paintPage(p, i, writer.resolution(), writer.resolution());
            }
            // end() stands first so that it runs even after a failed page; the other way round it
            // would be skipped.
            ok = p.end() && ok;
        }
    }
    if (!putInPlace(ok, partial, fileName)) {
        if (error)
            *error = QStringLiteral("文件“%1”无法写入。").arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    return true;
}

namespace {

// A saved report: this mark, the version, then the pages compressed.
constexpr char SavedReportMark[] = "TIQREPORT";
// readFile accepts this number alone, so any change to the fields or their order needs a new one.
constexpr qint32 SavedReportVersion = 1;

// Enums go out as qint32 to fix their width in the file. The order must match operator>> below.
QDataStream &operator<<(QDataStream &out, const Object &o)
{
    return out << qint32(o.kind) << o.name << o.x << o.y << o.width << o.height << o.text
               << o.fontFamily << o.fontSize << o.bold << o.italic << o.underline
               << qint32(o.align) << qint32(o.valign) << o.wordWrap << o.growToFit << o.format
               << o.color << o.fill << qint32(o.frame) << o.lineWidth << o.picture
               << o.keepAspect;
}

QDataStream &operator>>(QDataStream &in, Object &o)
{
    qint32 kind = 0, align = 0, valign = 0, frame = 0;
    in >> kind >> o.name >> o.x >> o.y >> o.width >> o.height >> o.text >> o.fontFamily
        >> o.fontSize >> o.bold >> o.italic >> o.underline >> align >> valign >> o.wordWrap
        >> o.growToFit >> o.format >> o.color >> o.fill >> frame >> o.lineWidth >> o.picture
        >> o.keepAspect;
    // The numbers are checked before they are cast, which relies on Barcode, Right and Bottom
    // being the last values of their enums. Marking the stream corrupt is what stops the loops in
    // readFile.
    const bool known = kind >= 0 && kind <= int(ObjectKind::Barcode) && align >= 0
        && align <= int(HAlign::Right) && valign >= 0 && valign <= int(VAlign::Bottom);
    if (!known) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    o.kind = ObjectKind(kind);
    o.align = HAlign(align);
    o.valign = VAlign(valign);
    o.frame = frame;
    return in;
}

} // namespace

// Does not ask cannotDraw: a report that carries an error is saved together with it. The body is
// built whole in memory because it is compressed in one piece.
bool PreparedReport::writeFile(const QString &fileName, QString *error) const
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        // A fixed stream version keeps the encoding the same under later Qt releases; readFile
        // sets the same one.
        out.setVersion(QDataStream::Qt_6_0);
        out << title << wholeTitle << pageSizeMm << roll << pageSizeName << this->error
            << qint32(pages.size());
        for (const PreparedPage &page : pages) {
            out << qint32(page.items.size());
            for (const PlacedItem &item : page.items)
                out << item.style << item.rect << item.lines << item.clip << qint32(item.row)
                    << item.pageDependent << item.source;
        }
    }
    const QString partial = fileName + QStringLiteral(".part");
    bool ok = false;
    {
        QFile file(partial);
        if (file.open(QIODevice::WriteOnly)) {
            QDataStream out(&file);
            out.setVersion(QDataStream::Qt_6_0);
            // Written raw, without length or closing zero, so the file begins with exactly these 9
            // characters.
            out.writeRawData(SavedReportMark, sizeof SavedReportMark - 1);
            out << SavedReportVersion << qCompress(body, 1);
            // The flush brings out errors of buffered writing while the old file is still in
            // place.
            ok = out.status() == QDataStream::Ok && file.flush();
        }
    }
    if (!putInPlace(ok, partial, fileName)) {
        if (error)
            *error = QStringLiteral("文件“%1”无法写入。").arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    return true;
}

// Everything is read into a local report, so *report changes only when the whole file proved
// sound.
bool PreparedReport::readFile(const QString &fileName, PreparedReport *report, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why.arg(QDir::toNativeSeparators(fileName));
        return false;
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("文件“%1”无法读取。"));
    const QString notReport = QStringLiteral("文件“%1”不是本程序保存的报表，无法打开。");
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    QByteArray mark(sizeof SavedReportMark - 1, '\0');
    qint32 version = 0;
    QByteArray packed;
    if (in.readRawData(mark.data(), int(mark.size())) != mark.size()
        || mark != SavedReportMark)
        return fail(notReport);
    in >> version;
    // Tested before the body is touched, because the layout of the body depends on the version.
    if (version != SavedReportVersion)
        return fail(QStringLiteral("报表文件“%1”是本程序较新的版本保存的，无法打开。"));
    in >> packed;
    // qUncompress answers damaged data with an empty array. A genuine body always holds at least
    // the title fields, so empty means damage.
    const QByteArray body = qUncompress(packed);
    if (in.status() != QDataStream::Ok || body.isEmpty())
        return fail(QStringLiteral("报表文件“%1”已损坏，无法打开。"));
    PreparedReport r;
    QDataStream data(body);
    data.setVersion(QDataStream::Qt_6_0);
    qint32 pageCount = 0;
    data >> r.title >> r.wholeTitle >> r.pageSizeMm >> r.roll >> r.pageSizeName >> r.error
        >> pageCount;
    // Checking the status on each round stops a damaged count, say two billion, at the first
    // failed read instead of appending that many empty pages.
    for (qint32 p = 0; p < pageCount && data.status() == QDataStream::Ok; ++p) {
        qint32 itemCount = 0;
        data >> itemCount;
        PreparedPage page;
        for (qint32 i = 0; i < itemCount && data.status() == QDataStream::Ok; ++i) {
            PlacedItem item;
            qint32 row = -1;
            data >> item.style >> item.rect >> item.lines >> item.clip >> row
                >> item.pageDependent >> item.source;
            item.row = row;
            page.items.append(item);
        }
        r.pages.append(page);
    }
    // Bytes left over mean that the counts do not fit the data, which is treated as damage as
    // well.
    if (data.status() != QDataStream::Ok || !data.atEnd())
        return fail(QStringLiteral("报表文件“%1”已损坏，无法打开。"));
    *report = r;
    return true;
}

// Each page is a file of its own. When one fails, the pages before it stay on disk, and `written`
// names them.
bool PreparedReport::writePng(const QString &fileName, double dpi, QString *error,
                              QStringList *written) const
{
    if (const QString why = cannotDraw(); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    const QFileInfo fi(fileName);
    const QString base = fi.path() + QLatin1Char('/') + fi.completeBaseName();
    for (int i = 0; i < pageCount(); ++i) {
        // Three pages saved as "list.png" become list-1.png, list-2.png and list-3.png; a single
        // page keeps the chosen name.
        const QString name = pageCount() == 1
            ? fileName : base + QStringLiteral("-%1.png").arg(i + 1);
        const QString partial = name + QStringLiteral(".part");
        // The format is named because the ".part" ending does not tell QImage which one to use.
        if (!putInPlace(pageImage(i, dpi).save(partial, "PNG"), partial, name)) {
            if (error)
                *error = QStringLiteral("文件“%1”无法写入。").arg(QDir::toNativeSeparators(name));
            return false;
        }
        if (written)
            written->append(name);
    }
    return true;
}

void PreparedReport::setupPrinter(QPrinter &printer) const
{
    printer.setFullPage(true);
    printer.setCollateCopies(false);
    // With a name, ExactMatch keeps the measurements as they are; without one, Qt may settle on a
    // standard size close by.
    const QPageSize size = pageSizeName.isEmpty()
        ? QPageSize(pageSizeMm, QPageSize::Millimeter)
        : QPageSize(pageSizeMm, QPageSize::Millimeter, pageSizeName, QPageSize::ExactMatch);
    printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF()));
}

bool PreparedReport::print(QPrinter &printer, QString *error) const
{
    if (const QString why = cannotDraw(); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    // Only full-page mode is set here, not the paper, so a page setup made on the printer
    // beforehand stays in force.
    printer.setFullPage(true);
    int from = 1, to = pageCount();
    // The range counts from 1 and is held to the pages there are: 3 to 9 of a 5-page report prints
    // 3 to 5. Without an end page it runs to the last.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(pageCount(), printer.toPage() > 0 ? printer.toPage() : pageCount());
    }
    // A paper chosen in the page setup that is smaller than the page gets the page shrunk to
    // fit; the layout itself stays as prepared.
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    // The scale never exceeds 1. A 210×297 page on 148×210 paper takes the smaller of 0.705 and
    // 0.707, so both directions shrink alike.
    double scale = 1.0;
    if (!paper.isEmpty() && !pageSizeMm.isEmpty())
        scale = std::min({1.0, paper.width() / pageSizeMm.width(),
                          paper.height() / pageSizeMm.height()});
    QPainter p;
    if (!p.begin(&printer)) {
        if (error)
            *error = QStringLiteral("无法开始打印，请检查打印机。");
        return false;
    }
    for (int i = from; i <= to; ++i) {
        if (i > from)
            printer.newPage();
        // Shrinking works by claiming a lower resolution, which keeps the page at the top left of
        // the paper.
        paintPage(p, i - 1, printer.resolution() * scale, printer.resolution() * scale);
    }
    p.end();
    return true;
}

} // namespace Report
