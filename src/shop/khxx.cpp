/*
 * Lists the customers and gives the general list window what is particular to them: the query, the
 * columns, the values of a new record and the delete texts. While the list exists frmkhxx points
 * to it, and the editor finds its record that way. CurCustomerId is the default customer, except
 * during an add, when it is 0; the editor compares it with its own record before it changes the
 * default.
 */
#include "shop/khxx.h"

#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "shop/khxxdetail.h"

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Msg.h"

Tfrmkhxx *frmkhxx = nullptr;

void ShowCustomers()
{
    Tfrmkhxx list;
    list.exec();
}

namespace {

// The default customer, or 0 when it cannot be read.
int defaultCustomer()
{
    try {
        return GetDefaultCustomer();
    } catch (const DbError &e) {
        Msg::error(e.message());
        // With 0 the editor asks no question before making a customer the default.
        return 0;
    }
}

} // namespace

// lwje is selected twice: the grid shows and sums lwje1, while newRecordDefaults writes to lwje.
Tfrmkhxx::Tfrmkhxx(QWidget *parent)
    : ShopListWindow(QStringLiteral("客户信息"),
                     QStringLiteral("select id,khmc,jm,lxr,lxdh,lxdz,bz,lwje,lwje as lwje1,mrkh"
                                    " from khxx"),
                     [] { ShowCustomerDetail(); }, parent)
{
    frmkhxx = this;
    DBGridEh1->setIndicator(true);
    DBGridEh1->setSelectionKind(DataGrid::SelectionKind::MultiRow);
    AddShopGridColumns(*DBGridEh1, {{"khmc", "客户名称"},
                                    {"lxdh", "电话"},
                                    {"lxdz", "部门/地址"},
                                    {"lwje1", "我方应收金额"},
                                    {"mrkh", "默认客户"},
                                    {"lxr", "联系人"},
                                    {"bz", "备注"}});
    SetShopGridWidths(*DBGridEh1, {{"khmc", 150}, {"lxdh", 110}, {"lxdz", 160}, {"lwje1", 100}});
    ShowFlagColumns(*DBGridEh1, {QStringLiteral("mrkh")});
    DBGridEh1->setFooterRowCount(1);
    DBGridEh1->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计："));
    DBGridEh1->setFooter(DBGridEh1->findColumn(QStringLiteral("lwje1")), 0, FooterCell::Sum);
    openQuery();
    // The field is looked up after the query is open, and the footers are refreshed last, when the
    // format is in place.
    if (Field *owed = ADOQuery1->findField(QStringLiteral("lwje1")))
        owed->setDisplayFormat(QStringLiteral("￥##,##,##,###0.00"));
    DBGridEh1->refreshFooters();
}

Tfrmkhxx::~Tfrmkhxx()
{
    // Another list may have taken the pointer over since; only the one it names clears it.
    if (frmkhxx == this)
        frmkhxx = nullptr;
}

void Tfrmkhxx::FormActivate() { CurCustomerId = defaultCustomer(); }

void Tfrmkhxx::newRecordDefaults()
{
    ADOQuery1->fieldByName(QStringLiteral("mrkh"))->setAsBoolean(false);
    ADOQuery1->fieldByName(QStringLiteral("lwje"))->setAsCurrency(Currency());
    // A new customer may be made the default without a question.
    CurCustomerId = 0;
}

// Read afresh, so that the editor compares with the default as it is stored now.
void Tfrmkhxx::beforeModify() { CurCustomerId = defaultCustomer(); }

// Runs the same whatever the result: it replaces the 0 set for an add and picks up a default the
// editor has just changed.
void Tfrmkhxx::afterEditor(bool) { CurCustomerId = defaultCustomer(); }

QString Tfrmkhxx::deleteQuestion() const { return QStringLiteral("是否确实要删除该信息吗?"); }

QString Tfrmkhxx::inUseMessage() const { return QStringLiteral("该ID发生过业务，不能删除!"); }

MasterDelete Tfrmkhxx::deleteRecord(int id) { return DeleteCustomer(id); }
