/*
 * Runs the customer bill window, from the first picked goods line to the booked and printed bill.
 * A CustomerBillKind supplies the captions, SQL, booking and printing functions and the switches,
 * so one window class can serve several kinds of bill, and SalesKind fills it in for sales. Picked
 * lines are held in the database under the current bill number until save() books them, mayLeave()
 * discards them or the user goes on editing. The globals CurCustomerId, CurWarehouseId, BillDate
 * and BillStateCaption carry the state between the handlers. A second page lists the day's bills
 * with the lines of the selected one and can print them again.
 */
#include "shop/spxs.h"

#include "platform/ui/TextContrast.h"
#include "core/AppCatalog.h"
#include "core/Globals.h"
#include "platform/db/Statement.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/report/ReportDataSetRows.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"
#include "platform/ui/ChineseDates.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "shop/BillShared.h"
#include "shop/lssp.h"
#include "shop/xs_booking.h"
#include "shop/xs_print.h"
#include "shop/xs_p.h"
#include "shop/xscecl.h"
#include "shop/xssp.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {


// Makes a label whose "&" digit moves the focus to the buddy, so "(&1)" answers to Alt+1. The
// buddy link is also used by save(), which asks for the paid box's caption through
// DataBinder::buddyCaption.
QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

} // namespace

// Describes the sales bill. The object is built once, at the first call, and lives until the
// program ends, so windows and lambdas may keep references to it. Members not assigned here keep
// the defaults of CustomerBillKind.
const CustomerBillKind &SalesKind()
{
    static const CustomerBillKind kind = [] {
        CustomerBillKind k;
        k.title = QStringLiteral("商品销售");
        k.windowName = QStringLiteral("frmSPXS");
        k.numberCaption = QStringLiteral("销售单号：");
        k.warehouseCaption = QStringLiteral("出货仓库(&2)：");
        k.dateCaption = QStringLiteral("销售日期(&3):");
        k.dueCaption = QStringLiteral("金额(&4)：");
        k.paidCaption = QStringLiteral("实付(&5)：");
        k.handlerCaption = QStringLiteral("经 办 人(&7)：");
        k.remarkCaption = QStringLiteral("备    注(&8)：");
        k.previewCaption = QStringLiteral("预览单据(F9)");
        k.draft = SalesDraft();
        // The date is passed in because a number is drawn for the bill's own date: NewBillNo hands
        // over BillDate, which the user can change.
        k.newNumber = [](const QDateTime &d) {
            return GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), d);
        };
        k.linesSql = HeldLinesSql();
        k.deleteLine = [](const QString &no, const QString &spid) { DeleteOrderLine(no, spid); };
        k.picker = [](const BillLineTarget &b) { return ShowSalesPicker(b); };
        k.lineInput = [](BillLineTarget &line) { return ShowSalesLineInput(line); };
        k.saveQuestion = QStringLiteral("商品销售单保存后不能再修改，是否确定保存?");
        k.book = [](const SalesBill &b) { return BookSalesBill(b); };
        k.logText = SalesLogText;
        k.logApp = QStringLiteral("商品销售");
        k.notice = QStringLiteral("商品销售单登记成功!");
        k.printJob = SalesPreviewJob;
        k.pickerName = QStringLiteral("frmLssp");
        k.pickerTitle = QStringLiteral("商品销售(选择商品)");
        // The goods offered depend on the warehouse of the bill, which is why linesShown locks the
        // warehouse box once a line exists.
        k.goodsSql = [](const BillLineTarget &b, const QString &text, QVariantMap *params) {
            return StockedGoodsSql(b.warehouseId, text, params);
        };
        k.lineName = QStringLiteral("frmxssp");
        k.lineTitle = QStringLiteral("销售商品");
        k.lineGroup = QStringLiteral("商品销售");
        k.priceCaption = QStringLiteral("参考售价：");
        // The line carries its bill number, date and first-line flag itself, so the writer needs
        // no access to the window.
        k.writeLine = [](const BillLineTarget &l, int q, Currency price, Currency rate) {
            return WriteSalesLine(l.billNo, l.firstLine, l.spid, q, price, rate, l.billDate);
        };
        return k;
    }();
    return kind;
}

// Delegates to the general constructor, so the plain sales window and a window of another kind are
// set up in the same way.
TfrmSPXS::TfrmSPXS(QWidget *parent) : TfrmSPXS(SalesKind(), parent) {}

namespace {

// The customer bill's line grid: goods, price, quantity (and the rate of a sale), amounts summed.
DataGrid *customerLinesGrid(const CustomerBillKind &kind, DataSet *lines)
{
    auto *grid = new DataGrid;
    grid->setDataSource(new DataSource(lines, grid));
    SetupShopGrid(*grid);
    grid->setFooterRowCount(1);
    const struct {
        const char *field, *title;
        int width;
    } columns[] = {{"spid", "编号", 80},    {"spmc", "名称", 170}, {"dw", "单位", 45},
                   {"ggxh", "规格型号", 90}, {"ys", "颜色", 55},    {"dj1", "单价", 90},
                   {"sl", "数量", 55},       {"dzl", "折扣率", 55}, {"zje1", "金额", 100}};
    // A kind without a rate skips the dzl column, which moves the amount column one place to the
    // left; the footer index below has to follow.
    for (const auto &c : columns) {
        if (!kind.rateColumn && qstrcmp(c.field, "dzl") == 0)
            continue;
        grid->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.title)).width = c.width;
    }
    grid->columnsChanged();
    grid->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计："));
    grid->setFooter(6, 0, FooterCell::Sum);
    // With the rate column the fields run from spid at 0 to sl at 6, dzl at 7 and zje1 at 8.
    // Without it zje1 is at 7. The quantity stays at 6 in both cases because it stands before the
    // rate.
    grid->setFooter(kind.rateColumn ? 8 : 7, 0, FooterCell::Sum);
    return grid;
}

// Builds the layout for the base class. The grid builder captures kind by reference, so the kind
// must outlive any use of the layout; the static object from SalesKind does.
BillFrameLayout customerLayout(const CustomerBillKind &kind)
{
    BillFrameLayout l = PartnerBillLayout(kind.windowName, kind.title, [&kind](DataSet *lines) {
        return customerLinesGrid(kind, lines);
    });
    l.modifyName = "btnmodi";
    return l;
}

} // namespace

// The base class is built before m_kind is set, so the layout is made from the constructor's
// parameter and not from the member. Handlers that check m_creating do nothing until the last
// statement clears it, so filling the boxes does not count as a user's choice.
TfrmSPXS::TfrmSPXS(const CustomerBillKind &kind, QWidget *parent)
    : BillFrame(customerLayout(kind), parent), m_kind(kind)
{
    setFixedSize(861, 630);

    // The formats are set in the open hook because the lines are opened again and again while the
    // bill grows, and each opening needs them.
    lines()->AfterOpen = [](DataSet &ds) {
        SetMoneyFormat(&ds, QStringLiteral("dj1"));
        SetMoneyFormat(&ds, QStringLiteral("zje1"));
    };
    // The day's bills and their lines have data sets of their own, so browsing them does not
    // disturb the draft held in lines().
    m_today = new DataSet(Db::shared(), this);
    m_today->setReadOnly(true);
    m_todaySource = new DataSource(m_today, this);
    m_todayLines = new DataSet(Db::shared(), this);
    m_todayLines->setReadOnly(true);
    m_todayLinesSource = new DataSource(m_todayLines, this);

    PageButton1 = new QPushButton(QStringLiteral("商品销售"), this);
    PageButton2 = new QPushButton(QStringLiteral("今日销售"), this);
    auto *pages = new QButtonGroup(this);
    // Without focus or auto-default the page buttons neither take the cursor out of an entry box
    // nor react to Enter. The group keeps just one of them checked.
    for (QPushButton *b : {PageButton1, PageButton2}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        pages->addButton(b);
    }
    // The ids equal the page indexes in PageControl1, so the clicked id can be used directly as
    // the page number.
    pages->setId(PageButton1, 0);
    pages->setId(PageButton2, 1);
    PageButton1->setChecked(true);
    PageButton1->setText(m_kind.title);
    // A kind without the day's list hides both buttons, which leaves the user on page 0. The
    // second page is still built, so its widgets exist for every kind.
    PageButton1->setVisible(m_kind.todayPage);
    PageButton2->setVisible(m_kind.todayPage);
    PageControl1 = new QStackedWidget(this);
    auto *salesPage = new QWidget;
    auto *todayPage = new QWidget;
    PageControl1->addWidget(salesPage);
    PageControl1->addWidget(todayPage);
    buildSalesPage(salesPage);
    buildTodayPage(todayPage);
    // idClicked comes only from a click, not from setChecked, so the setChecked calls in
    // PageControl1Change do not lead back here.
    connect(pages, &QButtonGroup::idClicked, this, [this](int id) {
        PageControl1->setCurrentIndex(id);
        PageControl1Change(id);
    });

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(2);
    tabs->addWidget(PageButton1);
    tabs->addWidget(PageButton2);
    tabs->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(tabs);
    layout->addWidget(PageControl1, 1);

    // Has to follow both page builders, since the pointers listed here are set there.
    NameControls({{PageButton1, "PageButton1"}, {PageButton2, "PageButton2"},
                  {PageControl1, "PageControl1"}, {LabelNo, "LabelNo"}, {xsdh, "xsdh"},
                  {Edit1, "Edit1"}, {SpeedButton1, "SpeedButton1"}, {ghsgrid, "ghsgrid"},
                  {ghspanel, "ghspanel"}, {label_yfje, "label_yfje"}, {Label_sfje, "Label_sfje"},
                  {Label_xcje, "Label_xcje"}, {ComboBox1, "ComboBox1"},
                  {btnPreview, "btnPreview"}, {yfje, "yfje"}, {sfje, "sfje"}, {ysdh, "ysdh"},
                  {PanelNew, "PanelNew"}, {btnPrint, "btnPrint"}, {btnNew, "btnNew"},
                  {DBGridList, "DBGridList"}, {DBGridDetail, "DBGridDetail"},
                  {btnPrint1, "btnPrint1"}});
    // Runs with all widgets in place, because it fills the boxes of the first page, and while
    // m_creating is still set.
    FormCreate();
    m_creating = false;
}

TfrmSPXS::~TfrmSPXS() = default;

// Creates and lays out the entry page and connects its signals. Values are filled in later by
// FormCreate; only captions and the visibility of the optional controls come from the kind here.
void TfrmSPXS::buildSalesPage(QWidget *page)
{
    // The controls come without a parent: the page adopts them in the order they are laid out,
    // which is their tab order.
    LabelNo = new QLabel(m_kind.numberCaption);
    xsdh = new QLineEdit;
    xsdh->setReadOnly(true);
    xsdh->setFrame(false);
    xsdh->setFocusPolicy(Qt::NoFocus);
    xsdh->setStyleSheet(QStringLiteral("background: transparent; font-weight: bold;"));
    SetAccentText(xsdh, Qt::red);
    QLabel *title = titleLabel();
    QFont tf = title->font();
    tf.setPointSize(tf.pointSize() + 6);
    tf.setBold(true);
    title->setFont(tf);

    Edit1 = new QLineEdit;
    // The filter sees the keys before the line edit does, which lets it open the customer list,
    // take Enter for itself or refuse typing into a locked customer box.
    Edit1->installEventFilter(this);
    SpeedButton1 = new QToolButton;
    SpeedButton1->setText(QStringLiteral("…"));
    SpeedButton1->setToolTip(QStringLiteral("Alt+A选择客户"));
    SpeedButton1->setShortcut(QKeySequence(QStringLiteral("Alt+A")));
    ComboBox1 = new QComboBox;
    SetChineseDateFormat(dateBox(), QStringLiteral("yyyy年M月d日"));

    ghspanel = new QGroupBox(QStringLiteral("客户帐目"));
    label_yfje = new QLabel(ghspanel);
    Label_sfje = new QLabel(ghspanel);
    Label_xcje = new QLabel(ghspanel);
    auto *strip = new QHBoxLayout(ghspanel);
    strip->addWidget(label_yfje);
    strip->addWidget(Label_sfje);
    strip->addWidget(Label_xcje);
    ghspanel->hide();

    addButton()->setToolTip(QStringLiteral("添加销售商品"));
    modifyButton()->setToolTip(QStringLiteral("修改商品数量"));
    btnPreview = new QPushButton(m_kind.previewCaption);
    // F9 serves both pages through this one action: on the entry page it previews the draft, on
    // the other page it prints the selected bill of the day. It does nothing while the line
    // buttons are not shown.
    addLineButton(btnPreview, "btnPreview", Qt::Key_F9, [this] {
        if (!lineButtonsShown())
            return;
        if (PageControl1->currentIndex() == 0)
            btnPreviewClick();
        else
            btnPrint1Click();
    });
    lineButtons()->hide();

    // Read-only because the amount due follows the sum of the lines, which linesShown passes to
    // m_amounts; the user types only the amount paid.
    yfje = new MoneyEdit;
    yfje->setReadOnly(true);
    sfje = new MoneyEdit;
    m_amounts = std::make_unique<BillAmounts>(yfje, sfje);
    ysdh = new QLineEdit;
    // This panel is more than decoration: saved() takes its hidden state as the mark of a draft.
    // Showing or hiding it elsewhere would change how keys, printing and leaving behave.
    PanelNew = new QWidget;
    btnPrint = new QPushButton(QStringLiteral("打印单据(F9)"), PanelNew);
    btnNew = new QPushButton(QStringLiteral("新单据(F1)"), PanelNew);
    auto *newButtons = new QHBoxLayout(PanelNew);
    newButtons->setContentsMargins(0, 0, 0, 0);
    newButtons->addWidget(btnPrint);
    newButtons->addWidget(btnNew);
    PanelNew->hide();
    for (QPushButton *b : {btnPrint, btnNew})
        b->setAutoDefault(false);

    auto *head = new QHBoxLayout;
    head->addWidget(title);
    head->addStretch();
    head->addWidget(LabelNo);
    head->addWidget(xsdh);
    xsdh->setFixedWidth(150);

    auto *entry = new QGridLayout;
    entry->addWidget(caption(QStringLiteral("客户名称(&1)："), Edit1, page), 0, 0);
    auto *customer = new QHBoxLayout;
    customer->setSpacing(0);
    customer->addWidget(Edit1, 1);
    customer->addWidget(SpeedButton1);
    entry->addLayout(customer, 0, 1);
    entry->addWidget(caption(m_kind.warehouseCaption, ComboBox1, page), 0, 2);
    entry->addWidget(ComboBox1, 0, 3);
    entry->addWidget(caption(m_kind.dateCaption, dateBox(), page), 0, 4);
    entry->addWidget(dateBox(), 0, 5);
    entry->setColumnStretch(1, 2);
    entry->setColumnStretch(3, 1);
    entry->setColumnStretch(5, 1);

    auto *goodsRow = new QHBoxLayout;
    goodsRow->addWidget(addButton());
    goodsRow->addWidget(lineButtons());
    goodsRow->addStretch();

    auto *foot = new QGridLayout;
    foot->addWidget(caption(m_kind.dueCaption, yfje, page), 0, 0);
    foot->addWidget(yfje, 0, 1);
    foot->addWidget(caption(m_kind.paidCaption, sfje, page), 0, 2);
    foot->addWidget(sfje, 0, 3);
    // Kept as a member so that the caption and its box can be hidden together for kinds without a
    // source number.
    ysdhCaption = caption(QStringLiteral("原始单号(&6)："), ysdh, page);
    foot->addWidget(ysdhCaption, 0, 4);
    foot->addWidget(ysdh, 0, 5);
    ysdhCaption->setVisible(m_kind.sourceNo);
    ysdh->setVisible(m_kind.sourceNo);
    foot->addWidget(caption(m_kind.handlerCaption, handlerBox(), page), 1, 0);
    foot->addWidget(handlerBox(), 1, 1);
    foot->addWidget(caption(m_kind.remarkCaption, remarkBox(), page), 1, 2);
    foot->addWidget(remarkBox(), 1, 3, 1, 3);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PanelNew);
    buttons->addStretch();
    buttons->addWidget(saveButton());
    buttons->addWidget(exitButton());

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(head);
    layout->addLayout(entry);
    layout->addWidget(ghspanel);
    layout->addLayout(goodsRow);
    layout->addWidget(linesGrid(), 1);
    layout->addLayout(foot);
    layout->addLayout(buttons);
    // The new-bill panel's buttons come after save and exit in the tab order.
    setTabOrder(exitButton(), btnPrint);
    setTabOrder(btnPrint, btnNew);

    // The customer list drops down over the page, under the customer box.
    ghsgrid = new PartnerDropDown(page);
    DataGrid *list = ghsgrid->grid();
    list->addColumn(QStringLiteral("khmc"), QStringLiteral("客户名称")).width = 160;
    list->addColumn(QStringLiteral("lxr"), QStringLiteral("联系人")).width = 70;
    list->addColumn(QStringLiteral("lxdh"), QStringLiteral("联系电话")).width = 100;
    list->addColumn(QStringLiteral("lxdz"), QStringLiteral("地址")).width = 160;
    list->columnsChanged();
    // The list is in no layout, so its place is fixed by hand. It shares the page with the other
    // widgets, which is why the handlers call raise() after show().
    ghsgrid->setGeometry(90, 70, 520, 240);

    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmSPXS::SpeedButton1Click);
    // Only an edit of the text drops the chosen customer: keys that leave the text alone (F2,
    // F5, arrows, the release of a key that closed a dialog) keep it.
    connect(Edit1, &QLineEdit::textEdited, this, &TfrmSPXS::Edit1KeyUp);
    connect(ghsgrid, &PartnerDropDown::picked, this, &TfrmSPXS::DBGridListDblClick);
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TfrmSPXS::warehouseChanged);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmSPXS::btnPrintClick);
    connect(btnNew, &QPushButton::clicked, this, &TfrmSPXS::btnNewClick);
}

// Builds the page with the day's bills above and the lines of the current bill below. Nothing is
// queried here; PageControl1Change loads the list when the page is opened.
void TfrmSPXS::buildTodayPage(QWidget *page)
{
    DBGridList = new DataGrid(page);
    DBGridList->setDataSource(m_todaySource);
    SetupShopGrid(*DBGridList);
    DBGridList->setFooterRowCount(1);
    // Ten columns share the page's width: each as wide as its title and the day's values (the
    // shop grid's fitting), so that 单据类型 and 经办人 stay in view.
    AddShopGridColumns(*DBGridList, {{"id", "单号"}, {"xsrq", "单据日期"}, {"khmc", "名称"},
                                     {"ckmc", "仓库名称"}, {"yfje", "金额"}, {"sfje", "实付金额"},
                                     {"qkje", "欠款金额"}, {"yhje", "优惠金额"},
                                     {"djlx", "单据类型"}, {"ygmc", "经办人"}});
    FitShopGridColumnsToContents(*DBGridList);
    // Columns 4 to 7 are yfje, sfje, qkje and yhje. A column inserted before them shifts this
    // range.
    for (int c = 4; c <= 7; ++c)
        DBGridList->setFooter(c, 0, FooterCell::Sum);

    DBGridDetail = new DataGrid(page);
    DBGridDetail->setDataSource(m_todayLinesSource);
    SetupShopGrid(*DBGridDetail);
    DBGridDetail->setFooterRowCount(1);
    const struct {
        const char *field, *title;
        int width;
    } details[] = {{"spid", "商品编号", 90}, {"spmc", "商品名称", 180}, {"dw", "单位", 50},
                   {"ggxh", "款型说明", 110}, {"dj", "单价", 90},      {"sl", "数量", 60},
                   {"dzl", "折扣率", 55},     {"zje", "金额", 100}};
    for (const auto &c : details)
        DBGridDetail->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.title)).width = c.width;
    DBGridDetail->columnsChanged();
    // Index 5 is the quantity and 7 the amount; the unit price at 4 and the rate at 6 get no sum,
    // as adding them up would mean nothing.
    DBGridDetail->setFooter(5, 0, FooterCell::Sum);
    DBGridDetail->setFooter(7, 0, FooterCell::Sum);

    btnPrint1 = new QPushButton(QStringLiteral("打印单据(F9)"), page);
    btnPrint1->setAutoDefault(false);

    auto *listBox = new QGroupBox(QStringLiteral("销售列表"), page);
    auto *ll = new QVBoxLayout(listBox);
    ll->addWidget(DBGridList);
    auto *detailBox = new QGroupBox(QStringLiteral("商品明细"), page);
    auto *dl = new QVBoxLayout(detailBox);
    dl->addWidget(DBGridDetail);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPrint1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(listBox, 3);
    layout->addWidget(detailBox, 2);
    layout->addLayout(buttons);

    // Both signals are needed: scrolled follows the user from one bill to another, dataSetChanged
    // covers a change of the list itself.
    connect(m_todaySource, &DataSource::scrolled, this, [this](int) { loadTodayLines(); });
    connect(m_todaySource, &DataSource::dataSetChanged, this, [this] { loadTodayLines(); });
    connect(DBGridList, &DataGrid::cellDoubleClicked, this, [this](int, int) { btnPrint1Click(); });
    connect(btnPrint1, &QPushButton::clicked, this, &TfrmSPXS::btnPrint1Click);
}

// Sets the starting state of a new bill. BillDate must be set before NewBillNo, which draws the
// number for that date. Problems with the warehouse or the customer do not stop the window from
// opening.
void TfrmSPXS::FormCreate()
{
    BillStateCaption = QStringLiteral("[未审核]");
    BillDate = Clock::now();

    // Warehouses, the default one chosen.
    try {
        FillComboDistinct(ComboBox1, QStringLiteral("ckxx"), QStringLiteral("ckmc"));
        CurWarehouseName = LoadDefaultWarehouse();
        ComboBox1->setCurrentText(CurWarehouseName);
    } catch (const std::exception &) {
        // LoadDefaultWarehouse has said that no warehouse is defined.
    }

    NewBillNo();

    // The default customer, else the first one; failures leave the box empty.
    try {
        // Column 0 is the customer's id, 1 the name and 6 the default flag. The first row is
        // remembered as a fallback and the loop ends at the first flagged one. With rows 3 (flag
        // 0) and 7 (flag 1) customer 7 is chosen; with no flag set it is 3.
        QSqlQuery q = SearchCustomers(QString());
        bool found = false;
        int firstId = 0;
        QString firstName;
        while (q.next()) {
            // A null name means that no row has been remembered yet, so later rows do not replace
            // the first.
            if (firstName.isNull()) {
                firstId = q.value(0).toInt();
                firstName = q.value(1).toString();
            }
            if (q.value(6).toInt() != 0) {
                CurCustomerId = q.value(0).toInt();
                CurCustomerName = q.value(1).toString();
                found = true;
                break;
            }
        }
        if (!found && !firstName.isNull()) {
            CurCustomerId = firstId;
            CurCustomerName = firstName;
        }
        if (found || !firstName.isNull())
            Edit1->setText(CurCustomerName);
    } catch (...) {
    }

    fillHandlers();
    // The date box is set while m_creating is true; otherwise dateChanged would draw a second
    // number for the same bill.
    showDate(BillDate);
    yfje->setValue(Currency());
    sfje->setValue(Currency());
}

void TfrmSPXS::NewBillNo()
{
    setBillNo(m_kind.newNumber(BillDate));
}

void TfrmSPXS::numberShown(const QString &billNo)
{
    xsdh->setText(billNo);
}

// Gathers what the picker and the line input need to know about the bill. The goods fields keep
// their defaults here; runLineInput fills them in for an existing line.
BillLineTarget TfrmSPXS::bill() const
{
    BillLineTarget t;
    t.billNo = billNo();
    t.billDate = BillDate;
    t.warehouseId = CurWarehouseId;
    return t;
}

// Lines count only once m_linesLoaded is set, by runPicker or btnNewClick. Until then the window
// neither saves nor asks about lines, even if the data set has rows.
bool TfrmSPXS::hasLines() const
{
    return m_linesLoaded && BillFrame::hasLines();
}

// isHidden reports whether the panel itself was hidden, not whether it can be seen. The answer
// therefore stays right while the other page covers the panel or the window is not shown;
// isVisible would be false in both cases.
bool TfrmSPXS::saved() const
{
    return !PanelNew->isHidden();
}

QString TfrmSPXS::linesSql() const
{
    return m_kind.linesSql;
}

// The lines decide the line buttons, the date and warehouse boxes and the amounts.
void TfrmSPXS::linesShown(bool any)
{
    // The held lines were picked from one warehouse, so it cannot change until they are gone.
    ComboBox1->setEnabled(!any);
    // Only kinds with a customerLocked text tie the lines to the customer. For the others the
    // customer may still change after lines were added.
    if (!m_kind.customerLocked.isEmpty())
        Edit1->setReadOnly(any);
    m_amounts->linesChanged(any, ColumnTotal(*lines(), QStringLiteral("zje1")));
}

// Keeps the global name and id in step with the box. bill() and save() use the id, so it has to be
// looked up at each change.
void TfrmSPXS::warehouseChanged()
{
    if (m_creating)
        return;
    CurWarehouseName = ComboBox1->currentText();
    try {
        CurWarehouseId = GetWarehouseIdByName(CurWarehouseName);
    } catch (const std::exception &) {
    }
}

void TfrmSPXS::dateChanged()
{
    if (!m_creating)
        DateTimePicker1Change();
}

void TfrmSPXS::DateTimePicker1Change()
{
    // The box holds only a date, so the present time is added: choosing the 5th at 14:20 gives the
    // 5th, 14:20.
    BillDate = QDateTime(dateBox()->date(), Clock::now().time());
    // The number belongs to the date, so a new date needs a new number.
    NewBillNo();
}

// Switches between draft and booked bill. Disabling also shows PanelNew, which makes saved() true,
// and enabling hides it again; the locked boxes and the booked state thus change in one step.
void TfrmSPXS::SetControlEnable(bool enable)
{
    for (QWidget *w : std::initializer_list<QWidget *>{yfje, sfje, handlerBox(), ysdh, remarkBox(),
                                                       linesGrid(), Edit1, SpeedButton1, ComboBox1,
                                                       dateBox(), saveButton(), addButton(),
                                                       modifyButton(), deleteButton()})
        w->setEnabled(enable);
    PanelNew->setVisible(!enable);
    if (!enable)
        lineButtons()->hide();
}

// The saved bill's buttons name their keys: F1 and F9 act as the buttons do. The entry keys
// stay inert until the next bill.
bool TfrmSPXS::kindKey(QKeyEvent *event)
{
    if (!saved() || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // F9 counts only on the entry page, since btnPrint prints the bill there. Any other key gives
    // no button and is left to the normal handling.
    QPushButton *button = event->key() == Qt::Key_F1 ? btnNew
                          : event->key() == Qt::Key_F9 && PageControl1->currentIndex() == 0
                              ? btnPrint
                              : nullptr;
    // F1 has no page test above, but btnNew is not visible while the other page is open, so the
    // key has no effect there.
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

// ---- customer ----------------------------------------------------------------------------------

bool TfrmSPXS::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1) {
        // While lines lock the customer, keys that produce text, Backspace and Delete are
        // swallowed with a message. Arrows and function keys carry no text and pass.
        if (event->type() == QEvent::KeyPress && !m_kind.customerLocked.isEmpty() && hasLines()) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace
                || key->key() == Qt::Key_Delete) {
                Msg::info(m_kind.customerLocked);
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Enter moves into the list if it has rows. It is consumed either way, so it cannot
            // reach the dialog and press a default button.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (!ghsgrid->isEmpty()) {
                    ghsgrid->show();
                    ghsgrid->raise();
                    ghsgrid->grid()->view()->setFocus();
                }
                return true;
            }
            // The list is opened on the key press, before the text has changed; Edit1KeyUp then
            // loads the matching rows.
            if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace
                || key->key() == Qt::Key_Delete) {
                ghsgrid->show();
                ghsgrid->raise();
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSPXS::Edit1KeyUp()
{
    // The lines were taken back from this customer: no key changes it.
    if (!m_kind.customerLocked.isEmpty() && hasLines())
        return;
    // The earlier choice is dropped at once, so a half-typed name cannot be saved for the customer
    // chosen before: save() refuses id 0.
    CurCustomerId = 0;
    ghspanel->hide();
    QVariantMap params;
    const QString typed = Edit1->text();
    const QString sql = CustomersSql(typed, &params);
    ghsgrid->load(sql, params);
    // A name typed in full is that customer, as if picked from the list.
    DataSet *list = ghsgrid->dataSet();
    if (ghsgrid->isEmpty() || typed.trimmed().isEmpty())
        return;
    // All rows must be there before comparing, otherwise a second customer of the same name
    // further down could be missed.
    list->fetchAll();
    const int nameField = list->fieldIndex(QStringLiteral("khmc"));
    const int idField = list->fieldIndex(QStringLiteral("id"));
    int match = -1;
    for (int row = 0; row < list->fetchedRows(); ++row) {
        // Outer spaces and case are ignored, so "abc " finds the customer "ABC".
        if (list->cellValue(row, nameField).toString().trimmed().compare(
                typed.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        if (match >= 0)
            return;   // two customers of that name: the list decides
        match = row;
    }
    if (match < 0)
        return;
    CurCustomerId = list->cellValue(match, idField).toInt();
    CurCustomerName = list->cellValue(match, nameField).toString();
}

// Loads the list without a search text, so the user can choose from it whatever the box holds.
void TfrmSPXS::SpeedButton1Click()
{
    if (!m_kind.customerLocked.isEmpty() && hasLines()) {
        Msg::info(m_kind.customerLocked);
        return;
    }
    QVariantMap params;
    const QString sql = CustomersSql(QString(), &params);
    ghsgrid->load(sql, params);
    ghsgrid->show();
    ghsgrid->raise();
    ghsgrid->grid()->view()->setFocus();
}

// Takes over the current row of the list. Writing the name with setText does not emit textEdited,
// so Edit1KeyUp does not run and clear the id just set.
void TfrmSPXS::DBGridListDblClick()
{
    if (ghsgrid->isEmpty())
        return;
    DataSet *list = ghsgrid->dataSet();
    CurCustomerName = list->fieldByName(QStringLiteral("khmc"))->asString();
    CurCustomerId = int(list->fieldByName(QStringLiteral("id"))->asInteger());
    Edit1->setText(CurCustomerName);
    ghsgrid->hide();
    showAccount();
}

// Shows the account strip for the current customer, or hides it when the account cannot be read,
// so that no figures of another customer stay in view.
void TfrmSPXS::showAccount()
{
    try {
        const CustomerAccountTexts t = CustomerAccount(CurCustomerId);
        label_yfje->setText(t.due);
        Label_sfje->setText(t.paid);
        Label_xcje->setText(t.difference);
        ghspanel->show();
    } catch (const std::exception &) {
        ghspanel->hide();
    }
}

// ---- held lines --------------------------------------------------------------------------------

void TfrmSPXS::runPicker()
{
    // The first line may have claimed the next number when another window held this one.
    setBillNo(m_kind.picker(bill()).billNo);
    // Set after the picker returns, because from here on the rows under this number belong to this
    // window's bill.
    m_linesLoaded = true;
}

// Opens the line input with the values of the current row. The number is taken over only when the
// input was accepted, since the call may have changed it in the line passed to it.
void TfrmSPXS::runLineInput()
{
    BillLineTarget line = bill();
    line.spid = lines()->fieldByName(QStringLiteral("spid"))->asString();
    line.goodsName = lines()->fieldByName(QStringLiteral("spmc"))->asString();
    // The price comes from dj, while the grid shows dj1.
    line.price = lines()->fieldByName(QStringLiteral("dj"))->asCurrency();
    line.quantity = lines()->fieldByName(QStringLiteral("sl"))->value().toDouble();
    if (m_kind.rateColumn) {
        // The picker offers the rate last entered.
        DefaultDiscountRate = lines()->fieldByName(QStringLiteral("dzl"))->asCurrency();
        line.discountRate = DefaultDiscountRate;
    }
    if (m_kind.lineInput(line))
        setBillNo(line.billNo);
}

bool TfrmSPXS::deleteLine()
{
    try {
        m_kind.deleteLine(billNo(), lines()->fieldByName(QStringLiteral("spid"))->asString());
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    return true;
}

// ---- save --------------------------------------------------------------------------------------

bool TfrmSPXS::save()
{
    // Cleared first, because the print uses both values and must not repeat those of an earlier
    // bill.
    FDifference = Currency();
    FDiscount = Currency();
    if (CurCustomerId == 0) {
        Msg::info(QStringLiteral("客户不存在，请确认!"));
        return false;
    }
    if (!hasLines())
        return false;
    if (!Msg::confirm(m_kind.saveQuestion))
        return false;

    SalesBill bill;
    bill.billNo = billNo();
    bill.date = dateBox()->date();
    bill.warehouseId = CurWarehouseId;
    bill.warehouseName = ComboBox1->currentText();
    bill.customerId = CurCustomerId;
    bill.customerName = Edit1->text();
    bill.handlerId = CurHandlerId;
    bill.handlerName = handlerBox()->currentText();
    bill.operatorName = CurUserName;
    // The amount due follows the lines; only the paid box takes what is typed.
    const std::optional<Currency> paid = sfje->amountForSave(DataBinder::buddyCaption(sfje));
    if (!paid)
        return false;
    bill.due = yfje->value();
    bill.paid = *paid;
    bill.sourceNo = ysdh->text();
    bill.remark = remarkBox()->text();
    // Asked before the transaction begins, so no lock is held while the shopkeeper decides.
    const Currency difference = bill.due - bill.paid;
    if (m_kind.asksOverpayment && difference < Currency()
        && !Msg::confirmDefaultNo(QStringLiteral("实退金额大于应退金额，是否继续?")))
        return false;
    if (m_kind.asksDifference && difference > Currency()) {
        bool isDebt = true;
        if (!AskSalesDifference(difference.toString(), isDebt))
            return false;
        // One answer covers the whole difference: it becomes either a debt or a discount, with no
        // split between them.
        bill.discount = !isDebt;
    }
    // The grid keeps showing the bill once it is booked, when its held lines are gone.
    try {
        lines()->fetchAll();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return false;
    }
    const BillBooking r = m_kind.book(bill);
    if (!r.ok) {
        Msg::error(r.error);
        // The bill stays as it was; the warehouse may be chosen again.
        if (!m_kind.holdsSavedBill)
            ComboBox1->setEnabled(true);
        return false;
    }
    FDifference = r.difference;
    FDiscount = r.discountGranted;

    WriteLog(m_kind.logText(billNo(), r.lines, bill.paid), m_kind.logApp);
    // This kind prints before startNextBill. PanelNew is still hidden, so saved() is false and the
    // print takes the lines from the grid; the next bill would replace both them and the number.
    if (!m_kind.holdsSavedBill) {
        btnPrintClick();
        PromptText = m_kind.notice;
        ShowPromptNotice();
        PromptText.clear();
        startNextBill();
        return true;
    }
    // The booked state first: nothing the user does while the notice or the preview is up
    // treats the booked bill as a draft.
    SetControlEnable(false);
    if (!ghspanel->isHidden())
        showAccount();
    PromptText = m_kind.notice;
    ShowPromptNotice();
    PromptText.clear();
    // PanelNew is shown by now, so saved() is true and the print reads the stored bill instead of
    // the screen.
    btnPrintClick();
    return true;
}

// The next bill of a kind that does not hold the booked one: a new number, no lines, and the
// customer's account as the booking left it.
void TfrmSPXS::startNextBill()
{
    m_amounts->clear();
    yfje->setValue(Currency());
    sfje->setValue(Currency());
    ComboBox1->setEnabled(true);
    NewBillNo();
    BillStateCaption = QStringLiteral("[未审核]");
    reloadLines();
    if (!ghspanel->isHidden())
        showAccount();
}

// Leaves the booked bill and starts a draft for the same customer. SetControlEnable(true) hides
// PanelNew, so saved() turns false and closing asks about unsaved lines again.
void TfrmSPXS::btnNewClick()
{
    yfje->setValue(Currency());
    sfje->setValue(Currency());
    m_amounts->clear();
    ysdh->clear();
    ComboBox1->setEnabled(true);
    NewBillNo();
    m_linesLoaded = true;
    SetControlEnable(true);
    reloadLines();
    BillStateCaption = QStringLiteral("[未审核]");
    saveButton()->setEnabled(true);
}

// ---- printing ----------------------------------------------------------------------------------

void TfrmSPXS::btnPreviewClick()
{
    SalesPreviewInput in;
    in.warehouse = ComboBox1->currentText();
    in.date = dateBox()->date();
    in.billNo = billNo();
    in.dueText = yfje->text();
    in.paidText = sfje->text();
    in.handler = handlerBox()->currentText();
    in.operatorName = CurUserName;
    in.customerName = Edit1->text();
    in.customerId = CurCustomerId;
    in.state = BillStateCaption;
    in.remark = BillRemark(FDifference, FDiscount);
    if (!saved()) {
        in.note = remarkBox()->text().trimmed();
        const Report::DataSetRows rows(*lines());
        // Before any lines were loaded the job gets a null pointer in place of rows.
        PrintBill(m_kind.printJob(in, m_linesLoaded ? &rows : nullptr), this);
        return;
    }
    // A booked bill prints as it was stored.
    try {
        // Reached only for kinds with holdsSavedBill, since save() locks the window only for
        // those.
        in.note = StoredRemark(SalesDraft().header, billNo());
        const Report::MemoryTable rows =
            ReadPrintLines(SaleLinesSql(), {{QStringLiteral(":dh"), billNo()}});
        PrintBill(SalesPreviewJob(in, &rows), this);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
}

// Prints with the approved state. The caption has to be set first because btnPreviewClick copies
// it into the print data. It stays set until startNextBill or btnNewClick puts it back.
void TfrmSPXS::btnPrintClick()
{
    BillStateCaption = QStringLiteral("[已审核]");
    btnPreviewClick();
}

// Prints the selected bill of the day from the list row and its lines. Without an opened list or
// without rows it does nothing.
void TfrmSPXS::btnPrint1Click()
{
    if (!m_today->active() || m_today->isEmpty())
        return;
    TodaySaleRow row;
    row.id = m_today->fieldByName(QStringLiteral("id"))->asString();
    row.warehouse = m_today->fieldByName(QStringLiteral("ckmc"))->asString();
    // xsrq may carry a time after the date, so only the first ten characters, the length of
    // yyyy-MM-dd, are parsed.
    row.date = QDate::fromString(m_today->fieldByName(QStringLiteral("xsrq"))->asString().left(10),
                                 QStringLiteral("yyyy-MM-dd"));
    row.handler = m_today->fieldByName(QStringLiteral("ygmc"))->asString();
    row.operatorName = m_today->fieldByName(QStringLiteral("czy"))->asString();
    row.customerName = m_today->fieldByName(QStringLiteral("khmc"))->asString();
    try {
        // Loaded again right before printing, so the lines belong to the bill now selected.
        loadTodayLines();
        const Report::DataSetRows rows(*m_todayLines);
        // The job is optional: when none comes back, nothing is printed.
        if (const auto job = TodaySalePrintJob(row, &rows))
            PrintBill(*job, this);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
}

// ---- today's sales -----------------------------------------------------------------------------

void TfrmSPXS::PageControl1Change(int page)
{
    PageButton1->setChecked(page == 0);
    PageButton2->setChecked(page == 1);
    PageControl1->setCurrentIndex(page);
    if (page != 1)
        return;
    try {
        const QString today = Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
        // The range runs from the bare date to 23:59:59 of the same day, so bills stored with a
        // time are included.
        OpenDataSet(m_today, TodaySalesSql(),
                {{QStringLiteral("dayfrom"), today},
                 {QStringLiteral("dayto"), QString(today + QStringLiteral(" 23:59:59"))}});
        const QStringList amounts = {QStringLiteral("yfje"), QStringLiteral("sfje"),
                                     QStringLiteral("qkje"), QStringLiteral("yhje")};
        for (const QString &field : amounts)
            SetMoneyFormat(m_today, field);
        // The day's sums in the footers may be wider than any one bill.
        for (const QString &field : amounts)
            FitColumnToText(*DBGridList, field,
                            DBGridList->footerText(DBGridList->findColumn(field), 0));
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
    // Stands outside the try block, so the lower grid is brought up to date even when the list
    // could not be opened.
    loadTodayLines();
}

void TfrmSPXS::loadTodayLines()
{
    // Without a current bill the lines are queried with an empty number, so the grid does not stay
    // on the bill shown before.
    const QString id = (m_today->active() && !m_today->isEmpty())
                           ? m_today->fieldByName(QStringLiteral("id"))->asString()
                           : QString();
    try {
        OpenDataSet(m_todayLines, SaleLinesSql(), {{QStringLiteral("dh"), id}});
        SetMoneyFormat(m_todayLines, QStringLiteral("dj"));
        SetMoneyFormat(m_todayLines, QStringLiteral("zje"));
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

// ---- closing -----------------------------------------------------------------------------------

bool TfrmSPXS::mayLeave()
{
    if (saved() || !hasLines())
        return true;
    switch (Msg::ask(QStringLiteral("当前单据未保存，是否保存?"), Msg::Yes | Msg::No | Msg::Cancel)) {
    case Msg::Yes:
        // Only a booked bill may go: its held lines would stay behind under a number that is
        // no longer drawn again.
        return save();
    case Msg::No:
        // The held lines are in the database, so leaving without saving has to delete them. If
        // that fails, the window stays open and the user can try again.
        if (const QString error = DiscardDraftLines(billNo(), m_kind.draft); !error.isEmpty()) {
            Msg::error(error);
            return false;
        }
        return true;
    default:
        return false;
    }
}

// Opens the sales window and returns when it is closed. The window lives on the stack, so each
// call starts with a new one.
void ShowSalesEntry()
{
    TfrmSPXS window;
    Modal::exec(window);
}
