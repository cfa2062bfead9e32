#pragma once

#include "stock/BillQuery.h"

// "商品销售/退货查询": the sales bills of the sales entry and the till of a period, their lines
// and reprints. The kind choice is shown but cannot be changed: a query lists sales alone.
class Tfrmxscx : public BillQueryWindow
{
    Q_OBJECT
public:
    explicit Tfrmxscx(QWidget *parent = nullptr);

    QToolButton *SpeedButton1 = nullptr;   // "详细数量(&D)", hidden, no action

protected:
    QString listStatement(bool opening, QVariantMap *params) const override;
    QString linesStatement(const QString &billNo) const override;
    void reprint() override;
};

void ShowSalesQuery();
