#pragma once

#include "shop/ShopList.h"

// The supplier list "供货商信息". While it is open it is frmghsxx, whose record the supplier
// editor edits. After an add or modify CurSupplierId is the default supplier.
class Tfrmghsxx : public ShopListWindow
{
    Q_OBJECT
public:
    explicit Tfrmghsxx(QWidget *parent = nullptr);
    ~Tfrmghsxx() override;

protected:
    void newRecordDefaults() override;
    void beforeModify() override;
    void afterEditor(bool added) override;
    QString deleteQuestion() const override;
    QString inUseMessage() const override;
    MasterDelete deleteRecord(int id) override;
};

extern Tfrmghsxx *frmghsxx;

void ShowSupplierList();
