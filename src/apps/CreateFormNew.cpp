#include "apps/CreateFormNew.h"

#include "apps/DataFormHooks.h"
#include "apps/designer/Panelsizerok.h"
#include "core/AppCatalog.h"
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
#include "core/UserLogin.h"
#include "grid/AnimationPlayer.h"
#include "grid/GridRules.h"
#include "grid/calcfield.h"
#include "platform/db/DataSet.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/report/PrintFormControl.h"
#include "platform/settings/AppPaths.h"
#include "platform/settings/SafeFile.h"
#include "platform/text/Clock.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"
#include "platform/ui/VclColor.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

QString CurDataFormTable;
QFont DataFormFont;
bool SpaceOutLabels = false;

namespace {

constexpr int Cream = 0xF0FBFF;   // $F0FBFF: read-only field controls
constexpr int ButtonFace = -16777201;

// What the layout writer needs to know of a control the form made.
constexpr char KindProperty[] = "formKind";
constexpr char OrdinalProperty[] = "fieldOrdinal";     // k
constexpr const char *CodeListProperty = ValueListProperty;   // a code-list combo box
constexpr char FieldProperty[] = "fieldName";

enum class Kind { Edit, Combo, Radio, Check, Memo, Image, Attach, Ole, Label, UserLabel, Picture,
                  Bevel, Shape, Calc, Animation };

void setKind(QWidget *w, Kind kind) { w->setProperty(KindProperty, int(kind)); }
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

QString fontText(const QWidget *w)
{
    return FontToStr(w->font(), ColorToVcl(w->palette().color(QPalette::Text)));
}

void setBackColor(QWidget *w, int vcl)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, VclColor(vcl));
    p.setColor(QPalette::Button, VclColor(vcl));
    p.setColor(QPalette::Window, VclColor(vcl));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

int backColor(const QWidget *w)
{
    return ColorToVcl(w->palette().color(kindOf(w) == int(Kind::Check) ? QPalette::Window
                                                                        : QPalette::Base));
}

int alignmentCode(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return 1;
    if (a & Qt::AlignHCenter)
        return 2;
    return 0;
}
Qt::Alignment alignmentOf(int code)
{
    return code == 0 ? Qt::AlignLeft : code == 1 ? Qt::AlignRight : Qt::AlignHCenter;
}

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
    const QString home = AppPaths::programFolder();
    if (file.startsWith(home))
        return file.mid(home.size());
    return file;
}

// Characters no file name may hold become "_", so a caption never leaves the program folder.
QString screenFileName(const QString &caption)
{
    QString name = caption;
    for (QChar &c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"'
            || c == u'<' || c == u'>' || c == u'|' || c.unicode() < 32)
            c = u'_';
    return name;
}

} // namespace

// ---- opening ----------------------------------------------------------------------------------

bool ShowCustomDataForm(const QString &table, int reserved, const QString &caption,
                        DataSet *dataSet, const QString &mode, const QString &filter)
{
    return ShowCustomDataFormRewritten(table, reserved, caption, dataSet, mode,
                                       GridRules::RewriteOpenFilter(filter, Clock::today()));
}

bool ShowCustomDataFormRewritten(const QString &table, int, const QString &caption,
                                 DataSet *dataSet, const QString &mode, const QString &filter)
{
    CurDataFormTable = table;
    CurAppFilter = filter;
    auto form = std::make_unique<TfrmMdiChildNew>(mode);
    if (!form->OpenForm(caption, dataSet, filter))
        return false;
    form->setWindowModality(Qt::ApplicationModal);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->show();
    // The window is modal: its own loop runs until it is closed.
    QEventLoop loop;
    while (form->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return true;
}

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
    buildMenus();
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    // The count of the records the form shows; the record display fills it.
    auto *count = new QLabel(statusBar());
    count->setObjectName(QStringLiteral("RecordNumber"));
    statusBar()->addPermanentWidget(count);
}

TfrmMdiChildNew::~TfrmMdiChildNew()
{
    m_binder->unbindAll();
    ClearCalcFields();
}

void TfrmMdiChildNew::buildMenus()
{
    QMenu *manage = menuBar()->addMenu(QStringLiteral("管理"));
    manage->setObjectName(QStringLiteral("N1"));
    QAction *design = manage->addAction(QStringLiteral("设计模式"));
    design->setObjectName(QStringLiteral("mnuDesign"));
    design->setCheckable(true);
    connect(design, &QAction::toggled, this, [this](bool on) {
        m_designOn = on;
        m_layoutChanged = true;
        for (TSizerPanel *s : std::as_const(m_surfaces))
            s->setDesigning(on);
        if (DataFormHooks::designSwitch())
            DataFormHooks::designSwitch()(*this);
    });
    QMenu *make = manage->addMenu(QStringLiteral("生成窗体"));
    make->setObjectName(QStringLiteral("mnuAutoRow"));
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
    menuBar()->addMenu(QStringLiteral("编辑"))->setObjectName(QStringLiteral("mnuEdit"));
    menuBar()->addMenu(QStringLiteral("输入法"))->setObjectName(QStringLiteral("mnuIme"));

    QToolBar *main = addToolBar(QStringLiteral("ToolBar1"));
    main->setObjectName(QStringLiteral("ToolBar1"));
    const auto button = [main](const char *name, const QString &text) {
        QAction *a = main->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    button("btnAdd", QStringLiteral("添加"));
    button("btnDelete", QStringLiteral("删除"));
    button("btnModi", QStringLiteral("修改"));
    connect(button("btnSave", QStringLiteral("保存")), &QAction::triggered, this, [this] {
        if (m_binder->writePending() && m_source->dataSet() && m_source->dataSet()->isEditing())
            m_source->dataSet()->post();
    });
    connect(button("btnCancel", QStringLiteral("取消")), &QAction::triggered, this, [this] {
        if (m_source->dataSet() && m_source->dataSet()->isEditing())
            m_source->dataSet()->cancel();
        m_binder->load();
    });
    button("btnPrint", QStringLiteral("打印"));
    connect(button("btnClose", QStringLiteral("关闭")), &QAction::triggered, this,
            &QWidget::close);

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
    QToolBar *tools = new QToolBar(QStringLiteral("ToolBar2"), this);
    tools->setObjectName(QStringLiteral("ToolBar2"));
    addToolBar(Qt::TopToolBarArea, tools);
    tools->setEnabled(false);
    tools->setVisible(CreatingDataWindow);
}

void TfrmMdiChildNew::indexLayout()
{
    // The build reads the layout a thousand times: an index, first occurrence of a key
    // winning, as the settings files read.
    m_index.clear();
    QString section;
    const QStringList lines = m_layout.text().split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = section + u'\n' + line.left(eq).trimmed().toLower();
        if (!m_index.contains(key))
            m_index.insert(key, line.mid(eq + 1));
    }
}

QString TfrmMdiChildNew::layoutString(const QString &section, const QString &key,
                                      const QString &defaultValue) const
{
    const auto it = m_index.constFind(section.toLower() + u'\n' + key.toLower());
    return it == m_index.cend() ? defaultValue : *it;
}

QRect TfrmMdiChildNew::storedGeometry(const QString &name, const QRect &fallback) const
{
    return QRect(layoutInt(m_section, name + QStringLiteral("_Left"), fallback.x()),
                 layoutInt(m_section, name + QStringLiteral("_Top"), fallback.y()),
                 layoutInt(m_section, name + QStringLiteral("_Width"), fallback.width()),
                 layoutInt(m_section, name + QStringLiteral("_Height"), fallback.height()));
}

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
    if (!ok && v.startsWith(u'$'))
        value = v.mid(1).toInt(&ok, 16);
    else if (!ok && v.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        value = v.mid(2).toInt(&ok, 16);
    return ok ? value : defaultValue;
}

QString TfrmMdiChildNew::RekeyLayout(const QString &stored, const QString &sectionName)
{
    QStringList lines = stored.split(u'\n');
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    if (!lines.isEmpty())
        lines.removeFirst();
    lines.prepend(u'[' + sectionName + u']');
    return lines.join(u'\n');
}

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

bool TfrmMdiChildNew::OpenForm(const QString &caption, DataSet *opener, const QString &filter)
{
    m_opener = opener;
    m_formTitle = caption;
    ApplyWindowSettings(caption);
    setWindowTitle(caption);
    // The department condition joins the filter as the grid window's opening joins it.
    if (CurUserLevel != 0 && CurUserLevel != 1 && !CurAppDeptField.isEmpty()
        && TableHasField(CurDataFormTable, CurAppDeptField)) {
        m_deptCondition = GridRules::DeptConditionOnly(CurAppDeptField, CurUserGroup);
        CurAppFilter = GridRules::JoinDeptCondition(filter, CurAppDeptField, CurUserGroup)
                           .trimmed();
        DeptFilterApplied = true;
    } else {
        CurAppFilter = filter.trimmed();
    }
    m_section = CurDataFormTable + u'-' + CurAppID;
    m_homeSection = m_section;
    m_formStyleAtOpening = CurAppFormStyle;
    loadWorkingCopy();

    const QString fieldList = CurAppFieldList.trimmed().isEmpty() ? QStringLiteral(" * ")
                                                                  : CurAppFieldList;
    m_query = new DataSet(Db::shared(), this);
    m_query->setObjectName(QStringLiteral("ADOQuery1"));
    m_query->setSql(QStringLiteral("select ") + fieldList + QStringLiteral(" from ")
                    + CurDataFormTable);
    try {
        if (!CurAppFilter.isEmpty()) {
            m_query->setFilter(CurAppFilter);
            m_query->setFiltered(true);
        }
        m_query->open();
    } catch (const DbError &e) {
        Msg::error(e.message());
        return false;
    }
    // The card works on the opener's record when there is one.
    m_source->setDataSet(m_opener ? m_opener.data() : m_query);
    FormCreate();
    return true;
}

void TfrmMdiChildNew::FormCreate()
{
    if (CurUserLevel != 0) {
        TAppRights rights;
        try {
            GetUserRights(CurAppID, rights);
        } catch (const DbError &) {
            rights = TAppRights::all(false);
        }
        const auto show = [this](const char *name, bool on) {
            if (QAction *a = findChild<QAction *>(QLatin1String(name)))
                a->setVisible(on);
        };
        show("btnAdd", rights.addRight);
        show("btnDelete", rights.deleteRight);
        show("btnModi", rights.updateRight);
        show("btnSave", rights.addRight || rights.updateRight);
        show("btnCancel", rights.addRight || rights.updateRight);
        show("btnPrint", rights.printRight);
        for (const char *name : {"mnuDesign", "mnuQueryItems"})
            findChild<QAction *>(QLatin1String(name))->setEnabled(false);
        findChild<QMenu *>(QStringLiteral("mnuAutoRow"))->setEnabled(false);
    }
    if (CurAppQueryMode)
        for (const char *name : {"btnAdd", "btnDelete", "btnModi", "btnSave", "btnCancel"})
            findChild<QAction *>(QLatin1String(name))->setVisible(false);
    if (CurAppUpdateMode)
        for (const char *name : {"btnAdd", "btnDelete"})
            findChild<QAction *>(QLatin1String(name))->setVisible(false);

    // The stored link of a master/detail application goes back into its row.
    const QString md = layoutString(m_section, QStringLiteral("MasterDetail"), {});
    const QString second = layoutString(m_section, QStringLiteral("SecondTable"), {});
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
    m_pageCount = std::max(1, CurAppPageCount);
    try {
        m_masterDetailCount = CountMasterDetail(CurAppID);
    } catch (const DbError &) {
        m_masterDetailCount = 0;
    }
    CreatePages(m_pageCount);
    BuildFormControls();
    m_currentPage = 1;

    const QRect g = geometry();
    const int w = layoutInt(m_section, QStringLiteral("Formwidth"), std::max(g.width(), 800));
    const int h = layoutInt(m_section, QStringLiteral("FormHeight"), std::max(g.height(), 600));
    const int left = layoutInt(m_section, QStringLiteral("FormLeft"), g.x());
    const int top = layoutInt(m_section, QStringLiteral("Formtop"), g.y());
    resize(w, h);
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
    if (m_mode != QStringLiteral("display")
        && ShopIni().readBool(CurAppTitle, QStringLiteral("ClassDisplay"), true)
        && DataFormHooks::ShowClassTree())
        DataFormHooks::ShowClassTree()(*this);
    try {
        ApplyDisplayFormats(m_source, CurAppTitle);
    } catch (const DbError &) {
    }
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
        auto *nav = new DataNavigator(this);
        nav->setObjectName(QStringLiteral("DBNavigator1"));
        nav->setDataSource(m_source);
        addToolBar(Qt::BottomToolBarArea, nav);
    }
}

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
        m_findFieldNames << f->fieldName();
    }
}

// ---- pages and controls ---------------------------------------------------------------------

QList<TSizerPanel *> TfrmMdiChildNew::PageSurfaces() const { return m_surfaces; }

QWidget *TfrmMdiChildNew::surfaceOfPage(int page) const
{
    const int i = std::clamp(page - 1, 0, int(m_surfaces.size()) - 1);
    return m_surfaces.at(i)->content();
}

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
        if (pages >= 2)
            caption = j < captions.size() ? captions.at(j).trimmed() : QString();
        m_pages->addTab(surface, caption);
        m_surfaces << surface;
    }
}

bool TfrmMdiChildNew::IsPageStartField(const QString &name) const
{
    if (m_pageCount <= 1)
        return false;
    QStringList fields;
    SplitString(CurAppPageField, u',', fields);
    for (const QString &f : std::as_const(fields))
        if (f.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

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
    if (m_labelAlign && CurAppFormStyle == 0) {
        const int n = m_labelLeft;
        left = m_M < 2 * n ? control->x() - n * fm.horizontalAdvance(QStringLiteral("11"))
                           : control->x() - m_D * m_M;
    } else {
        left = control->x() - fm.horizontalAdvance(caption + u':');
    }
    left = std::max(0, left);
    const int kind = kindOf(control);
    int top = control->y();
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

void TfrmMdiChildNew::advance(int fieldIndex, QWidget *control, bool isBlobLike,
                              bool attachment)
{
    DataSet *ds = m_query;
    if (isBlobLike) {
        if (!attachment) {
            m_T += m_R;
            m_X = 0;
            m_R = 0;
        }
        return;
    }
    if (CurAppFormStyle == 1 && control && control->x() + control->width() + 10 < m_B) {
        const int gap = (m_columnCount == 3 || m_columnCount == 4) ? 10
                        : m_columnCount == 5                       ? 8
                                                                   : 16;
        m_X = m_D * gap + control->x() + control->width() - m_L + 10;
        if (fieldIndex + 1 < ds->fieldCount() && blobLike(ds->field(fieldIndex + 1)->kind())) {
            m_T += m_R;
        }
        return;
    }
    if (fieldIndex + 1 < ds->fieldCount()) {
        m_T += m_R;
        m_X = 0;
    }
}

void TfrmMdiChildNew::BuildFormControls()
{
    DataSet *ds = m_query;
    indexLayout();
    const ProfileFile ini = ShopIni();
    // Read once per build: every label asks for them.
    m_labelAlign = ini.readBool(QStringLiteral("Label"), QStringLiteral("LabelAlign"), true);
    m_labelLeft = ini.readInteger(QStringLiteral("Label"), QStringLiteral("Left"), 5);
    const bool colon = ini.readBool(QStringLiteral("Label"), QStringLiteral("Colon"), false);
    DataFormFont = QFont(ini.readString(QStringLiteral("Control"), QStringLiteral("FontName"),
                                        QStringLiteral("宋体")),
                         ini.readInteger(QStringLiteral("Control"), QStringLiteral("FontSize"),
                                         12));
    const QFontMetrics fm(DataFormFont);
    m_F = qRound(DataFormFont.pointSizeF() * 96.0 / 72.0);
    m_D = fm.horizontalAdvance(QStringLiteral("1"));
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
    m_G = ds->fieldCount() < 20 ? 15 : 10;
    m_B = m_columnCount >= 2 && m_columnCount <= 5
              ? QList<int>{550, 600, 750, 900}.at(m_columnCount - 2)
              : 0;
    NameValueList captions;
    try {
        captions = FillCaptionList(CurAppTitle);
    } catch (const DbError &) {
    }
    const auto captionOf = [&](const QString &name) {
        const QString c = LookupListValue(captions, name);
        return c.isEmpty() ? name : c;
    };
    m_M = 0;
    for (int i = 0; i < ds->fieldCount(); ++i)
        m_M = std::max(m_M, Gbk::byteLength(captionOf(ds->field(i)->fieldName())));
    if (CurAppShortCut)
        m_M += 3;
    if (m_L - m_D * m_M < 10)
        m_L = m_D * m_M + 10;

    QAction *modi = findChild<QAction *>(QStringLiteral("btnModi"));
    const bool noUpdate = modi && !modi->isVisible();
    const QStringList names = ds->fieldNames();
    int k = -1;
    int counters[int(Kind::Shape) + 1] = {};
    int lastWidth = 0;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const Field *f = ds->field(i);
        const QString name = f->fieldName();
        const FieldKind fk = f->kind();
        const QString upper = name.toUpper();
        if (upper.endsWith(QStringLiteral("KZM"))
            && names.contains(name.left(upper.indexOf(QStringLiteral("KZM"))),
                              Qt::CaseInsensitive))
            continue;
        if (fk == FieldKind::AutoInc)
            continue;
        if (i == ds->fieldCount() - 1
            && (integerKind(fk) || name.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0))
            continue;
        ++k;
        const QString caption = captionOf(name);
        if (IsPageStartField(name)) {
            ++m_currentPage;
            m_T = 90;
            m_X = 0;
        }
        QWidget *page = surfaceOfPage(m_currentPage);
        QString hintSuffix;
        bool readOnly = noUpdate;
        QWidget *control = nullptr;
        bool attachment = false;
        const bool hasKzm = names.contains(name + QStringLiteral("kzm"), Qt::CaseInsensitive);

        if (scalarKind(fk) && f->Size() < 200) {
            TFieldChoice choice;
            QString list;
            bool opened = false;
            CurFieldReadOnly = false;
            GetFieldChoiceList(CurAppTitle, name, choice, list, opened);
            if (list.trimmed().isEmpty() && !IsDictField(CurAppTitle, name))
                GetFieldChoiceList(QString(), name, choice, list, opened);
            QStringList items = list.split(QRegularExpression(QStringLiteral("\r?\n")),
                                           Qt::SkipEmptyParts);
            bool picker = false;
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
                m_T = ReadControlMetric(k, m_section, m_T, QStringLiteral("_Top"));
                box->setGeometry(
                    ReadControlMetric(k, m_section, m_L + m_X, QStringLiteral("_Left")), m_T,
                    ReadControlMetric(k, m_section, 150, QStringLiteral("_Width")),
                    ReadControlMetric(k, m_section, CalcListHeight(int(items.size()) / 6 * 20 + 20),
                                      QStringLiteral("_Height")));
                m_binder->bind(group, name, items);
                if (readOnly)
                    setBackColor(box, Cream);
                m_R = box->height() + 2;
                control = box;
            } else if (items.isEmpty() || choice.maximum != 0 || choice.minimum != 0
                       || fk == FieldKind::Date || fk == FieldKind::DateTime) {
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
                if (IsDocFileField(CurAppTitle, name)) {
                    hintSuffix = QStringLiteral(":\"文件型\"字段，可对应文件、目录、Http、Email\n"
                                                "双击左键或单击右键菜单打开");
                }
                if (fk == FieldKind::String || fk == FieldKind::WideString)
                    edit->setMaxLength(std::max(1, f->Size()));
                if (name.compare(QStringLiteral("UserID"), Qt::CaseInsensitive) == 0
                    && CurUserLevel != 0)
                    readOnly = true;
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
                combo->setEditable(!choice.chooseInput);
                if (name == QStringLiteral("条形码"))
                    items = {QStringLiteral("条形码扫描")};
                combo->addItems(items);
                combo->setFont(DataFormFont);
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
            check->setObjectName(QStringLiteral("DBCheckBox") + intText(i));
            setKind(check, Kind::Check);
            check->setText(layoutString(m_section, check->objectName(), name));
            const int h = ReadControlMetric(k, m_section, m_F + 8, QStringLiteral("_Height"));
            const int left = ReadControlMetric(k, m_section, m_L + m_X, QStringLiteral("_Left"));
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
            continue;
        } else if ((fk == FieldKind::Memo || fk == FieldKind::FmtMemo
                    || (scalarKind(fk) && f->Size() >= 200))
                   && !hasKzm) {
            auto *memo = new QPlainTextEdit(page);
            memo->setObjectName(QStringLiteral("DBMemo") + intText(counters[int(Kind::Memo)]++));
            setKind(memo, Kind::Memo);
            TFieldChoice choice;
            QString list;
            bool opened = false;
            CurFieldReadOnly = false;
            GetFieldChoiceList(CurAppTitle, name, choice, list, opened);
            readOnly = readOnly || CurFieldReadOnly;
            const int left = ReadControlMetric(k, m_section, m_L, QStringLiteral("_Left"));
            m_T = ReadControlMetric(k, m_section, m_T, QStringLiteral("_Top"));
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
                attachment = true;
                control = edit;
            } else {
                auto *image = new QLabel(page);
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

        if (!control) {
            advance(i, nullptr, blobLike(fk), false);
            continue;
        }
        control->setProperty(OrdinalProperty, k);
        control->setProperty(FieldProperty, name);
        if (readOnly && kindOf(control) != int(Kind::Attach)) {
            control->setProperty(DataBinder::ReadOnlyProperty, true);
            setBackColor(control, Cream);
        }
        control->setProperty("tag", control->property(CodeListProperty).toBool() ? -k : k);
        Designer::markDesigned(control);
        const int kind = kindOf(control);
        control->setToolTip(kind == int(Kind::Attach) || kind == int(Kind::Image)
                                ? name
                                : caption + hintSuffix);
        control->show();
        if (kind == int(Kind::Edit) || kind == int(Kind::Combo) || kind == int(Kind::Radio)
            || kind == int(Kind::Memo)) {
            lastWidth = control->width();
        }
        advance(i, control, blobLike(fk), attachment);

        QString text = kind == int(Kind::Image) ? name : caption;
        if (CurAppShortCut) {
            const QString d = i <= 8 ? QString::number(i + 1) : QString(QChar(i + 56));
            text += QStringLiteral("(&") + d + u')';
        }
        if (colon)
            text += u':';
        CreateFieldLabel(i, text, false, control);
    }

    // After the fields: user labels, the title, decorations, page colours, tab order.
    m_section = m_homeSection;
    m_userLabels = 0;
    const int pages = int(m_surfaces.size());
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
    if (layoutString(m_section, QStringLiteral("UserDefineLabel1"), {}).isEmpty()) {
        m_currentPage = 1;
        m_makingTitle = true;
        CreateFieldLabel(1, CurAppTitle, true, m_surfaces.at(0));
        m_makingTitle = false;
    }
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
        const int colour = layoutInt(m_section, QStringLiteral("BackgroundColor") + intText(p),
                                                formBG.toInt());
        QPalette pal = surface->content()->palette();
        pal.setColor(QPalette::Window, VclColor(colour));
        surface->content()->setPalette(pal);
        surface->content()->setAutoFillBackground(true);
        surface->content()->setProperty("backColor", colour);
        // Tab order by place: top, then left.
        QList<QWidget *> controls;
        for (QObject *o : surface->content()->children())
            if (o->isWidgetType() && static_cast<QWidget *>(o)->focusPolicy() != Qt::NoFocus)
                controls << static_cast<QWidget *>(o);
        std::stable_sort(controls.begin(), controls.end(), [](QWidget *a, QWidget *b) {
            return CompareControlPos(a, b) < 0;
        });
        for (int j = 1; j < controls.size(); ++j)
            QWidget::setTabOrder(controls.at(j - 1), controls.at(j));
    }
    LoadCalcFields();
    sizeContents();
    m_binder->load();
}

void TfrmMdiChildNew::attachDefaultTexts()
{
    // On the grid's set the grid shows these fields already, from the same definitions; the
    // form's handlers go on its own query only, so the grid's set keeps exactly its own.
    DataSet *ds = m_source->dataSet();
    if (!ds || ds != m_query)
        return;
    QStringList serials;
    GetSerialDefaults(CurAppTitle, CurAppFieldList, serials);
    const ProfileFile ini = ShopIni();
    for (const QString &name : std::as_const(serials)) {
        if (!ds->findField(name))
            continue;
        auto column = std::make_shared<const CalcColumn>(ini.readString(CurAppTitle, name, {}));
        // While designing the stored value shows, as the field holds it.
        ds->setTextHandler(name, [column, name, this](const RowView &row) {
            return m_designOn ? row.value(name).toString() : column->text(row);
        });
    }
}

QString TfrmMdiChildNew::CalcFieldSetName(int c)
{
    return QStringLiteral("FormCalcField") + QString::number(c);
}

QWidget *TfrmMdiChildNew::AddCalcField()
{
    const int c = m_calcFields++;
    const QString key = QStringLiteral("CalcField") + intText(c);
    // Each keeps the expression it was made from; the grid's fields keep theirs.
    const QString stored = layoutString(QStringLiteral("CalcField"), key, {}).trimmed();
    DataSet *ds = m_source->dataSet();
    const QString setName = CalcFieldSetName(c);
    if (ds) {
        auto column = std::make_shared<const CalcColumn>(stored);
        ds->removeCalcField(setName);
        ds->addCalcField(setName, FieldKind::String, [column, this](const RowView &row) {
            return m_designOn ? QVariant() : QVariant(column->text(row));
        });
        m_calcSetNames << setName;
    }
    auto *edit = new QLineEdit(surfaceOfPage(m_currentPage));
    edit->setObjectName(key);
    setKind(edit, Kind::Calc);
    edit->setProperty("tag", 100);
    edit->setReadOnly(true);
    edit->setGeometry(storedGeometry(key, QRect(160, 0, 80, 21)));
    setBackColor(edit, layoutInt(m_section, key + QStringLiteral("_BackColor"),
                                            0xFFFFFF));
    edit->setFont(DataFormFont);
    applyFont(edit, layoutString(m_section, key + QStringLiteral("_Font"), {}));
    edit->setToolTip(stored);
    edit->setProperty("stored", stored);
    Designer::markDesigned(edit);
    if (ds)
        m_binder->bind(edit, setName);
    edit->show();
    return edit;
}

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

void TfrmMdiChildNew::ClearCalcFields()
{
    if (DataSet *ds = m_source->dataSet())
        for (const QString &name : std::as_const(m_calcSetNames))
            ds->removeCalcField(name);
    m_calcSetNames.clear();
    m_calcFields = 0;
}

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
    int sum = 0;
    const int pages = int(m_surfaces.size());
    if (pages <= 1) {
        m_currentPage = 1;
        const int n = layoutInt(m_section, QStringLiteral("ImageIDCount"), 0);
        for (int j = 0; j < n; ++j) {
            const QString file =
                layoutString(m_section, QStringLiteral("Picture") + intText(j), {});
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
    if (!QFileInfo(path).isAbsolute())
        path = AppPaths::programFolder() + path;
    return QFileInfo::exists(path) ? path : QString();
}
} // namespace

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
    PlayAnimationIn(frame, path);
    frame->show();
    return frame;
}

QWidget *TfrmMdiChildNew::AddAnimationOnCurrentPage(const QString &file)
{
    m_currentPage = m_pages->currentIndex() + 1;
    QWidget *added = AddAnimationControl(file, ++m_animations);
    if (TSizerPanel *s = m_surfaces.value(m_currentPage - 1)) {
        s->setDesigning(false);
        s->setDesigning(true);
    }
    m_layoutChanged = true;
    return added;
}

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
    picture->lower();
    return picture;
}

QWidget *TfrmMdiChildNew::LoadBevelLine(int number)
{
    auto *bevel = new QFrame(surfaceOfPage(m_currentPage));
    const QString name = QStringLiteral("BevelLine") + intText(number);
    bevel->setObjectName(name);
    bevel->setProperty("number", number);
    setKind(bevel, Kind::Bevel);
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
    QStringList out;
    out << u'[' + sectionName + u']';
    const bool maximised = isMaximized();
    const QRect g = maximised ? normalGeometry() : geometry();
    out << QStringLiteral("Formwidth=") + intText(g.width())
        << QStringLiteral("FormHeight=") + intText(g.height())
        << QStringLiteral("FormLeft=") + intText(maximised ? -4 : g.x())
        << QStringLiteral("Formtop=") + intText(maximised ? -4 : g.y());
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
        for (const QWidget *w : std::as_const(controls) + decorations) {
            const QString k = intText(std::abs(w->property(OrdinalProperty).toInt()));
            const QString dbk = QStringLiteral("DBEdit") + k;
            switch (Kind(kindOf(w))) {
            case Kind::Label:
            case Kind::UserLabel: {
                QString name = w->objectName();
                if (kindOf(w) == int(Kind::UserLabel)) {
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

bool TfrmMdiChildNew::SaveFormLayout()
{
    // The data window's row of the title, else the row the form was opened from.
    try {
        if (const std::optional<AppRecord> app = FindAppRecord(CurAppTitle, QStringLiteral("0")))
            SetCurrentApp(*app, AppPart::Id);
    } catch (const DbError &) {
    }
    const int id = CurAppID.toInt();
    CurAppID = QString::number(id);
    m_section = CurDataFormTable + u'-' + CurAppID;
    m_homeSection = m_section;
    const QString text = BuildLayoutText(m_section);
    const QString error = DesignStore::store(id, DesignStore::Kind::FormLayout, {text, {}});
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    m_layout = ProfileFile::fromText(text);
    indexLayout();
    return true;
}

void TfrmMdiChildNew::ToolButton18Click()
{
    if (QAction *design = findChild<QAction *>(QStringLiteral("mnuDesign")); design->isChecked())
        design->setChecked(false);
    if (!SaveFormLayout())
        return;
    const QString file = AppPaths::programFolder() + screenFileName(m_formTitle)
                         + QStringLiteral(".tiq");
    // A file that is not a layout (a library of the same name) is never overwritten.
    QFile existing(file);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly) || !existing.readLine().trimmed().startsWith('[')) {
            Msg::error(QStringLiteral("屏幕文件") + file
                       + QStringLiteral("已存在且不是窗体设置，未覆盖!"));
            return;
        }
    }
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
    m_binder->unbindAll();
    for (TSizerPanel *s : std::as_const(m_surfaces)) {
        const bool designing = s->Designing();
        s->setDesigning(false);
        const auto children = s->content()->children();
        for (QObject *o : children)
            if (o->isWidgetType())
                delete o;
        s->setProperty("wasDesigning", designing);
    }
}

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
        m_section = QStringLiteral("NEW");
        undo->setEnabled(true);
    }
    try {
        BuildFormControls();
    } catch (const DbError &) {
    }
    SpaceOutLabels = false;
    QAction *design = findChild<QAction *>(QStringLiteral("mnuDesign"));
    if (tag == -1) {
        m_section = m_homeSection;
        design->setChecked(false);
        m_layoutChanged = false;
    } else {
        design->setChecked(true);
        m_layoutChanged = true;
        for (TSizerPanel *s : std::as_const(m_surfaces))
            s->setDesigning(true);
    }
}
