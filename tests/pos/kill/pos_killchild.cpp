// Adds till lines, holds bills, tops the member's card up, books till sales and returns part of
// them at random in a loop through the till's own routines until it is killed: the child of
// the till's kill test. Arguments: the library file and a seed.

#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "pos/PosState.h"
#include "pos/hygl_data.h"
#include "pos/posth_booking.h"
#include "pos/posxs_held.h"
#include "pos/posxs_booking.h"
#include "pos/posxs_lines.h"
#include "shop/Globalsjxc.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

namespace {

const QStringList goods{QStringLiteral("0101001"), QStringLiteral("0201001"),
                        QStringLiteral("0301001")};
const int Member = 10000;
const QString Card = QStringLiteral("8000001");

// Some of what is left of a booked sale comes back, refunded in full, in part or not at all;
// a member's money goes back onto his card or in cash.
int giveBack(QRandomGenerator &random)
{
    const QString sale = Db::scalar(Db::shared(),
                                    QStringLiteral("select id from lsxsd where kh<>0"
                                                   " order by random() limit 1"))
                             .toString();
    if (sale.isEmpty())
        return 0;
    const std::optional<PosReturnSale> s = LoadPosReturnSale(sale);
    if (!s || s->lines.isEmpty())
        return 0;
    PosReturn r;
    r.billNo = GetBillNoById(QStringLiteral("XT"), QStringLiteral("xsthd"), BillDate);
    r.saleNo = sale;
    r.date = BillDate.date();
    for (PosReturnLine l : s->lines) {
        if (random.bounded(3) == 0)
            continue;
        l.quantity = 1 + int(random.bounded(quint32(l.quantity)));
        r.lines << l;
        r.due += l.amount();
    }
    if (r.lines.isEmpty())
        return 0;
    const Currency parts[3] = {r.due, Currency(), Currency::fromRaw(r.due.raw() / 2)};
    r.refunded = parts[random.bounded(3)];
    r.cardNo = s->cardNo;
    const bool onCard = !r.cardNo.isEmpty() && random.bounded(2) == 1;
    r.payment.kind = onCard ? PayCard : PayCash;
    (onCard ? r.payment.card : r.payment.cash) = r.refunded;
    r.kindText = onCard ? QStringLiteral("储值卡") : QStringLiteral("现金");
    r.customerId = s->customerId;
    r.warehouseId = s->warehouseId;
    r.handlerId = s->handlerId;
    r.operatorName = QStringLiteral("admin");
    const PosReturnBooking b = BookPosReturn(r);
    if (!b.ok) {
        std::fprintf(stderr, "return: %s\n", qPrintable(b.error));
        return 8;
    }
    return 0;
}

// One bill: lines of some of the goods, then held, left as lines, or booked; or a return.
int bill(QRandomGenerator &random)
{
    if (random.bounded(6) == 0)
        return giveBack(random);
    if (random.bounded(5) == 0) {
        // A top-up: 50 credited for 45 paid.
        const TopUpResult r = TopUpMember(Card, QStringLiteral("50"), QStringLiteral("45"),
                                          QStringLiteral("admin"), {}, BillDate);
        if (!r.text.isEmpty()) {
            std::fprintf(stderr, "top-up: %s\n", qPrintable(r.text));
            return 6;
        }
        return 0;
    }
    PosBill b;
    b.billNo = GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), BillDate);
    b.billDate = BillDate;
    b.warehouseId = 1;
    b.operatorName = QStringLiteral("admin");
    b.member = random.bounded(2) == 1;
    b.memberRate = b.member ? Currency::fromRaw(9000) : Currency(1);
    bool first = true;
    for (const QString &spid : goods) {
        if (random.bounded(3) == 0)
            continue;
        for (int n = 1 + int(random.bounded(3)); n > 0; --n) {
            b.firstLine = first;
            const PosLineResult r = AddPosGoods(b, spid);
            if (!r.ok) {
                std::fprintf(stderr, "line: %s\n", qPrintable(r.error));
                return 4;
            }
            b.billNo = r.billNo;
            first = false;
        }
    }
    if (first)
        return 0;
    switch (random.bounded(4)) {
    case 0:
        return 0;   // left on the till
    case 1: {
        // Held: the header without a customer, with the member's card when he is on it.
        const QString error = HoldBill({b.billNo, 1, BillDate.date(), 1,
                                        QStringLiteral("admin"), b.member ? Card : QString()});
        if (!error.isEmpty()) {
            std::fprintf(stderr, "hold: %s\n", qPrintable(error));
            return 7;
        }
        return 0;
    }
    default:
        break;
    }
    PosSale s;
    s.billNo = b.billNo;
    s.date = BillDate.date();
    s.warehouseId = 1;
    s.warehouseName = QStringLiteral("主仓库");
    s.handlerId = 1;
    s.handlerName = QStringLiteral("张三");
    s.operatorName = QStringLiteral("admin");
    const Currency due = Currency::fromVariant(Db::scalar(
        Db::shared(), QStringLiteral("select sum(zhje) from lsxssp where xsid=:x"),
        {{":x", b.billNo}}));
    s.due = due;
    s.payment.kind = PayCash;
    s.payment.cash = due;
    s.kindText = QStringLiteral("现金");
    if (b.member) {
        s.memberId = Member;
        s.cardNo = Card;
        s.memberName = QStringLiteral("王五");
        const Currency balance = GetMemberBalanceById(Member);
        if (balance >= due && random.bounded(2) == 1) {
            s.payment = TPayAmounts{PayCard, Currency(), due, Currency(), Currency()};
            s.kindText = QStringLiteral("储值卡");
        } else if (balance > Currency() && balance < due) {
            s.payment = TPayAmounts{PayCombined, due - balance, balance, Currency(), Currency()};
            s.kindText = QStringLiteral("联合结账");
        }
    }
    const PosSaleBooking r = BookPosSale(s);
    if (!r.ok) {
        std::fprintf(stderr, "book: %s\n", qPrintable(r.error));
        return 5;
    }
    return 0;
}

} // namespace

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
    BillDate = QDateTime(QDate(2026, 6, 10), QTime(10, 0));
    CurUserName = QStringLiteral("admin");
    for (;;) {
        if (const int failed = bill(random))
            return failed;
    }
}
