#pragma once

#include "stock/spxstj.h"

// "商品销售排行": the goods' sales of a period summed with their stock; a title click ranks.
class Tfrmspxsph : public GoodsSalesWindow
{
    Q_OBJECT
public:
    explicit Tfrmspxsph(QWidget *parent = nullptr);

protected:
    QString statement(QVariantMap *params) const override;
};

void ShowGoodsSalesRanking();
