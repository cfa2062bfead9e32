#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

class DataGrid;
class QComboBox;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The shop's shared state and routines: document numbers, stock and moving-average cost,
// partner balances, lookups and defaults, pinyin initials, the goods-category tree, member
// cards and special prices. Every routine works on the connection it is given (the shared one
// by default), binds every value, and never begins or ends a transaction: the saves call them
// inside theirs. Database failures throw DbError unless a routine says otherwise.

// ---- goods-category node ---------------------------------------------------------------------

// The data behind each node of a goods-category tree.
struct TlbInfo {
    int id = 0;          // lb.id
    QString name;        // lb.name
    int ckid = 0;        // left unset by the tree routines
};
Q_DECLARE_METATYPE(TlbInfo)

// ---- shop state ------------------------------------------------------------------------------
// Set by the window that works on a document or item, read by the routines and dialogs it
// opens. Nothing resets it between windows; ResetShopState() returns it to a fresh start (the
// test environment does so through ResetGlobals).

extern QDateTime BillDate;         // date of the document being entered
extern QString CurBillNo;          // number of the document being entered
extern QString BillStateCaption;   // "[未审核]" or "[已审核]" on printed bills
extern int CurWarehouseId;
extern QString CurWarehouseName;
extern int CurSupplierId;
extern QString CurSupplierName;
extern int CurCustomerId;
extern QString CurCustomerName;
extern int CurHandlerId;           // ygxx.id of the document's handler (经办人)
extern QString CurGoodsId;         // spxx.id; empty: the goods editor makes a new item
extern QString CurGoodsName;
extern double DefaultQty;          // quantity the line dialogs offer
extern Currency CurGoodsPrice;     // price the line dialogs offer
extern Currency DefaultDiscountRate; // rate the sales line dialog offers (1 none, 0.9 ten off)
extern std::optional<TlbInfo> CurCategory;   // category chosen in a category tree
extern bool LossMode;              // the stock bill is a loss bill (false: overflow)
extern bool TransferMode;          // the picker and line dialog work for a transfer
extern int CurMemberId;            // member on the point-of-sale bill; 0 none, 9999 disabled card
extern Currency SpecialPrice;      // price found by the last successful GetSpecialPrice
extern QStringList CategoryIdList; // working list of CollectSubCategories; ends in one ""
extern QString PromptText;         // text of the next slide-in notice
// What the account ledgers hand to the payment and receipt vouchers.
extern bool PayAllOpenBills;       // spread over the open bills (else the one bill below)
extern Currency CurOwedAmount;     // the amount owed, offered as the amount paid
extern Currency PartyTotalOwed;    // what the partner owes over all its listed rows
extern QString CurPurchaseBillId;  // jhd.id paid in one-bill mode
extern QString CurSalesBillId;     // lsxsd.id received against in one-bill mode
// The stock bills: the transfer in progress (set with CurBillNo) and the stock-take shown.
extern QString CurTransferNo;
extern QString CurStocktakeNo;

void ResetShopState();

// ---- document numbers ------------------------------------------------------------------------
// Prefix + yymmdd + a six-digit serial: the day's first is "010001", later ones follow the
// largest number of that prefix and day, looked up over the document's header and line tables
// together (whichever of the two is named). The date is the bill's date handed in (today when
// it is unset), or today for payments and stock-takes (from the Clock). A failed lookup never
// raises: it gives the day's first number.

QString GetBillNoByJhrq(const QString &prefix, const QString &table,
                        const QDateTime &billDate, Db::Connection &c = Db::shared());
QString GetBillNoByRq(const QString &prefix, const QString &table,
                      const QDateTime &billDate, Db::Connection &c = Db::shared());
QString GetBillNoByThrq(const QString &prefix, const QString &table,
                        const QDateTime &billDate, Db::Connection &c = Db::shared());
QString GetBillNoXs(const QString &prefix, const QString &table,
                    const QDateTime &billDate, Db::Connection &c = Db::shared());
QString GetBillNoXsid(const QString &prefix, const QString &table,
                      const QDateTime &billDate, Db::Connection &c = Db::shared());
QString GetBillNoById(const QString &prefix, const QString &table,
                      const QDateTime &billDate, Db::Connection &c = Db::shared());
// "BS" numbers by bsrq, any other prefix by byrq.
QString GetLossOverflowBillNo(const QString &prefix, const QString &table,
                              const QDateTime &billDate, Db::Connection &c = Db::shared());
QString GetTransferBillNo(const QDateTime &billDate, Db::Connection &c = Db::shared());
// Payment tables also hold 15-character ids of split payments; only 14-character ones count.
QString GetBillNoLen14(const QString &prefix, const QString &table,
                       Db::Connection &c = Db::shared());
QString GetSupplierPaymentNo(const QString &prefix, Db::Connection &c = Db::shared());
QString GetCustomerPaymentNo(const QString &prefix, Db::Connection &c = Db::shared());
// The next number of the prefix and today over the stock-takes' headers and lines.
QString GetStocktakeNo(const QString &prefix, Db::Connection &c = Db::shared());

// ---- stock and cost --------------------------------------------------------------------------

// kc.cbj of the goods in the warehouse; 0 without a row.
Currency GetCostPrice(const QString &spid, int warehouseId, Db::Connection &c = Db::shared());
// The moving-average cost after receiving quantity at price onto stock of stockQty at
// stockCost, rounded to the fen (ties to the even fen). Over stock that is zero or negative the
// receipt's price is the new cost: the goods already sold must not weigh in.
Currency MovingAverageCost(qint64 stockQty, Currency stockCost, int quantity, Currency price);
// The same on the stored kc row (none counts as 0 at 0); call it before posting the new sl.
Currency ComputeAverageCost(const QString &spid, int warehouseId, int quantity, Currency price,
                            Db::Connection &c = Db::shared());
// Sum of kc.sl of the goods, whole (it may pass what one quantity holds); throws
// ConversionError when the goods has no stock row.
qint64 GetTotalStock(const QString &spid, Db::Connection &c = Db::shared());
void SetGoodsStock(const QString &spid, qint64 quantity, Db::Connection &c = Db::shared());
// The same cost in every warehouse.
void SetCostPrice(const QString &spid, Currency cost, Db::Connection &c = Db::shared());
void MarkStocktakeDone(const QString &stocktakeId, Db::Connection &c = Db::shared());

// ---- balances, debt and profit ---------------------------------------------------------------
// ghsxx.lwje is negative while the shop owes the supplier; khxx.lwje positive while the
// customer owes the shop. Both change by one relative statement.

void DecreaseSupplierBalance(int supplierId, Currency amount, Db::Connection &c = Db::shared());
void IncreaseCustomerBalance(int customerId, Currency amount, Db::Connection &c = Db::shared());
// Due less paid less discount over the customer's sales and returns, less the receipts not
// tied to a sale.
Currency GetCustomerDebt(int customerId, Db::Connection &c = Db::shared());
// Σ (amount after discount − cost × quantity) over the sale's lines whose goods has stock in
// the sale's warehouse.
Currency GetSaleProfit(const QString &saleId, Db::Connection &c = Db::shared());

// ---- line and document deletes -----------------------------------------------------------------

void DeletePurchaseLine(const QString &billNo, const QString &spid,
                        Db::Connection &c = Db::shared());
void DeletePurchaseReturnLine(const QString &billNo, const QString &spid,
                              Db::Connection &c = Db::shared());
void DeleteSalesReturnLine(const QString &billNo, const QString &spid,
                           Db::Connection &c = Db::shared());
void DeleteRetailLine(const QString &billNo, const QString &spid,
                      Db::Connection &c = Db::shared());
void DeleteOrderLine(const QString &billNo, const QString &spid,
                     Db::Connection &c = Db::shared());
// Every held line of the bill.
void DeleteOrderLineByBill(const QString &billNo, Db::Connection &c = Db::shared());
// The line of the goods counted in the warehouse.
void DeleteStocktakeLine(const QString &stocktakeId, const QString &spid, int warehouseId,
                         Db::Connection &c = Db::shared());
// From dbsp for a transfer, else bssp for a loss, else bysp.
void DeleteTransferLossLine(const QString &billNo, const QString &spid, bool transfer, bool loss,
                            Db::Connection &c = Db::shared());
void DeleteStocktake(const QString &stocktakeId, Db::Connection &c = Db::shared());
// State 1 approves the pending bill; any other value rejects it (djzt 2).
void SetOrderState(const QString &billNo, int state, Db::Connection &c = Db::shared());

// ---- in-use tests and master-data deletes ----------------------------------------------------
// A table the database lacks counts as holding no row.

bool WarehouseHasStock(int warehouseId, Db::Connection &c = Db::shared());
bool SupplierHasBusiness(int supplierId, Db::Connection &c = Db::shared());
bool CustomerHasSales(int customerId, Db::Connection &c = Db::shared());
bool EmployeeHasBusiness(int employeeId, Db::Connection &c = Db::shared());
bool GoodsHasStockRecords(const QString &spid, Db::Connection &c = Db::shared());
void DeleteCustomerPayments(int customerId, Db::Connection &c = Db::shared());
void DeleteGoods(const QString &spid, Db::Connection &c = Db::shared());

// ---- warehouses, suppliers, customers --------------------------------------------------------

// Sets CurWarehouseId to the default warehouse, else the first one, and returns its name.
// Without any warehouse it shows "仓库未定义！" and throws DbError; CurWarehouseId stays.
QString LoadDefaultWarehouse(Db::Connection &c = Db::shared());
// The default's id (0 when none) and its name into CurWarehouseName / CurSupplierName /
// CurCustomerName (empty when none).
int GetDefaultWarehouse(Db::Connection &c = Db::shared());
int GetDefaultSupplier(Db::Connection &c = Db::shared());
int GetDefaultCustomer(Db::Connection &c = Db::shared());
// Clears every default, then marks the id when flag is true.
void SetDefaultWarehouse(int id, bool flag, Db::Connection &c = Db::shared());
void SetDefaultSupplier(int id, bool flag, Db::Connection &c = Db::shared());
void SetDefaultCustomer(int id, bool flag, Db::Connection &c = Db::shared());
// Unknown names and ids throw ConversionError.
int GetWarehouseIdByName(const QString &name, Db::Connection &c = Db::shared());
QString GetWarehouseNameById(int id, Db::Connection &c = Db::shared());
// 0 when unknown.
int GetSupplierIdByName(const QString &name, Db::Connection &c = Db::shared());
int GetCustomerIdByName(const QString &name, Db::Connection &c = Db::shared());

// The partner's opening row (fkfs "期初应付") in ghsfk / khfk gets fkje = amount; it is made
// when missing and removed when the amount is 0. A supplier's new row is handled by the
// logged-in user's employee (FindUserEmployeeId of CurUserName), else by nobody (jbr null).
void SetSupplierOpeningPayable(int supplierId, Currency amount, Db::Connection &c = Db::shared());
void SetCustomerOpeningBalance(int customerId, Currency amount, Db::Connection &c = Db::shared());
// The employee row without a name (the "nobody" handler), made when missing.
int GetBlankEmployeeId(Db::Connection &c = Db::shared());
// The employee who stands for a logged-in user where a row needs a handler and no window names
// one (a supplier's opening row): the first bearing the user's name; none when no employee
// does or nobody is logged in. Never makes one.
std::optional<int> FindUserEmployeeId(const QString &userName, Db::Connection &c = Db::shared());

// ---- goods -----------------------------------------------------------------------------------

// The code after the category's largest; the first of category 12 is 1200001.
QString GetNextGoodsId(int categoryId, Db::Connection &c = Db::shared());
// "编号已存在，请重新输入" when the code is taken, else empty.
QString CheckGoodsIdUnique(const QString &code, Db::Connection &c = Db::shared());
// Empty on any failure.
QString GetCategoryName(int categoryId, Db::Connection &c = Db::shared());
// jhsp.dj of the goods on the purchase bill; 0 when absent.
Currency GetPurchasePrice(const QString &billNo, const QString &spid,
                          Db::Connection &c = Db::shared());
// The names of a sale's goods joined by one blank, in line order.
QString GetSaleGoodsNames(const QString &saleId, Db::Connection &c = Db::shared());
// The initials stored in the jm columns: GB2312 level-1 characters give their upper-case
// pinyin initial, ASCII stays, everything else adds nothing ("礼品盒A-1" -> "LPHA-1").
QString GetPinyinInitials(const QString &text);

// ---- goods-category tree ---------------------------------------------------------------------

// Adds the children of parentId under parentNode (the tree's top level when null), with all
// their descendants; each node carries its TlbInfo (Qt::UserRole). CurCategory is left alone.
// A category met twice (a cycle in lb) is not followed again.
void LoadCategoryTree(QTreeWidget *tree, QTreeWidgetItem *parentNode, int parentId,
                      Db::Connection &c = Db::shared());
// The TlbInfo a tree node carries; none for a node without one.
std::optional<TlbInfo> CategoryOfNode(const QTreeWidgetItem *node);
// Appends the ids of all descendants (depth first, parent before children) to CategoryIdList.
void CollectSubCategories(int categoryId, Db::Connection &c = Db::shared());
// "lbid = 13 or  lbid=14 or  lbid=12" for 12 with children 13 and 14; "lbid=20" for a leaf.
QString BuildCategoryFilter(int categoryId, Db::Connection &c = Db::shared());
// Moves the category under newParentId (0: top level). False, and nothing written, when the new
// parent is the category itself or one of its descendants.
bool MoveCategory(int categoryId, int newParentId, Db::Connection &c = Db::shared());

// ---- controls --------------------------------------------------------------------------------

// Appends every distinct value of the column to the combo's items; existing items stay.
void FillDBComboDistinct(QComboBox *combo, const QString &table, const QString &column,
                         Db::Connection &c = Db::shared());
void FillComboDistinct(QComboBox *combo, const QString &table, const QString &column,
                       Db::Connection &c = Db::shared());
// Index of the first column bound to the field (exact letter case); 0 when none.
int FindGridColumn(const DataGrid *grid, const QString &fieldName);
// Row 0 and column 0 are headings, the last row and column totals: fills the totals.
void SumGridTotals(QTableWidget *grid);

// ---- other -----------------------------------------------------------------------------------

// Days of the month (1..12; another month throws ConversionError).
int GetMonthDays(int year, int month);
// True when the file is a library: it opens read-only and has usys_system. A missing file is
// false and is not created.
bool TestDatabaseFile(const QString &fileName);
// Makes gsxx with all its columns, or adds the columns an older gsxx lacks.
void EnsureCompanyTable(Db::Connection &c = Db::shared());
// The same on a plain Qt connection (bill printing on a connection of its own).
void EnsureCompanyTable(QSqlDatabase db, const SqlDialect &dialect);

// ---- members and special prices --------------------------------------------------------------

// hygl.knje; 0 when null or no such member.
Currency GetMemberBalanceById(int memberId, Db::Connection &c = Db::shared());
Currency GetMemberBalance(const QString &cardNo, Db::Connection &c = Db::shared());
// Adds the amount to the card (a negative amount takes money off); a null balance counts 0.
void AddMemberBalance(const QString &cardNo, Currency amount, Db::Connection &c = Db::shared());
// The member and the card's top-up and consumption rows: both or neither.
void DeleteMember(const QString &cardNo, int memberId, Db::Connection &c = Db::shared());
// hyxm; empty when the card is unknown.
QString GetMemberName(const QString &cardNo, Db::Connection &c = Db::shared());
bool IsMemberPointsEnabled(Db::Connection &c = Db::shared());
// The member's id; 0 for an unknown card or a wrong password (a card without a password passes
// with any); 9999 for a disabled card.
int CheckMemberCard(const QString &cardNo, const QString &password,
                    Db::Connection &c = Db::shared());
// The one test of a special offer, as a condition on spxx (under the alias, when given): the
// flag set and the end day not before today, so that an offer runs through its last day. It
// takes the parameter :hosttoday, bound to OnOfferDay().
QString OnOffer(const QString &alias = QString());
QString OnOfferDay();
// The discounted unit price of a till line: rate × price to the jiao, half away from zero, on
// the exact product, never above the price for a rate below 1; at rate 1 the price itself. A
// line's amount after discount is its quantity times this price.
Currency DiscountedUnitPrice(Currency price, Currency rate);
// The special price of the goods while on offer (hytj for a member, else tj); none when the
// goods is not on offer.
std::optional<Currency> OfferPrice(const QString &spid, bool member,
                                   Db::Connection &c = Db::shared());
// True when the goods is on offer today (OnOffer); SpecialPrice then
// holds hytj with a member on the bill, else tj. Never raises: a failure is false.
bool GetSpecialPrice(const QString &spid, Db::Connection &c = Db::shared());
// The member's rate on every line of the sale not on offer where it is lower than the line's
// own rate (a line at the previous member's rate counts as at 1), then ApplySpecialPrices.
void ApplySaleDiscount(const QString &saleId, Currency rate, Currency previousRate = Currency(1),
                       Db::Connection &c = Db::shared());
// Lines on offer take the (member) special price; a line whose price cannot be read is kept.
// The touched lines' amounts follow: zje = dj × sl, zhje = sl × DiscountedUnitPrice(dj, dzl).
void ApplySpecialPrices(const QString &saleId, Db::Connection &c = Db::shared());

// ---- notice ----------------------------------------------------------------------------------

class Tfrmtsxx;
// Shows a new slide-in notice with PromptText ("数据保存成功!" when empty) and returns at once;
// the notice closes itself after 2 seconds.
Tfrmtsxx *ShowPromptNotice();
