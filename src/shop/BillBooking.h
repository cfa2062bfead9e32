#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/text/Currency.h"
#include "shop/BillShared.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The booking kit: what every bill's save shares, so that a bill kind writes only its
// particulars and a fix to the cost or stock rule is made once. Window-free; everything runs
// on the connection given, inside the caller's transaction where it writes.

// ---- the header of a bill with a partner ---------------------------------------------------------

// What a supplier's or a customer's bill window hands to the save, but for the partner's id and
// name (the kind's own: supplierId in SupplierBill, customerId in CustomerBill).
struct PartnerBillHeader {
    QString billNo;
    QDate date;
    int warehouseId = 0;
    QString warehouseName;     // as shown, into the journals
    int handlerId = 0;
    QString handlerName;       // as shown in the handler box
    QString operatorName;      // CurUserName
    Currency due;              // the lines' total as the window showed it
    Currency paid;             // cash now (a return: paid back); the rest is on the account
};

// ---- the result ------------------------------------------------------------------------------

// What a save reports: booked, or refused with nothing written.
struct BillBooking {
    bool ok = false;
    QString error;             // why nothing was written
    int lines = 0;
    Currency difference;       // due − paid
    Currency discountGranted;  // the discount written (0 unless granted)
};

// Runs the writes in one transaction. A refusal (the text `book` answers) or a database
// failure rolls everything back, and the result then holds the error alone.
BillBooking RunBooking(Db::Connection &c, const std::function<QString(BillBooking &)> &book);

// Runs one statement of a save with the values bound by name; inside RunBooking each statement
// is prepared once for the whole booking, so that a bill's particulars run per line cheaply.
// Raises DbError when the statement fails.
QSqlQuery RunBookingStatement(Db::Connection &c, const QString &sql,
                              const QList<QPair<QString, QVariant>> &binds = {});
// The same for a query whose rows are read straight through before the booking runs anything
// else (Db::PreparedStatements::read): a bill's lines, a stock-take's thousands of counts.
QSqlQuery RunBookingRead(Db::Connection &c, const QString &sql,
                         const QList<QPair<QString, QVariant>> &binds);

// The amounts of a bill about to be booked: the difference due − paid, and the discount
// granted when an underpayment is to count as one.
void SettleAmounts(BillBooking &r, int lines, Currency due, Currency paid, bool discount);

// ---- the lines -------------------------------------------------------------------------------

// One line of a bill as the booking reads it, with its goods' details.
struct BillLine {
    QString spid;
    int quantity = 0;
    Currency price;
    Currency rate = Currency(1);
    Currency amount;
    QVariant czy, tid;         // who entered it and the till's line id, where the table has them
    bool known = false;        // the goods record exists
    QString spmc, jm, dw, ggxh, ys;
    int goodsStock = 0;        // the goods' total stock (spxx.kc) as read; an empty one counts 0

    // "name（code）", or the code alone for goods without a name.
    QString label() const;
};

// Where a kind of bill keeps its lines.
struct LineTable {
    QString table;             // "jhsp"
    QString billColumn;        // "jhid"
    QString order;             // the column the window lists them by
    bool rate = false;         // the table has the discount rate dzl
    bool entry = false;        // the table has czy and tid
};

// The lines of a bill, with their goods' details (empty where the goods are missing).
// Inside a save's transaction for its draft lines; for a saved bill's reprint, query or return
// on its saved lines.
QList<BillLine> ReadBillLines(const LineTable &table, const QString &billNo,
                              Db::Connection &c = Db::shared());

// ---- the common refusals ---------------------------------------------------------------------

// How a kind of bill names itself and its partner in the refusals, and where it keeps things.
struct BillRules {
    QString billName;              // "入库单", "销售单"
    QString partnerName;           // "供货商", "客户"
    QString partnerTable;          // "ghsxx", "khxx"
    QList<NumberHolder> booked;    // where a booked number is found
    LineTable lines;               // the lines the save books
};

// The start of every save, inside its transaction: takes the number lock, then refuses a
// number already booked, an unknown partner, a bill without lines, a line whose goods are
// missing or whose quantity is not above 0, and lines that no longer add up to the amount
// due (another window may have changed them since the window showed the amount). Answers the
// refusal, empty when there is none, and the lines.
QString OpenBooking(const BillRules &rules, const QString &billNo, int partnerId, Currency due,
                    QList<BillLine> *lines, Db::Connection &c);

// ---- stock -----------------------------------------------------------------------------------

// A goods item's stock row in one warehouse, read once by its index. The quantity is read
// whole: a library holds 64 bits where a server's column holds 32.
struct StockRow {
    qint64 quantity = 0;
    Currency cost;
};
std::optional<StockRow> ReadStockRow(const QString &spid, int warehouseId,
                                     Db::Connection &c = Db::shared());

// Every stock figure (a warehouse's quantity, a goods item's total) fits a server's quantity
// column: a booking that would carry one past is refused, naming the goods, rather than failing
// in the database or being read back wrong. Raises DbError with StockLimitRefusal otherwise.
void CheckStockFigure(const QString &spid, qint64 figure, Db::Connection &c);

// Goods into a warehouse at a price: the row gets the quantity and the moving-average cost
// (MovingAverageCost over the row as read); a missing row is made at the price. The goods'
// total stock rises (an empty total counts 0). Both are checked (CheckStockFigure).
void StockIn(const QString &spid, int warehouseId, int quantity, Currency price,
             Db::Connection &c);

// Goods moved in from another warehouse at the cost they left it with: the row's cost becomes
// the moving average as in StockIn (the cost they came with over a row holding nothing or
// less), so that the move keeps the shop's stock value; a missing row is made at that cost. The
// goods' total stock stays.
void StockMovedIn(const QString &spid, int warehouseId, int quantity, Currency cost,
                  Db::Connection &c);

// Goods sold out of a warehouse: the row's quantity falls and its sold quantity rises; the
// goods' total stock falls. Answers the row's cost price for the profit; none, with nothing
// written, when the warehouse has no row for the goods.
std::optional<Currency> StockOut(const QString &spid, int warehouseId, int quantity,
                                 Db::Connection &c);
// The same where the booking already read the row inside its lock (ReadStockRow, to refuse a
// missing row or to price the profit before it writes): the row is not read again.
void StockOutOfRow(const QString &spid, int warehouseId, int quantity, Db::Connection &c);

// Goods leaving a warehouse without a sale (sent back to a supplier): the row's quantity falls
// and its cost and sold quantity stay; a missing row is made with the negative quantity at
// cost 0, as no stock is checked. The goods' total stock falls (an empty total counts 0).
void StockSentBack(const QString &spid, int warehouseId, int quantity, Db::Connection &c);

// Goods a customer brings back into a warehouse: the row's quantity rises and its sold quantity
// falls (an empty one counts 0); the cost stays. A missing row is made with the quantity and no
// cost or sold quantity, as no stock is checked. The goods' total stock rises (an empty total
// counts 0).
void StockTakenBack(const QString &spid, int warehouseId, int quantity, Db::Connection &c);

// ---- journals --------------------------------------------------------------------------------

// What the journal rows of one bill share.
struct JournalBill {
    QString kind;              // tempxsph.bz: "cj", "xs" ...
    QString billNo;
    QDate date;
    QString handlerName;
    QString operatorName;
    QString warehouseName;
    QString partnerName;
    // kdrq as given ('yyyy-mm-dd hh:mm:ss' of the stock bills); empty: the date.
    QString moment;
};

// The movement-journal row (tempxsph) of a line, with the quantity and amount as signed for
// the kind.
// The till's rows also carry the line's rate and the goods' total stock after it (dzl, dqkc);
// other bills leave them empty.
void WriteJournalLine(const JournalBill &bill, const BillLine &line, int quantity,
                      Currency amount, Currency profit, Db::Connection &c,
                      const QVariant &rate = QVariant(), const QVariant &stockAfter = QVariant());

// The movement-count row (tempspbd) of a line: the quantity in the kind's column.
enum class MovementColumn { Purchase, PurchaseReturn, Sale, SaleReturn };
void WriteMovementCount(const JournalBill &bill, const BillLine &line, MovementColumn column,
                        int quantity, Db::Connection &c);

// The cash-journal row (xjyh) of a bill paid in cash: the amount as signed for the kind, under
// the account it was paid through (kmmc; the till's card and combined payments name theirs).
void WriteCashLine(const JournalBill &bill, const QString &cashKind, Currency amount,
                   Db::Connection &c, const QString &account = QStringLiteral("现金"));

// ---- balances --------------------------------------------------------------------------------

// Whose running balance a booking changes: ghsxx.lwje by id, negative while the shop owes the
// supplier; khxx.lwje by id, positive while the customer owes the shop; a member's card (hygl)
// by its number: its money (knje), points (jf) and spending (xfje).
enum class BalanceOf { Supplier, Customer, Member };

// What one booking changes on one partner, each amount added as signed (an empty total counts
// 0). What is not set stays as it is, an empty value included.
struct BalanceChange {
    BalanceOf who = BalanceOf::Supplier;
    QVariant partner;   // the id; a member's card number
    std::optional<Currency> balance;
    std::optional<Currency> points;     // members only
    std::optional<Currency> spending;   // members only
    // Points and spending stop at 0: a return takes back no more than the member has.
    bool floorAtZero = false;
};

// Every booking changes balances through here, by one relative statement, so that two tills
// booking at once both count.
void ChangeBalance(const BalanceChange &change, Db::Connection &c);

// ---- draft lines -----------------------------------------------------------------------------

// What a line write reports: the number the line went to (the next one when the first line's
// number was taken meanwhile).
struct DraftLineWrite {
    bool ok = false;
    QString billNo;
    QString error;
};

// A line the line dialog confirms.
struct DraftLine {
    QString billNo;
    bool firstLine = false;
    QString spid;
    int quantity = 0;
    Currency price;
    Currency rate = Currency(1);   // only where the table has a rate
    Currency amount;
};

// A draft line at its price: the amount is price × quantity for a positive quantity (a refused
// quantity keeps 0).
DraftLine PricedDraftLine(const QString &billNo, bool firstLine, const QString &spid, int quantity,
                          Currency price);

// The log text of a booked bill: "<what><number>,共<n>商品。" and, when money changed hands,
// "金额:<m>元。".
QString BillLogText(const QString &what, const QString &billNo, int lines, Currency money);

// Writes (or rewrites) the bill's draft line of the goods in one transaction. For the bill's
// first line the number is claimed under the number lock: when one of the holders already
// has it, the line goes to the number `next` draws. A quantity of 0 or less is refused.
DraftLineWrite WriteDraftLine(const LineTable &table, const DraftLine &line,
                              const QList<NumberHolder> &holders,
                              const std::function<QString()> &next, Db::Connection &c);

// ---- values as bound -------------------------------------------------------------------------

// An amount as a booking stores it: a whole number of fen, half away from zero as the money
// texts show it. A balance changed by what a bill leaves owing takes the difference of the
// bill's amounts as stored, so that balances always equal the bills.
Currency InFen(Currency amount);

namespace BillValues {
// The data layer's binders (platform/db/Statement.h), under the name the bookings use.
using Db::day;
using Db::text;
// Money as every booking stores it: a whole number of fen (InFen), so that no stored amount
// carries a fraction of a fen into later sums and comparisons.
QVariant money(Currency amount);
// A discount rate (dzl) as stored: a factor, not money, kept to its four decimals.
inline QVariant rateValue(Currency rate) { return Db::money(rate); }
// A running total changed by a relative statement ("lwje=<this>"), rounded to the fen in the
// database: a library adds in double, and its residue would build up over many bookings.
QString addedMoney(const QString &column, const QString &parameter);
} // namespace BillValues
