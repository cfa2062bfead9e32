/*
 * Runs the warehouse list as a modal window over ckxx and keeps CurWarehouseId on the default
 * warehouse. The constructor publishes the window in frmck, which ShowWarehouseEditor needs to
 * find the current record, and the destructor withdraws it. FormActivate reads the default again
 * after the list opens and after each editor run.
 */
#include "shop/ck.h"

#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "shop/ckdetail.h"

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataGrid.h"

Tfrmck *frmck = nullptr;

void ShowWarehouseList()
{
    Tfrmck list;
    list.exec();
}

Tfrmck::Tfrmck(QWidget *parent)
    : ShopListWindow(QStringLiteral("仓库管理"), QStringLiteral("select * from ckxx"),
                     [] { ShowWarehouseEditor(); }, parent)
{
    frmck = this;
    AddShopGridColumns(*DBGridEh1, {{"ckmc", "仓库名称"},
                                    {"fzr", "负责人"},
                                    {"lxdh", "联系电话"},
                                    {"dz", "地址"},
                                    {"mrck", "默认仓库"},
                                    {"bz", "备注"}});
    SetShopGridWidths(*DBGridEh1, {{"ckmc", 120}, {"lxdh", 110}, {"dz", 180}, {"bz", 140}});
    ShowFlagColumns(*DBGridEh1, {QStringLiteral("mrck")});
    DBGridEh1->setFooterRowCount(1);
    openQuery();
    FormActivate();
}

Tfrmck::~Tfrmck()
{
    // Clears the pointer only if it still names this window, so another list that has taken it
    // over stays reachable.
    if (frmck == this)
        frmck = nullptr;
}

void Tfrmck::FormActivate()
{
    try {
        CurWarehouseId = GetDefaultWarehouse();
    } catch (const DbError &) {
        // Without a readable default the current warehouse stays as it was.
    }
}

void Tfrmck::newRecordDefaults()
{
    // A new warehouse starts without the flag, so the editor's default box opens unticked.
    ADOQuery1->fieldByName(QStringLiteral("mrck"))->setAsBoolean(false);
}

void Tfrmck::afterEditor(bool) { FormActivate(); }

QString Tfrmck::deleteQuestion() const { return QStringLiteral("是否确实要删除该仓库信息?"); }

QString Tfrmck::inUseMessage() const { return QStringLiteral("仓库已经有商品，不可以删除!"); }

MasterDelete Tfrmck::deleteRecord(int id) { return DeleteWarehouse(id); }
