#pragma once

#include "shop/ShopList.h"

// The employee editor "员工信息" on the employee list's current record; Esc leaves it.
class Tfrmygxxdetail : public ShopRecordEditor
{
    Q_OBJECT
public:
    explicit Tfrmygxxdetail(DataSource *source, QWidget *parent = nullptr);

    bool btnSaveClick() override;
};

// Edits the record of the open employee list (frmYgxx); true when it was saved.
bool ShowEmployeeEditor();
