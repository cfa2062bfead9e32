// The grid window's query panel, birthday view and the small commands that open its search
// panels and set-up dialogs; the tree's text export, its "菜单" button and the grouping panel's
// drag bar.

#include "grid/dbgrid.h"

#include "core/Globals.h"
#include "core/GridState.h"
#include "core/ProgramSettings.h"
#include "grid/GridField.h"
#include "grid/calcfield.h"
#include "platform/ui/GridPrinter.h"
#include "grid/GridQueryPanel.h"
#include "grid/GridRules.h"
#include "grid/GridSearch.h"
#include "grid/Membership.h"
#include "grid/QueryFiledSet.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlDialect.h"
#include "platform/office/OfficeFiles.h"
#include "platform/settings/AppPaths.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QAction>
#include <QButtonGroup>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

// ---- panels ---------------------------------------------------------------------------------

QWidget *TfrmDBGrid::createQueryPanel(QWidget *parent)
{
    // The callbacks run when the panel needs them, so they read the window's title and data set as
    // these stand at that moment. They hold a bare pointer to this window, so the panel must not
    // outlive it.
    GridQueryPanel::Host host;
    host.dataSet = [this] { return ADOQuery; };
    host.section = [this] { return windowTitle(); };
    host.requery = [this](const QString &condition) { return requeryWith(condition); };
    host.pickValue = [this](const QString &field, const QString &caption, QString &value) {
        return GridExtensions::showFieldValuePicker(*this, field, caption, value);
    };
    // The parent widget owns the panel; m_queryPanel is kept because mnuQueryClick fills it and
    // mnuQueryFieldClick asks whether that has happened.
    m_queryPanel = new GridQueryPanel(std::move(host), parent);
    m_queryPanel->setObjectName(QStringLiteral("QueryScrollBox"));
    // It starts hidden and without fields; the first mnuQueryClick builds them.
    m_queryPanel->hide();
    return m_queryPanel;
}

// Builds the radio buttons, print and close buttons of the birthday view. Nothing is queried here:
// showBirthdayView must name the field first, and until then RadioGroup1Click returns at once.
QWidget *TfrmDBGrid::createBirthdayPanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("birthday"));
    auto *row = new QHBoxLayout(panel);
    auto *box = new QGroupBox(panel);
    box->setObjectName(QStringLiteral("RadioGroup1"));
    auto *items = new QHBoxLayout(box);
    auto *group = new QButtonGroup(box);
    const QStringList captions = GridSearch::birthdayCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto *rb = new QRadioButton(captions.at(i), box);
        items->addWidget(rb);
        // The button's id is its index in the captions, and RadioGroup1Click hands it on to
        // BirthdayCondition as the period. The order of the captions must therefore match the
        // values of GridSearch such as BirthdayThisWeek.
        group->addButton(rb, i);
        RadioGroup1.append(rb);
    }
    // idClicked answers to a click of the user, not to setChecked, so this default choice starts
    // no query.
    RadioGroup1.at(GridSearch::BirthdayThisWeek)->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup1Click(id); });
    row->addWidget(box);
    auto *print = new QPushButton(QStringLiteral("打印"), panel);
    print->setObjectName(QStringLiteral("btnBirthdayPrint"));
    connect(print, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    auto *close = new QPushButton(QStringLiteral("关闭"), panel);
    close->setObjectName(QStringLiteral("btnBirthdayClose"));
    connect(close, &QPushButton::clicked, this, [this] { closewindowClick(); });
    row->addWidget(print);
    row->addWidget(close);
    row->addStretch();
    panel->hide();
    return panel;
}

// ---- birthday view ----------------------------------------------------------------------------

void TfrmDBGrid::showBirthdayView(const QString &field)
{
    // The field is stored before the click is replayed, because RadioGroup1Click does nothing
    // while BirthdayField is empty. The call is made directly since the button is already checked
    // and would send no signal. The group is exclusive, so one period is queried.
    BirthdayField = field.trimmed();
    for (int i = 0; i < RadioGroup1.size(); ++i)
        if (RadioGroup1.at(i)->isChecked())
            RadioGroup1Click(i);
}

// Replaces the window's statement by one limited to the chosen period and opens it again. An empty
// field name or an empty condition leaves the data set untouched.
void TfrmDBGrid::RadioGroup1Click(int item)
{
    if (BirthdayField.isEmpty())
        return;
    // The field name goes through the dialect's quoting because it becomes part of the statement's
    // text.
    QString cond = GridSearch::BirthdayCondition(Db::dialect().quoteName(BirthdayField), item,
                                                 Clock::today());
    if (cond.isEmpty())
        return;
    // The view reads no client-side filter: the department restriction joins the statement.
    if (GridDeptRestricted)
        cond = QLatin1Char('(') + cond + QStringLiteral(") and (")
               + GridRules::DeptConditionOnly(CurAppDeptField, CurUserGroup) + QLatin1Char(')');
    // With the restriction the clause reads " where (birthday) and (department)". The parentheses
    // keep an "or" inside either half from reaching past it; without them rows of other
    // departments could come through.
    ExtraCondition = QStringLiteral(" where ") + cond;
    // Errors leave the view as it was: a click on an item must not end in a dialog loop.
    try {
        // The set is closed first, since it gets a new statement and not just a fresh read of the
        // old one.
        ADOQuery->close();
        // The select is built anew each time, so a second click replaces the earlier period's
        // condition and does not add to it. ExtraCondition brings its own "where".
        ADOQuery->setSql(GridRules::GridSelectSql(windowTitle(), CurUserLevel, CurUserName,
                                                  CurUserGroup, CurAppFieldList,
                                                  QuoteSqlName(GridTableName))
                         + QStringLiteral("\n ") + ExtraCondition);
        ADOQuery->open();
    } catch (const DbError &) {
    }
}

// ---- grid cell date picker --------------------------------------------------------------------

void TfrmDBGrid::DateTimePickerCloseUp(const QString &field, const QDate &date)
{
    // Writes the picked date into the current record as text. A missing data set, an unknown field
    // or an invalid date ends the call with nothing changed.
    DataSet *ds = DataSource1->dataSet();
    try {
        Field *f = ds ? ds->findField(field) : nullptr;
        if (!f || !date.isValid())
            return;
        const QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
        // Ten characters are the length of "yyyy-MM-dd", so a stored "2024-05-01 08:30:00" counts
        // as the same day as a picked 2024-05-01. A null field is never the same.
        const bool same = !f->isNull() && f->asString().left(10) == text;
        // edit() is left out in one case: a new record that already holds this date. In every
        // other case it comes before the write.
        if (!(ds->state() == DataSetState::Insert && same))
            ds->edit();
        f->setValue(text);
    } catch (const DbError &) {
    }
}

// ---- commands ---------------------------------------------------------------------------------

void TfrmDBGrid::createSearchCommands()
{
    // triggered carries a checked flag that these slots do not take, so the lambda drops it. The
    // action is returned to let creation, connection and later use stand in one expression.
    const auto on = [this](QAction *a, void (TfrmDBGrid::*slot)()) {
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        return a;
    };
    // The query menu of the main menu, also under the tool button's arrow.
    auto *queryMenu = new QMenu(QStringLiteral("查询(&Q)"), this);
    queryMenu->setObjectName(QStringLiteral("mnuQueryMenu"));
    // A menu and the action that stands for it are separate objects; both get the name, so a
    // search by name finds either.
    queryMenu->menuAction()->setObjectName(QStringLiteral("mnuQueryMenu"));
    // The query menu goes in front of mnuSetMenu, which must already be in the main menu.
    MainMenu21->insertMenu(item(QStringLiteral("mnuSetMenu")), queryMenu);
    on(makeItem(QStringLiteral("mnuFuzzyQuery"), QStringLiteral("模糊查询"), queryMenu),
       &TfrmDBGrid::btnQueryClick);
    on(makeItem(QStringLiteral("mnuQuery"), QStringLiteral("查询"), queryMenu),
       &TfrmDBGrid::mnuQueryClick);
    on(makeItem(QStringLiteral("mnuFilter"), QStringLiteral("筛选"), queryMenu),
       &TfrmDBGrid::mnuFilterClick);
    on(makeItem(QStringLiteral("mnuLocate"), QStringLiteral("查找"), queryMenu),
       &TfrmDBGrid::mnuLocateClick);
    queryMenu->addSeparator();
    on(makeItem(QStringLiteral("mnuQueryField"), QStringLiteral("查询项目"), queryMenu),
       &TfrmDBGrid::mnuQueryFieldClick);
    // A click on the button itself toggles the fuzzy search panel, as mnuFuzzyQuery does; the
    // arrow beside it opens the whole query menu.
    QAction *btnQuery = item(QStringLiteral("btnQuery"));
    on(btnQuery, &TfrmDBGrid::btnQueryClick);
    if (auto *b = qobject_cast<QToolButton *>(ToolBar2->widgetForAction(btnQuery))) {
        b->setMenu(queryMenu);
        b->setPopupMode(QToolButton::MenuButtonPopup);
    }

    // Grouping, view and checks in the view and set-up menus and in the set-up pop-up.
    auto *view = MainMenu21->findChild<QMenu *>(QStringLiteral("mnuViewMenu"));
    auto *set = MainMenu21->findChild<QMenu *>(QStringLiteral("mnuSetMenu"));
    // Shared by the view menu's item and the set-up pop-up's item, so both open the grouping panel
    // the same way.
    const auto groupPanel = [this] {
        TreeView1->setProperty("Tag", 1);
        ShowGroupPanel(windowTitle());
    };
    QAction *show = makeItem(QStringLiteral("mnuGroupShow"), QStringLiteral("分组显示"));
    view->insertAction(item(QStringLiteral("GroupLine1")), show);
    connect(show, &QAction::triggered, this, groupPanel);
    PopupMenuSet = new QMenu(this);
    PopupMenuSet->setObjectName(QStringLiteral("PopupMenuSet"));
    connect(makeItem(QStringLiteral("mnuGroupSet1"), QStringLiteral("分组设置"), PopupMenuSet),
            &QAction::triggered, this, groupPanel);
    QAction *viewDef = on(makeItem(QStringLiteral("mnuViewDef"), QStringLiteral("视图定义"),
                                   PopupMenuSet),
                          &TfrmDBGrid::mnuViewDefClick);
    QAction *calc = on(makeItem(QStringLiteral("mnuCalcField"), QStringLiteral("计算字段"),
                                PopupMenuSet),
                       &TfrmDBGrid::mnuCalcFieldClick);
    // The action made for the query menu above is reused, so this line has to come after its
    // creation.
    PopupMenuSet->addAction(item(QStringLiteral("mnuQueryField")));
    QAction *dup = on(makeItem(QStringLiteral("mnuDupCheck"), QStringLiteral("数据查重"),
                               PopupMenuSet),
                      &TfrmDBGrid::mnuDupCheckClick);
    PopupMenuSet->addSeparator();
    QAction *right = makeItem(QStringLiteral("mnuEnterRight"), QStringLiteral("回车向右"),
                              PopupMenuSet);
    QAction *down = makeItem(QStringLiteral("mnuEnterDown"), QStringLiteral("回车向下"),
                             PopupMenuSet);
    right->setCheckable(true);
    down->setCheckable(true);
    // mnuEnter holds the setting; the two items mirror it as a pair, one checked and the other
    // not.
    right->setChecked(item(QStringLiteral("mnuEnter"))->isChecked());
    down->setChecked(!right->isChecked());
    connect(right, &QAction::triggered, this, [this] { setEnterRight(true); });
    connect(down, &QAction::triggered, this, [this] { setEnterRight(false); });
    // Keeps the pair right when mnuEnter is changed elsewhere. setChecked does not send triggered,
    // so the pair's own handlers are not started from here and no loop arises.
    connect(item(QStringLiteral("mnuEnter")), &QAction::toggled, this, [this](bool on) {
        item(QStringLiteral("mnuEnterRight"))->setChecked(on);
        item(QStringLiteral("mnuEnterDown"))->setChecked(!on);
    });
    QAction *text = makeItem(QStringLiteral("mnuToolText"), QStringLiteral("显示工具栏文字"),
                             PopupMenuSet);
    text->setCheckable(true);
    text->setChecked(true);
    connect(text, &QAction::triggered, this, [this] { mnuToolTextClick(); });
    set->addSeparator();
    // The same action objects go into the set-up menu, so a check mark or a disabled state shows
    // alike in both places.
    for (QAction *a : {viewDef, calc, item(QStringLiteral("mnuQueryField")), dup, text})
        set->addAction(a);
    QAction *setButton = item(QStringLiteral("ToolButton2"));
    // The pop-up opens just below the button, 10 pixels in from its left edge and 3 under its
    // bottom. The button is looked up at each click because the action itself has no position.
    connect(setButton, &QAction::triggered, this, [this, setButton] {
        QWidget *b = ToolBar2->widgetForAction(setButton);
        if (b)
            PopupMenuSet->popup(b->mapToGlobal(QPoint(10, b->height() + 3)));
    });

    connect(makeItem(QStringLiteral("mnuGridPrint"), QStringLiteral("表格打印"), PopupMenuPrint),
            &QAction::triggered, this, [this] { mnuGridPrintClick(); });

    // The tree's own items: its text export and the pop-up at the "菜单" button.
    connect(makeItem(QStringLiteral("N44"), QStringLiteral("保存到文件"), TreePopupMenu),
            &QAction::triggered, this, [this] { N44Click(); });
    item(QStringLiteral("mnuRecord"))->setVisible(false);
    // The flag is set before the tree is built again, as the build is what brings the change into
    // view.
    connect(item(QStringLiteral("mnuRecord")), &QAction::triggered, this, [this](bool on) {
        ShowNodeCounts = on;
        BuildClassTree();
        TreeView1->setFocus();
    });
    // Inserting an action the menu already has moves it. N44 goes before mnuGroupSet, then
    // mnuRecord before N44, which gives the order mnuRecord, N44, mnuGroupSet.
    TreePopupMenu->insertAction(item(QStringLiteral("mnuGroupSet")), item(QStringLiteral("N44")));
    TreePopupMenu->insertAction(item(QStringLiteral("N44")), item(QStringLiteral("mnuRecord")));
    // Sends the panel's mouse events through eventFilter to dragGroupPanel; without it the panel
    // itself could not be dragged.
    GroupPanel->installEventFilter(this);
}

// Above the tree, where it stays while the class combo's panel is hidden.
void TfrmDBGrid::addTreeMenuButton(QBoxLayout *treeBox)
{
    auto *b = new QToolButton(ScrollBox1);
    b->setObjectName(QStringLiteral("btnTree"));
    b->setText(QStringLiteral("菜单"));
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, [this] { TreePopupMenu->popup(QCursor::pos()); });
    auto *row = new QHBoxLayout;
    row->setContentsMargins(2, 0, 2, 0);
    row->addStretch();
    row->addWidget(b);
    // Inserting at the tree's index pushes the tree one place down. The tree must already be in
    // treeBox: otherwise indexOf gives -1 and the row lands at the end.
    treeBox->insertLayout(treeBox->indexOf(TreeView1), row);
}

// Closes all three search panels. A caller that toggles a panel has to look at its state before
// this call, as afterwards each one is hidden.
void TfrmDBGrid::hideSearchPanels()
{
    FindPanel->hide();
    FindPanel1->hide();
    QueryScrollBox->hide();
}

void TfrmDBGrid::btnQueryClick()
{
    // isHidden tells whether the panel itself was hidden, whatever the state of the window around
    // it.
    if (!FindPanel1->isHidden()) {
        FindPanel1->hide();
        return;
    }
    hideSearchPanels();
    FindPanel1->show();
    edtValue1->setFocus();
}

void TfrmDBGrid::mnuQueryClick()
{
    // The fields are built at first use and kept, so later calls just show or hide the panel.
    if (!m_queryPanel->isBuilt())
        m_queryPanel->BuildQueryPanel(CurAppQueryField);
    // Read before hideSearchPanels, which hides this panel too; read after it, the answer would
    // always be "show" and the command could never close the panel.
    const bool show = QueryScrollBox->isHidden();
    hideSearchPanels();
    QueryScrollBox->setVisible(show);
}

void TfrmDBGrid::mnuFilterClick()
{
    // Toggles the filter panel and closes the fuzzy search panel; the query panel stays as it is.
    FindPanel1->hide();
    FindPanel->setVisible(FindPanel->isHidden());
}

void TfrmDBGrid::mnuLocateClick()
{
    hideSearchPanels();
    GridExtensions::showLocateDialog(*this);
}

void TfrmDBGrid::mnuQueryFieldClick()
{
    // mnuQueryClick does not build a built panel again, so new settings cannot reach it in this
    // window. The notice is shown in that case alone; a panel not yet built needs none.
    if (ShowQueryFieldDialog(CurAppTitle, CurAppID, DataSource1, this) == 1
        && m_queryPanel->isBuilt())
        Msg::info(QStringLiteral("关闭窗口后重新进入,设置的查询字段才有效！"));
}

void TfrmDBGrid::mnuViewDefClick()
{
    if (ShowGridViewDialog(windowTitle(), DataSource1, this) != 1)
        return;
    // The flag is up for this one rebuild and goes down straight after, so later builds run
    // without it.
    SuppressLayoutRestore = true;
    BuildGridColumns(windowTitle());
    SuppressLayoutRestore = false;
}

// A new calculated column of the view: the editor gives its title and expression, the view's
// definitions keep it, and the columns are built again to show it.
void TfrmDBGrid::mnuCalcFieldClick()
{
    QString name = QStringLiteral("新字段");
    QString expression;
    bool round = true;
    if (!EditCalcField(name, expression, round, this))
        return;
    name = name.trimmed();
    expression = expression.trimmed();
    if (expression.isEmpty())
        return;
    // The title ends at the first colon of the stored text.
    name.replace(QLatin1Char(':'), QChar(0xFF1A));
    const QString section = windowTitle();
    ProfileFile ini = ShopIni();
    // The count is also the next free index, since numbering starts at 0: with a count of 2 the
    // new entry is CalcField2 and the count becomes 3.
    const int n = ini.readInteger(section, QStringLiteral("CalcFieldCount"), 0);
    const QString stored = name.isEmpty() ? expression : name + QLatin1Char(':') + expression;
    // The entry is written before the count. If its write fails, the count is not touched and does
    // not cover an entry that was never stored.
    if (!ini.writeString(section, QStringLiteral("CalcField") + QString::number(n), stored)
        || !ini.writeInteger(section, QStringLiteral("CalcFieldCount"), n + 1)) {
        Msg::error(QStringLiteral("计算字段保存失败"));
        return;
    }
    SuppressLayoutRestore = true;
    BuildGridColumns(section);
    SuppressLayoutRestore = false;
}

void TfrmDBGrid::mnuDupCheckClick()
{
    CurAppTitle = windowTitle();
    GridExtensions::showDuplicateCheck(*this, CurUserLevel != 0);
}

void TfrmDBGrid::btnFzClick()
{
    DataSet *ds = currentDataSet();
    if (!ds || ds->isEmpty())
        return;
    try {
        ConfirmMembership(*ds);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

// Sets all three actions outright. A click on an item that is already checked would uncheck it,
// and this puts the mark back.
void TfrmDBGrid::setEnterRight(bool right)
{
    item(QStringLiteral("mnuEnterRight"))->setChecked(right);
    item(QStringLiteral("mnuEnterDown"))->setChecked(!right);
    item(QStringLiteral("mnuEnter"))->setChecked(right);
}

void TfrmDBGrid::mnuToolTextClick()
{
    const bool captions = item(QStringLiteral("mnuToolText"))->isChecked();
    // A button without a picture keeps its caption: hidden, it would leave an empty button.
    for (QAction *a : ToolBar2->actions()) {
        // Toolbar entries that are not tool buttons, such as separators, fail the cast and are
        // skipped.
        if (auto *b = qobject_cast<QToolButton *>(ToolBar2->widgetForAction(a)))
            b->setToolButtonStyle(captions || a->icon().isNull() ? Qt::ToolButtonTextBesideIcon
                                                                 : Qt::ToolButtonIconOnly);
    }
    CoolBar->setFixedHeight(captions ? 40 : 24);
}

void TfrmDBGrid::mnuGridPrintClick()
{
    const QString panel7 = StatusPanels[7]->text();
    // The header is the text of status panel 7, else the HCenterText setting, else the window
    // title. It must be set before printviewClick starts the print view.
    PrintDBGridEh1->PageHeader.center =
        !panel7.isEmpty()
            ? panel7
            : ShopIni().readString(QStringLiteral("Grid"), QStringLiteral("HCenterText"),
                                   windowTitle());
    printviewClick();
}

// ---- the tree as text --------------------------------------------------------------------------

namespace {

// Writes the node before its children, one line each, indented by one tab per level: a grandchild
// of a top-level node gets two tabs.
void appendNode(QString &out, const QTreeWidgetItem *node, int depth)
{
    out += QString(depth, QLatin1Char('\t')) + node->text(0) + QStringLiteral("\r\n");
    for (int i = 0; i < node->childCount(); ++i)
        appendNode(out, node->child(i), depth + 1);
}

} // namespace

void TfrmDBGrid::N44Click()
{
    // The tree's values are the records' own: the file is an export of them.
    if (!m_output.exportRows())
        return;
    QString text;
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i)
        appendNode(text, TreeView1->topLevelItem(i), 0);
    const QString path = QDir(AppPaths::programFolder()).filePath(QStringLiteral("temp.txt"));
    // QSaveFile writes beside the target and replaces it at commit, so a failed write leaves the
    // previous temp.txt whole. The conditions run in order, and commit is reached after a
    // successful write only.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        Msg::error(QStringLiteral("无法保存文件 ") + QDir::toNativeSeparators(path));
        return;
    }
    OfficeFiles::openDocument(path);
}

// ---- dragging the grouping panel ---------------------------------------------------------------

bool TfrmDBGrid::dragGroupPanel(QObject *watched, QEvent *event)
{
    // Takes events of the panel and of the bar named GroupPanelBar; true means the event was used
    // and goes no further.
    if (watched != GroupPanel && watched->objectName() != QLatin1String("GroupPanelBar"))
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() != Qt::LeftButton)
            return false;
        // The offset is the pointer's distance from the panel's corner. Pressed at (500, 300) with
        // the panel at (420, 280) it is (80, 20); a move to (510, 310) then puts the panel at
        // (430, 290), under the same grip.
        m_dragOffset = me->globalPosition().toPoint() - GroupPanel->pos();
        m_dragging = true;
        GroupPanel->raise();
        return true;
    case QEvent::MouseMove:
        // Moves without a left press before them are passed on.
        if (!m_dragging)
            return false;
        GroupPanel->move(me->globalPosition().toPoint() - m_dragOffset);
        return true;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        return m_dragging;
    default:
        return false;
    }
}

bool TfrmDBGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Dragging comes first: an event it used must not reach the base class.
    if (dragGroupPanel(watched, event))
        return true;
    // The tree's area moved or resized: a shown grouping panel stays inside it.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move)
        && watched == Splitter1 && GroupPanel && GroupPanel->isVisible())
        fitGroupPanel();
    return QMainWindow::eventFilter(watched, event);
}
