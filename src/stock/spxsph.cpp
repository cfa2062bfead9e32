/*
 * Turns the shared sales window into a goods ranking: the base class runs the query and export,
 * while this class supplies the columns, footers, formats and SQL.
 */
#include "stock/spxsph.h"

#include "platform/ui/ModalRun.h"
#include "stock/ShopStats.h"

#include <QDateEdit>
#include <QLineEdit>

Tfrmspxsph::Tfrmspxsph(QWidget *parent)
    : GoodsSalesWindow(QStringLiteral("商品销售排行"),
                       {{"spid", "商品编号"}, {"spmc", "商品名称"}, {"dw", "单位"},
                        {"ggxh", "规格型号"}, {"ys", "颜色"}, {"kc", "库存数量"},
                        {"zsl", "销售数量"}, {"xsjj", "销售均价"}, {"xse", "总销售额"},
                        {"zlr", "利润"}, {"mll", "毛利率(%)"}},
                       true, parent)
{
    // Made wider, the window gives its columns the room.
    resize(814, 595);
    setMinimumSize(814, 595);
    setFooters({"kc", "zsl", "xse", "zlr"}, {"xsjj", "mll"});
    setMoneyColumns({"zlr", "xse", "xsjj"}, {"mll"});
    setTextColumns({"spmc", "dw", "ggxh", "ys"});
    // Runs last because it needs the footers and formats set above, and here because a virtual
    // call in the base constructor wouldn't reach this class's statement().
    btnQueryClick();
}

QString Tfrmspxsph::statement(QVariantMap *params) const
{
    return GoodsSalesRankingSql(DateTimePicker1->date(), DateTimePicker2->date(),
                                dhorghs->text(), params);
}

void ShowGoodsSalesRanking()
{
    Tfrmspxsph w;
    Modal::exec(w);
}
