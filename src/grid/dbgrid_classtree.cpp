// The grid window's class tree beside the grid and its grouping panel: which fields group the
// records, the tree built from them, and the filter or re-query of a click on its nodes. The
// trees and their conditions come from core/ClassTree.

#include "grid/dbgrid.h"

#include "core/ClassTree.h"
#include "core/Globals.h"
#include "core/DataModule.h"
#include "core/GridState.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "grid/GridSearch.h"
#include "grid/GroupPanel.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/Msg.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kClassField = QStringLiteral("ClassField");
const QString kClassField1 = QStringLiteral("ClassField1");
const QString kClassField2 = QStringLiteral("ClassField2");

int treeTag(const QTreeWidget *tree) { return tree->property("Tag").toInt(); }

} // namespace

bool TfrmDBGrid::groupsInIni() const
{
    // A plain database has no catalogue; a bare table of a library has no row in it.
    return NoSystemTables || m_bareTable;
}

void TfrmDBGrid::createGroupPanel()
{
    createTreeMenu();
    TreeView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeView1->setToolTip(QStringLiteral(
        "Ctrl+鼠标单击选择多项值,同一分组数据或者关系,不同分组数据并且关系"));
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    connect(ClassCombox, &QComboBox::activated, this, [this] { ClassComboxChange(); });
}

// The grouping panel's boxes are made when a class tree or the panel first needs them: most
// windows never show either, and the boxes were a good part of opening the window.
void TfrmDBGrid::ensureGroupPanel()
{
    if (group1)
        return;
    const GroupPanelParts parts = MakeGroupPanel(GroupPanel);
    group1 = parts.group1;
    group2 = parts.group2;
    group3 = parts.group3;
    chkGroupSet = parts.chkGroupSet;
    chkGroup = parts.chkGroup;
    connect(parts.btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    if (QWidget *bar = GroupPanel->findChild<QWidget *>(QStringLiteral("GroupPanelBar")))
        bar->installEventFilter(this);
    // A smaller window keeps the shown panel inside the area of the tree and the grid.
    Splitter1->installEventFilter(this);
}

// The tree's pop-up, also under the "菜单" button; the grouping items of the view menu appear
// in it as well.
void TfrmDBGrid::createTreeMenu()
{
    TreePopupMenu = new QMenu(this);
    TreePopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    connect(makeItem(QStringLiteral("N39"), QStringLiteral("折叠"), TreePopupMenu),
            &QAction::triggered, TreeView1, &QTreeWidget::collapseAll);
    connect(makeItem(QStringLiteral("N41"), QStringLiteral("展开"), TreePopupMenu),
            &QAction::triggered, TreeView1, &QTreeWidget::expandAll);
    connect(makeItem(QStringLiteral("mnuGroupSet"), QStringLiteral("分组设置"), TreePopupMenu),
            &QAction::triggered, this, [this] {
                TreeView1->setProperty("Tag", 1);
                ShowGroupPanel(windowTitle());
            });
    connect(makeItem(QStringLiteral("mnuRefresh"), QStringLiteral("刷新"), TreePopupMenu),
            &QAction::triggered, this, [this] { BuildClassTree(); });
    makeItem(QStringLiteral("GroupYMDLine"), QString(), TreePopupMenu)->setSeparator(true);
    const std::pair<const char *, const char16_t *> dates[] = {
        {"GroupY", u"按年"}, {"GroupM", u"按月"}, {"GroupD", u"按日期"}};
    const int ymd[] = {1, 2, 0};
    // One way of splitting dates at a time.
    auto *splits = new QActionGroup(this);
    splits->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        QAction *a = makeItem(QLatin1String(dates[i].first),
                              QString::fromUtf16(dates[i].second), TreePopupMenu);
        a->setCheckable(true);
        splits->addAction(a);
        const int value = ymd[i];
        connect(a, &QAction::triggered, this, [this, value] { setGroupYMD(value); });
    }
    TreePopupMenu->addSeparator();
    for (const char *name : {"mnuDept", "mnuUserGroup", "mnubm1", "mnufl1"})
        TreePopupMenu->addAction(item(QLatin1String(name)));
    connect(item(QStringLiteral("mnuDept")), &QAction::triggered, this, [this](bool on) {
        ClassFilter1.clear();
        TreeView1->setProperty("Tag", on ? 0 : 1);
        ShopIni().writeBool(CurAppTitle, QStringLiteral("dept"), on);
        BuildClassTree();
    });
    connect(item(QStringLiteral("mnuUserGroup")), &QAction::triggered, this, [this] {
        item(QStringLiteral("mnuDept"))->setChecked(false);
        ShopIni().writeBool(CurAppTitle, QStringLiteral("dept"), false);
        TreeView1->setProperty("Tag", 1);
        BuildClassTree();
        ClassFilter1.clear();
    });
    showTreeDateItems();
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        TreePopupMenu->popup(TreeView1->viewport()->mapToGlobal(at));
    });
}

void TfrmDBGrid::setGroupYMD(int ymd)
{
    CurGroupYMD = quint8(ymd);
    ShopIni().writeInteger(CurAppTitle, QStringLiteral("GroupYMD"), ymd);
    BuildClassTree();
    // The ticks follow the choice even where no tree could be built.
    showTreeDateItems();
}

void TfrmDBGrid::showTreeDateItems()
{
    for (const char *name : {"GroupYMDLine", "GroupY", "GroupM", "GroupD"})
        item(QLatin1String(name))->setVisible(ClassTreeByDate);
    item(QStringLiteral("GroupY"))->setChecked(CurGroupYMD == 1);
    item(QStringLiteral("GroupM"))->setChecked(CurGroupYMD == 2);
    item(QStringLiteral("GroupD"))->setChecked(CurGroupYMD == 0);
}

void TfrmDBGrid::showTreeSource(bool department)
{
    const QString table = department ? DeptTreeTable : CategoryTreeTable;
    const QString fields = department ? DeptTreeFields : CategoryTreeFields;
    if (table.isEmpty())
        return;
    const QStringList levels = fields.split(QLatin1Char(','));
    QString *targets[] = {&TreeLevelField1, &TreeLevelField2, &TreeLevelField3};
    for (int i = 0; i < 3 && i < levels.size(); ++i)
        *targets[i] = levels.at(i).trimmed();
    try {
        ::BuildClassTree(TreeView1, table, TreeLevelField1, TreeLevelField2, TreeLevelField3);
    } catch (const DbError &e) {
        Msg::error(e.message());
        return;
    }
    TreeView1->setProperty("Tag", 0);
    TreeView1->expandAll();
    if (department)
        ScrollBox1->show();
    item(QStringLiteral("mnuDept"))->setChecked(false);
    ClassFilter1 = table;
    ClassFilter2 = fields;
}

void TfrmDBGrid::ShowClassTree()
{
    if (!SpecialViewMode && ScrollBox1->isHidden()) {
        FillFieldCombos();
        FillGroupCombos();
        if (ShopIni().readBool(CurAppTitle, QStringLiteral("ClassDisplay"), true))
            BuildClassTree();
    }
    GridExtensions::showClassTree(*this);
}

void TfrmDBGrid::ShowGroupPanel(const QString &section)
{
    ensureGroupPanel();
    ScrollBox1->show();
    chkGroupSet->setChecked(ShopIni().readBool(CurAppTitle, QStringLiteral("dept"), false));
    // First shown over the tree; afterwards where the user dragged it.
    if (!m_groupPanelPlaced)
        GroupPanel->move(ScrollBox1->mapTo(GroupPanel->parentWidget(), QPoint(0, 0)));
    m_groupPanelPlaced = true;
    if (QLayout *l = GroupPanel->parentWidget()->layout())
        l->activate();
    fitGroupPanel();
    GroupPanel->raise();
    GroupPanel->show();
    if (!section.isEmpty())
        ShopIni().writeBool(section, QStringLiteral("ClassDisplay"), true);
}

void TfrmDBGrid::fitGroupPanel()
{
    // As large as its boxes ask for in the window's present font, within the area below the
    // window's tool row: a panel running past the window's edge would hide its list and its
    // buttons there.
    const QRect room = Splitter1->geometry();
    const QSize size =
        GroupPanel->sizeHint().boundedTo(room.size()).expandedTo(GroupPanel->minimumSizeHint());
    GroupPanel->resize(size);
    const QPoint at = GroupPanel->pos();
    const QPoint last(std::max(room.left(), room.right() + 1 - size.width()),
                      std::max(room.top(), room.bottom() + 1 - size.height()));
    GroupPanel->move(std::clamp(at.x(), room.left(), last.x()),
                     std::clamp(at.y(), room.top(), last.y()));
}

void TfrmDBGrid::FillGroupCombos()
{
    ensureGroupPanel();
    QStringList items;
    for (int i = 0; i < ClassCombox->count(); ++i)
        items << ClassCombox->itemText(i);
    const ProfileFile ini = ShopIni();
    const QString keys[] = {kClassField, kClassField1, kClassField2};
    QComboBox *combos[] = {group1, group2, group3};
    for (int i = 0; i < 3; ++i) {
        combos[i]->clear();
        combos[i]->addItem(QString());
        combos[i]->addItems(items);
        if (!CurAppTitle.isEmpty())
            combos[i]->setCurrentIndex(
                std::max(0, combos[i]->findText(ini.readString(CurAppTitle, keys[i], QString()))));
    }
}

QString TfrmDBGrid::fieldAtCaption(const QString &caption) const
{
    // Without the panel's boxes no class field has been chosen through them.
    if (!group1)
        return caption;
    const int at = group1->findText(caption) - 1;
    return at >= 0 && at < FindFieldNames.size() ? FindFieldNames.at(at) : caption;
}

void TfrmDBGrid::LoadClassFields()
{
    const QStringList levels = GridSearch::ReadClassLevels(CurAppTitle);
    TreeLevelField1 = fieldAtCaption(levels.at(0));
    TreeLevelField2 = fieldAtCaption(levels.at(1));
    TreeLevelField3 = levels.at(2).isEmpty() ? QString() : fieldAtCaption(levels.at(2));
}

void TfrmDBGrid::BuildClassTree()
{
    if (CurAppTitle.isEmpty())
        return;
    ensureGroupPanel();
    ProfileFile ini = ShopIni();
    QStringList list;
    // A table without an application row keeps its grouping with its other settings.
    const bool listInIni = groupsInIni();
    if (listInIni) {
        chkGroup->clear();
        list = ini.readString(CurAppTitle, QStringLiteral("GroupList"), QString())
                   .split(QLatin1Char(','));
    } else {
        try {
            GetGroupText(CurAppTitle, list);
        } catch (const DbError &) {
        }
    }
    // A restricted user never groups by the department: its nodes would name the others.
    const QString dept = CurAppDeptField.trimmed();
    const auto hidden = [&](const QString &caption) {
        return CurUserLevel != 0 && !dept.isEmpty() && caption == dept;
    };
    const QStringList captions = GroupCaptions(list, hidden);
    if (chkGroup->count() == 0 || listInIni) {
        QStringList fields;
        for (int i = 0; i < ClassCombox->count(); ++i)
            fields << ClassCombox->itemText(i);
        FillGroupChecks(chkGroup, captions, fields, hidden);
    }
    if (captions.isEmpty() && group1->currentText().isEmpty())
        return;
    CurGroupYMD = quint8(ini.readInteger(CurAppTitle, QStringLiteral("GroupYMD"), 0));
    TreeView1->setProperty("Tag", 1);
    try {
        if (NoSystemTables) {
            BuildFieldValueTree(TreeView1, CurAppTitle, captions);
        } else if (ini.readBool(CurAppTitle, QStringLiteral("dept"), false)) {
            LoadClassFields();
            try {
                ::BuildClassTree(TreeView1, GridTableName, TreeLevelField1, TreeLevelField2,
                                 TreeLevelField3);
                TreeView1->setProperty("Tag", 0);
                ScrollBox1->show();
            } catch (const DbError &) {
                BuildFieldValueTree(TreeView1, GridTableName, captions);
            }
        } else {
            BuildFieldValueTree(TreeView1, GridTableName, captions);
        }
    } catch (const DbError &e) {
        Msg::error(e.message());
        return;
    }
    showClassCaption(TreeView1->property("Tag").toInt() == 0 ? group1->currentText()
                                                              : captions.value(0));
    showTreeDateItems();
    if (!captions.isEmpty()) {
        ScrollBox1->show();
        btnSize->show();
        PanelGroup->hide();
        FormResize();
    }
    if (QTreeWidgetItem *first = TreeView1->topLevelItem(0))
        first->setExpanded(true);
}

void TfrmDBGrid::TreeView1Click()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    DataSet *ds = ADOQuery;
    if (!node || !ds)
        return;
    if (SpecialViewMode || treeTag(TreeView1) == 0) {
        try {
            if (!ds->active())
                ds->open();
            const QString v = StripCaptionSuffix(node->text(0));
            if (!node->parent() && v == CurAppGroupHints) {
                ds->setFilter(GridOpenFilter);
                if (SpecialViewMode && ListView1 && ListView1->isVisibleTo(this))
                    FillStudentList();
                return;
            }
            const QString cond = GridSearch::ClassLevelCondition(
                {TreeLevelField1, TreeLevelField2, TreeLevelField3}, node);
            ds->setFilter(GridSearch::JoinFilters(GridOpenFilter, cond));
            ds->setFiltered(true);
            // The student views list the class's students to be checked.
            if (SpecialViewMode && ListView1 && ListView1->isVisibleTo(this))
                FillStudentList();
        } catch (const std::exception &e) {
            // The rows stay as they were; the user learns why the click showed nothing new.
            Msg::error(Db::ErrorText(e));
        }
        return;
    }
    CurAppFilter = GridOpenFilter;
    QVariantMap binds;
    const QString condition = BuildTreeFilter(TreeView1, ds, &binds);
    // A value's node that gives no condition would show every record as if it were its own.
    if (condition.isEmpty() && depthOf(node) >= (treeTag(TreeView1) == 1 ? 2 : 1)) {
        Msg::error(QStringLiteral("无法按“") + StripCaptionSuffix(node->text(0))
                   + QStringLiteral("”筛选记录!"));
        return;
    }
    requeryWith(condition, binds);
}

void TfrmDBGrid::showClassCaption(const QString &caption)
{
    const int at = caption.isEmpty() ? -1 : ClassCombox->findText(caption);
    if (at >= 0)
        ClassCombox->setCurrentIndex(at);
}

void TfrmDBGrid::ClassComboxChange()
{
    const int at = ClassCombox->currentIndex();
    if (at < 0 || at >= FindFieldNames.size())
        return;
    TreeLevelField1 = FindFieldNames.at(at);
    TreeLevelField2.clear();
    TreeLevelField3.clear();
    try {
        ::BuildClassTree(TreeView1, GridTableName, TreeLevelField1, QString(), QString());
    } catch (const DbError &e) {
        Msg::error(e.message());
        return;
    }
    // A class tree: its nodes filter by the chosen field, whatever tree was shown before.
    TreeView1->setProperty("Tag", 0);
}

void TfrmDBGrid::btnOKClick()
{
    ensureGroupPanel();
    const QString title = CurAppTitle.isEmpty() ? windowTitle() : CurAppTitle;
    const QString g1 = group1->currentText();
    const QString g2 = group2->currentText();
    const QString g3 = group3->currentText();
    ProfileFile ini = ShopIni();
    ini.writeString(title, kClassField, g1);
    ini.writeString(title, kClassField1, g2 == g1 ? QString() : g2);
    ini.writeString(title, kClassField2, g3 != g1 && g3 != g2 ? g3 : QString());
    const QStringList checked = CheckedCaptions(chkGroup);
    // 三级分组, or a first class field with no grouping field checked, asks for the tree of
    // the class fields: without it the panel would leave an empty tree.
    const bool levels = !NoSystemTables
                        && (chkGroupSet->isChecked() || (checked.isEmpty() && !g1.isEmpty()));
    try {
        if (groupsInIni()) {
            ini.writeString(title, QStringLiteral("GroupList"), checked.join(QLatin1Char(',')));
        } else {
            const QString fields = g1 + QStringLiteral("\r\n") + g2 + QStringLiteral("\r\n") + g3;
            SetGroupField(CurAppID, fields.trimmed());
            // Other users regroup their own window only; the stored grouping is the shop's.
            if (CurUserLevel == 0) {
                QString text;
                for (const QString &c : checked)
                    text += c + QStringLiteral("\r\n");
                SetGroupText(title, text);
            }
        }
        if (!checked.isEmpty() && !levels)
            BuildFieldValueTree(TreeView1, GridTableName, checked);
    } catch (const DbError &e) {
        Msg::error(e.message());
        return;
    }
    ini.writeBool(title, QStringLiteral("dept"), levels);
    item(QStringLiteral("mnuDept"))->setChecked(levels);
    if (levels) {
        ClassFilter1.clear();
        BuildClassTree();
    }
    item(QStringLiteral("mnuDept"))->setVisible(!g1.trimmed().isEmpty());
    // The class box names what the tree now shows, not the field it held before.
    showClassCaption(levels ? g1 : checked.value(0));
    showTreeDateItems();
    ScrollBox1->setVisible(!checked.isEmpty() || !g1.isEmpty());
    GroupPanel->hide();
    FormResize();
}
