/*
 * Turns a window's live widgets into report pages, for the preview and the printer alike. render
 * clears the state and walks the root's children from top to bottom; PrintControl picks a print
 * routine for each, TransformPoint turns its position into a point on the current page, starting a
 * new page when needed, and the add methods append the item to the last page. Positions are screen
 * pixels until an item is built, then millimetres. Page number, running shift and growth are
 * shared by the routines, so the order of the controls matters.
 */
#include "platform/report/PrintFormControl.h"

#include "platform/report/PreviewControl.h"
#include "platform/settings/AppPaths.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace PrintKind {

// The kind and shape travel as dynamic properties on the widget. PrintControl reads the kind
// before it looks at the widget's class, so a declaration can override the class.
void declare(QWidget *widget, Kind kind, int shape)
{
    widget->setProperty(KindProperty, int(kind));
    widget->setProperty(ShapeProperty, shape);
}

} // namespace PrintKind

namespace {

constexpr int DefaultOffset = 25;
// Before the page limit an item keeps this many screen pixels free, or it starts a new page.
constexpr int PageEndReserve = 32;
constexpr double MmPerPixel = 25.4 / TPrintFormControl::ScreenDpi;

double mm(double px) { return px * MmPerPixel; }

int kindOf(const QWidget *w)
{
    return w->property(PrintKind::KindProperty).toInt();
}

int tagOf(const QWidget *w)
{
    return w->property(PrintKind::TagProperty).toInt();
}

// A font sized in pixels has no point size (Qt reports -1), so its pixels are converted: 20 pixels
// are 20 * 72 / ScreenDpi points. A font with neither counts as 9 points.
double pointsOf(const QFont &font)
{
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return font.pixelSize() > 0 ? font.pixelSize() * 72.0 / TPrintFormControl::ScreenDpi : 9.0;
}

Report::Object textStyle(const QFont &font, double points)
{
    Report::Object o;
    o.kind = Report::ObjectKind::Text;
    o.fontFamily = font.family();
    o.fontSize = std::max(1.0, points);
    o.bold = font.bold();
    o.italic = font.italic();
    o.underline = font.underline();
    o.valign = Report::VAlign::Top;
    return o;
}

QFontMetricsF metrics(const QFont &font, double points)
{
    return QFontMetricsF(Report::layoutFont(textStyle(font, points)));
}

// Layout-font units (hundredths of a millimetre) to screen pixels.
double unitsToPixels(double units)
{
    return units / Report::UnitsPerMm / MmPerPixel;
}

// The widgets that are drawn as children: windows and the inner parts Qt keeps as children
// (scroll bars of a scroll area are its own business) are not.
QList<QWidget *> childWidgets(const QWidget *parent)
{
    QList<QWidget *> out;
    for (QObject *o : parent->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isWindow())
            out << w;
    return out;
}

QString cutAttachmentHint(QString text)
{
    if (text.contains(QStringLiteral("包含附件(")) || text.contains(QStringLiteral("|双击打开"))) {
        const qsizetype at = text.indexOf(QStringLiteral("|双击打开"));
        if (at >= 0)
            text.remove(at, QStringLiteral("|双击打开").size());
    }
    return text;
}

int horizontalAlignment(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return Qt::AlignRight;
    if (a & Qt::AlignHCenter)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// Compares the exact class, because QLabel and other classes derived from QFrame would pass an
// inherits test. A derived class with its own meta-object prints as a panel only when declared
// PrintKind::Panel.
bool isPanelClass(const QWidget *w)
{
    const QMetaObject *m = w->metaObject();
    return m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject
        || m == &QGroupBox::staticMetaObject;
}

} // namespace

TPrintFormControl::TPrintFormControl(QObject *owner, const PrintPermit &permit)
    : QObject(owner), m_owner(owner), m_permit(permit),
      m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    m_section = SettingsSection();
    const ProfileFile ini(SettingsFileName());
    m_offsetX = ini.readInteger(m_section, QStringLiteral("X"), DefaultOffset);
    m_offsetY = ini.readInteger(m_section, QStringLiteral("Y"), DefaultOffset);
    // Pictures and coloured texts print as the preview shows them, also on a queue that
    // prints in grey unless asked.
    m_printer->setColorMode(QPrinter::Color);
    // Without a printer the page is the printer default's and the preview works without a
    // word, as the grid's does; its print button says what is missing.
    if (!PrinterAvailable())
        m_printer->setPageSize(QPageSize(QPageSize::A4));
}

TPrintFormControl::~TPrintFormControl()
{
    // A failed write loses the nudged margins only; nothing to tell the user at this point.
    ProfileFile ini(SettingsFileName());
    ini.writeInteger(m_section, QStringLiteral("X"), m_offsetX);
    ini.writeInteger(m_section, QStringLiteral("Y"), m_offsetY);
}

// An explicitly set control wins over the owner. Null when neither gives a widget; render then
// leaves one empty page.
QWidget *TPrintFormControl::Control() const
{
    return m_control ? m_control.data() : qobject_cast<QWidget *>(m_owner.data());
}

void TPrintFormControl::SetControl(QWidget *control) { m_control = control; }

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

// Width and height in tenths of a millimetre: A4 is 2100 by 2970, that is 210 by 297 mm, and the
// names ending in T are the same sheet turned. Default and Custom have no fixed size and give an
// invalid QSize.
QSize TPrintFormControl::PaperTenths(TPaperSize size)
{
    switch (size) {
    case A3: return {2970, 4200};
    case A3T: return {4200, 2970};
    case A4: return {2100, 2970};
    case A4T: return {2970, 2100};
    case A5: return {1480, 2100};
    case A5T: return {2100, 1480};
    case B4: return {2500, 3540};
    case B4T: return {3540, 2500};
    case B5: return {1820, 2570};
    case B5T: return {2570, 1820};
    case K16: return {1840, 2600};
    case K16T: return {2600, 1840};
    case K32: return {1300, 1840};
    case K32T: return {1840, 1300};
    case K32Big: return {1400, 2030};
    case K32BigT: return {2030, 1400};
    case Default:
    case Custom:
        break;
    }
    return {};
}

// Custom keeps the sizes held so far until the setters below replace them. For Default the stored
// sizes are a copy of the printer's page at this moment, while PageSizeMm asks the printer anew
// each time.
void TPrintFormControl::setPaperSize(TPaperSize size)
{
    m_paperSize = size;
    if (size == Default) {
        const QSizeF page = m_printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
        m_paperWidth = int(std::lround(page.width() * 10));
        m_paperHeight = int(std::lround(page.height() * 10));
    } else if (size != Custom) {
        const QSize tenths = PaperTenths(size);
        m_paperWidth = tenths.width();
        m_paperHeight = tenths.height();
    }
}

// Ignored unless the paper is Custom, so setPaperSize(Custom) has to come first; the same goes for
// the height.
void TPrintFormControl::setPaperWidth(int v)
{
    if (m_paperSize == Custom)
        m_paperWidth = v;
}

void TPrintFormControl::setPaperHeight(int v)
{
    if (m_paperSize == Custom)
        m_paperHeight = v;
}

QSizeF TPrintFormControl::PageSizeMm() const
{
    if (m_paperSize != Default && m_paperWidth > 0 && m_paperHeight > 0)
        return QSizeF(m_paperWidth / 10.0, m_paperHeight / 10.0);
    return m_printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
}

QPrinter &TPrintFormControl::printer() { return *m_printer; }

int TPrintFormControl::Preview()
{
    m_growth = 0;
    m_extraY = 0;
    m_pageNo = 1;
    QWidget *over = Control() ? Control()->window() : nullptr;
    TfrmPreviewControl preview(this, over);
    const int result = Modal::exec(preview);
    // The action holds the address of the dialog on this stack, so it must not outlast this call.
    m_newPageAction = nullptr;
    return result;
}

// ---- rendering ------------------------------------------------------------------------------

double TPrintFormControl::pagePixelsHigh() const
{
    return PageSizeMm().height() / MmPerPixel;
}

QRectF TPrintFormControl::pageClip() const
{
    return QRectF(QPointF(0, 0), m_report.pageSizeMm);
}

void TPrintFormControl::resetState()
{
    // Preview and print start alike, so the printout is the preview.
    m_pageNo = 1;
    // m_running sums the shifts from page breaks, m_growth is how far later controls move down,
    // and m_extraY drops a panel towards the page foot.
    m_running = 0;
    m_growth = 0;
    m_extraY = 0;
    m_memo = QRect();
    m_lastBottom = 0;
    m_lineHeight = 0;
    m_shift = false;
}

// The page is appended first because the preview's action creates an image that refers to it by
// index.
void TPrintFormControl::newPage()
{
    m_report.pages.append(Report::PreparedPage());
    if (m_newPageAction)
        m_newPageAction();
}

void TPrintFormControl::render()
{
    resetState();
    m_report = Report::PreparedReport();
    m_report.title = QStringLiteral("预览窗口");
    m_report.pageSizeMm = PageSizeMm();
    if (m_paperSize != Default)
        m_report.pageSizeName = FormName;
    // Runs before the test for a root, so the report has a page even with nothing to print, and
    // addItem can rely on pages.last().
    newPage();
    // The height in pixels left between the margins: a page 1123 high with both offsets at 25
    // leaves 1073. It stays fixed for the whole pass, since TransformPoint multiplies it by the
    // number of pages passed.
    m_pageLimit = int(std::lround(pagePixelsHigh())) - (m_offsetY + m_offsetBottom);
    QWidget *root = Control();
    if (!root)
        return;
    // For a scroll area the inner widget is walked, so controls scrolled out of view print as
    // well.
    if (auto *scroll = qobject_cast<QScrollArea *>(root); scroll && scroll->widget())
        root = scroll->widget();
    if (!childWidgets(root).isEmpty())
        PrintChildren(root);
    else
        PrintControl(root->x(), root->y(), root);
}

void TPrintFormControl::PrintToPreview() { render(); }

bool TPrintFormControl::PrintToPrinter()
{
    // A job written to a file needs no printer.
    if (m_printer->outputFileName().isEmpty() && !CheckPrinterInstalled())
        return false;
    // The preview's pages stay as they are: the pass below lays out the same pages again.
    auto action = std::move(m_newPageAction);
    // A moved-from std::function may still hold something, so it is cleared explicitly; render
    // then calls no action.
    m_newPageAction = nullptr;
    render();
    m_newPageAction = std::move(action);
    if (m_paperSize != Default)
        m_report.setupPrinter(*m_printer);
    QString error;
    if (!m_report.print(*m_printer, &error)) {
        Msg::warning(error);
        return false;
    }
    return true;
}

// Sorts by top edge, then by left edge, because TransformPoint can only go on to later pages and a
// memo's growth reaches only the controls printed after it. The stable sort keeps child order for
// controls at the same spot.
void TPrintFormControl::PrintChildren(QWidget *container)
{
    QList<QWidget *> children = childWidgets(container);
    std::stable_sort(children.begin(), children.end(), [](const QWidget *a, const QWidget *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    for (QWidget *w : std::as_const(children))
        PrintControl(w->x(), w->y(), w);
}

// Maps a form position to a point on the current page and starts a new page when the line would
// end within PageEndReserve of the limit. With limit 1000, m_offsetY 25, y 950 and line height 20,
// top is 975 and bottom 995, past 968: page 2 starts, m_running grows by 1000 - 975 = 25, and top
// becomes 950 + 25 - 1000 + 25 = 0. A control at y 980 then maps to 30, so distances hold after
// the break. m_lineHeight must be set before the call.
QPoint TPrintFormControl::TransformPoint(int x, int y)
{
    if (m_shift)
        y += m_growth;
    const auto mapY = [this](int v) {
        return v + m_offsetY + (1 - m_pageNo) * m_pageLimit + m_running;
    };
    const int left = x + m_offsetX;
    int top = mapY(y);
    int bottom = mapY(y + m_lineHeight);
    // Tested once, not in a loop: after a break top is exactly 0, so an item taller than the page
    // starts at the top of a new page and runs past its end.
    if (bottom >= m_pageLimit - PageEndReserve) {
        ++m_pageNo;
        newPage();
        m_running += m_pageLimit - top;
        top = mapY(y);
        bottom = mapY(y + m_lineHeight);
    }
    // PrintPanel measures the space left from here. It leaves out m_extraY, which moves only the
    // returned point.
    m_lastBottom = bottom;
    return QPoint(left, top + m_extraY + m_offsetY);
}

int TPrintFormControl::TextHeight(const QFont &font)
{
    return int(std::lround(unitsToPixels(metrics(font, pointsOf(font)).height())));
}

int TPrintFormControl::TextWidth(const QFont &font, const QString &text)
{
    return int(std::lround(unitsToPixels(metrics(font, pointsOf(font)).horizontalAdvance(text))));
}

// Appends to the newest page, so TransformPoint has to run before it, or the item stays on the
// page before the break.
void TPrintFormControl::addItem(Report::PlacedItem item)
{
    item.clip = pageClip();
    m_report.pages.last().items.append(std::move(item));
}

void TPrintFormControl::addText(int x, int y, const QString &text, const QFont &font,
                                double points, const QColor &color, const QColor &fill)
{
    if (text.isEmpty())
        return;
    Report::PlacedItem item;
    item.style = textStyle(font, points);
    item.style.text = text;
    item.style.color = color.isValid() ? color : QColor(Qt::black);
    item.style.fill = fill;
    const QFontMetricsF fm(Report::layoutFont(item.style));
    const double widthMm = fm.horizontalAdvance(text) / Report::UnitsPerMm;
    // The engine keeps text a pad in from its box: the box starts a pad before the point.
    item.rect = QRectF(mm(x) - Report::TextPadMm, mm(y),
                       widthMm + 2 * Report::TextPadMm + 0.01, fm.height() / Report::UnitsPerMm);
    item.lines = QStringList{text};
    addItem(std::move(item));
}

void TPrintFormControl::addLine(int x1, int y1, int x2, int y2)
{
    Report::PlacedItem item;
    item.style.kind = Report::ObjectKind::Line;
    item.style.lineWidth = mm(1);
    item.rect = QRectF(mm(x1), mm(y1), mm(x2 - x1), mm(y2 - y1));
    addItem(std::move(item));
}

void TPrintFormControl::addBox(Report::ObjectKind kind, const QRect &box, const QColor &pen,
                               const QColor &fill)
{
    Report::PlacedItem item;
    item.style.kind = kind;
    item.style.color = pen;
    item.style.fill = fill;
    item.style.lineWidth = mm(1);
    item.rect = QRectF(mm(box.x()), mm(box.y()), mm(box.width()), mm(box.height()));
    addItem(std::move(item));
}

void TPrintFormControl::PrintText(int x, int y, const QString &text, const QFont &font,
                                  const QColor &color)
{
    m_lineHeight = TextHeight(font);
    const QPoint at = TransformPoint(x, y);
    addText(at.x(), at.y(), text, font, pointsOf(font) * m_scale, color);
}

void TPrintFormControl::PrintControl(int x, int y, QWidget *control)
{
    // isHidden is true only for a control hidden on its own account, so the controls of a window
    // not yet shown still print. The tag -1 keeps a control off the page.
    if (!control || control->isHidden() || tagOf(control) == -1)
        return;
    // A field the user may not read stays off the page, whatever the window shows of it.
    const QVariant field = control->property(DataBinder::BoundFieldProperty);
    if (field.isValid() && !m_permit.shows(field.toString()))
        return;
    // Growth applies to controls that share the last memo's left edge or start at or below its
    // bottom. With a memo at top 100 and height 50, a control at y 150 moves down, while one
    // beside it at y 120 does not. Before the first memo the rectangle is null, so a control at y
    // 0 or more passes.
    m_shift = control->x() == m_memo.left()
           || control->y() >= m_memo.top() + m_memo.height();
    const bool bound = DataBinder::isBound(control);
    // A declared kind decides first; the class tests below are for the rest. A lookup combo for
    // which boundSetOpen is false leaves nothing on the page.
    switch (kindOf(control)) {
    case PrintKind::Bevel:
        printBevel(x, y, control);
        return;
    case PrintKind::Shape:
        printShape(x, y, control);
        return;
    case PrintKind::RadioGroup:
        printRadioGroup(x, y, control);
        return;
    case PrintKind::LookupCombo:
        if (auto *c = qobject_cast<QComboBox *>(control); c && DataBinder::boundSetOpen(c))
            printCombo(x, y, c, c->currentText(),
                       horizontalAlignment(
                           Qt::Alignment(c->property(PrintKind::AlignmentProperty).toInt())));
        return;
    case PrintKind::Panel:
        PrintPanel(x, y, control);
        return;
    case PrintKind::Nothing:
        return;
    default:
        break;
    }
    if (control->isWindow()) {
        PrintChildren(control);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        // A picture field without a picture shows a placeholder on the screen only: its box
        // stays empty on paper.
        if (!label->pixmap().isNull())
            printPicture(x, y, label);
        else if (!bound)
            printLabel(x, y, label);
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        // Unbound edits may show attachment prompts meant for the screen: the bare prompt is
        // skipped and the double-click hint cut. A bound edit prints its text as it stands.
        if (!bound) {
            const QString text = edit->text();
            if (text == QStringLiteral("无附件,鼠标右键编辑"))
                return;
            printEdit(x, y, edit, cutAttachmentHint(text));
        } else {
            printEdit(x, y, edit, edit->text());
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        if (!bound)
            printCombo(x, y, combo, combo->currentText(), Qt::AlignHCenter);
        else if (DataBinder::boundSetOpen(combo))
            printEdit(x, y, combo, combo->currentText());
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(control)) {
        printMemo(x, y, plain, plain->toPlainText(), Qt::AlignLeft);
    } else if (auto *rich = qobject_cast<QTextEdit *>(control)) {
        printMemo(x, y, rich, rich->toPlainText(),
                  horizontalAlignment(rich->document()->defaultTextOption().alignment()));
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        PrintText(x, y, check->isChecked() ? QStringLiteral("是") : QStringLiteral("否"),
                  check->font());
    } else if (auto *scroll = qobject_cast<QScrollArea *>(control)) {
        // The children's positions are relative to the inner widget, whose own position is left
        // out, so the scroll state does not shift the printout.
        if (QWidget *inner = scroll->widget())
            for (QWidget *child : childWidgets(inner))
                PrintControl(x + child->x(), y + child->y(), child);
    } else if (isPanelClass(control)) {
        PrintPanel(x, y, control);
    }
}

void TPrintFormControl::printLabel(int x, int y, QWidget *w)
{
    auto *label = static_cast<QLabel *>(w);
    // A label prints in the colour it shows in.
    const QColor color = label->palette().color(label->foregroundRole());
    if (!label->wordWrap()) {
        PrintText(x, y, label->text(), label->font(), color);
        return;
    }
    // The label's whole box decides the page break, so it never straddles two pages.
    const QFont font = label->font();
    const int line = TextHeight(font);
    m_lineHeight = label->height();
    const QPoint at = TransformPoint(x, y);
    // Back to one text line for whatever follows: bevels, shapes and pictures set no height
    // themselves, and TransformPoint uses the last one for them.
    m_lineHeight = line;
    Report::PlacedItem item;
    item.style = textStyle(font, pointsOf(font) * m_scale);
    item.style.text = label->text();
    item.style.wordWrap = true;
    item.style.color = color;
    const int align = horizontalAlignment(label->alignment());
    item.style.align = align == Qt::AlignRight     ? Report::HAlign::Right
                     : align == Qt::AlignHCenter ? Report::HAlign::Center
                                                  : Report::HAlign::Left;
    // The lines break where the screen breaks them: a label sized to its text on the screen
    // would lose its last characters to a line below its box if the print's metrics broke it.
    // breakLines measures in the font's own units; the screen font's unit is a screen pixel.
    // A box one line high shows one line (its own line breaks aside).
    const QRect box = label->contentsRect();
    const bool oneLine = box.height() < 2 * QFontMetricsF(font).height();
    // A width in millimetres that breakLines turns back into pixels: a box of 200 pixels gives 200
    // / 100 + 1 = 3 mm; breakLines leaves 1 mm of padding free, and the other 2 mm are 200 units,
    // one per screen pixel.
    const double screenWidth = box.width() / Report::UnitsPerMm + 2 * Report::TextPadMm;
    item.lines = Report::breakLines(item.style.text, font, screenWidth, !oneLine);
    // Each line keeps its whole width and every line its height: the box grows to hold them.
    const QFontMetricsF fm(Report::layoutFont(item.style));
    double widest = 0;
    for (const QString &l : std::as_const(item.lines))
        widest = std::max(widest, fm.horizontalAdvance(l) / Report::UnitsPerMm);
    const double width = std::max(mm(label->width()), widest + 2 * Report::TextPadMm + 0.01);
    const double height = std::max(mm(label->height()),
                                   fm.height() * item.lines.size() / Report::UnitsPerMm);
    double left = mm(at.x());
    // The extra width goes to the side away from the aligned edge. A label of 40 mm with a line of
    // 43 mm gets 44.01 mm: a right-aligned box starts 4.01 mm further left, a centred one 2.005
    // mm, and a left-aligned one grows to the right.
    const double extra = width - mm(label->width());
    if (item.style.align == Report::HAlign::Right)
        left -= extra;
    else if (item.style.align == Report::HAlign::Center)
        left -= extra / 2;
    item.rect = QRectF(left, mm(at.y()), width, height);
    addItem(std::move(item));
}

void TPrintFormControl::printEdit(int x, int y, QWidget *edit, const QString &text)
{
    const QFont font = edit->font();
    m_lineHeight = TextHeight(font);
    const QPoint at = TransformPoint(x, y);
    // Centres the text by its font size: an edit 26 high with a 12-pixel font puts the text 7
    // below its top. The shift is added after TransformPoint, so the edit's own top decides the
    // page break.
    const int fontPixels = int(std::lround(pointsOf(font) * ScreenDpi / 72.0));
    const int dy = int(std::lround((edit->height() - fontPixels) / 2.0));
    const QColor back = edit->palette().color(edit->backgroundRole());
    addText(at.x(), at.y() + dy, text, font, pointsOf(font),
            edit->palette().color(edit->foregroundRole()),
            back == QColor(Qt::white) ? QColor() : back);
}

// Aligns the text before the page mapping: at x 100, a combo 80 wide with a text of 30 starts at
// (200 + 80 - 30) / 2 = 125. A centred text wider than the combo sticks out evenly on both sides.
void TPrintFormControl::printCombo(int x, int y, QWidget *combo, const QString &text,
                                   int alignment)
{
    const QFont font = combo->font();
    const int width = TextWidth(font, text);
    int tx = x;
    if (alignment == Qt::AlignHCenter)
        tx = (x + x + combo->width() - width) / 2;
    else if (alignment == Qt::AlignRight)
        tx = x + combo->width() - width;
    const int ty = y + (combo->height() - TextHeight(font)) / 2;
    PrintText(tx, ty, text, font);
}

// Prints each text line through PrintText, so a memo can break across pages between lines. Lines
// split only at the text's own line breaks, and an empty line adds no item but keeps its space.
// The geometry is kept in m_memo for PrintControl, which decides by it whether later controls
// move.
void TPrintFormControl::printMemo(int x, int y, QWidget *memo, const QString &text,
                                  int alignment)
{
    m_memo = memo->geometry();
    const QFont font = memo->font();
    const int line = TextHeight(font);
    m_lineHeight = line;
    QStringList lines;
    if (!text.isEmpty())
        lines = text.split(QLatin1Char('\n'));
    int yi = y;
    for (const QString &l : std::as_const(lines)) {
        int xi = x;
        if (alignment == Qt::AlignHCenter)
            xi = (x + (x + memo->width()) - TextWidth(font, l)) / 2;
        else if (alignment == Qt::AlignRight)
            xi = (x + memo->width()) - TextWidth(font, l);
        PrintText(xi, yi, l, font);
        yi += line + 2;
    }
    // Four lines of 16 advance 4 * 18 = 72 pixels; in a memo 40 high that is 32 too many, so
    // m_growth rises by 32. Growth adds up over several memos, and it changes only after the loop,
    // so the memo's own lines all shift alike.
    if (yi > y + memo->height())
        m_growth += yi - (y + memo->height());
}

void TPrintFormControl::printBevel(int x, int y, QWidget *bevel)
{
    // Only the top-left corner is mapped and the rest follows from the size, so a bevel is never
    // split over two pages.
    const QPoint at = TransformPoint(x, y);
    const int w = bevel->width();
    const int h = bevel->height();
    const int x2 = at.x() + w;
    const int y2 = at.y() + h;
    switch (bevel->property(PrintKind::ShapeProperty).toInt()) {
    case PrintKind::BevelBox:
        addLine(at.x(), at.y(), x2, at.y());
        addLine(x2, at.y(), x2, y2);
        addLine(at.x(), y2, x2, y2);
        addLine(at.x(), at.y(), at.x(), y2);
        break;
    case PrintKind::BevelFrame:
        addBox(Report::ObjectKind::Rect, QRect(at, QSize(w, h)), Qt::black, Qt::white);
        break;
    case PrintKind::BevelTopLine:
        addLine(at.x(), at.y(), x2, at.y());
        break;
    case PrintKind::BevelBottomLine:
        addLine(at.x(), y2, x2, y2);
        break;
    case PrintKind::BevelLeftLine:
        addLine(at.x(), at.y(), at.x(), y2);
        break;
    case PrintKind::BevelRightLine:
        addLine(x2, at.y(), x2, y2);
        break;
    default:   // the spacer
        break;
    }
}

void TPrintFormControl::printShape(int x, int y, QWidget *shape)
{
    const QPoint at = TransformPoint(x, y);
    const QRect box(at, shape->size());
    const QColor pen = shape->palette().color(QPalette::WindowText);
    const QColor fill = shape->autoFillBackground() ? shape->palette().color(QPalette::Window)
                                                    : QColor();
    switch (shape->property(PrintKind::ShapeProperty).toInt()) {
    case PrintKind::ShapeSquare:
        // Filled with the brush, without a border.
        addBox(Report::ObjectKind::Rect, box, Qt::transparent, fill);
        break;
    case PrintKind::ShapeRoundRect:
    case PrintKind::ShapeRoundSquare:
        addBox(Report::ObjectKind::RoundRect, box, pen, fill);
        break;
    case PrintKind::ShapeEllipse:
    case PrintKind::ShapeCircle:
        addBox(Report::ObjectKind::Ellipse, box, pen, fill);
        break;
    default:
        addBox(Report::ObjectKind::Rect, box, pen, fill);
        break;
    }
}

void TPrintFormControl::printPicture(int x, int y, QWidget *w)
{
    const QPixmap pixmap = static_cast<QLabel *>(w)->pixmap();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Encoded before TransformPoint, so a picture that cannot be saved as PNG returns without
    // starting a page or leaving an item.
    if (!buffer.open(QIODevice::WriteOnly) || !pixmap.save(&buffer, "PNG"))
        return;
    const QPoint at = TransformPoint(x, y);
    Report::PlacedItem item;
    item.style.kind = Report::ObjectKind::Picture;
    item.style.picture = bytes;
    item.style.keepAspect = false;
    item.rect = QRectF(mm(at.x()), mm(at.y()), mm(w->width()), mm(w->height()));
    addItem(std::move(item));
}

// Prints only the text of the checked button. With none checked the value is empty and addText
// adds nothing, though TransformPoint may still have started a page.
void TPrintFormControl::printRadioGroup(int x, int y, QWidget *group)
{
    QString value;
    for (const QRadioButton *b : group->findChildren<QRadioButton *>())
        if (b->isChecked())
            value = b->text();
    const QFont font = group->font();
    m_lineHeight = TextHeight(font);
    const QPoint at = TransformPoint(x, y);
    addText(at.x(), at.y() + (group->height() / 2 - 2), value, font, pointsOf(font),
            QColor(Qt::black));
}

// Lays out a container's children, with two tags that treat it as a block: -8 moves it to the next
// page when it does not fit, -9 puts it at the foot of a page. m_extraY starts at 0 here, so the
// drop of an earlier foot panel ends.
void TPrintFormControl::PrintPanel(int x, int y, QWidget *panel)
{
    m_extraY = 0;
    const int h = panel->height();
    int keep = 0;
    const int tag = tagOf(panel);
    if (tag == -8) {
        // With limit 1000, m_lastBottom 900 and a panel of 200, keep is 100. A child that would
        // map to 900 then maps to 1000, which makes TransformPoint start the new page.
        if (m_lastBottom + h > m_pageLimit)
            keep = m_pageLimit - m_lastBottom;
        // Taller than a page: it cannot be kept together, and trying would add pages forever.
        if (h > m_pageLimit)
            keep = 0;
    } else if (tag == -9) {
        if (h + m_lastBottom > m_pageLimit) {
            // Replaces the growth with one large enough to force a page break, after which top is
            // 0; m_extraY then sets the children near the foot. With limit 1000 and a panel of 100
            // it is 1000 - 132 = 868, so the panel ends 32 above the limit.
            m_growth = m_pageLimit * m_pageNo - h;
            m_extraY = m_pageLimit - (h + PageEndReserve);
        }
        // The panel still fits on this page: with m_lastBottom 600 and the same sizes the drop is
        // 1000 - 100 - 600 - 32 = 268, from 600 to 868.
        if (m_extraY == 0)
            m_extraY = m_pageLimit - h - m_lastBottom - PageEndReserve;
    }
    m_growth += keep;
    // Positions are scaled and cut to whole pixels: at scale 0.8 a child at x 33 lands at 26. The
    // children are taken in child order, not sorted as in PrintChildren, and a panel among them
    // comes back here through PrintControl.
    for (QWidget *child : childWidgets(panel))
        PrintControl(x + int(std::trunc(child->x() * m_scale)),
                     y + int(std::trunc(child->y() * m_scale)), child);
}
