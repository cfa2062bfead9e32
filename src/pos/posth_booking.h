#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "pos/PosState.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Returns taken at the till against a booked till sale ("XT" numbers in xsthd/xsthsp, the
// sale's number in xsthd.yxsid). A sale gives back per goods item at most what it sold of it
// less what its earlier returns took, checked when the sale loads, when a quantity changes and
// again inside the booking's transaction, so that two tills cannot return one sale twice over.
// Window-free.

// One line of a return: a line of the sale with the quantity brought back.
struct PosReturnLine {
    QString spid;
    QString spmc, ggxh;        // shown only
    Currency price;            // the sale line's dj
    Currency rate = Currency(1); // the sale line's dzl
    int quantity = 0;
    QString czy;               // who entered the sale line

    // What the till charged for the quantity: quantity × the discounted unit price.
    Currency amount() const;
};

// The number of a till sale as typed: upper case, trimmed, "XS" put in front when missing.
QString PosSaleNumber(const QString &typed);

// A booked till sale as a return starts from it.
struct PosReturnSale {
    QString saleNo;
    int customerId = 0;        // lsxsd.kh: a member's id for a member sale
    int warehouseId = 0;
    int handlerId = 0;
    QString cardNo;            // empty without a member card
    QList<PosReturnLine> lines; // what is left to return, earliest sale lines first
    int soldLines = 0;         // the sale's lines, whatever is left of them
};

// The booked till sale under the number (a held, unpaid bill is none), its lines cut to what
// earlier returns left. None when there is no such sale; raises DbError when the reading fails.
std::optional<PosReturnSale> LoadPosReturnSale(const QString &saleNo,
                                               Db::Connection &c = Db::shared());

// Per goods item, what the sale sold less what its booked returns took back.
QHash<QString, int> ReturnableQuantities(const QString &saleNo, Db::Connection &c = Db::shared());
// Per goods item, what the sale's booked returns took back.
QHash<QString, int> ReturnedQuantities(const QString &saleNo, Db::Connection &c = Db::shared());

// What the return window hands to the booking.
struct PosReturn {
    QString billNo;
    QString saleNo;
    QDate date;
    QList<PosReturnLine> lines;
    Currency due;              // the lines' total as the window showed it
    Currency refunded;
    TPayAmounts payment;       // the kind (1 现金, 2 储值卡, 3 信用卡, 4 代金券) and its amount
    QString kindText;          // the kind's text, into the cash journal's account
    QString cardNo;            // the sale's member card; empty without
    int customerId = 0;        // the sale's customer, warehouse and handler
    int warehouseId = 0;
    int handlerId = 0;
    QString operatorName;
};

struct PosReturnBooking {
    bool ok = false;
    QString error;             // why nothing was written
    QString billNo;            // the number booked (the next free one when the given was taken)
    int lines = 0;
    // Refused because returns booked since the sale was read (on another till) took goods of
    // it back: the sale is to be read again.
    bool returnedMeanwhile = false;
};

// Books the return or writes nothing.
PosReturnBooking BookPosReturn(const PosReturn &r, Db::Connection &c = Db::shared());

// The operation-log text of a booked till return.
QString PosReturnLogText(const QString &billNo, int lines, Currency refunded);

// The refusal of a refund to the member's card above the amount due.
QString PosCardRefundText(Currency due);

// The refusal of a quantity beyond what may still be returned.
QString PosReturnBoundText(int most);

// The refusal of goods that returns of the sale already took back (returned in all), with
// what is left of them to return.
QString PosReturnTakenText(const QString &saleNo, const QString &goods, int returned, int left);
