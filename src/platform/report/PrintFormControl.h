#pragma once

#include "platform/db/OutputPermit.h"
#include "platform/report/PreparedReport.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QFont;
class QPrinter;
class QWidget;

// What a widget prints as when its class does not say it: the data form's bevels, shapes and
// radio groups are plain frames and group boxes on the screen. The widget carries the kind in
// KindProperty and the bevel's or shape's form in ShapeProperty; platform code never needs the
// classes of the windows it prints.
namespace PrintKind {

inline constexpr char KindProperty[] = "printKind";
inline constexpr char ShapeProperty[] = "printShape";
// The alignment (Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter) of a lookup combo box's
// field.
inline constexpr char AlignmentProperty[] = "printAlignment";
// The data form keeps its tags here: -1 never prints, -8 keeps a panel on one page, -9 puts a
// panel at the page's bottom.
inline constexpr char TagProperty[] = "tag";

enum Kind { ByClass = 0, Bevel, Shape, RadioGroup, LookupCombo, Panel, Nothing };
enum BevelShape { BevelBox, BevelFrame, BevelTopLine, BevelBottomLine, BevelLeftLine,
                  BevelRightLine, BevelSpacer };
// A shape takes its pen from the palette's WindowText colour and its brush from the Window
// colour when it fills its background.
enum ShapeType { ShapeRectangle, ShapeSquare, ShapeRoundRect, ShapeRoundSquare, ShapeEllipse,
                 ShapeCircle };

void declare(QWidget *widget, Kind kind, int shape = 0);

} // namespace PrintKind

// Prints what a window shows: the controls of one container, each drawn by its kind (labels,
// edits, memos, data-aware fields, bevels, shapes, pictures, nested panels) page after page
// with its own page breaks. One layout pass, in screen pixels at 96 dpi, places everything on
// prepared pages in millimetres; the preview paints those pages and the printer prints the same
// pages at its resolution, so the printout is what the preview showed.
// The margins X and Y (default 25 screen pixels) are kept in "tiq2000.Ini" directly in the
// program folder, in the section named by [Application] Name of that file (default
// "PrintControl"); that file is not the program settings "ini\tiq2000.ini".
class TPrintFormControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QWidget *Control READ Control WRITE SetControl)
    Q_PROPERTY(int OffsetX READ OffsetX WRITE setOffsetX)
    Q_PROPERTY(int OffsetY READ OffsetY WRITE setOffsetY)
    Q_PROPERTY(int OffsetRight READ OffsetRight WRITE setOffsetRight)
    Q_PROPERTY(int OffsetBottom READ OffsetBottom WRITE setOffsetBottom)
    Q_PROPERTY(double Scale READ Scale WRITE setScale)
    Q_PROPERTY(TPaperSize PaperSize READ PaperSize WRITE setPaperSize)
    Q_PROPERTY(int PaperWidth READ PaperWidth WRITE setPaperWidth)
    Q_PROPERTY(int PaperHeight READ PaperHeight WRITE setPaperHeight)
    Q_PROPERTY(TPreviewWindow PreviewWindow READ PreviewWindow WRITE setPreviewWindow)
public:
    // A trailing T is the turned sheet.
    enum TPaperSize { Default, A3, A3T, A4, A4T, A5, A5T, B4, B4T, B5, B5T, K16, K16T, K32, K32T,
                      K32Big, K32BigT, Custom };
    Q_ENUM(TPaperSize)
    // prvWindow1: all pages one below the other; prvWindow2: a page at a time, a tab per page.
    enum TPreviewWindow { prvWindow1, prvWindow2 };
    Q_ENUM(TPreviewWindow)

    // The name of the paper a size other than Default gives the print job.
    static inline const QString FormName = QStringLiteral("PrintFormControl Defined");
    static constexpr double ScreenDpi = 96.0;

    // Reads the margins; without a printer the pages are A4 and the preview works (printing
    // from it says that no printer is installed). Controls bound to a field the permit does not
    // show never print.
    TPrintFormControl(QObject *owner, const PrintPermit &permit);
    // Writes the margins back.
    ~TPrintFormControl() override;

    QWidget *Control() const;
    // The container (or single control) to print; nullptr takes the owner when it is a widget.
    void SetControl(QWidget *control);
    int OffsetX() const { return m_offsetX; }
    void setOffsetX(int v) { m_offsetX = v; }
    int OffsetY() const { return m_offsetY; }
    void setOffsetY(int v) { m_offsetY = v; }
    // Kept for callers that set it; the layout does not read it.
    int OffsetRight() const { return m_offsetRight; }
    void setOffsetRight(int v) { m_offsetRight = v; }
    int OffsetBottom() const { return m_offsetBottom; }
    void setOffsetBottom(int v) { m_offsetBottom = v; }
    double Scale() const { return m_scale; }
    void setScale(double v) { m_scale = v; }
    TPaperSize PaperSize() const { return m_paperSize; }
    void setPaperSize(TPaperSize size);
    // Tenths of a millimetre; set only while PaperSize is Custom.
    int PaperWidth() const { return m_paperWidth; }
    void setPaperWidth(int v);
    int PaperHeight() const { return m_paperHeight; }
    void setPaperHeight(int v);
    TPreviewWindow PreviewWindow() const { return m_previewWindow; }
    void setPreviewWindow(TPreviewWindow w) { m_previewWindow = w; }

    static QString SettingsFileName();
    static QString SettingsSection();
    // Width and height of a paper in tenths of a millimetre; empty for Default and Custom.
    static QSize PaperTenths(TPaperSize size);

    // The page every render lays out on, in millimetres.
    QSizeF PageSizeMm() const;
    // The printer the job goes to (tests point it at a PDF file).
    QPrinter &printer();
    // The pages of the last render.
    const Report::PreparedReport &pages() const { return m_report; }

    // Shows the preview window "预览窗口" modally; answers its result.
    int Preview();
    // Lays out every page; each new page runs the new-page action (the preview's NewPage).
    void PrintToPreview();
    // Lays out every page again and prints them; false when nothing was printed (no printer,
    // the printer failed: said so).
    bool PrintToPrinter();
    void setNewPageAction(std::function<void()> action) { m_newPageAction = std::move(action); }

    // The steps of a render, in screen pixels relative to the printed container.
    void PrintChildren(QWidget *container);
    void PrintControl(int x, int y, QWidget *control);
    void PrintText(int x, int y, const QString &text, const QFont &font,
                   const QColor &color = Qt::black);
    void PrintPanel(int x, int y, QWidget *panel);
    // Maps a point to the page, breaking the page first when the current line would reach the
    // page limit; answers where the item is drawn on the current page.
    QPoint TransformPoint(int x, int y);

    // The height of "Yy" in the font, in screen pixels, as the printed text measures it.
    static int TextHeight(const QFont &font);
    static int TextWidth(const QFont &font, const QString &text);

    // Working state, for tests.
    int PageLimit() const { return m_pageLimit; }
    int PageNumber() const { return m_pageNo; }
    int GrowthShift() const { return m_growth; }

private:
    void render();
    void newPage();
    void resetState();
    double pagePixelsHigh() const;
    QRectF pageClip() const;
    void addItem(Report::PlacedItem item);
    void addText(int x, int y, const QString &text, const QFont &font, double points,
                 const QColor &color, const QColor &fill = QColor());
    void addLine(int x1, int y1, int x2, int y2);
    void addBox(Report::ObjectKind kind, const QRect &box, const QColor &pen, const QColor &fill);

    void printLabel(int x, int y, QWidget *label);
    void printEdit(int x, int y, QWidget *edit, const QString &text);
    void printCombo(int x, int y, QWidget *combo, const QString &text, int alignment);
    void printMemo(int x, int y, QWidget *memo, const QString &text, int alignment);
    void printBevel(int x, int y, QWidget *bevel);
    void printShape(int x, int y, QWidget *shape);
    void printPicture(int x, int y, QWidget *label);
    void printRadioGroup(int x, int y, QWidget *group);

    QPointer<QObject> m_owner;
    QPointer<QWidget> m_control;
    PrintPermit m_permit;
    int m_offsetX = 25;
    int m_offsetY = 25;
    int m_offsetRight = 25;
    int m_offsetBottom = 30;
    double m_scale = 1.0;
    TPaperSize m_paperSize = Default;
    int m_paperWidth = 0;
    int m_paperHeight = 0;
    TPreviewWindow m_previewWindow = prvWindow1;
    QString m_section;
    std::unique_ptr<QPrinter> m_printer;
    std::function<void()> m_newPageAction;
    Report::PreparedReport m_report;

    // The working state of one render (screen pixels; the factors are 1.0).
    int m_extraY = 0;
    int m_pageLimit = 0;
    int m_running = 0;
    int m_lastBottom = 0;
    int m_growth = 0;
    int m_lineHeight = 0;
    bool m_shift = false;
    QRect m_memo;                 // the last printed memo, in its parent's coordinates
    int m_pageNo = 1;
};
