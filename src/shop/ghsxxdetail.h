#pragma once

#include "shop/ShopList.h"

class MoneyEdit;
class QCheckBox;
class QLabel;

// The supplier editor "供货商" on the supplier list's current record, with the opening payable
// while the supplier has no business.
class Tfrmghsxxdetail : public ShopRecordEditor
{
    Q_OBJECT
public:
    explicit Tfrmghsxxdetail(DataSource *source, QWidget *parent = nullptr);

    // The opening amount (not bound) and the default box.
    MoneyEdit *openingAmount() const { return DBEdit6; }
    QCheckBox *defaultBox() const { return CheckBox1; }
    bool openingShown() const { return m_openingShown; }

    bool btnSaveClick() override;

private:
    bool m_openingShown = true;
    QLabel *Label6 = nullptr;        // 期初应付：
    MoneyEdit *DBEdit6 = nullptr;    // the opening payable, not bound
    QLabel *Label7 = nullptr;        // the note on the opening payable
    QCheckBox *CheckBox1 = nullptr;  // 默认供货商
};

// Edits the record of the open supplier list (frmghsxx); true when it was saved.
bool ShowSupplierEditor();
