/*
 * Shows a prepared report in a dialog where it can be paged, zoomed, searched, printed, exported
 * or swapped for a saved one. The dialog holds its own copy of the report and PreviewPage paints
 * from it through a pointer, so a newly opened report shows at the next updatePage(). Page and
 * zoom changes go through setCurrentPage() and setZoom(), which lead there too. Page setup and
 * printing share one QPrinter, made on first use and dropped when another report is opened.
 * ShowReportPreview() runs the dialog modally unless a sink is set to take the report instead.
 */
#include "platform/report/ReportPreview.h"

#include "platform/ui/Msg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace Report {

// The page as the preview paints it: white paper at the zoom, the found text marked.
class PreviewPage : public QWidget
{
public:
    explicit PreviewPage(QWidget *parent) : QWidget(parent) {}

    const PreparedReport *report = nullptr;
    int page = 0;
    double pixelsPerMm = 1;
    QRectF mark;   // mm; the found item

    void relayout()
    {
        if (!report)
            return;
        setFixedSize(int(std::ceil(report->pageSizeMm.width() * pixelsPerMm)),
                     int(std::ceil(report->pageSizeMm.height() * pixelsPerMm)));
        // Needed when only the page changed, since an unchanged size causes no repaint by itself.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (!report)
            return;
        // Filled before the page is painted, so the found text stays readable on top of the
        // colour.
        if (mark.isValid())
            p.fillRect(QRectF(mark.x() * pixelsPerMm, mark.y() * pixelsPerMm,
                              mark.width() * pixelsPerMm, mark.height() * pixelsPerMm),
                       QColor(255, 240, 120));
        report->paintPage(p, page, pixelsPerMm * 25.4, pixelsPerMm * 25.4);
    }
};

namespace {

// The one place the sink is kept, shared by setPreviewSink() and ShowReportPreview(). It is empty
// until set, and an empty sink means the real dialog.
std::function<void(const PreparedReport &)> &previewSink()
{
    static std::function<void(const PreparedReport &)> sink;
    return sink;
}

struct ZoomChoice {
    const char *text;
    double zoom;   // < 0: fit width (-1) or whole page (-2)
};
// The constructor picks 100% by its index 2, so the order here matters.
const ZoomChoice zoomChoices[] = {
    {"50%", 0.5}, {"75%", 0.75}, {"100%", 1.0}, {"150%", 1.5}, {"200%", 2.0},
    {"页宽", -1}, {"整页", -2},
};

} // namespace

ReportPreview::ReportPreview(const PreparedReport &report, QWidget *parent)
    : QDialog(parent)
    , m_report(report)
{
    showTitle();
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(960, 720);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    m_zoomBox = new QComboBox(bar);
    for (const ZoomChoice &z : zoomChoices)
        m_zoomBox->addItem(QString::fromUtf8(z.text), z.zoom);
    m_zoomBox->setCurrentIndex(2);
    bar->addWidget(new QLabel(QStringLiteral("缩放 "), bar));
    bar->addWidget(m_zoomBox);
    // activated comes only from the user's choice, so the setCurrentIndex() in setZoom() does not
    // call back in here.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
        const double z = m_zoomBox->itemData(index).toDouble();
        if (z > 0) {
            setZoom(z);
            return;
        }
        // Fit: the room the scroll area offers, in real-size units.
        const QSize room = m_scroll->viewport()->size() - QSize(24, 24);
        // Pixels per mm at 100%. At 96 dpi that is 3.78, so a page 210 mm wide takes about 794
        // pixels, and a room of 1191 gives a zoom of about 1.5.
        const double realPerMm = logicalDpiX() / 25.4;
        double fit = room.width() / (m_report.pageSizeMm.width() * realPerMm);
        // -2 asks for the whole page, so the smaller of the two ratios counts; -1 looks at the
        // width alone.
        if (z < -1.5)
            fit = std::min(fit, room.height() / (m_report.pageSizeMm.height() * realPerMm));
        setZoom(std::max(0.1, fit));
    });
    bar->addSeparator();

    bar->addAction(QStringLiteral("首页"), this, [this] { setCurrentPage(0); });
    bar->addAction(QStringLiteral("上一页"), this, [this] { setCurrentPage(m_page - 1); });
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setRange(1, std::max(1, m_report.pageCount()));
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel(QStringLiteral(" / %1 ").arg(m_report.pageCount()), bar);
    bar->addWidget(m_pageCount);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { setCurrentPage(v - 1); });
    bar->addAction(QStringLiteral("下一页"), this, [this] { setCurrentPage(m_page + 1); });
    bar->addAction(QStringLiteral("末页"), this,
                   [this] { setCurrentPage(m_report.pageCount() - 1); });
    bar->addSeparator();

    m_findText = new QLineEdit(bar);
    m_findText->setPlaceholderText(QStringLiteral("查找内容"));
    m_findText->setMaximumWidth(160);
    bar->addWidget(m_findText);
    connect(m_findText, &QLineEdit::returnPressed, this, &ReportPreview::runFind);
    bar->addAction(QStringLiteral("查找"), this, &ReportPreview::runFind);
    bar->addSeparator();

    bar->addAction(QStringLiteral("页面设置"), this, &ReportPreview::pageSetup);
    bar->addAction(QStringLiteral("打印"), this, &ReportPreview::print);
    bar->addAction(QStringLiteral("打开"), this, &ReportPreview::openReport);
    bar->addAction(QStringLiteral("保存PDF"), this, &ReportPreview::savePdf);
    bar->addAction(QStringLiteral("导出"), this, &ReportPreview::exportPages);
    bar->addSeparator();
    bar->addAction(QStringLiteral("退出"), this, &QDialog::reject);

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PreviewPage(m_scroll);
    m_view->report = &m_report;
    m_scroll->setWidget(m_view);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);

    // Comes last, because it reaches the zoom box, the page box and the view.
    setZoom(1.0);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::showTitle()
{
    setWindowTitle(m_report.title.isEmpty() ? QStringLiteral("打印预览")
                   : m_report.wholeTitle    ? m_report.title
                                            : QStringLiteral("打印预览 - ") + m_report.title);
}

QPrinter &ReportPreview::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_report.setupPrinter(*m_printer);
        m_printer->setDocName(m_report.title);
    }
    return *m_printer;
}

// Takes an index from 0 and clamps it, so the buttons can pass m_page - 1 or m_page + 1 without a
// check. The found mark belongs to one page and is dropped when the page changes.
void ReportPreview::setCurrentPage(int page)
{
    if (m_report.pageCount() == 0)
        return;
    page = std::clamp(page, 0, m_report.pageCount() - 1);
    if (page != m_page) {
        m_page = page;
        m_view->mark = QRectF();
    }
    updatePage();
}

void ReportPreview::setZoom(double zoom)
{
    m_zoom = zoom;
    // A fitted zoom such as 1.37 matches no entry and leaves the box on the fit choice the user
    // picked.
    int match = -1;
    for (int i = 0; i < m_zoomBox->count(); ++i)
        if (std::abs(m_zoomBox->itemData(i).toDouble() - zoom) < 1e-9)
            match = i;
    if (match >= 0)
        m_zoomBox->setCurrentIndex(match);
    updatePage();
}

void ReportPreview::updatePage()
{
    m_view->page = m_page;
    m_view->pixelsPerMm = m_zoom * logicalDpiX() / 25.4;
    m_view->relayout();
    // Without the block setValue() could emit valueChanged and lead back through setCurrentPage()
    // to here.
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setValue(m_page + 1);
}

bool ReportPreview::findNext(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Search from the item after the last hit, round the whole report once.
    int page = m_findPage < 0 ? m_page : m_findPage;
    int item = m_findPage < 0 ? -1 : m_findItem;
    // One step more than there are pages: the starting page comes up twice, first from the item
    // after the last hit and at the end from its first item. With 3 pages and a start at index 1
    // the order is 1, 2, 0, 1.
    for (int step = 0; step <= m_report.pageCount(); ++step) {
        const QList<PlacedItem> &items = m_report.pages.at(page).items;
        for (int i = item + 1; i < items.size(); ++i) {
            // Lines are joined without a separator, so a word broken across two lines is still
            // found.
            if (items.at(i).lines.join(QString()).contains(text, Qt::CaseInsensitive)) {
                m_findPage = page;
                m_findItem = i;
                // Has to come before the mark is set, since a page change clears it.
                setCurrentPage(page);
                m_view->mark = items.at(i).rect;
                m_view->update();
                m_scroll->ensureVisible(int(items.at(i).rect.center().x() * m_view->pixelsPerMm),
                                        int(items.at(i).rect.center().y() * m_view->pixelsPerMm));
                return true;
            }
        }
        page = (page + 1) % m_report.pageCount();
        item = -1;
    }
    m_findPage = m_findItem = -1;
    return false;
}

void ReportPreview::runFind()
{
    const QString text = m_findText->text();
    if (!text.isEmpty() && !findNext(text))
        Msg::info(QStringLiteral("没有找到“%1”。").arg(text));
}

namespace {

// The program's own file of a saved report, beside its PDF.
QString savedReportFile(const QString &pdf)
{
    const QString base = pdf.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
        ? pdf.chopped(4)
        : pdf;
    return base + QStringLiteral(".tqr");
}

} // namespace

bool ReportPreview::exportTo(const QString &fileName)
{
    QString error;
    // A name ending in .png gives pictures; any other gives a PDF and, once that succeeded, the
    // saved report beside it for openSaved() to read. If the second write fails the result is
    // false although the PDF is already written.
    const bool ok = fileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)
        ? m_report.writePng(fileName, 150, &error)
        : m_report.writePdf(fileName, &error)
            && m_report.writeFile(savedReportFile(fileName), &error);
    if (!ok)
        Msg::error(error);
    return ok;
}

bool ReportPreview::openSaved(const QString &fileName)
{
    // A PDF name leads to the saved report beside it: "bill.pdf" reads "bill.tqr". The PDF itself
    // is not read.
    const QString file = fileName.endsWith(QLatin1String(".tqr"), Qt::CaseInsensitive)
        ? fileName
        : savedReportFile(fileName);
    // Read into a local, so a failed read leaves the shown report as it was.
    PreparedReport saved;
    QString error;
    if (!PreparedReport::readFile(file, &saved, &error)) {
        Msg::error(error);
        return false;
    }
    m_report = saved;
    m_printer.reset();   // the saved pages may have another size
    m_page = 0;
    m_findPage = m_findItem = -1;
    m_view->mark = QRectF();
    showTitle();
    {
        // A shorter range can change the box's value and emit valueChanged; blocked, it cannot
        // turn a page while the reset is under way.
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setRange(1, std::max(1, m_report.pageCount()));
    }
    m_pageCount->setText(QStringLiteral(" / %1 ").arg(m_report.pageCount()));
    updatePage();
    return true;
}

void ReportPreview::openReport()
{
    const QString name = QFileDialog::getOpenFileName(
        this, QStringLiteral("打开报表"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStringLiteral("保存的报表 (*.pdf *.tqr)"));
    if (!name.isEmpty())
        openSaved(name);
}

void ReportPreview::print()
{
    QPrintDialog dialog(&printer(), this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, std::max(1, m_report.pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Set after the dialog, so it overrides whatever was chosen there.
    printer().setCollateCopies(false);
    QString error;
    if (!m_report.print(printer(), &error))
        Msg::error(error);
}

void ReportPreview::pageSetup()
{
    // Accepted settings go into the shared printer for later printing; the pages shown come from
    // the report and stay as they are.
    QPageSetupDialog dialog(&printer(), this);
    dialog.exec();
}

namespace {

QString startFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString suggestedName(const PreparedReport &r, const char *suffix)
{
    const QString base = r.title.isEmpty() ? QStringLiteral("报表") : r.title;
    return startFolder() + QLatin1Char('/') + base + QLatin1String(suffix);
}

} // namespace

void ReportPreview::savePdf()
{
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("保存为PDF"),
                                                suggestedName(m_report, ".pdf"),
                                                QStringLiteral("PDF 文件 (*.pdf)"));
    if (name.isEmpty())
        return;
    // exportTo() goes by the ending, so even "bill.png" becomes "bill.png.pdf" here and is written
    // as a PDF.
    if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name += QStringLiteral(".pdf");
    exportTo(name);
}

void ReportPreview::exportPages()
{
    const QString pdf = QStringLiteral("PDF 文件 (*.pdf)");
    const QString png = QStringLiteral("PNG 图片 (*.png)");
    QString filter = pdf;
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("导出"),
                                                suggestedName(m_report, ".pdf"),
                                                pdf + QStringLiteral(";;") + png, &filter);
    if (name.isEmpty())
        return;
    // A typed ending wins over the filter: "bill.pdf" stays a PDF with the PNG filter chosen,
    // while plain "bill" becomes "bill.png".
    const QString suffix = filter == png ? QStringLiteral(".png") : QStringLiteral(".pdf");
    if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
        && !name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        name += suffix;
    exportTo(name);
}

void ShowReportPreview(const PreparedReport &report, QWidget *parent)
{
    if (previewSink()) {
        previewSink()(report);
        return;
    }
    // Over the window that asked, or the modal window on top when none was named.
    QWidget *owner = parent ? parent->window() : QApplication::activeModalWidget();
    ReportPreview preview(report, owner);
    // Maximized through its state and made visible by exec() itself: a dialog that is already
    // shown when exec() runs never becomes modal, and the modal window under it then blocks
    // every click and key meant for the preview.
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    preview.exec();
}

// Stays in force for later previews until replaced; an empty function brings the dialog back.
void setPreviewSink(std::function<void(const PreparedReport &)> sink)
{
    previewSink() = std::move(sink);
}

} // namespace Report
