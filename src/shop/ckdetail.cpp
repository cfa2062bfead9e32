/*
 * Edits the current record of the open warehouse list. The bound boxes go to the record through
 * the binder, while the default box is read once from mrck and handed to SaveWarehouseRecord
 * separately.
 */
#include "shop/ckdetail.h"

#include "shop/Globalsjxc.h"
#include "shop/BillWidgets.h"
#include "shop/ck.h"

#include "platform/db/DataSet.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/Msg.h"

#include <QCheckBox>

bool ShowWarehouseEditor()
{
    if (!frmck)
        return false;
    Tfrmckdetail editor(frmck->dataSource(), frmck);
    return editor.exec() == QDialog::Accepted;
}

Tfrmckdetail::Tfrmckdetail(DataSource *source, QWidget *parent)
    : ShopRecordEditor(source, QStringLiteral("仓库"),
                       {{QStringLiteral("仓库名称："), QStringLiteral("ckmc")},
                        {QStringLiteral("负 责 人："), QStringLiteral("fzr")},
                        {QStringLiteral("联系电话："), QStringLiteral("lxdh")},
                        {QStringLiteral("仓库地址："), QStringLiteral("dz")},
                        {QStringLiteral("备    注："), QStringLiteral("bz")}},
                       QStringLiteral("保存(F5)"), QStringLiteral("退出(F6)"), true, parent)
{
    CheckBox1 = new QCheckBox(QStringLiteral("默认仓库"));
    addFormRow(nullptr, CheckBox1);
    const DataSet *ds = record();
    // Without an open record or an mrck field the box stays unticked.
    const Field *flag = ds && ds->active() ? ds->findField(QStringLiteral("mrck")) : nullptr;
    CheckBox1->setChecked(flag && flag->asBoolean());
    resize(360, sizeHint().height());
}

bool Tfrmckdetail::btnSaveClick()
{
    DataSet *ds = record();
    if (!ds || !ds->active() || !m_binder->writePending())
        return false;
    const bool makeDefault = CheckBox1->isChecked();
    const int id = recordId();
    // Asks only when another warehouse is the default: with CurWarehouseId 2 and record 5 it asks,
    // with 0 or 5 it does not. Answering no closes the editor before SaveWarehouseRecord is
    // reached.
    if (makeDefault && CurWarehouseId != 0 && CurWarehouseId != id
        && !Msg::confirm(QStringLiteral("默认仓库要改变吗?"))) {
        reject();
        return false;
    }
    const QString error = SaveWarehouseRecord(*ds, makeDefault);
    // An error text keeps the editor open with the input in place.
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    accept();
    return true;
}
