#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"

#include <QDate>
#include <QList>
#include <QString>

// The till's held bills and the member card on its bill, apart from the windows.

// ---- member card -------------------------------------------------------------------------------

// The card check at the counter: the member's id, or 0 with the message why not (unknown card
// or wrong password, a disabled card, a card past its end date; the card is good through its
// end date).
struct MemberCardAnswer {
    int memberId = 0;
    QString message;
    bool wrongCard = false;   // the card box takes the focus again
};
MemberCardAnswer CheckMemberCardAt(const QString &cardNo, const QString &password,
                                   const QDate &today, Db::Connection &c = Db::shared());

// Whether the card asks for a password at the counter: true unless a member has the card and
// no stored password (an empty text counts as none); an unknown card asks, as a wrong one does.
bool MemberCardHasPassword(const QString &cardNo, Db::Connection &c = Db::shared());

// The member of a held bill's card, checked again at its recall: the card may have been
// disabled, passed its end date or been deleted since the hold.
MemberCardAnswer CheckHeldMemberCard(const QString &cardNo, const QDate &today,
                                     Db::Connection &c = Db::shared());

// What the member panel shows; a member whose class is gone gets the rate 1.
struct MemberOnBill {
    int id = 0;
    QString cardNo;
    QString name;
    QString klx;
    QString className;   // hykxx.hylb of klx
    Currency points;
    Currency rate = Currency(1);
    Currency balance;
};
// The member by id; false when he is not there.
bool LoadMemberOnBill(int memberId, MemberOnBill *out, Db::Connection &c = Db::shared());

// ---- held bills --------------------------------------------------------------------------------

struct HeldHeader {
    QString billNo;
    int warehouseId = 0;
    QDate date;
    int handlerId = 0;
    QString operatorName;
    QString cardNo;           // the member's card; empty without a member
};

// Writes (or rewrites) the held header; refused with a message when the number belongs to a
// booked sale. Empty on success.
QString HoldBill(const HeldHeader &h, Db::Connection &c = Db::shared());
// The held bills' numbers in a stable order.
QStringList HeldBillNumbers(Db::Connection &c = Db::shared());
// Whether the number is a held bill still (another till may have booked it or taken it up and
// changed it since the list was shown).
bool IsHeldBill(const QString &billNo, Db::Connection &c = Db::shared());
// The held bill's warehouse (lsxsd.ck).
int HeldBillWarehouse(const QString &billNo, Db::Connection &c = Db::shared());
// The card stored with the held bill; empty without.
QString HeldBillCard(const QString &billNo, Db::Connection &c = Db::shared());
// Drops a held bill: header, lines and scratch rows, all or none. Empty on success.
QString DeleteHeldBill(const QString &billNo, Db::Connection &c = Db::shared());
