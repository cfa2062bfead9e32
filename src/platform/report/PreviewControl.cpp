/*
 * Shows the pages that a TPrintFormControl lays out from a form, and lets the user shift, restyle,
 * print or save them. RefreshPrinter is the centre: it drops the old page images, installs NewPage
 * as the component's new-page action and calls PrintToPreview, which calls NewPage back for each
 * page it starts. The images hold no pixels of their own but paint from the component's pages when
 * Qt asks. Changes of margin, style or printer go through RefreshPrinter again, so that images,
 * tabs and page range keep matching the pages.
 */
#include "platform/report/PreviewControl.h"

#include "platform/report/PrintFormControl.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"

#include <QAction>
#include <QFileDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Distance between pages one below the other, and above the first.
constexpr int PageGap = 20;
constexpr int FirstTop = 10;

// A page image: the prepared page at screen size inside the page frame. The frame and its
// corner marks belong to the screen only; they never print.
class PageImage : public QWidget
{
public:
    // Keeps only the component and the page index, counted from 0; the content is looked up at
    // each paint. RefreshPrinter therefore deletes the images before the component replaces its
    // pages.
    PageImage(const TPrintFormControl *component, int index, QWidget *parent)
        : QWidget(parent), m_component(component), m_index(index)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        m_component->pages().paintPage(p, m_index, TPrintFormControl::ScreenDpi,
                                       TPrintFormControl::ScreenDpi);
        p.setRenderHint(QPainter::Antialiasing, false);
        const int w = width();
        const int h = height();
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(0, 0, 0, h - 1);
        p.drawLine(0, 0, w - 1, 0);
        p.drawLine(w - 3, 0, w - 3, h - 1);
        p.fillRect(w - 2, 0, 2, h, Qt::black);
        p.fillRect(0, h - 2, w, 2, Qt::black);
        // Silver right angles 20 pixels in from each corner, legs reaching to 3 from the edges.
        p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1));
        const int l = 20, r = w - 20, t = 20, b = h - 20;
        p.drawLine(3, t, l, t);
        p.drawLine(l, 3, l, t);
        p.drawLine(r, t, w - 3, t);
        p.drawLine(r, 3, r, t);
        p.drawLine(3, b, l, b);
        p.drawLine(l, b, l, h - 3);
        p.drawLine(r, b, w - 3, b);
        p.drawLine(r, b, r, h - 3);
    }

private:
    const TPrintFormControl *m_component;
    int m_index;
};

// Delphi hints: the part before "|" is the tip, the part after it the status text.
void setHint(QAction *a, const QString &hint)
{
    // Without a bar both tips get the whole text. "打印|" gives the tip "打印" and an empty status
    // text.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    a->setToolTip(bar < 0 ? hint : hint.left(bar));
    a->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    a->setProperty("hint", hint);
}

} // namespace

TfrmPreviewControl::TfrmPreviewControl(TPrintFormControl *component, QWidget *parent)
    : QDialog(parent), m_component(component)
{
    setObjectName(QStringLiteral("frmPreviewControl"));
    setWindowTitle(QStringLiteral("预览窗口"));
    setWindowState(windowState() | Qt::WindowMaximized);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new QToolBar(this);
    m_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_bar);

    connect(addTool("btnPrint", QStringLiteral("打印|")), &QAction::triggered, this,
            &TfrmPreviewControl::Print);
    connect(addTool("btnSetup", QStringLiteral("打印机设置|")), &QAction::triggered, this,
            &TfrmPreviewControl::PrinterSetup);
    // Saved as every bill's preview saves its pages.
    connect(addTool("btnPdf", QStringLiteral("保存为PDF文件|")), &QAction::triggered, this,
            &TfrmPreviewControl::SavePdf);
    m_bar->addSeparator();
    connect(addTool("btnLeft", QString()), &QAction::triggered, this,
            [this] { MoveMargin(-1, 0); });
    connect(addTool("btnRight", QString()), &QAction::triggered, this,
            [this] { MoveMargin(1, 0); });
    connect(addTool("btnUp", QString()), &QAction::triggered, this,
            [this] { MoveMargin(0, -1); });
    connect(addTool("btnDown", QString()), &QAction::triggered, this,
            [this] { MoveMargin(0, 1); });
    m_bar->addSeparator();
    connect(addTool("btnStyle", QStringLiteral("显示风格")), &QAction::triggered, this,
            &TfrmPreviewControl::SwitchStyle);
    connect(addTool("btnFirst", QStringLiteral("第一页")), &QAction::triggered, this,
            &TfrmPreviewControl::First);
    connect(addTool("btnPrior", QStringLiteral("上一页")), &QAction::triggered, this,
            &TfrmPreviewControl::Prior);
    connect(addTool("btnNext", QStringLiteral("下一页")), &QAction::triggered, this,
            &TfrmPreviewControl::Next);
    connect(addTool("btnLast", QStringLiteral("最后一页")), &QAction::triggered, this,
            &TfrmPreviewControl::Last);
    m_bar->addSeparator();
    connect(addTool("btnClose", QStringLiteral("关闭|")), &QAction::triggered, this,
            &QDialog::reject);
    // addTool leaves the button texts empty, so they are set here by name. Each name must match
    // one given to addTool above, since action() returns null for an unknown name and the result
    // is used unchecked.
    const struct { const char *name; const char *text; } texts[] = {
        {"btnPrint", "打印"}, {"btnSetup", "打印机设置"}, {"btnPdf", "保存PDF"},
        {"btnLeft", "左移"}, {"btnRight", "右移"}, {"btnUp", "上移"}, {"btnDown", "下移"},
        {"btnStyle", "显示风格"},
        {"btnFirst", "第一页"}, {"btnPrior", "上一页"}, {"btnNext", "下一页"},
        {"btnLast", "最后一页"}, {"btnClose", "关闭"}};
    for (const auto &t : texts)
        action(t.name)->setText(QString::fromUtf8(t.text));
    updateHints();

    // The print range is kept, as the window always had it, but not shown.
    m_from = new QSpinBox(this);
    m_from->setObjectName(QStringLiteral("edFrom"));
    m_to = new QSpinBox(this);
    m_to->setObjectName(QStringLiteral("edTo"));
    for (QSpinBox *box : {m_from, m_to}) {
        box->setRange(1, 9999);
        box->hide();
    }

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("TabControl1"));
    m_tabs->setVisible(m_component->PreviewWindow() == TPrintFormControl::prvWindow2);
    layout->addWidget(m_tabs);
    connect(m_tabs, &QTabBar::currentChanged, this, &TfrmPreviewControl::showTab);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrollBox1"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it. The scroll area does not resize it: layoutImages gives it its size.
    m_sheet = new QWidget;
    m_sheet->setObjectName(QStringLiteral("Sheet"));
    m_scroll->setWidget(m_sheet);
    layout->addWidget(m_scroll, 1);

    m_timer = new QTimer(this);
    // Fires once; RefreshPrinter also stops it, so a margin or style change made within the first
    // second does not lead to a second layout.
    m_timer->setSingleShot(true);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TfrmPreviewControl::RefreshPrinter);
    m_timer->start();
}

// The new-page action captures this window, so it must go before the window does. m_component is a
// QPointer and reads null if the component was destroyed first.
TfrmPreviewControl::~TfrmPreviewControl()
{
    // The component outlives its preview: its new pages no longer come here.
    if (m_component)
        m_component->setNewPageAction(nullptr);
}

QAction *TfrmPreviewControl::addTool(const char *name, const QString &hint)
{
    auto *a = m_bar->addAction(QString());
    a->setObjectName(QString::fromLatin1(name));
    setHint(a, hint);
    if (QWidget *button = m_bar->widgetForAction(a))
        button->setObjectName(QString::fromLatin1(name));
    return a;
}

QAction *TfrmPreviewControl::action(const char *name) const
{
    for (QAction *a : m_bar->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

void TfrmPreviewControl::updateHints()
{
    const QString x = QString::number(m_component->OffsetX());
    const QString y = QString::number(m_component->OffsetY());
    setHint(action("btnLeft"), QStringLiteral("左移1 象素,左边界:") + x);
    setHint(action("btnRight"), QStringLiteral("右移1 象素,左边界:") + x);
    setHint(action("btnUp"), QStringLiteral("上移1 象素,上边界:") + y);
    setHint(action("btnDown"), QStringLiteral("下移1 象素,上边界:") + y);
}

void TfrmPreviewControl::RefreshPrinter()
{
    m_timer->stop();
    // Millimetres to inches to screen pixels: a page 254 mm wide is 10 inches, so 10 times
    // ScreenDpi pixels. The values stay fractional here and are rounded where they are used.
    const QSizeF mm = m_component->PageSizeMm();
    m_pageWidth = mm.width() / 25.4 * TPrintFormControl::ScreenDpi;
    m_pageHeight = mm.height() / 25.4 * TPrintFormControl::ScreenDpi;
    qDeleteAll(m_images);
    m_images.clear();
    // An index from the last layout would make showTab hide an image of the new one.
    m_shownTab = -1;
    {
        // Removing tabs changes the current one and would emit currentChanged, so showTab would
        // run with no images and overwrite m_shownTab.
        const QSignalBlocker quiet(m_tabs);
        while (m_tabs->count() > 0)
            m_tabs->removeTab(0);
    }
    // Has to be set before PrintToPreview, which starts its first page at once. The images all
    // exist when that call returns, and only then can layoutImages measure them.
    m_component->setNewPageAction([this] { NewPage(); });
    m_component->PrintToPreview();
    const bool tabbed = m_component->PreviewWindow() == TPrintFormControl::prvWindow2;
    m_tabs->setVisible(tabbed);
    layoutImages();
    if (tabbed && m_tabs->count() > 0) {
        m_tabs->setCurrentIndex(0);
        // Called directly because the tab bar made its first tab current while NewPage had signals
        // blocked; setCurrentIndex(0) then changes nothing and emits nothing.
        showTab(0);
    }
}

// Runs inside the component's layout, after the page was appended to its list and before anything
// is placed on it. Image number n therefore belongs to page index n - 1.
void TfrmPreviewControl::NewPage()
{
    const bool tabbed = m_component->PreviewWindow() == TPrintFormControl::prvWindow2;
    const int number = int(m_images.size()) + 1;
    auto *image = new PageImage(m_component.data(), number - 1, m_sheet);
    image->setObjectName(QStringLiteral("Image") + QString::number(number));
    image->resize(int(std::lround(m_pageWidth)), int(std::lround(m_pageHeight)));
    int top = FirstTop;
    // Stacks the page under the lowest one so far. geometry().bottom() is the last row inside the
    // widget, hence the + 1: pages 1000 high start at 10, 1030 and 2050.
    if (!tabbed)
        for (const QWidget *w : std::as_const(m_images))
            top = std::max(top, w->geometry().bottom() + 1 + PageGap);
    image->move(0, top);
    // A child added to a parent already on screen stays hidden until shown, so the stacked style
    // must show it here; in the tabbed style showTab does.
    image->setVisible(!tabbed);
    m_images << image;
    if (tabbed) {
        const QSignalBlocker quiet(m_tabs);
        m_tabs->addTab(QString::number(number));
    }
    // The range follows the layout: after the third page it reads 1 to 3. With a single page there
    // is nothing to choose, so both boxes are disabled.
    m_from->setValue(1);
    m_to->setValue(number);
    m_from->setEnabled(number > 1);
    m_to->setEnabled(number > 1);
}

// The scroll range comes from the sheet's size, so the sheet must reach the farthest edges of the
// images, plus the same strip below the last page as above the first.
void TfrmPreviewControl::layoutImages()
{
    int right = 0, bottom = 0;
    for (const QWidget *w : std::as_const(m_images)) {
        right = std::max(right, w->geometry().right() + 1);
        bottom = std::max(bottom, w->geometry().bottom() + 1);
    }
    m_sheet->resize(right, bottom + FirstTop);
}

void TfrmPreviewControl::showTab(int index)
{
    // The range tests also cover -1: no tab shown before, or no tab to show now.
    if (m_shownTab >= 0 && m_shownTab < m_images.size())
        m_images.at(m_shownTab)->hide();
    if (index >= 0 && index < m_images.size()) {
        m_images.at(index)->show();
        m_images.at(index)->raise();
    }
    m_shownTab = index;
}

void TfrmPreviewControl::First()
{
    if (m_component->PreviewWindow() == TPrintFormControl::prvWindow2) {
        if (m_tabs->count() > 0)
            m_tabs->setCurrentIndex(0);
    } else {
        m_scroll->verticalScrollBar()->setValue(0);
    }
}

void TfrmPreviewControl::Prior()
{
    if (m_component->PreviewWindow() == TPrintFormControl::prvWindow2) {
        if (m_tabs->currentIndex() > 0)
            m_tabs->setCurrentIndex(m_tabs->currentIndex() - 1);
    } else {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // One step is a page plus its gap, the distance NewPage puts between two page tops. The
        // scroll bar clamps the value, so the first page needs no test.
        bar->setValue(bar->value() - int(std::lround(m_pageHeight)) - PageGap);
    }
}

void TfrmPreviewControl::Next()
{
    if (m_component->PreviewWindow() == TPrintFormControl::prvWindow2) {
        if (m_tabs->currentIndex() < m_tabs->count() - 1)
            m_tabs->setCurrentIndex(m_tabs->currentIndex() + 1);
    } else {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        bar->setValue(bar->value() + int(std::lround(m_pageHeight)) + PageGap);
    }
}

void TfrmPreviewControl::Last()
{
    if (m_component->PreviewWindow() == TPrintFormControl::prvWindow2) {
        if (m_tabs->count() > 0)
            m_tabs->setCurrentIndex(m_tabs->count() - 1);
    } else {
        // The end of the last page, however many pages there are.
        m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
    }
}

void TfrmPreviewControl::Print()
{
    if (m_to->value() < m_from->value()) {
        Msg::show(QStringLiteral("选择输出页错误!"), Msg::DefaultCaption, Msg::Icon::Warning,
                  Msg::Ok);
        m_to->setFocus();
        return;
    }
    m_component->PrintToPrinter();
}

void TfrmPreviewControl::SavePdf()
{
    QString name = pdfChooser ? pdfChooser(this)
                              : QFileDialog::getSaveFileName(
                                    this, QStringLiteral("保存为PDF"),
                                    QStandardPaths::writableLocation(
                                        QStandardPaths::DocumentsLocation)
                                        + QStringLiteral("/预览窗口.pdf"),
                                    QStringLiteral("PDF 文件 (*.pdf)"));
    if (name.isEmpty())
        return;
    if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name += QStringLiteral(".pdf");
    QString error;
    if (!m_component->pages().writePdf(name, &error))
        Msg::error(error);
}

void TfrmPreviewControl::PrinterSetup()
{
    // The dialog changes the component's own printer. With paper size Default the page size is
    // read from that printer, so an accepted change needs a new layout.
    QPrintDialog dialog(&m_component->printer(), this);
    if (Modal::exec(dialog) == QDialog::Accepted)
        RefreshPrinter();
}

void TfrmPreviewControl::SwitchStyle()
{
    m_component->setPreviewWindow(m_component->PreviewWindow() == TPrintFormControl::prvWindow1
                                      ? TPrintFormControl::prvWindow2
                                      : TPrintFormControl::prvWindow1);
    // Toggling the visibility of the images would not be enough: NewPage places, shows and tabs
    // them by style, so they are built anew.
    RefreshPrinter();
}

// Moves by whole screen pixels, one per click. The vertical offset also limits how much fits on a
// page, so breaks can move and a full layout follows. The component writes the offsets to its
// settings file when destroyed.
void TfrmPreviewControl::MoveMargin(int dx, int dy)
{
    m_component->setOffsetX(m_component->OffsetX() + dx);
    m_component->setOffsetY(m_component->OffsetY() + dy);
    updateHints();
    RefreshPrinter();
}
