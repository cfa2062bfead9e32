#pragma once

#include "shop/ShopList.h"

// The employee list "员工信息" (the handlers of all documents) without the blank "nobody"
// employee. While it is open it is frmYgxx, whose record the employee editor edits.
class TfrmYgxx : public ShopListWindow
{
    Q_OBJECT
public:
    explicit TfrmYgxx(QWidget *parent = nullptr);
    ~TfrmYgxx() override;

protected:
    QString deleteQuestion() const override;
    QString inUseMessage() const override;
    MasterDelete deleteRecord(int id) override;
};

extern TfrmYgxx *frmYgxx;

void ShowEmployees();
