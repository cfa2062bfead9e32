/*
 * Runs the supplier list as a modal window over ghsxx, with what the shop owes each supplier and
 * its total. The window is published in frmghsxx so the supplier editor can reach the current
 * record. CurSupplierId is set around each editor run, because the editor compares it with the
 * record to decide whether to ask about a change of default.
 */
#include "shop/ghsxx.h"

#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "shop/ghsxxdetail.h"

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Msg.h"

#include <QStatusBar>

Tfrmghsxx *frmghsxx = nullptr;

void ShowSupplierList()
{
    Tfrmghsxx list;
    list.exec();
}

namespace {

// The default supplier, or 0 when it cannot be read.
int defaultSupplier()
{
    // On a failed read the 0 returned makes the editor skip its question about replacing the
    // default.
    try {
        return GetDefaultSupplier();
    } catch (const DbError &e) {
        Msg::error(e.message());
        return 0;
    }
}

} // namespace

Tfrmghsxx::Tfrmghsxx(QWidget *parent)
    : ShopListWindow(QStringLiteral("供货商信息"),
                     QStringLiteral("select id,ghsmc,jm,lxr,lxdh,lxdz,bz,lwje,-lwje as lwje1,mrghs"
                                    " from ghsxx "),
                     [] { ShowSupplierEditor(); }, parent)
{
    frmghsxx = this;
    AddShopGridColumns(*DBGridEh1, {{"ghsmc", "供货商名称"},
                                    {"lxr", "联系人"},
                                    {"lxdh", "电话"},
                                    {"lxdz", "地址"},
                                    {"lwje1", "我方应付金额"},
                                    {"mrghs", "默认供应商"},
                                    {"bz", "备注"}});
    SetShopGridWidths(*DBGridEh1, {{"ghsmc", 150}, {"lxdh", 110}, {"lxdz", 160}, {"lwje1", 100}});
    ShowFlagColumns(*DBGridEh1, {QStringLiteral("mrghs")});
    DBGridEh1->setFooterRowCount(1);
    DBGridEh1->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计："));
    // The total runs over lwje1, which the query derives as -lwje: a stored -500 shows as 500 owed
    // to the supplier.
    DBGridEh1->setFooter(DBGridEh1->findColumn(QStringLiteral("lwje1")), 0, FooterCell::Sum);
    StatusBar1->showMessage(
        QStringLiteral("我方应付金额：正数表示我方欠款金额，负数表示我方预付金额！"));
    openQuery();
    // The format is set after openQuery, once the field can be looked up, and the footers are
    // refreshed after that.
    if (Field *owed = ADOQuery1->findField(QStringLiteral("lwje1")))
        owed->setDisplayFormat(QStringLiteral("￥##,##,##,###0.00"));
    DBGridEh1->refreshFooters();
}

Tfrmghsxx::~Tfrmghsxx()
{
    if (frmghsxx == this)
        frmghsxx = nullptr;
}

void Tfrmghsxx::newRecordDefaults()
{
    ADOQuery1->fieldByName(QStringLiteral("mrghs"))->setAsBoolean(false);
    ADOQuery1->fieldByName(QStringLiteral("lwje"))->setAsCurrency(Currency());
    // A new supplier may be made the default without a question.
    CurSupplierId = 0;
}

// Reads the default afresh, since an earlier add may have left CurSupplierId at 0.
void Tfrmghsxx::beforeModify() { CurSupplierId = defaultSupplier(); }

void Tfrmghsxx::afterEditor(bool) { CurSupplierId = defaultSupplier(); }

QString Tfrmghsxx::deleteQuestion() const
{
    return QStringLiteral("是否确实要删除该供货商信息?");
}

QString Tfrmghsxx::inUseMessage() const { return QStringLiteral("该供货商发生过业务，不能删除!"); }

MasterDelete Tfrmghsxx::deleteRecord(int id) { return DeleteSupplier(id); }
