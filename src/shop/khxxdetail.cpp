/*
 * Edits the customer list's current record. The text fields are bound to it, while the opening
 * amount and the default box are not, so btnSaveClick reads those two itself and hands them to
 * SaveCustomerRecord with the data set. loadOpening decides whether the opening amount is shown,
 * and that answer steers both the layout and the save.
 */
#include "shop/khxxdetail.h"

#include "shop/Globalsjxc.h"
#include "shop/BillWidgets.h"
#include "shop/khxx.h"

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

bool ShowCustomerDetail()
{
    if (!frmkhxx)
        return false;
    // The editor works on the list's own data source, so what is typed goes into the record the
    // list stands on.
    Tfrmkhxxdetail editor(frmkhxx->dataSource(), frmkhxx);
    return editor.exec() == QDialog::Accepted;
}

Tfrmkhxxdetail::Tfrmkhxxdetail(DataSource *source, QWidget *parent)
    : ShopRecordEditor(source, QStringLiteral("客户信息"),
                       {{QStringLiteral("客户名称："), QStringLiteral("khmc")},
                        {QStringLiteral("联 系 人："), QStringLiteral("lxr")},
                        {QStringLiteral("联系电话："), QStringLiteral("lxdh")},
                        {QStringLiteral("联系地址："), QStringLiteral("lxdz")},
                        {QStringLiteral("备    注："), QStringLiteral("bz")}},
                       QStringLiteral("保存"), QStringLiteral("退出"), true, parent)
{
    DBEdit6 = new MoneyEdit;
    Label6 = new QLabel(QStringLiteral("期初应收："));
    Label6->setBuddy(DBEdit6);
    CheckBox1 = new QCheckBox(QStringLiteral("默认客户"));
    Label7 = new QLabel(QStringLiteral("注：期初应收：新增此客户时,欠我方金额。"));
    Label7->setWordWrap(true);

    // The sales check is passed as a function of the customer's id, and both unbound controls are
    // handed over to be filled.
    m_openingShown = loadOpening(
        QStringLiteral("mrkh"), [](int id) { return CustomerHasSales(id); }, DBEdit6, CheckBox1);
    NameControls({{Label6, "Label6"}, {DBEdit6, "DBEdit6"}, {Label7, "Label7"},
                  {CheckBox1, "CheckBox1"}});
    placeOpeningRows(Label6, DBEdit6, Label7, CheckBox1, m_openingShown);
    resize(420, sizeHint().height());
}

bool Tfrmkhxxdetail::btnSaveClick()
{
    DataSet *ds = record();
    // Text still waiting in the bound boxes has to reach the record first, or the save would miss
    // it.
    if (!ds || !ds->active() || !m_binder->writePending())
        return false;
    Currency opening;
    // A hidden amount is not checked; opening then keeps its initial value and is passed with
    // m_openingShown false.
    if (m_openingShown && !MoneyBoxAmount(DBEdit6->text(), &opening)) {
        Msg::info(QStringLiteral("期初应收不是有效的金额，请重新输入。"));
        DBEdit6->setFocus();
        return false;
    }
    const bool makeDefault = CheckBox1->isChecked();
    const int id = recordId();
    // With customer 3 as default, ticking the box on customer 7 asks first. Customer 3 itself, or
    // a new record, for which CurCustomerId is 0, is saved without a question.
    if (makeDefault && CurCustomerId != 0 && CurCustomerId != id
        && !Msg::confirm(QStringLiteral("要改变默认客户吗?"))) {
        // Answering no leaves the editor altogether, with nothing saved.
        reject();
        return false;
    }
    const QString error = SaveCustomerRecord(*ds, makeDefault, m_openingShown, opening);
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    accept();
    return true;
}
