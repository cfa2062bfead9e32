#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DataSet;
struct TlbInfo;

// What the goods editor, the warehouse, supplier and employee lists and the opening-stock entry
// write, apart from their windows. Each whole action runs in one transaction and answers its
// error text (empty on success); a failed action leaves the database as it was.

// ---- goods pictures and the list of added goods ----------------------------------------------

// spxx_img.image of the goods; empty when it has no picture.
QByteArray LoadGoodsPicture(const QString &spid, Db::Connection &c = Db::shared());
// Stores (or replaces) the goods' picture.
void StoreGoodsPicture(const QString &spid, const QByteArray &image,
                       Db::Connection &c = Db::shared());
void DeleteGoodsPicture(const QString &spid, Db::Connection &c = Db::shared());
// Removes the pictures of those codes that have no goods row (pictures added for a new item
// that was never saved).
void RemoveOrphanPictures(const QStringList &codes, Db::Connection &c = Db::shared());

// tempsp: the goods an operator added in the editor.
void AddTempGoods(const QString &id, const QString &spmc, const QString &czy,
                  Db::Connection &c = Db::shared());
void ClearTempGoods(const QString &czy, Db::Connection &c = Db::shared());

// ---- deletes guarded by the in-use tests -----------------------------------------------------

struct MasterDelete {
    enum Outcome { Deleted, InUse, Refused, Failed };
    Outcome outcome = Failed;
    QString error;   // Refused and Failed: why, for the user
};

// The goods item with its picture and its rows in the list of added goods, unless the item is
// in stock or on any bill.
MasterDelete DeleteAddedGoods(const QString &spid, Db::Connection &c = Db::shared());
// Unless it is the only warehouse (Refused) or any stock row names it, whatever its quantity.
MasterDelete DeleteWarehouse(int id, Db::Connection &c = Db::shared());
// Unless the supplier has business; its own opening row goes with it.
MasterDelete DeleteSupplier(int id, Db::Connection &c = Db::shared());
// Unless the customer has sales, returns or receipts; his payment rows (the opening row) go
// with him.
MasterDelete DeleteCustomer(int id, Db::Connection &c = Db::shared());
// Unless the employee handled any bill or payment.
MasterDelete DeleteEmployee(int id, Db::Connection &c = Db::shared());

// ---- saving an edited master record ---------------------------------------------------------

// Posts the record and runs `then` with the record's id in one transaction. On a failure the
// database is as it was and the record is back in its edit state with the values it had, so
// that the user can correct and save again; the error text is returned.
QString PostRecordWith(DataSet &record, const std::function<void(int id)> &then,
                       Db::Connection &c = Db::shared());

// "请输入" + what + "!" when the record's field holds no name (empty or blanks only), else
// empty. The master records' saves refuse such a record and write nothing.
QString NameRefusal(const DataSet &record, const QString &field, const QString &what);

// The warehouse record: mrck from the box; a default becomes the only one. A record without a
// name is refused ("请输入仓库名称!"), and so is a name another warehouse holds ("仓库名称“主仓库”
// 已存在，请重新输入!"; blanks around it and letter case aside): nothing is written.
QString SaveWarehouseRecord(DataSet &record, bool isDefault, Db::Connection &c = Db::shared());

// The employee record; one without a name is refused ("请输入员工姓名!").
QString SaveEmployeeRecord(DataSet &record, Db::Connection &c = Db::shared());

// The supplier record (refused without a name, "请输入供货商名称!", or with one another supplier
// holds, as a warehouse's): its pinyin initials,
// mrghs from the box (a default becomes the only one) and, while the supplier has no business
// (openingShown), the opening payable: lwje = −amount and the opening row in ghsfk (none for
// 0).
QString SaveSupplierRecord(DataSet &record, bool isDefault, bool openingShown,
                           Currency openingPayable, Db::Connection &c = Db::shared());

// The customer record (refused without a name, "请输入客户名称!", or with one another customer
// holds, as a warehouse's): its pinyin initials, mrkh
// from the box (a default becomes the only one) and, while the customer has no business
// (openingShown), the opening receivable: lwje = amount and the opening row in khfk with
// fkje = −amount (none for 0).
QString SaveCustomerRecord(DataSet &record, bool isDefault, bool openingShown,
                           Currency openingReceivable, Db::Connection &c = Db::shared());

// ---- opening stock of one item ---------------------------------------------------------------

struct OpeningStock {
    QString spid;
    QString spmc;
    int warehouseId = 0;
    QString warehouseName;
    int quantity = 0;
    Currency cost;
    QString czy;
};

// The amount a money box holds (its money text or the plain number typed; empty is 0); false
// when the text is no amount.
bool MoneyBoxAmount(const QString &text, Currency *amount);

// A typed quantity as a whole number; false with the message for anything else ("2.5").
bool ParseWholeQuantity(const QString &text, int *quantity, QString *message);

// Sets the item's stock in the warehouse to the quantity at the cost (replacing what was
// there), its opening journal row ("qcjz") to match, and the item's total stock.
QString SaveOpeningStock(const OpeningStock &entry, Db::Connection &c = Db::shared());

// ---- goods list and category tree -----------------------------------------------------------

// The goods list's state choice: in use (jy 0), disabled (jy not 0), or all.
enum class GoodsState { Normal = 0, Disabled = 1, All = 2 };

// The goods list's statement: every goods item whose category exists, with its state text jy1
// ("正常", "停用") and its category's name, for the state. One table with look-ups rather than a
// join, so that the list reads its rows page by page and its footers come from the database.
QString GoodsListSql(GoodsState state);
// The same over all states for the goods whose code, name or initials contain the text:
// parameters :p1, :p2 and :p3 take ContainsPattern of the typed text.
QString GoodsSearchSql();

// Deletes each goods item through DeleteAddedGoods, each in its own transaction. Items in use
// are kept and counted; a failure stops at that item and says why.
struct GoodsDeletion {
    int deleted = 0;
    int kept = 0;
    QString error;
};
GoodsDeletion DeleteGoodsItems(const QStringList &spids, Db::Connection &c = Db::shared());

// jy of the item: 1 disabled, 0 in use.
void SetGoodsDisabled(const QString &spid, bool disabled, Db::Connection &c = Db::shared());
// Every item into the category in one transaction; the error text, empty on success.
QString MoveGoodsToCategory(const QStringList &spids, int categoryId,
                            Db::Connection &c = Db::shared());

// A new category under parentId named "新分类" + its id, with its initials and the warehouse.
TlbInfo AddCategory(int parentId, int warehouseId, Db::Connection &c = Db::shared());
void RenameCategory(int id, const QString &name, Db::Connection &c = Db::shared());
// Refused with "该类别下有子类别,不能删除!" while it has children; InUse while any goods item,
// in use or not, names it.
MasterDelete DeleteCategory(int id, Db::Connection &c = Db::shared());
// The first category whose name or initials contain the text; none when no category does.
std::optional<int> FindCategory(const QString &typed, Db::Connection &c = Db::shared());

// ---- opening-stock lists ------------------------------------------------------------------------

// The goods of warehouse :ckid that may get an opening stock: in use, and on no purchase, sale,
// loss or overflow line of that warehouse nor on any transfer line.
QString OpeningStockCandidatesSql();
// The candidates whose code or name contains the text (:p1, :p2 take ContainsPattern).
QString OpeningStockSearchSql();
// The candidates of :ckid that already have a stock row there: spid, spmc, ggxh, dw, sl, cbj, ck.
QString OpeningStockBookedSql();
