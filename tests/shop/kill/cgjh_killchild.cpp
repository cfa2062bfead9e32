// Books purchase bills in a loop through the window's own routines until it is killed:
// the child of the purchase kill test. Arguments: the library file and a seed.

#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/Globalsjxc.h"
#include "shop/cgjh_booking.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    if (!Db::shared().open(Db::Target::library(args.at(1)))) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(args.at(1)));
        return 3;
    }
    QRandomGenerator random(args.at(2).toUInt());
    const QStringList goods{QStringLiteral("0101001"), QStringLiteral("0201001"),
                            QStringLiteral("0301001")};
    const int suppliers[] = {1, 2};
    const int warehouses[] = {1, 2};
    const QString warehouseNames[] = {QStringLiteral("主仓库"), QStringLiteral("分店仓库")};
    BillDate = QDateTime(QDate(2007, 1, 5), QTime(10, 0));
    for (;;) {
        const QString no = GetBillNoByJhrq(QStringLiteral("CJ"), QStringLiteral("jhd"));
        const int n = 1 + int(random.bounded(3));
        Currency due;
        bool first = true;
        for (int i = 0; i < n; ++i) {
            const int qty = 1 + int(random.bounded(20));
            const Currency price = Currency::fromRaw(qint64(1 + random.bounded(5000)) * 100);
            const PurchaseLineWrite w = WritePurchaseLine(no, first, goods.at(i), qty, price);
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
        b.supplierId = suppliers[random.bounded(2)];
        b.supplierName = QStringLiteral("供货商");
        b.handlerId = 1;
        b.handlerName = QStringLiteral("张三");
        b.operatorName = QStringLiteral("admin");
        b.due = due;
        switch (random.bounded(3)) {
        case 0: b.paid = due; break;
        case 1: b.paid = Currency(); break;
        default: b.paid = due / 2; break;
        }
        b.discount = random.bounded(2) == 1;
        const PurchaseBooking r = BookPurchaseBill(b);
        if (!r.ok) {
            std::fprintf(stderr, "book: %s\n", qPrintable(r.error));
            return 5;
        }
    }
}
