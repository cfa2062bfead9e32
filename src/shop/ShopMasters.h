#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class DataSet;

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
// Unless the employee handled any bill or payment.
MasterDelete DeleteEmployee(int id, Db::Connection &c = Db::shared());

// ---- saving an edited master record ---------------------------------------------------------

// Posts the record and runs `then` with the record's id in one transaction. On a failure the
// database is as it was and the record is back in its edit state with the values it had, so
// that the user can correct and save again; the error text is returned.
QString PostRecordWith(DataSet &record, const std::function<void(int id)> &then,
                       Db::Connection &c = Db::shared());

// The warehouse record: mrck from the box; a default becomes the only one.
QString SaveWarehouseRecord(DataSet &record, bool isDefault, Db::Connection &c = Db::shared());

// The supplier record: its pinyin initials, mrghs from the box (a default becomes the only one)
// and, while the supplier has no business (openingShown), the opening payable: lwje = −amount
// and the opening row in ghsfk (none for 0).
QString SaveSupplierRecord(DataSet &record, bool isDefault, bool openingShown,
                           Currency openingPayable, Db::Connection &c = Db::shared());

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
