#pragma once

#include "platform/report/PreparedReport.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QSpinBox;

namespace Report {

class PreviewPage;

// The print preview: prepared pages at a zoom, page by page, from which the user prints, saves
// a PDF or exports PDF or PNG pages. It shows pages prepared by anyone (bills, the business
// analysis sheet), so it never lays anything out itself.
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    explicit ReportPreview(const PreparedReport &report, QWidget *parent = nullptr);
    ~ReportPreview() override;

    int currentPage() const { return m_page; }   // 0-based
    void setCurrentPage(int page);
    double zoom() const { return m_zoom; }       // 1.0 = real size on the screen
    void setZoom(double zoom);

    // Finds the text from the page after the last hit; false when it occurs nowhere.
    bool findNext(const QString &text);
    // Writes a PDF, and beside it the pages in the program's own file (same name, ".tqr") that
    // openSaved reads again; a name ending in ".png" exports PNG pages instead. Says why on
    // failure.
    bool exportTo(const QString &fileName);
    // Shows a report saved by exportTo (its ".tqr" file, or the PDF it was saved beside) in
    // place of the current one; says why and keeps the current one when it cannot.
    bool openSaved(const QString &fileName);

    QPrinter &printer();
    const PreparedReport &report() const { return m_report; }

public Q_SLOTS:
    void print();
    void pageSetup();
    void openReport();
    void savePdf();
    void exportPages();

private:
    void updatePage();
    void showTitle();
    void runFind();

    PreparedReport m_report;
    std::unique_ptr<QPrinter> m_printer;
    int m_page = 0;
    double m_zoom = 1.0;
    int m_findPage = -1;
    int m_findItem = -1;
    PreviewPage *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageCount = nullptr;
    QLineEdit *m_findText = nullptr;
};

// Shows the preview maximized and modal over the parent's window (without a parent, over the
// modal window on top), and returns when the user leaves it. Tests install a sink that receives
// the prepared pages instead, so that nothing modal blocks them (nullptr: the window again).
void ShowReportPreview(const PreparedReport &report, QWidget *parent = nullptr);
void setPreviewSink(std::function<void(const PreparedReport &)> sink);

} // namespace Report
