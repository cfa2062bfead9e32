/*
 * Keeps stock costs and quantities, computes customer debt and sale profit, deletes bill lines and
 * documents, and answers whether a master record is still in use. The deletes funnel into
 * deleteWhere and the in-use tests into anyRow, so most functions only name tables and columns.
 * The in-use tests and the master-data deletes are separate calls: a delete here does not run the
 * test itself. Balance changes are passed to ChangeBalance as signed amounts, and failures surface
 * as exceptions.
 */
#include "shop/Globalsjxc.h"

#include "shop/Globalsjxc_p.h"

#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "shop/BillBooking.h"
#include "shop/BillShared.h"
#include "platform/text/ConversionError.h"

using namespace Jxc;

namespace {

using Db::text;

// "delete from <table> where <c1>=:a and <c2>=:b"
void deleteWhere(Db::Connection &c, const char *table,
                 const QList<QPair<const char *, QVariant>> &conditions)
{
    // Conditions are joined with "and" and numbered :host0, :host1 and so on, so the same column
    // value can be bound without name clashes. At least one condition is required, because the
    // "where" is written regardless.
    QStringList parts;
    Binds binds;
    int i = 0;
    for (const auto &cond : conditions) {
        const QString placeholder = QStringLiteral(":host%1").arg(i++);
        parts << name(c, QLatin1String(cond.first)) + QLatin1Char('=') + placeholder;
        binds << qMakePair(placeholder, cond.second);
    }
    run(c, QStringLiteral("delete from ") + name(c, QLatin1String(table))
               + QStringLiteral(" where ") + parts.join(QStringLiteral(" and ")),
        binds);
}

// Whether any of the tables holds a row whose column is the value; tables the database lacks
// hold none.
bool anyRow(Db::Connection &c, const QList<QPair<const char *, const char *>> &columns,
            const QVariant &value, const QString &extra = QString(), const Binds &extraBinds = {})
{
    // The table list is fetched once per call and checked before each query, so a database without
    // some of the tables can still be asked.
    QStringList tables;
    QString error;
    if (!c.tableNames(&tables, &error))
        throw DbError(error);
    for (const auto &tc : columns) {
        const QString table = QLatin1String(tc.first);
        if (!tables.contains(table, Qt::CaseInsensitive))
            continue;
        QString condition = name(c, QLatin1String(tc.second)) + QStringLiteral(" = :hostvalue");
        Binds binds{qMakePair(QStringLiteral(":hostvalue"), value)};
        // The extra condition is appended with "and" and applied to every listed table, so its
        // columns must exist in all of them, an "or" inside it needs its own parentheses, and its
        // binds must not reuse :hostvalue.
        if (!extra.isEmpty()) {
            condition += QStringLiteral(" and ") + extra;
            binds << extraBinds;
        }
        // The first hit ends the search; the remaining tables are not queried.
        if (exists(c, table, condition, binds))
            return true;
    }
    return false;
}

} // namespace

// ---- stock and cost --------------------------------------------------------------------------

Currency GetCostPrice(const QString &spid, int warehouseId, Db::Connection &c)
{
    return Currency::fromVariant(
        scalar(c, QStringLiteral("select cbj from kc where spid=:id and ck=:ckid"),
               {{":id", text(spid)}, {":ckid", warehouseId}}));
}

// Weighs the old cost and the new price by quantity: 10 pieces at 2.00 plus 5 at 3.50 are worth
// 37.50, which over 15 pieces gives 2.50. A negative quantity takes goods out at the given price.
Currency MovingAverageCost(qint64 stockQty, Currency stockCost, int quantity, Currency price)
{
    // Over no stock, or stock already oversold, the old cost would price goods that are gone.
    if (stockQty <= 0)
        return price;
    const qint64 total = stockQty + quantity;
    // Reached when a negative quantity takes out exactly the stock on hand; the old cost is kept,
    // as there is nothing left to divide by.
    if (total == 0)
        return stockCost;
    // Exact: the stock's value over the quantity, rounded once to the fen, half to even.
    return (stockCost * stockQty + price * quantity)
        .dividedBy(total, Currency::Unit::Fen, Currency::Rounding::HalfToEven);
}

// Only computes the new cost and writes nothing. It has to run before the quantity is booked,
// since the stored row must still show the stock from before the movement.
Currency ComputeAverageCost(const QString &spid, int warehouseId, int quantity, Currency price,
                            Db::Connection &c)
{
    const StockRow row = ReadStockRow(spid, warehouseId, c).value_or(StockRow());
    return MovingAverageCost(row.quantity, row.cost, quantity, price);
}

qint64 GetTotalStock(const QString &spid, Db::Connection &c)
{
    const QVariant sum = scalar(c, QStringLiteral("select sum(sl) from kc where spid=:spid"),
                                {{":spid", text(spid)}});
    // A sum over no rows is null, which is kept apart from a real total of 0: unknown goods raise
    // an error, while sold-out goods return 0.
    if (sum.isNull())
        throw ConversionError(QStringLiteral("商品“%1”没有库存记录").arg(spid));
    return sum.toLongLong();
}

// Writes the quantity held in the goods record, spxx.kc. The per-warehouse rows in table kc, which
// GetTotalStock adds up, are not changed, so the caller has to supply a figure that agrees with
// them.
void SetGoodsStock(const QString &spid, qint64 quantity, Db::Connection &c)
{
    run(c, QStringLiteral("update spxx set kc=:sl where id=:spid"),
        {{":sl", quantity}, {":spid", text(spid)}});
}

// Sets one cost for the goods in all warehouses, overwriting any averages that differed between
// them.
void SetCostPrice(const QString &spid, Currency cost, Db::Connection &c)
{
    // Behind the lock every booking takes first: the rows of all warehouses in one statement
    // would otherwise lock them in the table's order while a transfer locks them in its own,
    // and the two could wait on each other.
    const QString error = RunInTransaction(c, [&] {
        LockBillNumbers(c);
        run(c, QStringLiteral("update kc set cbj=:cbj where spid=:spbh"),
            {{":cbj", money(cost)}, {":spbh", text(spid)}});
        // An empty text tells RunInTransaction that the work succeeded; a non-empty result is
        // turned into a DbError after it returns.
        return QString();
    });
    if (!error.isEmpty())
        throw DbError(error);
}

void MarkStocktakeDone(const QString &stocktakeId, Db::Connection &c)
{
    run(c, QStringLiteral("update kcpdnew set state=1 where id=:pdid"),
        {{":pdid", text(stocktakeId)}});
}

// ---- balances, debt and profit ---------------------------------------------------------------

void DecreaseSupplierBalance(int supplierId, Currency amount, Db::Connection &c)
{
    // ChangeBalance adds a signed amount, so the decrease is passed negated: 50 goes in as -50.
    ChangeBalance({BalanceOf::Supplier, supplierId, Currency() - amount}, c);
}

void IncreaseCustomerBalance(int customerId, Currency amount, Db::Connection &c)
{
    ChangeBalance({BalanceOf::Customer, customerId, amount}, c);
}

// Adds the open amounts of lsxsd and xsthd and subtracts the khfk payments not tied to a sale. A
// sale of 100 with 60 paid and 5 granted as discount leaves 35; with no returns and a separate
// payment of 10, the debt is 25.
Currency GetCustomerDebt(int customerId, Db::Connection &c)
{
    // Each part summed on its own, so that a sale and a return of equal sums both count; a
    // discount granted on a sale is not owed.
    QSqlQuery q = run(
        c,
        QStringLiteral(
            "select (select sum(coalesce(yfje, 0) - coalesce(sfje, 0) - coalesce(yhje, 0))"
            " from lsxsd where kh=:khid),"
            " (select sum(coalesce(yfje, 0) - coalesce(sfje, 0)) from xsthd where kh=:khid2),"
            " (select sum(fkje) from khfk where xsid is null and kh=:khid1)"),
        {{":khid", customerId}, {":khid2", customerId}, {":khid1", customerId}});
    if (!q.next())
        return Currency();
    return Currency::fromVariant(q.value(0)) + Currency::fromVariant(q.value(1))
           - Currency::fromVariant(q.value(2));
}

// Profit is the charged amount less cost, using the cost now stored in kc for the sale's
// warehouse, so the result for an old sale moves when that cost changes. The joins are inner: a
// line counts only if its goods have a kc row in that warehouse.
Currency GetSaleProfit(const QString &saleId, Db::Connection &c)
{
    // The lines of one sale, summed exactly here.
    QSqlQuery q = run(c, QStringLiteral("select l.zhje, l.dj, l.sl, l.dzl, k.cbj"
                                        " from lsxssp l"
                                        " join lsxsd d on d.id = l.xsid"
                                        " join kc k on k.spid = l.spid and k.ck = d.ck"
                                        " where l.xsid=:xsid"),
                      {{":xsid", text(saleId)}});
    Currency profit;
    while (q.next()) {
        const int qty = q.value(2).toInt();
        Currency amount;
        // The stored amount wins, since it carries the rounding used at the till. Only when it is
        // null is it rebuilt: price 10, 3 pieces and rate 0.9 give 27, and with a cost of 6 each
        // the line earns 9.
        if (!q.value(0).isNull()) {
            amount = Currency::fromVariant(q.value(0));
        } else {
            const Currency rate = q.value(3).isNull() ? Currency(1)
                                                      : Currency::fromVariant(q.value(3));
            amount = Currency::fromVariant(q.value(1)) * qty * rate;
        }
        profit += amount - Currency::fromVariant(q.value(4)) * qty;
    }
    return profit;
}

// ---- line and document deletes -----------------------------------------------------------------

void DeletePurchaseLine(const QString &billNo, const QString &spid, Db::Connection &c)
{
    deleteWhere(c, "jhsp", {{"jhid", text(billNo)}, {"spid", text(spid)}});
}

void DeletePurchaseReturnLine(const QString &billNo, const QString &spid, Db::Connection &c)
{
    deleteWhere(c, "thsp", {{"thid", text(billNo)}, {"spid", text(spid)}});
}

void DeleteSalesReturnLine(const QString &billNo, const QString &spid, Db::Connection &c)
{
    deleteWhere(c, "xsthsp", {{"xsid", text(billNo)}, {"spid", text(spid)}});
}

void DeleteRetailLine(const QString &billNo, const QString &spid, Db::Connection &c)
{
    deleteWhere(c, "lsxssp", {{"xsid", text(billNo)}, {"spid", text(spid)}});
}

void DeleteOrderLine(const QString &billNo, const QString &spid, Db::Connection &c)
{
    deleteWhere(c, "shsp", {{"djh", text(billNo)}, {"spid", text(spid)}});
}

// Empties the order but leaves its shdj row in place.
void DeleteOrderLineByBill(const QString &billNo, Db::Connection &c)
{
    deleteWhere(c, "shsp", {{"djh", text(billNo)}});
}

// The warehouse is part of the key here, so the same goods counted in another warehouse stay in
// the stocktake.
void DeleteStocktakeLine(const QString &stocktakeId, const QString &spid, int warehouseId,
                         Db::Connection &c)
{
    deleteWhere(c, "kcpdmx",
                {{"pdid", text(stocktakeId)}, {"spid", text(spid)}, {"ckid", warehouseId}});
}

// The flags are tested in order: transfer wins even if loss is also set, and with both false the
// line is removed from bysp.
void DeleteTransferLossLine(const QString &billNo, const QString &spid, bool transfer, bool loss,
                            Db::Connection &c)
{
    if (transfer)
        deleteWhere(c, "dbsp", {{"dbid", text(billNo)}, {"spid", text(spid)}});
    else if (loss)
        deleteWhere(c, "bssp", {{"bsid", text(billNo)}, {"spid", text(spid)}});
    else
        deleteWhere(c, "bysp", {{"byid", text(billNo)}, {"spid", text(spid)}});
}

void DeleteStocktake(const QString &stocktakeId, Db::Connection &c)
{
    // Lines go before the header, so no line is ever left pointing at a stocktake that has already
    // been removed.
    deleteWhere(c, "kcpdmx", {{"pdid", text(stocktakeId)}});
    deleteWhere(c, "kcpdnew", {{"id", text(stocktakeId)}});
}

void SetOrderState(const QString &billNo, int state, Db::Connection &c)
{
    // Only two states are stored: 1 stays 1, and any other argument, 0 included, is written as 2.
    run(c, QStringLiteral("update shdj set djzt=:djzt where id=:djh"),
        {{":djzt", state == 1 ? 1 : 2}, {":djh", text(billNo)}});
}

// ---- in-use tests and master-data deletes ----------------------------------------------------

bool WarehouseHasStock(int warehouseId, Db::Connection &c)
{
    return anyRow(c, {{"kc", "ck"}}, warehouseId);
}

bool SupplierHasBusiness(int supplierId, Db::Connection &c)
{
    if (anyRow(c, {{"jhd", "ghs"}, {"thd", "ghs"}, {"shdj", "dx"}}, supplierId))
        return true;
    // The supplier's opening row is part of the supplier, not business with it.
    return anyRow(c, {{"ghsfk", "ghs"}}, supplierId,
                  QStringLiteral("(fkfs is null or fkfs <> :hostopening)"),
                  {{":hostopening", QStringLiteral("期初应付")}});
}

// Returns and payments count as well as sales, except khfk rows whose fkfs carries the opening
// label bound below.
bool CustomerHasSales(int customerId, Db::Connection &c)
{
    if (anyRow(c, {{"lsxsd", "kh"}, {"xsthd", "kh"}}, customerId))
        return true;
    return anyRow(c, {{"khfk", "kh"}}, customerId,
                  QStringLiteral("(fkfs is null or fkfs <> :hostopening)"),
                  {{":hostopening", QStringLiteral("期初应付")}});
}

bool EmployeeHasBusiness(int employeeId, Db::Connection &c)
{
    return anyRow(c,
                  {{"jhd", "jbr"}, {"thd", "jbr"}, {"lsxsd", "jbr"}, {"xsthd", "jbr"},
                   {"shdj", "jbr"}, {"ghsfk", "jbr"}, {"khfk", "jbr"}, {"bsd", "jbr"},
                   {"byd", "jbr"}},
                  employeeId);
}

// Covers bill lines, stock and the temp tables alike, so a leftover temp row is enough to report
// the goods as in use. A new table that refers to goods by spid has to be added to this list, or
// its rows will not be noticed.
bool GoodsHasStockRecords(const QString &spid, Db::Connection &c)
{
    return anyRow(c,
                  {{"kc", "spid"}, {"tkc", "spid"}, {"jhsp", "spid"}, {"thsp", "spid"},
                   {"lsxssp", "spid"}, {"xsthsp", "spid"}, {"shsp", "spid"}, {"bssp", "spid"},
                   {"bysp", "spid"}, {"dbsp", "spid"}, {"kcpdmx", "spid"}, {"jhspmx", "spid"},
                   {"thspmx", "spid"}, {"lsxsspmx", "spid"}, {"xsthspmx", "spid"},
                   {"tempxsph", "spid"}, {"tempspbd", "spid"}, {"tempkc", "spid"},
                   {"tempspxf", "spid"}},
                  text(spid));
}

// Removes every khfk row of the customer, including opening rows and payments tied to a sale, so
// GetCustomerDebt no longer subtracts anything for this customer afterwards.
void DeleteCustomerPayments(int customerId, Db::Connection &c)
{
    deleteWhere(c, "khfk", {{"kh", customerId}});
}

// Deletes the spxx row alone; rows elsewhere that carry this spid are not touched, so the caller
// should ask GoodsHasStockRecords first.
void DeleteGoods(const QString &spid, Db::Connection &c)
{
    deleteWhere(c, "spxx", {{"id", text(spid)}});
}
