/*
 * Runs the till's sales window, from the goods code typed or scanned to the paid bill and its
 * receipt. The open bill's lines are kept in the database under m_billNo: a change goes through a
 * booking function that answers with a PosLineResult, LoadBillLines then reads the lines again,
 * and linesChanged derives totals, state text and the warehouse chooser from them. Warehouse,
 * salesperson and member are program-wide globals shared with other windows, so they have to be
 * right before goods are queried or lines loaded. A refused change goes to refused(), which
 * reloads the bill or starts a new one.
 */
#include "pos/posxs.h"

#include "platform/ui/TextContrast.h"
#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/Login.h"
#include "core/ShopSchema.h"
#include "core/WindowNames.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/text/ConversionError.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "pos/PosMoney.h"
#include "pos/PosState.h"
#include "pos/gdlist.h"
#include "pos/hykh.h"
#include "pos/posxs_held.h"
#include "pos/posxs_booking.h"
#include "pos/posxs_lines.h"
#include "pos/posxssf.h"
#include "platform/report/ReportDataSetRows.h"
#include "shop/BillPrint.h"
#include "shop/BillShared.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The buddy makes an "&" in the text work as a shortcut: with "(&A)" in the caption, Alt+A puts
// the focus on the warehouse chooser. A caption without "&", like the one of the code box, gets no
// shortcut.
QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

QString nowText()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The shop state a menu window may change, put back when it closes: the till goes on with
// its own bill, warehouse and member.
struct SavedTillState {
    // These initialisers take the snapshot at the moment the object is constructed, so it has to
    // exist before the other window opens. Nothing is put back by itself: restore() must be
    // called, and a global added here needs its line there too.
    int warehouseId = CurWarehouseId;
    QString warehouseName = CurWarehouseName;
    int customerId = CurCustomerId;
    QString customerName = CurCustomerName;
    int handlerId = CurHandlerId;
    int memberId = CurMemberId;
    QString cardNo = CurMemberCardNo;
    Currency memberRate = MemberDiscountRate;
    QDateTime billDate = BillDate;
    QString billNo = CurBillNo;

    void restore() const
    {
        CurWarehouseId = warehouseId;
        CurWarehouseName = warehouseName;
        CurCustomerId = customerId;
        CurCustomerName = customerName;
        CurHandlerId = handlerId;
        CurMemberId = memberId;
        CurMemberCardNo = cardNo;
        MemberDiscountRate = memberRate;
        BillDate = billDate;
        CurBillNo = billNo;
    }
};

// Indexed by the value of Panel, as are panels, panelNames, panelBoxes and the title and hint
// tables in buildPanels: 0 is quantity, 1 price, 2 discount. Changing the order in one of them
// means changing it in all.
const char *const PanelNames[3] = {"PanelQuantity", "PanelPrice", "PanelDiscount"};

} // namespace

// Builds the datasets first, then the widgets from top to bottom, and reads data last in
// FormCreate. The order of the build calls is also the order on screen, and later ones use what
// earlier ones made: the panels are children of gridArea, and buildEntry places the member panel
// that buildPanels created.
Tfrmposxs::Tfrmposxs(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmposxs"));
    setWindowTitle(QStringLiteral("岚拓商业销售POS端"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(1024, 700);

    m_lines = new DataSet(this);
    m_lines->setReadOnly(true);
    // The fields are defined before the first open, so the grid columns and footers set up in
    // buildGrids have fields to refer to before a bill has been read.
    AddPosLineFields(*m_lines);
    // Prices and amounts read as the totals below them do.
    m_lines->AfterOpen = [](DataSet &ds) {
        for (const char *f : {"dj", "zqdj", "zje"})
            SetMoneyFormat(&ds, QString::fromLatin1(f));
    };
    m_linesSource = new DataSource(m_lines, this);
    m_goods = new DataSet(this);
    m_goods->setReadOnly(true);
    m_goodsSource = new DataSource(m_goods, this);

    // The build methods cast layout() to QVBoxLayout without a check, so the window's layout has
    // to be installed before they run and has to stay of that type.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    buildMenus();
    buildTop();
    buildGrids();
    buildPanels();
    buildEntry();
    layout->setMenuBar(menuBar);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    const int widths[3] = {200, 200, 120};
    const char *texts[3] = {"收银员：", "", "客户：散客"};
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(QString::fromUtf8(texts[i]), StatusBar1);
        statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        // The customer panel takes the rest of the line for a member's name and class.
        if (i == 2)
            statusPanels[i]->setMinimumWidth(widths[i]);
        else
            statusPanels[i]->setFixedWidth(widths[i]);
        StatusBar1->addWidget(statusPanels[i], i == 2 ? 1 : 0);
    }
    layout->addWidget(StatusBar1);

    // Both handlers see the keys of the whole window, whichever child has the focus. Presses that
    // must not reach the focused box are answered in FormKeyDown; most commands wait for the
    // release in FormKeyUp.
    KeyPreview::install(
        this, [this](QKeyEvent *k) { return FormKeyDown(k); },
        [this](QKeyEvent *k) { return FormKeyUp(k); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { clockLabel->setText(nowText()); });
    Timer1->start();

    FormCreate();
    // Until the flag is cleared, warehouseChosen ignores the chooser, so filling it and setting
    // the default in FormCreate does not count as a choice by the cashier.
    m_creating = false;
}

Tfrmposxs::~Tfrmposxs() = default;

// The entries call the same methods as the keys named in their captions, so a change to one of
// those methods affects both ways in. The three windows under the sales menu go through
// openMenuWindow, which protects the open bill's globals.
void Tfrmposxs::buildMenus()
{
    menuBar = new QMenuBar(this);
    QMenu *file = menuBar->addMenu(QStringLiteral("文件(&F)"));
    // The receipt prints through the preview's own printer choice.
    file->addAction(QStringLiteral("打印设置"))->setObjectName(QStringLiteral("mnuPrintSetup"));
    QAction *quit = file->addAction(QStringLiteral("退出销售"));
    quit->setObjectName(QStringLiteral("mnuExit"));
    connect(quit, &QAction::triggered, this, [this] { close(); });

    QMenu *sales = menuBar->addMenu(QStringLiteral("销售(&M)"));
    QAction *list = sales->addAction(QStringLiteral("销售清单"));
    list->setObjectName(QStringLiteral("mnuSalesList"));
    connect(list, &QAction::triggered, this,
            [this] { openMenuWindow(WindowNames::ShowPosQuery, QStringLiteral("销售清单")); });
    QAction *ret = sales->addAction(QStringLiteral("顾客退货"));
    ret->setObjectName(QStringLiteral("mnuReturn"));
    connect(ret, &QAction::triggered, this,
            [this] { openMenuWindow(WindowNames::ShowPosReturn, QStringLiteral("顾客退货")); });
    QAction *reprint = sales->addAction(QStringLiteral("补打小票"));
    reprint->setObjectName(QStringLiteral("mnuReprint"));
    connect(reprint, &QAction::triggered, this, [this] {
        openMenuWindow(WindowNames::ShowReceiptReprint, QStringLiteral("补打小票"));
    });

    QMenu *system = menuBar->addMenu(QStringLiteral("系统(&S)"));
    QAction *member = system->addAction(QStringLiteral("选择会员Insert"));
    member->setObjectName(QStringLiteral("mnuMember"));
    connect(member, &QAction::triggered, this, &Tfrmposxs::mnuHyClick);
    QAction *lock = system->addAction(QStringLiteral("锁定屏幕F8"));
    lock->setObjectName(QStringLiteral("mnuLock"));
    connect(lock, &QAction::triggered, this, &Tfrmposxs::lockScreen);
    QAction *hold = system->addAction(QStringLiteral("解挂单PageUp"));
    hold->setObjectName(QStringLiteral("mnuHold"));
    connect(hold, &QAction::triggered, this, &Tfrmposxs::mnuGdClick);
    QAction *pay = system->addAction(QStringLiteral("结算/或F9"));
    pay->setObjectName(QStringLiteral("mnujs"));
    // The menu can be used on an empty bill, so the same test is made here as before the F9 key:
    // without lines there is nothing to pay.
    connect(pay, &QAction::triggered, this, [this] {
        if (hasLines())
            mnujsClick();
    });
}

void Tfrmposxs::buildTop()
{
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    xsdh = new QLineEdit(this);
    xsdh->setObjectName(QStringLiteral("xsdh"));
    // Read-only: the number is the bill's, drawn and claimed by the till, never typed.
    xsdh->setReadOnly(true);
    xsdh->setFrame(false);
    xsdh->setFocusPolicy(Qt::NoFocus);
    xsdh->setStyleSheet(QStringLiteral("background: transparent; font-weight: bold;"));
    SetAccentText(xsdh, Qt::red);
    xsdh->setFixedWidth(170);
    clockLabel = new QLabel(nowText(), this);
    clockLabel->setObjectName(QStringLiteral("clockLabel"));

    auto *top = new QHBoxLayout;
    top->addWidget(caption(QStringLiteral("销售仓库(&A)："), ComboBox1, this));
    top->addWidget(ComboBox1);
    top->addSpacing(12);
    top->addWidget(caption(QStringLiteral("营业员(&B)："), ComboBox2, this));
    top->addWidget(ComboBox2);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("销售单号："), this));
    top->addWidget(xsdh);
    top->addStretch();
    top->addWidget(new QLabel(QStringLiteral("当前时间："), this));
    top->addWidget(clockLabel);
    static_cast<QVBoxLayout *>(layout())->addLayout(top);

    connect(ComboBox1, &QComboBox::currentTextChanged, this, &Tfrmposxs::warehouseChosen);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The rows of the box and m_handlerIds run in parallel. The range test covers index -1 of
        // an empty box and also the filling in FormCreate, where rows are added while m_handlerIds
        // is still empty; the first id is therefore set there by hand.
        if (i >= 0 && i < m_handlerIds.size())
            CurHandlerId = m_handlerIds.at(i);
    });
}

// Both grids are children of gridArea, but only the bill's lines are in its layout. The goods list
// is left out so that it can cover them; placeOverlays gives it its size.
void Tfrmposxs::buildGrids()
{
    gridArea = new QWidget(this);
    auto *area = new QVBoxLayout(gridArea);
    area->setContentsMargins(0, 0, 0, 0);

    DBGridEh1 = new DataGrid(gridArea);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setDataSource(m_linesSource);
    SetupShopGrid(*DBGridEh1, true, false);
    AddShopGridColumns(*DBGridEh1, {{"xh", "序号"},
                                    {"spid", "商品编号"},
                                    {"spmc", "商品名称"},
                                    {"ggxh", "规格型号"},
                                    {"dj", "单价"},
                                    {"dzl", "折扣率"},
                                    {"zqdj", "折扣单价"},
                                    {"sl", "数量"},
                                    {"zje", "金额"},
                                    {"kc", "库存数"}});
    SetShopGridWidths(*DBGridEh1, {{"xh", 45}, {"spid", 110}, {"spmc", 220}, {"ggxh", 120}});
    QFont title = DBGridEh1->titleFont();
    title.setBold(true);
    DBGridEh1->setTitleFont(title);
    DBGridEh1->setTitleColor(QColor(0x80, 0x00, 0x80));
    // The first eight columns, from the line number to the quantity, stay in place when the grid
    // scrolls sideways; amount and stock are the two that move.
    DBGridEh1->setFrozenColumns(8);
    DBGridEh1->setFooterRowCount(1);
    DBGridEh1->setFooter(DBGridEh1->findColumn(QStringLiteral("sl")), 0, FooterCell::Sum);
    // The amount is calculated per line: its sum is the charged total, set with the labels.
    DBGridEh1->setFooter(DBGridEh1->findColumn(QStringLiteral("zje")), 0, FooterCell::Static);
    // The grid takes the focus by a click but not by Tab, which keeps keyboard work in the code
    // box. FormKeyDown moves the line cursor from there.
    DBGridEh1->view()->setFocusPolicy(Qt::ClickFocus);
    area->addWidget(DBGridEh1);

    // The goods list lies over the lines while a code matches several goods or F7 asks.
    DBGridEh2 = new DataGrid(gridArea);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setDataSource(m_goodsSource);
    SetupShopGrid(*DBGridEh2);
    AddShopGridColumns(*DBGridEh2, {{"id", "商品编号"},
                                    {"spmc", "商品名称"},
                                    {"ggxh", "规格型号"},
                                    {"ys", "颜色"},
                                    {"dw", "单位"},
                                    {"sj", "价格"},
                                    {"sccs", "品牌厂商"},
                                    {"itjsp", "特价商品"}});
    SetShopGridWidths(*DBGridEh2, {{"id", 110}, {"spmc", 220}, {"ggxh", 120}});
    // Enter in the list does the same as a double click: the chosen goods go on the bill.
    // Returning true reports the key as handled.
    DBGridEh2->setEnterKeyHook([this] {
        DBGridEh2DblClick();
        return true;
    });
    connect(DBGridEh2, &DataGrid::cellDoubleClicked, this,
            [this](int, int) { DBGridEh2DblClick(); });
    DBGridEh2->hide();

    static_cast<QVBoxLayout *>(layout())->addWidget(gridArea, 1);
}

// Makes the three small input panels in one loop, alike but for title, hint and validator, and
// then the strip for the member card. The input panels are shown by openPanel and read by
// confirmPanel; the strip is filled by showMember.
void Tfrmposxs::buildPanels()
{
    const char *titles[3] = {"数   量：", "折后单价：", "折 扣 率："};
    const char *hints[3] = {"大于0,按回车键确认", "输入价格,计算折扣。按回车键确认",
                            "小于1,按回车键确认"};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QFrame(gridArea);
        panel->setObjectName(QString::fromLatin1(PanelNames[i]));
        panel->setFrameShape(QFrame::Box);
        panel->setAutoFillBackground(true);
        auto *name = new QLabel(panel);
        name->setObjectName(QStringLiteral("PanelName"));
        auto *box = new QLineEdit(panel);
        box->setObjectName(QStringLiteral("PanelBox"));
        // The quantity box takes digits alone, the rate box digits with at most two decimals: 0.85
        // can be typed, 0.855 cannot. Both patterns also match an empty box, and the second a lone
        // point, so confirmPanel still has to check the text.
        if (i == 0)
            box->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), box));
        else if (i == 2)
            box->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("\\d*(\\.\\d{0,2})?")), box));
        auto *ok = new QPushButton(QStringLiteral("确定"), panel);
        ok->setObjectName(QStringLiteral("PanelOK"));
        auto *cancel = new QPushButton(QStringLiteral("取消"), panel);
        cancel->setObjectName(QStringLiteral("PanelCancel"));
        for (QPushButton *b : {ok, cancel}) {
            // In a dialog an auto-default button would be pressed by Enter, besides the handling
            // in FormKeyDown. Without focus of their own the buttons also leave the cursor in the
            // box when clicked.
            b->setAutoDefault(false);
            b->setFocusPolicy(Qt::NoFocus);
        }
        auto *g = new QGridLayout(panel);
        g->addWidget(new QLabel(QStringLiteral("商品名称："), panel), 0, 0);
        g->addWidget(name, 0, 1, 1, 2);
        g->addWidget(new QLabel(QString::fromUtf8(titles[i]), panel), 1, 0);
        g->addWidget(box, 1, 1, 1, 2);
        auto *hint = new QLabel(QString::fromUtf8(hints[i]), panel);
        SetAccentText(hint, Qt::blue);
        g->addWidget(hint, 2, 0, 1, 3);
        g->addWidget(ok, 3, 1);
        g->addWidget(cancel, 3, 2);
        panel->hide();
        panels[i] = panel;
        panelNames[i] = name;
        panelBoxes[i] = box;
        // Copied per pass, so that each button keeps its own panel; the loop counter itself is
        // gone by the time a button is clicked.
        const Panel kind = Panel(i);
        connect(ok, &QPushButton::clicked, this, [this, kind] { confirmPanel(kind); });
        connect(cancel, &QPushButton::clicked, this, [this] {
            hidePanels();
            Edit1->setFocus();
        });
    }
    // Filled by the member card on the bill.
    memberPanel = new QFrame(this);
    memberPanel->setObjectName(QStringLiteral("memberPanel"));
    memberPanel->setFrameShape(QFrame::StyledPanel);
    auto *member = new QHBoxLayout(memberPanel);
    const char *memberCaptions[6] = {"会员卡号：", "会员姓名：", "卡类别：",
                                     "积分：",     "折扣率：",   "卡内余额："};
    for (int i = 0; i < 6; ++i) {
        member->addWidget(new QLabel(QString::fromUtf8(memberCaptions[i]), memberPanel));
        memberLabels[i] = new QLabel(memberPanel);
        memberLabels[i]->setObjectName(QStringLiteral("memberLabel%1").arg(i + 1));
        memberLabels[i]->setStyleSheet(QStringLiteral("font-weight: bold;"));
        SetAccentText(memberLabels[i], Qt::blue);
        member->addWidget(memberLabels[i]);
        member->addSpacing(12);
    }
    member->addStretch();
    auto *hint = new QLabel(QStringLiteral("按Insert取消卡"), memberPanel);
    SetAccentText(hint, Qt::red);
    member->addWidget(hint);
    memberPanel->hide();
}

// Builds the code box, the two large totals and the key legend. The totals start at zero here and
// are afterwards written by linesChanged and by the methods that begin a new bill.
void Tfrmposxs::buildEntry()
{
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    QFont big = Edit1->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    Edit1->setFont(big);
    hjsl = new QLabel(QStringLiteral("0"), this);
    hjsl->setObjectName(QStringLiteral("hjsl"));
    hjje = new QLabel(PosAmountText(Currency()), this);
    hjje->setObjectName(QStringLiteral("hjje"));
    QFont huge = big;
    huge.setPointSize(big.pointSize() + 10);
    for (QLabel *l : {hjsl, hjje}) {
        l->setFont(huge);
        SetAccentText(l, Qt::red);
        l->setMinimumWidth(160);
    }
    auto *entry = new QHBoxLayout;
    entry->addWidget(caption(QStringLiteral("输入商品编号："), Edit1, this));
    entry->addWidget(Edit1, 1);
    entry->addSpacing(20);
    entry->addWidget(new QLabel(QStringLiteral("合计数量："), this));
    entry->addWidget(hjsl);
    entry->addWidget(new QLabel(QStringLiteral("实收金额："), this));
    entry->addWidget(hjje);
    auto *v = static_cast<QVBoxLayout *>(layout());
    v->addLayout(entry);

    const char *legend[][2] = {
        {"选择仓库：", "F2"},      {"营 业 员：", "F3"},         {"删除当前：", "Delete"},
        {"删除所有：", "End"},     {"选择会员：", "Insert"},     {"结算:", "/ 或 F9"},
        {"修改数量：", "+ 或 F4"}, {"修改单价：", "- 或 F5"},   {"修改折扣：", "* 或 F6"},
        {"解单挂单：", "PageUp"},  {"商品列表：", "F7"},         {"锁定屏幕：", "F8"}};
    auto *keys = new QGridLayout;
    // Six pairs to a row, each pair taking two columns. Entry 7, the unit price, has 7 / 6 = 1 and
    // 7 % 6 = 1, so its caption goes to row 1, column 2 and its key to column 3.
    for (int i = 0; i < 12; ++i) {
        keys->addWidget(new QLabel(QString::fromUtf8(legend[i][0]), this), i / 6, (i % 6) * 2);
        auto *k = new QLabel(QString::fromUtf8(legend[i][1]), this);
        k->setStyleSheet(QStringLiteral("font-weight: bold;"));
        SetAccentText(k, Qt::blue);
        keys->addWidget(k, i / 6, (i % 6) * 2 + 1);
    }
    v->addLayout(keys);
    v->addWidget(memberPanel);
}

void Tfrmposxs::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeOverlays();
}

// Sizes the widgets that no layout manages: the goods list covers the whole grid area and the
// panels stand in its middle. In an area of 1000 by 500 a panel of 360 by 150 is put at (1000 -
// 360) / 2 = 320 and (500 - 150) / 2 = 175.
void Tfrmposxs::placeOverlays()
{
    // A resize may come before buildGrids has made the area; there is nothing to place then.
    if (!gridArea)
        return;
    DBGridEh2->setGeometry(gridArea->rect());
    for (QFrame *p : panels) {
        const QSize s(360, 150);
        p->setGeometry(QRect(QPoint((gridArea->width() - s.width()) / 2,
                                    (gridArea->height() - s.height()) / 2),
                             s));
    }
}

void Tfrmposxs::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // This event comes both when the window gains and when it loses activation; the second test
    // keeps the gain. Closing a message box over the till counts as a gain, so FormActivate runs
    // after messages as well.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

// ---- opening ---------------------------------------------------------------------------------

void Tfrmposxs::FormCreate()
{
    // A rate of 1 means no member discount. It is set before anything is read, so that a rate left
    // in the global by earlier work does not reach this till's first bill.
    MemberDiscountRate = Currency(1);
    BillDate = Clock::now();

    try {
        FillComboDistinct(ComboBox1, QStringLiteral("ckxx"), QStringLiteral("ckmc"));
        CurWarehouseName = LoadDefaultWarehouse();
        ComboBox1->setCurrentText(CurWarehouseName);
    } catch (const std::exception &) {
        // LoadDefaultWarehouse has said that no warehouse is defined; no code finds goods.
        CurWarehouseId = 0;
    }
    // Comes after the warehouse is settled, because the query takes CurWarehouseId. With the id 0
    // from the failure above the window still opens.
    QueryGoods(QString());

    // The salesperson the chooser shows is the bill's: a nameless first row gives nobody's.
    m_handlerIds = FillHandlerBox(ComboBox2);
    CurHandlerId = m_handlerIds.isEmpty() ? 0 : m_handlerIds.first();

    // The number has to be drawn before the lines are loaded, since they are looked up by it. It
    // depends on BillDate, set at the top of this method.
    NewBillNo();
    LoadBillLines();
    clockLabel->setText(nowText());
}

void Tfrmposxs::FormActivate()
{
    // A panel still open (its value was refused by a message, whose closing activates the
    // window again) keeps the cursor, so that the value can be typed again at once.
    QLineEdit *focus = Edit1;
    // At most one panel is visible, because openPanel hides the others first; otherwise the last
    // one found would get the cursor.
    for (int i = 0; i < 3; ++i)
        if (panels[i]->isVisible())
            focus = panelBoxes[i];
    focus->setFocus();
    statusPanels[0]->setText(QStringLiteral("操作员：") + CurUserName);
    statusPanels[1]->setText(hasLines() ? QStringLiteral(" 系统状态：销售")
                                        : QStringLiteral(" 系统状态：待销售"));
}

void Tfrmposxs::NewBillNo()
{
    setBillNo(GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), BillDate));
}

// Keeps the member, the global and the field on screen equal. The other methods change the number
// through here, since a number set in one place alone would load or print a different bill from
// the one shown.
void Tfrmposxs::setBillNo(const QString &billNo)
{
    m_billNo = billNo;
    CurBillNo = billNo;
    xsdh->setText(billNo);
}

// Refills the goods list for the current warehouse. PosGoodsSql writes the values for its
// placeholders into params, so text and values have to be used together. An error is reported here
// and not passed on; callers test m_goods->active() before they use a row.
void Tfrmposxs::QueryGoods(const QString &filter)
{
    QVariantMap params;
    const QString sql = PosGoodsSql(CurWarehouseId, filter, &params);
    try {
        OpenDataSet(m_goods, sql, params);
        // Reads the result to its end, so that fetchedRows() in Edit1KeyUp is the full number of
        // matches and one match can be told from several.
        m_goods->fetchAll();
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
}

// Reads the lines of m_billNo again from the database. CurWarehouseId is a parameter of the query
// too, so recallBill sets it before calling this. The totals are brought up to date even after a
// failed read, so they follow what the dataset now holds.
void Tfrmposxs::LoadBillLines()
{
    try {
        OpenDataSet(m_lines, PosLinesSql(),
                    {{QStringLiteral("dh"), m_billNo},
                     {QStringLiteral("dh1"), m_billNo},
                     {QStringLiteral("ckid"), CurWarehouseId}});
        m_lines->fetchAll();
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    linesChanged();
}

bool Tfrmposxs::hasLines() const
{
    return m_lines->active() && !m_lines->isEmpty();
}

// Gives the goods code of the line under the cursor, or an empty string when the bill has no line.
// confirmPanel takes the empty string as a sign that there is nothing to change.
QString Tfrmposxs::currentSpid() const
{
    return hasLines() ? m_lines->fieldByName(QStringLiteral("spid"))->asString() : QString();
}

// The totals, the state and the warehouse chooser follow the lines.
void Tfrmposxs::linesChanged()
{
    const bool any = hasLines();
    hjsl->setText(ColumnTotal(*m_lines, QStringLiteral("sl")).toString());
    const Currency total = ColumnTotal(*m_lines, QStringLiteral("zje"));
    hjje->setText(PosAmountText(total));
    DBGridEh1->setFooterText(DBGridEh1->findColumn(QStringLiteral("zje")), 0,
                             any ? PosAmountText(total) : QString());
    statusPanels[1]->setText(any ? QStringLiteral(" 系统状态：销售")
                                 : QStringLiteral(" 系统状态：待销售"));
    // The warehouse can be changed only while the bill is empty: goods are queried and added with
    // CurWarehouseId, and a change halfway would mix the lines of two warehouses on one bill.
    ComboBox1->setEnabled(!any);
    DBGridEh1->refreshFooters();
}

// A reload does not keep the cursor by itself, so the line is looked up again by its goods code.
// Further changes to the same line can then follow at once.
void Tfrmposxs::reloadKeeping(const QString &spid)
{
    LoadBillLines();
    if (hasLines() && !spid.isEmpty())
        m_lines->Locate(QStringLiteral("spid"), spid);
}

// ---- keys ------------------------------------------------------------------------------------

bool Tfrmposxs::panelHasFocus() const
{
    QWidget *f = QApplication::focusWidget();
    for (QFrame *p : panels)
        if (f && p->isAncestorOf(f))
            return true;
    return false;
}

// Handles the keys that must be caught on the press, before the focused box turns them into text.
// True means the key is used up; false lets it go on to the widget.
bool Tfrmposxs::FormKeyDown(QKeyEvent *key)
{
    // Goes through close(), so closeEvent asks what to do with a bill that still has lines.
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    QWidget *focus = QApplication::focusWidget();
    // "/" never goes into a panel's box, and the numeric pad's "/" (a checkout key) into no box
    // at all: the next scan would read it as part of its code.
    if (key->text() == QLatin1String("/")
        && (panelHasFocus() || (key->modifiers() & Qt::KeypadModifier)))
        return true;
    // Up and Down move the line cursor from the code box, so that any line can be changed
    // from the keyboard.
    if (focus == Edit1 && hasLines() && DBGridEh2->isHidden()
        && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        if (key->key() == Qt::Key_Up)
            m_lines->prior();
        else
            m_lines->next();
        return true;
    }
    if (focus == Edit1 && hasLines()) {
        const QString t = key->text();
        // Compares the typed text and not the key code, so the signs work from the main keyboard
        // and from the numeric pad. They open a panel when the code box has the focus and the bill
        // has a line; otherwise they are typed as usual.
        if (t == QLatin1String("+") || t == QLatin1String("-") || t == QLatin1String("*")) {
            openPanel(t == QLatin1String("+")   ? Panel::Quantity
                      : t == QLatin1String("-") ? Panel::Price
                                                : Panel::Discount,
                      false);
            return true;
        }
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        for (int i = 0; i < 3; ++i) {
            if (focus == panelBoxes[i]) {
                confirmPanel(Panel(i));
                return true;
            }
        }
    }
    return false;
}

// Carries out the commands on the release of the key. It always returns false, so the focused
// widget gets the release as well.
bool Tfrmposxs::FormKeyUp(QKeyEvent *key)
{
    // Taken before the switch because the commands can empty the bill. After it, a bill that had
    // lines is compared with what is left, and the warehouse chooser is freed if nothing is.
    const bool had = hasLines();
    const int k = key->key();
    // Only the "/" of the numeric pad asks for checkout. The one on the main keyboard stays an
    // ordinary character of a goods code.
    const bool keypadSlash = k == Qt::Key_Slash && (key->modifiers() & Qt::KeypadModifier);
    switch (k) {
    case Qt::Key_F8:
        lockScreen();
        break;
    case Qt::Key_F7:
        QueryGoods(QString());
        DBGridEh2->show();
        DBGridEh2->raise();
        DBGridEh2->view()->setFocus();
        break;
    case Qt::Key_F2:
        if (ComboBox1->isEnabled())
            ComboBox1->setFocus();
        break;
    case Qt::Key_F3:
        ComboBox2->setFocus();
        break;
    case Qt::Key_Insert:
        mnuHyClick();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the code box looks the code up. Elsewhere it brings the cursor back to the code
        // box, except in a panel, where the press has already confirmed the value, and while the
        // goods list is open.
        if (QApplication::focusWidget() == Edit1)
            Edit1KeyUp();
        else if (!panelHasFocus() && DBGridEh2->isHidden())
            Edit1->setFocus();
        break;
    case Qt::Key_PageUp:
        mnuGdClick();
        break;
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F6:
        if (had)
            openPanel(k == Qt::Key_F4 ? Panel::Quantity
                      : k == Qt::Key_F5 ? Panel::Price
                                        : Panel::Discount,
                      true);
        break;
    case Qt::Key_F9:
        if (had)
            mnujsClick();
        break;
    case Qt::Key_Delete:
        // The test matters here: without lines currentSpid() would be empty, and DeleteLines takes
        // an empty code as the whole bill, as the End key uses it.
        if (had)
            DeleteLines(m_billNo, currentSpid());
        break;
    case Qt::Key_End:
        if (had) {
            DeleteLines(m_billNo, QString());
            hjsl->setText(QStringLiteral("0"));
            hjje->setText(PosAmountText(Currency()));
        }
        break;
    default:
        if (keypadSlash && had && !panelHasFocus())
            mnujsClick();
        break;
    }
    if (had)
        ComboBox1->setEnabled(!hasLines());
    return false;
}

// ---- code box and goods list -----------------------------------------------------------------

void Tfrmposxs::Edit1KeyUp()
{
    const QString typed = Edit1->text().trimmed();
    // Nothing typed means nothing to look up. This also catches the release of the Enter that
    // confirmed a panel: its press moved the focus to this box, so the release arrives here.
    if (typed.isEmpty())
        return;
    QueryGoods(typed);
    const int rows = m_goods->active() ? m_goods->fetchedRows() : 0;
    if (rows == 0) {
        Msg::info(QStringLiteral("库存中没有包含的商品!"));
        // Leaves just the selected part of the text in the box; with no selection this empties it
        // for the next code.
        Edit1->setText(Edit1->selectedText());
        FormActivate();
        return;
    }
    if (rows == 1) {
        // The single match is the list's current row, so it can be taken as if it had been
        // double-clicked, without showing the list.
        DBGridEh2DblClick();
        return;
    }
    DBGridEh2->show();
    DBGridEh2->raise();
    DBGridEh2->view()->setFocus();
}

// Puts the goods of the list's current row on the bill. It serves the double click, Enter in the
// list and the single match of a typed code, so it cannot assume that the list was visible.
void Tfrmposxs::DBGridEh2DblClick()
{
    DBGridEh2->hide();
    if (!m_goods->active() || m_goods->isEmpty()) {
        Edit1->setFocus();
        return;
    }
    const QString spid = m_goods->fieldByName(QStringLiteral("id"))->asString();
    CurGoodsName = m_goods->fieldByName(QStringLiteral("spmc"))->asString();
    PosBill bill;
    bill.billNo = m_billNo;
    // Tells AddPosGoods that the bill begins with this line. It is read from the loaded lines, so
    // m_lines has to match the database at this point.
    bill.firstLine = !hasLines();
    bill.billDate = BillDate;
    bill.warehouseId = CurWarehouseId;
    bill.operatorName = CurUserName;
    bill.member = CurMemberId != 0;
    bill.memberRate = MemberDiscountRate;
    const PosLineResult r = AddPosGoods(bill, spid);
    if (!r.ok) {
        refused(r);
        return;
    }
    // The result carries the number the bill goes on under, which need not be the one sent. It is
    // taken over before the reload, because the lines are looked up by it.
    setBillNo(r.billNo);
    LoadBillLines();
    m_lines->Locate(QStringLiteral("spid"), spid);
    Edit1->clear();
    Edit1->setFocus();
}

// ---- panels ----------------------------------------------------------------------------------

void Tfrmposxs::hidePanels()
{
    for (QFrame *p : panels)
        p->hide();
}

// Needs a current line, whose name and values it reads; the callers test hasLines() first. With
// fill, as from F4 to F6, the box gets the line's present value. Without it, as from "+", "-" and
// "*", the box keeps what it last held. In both cases the text is selected, so the first key typed
// replaces it.
void Tfrmposxs::openPanel(Panel panel, bool fill)
{
    hidePanels();
    const int i = int(panel);
    // The cashier sees which line the panel changes, however it was opened.
    panelNames[i]->setText(m_lines->fieldByName(QStringLiteral("spmc"))->asString());
    if (fill) {
        const char *field = panel == Panel::Quantity ? "sl"
                            : panel == Panel::Price  ? "zqdj"
                                                     : "dzl";
        panelBoxes[i]->setText(
            Currency::fromVariant(m_lines->fieldByName(QString::fromLatin1(field))->value())
                .toString());
    }
    placeOverlays();
    panels[i]->show();
    panels[i]->raise();
    panelBoxes[i]->setFocus();
    panelBoxes[i]->selectAll();
}

// Checks the box and writes its value to the line under the cursor. A value that cannot be read or
// is refused leaves the panel open with the cursor in the box; success closes it and reloads the
// lines. The line is found by its goods code, taken once at the start.
void Tfrmposxs::confirmPanel(Panel panel)
{
    const QString spid = currentSpid();
    if (spid.isEmpty()) {
        hidePanels();
        return;
    }
    const QString text = panelBoxes[int(panel)]->text().trimmed();
    PosLineResult r;
    try {
        switch (panel) {
        case Panel::Quantity:
            r = SetPosQuantity(m_billNo, spid, ReadQuantityText(text));
            break;
        case Panel::Price:
        case Panel::Discount: {
            // The box lets only digits and a point in: what is left may still be no number
            // (empty, a lone point). The message names the box and what it holds.
            const QString name =
                panel == Panel::Price ? QStringLiteral("单价") : QStringLiteral("折扣率");
            const std::optional<Currency> value = ReadAmountText(text);
            if (!value) {
                Msg::error(text.isEmpty()
                               ? QStringLiteral("请输入%1。").arg(name)
                               : QStringLiteral("“%1”不是有效的%2，请重新输入。").arg(text, name));
                panelBoxes[int(panel)]->setFocus();
                return;
            }
            r = panel == Panel::Price ? SetPosPrice(m_billNo, spid, *value)
                                      : SetPosRate(m_billNo, spid, *value);
            break;
        }
        }
    } catch (const ConversionError &e) {
        Msg::error(e.message());
        panelBoxes[int(panel)]->setFocus();
        return;
    }
    // A closed bill can take no value at all, so the panel goes away and refused() starts a new
    // bill. Any other refusal concerns the value and leaves the panel open to correct it.
    if (!r.ok && r.closed) {
        hidePanels();
        refused(r);
        return;
    }
    if (!r.ok) {
        Msg::info(r.error);
        panelBoxes[int(panel)]->setFocus();
        return;
    }
    hidePanels();
    reloadKeeping(spid);
    Edit1->setFocus();
}

// ---- deleting, choosers, lock, menus ---------------------------------------------------------

void Tfrmposxs::DeleteLines(const QString &billNo, const QString &spid)
{
    const PosLineResult r = DeletePosLines(billNo, spid);
    if (!r.ok) {
        refused(r);
        return;
    }
    LoadBillLines();
}

// Runs on any change of the chooser's text, also one made by code. m_creating marks the changes
// that come from the program, during start and in recallBill, where the globals are already set.
void Tfrmposxs::warehouseChosen()
{
    if (m_creating)
        return;
    CurWarehouseName = ComboBox1->currentText();
    try {
        CurWarehouseId = GetWarehouseIdByName(CurWarehouseName);
    } catch (const std::exception &) {
    }
}

void Tfrmposxs::lockScreen()
{
    LockScreen();
    FormActivate();
}

void Tfrmposxs::openMenuWindow(const QString &name, const QString &caption)
{
    // Has to be taken before the window opens, which may set the same globals for its own use.
    const SavedTillState saved;
    AppServices::showWindow(name, caption);
    saved.restore();
    // The globals have just been restored, and the chooser is only brought in line with them.
    // Without the blocker, setting its text could call warehouseChosen and look the warehouse up
    // again.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->setCurrentText(CurWarehouseName);
    FormActivate();
}

// Takes the bill from payment through booking to the receipt and then to a new bill. A payment
// broken off leaves the bill as it was, and a failed booking is reported before anything is
// printed. Booking, member receipt, printing and the new bill have to stay in this order, since
// each uses what the step before left.
void Tfrmposxs::mnujsClick()
{
    ++m_checkoutRequests;
    // Whatever the checkout key left in the code box is not the next goods code.
    Edit1->clear();
    if (!hasLines())
        return;
    // A panel still open names a line of this bill; what it holds unconfirmed is not part of
    // the sale, and after it the panel would stand over the next, empty bill.
    hidePanels();
    // The payment window gets the amount as the text on screen, and sale.due is read back from the
    // same text below. What the cashier sees, what is paid and what is booked thus start from one
    // figure.
    PayDueText = hjje->text();
    bool print = true;
    const bool paid = ExecutePosPayment(&print);
    if (!paid) {
        FormActivate();
        return;
    }
    PosSale sale;
    sale.billNo = m_billNo;
    // The sale is dated with the day of payment, whereas BillDate was set when the window was
    // created and serves the bill number.
    sale.date = Clock::today();
    sale.warehouseId = CurWarehouseId;
    sale.warehouseName = CurWarehouseName;
    sale.handlerId = CurHandlerId;
    sale.handlerName = ComboBox2->currentText();
    sale.memberId = CurMemberId;
    sale.cardNo = CurMemberCardNo;
    if (CurMemberId != 0) {
        // A member's name that cannot be read does not stop the sale: it goes on with an empty
        // name, while id and card number are still passed.
        try {
            sale.memberName = GetMemberName(CurMemberCardNo);
        } catch (const std::exception &) {
        }
    }
    sale.payment = PayAmounts;
    sale.kindText = LastPosPayment ? LastPosPayment->KindText : QStringLiteral("现金");
    sale.due = ReadAmountText(PayDueText).value_or(Currency());
    sale.operatorName = CurUserName;
    const PosSaleBooking r = BookPosSale(sale);
    if (!r.ok) {
        // The bill stays on screen as it was, under its number, with its member, unless
        // another till has booked it meanwhile.
        Msg::error(r.error);
        if (billBookedElsewhere())
            startNewBill();
        FormActivate();
        return;
    }
    // Filled before printing, because PrintReceipt takes the card number and the points of this
    // sale from it.
    if (CurMemberId != 0)
        LastMemberReceipt = Thykxx{CurMemberCardNo, PayAmounts.card, r.salePoints};
    // Must come before startNewBill: the receipt reads m_billNo, the loaded lines and the current
    // member, and all three change there.
    if (print)
        PrintReceipt(sale.memberName, r.memberPoints);
    startNewBill();
    FormActivate();
}

// Leaves the till as for a new customer: next number, its lines, totals at zero, no member.
// Dropping the member also sets the rate back to 1, so that the next customer does not get the
// last one's discount.
void Tfrmposxs::startNewBill()
{
    NewBillNo();
    LoadBillLines();
    hjsl->setText(QStringLiteral("0"));
    hjje->setText(PosAmountText(Currency()));
    ComboBox1->setEnabled(true);
    showMember(nullptr);
    CardAmount = Currency();
}

// When the question itself fails the answer is false, so the bill stays on screen and is not
// replaced on an uncertain state.
bool Tfrmposxs::billBookedElsewhere() const
{
    try {
        return PosBillBooked(m_billNo);
    } catch (const std::exception &) {
        return false;
    }
}

// Common end of a refused change. A closed bill can no longer be worked on and is replaced by a
// new one; for other refusals the lines are read again, so that the screen shows what the database
// holds.
void Tfrmposxs::refused(const PosLineResult &r)
{
    Msg::error(r.error);
    if (r.closed)
        startNewBill();
    else
        LoadBillLines();
    FormActivate();
}

// Picks the template by whether a member is on the bill and hands the lines and named values to
// PrintBill. The payment values come from LastPosPayment, so this belongs right after
// ExecutePosPayment; without one, default values are printed.
void Tfrmposxs::PrintReceipt(const QString &memberName, Currency memberPoints)
{
    const bool member = CurMemberId != 0;
    BillPrintJob job;
    job.templateName = member ? QStringLiteral("poshy.rmf") : QStringLiteral("posxs.rmf");
    job.missing = MissingTemplateMessage::FullPath;
    job.company = CompanyVariables::ShortName;
    // The job holds just a pointer to these rows, so they have to live until PrintBill returns.
    const Report::DataSetRows rows(*m_lines);
    job.lines = &rows;
    const Tpossf pay = LastPosPayment.value_or(Tpossf());
    job.variables = {{QStringLiteral("ck"), ComboBox1->currentText()},
                     {QStringLiteral("dh"), m_billNo},
                     {QStringLiteral("rq"), Clock::today().toString(QStringLiteral("yyyy-MM-dd"))},
                     {QStringLiteral("czy"), CurUserName},
                     {QStringLiteral("khmc"), member ? memberName : WalkInCustomerName},
                     {QStringLiteral("yfje"), PosPlainAmount(pay.AmountDue)},
                     {QStringLiteral("fkfs"), pay.KindText},
                     {QStringLiteral("fk"), PosPlainAmount(pay.AmountPaid)},
                     {QStringLiteral("zl"), PosPlainAmount(pay.Change)}};
    // Both tests are needed: LastMemberReceipt may still hold an earlier member's sale when the
    // present customer has no card.
    if (member && LastMemberReceipt) {
        job.variables << qMakePair(QStringLiteral("hybh"), LastMemberReceipt->CardNo)
                      << qMakePair(QStringLiteral("hybcjf"),
                                   LastMemberReceipt->SalePoints.toString())
                      << qMakePair(QStringLiteral("hyzjf"), memberPoints.toString());
    }
    PrintBill(job, this);
}

// ---- closing ---------------------------------------------------------------------------------

void Tfrmposxs::reject()
{
    close();
}

// An empty bill closes without a question. For a bill with lines the cashier pays it, deletes it
// or stays; the window does not close over lines that could not be deleted.
void Tfrmposxs::closeEvent(QCloseEvent *event)
{
    if (!hasLines()) {
        event->accept();
        return;
    }
    switch (Msg::ask(QStringLiteral("当前单据未保存，是否进行结账?"),
                     Msg::Yes | Msg::No | Msg::Cancel)) {
    case Msg::Yes:
        // The window stays open for the payment, and also after it: mnujsClick has then started a
        // new bill, and closing has to be asked for again.
        event->ignore();
        mnujsClick();
        return;
    case Msg::No: {
        const PosLineResult r = DeletePosLines(m_billNo, QString());
        // A bill another till booked meanwhile is that till's sale: nothing to delete here.
        if (!r.ok && !r.closed) {
            Msg::error(r.error);
            event->ignore();
            return;
        }
        event->accept();
        return;
    }
    default:
        event->ignore();
        return;
    }
}

void ShowPos()
{
    Tfrmposxs window;
    window.setWindowState(Qt::WindowMaximized);
    Modal::exec(window);
}

// ---- member card and held bills ----------------------------------------------------------------

void Tfrmposxs::showMember(const MemberOnBill *m)
{
    CurMemberId = m ? m->id : 0;
    CurMemberCardNo = m ? m->cardNo : QString();
    MemberDiscountRate = m ? m->rate : Currency(1);
    const QString values[6] = {m ? m->cardNo : QString(),
                               m ? m->name : QString(),
                               m ? m->className : QString(),
                               m ? m->points.toString() : QString(),
                               m ? m->rate.toString() : QString(),
                               m ? PosAmountText(m->balance) : QString()};
    for (int i = 0; i < 6; ++i)
        memberLabels[i]->setText(values[i]);
    memberPanel->setVisible(m != nullptr);
    statusPanels[2]->setText(m ? QStringLiteral("客户：") + m->name
                                     + QStringLiteral("  客户类别") + m->className
                               : QString(QStringLiteral("客户：") + WalkInCustomerName));
}

// Passes the new rate and the one before it for the lines already on the bill. If a member with
// rate 0.9 is taken off, SetPosMemberRate gets 1 as the new and 0.9 as the previous rate. An empty
// bill needs nothing, since later goods get the rate through PosBill.
void Tfrmposxs::applyMemberRate(Currency previousRate)
{
    if (!hasLines())
        return;
    const PosLineResult r = SetPosMemberRate(m_billNo, MemberDiscountRate, previousRate);
    if (!r.ok) {
        refused(r);
        return;
    }
    LoadBillLines();
}

void Tfrmposxs::mnuHyClick()
{
    // Has to be read before the prompt and showMember, both of which may change the global;
    // afterwards the old rate could not be told any more.
    const Currency previousRate = MemberDiscountRate;
    ShowMemberCardPrompt();
    MemberOnBill member;
    bool found = false;
    // 9999 is a disabled card: no member.
    if (CurMemberId != 0 && CurMemberId != 9999) {
        try {
            found = LoadMemberOnBill(CurMemberId, &member);
        } catch (const std::exception &e) {
            Msg::error(Db::ErrorText(e));
        }
    }
    // Without a usable member, or when reading him failed, the bill goes back to the walk-in
    // customer, including the rate of 1 that applyMemberRate then passes on.
    showMember(found ? &member : nullptr);
    applyMemberRate(previousRate);
    FormActivate();
}

// One key does both: a bill with lines is put aside, an empty one makes room for a held bill. A
// recall can therefore never replace lines that are still open.
void Tfrmposxs::mnuGdClick()
{
    if (hasLines())
        holdBill();
    else
        recallBill();
    FormActivate();
}

int Tfrmposxs::GetBillWarehouse(const QString &billNo) { return HeldBillWarehouse(billNo); }

void Tfrmposxs::holdBill()
{
    if (!Msg::confirm(QStringLiteral("确定要挂单吗?")))
        return;
    // An empty card number means no member. Warehouse and card go with the held bill because the
    // till's globals are reset for the next customer; recallBill asks for both again by the bill
    // number.
    const HeldHeader header{m_billNo,   CurWarehouseId, Clock::today(), CurHandlerId,
                            CurUserName, CurMemberId != 0 ? CurMemberCardNo : QString()};
    const QString error = HoldBill(header);
    // HoldBill answers with a text, and an empty one is success. After an error the bill stays on
    // screen, unless it has meanwhile been booked at another till.
    if (!error.isEmpty()) {
        Msg::error(error);
        if (billBookedElsewhere())
            startNewBill();
        return;
    }
    NewBillNo();
    LoadBillLines();
    hjsl->setText(QStringLiteral("0"));
    hjje->setText(PosAmountText(Currency()));
    showMember(nullptr);
    Msg::info(QStringLiteral("挂单成功!"));
    ComboBox1->setEnabled(true);
}

// Brings a held bill back as the current one. Everything that may fail is first read into local
// variables, so an error or a bill taken by someone else leaves number, warehouse and lines as
// they are.
void Tfrmposxs::recallBill()
{
    QString billNo;
    int warehouse = 0;
    QString warehouseName;
    QString card;
    try {
        if (HeldBillNumbers().isEmpty()) {
            Msg::info(QStringLiteral("系统中没有需要解挂的数据!"));
            return;
        }
        billNo = ShowHeldBills();
        // "0" is the list's answer for no bill chosen.
        if (billNo == QLatin1String("0"))
            return;
        // The list may have stood open for a while, and another till can have taken the bill since
        // it was filled, so the chosen number is checked once more.
        if (!IsHeldBill(billNo)) {
            Msg::info(QStringLiteral("挂单%1已被其他收银机解挂或结账!").arg(billNo));
            return;
        }
        warehouse = GetBillWarehouse(billNo);
        warehouseName = GetWarehouseNameById(warehouse);
        card = HeldBillCard(billNo);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
        return;
    }
    // Number and warehouse are set before LoadBillLines, which uses both as parameters.
    setBillNo(billNo);
    CurWarehouseId = warehouse;
    CurWarehouseName = warehouseName;
    m_creating = true;   // the chooser follows the bill without choosing anew
    ComboBox1->setCurrentIndex(ComboBox1->findText(warehouseName));
    m_creating = false;
    LoadBillLines();
    ComboBox1->setEnabled(false);

    // The held member comes back when his card is still good; the lines keep their rates.
    MemberOnBill member;
    bool found = false;
    if (!card.isEmpty()) {
        try {
            const MemberCardAnswer a = CheckHeldMemberCard(card, Clock::today());
            // Id 0 means the card is not accepted, and the message says why. The bill is still
            // recalled, then without a member.
            if (a.memberId == 0)
                Msg::info(a.message);
            else
                found = LoadMemberOnBill(a.memberId, &member);
        } catch (const std::exception &e) {
            Msg::error(Db::ErrorText(e));
        }
    }
    // Called in either case, so that a member shown before the recall does not stay on a bill that
    // is not his. applyMemberRate is left out on purpose of the lines, which hold the rates they
    // were put aside with.
    showMember(found ? &member : nullptr);
    Msg::info(QStringLiteral("解挂成功!"));
}
