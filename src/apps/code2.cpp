/*
 * Shows the applications that have value lists in a tree and edits the lists of the chosen one,
 * using the page functions of code1. A click on a node first settles unsaved edits, then puts the
 * node's title in AppTitle and rebuilds the pages from the database. AppTitle is the state that
 * both loading and saving read, so it must be set before BuildListPages runs. The enabled state of
 * BitBtn1 doubles as the mark for unsaved edits: typing sets it, and a rebuild or a successful
 * save clears it.
 */
#include "apps/code2.h"

#include "platform/db/Connection.h"
#include "apps/code1.h"
#include "core/CoreSql.h"
#include "platform/ui/Msg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using CoreSql::quotedName;
using Db::run;

// A NULL list fails the comparison as well, so it does not bring its application into the result.
// An application whose lists have all been emptied is therefore missing from the next read,
// although ReadListFields would still return its rows that have an empty type.
QStringList ValueListTitles()
{
    // A list emptied to '' (or to blanks) lists nothing, on every kind of database.
    QSqlQuery q = run(Db::shared(), QStringLiteral("select distinct tablename from usys_dict where trim(")
                      + quotedName(QStringLiteral("range")) + QStringLiteral(")<>''"));
    QStringList titles;
    while (q.next())
        titles << q.value(0).toString();
    return titles;
}

TfrmCode2::TfrmCode2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCode2"));
    setWindowTitle(QStringLiteral("基本信息维护"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image1"));
    icon->setPixmap(windowIcon().pixmap(32, 32));
    top->addWidget(icon);
    // The header names the window (the program's name is in the main window's title bar).
    Panel1 = new QLabel(windowTitle(), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    QFont big = Panel1->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    Panel1->setFont(big);
    top->addWidget(Panel1, 1);
    BitBtn2 = new QPushButton(QStringLiteral("关闭"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    top->addWidget(BitBtn2);
    layout->addLayout(top);

    auto *split = new QSplitter(this);
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    Panel2 = new QLabel(QStringLiteral("应用名称"), left);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAlignment(Qt::AlignCenter);
    leftLayout->addWidget(Panel2);
    TreeView1 = new QTreeWidget(left);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setToolTip(QStringLiteral("单击选择,右键设置属性"));
    leftLayout->addWidget(TreeView1, 1);

    AppPanel = new QWidget(split);
    AppPanel->setObjectName(QStringLiteral("AppPanel"));
    auto *right = new QVBoxLayout(AppPanel);
    right->setContentsMargins(0, 0, 0, 0);
    AppTitle = new QLabel(AppPanel);
    AppTitle->setObjectName(QStringLiteral("AppTitle"));
    right->addWidget(AppTitle);
    PageControl1 = MakeListPageControl(AppPanel);
    right->addWidget(PageControl1, 1);
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch();
    BitBtn1 = new QPushButton(QStringLiteral("保存"), AppPanel);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setToolTip(QStringLiteral("修改内容保存"));
    BitBtn1->setEnabled(false);
    saveRow->addWidget(BitBtn1);
    right->addLayout(saveRow);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 560});
    layout->addWidget(split, 1);

    StatusBar1 = new QLabel(
        QStringLiteral("在数据字典中，已经定义了下拉选项，可用本模块进行维护！"), this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(StatusBar1);

    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { TreeView1Click(item); });
    resize(780, 560);
}

QString TfrmCode2::shownTitle() const
{
    return AppTitle->text();
}

void TfrmCode2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_built)
        LoadTableTree();
}

void TfrmCode2::LoadTableTree()
{
    m_built = true;
    TreeView1->clear();
    // clear() has deleted the tree items, so the old pointer must not survive it.
    m_current = nullptr;
    for (const QString &title : ValueListTitles())
        new QTreeWidgetItem(TreeView1, {title});
    TreeView1->expandAll();
    // topLevelItem answers null for an empty tree, and the window then opens without pages.
    // setCurrentItem does not emit itemClicked, so the title and the pages of the first node are
    // set here directly.
    if (QTreeWidgetItem *first = TreeView1->topLevelItem(0)) {
        m_current = first;
        TreeView1->setCurrentItem(first);
        AppTitle->setText(first->text(0));
        BuildListPages();
    }
}

void TfrmCode2::BuildListPages()
{
    // removeTab only detaches a page, so it is deleted separately, and its memo goes with it. The
    // remaining tabs move up, which is why index 0 is taken each time.
    while (PageControl1->count() > 0) {
        QWidget *page = PageControl1->widget(0);
        PageControl1->removeTab(0);
        delete page;
    }
    BitBtn1->setEnabled(false);
    if (shownTitle().isEmpty())
        return;
    for (const ListField &f : ReadListFields(shownTitle())) {
        QPlainTextEdit *memo = AddListPage(PageControl1, f);
        memo->setFont(Panel2->font());
        // The layout replaces a fixed position, so the memo grows with this resizable window.
        auto *fill = new QVBoxLayout(memo->parentWidget());
        fill->addWidget(memo);
        // Connected only after AddListPage has filled the memo; earlier, loading the text would
        // itself enable saving.
        connect(memo, &QPlainTextEdit::textChanged, BitBtn1, [this] { BitBtn1->setEnabled(true); });
    }
}

// Answers false when there is no item or when a wanted save failed, and true once the node has
// been switched to. After No the typed text is dropped, because the pages are built anew from the
// database; clicking the node already shown reloads it in the same way.
bool TfrmCode2::TreeView1Click(QTreeWidgetItem *item)
{
    if (!item)
        return false;
    if (BitBtn1->isEnabled()) {
        const Msg::Button answer = Msg::ask(
            QStringLiteral("〖") + shownTitle() + QStringLiteral("〗基础数据已修改，需要保存吗"),
            Msg::Yes | Msg::No, QStringLiteral("保存提示 "));
        // The click has already moved the highlight to the new node, so a failed save moves it
        // back to the one whose lists are still shown.
        if (answer == Msg::Yes && !BitBtn1Click()) {
            // The lists stay as typed, under their own application.
            TreeView1->setCurrentItem(m_current);
            return false;
        }
        BitBtn1->setEnabled(false);
    }
    m_current = item;
    AppTitle->setText(item->text(0));
    // Painting is off while the pages are swapped, so the half-built set does not flicker. The
    // exception is caught below so that painting is turned on again before the return.
    setUpdatesEnabled(false);
    try {
        BuildListPages();
    } catch (const std::exception &) {
        // A node whose lists cannot be read shows what was built.
    }
    setUpdatesEnabled(true);
    return true;
}

bool TfrmCode2::BitBtn1Click()
{
    const QString title = shownTitle();
    const QString error = SaveListFields(title, ListsOfPages(PageControl1));
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    Msg::info(QStringLiteral("〖") + title + QStringLiteral("〗信息保存成功"));
    // Reached only after a successful save; on an error the button stays enabled, and the next
    // click on a node asks about saving again.
    BitBtn1->setEnabled(false);
    return true;
}

int TfrmCode2::Execute()
{
    TfrmCode2 window;
    return window.exec();
}
