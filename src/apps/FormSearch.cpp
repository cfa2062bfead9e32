/*
 * Adds searching, grouping, detail-grid, data-entry and printing commands to a data form, by
 * wrapping its pages in new panels, extending its menus and connecting both to handlers. Panel
 * searches and field-value tree clicks reopen a set with a new statement through openRestricted,
 * while class-level clicks and pinyin typing only change the filter of an open set; both ways keep
 * CurAppFilter in force. The tree's Tag property tells a click which kind of tree it is in.
 * Application state comes from globals such as CurAppTitle and CurDataFormTable, read when a
 * handler runs. InstallFormSearch connects all this to the form's hooks.
 */
#include "apps/FormSearch.h"

#include "apps/CreateFormNew.h"
#include "apps/DataFormHooks.h"
#include "apps/FormDetails.h"
#include "core/AppServices.h"
#include "core/ClassTree.h"
#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "core/ProgramSettings.h"
#include "grid/RecordSets.h"
#include "grid/CarryFields.h"
#include "grid/GridQueryPanel.h"
#include "grid/GridSearch.h"
#include "grid/GroupPanel.h"
#include "grid/QueryFiledSet.h"
#include "grid/printset.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/ImeEngines.h"
#include "platform/ui/Msg.h"
#include "platform/ui/TypeText.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QScopedValueRollback>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A lookup key as well as a text: the carried-field calls pass it along, and PickMultipleValues
// reads a field's value list under it when the application's own list is blank. Changing the text
// changes which stored entries are found.
const QString kCarryLookupTitle = QStringLiteral("tiq2000 通用信息管理平台");

// The object name is how an entry is found again later: mnuDetailQueryClick, for one, looks its
// own entry up with findChild, so a name changed at the call must be changed there too.
QAction *namedAction(QMenu *menu, const char *name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}

// StatWizardMode holds for the one call.
struct StatModeGuard {
    // The member initialiser runs before the constructor's body, so the old value is kept before
    // the flag is raised. The destructor puts it back on each way out of the scope, an exception
    // included.
    bool saved = StatWizardMode;
    StatModeGuard() { StatWizardMode = true; }
    ~StatModeGuard() { StatWizardMode = saved; }
};

} // namespace

// ---- set-up -----------------------------------------------------------------------------------

FormSearch::FormSearch(TfrmMdiChildNew &form) : QObject(&form), m_form(form)
{
    // of() finds the object by this name, so without it the hooks would take the form for one that
    // has no search tools.
    setObjectName(QStringLiteral("FormSearch"));
    LocateQuery = new DataSet(Db::shared(), this);
    LocateQuery->setObjectName(QStringLiteral("LocateQuery"));
    buildPanels();
    buildMenus();
}

FormSearch::~FormSearch() = default;

// Relies on the constructor making the object a direct child of the form under a fixed name. Gives
// null for a form on which no FormSearch was made, so callers test the result.
FormSearch *FormSearch::of(const TfrmMdiChildNew &form)
{
    return form.findChild<FormSearch *>(QStringLiteral("FormSearch"), Qt::FindDirectChildrenOnly);
}

void FormSearch::buildPanels()
{
    // The card's pages move into a frame that also holds the tree at their left and the
    // find and query panels above them.
    QWidget *pages = m_form.takeCentralWidget();
    // takeCentralWidget gives the pages up without deleting them, whereas setCentralWidget would
    // delete a central widget still in place. The pages get their new parent when they join the
    // right-hand layout below; the pointer is null when the form had no central widget.
    auto *central = new QWidget;
    central->setObjectName(QStringLiteral("FormCentral"));
    auto *outer = new QHBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    outer->addWidget(splitter);

    // The tree's box starts hidden; ShowClassTree shows it once there is a tree worth showing, and
    // ShowGroupPanel shows it because the grouping panel is placed over it.
    ScrollBox1 = new QFrame;
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    auto *treeBox = new QVBoxLayout(ScrollBox1);
    treeBox->setContentsMargins(0, 0, 0, 0);
    TreeView1 = new QTreeWidget(ScrollBox1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeView1->setToolTip(QStringLiteral(
        "Ctrl+鼠标单击选择多项值,同一分组数据或者关系,不同分组数据并且关系"));
    treeBox->addWidget(TreeView1);
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    splitter->addWidget(ScrollBox1);
    ScrollBox1->hide();

    auto *right = new QWidget;
    auto *rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    rightBox->setSpacing(0);

    FindPanel1 = new QFrame(right);
    FindPanel1->setObjectName(QStringLiteral("FindPanel1"));
    FindPanel1->setToolTip(QStringLiteral("模糊查询"));
    auto *find = new QHBoxLayout(FindPanel1);
    edtValue1 = new QLineEdit(FindPanel1);
    edtValue1->setObjectName(QStringLiteral("edtValue1"));
    auto *valueLabel = new QLabel(QStringLiteral("查询内容(&E)"), FindPanel1);
    valueLabel->setBuddy(edtValue1);
    FieldComboBox1 = new QComboBox(FindPanel1);
    FieldComboBox1->setObjectName(QStringLiteral("FieldComboBox1"));
    auto *rangeLabel = new QLabel(QStringLiteral("选择范围(&R)"), FindPanel1);
    rangeLabel->setBuddy(FieldComboBox1);
    auto *btnFind = new QPushButton(QStringLiteral("查询(&S)"), FindPanel1);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFindCancel = new QPushButton(QStringLiteral("取消(&C)"), FindPanel1);
    btnFindCancel->setObjectName(QStringLiteral("btnFindCancel"));
    btnFindCancel->setEnabled(false);
    auto *closeFind = new QToolButton(FindPanel1);
    closeFind->setObjectName(QStringLiteral("SpeedButton2"));
    closeFind->setText(QStringLiteral("×"));
    // The casts give the braced list a single element type; pointers to different widget classes
    // would not deduce one. The order of the list is the order on the panel from left to right.
    for (QWidget *w : {static_cast<QWidget *>(valueLabel), static_cast<QWidget *>(edtValue1),
                       static_cast<QWidget *>(rangeLabel), static_cast<QWidget *>(FieldComboBox1),
                       static_cast<QWidget *>(btnFind), static_cast<QWidget *>(btnFindCancel)})
        find->addWidget(w);
    find->addStretch();
    find->addWidget(closeFind);
    connect(btnFind, &QPushButton::clicked, this, [this] { btnFindClick(); });
    connect(edtValue1, &QLineEdit::returnPressed, this, [this] { btnFindClick(); });
    // textEdited fires for the user's typing and not for setText, so a text set by code does not
    // start the pinyin filter.
    connect(edtValue1, &QLineEdit::textEdited, this, [this] { edtValue1Change(); });
    connect(closeFind, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    // QLineEdit has no signal for gaining focus, so eventFilter watches for it and selects the
    // whole text.
    edtValue1->installEventFilter(this);
    rightBox->addWidget(FindPanel1);
    FindPanel1->hide();

    // These callbacks run when the panel calls them, not here, so each use gets the form's query
    // and the application title in force at that moment. A search from the panel goes through
    // runSearch and is therefore held to CurAppFilter like the others.
    GridQueryPanel::Host host;
    host.dataSet = [this] { return m_form.query(); };
    host.section = [] { return CurAppTitle; };
    host.requery = [this](const QString &condition) { return runSearch(condition); };
    host.pickValue = [](const QString &field, const QString &caption, QString &value) {
        // An unset hook and an empty answer both return false, which tells the panel that no value
        // was picked.
        if (!DataFormHooks::ShowFieldValuePicker())
            return false;
        value = DataFormHooks::ShowFieldValuePicker()(CurDataFormTable, field, caption,
                                                      CurAppFilter);
        return !value.isEmpty();
    };
    host.browseCaption = QStringLiteral("浏览");
    host.pickerName = QStringLiteral("DateTimePicker2");   // the card's own is DateTimePicker1
    // host is moved into the panel and must not be used after this line; anything the panel needs
    // has to be set above.
    m_queryPanel = new GridQueryPanel(std::move(host), right);
    m_queryPanel->setObjectName(QStringLiteral("QueryScrollBox"));
    QueryScrollBox = m_queryPanel;
    rightBox->addWidget(QueryScrollBox);
    QueryScrollBox->hide();

    // The stretch of 1 gives the pages the height that the find and query panels leave free, and
    // all of it while both are hidden.
    if (pages)
        rightBox->addWidget(pages, 1);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 800});
    m_form.setCentralWidget(central);

    // The grouping panel floats over the tree.
    auto *groupFrame = new QFrame(central);
    // The frame is a child of the central widget but is put in no layout, so it keeps the position
    // ShowGroupPanel gives it and can cover the tree.
    groupFrame->setObjectName(QStringLiteral("GroupPanel"));
    groupFrame->setFrameShape(QFrame::Panel);
    groupFrame->setAutoFillBackground(true);
    GroupPanel = groupFrame;
    const GroupPanelParts parts = MakeGroupPanel(GroupPanel);
    group1 = parts.group1;
    group2 = parts.group2;
    group3 = parts.group3;
    chkGroup = parts.chkGroup;
    connect(parts.btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    GroupPanel->hide();
}

void FormSearch::buildMenus()
{
    QMenuBar *bar = m_form.menuBar();
    // Menus the form already has are extended; a missing one is added to the menu bar, so the
    // commands below have a place to go in either case.
    QMenu *manage = m_form.findChild<QMenu *>(QStringLiteral("N1"));
    QMenu *edit = m_form.findChild<QMenu *>(QStringLiteral("mnuEdit"));
    mnuIme = m_form.findChild<QMenu *>(QStringLiteral("mnuIme"));
    if (!manage)
        manage = bar->addMenu(QStringLiteral("管理"));
    if (!edit)
        edit = bar->addMenu(QStringLiteral("编辑"));
    if (!mnuIme) {
        mnuIme = bar->addMenu(QStringLiteral("输入法"));
        mnuIme->setObjectName(QStringLiteral("mnuIme"));
    }

    // 管理
    manage->addSeparator();
    connect(namedAction(manage, "N19", QStringLiteral("分组显示")), &QAction::triggered, this,
            [this] { N19Click(); });
    // An entry of this name that the form already has is connected instead of being added a second
    // time.
    if (QAction *items = m_form.findChild<QAction *>(QStringLiteral("mnuQueryItems")))
        connect(items, &QAction::triggered, this, [this] { mnuQuerysetClick(); });
    else
        connect(namedAction(manage, "mnuQueryItems", QStringLiteral("查询项目")),
                &QAction::triggered, this, [this] { mnuQuerysetClick(); });
    connect(namedAction(manage, "mnuStat", QStringLiteral("统计")), &QAction::triggered, this,
            [this] { mnuStatClick(); });
    GroupYMDLine = manage->addSeparator();
    GroupYMDLine->setObjectName(QStringLiteral("GroupYMDLine"));
    GroupY = namedAction(manage, "GroupY", QStringLiteral("按年"));
    GroupM = namedAction(manage, "GroupM", QStringLiteral("按月"));
    GroupD = namedAction(manage, "GroupD", QStringLiteral("按日期"));
    // No action group makes these three exclusive. showDateItems sets all three checks from
    // CurGroupYMD, which also undoes the toggle Qt makes on a click.
    for (QAction *a : {GroupY, GroupM, GroupD})
        a->setCheckable(true);
    connect(GroupY, &QAction::triggered, this, [this] { GroupYClick(); });
    connect(GroupM, &QAction::triggered, this, [this] { GroupMClick(); });
    connect(GroupD, &QAction::triggered, this, [this] { GroupDClick(); });
    showDateItems();

    // 编辑
    connect(namedAction(edit, "N45", QStringLiteral("日期")), &QAction::triggered, this,
            [this] { N45Click(); });
    connect(namedAction(edit, "N46", QStringLiteral("时间")), &QAction::triggered, this,
            [this] { N46Click(); });
    connect(namedAction(edit, "N40", QStringLiteral("当前日期+时间")), &QAction::triggered,
            this, [this] { N40Click(); });
    connect(namedAction(edit, "N47", QStringLiteral("当前用户名")), &QAction::triggered, this,
            [this] { N47Click(); });
    edit->addSeparator();
    mnucarr = namedAction(edit, "mnucarr", QStringLiteral("携带模式"));
    mnucarr->setCheckable(true);
    connect(mnucarr, &QAction::triggered, this, [this] { mnucarrClick(); });
    QAction *add = namedAction(edit, "add", QStringLiteral("添加"));
    QAction *insert = namedAction(edit, "insert", QStringLiteral("插入"));
    connect(add, &QAction::triggered, this, [this] { addClick(); });
    connect(insert, &QAction::triggered, this, [this] { insertClick(); });
    // Greyed where the tool bar's 添加 is hidden: without the add right, or in a mode that adds
    // nothing. The form's sets refuse a record added any other way.
    const bool adds =
        m_form.recordSets().allows(&TAppRights::addRight) && !CurAppQueryMode && !CurAppUpdateMode;
    for (QAction *a : {add, insert})
        a->setEnabled(adds);

    // 查询: a menu of its own, and the drop-down of the tool button.
    QueryPopup = bar->addMenu(QStringLiteral("查询"));
    QueryPopup->setObjectName(QStringLiteral("QueryPopup"));
    connect(namedAction(QueryPopup, "mnuFuzzyQuery", QStringLiteral("模糊查询")),
            &QAction::triggered, this, [this] { ToolButton7Click(); });
    connect(namedAction(QueryPopup, "mnuQuery", QStringLiteral("查询")), &QAction::triggered,
            this, [this] { mnuQueryClick(); });
    connect(namedAction(QueryPopup, "mnuFind1", QStringLiteral("查找")), &QAction::triggered,
            this, [this] { mnuFind1Click(); });

    NavigatorPopup = new QMenu(&m_form);
    NavigatorPopup->setObjectName(QStringLiteral("NavigatorPopup"));
    const auto nav = [this](const char *name, const QString &text, bool (DataSet::*move)()) {
        connect(namedAction(NavigatorPopup, name, text), &QAction::triggered, this,
                [this, move] {
                    // The set is asked for at each click, since the form's data source can be
                    // given another one after the menu is built. With no set the command does
                    // nothing, and a move that raises is reported while the form stays open.
                    DataSet *ds = m_form.dataSource()->dataSet();
                    try {
                        if (ds)
                            (ds->*move)();
                    } catch (const DataSetError &e) {
                        Msg::error(e.message());
                    }
                });
    };
    nav("NavFirst", QStringLiteral("第一条"), &DataSet::first);
    nav("NavPrior", QStringLiteral("上一条"), &DataSet::prior);
    nav("NavNext", QStringLiteral("下一条"), &DataSet::next);
    nav("NavLast", QStringLiteral("最后一条"), &DataSet::last);
    NavigatorPopup->addSeparator();
    connect(namedAction(NavigatorPopup, "NavFind", QStringLiteral("查找")), &QAction::triggered,
            this, [this] { mnuFind1Click(); });

    // 打印
    QMenu *print = bar->addMenu(QStringLiteral("打印"));
    print->setObjectName(QStringLiteral("PopupMenuPrint"));
    connect(namedAction(print, "N34", QStringLiteral("窗体打印")), &QAction::triggered, this,
            [this] { N34Click(); });
    connect(namedAction(print, "MenuItem1", QStringLiteral("表格打印")), &QAction::triggered,
            this, [this] { MenuItem1Click(); });
    connect(namedAction(print, "MenuItem3", QStringLiteral("打印设置...")), &QAction::triggered,
            this, [this] { MenuItem3Click(); });
    // The form's own print button, where there is one, opens the same menu as the menu bar.
    if (QAction *printButton = m_form.findChild<QAction *>(QStringLiteral("btnPrint")))
        printButton->setMenu(print);

    // Tool buttons "查询" (with the query pop-up) and "导航".
    if (auto *tools = m_form.findChild<QToolBar *>(QStringLiteral("ToolBar1"))) {
        QAction *query = tools->addAction(QStringLiteral("查询"));
        query->setObjectName(QStringLiteral("ToolButton7"));
        query->setMenu(QueryPopup);
        connect(query, &QAction::triggered, this, [this] { ToolButton7Click(); });
        // MenuButtonPopup splits the button in two: a click on it toggles the find panel through
        // ToolButton7Click, and its arrow opens the query menu.
        if (auto *b = qobject_cast<QToolButton *>(tools->widgetForAction(query)))
            b->setPopupMode(QToolButton::MenuButtonPopup);
        QAction *navigate = tools->addAction(QStringLiteral("导航"));
        navigate->setObjectName(QStringLiteral("ToolButton10"));
        connect(navigate, &QAction::triggered, this, [this] { ToolButton10Click(); });
    }

    // 添加视频 among the design tools.
    if (auto *design = m_form.findChild<QToolBar *>(QStringLiteral("ToolBar2"))) {
        QAction *video = design->findChild<QAction *>(QStringLiteral("Design7"));
        if (!video) {
            video = design->addAction(QStringLiteral("添加视频"));
            video->setObjectName(QStringLiteral("Design7"));
        }
        connect(video, &QAction::triggered, this, [this] { Design7Click(); });
    }

    // The detail grids' pop-up.
    PopupMenuDetail = new QMenu(&m_form);
    PopupMenuDetail->setObjectName(QStringLiteral("PopupMenuDetail"));
    QMenu *detailEdit = PopupMenuDetail->addMenu(QStringLiteral("编辑"));
    // One pop-up serves the grids of all detail pages, so the page is read from the grid that was
    // right-clicked last. Before any right-click it is 0, for which detailEntry returns null and
    // the page handlers do nothing.
    const auto pageOfMenu = [this] {
        return m_menuGrid ? m_menuGrid->property("Tag").toInt() : 0;
    };
    const auto detailItem = [&](QMenu *menu, const char *name, const QString &text,
                                void (FormSearch::*fn)(int)) {
        // The inner lambda copies fn and pageOfMenu because it outlives buildMenus; capturing them
        // by reference would leave it with dangling locals. The page is worked out when the entry
        // is triggered, not when the menu is built.
        connect(namedAction(menu, name, text), &QAction::triggered, this,
                [this, fn, pageOfMenu] { (this->*fn)(pageOfMenu()); });
    };
    detailItem(detailEdit, "N49", QStringLiteral("添加"), &FormSearch::N49Click);
    detailItem(detailEdit, "N50", QStringLiteral("删除"), &FormSearch::N50Click);
    detailItem(detailEdit, "N53", QStringLiteral("保存"), &FormSearch::N53Click);
    detailItem(detailEdit, "N55", QStringLiteral("取消"), &FormSearch::N55Click);
    detailItem(PopupMenuDetail, "mnuDetailQuery", QStringLiteral("查询"),
               &FormSearch::mnuDetailQueryClick);
    detailItem(PopupMenuDetail, "N54", QStringLiteral("导出"), &FormSearch::N54Click);

    fillImeMenu();
}

// ---- class tree -------------------------------------------------------------------------------

QStringList FormSearch::fieldCaptions() const
{
    // Gives exactly one caption for each name of FindFieldNames, in the same order, so that an
    // index into one list is valid for the other. A failed or empty lookup therefore yields the
    // field name itself; leaving the entry out would shift all that follow.
    QStringList captions;
    for (const QString &name : m_form.FindFieldNames()) {
        QString caption = name;
        try {
            caption = GetFieldCaption(CurAppTitle, name);
        } catch (const DbError &) {
        }
        captions << (caption.isEmpty() ? name : caption);
    }
    return captions;
}

// Turns a caption back into its field name by position. A text that matches no caption is returned
// as it is, so a value that already is a field name passes through. Of two fields with the same
// caption the first is taken.
QString FormSearch::fieldAtCaption(const QString &caption) const
{
    const int at = fieldCaptions().indexOf(caption);
    const QStringList names = m_form.FindFieldNames();
    return at >= 0 && at < names.size() ? names.at(at) : caption;
}

QString FormSearch::treeLevelField(int level) const
{
    return level == 1 ? TreeLevelField1 : level == 2 ? TreeLevelField2 : TreeLevelField3;
}

void FormSearch::showDateItems()
{
    // The separator goes with the three date entries, so no stray line is left in the menu when
    // the tree is not grouped by date.
    for (QAction *a : {GroupYMDLine, GroupY, GroupM, GroupD})
        a->setVisible(ClassTreeByDate);
    // CurGroupYMD is 1 for year, 2 for month and 0 for day. 0 is also what ShowClassTree reads
    // when nothing is stored, so day is the default.
    GroupY->setChecked(CurGroupYMD == 1);
    GroupM->setChecked(CurGroupYMD == 2);
    GroupD->setChecked(CurGroupYMD == 0);
}

void FormSearch::LoadClassFields()
{
    // The levels are stored as captions while the tree and its conditions need field names, hence
    // the conversion. At least three entries are expected, since at() has no fallback for a short
    // list.
    const QStringList levels = GridSearch::ReadClassLevels(CurAppTitle);
    TreeLevelField1 = fieldAtCaption(levels.at(0));
    TreeLevelField2 = fieldAtCaption(levels.at(1));
    TreeLevelField3 = fieldAtCaption(levels.at(2));
}

// Builds one of three trees: the one the grid window left in ClassFilter1 and ClassFilter2, the
// class-level tree when the application's "dept" setting is on, or a tree of field values grouped
// by the stored captions. It also fills the grouping panel on first use and leaves the Tag that
// TreeView1Click needs to read a click in the tree it built.
void FormSearch::ShowClassTree()
{
    if (CurAppTitle.isEmpty())
        return;
    if (!ClassFilter1.isEmpty()) {
        // The grid window shows its department or category tree: the same tree here.
        const QStringList levels = ClassFilter2.split(QLatin1Char(','));
        // ClassFilter2 holds up to three level fields parted by commas. "a, b" sets the first two
        // levels to "a" and "b" and leaves the third as it was; entries after the third are
        // ignored.
        QString *targets[] = {&TreeLevelField1, &TreeLevelField2, &TreeLevelField3};
        for (int i = 0; i < 3 && i < levels.size(); ++i)
            *targets[i] = levels.at(i).trimmed();
        // Tag 0 makes TreeView1Click read the nodes as class levels and filter the open query,
        // instead of building a new statement.
        TreeView1->setProperty("Tag", 0);
        try {
            ::BuildClassTree(TreeView1, ClassFilter1, TreeLevelField1, TreeLevelField2,
                             TreeLevelField3);
        } catch (const DbError &e) {
            Msg::error(e.message());
            return;
        }
        TreeView1->expandAll();
        ScrollBox1->show();
        return;
    }
    QStringList list;
    try {
        // A failed read is not reported; the tree is then grouped by whatever captions the list
        // holds, and the box is not opened when there are none.
        GetGroupText(CurAppTitle, list);
    } catch (const DbError &) {
    }
    // A restricted user never groups by the department: its nodes would name the others.
    const QString dept = CurAppDeptField.trimmed();
    const auto hidden = [&](const QString &caption) {
        return CurUserLevel != 0 && !dept.isEmpty() && caption == dept;
    };
    // The same test is passed here and to FillGroupChecks, so the stored grouping and the choices
    // offered in the panel are held to one rule.
    const QStringList captions = GroupCaptions(list, hidden);
    // Filled only while the list is empty. This method runs again at each change of the date
    // grouping, and refilling then would throw away what the user has checked in the panel.
    if (chkGroup->count() == 0) {
        FillGroupChecks(chkGroup, captions, fieldCaptions(), hidden);
        // The class fields show as stored; the form's grouping panel never writes them.
        const QStringList fields = fieldCaptions();
        const ProfileFile keys = ShopIni();
        const std::pair<QComboBox *, const char *> combos[] = {
            {group1, "ClassField"}, {group2, "ClassField1"}, {group3, "ClassField2"}};
        for (const auto &[combo, key] : combos) {
            combo->clear();
            // The blank entry at index 0 stands for no class field. findText returns -1 for a
            // stored caption that is not in the list, and the std::max below turns that into 0, so
            // such a caption shows as blank.
            combo->addItem(QString());
            combo->addItems(fields);
            combo->setCurrentIndex(std::max(
                0, combo->findText(keys.readString(CurAppTitle, QLatin1String(key), QString()))));
        }
    }
    // Tag 1 makes a click build a statement from the selected field values. The class-level branch
    // below sets it back to 0 once its tree is built.
    TreeView1->setProperty("Tag", 1);
    const ProfileFile ini = ShopIni();
    if (ini.readBool(CurAppTitle, QStringLiteral("dept"), false)) {
        LoadClassFields();
        try {
            ::BuildClassTree(TreeView1, CurDataFormTable, TreeLevelField1, TreeLevelField2,
                             TreeLevelField3);
        } catch (const DbError &e) {
            // Reported as any failure of the application; the form stays open.
            Msg::error(e.message());
        }
        TreeView1->setProperty("Tag", 0);
    } else {
        BuildFieldValueTree(TreeView1, CurDataFormTable, captions);
    }
    // Read after the build: the tree used the value in force before.
    CurGroupYMD = quint8(ini.readInteger(CurAppTitle, QStringLiteral("GroupYMD"), 0));
    showDateItems();
    if (!captions.isEmpty())
        ScrollBox1->show();
    // Only the first top-level node is opened here, unlike the grid window's tree above, which is
    // expanded completely.
    if (QTreeWidgetItem *first = TreeView1->topLevelItem(0))
        first->setExpanded(true);
}

void FormSearch::ShowGroupPanel(const QString &section)
{
    // The box is shown first because the panel takes its place from it. ShowClassTree is called
    // only while the check list is empty, as it is what fills it; otherwise the user's current
    // checks stay.
    ScrollBox1->show();
    if (chkGroup->count() == 0)
        ShowClassTree();
    GroupPanel->adjustSize();
    // The panel and the tree's box have different parents, so the box's top left corner has to be
    // translated into the coordinates of the panel's parent.
    GroupPanel->move(ScrollBox1->mapTo(GroupPanel->parentWidget(), QPoint(0, 0)));
    GroupPanel->raise();
    GroupPanel->show();
    // Records under the given section that the class display is on. An empty section shows the
    // panel without storing anything.
    if (!section.isEmpty())
        ShopIni().writeBool(section, QStringLiteral("ClassDisplay"), true);
}

// Reopens the set with a new statement while keeping the application's restriction on it. Returns
// true when the set is open; after a database error it tries to close the set and returns false,
// without a message, so a caller that wants to tell the user must do so itself.
bool FormSearch::openRestricted(DataSet &ds, const QString &sql)
{
    try {
        ds.close();
        ds.setSql(sql);
        // The restriction is in place before open(), so there is no moment at which the set is
        // open with rows outside CurAppFilter. With an empty CurAppFilter filtering is switched
        // off.
        ds.setFilter(CurAppFilter);
        ds.setFiltered(!CurAppFilter.isEmpty());
        ds.open();
        return true;
    } catch (const DbError &) {
    }
    // Never all rows: a set that cannot keep the restriction shows none.
    try {
        // Closing can raise as well. That is swallowed so that the caller gets its false instead
        // of an exception.
        ds.close();
    } catch (...) {
    }
    return false;
}

void FormSearch::TreeView1Click()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    // From here on the click works on the form's own query, whereas runSearch prefers the opener's
    // set when there is one.
    m_form.DetachFromOpener();
    DataSet *query = m_form.query();
    if (!query)
        return;
    // A click never leaves the form in a dialog loop: its errors are passed over.
    try {
        if (TreeView1->property("Tag").toInt() != 0) {
            // In a field-value tree the selection becomes a where clause. Given a condition x = 1
            // and a table T, the statement is "select * from T" followed by "where x = 1"; with no
            // condition it reads the whole table. CurAppFilter is not part of the text, because
            // openRestricted adds it as the filter.
            const QString cond = BuildTreeFilter(TreeView1, query);
            QString sql = QStringLiteral("select * from  ") + CurDataFormTable;
            if (!cond.isEmpty())
                sql += QStringLiteral("\n where ") + cond;
            openRestricted(*query, sql);
            return;
        }
        if (!query->active())
            query->open();
        // Class-level trees only filter, so the query has to be open first. A top-level node whose
        // text, less its suffix, equals CurAppGroupHints stands for everything, and a click on it
        // goes back to the plain restriction.
        const QString v = StripCaptionSuffix(node->text(0));
        if (!node->parent() && v == CurAppGroupHints) {
            query->setFilter(CurAppFilter);
            query->setFiltered(!CurAppFilter.isEmpty());
            return;
        }
        const QString cond = GridSearch::ClassLevelCondition(
            {TreeLevelField1, TreeLevelField2, TreeLevelField3}, node);
        // The node's condition is joined to CurAppFilter instead of replacing it, so a click can
        // narrow the permitted rows but not widen them.
        query->setFilter(GridSearch::JoinFilters(CurAppFilter, cond));
        query->setFiltered(true);
    } catch (...) {
        try {
            // A filter that could not be applied closes the query, so the form shows no rows
            // rather than rows under a half-changed filter.
            query->close();
        } catch (...) {
        }
    }
}

void FormSearch::btnOKClick()
{
    const QStringList checked = CheckedCaptions(chkGroup);
    try {
        // Other users regroup their own form only; the stored grouping is the shop's.
        if (CurUserLevel == 0) {
            QString text;
            // One caption per line, each ended by CR LF: "a" and "b" are stored as "a\r\nb\r\n".
            // With nothing checked the text is empty, which clears the stored grouping.
            for (const QString &c : checked)
                text += c + QStringLiteral("\r\n");
            SetGroupText(CurAppTitle, text);
        }
        // With nothing checked the tree is not rebuilt, only hidden with its box below.
        if (!checked.isEmpty()) {
            TreeView1->setProperty("Tag", 1);
            BuildFieldValueTree(TreeView1, CurDataFormTable, checked);
        }
    } catch (const DbError &e) {
        Msg::error(e.message());
        // The early return leaves the grouping panel open with its checks, so the user can try
        // again.
        return;
    }
    ScrollBox1->setVisible(!checked.isEmpty());
    showDateItems();
    GroupPanel->hide();
}

void FormSearch::btnCancelClick() { GroupPanel->hide(); }
void FormSearch::UpBtnClick() { MoveCheckItem(chkGroup, -1); }
void FormSearch::DownBtnClick() { MoveCheckItem(chkGroup, 1); }

void FormSearch::N19Click()
{
    // The main window reads the catalogue afresh at each opening: nothing to reopen here.
    ShowGroupPanel(m_form.windowTitle());
}

void FormSearch::setGroupYMD(int ymd)
{
    // Both the global and the stored value are set before the rebuild. ShowClassTree builds with
    // the global and then reads the stored value back over it, so a value stored afterwards would
    // be lost from CurGroupYMD.
    CurGroupYMD = quint8(ymd);
    ShopIni().writeInteger(CurAppTitle, QStringLiteral("GroupYMD"), ymd);
    ShowClassTree();
}

// ---- find and query panels -------------------------------------------------------------------

DataSet *FormSearch::workingSet() const
{
    // A search acts on the opener's set as long as the form has one, and on the form's own query
    // otherwise.
    return m_form.OpenerDataSet() ? m_form.OpenerDataSet() : m_form.query();
}

// Runs a finished SQL condition against the application's table; the text goes into the statement
// as it is, so callers pass a built condition and not raw input. An empty condition shows all rows
// CurAppFilter allows. Returns false when there is no set to search or the statement fails.
bool FormSearch::runSearch(const QString &condition)
{
    DataSet *ds = workingSet();
    if (!ds)
        return false;
    QString sql = QStringLiteral("select * from  ") + CurDataFormTable;
    if (!condition.isEmpty())
        sql += QStringLiteral("\n where ") + condition;
    return openRestricted(*ds, sql);
}

void FormSearch::ToolButton7Click()
{
    // isHidden tells whether the panel itself was hidden. isVisible would also be false while a
    // parent is not shown, and the toggle would then go the wrong way.
    if (!FindPanel1->isHidden()) {
        FindPanel1->hide();
        return;
    }
    // The find and query panels share the space above the pages, so opening this one closes the
    // other.
    QueryScrollBox->hide();
    if (FieldComboBox1->count() == 0) {
        // "全部" takes index 0, so the field at position i of FindFieldNames sits at i + 1.
        // btnFindClick and applyPinyinFilter both subtract that 1.
        FieldComboBox1->addItem(QStringLiteral("全部"));
        FieldComboBox1->addItems(fieldCaptions());
    }
    FindPanel1->show();
    edtValue1->setFocus();
}

void FormSearch::btnFindClick()
{
    QList<QPair<QString, FieldKind>> fields;
    const int chosen = FieldComboBox1->currentIndex();
    const QStringList names = m_form.FindFieldNames();
    DataSet *ds = workingSet();
    for (int i = 0; i < names.size() && ds; ++i) {
        // Index 0, and -1 while the box has not been filled, search all fields. Otherwise one
        // field is kept: index 3 lets only i == 2 through.
        if (chosen > 0 && i != chosen - 1)
            continue;
        // A name the working set does not hold is skipped. The field's kind goes along because
        // FindCondition needs more than the name to build the test.
        if (Field *f = ds->findField(names.at(i)))
            fields.append({f->fieldName(), f->kind()});
    }
    // The form has no fixed-point rule: such fields are searched as text is.
    const QString cond = GridSearch::FindCondition(fields, edtValue1->text(), true);
    // Switched off before the search, so a search that fails or has no condition leaves it off.
    btnFindCancel->setEnabled(false);
    if (runSearch(cond) && !cond.isEmpty())
        btnFindCancel->setEnabled(true);
    edtValue1->setFocus();
}

void FormSearch::edtValue1Change()
{
    if (!m_pinyinTimer) {
        m_pinyinTimer = new QTimer(this);
        m_pinyinTimer->setObjectName(QStringLiteral("pinyinTimer"));
        m_pinyinTimer->setSingleShot(true);
        // As the grid window's filter box: long enough for the next key, short enough to
        // follow each word.
        m_pinyinTimer->setInterval(200);
        connect(m_pinyinTimer, &QTimer::timeout, this, [this] { applyPinyinFilter(); });
    }
    // Starting a running timer restarts it, so the filter runs once, after the typing pauses. Keys
    // at 0, 100 and 150 ms give a single run at about 350 ms.
    m_pinyinTimer->start();
}

void FormSearch::applyPinyinFilter()
{
    // A call that arrives while a filter is still being applied is put off by another interval
    // instead of being dropped, so the text typed last is still applied.
    if (m_pinyinApplying) {
        m_pinyinTimer->start();
        return;
    }
    // "全部" becomes -1 here and ends the method: the pinyin filter works on one chosen field. A
    // closed set, number fields and date fields are passed over as well.
    const int chosen = FieldComboBox1->currentIndex() - 1;
    const QStringList names = m_form.FindFieldNames();
    DataSet *ds = m_form.dataSource()->dataSet();
    if (chosen < 0 || chosen >= names.size() || !ds || !ds->active())
        return;
    Field *f = ds->findField(names.at(chosen));
    if (!f || GridSearch::isPanelNumber(f->kind()) || f->kind() == FieldKind::Date)
        return;
    // The flag falls back to its old value on each way out, including the return for an empty
    // text. Left set, it would make each later call only restart the timer.
    const QScopedValueRollback applying(m_pinyinApplying, true);
    const QString value = edtValue1->text();
    try {
        // Emptying the box takes the typed filter away and leaves the application's restriction in
        // force.
        if (value.isEmpty()) {
            ds->setFilter(CurAppFilter);
            ds->setFiltered(!CurAppFilter.isEmpty());
            return;
        }
        // The database tests the rows: no list of the table's values is read.
        ds->setFilter(GridSearch::PinyinFilter(*ds, CurDataFormTable, CurAppFilter,
                                               f->fieldName(), value));
        ds->setFiltered(true);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

void FormSearch::edtValue1Enter() { edtValue1->selectAll(); }

bool FormSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtValue1 && event->type() == QEvent::FocusIn)
        edtValue1Enter();
    // The event is passed on after the selection, so the edit still handles gaining the focus
    // itself.
    return QObject::eventFilter(watched, event);
}

void FormSearch::mnuQueryClick()
{
    // The panel is built at its first showing from the query fields known then, and kept
    // afterwards. That is why mnuQuerysetClick tells the user to reopen the window when the fields
    // are changed after the panel exists.
    if (!m_queryPanel->isBuilt())
        m_queryPanel->BuildQueryPanel(CurAppQueryField);
    QueryScrollBox->setVisible(QueryScrollBox->isHidden());
}

void FormSearch::mnuQuerysetClick()
{
    // The dialog is shown in any case; the condition after it decides only whether the message
    // follows.
    if (ShowQueryFieldDialog(CurAppTitle, CurAppID, m_form.dataSource(), &m_form) == 1
        && m_queryPanel->isBuilt())
        Msg::show(QStringLiteral("关闭窗口后重新进入,设置的查询字段才有效！"),
                  Msg::DefaultCaption, Msg::Icon::Information, Msg::Ok);
}

void FormSearch::mnuFind1Click()
{
    DataSet *ds = m_form.dataSource()->dataSet();
    if (ds && DataFormHooks::ShowLocateDialog())
        DataFormHooks::ShowLocateDialog()(*LocateQuery, *ds);
}

void FormSearch::ToolButton10Click()
{
    QPoint at;
    auto *tools = m_form.findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    QAction *navigate = m_form.findChild<QAction *>(QStringLiteral("ToolButton10"));
    // The menu opens 3 pixels below the button and 10 to the right of its left edge. Without the
    // tool bar or its button the point stays at (0, 0) of the screen.
    if (QWidget *b = tools && navigate ? tools->widgetForAction(navigate) : nullptr)
        at = b->mapToGlobal(QPoint(10, b->height() + 3));
    NavigatorPopup->popup(at);
}

void FormSearch::SpeedButton2Click() { FindPanel1->hide(); }
void FormSearch::SpeedButton8Click() { QueryScrollBox->hide(); }

void FormSearch::mnuStatClick()
{
    // The restriction travels to the wizard in this global, as neither call below passes it, so it
    // has to be set before the wizard opens.
    CurFilterSQL = CurAppFilter;
    const QString caption = m_form.windowTitle();
    QString captions, names;
    try {
        GetCountFields(caption, captions, names);
    } catch (const DbError &) {
        // A failed read counts as no defined items and leads to the question whether to take all
        // fields.
        names.clear();
    }
    if (!names.trimmed().isEmpty()) {
        ShowStatWizard(caption);
        return;
    }
    if (Msg::show(QStringLiteral("没有定义统计项（定义方法：\"系统\"菜单下\"数据字典\"命令）。"
                                 "可以对所有字段进行统计，确定吗？"),
                  Msg::DefaultCaption, Msg::Icon::Question, Msg::Yes | Msg::No)
        != Msg::Yes)
        return;
    // The guard lives to the end of the method, so StatWizardMode is on for the whole call. This
    // call names the table, while the one for defined items names the window's title.
    StatModeGuard mode;
    ShowStatWizard(CurDataFormTable);
}

// ---- detail grids ----------------------------------------------------------------------------

int FormSearch::addDetailEntry(const DetailEntry &entry)
{
    m_details.append(entry);
    // Cleared on purpose: attachDetailGrid returns at once when the entry already holds the grid
    // it is given, and would then make none of the connections.
    m_details.last().grid = nullptr;
    // Pages count from 1, so the first entry is page 1 and 0 is free to mean no page.
    const int page = int(m_details.size());
    DataSet *table = entry.table;
    // The handler keeps the page number and not a pointer to the entry, because a later append can
    // move the entries in memory.
    if (table)
        table->OnNewRecord = [this, page](DataSet &) { DetailNewRecord(page); };
    attachDetailGrid(page, entry.grid);
    return page;
}

void FormSearch::attachDetailGrid(int page, DataGrid *grid)
{
    DetailEntry *e = detailEntry(page);
    // Can be called again for a page whose grid is made after its entry. A null grid or the one
    // already attached is ignored, so the signals are not connected twice.
    if (!e || !grid || e->grid == grid)
        return;
    e->grid = grid;
    // The pop-up menu reads this number back to learn which page it was opened on.
    grid->setProperty("Tag", page);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &p) {
        // Remembered before the pop-up opens, since its entries work out their page from this
        // grid.
        m_menuGrid = grid;
        PopupMenuDetail->popup(grid->mapToGlobal(p));
    });
    connect(grid, &DataGrid::titleClicked, this,
            [this, grid](int column) { DBGridTitle(grid, column); });
    connect(grid->view(), &QAbstractItemView::clicked, this,
            [this] { DBGridEhDetail1CellClick(); });
}

FormSearch::DetailEntry *FormSearch::detailEntry(int page)
{
    // Anything outside 1 to the number of entries gives null, which the handlers treat as nothing
    // to do. The pointer holds only until the next entry is appended.
    return page >= 1 && page <= m_details.size() ? &m_details[page - 1] : nullptr;
}

// Gives a new detail row its link to the master: the values of MField1 and MField2 are copied to
// DField1 and DField2. Without a master set the row is left as it is.
void FormSearch::DetailNewRecord(int page)
{
    DetailEntry *e = detailEntry(page);
    DataSet *master = m_form.dataSource()->dataSet();
    if (!e || !e->table || !master)
        return;
    DataSet &detail = *e->table;
    // Copies one value as text. A field missing on either side is passed over without a message.
    const auto copy = [&](const QString &from, const QString &to) {
        Field *m = master->findField(from);
        const int d = detail.fieldIndex(to);
        if (m && d >= 0)
            detail.setCurrentValue(d, m->asString());
    };
    if (!e->MField1.isEmpty() && !e->DField1.isEmpty()) {
        copy(e->MField1, e->DField1);
        // The second pair counts only when the first one is defined, for links made of two fields.
        // The editing state is checked again between the two writes.
        if (!e->MField2.isEmpty() && !e->DField2.isEmpty()) {
            if (!detail.isEditing())
                detail.edit();
            copy(e->MField2, e->DField2);
        }
    }
    if (CurAppTitle == QStringLiteral("客户资料") && page == 1) {
        // The targets are column positions in the detail table, counted from 0: column 5 receives
        // the master's 服务地址. Changing the order of that table's columns means changing these
        // numbers.
        const std::pair<int, const char16_t *> copies[] = {
            {5, u"服务地址"}, {6, u"联系电话"}, {7, u"服务项目"}, {9, u"小区名称"}};
        for (const auto &[at, name] : copies) {
            // The try stands inside the loop, so a master field that does not exist costs only its
            // own value and the others are still copied.
            try {
                Field *m = master->fieldByName(QString::fromUtf16(name));
                if (at < detail.fieldCount())
                    detail.setCurrentValue(at, m->asString());
            } catch (...) {
            }
        }
    }
}

void FormSearch::N49Click(int page)
{
    DetailEntry *e = detailEntry(page);
    DataSet *master = m_form.dataSource()->dataSet();
    // A detail row takes its link values from the current master record, so none is added while
    // the master has no rows. The copying is done by the OnNewRecord handler that addDetailEntry
    // sets.
    if (!e || !e->table || !master || master->isEmpty())
        return;
    try {
        e->table->append();
    } catch (const DataSetError &ex) {
        Msg::error(ex.message());
    }
}

void FormSearch::N50Click(int page)
{
    DetailEntry *e = detailEntry(page);
    if (!e || !e->table || !e->table->active() || e->table->isEmpty())
        return;
    try {
        e->table->deleteRecord();
    } catch (const DataSetError &ex) {
        Msg::error(ex.message());
    }
}

void FormSearch::N53Click(int page)
{
    if (DetailEntry *e = detailEntry(page); e && e->table) {
        try {
            e->table->post();
        } catch (const DataSetError &ex) {
            Msg::error(ex.message());
        }
    }
}

void FormSearch::N55Click(int page)
{
    if (DetailEntry *e = detailEntry(page); e && e->table)
        e->table->cancel();
}

void FormSearch::mnuDetailQueryClick(int page)
{
    DetailEntry *e = detailEntry(page);
    if (!e || !e->table || !e->source)
        return;
    QAction *item = PopupMenuDetail->findChild<QAction *>(QStringLiteral("mnuDetailQuery"));
    // Each page keeps its own check.
    const bool on = !e->grid || !e->grid->property("detailQuery").toBool();
    // The state is kept on the grid and flips at each use. An unset property reads as false, so
    // the first click turns the query on; a page without a grid has nowhere to keep it and counts
    // as on each time.
    if (e->grid)
        e->grid->setProperty("detailQuery", on);
    if (item)
        item->setChecked(on);
    try {
        if (on) {
            // The page's rows, found another way: the application's rights hold for them.
            if (!e->query)
                e->query = m_form.recordSets().make(AppRecordSets::Role::Lines, this,
                                                    QStringLiteral("DetailQuery%1").arg(page));
            // The page is switched to the query's rows only when the dialog reports success; after
            // a cancel the source keeps the set it had. The query is made once for each page and
            // used again.
            if (DataFormHooks::ShowQueryDialog()
                && DataFormHooks::ShowQueryDialog()(*e->table, e->source->dataSet(), *e->query,
                                                    nullptr, QString()))
                e->source->setDataSet(e->query);
        } else {
            if (e->query)
                e->query->close();
            // The page's own table was not closed by the query, so handing it back to the source
            // is enough to show its rows again.
            e->source->setDataSet(e->table);
        }
    } catch (...) {
    }
}

void FormSearch::N54Click(int)
{
    if (DataFormHooks::exportData())
        DataFormHooks::exportData()(m_form);
}

void FormSearch::DBGridTitle(DataGrid *grid, int column) { DetailTitleSort(grid, column); }

void FormSearch::DBGridEhDetail1CellClick()
{
    // Read at each click, so a method chosen in the menu holds for the next cell. A stored name
    // that is not among the installed ones is ignored.
    const QString name = ShopIni().readString(QStringLiteral("Control"),
                                              QStringLiteral("imename"), QString());
    if (!name.isEmpty() && ImeEngines::installed().contains(name))
        ImeEngines::activate(name);
}

// ---- data entry ------------------------------------------------------------------------------

void FormSearch::N45Click() { TypeIntoFocus(Clock::today().toString(QStringLiteral("yyyy-MM-dd"))); }
void FormSearch::N46Click() { TypeIntoFocus(Clock::now().toString(QStringLiteral("hh:mm:ss"))); }
void FormSearch::N40Click()
{
    TypeIntoFocus(Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}
void FormSearch::N47Click() { TypeIntoFocus(CurUserName); }

bool FormSearch::carryMode() const
{
    // The menu entry and the form's check box are two switches for one mode, and either is enough.
    // A form without the box relies on the menu alone.
    auto *chk = m_form.findChild<QAbstractButton *>(QStringLiteral("chkcarry"));
    return mnucarr->isChecked() || (chk && chk->isChecked());
}

void FormSearch::mnucarrClick()
{
    auto *list = m_form.findChild<QListWidget *>(QStringLiteral("FieldListBox"));
    QWidget *panel = m_form.findChild<QWidget *>(QStringLiteral("carryPanel"));
    DataSet *ds = m_form.dataSource()->dataSet();
    if (!list || !panel)
        return;
    // The first use fills the field list, then loads the stored choice into it, and that order
    // matters because the second call works on the entries of the first. It also switches the mode
    // on whatever the panel's state.
    if (list->count() == 0 && ds) {
        CarryFields::FillCarryList(*list, *ds, kCarryLookupTitle);
        CarryFields::LoadCarryFields(*list, m_form.windowTitle(), kCarryLookupTitle);
        mnucarr->setChecked(true);
    } else {
        // Runs before the panel is flipped below: a panel hidden now is about to appear, so the
        // check goes on with it. This overrides the toggle Qt has just made.
        mnucarr->setChecked(panel->isHidden());
    }
    panel->setVisible(panel->isHidden());
    panel->raise();
}

void FormSearch::addClick() { addRecord(false); }
void FormSearch::insertClick() { addRecord(true); }

void FormSearch::addRecord(bool insert)
{
    // A grid made by formGrid itself starts read-only, so adding a record has to lift that before
    // the user can type in it.
    formGrid()->setReadOnly(false);
    DataSet *ds = m_form.dataSource()->dataSet();
    auto *list = m_form.findChild<QListWidget *>(QStringLiteral("FieldListBox"));
    if (!ds)
        return;
    try {
        // Carry mode goes first and takes the insert flag with it; without the field list there is
        // nothing to carry and a plain insert or append follows.
        if (carryMode() && list)
            CarryFields::AddCarriedRecord(*ds, *list, kCarryLookupTitle, insert);
        else if (insert)
            ds->insert();
        else
            ds->append();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

// Lets the user choose several values for the edit whose object name is the button's tooltip, and
// writes them back as if they had been typed. Nothing happens when no such edit exists or the hook
// is unset.
void FormSearch::PickMultipleValues(QAbstractButton *button)
{
    auto *edit = button ? m_form.findChild<QLineEdit *>(button->toolTip()) : nullptr;
    DataSet *ds = m_form.dataSource()->dataSet();
    if (!edit || !DataFormHooks::ShowMultiChoice())
        return;
    const QString field = edit->property("fieldName").toString();
    QString text;
    try {
        TFieldChoice choice;
        bool opened = false;
        GetFieldChoiceList(CurAppTitle, field, choice, text, opened);
        // The application's own list comes first and the shared title is asked only when that one
        // is blank. A database error ends both lookups, and the dialog opens with what has been
        // read.
        if (text.trimmed().isEmpty())
            GetFieldChoiceList(kCarryLookupTitle, field, choice, text, opened);
    } catch (const DbError &) {
    }
    QStringList items;
    // Accepts line ends with or without CR and drops blank lines: "a\r\n\r\n b" gives the two
    // items "a" and "b".
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r?\n"))))
        if (!line.trimmed().isEmpty())
            items << line.trimmed();
    const QStringList current = edit->text().split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString answer = DataFormHooks::ShowMultiChoice()(items, current);
    // "无" leaves the field untouched. An empty answer is not caught here and goes on to empty the
    // field.
    if (answer == QStringLiteral("无"))
        return;
    try {
        // The record has to be in edit mode before the text changes. If the set refuses, the edit
        // keeps its old text.
        if (ds && !ds->isEditing())
            ds->edit();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return;
    }
    // setText emits textChanged but not textEdited, which is why the signal is sent by hand
    // afterwards.
    edit->setText(answer);
    // The binder writes what the user typed: this text goes the same way.
    Q_EMIT edit->textEdited(answer);
}

void FormSearch::fillImeMenu()
{
    const QStringList engines = ImeEngines::installed();
    for (int i = 0; i < engines.size(); ++i)
        AddImeMenuItem(mnuIme, engines.at(i), i);
    // The stored input method comes back with the form.
    const QString stored = ShopIni().readString(QStringLiteral("Control"),
                                                QStringLiteral("imename"), QString());
    // A stored method that is not installed on this computer is passed over, and the current one
    // stays active.
    if (!stored.isEmpty() && engines.contains(stored))
        ImeEngines::activate(stored);
}

void FormSearch::AddImeMenuItem(QMenu *menu, const QString &name, int number)
{
    QAction *item = menu->addAction(name);
    // The names run from imes0 upwards in the order of the installed engines, so they can differ
    // between computers. What is stored is the engine's name and not this number.
    item->setObjectName(QStringLiteral("imes") + QString::number(number));
    item->setCheckable(true);
    item->setChecked(name == ShopIni().readString(QStringLiteral("Control"),
                                                  QStringLiteral("imename"), QString()));
    connect(item, &QAction::triggered, this, [this, item] { SelectIme(item); });
}

void FormSearch::SelectIme(QAction *item)
{
    // The entries are in no action group, so the others are cleared by hand before the chosen one
    // is checked.
    for (QAction *a : mnuIme->actions())
        a->setChecked(false);
    item->setChecked(true);
    // The entry's text is the engine's name, so it serves as the stored value as well. fillImeMenu
    // and the cell click compare it with the installed names later.
    ShopIni().writeString(QStringLiteral("Control"), QStringLiteral("imename"), item->text());
    ImeEngines::activate(item->text());
}

void FormSearch::Design7Click()
{
    const QString file = QFileDialog::getOpenFileName(
        &m_form, QStringLiteral("选择Avi文件"), QString(), QStringLiteral("视频文件(*.AVI) (*.avi *.AVI)"));
    // A cancelled dialog returns an empty name and adds nothing.
    if (!file.isEmpty())
        m_form.AddAnimationOnCurrentPage(file);
}

// ---- printing --------------------------------------------------------------------------------

DataGrid *FormSearch::formGrid()
{
    // The table view's grid, made on first use, as it shows its columns.
    if (!DBGridEh1)
        if (FormDetails *details = FormDetails::of(m_form))
            DBGridEh1 = details->gridView();
    // The sources are tried in order: the table view's grid, then one already on the form under
    // this name, then a new one made below. The result is kept in DBGridEh1, so later calls get
    // the same grid.
    if (!DBGridEh1)
        DBGridEh1 = m_form.findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
    if (!DBGridEh1) {
        // The grid view of the card, shown by its own command; printing reads it as it is.
        DBGridEh1 = new DataGrid(&m_form);
        DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
        DBGridEh1->setDataSource(m_form.dataSource());
        DBGridEh1->setReadOnly(true);
        DBGridEh1->hide();
    }
    return DBGridEh1;
}

GridPrinter &FormSearch::gridPrinter()
{
    if (!PrintDBGridEh1) {
        // Made once and bound to the grid of that moment. The page header takes the window title
        // at first use and does not follow a later change, while settings made in the print set-up
        // last as long as the form's tools.
        m_printer = std::make_unique<GridPrinter>(*formGrid());
        PrintDBGridEh1 = m_printer.get();
        PrintDBGridEh1->PageHeader.center = m_form.windowTitle();
    }
    return *PrintDBGridEh1;
}

void FormSearch::N34Click()
{
    if (DataFormHooks::PrintDataForm())
        DataFormHooks::PrintDataForm()(m_form);
}

void FormSearch::MenuItem1Click()
{
    // The preview takes the permit as an argument, so it can be started only after the form's
    // output gate has granted printing. Without a permit the command ends quietly.
    if (const std::optional<PrintPermit> permit = m_form.outputGate().print())
        gridPrinter().preview(*permit, &m_form);
}

void FormSearch::MenuItem3Click() { ShowGridPrintSetup(gridPrinter(), &m_form); }

// ---- installation ----------------------------------------------------------------------------

void InstallFormSearch()
{
    // The pointer is not kept, because the constructor makes the object a child of the form, which
    // then deletes it. Later hooks find it through FormSearch::of.
    DataFormHooks::searchTools() = [](TfrmMdiChildNew &form) { new FormSearch(form); };
    // The button beside a field that offers several values: its tooltip names the field's edit.
    DataFormHooks::pickerButton() = [](TfrmMdiChildNew &form, QWidget *control) {
        FormSearch *tools = FormSearch::of(form);
        if (!tools || !control)
            return;
        // The button and its edit are tied by text alone: the tooltip must equal the control's
        // object name. The first match is used, and PickMultipleValues follows the same tooltip
        // back to the edit.
        for (auto *button : form.findChildren<QAbstractButton *>()) {
            if (button->toolTip() == control->objectName()) {
                tools->PickMultipleValues(button);
                return;
            }
        }
    };
    // A form on which no search tools were made is passed over.
    DataFormHooks::ShowClassTree() = [](TfrmMdiChildNew &form) {
        if (FormSearch *tools = FormSearch::of(form))
            tools->ShowClassTree();
    };
}
