/*
 * Answers per-application questions for the data form from a fixed table keyed by title, with a
 * default rule for titles not in it. The other functions serve gift stock: one reads the limit
 * from the database, one turns a quantity and that limit into a refusal text, one cuts a remark
 * off a gift name. Nothing here keeps state apart from the constant table.
 */
#include "apps/FormModuleRules.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"

#include <QList>

namespace FormModuleRules {

namespace {

// Rows are filled by position, so their values must stay in the member order of Rule.
const QList<Rule> &rules()
{
    //                 title          afterPost repost outStock visit  noView label
    static const QList<Rule> table = {
        {QStringLiteral("出库登记"), true, true, true, false, false, false},
        {QStringLiteral("合同信息"), true, true, false, false, false, false},
        {QStringLiteral("来访登记"), true, true, false, true, false, false},
        {QStringLiteral("来信登记"), true, true, false, false, false, false},
        {QStringLiteral("案件办理"), true, true, false, false, false, false},
        {QStringLiteral("客户资料"), true, false, false, false, false, false},
        {QStringLiteral("人事档案"), false, false, false, false, true, false},
        {QStringLiteral("资产登记"), false, false, false, false, false, true},
    };
    return table;
}

} // namespace

Rule ruleOf(const QString &title)
{
    for (const Rule &r : rules())
        if (r.title == title)
            return r;
    return Rule{title};
}

int StockLimitOf(Db::Connection &c, const QString &giftName)
{
    try {
        const QVariant v = Db::scalar(
            c, QStringLiteral("select 库存总数 from 可用库存信息 where 礼品名称 = ?"),
            Db::positional({giftName}));
        return v.isNull() ? 0 : v.toInt();
    } catch (const DbError &) {
        return 0;
    }
}

QString OutStockRefusal(double quantity, int limit)
{
    // A limit of 0, which StockLimitOf also gives after a database error, refuses any quantity.
    if (quantity > 0 && quantity <= limit)
        return QString();
    return QStringLiteral("出库数量应该是大于0，小于") + QString::number(limit);
}

QString GiftNameWithoutRemark(const QString &name)
{
    const int at = name.indexOf(QLatin1Char('('));
    return at < 0 ? name : name.left(at);
}

} // namespace FormModuleRules
