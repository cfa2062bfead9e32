#pragma once

#include "shop/ShopList.h"

class QCheckBox;

// The warehouse editor "仓库" on the warehouse list's current record.
class Tfrmckdetail : public ShopRecordEditor
{
    Q_OBJECT
public:
    explicit Tfrmckdetail(DataSource *source, QWidget *parent = nullptr);

    QCheckBox *defaultBox() const { return CheckBox1; }

    bool btnSaveClick() override;

private:
    QCheckBox *CheckBox1 = nullptr;   // 默认仓库
};

// Edits the record of the open warehouse list (frmck); true when it was saved.
bool ShowWarehouseEditor();
