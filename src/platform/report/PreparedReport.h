#pragma once

#include "platform/report/ReportTemplate.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QFont;
class QPainter;
class QPrinter;

namespace Report {

// One object as placed on a page: position in mm from the page's top-left corner, the object's
// style, and its text already resolved and broken into lines. Painting never breaks lines
// again, so every device shows the same lines and the same pages.
struct PlacedItem {
    Object style;                 // the template object (its text field holds the resolved text)
    QRectF rect;                  // mm
    QStringList lines;            // text objects: the lines as laid out
    QRectF clip;                  // mm; the printable area the item may not leave
    int row = -1;                 // the line it was printed for, -1 outside the master band
    bool pageDependent = false;   // mentions the page count: resolved once pages are known
    QString source;               // the unresolved text of a page-dependent item
};

struct PreparedPage {
    QList<PlacedItem> items;
};

// Pages ready to paint: what the preview shows and what goes to printer, PDF and PNG.
class PreparedReport
{
public:
    QString title;
    // The preview's caption is the title alone (a label's "标签预览"), not "打印预览 - " + title.
    bool wholeTitle = false;
    QSizeF pageSizeMm;            // every page has this size (a roll: the one page's size)
    bool roll = false;
    QList<PreparedPage> pages;
    // The name the printer's paper gets for pages of a size the job defines (empty: none).
    QString pageSizeName;
    // Why the template could not be laid out (in Chinese, naming it); a report with an error
    // has no pages, and every output refuses it with this text.
    QString error;

    int pageCount() const { return int(pages.size()); }
    // Why the pages cannot be drawn: the layout's error, or a page beyond MaxPageMm or without
    // size; empty when they can.
    QString cannotDraw() const;

    // Paints page `index` with the painter's origin at the page's top-left corner on a device
    // of the given resolution (dots per inch).
    void paintPage(QPainter &painter, int index, double dpiX, double dpiY) const;

    // All text of a page, item by item in placing order (find, tests).
    QStringList pageTexts(int index) const;

    // The page as a picture at the given resolution, white background.
    QImage pageImage(int index, double dpi) const;

    // Writes all pages; false with a Chinese message when the file cannot be written or the
    // pages cannot be drawn (then nothing is written).
    bool writePdf(const QString &fileName, QString *error) const;
    // One PNG per page: "name.png" for a one-page report, else "name-1.png", "name-2.png" ...
    bool writePng(const QString &fileName, double dpi, QString *error,
                  QStringList *written = nullptr) const;
    // The pages in the program's own file, so that the preview can show and print them again
    // as they were (a PDF is for other readers). False with a Chinese message on failure;
    // nothing is left under the name then.
    bool writeFile(const QString &fileName, QString *error) const;
    // Reads such a file into *report; false with a Chinese message naming the file when it is
    // missing, unreadable or no saved report.
    static bool readFile(const QString &fileName, PreparedReport *report, QString *error);
    // Gives the printer the report's page size (named pageSizeName when set), no margins and no
    // collation.
    void setupPrinter(QPrinter &printer) const;
    // Prints the printer's page range (all when none) on its current paper.
    bool print(QPrinter &printer, QString *error) const;
};

// Text metrics in hundredths of a millimetre, the same on every device: fonts are sized in that
// unit and hinting is off.
inline constexpr double UnitsPerMm = 100.0;
// Text keeps this distance from the left and right edges of its object (mm).
inline constexpr double TextPadMm = 0.5;
QFont layoutFont(const Object &style);
// A text as the lines it prints as in an object of the given width (mm): its own line breaks,
// and with wrap the breaks that keep each line within the width, the text padding left free.
QStringList breakLines(const QString &text, const QFont &font, double widthMm, bool wrap);

// The family the template asks for when installed, else an installed CJK family, so that
// Chinese never prints as boxes.
QString resolveFontFamily(const QString &family);

} // namespace Report
