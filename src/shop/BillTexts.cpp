#include "shop/BillTexts.h"

#include <limits>

QString SignedMoneyToChinese(Currency amount)
{
    const QString capitals = MoneyToChinese(amount);
    return amount < Currency() ? QStringLiteral("负") + capitals : capitals;
}

QString QuantityRefusal(int quantity)
{
    return quantity < 0 ? QStringLiteral("数量必须大于0，请确认!")
                        : QStringLiteral("数量不能为0，请确认!");
}

QString StockLimitRefusal(const QString &goodsLabel, qint64 figure)
{
    return QStringLiteral("商品%1的库存数量将%2%3，无法保存!")
        .arg(goodsLabel, figure < 0 ? QStringLiteral("低于") : QStringLiteral("超过"))
        .arg(figure < 0 ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint32>::max());
}

QString LineQuantityRefusal(const QString &goodsLabel, int quantity)
{
    return (quantity < 0 ? QStringLiteral("商品%1的数量必须大于0，本单未保存!")
                         : QStringLiteral("商品%1的数量不能为0，本单未保存!"))
        .arg(goodsLabel);
}
