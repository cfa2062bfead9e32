#pragma once

#include "platform/db/OutputPermit.h"

#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class DataGrid;
class QPainter;
class QPrinter;
class QWidget;

// Prints a grid with page header and footer texts, rich text before and after it, its titles
// on every page and its footer rows at the end. Columns are scaled to the paper width, so no
// column is cut off. "&[page]" in a header or footer text is the page number. Every print
// takes a print permit: columns of fields it does not show are left out.
class GridPrinter
{
public:
    struct PageText {
        QString left;
        QString center;
        QString right;
        QFont font;
    };

    explicit GridPrinter(DataGrid &grid);

    PageText PageHeader;
    PageText PageFooter;            // centre "第 &[page] 页" unless changed
    QString BeforeGridText;         // rich text (HTML) or plain text
    QString AfterGridText;
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;

    // Pages for a printable area of the given size in device pixels at the given resolution.
    int pageCount(const QSizeF &area, int dpi, const PrintPermit &permit);
    // Draws one page (1-based) with the painter's origin at the printable area's corner.
    void paintPage(QPainter &painter, const QSizeF &area, int dpi, int page,
                   const PrintPermit &permit);

    void print(QPrinter *printer, const PrintPermit &permit);
    // The preview window (modal); printing from it works as print() does.
    void preview(const PrintPermit &permit, QWidget *parent = nullptr);
    // Prints on a printer chosen in the print dialog; says so and answers false when no printer
    // is installed.
    bool printWithDialog(const PrintPermit &permit, QWidget *parent = nullptr);

private:
    struct Item {
        enum Kind { Before, After, Titles, Rows, Footers } kind;
        int first = 0;       // Rows: first row; documents: slice top
        int count = 0;       // Rows: row count; documents: slice height
    };
    void layout(const QSizeF &area, int dpi, const PrintPermit &permit);
    QString expand(const QString &text, int page) const;

    DataGrid &m_grid;
    QList<QList<Item>> m_pages;
    std::optional<PrintPermit> m_permit;   // of the last layout
    QSizeF m_area;
    int m_dpi = 0;
    double m_scale = 1;
    double m_rowHeight = 0;
    double m_titleHeight = 0;
    double m_bandHeight = 0;
    QList<int> m_columns;
    QList<double> m_widths;
};

// Whether a printer is installed; when none is, says so and answers false. Every print command
// asks here first. Tests may answer for the system (an empty hook asks the system again).
bool CheckPrinterInstalled();
// The same question without a word.
bool PrinterAvailable();
void setPrinterInstalledHook(std::function<bool()> hook);
