/*
 * Runs the supplier and the customer ledger from one window class, where `m_side` picks the texts,
 * columns and statements. The first tab lists a partner's bills and payments over a period; moving
 * through that list reloads the goods lines below it, and the current row can be previewed or
 * paid. The further tabs each join a grid, a period and a statement builder and are run on their
 * own. Partner, bill and amount owed reach the payment voucher through shop-wide variables such as
 * CurOwedAmount, so these have to be set before the voucher is opened. One search picker serves
 * the partner boxes of all tabs and moves to the tab that needs it.
 */
#include "stock/wlzw.h"

#include "core/AppServices.h"
#include "core/OutputGate.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/GridPrinter.h"
#include "shop/BillLines.h"
#include "shop/BillPrint.h"
#include "shop/BillShared.h"
#include "shop/BillTexts.h"
#include "shop/cgjh_booking.h"
#include "shop/xs_booking.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "platform/ui/ChineseDates.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "core/QuickPeriod.h"
#include "stock/QuickPeriodGroup.h"
#include "stock/stats_p.h"
#include "stock/ghsfk.h"
#include "stock/wlzw_sql.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

bool isSupplier(PaymentSide side) { return side == PaymentSide::Supplier; }

// A caption whose "(&A)" is the key to its box, not text to show.
QLabel *buddyLabel(const QString &text, QWidget *buddy)
{
    // The label takes the box's parent, so the box must already have its page when this is called.
    auto *l = new QLabel(text, buddy->parentWidget());
    l->setBuddy(buddy);
    return l;
}

// The lines of the listed bill or return, as its reprint reads them (a till line at what was
// charged); none for a payment row.
QString linesSql(PaymentSide side, const QString &billNo)
{
    // The kind is read from two letters found anywhere in the number, for example "CJ" for a
    // purchase on the supplier side. A number without a known pair gives an empty statement, which
    // loadLines takes as a bill without lines.
    std::optional<SavedBillKind> kind;
    if (isSupplier(side)) {
        if (billNo.contains(QLatin1String("CJ")))
            kind = SavedBillKind::Purchase;
        else if (billNo.contains(QLatin1String("CT")))
            kind = SavedBillKind::PurchaseReturn;
    } else {
        if (billNo.contains(QLatin1String("XS")))
            kind = SavedBillKind::Sale;
        else if (billNo.contains(QLatin1String("XT")))
            kind = SavedBillKind::SaleReturn;
    }
    return kind ? SavedBillLinesSql(*kind) : QString();
}

// Under the first column: "记录数：" and, once the grid's set is open, its rows.
void showRowCount(DataGrid &grid, const DataSet &set)
{
    // The text is static, so it must be set again after each opening or closing of the set. It
    // takes the first column's footer, which therefore cannot hold a sum.
    grid.setFooter(0, 0, FooterCell::Static,
                   set.active() ? QStringLiteral("记录数：%1").arg(set.recordCount())
                                : QStringLiteral("记录数："));
}

QToolButton *toolButton(const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    return b;
}

} // namespace

// The order matters here: the partner box is filled before the further tabs are added, because
// they copy its entries, and the tabs exist before their boxes are made searchable.
LedgerWindow::LedgerWindow(PaymentSide side, QWidget *parent) : QDialog(parent), m_side(side)
{
    const bool supplier = isSupplier(side);
    setWindowTitle(supplier ? QStringLiteral("供货商往来帐务") : QStringLiteral("客户往来帐务"));
    resize(821, 623);
    auto *v = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    v->addWidget(PageControl1);
    auto *page = new QWidget(PageControl1);
    PageControl1->addTab(page, supplier ? QStringLiteral("供货商所有单据(&1)")
                                        : QStringLiteral("客户所有单据(&1)"));
    auto *pv = new QVBoxLayout(page);

    auto *tools = new QHBoxLayout;
    btnAdd = toolButton(supplier ? QStringLiteral("我方付款 ") : QStringLiteral(" 收款 "), page);
    ToolButton1 = toolButton(QStringLiteral("查看单据"), page);
    btnPrint = toolButton(QStringLiteral("  打印  "), page);
    btnPrint->setToolTip(QStringLiteral("打印及打印预览"));
    btnexit = toolButton(QStringLiteral("  关闭  "), page);
    btnexit->setToolTip(QStringLiteral("关闭窗口"));
    tools->addWidget(btnAdd);
    tools->addWidget(ToolButton1);
    tools->addWidget(btnPrint);
    tools->addWidget(btnexit);
    tools->addStretch();
    pv->addLayout(tools);

    auto *query = new QHBoxLayout;
    DateTimePicker1 = new QDateEdit(page);
    DateTimePicker2 = new QDateEdit(page);
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        SetChineseDateFormat(d, QStringLiteral("yyyy年M月d日"));
        d->setCalendarPopup(true);
    }
    Edit1 = new QComboBox(page);
    Edit1->setMinimumWidth(160);
    btnQuery1 = new QPushButton(QStringLiteral("查询(&Q)"), page);
    query->addWidget(buddyLabel(QStringLiteral("查询日期(&A)"), DateTimePicker1));
    query->addWidget(DateTimePicker1);
    query->addWidget(buddyLabel(QStringLiteral("至(&B)"), DateTimePicker2));
    query->addWidget(DateTimePicker2);
    query->addWidget(buddyLabel(supplier ? QStringLiteral("供货商名称(&C)")
                                         : QStringLiteral("客户名称(&C)"), Edit1));
    query->addWidget(Edit1);
    query->addWidget(btnQuery1);
    query->addStretch();
    pv->addLayout(query);
    RadioGroup1 = new QuickPeriodGroup(page);
    pv->addWidget(RadioGroup1);

    GroupBox1 = new QGroupBox(QStringLiteral("往来帐务列表"), page);
    auto *gv = new QVBoxLayout(GroupBox1);
    ADOQuery1 = new DataSet(Db::shared(), this);
    ADOQuery1->setReadOnly(true);
    // Both ledgers name their four amounts alike, so one handler formats them for either side.
    ADOQuery1->AfterOpen = [](DataSet &ds) {
        for (const char *f : {"yfje", "sfje", "yhje", "qkje"})
            SetMoneyFormat(&ds, QString::fromLatin1(f));
    };
    m_listSource = new DataSource(ADOQuery1, this);
    DBGridEh2 = new DataGrid(GroupBox1);
    DBGridEh2->setDataSource(m_listSource);
    SetupShopGrid(*DBGridEh2);
    // Both column lists keep the same order, so that the footers below can be set by position for
    // either side.
    if (supplier)
        AddShopGridColumns(*DBGridEh2, {{"ghsmc", "供货商名称"}, {"fkrq", "日期"}, {"id", "单号"},
                                        {"fkfs", "内容摘要"}, {"yfje", "应付金额"},
                                        {"sfje", "实付金额"}, {"yhje", "优惠金额"},
                                        {"qkje", "欠款金额"}, {"ygmc", "经办人"}, {"czy", "操作员"}});
    else
        AddShopGridColumns(*DBGridEh2, {{"khmc", "客户名称"}, {"fkrq", "日期"}, {"id", "单号"},
                                        {"fkfs", "内容摘要"}, {"yfje", "应收金额"},
                                        {"sfje", "实收金额"}, {"yhje", "优惠金额"},
                                        {"qkje", "欠款金额"}, {"jbr", "经办人"}, {"czy", "操作员"}});
    DBGridEh2->setFooterRowCount(1);
    // Columns 4 to 7 are yfje, sfje, yhje and qkje on both sides. A column inserted before them
    // means shifting these numbers.
    for (int c = 4; c <= 7; ++c)
        DBGridEh2->setFooter(c, 0, FooterCell::Sum);
    showRowCount(*DBGridEh2, *ADOQuery1);
    // Ten columns in the window's width, the handler and operator at the right end included:
    // the partner's name gives way first, dates, numbers and amounts stay whole.
    m_listTextFields = {supplier ? QStringLiteral("ghsmc") : QStringLiteral("khmc"),
                        QStringLiteral("fkfs"),
                        supplier ? QStringLiteral("ygmc") : QStringLiteral("jbr"),
                        QStringLiteral("czy")};
    // This first call only sets up the sharing; the widths are worked out when rows arrive or the
    // grid gets its size.
    ShareGridWidth(*DBGridEh2, m_listTextFields);
    gv->addWidget(DBGridEh2);
    pv->addWidget(GroupBox1, 3);

    auto *linesBar = new QHBoxLayout;
    linesBar->addWidget(new QLabel(QStringLiteral("单据详细信息"), page));
    LabelDH = new QLabel(page);
    LabelDH->setMinimumWidth(160);
    linesBar->addWidget(LabelDH);
    linesBar->addStretch();
    pv->addLayout(linesBar);
    ADOQuery2 = new DataSet(Db::shared(), this);
    ADOQuery2->setReadOnly(true);
    ADOQuery2->AfterOpen = [](DataSet &ds) {
        SetMoneyFormat(&ds, QStringLiteral("dj1"));
        SetMoneyFormat(&ds, QStringLiteral("zje1"));
    };
    m_linesSource = new DataSource(ADOQuery2, this);
    DBGridEh1 = new DataGrid(page);
    DBGridEh1->setDataSource(m_linesSource);
    SetupShopGrid(*DBGridEh1);
    AddShopGridColumns(*DBGridEh1, {{"spid", "商品编号"}, {"spmc", "商品名称"}, {"dw", "单位"},
                                    {"ggxh", "规格型号"}, {"ys", "颜色"}, {"dj1", "单价"},
                                    {"sl", "数量"}, {"zje1", "金额"}});
    DBGridEh1->setFooterRowCount(1);
    // Column 6 is the quantity and 7 the amount; the unit price in column 5 gets no sum.
    DBGridEh1->setFooter(6, 0, FooterCell::Sum);
    DBGridEh1->setFooter(7, 0, FooterCell::Sum);
    showRowCount(*DBGridEh1, *ADOQuery2);
    pv->addWidget(DBGridEh1, 2);

    // Both ledgers open on today, the period of the quick choice ticked at creation ("今日"):
    // the dates shown and the choice ticked always tell the same period.
    const QDate today = Clock::today();
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);
    // Must come before the first addTab, which copies the entries of Edit1 into the tab's own box.
    fillPartners();

    if (supplier) {
        // addTab returns a reference into `tabs`, and the statement is assigned to it at once. The
        // reference must not be kept, because adding the next tab may move the elements.
        addTab(QStringLiteral("供货商商品销售情况(&2)"), true,
               {{"spid", "商品编号"}, {"spmc", "商品名称"}, {"dw", "单位"}, {"newsl", "数量"},
                {"newzje", "总金额"}, {"kc", "库存数量"}, {"ggxh", "规格型号"}, {"ys", "颜色"},
                {"sccs", "生成厂商"}, {"bz", "备注"}})
            .statement = [this](QVariantMap *p) {
            // The tab is looked up by its position when the statement is built, so these numbers
            // must follow the order of the addTab calls. A partner id of 0 stands for all
            // partners.
            const QueryTab &t = tabs[0];
            return SupplierGoodsSalesSql(t.partner->currentData().toInt(), t.from->date(),
                                         t.to->date(), p);
        };
        // This tab has no partner box, so its `partner` stays null and its statement depends on
        // the dates alone.
        addTab(QStringLiteral("供货商帐务(&3)"), false,
               {{"ghsmc", "供货商名称"}, {"进货金额", "进货金额"}, {"付款金额", "付款金额"}})
            .statement = [this](QVariantMap *p) {
            return SupplierAccountsSql(tabs[1].from->date(), tabs[1].to->date(), p);
        };
        addTab(QStringLiteral("供货商供货情况表(&4)"), true,
               {{"jhid", "编号"}, {"spid", "商品编号"}, {"spmc", "商品名称"}, {"dw", "单位"},
                {"sl", "数量"}, {"je", "金额"}, {"ckmc", "仓库"}, {"ggxh", "规格型号"},
                {"ys", "颜色"}, {"sccs", "生产厂家"}, {"bz", "备注"}})
            .statement = [this](QVariantMap *p) {
            const QueryTab &t = tabs[2];
            return SupplierGoodsSuppliedSql(t.partner->currentData().toInt(), t.from->date(),
                                            t.to->date(), p);
        };
        addTab(QStringLiteral("我方付款明细(&5)"), true,
               {{"id", "单据编号"}, {"rq", "日期"}, {"fkfs", "付款方式"}, {"je", "金额"},
                {"ghsmc", "供货商名称"}, {"ygmc", "经办人"}, {"bz", "备注"}})
            .statement = [this](QVariantMap *p) {
            const QueryTab &t = tabs[3];
            // With all partners chosen the id is 0 and the name is passed empty, so that the
            // caption of the first entry is not taken for a partner's name.
            const int id = t.partner->currentData().toInt();
            return SupplierPaymentsSql(id, id ? t.partner->currentText() : QString(),
                                       t.from->date(), t.to->date(), p);
        };
    } else {
        addTab(QStringLiteral("客户消费情况(&2)"), true,
               {{"spid", "商品编号"}, {"spmc", "商品名称"}, {"dw", "单位"}, {"ggxh", "规格型号"},
                {"ys", "颜色"}, {"newsl", "销售数量"}, {"newzje", "销售金额"}, {"kc", "库存数量"},
                {"sccs", "品牌厂商"}, {"bz", "备注"}})
            .statement = [this](QVariantMap *p) {
            // The positions start again at 0 on this side, as only one branch adds its tabs.
            const QueryTab &t = tabs[0];
            return CustomerGoodsSql(t.partner->currentData().toInt(), t.from->date(),
                                    t.to->date(), p);
        };
        addTab(QStringLiteral("销售帐务信息(&3)"), true,
               {{"khmc", "客户名称"}, {"应支付", "应付金额"}, {"付款", "实际支付"},
                {"欠款", "相差金额"}})
            .statement = [this](QVariantMap *p) {
            const QueryTab &t = tabs[1];
            return CustomerAccountsSql(t.partner->currentData().toInt(), t.from->date(),
                                       t.to->date(), p);
        };
        addTab(QStringLiteral("客户回款明细(&4)"), true,
               {{"gkmc", "客户名称"}, {"did", "单据编号"}, {"rq", "日期"}, {"dlx", "单据类型"},
                {"je", "金额"}, {"jbr", "经办人"}, {"bz", "备注"}})
            .statement = [this](QVariantMap *p) {
            const QueryTab &t = tabs[2];
            const int id = t.partner->currentData().toInt();
            return CustomerReceiptsSql(id, id ? t.partner->currentText() : QString(),
                                       t.from->date(), t.to->date(), p);
        };
    }

    // A single picker for all tabs; showPicker moves it to the page of the box being typed in.
    ghsgrid = new PartnerDropDown(this);
    DataGrid *list = ghsgrid->grid();
    list->addColumn(supplier ? QStringLiteral("ghsmc") : QStringLiteral("khmc"),
                    supplier ? QStringLiteral("供货商名称") : QStringLiteral("客户名称"))
        .width = 160;
    list->addColumn(QStringLiteral("lxr"), QStringLiteral("联系人")).width = 70;
    list->addColumn(QStringLiteral("lxdh"), QStringLiteral("联系电话")).width = 100;
    list->addColumn(QStringLiteral("lxdz"), QStringLiteral("地址")).width = 170;
    list->columnsChanged();
    CheckBox1 = new QCheckBox(supplier ? QStringLiteral("全部供货商") : QStringLiteral("全部客户"),
                              ghsgrid);
    if (auto *box = qobject_cast<QBoxLayout *>(ghsgrid->layout()))
        box->addWidget(CheckBox1);
    // Keeps Enter, typed in one of the dialog's boxes, from pressing the picker's buttons.
    for (QPushButton *b : {ghsgrid->btnOK, ghsgrid->btnCancel})
        b->setAutoDefault(false);
    ghsgrid->resize(540, 260);
    connect(ghsgrid, &PartnerDropDown::picked, this, &LedgerWindow::takePick);
    // Ticking "all" counts as a pick at once, without OK. `clicked` comes only from the user, so
    // the unticking done in showPicker does not end up here.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            takePick();
    });
    makeSearchable(Edit1);
    // Tabs without a partner box are passed over.
    for (const QueryTab &t : tabs)
        if (t.partner)
            makeSearchable(t.partner);

    openVoucher = supplier ? [](int id) { ShowSupplierPayment(id); }
                           : [](int id) { ShowCustomerReceipt(id); };
    connect(btnQuery1, &QPushButton::clicked, this, &LedgerWindow::btnQuery1Click);
    connect(btnAdd, &QToolButton::clicked, this, &LedgerWindow::btnAddClick);
    connect(btnexit, &QToolButton::clicked, this, &QDialog::reject);
    connect(ToolButton1, &QToolButton::clicked, this, &LedgerWindow::previewBill);
    connect(DBGridEh2, &DataGrid::cellDoubleClicked, this, [this] { previewBill(); });
    connect(btnPrint, &QToolButton::clicked, this, [this] {
        GridPrinter printer(*DBGridEh2);
        printer.PageHeader.center = windowTitle() + QLatin1Char(' ') + PageControl1->tabText(0);
        printer.preview(OutputGate::printOutsideApplications(), this);
    });
    // The callback takes no dates: the query reads whatever the two pickers hold when it runs.
    RadioGroup1->bindPickers(DateTimePicker1, DateTimePicker2, [this] { btnQuery1Click(); });
    // Each move in the upper list loads the lines of the bill it lands on. btnQuery1Click calls
    // loadLines as well, for a result without rows to scroll to.
    ADOQuery1->AfterScroll = [this](DataSet &) { loadLines(); };
    KeyPreview::install(this, [this](QKeyEvent *e) {
        if (e->key() != Qt::Key_Escape)
            return false;
        reject();
        return true;
    });
}

namespace {

// Fields shown as money and summed in a tab's footer.
bool isMoneyField(const QString &f)
{
    // These must match the field names of the tabs' statements, the Chinese ones included. A field
    // missing here gets neither the money format nor a sum.
    static const QStringList money = {QStringLiteral("newzje"), QStringLiteral("进货金额"),
                                      QStringLiteral("付款金额"), QStringLiteral("je"),
                                      QStringLiteral("应支付"), QStringLiteral("付款"),
                                      QStringLiteral("欠款")};
    return money.contains(f);
}

bool isSummed(const QString &f)
{
    // Money and the two quantities are summed. The stock on hand, `kc`, is not.
    return isMoneyField(f) || f == QLatin1String("newsl") || f == QLatin1String("sl");
}

} // namespace

// Builds a tab with its own set, grid, period and, if asked for, partner box, and wires its
// buttons. The caller must set `statement` on the result before the tab can be run, since runTab
// calls it unchecked.
LedgerWindow::QueryTab &LedgerWindow::addTab(
    const QString &caption, bool withPartner,
    std::initializer_list<std::pair<const char *, const char *>> columns)
{
    const bool supplier = isSupplier(m_side);
    auto *page = new QWidget(PageControl1);
    PageControl1->addTab(page, caption);
    auto *pv = new QVBoxLayout(page);
    QueryTab t;
    auto *tools = new QHBoxLayout;
    t.print = toolButton(QStringLiteral("  打印  "), page);
    t.print->setToolTip(QStringLiteral("打印及打印预览"));
    t.exportButton = toolButton(QStringLiteral("导出"), page);
    t.close = toolButton(QStringLiteral("  关闭  "), page);
    t.close->setToolTip(QStringLiteral("关闭窗口"));
    tools->addWidget(t.print);
    tools->addWidget(t.exportButton);
    tools->addWidget(t.close);
    tools->addStretch();
    pv->addLayout(tools);

    auto *query = new QHBoxLayout;
    t.from = new QDateEdit(page);
    t.to = new QDateEdit(page);
    for (QDateEdit *d : {t.from, t.to}) {
        SetChineseDateFormat(d, QStringLiteral("yyyy年M月d日"));
        d->setCalendarPopup(true);
    }
    query->addWidget(buddyLabel(QStringLiteral("查询日期(&A)"), t.from));
    query->addWidget(t.from);
    query->addWidget(buddyLabel(QStringLiteral("至(&B)"), t.to));
    query->addWidget(t.to);
    if (withPartner) {
        t.partner = new QComboBox(page);
        t.partner->setMinimumWidth(160);
        query->addWidget(buddyLabel(supplier ? QStringLiteral("供货商名称(&C)")
                                             : QStringLiteral("客户名称(&C)"), t.partner));
        query->addWidget(t.partner);
        // Each tab keeps its own partner, all of them when the window opens.
        for (int i = 0; i < Edit1->count(); ++i)
            t.partner->addItem(Edit1->itemText(i), Edit1->itemData(i));
        // Entry 0 is the one for all partners, which fillPartners adds first.
        t.partner->setCurrentIndex(0);
    }
    t.query = new QPushButton(QStringLiteral("查询(&Q)"), page);
    query->addWidget(t.query);
    query->addStretch();
    pv->addLayout(query);
    t.period = new QuickPeriodGroup(page);
    pv->addWidget(t.period);

    t.data = new DataSet(Db::shared(), this);
    t.data->setReadOnly(true);
    // Goes by the names the statement actually delivered, so the same handler does for each tab.
    t.data->AfterOpen = [](DataSet &ds) {
        for (const QString &f : ds.fieldNames())
            if (isMoneyField(f))
                SetMoneyFormat(&ds, f);
    };
    t.grid = new DataGrid(page);
    t.grid->setDataSource(new DataSource(t.data, this));
    SetupShopGrid(*t.grid);
    AddShopGridColumns(*t.grid, columns);
    t.grid->setFooterRowCount(1);
    int c = 0;
    for (const auto &column : columns) {
        // The position is counted along with the columns. The first column of a tab must not be a
        // summed one, because its footer takes the row count below.
        if (isSummed(QString::fromUtf8(column.first)))
            t.grid->setFooter(c, 0, FooterCell::Sum);
        ++c;
    }
    showRowCount(*t.grid, *t.data);
    pv->addWidget(t.grid, 1);

    // Today, as the ticked "今日" says (see the first tab).
    const QDate today = Clock::today();
    t.from->setDate(today);
    t.to->setDate(today);

    tabs.append(t);
    // The handlers keep the position, not a reference to the tab: `tabs` may move its elements
    // when it grows, and `t` is a local copy that ends with this method.
    const int index = tabs.size() - 1;
    connect(t.query, &QPushButton::clicked, this, [this, index] { runTab(tabs[index]); });
    connect(t.close, &QToolButton::clicked, this, &QDialog::reject);
    connect(t.exportButton, &QToolButton::clicked, this, [this, index] { exportTab(tabs[index]); });
    connect(t.print, &QToolButton::clicked, this, [this, index] { printTab(tabs[index]); });
    t.period->bindPickers(t.from, t.to, [this, index] { runTab(tabs[index]); });
    return tabs.last();
}

// Builds the tab's statement together with its values, opens it and brings the footers up to date.
void LedgerWindow::runTab(QueryTab &tab)
{
    QVariantMap params;
    const QString sql = tab.statement(&params);
    try {
        OpenDataSet(tab.data, sql, params);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    // Done after a failed query too, so that sums and row count tell what the set now holds rather
    // than the previous result.
    tab.grid->refreshFooters();
    showRowCount(*tab.grid, *tab.data);
}

void LedgerWindow::exportTab(QueryTab &tab)
{
    if (GridExportToExcel(*tab.grid, OutputGate::exportOutsideApplications(),
                          this, exportChooser)) {
        // The notice takes its text from the shared PromptText, so this is set first. It appears
        // only when the export answers with success, and the text is cleared either way so that it
        // does not linger.
        PromptText = QStringLiteral("数据导出完成!");
        ShowPromptNotice();
    }
    PromptText.clear();
}

void LedgerWindow::printTab(QueryTab &tab)
{
    GridPrinter printer(*tab.grid);
    // The caption is found through the page the grid sits on, so the grid must stay a direct child
    // of its tab page.
    printer.PageHeader.center =
        windowTitle() + QLatin1Char(' ') + PageControl1->tabText(PageControl1->indexOf(
                                               tab.grid->parentWidget()));
    printer.preview(OutputGate::printOutsideApplications(), this);
}

// Prints the bill of the current list row from its saved lines. Variables come from the row, the
// partner's record and, for a named customer, the total debt.
void LedgerWindow::previewBill()
{
    if (!ADOQuery1->active() || ADOQuery1->isEmpty())
        return;
    const bool supplier = isSupplier(m_side);
    auto text = [this](const char *f) {
        return ADOQuery1->fieldByName(QString::fromLatin1(f))->asString().trimmed();
    };
    auto money = [this](const char *f) {
        return Currency::fromVariant(ADOQuery1->fieldByName(QString::fromLatin1(f))->value());
    };
    const QString billNo = text("id");
    BillPrintJob job;
    // The letters tested here must agree with linesSql: a bill that finds a template must also
    // find a statement for its lines. For a supplier, "CJ" leads to cgjh.rmf and "CT" to cgth.rmf.
    if (supplier)
        job.templateName = billNo.contains(QLatin1String("CJ"))   ? QStringLiteral("cgjh.rmf")
                           : billNo.contains(QLatin1String("CT")) ? QStringLiteral("cgth.rmf")
                                                                  : QString();
    else
        job.templateName = billNo.contains(QLatin1String("XS"))   ? QStringLiteral("xsdd.rmf")
                           : billNo.contains(QLatin1String("XT")) ? QStringLiteral("xstd.rmf")
                                                                  : QString();
    // A payment row matches no template and ends here without a message.
    if (job.templateName.isEmpty())
        return;
    job.missing = MissingTemplateMessage::RelativeName;
    job.company = CompanyVariables::Issuer;
    job.state = QStringLiteral("[已审核]");
    const QDate date = ADOQuery1->fieldByName(QStringLiteral("fkrq"))->value().toDate();
    // What is owed on this one bill, not the partner's total.
    const Currency owed = money("qkje");
    auto &v = job.variables;
    v.append({QStringLiteral("ck"), text("ckmc")});
    v.append({QStringLiteral("rq"), date.toString(QStringLiteral("yyyy-MM-dd"))});
    v.append({QStringLiteral("dh"), billNo});
    const int partnerId = int(ADOQuery1->fieldByName(supplier ? QStringLiteral("ghs")
                                                              : QStringLiteral("khid"))->asInteger());
    if (supplier) {
        // As the row lists them: a return's are negative.
        v.append({QStringLiteral("yfje"), SignedMoneyToChinese(money("yfje"))});
        v.append({QStringLiteral("sfje"), SignedMoneyToChinese(money("sfje"))});
        v.append({QStringLiteral("jbr"), text("ygmc")});
    } else {
        // For a customer the variable `yfje` carries a whole sentence, with the amount due, the
        // amount paid and, where there is one, the total debt, instead of a single amount.
        QString due = QStringLiteral("应付金额:") + MoneyToChinese(money("yfje").toString())
                      + QStringLiteral("，实付金额:") + MoneyToChinese(money("sfje").toString());
        // "散客" is the name for walk-in customers, for whom no running debt is looked up.
        if (text("khmc") != QLatin1String("散客")) {
            // Stays zero when the lookup fails, so the bill is still printed, just without the
            // total debt.
            Currency debt;
            try {
                debt = GetCustomerDebt(partnerId);
            } catch (const std::exception &) {
            }
            if (!debt.isZero())
                due += QStringLiteral("，总欠款:") + debt.toString() + QStringLiteral("元");
        }
        v.append({QStringLiteral("yfje"), due + QStringLiteral("。")});
        // Printed without its sign: -30 on a return appears as 30.
        v.append({QStringLiteral("sfje"), (money("sfje") < Currency() ? -money("sfje") : money("sfje")).toString()});
        v.append({QStringLiteral("jbr"), text("jbr")});
    }
    v.append({QStringLiteral("czy"), text("czy")});
    // The partner by the row's id: two partners may share a name.
    try {
        QSqlQuery q = Db::run(Db::shared(),
                              supplier ? QStringLiteral("select lxdh, lxdz, lxr from ghsxx where id=:id")
                                       : QStringLiteral("select lxdh, lxdz, lxr from khxx where id=:id"),
                              Db::named({{QStringLiteral("id"), partnerId}}));
        // Without a record for this id, phone, address and contact are left out, while the name is
        // still printed because it comes from the ledger row.
        if (q.next()) {
            v.append({QStringLiteral("lxdh"), q.value(0).toString().trimmed()});
            v.append({QStringLiteral("lxdz"), q.value(1).toString().trimmed()});
        }
        v.append({supplier ? QStringLiteral("ghsmc") : QStringLiteral("khmc"),
                  text(supplier ? "ghsmc" : "khmc")});
        // The query still stands on its record only if next() found one, so this repeats that test
        // after the name has been added.
        if (q.isValid())
            v.append({QStringLiteral("lxr"), q.value(2).toString().trimmed()});
    } catch (const std::exception &) {
    }
    // A supplier's bill mentions any amount other than zero, a customer's only a positive one: -50
    // is printed for a supplier and left out for a customer.
    const bool showOwed = supplier ? !owed.isZero() : owed > Currency();
    v.append({QStringLiteral("sm"), showOwed ? QStringLiteral("此单欠款:") + owed.toString()
                                                   + QStringLiteral("元")
                                             : QString()});
    // The lines of the printed bill itself, whatever the lines grid shows.
    const QString sql = linesSql(m_side, billNo);
    Report::MemoryTable lines;
    try {
        lines = ReadPrintLines(sql, {{QStringLiteral(":dh"), billNo}});
    } catch (const std::exception &e) {
        // Without its lines the bill is not printed at all.
        Msg::error(Db::ErrorText(e));
        return;
    }
    // The job only points to the local table, so it must not be used after this method has
    // returned.
    job.lines = &lines;
    PrintBill(job, this);
}

// Turns a partner box into a search field: typing opens the picker with the matches, and choosing
// from the box's own list works as before.
void LedgerWindow::makeSearchable(QComboBox *box)
{
    box->setEditable(true);
    // Typed search text must not become an entry of the list when Enter is pressed.
    box->setInsertPolicy(QComboBox::NoInsert);
    // An editable box completes what is typed by itself, which would alter the search text while
    // the picker is already showing the matches.
    box->setCompleter(nullptr);
    // `textEdited` reports the user's typing only. The text that takePick puts in through the
    // index does not open the picker again.
    connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, box](const QString &text) {
        // As soon as the text is changed, the partner chosen before no longer counts for a
        // payment.
        if (isSupplier(m_side))
            CurSupplierId = 0;
        else
            CurCustomerId = 0;
        showPicker(box, text.trimmed());
    });
    // A partner taken from the box's own list is a choice like one taken in the picker.
    connect(box, &QComboBox::activated, this, [this, box] { partnerChosen(box); });
}

// Loads the partners matching the text and shows the picker under the box.
void LedgerWindow::showPicker(QComboBox *box, const QString &text)
{
    QVariantMap params;
    QString sql;
    if (isSupplier(m_side)) {
        sql = SupplierSearchSql(text);
        // One text is searched for in two places, so the same pattern is bound twice; with an
        // empty text nothing is bound.
        if (!text.isEmpty()) {
            params.insert(QStringLiteral("p1"), ContainsPattern(text));
            params.insert(QStringLiteral("p2"), ContainsPattern(text));
        }
    } else {
        sql = CustomersSql(text, &params);
    }
    // takePick puts the choice into this box, so it is noted at every opening.
    m_pickerBox = box;
    QWidget *page = box->parentWidget();
    // As a child widget the picker is visible only within its parent's page. Changing the parent
    // hides it, so show() below is needed every time.
    if (ghsgrid->parentWidget() != page)
        ghsgrid->setParent(page);
    // "All" holds for a single pick. Left ticked from last time, it would override the row chosen
    // now.
    CheckBox1->setChecked(false);
    ghsgrid->load(sql, params);
    // If nothing matches, the whole list is offered instead of an empty one.
    if (ghsgrid->isEmpty())
        ghsgrid->load(isSupplier(m_side) ? SupplierSearchSql(QString()) : CustomersSql(QString(), &params),
                      isSupplier(m_side) ? QVariantMap() : params);
    // Under the box, kept inside the tab so its buttons stay reachable.
    QPoint at = box->mapTo(page, QPoint(0, box->height()));
    // On a page 800 wide with a picker of 540, the left edge is held to 260 at most, so a box at
    // 400 gets its picker at 260. On a page narrower than the picker it starts at 0.
    at.setX(qMax(0, qMin(at.x(), page->width() - ghsgrid->width())));
    ghsgrid->move(at);
    // The picker lies over the page's other widgets instead of in its layout, so it has to be
    // brought to the front.
    ghsgrid->raise();
    ghsgrid->show();
}

// Takes the picker's current row, or all partners, into the box the picker was opened for. It does
// nothing before a first opening or while the list is empty.
void LedgerWindow::takePick()
{
    if (!m_pickerBox || ghsgrid->isEmpty())
        return;
    int id = int(ghsgrid->dataSet()->fieldByName(QStringLiteral("id"))->asInteger());
    // The ticked box outranks the row that happens to be current.
    if (CheckBox1->isChecked())
        id = 0;
    const int index = m_pickerBox->findData(id);
    // An id the box does not hold, such as a partner added since it was filled, falls back to
    // entry 0, all partners.
    m_pickerBox->setCurrentIndex(index < 0 ? 0 : index);
    partnerChosen(m_pickerBox);
}

// Choices from the picker and from a box's own list both end here. A choice on the first tab also
// goes into the shop-wide partner; one on another tab only runs that tab.
void LedgerWindow::partnerChosen(QComboBox *box)
{
    ghsgrid->hide();
    if (box == Edit1) {
        if (isSupplier(m_side)) {
            CurSupplierId = tabPartner();
            // For all partners the name is empty, not the caption "全部…" that the box shows.
            CurSupplierName = tabPartner() ? Edit1->currentText() : QString();
        } else {
            CurCustomerId = tabPartner();
            CurCustomerName = tabPartner() ? Edit1->currentText() : QString();
        }
        btnQuery1Click();
        return;
    }
    for (QueryTab &t : tabs)
        if (t.partner == box)
            runTab(t);
}

void LedgerWindow::fillPartners()
{
    const bool supplier = isSupplier(m_side);
    // The entry for all partners must stay first and carry the id 0: the tabs select it by
    // position, takePick falls back to it, and the statements get 0.
    Edit1->addItem(supplier ? QStringLiteral("全部供货商") : QStringLiteral("全部客户"), 0);
    try {
        QSqlQuery q = Db::run(Db::shared(), supplier
                                                ? QStringLiteral("select id, ghsmc from ghsxx order by id")
                                                : QStringLiteral("select id, khmc from khxx order by id"));
        while (q.next())
            Edit1->addItem(q.value(1).toString(), q.value(0).toInt());
    } catch (const std::exception &e) {
        // A failed read leaves the box with only the entry for all partners.
        Msg::error(Db::ErrorText(e));
    }
    // No partner is chosen when the window opens: a partner another window left behind would
    // be paid from an empty list, at nothing owed.
    Edit1->setCurrentIndex(-1);
    if (supplier)
        CurSupplierId = 0;
    else
        CurCustomerId = 0;
}

int LedgerWindow::tabPartner() const
{
    // With no entry selected the data is empty and reads as 0, so an untouched box asks for all
    // partners.
    return Edit1->currentData().toInt();
}

// Runs the ledger for the chosen partner and period, then brings everything that depends on it up
// to date: the shop-wide partner, footers, widths, lines and balance.
void LedgerWindow::btnQuery1Click()
{
    const bool supplier = isSupplier(m_side);
    QVariantMap params;
    const QString sql =
        supplier ? SupplierLedgerSql(tabPartner(), DateTimePicker1->date(), DateTimePicker2->date(),
                                     &params)
                 : CustomerLedgerSql(tabPartner(), DateTimePicker1->date(),
                                     DateTimePicker2->date(), &params);
    try {
        OpenDataSet(ADOQuery1, sql, params);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    // The first listed row names the partner, as the vouchers read it from the shop state.
    int partnerId = tabPartner();
    // Used when the list comes back empty: the partner is then the one in the box, or none for all
    // partners.
    QString partnerName = partnerId ? Edit1->currentText() : QString();
    if (ADOQuery1->active() && !ADOQuery1->isEmpty()) {
        ADOQuery1->first();
        // With all partners chosen and a first row of partner 7, the shop-wide partner becomes 7,
        // not 0.
        partnerId = int(ADOQuery1->fieldByName(supplier ? QStringLiteral("ghs")
                                                        : QStringLiteral("khid"))->asInteger());
        partnerName = ADOQuery1->fieldByName(supplier ? QStringLiteral("ghsmc")
                                                      : QStringLiteral("khmc"))->asString();
    }
    if (supplier) {
        CurSupplierId = partnerId;
        CurSupplierName = partnerName;
    } else {
        CurCustomerId = partnerId;
        CurCustomerName = partnerName;
    }
    // Sums and row count come before the sharing of the widths, which measures the footer texts as
    // well.
    DBGridEh2->refreshFooters();
    showRowCount(*DBGridEh2, *ADOQuery1);
    ShareGridWidth(*DBGridEh2, m_listTextFields);   // the sums too
    // Uses the shortfall the sharing just above has worked out, so the two calls must stay in this
    // order.
    WidenForGrid(this, *DBGridEh2);
    // Needed for an empty or failed result too, to clear the lines and the number of the bill
    // shown before.
    loadLines();
    ShowBalance();
}

void LedgerWindow::ShowBalance()
{
    // The sum runs over the listed rows, so the balance covers the chosen period and partner only.
    const Currency owed = ColumnTotal(*ADOQuery1, QStringLiteral("qkje"));
    const LedgerBalance b = isSupplier(m_side) ? SupplierLedgerBalance(owed)
                                               : CustomerLedgerBalance(owed);
    // When the balance is not red, the window's own text colour is put back, or the red of an
    // earlier query would stay.
    QPalette p = GroupBox1->palette();
    p.setColor(QPalette::WindowText, b.red ? Qt::red : palette().color(QPalette::WindowText));
    GroupBox1->setPalette(p);
    // The title is put together from its fixed part each time, so balance texts do not pile up.
    GroupBox1->setTitle(QStringLiteral("往来帐务列表") + b.text);
    // Both start out as the list's total. Before a payment, btnAddClick replaces the first with
    // the amount chosen.
    CurOwedAmount = owed;
    PartyTotalOwed = owed;
}

void LedgerWindow::loadLines()
{
    // Emptied before anything else, so that each early return below leaves no lines of another
    // bill on show.
    ADOQuery2->close();
    LabelDH->clear();
    showRowCount(*DBGridEh1, *ADOQuery2);
    if (!ADOQuery1->active() || ADOQuery1->isEmpty())
        return;
    const QString billNo = ADOQuery1->fieldByName(QStringLiteral("id"))->asString();
    // A payment row shows its number as well, although it has no lines and the method ends soon
    // after.
    LabelDH->setText(billNo);
    const QString sql = linesSql(m_side, billNo);
    if (sql.isEmpty())
        return;
    try {
        OpenDataSet(ADOQuery2, sql, {{QStringLiteral("dh"), billNo}});
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    DBGridEh1->refreshFooters();
    showRowCount(*DBGridEh1, *ADOQuery2);
}

// Gathers the listed rows, lets ChooseLedgerPayment decide what is to be paid, passes the choice
// on through the shop-wide variables and opens the voucher.
void LedgerWindow::btnAddClick()
{
    const bool supplier = isSupplier(m_side);
    QList<LedgerRow> rows;
    // -1 says that there is no current row, as with an empty or closed list.
    int current = -1;
    if (ADOQuery1->active() && !ADOQuery1->isEmpty()) {
        const QString partnerColumn = supplier ? QStringLiteral("ghs") : QStringLiteral("khid");
        const QString nameColumn = supplier ? QStringLiteral("ghsmc") : QStringLiteral("khmc");
        // The position is noted because the loop walks through the set itself; it is put back
        // before the controls are enabled, so the grid returns to the row the user had selected.
        const int at = ADOQuery1->recNo();
        ADOQuery1->DisableControls();
        for (bool more = ADOQuery1->first(); more && !ADOQuery1->eof(); ADOQuery1->next()) {
            rows.append({ADOQuery1->fieldByName(QStringLiteral("id"))->asString(),
                         int(ADOQuery1->fieldByName(partnerColumn)->asInteger()),
                         ADOQuery1->fieldByName(nameColumn)->asString(),
                         Currency::fromVariant(ADOQuery1->fieldByName(QStringLiteral("qkje"))->value())});
            // Leaves the loop on the last row, before another next(): with three rows it ends
            // while recNo is 3.
            if (ADOQuery1->recNo() == ADOQuery1->recordCount())
                break;
        }
        ADOQuery1->setRecNo(at);
        ADOQuery1->EnableControls();
        // recNo counts from 1 and the list from 0, so record 3 becomes index 2.
        current = at - 1;
    }
    const LedgerPaymentChoice c =
        ChooseLedgerPayment(m_side, rows, current, tabPartner(),
                            tabPartner() ? Edit1->currentText() : QString());
    // A refusal ends here before any shop-wide variable has been changed.
    if (!c.refusal.isEmpty()) {
        Msg::info(c.refusal);
        return;
    }
    PayAllOpenBills = c.allBills;
    CurOwedAmount = c.amount;
    // When a single bill is paid, PartyTotalOwed keeps the list's total that ShowBalance stored.
    if (c.allBills)
        PartyTotalOwed = c.amount;
    if (supplier) {
        CurSupplierId = c.partnerId;
        CurSupplierName = c.partnerName;
        CurPurchaseBillId = c.billNo;
    } else {
        CurCustomerId = c.partnerId;
        CurCustomerName = c.partnerName;
        if (!c.billNo.isEmpty())
            CurSalesBillId = c.billNo;
    }
    openVoucher(c.partnerId);
    // Queries again after the voucher, so that the list, the balance and the shop-wide partner
    // reflect the database as it now is.
    btnQuery1Click();
}

Tfrmghswlzw::Tfrmghswlzw(QWidget *parent) : LedgerWindow(PaymentSide::Supplier, parent) {}

Tfrmkhwlzw::Tfrmkhwlzw(QWidget *parent) : LedgerWindow(PaymentSide::Customer, parent) {}

void ShowSupplierLedger()
{
    // The window lives on the stack, so its sets and grids are gone when the function returns, and
    // each opening starts afresh with today's date and no partner.
    Tfrmghswlzw w;
    Modal::exec(w);
}

void ShowCustomerLedger()
{
    Tfrmkhwlzw w;
    Modal::exec(w);
}
