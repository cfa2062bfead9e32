/*
 * Builds a modal dialog with two tabs that share one column layout, the first over the alarm query
 * and the second over the stock of all goods. Each grid is made together with its data set, and
 * the two queries open only after the layout is done. They differ just in the flag passed to
 * StockAlarmSql. Nothing here reopens them, so the figures stay those of the moment the dialog was
 * built.
 */
#include "stock/kcbj.h"

#include "platform/ui/DataGrid.h"
#include "platform/ui/ModalRun.h"
#include "shop/ShopGrid.h"
#include "stock/ShopStats.h"
#include "stock/stats_p.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The data set comes back through `set` still to be opened by the caller, so both tabs can share
// this layout over different queries.
DataGrid *stockGrid(QObject *owner, DataSet **set)
{
    DataGrid *grid = MakeStatsGrid(owner, set);
    AddShopGridColumns(*grid, {{"id", "商品编号"}, {"spmc", "商品名称"}, {"dw", "单位"},
                               {"ggxh", "规格型号"}, {"ys", "颜色"}, {"zdkc", "最低库存"},
                               {"kc", "库存数量"}});
    // The titles of colour and stock do not sort.
    for (const char *f : {"ys", "kc"})
        grid->column(grid->findColumn(QString::fromLatin1(f))).titleButton = false;
    SetShopGridWidths(*grid, {{"spmc", 160}, {"ggxh", 120}});
    return grid;
}

} // namespace

Tfrmkcbj::Tfrmkcbj(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("库存报警"));
    resize(760, 520);
    auto *header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("库存报警")));
    header->addStretch();
    btnExit = new QPushButton(QStringLiteral("退出"));
    btnExit->setAutoDefault(false);
    header->addWidget(btnExit);

    PageControl1 = new QTabWidget;
    DBGridEh1 = stockGrid(this, &ADOQuery1);
    DBGridEh2 = stockGrid(this, &ADOQuery2);
    DBGridEh2->setFooterRowCount(1);
    DBGridEh2->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计："));
    DBGridEh2->setFooter(DBGridEh2->findColumn(QStringLiteral("kc")), 0, FooterCell::Sum);
    PageControl1->addTab(DBGridEh1, QStringLiteral("库存报警(&1)"));
    PageControl1->addTab(DBGridEh2, QStringLiteral("所有库存(&2)"));

    auto *v = new QVBoxLayout(this);
    v->addLayout(header);
    v->addWidget(PageControl1);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    CloseOnEscape(this);

    OpenStatsQuery(ADOQuery1, StockAlarmSql(true));
    OpenStatsQuery(ADOQuery2, StockAlarmSql(false));
    // The total must be refreshed after the second query has opened, since before that there are
    // no rows to add up.
    DBGridEh2->refreshFooters();
}

void ShowStockAlarm()
{
    Tfrmkcbj w;
    Modal::exec(w);
}
