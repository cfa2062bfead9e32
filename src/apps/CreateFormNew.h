#pragma once

#include "core/GridWindowApi.h"
#include "core/OutputGate.h"
#include "core/RecordAccess.h"
#include "platform/db/DataSet.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/Msg.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <memory>
#include <optional>

class AppRecordSets;
class DataBinder;
class DataSource;
class QLabel;
class QTabWidget;
class QTimer;
class TSizerPanel;

// A number edit's dictionary range, set by the build on the edits that have one.
inline constexpr char RangeMinProperty[] = "rangeMinimum";
inline constexpr char RangeMaxProperty[] = "rangeMaximum";
// A value-list drop-down (entries code|description), set by the build.
inline constexpr char ValueListProperty[] = "codeListField";

// The kinds of control the form builds; DataFormKindOf answers -1 for any other widget.
enum class DataFormKind { Edit, Combo, Radio, Check, Memo, Image, Attach, Ole, Label, UserLabel,
                          Picture, Bevel, Shape, Calc, Animation };
int DataFormKindOf(const QWidget *widget);

// The tools of the design tool bar that act on the selected control, and whether one acts on
// a control of the kind.
enum class DesignTool { FontName, FontSize, FontColour, BackColour, BorderStyle, Style,
                        Alignment, Caption };
bool DesignToolActsOn(DesignTool tool, DataFormKind kind);

// The table the open data form works on.
extern QString CurDataFormTable;
// The font of the card's controls and labels ([Control] FontName and FontSize of ini\tiq.ini).
extern QFont DataFormFont;
// While true, field captions are spread (SpaceOutName) when labels are made.
extern bool SpaceOutLabels;

// Opens the data form over the opener's set modally ("add", "edit" or "display") and frees it.
// False when it could not be opened (the reason was shown).
bool ShowCustomDataForm(const QString &table, int reserved, const QString &caption,
                        DataSet *dataSet, const QString &mode, const QString &filter);
// The same with a filter that was rewritten already (the grid window's, rewritten when it
// opened): a second pass would turn its next " IS " into " = ".
bool ShowCustomDataFormRewritten(const QString &table, int reserved, const QString &caption,
                                 DataSet *dataSet, const QString &mode, const QString &filter);

// "自定义窗体": one record of an application on one or more pages, its controls built from the
// table and its dictionary and placed by the stored layout (or in columns on demand).
class TfrmMdiChildNew : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMdiChildNew(const QString &mode, QWidget *parent = nullptr);
    ~TfrmMdiChildNew() override;

    // Opens the form's query with the filter and builds the card; false after the data-access
    // error was shown.
    bool OpenForm(const QString &caption, DataSet *opener, const QString &filter);

    void ApplyWindowSettings(const QString &title);
    void FillFieldLists();
    // Stores the layout of the live controls; false (after the error) when nothing was stored.
    bool SaveFormLayout();
    // The layout text of the live controls.
    QString BuildLayoutText(const QString &sectionName) const;
    void ToolButton18Click();

    void CreatePages(int count);
    void BuildFormControls();
    bool IsPageStartField(const QString &name) const;
    int ReadControlMetric(int k, const QString &section, int defaultValue,
                          const QString &suffix) const;
    int CalcListHeight(int a) const;
    QLabel *CreateFieldLabel(int number, const QString &text, bool userLabel, QWidget *control);
    bool ApplyStoredBounds(QWidget *control, const QString &name);
    // 2 to 5 columns, or -1 for "放弃生成".
    void AutoRowClick(int tag);

    // Calculated fields of the layout, each on the set with a name of its own, beside the
    // grid's CalcField<n>, and an edit CalcField<c> bound to it.
    QWidget *AddCalcField();
    void LoadCalcFields();
    void ClearCalcFields();
    // The set's name of the form's calculated field c.
    static QString CalcFieldSetName(int c);

    void LoadPictures();
    void LoadAnimations();
    QWidget *AddAnimationControl(const QString &file, int number);
    // "添加视频": the next animation on the page shown, whose surface is switched off and on
    // again to take it.
    QWidget *AddAnimationOnCurrentPage(const QString &file);
    int AnimationCount() const { return m_animations; }
    QWidget *AddPictureControl(const QString &file, int number);
    QWidget *LoadBevelLine(int number);
    QWidget *LoadShapeLine(int number);

    // ---- design mode ----
    // Switches design mode as the switch "窗体设计" does, without its checks (the layout is
    // being saved or generated).
    void SetDesignOn(bool on);
    bool DesignOn() const { return m_designOn; }
    void Design1Click();
    void menuDesignModeClick();
    void RefreshDesignTools();
    void Timer1Timer() { RefreshDesignTools(); }
    QTimer *refreshTimer() const { return m_refreshTimer; }
    void Design2Click();
    void Design3Click();
    void Design6Click();
    void ToolButton6Click();
    void Design5Click();
    void Design4Click();
    QWidget *AddBevelAt(const QPoint &p1, const QPoint &p2, TSizerPanel *surface);
    QWidget *AddShapeAt(const QPoint &p1, const QPoint &p2, TSizerPanel *surface);
    void FontNameChange();
    void FontSizeChange();
    void ToolButton5Click();
    void ToolButton14Click();
    void btnEditStyleClick();
    void btnBoldClick();
    void btnItalicClick();
    void btnUnderlineClick();
    void btnLeftClick();
    void btnCenterClick();
    void btnRightClick();
    // 0 left, 1 right, 2 centre.
    void SetSelectedAlignment(int value);
    void Label_CaptionChange();
    void Label_CaptionEnter();
    void Label_CaptionExit();
    void Label_CaptionKeyPress();
    void FieldControlClick(QWidget *control);
    void OpenDocumentField(QWidget *control);
    void EditCalcField(QWidget *control);
    void ToolButton4Click();
    void N13Click();
    void ToolButton3Click();
    void btnSizeClick();
    void btnSize1Click();
    void ClassComboxChange(int index);
    // The closing sequence; false keeps the form open.
    bool FormClose();
    QString SelectedControlName() const { return m_selectedControlName; }
    bool EditStyleDown() const { return m_editStyleDown; }
    int ClassTreeWidth() const { return m_classTreeWidth; }
    // The control the tools act on, or null.
    QWidget *selectedControl() const;

    // State read by the later work and by tests.
    QString Mode() const { return m_mode; }
    DataSet *OpenerDataSet() const { return m_opener; }
    // From here on the form shows and edits its own query, no longer the opener's set.
    void DetachFromOpener();
    DataSet *query() const { return m_query; }
    // Where every set over the application's records that the form or its tools open is
    // made (its own query, the query mode's, the detail tables), with the form's rules.
    AppRecordSets &recordSets() const { return *m_sets; }
    DataSource *dataSource() const { return m_source; }
    // The door of every output of the form's records: its user's print and export rights and
    // the fields he may read, read when the form is made.
    const OutputGate &outputGate() const { return m_output; }
    QString SectionName() const { return m_section; }
    int PageCount() const { return m_pageCount; }
    int ColumnCount() const { return m_columnCount; }
    bool LayoutChanged() const { return m_layoutChanged; }
    void setLayoutChanged(bool changed) { m_layoutChanged = changed; }
    QString DeptCondition() const { return m_deptCondition; }
    QList<TSizerPanel *> PageSurfaces() const;
    ProfileFile &layout() { return m_layout; }
    QStringList FindFieldNames() const { return m_findFieldNames; }
    // The detail pages' queries and links; the record display reopens them on each record.
    const QList<DetailEntry> &DetailEntries() const { return m_detailEntries; }
    void setDetailEntries(const QList<DetailEntry> &entries) { m_detailEntries = entries; }
    // The working copy started from the stored layout, re-keyed to this form's section.
    static QString RekeyLayout(const QString &stored, const QString &sectionName);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void buildDesignTools();
    // The list of font families on the design tool bar, made when the bar is first shown or
    // design mode is entered: listing every family costs more than the rest of the form.
    void ensureFontList();
    void placeClassTreeButtons();
    // The class-tree panel at the width (1: a strip) with its size buttons.
    void sizeClassTree(int width);
    void watchControls(QWidget *widget);
    void applyStyleTool(QAction *button, int bit);
    void reopenAfterDesign();
    void restartDesigning(TSizerPanel *surface);
    void showToolsFor(QWidget *control);
    void showStatusOf(QWidget *control);
    bool shiftHeld() const;
    bool postPending();
    void cancelEdit();
    // Greys the output commands (print, preview, export, templates) the user may not use.
    void greyOutputItems();
    void installCalcColumn(int c, const QString &stored);
    template <class T = QWidget> T *tool(const char *name) const;
    TSizerPanel *currentSurface() const;
    bool onDetailGridPage() const;
    void buildMenus();
    void loadWorkingCopy();
    void clearPages();
    void advance(int fieldIndex, QWidget *control, bool blobLike);
    QWidget *surfaceOfPage(int page) const;
    void sizeContents();
    void indexLayout();
    void attachDefaultTexts();
    QString layoutString(const QString &section, const QString &key,
                         const QString &defaultValue) const;
    int layoutInt(const QString &section, const QString &key, int defaultValue) const;
    // A control's stored place and size in this form's section; each missing value from fallback.
    QRect storedGeometry(const QString &name, const QRect &fallback) const;

    QString m_mode;
    QPointer<DataSet> m_opener;
    DataSet *m_query = nullptr;
    // The user's field rights: a field he may not read has no control shown, one he may not
    // write a read-only control; both sets carry the marks whenever they open.
    FieldAccess m_fieldAccess;
    std::unique_ptr<AppRecordSets> m_sets;
    // The dictionary's rules of the form's records are read at their first use.
    bool m_rulesLoaded = false;
    OutputGate m_output;
    DataSource *m_source = nullptr;
    DataBinder *m_binder = nullptr;
    QString m_formTitle;
    QString m_section;
    QString m_homeSection;
    QString m_deptCondition;
    int m_pageCount = 1;
    int m_currentPage = 1;
    int m_masterDetailCount = 0;
    int m_columnCount = 0;
    int m_formStyleAtOpening = 0;
    bool m_makingTitle = false;   // the label being made is the title
    bool m_labelAlign = true;     // [Label] LabelAlign and Left of ini\tiq.ini
    int m_labelLeft = 5;
    bool m_layoutChanged = false;
    bool m_designOn = false;
    // The closing questions (an edit in progress, a changed layout). At the end of the session
    // they are asked with every other window's before any window closes; the close then goes
    // by the kept answers.
    Msg::Button askAboutEdit() const;
    Msg::Button askAboutLayout() const;
    bool askAtSessionEnd();
    std::optional<Msg::Button> m_keptEditAnswer;
    std::optional<Msg::Button> m_keptLayoutAnswer;
    QTabWidget *m_pages = nullptr;
public:
    QTabWidget *pages() const { return m_pages; }
private:
    QList<TSizerPanel *> m_surfaces;
    ProfileFile m_layout;
    QHash<QString, QString> m_index;   // of m_layout: "<section>\n<key>", lower case
    QStringList m_findFieldNames;
    QList<DetailEntry> m_detailEntries;
    int m_userLabels = 0;
    int m_bevels = 0;
    int m_shapes = 0;
    int m_pictures = 0;
    int m_animations = 0;
    int m_calcFields = 0;
    QStringList m_calcSetNames;   // the fields this form added to the set
    // Design mode.
    QTimer *m_refreshTimer = nullptr;
    QString m_selectedControlName;
    bool m_editStyleDown = false;
    int m_classTreeWidth = 0;   // the class-tree panel's width before it was hidden
    // Quantities of one build.
    int m_L = 160, m_T = 90, m_X = 0, m_R = 0, m_W = 180, m_G = 15, m_M = 0, m_D = 0, m_F = 16;
    int m_B = 0;
};
