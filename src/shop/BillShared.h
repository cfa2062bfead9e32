#pragma once

#include "platform/db/Connection.h"

#include <QList>
#include <QVariant>
#include <QString>

#include <functional>

// Pieces that every document-entry booking of the shop shares (purchase, sales, returns): the
// number lock, the claim of a number by a bill's first line, and the pattern of a typed search.

// Serialises the number checks of bill saves and first lines. Libraries hold the write lock
// from BEGIN IMMEDIATE on; a server transaction takes none, so there every such check queues on
// one lock. Call first inside the transaction.
void LockBillNumbers(Db::Connection &c = Db::shared());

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

// The `like` pattern that finds the typed text anywhere, literally (% and _ are plain
// characters, escaped with "!") and lower-cased: compare it with lower(column) ... escape '!'.
QString ContainsPattern(const QString &typed);

// A sum of an account strip: caption + the amount in its shortest form + "元", or caption +
// "0.00元" when there is nothing to sum (a null sum).
QString AccountAmountText(const QString &caption, const QVariant &sum);
