#pragma once

#include "shop/ShopList.h"

// The customer list "客户信息". While it is open it is frmkhxx, whose record the customer editor
// edits. After an add or modify CurCustomerId is the default customer.
class Tfrmkhxx : public ShopListWindow
{
    Q_OBJECT
public:
    explicit Tfrmkhxx(QWidget *parent = nullptr);
    ~Tfrmkhxx() override;

protected:
    void FormActivate() override;
    void newRecordDefaults() override;
    void beforeModify() override;
    void afterEditor(bool added) override;
    QString deleteQuestion() const override;
    QString inUseMessage() const override;
    MasterDelete deleteRecord(int id) override;
};

extern Tfrmkhxx *frmkhxx;

void ShowCustomers();
