// Adds till lines, holds bills, recalls, changes, books or deletes held bills, tops the member's
// card up, books till sales and returns part of them at random in a loop through the till's own
// routines until it is killed: the child of the till's kill and race tests. Arguments: the
// library file (or "postgres:<database>" on the server the TIQ_PG_ variables name), a seed, and
// "race" when other tills work on the same shop at the same time: their refusals are then part
// of the game (a held bill another till booked, lines changed under the amount, a card emptied
// by another till) and the loop goes on. "race stocktake <0|1>" makes it a stock user beside
// the tills instead: stock-takes of the main warehouse, counted, saved and applied. Each piece of
// work is reported on the standard output once committed ("sale", "return", "hold",
// "stocktake", ...).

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
#include "stock/kcpd_booking.h"
#include "support/ChildReport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>

#include <cstdio>

namespace {

const QStringList goods{QStringLiteral("0101001"), QStringLiteral("0201001"),
                        QStringLiteral("0301001")};
const int Member = 10000;
const QString Card = QStringLiteral("8000001");
bool racing = false;

// A refusal another till can cause; anything else is a fault.
bool raceRefusal(const QString &error)
{
    if (!racing)
        return false;
    for (const char *expected : {"该单据已被其他收银机结账", "已被修改", "储值卡内余额不足",
                                 "已被其他单据使用", "已经是结账的销售单", "已被其他收银机解挂",
                                 "不在本单中", "没有商品", "退货数量最大为", "已经退货", "已被使用"})
        if (error.contains(QString::fromUtf8(expected)))
            return true;
    return false;
}

// What the till charges for the bill's lines as they stand.
Currency charged(const QString &billNo)
{
    return Currency::fromVariant(Db::scalar(
        Db::shared(), QStringLiteral("select sum(zhje) from lsxssp where xsid=:x"),
        {{":x", billNo}}));
}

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
    if (!b.ok && !raceRefusal(b.error)) {
        std::fprintf(stderr, "return: %s\n", qPrintable(b.error));
        return 8;
    }
    if (b.ok)
        ReportWorkDone("return");
    return 0;
}

// One bill: lines of some of the goods, then held, left as lines, or booked; or a return.
int book(QRandomGenerator &random, const QString &billNo, bool member);
int recall(QRandomGenerator &random);

int bill(QRandomGenerator &random)
{
    if (random.bounded(6) == 0)
        return giveBack(random);
    if (random.bounded(4) == 0)
        return recall(random);
    if (random.bounded(5) == 0) {
        // A top-up: 50 credited for 45 paid.
        const TopUpResult r = TopUpMember(Card, QStringLiteral("50"), QStringLiteral("45"),
                                          QStringLiteral("admin"), {}, BillDate);
        if (!r.text.isEmpty()) {
            std::fprintf(stderr, "top-up: %s\n", qPrintable(r.text));
            return 6;
        }
        ReportWorkDone("top-up");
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
        ReportWorkDone("lines");   // left on the till
        return 0;
    case 1: {
        // Held: the header without a customer, with the member's card when he is on it.
        const QString error = HoldBill({b.billNo, 1, BillDate.date(), 1,
                                        QStringLiteral("admin"), b.member ? Card : QString()});
        if (!error.isEmpty()) {
            std::fprintf(stderr, "hold: %s\n", qPrintable(error));
            return 7;
        }
        ReportWorkDone("hold");
        return 0;
    }
    default:
        break;
    }
    return book(random, b.billNo, b.member);
}

// Books the bill at what its lines charge now, in cash, from the card or both.
int book(QRandomGenerator &random, const QString &billNo, bool member)
{
    PosSale s;
    s.billNo = billNo;
    s.date = BillDate.date();
    s.warehouseId = 1;
    s.warehouseName = QStringLiteral("主仓库");
    s.handlerId = 1;
    s.handlerName = QStringLiteral("张三");
    s.operatorName = QStringLiteral("admin");
    const Currency due = charged(billNo);
    if (due.isZero())
        return 0;   // another till emptied it
    s.due = due;
    s.payment.kind = PayCash;
    s.payment.cash = due;
    s.kindText = QStringLiteral("现金");
    if (member) {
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
    if (!r.ok && !raceRefusal(r.error)) {
        std::fprintf(stderr, "book: %s\n", qPrintable(r.error));
        return 5;
    }
    if (r.ok)
        ReportWorkDone("sale");
    return 0;
}

// The goods of one of the bill's lines; none when it has none.
QString lineOf(const QString &billNo)
{
    return Db::scalar(Db::shared(),
                      QStringLiteral("select spid from lsxssp where xsid=:x order by random()"
                                     " limit 1"),
                      {{":x", billNo}})
        .toString();
}

// A held bill taken up again: a line more, a quantity or a line less, then booked, held again
// or deleted from the held list.
int recall(QRandomGenerator &random)
{
    // Recalled now, worked on at a later turn: meanwhile this till serves other bills and
    // another till may take up and book the same held bill, as cashiers do.
    static QString onScreen;
    static bool member = false;
    if (onScreen.isEmpty()) {
        const QStringList held = HeldBillNumbers();
        if (held.isEmpty())
            return 0;
        const QString no = held.at(int(random.bounded(quint32(held.size()))));
        if (IsHeldBill(no)) {
            onScreen = no;
            member = !HeldBillCard(no).isEmpty();
        }
        return 0;
    }
    const QString no = onScreen;
    onScreen.clear();
    PosLineResult r;
    r.ok = true;
    switch (random.bounded(4)) {
    case 0: {
        PosBill b;
        b.billNo = no;
        b.billDate = BillDate;
        b.warehouseId = 1;
        b.operatorName = QStringLiteral("admin");
        b.member = member;
        b.memberRate = member ? Currency::fromRaw(9000) : Currency(1);
        r = AddPosGoods(b, goods.at(int(random.bounded(quint32(goods.size())))));
        break;
    }
    case 1:
        r = SetPosQuantity(no, lineOf(no), 1 + int(random.bounded(4)));
        break;
    case 2:
        r = DeletePosLines(no, lineOf(no));
        break;
    default:
        break;
    }
    if (!r.ok) {
        if (raceRefusal(r.error))
            return 0;
        std::fprintf(stderr, "recalled line: %s\n", qPrintable(r.error));
        return 9;
    }
    // A deleted line takes the bill out of the held list: it is the till's own bill again.
    switch (random.bounded(3)) {
    case 0: {
        if (!IsHeldBill(no))
            return book(random, no, member);
        const QString error = DeleteHeldBill(no);
        if (!error.isEmpty() && !raceRefusal(error)) {
            std::fprintf(stderr, "delete held: %s\n", qPrintable(error));
            return 10;
        }
        if (error.isEmpty())
            ReportWorkDone("held deleted");
        return 0;
    }
    case 1: {
        if (lineOf(no).isEmpty())
            return 0;   // the till holds only a bill with lines
        const QString error = HoldBill({no, 1, BillDate.date(), 1, QStringLiteral("admin"),
                                        member ? Card : QString()});
        if (!error.isEmpty() && !raceRefusal(error)) {
            std::fprintf(stderr, "hold again: %s\n", qPrintable(error));
            return 7;
        }
        if (error.isEmpty())
            ReportWorkDone("hold");
        return 0;
    }
    default:
        return book(random, no, member);
    }
}

// A stock-take as a user takes it beside the tills: the window opens (its number drawn), the
// user looks a moment, counts one to three goods of the main warehouse, saves and applies.
// Two such users often are shown one number; user 0 (张三) counts even quantities and user 1
// (李四) odd ones, so that the check knows whose count a line is.
int stocktake(QRandomGenerator &random, int user)
{
    QString no = GetStocktakeNo(QStringLiteral("PD"));
    QThread::msleep(random.bounded(30));
    const int lines = 1 + int(random.bounded(3));
    for (int i = 0; i < lines; ++i) {
        const QString &spid = goods.at(i);
        const DraftLineWrite w =
            CountStocktakeLine(no, i == 0, spid, 1, 2 * int(random.bounded(20)) + user,
                               StocktakeCurrentStock(spid, 1));
        if (!w.ok) {
            std::fprintf(stderr, "count: %s\n", qPrintable(w.error));
            return 20;
        }
        no = w.billNo;
        QThread::msleep(random.bounded(10));
    }
    if (const QString e = SaveStocktakeHeader(no, user ? QStringLiteral("李四")
                                                       : QStringLiteral("张三"),
                                              QStringLiteral("admin"), 1, BillDate.date());
        !e.isEmpty()) {
        std::fprintf(stderr, "stock-take: %s\n", qPrintable(e));
        return 21;
    }
    StocktakeApply a;
    a.stocktakeNo = no;
    a.handlerId = 1 + user;
    a.operatorName = QStringLiteral("admin");
    a.moment = BillDate;
    const StocktakeResult r = ApplyStocktake(a);
    if (!r.ok) {
        std::fprintf(stderr, "apply: %s\n", qPrintable(r.error));
        return 22;
    }
    ReportWorkDone("stocktake");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString where = args.at(1);
    const QString server = QStringLiteral("postgres:");
    const Db::Target target =
        where.startsWith(server)
            ? Db::Target::postgres(qEnvironmentVariable("TIQ_PG_HOST"),
                                   qEnvironmentVariable("TIQ_PG_PORT").toInt(),
                                   where.mid(server.size()),
                                   qEnvironmentVariable("TIQ_PG_USER", QStringLiteral("tiq")),
                                   qEnvironmentVariable("TIQ_PG_PASSWORD"))
            : Db::Target::library(where);
    QString error;
    if (!Db::shared().open(target, &error)) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(where), qPrintable(error));
        return 3;
    }
    racing = args.size() > 3 && args.at(3) == QLatin1String("race");
    QRandomGenerator random(args.at(2).toUInt());
    BillDate = QDateTime(QDate(2026, 6, 10), QTime(10, 0));
    CurUserName = QStringLiteral("admin");
    if (args.size() > 5 && args.at(4) == QLatin1String("stocktake")) {
        const int user = args.at(5).toInt();
        for (;;) {
            if (const int failed = stocktake(random, user))
                return failed;
        }
    }
    for (;;) {
        if (const int failed = bill(random))
            return failed;
    }
}
