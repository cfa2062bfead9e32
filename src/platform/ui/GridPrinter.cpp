/*
 * Lays a grid out into pages and draws them. layout() measures columns, rows and texts for a paper
 * size and resolution and cuts the result into per-page lists of items; paintPage() walks one such
 * list from top to bottom and draws it. The two share the measured widths, heights and scale, so
 * both have to advance by the same amounts. print() counts the pages first, which lays them out,
 * and then paints them one by one; the preview and the print dialog both end in print(). The last
 * functions tell whether a printer exists, with a hook that can answer instead of the system.
 */
#include "platform/ui/GridPrinter.h"

#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridFooterAlign.h"
#include "platform/ui/Msg.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableView>
#include <QTextDocument>

#include <memory>

namespace {

// Its printed text reads back exactly from PDFs; other CJK fonts may not.
const QString PrintFamily = QStringLiteral("WenQuanYi Micro Hei");

// Keeps the style of the given font but replaces its family. A font sized in pixels reports no
// point size and counts as 9 pt. The result does not drop below 4 pt: 9 pt at scale 0.3 would be
// 2.7 and becomes 4.
QFont printFont(QFont f, double scale = 1)
{
    f.setFamily(PrintFamily);
    const double pt = f.pointSizeF() > 0 ? f.pointSizeF() : 9;
    f.setPointSizeF(qMax(4.0, pt * scale));
    return f;
}

std::unique_ptr<QTextDocument> makeDoc(const QString &text, double width, QPaintDevice *device)
{
    auto doc = std::make_unique<QTextDocument>();
    // The device sets the resolution at which points become pixels, so the document's size comes
    // out in the page's device pixels. The document keeps only the pointer; the device has to
    // outlive it.
    doc->documentLayout()->setPaintDevice(device);
    doc->setDefaultFont(printFont(QFont()));
    if (Qt::mightBeRichText(text))
        doc->setHtml(text);
    else
        doc->setPlainText(text);
    // Wraps the text at the page width; the height read from the document afterwards depends on
    // it.
    doc->setTextWidth(width);
    return doc;
}

} // namespace

GridPrinter::GridPrinter(DataGrid &grid) : m_grid(grid)
{
    PageFooter.center = QStringLiteral("第 &[page] 页");
    // The header starts from the grid's title font and is 4 pt larger; a 9 pt title font gives a
    // 13 pt header. Callers may change both fonts before the layout, which measures them.
    PageHeader.font = printFont(grid.titleFont());
    PageHeader.font.setPointSizeF(PageHeader.font.pointSizeF() + 4);
    PageFooter.font = printFont(QFont());
}

QString GridPrinter::expand(const QString &text, int page) const
{
    QString t = text;
    // The placeholder matches in any case, and every occurrence is replaced. "第 &[page] 页" on page
    // 3 gives "第 3 页".
    return t.replace(QStringLiteral("&[page]"), QString::number(page), Qt::CaseInsensitive);
}

void GridPrinter::layout(const QSizeF &area, int dpi, const PrintPermit &permit)
{
    m_area = area;
    m_dpi = dpi;
    m_permit = permit;
    m_pages.clear();
    m_columns.clear();
    for (int c : m_grid.visibleColumns()) {
        const QString field = m_grid.column(c).fieldName;
        // A column without a field has nothing to ask the permit about and stays in.
        if (field.isEmpty() || permit.shows(field))
            m_columns << c;
    }
    m_widths.clear();
    double total = 0;
    for (int c : m_columns) {
        // Column widths are screen pixels at 96 per inch. At 1200 dpi a column of 96 becomes 1200
        // device pixels, one inch on paper.
        const double w = m_grid.column(c).width * dpi / 96.0;
        m_widths << w;
        total += w;
    }
    // Columns are only shrunk, not stretched. With 12000 pixels of columns on a 9000 pixel page
    // the scale is 0.75, and a 1200 pixel column becomes 900. The cell fonts below take the same
    // factor, so the text shrinks with its column.
    m_scale = total > area.width() && total > 0 ? area.width() / total : 1;
    for (double &w : m_widths)
        w *= m_scale;

    // A one-pixel image that carries the page's resolution, so fonts can be measured in device
    // pixels without a printer. Qt wants dots per metre: 1200 dpi is 47244.
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(int(dpi / 0.0254));
    probe.setDotsPerMeterY(int(dpi / 0.0254));
    const QFontMetricsF content(printFont(m_grid.view()->font(), m_scale), &probe);
    const QFontMetricsF titles(printFont(m_grid.titleFont(), m_scale), &probe);
    m_rowHeight = content.height() * 1.4;
    m_titleHeight = titles.height() * 1.4 * m_grid.titleLevelCount();
    const QFontMetricsF hf(PageHeader.font, &probe), ff(PageFooter.font, &probe);
    // Header and footer bands get the same height, taken from the taller font, and the body lies
    // between them. These fonts are not scaled with the columns.
    m_bandHeight = qMax(hf.height(), ff.height()) * 1.5;
    const double bodyTop = m_bandHeight;
    const double bodyBottom = area.height() - m_bandHeight;
    const double bodyHeight = bodyBottom - bodyTop;

    DataSet *ds = m_grid.dataSet();
    // The row count is read after fetching everything, since it decides how many pages there are.
    if (ds && ds->active())
        ds->fetchAll();
    const int rows = ds && ds->active() ? ds->recordCount() : 0;

    QList<Item> page;
    double y = 0;
    // Closes the page being filled and starts an empty one. y counts from the top of the body,
    // without the header band; paintPage adds the band itself.
    auto newPage = [&] {
        m_pages << page;
        page.clear();
        y = 0;
    };
    auto placeDoc = [&](const QString &text, Item::Kind kind) {
        if (text.isEmpty())
            return;
        auto doc = makeDoc(text, area.width(), &probe);
        double h = doc->size().height();
        double top = 0;
        while (h > 0) {
            // A text that fits on one page but not in the rest of this one moves whole to the next
            // page. A taller one starts on a fresh page and is cut into slices: 2500 high with a
            // body of 1000 gives slices at 0, 1000 and 2000, the last 500 high. Testing y keeps an
            // empty page from being closed.
            if (bodyHeight - y < qMin(h, bodyHeight) && y > 0)
                newPage();
            const double slice = qMin(h, bodyHeight - y);
            page << Item{kind, int(top), int(slice)};
            y += slice;
            top += slice;
            h -= slice;
        }
    };
    placeDoc(BeforeGridText, Item::Before);
    // Titles, then as many rows as fit; titles again on every page.
    int r = 0;
    const int footerRows = m_grid.footerRowCount();
    // The body runs at least once, so a grid without rows still prints its titles.
    do {
        // Titles are not left alone at the bottom of a page: they need room for at least one row
        // below them.
        if (bodyHeight - y < m_titleHeight + m_rowHeight && y > 0)
            newPage();
        page << Item{Item::Titles, 0, 0};
        y += m_titleHeight;
        // At least one row is taken per round, so the loop moves on even when a row is higher than
        // the space left. With a body of 1000, titles of 100 and rows of 60, 15 rows fit; 40 rows
        // are split 15, 15 and 10.
        const int fit = qMax(1, int((bodyHeight - y) / m_rowHeight));
        const int n = qMin(fit, rows - r);
        if (n > 0) {
            page << Item{Item::Rows, r, n};
            y += n * m_rowHeight;
            r += n;
        }
        // The page is closed only while rows remain; after the last row it stays open for the
        // footers and the text after the grid.
        if (r < rows)
            newPage();
    } while (r < rows);
    if (footerRows > 0) {
        // Footer rows stay together. When they do not fit they move to a new page, which gets the
        // titles again so that the sums stand under their column names.
        if (bodyHeight - y < footerRows * m_rowHeight) {
            newPage();
            page << Item{Item::Titles, 0, 0};
            y += m_titleHeight;
        }
        page << Item{Item::Footers, 0, footerRows};
        y += footerRows * m_rowHeight;
    }
    placeDoc(AfterGridText, Item::After);
    m_pages << page;
}

int GridPrinter::pageCount(const QSizeF &area, int dpi, const PrintPermit &permit)
{
    // Lays out anew on each call, unlike paintPage, so it also picks up changes to the grid, its
    // texts or fonts.
    layout(area, dpi, permit);
    return int(m_pages.size());
}

void GridPrinter::paintPage(QPainter &p, const QSizeF &area, int dpi, int pageNo,
                            const PrintPermit &permit)
{
    // The last layout is reused while area, resolution and permit are the same. A change to the
    // rows or texts is not noticed here; call pageCount() first after one.
    if (m_pages.isEmpty() || area != m_area || dpi != m_dpi || m_permit != permit)
        layout(area, dpi, permit);
    if (pageNo < 1 || pageNo > m_pages.size())
        return;
    p.save();
    const QRectF full(QPointF(0, 0), area);
    // Header and footer bands.
    auto band = [&](const PageText &t, const QRectF &r) {
        p.setFont(t.font);
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, expand(t.left, pageNo));
        p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, expand(t.center, pageNo));
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, expand(t.right, pageNo));
    };
    band(PageHeader, QRectF(0, 0, area.width(), m_bandHeight));
    band(PageFooter, QRectF(0, area.height() - m_bandHeight, area.width(), m_bandHeight));

    const QFont content = printFont(m_grid.view()->font(), m_scale);
    const QFont titles = printFont(m_grid.titleFont(), m_scale);
    const QPen line(Qt::black, qMax(1.0, dpi / 150.0));
    double y = m_bandHeight;
    DataSet *ds = m_grid.dataSet();
    // Draws one cell. The background is filled before the frame so that it does not cover the
    // lines; an invalid colour means no fill. The padding of dpi / 48 is two screen pixels at 96
    // dpi, or 25 device pixels at 1200 dpi.
    auto cellBox = [&](double x, double w, double top, double h, const QString &text,
                       Qt::Alignment align, const QColor &bg) {
        const QRectF r(x, top, w, h);
        if (bg.isValid())
            p.fillRect(r, bg);
        p.setPen(line);
        p.drawRect(r);
        p.setPen(Qt::black);
        const double pad = dpi / 48.0;
        p.drawText(r.adjusted(pad, 0, -pad, 0), int(align | Qt::AlignVCenter), text);
    };
    for (const Item &it : m_pages.at(pageNo - 1)) {
        switch (it.kind) {
        case Item::Before:
        case Item::After: {
            QImage probe(1, 1, QImage::Format_RGB32);
            probe.setDotsPerMeterX(int(dpi / 0.0254));
            probe.setDotsPerMeterY(int(dpi / 0.0254));
            // Built again with the same width and resolution as in the layout; otherwise the lines
            // would break elsewhere and the stored slices would not fit them.
            auto doc = makeDoc(it.kind == Item::Before ? BeforeGridText : AfterGridText,
                               area.width(), &probe);
            p.save();
            // Shifts the document so that the slice's top lands at y: for a slice starting at 900
            // and y at 100 the shift is -800. The clip is set after the shift and is therefore in
            // document coordinates; it hides the lines belonging to other pages.
            p.translate(0, y - it.first);
            const QRectF clip(0, it.first, area.width(), it.count);
            p.setClipRect(clip);
            doc->drawContents(&p, clip);
            p.restore();
            y += it.count;
            break;
        }
        case Item::Titles: {
            p.setFont(titles);
            const int levels = m_grid.titleLevelCount();
            const double lh = m_titleHeight / levels;
            double x = 0;
            for (int i = 0; i < m_columns.size(); ++i) {
                const QStringList parts = m_grid.titleLevels(m_columns.at(i));
                if (levels == 2 && parts.size() == 2) {
                    // The top text spans the neighbours that share it.
                    const bool startsGroup = i == 0
                        || m_grid.titleLevels(m_columns.at(i - 1)).value(0) != parts.at(0)
                        || m_grid.titleLevels(m_columns.at(i - 1)).size() != 2;
                    if (startsGroup) {
                        double w = 0;
                        for (int j = i; j < m_columns.size(); ++j) {
                            const QStringList pj = m_grid.titleLevels(m_columns.at(j));
                            if (pj.size() != 2 || pj.at(0) != parts.at(0))
                                break;
                            w += m_widths.at(j);
                        }
                        cellBox(x, w, y, lh, parts.at(0), Qt::AlignHCenter, GridColors::Fixed);
                    }
                    cellBox(x, m_widths.at(i), y + lh, lh, parts.at(1), Qt::AlignHCenter,
                            GridColors::Fixed);
                } else {
                    // A title with one level fills the height of both levels when other columns
                    // have two.
                    cellBox(x, m_widths.at(i), y, m_titleHeight, parts.value(0),
                            Qt::AlignHCenter, GridColors::Fixed);
                }
                x += m_widths.at(i);
            }
            y += m_titleHeight;
            break;
        }
        case Item::Rows: {
            p.setFont(content);
            for (int r = it.first; r < it.first + it.count; ++r) {
                double x = 0;
                for (int i = 0; i < m_columns.size(); ++i) {
                    const int c = m_columns.at(i);
                    const Field *f = m_grid.columnField(c);
                    const GridColumn &col = m_grid.column(c);
                    // The column's own alignment wins; when it is unset the field decides, and
                    // without a field the text stands left.
                    const Qt::Alignment a = col.alignment ? col.alignment
                                                          : (f ? f->Alignment() : Qt::AlignLeft);
                    QString text = m_grid.cellText(r, c);
                    if (f && f->kind() == FieldKind::Graphic && ds)
                        text.clear();
                    // Line breaks become spaces because every row has the same height, measured
                    // for one line. Only the horizontal part of the alignment is passed on, as
                    // cellBox centres vertically itself.
                    cellBox(x, m_widths.at(i), y, m_rowHeight,
                            QString(text).replace(u'\n', u' '), a & Qt::AlignHorizontal_Mask,
                            QColor());
                    x += m_widths.at(i);
                }
                y += m_rowHeight;
            }
            break;
        }
        case Item::Footers: {
            p.setFont(content);
            // Measured as the layout measures, at the page's resolution.
            QImage probe(1, 1, QImage::Format_RGB32);
            probe.setDotsPerMeterX(int(dpi / 0.0254));
            probe.setDotsPerMeterY(int(dpi / 0.0254));
            const QFontMetricsF contentMetrics(content, &probe);
            for (int fr = 0; fr < it.count; ++fr) {
                double x = 0;
                for (int i = 0; i < m_columns.size(); ++i) {
                    const int c = m_columns.at(i);
                    const Field *f = m_grid.columnField(c);
                    // Columns may have fewer footers than the grid has footer rows; value() then
                    // gives a default cell instead of reading past the end.
                    const FooterCell fc = m_grid.column(c).footers.value(fr);
                    const QString text = m_grid.footerText(c, fr);
                    const Qt::Alignment a = FooterAlignment(fc.type == FooterCell::Static, text,
                                                            f ? f->Alignment() : Qt::AlignLeft);
                    // A figure wider than its cell is cut visibly, as the screen cuts it: a
                    // clipped one would read on paper as other digits.
                    const double room = m_widths.at(i) - 2 * (dpi / 48.0);
                    const QString shown =
                        contentMetrics.elidedText(text, Qt::ElideRight, qMax(room, 0.0));
                    cellBox(x, m_widths.at(i), y, m_rowHeight, shown, a, GridColors::Fixed);
                    x += m_widths.at(i);
                }
                y += m_rowHeight;
            }
            break;
        }
        }
    }
    Q_UNUSED(full);
    p.restore();
}

void GridPrinter::print(QPrinter *printer, const PrintPermit &permit)
{
    // Set before painting begins, so that the first page and the printable area read below already
    // have this orientation.
    printer->setPageOrientation(Orientation);
    QPainter p;
    if (!p.begin(printer)) {
        Msg::error(QStringLiteral("打印失败：无法开始打印"));
        return;
    }
    const QSizeF area = printer->pageRect(QPrinter::DevicePixel).size();
    const int dpi = printer->resolution();
    const int pages = pageCount(area, dpi, permit);
    for (int i = 1; i <= pages; ++i) {
        // A new page is started only between pages; the painter begins on the first one, and none
        // follows the last.
        if (i > 1)
            printer->newPage();
        paintPage(p, area, dpi, i, permit);
    }
    p.end();
}

void GridPrinter::preview(const PrintPermit &permit, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(Orientation);
    QPrintPreviewDialog dlg(&printer, parent);
    // The dialog asks for the pages through this signal, possibly more than once, and each time
    // the grid is laid out for the printer it passes. Capturing the permit by reference works
    // because exec() returns only after the dialog is closed.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested,
                     [this, &permit](QPrinter *pr) { print(pr, permit); });
    dlg.exec();
}

namespace {
std::function<bool()> printerInstalledHook;
}

void setPrinterInstalledHook(std::function<bool()> hook)
{
    printerInstalledHook = std::move(hook);
}

bool PrinterAvailable()
{
    // An empty hook means the system's printer list is asked.
    return printerInstalledHook ? printerInstalledHook()
                                : !QPrinterInfo::availablePrinters().isEmpty();
}

bool CheckPrinterInstalled()
{
    const bool installed = PrinterAvailable();
    if (!installed)
        Msg::warning(QStringLiteral("没有安装打印机，不能打印。"));
    return installed;
}

bool GridPrinter::printWithDialog(const PrintPermit &permit, QWidget *parent)
{
    // Asked before the dialog is built, so without a printer the user sees only the warning.
    if (!CheckPrinterInstalled())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(Orientation);
    QPrintDialog dlg(&printer, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    print(&printer, permit);
    return true;
}
