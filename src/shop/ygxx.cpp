/*
 * Shows the employees in a list window and connects it with the employee editor through the global
 * frmYgxx, which is set while a list exists.
 */
#include "shop/ygxx.h"

#include "shop/ShopGrid.h"
#include "shop/ygxxdetail.h"

#include "platform/ui/DataGrid.h"

TfrmYgxx *frmYgxx = nullptr;

void ShowEmployees()
{
    TfrmYgxx list;
    list.exec();
}

TfrmYgxx::TfrmYgxx(QWidget *parent)
    : ShopListWindow(QStringLiteral("员工信息"),
                     QStringLiteral("select * from ygxx where ygmc is not null"),
                     [] { ShowEmployeeEditor(); }, parent)
{
    // ShowEmployeeEditor finds its record through this pointer and does nothing while it is null.
    frmYgxx = this;
    DBGridEh1->setStriped(false);
    AddShopGridColumns(*DBGridEh1, {{"ygmc", "员工姓名"},
                                    {"zw", "职务"},
                                    {"lxdh", "联系电话"},
                                    {"lxdz", "联系地址"},
                                    {"bz", "备注"}});
    SetShopGridWidths(*DBGridEh1, {{"lxdh", 110}, {"lxdz", 180}, {"bz", 140}});
    openQuery();
}

TfrmYgxx::~TfrmYgxx()
{
    // Only the list that is still registered clears the pointer, so closing an older one does not
    // unregister a newer one.
    if (frmYgxx == this)
        frmYgxx = nullptr;
}

QString TfrmYgxx::deleteQuestion() const { return QStringLiteral("是否确实要删除该员工信息?"); }

QString TfrmYgxx::inUseMessage() const { return QStringLiteral("该员工已参与业务，不能删除!"); }

MasterDelete TfrmYgxx::deleteRecord(int id) { return DeleteEmployee(id); }
