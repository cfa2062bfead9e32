/*
 * Edits the current record of the open employee list: the editor shares the list's data source, so
 * it works on the row selected there.
 */
#include "shop/ygxxdetail.h"

#include "shop/ygxx.h"

#include "platform/db/DataSet.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/Msg.h"

bool ShowEmployeeEditor()
{
    // Without an open list there is no record to edit, and the answer is the same as for a
    // cancelled editor.
    if (!frmYgxx)
        return false;
    Tfrmygxxdetail editor(frmYgxx->dataSource(), frmYgxx);
    return editor.exec() == QDialog::Accepted;
}

Tfrmygxxdetail::Tfrmygxxdetail(DataSource *source, QWidget *parent)
    : ShopRecordEditor(source, QStringLiteral("员工信息"),
                       {{QStringLiteral("员工姓名："), QStringLiteral("ygmc")},
                        {QStringLiteral("职    务："), QStringLiteral("zw")},
                        {QStringLiteral("联系电话："), QStringLiteral("lxdh")},
                        {QStringLiteral("联系地址："), QStringLiteral("lxdz")},
                        {QStringLiteral("备    注："), QStringLiteral("bz")}},
                       QStringLiteral("保存"), QStringLiteral("退出"), false, parent)
{
    resize(360, sizeHint().height());
}

bool Tfrmygxxdetail::btnSaveClick()
{
    DataSet *ds = record();
    // The order matters: writePending moves the typed values into the record and must succeed
    // before the record is saved.
    if (!ds || !ds->active() || !m_binder->writePending())
        return false;
    // An empty text means saved; otherwise the editor stays open with the input.
    const QString error = SaveEmployeeRecord(*ds);
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    accept();
    return true;
}
