/*
 * Runs the member window: a member list with an editor, the current member's top-up and
 * consumption histories, the card classes with the points settings, and a birthday list. Moving to
 * another row leads to DataSource1DataChange, which fills the editor and reopens both histories
 * for that card. m_mode separates browsing from adding and editing; during an edit, reloads and
 * row changes leave the editor alone. The data sets are read-only: changes go through functions
 * such as SaveMember and SetMemberStatus, after which the handler reopens the list. The window
 * also reloads when it becomes active outside an edit.
 */
#include "pos/hygl.h"

#include "core/Globals.h"
#include "core/OutputGate.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "platform/ui/ChineseDates.h"
#include "platform/ui/WorkProgress.h"
#include "pos/PosMoney.h"
#include "pos/PosState.h"
#include "pos/hyksz.h"
#include "pos/hyxf.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// These two texts are the values of hygl.zt itself: setStatus writes them, a new card shows the
// first, and the tree filters by them. Changing the wording here would no longer match the stored
// rows.
const QString InUse = QStringLiteral("使用");
const QString Disabled = QStringLiteral("停用");

// Only the first ten characters count, so "2024-03-05 14:20:00" gives 2024-03-05. Null or other
// text gives an invalid date, which the callers take as "no date".
QDate storedDate(const QVariant &v)
{
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    SetChineseDateFormat(d, QStringLiteral("yyyy-MM-dd"));
    d->setDate(Clock::today());
    return d;
}

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The data source belongs to the parent widget, and the data set has to exist already, since its
// pointer is handed over here.
DataGrid *grid(QWidget *parent, const char *name, DataSet *set)
{
    auto *g = new DataGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setDataSource(new DataSource(set, parent));
    SetupShopGrid(*g);
    return g;
}

// Looks the columns up by field name, so it has to run after AddShopGridColumns has made them.
void sumFooters(DataGrid &g, const QStringList &fields)
{
    g.setFooterRowCount(1);
    for (const QString &f : fields)
        g.setFooter(g.findColumn(f), 0, FooterCell::Sum);
}

// Opens a list; its failure is shown and leaves the list empty.
void openList(DataSet *set, const QString &sql, const QVariantMap &params = {})
{
    try {
        OpenDataSet(set, sql, params);
    } catch (const std::exception &e) {
        Msg::error(QString::fromStdString(e.what()));
    }
}

// The rows of a count (0 when it cannot be read: the list's own statement reports why).
qint64 counted(const QString &sql, const Db::Binds &binds = {})
{
    try {
        // The count only feeds the progress window, so a failure here must not stop the list from
        // being opened.
        return Db::scalar(Db::shared(), sql, binds).toLongLong();
    } catch (const std::exception &) {
        return 0;
    }
}

// Opens a history over all years, which one statement reads whole: the busy window is up
// before it when the rows it reads are many.
void openHistory(DataSet *set, const QString &sql, const QVariantMap &params, qint64 rows)
{
    // The progress object lives until the function returns and so spans the whole read. The
    // expected rows are set before the statement starts, because nothing else here runs while it
    // is being read.
    WorkProgress progress(QStringLiteral("正在读取记录"), 0);
    progress.expectRows(rows);
    openList(set, sql, params);
}

} // namespace

Tfrmhygl::Tfrmhygl(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmhygl"));
    setWindowTitle(QStringLiteral("会员管理"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(1100, 720);
    // The sets come before the pages, because grid() passes each pointer on while the pages are
    // built. They are made read-only so that typing in a grid cannot bypass the save functions.
    for (DataSet **set : {&m_members, &m_classes, &m_topUps, &m_consumption, &m_birthdays}) {
        *set = new DataSet(this);
        (*set)->setReadOnly(true);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // Needs the layout made just above, as it adds the bar through host->layout(), and goes before
    // the tabs so that the bar lies on top. It also creates statusMenu, which the grids' context
    // menus open later.
    buildToolBar(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildMembersPage(), QStringLiteral("会员管理"));
    PageControl1->addTab(buildPointsPage(), QStringLiteral("积分设置"));
    PageControl1->addTab(buildBirthdayPage(), QStringLiteral("生日提醒"));
    layout->addWidget(PageControl1);
    // The birthday list is read when its tab is opened, not at start-up, and again on each return
    // to it. The 2 is the position of that tab in the order added above.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 2)
            RadioGroup1Click();
    });
    // Both need the finished widgets: the first fills the points settings, the second the lists,
    // the tree and the editor.
    FormCreate();
    FormActivate();
}

void Tfrmhygl::buildToolBar(QWidget *host)
{
    auto *bar = new QToolBar(host);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto add = [bar, this](const char *name, const QString &caption, void (Tfrmhygl::*f)()) {
        QAction *a = bar->addAction(caption, this, f);
        a->setObjectName(QString::fromLatin1(name));
    };
    add("btnAdd", QStringLiteral("增加"), &Tfrmhygl::btnAddClick);
    add("ToolButton4", QStringLiteral("修改"), &Tfrmhygl::ToolButton4Click);
    add("ToolButton7", QStringLiteral("取消"), &Tfrmhygl::ToolButton7Click);
    add("ToolButton6", QStringLiteral("保存"), &Tfrmhygl::ToolButton6Click);
    add("ToolButton5", QStringLiteral("删除"), &Tfrmhygl::ToolButton5Click);
    add("btnjy", QStringLiteral("会员续费"), &Tfrmhygl::btnjyClick);

    statusMenu = new QMenu(this);
    statusMenu->setObjectName(QStringLiteral("PopupMenu1"));
    statusMenu->addAction(QStringLiteral("停用"), this, &Tfrmhygl::N1Click)
        ->setObjectName(QStringLiteral("N1"));
    statusMenu->addAction(QStringLiteral("启用"), this, &Tfrmhygl::N2Click)
        ->setObjectName(QStringLiteral("N2"));
    statusMenu->addAction(QStringLiteral("维护"), this, &Tfrmhygl::N4Click)
        ->setObjectName(QStringLiteral("N4"));
    ToolButton8 = new QToolButton(bar);
    ToolButton8->setObjectName(QStringLiteral("ToolButton8"));
    ToolButton8->setText(QStringLiteral("会员状态"));
    ToolButton8->setMenu(statusMenu);
    // The arrow part opens the menu by itself; the main part emits clicked, which ToolButton8Click
    // answers with the same menu.
    ToolButton8->setPopupMode(QToolButton::MenuButtonPopup);
    connect(ToolButton8, &QToolButton::clicked, this, &Tfrmhygl::ToolButton8Click);
    bar->addWidget(ToolButton8);

    add("ToolButton1", QStringLiteral("导出"), &Tfrmhygl::ToolButton1Click);
    add("closewindow", QStringLiteral("关闭"), &Tfrmhygl::closewindowClick);
    add("ToolButton11", QStringLiteral("退出"), &Tfrmhygl::reject);
    host->layout()->addWidget(bar);
}

// Builds the list, the class and status tree, the editor and the two histories, and wires the list
// so that the editor and histories follow its current row.
QWidget *Tfrmhygl::buildMembersPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *split = new QSplitter(Qt::Vertical, page);
    auto *top = new QSplitter(Qt::Horizontal, split);

    TreeView1 = new QTreeWidget(top);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { TreeView1Click(item); });

    memberPages = new QTabWidget(top);
    memberPages->setObjectName(QStringLiteral("memberPages"));
    DBGridEh1 = grid(memberPages, "DBGridEh1", m_members);
    AddShopGridColumns(*DBGridEh1, {{"hykh", "会员卡号"},
                                    {"hyxm", "会员姓名"},
                                    {"hylb", "卡类型"},
                                    {"knje", "卡内金额"},
                                    {"xfje", "消费金额"},
                                    {"jf", "消费积分"},
                                    {"zjhm", "证件号码"},
                                    {"csrq", "出生日期"},
                                    {"lxdh", "联系电话"},
                                    {"zt", "卡状态"},
                                    {"lxdz", "联系地址"},
                                    {"jrrq", "建卡日期"}});
    sumFooters(*DBGridEh1, {QStringLiteral("knje"), QStringLiteral("xfje"), QStringLiteral("jf")});
    connect(DBGridEh1, &DataGrid::cellDoubleClicked, this, [this](int, int) { N4Click(); });
    // A moved row and a changed data set both lead to the same refresh, so the editor cannot go on
    // showing a member that a reload or a filter has replaced.
    connect(DBGridEh1->dataSource(), &DataSource::scrolled, this,
            [this](int) { DataSource1DataChange(); });
    connect(DBGridEh1->dataSource(), &DataSource::dataSetChanged, this,
            [this] { DataSource1DataChange(); });
    DBGridEh1->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh1->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { statusMenu->popup(DBGridEh1->view()->mapToGlobal(p)); });
    memberPages->addTab(DBGridEh1, QStringLiteral("会员列表"));
    memberPages->addTab(buildEditor(), QStringLiteral("会员维护"));
    top->setStretchFactor(1, 4);
    top->setSizes({180, 900});

    auto *histories = new QTabWidget(split);
    histories->setObjectName(QStringLiteral("histories"));
    topUpGrid = grid(histories, "DBGridEh3", m_topUps);
    AddShopGridColumns(*topUpGrid, {{"hykh", "会员卡号"},
                                    {"hyxm", "会员姓名"},
                                    {"je", "缴费金额"},
                                    {"yhje", "优惠金额"},
                                    {"rq", "缴费日期"},
                                    {"czy", "经办人"},
                                    {"bz", "备注"}});
    sumFooters(*topUpGrid, {QStringLiteral("je")});
    consumptionGrid = grid(histories, "DBGridEh5", m_consumption);
    AddShopGridColumns(*consumptionGrid, {{"hykh", "会员卡号"},
                                          {"hyxm", "会员姓名"},
                                          {"xsrq", "消费日期"},
                                          {"id", "消费单号"},
                                          {"spid", "商品编号"},
                                          {"spmc", "商品名称"},
                                          {"dj", "单价"},
                                          {"sl", "数量"},
                                          {"dzl", "折扣率"},
                                          {"zje", "金额"},
                                          {"jbr", "经办人"}});
    histories->addTab(topUpGrid, QStringLiteral("续费记录"));
    histories->addTab(consumptionGrid, QStringLiteral("消费记录"));
    auto *corner = new QWidget(histories);
    auto *cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    auto *allTopUps = button(corner, "BitBtn2", QStringLiteral("全部续费"));
    auto *allConsumption = button(corner, "BitBtn3", QStringLiteral("全部消费记录"));
    cornerLayout->addWidget(allTopUps);
    cornerLayout->addWidget(allConsumption);
    histories->setCornerWidget(corner);
    // These two fill the same grids with the records of all members. That view lasts until the
    // next DataSource1DataChange, which puts the current member's records back.
    connect(allTopUps, &QPushButton::clicked, this, &Tfrmhygl::BitBtn2Click);
    connect(allConsumption, &QPushButton::clicked, this, &Tfrmhygl::BitBtn3Click);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({420, 260});
    layout->addWidget(split);
    return page;
}

// Places all the member's fields on one panel, so that setEditorEnabled can lock or open them
// together. The panel starts locked, as the window starts in browsing mode.
QWidget *Tfrmhygl::buildEditor()
{
    editorPanel = new QWidget(this);
    editorPanel->setObjectName(QStringLiteral("editorPanel"));
    auto *g = new QGridLayout(editorPanel);
    edtCard = lineEdit(editorPanel, "edtCard");
    edtName = lineEdit(editorPanel, "edtName");
    ComboBoxklb = new QComboBox(editorPanel);
    ComboBoxklb->setObjectName(QStringLiteral("ComboBoxklb"));
    edtBalance = lineEdit(editorPanel, "edtBalance");
    // Only top-ups, sales and returns move the balance, so every credit is in the history.
    edtBalance->setReadOnly(true);
    edtPoints = lineEdit(editorPanel, "edtPoints");
    edtStatus = lineEdit(editorPanel, "edtStatus");
    edtStatus->setReadOnly(true);
    edtPassword = lineEdit(editorPanel, "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    edtConfirm = lineEdit(editorPanel, "edtConfirm");
    edtConfirm->setEchoMode(QLineEdit::Password);
    dtpIssue = dateEdit(editorPanel, "dtpIssue");
    dtpEnd = dateEdit(editorPanel, "dtpEnd");
    CheckBox3 = new QCheckBox(QStringLiteral("该卡有截止日期"), editorPanel);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    chkUpgrade = new QCheckBox(QStringLiteral("此卡根据积分自动升级"), editorPanel);
    chkUpgrade->setObjectName(QStringLiteral("chkUpgrade"));
    edtIdNo = lineEdit(editorPanel, "edtIdNo");
    chkBirth = new QCheckBox(editorPanel);
    chkBirth->setObjectName(QStringLiteral("chkBirth"));
    dtpBirth = dateEdit(editorPanel, "dtpBirth");
    edtPhone = lineEdit(editorPanel, "edtPhone");
    edtAddress = lineEdit(editorPanel, "edtAddress");
    edtNote = lineEdit(editorPanel, "edtNote");
    connect(CheckBox3, &QCheckBox::toggled, dtpEnd, &QWidget::setEnabled);
    connect(chkBirth, &QCheckBox::toggled, dtpBirth, &QWidget::setEnabled);
    // The activated signal comes only from a choice by the user. Setting the index from code, as
    // DataSource1DataChange and clearEditor do, does not pass here, so those methods set m_classId
    // themselves.
    connect(ComboBoxklb, &QComboBox::activated, this, [this](int index) {
        m_classId = ComboBoxklb->itemData(index).toInt();   // ComboBoxklbChange
    });

    // Each logical column takes two grid columns, caption and field: c = 0 uses 0 and 1, c = 1
    // uses 2 and 3. The check boxes placed directly in columns 1 and 3 therefore line up with the
    // fields.
    const auto row = [g, this](int r, int c, const QString &caption, QWidget *w) {
        g->addWidget(new QLabel(caption, editorPanel), r, c * 2);
        g->addWidget(w, r, c * 2 + 1);
    };
    row(0, 0, QStringLiteral("会员卡号"), edtCard);
    row(0, 1, QStringLiteral("会员姓名"), edtName);
    row(1, 0, QStringLiteral("卡类别"), ComboBoxklb);
    row(1, 1, QStringLiteral("卡内金额"), edtBalance);
    row(2, 0, QStringLiteral("当前积分"), edtPoints);
    row(2, 1, QStringLiteral("卡状态"), edtStatus);
    row(3, 0, QStringLiteral("密码"), edtPassword);
    row(3, 1, QStringLiteral("确认密码"), edtConfirm);
    row(4, 0, QStringLiteral("发卡日期"), dtpIssue);
    row(4, 1, QStringLiteral("截止日期"), dtpEnd);
    g->addWidget(CheckBox3, 5, 1);
    g->addWidget(chkUpgrade, 5, 3);
    row(6, 0, QStringLiteral("证件号码"), edtIdNo);
    auto *birth = new QHBoxLayout;
    birth->addWidget(chkBirth);
    birth->addWidget(dtpBirth, 1);
    g->addWidget(new QLabel(QStringLiteral("出生日期"), editorPanel), 6, 2);
    g->addLayout(birth, 6, 3);
    row(7, 0, QStringLiteral("联系电话"), edtPhone);
    row(7, 1, QStringLiteral("联系地址"), edtAddress);
    row(8, 0, QStringLiteral("备注"), edtNote);
    g->setRowStretch(9, 1);
    setEditorEnabled(false);
    return editorPanel;
}

// Puts the class list with its buttons beside the points settings. The settings are plain widgets
// without a data set: showPoints fills them and pointsFromWidgets reads them back.
QWidget *Tfrmhygl::buildPointsPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    classGrid = grid(page, "DBGridEh2", m_classes);
    AddShopGridColumns(*classGrid, {{"hylb", "卡类别"},
                                    {"dzl", "折扣率"},
                                    {"sx", "积分下限"},
                                    {"xx", "积分上限"}});
    left->addWidget(classGrid);
    auto *buttons = new QHBoxLayout;
    const QList<std::tuple<const char *, QString, void (Tfrmhygl::*)()>> classButtons{
        {"ToolButton2", QStringLiteral("增加"), &Tfrmhygl::ToolButton2Click},
        {"ToolButton9", QStringLiteral("修改"), &Tfrmhygl::ToolButton9Click},
        {"ToolButton12", QStringLiteral("删除"), &Tfrmhygl::ToolButton12Click}};
    for (const auto &[name, caption, slot] : classButtons) {
        QPushButton *b = button(page, name, caption);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    left->addLayout(buttons);
    layout->addLayout(left, 3);

    auto *box = new QGroupBox(QStringLiteral("积分设置"), page);
    auto *g = new QGridLayout(box);
    DBCheckBox2 = new QCheckBox(QStringLiteral("启用会员积分"), box);
    DBCheckBox2->setObjectName(QStringLiteral("DBCheckBox2"));
    edtJf = lineEdit(box, "edtJf");
    DBCheckBox3 = new QCheckBox(QStringLiteral("启用多倍积分"), box);
    DBCheckBox3->setObjectName(QStringLiteral("DBCheckBox3"));
    edtJfbs = lineEdit(box, "edtJfbs");
    dtpStart = dateEdit(box, "dtpStart");
    dtpStop = dateEdit(box, "dtpStop");
    g->addWidget(DBCheckBox2, 0, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("前台收银消费一元积"), box), 1, 0);
    g->addWidget(edtJf, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("分"), box), 1, 2);
    g->addWidget(DBCheckBox3, 2, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("会员生日/指定日"), box), 3, 0);
    g->addWidget(dtpStart, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("至"), box), 4, 0);
    g->addWidget(dtpStop, 4, 1);
    g->addWidget(new QLabel(QStringLiteral("可以"), box), 5, 0);
    g->addWidget(edtJfbs, 5, 1);
    g->addWidget(new QLabel(QStringLiteral("倍积分"), box), 5, 2);
    QPushButton *save = button(box, "BitBtn1", QStringLiteral("保存设置"));
    g->addWidget(save, 6, 1);
    g->setRowStretch(7, 1);
    connect(save, &QPushButton::clicked, this, &Tfrmhygl::BitBtn1Click);
    connect(DBCheckBox2, &QCheckBox::toggled, edtJf, &QWidget::setEnabled);
    // The multiplier and its two dates only mean something together, so one check box opens or
    // locks all three.
    connect(DBCheckBox3, &QCheckBox::toggled, this, [this](bool on) {
        edtJfbs->setEnabled(on);
        dtpStart->setEnabled(on);
        dtpStop->setEnabled(on);
    });
    layout->addWidget(box, 2);
    return page;
}

QWidget *Tfrmhygl::buildBirthdayPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *choices = new QGroupBox(page);
    choices->setObjectName(QStringLiteral("RadioGroup1"));
    auto *row = new QHBoxLayout(choices);
    const QStringList captions{QStringLiteral("今天生日"), QStringLiteral("本周生日"),
                               QStringLiteral("下周生日"), QStringLiteral("本月生日"),
                               QStringLiteral("下月生日")};
    // The order of the captions has to match the choices array in RadioGroup1Click, which finds
    // the period by the button's index.
    for (int i = 0; i < 5; ++i) {
        birthdayChoices[i] = new QRadioButton(captions[i], choices);
        birthdayChoices[i]->setObjectName(QStringLiteral("rbBirthday%1").arg(i));
        row->addWidget(birthdayChoices[i]);
        // clicked is used because toggled would fire twice for one change, once for the button
        // left and once for the one chosen, and also for the setChecked below.
        connect(birthdayChoices[i], &QRadioButton::clicked, this, &Tfrmhygl::RadioGroup1Click);
    }
    // Index 2 is "下周生日", the same period RadioGroup1Click falls back on.
    birthdayChoices[2]->setChecked(true);
    row->addStretch();
    layout->addWidget(choices);
    birthdayGrid = grid(page, "DBGridEh4", m_birthdays);
    AddShopGridColumns(*birthdayGrid, {{"hykh", "会员卡号"},
                                       {"hyxm", "会员姓名"},
                                       {"hylb", "卡类型"},
                                       {"csrq", "出生日期"},
                                       {"lxdh", "联系电话"},
                                       {"lxdz", "联系地址"},
                                       {"zt", "卡状态"}});
    birthdayGrid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(birthdayGrid->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { statusMenu->popup(birthdayGrid->view()->mapToGlobal(p)); });
    layout->addWidget(birthdayGrid);
    return page;
}

// If the settings cannot be read, m_loadedPoints keeps its initial values, and the page shows
// those after the message.
void Tfrmhygl::FormCreate()
{
    try {
        m_loadedPoints = LoadPointsSettings(Clock::today());
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
    showPoints(m_loadedPoints);
}

void Tfrmhygl::showPoints(const PointsSettings &s)
{
    DBCheckBox2->setChecked(s.jfyn);
    edtJf->setText(s.jf.toString());
    // Set directly as well as through the toggled connections, because a check box that already
    // has the wanted state emits nothing and would leave its fields as they were.
    edtJf->setEnabled(s.jfyn);
    DBCheckBox3->setChecked(s.dbjf);
    edtJfbs->setText(s.jfbs.toString());
    edtJfbs->setEnabled(s.dbjf);
    dtpStart->setDate(s.startdate);
    dtpStop->setDate(s.enddate);
    dtpStart->setEnabled(s.dbjf);
    dtpStop->setEnabled(s.dbjf);
}

PointsSettings Tfrmhygl::pointsFromWidgets() const
{
    // Starting from the loaded settings keeps whatever has no widget here, so the comparison in
    // BitBtn1Click sees only what the user can change.
    PointsSettings s = m_loadedPoints;
    s.jfyn = DBCheckBox2->isChecked();
    Currency::tryParse(edtJf->text().trimmed(), &s.jf);
    s.dbjf = DBCheckBox3->isChecked();
    Currency::tryParse(edtJfbs->text().trimmed(), &s.jfbs);
    s.startdate = dtpStart->date();
    s.enddate = dtpStop->date();
    return s;
}

// Reloads everything the window lists, in a fixed order: the classes are opened before the combo
// box is filled from them, and the editor is refreshed last because it looks up the member's class
// in that combo box.
void Tfrmhygl::FormActivate()
{
    if (editing())
        return;   // a dialog closing over an edit keeps what was typed
    // currentCard() is evaluated before the list is reopened, so the same member can be found
    // again afterwards.
    openMembers(currentCard());
    openList(m_classes, QStringLiteral("select * from hykxx order by id"));
    BuildClassTree();
    FillClassCombo();
    DataSource1DataChange();
}

void Tfrmhygl::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The event comes both when the window gains and when it loses activation; only gaining it
    // reloads. Closing a message or dialog on top counts as gaining, so lists are read again after
    // each of them.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

// Reopens the member list without losing the tree's filter or the current member. The filter is
// noted before opening and put back after it, and the card is sought last, so that neither step
// moves the row away again.
void Tfrmhygl::openMembers(const QString &keepCard)
{
    const QString filter = m_members->Filter();
    openList(m_members, MembersSql());
    m_members->setFilter(filter);
    m_members->setFiltered(!filter.isEmpty());
    SetMoneyFormat(m_members, QStringLiteral("knje"));
    SetMoneyFormat(m_members, QStringLiteral("xfje"));
    if (!keepCard.isEmpty())
        locateMember(keepCard);
}

bool Tfrmhygl::locateMember(const QString &cardNo)
{
    return m_members->active() && m_members->Locate(QStringLiteral("hykh"), cardNo);
}

// Builds three levels: the root, the two groups, and the values below them. filterMembers relies
// on exactly this depth and on the caption "卡状态", so a change here has to be made there too.
void Tfrmhygl::BuildClassTree()
{
    TreeView1->clear();
    auto *root = new QTreeWidgetItem(TreeView1, {QStringLiteral("全部")});
    auto *classes = new QTreeWidgetItem(root, {QStringLiteral("卡类别")});
    auto *states = new QTreeWidgetItem(root, {QStringLiteral("卡状态")});
    try {
        // distinct gives classes of the same name a single node, which fits the filter, as it
        // compares the name and not the id.
        QSqlQuery q = Db::run(Db::shared(),
                              QStringLiteral("select distinct hylb from hykxx order by hylb"));
        while (q.next())
            new QTreeWidgetItem(classes, {q.value(0).toString()});
    } catch (const DbError &) {
    }
    new QTreeWidgetItem(states, {InUse});
    new QTreeWidgetItem(states, {Disabled});
    TreeView1->expandAll();
}

void Tfrmhygl::TreeView1Click(QTreeWidgetItem *item)
{
    if (!item || !m_members->active())
        return;
    // The filter swallows its errors: a list that cannot be filtered stays as it was.
    try {
        filterMembers(item);
    } catch (const std::exception &) {
    }
}

// The depth of the node decides: the root removes the filter, a group node changes nothing, and a
// leaf filters by its text. "停用" below "卡状态" gives zt='停用', a class "金卡" gives hylb='金卡'.
void Tfrmhygl::filterMembers(QTreeWidgetItem *item)
{
    QTreeWidgetItem *parent = item->parent();
    if (!parent) {
        m_members->setFilter(QString());
        m_members->setFiltered(false);
        return;
    }
    // The second test catches a group that has no children, such as "卡类别" when no class exists;
    // without it the caption itself would be used as a filter value.
    if (item->childCount() > 0 || !parent->parent())
        return;   // the two middle nodes
    const QString field = parent->text(0) == QStringLiteral("卡状态") ? QStringLiteral("zt")
                                                                      : QStringLiteral("hylb");
    // A class name is free text, so it goes through QuoteSqlText before it is set between the
    // quotes.
    m_members->setFilter(field + QStringLiteral("='") + QuoteSqlText(item->text(0))
                         + QLatin1Char('\''));
    m_members->setFiltered(true);
}

void Tfrmhygl::FillClassCombo()
{
    ComboBoxklb->clear();
    if (!m_classes->active())
        return;
    const int nameField = m_classes->fieldIndex(QStringLiteral("hylb"));
    const int idField = m_classes->fieldIndex(QStringLiteral("id"));
    // The loop runs only to fetchedRows(), so all rows are fetched first; otherwise later classes
    // could be missing from the choice.
    m_classes->fetchAll();
    // The class id goes in as item data. It is what hygl.klx holds, and findData uses it to show a
    // member's class.
    for (int r = 0; r < m_classes->fetchedRows(); ++r)
        ComboBoxklb->addItem(m_classes->cellValue(r, nameField).toString(),
                             m_classes->cellValue(r, idField));
}

// Returns an empty text when the list is closed or has no row; callers take that as "no member".
QString Tfrmhygl::currentCard() const
{
    if (!m_members->active() || m_members->isEmpty())
        return {};
    return m_members->currentValue(m_members->fieldIndex(QStringLiteral("hykh"))).toString();
}

// Returns 0 when there is no current member. The handlers stop on 0, and ToolButton6Click uses the
// same value to mark a new member.
int Tfrmhygl::currentMemberId() const
{
    if (!m_members->active() || m_members->isEmpty())
        return 0;
    return m_members->currentValue(m_members->fieldIndex(QStringLiteral("id"))).toInt();
}

// Shows the current member in the editor and reopens both histories for the card. During an edit
// it returns at once, since filling the boxes would overwrite what is being typed.
void Tfrmhygl::DataSource1DataChange()
{
    if (editing())
        return;
    const QString card = currentCard();
    // Clearing first matters because some fields below are set only when the row has a value;
    // without it a date or password of the previous member would stay.
    clearEditor();
    if (card.isEmpty()) {
        openHistories(QString());
        return;
    }
    const auto value = [this](const char *f) {
        return m_members->currentValue(m_members->fieldIndex(QString::fromLatin1(f)));
    };
    edtCard->setText(card);
    edtName->setText(value("hyxm").toString());
    m_classId = value("klx").toInt();
    // A class id that is no longer in the list gives -1, so the box shows no class, and a save
    // then sends 0 for it.
    ComboBoxklb->setCurrentIndex(ComboBoxklb->findData(m_classId));
    edtBalance->setText(PosAmountText(Currency::fromVariant(value("knje"))));
    edtPoints->setText(Currency::fromVariant(value("jf")).toString());
    edtStatus->setText(value("zt").toString());
    if (storedDate(value("jrrq")).isValid())
        dtpIssue->setDate(storedDate(value("jrrq")));
    const QDate end = storedDate(value("jzrq"));
    CheckBox3->setChecked(end.isValid());
    dtpEnd->setDate(end.isValid() ? end : Clock::today());
    // Set after the check box, whose toggled signal looks only at the tick; here the panel has to
    // be open as well.
    dtpEnd->setEnabled(end.isValid() && editorPanel->isEnabled());
    chkUpgrade->setChecked(value("zdsj").toInt() != 0);
    // Both boxes get the same text, so a save that leaves them alone sends two matching entries.
    if (!value("mm").isNull()) {
        edtPassword->setText(value("mm").toString());
        edtConfirm->setText(value("mm").toString());
    }
    edtIdNo->setText(value("zjhm").toString());
    const QDate birth = storedDate(value("csrq"));
    chkBirth->setChecked(birth.isValid());
    if (birth.isValid())
        dtpBirth->setDate(birth);
    edtPhone->setText(value("lxdh").toString());
    edtAddress->setText(value("lxdz").toString());
    edtNote->setText(value("bz").toString());
    openHistories(card);
}

void Tfrmhygl::clearEditor()
{
    for (QLineEdit *e : {edtCard, edtName, edtBalance, edtPoints, edtStatus, edtPassword,
                         edtConfirm, edtIdNo, edtPhone, edtAddress, edtNote})
        e->clear();
    ComboBoxklb->setCurrentIndex(-1);
    m_classId = 0;
    // Today is only a filler for the date boxes. Whether an end date or a birthday exists is told
    // by the check boxes, which are cleared here.
    dtpIssue->setDate(Clock::today());
    dtpEnd->setDate(Clock::today());
    CheckBox3->setChecked(false);
    chkUpgrade->setChecked(false);
    chkBirth->setChecked(false);
    dtpBirth->setDate(Clock::today());
}

// Reads the top-ups and the consumption of one card. The money formats are set again after each
// opening, here as in the handlers that show all members.
void Tfrmhygl::openHistories(const QString &cardNo)
{
    openList(m_topUps, TopUpHistorySql(false), {{QStringLiteral("hosthykh"), cardNo}});
    // The member's bills stand for the lines read; counted by the card's index.
    const Db::Binds card{{QStringLiteral(":c"), cardNo}};
    // The statement takes the card twice, under two parameter names. The expected size adds sales
    // and returns: 40 bills and 2 returns announce 42 rows.
    openHistory(m_consumption, ConsumptionHistorySql(false),
                {{QStringLiteral("hostkykh"), cardNo}, {QStringLiteral("hostkykh1"), cardNo}},
                counted(QStringLiteral("select count(*) from lsxsd where hykh=:c"), card)
                    + counted(QStringLiteral("select count(*) from xsthd where hykh=:c"), card));
    for (const char *f : {"je", "yhje"})
        SetMoneyFormat(m_topUps, QString::fromLatin1(f));
    for (const char *f : {"dj", "zje"})
        SetMoneyFormat(m_consumption, QString::fromLatin1(f));
}

void Tfrmhygl::setEditorEnabled(bool enabled)
{
    editorPanel->setEnabled(enabled);
    // Opening the panel must not open a date whose check box is clear, so both dates also depend
    // on their own tick.
    dtpEnd->setEnabled(enabled && CheckBox3->isChecked());
    dtpBirth->setEnabled(enabled && chkBirth->isChecked());
}

void Tfrmhygl::btnAddClick()
{
    if (editing())
        return;
    // A member needs a card class. Without one the window turns to the page where classes are
    // created instead of starting an entry.
    if (ComboBoxklb->count() == 0) {
        PageControl1->setCurrentIndex(1);
        Msg::info(QStringLiteral("先进行积分设置!"));
        return;
    }
    // The mode changes before the boxes are touched, so that a row change or reload from here on
    // cannot overwrite the new entry.
    m_mode = Mode::Adding;
    clearEditor();
    edtStatus->setText(InUse);
    edtBalance->setText(PosAmountText(Currency()));
    edtPoints->setText(QStringLiteral("0"));
    // Only a proposal one year ahead: clearEditor has cleared CheckBox3, so the date stays locked
    // and is not passed to SaveMember until the box is ticked.
    dtpEnd->setDate(Clock::today().addDays(365));
    setEditorEnabled(true);
    // ToolButton4Click disables this box by itself, and enabling the panel does not undo that, so
    // an entry after an edit needs this line.
    edtCard->setEnabled(true);
    memberPages->setCurrentIndex(1);
    edtCard->setFocus();
}

void Tfrmhygl::ToolButton4Click()
{
    if (editing() || currentMemberId() == 0)
        return;
    m_mode = Mode::Editing;
    setEditorEnabled(true);
    // The card number stays fixed during an edit because sales and returns refer to the member by
    // it (hykh in lsxsd and xsthd).
    edtCard->setEnabled(false);
    memberPages->setCurrentIndex(1);
    edtName->setFocus();
}

void Tfrmhygl::ToolButton7Click()
{
    // Has to come first: DataSource1DataChange does nothing while an edit is open, and the typed
    // values would stay on screen.
    m_mode = Mode::Browse;
    setEditorEnabled(false);
    DataSource1DataChange();
}

// Collects the boxes into a MemberInput and leaves the checks to SaveMember. If it refuses, the
// edit stays open with what was typed; if it saves, the list is reopened on that card.
void Tfrmhygl::ToolButton6Click()
{
    if (!editing())
        return;
    MemberInput in;
    in.id = m_mode == Mode::Adding ? 0 : currentMemberId();
    in.hykh = edtCard->text();
    in.hyxm = edtName->text();
    in.klx = ComboBoxklb->currentIndex() < 0 ? 0 : m_classId;
    Currency::tryParse(edtPoints->text().trimmed(), &in.jf);
    in.mm = edtPassword->text();
    in.mmConfirm = edtConfirm->text();
    in.jrrq = dtpIssue->date();
    // Without the tick jzrq keeps its default, which means no end date; the birthday below is
    // handled alike.
    if (CheckBox3->isChecked())
        in.jzrq = dtpEnd->date();
    in.zdsj = chkUpgrade->isChecked();
    in.zjhm = edtIdNo->text();
    if (chkBirth->isChecked())
        in.csrq = dtpBirth->date();
    in.lxdh = edtPhone->text();
    in.lxdz = edtAddress->text();
    in.bz = edtNote->text();
    const MemberSaveResult r = SaveMember(in);
    if (!r.saved) {
        // A refusal without a text ends quietly, and the edit stays open.
        if (r.text.isEmpty())
            return;
        QWidget *focus = nullptr;
        switch (r.box) {
        case MemberBox::CardNo: focus = edtCard; break;
        case MemberBox::Password: focus = edtConfirm; break;
        case MemberBox::Name: focus = edtName; break;
        case MemberBox::Class: focus = ComboBoxklb; break;
        case MemberBox::None: break;
        }
        if (r.clearCardNo)
            edtCard->clear();
        // The focus moves before the message appears, so the cursor is already in the box
        // concerned when the message closes.
        if (focus)
            focus->setFocus();
        Msg::error(r.text);
        return;
    }
    // Back to browsing before the reload, as the refresh of the editor is skipped during an edit.
    m_mode = Mode::Browse;
    setEditorEnabled(false);
    openMembers(in.hykh);
    DataSource1DataChange();
}

void Tfrmhygl::ToolButton5Click()
{
    // A new member has no row to delete yet, so the button drops the entry just as "取消" does.
    if (m_mode == Mode::Adding) {
        ToolButton7Click();
        return;
    }
    const int id = currentMemberId();
    if (id == 0 || editing())
        return;
    // Card and id are taken before the question: closing it activates the window again and reloads
    // the list, and the deletion must still concern the member that was asked about.
    const QString card = currentCard();
    const auto value = [this](const char *f) {
        return Currency::fromVariant(
            m_members->currentValue(m_members->fieldIndex(QString::fromLatin1(f))));
    };
    if (!Msg::confirm(MemberDeleteQuestion(card, value("knje"), value("jf"))))
        return;
    try {
        DeleteMember(card, id);
    } catch (const DbError &e) {
        Msg::error(e.message());
        return;
    }
    // The deleted card cannot be found again, so no card is given to return to.
    openMembers(QString());
    DataSource1DataChange();
    // PromptText is shared with other notices, so it is set just before the call and cleared right
    // after it.
    PromptText = QStringLiteral("会员卡") + card + QStringLiteral("已删除!");
    ShowPromptNotice();
    PromptText.clear();
}

void Tfrmhygl::btnjyClick()
{
    if (currentMemberId() == 0 || editing())
        return;
    const QString card = currentCard();
    // ShowMemberTopUp takes no argument, so the card is left for it in the shared CurMemberCardNo.
    CurMemberCardNo = card;
    ShowMemberTopUp();
    // A top-up may have changed the balance, so the list is read again and returns to the same
    // card.
    openMembers(card);
    DataSource1DataChange();
}

void Tfrmhygl::ToolButton8Click()
{
    // The button only offers its menu: a click never changes a card's status.
    ToolButton8->showMenu();
}

// Common path of "停用" and "启用". After a database error it stops before the reload, so the list
// keeps showing the status read last.
void Tfrmhygl::setStatus(const QString &status)
{
    const int id = currentMemberId();
    if (id == 0 || editing())
        return;
    try {
        SetMemberStatus(id, status);
    } catch (const DbError &e) {
        Msg::error(e.message());
        return;
    }
    openMembers(currentCard());
    DataSource1DataChange();
}

void Tfrmhygl::N1Click() { setStatus(Disabled); }
void Tfrmhygl::N2Click() { setStatus(InUse); }

// Only brings the editor page to the front, from the menu or by a double click in the list. The
// boxes stay locked until "修改" starts an edit.
void Tfrmhygl::N4Click()
{
    PageControl1->setCurrentIndex(0);
    memberPages->setCurrentIndex(1);
}

void Tfrmhygl::BitBtn2Click()
{
    // Here each hyxf row is one line of the list, so the table's count is the expected size.
    openHistory(m_topUps, TopUpHistorySql(true), {},
                counted(QStringLiteral("select count(*) from hyxf")));
    for (const char *f : {"je", "yhje"})
        SetMoneyFormat(m_topUps, QString::fromLatin1(f));
}

void Tfrmhygl::BitBtn3Click()
{
    // Over all members the lines themselves are counted, sales plus returns, where openHistories
    // lets the bills stand for them.
    openHistory(m_consumption, ConsumptionHistorySql(true), {},
                counted(QStringLiteral("select count(*) from lsxssp"))
                    + counted(QStringLiteral("select count(*) from xsthsp")));
    for (const char *f : {"dj", "zje"})
        SetMoneyFormat(m_consumption, QString::fromLatin1(f));
}

void Tfrmhygl::ToolButton1Click()
{
    if (!GridExportToExcel(*classGrid, OutputGate::exportOutsideApplications(),
                           this, m_exportChooser))
        return;
    PromptText = QStringLiteral("数据导出完成!");
    ShowPromptNotice();
    PromptText.clear();
}

void Tfrmhygl::closewindowClick()
{
    if (editing()) {
        Msg::info(QStringLiteral("会员卡信息没有保存，请确认!"));
        return;
    }
    reject();
}

void Tfrmhygl::ToolButton2Click()
{
    // CurCardClassName tells the class dialog what to do: empty for a new class here, the current
    // row's name in ToolButton9Click.
    CurCardClassName.clear();
    ShowCardClasses();
    // One call brings the class list, the tree and the combo box up to date together.
    FormActivate();
}

void Tfrmhygl::ToolButton9Click()
{
    if (!m_classes->active() || m_classes->isEmpty())
        return;
    CurCardClassName =
        m_classes->currentValue(m_classes->fieldIndex(QStringLiteral("hylb"))).toString();
    ShowCardClasses();
    FormActivate();
}

// Two ways to fail: DeleteCardClass returns a text when it refuses, and raises DbError when the
// database fails. Either one leaves the lists as they are.
void Tfrmhygl::ToolButton12Click()
{
    if (!m_classes->active() || m_classes->isEmpty())
        return;
    const int id = m_classes->currentValue(m_classes->fieldIndex(QStringLiteral("id"))).toInt();
    try {
        const QString refusal = DeleteCardClass(id);
        if (!refusal.isEmpty()) {
            Msg::error(refusal);
            return;
        }
    } catch (const DbError &e) {
        Msg::error(e.message());
        return;
    }
    FormActivate();
}

void Tfrmhygl::BitBtn1Click()
{
    const PointsSettings s = pointsFromWidgets();
    // Unchanged settings are not written again. The exception is an active multiplier whose dates
    // are reversed, say from May 10 to May 1: that goes on to SavePointsSettings even when nothing
    // was changed.
    if (s == m_loadedPoints && !(s.dbjf && s.startdate > s.enddate))
        return;   // nothing changed
    const QString error = SavePointsSettings(s);
    if (!error.isEmpty()) {
        Msg::error(error);
        return;
    }
    // Only after a successful save do these values become the basis for comparison, so a failed
    // one can be tried again with the same entries.
    m_loadedPoints = s;
    PromptText = QStringLiteral("积分设置完成!");
    ShowPromptNotice();
    PromptText.clear();
}

// Reads the members whose birthday falls in the chosen period, counted from today. The left join
// keeps members whose class no longer exists, and the text from BirthdayCondition completes the
// where clause.
void Tfrmhygl::RadioGroup1Click()
{
    static const BirthdayChoice choices[5] = {BirthdayChoice::Today, BirthdayChoice::ThisWeek,
                                              BirthdayChoice::NextWeek, BirthdayChoice::ThisMonth,
                                              BirthdayChoice::NextMonth};
    BirthdayChoice choice = BirthdayChoice::NextWeek;
    for (int i = 0; i < 5; ++i)
        if (birthdayChoices[i]->isChecked())
            choice = choices[i];
    // The class name comes with the member, where the list once showed an empty column.
    openList(m_birthdays, QStringLiteral("select hygl.*,hykxx.hylb from hygl left join hykxx"
                                         " on hykxx.id=hygl.klx where ")
                              + BirthdayCondition(choice, Clock::today()));
}

void Tfrmhygl::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The window lives on the stack, so its data sets, which are its children, go with it once the
// modal run ends.
void ShowMembers()
{
    Tfrmhygl window;
    Modal::exec(window);
}
