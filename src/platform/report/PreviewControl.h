#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

class QAction;
class QScrollArea;
class QSpinBox;
class QTabBar;
class QTimer;
class QToolBar;
class QWidget;
class TPrintFormControl;

// "预览窗口": the pages of a form print, all one below the other (prvWindow1) or one at a time
// with a tab per page (prvWindow2). The margins are nudged here pixel by pixel; each nudge lays
// the pages out again. It renders about a second after it opens, so that it shows first.
class TfrmPreviewControl : public QDialog
{
    Q_OBJECT
public:
    TfrmPreviewControl(TPrintFormControl *component, QWidget *parent = nullptr);
    ~TfrmPreviewControl() override;

    // Lays out every page again and shows them.
    void RefreshPrinter();
    // The component's new-page action: adds a page image.
    void NewPage();

    TPrintFormControl *component() const { return m_component; }
    int pageCount() const { return int(m_images.size()); }
    QWidget *pageImage(int index) const { return m_images.value(index); }
    QTabBar *tabs() const { return m_tabs; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QSpinBox *fromPage() const { return m_from; }
    QSpinBox *toPage() const { return m_to; }
    QTimer *renderTimer() const { return m_timer; }
    // The tool button of an action by its object name ("btnLeft" ...).
    QAction *action(const char *name) const;

    void First();
    void Prior();
    void Next();
    void Last();
    void Print();
    // "保存PDF": the pages as shown, to a PDF file the user names.
    void SavePdf();
    // Names the PDF file in tests; the save dialog asks when unset. Empty: nothing is saved.
    std::function<QString(QWidget *)> pdfChooser;
    void PrinterSetup();
    void SwitchStyle();
    void MoveMargin(int dx, int dy);

private:
    QAction *addTool(const char *name, const QString &hint);
    void updateHints();
    void showTab(int index);
    void layoutImages();

    QPointer<TPrintFormControl> m_component;
    QToolBar *m_bar = nullptr;
    QTabBar *m_tabs = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_sheet = nullptr;
    QSpinBox *m_from = nullptr;
    QSpinBox *m_to = nullptr;
    QTimer *m_timer = nullptr;
    QList<QWidget *> m_images;
    double m_pageWidth = 0;
    double m_pageHeight = 0;
    int m_shownTab = -1;
};
