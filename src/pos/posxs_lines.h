#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

class DataSet;

// The lines of a till bill: one lsxssp row per goods item under the bill's number, each with
// its scratch row in tempkc (same tid). Every change is whole: a line and its scratch row are
// written, changed and deleted in one small transaction, never one without the other. Nothing
// here touches a widget; the till window hands in the bill it shows.

// The bill a line is written for.
struct PosBill {
    QString billNo;
    bool firstLine = false;   // the window shows no line yet: the number must still be free
    QDateTime billDate;       // the day of a new number, when the shown one is taken
    int warehouseId = 0;
    QString operatorName;     // CurUserName
    bool member = false;      // a member is on the bill: the member special price applies
    Currency memberRate = Currency(1);
};

// What a line change reports: done or the error (nothing written), and the number the bill
// lives under (the next free one when a first line found its number taken).
struct PosLineResult {
    bool ok = false;
    QString billNo;
    QString error;
    bool closed = false;   // refused: another till booked the bill; the till starts a new one
};

// The refusal of a change to a bill that another till booked meanwhile.
extern const QString PosBillClosedRefusal;

// True when the number's header is a booked sale (any header but a held till bill's): its
// lines may no longer change. Callers hold the number lock (LockBillNumbers) inside their
// transaction, as the booking does.
bool PosBillBooked(const QString &billNo, Db::Connection &c = Db::shared());

// Every change below to a bill already on the till (every line write but a new bill's first)
// first refuses, with PosBillClosedRefusal and closed set, when another till has booked it.

// Goods in use with stock above 0 in the warehouse; with a text, those whose code starts with it
// or whose pinyin initials contain it, literally and case-blind. Columns of spxx, then kcsl and
// itjsp ("是" while on offer, else empty). The statement; its parameters go into *params.
QString PosGoodsSql(int warehouseId, const QString &text, QVariantMap *params);

// Adds one of the goods to the bill: a new line (the special price at rate 1 while on offer,
// else the retail price at the member's rate) with its scratch row, or one more on its line.
PosLineResult AddPosGoods(const PosBill &bill, const QString &spid,
                          Db::Connection &c = Db::shared());

// The quantity panel: the line and its scratch row get the quantity, which must be above 0.
PosLineResult SetPosQuantity(const QString &billNo, const QString &spid,
                             std::optional<int> quantity, Db::Connection &c = Db::shared());

// The price panel: on a priced line the rate becomes price ÷ dj to two decimals (halves to
// even); a line at price 0 takes the price at rate 1. A negative price is refused.
PosLineResult SetPosPrice(const QString &billNo, const QString &spid, Currency price,
                          Db::Connection &c = Db::shared());
// price ÷ listPrice to the fen, halves to even, rounded once on the exact quotient.
Currency PriceRate(Currency price, Currency listPrice);

// The discount panel: the line's rate; above 1 counts as 1.
PosLineResult SetPosRate(const QString &billNo, const QString &spid, Currency rate,
                         Db::Connection &c = Db::shared());

// The member command: the member's rate (1 without a member) on every line not on offer, where
// it is lower than the line's own (a line at the previous member's rate counts as at 1), and
// the (member) special price on offer lines.
PosLineResult SetPosMemberRate(const QString &billNo, Currency rate, Currency previousRate,
                               Db::Connection &c = Db::shared());

// Deletes the bill's lines of the goods (every line when spid is empty) with their scratch
// rows, and the bill's header when it is a held bill, never a booked sale's.
PosLineResult DeletePosLines(const QString &billNo, const QString &spid,
                             Db::Connection &c = Db::shared());

// The line display: spid, dj, dzl, sl, ys, cm, spmc, ggxh, kc (stock in the warehouse), tid,
// with parameters dh, dh1 (the bill) and ckid (the warehouse).
QString PosLinesSql();
// Adds to the display set (before it opens) the calculated columns xh (line number), zqdj
// (DiscountedUnitPrice) and zje (sl × zqdj): what the till shows, totals and charges.
void AddPosLineFields(DataSet &lines);
