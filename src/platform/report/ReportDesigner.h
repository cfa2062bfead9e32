#pragma once

#include "platform/report/PreparedReport.h"
#include "platform/report/TemplateDocument.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace Report {

// A name the designer offers for insertion: a variable the print sets or a field of the lines,
// with what it means and a value for the preview.
struct DesignerName {
    QString name;
    QString meaning;
    QString sample;
};

// What the caller knows about the template: the variables its print sets (the company lines
// with their real values), the fields its lines yield.
struct DesignerContext {
    QList<DesignerName> variables;
    QList<DesignerName> fields;
};

// The bill-template designer: the bands and objects drawn on a millimetre grid, a property
// panel, the names to insert, the page set-up, and beside it the template as it prints with
// sample values. Every edit can be undone; unsaved edits survive a crash in a recovery copy.
class ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    explicit ReportDesigner(const DesignerContext &context, QWidget *parent = nullptr);
    ~ReportDesigner() override;

    // Opens the template; offers the recovery copy of edits left unsaved. False (said to the
    // user) when the file cannot be read: then nothing is ever written to it.
    bool openFile(const QString &fileName);

    TemplateDocument *document() const { return m_doc; }
    QGraphicsView *view() const { return m_view; }
    const QList<ObjectRef> &selection() const { return m_selection; }
    void select(const QList<ObjectRef> &refs);
    int currentBand() const { return m_band; }
    void setCurrentBand(int band);

    // The preview of the template as it stands (pages painted from it).
    const PreparedReport &previewReport() const { return m_preview; }
    QLabel *previewPane() const { return m_previewLabel; }

    // Saves; a failure is said and the edits stay. True when saved.
    bool save();
    // Leaving: unsaved edits ask whether to save (Yes/No/Cancel). True when it may close.
    bool mayClose();

    // Writes the property panel's values to the selected object (as leaving a box does).
    void commitProperties();

    // Actions, also for tests: the column's place is the selected cell's left edge, else the
    // end of the columns.
    void insertBlankColumn(const QString &title, double widthMm = 20);
    bool deleteSelectedColumn();
    void copySelection();
    void paste();
    void deleteSelection();
    // Inserts the list's current entry into the selected text object.
    void insertChosenName();
    QListWidget *nameList() const { return m_names; }
    QAction *action(const QString &text) const;

    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildActions();
    void buildPanel(QWidget *panel);
    void rebuildScene();
    void sceneSelectionChanged();
    void documentChanged();
    void loadProperties();
    void refreshPreview();
    void itemsDropped();
    void editPage();
    void askBlankColumn();
    double columnPlace() const;

    DesignerContext m_context;
    TemplateDocument *m_doc = nullptr;
    QGraphicsScene *m_scene = nullptr;
    QGraphicsView *m_view = nullptr;
    QList<ObjectRef> m_selection;
    int m_band = -1;
    QList<Object> m_clipboard;
    QHash<int, double> m_handleOrigin;   // band -> where its height handle was drawn
    bool m_rebuilding = false;
    bool m_loadingPanel = false;

    // property panel
    QLabel *m_kindLabel = nullptr;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QDoubleSpinBox *m_x = nullptr, *m_y = nullptr, *m_w = nullptr, *m_h = nullptr;
    QFontComboBox *m_font = nullptr;
    QDoubleSpinBox *m_size = nullptr;
    QCheckBox *m_bold = nullptr, *m_italic = nullptr, *m_underline = nullptr;
    QPushButton *m_color = nullptr;
    QComboBox *m_align = nullptr;
    QCheckBox *m_wrap = nullptr, *m_grow = nullptr;
    QCheckBox *m_frame[4] = {};
    QLineEdit *m_format = nullptr;
    QDoubleSpinBox *m_bandHeight = nullptr;
    QColor m_pickedColor;
    QListWidget *m_names = nullptr;

    QLabel *m_previewLabel = nullptr;
    PreparedReport m_preview;
};

} // namespace Report
