/*
 * Builds a data-entry window for one table while the program runs, places its controls by a stored
 * layout or a flow rule, and lets the layout be redesigned and saved. OpenForm loads the layout
 * text and opens the query, then FormCreate applies the rights, makes the pages and has
 * BuildFormControls create and bind the controls. Layout reads go through the index m_index, so a
 * change of m_layout needs indexLayout before the next read. Properties set on each widget (kind,
 * number, field name) tell the click handlers, the design tools and BuildLayoutText what it is.
 * FormClose settles a record being edited and a changed layout before the window goes.
 */
#include "apps/CreateFormNew.h"

#include "apps/DataFormHooks.h"
#include "apps/FormEditing.h"
#include "apps/FormDetails.h"
#include "apps/FormSearch.h"
#include "apps/designer/Panelsizerok.h"
#include "core/AppCatalog.h"
#include "core/ClassTree.h"
#include "core/AppRecord.h"
#include "core/CoreSql.h"
#include "core/DesignStore.h"
#include "core/DictLookup.h"
#include "core/DictRules.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/ImportExport.h"
#include "core/ModuleState.h"
#include "core/ProgramSettings.h"
#include "core/SessionWindows.h"
#include "core/UserLogin.h"
#include "grid/AnimationPlayer.h"
#include "grid/Attachments.h"
#include "grid/FileChoice.h"
#include "grid/Font.h"
#include "grid/GridRules.h"
#include "grid/RecordSets.h"
#include "grid/calcfield.h"
#include "platform/db/DataSet.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/office/OfficeFiles.h"
#include "platform/report/PrintFormControl.h"
#include "platform/settings/AppPaths.h"
#include "platform/settings/SafeFile.h"
#include "platform/text/Clock.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"
#include "platform/ui/PlainTextBox.h"
#include "platform/ui/VclColor.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

// One value for the whole program. ShowCustomDataFormRewritten sets it before it makes the form,
// and OpenForm, SaveFormLayout and ClassComboxChange read it later.
QString CurDataFormTable;
// Read from the settings at the start of each BuildFormControls. Labels and calculated fields
// added later in design mode still use it, so they match the fields.
QFont DataFormFont;
// True while AutoRowClick builds an automatic layout; CreateFieldLabel then spreads the captions.
// It is set back as soon as that build is over.
bool SpaceOutLabels = false;

namespace {

constexpr int Cream = 0xF0FBFF;   // $F0FBFF: read-only field controls
// The default back colour of check boxes and, unless the settings name another, of the pages.
constexpr int ButtonFace = -16777201;

// What the layout writer needs to know of a control the form made.
constexpr char KindProperty[] = "formKind";
// The number in the layout keys of a field control: the one with ordinal 3 is stored under
// DBEdit3_Left, DBEdit3_Top and so on. It also tells field controls from labels and decorations.
constexpr char OrdinalProperty[] = "fieldOrdinal";     // k
constexpr const char *CodeListProperty = ValueListProperty;   // a code-list combo box
// The data field a control stands for; the click handlers use it to open an attachment or a
// document.
constexpr char FieldProperty[] = "fieldName";

using Kind = DataFormKind;

void setKind(QWidget *w, Kind kind) { w->setProperty(KindProperty, int(kind)); }
// Gives -1 for a widget that setKind never marked. Callers test for a negative value to leave out
// widgets that are not part of the layout, such as the inner parts of a control.
int kindOf(const QWidget *w)
{
    const QVariant v = w->property(KindProperty);
    return v.isValid() ? v.toInt() : -1;
}

QString intText(int v) { return QString::number(v); }

// Blob-like kinds for the flow rule.
bool blobLike(FieldKind k)
{
    return k == FieldKind::Blob || k == FieldKind::Memo || k == FieldKind::Graphic
           || k == FieldKind::FmtMemo || k == FieldKind::TypedBinary;
}

// The kinds that can be shown in a single line: an edit, a combo box or a radio group.
// BuildFormControls also asks for a size under 200; longer ones get a memo. Boolean is not among
// them, so callers that want it test for it themselves.
bool scalarKind(FieldKind k)
{
    switch (k) {
    case FieldKind::String:
    case FieldKind::WideString:
    case FieldKind::FixedChar:
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
    case FieldKind::LargeInt:
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::BCD:
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
        return true;
    default:
        return false;
    }
}

bool integerKind(FieldKind k)
{
    return k == FieldKind::Integer || k == FieldKind::SmallInt || k == FieldKind::Word
           || k == FieldKind::LargeInt;
}

// An empty text leaves the control as it is, which is how a layout without a font entry keeps the
// default font. The colour goes into both text roles, because labels draw with WindowText and
// edits with Text.
void applyFont(QWidget *w, const QString &text)
{
    if (text.isEmpty())
        return;
    QFont f = w->font();
    int colour = 0;
    StrToFont(text, f, &colour);
    w->setFont(f);
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, VclColor(colour));
    p.setColor(QPalette::Text, VclColor(colour));
    w->setPalette(p);
}

// The counterpart of applyFont. It reads the Text role, also for labels, which is right because
// applyFont and setTextColour set both roles to the same colour.
QString fontText(const QWidget *w)
{
    return FontToStr(w->font(), ColorToVcl(w->palette().color(QPalette::Text)));
}

// Sets three roles because the kinds of control paint with different ones: edits with Base, and
// others with Button or Window.
void setBackColor(QWidget *w, int vcl)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, VclColor(vcl));
    p.setColor(QPalette::Button, VclColor(vcl));
    p.setColor(QPalette::Window, VclColor(vcl));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Reads the role that counts for the kind: Window for a check box, Base for the others.
// setBackColor writes both, so a colour set there comes back unchanged.
int backColor(const QWidget *w)
{
    return ColorToVcl(w->palette().color(kindOf(w) == int(Kind::Check) ? QPalette::Window
                                                                        : QPalette::Base));
}

// The codes are 0 for left, 1 for right and 2 for centre. The layout stores them and showToolsFor
// uses them as an index, so their order must not change.
int alignmentCode(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return 1;
    if (a & Qt::AlignHCenter)
        return 2;
    return 0;
}
// The reverse of alignmentCode. Any code other than 0 and 1 gives centre, so an odd number in a
// layout does no harm here.
Qt::Alignment alignmentOf(int code)
{
    return code == 0 ? Qt::AlignLeft : code == 1 ? Qt::AlignRight : Qt::AlignHCenter;
}

// Writes the four keys that ReadControlMetric, ApplyStoredBounds and storedGeometry read again, so
// the endings have to stay the same there and here. The key DBEdit3 gives DBEdit3_Left,
// DBEdit3_Top, DBEdit3_Width and DBEdit3_Height.
void writeBounds(QStringList &out, const QString &key, const QWidget *w)
{
    out << key + QStringLiteral("_Left=") + intText(w->x())
        << key + QStringLiteral("_Top=") + intText(w->y())
        << key + QStringLiteral("_Width=") + intText(w->width())
        << key + QStringLiteral("_Height=") + intText(w->height());
}

// A file under the program folder is kept relative to it, so that the layout survives the
// folder moving; only a path that starts with the folder counts.
QString storedPictureName(const QString &file)
{
    // With the program folder /opt/app/ the file /opt/app/pic/a.bmp is kept as pic/a.bmp;
    // decorationFile puts the folder in front again when the layout is read.
    const QString home = AppPaths::programFolder();
    if (file.startsWith(home))
        return file.mid(home.size());
    return file;
}

// Characters no file name may hold become "_", so a caption never leaves the program folder.
QString screenFileName(const QString &caption)
{
    // The caption a/b:c gives the name a_b_c. Control characters, those below 32, are replaced as
    // well.
    QString name = caption;
    for (QChar &c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"'
            || c == u'<' || c == u'>' || c == u'|' || c.unicode() < 32)
            c = u'_';
    return name;
}

} // namespace

int DataFormKindOf(const QWidget *widget) { return kindOf(widget); }

// ---- opening ----------------------------------------------------------------------------------

bool ShowCustomDataForm(const QString &table, int reserved, const QString &caption,
                        DataSet *dataSet, const QString &mode, const QString &filter)
{
    // Rewriting the filter depends on today's date and is done here once. A caller whose filter
    // was rewritten already, such as the grid window's extension, calls the second function
    // directly.
    return ShowCustomDataFormRewritten(table, reserved, caption, dataSet, mode,
                                       GridRules::RewriteOpenFilter(filter, Clock::today()));
}

// Opens the form and returns when the user has closed it. False means that the form's query could
// not be opened; OpenForm has shown the error by then and no window appears.
bool ShowCustomDataFormRewritten(const QString &table, int, const QString &caption,
                                 DataSet *dataSet, const QString &mode, const QString &filter)
{
    // These globals have to be set before OpenForm, which builds its select and the name of its
    // layout section from the table.
    CurDataFormTable = table;
    CurAppFilter = filter;
    auto form = std::make_unique<TfrmMdiChildNew>(mode);
    if (!form->OpenForm(caption, dataSet, filter))
        return false;
    // Input to the program's other windows is blocked while the form is open. The unique_ptr owns
    // the form, so it must not also delete itself when it is closed.
    form->setWindowModality(Qt::ApplicationModal);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->show();
    // The window is modal: its own loop runs until it is closed.
    QEventLoop loop;
    // WaitForMoreEvents lets the loop sleep between events instead of turning all the time.
    // Closing hides the form, which ends the loop; a refused close leaves it visible and the loop
    // goes on.
    while (form->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return true;
}

// Makes the empty shell: the page widget, the data source with its binder, and the menus and tool
// bars. No table is known yet; OpenForm brings it.
TfrmMdiChildNew::TfrmMdiChildNew(const QString &mode, QWidget *parent)
    : QMainWindow(parent), m_mode(mode), m_layout(ProfileFile::fromText(QString()))
{
    setObjectName(QStringLiteral("frmMdiChildNew"));
    setWindowTitle(QStringLiteral("自定义窗体"));
    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("PageControl2"));
    setCentralWidget(m_pages);
    m_source = new DataSource(this);
    m_source->setObjectName(QStringLiteral("DataSource1"));
    m_binder = new DataBinder(this);
    m_binder->setDataSource(m_source);
    // The function is called back by the record sets and may come more than once; the flag lets
    // the rules load a single time. It is raised before the load, so a call made during loading
    // returns at once.
    m_sets = std::make_unique<AppRecordSets>([this] {
        if (m_rulesLoaded)
            return;
        m_rulesLoaded = true;
        LoadDataFormRules(*this, m_sets->rules());
    });
    buildMenus();
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    // The count of the records the form shows; the record display fills it.
    auto *count = new QLabel(statusBar());
    count->setObjectName(QStringLiteral("RecordNumber"));
    statusBar()->addPermanentWidget(count);
    // The form ends with the session that opened it, after its closing questions.
    SessionWindows::join(this, {[this] { return askAtSessionEnd(); }, [this] {
                                    // With both answers dropped, the next closing asks its
                                    // questions again.
                                    m_keptEditAnswer.reset();
                                    m_keptLayoutAnswer.reset();
                                }});
}

// The controls let go of their fields before the calculated fields are removed. The removal is
// needed because the data set may be the opener's, which lives on after this form.
TfrmMdiChildNew::~TfrmMdiChildNew()
{
    m_binder->unbindAll();
    ClearCalcFields();
}

// Makes the menus and the main, right and bottom tool bars. The object names are what the rest of
// the form works with: rights, hooks and tools find the actions with findChild, so renaming one
// cuts it off without any compile error.
void TfrmMdiChildNew::buildMenus()
{
    QMenu *manage = menuBar()->addMenu(QStringLiteral("管理"));
    manage->setObjectName(QStringLiteral("N1"));
    QAction *design = manage->addAction(QStringLiteral("设计模式"));
    design->setObjectName(QStringLiteral("mnuDesign"));
    design->setCheckable(true);
    design->setChecked(CreatingDataWindow);
    connect(design, &QAction::triggered, this, [this] { menuDesignModeClick(); });
    QMenu *make = manage->addMenu(QStringLiteral("生成窗体"));
    make->setObjectName(QStringLiteral("mnuAutoRow"));
    // The number of columns is copied into each handler and passed to AutoRowClick as its tag. The
    // undo item below passes -1, which stands for giving up the automatic layout.
    for (int columns = 2; columns <= 5; ++columns) {
        QAction *a = make->addAction(QString::number(columns) + QStringLiteral("列"));
        a->setObjectName(QStringLiteral("mnuCol") + QString::number(columns));
        connect(a, &QAction::triggered, this, [this, columns] { AutoRowClick(columns); });
    }
    QAction *undo = manage->addAction(QStringLiteral("放弃生成"));
    undo->setObjectName(QStringLiteral("mnuUndoAuto"));
    undo->setEnabled(false);
    connect(undo, &QAction::triggered, this, [this] { AutoRowClick(-1); });
    manage->addAction(QStringLiteral("查询项目"))->setObjectName(QStringLiteral("mnuQueryItems"));
    QAction *save = manage->addAction(QStringLiteral("保存当前设置信息"));
    save->setObjectName(QStringLiteral("ToolButton18"));
    connect(save, &QAction::triggered, this, [this] { ToolButton18Click(); });
    QAction *quit = manage->addAction(QStringLiteral("退出"));
    quit->setObjectName(QStringLiteral("N13"));
    connect(quit, &QAction::triggered, this, [this] { N13Click(); });
    menuBar()->addMenu(QStringLiteral("编辑"))->setObjectName(QStringLiteral("mnuEdit"));
    menuBar()->addMenu(QStringLiteral("输入法"))->setObjectName(QStringLiteral("mnuIme"));

    QToolBar *main = addToolBar(QStringLiteral("ToolBar1"));
    main->setObjectName(QStringLiteral("ToolBar1"));
    // Adds an action to the main bar and returns it, so that the caller can connect it in the same
    // statement.
    const auto button = [main](const char *name, const QString &text) {
        QAction *a = main->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    button("btnAdd", QStringLiteral("添加"));
    button("btnDelete", QStringLiteral("删除"));
    button("btnModi", QStringLiteral("修改"));
    connect(button("btnSave", QStringLiteral("保存")), &QAction::triggered, this, [this] {
        // The typed text has to reach the record before it is posted. When writePending refuses,
        // the test ends there and nothing is posted.
        if (m_binder->writePending() && m_source->dataSet() && m_source->dataSet()->isEditing())
            m_source->dataSet()->post();
    });
    connect(button("btnCancel", QStringLiteral("取消")), &QAction::triggered, this,
            [this] { cancelEdit(); });
    // 打印 has no action of its own: a click opens its menu at once.
    if (auto *print = qobject_cast<QToolButton *>(
            main->widgetForAction(button("btnPrint", QStringLiteral("打印")))))
        print->setPopupMode(QToolButton::InstantPopup);
    connect(button("btnClose", QStringLiteral("关闭")), &QAction::triggered, this,
            &QWidget::close);

    // This bar and the bottom one start hidden; ApplyWindowSettings shows the one that the stored
    // window settings ask for.
    QToolBar *right = new QToolBar(QStringLiteral("ToolBarRight"), this);
    right->setObjectName(QStringLiteral("ToolBarRight"));
    right->addAction(QStringLiteral("确认"))->setObjectName(QStringLiteral("btnRightOk"));
    right->addAction(QStringLiteral("取消"))->setObjectName(QStringLiteral("btnRightCancel"));
    addToolBar(Qt::RightToolBarArea, right);
    right->hide();
    QToolBar *bottom = new QToolBar(QStringLiteral("ToolBarBottom"), this);
    bottom->setObjectName(QStringLiteral("ToolBarBottom"));
    bottom->addAction(QStringLiteral("添加"))->setObjectName(QStringLiteral("BitBtn3"));
    bottom->addAction(QStringLiteral("确认"))->setObjectName(QStringLiteral("btns1"));
    bottom->addAction(QStringLiteral("取消"))->setObjectName(QStringLiteral("btnBottomCancel"));
    addToolBar(Qt::BottomToolBarArea, bottom);
    bottom->hide();
    // This comes last because it looks for the save action ToolButton18, made above, to put it on
    // the formatting line as well.
    buildDesignTools();
}

// Disables the print and export items according to the output rights. Most of the items are made
// by the hooks, so FormCreate calls this after them. A name that no hook has made is passed over.
void TfrmMdiChildNew::greyOutputItems()
{
    // Their handlers ask the gate again, whatever reaches them past the items.
    const auto grey = [this](const char *name, bool allowed) {
        if (QAction *a = findChild<QAction *>(QLatin1String(name)))
            a->setEnabled(allowed);
    };
    for (const char *name : {"N34", "MenuItem1", "MenuItem3", "MenuItem6"})
        grey(name, m_output.mayPrint());
    // The Word templates are printed and kept as files.
    grey("mnuDataToDoc", m_output.mayPrint() && m_output.mayExport());
    for (const char *name : {"MenuItem2", "N54", "N44", "mnuDataToxls", "btnExcelOut"})
        grey(name, m_output.mayExport());
    // The menu bar's 打印 (the print button shares its menu and follows the print right).
    if (auto *print = findChild<QMenu *>(QStringLiteral("PopupMenuPrint"))) {
        // The menu bar entry has no name to look for, so it is found by the menu it opens. It
        // stays enabled while at least one of the two rights is given.
        for (QAction *a : menuBar()->actions()) {
            if (a->menu() == print)
                a->setEnabled(m_output.mayPrint() || m_output.mayExport());
        }
    }
}

// The controls are loaded again even when no edit was open, so text typed but not yet written to
// the record disappears too.
void TfrmMdiChildNew::cancelEdit()
{
    if (m_source->dataSet() && m_source->dataSet()->isEditing())
        m_source->dataSet()->cancel();
    m_binder->load();
}

void TfrmMdiChildNew::indexLayout()
{
    // The build reads the layout a thousand times: an index, first occurrence of a key
    // winning, as the settings files read.
    m_index.clear();
    // Lines ahead of the first header are filed under an empty section name.
    QString section;
    const QStringList lines = m_layout.text().split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Leaves out lines without an equals sign and lines where nothing stands before it.
        if (eq <= 0)
            continue;
        // Section and key are joined by a line break, which neither can contain, so two different
        // pairs cannot give the same index key. Both are in lower case: DBEdit0_Left=160 under
        // [Staff-12] is filed as staff-12, line break, dbedit0_left.
        const QString key = section + u'\n' + line.left(eq).trimmed().toLower();
        // Everything after the first equals sign is the value, so a value may contain further
        // equals signs.
        if (!m_index.contains(key))
            m_index.insert(key, line.mid(eq + 1));
    }
}

// The default stands in for a missing key, not for an empty value: a key stored with nothing after
// the equals sign gives an empty text.
QString TfrmMdiChildNew::layoutString(const QString &section, const QString &key,
                                      const QString &defaultValue) const
{
    const auto it = m_index.constFind(section.toLower() + u'\n' + key.toLower());
    return it == m_index.cend() ? defaultValue : *it;
}

// Each of the four numbers falls back by itself, so a layout that stores just the position still
// takes effect. ApplyStoredBounds is stricter and wants all four.
QRect TfrmMdiChildNew::storedGeometry(const QString &name, const QRect &fallback) const
{
    return QRect(layoutInt(m_section, name + QStringLiteral("_Left"), fallback.x()),
                 layoutInt(m_section, name + QStringLiteral("_Top"), fallback.y()),
                 layoutInt(m_section, name + QStringLiteral("_Width"), fallback.width()),
                 layoutInt(m_section, name + QStringLiteral("_Height"), fallback.height()));
}

// Text that is not a number gives the default, just as a missing key does.
int TfrmMdiChildNew::layoutInt(const QString &section, const QString &key,
                               int defaultValue) const
{
    const auto it = m_index.constFind(section.toLower() + u'\n' + key.toLower());
    if (it == m_index.cend())
        return defaultValue;
    // Read as the settings files read numbers: decimal, or hexadecimal as 0x1F or $1F.
    const QString v = it->trimmed();
    bool ok = false;
    int value = v.toInt(&ok);
    // The value $1F and the value 0x1F both give 31. The decimal reading is tried first and fails
    // on both.
    if (!ok && v.startsWith(u'$'))
        value = v.mid(1).toInt(&ok, 16);
    else if (!ok && v.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        value = v.mid(2).toInt(&ok, 16);
    return ok ? value : defaultValue;
}

// Replaces the first line of the stored text with the section name in use, so a layout saved under
// another table or ID is still found. The text [Old-3] followed by Formwidth=800 becomes
// [Staff-12] followed by the same line. An empty text gives the header alone, and with it the
// defaults.
QString TfrmMdiChildNew::RekeyLayout(const QString &stored, const QString &sectionName)
{
    QStringList lines = stored.split(u'\n');
    // Removes the carriage returns of texts with Windows line ends; otherwise they would stay at
    // the end of each value.
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    if (!lines.isEmpty())
        lines.removeFirst();
    lines.prepend(u'[' + sectionName + u']');
    return lines.join(u'\n');
}

// A layout that cannot be read counts as an empty one: the form then opens with its automatic
// placement instead of failing.
void TfrmMdiChildNew::loadWorkingCopy()
{
    // Rebuilt from the stored text at every opening: another form's layout never applies.
    QString stored;
    try {
        stored = DesignStore::load(CurAppID.toInt(), DesignStore::Kind::FormLayout).text;
    } catch (const DbError &) {
        stored.clear();
    }
    m_layout = ProfileFile::fromText(RekeyLayout(stored, m_section));
    indexLayout();
}

// Prepares all that FormCreate builds on: window settings, filter, layout, rights and the open
// query. The steps depend on each other, since the layout needs the section name and the query
// needs the rights. Returns false when the query cannot be opened.
bool TfrmMdiChildNew::OpenForm(const QString &caption, DataSet *opener, const QString &filter)
{
    m_opener = opener;
    m_formTitle = caption;
    ApplyWindowSettings(caption);
    setWindowTitle(caption);
    // The department condition joins the filter as the grid window's opening joins it.
    if (CurUserLevel != 0 && CurUserLevel != 1 && !CurAppDeptField.isEmpty()
        && TableHasField(CurDataFormTable, CurAppDeptField)) {
        // Applies to users of levels other than 0 and 1, and just when the table really has the
        // department field. The condition is also kept by itself in m_deptCondition, apart from
        // the filter it was joined to.
        m_deptCondition = GridRules::DeptConditionOnly(CurAppDeptField, CurUserGroup);
        CurAppFilter = GridRules::JoinDeptCondition(filter, CurAppDeptField, CurUserGroup)
                           .trimmed();
        DeptFilterApplied = true;
    } else {
        CurAppFilter = filter.trimmed();
    }
    // The table Staff and the application 12 give the section Staff-12. AutoRowClick changes
    // m_section for a while and uses m_homeSection to find the way back.
    m_section = CurDataFormTable + u'-' + CurAppID;
    m_homeSection = m_section;
    // Kept for giving up an automatic layout, which sets the style to 1.
    m_formStyleAtOpening = CurAppFormStyle;
    // Needs m_section, since it puts the stored layout under that name.
    loadWorkingCopy();

    const QString fieldList = CurAppFieldList.trimmed().isEmpty() ? QStringLiteral(" * ")
                                                                  : CurAppFieldList;
    // The user's rights, read once for the form, its tools and every set it opens.
    m_sets->readRights(CurAppID);
    m_fieldAccess = m_sets->fieldAccess();
    // The form's own query is opened even when there is an opener: its fields decide which
    // controls are built. The records shown come from m_source, which may hold the opener's set
    // instead.
    m_query = m_sets->make(AppRecordSets::Role::Records, this, QStringLiteral("ADOQuery1"));
    // The limits are put on the opener's fields too, and again whenever these are made anew,
    // because new fields start without them. The connection belongs to the form and ends with it.
    if (DataSet *ds = m_opener.data(); ds && m_fieldAccess.restricted()) {
        m_fieldAccess.applyTo(*ds);
        connect(ds, &DataSet::fieldsChanged, this, [this, ds] { m_fieldAccess.applyTo(*ds); });
    }
    m_query->setSql(QStringLiteral("select ") + fieldList + QStringLiteral(" from ")
                    + CurDataFormTable);
    try {
        if (!CurAppFilter.isEmpty()) {
            m_query->setFilter(CurAppFilter);
            m_query->setFiltered(true);
        }
        // The filter is set before the opening, so a wrong filter shows up here as a refused open.
        // The message is shown and the caller drops the form.
        m_query->open();
    } catch (const DbError &e) {
        Msg::error(e.message());
        return false;
    }
    // The card works on the opener's record when there is one.
    m_source->setDataSet(m_opener ? m_opener.data() : m_query);
    // The source must be set by now, because the build binds its controls to that set and adds the
    // calculated fields to it.
    FormCreate();
    return true;
}

// Turns the opened query into the finished form. The buttons are shown or hidden first, because
// BuildFormControls reads the visibility of btnModi to decide whether fields can be written. The
// pages must exist before the controls, and the hooks come after both, since they work on a built
// form.
void TfrmMdiChildNew::FormCreate()
{
    // The card, the table view and the detail pages look up each field several times.
    const DictLookupScope lookups;
    // Read before the rights are applied below, where the print button already depends on it.
    m_output = OutputGate::forCurrentApplication();
    // Level 0 keeps all buttons and the design items. Others see the buttons their rights allow,
    // and the design items are disabled for them.
    if (CurUserLevel != 0) {
        const TAppRights rights = m_sets->rules().context.rights;
        const auto show = [this](const char *name, bool on) {
            if (QAction *a = findChild<QAction *>(QLatin1String(name)))
                a->setVisible(on);
        };
        // Save and cancel serve both adding and changing, so either right is enough to show them.
        show("btnAdd", rights.addRight);
        show("btnDelete", rights.deleteRight);
        show("btnModi", rights.updateRight);
        show("btnSave", rights.addRight || rights.updateRight);
        show("btnCancel", rights.addRight || rights.updateRight);
        show("btnPrint", m_output.mayPrint());
        for (const char *name : {"mnuDesign", "mnuQueryItems", "Design1"})
            findChild<QAction *>(QLatin1String(name))->setEnabled(false);
        findChild<QMenu *>(QStringLiteral("mnuAutoRow"))->setEnabled(false);
    }
    // The application's modes come after the user's rights and can just take buttons away. Query
    // mode hides all five; update mode hides adding and deleting.
    if (CurAppQueryMode)
        for (const char *name : {"btnAdd", "btnDelete", "btnModi", "btnSave", "btnCancel"})
            findChild<QAction *>(QLatin1String(name))->setVisible(false);
    if (CurAppUpdateMode)
        for (const char *name : {"btnAdd", "btnDelete"})
            findChild<QAction *>(QLatin1String(name))->setVisible(false);

    // The stored link of a master/detail application goes back into its row.
    const QString md = layoutString(m_section, QStringLiteral("MasterDetail"), {});
    const QString second = layoutString(m_section, QStringLiteral("SecondTable"), {});
    // Both parts of the link have to be present, or the row is left alone. A failed update is
    // passed over, so that the form still opens.
    if (!md.isEmpty() && !second.isEmpty()) {
        try {
            Db::run(Db::shared(), QStringLiteral("update usys_system set EqualField=:a, SecondTable=:b "
                                        "where id=:c"),
                         {{QStringLiteral(":a"), md}, {QStringLiteral(":b"), second},
                          {QStringLiteral(":c"), CurAppID.toInt()}});
        } catch (const DbError &) {
        }
    }
    FillFieldLists();
    // The page count from the application is raised to at least one, so there is always a surface
    // to build on.
    m_pageCount = std::max(1, CurAppPageCount);
    try {
        m_masterDetailCount = CountMasterDetail(CurAppID);
    } catch (const DbError &) {
        m_masterDetailCount = 0;
    }
    // Must precede the build, because surfaceOfPage picks from the surfaces made here.
    CreatePages(m_pageCount);
    BuildFormControls();
    m_currentPage = 1;

    const QRect g = geometry();
    // Without a stored size the form opens at no less than 800 by 600.
    const int w = layoutInt(m_section, QStringLiteral("Formwidth"), std::max(g.width(), 800));
    const int h = layoutInt(m_section, QStringLiteral("FormHeight"), std::max(g.height(), 600));
    const int left = layoutInt(m_section, QStringLiteral("FormLeft"), g.x());
    const int top = layoutInt(m_section, QStringLiteral("Formtop"), g.y());
    resize(w, h);
    // A negative position means maximised: BuildLayoutText writes -4 for both values when the
    // window was saved in that state.
    if (left < 0 || top < 0)
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        move(left, top);
    if (DataFormHooks::searchTools())
        DataFormHooks::searchTools()(*this);
    // The detail pages are handed to the search tools, and the template menus join their print
    // drop-down: both come after the tools.
    if (DataFormHooks::detailPages())
        DataFormHooks::detailPages()(*this);
    if (DataFormHooks::templateMenus())
        DataFormHooks::templateMenus()(*this);
    greyOutputItems();
    if (m_mode != QStringLiteral("display")
        && ShopIni().readBool(CurAppTitle, QStringLiteral("ClassDisplay"), true)
        && DataFormHooks::ShowClassTree())
        DataFormHooks::ShowClassTree()(*this);
    // The buttons need the width of the class tree, so they are placed after the hook that may
    // have made it.
    placeClassTreeButtons();
    try {
        ApplyDisplayFormats(m_source, CurAppTitle);
    } catch (const DbError &) {
    }
    // Without record editing installed the form opens the record for adding or changing by itself.
    // An empty set cannot be edited, so in that case the edit is left out.
    if (!DataFormHooks::recordEditing() && m_source->dataSet()) {
        DataSet *ds = m_source->dataSet();
        try {
            if (m_mode == QStringLiteral("add"))
                ds->append();
            else if (m_mode == QStringLiteral("edit") && !ds->isEmpty())
                ds->edit();
        } catch (const DbError &e) {
            Msg::error(e.message());
        }
    }
    m_binder->load();
    // Record editing starts from the loaded controls: its display follows the binder's.
    if (DataFormHooks::recordEditing())
        DataFormHooks::recordEditing()(*this);
}

// Applies the tool bar place, the frame style and the navigator stored for this title. Without a
// row, or when it cannot be read, the window keeps the shape the constructor gave it. It has to
// run before the window is shown, because changing window flags hides a visible window.
void TfrmMdiChildNew::ApplyWindowSettings(const QString &title)
{
    if (FullDesktop)
        return;
    std::optional<QSqlRecord> row;
    try {
        row = FindModuleRow(title, QStringLiteral("0"));
    } catch (const DbError &) {
    }
    if (!row)
        return;
    const QString bar = RowText(*row, QStringLiteral("ToolBar")).trimmed();
    // The stored value picks the bar: 3 moves the main bar to the bottom, 1 or 2 shows the right
    // bar, and 4 shows the separate bottom bar. Other values leave the main bar alone at the top.
    QToolBar *main = findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    if (bar == QStringLiteral("3"))
        addToolBar(Qt::BottomToolBarArea, main);
    findChild<QToolBar *>(QStringLiteral("ToolBarRight"))
        ->setVisible(bar == QStringLiteral("1") || bar == QStringLiteral("2"));
    findChild<QToolBar *>(QStringLiteral("ToolBarBottom"))->setVisible(bar == QStringLiteral("4"));
    const QString style = RowText(*row, QStringLiteral("WindowStyle")).trimmed();
    if (style == QStringLiteral("bsNone"))
        setWindowFlag(Qt::FramelessWindowHint);
    else if (style == QStringLiteral("bsSingle") || style == QStringLiteral("bsDialog"))
        setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    if (RowText(*row, QStringLiteral("Navigator")).trimmed() == QStringLiteral("1")) {
        // The navigator is tied to the source, not to a data set, so it can be made here although
        // OpenForm sets the data set later.
        auto *nav = new DataNavigator(this);
        nav->setObjectName(QStringLiteral("DBNavigator1"));
        nav->setDataSource(m_source);
        addToolBar(Qt::BottomToolBarArea, nav);
    }
}

// Collects the fields that can serve for finding and grouping: single-line kinds and Boolean.
// ClassComboxChange uses positions in this list, so anything that offers the names has to keep
// their order.
void TfrmMdiChildNew::FillFieldLists()
{
    m_findFieldNames.clear();
    DataSet *ds = m_query;
    if (!ds)
        return;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const Field *f = ds->field(i);
        if (f->kind() == FieldKind::AutoInc || !(scalarKind(f->kind())
                                                  || f->kind() == FieldKind::Boolean))
            continue;
        // An attachment's extension is no field to find, group or class by.
        if (GridRules::IsAttachmentExtension(*ds, f->fieldName()))
            continue;
        m_findFieldNames << f->fieldName();
    }
}

// ---- pages and controls ---------------------------------------------------------------------

QList<TSizerPanel *> TfrmMdiChildNew::PageSurfaces() const { return m_surfaces; }

// Pages count from 1. A number outside the range is moved to the nearest page, so with three
// pages, page 5 gives the third; a page list with more start fields than pages therefore still
// finds a place for its controls.
QWidget *TfrmMdiChildNew::surfaceOfPage(int page) const
{
    const int i = std::clamp(page - 1, 0, int(m_surfaces.size()) - 1);
    return m_surfaces.at(i)->content();
}

// Makes at least one page, and each surface sends its clicks on to the form.
void TfrmMdiChildNew::CreatePages(int count)
{
    const QStringList captions = CurAppPageCaption.split(u'\n');
    const int pages = std::max(1, count);
    for (int j = 0; j < pages; ++j) {
        auto *surface = new TSizerPanel;
        surface->setObjectName(j == 0 ? QStringLiteral("SizerPanel1")
                                      : QStringLiteral("SizerPanel") + QString::number(j + 1));
        surface->setFrameShape(QFrame::NoFrame);
        QString caption = QStringLiteral("基本信息");
        // A single page has a fixed caption. With two or more, each takes its line of
        // CurAppPageCaption, and a page without a line gets an empty caption.
        if (pages >= 2)
            caption = j < captions.size() ? captions.at(j).trimmed() : QString();
        m_pages->addTab(surface, caption);
        m_surfaces << surface;
        // Clicks on the built controls: the controls' own, and in design mode the surface's.
        surface->content()->installEventFilter(this);
        connect(surface, &TSizerPanel::ControlClicked, this, [this](QWidget *control) {
            if (DataFormHooks::FieldControlClick())
                DataFormHooks::FieldControlClick()(*this, control);
        });
    }
}

bool TfrmMdiChildNew::IsPageStartField(const QString &name) const
{
    // With one page no field can start another, whatever the list says. Otherwise the names in the
    // comma list are compared without regard to case or outer blanks.
    if (m_pageCount <= 1)
        return false;
    QStringList fields;
    SplitString(CurAppPageField, u',', fields);
    for (const QString &f : std::as_const(fields))
        if (f.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Edits, combo boxes, check boxes, radio groups, memos and attachments all share the DBEdit prefix
// in the layout, whatever their object names are. With k = 3 and _Left the key is DBEdit3_Left.
// The sign of k is dropped.
int TfrmMdiChildNew::ReadControlMetric(int k, const QString &section, int defaultValue,
                                       const QString &suffix) const
{
    return layoutInt(section, QStringLiteral("DBEdit") + intText(std::abs(k)) + suffix,
                                defaultValue);
}

int TfrmMdiChildNew::CalcListHeight(int a) const
{
    // The canvas height is the negative pixel height of the font, as the original measures.
    const int base = 7 * std::abs(-m_F + 16);
    if (a <= 80)
        return base + 40;
    if (a <= 168)
        return base + 88;
    return base + 200;
}

// Applies the stored place when all four numbers are there, and otherwise changes nothing and
// returns false. The value -1 marks a missing key, so a number stored as -1 counts as missing too.
bool TfrmMdiChildNew::ApplyStoredBounds(QWidget *control, const QString &name)
{
    const int l = layoutInt(m_section, name + QStringLiteral("_Left"), -1);
    const int t = layoutInt(m_section, name + QStringLiteral("_Top"), -1);
    const int w = layoutInt(m_section, name + QStringLiteral("_Width"), -1);
    const int h = layoutInt(m_section, name + QStringLiteral("_Height"), -1);
    if (l == -1 || t == -1 || w == -1 || h == -1)
        return false;
    control->setGeometry(l, t, w, h);
    return true;
}

// Makes a label on the current page and places it relative to the given control, then lets the
// layout override text, font and bounds. User labels and the title come through here as well; they
// get the first surface as the control, which just serves as a starting point for the default
// place.
QLabel *TfrmMdiChildNew::CreateFieldLabel(int number, const QString &text, bool userLabel,
                                          QWidget *control)
{
    auto *label = new QLabel(surfaceOfPage(m_currentPage));
    const QString name = (userLabel ? QStringLiteral("UserDefineLabel")
                                    : QStringLiteral("DynaLabel"))
                         + intText(number);
    label->setObjectName(name);
    setKind(label, userLabel ? Kind::UserLabel : Kind::Label);
    label->setProperty("tag", userLabel ? 1 : 0);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setWordWrap(true);
    label->setFont(DataFormFont);
    Designer::markDesigned(label);
    QString caption = text;
    if (SpaceOutLabels || CreatingDataWindow)
        caption = SpaceOutName(caption);
    const QFontMetrics fm(DataFormFont);
    int left = 0;
    // All labels start in one column. m_M is the longest caption in bytes and m_D the width of a
    // digit. For a control at 160 with m_D = 8, m_M = 12 and n = 5, the label starts at 160 - 96 =
    // 64. With m_M = 8, less than 2 * n, ten digit widths are kept: 160 - 80 = 80.
    if (m_labelAlign && CurAppFormStyle == 0) {
        const int n = m_labelLeft;
        left = m_M < 2 * n ? control->x() - n * fm.horizontalAdvance(QStringLiteral("11"))
                           : control->x() - m_D * m_M;
    } else {
        // Otherwise the label ends at its control, with room for a colon, so the left edges differ
        // with the captions.
        left = control->x() - fm.horizontalAdvance(caption + u':');
    }
    // A long caption could reach past the left edge of the page; it is then cut to start at 0.
    left = std::max(0, left);
    const int kind = kindOf(control);
    int top = control->y();
    // Centres the text line on single-line controls. For a control at 90 with height 24 and m_F =
    // 16 the label's top is 90 + 4 = 94. Beside a memo or an image the label stays at the
    // control's top.
    if (kind == int(Kind::Edit) || kind == int(Kind::Combo) || kind == int(Kind::Radio))
        top = control->y() + (control->height() - m_F) / 2;
    if (m_makingTitle) {
        // The title.
        QFont f = label->font();
        f.setPointSize(24);
        label->setFont(f);
        top = 25;
        left += 150;
    }
    label->setGeometry(left, top, TextWidthOf(caption, label->font()), 21);
    label->setText(caption);
    label->setToolTip(caption);
    // What the layout says wins.
    label->setText(layoutString(m_section, name, caption));
    applyFont(label, layoutString(m_section, name + QStringLiteral("_Font"), {}));
    // Complete stored bounds are taken exactly, together with the stored alignment. Without them
    // the label may grow to fit its text.
    if (ApplyStoredBounds(label, name)) {
        label->setAlignment(alignmentOf(layoutInt(
                                m_section, name + QStringLiteral("_Font_Alignment"), 0))
                            | Qt::AlignVCenter);
    } else {
        // The label sizes itself to its caption (the title's large font included).
        label->resize(std::max(label->width(), label->sizeHint().width()),
                      std::max(label->height(), QFontMetrics(label->font()).height()));
    }
    label->show();
    return label;
}

namespace {

// Layouts saved before an attachment's edit took a row of its own hold the next field at the
// edit's place, over it. Such a layout opens with a row made for the edit: everything from
// the edit's top down (but the edit and its label) moves down by the edit's row.
void separateAttachments(QWidget *surface, const QList<QPair<QWidget *, QWidget *>> &attachments,
                         int gap)
{
    // Attachments of other pages are left out, since places on different surfaces have nothing to
    // do with each other.
    QList<QPair<QWidget *, QWidget *>> here;
    for (const auto &a : attachments) {
        if (a.first->parentWidget() == surface)
            here << a;
    }
    // Worked from top to bottom, so the shift made for one edit is already in place when the next
    // one is tested.
    std::sort(here.begin(), here.end(),
              [](const auto &a, const auto &b) { return a.first->y() < b.first->y(); });
    for (const auto &[edit, label] : std::as_const(here)) {
        // Just field controls count as covering: labels and decorations carry no ordinal, so a
        // line drawn across an attachment does not move the page.
        bool covered = false;
        for (QObject *o : surface->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && w != edit && w->property(OrdinalProperty).isValid()
                && w->geometry().intersects(edit->geometry()))
                covered = true;
        }
        if (!covered)
            continue;
        const int top = edit->y();
        // This equals the step the flow takes after such an edit. With a height of 24 and a gap of
        // 15 it is 24 + 7 = 31, the same as 16 + 15; with a gap of 10 it is 26.
        const int row = edit->height() + std::max(gap - 8, 2);
        for (QObject *o : surface->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && w != edit && w != label && w->y() >= top)
                w->move(w->x(), w->y() + row);
        }
    }
}

} // namespace

// Moves the flow to the place of the next field. m_T is the top of the current row, m_X the offset
// within it, and m_R the height to go down when the row is finished.
void TfrmMdiChildNew::advance(int fieldIndex, QWidget *control, bool isBlobLike)
{
    DataSet *ds = m_query;
    // A blob-like field takes a row of its own; an attachment's edit too, or the next field
    // would be placed over it.
    if (isBlobLike) {
        m_T += m_R;
        m_X = 0;
        m_R = 0;
        return;
    }
    // In style 1 fields go on to the right while they fit. With two columns, m_L = 100, m_W = 180
    // and m_D = 8, the first control ends at 280 and 290 is below 550, so m_X becomes 128 + 100 +
    // 180 - 100 + 10 = 318. The second stands at 418 and ends at 598, past the limit, so a new row
    // starts.
    if (CurAppFormStyle == 1 && control && control->x() + control->width() + 10 < m_B) {
        const int gap = (m_columnCount == 3 || m_columnCount == 4) ? 10
                        : m_columnCount == 5                       ? 8
                                                                   : 16;
        m_X = m_D * gap + control->x() + control->width() - m_L + 10;
        // The next field takes a row of its own and ignores m_X, so it would cover this row if the
        // flow did not go down first.
        if (fieldIndex + 1 < ds->fieldCount() && blobLike(ds->field(fieldIndex + 1)->kind())) {
            m_T += m_R;
        }
        return;
    }
    // After the last field the flow stays where it is, since nothing follows.
    if (fieldIndex + 1 < ds->fieldCount()) {
        m_T += m_R;
        m_X = 0;
    }
}

// Makes all controls of the form from the fields of m_query. It works out the measures, then goes
// through the fields choosing a control for each, and then adds labels, decorations, colours, tab
// order and calculated fields. A place found in the layout wins over the flow. AutoRowClick runs
// it again after clearing the pages, so all counters are set afresh here.
void TfrmMdiChildNew::BuildFormControls()
{
    DataSet *ds = m_query;
    indexLayout();
    const ProfileFile ini = ShopIni();
    // Read once per build: every label asks for them.
    m_labelAlign = ini.readBool(QStringLiteral("Label"), QStringLiteral("LabelAlign"), true);
    m_labelLeft = ini.readInteger(QStringLiteral("Label"), QStringLiteral("Left"), 5);
    const bool colon = ini.readBool(QStringLiteral("Label"), QStringLiteral("Colon"), false);
    // Both font name and size have a default, so a new settings file gives the same look each
    // time.
    DataFormFont = QFont(ini.readString(QStringLiteral("Control"), QStringLiteral("FontName"),
                                        QStringLiteral("宋体")),
                         ini.readInteger(QStringLiteral("Control"), QStringLiteral("FontSize"),
                                         12));
    const QFontMetrics fm(DataFormFont);
    // Turns points into pixels at 96 per inch: 12 points give 16.
    m_F = qRound(DataFormFont.pointSizeF() * 96.0 / 72.0);
    m_D = fm.horizontalAdvance(QStringLiteral("1"));
    // The left edge of the first column of controls; the labels stand to the left of it.
    m_L = CurAppFormStyle == 1 ? 100 : 160;
    m_T = 90;
    if (CreatingDataWindow) {
        m_L = 0;
        m_T = 0;
    }
    m_X = 0;
    m_R = 0;
    m_currentPage = 1;
    m_W = m_columnCount == 3 ? 150 : (m_columnCount == 4 || m_columnCount == 5) ? 120 : 180;
    // The space between rows, smaller when the table has many fields.
    m_G = ds->fieldCount() < 20 ? 15 : 10;
    // The right limit of a row for 2 to 5 columns. For any other count it is 0, so the test in
    // advance fails and each field gets a row of its own.
    m_B = m_columnCount >= 2 && m_columnCount <= 5
              ? QList<int>{550, 600, 750, 900}.at(m_columnCount - 2)
              : 0;
    // When the captions cannot be read the list stays empty and captionOf falls back to the field
    // names.
    NameValueList captions;
    try {
        captions = FillCaptionList(CurAppTitle);
    } catch (const DbError &) {
    }
    const auto captionOf = [&](const QString &name) {
        const QString c = LookupListValue(captions, name);
        return c.isEmpty() ? name : c;
    };
    // The longest caption in GBK bytes. A Chinese character counts as two bytes, which goes well
    // with its width of about two digits, so the result times m_D estimates the width in pixels.
    m_M = 0;
    for (int i = 0; i < ds->fieldCount(); ++i)
        m_M = std::max(m_M, Gbk::byteLength(captionOf(ds->field(i)->fieldName())));
    // Room for the shortcut that is added to the caption below; (&1) is shown as three characters.
    if (CurAppShortCut)
        m_M += 3;
    // Moves the controls to the right when the longest caption would not fit. With 24 bytes and 8
    // pixels per digit, 160 becomes 192 + 10 = 202.
    if (m_L - m_D * m_M < 10)
        m_L = m_D * m_M + 10;

    QAction *modi = findChild<QAction *>(QStringLiteral("btnModi"));
    // FormCreate hid this action when the user or the mode may not change records, so its
    // visibility stands for the right to update.
    const bool noUpdate = modi && !modi->isVisible();
    const QStringList names = ds->fieldNames();
    // Two numbers run side by side: i is the place of the field in the query, and k counts the
    // fields that are not skipped at the top of the loop. Layout keys of controls use k, while
    // field labels use i.
    int k = -1;
    int counters[int(Kind::Shape) + 1] = {};
    int lastWidth = 0;
    QList<QPair<QWidget *, QWidget *>> attachments;   // an attachment's edit and its label
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const Field *f = ds->field(i);
        const QString name = f->fieldName();
        const FieldKind fk = f->kind();
        const QString upper = name.toUpper();
        // A field ending in KZM is the companion of another one. With Photo and PhotoKZM both
        // present, PhotoKZM gets no control; without Photo it is shown like any other field.
        if (upper.endsWith(QStringLiteral("KZM"))
            && names.contains(name.left(upper.indexOf(QStringLiteral("KZM"))),
                              Qt::CaseInsensitive))
            continue;
        if (fk == FieldKind::AutoInc)
            continue;
        // The last column gets no control when it holds whole numbers or is called ID. The same
        // field in any other place is shown.
        if (i == ds->fieldCount() - 1
            && (integerKind(fk) || name.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0))
            continue;
        // The number is used up even when the field ends without a control, as ShareMemo does
        // below. Moving this line would shift the numbers and so attach stored places to the wrong
        // fields.
        ++k;
        const QString caption = captionOf(name);
        // A new page starts its flow at the top left again.
        if (IsPageStartField(name)) {
            ++m_currentPage;
            m_T = 90;
            m_X = 0;
        }
        QWidget *page = surfaceOfPage(m_currentPage);
        QString hintSuffix;
        // Starts from the general right and the field's own right; the dictionary and special
        // fields can add to it below, but nothing takes it back.
        bool readOnly = noUpdate || !m_fieldAccess.canWrite(name);
        QWidget *control = nullptr;
        // Tells an attachment, a blob with a companion field, from a plain picture or memo.
        const bool hasKzm = names.contains(name + QStringLiteral("kzm"), Qt::CaseInsensitive);

        if (scalarKind(fk) && f->Size() < 200) {
            TFieldChoice choice;
            QString list;
            bool opened = false;
            // GetFieldChoiceList reports through this global as well as through its arguments. It
            // is cleared first, so that the answer for the previous field does not carry over to
            // this one.
            CurFieldReadOnly = false;
            GetFieldChoiceList(CurAppTitle, name, choice, list, opened);
            // When this application's dictionary neither has a list for the field nor knows it,
            // the field is looked up a second time without an application title.
            if (list.trimmed().isEmpty() && !IsDictField(CurAppTitle, name))
                GetFieldChoiceList(QString(), name, choice, list, opened);
            static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
            QStringList items = list.isEmpty() ? QStringList()
                                               : list.split(lineBreak, Qt::SkipEmptyParts);
            bool picker = false;
            // A field with a choosing window shows no list. Emptying the items leads to the edit
            // branch below, where the small button is added beside it.
            if (!items.isEmpty() && GetChooseWindow(CurAppTitle, name)) {
                picker = true;
                items.clear();
            }
            readOnly = readOnly || CurFieldReadOnly;
            if (!items.isEmpty() && choice.radio) {
                auto *box = new QGroupBox(page);
                box->setObjectName(QStringLiteral("DBRadioGroup")
                                   + intText(counters[int(Kind::Radio)]++));
                setKind(box, Kind::Radio);
                PrintKind::declare(box, PrintKind::RadioGroup);
                auto *group = new QButtonGroup(box);
                auto *grid = new QGridLayout(box);
                // Up to five buttons stand in a row, filled row by row: of seven items the sixth,
                // j = 5, goes to row 1, column 0.
                const int columns = std::min<int>(5, items.size());
                for (int j = 0; j < items.size(); ++j) {
                    auto *b = new QRadioButton(items.at(j), box);
                    group->addButton(b, j);
                    grid->addWidget(b, j / columns, j % columns);
                }
                box->setProperty("columns", columns);
                applyFont(box,
                          layoutString(m_section, box->objectName() + QStringLiteral("_Font"), {}));
                box->setFont(DataFormFont);
                // The stored top becomes the flow's top as well, so fields without a stored place
                // follow on from this one. The other kinds of control do the same.
                m_T = ReadControlMetric(k, m_section, m_T, QStringLiteral("_Top"));
                // The default height grows with the number of items. Seven items give 7 / 6 * 20 +
                // 20 = 40 in whole numbers, and CalcListHeight then makes it 40 when m_F is 16.
                box->setGeometry(
                    ReadControlMetric(k, m_section, m_L + m_X, QStringLiteral("_Left")), m_T,
                    ReadControlMetric(k, m_section, 150, QStringLiteral("_Width")),
                    ReadControlMetric(k, m_section, CalcListHeight(int(items.size()) / 6 * 20 + 20),
                                      QStringLiteral("_Height")));
                // The group works with positions, so the binder gets the item texts to translate
                // between a button and the stored value.
                m_binder->bind(group, name, items);
                if (readOnly)
                    setBackColor(box, Cream);
                m_R = box->height() + 2;
                control = box;
            } else if (items.isEmpty() || choice.maximum != 0 || choice.minimum != 0
                       || fk == FieldKind::Date || fk == FieldKind::DateTime) {
                // A plain edit is used when there is no list, when the dictionary gives a range,
                // and for dates even if they have a list.
                auto *edit = new QLineEdit(page);
                edit->setObjectName(QStringLiteral("DBEdit")
                                    + intText(counters[int(Kind::Edit)]++));
                setKind(edit, Kind::Edit);
                edit->setFont(DataFormFont);
                m_T = ReadControlMetric(k, m_section, m_T, QStringLiteral("_Top"));
                edit->setGeometry(
                    ReadControlMetric(k, m_section, m_L + m_X, QStringLiteral("_Left")), m_T,
                    ReadControlMetric(k, m_section, m_W, QStringLiteral("_Width")),
                    ReadControlMetric(k, m_section, m_F + 8, QStringLiteral("_Height")));
                if (choice.maximum != 0 || choice.minimum != 0) {
                    // The range the edit checks when it is left.
                    edit->setProperty(RangeMinProperty, choice.minimum);
                    edit->setProperty(RangeMaxProperty, choice.maximum);
                }
                if (fk == FieldKind::Date || fk == FieldKind::DateTime)
                    hintSuffix = QStringLiteral(":日期型字段，输入格式:年-月-日(YYYY-MM-DD)\n");
                // The hint for a document field takes the place of the date hint if both apply.
                if (IsDocFileField(CurAppTitle, name)) {
                    hintSuffix = QStringLiteral(":\"文件型\"字段，可对应文件、目录、Http、Email\n"
                                                "双击左键或单击右键菜单打开");
                }
                // A size of 0 would let nothing be typed, so at least one character is allowed.
                if (fk == FieldKind::String || fk == FieldKind::WideString)
                    edit->setMaxLength(std::max(1, f->Size()));
                // The user's id can be changed in the form by level 0 alone.
                if (name.compare(QStringLiteral("UserID"), Qt::CaseInsensitive) == 0
                    && CurUserLevel != 0)
                    readOnly = true;
                // The font of an edit is stored under its ordinal, as BuildLayoutText writes it,
                // while combo boxes and check boxes use their object names.
                applyFont(edit, layoutString(m_section,
                                             QStringLiteral("DBEdit") + intText(k)
                                                 + QStringLiteral("_Font"),
                                             {}));
                if (ReadControlMetric(k, m_section, 1, QStringLiteral("_BorderStyle")) == 0)
                    edit->setFrame(false);
                m_binder->bind(edit, name);
                edit->setReadOnly(readOnly);
                if (readOnly)
                    setBackColor(edit, Cream);
                if (picker) {
                    auto *button = new QToolButton(page);
                    button->setAutoRaise(true);
                    button->setText(QStringLiteral("…"));
                    button->setToolTip(edit->objectName());
                    button->setGeometry(edit->x() + edit->width() + 2, edit->y(), 20,
                                        edit->height());
                    // The tag 1000 marks the button as an addition to its edit; BuildLayoutText
                    // leaves such widgets out of the layout.
                    button->setProperty("tag", 1000);
                    connect(button, &QToolButton::clicked, this, [this, edit] {
                        if (DataFormHooks::pickerButton())
                            DataFormHooks::pickerButton()(*this, edit);
                    });
                }
                m_R = m_F + m_G;
                control = edit;
            } else {
                auto *combo = new QComboBox(page);
                combo->setObjectName(QStringLiteral("DBComboBox")
                                     + intText(counters[int(Kind::Combo)]++));
                setKind(combo, Kind::Combo);
                // Unless the dictionary demands a choice from the list, other values can be typed
                // too.
                combo->setEditable(!choice.chooseInput);
                if (name == QStringLiteral("条形码"))
                    items = {QStringLiteral("条形码扫描")};
                combo->addItems(items);
                combo->setFont(DataFormFont);
                // Marks a list whose last resort is the selection window; the mark makes the
                // control's tag negative further down.
                if (opened && items.contains(QStringLiteral("列表选择...")))
                    combo->setProperty(CodeListProperty, true);
                m_T = ReadControlMetric(k, m_section, m_T, QStringLiteral("_Top"));
                combo->setGeometry(
                    ReadControlMetric(k, m_section, m_L + m_X, QStringLiteral("_Left")), m_T,
                    ReadControlMetric(k, m_section, m_W, QStringLiteral("_Width")),
                    ReadControlMetric(k, m_section, m_F + 8, QStringLiteral("_Height")));
                applyFont(combo, layoutString(m_section,
                                              combo->objectName() + QStringLiteral("_Font"), {}));
                setBackColor(combo, readOnly ? Cream
                                             : ReadControlMetric(k, m_section, 0xFFFFFF,
                                                                 QStringLiteral("_BackColor")));
                m_binder->bind(combo, name);
                m_R = m_F + m_G;
                control = combo;
            }
        } else if (fk == FieldKind::Boolean) {
            auto *check = new QCheckBox(page);
            // Numbered by the field's place i, not by a counter, and the same name is the key for
            // its stored text and font.
            check->setObjectName(QStringLiteral("DBCheckBox") + intText(i));
            setKind(check, Kind::Check);
            check->setText(layoutString(m_section, check->objectName(), name));
            const int h = ReadControlMetric(k, m_section, m_F + 8, QStringLiteral("_Height"));
            const int left = ReadControlMetric(k, m_section, m_L + m_X, QStringLiteral("_Left"));
            // A check box is lower than an edit, so it is moved down to the middle of the row.
            // With a row height of 24 that is (24 - 21) / 2 + 5 = 6 pixels in whole numbers.
            m_T = ReadControlMetric(k, m_section, m_T + (h - 21) / 2 + 5, QStringLiteral("_Top"));
            check->setGeometry(left, m_T,
                               ReadControlMetric(k, m_section, 14, QStringLiteral("_Width")), 21);
            setBackColor(check, readOnly ? Cream
                                         : ReadControlMetric(k, m_section, ButtonFace,
                                                             QStringLiteral("_BackColor")));
            applyFont(check,
                      layoutString(m_section, check->objectName() + QStringLiteral("_Font"), {}));
            m_binder->bind(check, name);
            m_R = 18;
            control = check;
        } else if (name.compare(QStringLiteral("ShareMemo"), Qt::CaseInsensitive) == 0) {
            // This field gets neither a control nor a label, and the flow does not move.
            continue;
        } else if ((fk == FieldKind::Memo || fk == FieldKind::FmtMemo
                    || (scalarKind(fk) && f->Size() >= 200))
                   && !hasKzm) {
            // Memos serve long text fields of 200 and more as well as memo fields. Their left edge
            // leaves out m_X, because they have a row of their own.
            auto *memo = new PlainTextBox(page);
            memo->setObjectName(QStringLiteral("DBMemo") + intText(counters[int(Kind::Memo)]++));
            setKind(memo, Kind::Memo);
            TFieldChoice choice;
            QString list;
            bool opened = false;
            CurFieldReadOnly = false;
            // Called here for the read-only answer in CurFieldReadOnly; a memo does not use the
            // list.
            GetFieldChoiceList(CurAppTitle, name, choice, list, opened);
            readOnly = readOnly || CurFieldReadOnly;
            const int left = ReadControlMetric(k, m_section, m_L, QStringLiteral("_Left"));
            m_T = ReadControlMetric(k, m_section, m_T, QStringLiteral("_Top"));
            // The memo spans the columns of the layout. For three columns with m_D = 8, a last
            // control of 150 and a left edge of 100 the width is 80 + 450 + 100 = 630. The others
            // have fixed widths.
            int width = 500;
            if (m_columnCount == 3)
                width = m_D * 10 + 3 * lastWidth + left;
            else if (m_columnCount == 4)
                width = 749;
            else if (m_columnCount == 5)
                width = 896;
            memo->setGeometry(left, m_T,
                              ReadControlMetric(k, m_section, width, QStringLiteral("_Width")),
                              ReadControlMetric(k, m_section, 120, QStringLiteral("_Height")));
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setFont(DataFormFont);
            applyFont(memo,
                      layoutString(m_section,
                                   QStringLiteral("DBEdit") + intText(k) + QStringLiteral("_Font"),
                                   {}));
            memo->setProperty(
                "alignment", ReadControlMetric(k, m_section, 0, QStringLiteral("_Font_Alignment")));
            setBackColor(memo, readOnly ? Cream
                                        : ReadControlMetric(k, m_section, 0xFFFFFF,
                                                            QStringLiteral("_BackColor")));
            if (ReadControlMetric(k, m_section, 1, QStringLiteral("_BorderStyle")) == 0)
                memo->setFrameShape(QFrame::NoFrame);
            memo->setReadOnly(readOnly);
            hintSuffix = QStringLiteral(":右键快捷菜单");
            m_binder->bind(memo, name);
            m_R = 120;
            control = memo;
        } else if (fk == FieldKind::Blob || fk == FieldKind::Graphic
                   || fk == FieldKind::TypedBinary) {
            if (hasKzm) {
                // An attachment is shown as an edit with a fixed text. It is not bound to the
                // field here and cannot be typed in; a double click opens the file through
                // FieldControlClick.
                auto *edit = new QLineEdit(page);
                edit->setObjectName(QStringLiteral("Edit")
                                    + intText(counters[int(Kind::Attach)]++));
                setKind(edit, Kind::Attach);
                edit->setText(QStringLiteral("包含附件双击打开,右键编辑附件!"));
                edit->setFont(DataFormFont);
                applyFont(edit, layoutString(m_section,
                                             edit->objectName() + QStringLiteral("_Font"), {}));
                m_T = ReadControlMetric(k, m_section, m_T, QStringLiteral("_Top"));
                edit->setGeometry(
                    ReadControlMetric(k, m_section, m_L, QStringLiteral("_Left")), m_T,
                    ReadControlMetric(k, m_section, m_W, QStringLiteral("_Width")),
                    ReadControlMetric(k, m_section, m_F + 8, QStringLiteral("_Height")));
                edit->setReadOnly(true);
                if (CurAppQueryMode)
                    setBackColor(edit, Cream);
                m_R = m_F + m_G;
                control = edit;
            } else {
                auto *image = new QLabel(page);
                // Unlike the other field controls, an image is stored under its object name and
                // not under DBEdit with its ordinal.
                const QString iname =
                    QStringLiteral("DBImage") + intText(counters[int(Kind::Image)]++);
                image->setObjectName(iname);
                setKind(image, Kind::Image);
                image->setFrameShape(QFrame::Box);
                image->setScaledContents(true);
                image->setAlignment(Qt::AlignCenter);
                image->setText(QStringLiteral("图像"));
                m_T = layoutInt(m_section, iname + QStringLiteral("_Top"), m_T);
                image->setGeometry(layoutInt(m_section, iname + QStringLiteral("_Left"), m_L), m_T,
                                   layoutInt(m_section, iname + QStringLiteral("_Width"), m_W),
                                   layoutInt(m_section, iname + QStringLiteral("_Height"), 152));
                m_binder->bind(image, name);
                m_R = 155;
                control = image;
            }
        } else {
            // A kind the card has no control for: its label stands beside the previous one.
            control = nullptr;
        }

        // Nothing was made, so there is nothing to mark or label. The flow still gets its say,
        // because a blob-like field ends the row.
        if (!control) {
            advance(i, nullptr, blobLike(fk));
            continue;
        }
        // From here on the control is known by these marks: the layout writer reads the ordinal,
        // the click handlers the field name.
        control->setProperty(OrdinalProperty, k);
        control->setProperty(FieldProperty, name);
        // The property tells the binder not to open the field for writing, which covers controls
        // that have no read-only state of their own. Attachments are left out and keep their own
        // colour rule.
        if (readOnly && kindOf(control) != int(Kind::Attach)) {
            control->setProperty(DataBinder::ReadOnlyProperty, true);
            setBackColor(control, Cream);
        }
        // Controls with a code list get the negative number. Readers of the tag have to take its
        // absolute value to find the ordinal.
        control->setProperty("tag", control->property(CodeListProperty).toBool() ? -k : k);
        Designer::markDesigned(control);
        const int kind = kindOf(control);
        control->setToolTip(kind == int(Kind::Attach) || kind == int(Kind::Image)
                                ? name
                                : caption + hintSuffix);
        control->show();
        if (kind == int(Kind::Edit) || kind == int(Kind::Combo) || kind == int(Kind::Radio)
            || kind == int(Kind::Memo)) {
            // Remembered for the width of a memo in a three-column layout.
            lastWidth = control->width();
        }
        // The label below is placed by the control's own position, so the flow can move on before
        // it is made.
        advance(i, control, blobLike(fk));

        // A picture is named as the dictionary names it, as every other field is.
        QString text = caption;
        if (CurAppShortCut) {
            // The shortcuts are 1 to 9 for the first nine fields and letters after that: i = 9
            // gives the character 65, which is A.
            const QString d = i <= 8 ? QString::number(i + 1) : QString(QChar(i + 56));
            text += QStringLiteral("(&") + d + u')';
        }
        if (colon)
            text += u':';
        // The label is numbered by i, so its stored name is DynaLabel with the field's place in
        // the query.
        QLabel *label = CreateFieldLabel(i, text, false, control);
        if (kind == int(Kind::Attach))
            attachments.append({control, label});
        // A field that may not be read is still built and then hidden. It keeps its number and its
        // place, so saving the layout as this user would not shift the others.
        if (!m_fieldAccess.canRead(name)) {
            control->hide();
            label->hide();
        }
    }

    // After the fields: user labels, the title, decorations, page colours, tab order.
    m_section = m_homeSection;
    m_userLabels = 0;
    const int pages = int(m_surfaces.size());
    // Each page has its own count, while the numbers run on: with two labels on page 1 and one on
    // page 2, the last is UserDefineLabel3 on page 2.
    if (pages > 1) {
        for (int p = 1; p <= pages; ++p) {
            m_currentPage = p;
            const int n = layoutInt(m_section, QStringLiteral("NewLabel") + intText(p), 0);
            for (int j = 0; j < n; ++j) {
                ++m_userLabels;
                CreateFieldLabel(m_userLabels, QStringLiteral("标签"), true, m_surfaces.at(0));
            }
        }
    }
    // Without a stored first label the form has no title yet, so one is made from the
    // application's title on page 1.
    if (layoutString(m_section, QStringLiteral("UserDefineLabel1"), {}).isEmpty()) {
        m_currentPage = 1;
        m_makingTitle = true;
        CreateFieldLabel(1, CurAppTitle, true, m_surfaces.at(0));
        m_makingTitle = false;
    }
    // A single page uses the count without a page number. Both counts are written by
    // BuildLayoutText.
    if (pages <= 1) {
        m_currentPage = 1;
        const int n = layoutInt(m_section, QStringLiteral("NewLabel"), 0);
        for (int j = 1; j <= n; ++j)
            CreateFieldLabel(j, QStringLiteral("标签"), true, m_surfaces.at(0));
        m_userLabels = std::max(m_userLabels, n);
    }
    LoadAnimations();
    LoadPictures();
    attachDefaultTexts();
    // Lines and shapes are numbered through all pages, starting at 1, so the counters are reset
    // once before the page loop and not inside it.
    m_bevels = 0;
    m_shapes = 0;
    const QString formBG = ini.readString(QStringLiteral("Control"), QStringLiteral("FormBG"),
                                          intText(ButtonFace));
    for (int p = 1; p <= pages; ++p) {
        m_currentPage = p;
        const int bevels = layoutInt(m_section, QStringLiteral("PanelLine") + intText(p), 0);
        for (int j = 0; j < bevels; ++j)
            LoadBevelLine(++m_bevels);
        const int shapes = layoutInt(m_section, QStringLiteral("ShapeLine") + intText(p), 0);
        for (int j = 0; j < shapes; ++j)
            LoadShapeLine(++m_shapes);
        TSizerPanel *surface = m_surfaces.at(p - 1);
        // Done after the lines and shapes of the page exist, so that they move down together with
        // the fields below the attachment.
        separateAttachments(surface->content(), attachments, m_G);
        const int colour = layoutInt(m_section, QStringLiteral("BackgroundColor") + intText(p),
                                                formBG.toInt());
        QPalette pal = surface->content()->palette();
        pal.setColor(QPalette::Window, VclColor(colour));
        surface->content()->setPalette(pal);
        surface->content()->setAutoFillBackground(true);
        // Kept as a number beside the palette, because BuildLayoutText writes this property back.
        surface->content()->setProperty("backColor", colour);
        // Tab order by place: top, then left.
        QList<QWidget *> controls;
        for (QObject *o : surface->content()->children())
            if (o->isWidgetType() && static_cast<QWidget *>(o)->focusPolicy() != Qt::NoFocus)
                controls << static_cast<QWidget *>(o);
        // The controls were made in field order, but a saved layout may place them anywhere;
        // sorting by place makes the Tab key follow what the user sees.
        std::stable_sort(controls.begin(), controls.end(), [](QWidget *a, QWidget *b) {
            return CompareControlPos(a, b) < 0;
        });
        for (int j = 1; j < controls.size(); ++j)
            QWidget::setTabOrder(controls.at(j - 1), controls.at(j));
    }
    // The last three steps depend on their order: the calculated fields are added, then the page
    // is measured with them, and at the end all bound controls are filled.
    LoadCalcFields();
    sizeContents();
    m_binder->load();
}

void TfrmMdiChildNew::attachDefaultTexts()
{
    // On the grid's set the grid shows these fields already, from the same definitions; the
    // form's handlers go on its own query only, so the grid's set keeps exactly its own.
    DataSet *ds = m_source->dataSet();
    // On the opener's set nothing is attached, and the form's own query is the other case.
    if (!ds || ds != m_query)
        return;
    QStringList serials, sequences;
    GetSerialDefaults(CurAppTitle, CurAppFieldList, serials, &sequences);
    const ProfileFile ini = ShopIni();
    for (const QString &name : std::as_const(serials)) {
        // A sequence number is stored with its record and shows as stored.
        if (!ds->findField(name) || sequences.contains(name))
            continue;
        // The definition is parsed once and shared with the handler, which keeps it alive for as
        // long as the field uses it.
        auto column = std::make_shared<const CalcColumn>(ini.readString(CurAppTitle, name, {}));
        // While designing the stored value shows, as the field holds it.
        ds->setTextHandler(name, [column, name, this](const RowView &row) {
            return m_designOn ? row.value(name).toString() : column->text(row);
        });
    }
}

// The name in the data set differs from the layout key: CalcField0 on the form is FormCalcField0
// in the set. This keeps the form's fields apart from those the grid may have added to the same
// set.
QString TfrmMdiChildNew::CalcFieldSetName(int c)
{
    return QStringLiteral("FormCalcField") + QString::number(c);
}

// Used both for loading and for adding a new one. The number comes from m_calcFields, and a number
// without a stored expression gives an empty field that EditCalcField can fill.
QWidget *TfrmMdiChildNew::AddCalcField()
{
    const int c = m_calcFields++;
    const QString key = QStringLiteral("CalcField") + intText(c);
    // Each keeps the expression it was made from; the grid's fields keep theirs.
    const QString stored = layoutString(QStringLiteral("CalcField"), key, {}).trimmed();
    DataSet *ds = m_source->dataSet();
    const QString setName = CalcFieldSetName(c);
    // The column has to be in the data set before the edit is bound to it below.
    installCalcColumn(c, stored);
    auto *edit = new QLineEdit(surfaceOfPage(m_currentPage));
    edit->setObjectName(key);
    setKind(edit, Kind::Calc);
    // EditCalcField reads a tag above 0 as the rounding option being on.
    edit->setProperty("tag", 100);
    edit->setReadOnly(true);
    edit->setGeometry(storedGeometry(key, QRect(160, 0, 80, 21)));
    setBackColor(edit, layoutInt(m_section, key + QStringLiteral("_BackColor"),
                                            0xFFFFFF));
    edit->setFont(DataFormFont);
    applyFont(edit, layoutString(m_section, key + QStringLiteral("_Font"), {}));
    edit->setToolTip(stored);
    // The expression travels with the widget; BuildLayoutText takes it from here when it saves.
    edit->setProperty("stored", stored);
    Designer::markDesigned(edit);
    if (ds)
        m_binder->bind(edit, setName);
    edit->show();
    return edit;
}

void TfrmMdiChildNew::installCalcColumn(int c, const QString &stored)
{
    DataSet *ds = m_source->dataSet();
    if (!ds)
        return;
    const QString setName = CalcFieldSetName(c);
    auto column = std::make_shared<const CalcColumn>(stored);
    // Removing first makes this work for a changed formula too: the new column replaces the old
    // one under the same name.
    ds->removeCalcField(setName);
    // Shown in design mode too: a formula just edited shows its value at once.
    ds->addCalcField(setName, FieldKind::String,
                     [column](const RowView &row) { return QVariant(column->text(row)); });
    // An edited field is installed again under its old name, which must not be listed twice.
    // ClearCalcFields goes through this list.
    if (!m_calcSetNames.contains(setName))
        m_calcSetNames << setName;
}

// Starts from nothing, since a rebuild would otherwise add to the fields of the build before. With
// a count of 3 and one field each on pages 1 and 2, the third goes on page 1.
void TfrmMdiChildNew::LoadCalcFields()
{
    ClearCalcFields();
    const int count = layoutInt(QStringLiteral("CalcField"),
                                           QStringLiteral("CalcFieldCount"), 0);
    // Page by page as counted; what no page counts goes on the first.
    int made = 0;
    for (int p = 1; p <= int(m_surfaces.size()) && made < count; ++p) {
        m_currentPage = p;
        const int n = layoutInt(m_section, QStringLiteral("CalcCount") + intText(p), 0);
        for (int j = 0; j < n && made < count; ++j, ++made)
            AddCalcField();
    }
    m_currentPage = 1;
    for (; made < count; ++made)
        AddCalcField();
}

// The fields are taken out of the set that the source holds at this moment, and numbering starts
// at 0 again.
void TfrmMdiChildNew::ClearCalcFields()
{
    if (DataSet *ds = m_source->dataSet())
        for (const QString &name : std::as_const(m_calcSetNames))
            ds->removeCalcField(name);
    m_calcSetNames.clear();
    m_calcFields = 0;
}

// The pages scroll, and the scroll range comes from the minimum size of the content. It is the
// rectangle around all children, hidden ones included, plus a margin of 20.
void TfrmMdiChildNew::sizeContents()
{
    for (TSizerPanel *s : std::as_const(m_surfaces)) {
        QRect all;
        for (QObject *o : s->content()->children())
            if (o->isWidgetType())
                all |= static_cast<QWidget *>(o)->geometry();
        s->content()->setMinimumSize(all.right() + 20, all.bottom() + 20);
    }
}

// ---- decorations ------------------------------------------------------------------------------

void TfrmMdiChildNew::LoadPictures()
{
    // Numbers start at 0 and run on through the pages: with two pictures on page 1, page 2 begins
    // with Picture2. The variable sum holds the first number of the current page.
    int sum = 0;
    const int pages = int(m_surfaces.size());
    if (pages <= 1) {
        m_currentPage = 1;
        const int n = layoutInt(m_section, QStringLiteral("ImageIDCount"), 0);
        for (int j = 0; j < n; ++j) {
            const QString file =
                layoutString(m_section, QStringLiteral("Picture") + intText(j), {});
            // An entry without a file is passed over but still uses up its number, so the ones
            // after it keep theirs.
            if (!file.isEmpty())
                AddPictureControl(file, j);
        }
        m_pictures = n;
        return;
    }
    for (int p = 1; p <= pages; ++p) {
        m_currentPage = p;
        const int n = layoutInt(m_section, QStringLiteral("ImageIDCount") + intText(p), 0);
        for (int j = sum; j < sum + n; ++j) {
            const QString file =
                layoutString(m_section, QStringLiteral("Picture") + intText(j), {});
            if (!file.isEmpty())
                AddPictureControl(file, j);
        }
        sum += n;
    }
    m_pictures = sum;
}

namespace {
// A stored decoration file: relative names are the program folder's; nothing when missing.
QString decorationFile(const QString &file)
{
    QString path = AppPaths::fromWindows(file);
    // A relative name is one that storedPictureName shortened. A file that is gone gives an empty
    // text, and the caller then makes no control.
    if (!QFileInfo(path).isAbsolute())
        path = AppPaths::programFolder() + path;
    return QFileInfo::exists(path) ? path : QString();
}
} // namespace

// Works like LoadPictures, but reads the counts with a page number even when there is a single
// page.
void TfrmMdiChildNew::LoadAnimations()
{
    int sum = 0;
    for (int p = 1; p <= int(m_surfaces.size()); ++p) {
        m_currentPage = p;
        const int n = layoutInt(m_section, QStringLiteral("AviCount") + intText(p), 0);
        for (int j = sum; j < sum + n; ++j) {
            const QString file =
                layoutString(m_section, QStringLiteral("NewAnimate") + intText(j), {});
            if (!file.isEmpty())
                AddAnimationControl(file, j);
        }
        sum += n;
    }
    m_animations = sum;
}

// Returns null when the file does not exist, so the animation is missing from the form and also
// from a layout saved afterwards.
QWidget *TfrmMdiChildNew::AddAnimationControl(const QString &file, int number)
{
    const QString path = decorationFile(file);
    if (path.isEmpty())
        return nullptr;
    // The clip plays inside a framed place that keeps its file in the tool tip, so that the
    // layout keeps it too, also when it cannot be played.
    auto *frame = new QFrame(surfaceOfPage(m_currentPage));
    const QString name = QStringLiteral("NewAnimate") + intText(number);
    frame->setObjectName(name);
    frame->setProperty("number", number);
    frame->setProperty("file", path);
    setKind(frame, Kind::Animation);
    frame->setFrameShape(QFrame::Box);
    frame->setToolTip(path);
    frame->setGeometry(storedGeometry(name, QRect(100, 0, 50, 50)));
    Designer::markDesigned(frame);
    // Started after the frame has its size, since the clip plays inside it.
    PlayAnimationIn(frame, path);
    frame->show();
    return frame;
}

// Adds a clip while designing. The page comes from the visible tab, as m_currentPage still holds
// whatever the last build or command left there.
QWidget *TfrmMdiChildNew::AddAnimationOnCurrentPage(const QString &file)
{
    m_currentPage = m_pages->currentIndex() + 1;
    QWidget *added = AddAnimationControl(file, ++m_animations);
    if (TSizerPanel *s = m_surfaces.value(m_currentPage - 1)) {
        // Design mode is switched off and on so that the surface takes the new control into its
        // handling.
        s->setDesigning(false);
        s->setDesigning(true);
    }
    m_layoutChanged = true;
    return added;
}

// For the case that the opener's data set goes away while the form stays: the form then shows its
// own query.
void TfrmMdiChildNew::DetachFromOpener()
{
    m_opener = nullptr;
    if (m_source->dataSet() != m_query)
        m_source->setDataSet(m_query);
}

QWidget *TfrmMdiChildNew::AddPictureControl(const QString &file, int number)
{
    const QString path = decorationFile(file);
    if (path.isEmpty())
        return nullptr;
    const QPixmap pixmap(path);
    auto *picture = new QLabel(surfaceOfPage(m_currentPage));
    // The place is stored under picture0_Left and the file under Picture0. The two spellings are
    // no problem, because the index ignores case.
    const QString name = QStringLiteral("picture") + intText(number);
    picture->setObjectName(name);
    picture->setProperty("number", number);
    setKind(picture, Kind::Picture);
    picture->setGeometry(storedGeometry(name, QRect(100, 0, 50, 50)));
    picture->setPixmap(pixmap);
    picture->setScaledContents(true);
    picture->setProperty("file", path);
    Designer::markDesigned(picture);
    picture->show();
    // Pictures, lines and shapes go behind the fields, so they do not cover an input. This changes
    // their order among the children, which is why the layout writer sorts them by number.
    picture->lower();
    return picture;
}

// A stored style of 0 or none gives a sunken line, any other value a raised one. Without stored
// bounds it is a rule 500 wide and 2 high.
QWidget *TfrmMdiChildNew::LoadBevelLine(int number)
{
    auto *bevel = new QFrame(surfaceOfPage(m_currentPage));
    const QString name = QStringLiteral("BevelLine") + intText(number);
    bevel->setObjectName(name);
    bevel->setProperty("number", number);
    setKind(bevel, Kind::Bevel);
    // Printing needs to know that this frame is a line or box, as a plain QFrame does not say so.
    PrintKind::declare(bevel, PrintKind::Bevel, PrintKind::BevelBox);
    bevel->setGeometry(storedGeometry(name, QRect(200, 80, 500, 2)));
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(layoutInt(m_section, name + QStringLiteral("_Style"), 0) != 0
                              ? QFrame::Raised
                              : QFrame::Sunken);
    Designer::markDesigned(bevel);
    bevel->show();
    bevel->lower();
    return bevel;
}

QWidget *TfrmMdiChildNew::LoadShapeLine(int number)
{
    auto *shape = new QFrame(surfaceOfPage(m_currentPage));
    const QString name = QStringLiteral("ShapeLine") + intText(number);
    shape->setObjectName(name);
    shape->setProperty("number", number);
    setKind(shape, Kind::Shape);
    PrintKind::declare(shape, PrintKind::Shape, PrintKind::ShapeRectangle);
    shape->setGeometry(storedGeometry(name, QRect(100, 20, 500, 22)));
    const int colour = layoutInt(m_section, name + QStringLiteral("_Color"), 0);
    // The colour is kept as a number beside the palette, because both saving and the colour dialog
    // start from this property.
    shape->setProperty("color", colour);
    shape->setFrameShape(QFrame::Box);
    QPalette p = shape->palette();
    p.setColor(QPalette::Window, VclColor(colour));
    p.setColor(QPalette::WindowText, VclColor(colour));
    shape->setPalette(p);
    shape->setAutoFillBackground(true);
    Designer::markDesigned(shape);
    shape->show();
    shape->lower();
    return shape;
}

// ---- the layout text ----------------------------------------------------------------------

QString TfrmMdiChildNew::BuildLayoutText(const QString &sectionName) const
{
    // Writes the form as it stands into the text that indexLayout and the Load functions read.
    // First come the window's bounds, then the controls page by page with the counts of each page,
    // and at the end the totals and the calculated fields. Each key written here has to match the
    // one its reader asks for.
    QStringList out;
    out << u'[' + sectionName + u']';
    const bool maximised = isMaximized();
    // The size before maximising is written, so that the window has a sensible size when it is
    // restored. The position -4 is the sign by which FormCreate maximises it again.
    const QRect g = maximised ? normalGeometry() : geometry();
    out << QStringLiteral("Formwidth=") + intText(g.width())
        << QStringLiteral("FormHeight=") + intText(g.height())
        << QStringLiteral("FormLeft=") + intText(maximised ? -4 : g.x())
        << QStringLiteral("Formtop=") + intText(maximised ? -4 : g.y());
    // These counters run through the whole form and give the decorations their numbers; the second
    // set, inside the loop, counts per page.
    int userLabels = 0, pictures = 0, bevels = 0, shapes = 0, animations = 0;
    QStringList calcs;
    for (int p = 1; p <= int(m_surfaces.size()); ++p) {
        int pagePictures = 0, pageBevels = 0, pageShapes = 0, pageLabels = 0, pageCalcs = 0,
            pageAnimations = 0;
        const QWidget *content = m_surfaces.at(p - 1)->content();
        // Decorations sit behind the fields, which changes their order among the children:
        // they are written in the order of their numbers, so that each keeps its number.
        QList<const QWidget *> controls, decorations;
        for (QObject *o : content->children()) {
            if (!o->isWidgetType())
                continue;
            const auto *w = static_cast<const QWidget *>(o);
            // Leaves out the buttons beside picker fields and any widget that the form did not
            // mark as part of the layout.
            if (w->property("tag").toInt() == 1000 || kindOf(w) < 0)
                continue;
            const int kind = kindOf(w);
            (kind == int(Kind::Picture) || kind == int(Kind::Bevel) || kind == int(Kind::Shape)
                         || kind == int(Kind::Animation)
                 ? decorations
                 : controls)
                << w;
        }
        std::stable_sort(decorations.begin(), decorations.end(),
                         [](const QWidget *a, const QWidget *b) {
                             return a->property("number").toInt() < b->property("number").toInt();
                         });
        // Fields and labels come first, in the order they were made, then the sorted decorations.
        for (const QWidget *w : std::as_const(controls) + decorations) {
            const QString k = intText(std::abs(w->property(OrdinalProperty).toInt()));
            const QString dbk = QStringLiteral("DBEdit") + k;
            switch (Kind(kindOf(w))) {
            case Kind::Label:
            case Kind::UserLabel: {
                QString name = w->objectName();
                if (kindOf(w) == int(Kind::UserLabel)) {
                    // User labels are numbered afresh in the order found, so a deleted one leaves
                    // no gap and the count matches the highest number. Field labels keep their own
                    // names.
                    name = QStringLiteral("UserDefineLabel") + intText(++userLabels);
                    ++pageLabels;
                }
                const auto *l = static_cast<const QLabel *>(w);
                out << name + u'=' + l->text() << name + QStringLiteral("_Font=") + fontText(w)
                    << name + QStringLiteral("_Font_Alignment=")
                           + intText(alignmentCode(l->alignment()));
                writeBounds(out, name, w);
                break;
            }
            case Kind::Edit:
                // Colour, frame and bounds all go under the ordinal, matching what
                // BuildFormControls reads for this kind.
                out << dbk + QStringLiteral("_Font=") + fontText(w)
                    << dbk + QStringLiteral("_BackColor=") + intText(backColor(w))
                    << dbk + QStringLiteral("_BorderStyle=")
                           + intText(static_cast<const QLineEdit *>(w)->hasFrame() ? 1 : 0);
                writeBounds(out, dbk, w);
                break;
            case Kind::Memo:
                out << dbk + QStringLiteral("_Font=") + fontText(w)
                    << dbk + QStringLiteral("_Font_Alignment=")
                           + intText(w->property("alignment").toInt())
                    << dbk + QStringLiteral("_BackColor=") + intText(backColor(w))
                    << dbk + QStringLiteral("_BorderStyle=")
                           + intText(static_cast<const QFrame *>(w)->frameShape()
                                             == QFrame::NoFrame
                                         ? 0
                                         : 1);
                writeBounds(out, dbk, w);
                break;
            case Kind::Combo:
                // Mixed keys on purpose of the reader: the font goes under the object name, the
                // colour and the bounds under the ordinal.
                out << dbk + QStringLiteral("_BackColor=") + intText(backColor(w))
                    << w->objectName() + QStringLiteral("_Font=") + fontText(w);
                writeBounds(out, dbk, w);
                break;
            case Kind::Check:
                out << dbk + QStringLiteral("_BackColor=") + intText(backColor(w))
                    << w->objectName() + u'=' + static_cast<const QCheckBox *>(w)->text()
                    << w->objectName() + QStringLiteral("_Font=") + fontText(w);
                writeBounds(out, dbk, w);
                break;
            case Kind::Radio:
                out << dbk + QStringLiteral("_BackColor=") + intText(backColor(w));
                writeBounds(out, dbk, w);
                break;
            case Kind::Attach:
            case Kind::Ole:
                writeBounds(out, dbk, w);
                break;
            case Kind::Calc: {
                // Numbered by the list collected so far, from 0. The expressions are gathered
                // apart, because they belong to the section [CalcField] at the end and not to the
                // form's own.
                const QString name = QStringLiteral("CalcField") + intText(calcs.size());
                ++pageCalcs;
                out << name + QStringLiteral("_Font=") + fontText(w)
                    << name + QStringLiteral("_BackColor=") + intText(backColor(w))
                    << name + QStringLiteral("_BorderStyle=")
                           + intText(static_cast<const QLineEdit *>(w)->hasFrame() ? 1 : 0);
                writeBounds(out, name, w);
                calcs << name + u'=' + w->property("stored").toString() + u' ';
                break;
            }
            case Kind::Image:
                writeBounds(out, w->objectName(), w);
                break;
            case Kind::Picture: {
                // Pictures and animations count from 0, lines and shapes from 1; the Load
                // functions expect it this way.
                const QString c = intText(pictures++);
                ++pagePictures;
                out << QStringLiteral("Picture") + c + u'='
                           + storedPictureName(w->property("file").toString());
                writeBounds(out, QStringLiteral("picture") + c, w);
                break;
            }
            case Kind::Animation: {
                const QString name = QStringLiteral("NewAnimate") + intText(animations++);
                ++pageAnimations;
                out << name + u'=' + storedPictureName(w->property("file").toString());
                writeBounds(out, name, w);
                break;
            }
            case Kind::Shape: {
                const QString name = QStringLiteral("ShapeLine") + intText(++shapes);
                ++pageShapes;
                out << name + QStringLiteral("_Style=0");
                writeBounds(out, name, w);
                out << name + QStringLiteral("_Color=") + intText(w->property("color").toInt());
                break;
            }
            case Kind::Bevel: {
                const QString name = QStringLiteral("BevelLine") + intText(++bevels);
                ++pageBevels;
                out << name + QStringLiteral("_Style=")
                           + intText(static_cast<const QFrame *>(w)->frameShadow()
                                             == QFrame::Raised
                                         ? 1
                                         : 0);
                writeBounds(out, name, w);
                break;
            }
            }
        }
        const QString ps = intText(p);
        // The loaders depend on these counts: they read exactly as many entries as stand here,
        // starting where the page before ended.
        out << QStringLiteral("ImageIDCount") + ps + u'=' + intText(pagePictures)
            << QStringLiteral("PanelLine") + ps + u'=' + intText(pageBevels)
            << QStringLiteral("NewLabel") + ps + u'=' + intText(pageLabels)
            << QStringLiteral("AviCount") + ps + u'=' + intText(pageAnimations)
            << QStringLiteral("CalcCount") + ps + u'=' + intText(pageCalcs)
            << QStringLiteral("ShapeLine") + ps + u'=' + intText(pageShapes)
            << QStringLiteral("BackgroundColor") + ps + u'='
                   + intText(content->property("backColor").toInt());
    }
    QString masterDetail, secondTable, fieldList;
    // The link to the detail table is copied from the application's row into the layout, from
    // where FormCreate can write it back. If the row cannot be read, the three values are written
    // empty.
    try {
        QSqlQuery r = Db::run(Db::shared(), QStringLiteral("select * from usys_system where id=:id"),
                                   {{QStringLiteral(":id"), CurAppID.toInt()}});
        if (r.next()) {
            masterDetail = RowText(r.record(), QStringLiteral("EqualField"));
            secondTable = RowText(r.record(), QStringLiteral("SecondTable"));
            fieldList = RowText(r.record(), QStringLiteral("FirstFieldlist"));
        }
    } catch (const DbError &) {
    }
    // The totals without a page number are what a form with a single page reads for its labels and
    // pictures.
    out << QStringLiteral("ImageIDCount=") + intText(pictures)
        << QStringLiteral("PanelLine=") + intText(bevels)
        << QStringLiteral("ShapeLine=") + intText(shapes)
        << QStringLiteral("NewLabel=") + intText(userLabels)
        << QStringLiteral("AviCount=") + intText(animations)
        << QStringLiteral("MasterDetail=") + masterDetail
        << QStringLiteral("SecondTable=") + secondTable
        << QStringLiteral("[CalcField]")
        << QStringLiteral("CalcFieldCount=") + intText(calcs.size()) << calcs
        << QStringLiteral("FieldList=") + fieldList << QStringLiteral("[TitlePanel]");
    return out.join(u'\n') + u'\n';
}

// Stores the layout in the database and makes the stored text the working copy. The application
// row may change first, and the section name has to follow the ID that is then current. Returns
// false after showing the error when the text was refused.
bool TfrmMdiChildNew::SaveFormLayout()
{
    // The data window's row of the title, else the row the form was opened from.
    try {
        if (const std::optional<AppRecord> app = FindAppRecord(CurAppTitle, QStringLiteral("0")))
            SetCurrentApp(*app, AppPart::Id);
    } catch (const DbError &) {
    }
    const int id = CurAppID.toInt();
    // Brings the ID into plain number form; a text that is no number becomes 0.
    CurAppID = QString::number(id);
    m_section = CurDataFormTable + u'-' + CurAppID;
    m_homeSection = m_section;
    const QString text = BuildLayoutText(m_section);
    const QString error = DesignStore::store(id, DesignStore::Kind::FormLayout, {text, {}});
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    // Later reads and a return from an automatic layout start from what was just saved, not from
    // the text loaded at opening.
    m_layout = ProfileFile::fromText(text);
    indexLayout();
    return true;
}

// Saves to the database first and then to a screen file in the program folder, named after the
// form's title. m_layoutChanged is cleared after both have succeeded, so after a failed file the
// closing question still comes.
void TfrmMdiChildNew::ToolButton18Click()
{
    if (m_designOn)
        SetDesignOn(false);
    if (!SaveFormLayout())
        return;
    const QString file = AppPaths::programFolder() + screenFileName(m_formTitle)
                         + QStringLiteral(".tiq");
    // A file that is not a layout (a library of the same name) is never overwritten.
    QFile existing(file);
    if (existing.exists()) {
        // A layout begins with a section header, so a first line that does not start with a
        // bracket, or a file that cannot be read, is enough to stop.
        if (!existing.open(QIODevice::ReadOnly) || !existing.readLine().trimmed().startsWith('[')) {
            Msg::error(QStringLiteral("屏幕文件") + file
                       + QStringLiteral("已存在且不是窗体设置，未覆盖!"));
            return;
        }
    }
    // The working copy is what SaveFormLayout has just stored, so the file and the database hold
    // the same text.
    if (!WriteFileAtomically(file, m_layout.text().toUtf8())) {
        Msg::error(QStringLiteral("屏幕文件") + file + QStringLiteral("无法写入!"));
        return;
    }
    m_layoutChanged = false;
    Msg::info(QStringLiteral("屏幕文件") + file + QStringLiteral("已保存!"));
}

// ---- automatic layout -----------------------------------------------------------------------

void TfrmMdiChildNew::clearPages()
{
    // The controls are about to be deleted, so the binder has to let go of them first.
    m_binder->unbindAll();
    for (TSizerPanel *s : std::as_const(m_surfaces)) {
        const bool designing = s->Designing();
        // The surface leaves design mode before its controls go, as it would otherwise be handling
        // widgets that no longer exist.
        s->setDesigning(false);
        // A copy of the list, since deleting a child changes the original while it is being
        // walked.
        const auto children = s->content()->children();
        for (QObject *o : children)
            if (o->isWidgetType())
                delete o;
        s->setProperty("wasDesigning", designing);
    }
}

// Lays out the fields anew in the given number of columns, or, with -1, returns to the stored
// layout. The result is just a proposal: it stays in design mode and marked as changed until the
// user saves it or gives it up.
void TfrmMdiChildNew::AutoRowClick(int tag)
{
    // Giving up builds the stored layout as it was opened: its labels unspread, in its style.
    SpaceOutLabels = tag != -1;
    CurAppFormStyle = tag == -1 ? m_formStyleAtOpening : 1;
    m_columnCount = tag;
    // Every page is rebuilt, or fields of other pages would appear twice.
    clearPages();
    QAction *undo = findChild<QAction *>(QStringLiteral("mnuUndoAuto"));
    if (tag == -1) {
        m_section = m_homeSection;
        undo->setEnabled(false);
    } else {
        // No layout is stored under this name, so the reads for the fields find nothing and the
        // flow rule places them all.
        m_section = QStringLiteral("NEW");
        undo->setEnabled(true);
    }
    try {
        BuildFormControls();
    } catch (const DbError &) {
    }
    SpaceOutLabels = false;
    if (tag == -1) {
        m_section = m_homeSection;
        SetDesignOn(false);
        // Has to follow SetDesignOn, which marks the layout as changed whichever way it switches.
        m_layoutChanged = false;
    } else {
        SetDesignOn(true);
        m_layoutChanged = true;
        // SetDesignOn starts just the visible page, but the new layout concerns all of them.
        for (TSizerPanel *s : std::as_const(m_surfaces))
            s->setDesigning(true);
    }
}

// ---- design mode --------------------------------------------------------------------------

bool DesignToolActsOn(DesignTool tool, DataFormKind kind)
{
    // Columns: label, edit, attachment edit, combo box, check box, radio group, memo, shape,
    // bevel. A calculated field's edit is an edit.
    enum Column { L, E, A, C, K, R, M, S, B };
    int column = -1;
    switch (kind) {
    case Kind::Label:
    case Kind::UserLabel: column = L; break;
    case Kind::Edit:
    case Kind::Calc: column = E; break;
    case Kind::Attach: column = A; break;
    case Kind::Combo: column = C; break;
    case Kind::Check: column = K; break;
    case Kind::Radio: column = R; break;
    case Kind::Memo: column = M; break;
    case Kind::Shape: column = S; break;
    case Kind::Bevel: column = B; break;
    default: return false;
    }
    // The rows are picked by the number of the tool, so they must stand in the order of the
    // DesignTool values. The size tool acts on a memo because M is in its row; the caption tool
    // does not act on an edit because E is missing from its row.
    static const std::initializer_list<Column> rows[] = {
        /* FontName */ {L, E, A, C},
        /* FontSize */ {L, E, A, C, K, R, M},
        /* FontColour */ {L, E, A, C, R, M},
        /* BackColour */ {E, A, C, K, M, S},
        /* BorderStyle */ {E, M, B},
        /* Style */ {L, E, A, C, K, M},
        /* Alignment */ {L, M},
        /* Caption */ {L, K},
    };
    const auto &row = rows[int(tool)];
    return std::find(row.begin(), row.end(), Column(column)) != row.end();
}

namespace {

QColor textColour(const QWidget *w) { return w->palette().color(QPalette::Text); }

// Sets ButtonText as well as the two roles that applyFont uses, so that controls drawing with the
// button colour follow too.
void setTextColour(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

// Changes the property together with the palette, since the layout saves the property.
void setShapeColour(QWidget *shape, int vcl)
{
    shape->setProperty("color", vcl);
    QPalette p = shape->palette();
    p.setColor(QPalette::Window, VclColor(vcl));
    p.setColor(QPalette::WindowText, VclColor(vcl));
    shape->setPalette(p);
}

// Names of field controls, which design mode never deletes.
const QStringList FieldControlNames = {
    QStringLiteral("DBEdit"),     QStringLiteral("DBMemo"),     QStringLiteral("DBImage"),
    QStringLiteral("DBComboBox"), QStringLiteral("DBCheckBox"), QStringLiteral("DBRadioGroup")};

} // namespace

// Looks a tool up by its object name. It gives null when there is none of that name and type, as
// for the font list before it is first needed.
template <class T>
T *TfrmMdiChildNew::tool(const char *name) const
{
    return findChild<T *>(QLatin1String(name));
}

// Builds the two lines of design tools, hidden unless a data window is being created. The tools
// act on the control remembered in m_selectedControlName.
void TfrmMdiChildNew::buildDesignTools()
{
    QToolBar *bar = new QToolBar(QStringLiteral("设计工具条"), this);
    bar->setObjectName(QStringLiteral("ToolBar2"));
    // A line of its own: the bar is long.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, bar);
    bar->setVisible(CreatingDataWindow);
    // The bar is held by reference. When bar is set to line2 further down, the same helper fills
    // the second line without any change.
    const auto add = [this, &bar](const char *name, const QString &text,
                                 void (TfrmMdiChildNew::*handler)()) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(text);
        // A tool without a handler is just placed here; other parts find it by name and connect
        // it.
        if (handler)
            connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    add("Design1", QStringLiteral("窗体设计"), &TfrmMdiChildNew::Design1Click)
        ->setCheckable(true);
    add("Design2", QStringLiteral("添加标签"), &TfrmMdiChildNew::Design2Click);
    add("Design3", QStringLiteral("添加画线"), &TfrmMdiChildNew::Design3Click);
    add("Design6", QStringLiteral("添加画线"), &TfrmMdiChildNew::Design6Click);
    add("ToolButton6", QStringLiteral("计算字段"), &TfrmMdiChildNew::ToolButton6Click);
    add("Design5", QStringLiteral("添加图片"), &TfrmMdiChildNew::Design5Click);
    // Placed here; the search tools, the detail work connect them.
    add("Design7", QStringLiteral("添加视频"), nullptr);
    add("Design4", QStringLiteral("删除控件"), &TfrmMdiChildNew::Design4Click);
    add("btnBackColor", QStringLiteral("设置窗体背景颜色"), nullptr);
    add("ToolButton31", QStringLiteral("主子表设置"), nullptr);
    bar->addSeparator();
    // Tools without a command of their own.
    add("ToolButton32", QStringLiteral("背景图片"), nullptr);
    add("ToolButton33", QStringLiteral("字体设置"), nullptr);
    add("ToolButton34", QStringLiteral("显示网格线"), nullptr);
    add("ToolButton35", QStringLiteral("字段列表"), nullptr);
    // The formatting tools go on on a second line: one line would be twice a screen's width.
    auto *line2 = new QToolBar(QStringLiteral("设计工具条"), this);
    line2->setObjectName(QStringLiteral("ToolBar2Format"));
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, line2);
    line2->setVisible(CreatingDataWindow);
    bar = line2;

    // The font list goes first on this line (ensureFontList).
    line2->installEventFilter(this);
    auto *fontSize = new QSpinBox(bar);
    fontSize->setObjectName(QStringLiteral("FontSize"));
    fontSize->setToolTip(QStringLiteral("字体大小"));
    fontSize->setStatusTip(QStringLiteral("改变字体大小"));
    fontSize->setRange(1, 200);
    fontSize->setValue(12);
    bar->addWidget(fontSize);
    connect(fontSize, &QSpinBox::valueChanged, this, [this] { FontSizeChange(); });
    add("ToolButton5", QStringLiteral("字体颜色"), &TfrmMdiChildNew::ToolButton5Click);
    add("ToolButton14", QStringLiteral("背景颜色"), &TfrmMdiChildNew::ToolButton14Click);
    add("btnEditStyle", QStringLiteral("控件的显示风格"), &TfrmMdiChildNew::btnEditStyleClick)
        ->setCheckable(true);
    // The three style tools are made in one loop, so names, texts and handlers have to stand in
    // the same order in both lists.
    const std::pair<const char *, void (TfrmMdiChildNew::*)()> styles[] = {
        {"btnBold", &TfrmMdiChildNew::btnBoldClick},
        {"btnItalic", &TfrmMdiChildNew::btnItalicClick},
        {"btnUnderline", &TfrmMdiChildNew::btnUnderlineClick}};
    const QString styleTexts[] = {QStringLiteral("粗体"), QStringLiteral("斜体"),
                                  QStringLiteral("下画线")};
    for (int i = 0; i < 3; ++i) {
        QAction *a = add(styles[i].first, styleTexts[i], styles[i].second);
        a->setCheckable(true);
        // The mouse-down decides the state the click gives (the detail work's handler).
        if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(a)))
            connect(b, &QToolButton::pressed, this, [this, a] {
                if (FormDetails *d = FormDetails::of(*this))
                    d->btnBoldMouseDown(a);
            });
    }
    // The group is exclusive: ticking one alignment takes the tick from the others, so the
    // handlers need not do it.
    auto *alignment = new QActionGroup(bar);
    alignment->setObjectName(QStringLiteral("AlignmentGroup"));
    alignment->setExclusive(true);
    const std::pair<const char *, void (TfrmMdiChildNew::*)()> aligns[] = {
        {"btnLeft", &TfrmMdiChildNew::btnLeftClick},
        {"btnCenter", &TfrmMdiChildNew::btnCenterClick},
        {"btnRight", &TfrmMdiChildNew::btnRightClick}};
    const QString alignTexts[] = {QStringLiteral("居左"), QStringLiteral("居中"),
                                  QStringLiteral("居右")};
    for (int i = 0; i < 3; ++i) {
        QAction *a = add(aligns[i].first, alignTexts[i], aligns[i].second);
        a->setCheckable(true);
        a->setChecked(i == 0);
        alignment->addAction(a);
    }
    auto *caption = new QLineEdit(bar);
    caption->setObjectName(QStringLiteral("Label_Caption"));
    caption->setToolTip(QStringLiteral("修改标签信息,按回车确认"));
    caption->setPlaceholderText(QStringLiteral("修改标签信息,按回车确认"));
    caption->setFixedWidth(160);
    bar->addWidget(caption);
    caption->installEventFilter(this);
    // textEdited comes from typing alone, not from setText, so filling the box for a newly
    // selected control does not write back into it.
    connect(caption, &QLineEdit::textEdited, this, [this] { Label_CaptionChange(); });
    connect(caption, &QLineEdit::returnPressed, this, [this] { Label_CaptionKeyPress(); });
    if (QAction *save = findChild<QAction *>(QStringLiteral("ToolButton18")))
        bar->addAction(save);

    // Ticks once a second while designing. SetDesignOn starts it, and the caption box stops it
    // while it has the focus.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("Timer1"));
    m_refreshTimer->setInterval(1000);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { Timer1Timer(); });
    if (CreatingDataWindow)
        ensureFontList();
}

// Makes the font list at first need and does nothing when it already exists, so it can be called
// from each way the bar may appear.
void TfrmMdiChildNew::ensureFontList()
{
    QToolBar *line2 = tool<QToolBar>("ToolBar2Format");
    if (!line2 || tool<QFontComboBox>("FontName"))
        return;
    auto *fontName = new QFontComboBox(line2);
    fontName->setObjectName(QStringLiteral("FontName"));
    fontName->setToolTip(QStringLiteral("字体名称"));
    // Like the other tools, it works in design mode only.
    fontName->setEnabled(m_designOn);
    // The font of the selected control is set before the signal is connected, so that showing it
    // does not count as a change by the user.
    if (QWidget *control = selectedControl())
        fontName->setCurrentFont(control->font());
    line2->insertWidget(line2->actions().value(0), fontName);
    connect(fontName, &QFontComboBox::currentFontChanged, this, [this] { FontNameChange(); });
}

// A tab of detail records holds no surface; the first page is used then. Commands that must not
// act on such a tab ask onDetailGridPage first.
TSizerPanel *TfrmMdiChildNew::currentSurface() const
{
    if (auto *s = qobject_cast<TSizerPanel *>(m_pages->currentWidget()))
        return s;
    return m_surfaces.value(0);
}

bool TfrmMdiChildNew::onDetailGridPage() const
{
    return m_pages->currentWidget() && !qobject_cast<TSizerPanel *>(m_pages->currentWidget());
}

// The selection is kept as a name and looked up each time, so a control deleted by a rebuild gives
// null here and not a dangling pointer. Widgets without a kind are not accepted.
QWidget *TfrmMdiChildNew::selectedControl() const
{
    if (m_selectedControlName.isEmpty())
        return nullptr;
    for (TSizerPanel *s : m_surfaces)
        if (auto *w = s->content()->findChild<QWidget *>(m_selectedControlName))
            if (kindOf(w) >= 0)
                return w;
    return nullptr;
}

bool TfrmMdiChildNew::shiftHeld() const
{
    const FormDetails *d = FormDetails::of(*this);
    return d && d->ShiftHeld;
}

// The one place that switches design mode. Switching on affects the visible page; switching off
// ends it on all pages, stops the timer and opens the data set again if it was closed. It marks
// the layout as changed in both directions.
void TfrmMdiChildNew::SetDesignOn(bool on)
{
    m_designOn = on;
    m_layoutChanged = true;
    if (on)
        ensureFontList();
    if (QAction *design = tool<QAction>("Design1")) {
        // The signal is blocked because the tick is set to match the state, not to ask for a
        // switch.
        const QSignalBlocker block(design);
        design->setChecked(on);
    }
    if (on) {
        if (TSizerPanel *s = currentSurface())
            s->setDesigning(true);
        m_refreshTimer->start();
    } else {
        for (TSizerPanel *s : std::as_const(m_surfaces))
            s->setDesigning(false);
        m_refreshTimer->stop();
        reopenAfterDesign();
    }
    // Called when the surfaces are already in their new state, and the tools are brought up to
    // date after that.
    if (DataFormHooks::designSwitch())
        DataFormHooks::designSwitch()(*this);
    showToolsFor(selectedControl());
}

// Does nothing when the set stayed open. A failed reopening is shown, and the controls are loaded
// in any case.
void TfrmMdiChildNew::reopenAfterDesign()
{
    DataSet *ds = m_source->dataSet();
    if (!ds || ds->active())
        return;
    try {
        ds->open();
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
    m_binder->load();
}

void TfrmMdiChildNew::Design1Click()
{
    // The click has already changed the tick of the action, so on a page that cannot be designed
    // it is put back to the real state.
    if (onDetailGridPage()) {
        if (QAction *design = tool<QAction>("Design1")) {
            const QSignalBlocker block(design);
            design->setChecked(m_designOn);
        }
        return;
    }
    // The search list and the date picker of the card would float over the surface.
    for (const char *name : {"SearchList", "DateTimePicker1"})
        if (QWidget *w = findChild<QWidget *>(QLatin1String(name)))
            w->hide();
    // The page being designed becomes the one on which new controls are placed.
    m_currentPage = m_pages->currentIndex() + 1;
    SetDesignOn(!m_designOn);
}

// Shows or hides the design bars without entering design mode itself.
void TfrmMdiChildNew::menuDesignModeClick()
{
    QToolBar *bar = tool<QToolBar>("ToolBar2");
    if (bar->isHidden())
        ensureFontList();
    // isHidden tells what was asked for the bar itself, whereas isVisible would also be false
    // while the window is not shown. The second line and the tick then follow the first.
    bar->setVisible(bar->isHidden());
    tool<QToolBar>("ToolBar2Format")->setVisible(!bar->isHidden());
    if (QAction *item = tool<QAction>("mnuDesign")) {
        const QSignalBlocker block(item);
        item->setChecked(!bar->isHidden());
    }
}

void TfrmMdiChildNew::RefreshDesignTools()
{
    // Errors of the refresh leave the tool bar as it was.
    if (onDetailGridPage())
        return;
    // Follows the control last pressed on the surface. When it is the one already selected nothing
    // is done, so that a value being set in the tools is not overwritten; with Shift held the
    // first selection stays.
    TSizerPanel *s = currentSurface();
    QWidget *pressed = s ? s->PressedControl() : nullptr;
    if (!pressed || pressed->objectName() == m_selectedControlName || shiftHeld())
        return;
    if (!pressed->objectName().isEmpty())
        m_selectedControlName = pressed->objectName();
    showToolsFor(selectedControl());
}

// Makes the tools show the state of the given control, or an empty state for null. What applies
// depends on the kind: a label has an alignment and a caption, an edit a frame, a bevel its raised
// or sunken look.
void TfrmMdiChildNew::showToolsFor(QWidget *control)
{
    // The font list is null until the bar was first shown.
    QFontComboBox *fontName = tool<QFontComboBox>("FontName");
    QSpinBox *fontSize = tool<QSpinBox>("FontSize");
    QLineEdit *caption = tool<QLineEdit>("Label_Caption");
    QAction *border = tool<QAction>("btnEditStyle");
    if (!fontSize || !caption || !border)
        return;
    // Setting the values below would otherwise run the change handlers and write them back into
    // the control. A blocker accepts the null pointer of a missing font list.
    const QSignalBlocker b1(fontName), b2(fontSize), b3(caption);
    QAction *bold = tool<QAction>("btnBold");
    QAction *italic = tool<QAction>("btnItalic");
    QAction *underline = tool<QAction>("btnUnderline");
    // The order left, right, centre follows the codes of alignmentCode, which are used as the
    // index.
    QAction *aligns[] = {tool<QAction>("btnLeft"), tool<QAction>("btnRight"),
                         tool<QAction>("btnCenter")};
    for (QAction *a : {bold, italic, underline})
        a->setChecked(false);
    border->setEnabled(false);
    caption->setEnabled(false);
    caption->clear();
    if (control) {
        const int kind = kindOf(control);
        const auto styleAndFont = [&] {
            const QFont f = control->font();
            bold->setChecked(f.bold());
            italic->setChecked(f.italic());
            underline->setChecked(f.underline());
            if (fontName)
                fontName->setCurrentFont(f);
            // A font set in pixels reports a point size of -1; the box then shows 12.
            fontSize->setValue(f.pointSize() > 0 ? f.pointSize() : 12);
        };
        if (kind == int(Kind::Label) || kind == int(Kind::UserLabel)) {
            auto *label = static_cast<QLabel *>(control);
            styleAndFont();
            aligns[alignmentCode(label->alignment())]->setChecked(true);
            caption->setText(label->text());
            caption->setEnabled(m_designOn);
        } else if (kind == int(Kind::Edit) || kind == int(Kind::Attach)
                   || kind == int(Kind::Calc)) {
            styleAndFont();
            // For edits and memos the button is down when the frame is missing; for a bevel it is
            // down when the line is sunken. btnEditStyleClick starts from this flag.
            m_editStyleDown = !static_cast<QLineEdit *>(control)->hasFrame();
            border->setChecked(m_editStyleDown);
            border->setEnabled(true);
        } else if (kind == int(Kind::Check)) {
            caption->setEnabled(true);
            caption->setText(static_cast<QCheckBox *>(control)->text());
            styleAndFont();
        } else if (kind == int(Kind::Combo)) {
            styleAndFont();
        } else if (kind == int(Kind::Memo)) {
            styleAndFont();
            aligns[std::clamp(control->property("alignment").toInt(), 0, 2)]->setChecked(true);
            m_editStyleDown =
                static_cast<QFrame *>(control)->frameShape() == QFrame::NoFrame;
            border->setChecked(m_editStyleDown);
            border->setEnabled(true);
        } else if (kind == int(Kind::Bevel)) {
            m_editStyleDown = static_cast<QFrame *>(control)->frameShadow() == QFrame::Sunken;
            border->setChecked(m_editStyleDown);
            border->setEnabled(true);
        }
    }
    // Outside design mode these two stay disabled whatever the kind would allow.
    border->setEnabled(border->isEnabled() && m_designOn);
    caption->setEnabled(caption->isEnabled() && m_designOn);
}

// Shows the tool tip, and while designing also the place and size, which helps to line controls
// up.
void TfrmMdiChildNew::showStatusOf(QWidget *control)
{
    QString text = control->toolTip();
    if (m_designOn) {
        const QRect g = control->geometry();
        text += QStringLiteral(" 左部:") + intText(g.x()) + QStringLiteral(" 顶部:")
                + intText(g.y()) + QStringLiteral(" 宽度:") + intText(g.width())
                + QStringLiteral(" 高度:") + intText(g.height()) + QStringLiteral("(象素)");
    }
    statusBar()->showMessage(text);
}

// Selects the clicked control for the tools and, outside design mode, performs what the click
// means: showing a picture or opening an attachment. Other kinds are just selected and described
// in the status bar.
void TfrmMdiChildNew::FieldControlClick(QWidget *control)
{
    if (!control)
        return;
    // With Shift held the designer adds to its selection; the tools stay on the first.
    if (!(m_designOn && shiftHeld())) {
        m_selectedControlName = control->objectName();
        showToolsFor(control);
    }
    showStatusOf(control);
    // While designing a click selects and does nothing more, so arranging controls does not open
    // files.
    if (m_designOn)
        return;
    const int kind = kindOf(control);
    if (kind == int(Kind::Image)) {
        // Record editing's "显示图像": the picture window, and its file into the field.
        if (QAction *show = control->findChild<QAction *>(QStringLiteral("DisplayPict")))
            show->trigger();
    } else if (kind == int(Kind::Attach)) {
        auto *edit = static_cast<QLineEdit *>(control);
        DataSet *ds = m_source->dataSet();
        // A text that starts with 无附件 says that the record has none, so there is nothing to open.
        if (edit->text().startsWith(QStringLiteral("无附件")) || !ds)
            return;
        Attachments::Open(*ds, control->property(FieldProperty).toString());
    }
}

// Opens the document that an edit or a combo box names. A control of another type gives an empty
// text.
void TfrmMdiChildNew::OpenDocumentField(QWidget *control)
{
    if (!control)
        return;
    m_selectedControlName = control->objectName();
    showToolsFor(control);
    showStatusOf(control);
    QString text;
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        text = edit->text();
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        text = combo->currentText();
    // The text is turned into something that can be opened, with the program folder at hand for
    // it. When no target results, nothing happens.
    const QString target = GridRules::DocumentTarget(text, AppPaths::programFolder());
    if (!target.isEmpty())
        OfficeFiles::openDocument(target);
}

// Changes the formula of a calculated field while designing. The new text has to reach four
// places: the working copy, the property saved with the layout, the tool tip and the column in the
// data set.
void TfrmMdiChildNew::EditCalcField(QWidget *control)
{
    auto *edit = qobject_cast<QLineEdit *>(control);
    if (!m_designOn || !edit || kindOf(edit) != int(Kind::Calc))
        return;
    m_selectedControlName = edit->objectName();
    const QString hint = edit->property("stored").toString().trimmed();
    QString name = QStringLiteral("新字段");
    QString expression = hint;
    // The stored text is the name and the expression with a colon between them. It is split at the
    // first colon, so the expression may contain others; without a colon the whole text is the
    // expression.
    if (const qsizetype colon = hint.indexOf(u':'); colon >= 0) {
        name = hint.left(colon);
        expression = hint.mid(colon + 1);
    }
    bool round = edit->property("tag").toInt() > 0;
    if (!::EditCalcField(name, expression, round, this))
        return;
    const QString stored = name + u':' + expression;
    m_layout.writeString(QStringLiteral("CalcField"), edit->objectName(), stored);
    // The working copy was changed directly, so the index has to be made again before the next
    // read.
    indexLayout();
    edit->setProperty("stored", stored);
    edit->setToolTip(stored + u' ');
    // The number is the part after the prefix: CalcField12 gives 12. It leads to the same column
    // that AddCalcField installed.
    const int c = edit->objectName().mid(int(qstrlen("CalcField"))).toInt();
    installCalcColumn(c, stored);
    DataSet *ds = m_source->dataSet();
    // A value can be shown just when the set is open and has a record; otherwise the edit is
    // emptied.
    const Field *f = ds && ds->active() && !ds->isEmpty() ? ds->findField(CalcFieldSetName(c))
                                                          : nullptr;
    edit->setText(f ? f->asString() : QString());
    m_layoutChanged = true;
}

// Marks the layout as changed and lets the surface take up a control that was added while it was
// in design mode. Outside design mode the mark is all that is needed.
void TfrmMdiChildNew::restartDesigning(TSizerPanel *surface)
{
    m_layoutChanged = true;
    if (!surface || !m_designOn)
        return;
    surface->setDesigning(false);
    surface->setDesigning(true);
}

void TfrmMdiChildNew::Design2Click()
{
    if (onDetailGridPage())
        return;
    m_currentPage = m_pages->currentIndex() + 1;
    // The title is a user label too: the new one takes the next free number.
    int number = m_userLabels + 1;
    // The stored count may lag behind the names in use, so numbers are tried until one is free.
    while (findChild<QWidget *>(QStringLiteral("UserDefineLabel") + intText(number)))
        ++number;
    CreateFieldLabel(number, QStringLiteral("标签"), true, m_surfaces.at(0));
    m_userLabels = number;
    // The count in the working copy is raised as well, so the working text and the form agree.
    m_layout.writeInteger(m_section, QStringLiteral("NewLabel"),
                          layoutInt(m_section, QStringLiteral("NewLabel"), 0) + 1);
    indexLayout();
    restartDesigning(currentSurface());
}

// Places a line with its top left at p1; the size is the distance to p2 in each direction. The
// number comes from m_bevels, which the caller has raised before.
QWidget *TfrmMdiChildNew::AddBevelAt(const QPoint &p1, const QPoint &p2, TSizerPanel *surface)
{
    // A surface that is not found gives -1 + 1 = 0, which is raised to page 1.
    m_currentPage = std::max(1, int(m_surfaces.indexOf(surface)) + 1);
    QWidget *bevel = LoadBevelLine(m_bevels);
    bevel->setGeometry(p1.x(), p1.y(), std::abs(p2.x() - p1.x()), std::abs(p2.y() - p1.y()));
    static_cast<QFrame *>(bevel)->setFrameShadow(QFrame::Sunken);
    bevel->lower();
    return bevel;
}

// The same for a filled shape, numbered by m_shapes, which the caller raises first. A new shape
// starts with colour 0.
QWidget *TfrmMdiChildNew::AddShapeAt(const QPoint &p1, const QPoint &p2, TSizerPanel *surface)
{
    m_currentPage = std::max(1, int(m_surfaces.indexOf(surface)) + 1);
    QWidget *shape = LoadShapeLine(m_shapes);
    shape->setGeometry(p1.x(), p1.y(), std::abs(p2.x() - p1.x()), std::abs(p2.y() - p1.y()));
    setShapeColour(shape, 0);
    shape->lower();
    return shape;
}

void TfrmMdiChildNew::Design3Click()
{
    if (onDetailGridPage())
        return;
    ++m_bevels;
    TSizerPanel *surface = currentSurface();
    // The new line is a box of 100 by 100, to be drawn to size by the user.
    AddBevelAt(QPoint(10, 25), QPoint(110, 125), surface);
    m_layout.writeInteger(m_section, QStringLiteral("PanelLine"),
                          layoutInt(m_section, QStringLiteral("PanelLine"), 0) + 1);
    indexLayout();
    restartDesigning(surface);
}

void TfrmMdiChildNew::Design6Click()
{
    if (onDetailGridPage())
        return;
    ++m_shapes;
    TSizerPanel *surface = currentSurface();
    // A new shape is 210 wide and 3 high, so it looks like a thick rule.
    AddShapeAt(QPoint(10, 25), QPoint(220, 28), surface);
    restartDesigning(surface);
}

// Returns true when the record is stored or nothing was being edited. On false the edit is still
// open, and callers stop what they were about to do. A refusal by writePending ends it before the
// post.
bool TfrmMdiChildNew::postPending()
{
    DataSet *ds = m_source->dataSet();
    if (!ds || !ds->isEditing())
        return true;
    if (!m_binder->writePending())
        return false;
    try {
        return ds->post();
    } catch (const DbError &e) {
        Msg::error(e.message());
        return false;
    }
}

void TfrmMdiChildNew::ToolButton6Click()
{
    if (onDetailGridPage())
        return;
    // Adding a field would drop a record being edited: it is posted first, and a refused
    // post (its message shown) adds nothing.
    if (!postPending())
        return;
    m_currentPage = m_pages->currentIndex() + 1;
    AddCalcField();
    restartDesigning(currentSurface());
    // The first page is taken up anew as well when the field was added to another one.
    if (currentSurface() != m_surfaces.value(0))
        restartDesigning(m_surfaces.value(0));
}

// Adds a picture to the visible page.
void TfrmMdiChildNew::Design5Click()
{
    if (onDetailGridPage())
        return;
    const QString file = ChooseOpenFile(
        this, QString(), QStringLiteral("All Picture Files|*.bmp;*.jpg;*.jpeg;*.jpge"));
    if (file.isEmpty())
        return;
    // m_pictures is a count while the numbers start at 0, so the new picture gets the count less
    // one.
    ++m_pictures;
    m_currentPage = m_pages->currentIndex() + 1;
    AddPictureControl(file, m_pictures - 1);
    restartDesigning(currentSurface());
}

// Deletes the selected decoration or label after a question. The control pressed last counts as
// selected, even when the tools have not caught up with it yet.
void TfrmMdiChildNew::Design4Click()
{
    TSizerPanel *surface = currentSurface();
    if (surface && surface->PressedControl())
        m_selectedControlName = surface->PressedControl()->objectName();
    const QString name = m_selectedControlName;
    if (name.isEmpty() || name == QStringLiteral("SizerPanel1"))
        return;
    for (const QString &field : FieldControlNames) {
        // A match anywhere in the name is enough, so DBEdit12 is refused like DBEdit0. Labels,
        // lines and pictures carry other names and pass.
        if (name.contains(field)) {
            Msg::show(QStringLiteral("窗体设计模式下不能删除窗体字段属性，如果需要删除，"
                                     "可以先对数据表结构或视图进行修改！"),
                      Msg::DefaultCaption, Msg::Icon::Information, Msg::Ok);
            return;
        }
    }
    if (Msg::show(QStringLiteral("确定要删除吗?"), Msg::DefaultCaption, Msg::Icon::Question,
                  Msg::Yes | Msg::No)
        == Msg::No)
        return;
    // Looked up after the question, so that the control deleted is one that exists at this moment.
    QWidget *control = selectedControl();
    if (!control)
        return;
    TSizerPanel *owner = nullptr;
    for (TSizerPanel *s : std::as_const(m_surfaces))
        if (s->content()->isAncestorOf(control))
            owner = s;
    const bool designing = owner && owner->Designing();
    // The surface gives up its hold on the control before it is deleted and goes back to designing
    // afterwards, if it was.
    if (owner)
        owner->setDesigning(false);
    delete control;
    if (owner && designing)
        owner->setDesigning(true);
    m_selectedControlName.clear();
    m_layoutChanged = true;
    // Nothing is selected now: neither the status line nor the tools describe what was.
    statusBar()->clearMessage();
    showToolsFor(nullptr);
}

// The table in DesignToolActsOn decides whether the tool fits the selected control; the other
// format handlers follow the same pattern.
void TfrmMdiChildNew::FontNameChange()
{
    QWidget *w = selectedControl();
    if (!w || !DesignToolActsOn(DesignTool::FontName, Kind(kindOf(w))))
        return;
    QFont f = w->font();
    f.setFamily(tool<QFontComboBox>("FontName")->currentFont().family());
    w->setFont(f);
}

void TfrmMdiChildNew::FontSizeChange()
{
    QWidget *w = selectedControl();
    if (!w || !DesignToolActsOn(DesignTool::FontSize, Kind(kindOf(w))))
        return;
    // The surface lets the control go while its size changes, and takes it up again.
    TSizerPanel *surface = currentSurface();
    if (surface)
        surface->setDesigning(false);
    QFont f = w->font();
    f.setPointSize(tool<QSpinBox>("FontSize")->value());
    w->setFont(f);
    // Design mode returns just when the design button is still down.
    if (surface && tool<QAction>("Design1")->isChecked())
        surface->setDesigning(true);
}

void TfrmMdiChildNew::ToolButton5Click()
{
    // The tools follow the pressed control with a timer, so the last press may not have arrived
    // there yet. Taking it from the surface makes the colour go to the control the user has just
    // clicked.
    if (TSizerPanel *s = currentSurface(); s && s->PressedControl())
        m_selectedControlName = s->PressedControl()->objectName();
    QWidget *w = selectedControl();
    if (!w || !DesignToolActsOn(DesignTool::FontColour, Kind(kindOf(w))))
        return;
    const QColor chosen = ChooseColor(textColour(w), this);
    // An invalid colour means that the choice was cancelled.
    if (chosen.isValid())
        setTextColour(w, chosen);
}

void TfrmMdiChildNew::ToolButton14Click()
{
    if (TSizerPanel *s = currentSurface(); s && s->PressedControl())
        m_selectedControlName = s->PressedControl()->objectName();
    QWidget *w = selectedControl();
    if (!w || !DesignToolActsOn(DesignTool::BackColour, Kind(kindOf(w))))
        return;
    const bool shape = kindOf(w) == int(Kind::Shape);
    // A shape keeps its colour in a property, the others in their palette, so both the reading and
    // the writing depend on the kind.
    const QColor initial = shape ? VclColor(w->property("color").toInt()) : VclColor(backColor(w));
    const QColor chosen = ChooseColor(initial, this);
    if (!chosen.isValid())
        return;
    if (shape)
        setShapeColour(w, ColorToVcl(chosen));
    else
        setBackColor(w, ColorToVcl(chosen));
}

// Turns the flag over and applies it. The flag, not the tick of the action, is the state:
// showToolsFor sets it from the selected control, and the tick is made to match it here.
void TfrmMdiChildNew::btnEditStyleClick()
{
    m_editStyleDown = !m_editStyleDown;
    tool<QAction>("btnEditStyle")->setChecked(m_editStyleDown);
    QWidget *w = selectedControl();
    if (!w || !DesignToolActsOn(DesignTool::BorderStyle, Kind(kindOf(w))))
        return;
    switch (Kind(kindOf(w))) {
    case Kind::Edit:
    case Kind::Calc:
        static_cast<QLineEdit *>(w)->setFrame(!m_editStyleDown);
        break;
    case Kind::Memo:
        static_cast<QFrame *>(w)->setFrameShape(m_editStyleDown ? QFrame::NoFrame
                                                                : QFrame::StyledPanel);
        break;
    case Kind::Bevel:
        static_cast<QFrame *>(w)->setFrameShadow(m_editStyleDown ? QFrame::Sunken
                                                                 : QFrame::Raised);
        break;
    default:
        break;
    }
}

void TfrmMdiChildNew::applyStyleTool(QAction *button, int bit)
{
    // The state the mouse-down chose, else the one the click gave.
    const QVariant toggle = property("StyleToggle");
    // The value is used for one click and cleared below, so a later call without a mouse-down goes
    // by the button's own tick.
    const bool on = toggle.isValid() ? toggle.toBool() : button->isChecked();
    setProperty("StyleToggle", QVariant());
    button->setChecked(on);
    QWidget *w = selectedControl();
    if (!w || !DesignToolActsOn(DesignTool::Style, Kind(kindOf(w))))
        return;
    QFont f = w->font();
    if (bit == 0)
        f.setBold(on);
    else if (bit == 1)
        f.setItalic(on);
    else
        f.setUnderline(on);
    w->setFont(f);
}

// The number passed on chooses the style: 0 for bold, 1 for italic, and anything else for
// underline.
void TfrmMdiChildNew::btnBoldClick() { applyStyleTool(tool<QAction>("btnBold"), 0); }
void TfrmMdiChildNew::btnItalicClick() { applyStyleTool(tool<QAction>("btnItalic"), 1); }
void TfrmMdiChildNew::btnUnderlineClick() { applyStyleTool(tool<QAction>("btnUnderline"), 2); }

void TfrmMdiChildNew::btnLeftClick()
{
    tool<QAction>("btnLeft")->setChecked(true);
    SetSelectedAlignment(0);
}

void TfrmMdiChildNew::btnCenterClick()
{
    tool<QAction>("btnCenter")->setChecked(true);
    SetSelectedAlignment(2);
}

void TfrmMdiChildNew::btnRightClick()
{
    tool<QAction>("btnRight")->setChecked(true);
    SetSelectedAlignment(1);
}

// The values are those of alignmentOf: 0 left, 1 right, 2 centre. A label is changed at once; for
// a memo the value is kept as a property, which the layout stores.
void TfrmMdiChildNew::SetSelectedAlignment(int value)
{
    QWidget *w = selectedControl();
    if (!w || !DesignToolActsOn(DesignTool::Alignment, Kind(kindOf(w))))
        return;
    if (auto *label = qobject_cast<QLabel *>(w))
        label->setAlignment(alignmentOf(value) | Qt::AlignVCenter);
    else
        w->setProperty("alignment", value);
}

// Writes the typed text into the selected label or check box with each keystroke. An empty box
// changes nothing, so the control keeps the last text it had.
void TfrmMdiChildNew::Label_CaptionChange()
{
    const QString text = tool<QLineEdit>("Label_Caption")->text();
    QWidget *w = selectedControl();
    if (text.isEmpty() || !w || !DesignToolActsOn(DesignTool::Caption, Kind(kindOf(w))))
        return;
    if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(text);
        // A longer caption widens its label, as a caption label sizes itself.
        if (label->sizeHint().width() > label->width())
            label->resize(label->sizeHint().width(), label->height());
    } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
        check->setText(text);
    }
}

void TfrmMdiChildNew::Label_CaptionEnter()
{
    // While the caption is typed the refresh would take the box's control away.
    m_refreshTimer->stop();
}

// Starts the refresh again just while designing; in other cases the timer was not running.
void TfrmMdiChildNew::Label_CaptionExit()
{
    if (tool<QAction>("Design1")->isChecked())
        m_refreshTimer->start();
}

// Enter finishes the typing like leaving the box does, although the focus stays there.
void TfrmMdiChildNew::Label_CaptionKeyPress() { Label_CaptionExit(); }

// ---- window commands ----------------------------------------------------------------------

void TfrmMdiChildNew::ToolButton4Click() { close(); }

void TfrmMdiChildNew::N13Click() { close(); }

// Prints the card unless the property PrintAsForm says no; a property that was never set counts as
// yes. Otherwise the preview action is triggered, if the form has one.
void TfrmMdiChildNew::ToolButton3Click()
{
    const QVariant card = property("PrintAsForm");
    if (!card.isValid() || card.toBool()) {
        if (DataFormHooks::PrintDataForm())
            DataFormHooks::PrintDataForm()(*this);
    } else if (QAction *preview = findChild<QAction *>(QStringLiteral("MenuItem1"))) {
        preview->trigger();
    }
}

// Folds the class tree away and remembers its width, so that btnSize1Click can restore it.
void TfrmMdiChildNew::btnSizeClick()
{
    const FormSearch *search = FormSearch::of(*this);
    if (QWidget *panel = search ? search->treePanel() : nullptr) {
        m_classTreeWidth = panel->width();
        sizeClassTree(1);
    }
}

void TfrmMdiChildNew::btnSize1Click()
{
    // A remembered width of 9 or less would leave too little to see, so the tree opens at 180
    // then.
    sizeClassTree(m_classTreeWidth > 9 ? m_classTreeWidth : 180);
}

// Sets the tree to the given width and swaps the two small buttons; a width of 1 or less means
// folded.
void TfrmMdiChildNew::sizeClassTree(int width)
{
    const FormSearch *search = FormSearch::of(*this);
    QWidget *panel = search ? search->treePanel() : nullptr;
    auto *splitter = findChild<QSplitter *>(QStringLiteral("Splitter1"));
    if (!panel || !splitter)
        return;
    const bool strip = width <= 1;
    if (strip) {
        // Fixed, or the splitter would keep the tree's own minimum.
        panel->setFixedWidth(1);
    } else {
        // Lifts the fixed width that folding sets; otherwise the panel would stay at one pixel.
        panel->setMinimumWidth(0);
        panel->setMaximumWidth(QWIDGETSIZE_MAX);
        panel->show();
    }
    // The total stays the same and the other side takes the rest: with 180 and 620, folding gives
    // 1 and 799.
    const QList<int> sizes = splitter->sizes();
    splitter->setSizes({width, std::max(1, sizes.value(0) + sizes.value(1) - width)});
    if (auto *hide = findChild<QToolButton *>(QStringLiteral("btnSize"))) {
        hide->move(strip ? 0 : width - 2, hide->y());
        hide->setVisible(!strip);
        hide->raise();
    }
    if (auto *show = findChild<QToolButton *>(QStringLiteral("btnSize1"))) {
        show->move(-2, show->y());
        show->setVisible(strip);
        show->raise();
    }
}

// Makes the two buttons that fold and unfold the class tree. Without a tree panel there is nothing
// to fold and none are made. They lie above the page by fixed position, so sizeClassTree has to
// move them along.
void TfrmMdiChildNew::placeClassTreeButtons()
{
    const FormSearch *search = FormSearch::of(*this);
    QWidget *panel = search ? search->treePanel() : nullptr;
    auto *central = findChild<QWidget *>(QStringLiteral("FormCentral"));
    if (!panel || !central)
        return;
    auto *hide = new QToolButton(central);
    hide->setObjectName(QStringLiteral("btnSize"));
    hide->setToolTip(QStringLiteral("不显示分类窗口"));
    hide->setText(QStringLiteral("‹"));
    hide->setGeometry(std::max(0, panel->width() - 2), 100, 10, 40);
    hide->setVisible(!panel->isHidden());
    connect(hide, &QToolButton::clicked, this, [this] { btnSizeClick(); });
    auto *show = new QToolButton(central);
    show->setObjectName(QStringLiteral("btnSize1"));
    show->setToolTip(QStringLiteral("显示分类窗口"));
    show->setText(QStringLiteral("›"));
    show->setGeometry(-2, 100, 10, 40);
    show->hide();
    connect(show, &QToolButton::clicked, this, [this] { btnSize1Click(); });
}

// The index counts in m_findFieldNames; one outside the list, such as -1 for no choice, is
// ignored. A tree that cannot be built shows its error and the focus still goes to it.
void TfrmMdiChildNew::ClassComboxChange(int index)
{
    FormSearch *search = FormSearch::of(*this);
    if (!search || index < 0 || index >= m_findFieldNames.size())
        return;
    try {
        ::BuildClassTree(search->tree(), CurDataFormTable, m_findFieldNames.at(index), QString(),
                         QString());
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
    search->tree()->setFocus();
}

// ---- closing ------------------------------------------------------------------------------

Msg::Button TfrmMdiChildNew::askAboutEdit() const
{
    return Msg::show(QStringLiteral("正在编辑当前的数据记录，要保存退出吗?"), Msg::DefaultCaption,
                     Msg::Icon::Question, Msg::Yes | Msg::No | Msg::Cancel);
}

Msg::Button TfrmMdiChildNew::askAboutLayout() const
{
    return Msg::show(QStringLiteral("保存定义的屏幕吗?"), Msg::DefaultCaption,
                     Msg::Icon::Question, Msg::Yes | Msg::No | Msg::Cancel);
}

// Asks the closing questions ahead of time, while the session can still go on, and keeps the
// answers for FormClose. False means that the user cancelled or closed a question.
bool TfrmMdiChildNew::askAtSessionEnd()
{
    m_keptEditAnswer.reset();
    m_keptLayoutAnswer.reset();
    // A cancelled question is not a decision, so it counts as a wish to stay.
    const auto decided = [](Msg::Button b) { return b == Msg::Yes || b == Msg::No; };
    DataSet *ds = m_source->dataSet();
    if (ds && ds->isEditing() && ds == m_opener.data()) {
        // The opener's edit shown here: the window that opened the form closes after it and
        // asks about it once.
        m_keptEditAnswer = Msg::Ignore;
    } else if (ds && ds->isEditing()) {
        const Msg::Button b = askAboutEdit();
        if (!decided(b))
            return false;
        m_keptEditAnswer = b;
    }
    if (m_layoutChanged) {
        const Msg::Button b = askAboutLayout();
        if (!decided(b)) {
            // The first answer is dropped as well, since the form stays and the record may change
            // before it is closed.
            m_keptEditAnswer.reset();
            return false;
        }
        m_keptLayoutAnswer = b;
    }
    return true;
}

// Does all that closing needs and returns whether the window may go. It settles the record first,
// then the layout, and then saves what the window should remember.
bool TfrmMdiChildNew::FormClose()
{
    // Taking the answers also clears them, so they serve this one closing; if it is refused, the
    // next one asks anew.
    const std::optional<Msg::Button> keptEdit = std::exchange(m_keptEditAnswer, std::nullopt);
    const std::optional<Msg::Button> keptLayout =
        std::exchange(m_keptLayoutAnswer, std::nullopt);
    const QString caption = windowTitle();
    ProfileFile ini = ShopIni();
    if (FormDetails *details = FormDetails::of(*this))
        for (int n = 1; n <= 2; ++n)
            if (DataGrid *grid = details->makeOnFormGrid(n))
                grid->saveLayout(ini, caption + QStringLiteral("_detail") + intText(n));
    DataSet *ds = m_source->dataSet();
    if (ds && ds->isEditing()) {
        // A kept answer replaces the question. Ignore leaves the edit open, because the window
        // that owns the record will ask about it.
        switch (keptEdit ? *keptEdit : askAboutEdit()) {
        case Msg::Ignore:
            break;
        case Msg::Yes:
            // A refused post keeps the form open with what was typed.
            if (!postPending())
                return false;
            break;
        case Msg::No:
            cancelEdit();
            break;
        // Cancel, or closing the message, keeps the form open with the edit as it was.
        default:
            return false;
        }
    }
    if (m_layoutChanged) {
        for (TSizerPanel *s : std::as_const(m_surfaces)) {
            s->horizontalScrollBar()->setValue(0);
            s->verticalScrollBar()->setValue(0);
        }
        switch (keptLayout ? *keptLayout : askAboutLayout()) {
        case Msg::Yes:
            // A failed save was shown; the layout stays to be saved again.
            if (!SaveFormLayout())
                return false;
            m_layoutChanged = false;
            break;
        case Msg::No:
            break;
        default:
            return false;
        }
    } else if (ini.readBool(QStringLiteral("Control"), QStringLiteral("CloseDataWindow"), false)
               && !ClosingAllWindows) {
        if (Msg::show(QStringLiteral("是否确定关闭窗体?"), Msg::DefaultCaption,
                      Msg::Icon::Question, Msg::Yes | Msg::No)
            != Msg::Yes)
            return false;
    }
    // A style read at opening is kept as it was read: "1" shows as "2" here.
    QString tabStyle = property("TabStyle").toString();
    if (tabStyle.isEmpty())
        tabStyle = m_pages->documentMode() ? QStringLiteral("2") : QStringLiteral("0");
    ini.writeString(caption, QStringLiteral("TabStyle"), tabStyle);
    // The position is stored in the plain style just when the tab style is 0: 0 for top, 1 for
    // bottom, 2 for left and 3 for right.
    if (tabStyle == QStringLiteral("0")) {
        const int position = m_pages->tabPosition() == QTabWidget::North   ? 0
                             : m_pages->tabPosition() == QTabWidget::South ? 1
                             : m_pages->tabPosition() == QTabWidget::West  ? 2
                                                                           : 3;
        ini.writeString(caption, QStringLiteral("TabPosition"), intText(position));
    }
    m_refreshTimer->stop();
    statusBar()->showMessage(QStringLiteral("记录数"));
    CurAppShortCut = false;
    const FormSearch *search = FormSearch::of(*this);
    QWidget *tree = search ? search->treePanel() : nullptr;
    // A folded tree is one pixel wide and counts as not shown, so its width does not replace the
    // useful one stored before.
    const bool treeShown = tree && !tree->isHidden() && tree->width() > 1;
    ini.writeBool(caption, QStringLiteral("ClassDisplay"), treeShown);
    if (treeShown)
        ini.writeInteger(caption, QStringLiteral("TreeviewWidth"), tree->width());
    WriteLog(QStringLiteral("退出"), caption);
    return true;
}

// The window leaves the session's list after it has really agreed to close; an ignored event
// leaves everything in place.
void TfrmMdiChildNew::closeEvent(QCloseEvent *event)
{
    if (FormClose()) {
        SessionWindows::leave(this);
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- clicks on the controls ---------------------------------------------------------------

void TfrmMdiChildNew::watchControls(QWidget *widget)
{
    // The inner widgets have to be watched too, because a click on the editor of a combo box, for
    // example, goes to that editor and not to the box. Installing the same filter a second time
    // does not double it.
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

namespace {
// The built control a widget belongs to (itself or the control around its inner widget).
QWidget *controlOf(QObject *watched)
{
    if (!watched->isWidgetType())
        return nullptr;
    auto *w = static_cast<QWidget *>(watched);
    // Climbs until the parent belongs to a surface. A radio button thus leads to its group box,
    // which carries the kind; a widget without a kind gives null.
    while (w && w->parentWidget() && !TSizerPanel::surfaceOf(w->parentWidget()))
        w = w->parentWidget();
    return w && w->parentWidget() && kindOf(w) >= 0 ? w : nullptr;
}
} // namespace

// Watches the pages, their controls, the caption box and the format line. It takes no event away:
// each case ends in the base class, so the controls react as usual.
bool TfrmMdiChildNew::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        // The format line shown by any way (the tool bars' own pop-up, too) lists the fonts.
        if (watched->objectName() == QLatin1String("ToolBar2Format"))
            ensureFontList();
        break;
    case QEvent::ChildAdded: {
        // A control made on a page, or an inner widget of one.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            watchControls(static_cast<QWidget *>(child));
        break;
    }
    case QEvent::FocusIn:
        if (watched->objectName() == QLatin1String("Label_Caption"))
            Label_CaptionEnter();
        break;
    case QEvent::FocusOut:
        if (watched->objectName() == QLatin1String("Label_Caption"))
            Label_CaptionExit();
        break;
    case QEvent::MouseButtonRelease: {
        // In design mode the surface reports the clicks it takes.
        if (m_designOn || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            break;
        QWidget *control = controlOf(watched);
        const int kind = control ? kindOf(control) : -1;
        // Pictures and attachments are left out because a click on them would open something; they
        // react to the double click below.
        if (control && kind != int(Kind::Image) && kind != int(Kind::Attach)
            && DataFormHooks::FieldControlClick())
            DataFormHooks::FieldControlClick()(*this, control);
        break;
    }
    case QEvent::MouseButtonDblClick: {
        QWidget *control = controlOf(watched);
        if (!control)
            break;
        const int kind = kindOf(control);
        // Tested before design mode, since a formula is edited just while designing and
        // EditCalcField checks that itself.
        if (kind == int(Kind::Calc)) {
            EditCalcField(control);
        } else if (m_designOn) {
            break;
        } else if (kind == int(Kind::Image) || kind == int(Kind::Attach)) {
            if (DataFormHooks::FieldControlClick())
                DataFormHooks::FieldControlClick()(*this, control);
        } else if ((kind == int(Kind::Edit) || kind == int(Kind::Combo))
                   && IsDocFileField(CurAppTitle, control->property(FieldProperty).toString())) {
            // Reached for edits and combo boxes whose field the dictionary marks as a document.
            if (DataFormHooks::OpenDocumentField())
                DataFormHooks::OpenDocumentField()(*this, control);
        }
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}
