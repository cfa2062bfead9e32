#pragma once

// Helpers of the purchase windows (cgjh units); not for other units.

#include "core/ProgramSettings.h"
#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/BillBooking.h"
#include "shop/BillShared.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <functional>

struct PurchaseBill;

class DataSet;
class QPushButton;
struct BillLineTarget;
class QWidget;

// What a bill with a supplier is (a purchase, a purchase return): the bill window, its goods
// picker and its line dialog are one design, and a kind gives each its captions, statements
// and booking.
struct SupplierBillKind {
    // The bill window.
    QString title;             // "采购进货"
    // The object names of the bill window, its picker and its line dialog.
    QString windowName, pickerName, lineName;
    QString numberCaption;     // "入库单号："
    const char *numberName;    // the number box's component name
    QString dateCaption;
    QString dueCaption, paidCaption, remarkCaption;
    QString paidName;          // the paid amount in messages: "实付金额"
    QString settleCaption, settleHint;
    IniKey settleKey;
    bool sourceNo = false;     // the window has "原始单号"
    // While the bill has lines its supplier stays; typing or the list button say so.
    QString supplierLocked;
    DraftTables draft;
    bool *linesWritten = nullptr;
    // The number of a new bill, and of a bill whose date was changed.
    std::function<QString(const QDateTime &)> newNumber, dateNumber;
    QString linesSql;          // the bill's lines (:dh), as listed and printed
    QString deleteQuestion;    // empty: "确定要删除所选《name》商品码?"
    std::function<void(const QString &billNo, const QString &spid)> deleteLine;
    QString saveQuestion;
    bool asksDifference = false;
    std::function<BillBooking(const PurchaseBill &)> book;
    std::function<QString(const QString &billNo, int lines, Currency paid)> logText;
    QString logApp;
    QString savedState;        // the state caption of the save's print
    QString notice;
    QString templateName;
    QString billName;          // in the message of a booked bill that cannot print
    bool storedRemark = false; // the print takes the remark as the header stored it
    bool debtRemarkOnly = false; // the print's remark only while something is owed
    // The printed 应付/实付 are the amounts as the bill is booked and listed: a return's are the
    // window's amounts negated, so that every print of it shows the sign its ledger row shows.
    bool printsNegated = false;
    // The picker and the line dialog on the window's bill (and the line offered), giving it
    // back as they leave it.
    std::function<void(BillLineTarget &bill)> picker, lineInput;

    // The goods picker.
    QString pickerTitle;
    QString searchCaption;
    bool newGoods = false;     // offers "添加新商品(F7)"
    // The goods list for the typed text (parameters :p1..:p3 as ContainsPattern of it), and
    // for the list as it opens.
    std::function<QString(const QString &text)> goodsSql;
    std::function<QString()> firstGoodsSql;
    std::function<QVariantMap()> goodsParams;
    QString pickerLinesSql;

    // The line dialog.
    QString lineTitle, lineGroup, priceCaption;
    std::function<DraftLineWrite(const BillLineTarget &line, int quantity, Currency price)> writeLine;
};

// The purchase, as the purchase windows are.
const SupplierBillKind &PurchaseKind();

namespace Cgjh {

inline const QString MoneyMask = QStringLiteral("￥##,##,##,###0.00");

// A push button that never takes Enter as the dialog's default.
QPushButton *button(const QString &text, QWidget *parent, const QString &hint = QString());
// Offers the selected line (spid, spmc, dj, sl) in the target; false without lines.
bool offerLine(const DataSet &lines, BillLineTarget &line);
// Asks, then deletes the selected line of the bill; true when it was deleted.
bool deleteLineAsked(const SupplierBillKind &kind, const DataSet &lines, const QString &billNo);


// ---- statements of the purchase windows (cgjh_lookup.cpp) ----

// The lines of the bill with the number :dh, as the bill window lists and prints them.
QString BillLinesSql();
// The lines of the bill with the number :dh, as the goods picker lists them.
QString PickerLinesSql();
// The goods in use, ordered by code; for a non-empty text only those whose code, name or
// initials contain it (parameters :p1, :p2 and :p3, each bound to ContainsPattern(text)).
QString GoodsSearchSql(const QString &text);

// The contacts of a supplier, trimmed; empty for an unknown one.
struct SupplierContacts {
    QString person;    // lxr
    QString phone;     // lxdh
    QString address;   // lxdz
};
SupplierContacts ReadSupplierContacts(int supplierId, Db::Connection &c = Db::shared());

} // namespace Cgjh
