#pragma once

#include <QString>

namespace Db {
class Connection;
}

// The data form's rules for the applications of other editions, keyed by application title.
// Widget-free: the form asks, tests drive the table directly.
namespace FormModuleRules {

struct Rule {
    QString title;
    bool detailAfterPost = false;   // the detail tables' after-post runs the master's rules
    bool repostsMaster = false;     // the master record is posted again after a detail post
    bool checksOutStock = false;    // a detail row's 出库数量 is checked against the stock
    bool asksVisitCase = false;     // a "重访信息" row offers a case-process row
    bool noTableView = false;       // no table view and no drawn cells
    bool assetLabel = false;        // "窗体打印" prints bar-code labels
};

// The row of the title; a default (all false) for any other title.
Rule ruleOf(const QString &title);

// The detail table whose new rows ask "是否添加案件办理过程?".
inline const QString VisitDetailTable = QStringLiteral("重访信息");

// The stock of a gift: 库存总数 of its row in "可用库存信息"; 0 when the table or the gift is
// missing.
int StockLimitOf(Db::Connection &c, const QString &giftName);
// "出库数量应该是大于0，小于" + limit when the quantity is not above 0 and not above the limit;
// empty when it may be stored.
QString OutStockRefusal(double quantity, int limit);
// A gift's name up to its first "(" (the remark after it is not part of the name); the name
// itself when it has none.
QString GiftNameWithoutRemark(const QString &name);

} // namespace FormModuleRules
