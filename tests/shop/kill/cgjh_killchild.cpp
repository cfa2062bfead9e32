// Books purchase, purchase-return, sales and sales-return bills, supplier payments, customer
// receipts, loss, overflow and transfer bills and stock-takes at random in a loop through the
// windows' own routines until it is killed: the child of the booking kill test. Arguments: the
// shop and a seed. The shop is a library file, or "pg:<host>:<port>:<user>:<database>" on a
// server; "stock:" before it books only the stock bills, stock-takes and cost-price edits.
// Each piece of work is reported on the standard output once booked ("purchase", "sale",
// "loss", "stocktake", ...).

#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/BillBooking.h"
#include "shop/Globalsjxc.h"
#include "shop/cgjh_booking.h"
#include "shop/cgth_booking.h"
#include "shop/xs_booking.h"
#include "platform/db/Statement.h"
#include "stock/fk_booking.h"
#include "shop/xsth_booking.h"
#include "stock/bsby_booking.h"
#include "stock/kcpd_booking.h"
#include "support/ChildReport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

namespace {

const QStringList goods{QStringLiteral("0101001"), QStringLiteral("0201001"),
                        QStringLiteral("0301001")};
const int warehouses[] = {1, 2};
const QString warehouseNames[] = {QStringLiteral("主仓库"), QStringLiteral("分店仓库")};

// Pays all, nothing or half, as a till clerk would.
Currency paidOf(Currency due, QRandomGenerator &random)
{
    switch (random.bounded(3)) {
    case 0: return due;
    case 1: return Currency();
    default: return due / 2;
    }
}

int purchase(QRandomGenerator &random)
{
    const QString no = GetBillNoByJhrq(QStringLiteral("CJ"), QStringLiteral("jhd"), BillDate);
    const int n = 1 + int(random.bounded(3));
    Currency due;
    bool first = true;
    for (int i = 0; i < n; ++i) {
        const int qty = 1 + int(random.bounded(20));
        const Currency price = Currency::fromRaw(qint64(1 + random.bounded(5000)) * 100);
        const PurchaseLineWrite w = WritePurchaseLine(no, first, goods.at(i), qty, price, BillDate);
        if (!w.ok || w.billNo != no) {
            std::fprintf(stderr, "line: %s\n", qPrintable(w.error));
            return 4;
        }
        first = false;
        due += price * qty;
    }
    const int w = int(random.bounded(2));
    PurchaseBill b;
    b.billNo = no;
    b.date = BillDate.date();
    b.warehouseId = warehouses[w];
    b.warehouseName = warehouseNames[w];
    b.supplierId = 1 + int(random.bounded(2));
    b.supplierName = QStringLiteral("供货商");
    b.handlerId = 1;
    b.handlerName = QStringLiteral("张三");
    b.operatorName = QStringLiteral("admin");
    b.due = due;
    b.paid = paidOf(due, random);
    b.discount = random.bounded(2) == 1;
    const PurchaseBooking r = BookPurchaseBill(b);
    if (!r.ok) {
        std::fprintf(stderr, "book: %s\n", qPrintable(r.error));
        return 5;
    }
    ReportWorkDone("purchase");
    return 0;
}

// Sends goods back to a supplier, out of either warehouse, whatever its stock.
int purchaseReturn(QRandomGenerator &random)
{
    QString no = NextPurchaseReturnNo(BillDate);
    const int n = 1 + int(random.bounded(3));
    Currency due;
    bool first = true;
    for (int i = 0; i < n; ++i) {
        const int qty = 1 + int(random.bounded(5));
        const Currency price = Currency::fromRaw(qint64(1 + random.bounded(5000)) * 100);
        // A draft left by a killed child may hold the number: the line then moves to the next.
        const DraftLineWrite w = WritePurchaseReturnLine(no, first, goods.at(i), qty, price, BillDate);
        if (!w.ok) {
            std::fprintf(stderr, "return line: %s\n", qPrintable(w.error));
            return 8;
        }
        no = w.billNo;
        first = false;
        due += price * qty;
    }
    const int w = int(random.bounded(2));
    PurchaseReturn b;
    b.billNo = no;
    b.date = BillDate.date();
    b.warehouseId = warehouses[w];
    b.warehouseName = warehouseNames[w];
    b.supplierId = 1 + int(random.bounded(2));
    b.supplierName = QStringLiteral("供货商");
    b.handlerId = 1;
    b.handlerName = QStringLiteral("张三");
    b.operatorName = QStringLiteral("admin");
    b.due = due;
    b.paid = paidOf(due, random);
    const BillBooking r = BookPurchaseReturn(b);
    if (!r.ok) {
        std::fprintf(stderr, "return book: %s\n", qPrintable(r.error));
        return 9;
    }
    ReportWorkDone("purchase-return");
    return 0;
}

// Sells only goods the warehouse has a stock row for (the save refuses the others); a
// warehouse without any is skipped this round.
int sale(QRandomGenerator &random)
{
    const int w = int(random.bounded(2));
    QStringList stocked;
    for (const QString &spid : goods)
        if (ReadStockRow(spid, warehouses[w]))
            stocked << spid;
    if (stocked.isEmpty())
        return 0;
    QString no = GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), BillDate);
    Currency due;
    bool first = true;
    for (const QString &spid : stocked) {
        const int qty = 1 + int(random.bounded(10));
        const Currency price = Currency::fromRaw(qint64(1 + random.bounded(8000)) * 100);
        const Currency rate = random.bounded(2) == 1 ? Currency(1) : Currency::fromRaw(9000);
        // A draft left by a killed child may hold the number: the line then moves to the next.
        const SalesLineWrite l = WriteSalesLine(no, first, spid, qty, price, rate, BillDate);
        if (!l.ok) {
            std::fprintf(stderr, "sales line: %s\n", qPrintable(l.error));
            return 6;
        }
        no = l.billNo;
        first = false;
        due += SalesLineAmount(price, qMin(rate, Currency(1)), qty);
    }
    SalesBill b;
    b.billNo = no;
    b.date = BillDate.date();
    b.warehouseId = warehouses[w];
    b.warehouseName = warehouseNames[w];
    b.customerId = 1 + int(random.bounded(2));
    b.customerName = QStringLiteral("客户");
    b.handlerId = 2;
    b.handlerName = QStringLiteral("李四");
    b.operatorName = QStringLiteral("admin");
    b.due = due;
    b.paid = paidOf(due, random);
    b.discount = random.bounded(2) == 1;
    const SalesBooking r = BookSalesBill(b);
    if (!r.ok) {
        std::fprintf(stderr, "sales book: %s\n", qPrintable(r.error));
        return 7;
    }
    ReportWorkDone("sale");
    return 0;
}

// A payment or receipt of the child's own (czy "killchild"): all open bills of a partner, or one
// bill picked from its booked ones.
int payment(QRandomGenerator &random)
{
    const PaymentSide side = random.bounded(2) == 0 ? PaymentSide::Supplier : PaymentSide::Customer;
    const PaymentKind &kind = PaymentKindOf(side);
    PaymentVoucher v;
    v.partnerId = 1 + int(random.bounded(2));
    v.partnerName = side == PaymentSide::Supplier ? QStringLiteral("供货商") : QStringLiteral("客户");
    v.allBills = random.bounded(2) == 0;
    if (!v.allBills) {
        v.billNo = Db::scalar(Db::shared(),
                              QStringLiteral("select max(id) from %1 where %2=:p")
                                  .arg(kind.billTable, kind.partnerColumn),
                              {{QStringLiteral(":p"), v.partnerId}})
                       .toString();
        v.allBills = v.billNo.isEmpty();
    }
    v.amount = Currency::fromRaw(qint64(1 + random.bounded(50000)) * 100);
    v.amountText = v.amount.toMoneyText();
    v.date = BillDate.date();
    v.method = QStringLiteral("现金");
    v.handlerId = 1;
    v.handlerName = QStringLiteral("张三");
    v.operatorName = QStringLiteral("killchild");
    // Numbered for today while dated on the bills' day: the booking moves to a free number.
    v.voucherNo = side == PaymentSide::Supplier ? GetSupplierPaymentNo(kind.prefix)
                                                : GetCustomerPaymentNo(kind.prefix);
    const PaymentBooking r = BookPartnerPayment(side, v);
    if (!r.ok) {
        std::fprintf(stderr, "payment: %s\n", qPrintable(r.error));
        return 8;
    }
    ReportWorkDone("payment");
    return 0;
}

// Takes goods back from a customer into either warehouse, whatever was sold there.
int salesReturn(QRandomGenerator &random)
{
    QString no = NextSalesReturnNo(BillDate);
    const int n = 1 + int(random.bounded(3));
    Currency due;
    bool first = true;
    for (int i = 0; i < n; ++i) {
        const int qty = 1 + int(random.bounded(5));
        const Currency price = Currency::fromRaw(qint64(1 + random.bounded(8000)) * 100);
        // A draft left by a killed child may hold the number: the line then moves to the next.
        const DraftLineWrite w = WriteSalesReturnLine(no, first, goods.at(i), qty, price, BillDate);
        if (!w.ok) {
            std::fprintf(stderr, "sales return line: %s\n", qPrintable(w.error));
            return 10;
        }
        no = w.billNo;
        first = false;
        due += price * qty;
    }
    const int w = int(random.bounded(2));
    SalesReturn b;
    b.billNo = no;
    b.date = BillDate.date();
    b.warehouseId = warehouses[w];
    b.warehouseName = warehouseNames[w];
    b.customerId = 1 + int(random.bounded(2));
    b.customerName = QStringLiteral("客户");
    b.handlerId = 2;
    b.handlerName = QStringLiteral("李四");
    b.operatorName = QStringLiteral("admin");
    b.due = due;
    b.paid = paidOf(due, random);
    const BillBooking r = BookSalesReturn(b);
    if (!r.ok) {
        std::fprintf(stderr, "sales return book: %s\n", qPrintable(r.error));
        return 11;
    }
    ReportWorkDone("sales-return");
    return 0;
}

// A loss, an overflow or a transfer: its lines entered one by one, each in its own transaction
// (the first claiming the number), then booked in one transaction, as the bill windows do.
int stockBill(QRandomGenerator &random)
{
    const int pick = int(random.bounded(3));
    const StockBillKind kind = pick == 0   ? StockBillKind::Loss
                               : pick == 1 ? StockBillKind::Overflow
                                           : StockBillKind::Transfer;
    const int w = int(random.bounded(2));
    QString no = kind == StockBillKind::Transfer
                     ? NextTransferNo(BillDate)
                     : NextLossOverflowNo(kind == StockBillKind::Loss, BillDate);
    const int n = 1 + int(random.bounded(3));
    for (int i = 0; i < n; ++i) {
        const DraftLineWrite l =
            WriteStockBillLine(kind, no, i == 0, BillDate, goods.at(i), 1 + int(random.bounded(5)),
                               warehouses[w], QStringLiteral("admin"));
        if (!l.ok) {
            std::fprintf(stderr, "stock line: %s\n", qPrintable(l.error));
            return 12;
        }
        no = l.billNo;
    }
    StockBillResult r;
    if (kind == StockBillKind::Transfer) {
        StockTransferBill b;
        b.billNo = no;
        b.outWarehouseId = warehouses[w];
        b.outWarehouseName = warehouseNames[w];
        b.inWarehouseId = warehouses[1 - w];
        b.inWarehouseName = warehouseNames[1 - w];
        b.handlerName = QStringLiteral("张三");
        b.operatorName = QStringLiteral("admin");
        b.moment = BillDate;
        r = BookStockTransfer(b);
    } else {
        LossOverflowBill b;
        b.loss = kind == StockBillKind::Loss;
        b.billNo = no;
        b.warehouseId = warehouses[w];
        b.warehouseName = warehouseNames[w];
        b.handlerId = 1;
        b.handlerName = QStringLiteral("张三");
        b.operatorName = QStringLiteral("admin");
        b.moment = BillDate;
        r = BookLossOverflowBill(b);
    }
    if (!r.ok) {
        std::fprintf(stderr, "stock book: %s\n", qPrintable(r.error));
        return 13;
    }
    ReportWorkDone(kind == StockBillKind::Loss       ? "loss"
                   : kind == StockBillKind::Overflow ? "overflow"
                                                     : "transfer");
    return 0;
}

// Two users take stock at once, as two stock-take windows opened together: both are shown the
// same number; the first count claims it and the other user's first count moves on to the next.
// Each counts one to three goods of a warehouse, 张三 even quantities and 李四 odd ones (so that
// the check knows whose count a line is), the counts of both interleaved; then each saves and
// applies his own, in either order.
int stocktakes(QRandomGenerator &random)
{
    struct Counter {
        QString name;
        QString no;
        bool claimed = false;
        int warehouse = 0;
        int lines = 0;
        int done = 0;
    };
    const QString shown = GetStocktakeNo(QStringLiteral("PD"));
    Counter users[2] = {{QStringLiteral("张三"), shown}, {QStringLiteral("李四"), shown}};
    for (Counter &u : users) {
        u.warehouse = warehouses[random.bounded(2)];
        u.lines = 1 + int(random.bounded(3));
    }
    while (users[0].done < users[0].lines || users[1].done < users[1].lines) {
        int who = int(random.bounded(2));
        if (users[who].done == users[who].lines)
            who = 1 - who;
        Counter &u = users[who];
        const QString &spid = goods.at(u.done);
        const DraftLineWrite w =
            CountStocktakeLine(u.no, !u.claimed, spid, u.warehouse, 2 * int(random.bounded(8)) + who,
                               StocktakeCurrentStock(spid, u.warehouse));
        if (!w.ok) {
            std::fprintf(stderr, "count: %s\n", qPrintable(w.error));
            return 14;
        }
        u.no = w.billNo;
        u.claimed = true;
        ++u.done;
    }
    const int first = int(random.bounded(2));
    for (const int who : {first, 1 - first}) {
        if (const QString e = SaveStocktakeHeader(users[who].no, users[who].name,
                                                  QStringLiteral("admin"), users[who].warehouse,
                                                  BillDate.date());
            !e.isEmpty()) {
            std::fprintf(stderr, "stock-take: %s\n", qPrintable(e));
            return 15;
        }
    }
    const int firstApplied = int(random.bounded(2));
    for (const int who : {firstApplied, 1 - firstApplied}) {
        StocktakeApply a;
        a.stocktakeNo = users[who].no;
        a.handlerId = 1 + who;
        a.operatorName = QStringLiteral("admin");
        a.moment = BillDate;
        const StocktakeResult r = ApplyStocktake(a);
        if (!r.ok) {
            std::fprintf(stderr, "apply: %s\n", qPrintable(r.error));
            return 16;
        }
    }
    ReportWorkDone("stocktake");
    return 0;
}

// The cost-price editor: the goods item's cost in every warehouse.
int costEdit(QRandomGenerator &random)
{
    SetCostPrice(goods.at(int(random.bounded(3))), Currency(1 + int(random.bounded(60))));
    ReportWorkDone("cost");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    QString shop = args.at(1);
    const bool stockOnly = shop.startsWith(QLatin1String("stock:"));
    if (stockOnly)
        shop = shop.mid(6);
    const QStringList server = shop.split(QLatin1Char(':'));
    const Db::Target target =
        server.size() == 5 && server.first() == QLatin1String("pg")
            ? Db::Target::postgres(server.at(1), server.at(2).toInt(), server.at(4), server.at(3),
                                   QString())
            : Db::Target::library(shop);
    if (!Db::shared().open(target)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(shop));
        return 3;
    }
    QRandomGenerator random(args.at(2).toUInt());
    BillDate = QDateTime(QDate(2007, 1, 5), QTime(10, 0));
    while (stockOnly) {
        const int kind = int(random.bounded(4));
        const int failed = kind < 2    ? stockBill(random)
                           : kind == 2 ? stocktakes(random)
                                       : costEdit(random);
        if (failed)
            return failed;
    }
    for (;;) {
        const int kind = int(random.bounded(7));
        const int failed = kind == 0   ? purchase(random)
                           : kind == 1 ? sale(random)
                           : kind == 2 ? purchaseReturn(random)
                           : kind == 3 ? payment(random)
                           : kind == 4 ? salesReturn(random)
                           : kind == 5 ? stockBill(random)
                                       : stocktakes(random);
        if (failed)
            return failed;
    }
}
