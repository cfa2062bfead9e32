#pragma once

#include "shop/ShopList.h"

class MoneyEdit;
class QCheckBox;
class QLabel;

// The customer editor "客户信息" on the customer list's current record, with the opening
// receivable while the customer has no business.
class Tfrmkhxxdetail : public ShopRecordEditor
{
    Q_OBJECT
public:
    explicit Tfrmkhxxdetail(DataSource *source, QWidget *parent = nullptr);

    // The opening amount (not bound) and the default box.
    MoneyEdit *openingAmount() const { return DBEdit6; }
    QCheckBox *defaultBox() const { return CheckBox1; }
    bool openingShown() const { return m_openingShown; }

    bool btnSaveClick() override;

private:
    bool m_openingShown = true;
    QLabel *Label6 = nullptr;        // 期初应收：
    MoneyEdit *DBEdit6 = nullptr;    // the opening receivable, not bound
    QLabel *Label7 = nullptr;        // the note on the opening receivable
    QCheckBox *CheckBox1 = nullptr;  // 默认客户
};

// Edits the record of the open customer list (frmkhxx); true when it was saved.
bool ShowCustomerDetail();
