#pragma once

#include "core/SearchPattern.h"
#include "platform/db/Connection.h"
#include "platform/text/Currency.h"

#include <QList>
#include <QVariant>
#include <QString>
#include <QByteArray>

#include <functional>
#include <optional>

// Pieces that every document entry of the shop shares (purchase, sales, returns): the
// number lock, the claim of a number by a bill's first line, the pattern of a typed search, and
// the amount texts and remark of the bill windows. None of them touches a widget.

// Serialises the number checks of bill saves and first lines. Libraries hold the write lock
// from BEGIN IMMEDIATE on; a server transaction takes none, so there every such check queues on
// one lock. Call first inside the transaction. A server lock not granted within the
// connection's lock timeout (another till stopped inside its save) raises DbError with the
// refusal, so that the save returns it and the bill or record stays in its window.
inline const QString BillLockRefusal = QStringLiteral("另一台收银机正在保存单据，请稍后再试");
void LockBillNumbers(Db::Connection &c = Db::shared(), const QString &refusal = BillLockRefusal);
// The refusal of a supplier's save with an opening payable, which draws a payment number.
inline const QString SupplierLockRefusal =
    QStringLiteral("另一台电脑正在保存单据，供货商信息没有保存，请稍后再试");

// A table and the column in which it keeps a document's number.
struct NumberHolder {
    QString table;
    QString column;
};

// For a bill's first line, inside the line's transaction: the number itself when none of the
// holders has it yet, else the number `next` draws (which skips every number in use). Throws
// DbError when even that one is taken.
QString ClaimBillNumber(const QString &billNo, const QList<NumberHolder> &holders,
                        const std::function<QString()> &next, Db::Connection &c = Db::shared());

// Whether one of the holders has the number.
bool BillNumberTaken(const QString &billNo, const QList<NumberHolder> &holders,
                     Db::Connection &c = Db::shared());

// Where a kind of bill keeps its draft: the header whose row marks a number as booked, and the
// lines the bill window writes under the number before the save.
struct DraftTables {
    NumberHolder header;
    NumberHolder lines;
};

// Drops the lines of an abandoned draft. One transaction first checks that no header holds the
// number: a booked bill's lines are never touched, whatever a window believes its draft to be.
// Answers the error text when the delete failed (nothing deleted), else empty; *booked tells
// whether the number was found booked, in which case nothing was deleted either.
QString DiscardDraftLines(const QString &billNo, const DraftTables &draft, bool *booked = nullptr,
                          Db::Connection &c = Db::shared());

// The remark (column bz) stored with a booked bill's header; empty when there is none.
QString StoredRemark(const NumberHolder &header, const QString &billNo,
                     Db::Connection &c = Db::shared());

// The longest remark a bill header stores.
inline constexpr int RemarkLength = 200;


// What a line dialog shows of a goods item: details from spxx (empty when null), the total
// stock "<kc><unit>" ("0<unit>" when null), the stock in the warehouse "<sl><unit>" (the unit
// alone without a row) and the picture's bytes. Nothing here raises: what cannot be read stays
// empty.
struct GoodsLineDetails {
    QString ggxh, dw, ys, bz;
    QString totalStock;
    QString currentStock;
    QByteArray image;
};
GoodsLineDetails ReadGoodsLineDetails(const QString &spid, int warehouseId,
                                      Db::Connection &c = Db::shared());

// A sum of an account strip: caption + the amount in its shortest form + "元", or caption +
// "0.00元" when there is nothing to sum (a null sum).
QString AccountAmountText(const QString &caption, const QVariant &sum);

// ---- the bill windows ------------------------------------------------------------------------

// The print remark of a bill after its save: what is still owed on it, or the discount granted
// ("此单欠款:60元", "此单优惠:60元"); empty when neither.
QString BillRemark(Currency difference, Currency discount);

// An amount box's text as an amount: the money text ("￥1,234.50") or a plain number ("160").
// None when the box holds no number.
std::optional<Currency> ReadAmountText(const QString &text);

// An amount box's value when a bill or line is confirmed: an empty box counts 0 (a money box
// shows 0 as empty while the caret is in it), anything else as ReadAmountText.
std::optional<Currency> ReadAmountBox(const QString &text);

// A quantity box's text as a whole number; none when it holds anything else.
std::optional<int> ReadQuantityText(const QString &text);

// The amount label of a line dialog: rate × price × quantity as money ("￥80.00"), as the
// windows show amounts; empty while a box holds no number (the user is still typing).
QString LineAmountText(const QString &priceText, const QString &quantityText,
                       const QString &rateText = QStringLiteral("1"));
