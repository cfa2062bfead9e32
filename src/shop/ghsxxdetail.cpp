/*
 * Edits the current record of the open supplier list. The text fields travel through the binder,
 * but the opening payable and the default box are not bound, so btnSaveClick passes both to
 * SaveSupplierRecord itself. The opening rows depend on whether the supplier has had business,
 * which loadOpening settles in the constructor.
 */
#include "shop/ghsxxdetail.h"

#include "shop/Globalsjxc.h"
#include "shop/BillWidgets.h"
#include "shop/ghsxx.h"

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

bool ShowSupplierEditor()
{
    if (!frmghsxx)
        return false;
    Tfrmghsxxdetail editor(frmghsxx->dataSource(), frmghsxx);
    return editor.exec() == QDialog::Accepted;
}

Tfrmghsxxdetail::Tfrmghsxxdetail(DataSource *source, QWidget *parent)
    : ShopRecordEditor(source, QStringLiteral("供货商"),
                       {{QStringLiteral("供货商名称："), QStringLiteral("ghsmc")},
                        {QStringLiteral("联 系 人："), QStringLiteral("lxr")},
                        {QStringLiteral("联系电话："), QStringLiteral("lxdh")},
                        {QStringLiteral("联系地址："), QStringLiteral("lxdz")},
                        {QStringLiteral("备    注："), QStringLiteral("bz")}},
                       QStringLiteral("保存(F5)"), QStringLiteral("退出(F6)"), true, parent)
{
    DBEdit6 = new MoneyEdit;
    Label6 = new QLabel(QStringLiteral("期初应付："));
    Label6->setBuddy(DBEdit6);
    CheckBox1 = new QCheckBox(QStringLiteral("默认供货商"));
    Label7 = new QLabel(QStringLiteral("注：期初应付：新增此供应商时,我方目前欠该供应商的商款金额。"));
    Label7->setWordWrap(true);

    // The result must be known before placeOpeningRows lays out the form, and btnSaveClick uses it
    // again to decide whether the amount is read.
    m_openingShown = loadOpening(
        QStringLiteral("mrghs"), [](int id) { return SupplierHasBusiness(id); }, DBEdit6, CheckBox1);
    NameControls({{Label6, "Label6"}, {DBEdit6, "DBEdit6"}, {Label7, "Label7"},
                  {CheckBox1, "CheckBox1"}});
    placeOpeningRows(Label6, DBEdit6, Label7, CheckBox1, m_openingShown);
    resize(420, sizeHint().height());
}

bool Tfrmghsxxdetail::btnSaveClick()
{
    DataSet *ds = record();
    if (!ds || !ds->active() || !m_binder->writePending())
        return false;
    // Stays zero when the opening rows are not shown; SaveSupplierRecord gets m_openingShown
    // beside it to tell that case from a typed 0.
    Currency opening;
    if (m_openingShown) {
        // An unreadable amount puts the focus back in its box and leaves the editor open, before
        // any question is asked.
        if (!MoneyBoxAmount(DBEdit6->text(), &opening)) {
            Msg::info(QStringLiteral("期初应付不是有效的金额，请重新输入。"));
            DBEdit6->setFocus();
            return false;
        }
    }
    const bool makeDefault = CheckBox1->isChecked();
    const int id = recordId();
    // With CurSupplierId 3 and record 7 the question appears; with 0 or 7 it is skipped. Answering
    // no closes the editor without calling SaveSupplierRecord.
    if (makeDefault && CurSupplierId != 0 && CurSupplierId != id
        && !Msg::confirm(QStringLiteral("要改变默认供货商吗?"))) {
        reject();
        return false;
    }
    const QString error = SaveSupplierRecord(*ds, makeDefault, m_openingShown, opening);
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    accept();
    return true;
}
