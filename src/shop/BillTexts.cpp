#include "shop/BillTexts.h"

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

QString LineQuantityRefusal(const QString &goodsLabel, int quantity)
{
    return (quantity < 0 ? QStringLiteral("商品%1的数量必须大于0，本单未保存!")
                         : QStringLiteral("商品%1的数量不能为0，本单未保存!"))
        .arg(goodsLabel);
}
