#pragma once

#include "shop/ShopList.h"

// The warehouse list "仓库管理". While it is open it is frmck, whose record the warehouse
// editor edits. It leaves CurWarehouseId and CurWarehouseName on the default warehouse.
class Tfrmck : public ShopListWindow
{
    Q_OBJECT
public:
    explicit Tfrmck(QWidget *parent = nullptr);
    ~Tfrmck() override;

protected:
    void FormActivate() override;
    void newRecordDefaults() override;
    void afterEditor(bool added) override;
    QString deleteQuestion() const override;
    QString inUseMessage() const override;
    MasterDelete deleteRecord(int id) override;
};

extern Tfrmck *frmck;

void ShowWarehouseList();
