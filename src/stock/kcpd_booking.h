#pragma once

#include "platform/db/Connection.h"
#include "shop/BillBooking.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// Stock-taking ("PD" numbers): each count is stored at once as a line of (stock-take, goods,
// warehouse) with the stock seen when it was typed; the header marks the stock-take as saved
// (state 0, pending); the apply sets each counted stock row to its count and books the
// differences as a loss and an overflow bill per warehouse (state 1). A number belongs to the
// window whose first count claimed it; nothing changes an applied stock-take. Window-free.

// The stock of the goods in the warehouse as counting sees it: 0 without a row.
int StocktakeCurrentStock(const QString &spid, int warehouseId, Db::Connection &c = Db::shared());

// Where stock-takes keep their numbers: the saved header and the counted lines.
const DraftTables &StocktakeDraft();

// Stores the count of the goods in the warehouse (rewriting an earlier count there) with the
// stock seen, in one transaction. The stock-take's first count (firstLine) claims the number
// under the number lock: when a stock-take or another window's counts hold it already, the
// count goes to the next free number, which the answer names. A count below 0 is refused
// ("数量不能小于0，请确认!"), and so is a count of an applied stock-take; nothing is written then.
DraftLineWrite CountStocktakeLine(const QString &stocktakeNo, bool firstLine, const QString &spid,
                                  int warehouseId, int counted, int stockSeen,
                                  Db::Connection &c = Db::shared());

// Deletes the count of the goods in the warehouse; refused for an applied stock-take.
// *numberFree tells whether the number is free again afterwards (no count left and no header),
// so that the window's next count claims a number anew. Answers the refusal or the error.
QString DeleteStocktakeCount(const QString &stocktakeNo, const QString &spid, int warehouseId,
                             bool *numberFree = nullptr, Db::Connection &c = Db::shared());

// Saves (or saves again) the header as pending: counting person's name, operator, the day and
// the warehouse. An applied stock-take is refused and stays applied. Answers the refusal or the
// error, empty when saved.
QString SaveStocktakeHeader(const QString &stocktakeNo, const QString &counterName,
                            const QString &operatorName, int warehouseId, const QDate &day,
                            Db::Connection &c = Db::shared());

// Whether a header holds the number.
bool StocktakeSaved(const QString &stocktakeNo, Db::Connection &c = Db::shared());

// Deletes the stock-take's lines and header together; an applied one is refused
// ("已应用的盘点数据不能删除!"). The refusal or the error, empty when deleted.
QString DeleteWholeStocktake(const QString &stocktakeNo, Db::Connection &c = Db::shared());

// Deletes the lines of a stock-take that was never saved; a saved one is left whole.
QString DiscardStocktakeDraft(const QString &stocktakeNo, Db::Connection &c = Db::shared());

// The id of the employee whose name the stock-take stores as its counting person (the first
// such employee), else the fallback.
int StocktakeHandlerId(const QString &stocktakeNo, int fallback, Db::Connection &c = Db::shared());

// The statement of a stock-take's lines as its list shows them (parameter :pdid, and :loss and
// :overflow once applied, all in *params), one row per goods item and warehouse: the count
// (pdsum), the stock seen when counting (oldsum), the stock the apply corrects from (kcsl),
// the difference (yksl) and its amount (yqje) at the cost price (jj). While pending these are
// what the apply would book now, against the stock the row holds now, whatever moved since
// the count; once applied, what its loss and overflow bills booked.
QString StocktakeLinesSql(const QString &stocktakeNo, bool applied, QVariantMap *params);

// A counted goods item whose stock moved between its count and now.
struct StocktakeMove {
    QString spmc;
    QString warehouseName;
    int seen = 0;              // the stock when it was counted
    int now = 0;               // the stock the apply corrects from
    int counted = 0;
};
// The pending stock-take's counted goods whose stock moved since they were counted.
QList<StocktakeMove> StocktakeMovedSinceCount(const QString &stocktakeNo,
                                              Db::Connection &c = Db::shared());
// The apply's question: plain when nothing moved, else naming each move and the difference the
// apply books instead of the one seen when counting.
QString StocktakeApplyQuestion(const QList<StocktakeMove> &moves);

struct StocktakeApply {
    QString stocktakeNo;
    int handlerId = 0;         // the generated bills' handler
    QString operatorName;
    QDateTime moment;          // the bills' numbers and dates
    // Told after each counted line is written (done of total); answering false stops the
    // apply and leaves everything as it was.
    std::function<bool(int done, int total)> progress;
};

struct StocktakeResult {
    bool ok = false;
    bool cancelled = false;    // stopped through the progress; nothing written
    QString error;
    QStringList lossBills;
    QStringList overflowBills;
};

// Applies the stock-take in one transaction: each counted stock row (of the line's own
// warehouse) is set to its count, a missing one made without a cost price, whatever moved
// since the count; the counted goods' totals become the sum of their rows; the stock-take is
// marked applied; and per warehouse a loss bill of the shortfalls and an overflow bill of the
// surpluses against the stock the rows held before, booked as such bills are (lines at the
// row's cost price with their amounts, one journal row per line), so that the journal follows
// the stock. An applied stock-take is refused ("该盘点已生效!"); any failure leaves everything
// as it was.
StocktakeResult ApplyStocktake(const StocktakeApply &apply, Db::Connection &c = Db::shared());
