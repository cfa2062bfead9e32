#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/BillBooking.h"
#include "shop/BillShared.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

// Booking of a sales bill ("XS" numbers): while the bill is entered its lines are held in shsp
// (one per goods item); the save copies them into lsxssp, takes the stock out and drops the held
// lines, in one transaction (nothing reads a booked bill's held lines: its header and lsxssp
// lines hold the number and the goods from then on). The money paid goes into the cash journal
// and stays on the bill as its cash (xj); what stays unpaid is added to the customer's balance.
// Everything here works on the connection given and never touches a widget.

// The header of a customer's bill as its window hands it to the save: all a sales return
// books, and the first part of a sale.
struct CustomerBill : PartnerBillHeader {
    int customerId = 0;
    QString customerName;      // as shown in the customer box
};

// What the bill window hands to the save.
struct SalesBill : CustomerBill {
    bool discount = false;     // an underpayment is granted as a discount (else it is owed)
    QString sourceNo;          // 原始单号
    QString remark;            // 备注
};

// ok, error, lines, the difference due − paid and the discount granted; on a refusal only the
// error.
using SalesBooking = BillBooking;

// Where a sales draft lives: held lines in shsp until an lsxsd header books the number.
// Abandoned drafts go through DiscardDraftLines.
const DraftTables &SalesDraft();

// Where an "XS" number is in use: saved headers, held lines, and point-of-sale lines (the
// till numbers its bills "XS" too and writes lines before its header).
const QList<NumberHolder> &SalesNumberHolders();

// Books the bill or writes nothing. Inside the transaction the number is checked again (a
// header or point-of-sale lines under it refuse the save), the held lines are read and must
// still add up to the amount due, and every goods item must have a stock row in the warehouse.
SalesBooking BookSalesBill(const SalesBill &bill, Db::Connection &c = Db::shared());

// ok, the number the line went to (may be the next one), error.
using SalesLineWrite = DraftLineWrite;

// The amount of a held line: rate × price × quantity, to the fen, so that the bill's total is
// the sum the window shows.
Currency SalesLineAmount(Currency price, Currency rate, int quantity);

// Writes (or rewrites) the bill's held line of the goods; a rate above 1 counts as 1. For the
// bill's first line the number is claimed under the write lock: when a header or another
// window's lines already hold it, the line goes to the next free number, which the caller
// then shows. A quantity of 0 or less is refused.
SalesLineWrite WriteSalesLine(const QString &billNo, bool firstLine, const QString &spid,
                              int quantity, Currency price, Currency rate,
                              const QDateTime &billDate, Db::Connection &c = Db::shared());

// The operation-log text of a booked bill.
QString SalesLogText(const QString &billNo, int lines, Currency paid);

// The amounts line of the printed bill (the template's yfje). A walk-in customer's bill, or
// debt = none, reads "应付:A，实付:P。"; otherwise saved bills add the customer's total debt,
// and bills being entered add the debt they would leave.
struct SalesAmountsInput {
    Currency due;
    Currency paid;
    bool saved = false;        // BillStateCaption is "[已审核]"
    bool walkIn = false;       // the customer is "散客"
    Currency customerDebt;     // GetCustomerDebt of the bill's customer
};
QString SalesAmountsLine(const SalesAmountsInput &in);

// The customer's account strip: "应付金额：…元", "实付金额：…元" and "客户预存：…元" /
// "客户欠款：…元" ("相差金额：0.00元" while the customer has no bill and no receipt).
struct CustomerAccountTexts {
    QString due;
    QString paid;
    QString difference;
};
CustomerAccountTexts CustomerAccount(int customerId, Db::Connection &c = Db::shared());

// The customer list for the typed text: name or pinyin initials containing it, literally and
// case-blind; every customer for an empty text. Columns id, khmc, lxr, lxdh, lxdz, jm, mrkh, bz.
QSqlQuery SearchCustomers(const QString &text, Db::Connection &c = Db::shared());
QString CustomersSql(const QString &text, QVariantMap *params);

// Goods in use with stock above 0 in the warehouse whose code, name or pinyin initials contain
// the text (all of them for an empty text). Columns of spxx, then kcsl. The statement alone
// puts its parameters into *params, for a window's data set.
QSqlQuery SearchStockedGoods(int warehouseId, const QString &text,
                             Db::Connection &c = Db::shared());
QString StockedGoodsSql(int warehouseId, const QString &text, QVariantMap *params);

// The held lines of a bill (parameter dh) in entry order, with the goods' details: spid, spmc,
// dw, ggxh, ys, dj, dj1, sl, dzl, zje, zje1.
QString HeldLinesSql();
// The lines of a saved sale (parameter dh): spid, spmc, dw, ggxh, ys, dj, sl, dzl, zje, zhje.
QString SaleLinesSql();

// The sales bills (and point-of-sale bills, as "POS销售") dated on the day, with warehouse,
// handler and customer names; bills whose warehouse, handler or customer row is missing are not
// listed. Columns id, xsrq, ckmc, yfje, sfje, qkje, yhje, djlx, ygmc, khmc, czy.
// The statement, with the parameters dayfrom and dayto ("yyyy-mm-dd" and "yyyy-mm-dd 23:59:59").
// The statement alone, with the parameters dayfrom ("yyyy-mm-dd") and dayto (the same day
// + " 23:59:59"), for a window's data set.
QString TodaySalesSql();
QSqlQuery TodaySales(const QDate &day, Db::Connection &c = Db::shared());
