#pragma once

#include "stock/BillQuery.h"

// "采购进货/退货查询": the purchase bills and returns of a period, their lines and reprints.
class Tfrmcgcx : public BillQueryWindow
{
    Q_OBJECT
public:
    explicit Tfrmcgcx(QWidget *parent = nullptr);

protected:
    QString listStatement(bool opening, QVariantMap *params) const override;
    QString linesStatement(const QString &billNo) const override;
    void reprint() override;
};

void ShowPurchaseQuery();
