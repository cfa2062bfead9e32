/*
 * Shows one goods item's movements in a modal window and reprints the bill behind a row. Each
 * listing passes through runListing, which reads the pickers and the warehouse box at that moment
 * and reopens ADOQuery1; the stock per warehouse in ADOQuery2 is loaded once, when the window is
 * built. A double click copies the current row into a MovementRow, which MovementReprintOf turns
 * into a print job or nothing. Choices made here also go into variables shared beyond the window,
 * such as CurGoodsId, while the listing works from m_goodsId and the box's text.
 */
#include "stock/spmxb.h"

#include "core/OutputGate.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TiqApplication.h"
#include "platform/ui/ChineseDates.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "stock/QuickPeriodGroup.h"
#include "stock/stats_p.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// First entry of the warehouse box. The code recognises it by index 0, not by this text, so it has
// to be added before the names from the table.
const QString AllWarehouses = QStringLiteral("全部仓库");

// The stock windows' read-only grid with one footer row.
DataGrid *makeGrid(QWidget *owner, DataSet **set)
{
    DataGrid *grid = MakeStatsGrid(owner, set);
    grid->setFooterRowCount(1);
    return grid;
}

// Opens the statement and then sets the money formats and footers, which belong to the rows just
// read. False means the error has been reported and the set is closed.
bool openList(DataSet *set, DataGrid *grid, const StockStatement &s,
              std::initializer_list<const char *> money)
{
    try {
        OpenDataSet(set, s.sql, s.params);
    } catch (const std::exception &e) {
        // Closed so that rows of the previous listing don't stand under the new choice;
        // DBGridEh1DblClick then finds the set inactive and stops.
        set->close();
        TiqApplication::reportError(Db::ErrorText(e));
        return false;
    }
    for (const char *f : money)
        SetMoneyFormat(set, QString::fromLatin1(f));
    grid->refreshFooters();
    return true;
}

} // namespace

// Widgets are built first, then connected, then filled: btnQueryClick at the end reads the pickers
// and the warehouse box and needs the upper grid with its columns.
Tfrmspmxb::Tfrmspmxb(const MovementDetailRequest &request, QWidget *parent)
    : QDialog(parent), m_goodsId(request.id)
{
    setWindowTitle(QStringLiteral("商品明细信息"));
    resize(900, 620);

    auto *tools = new QHBoxLayout;
    btnAll = AddToolButton(QStringLiteral("全部"), tools);
    btnDetail = AddToolButton(QStringLiteral("库存明细"), tools);
    btnFilter = AddToolButton(QStringLiteral("单据筛选"), tools);
    btnExport = AddToolButton(QStringLiteral(" 导出 "), tools);
    closewindow = AddToolButton(QStringLiteral("  关闭  "), tools);
    tools->addStretch();
    PopupMenu1 = new QMenu(this);
    const std::pair<const char *, MovementKind> items[] = {
        {"进货入库单", MovementKind::Purchases},     {"退货出货单", MovementKind::PurchaseReturns},
        {"销售出库单", MovementKind::Sales},         {"销售退货单", MovementKind::SalesReturns},
        {"仓库调拨单", MovementKind::Transfers},     {"仓库报损单", MovementKind::Losses},
        {"仓库报溢单", MovementKind::Overflows},     {"所有单据", MovementKind::All}};
    for (const auto &[text, kind] : items) {
        QAction *a = PopupMenu1->addAction(QString::fromUtf8(text));
        // The init-capture copies the kind into the slot: C++17 can't capture a structured binding
        // by name, and the local table is gone by the time the menu is used.
        connect(a, &QAction::triggered, this, [this, kind = kind] { listKind(kind); });
    }
    btnFilter->setMenu(PopupMenu1);
    btnFilter->setPopupMode(QToolButton::InstantPopup);

    auto *search = new QHBoxLayout;
    ComboBox1 = new QComboBox;
    DateTimePicker1 = new QDateTimeEdit;
    DateTimePicker2 = new QDateTimeEdit;
    for (QDateTimeEdit *p : {DateTimePicker1, DateTimePicker2}) {
        SetChineseDateFormat(p, QStringLiteral("yyyy年M月d日"));
        p->setCalendarPopup(true);
    }
    btnQuery = new QPushButton(QStringLiteral("查询"));
    // Buttons in a QDialog are auto-default unless told otherwise, so Enter in another field could
    // press this one and run the query.
    btnQuery->setAutoDefault(false);
    search->addWidget(new QLabel(QStringLiteral("所在仓库：")));
    search->addWidget(ComboBox1);
    search->addWidget(new QLabel(QStringLiteral("查询日期：")));
    search->addWidget(DateTimePicker1);
    search->addWidget(new QLabel(QStringLiteral("至")));
    search->addWidget(DateTimePicker2);
    search->addWidget(btnQuery);
    search->addStretch();
    RadioGroup1 = new QuickPeriodGroup;
    RadioGroup1->bindPickers(DateTimePicker1, DateTimePicker2, [this] { btnQueryClick(); });

    DBGridEh1 = makeGrid(this, &ADOQuery1);
    AddShopGridColumns(*DBGridEh1, {{"djh", "单据编号"}, {"kdrq", "日期"}, {"ywf", "说明"},
                                    {"dj", "单价"}, {"rksl", "入库数量"}, {"cksl", "出库数量"},
                                    {"zje", "总金额"}, {"ck", "仓库"}, {"jbr", "经办人"},
                                    {"czy", "操作员"}});
    SetShopGridWidths(*DBGridEh1, {{"djh", 130}, {"kdrq", 140}, {"ywf", 120}});
    DBGridEh1->setFooter(0, 0, FooterCell::Static, QStringLiteral("单据数量："));
    for (const char *f : {"rksl", "cksl"})
        DBGridEh1->setFooter(DBGridEh1->findColumn(QString::fromLatin1(f)), 0, FooterCell::Sum);

    DBGridEh2 = makeGrid(this, &ADOQuery2);
    AddShopGridColumns(*DBGridEh2, {{"spid", "商品编号"}, {"spmc", "商品名称"}, {"ckmc", "仓库"},
                                    {"sl", "当前库存"}, {"cbje", "成本价"}, {"dw", "单位"},
                                    {"ggxh", "款型说明"}, {"sccs", "品牌厂商"}, {"bz", "备注"}});
    DBGridEh2->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计："));
    DBGridEh2->setFooter(DBGridEh2->findColumn(QStringLiteral("sl")), 0, FooterCell::Sum);

    auto *v = new QVBoxLayout(this);
    v->addLayout(tools);
    v->addLayout(search);
    v->addWidget(RadioGroup1);
    // Spare height is split 3 to 1 with the stock grid below: of 400 spare pixels, about 300 come
    // here.
    v->addWidget(DBGridEh1, 3);
    v->addWidget(new QLabel(QStringLiteral("商品在仓库分布情况表:")));
    v->addWidget(DBGridEh2, 1);

    connect(btnAll, &QToolButton::clicked, this, [this] { btnAllClick(); });
    connect(btnDetail, &QToolButton::clicked, this, [this] { DBGridEh1DblClick(); });
    connect(btnExport, &QToolButton::clicked, this, [this] { btnExportClick(); });
    connect(closewindow, &QToolButton::clicked, this, &QDialog::reject);
    connect(btnQuery, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    // activated fires for the user's choice and not for setCurrentIndex, so the resets to index 0
    // in the set-up and in btnAllClick don't start a second query.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(DBGridEh1, &DataGrid::cellDoubleClicked, this, [this] { DBGridEh1DblClick(); });

    // The set-up runs once: coming back from a preview or a notice changes nothing.
    ComboBox1->addItem(AllWarehouses);
    // A failure here is reported and the set-up goes on; index 0 means no warehouse condition, so
    // the movements can still be listed.
    try {
        FillComboDistinct(ComboBox1, QStringLiteral("ckxx"), QStringLiteral("ckmc"));
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
    ComboBox1->setCurrentIndex(0);
    setWindowTitle(windowTitle() + QLatin1Char('-') + request.spmc);
    // For code outside the window. The statements here use m_goodsId, so a later change of this
    // variable can't switch the listing to another item.
    CurGoodsId = request.id;
    DateTimePicker1->setDate(request.from);
    DateTimePicker2->setDate(request.to);
    btnQueryClick();
    // Depends on the goods item alone, so changes of period, warehouse or kind leave the lower
    // grid as it is.
    openList(ADOQuery2, DBGridEh2, GoodsStockStatement(m_goodsId), {"cbje"});
}

QString Tfrmspmxb::warehouseFilter() const
{
    // Index 0 and -1 (nothing selected) both give an empty name, for which GoodsMovementStatement
    // leaves out its "ck" condition.
    return ComboBox1->currentIndex() > 0 ? ComboBox1->currentText() : QString();
}

void Tfrmspmxb::runListing(MovementKind kind)
{
    openList(ADOQuery1, DBGridEh1,
             GoodsMovementStatement(m_goodsId, DateTimePicker1->date(), DateTimePicker2->date(),
                                    warehouseFilter(), kind),
             {"dj", "zje"});
}

// Goes back to all kinds: a kind picked from the menu isn't remembered, so a new query, period or
// warehouse replaces that narrower listing. The warehouse stays in force.
void Tfrmspmxb::btnQueryClick()
{
    runListing(MovementKind::All);
}

void Tfrmspmxb::btnAllClick()
{
    ComboBox1->setCurrentIndex(0);
    // Set by hand because setCurrentIndex doesn't raise the activated signal that would run
    // ComboBox1Change.
    CurWarehouseId = 0;
    btnQueryClick();
}

// "所有单据" acts like the "全部" button and so also lifts the warehouse choice; the other kinds keep
// it. The period stays the same in both cases.
void Tfrmspmxb::listKind(MovementKind kind)
{
    if (kind == MovementKind::All)
        btnAllClick();
    else
        runListing(kind);
}

// Publishes the chosen warehouse and lists again. The listing filters by the box's text, not by
// CurWarehouseId, so it runs even when the id lookup fails.
void Tfrmspmxb::ComboBox1Change()
{
    if (ComboBox1->currentIndex() > 0) {
        CurWarehouseName = ComboBox1->currentText();
        try {
            CurWarehouseId = GetWarehouseIdByName(CurWarehouseName);
        } catch (const std::exception &e) {
            TiqApplication::reportError(Db::ErrorText(e));
        }
    } else {
        CurWarehouseId = 0;
    }
    btnQueryClick();
}

// Also runs from the "库存明细" button, where no row need have been clicked, hence the check for a
// closed or empty set before the current row is read.
void Tfrmspmxb::DBGridEh1DblClick()
{
    if (!ADOQuery1->active() || ADOQuery1->isEmpty())
        return;
    auto field = [this](const char *name) {
        return ADOQuery1->fieldByName(QString::fromLatin1(name));
    };
    MovementRow row;
    row.djh = field("djh")->asString().trimmed();
    const Field *kdrq = field("kdrq");
    // When the field yields no valid date, the day is cut from its text: "2024-03-05 14:20:00"
    // gives "2024-03-05". Text in another form leaves the day invalid.
    row.day = kdrq->asDate().isValid()
                  ? kdrq->asDate()
                  : QDate::fromString(kdrq->asString().left(10), QStringLiteral("yyyy-MM-dd"));
    row.ywf = field("ywf")->asString();
    row.ck = field("ck")->asString().trimmed();
    row.jbr = field("jbr")->asString().trimmed();
    row.czy = field("czy")->asString().trimmed();
    std::optional<MovementReprint> reprint;
    try {
        reprint = MovementReprintOf(row);
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
        return;
    }
    // Losses, overflows and transfers, among others, have no bill to reprint, so the double click
    // ends here without a message.
    if (!reprint)
        return;
    // For purchases and purchase returns customerId stays 0, and copying it would wipe the current
    // customer.
    if (reprint->sale)
        CurCustomerId = reprint->customerId;
    // The job points at the lines owned by reprint->lines through a plain pointer, so reprint has
    // to outlive this call.
    PrintBill(reprint->job, this);
}

// Exports the movements alone, not the stock grid. PromptText must be set before the notice is
// shown, and it is cleared afterwards whether or not the export took place.
void Tfrmspmxb::btnExportClick()
{
    if (GridExportToExcel(*DBGridEh1, OutputGate::exportOutsideApplications(), this, m_chooser)) {
        PromptText = QStringLiteral("数据导出完成!");
        ShowPromptNotice();
    }
    PromptText.clear();
}

void ShowGoodsMovement(const MovementDetailRequest &request)
{
    // The active modal window becomes the parent, so this one opens above it; with none open the
    // parent is null.
    Tfrmspmxb window(request, QApplication::activeModalWidget());
    Modal::exec(window);
}
