/*
 * Runs the window of a supplier bill from draft to booking, with captions, SQL and actions taken
 * from a SupplierBillKind; PurchaseKind() supplies the one for purchases. Adding or changing a
 * line passes a BillLineTarget out through bill() and takes its number and first-line state back.
 * Changes of the line set lead to DataSource2DataChange(), which totals the lines and locks the
 * fields they depend on. save() books the bill through the kind, captures its print, and only then
 * starts the next draft. The flag behind linesWritten must be reset whenever the draft gets a new
 * number.
 */
#include "shop/cgjh.h"

#include "platform/ui/TextContrast.h"
#include "core/AppCatalog.h"
#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "platform/db/Statement.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportDataSetRows.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"
#include "platform/ui/ChineseDates.h"
#include "shop/BillShared.h"
#include "shop/BillTexts.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "shop/cgjh_booking.h"
#include "shop/cgjh_p.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString ZeroMoney = QStringLiteral("￥0.00");

// The buddy is what makes the mnemonic work: "(&1)" in the text lets Alt+1 move the focus to that
// control.
QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

// Runs a read of the shared connection; any failure leaves the caller's fields as they were.
template <typename Fn>
void quietly(Fn fn)
{
    try {
        fn();
    } catch (...) {
    }
}

} // namespace

namespace Cgjh {

QPushButton *button(const QString &text, QWidget *parent, const QString &hint)
{
    auto *b = new QPushButton(text, parent);
    // Push buttons in a QDialog are auto-default, so Enter could press one of them.
    b->setAutoDefault(false);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

// Copies the current row's goods, price and quantity into line and leaves its bill number, date
// and first-line state alone. A closed or empty set gives false and an unchanged line.
bool offerLine(const DataSet &lines, BillLineTarget &line)
{
    if (!lines.active() || lines.isEmpty())
        return false;
    line.spid = lines.fieldByName(QStringLiteral("spid"))->asString();
    line.goodsName = lines.fieldByName(QStringLiteral("spmc"))->asString();
    line.price = lines.fieldByName(QStringLiteral("dj"))->asCurrency();
    line.quantity = double(lines.fieldByName(QStringLiteral("sl"))->asInteger());
    return true;
}

// True means the row was deleted. False covers three cases: no current row, the user said no, or
// the deletion failed and the error was already shown. The line is identified by bill number and
// spid, not by its position in the grid.
bool deleteLineAsked(const SupplierBillKind &kind, const DataSet &lines, const QString &billNo)
{
    if (!lines.active() || lines.isEmpty())
        return false;
    const QString name = lines.fieldByName(QStringLiteral("spmc"))->asString().trimmed();
    // A kind's own question is used as it stands; only without one is the text built around the
    // goods name.
    const QString question = kind.deleteQuestion.isEmpty()
        ? QStringLiteral("确定要删除所选《") + name + QStringLiteral("》商品码?")
        : kind.deleteQuestion;
    if (!Msg::confirm(question))
        return false;
    try {
        kind.deleteLine(billNo, lines.fieldByName(QStringLiteral("spid"))->asString());
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
        return false;
    }
    return true;
}

} // namespace Cgjh

using namespace Cgjh;

// False means the next line written is the first of its bill; bill() passes on the opposite as
// firstLine. The kind holds a pointer to this global, so the value outlives a window, and the
// constructor resets it through NewBill().
bool PurchaseLinesWritten = false;

// Built on the first call and shared from then on, so the reference stays valid until the program
// ends.
const SupplierBillKind &PurchaseKind()
{
    static const SupplierBillKind kind = [] {
        SupplierBillKind k;
        k.title = QStringLiteral("采购进货");
        k.windowName = QStringLiteral("FCgjh");
        k.pickerName = QStringLiteral("Fzjsp");
        k.lineName = QStringLiteral("Fjthsp");
        k.numberCaption = QStringLiteral("入库单号：");
        k.numberName = "cgdh";
        k.dateCaption = QStringLiteral("收货日期(&3):");
        k.dueCaption = QStringLiteral("应付金额(&4)：");
        k.paidCaption = QStringLiteral("实付金额(&5)：");
        k.paidName = QStringLiteral("实付金额");
        k.remarkCaption = QStringLiteral("备    注(&8)：");
        k.settleCaption = QStringLiteral("先入库,后结算(&C)");
        k.settleHint = QStringLiteral("后结算：在供货商往来帐务中进行结算");
        k.settleKey = Ini::Jhgl;
        k.sourceNo = true;
        k.draft = PurchaseDraft();
        k.linesWritten = &PurchaseLinesWritten;
        k.newNumber = [](const QDateTime &d) {
            return GetBillNoByJhrq(QStringLiteral("CJ"), QStringLiteral("jhd"), d);
        };
        // Asks for a number against each of the two names and takes the higher. The comparison is
        // textual, so it relies on both numbers having the same prefix and length: at equal length
        // a sequence ending in 012 beats one ending in 009.
        k.dateNumber = [](const QDateTime &d) {
            const QString a = GetBillNoByJhrq(QStringLiteral("CJ"), QStringLiteral("jhd"), d);
            const QString b = GetBillNoByRq(QStringLiteral("CJ"), QStringLiteral("shdj"), d);
            return b > a ? b : a;
        };
        k.linesSql = Cgjh::BillLinesSql();
        k.deleteLine = [](const QString &no, const QString &spid) { DeletePurchaseLine(no, spid); };
        k.saveQuestion = QStringLiteral("商品入库单保存后不能再修改，是否确定保存?");
        k.asksDifference = true;
        k.book = [](const PurchaseBill &b) { return BookPurchaseBill(b); };
        k.logText = PurchaseLogText;
        k.logApp = QStringLiteral("商品采购");
        k.savedState = QStringLiteral("[已审核]");
        k.notice = QStringLiteral("商品采购进货登记成功!");
        k.templateName = QStringLiteral("cgjh.rmf");
        k.billName = QStringLiteral("入库单");
        k.storedRemark = true;
        k.picker = [](BillLineTarget &bill) { ShowPurchasePicker(bill); };
        k.lineInput = [](BillLineTarget &line) { ShowPurchaseLineInput(line); };
        k.pickerTitle = QStringLiteral("增加商品（采购进货）");
        k.searchCaption = QStringLiteral("商品编号或名称查询(&A)：");
        k.newGoods = true;
        k.goodsSql = [](const QString &text) { return Cgjh::GoodsSearchSql(text); };
        k.firstGoodsSql = [] { return Cgjh::GoodsSearchSql(QString()); };
        k.goodsParams = [] { return QVariantMap(); };
        k.pickerLinesSql = Cgjh::PickerLinesSql();
        k.lineTitle = QStringLiteral("输入商品数量");
        k.lineGroup = QStringLiteral("商品进货");
        k.priceCaption = QStringLiteral("商品进价：");
        // The quantity and price written are the arguments q and price; those carried in l aren't
        // used.
        k.writeLine = [](const BillLineTarget &l, int q, Currency price) {
            return WritePurchaseLine(l.billNo, l.firstLine, l.spid, q, price, l.billDate);
        };
        return k;
    }();
    return kind;
}

// =============================================================================================
// TFCgjh

TFCgjh::TFCgjh(QWidget *parent) : TFCgjh(PurchaseKind(), parent) {}

namespace {

// The purchase window's line grid: goods, unit price and quantity, the amounts summed.
DataGrid *purchaseLinesGrid(DataSet *lines)
{
    auto *grid = new DataGrid;
    grid->setDataSource(new DataSource(lines, grid));
    SetupShopGrid(*grid);
    struct Col {
        const char *field, *title;
        int width;
    };
    // The order here fixes the column numbers used for the footers below: 6 is sl, the quantity,
    // and 7 is zje1, the amount. Moving a column means changing those numbers as well.
    const Col cols[] = {{"spid", "商品编号", 90}, {"spmc", "商品名称", 170}, {"dw", "单位", 50},
                        {"ggxh", "规格型号", 110}, {"ys", "颜色", 60}, {"dj1", "单价", 95},
                        {"sl", "数量", 60}, {"zje1", "金额", 110}};
    for (const Col &c : cols)
        grid->addColumn(QString::fromUtf8(c.field), QString::fromUtf8(c.title)).width = c.width;
    grid->columnsChanged();
    grid->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计："));
    grid->setFooter(6, 0, FooterCell::Sum);
    grid->setFooter(7, 0, FooterCell::Sum);
    return grid;
}

} // namespace

TFCgjh::TFCgjh(const SupplierBillKind &kind, QWidget *parent)
    : BillFrame(PartnerBillLayout(kind.windowName, kind.title, purchaseLinesGrid), parent),
      m_kind(kind)
{
    // There are three outcomes: true leaves the unpaid rest as a debt, false makes save() mark it
    // as a discount, and no value means the user backed out, which stops the save.
    askDifference = [this](const QString &amount) -> std::optional<bool> {
        bool debt = true;
        if (!AskPurchaseDifference(amount, debt))
            return std::nullopt;
        return debt;
    };
    m_runPicker = m_kind.picker;
    m_runLineInput = m_kind.lineInput;

    // Has to come first, since the steps below set controls created here. In the same way BillDate
    // must be set before NewBill(), which derives the bill number from it.
    buildUi();

    // FormCreate
    BillStateCaption = QStringLiteral("[未审核]");
    BillDate = Clock::now();
    AppDir = AppPaths::programFolder();
    CurIniFile = std::make_unique<ProfileFile>(AppPaths::path(QStringLiteral("ini\\tiq.ini")));
    // Gives CheckBox1Click() a readable amount below, before any lines have been totalled.
    FTotalText = ZeroMoney;
    // setChecked() doesn't emit clicked(), the signal the handler is connected to, so the handler
    // is called by hand to bring the paid amount into line with the stored choice.
    CheckBox1->setChecked(iniReadBool(*CurIniFile, m_kind.settleKey, false));
    CheckBox1Click();

    try {
        FillComboDistinct(ComboBox1, QStringLiteral("ckxx"), QStringLiteral("ckmc"));
        CurWarehouseName = LoadDefaultWarehouse();
        ComboBox1->setCurrentIndex(ComboBox1->findText(CurWarehouseName));
    } catch (const std::exception &) {
        // LoadDefaultWarehouse said so; the window opens without a warehouse.
    }
    // Connected only after the box is filled and preset, so those changes don't run the handler.
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        CurWarehouseName = name;
        quietly([&] { CurWarehouseId = GetWarehouseIdByName(name); });
    });

    NewBill();
    defaultSupplier();
    fillHandlers();
}

TFCgjh::~TFCgjh() = default;

void TFCgjh::buildUi()
{
    setFixedSize(842, 587);

    // The controls come without a parent: the page adopts them in the order they are laid out,
    // which is their tab order.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    PageControl1 = new QTabWidget(this);
    outer->addWidget(PageControl1);
    auto *page = new QWidget(PageControl1);
    PageControl1->addTab(page, m_kind.title);
    auto *v = new QVBoxLayout(page);

    // Title and number.
    QLabel *title = titleLabel();
    QFont tf = title->font();
    tf.setPointSize(tf.pointSize() + 8);
    tf.setBold(true);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    cgdh = new QLineEdit;
    cgdh->setReadOnly(true);
    cgdh->setFrame(false);
    cgdh->setFocusPolicy(Qt::NoFocus);
    cgdh->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    SetAccentText(cgdh, Qt::red);
    cgdh->setFixedWidth(150);
    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(title);
    top->addStretch();
    top->addWidget(new QLabel(m_kind.numberCaption));
    top->addWidget(cgdh);
    v->addLayout(top);

    // Supplier, warehouse, date.
    Edit1 = new QLineEdit;
    SpeedButton1 = new QToolButton;
    SpeedButton1->setText(QStringLiteral("…"));
    SpeedButton1->setToolTip(QStringLiteral("Alt+A选择供应商"));
    SpeedButton1->setShortcut(QKeySequence(QStringLiteral("Alt+A")));
    // Keeps the button out of the tab order, and a click on it doesn't take the focus away from
    // the current box.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    ComboBox1 = new QComboBox;
    SetChineseDateFormat(dateBox(), QStringLiteral("yyyy年M月d日 dddd"));
    auto *head = new QGridLayout;
    head->addWidget(caption(QStringLiteral("供应厂商(&1)："), Edit1, page), 0, 0);
    auto *sup = new QHBoxLayout;
    sup->setSpacing(0);
    sup->addWidget(Edit1);
    sup->addWidget(SpeedButton1);
    head->addLayout(sup, 0, 1);
    head->addWidget(caption(QStringLiteral("收货仓库(&2)："), ComboBox1, page), 0, 2);
    head->addWidget(ComboBox1, 0, 3);
    head->addWidget(caption(m_kind.dateCaption, dateBox(), page), 0, 4);
    head->addWidget(dateBox(), 0, 5);
    head->setColumnStretch(1, 3);
    head->setColumnStretch(3, 2);
    head->setColumnStretch(5, 2);

    ghspanel = new QGroupBox(QStringLiteral("供应商帐目"));
    label_yfje = new QLabel(ghspanel);
    Label_sfje = new QLabel(ghspanel);
    Label_xcje = new QLabel(ghspanel);
    auto *acc = new QHBoxLayout(ghspanel);
    acc->addWidget(label_yfje);
    acc->addWidget(Label_sfje);
    acc->addWidget(Label_xcje);
    // Stays hidden until showAccount() has figures to show. save() later reads this state to
    // decide whether they need refreshing.
    ghspanel->hide();

    v->addLayout(head);
    v->addWidget(ghspanel);

    // Line buttons.
    addButton()->setToolTip(QStringLiteral("添加进货商品"));
    modifyButton()->setToolTip(QStringLiteral("修改商品进货价格及数量"));
    deleteButton()->setToolTip(QStringLiteral("删除当前商品"));
    btnPrint = new QPushButton(QStringLiteral("打印单据(F9)"));
    // The check ties F9 to the line buttons, which DataSource2DataChange() hides while the bill
    // has no lines.
    addLineButton(btnPrint, "btnPrint", Qt::Key_F9, [this] {
        if (lineButtonsShown())
            btnPrintClick();
    });
    auto *lineRow = new QHBoxLayout;
    lineRow->addWidget(addButton());
    lineRow->addWidget(lineButtons());
    lineRow->addStretch();
    v->addLayout(lineRow);

    // Lines.
    lines()->AfterOpen = [](DataSet &ds) {
        SetMoneyFormat(&ds, QStringLiteral("dj1"));
        SetMoneyFormat(&ds, QStringLiteral("zje1"));
    };
    v->addWidget(linesGrid(), 1);

    // Amounts and the rest of the header.
    yfje = new MoneyEdit;
    yfje->setReadOnly(true);
    yfje->setValue(Currency());
    sfje = new MoneyEdit;
    sfje->setValue(Currency());
    // Works on both boxes, so they must exist first. It must itself exist before the line set is
    // connected below, because DataSource2DataChange() uses it unchecked.
    m_amounts = std::make_unique<BillAmounts>(yfje, sfje);
    ysdh = new QLineEdit;
    CheckBox1 = new QCheckBox(m_kind.settleCaption);
    CheckBox1->setToolTip(m_kind.settleHint);
    auto *foot = new QGridLayout;
    foot->addWidget(caption(m_kind.dueCaption, yfje, page), 0, 0);
    foot->addWidget(yfje, 0, 1);
    foot->addWidget(caption(m_kind.paidCaption, sfje, page), 0, 2);
    foot->addWidget(sfje, 0, 3);
    foot->addWidget(caption(QStringLiteral("经 办 人(&6)："), handlerBox(), page), 0, 4);
    foot->addWidget(handlerBox(), 0, 5);
    if (m_kind.sourceNo) {
        foot->addWidget(caption(QStringLiteral("原始单号(&7)："), ysdh, page), 1, 0);
        foot->addWidget(ysdh, 1, 1);
        foot->addWidget(caption(m_kind.remarkCaption, remarkBox(), page), 1, 2);
        foot->addWidget(remarkBox(), 1, 3, 1, 3);
    } else {
        // A kind without an original number still gets the box, parented and hidden, because
        // save() reads it and startNextBill() clears it. The remark then takes the whole row.
        ysdh->setParent(page);
        ysdh->hide();
        foot->addWidget(caption(m_kind.remarkCaption, remarkBox(), page), 1, 0);
        foot->addWidget(remarkBox(), 1, 1, 1, 5);
    }
    v->addLayout(foot);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(CheckBox1);
    bottom->addStretch();
    bottom->addWidget(saveButton());
    bottom->addWidget(exitButton());
    v->addLayout(bottom);

    // The supplier drop-down lies over the window, under the supplier box.
    ghsgrid = new PartnerDropDown(this);
    ghsQuery = ghsgrid->dataSet();
    DBGridList = ghsgrid->grid();
    const struct {
        const char *field, *title;
        int width;
    } supplierCols[] = {{"ghsmc", "供货商名称", 160}, {"lxr", "联系人", 70},
                        {"lxdh", "联系电话", 100}, {"lxdz", "地址", 170}};
    for (const auto &c : supplierCols)
        DBGridList->addColumn(QString::fromUtf8(c.field), QString::fromUtf8(c.title)).width = c.width;
    DBGridList->columnsChanged();
    // Enter belongs to the window's keys, never to a button of the list.
    for (QPushButton *b : {ghsgrid->btnOK, ghsgrid->btnCancel})
        b->setAutoDefault(false);
    ghsgrid->resize(540, 260);

    connect(CheckBox1, &QCheckBox::clicked, this, &TFCgjh::CheckBox1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFCgjh::SpeedButton1Click);
    connect(ghsgrid, &PartnerDropDown::picked, this, &TFCgjh::DBGridListDblClick);
    // textEdited fires only for the user's own editing. With textChanged, the setText() calls that
    // show a picked or default supplier would run supplierTyped() and reset the supplier id.
    connect(Edit1, &QLineEdit::textEdited, this, &TFCgjh::supplierTyped);
    Edit1->installEventFilter(this);
    connect(lines(), &DataSet::dataSetChanged, this, &TFCgjh::DataSource2DataChange);

    NameControls({{PageControl1, "PageControl1"}, {cgdh, m_kind.numberName}, {Edit1, "Edit1"},
                  {SpeedButton1, "SpeedButton1"}, {ghsgrid, "ghsgrid"}, {ghspanel, "ghspanel"},
                  {label_yfje, "label_yfje"}, {Label_sfje, "Label_sfje"}, {Label_xcje, "Label_xcje"},
                  {ComboBox1, "ComboBox1"}, {yfje, "yfje"}, {sfje, "sfje"}, {ysdh, "ysdh"},
                  {CheckBox1, "CheckBox1"}, {lines(), "ADOQuery2"}, {DBGridList, "DBGridList"}});
}

// True means the key was used up here. Escape does no more than close an open supplier list; with
// the list hidden it is left to the caller. Enter is handled only in the paid amount box, where it
// moves on to the next control.
bool TFCgjh::kindKey(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        if (!ghsgrid->isVisible())
            return false;
        ghsgrid->hide();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focusWidget() != sfje)
            return false;
        focusNextChild();
        return true;
    default:
        return false;
    }
}

// Returning true swallows the key before the supplier box sees it. On a bill whose lines fix the
// supplier, Enter and typing only bring up the message. Tab arrives with the text "\t", which
// isn't printable, so it doesn't count as typing and passes. Otherwise Enter moves into the list
// if it has rows, while a typed character shows the list first and then reaches the box, whose
// textEdited refills it through supplierTyped().
bool TFCgjh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // Tab and the arrows still leave the box.
        const bool typing = (!k->text().isEmpty() && k->text().at(0).isPrint())
                            || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete;
        if ((enter || typing) && supplierLocked())
            return true;
        if (!m_kind.supplierLocked.isEmpty() && lines()->active() && !lines()->isEmpty())
            return QDialog::eventFilter(watched, event);   // the lines hold the supplier
        if (enter) {
            if (ghsQuery->active() && !ghsQuery->isEmpty()) {
                placeSupplierList();
                DBGridList->view()->setFocus();
            }
            return true;
        }
        if (!k->text().isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete)
            placeSupplierList();
    }
    return QDialog::eventFilter(watched, event);
}

// The list is a child of the window, not of the page, so the box's lower left corner is first
// mapped to window coordinates. raise() puts it above the controls it covers.
void TFCgjh::placeSupplierList()
{
    const QPoint below = Edit1->mapTo(this, QPoint(0, Edit1->height()));
    ghsgrid->move(below.x(), below.y());
    ghsgrid->raise();
    ghsgrid->show();
}

// More than a test: when the supplier can't be changed it also tells the user why. A kind without
// a lock text never locks, and neither does a bill without lines.
bool TFCgjh::supplierLocked()
{
    if (m_kind.supplierLocked.isEmpty() || !lines()->active() || lines()->isEmpty())
        return false;
    Msg::info(m_kind.supplierLocked);
    return true;
}

// Edited text no longer stands for the supplier picked before, so the id drops to 0, which save()
// refuses, until a row is picked. The same search pattern is bound twice, as p1 and p2; an empty
// box searches without parameters, as SpeedButton1Click() does.
void TFCgjh::supplierTyped(const QString &text)
{
    CurSupplierId = 0;
    QVariantMap params;
    if (!text.isEmpty())
        params = {{QStringLiteral("p1"), ContainsPattern(text)},
                  {QStringLiteral("p2"), ContainsPattern(text)}};
    try {
        OpenDataSet(ghsQuery, SupplierSearchSql(text), params);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    placeSupplierList();
}

void TFCgjh::SpeedButton1Click()
{
    if (supplierLocked())
        return;
    try {
        OpenDataSet(ghsQuery, SupplierSearchSql(QString()));
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
        return;
    }
    // With 13 rows or more the scroll bar is shown and the name column goes from 160 to 134, which
    // frees 26 pixels for it.
    const bool many = ghsQuery->recordCount() > 12;
    DBGridList->view()->setVerticalScrollBarPolicy(many ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAlwaysOff);
    if (many) {
        DBGridList->column(0).width = 134;
        DBGridList->columnsChanged();
    }
    placeSupplierList();
    DBGridList->view()->setFocus();
}

// Takes the list's current row. Box text, id and name are set together, so that save() finds a
// name that belongs to the id it books.
void TFCgjh::DBGridListDblClick()
{
    if (!ghsQuery->active() || ghsQuery->isEmpty())
        return;
    Edit1->setText(ghsQuery->fieldByName(QStringLiteral("ghsmc"))->asString());
    CurSupplierId = int(ghsQuery->fieldByName(QStringLiteral("id"))->asInteger());
    CurSupplierName = Edit1->text();
    ghsgrid->hide();
    showAccount(CurSupplierId);
}

void TFCgjh::showAccount(int supplierId)
{
    try {
        // All three texts are fetched before a label changes, so a failed read leaves the old
        // figures standing rather than a mixture.
        const SupplierAccountTexts t = SupplierAccount(supplierId);
        label_yfje->setText(t.due);
        Label_sfje->setText(t.paid);
        Label_xcje->setText(t.difference);
        ghspanel->show();
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
}

// Stops at the first row with mrghs set. If none has it, the loop runs to the end and first() goes
// back to the top row, so a non-empty list always gives a supplier. The account box isn't opened
// here, and a failure is silent. The return inside leaves only the lambda.
void TFCgjh::defaultSupplier()
{
    quietly([this] {
        OpenDataSet(ghsQuery, SupplierSearchSql(QString()));
        if (ghsQuery->isEmpty())
            return;
        ghsQuery->first();
        // The default supplier, else the list stays on its first row.
        while (!ghsQuery->eof()) {
            if (ghsQuery->fieldByName(QStringLiteral("mrghs"))->asBoolean())
                break;
            ghsQuery->next();
        }
        if (ghsQuery->eof())
            ghsQuery->first();
        CurSupplierName = ghsQuery->fieldByName(QStringLiteral("ghsmc"))->asString();
        Edit1->setText(CurSupplierName);
        CurSupplierId = int(ghsQuery->fieldByName(QStringLiteral("id"))->asInteger());
    });
}

// Used for the window's first draft. After a save startNextBill() does this work instead: it
// leaves the shown date alone and also clears the amounts and the original number.
void TFCgjh::NewBill()
{
    setBillNo(m_kind.newNumber(BillDate));
    *m_kind.linesWritten = false;
    showDate(Clock::now());
    reloadLines();
}

// A snapshot of the current draft. What a picker or line input changes in it reaches the window
// only when the caller copies it back, as runPicker() and runLineInput() do.
BillLineTarget TFCgjh::bill() const
{
    BillLineTarget t;
    t.billNo = billNo();
    t.firstLine = !*m_kind.linesWritten;
    t.billDate = BillDate;
    t.warehouseId = CurWarehouseId;
    return t;
}

void TFCgjh::numberShown(const QString &billNo)
{
    cgdh->setText(billNo);
}

QString TFCgjh::linesSql() const
{
    return m_kind.linesSql;
}

void TFCgjh::linesShown(bool)
{
    // Freshly loaded lines come in the query's order, so an arrow left from an earlier sort would
    // be wrong.
    for (int c = 0; c < linesGrid()->columnCount(); ++c)
        linesGrid()->setSortMarker(c, SortMarker::None);
    // Called directly because changes signalled during a reload are ignored there, and the totals
    // would otherwise stay behind.
    DataSource2DataChange();
}

void TFCgjh::DataSource2DataChange()
{
    // The closed set in between is no bill without lines: a paid amount typed by hand stays.
    if (reloading())
        return;
    const bool any = hasLines();
    lineButtons()->setVisible(any);
    // Changing the date gives the bill a new number, while lines already written are stored under
    // the old one. The date can therefore change only while there are no lines.
    dateBox()->setEnabled(!any);
    if (!m_kind.supplierLocked.isEmpty())
        Edit1->setReadOnly(any);
    linesGrid()->refreshFooters();
    // The sum of the amount column: lines of 12.50 and 7.50 make 20.00 due, and no lines make
    // zero. FTotalText keeps the formatted total for CheckBox1Click().
    const Currency due = any ? ColumnTotal(*lines(), QStringLiteral("zje1")) : Currency();
    FTotalText = due.format(MoneyMask);
    // Comes before the check below, so that a zero for later settlement has the last word on the
    // paid amount.
    m_amounts->linesChanged(any, due);
    // Settled later: nothing is paid now, whatever the lines come to.
    if (CheckBox1->isChecked())
        sfje->setValue(Currency());
}

// Ticked, the paid amount becomes zero and can't be edited. Unticked, it is proposed as the full
// total: with 20.00 due, 20.00 appears as paid and may be lowered by hand. A total that can't be
// read counts as zero.
void TFCgjh::CheckBox1Click()
{
    if (CheckBox1->isChecked()) {
        sfje->setValue(Currency());
        sfje->setReadOnly(true);
    } else {
        sfje->setValue(ReadAmountText(FTotalText).value_or(Currency()));
        sfje->setReadOnly(false);
    }
}

// The box holds only a date, so the time of day comes from the clock. The new number belongs to a
// bill without lines, hence the reset flag.
void TFCgjh::DateTimePicker1Change()
{
    BillDate = QDateTime(dateBox()->date(), Clock::now().time());
    setBillNo(m_kind.dateNumber(BillDate));
    *m_kind.linesWritten = false;
}

// False stops the adding and opens the supplier list instead. A kind without a lock text may
// collect lines first; save() checks its supplier later.
bool TFCgjh::readyToAdd()
{
    // A return needs the supplier first: its picker lists what the supplier delivered.
    if (!m_kind.supplierLocked.isEmpty() && CurSupplierId == 0) {
        SpeedButton1Click();
        return false;
    }
    return true;
}

// The picker works on a local copy. Without taking number and flag back from it, the following
// line could be written under the old number or as a first line again.
void TFCgjh::runPicker()
{
    BillLineTarget target = bill();
    m_runPicker(target);
    // The first line may have moved the bill to the next free number.
    setBillNo(target.billNo);
    *m_kind.linesWritten = !target.firstLine;
}

// The current row's values are offered as the starting point. Number and flag are taken back just
// as in runPicker().
void TFCgjh::runLineInput()
{
    BillLineTarget line = bill();
    offerLine(*lines(), line);
    m_runLineInput(line);
    setBillNo(line.billNo);
    *m_kind.linesWritten = !line.firstLine;
}

bool TFCgjh::deleteLine()
{
    return deleteLineAsked(m_kind, *lines(), billNo());
}

// The constructor reads this back under the same key, so the next window of this kind opens with
// the same choice.
void TFCgjh::storeSettleLater()
{
    iniWriteBool(*CurIniFile, m_kind.settleKey, CheckBox1->isChecked());
}

// True only when the booking went through, which FormClose() relies on before it lets the window
// go. Each refusal before the booking leaves the draft as it is, and so does a booking that
// reports an error.
bool TFCgjh::save()
{
    // Cleared first, because printJob() builds a remark from both and values from the previous
    // bill must not reach this one.
    FDifference = Currency();
    FDiscount = Currency();
    if (CurSupplierId == 0) {
        Msg::info(QStringLiteral("供货商不存在，请确认!"));
        return false;
    }
    if (!lines()->active() || lines()->isEmpty())
        return false;
    if (!Msg::confirm(m_kind.saveQuestion))
        return false;

    const std::optional<Currency> due = ReadAmountBox(yfje->text());
    const std::optional<Currency> paid = ReadAmountBox(sfje->text());
    if (!due || !paid) {
        Msg::error(m_kind.paidName + QStringLiteral("不是有效的金额，请确认!"));
        return false;
    }

    PurchaseBill bill;
    bill.billNo = billNo();
    bill.date = dateBox()->date();
    bill.warehouseId = CurWarehouseId;
    bill.warehouseName = CurWarehouseName;
    bill.supplierId = CurSupplierId;
    bill.supplierName = Edit1->text();
    bill.handlerId = CurHandlerId;
    bill.handlerName = handlerBox()->currentText();
    bill.operatorName = CurUserName;
    bill.due = *due;
    bill.paid = *paid;
    bill.sourceNo = ysdh->text();
    bill.remark = remarkBox()->text();

    // Asked before the booking begins, so the library is never locked while the user thinks.
    const Currency difference = *due - *paid;
    // Asked only when less is paid than due: 100 due and 80 paid asks about 20. Equal or higher
    // payments and bills settled later skip the question, as do kinds that don't ask.
    if (m_kind.asksDifference && !CheckBox1->isChecked() && difference > Currency()) {
        const std::optional<bool> debt = askDifference(difference.toString());
        if (!debt)
            return false;
        bill.discount = !*debt;
    }

    const BillBooking r = m_kind.book(bill);
    if (!r.ok) {
        Msg::error(r.error);
    } else {
        // These come from the booking itself, not from the difference worked out above, and feed
        // the remark on the print.
        FDifference = r.difference;
        FDiscount = r.discountGranted;
        WriteLog(m_kind.logText(bill.billNo, r.lines, *paid), m_kind.logApp);
        // The booked bill's print, taken before the window moves on: from then on the window
        // holds only the next draft, whatever the user does while the preview is up.
        BillStateCaption = m_kind.savedState;
        // The bill is already booked here, so a failure to prepare the print must not look like a
        // failed save. The error text is kept and shown after the next draft has started.
        std::optional<BookedPrint> print;
        QString printError;
        try {
            print = bookedPrint(bill.billNo);
        } catch (const std::exception &e) {
            printError = Db::ErrorText(e);
        }
        // The saved state was needed only while the print was captured. The exception is caught
        // above, so the caption is put back in either case.
        BillStateCaption = QStringLiteral("[未审核]");
        startNextBill();
        if (print) {
            // Set only now that the print rests in its final place; a pointer taken inside
            // bookedPrint() could refer to an object that has since been moved.
            print->job.lines = &print->lines;
            PrintBill(print->job, this);
        } else {
            Msg::error(QStringLiteral("%1%2已保存，但无法打印：").arg(m_kind.billName, bill.billNo)
                       + printError);
        }
        PromptText = m_kind.notice;
        ShowPromptNotice();
        PromptText.clear();
    }
    // The booking may have changed the supplier's figures, so an open account box is read again.
    // isHidden() tests the box's own state, whether or not its parents are on screen.
    if (!ghspanel->isHidden() && CurSupplierId != 0)
        showAccount(CurSupplierId);
    storeSettleLater();
    return r.ok;
}

// Number and flag change before the reload, which must show the new draft and not the bill just
// booked. Supplier, warehouse and date stay for the next entry.
void TFCgjh::startNextBill()
{
    setBillNo(m_kind.newNumber(BillDate));
    *m_kind.linesWritten = false;
    reloadLines();
    m_amounts->clear();
    ysdh->clear();
}

// Captures a print that no longer depends on the window: the lines are read by bill number into
// storage of their own instead of pointing at the grid's set. It must run before startNextBill(),
// because printJob() still reads the controls. The caller sets job.lines.
TFCgjh::BookedPrint TFCgjh::bookedPrint(const QString &billNo) const
{
    BookedPrint print;
    print.job = printJob();
    // The remark as stored with the bill replaces the text taken from the box.
    if (m_kind.storedRemark)
        for (auto &v : print.job.variables)
            if (v.first == QLatin1String("bz"))
                v.second = StoredRemark(m_kind.draft.header, billNo);
    print.lines = ReadPrintLines(m_kind.linesSql, {{QStringLiteral(":dh"), billNo}});
    return print;
}

// Gathers the template variables from the controls and the last booking's figures. It leaves
// job.lines unset, since a draft prints from the open set and a booked bill from its captured
// rows.
BillPrintJob TFCgjh::printJob() const
{
    BillPrintJob job;
    job.templateName = m_kind.templateName;
    job.state = BillStateCaption;
    // Writes an amount in Chinese capitals, with the sign turned for kinds that print negated.
    // Text that isn't an amount prints as zero.
    const auto capital = [this](const MoneyEdit *box) {
        const Currency amount = ReadAmountBox(box->text()).value_or(Currency());
        return SignedMoneyToChinese(m_kind.printsNegated ? -amount : amount);
    };
    auto set = [&job](const char *name, const QString &value) {
        job.variables.append({QString::fromLatin1(name), value});
    };
    set("ck", ComboBox1->currentText());
    set("rq", dateBox()->date().toString(QStringLiteral("yyyy-MM-dd")));
    set("dh", billNo());
    set("yfje", capital(yfje));
    set("sfje", capital(sfje));
    set("jbr", handlerBox()->currentText());
    set("czy", CurUserName);
    set("ghsmc", Edit1->text().trimmed());
    set("bz", remarkBox()->text().trimmed());
    // The contacts of the bill's supplier.
    SupplierContacts contacts;
    // A failed lookup leaves the contacts blank and doesn't stop the print.
    quietly([&] { contacts = ReadSupplierContacts(CurSupplierId); });
    set("lxr", contacts.person);
    set("lxdh", contacts.phone);
    set("lxdz", contacts.address);
    // A kind that remarks only on debts prints nothing here unless the difference is above zero.
    const bool owed = FDifference > Currency();
    set("sm", m_kind.debtRemarkOnly && !owed ? QString() : BillRemark(FDifference, FDiscount));
    return job;
}

void TFCgjh::btnPrintClick()
{
    BillPrintJob job = printJob();
    // The job holds just a pointer to these rows, so they must live until PrintBill() returns.
    const Report::DataSetRows rows(*lines());
    job.lines = &rows;
    PrintBill(job, this);
}

// True lets the window close, and a bill without lines closes without a question. Lines are
// written to the database while the bill is still a draft, so answering No has to delete them; if
// that fails, the window stays open. Cancel also keeps it open.
bool TFCgjh::FormClose()
{
    if (!lines()->active() || lines()->isEmpty())
        return true;
    switch (Msg::ask(QStringLiteral("当前单据未保存，是否保存?"), Msg::Yes | Msg::No | Msg::Cancel)) {
    case Msg::Yes:
        // The window stays with its bill unless the save went through.
        return btnSaveClick();
    case Msg::No: {
        const QString error = DiscardDraftLines(billNo(), m_kind.draft);
        if (!error.isEmpty()) {
            Msg::error(error);
            return false;
        }
        *m_kind.linesWritten = false;
        reloadLines();
        return true;
    }
    default:
        return false;
    }
}

void ShowPurchaseEntry()
{
    TFCgjh w;
    w.exec();
}
