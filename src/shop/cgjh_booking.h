#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/BillBooking.h"
#include "shop/BillShared.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QString>

// Booking of a purchase bill ("CJ" numbers): the lines live in jhsp from the moment the line
// dialog confirms them; the save books header, journals, stock, cost and the supplier's balance
// in one transaction. Both work on the connection given and never touch a widget.

// The header of a supplier's bill as its window hands it to the save: all a purchase return
// books, and the first part of a purchase.
struct SupplierBill : PartnerBillHeader {
    int supplierId = 0;
    QString supplierName;      // as shown in the supplier box
};

// What the bill window hands to the save.
struct PurchaseBill : SupplierBill {
    bool discount = false;     // an underpayment is granted as a discount (else it is owed)
    QString sourceNo;          // 原始单号
    QString remark;            // 备注
};

// ok, error, lines, the difference due − paid and the discount granted; on a refusal only the
// error.
using PurchaseBooking = BillBooking;

// Books the bill or writes nothing. The number is checked again inside the transaction, so a
// number another window has saved meanwhile is refused; the lines are read inside it too, and
// a total that no longer matches them is refused as well.
PurchaseBooking BookPurchaseBill(const PurchaseBill &bill, Db::Connection &c = Db::shared());

// ok, the number the line went to (may be the next one), error.
using PurchaseLineWrite = DraftLineWrite;

// Writes (or rewrites) the bill's line of the goods. For the bill's first line the number is
// checked under the write lock: when a header or another window's line already holds it, the
// line goes to the next free number (of the bill's date), which the caller then shows.
PurchaseLineWrite WritePurchaseLine(const QString &billNo, bool firstLine, const QString &spid,
                                    int quantity, Currency price, const QDateTime &billDate,
                                    Db::Connection &c = Db::shared());

// Where a purchase draft lives: lines in jhsp until a jhd header books the number. Abandoned
// drafts go through DiscardDraftLines.
const DraftTables &PurchaseDraft();

// The operation-log text of a booked bill.
QString PurchaseLogText(const QString &billNo, int lines, Currency paid);

// The supplier account strip: "应付金额：…元", "实付金额：…元" and the difference line over the
// supplier's purchase and purchase-return bills less its payments.
struct SupplierAccountTexts {
    QString due;
    QString paid;
    QString difference;
};
SupplierAccountTexts SupplierAccount(int supplierId, Db::Connection &c = Db::shared());

// The supplier list for the typed text: name or pinyin initials containing it, literally
// (% and _ are plain characters) and case-blind; every supplier for an empty text.
// Columns id, ghsmc, lxr, lxdh, lxdz, jm, mrghs.
QSqlQuery SearchSuppliers(const QString &text, Db::Connection &c = Db::shared());
// Its statement, for a data set: parameters :p1 and :p2 take ContainsPattern (BillEntry) of a
// non-empty text; an empty text has none.
QString SupplierSearchSql(const QString &text);
