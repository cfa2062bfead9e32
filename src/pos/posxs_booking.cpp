/*
 * Books one till sale: BookPosSale runs book() through RunBooking, and an empty text from book()
 * means success while any other text is the refusal handed back in the result. The work has two
 * stages under the bill number lock. First the header, the lines, their stock rows and the card
 * balance are read and checked, and no booking row is written before the last check has passed.
 * Then the header, member balance, cash line, each line's stock and journals, customer balance and
 * log are written in that order.
 */
#include "pos/posxs_booking.h"

#include "core/AppCatalog.h"
#include "platform/db/Statement.h"
#include "pos/PosMoney.h"
#include "shop/BillBooking.h"
#include "shop/BillTexts.h"
#include "shop/Globalsjxc.h"

#include <QHash>
#include <QSqlQuery>

using namespace BillValues;

namespace {

// Built on the first call and reused after it; tells ReadBillLines which table to read and which
// column holds the bill number.
const LineTable &posLines()
{
    static const LineTable t{QStringLiteral("lsxssp"), QStringLiteral("xsid"),
                             QStringLiteral("id"), true, true};
    return t;
}

// A member is booked under his own id; without one, the two customer names are tried in order and
// the first non-zero id wins.
int saleCustomer(const PosSale &s, Db::Connection &c)
{
    if (s.memberId != 0)
        return s.memberId;
    for (const QString &name : {QStringLiteral("散客"), QStringLiteral("普通客户")}) {
        if (const int id = GetCustomerIdByName(name, c))
            return id;
    }
    // Whichever path is taken the id is non-zero, and it has to be: kh 0 in the header marks a
    // held bill.
    return 11;
}

// Fills r as it goes, so after a refusal or a failed statement r may be half filled and the caller
// has to discard it.
QString book(const PosSale &s, Db::Connection &c, PosSaleBooking &r)
{
    // Has to come before the first read. HoldBill and DeleteHeldBill take the same lock, so the
    // header and lines read below cannot be held again or deleted by them halfway through.
    LockBillNumbers(c);
    // A held bill of the till may be booked over; anything else under the number may not, so
    // two tills that recalled one held bill cannot both book it.
    QSqlQuery header = RunBookingStatement(
        c, QStringLiteral("select kh, zt from lsxsd where id=:id"), {{":id", text(s.billNo)}});
    const bool held = header.next();
    // A held header has kh 0 (NULL also converts to 0) and zt "pos". One with kh 11, say, is
    // already booked and is refused.
    if (held && !(header.value(0).toInt() == 0 && header.value(1).toString() == "pos"))
        return QStringLiteral("销售单号%1已被其他单据使用，本单未保存，请重新开单!").arg(s.billNo);
    header.finish();

    const QList<BillLine> lines = ReadBillLines(posLines(), s.billNo, c);
    if (lines.isEmpty())
        return QStringLiteral("销售单%1没有商品，本单未保存!").arg(s.billNo);
    // Each line's stock row, read once inside the lock: it refuses a missing row here and
    // prices the line's profit, and the bill's profit goes into the header with its other
    // amounts.
    Currency total;
    Currency profit;
    // Runs parallel to lines: costs.at(i) is the unit cost for lines.at(i), read before any stock
    // is taken out and used again for the journal's profit.
    QList<Currency> costs;
    costs.reserve(lines.size());
    for (const BillLine &l : lines) {
        if (!l.known)
            return QStringLiteral("商品%1不存在，本单未保存!").arg(l.spid);
        if (l.quantity <= 0)
            return LineQuantityRefusal(l.label(), l.quantity);
        const std::optional<StockRow> row = ReadStockRow(l.spid, s.warehouseId, c);
        if (!row)
            return QStringLiteral("商品%1在仓库“%2”中没有库存记录，本单未保存!")
                .arg(l.label(), s.warehouseName);
        // The discount is applied to the unit price before multiplying. A unit discounted from
        // 10.00 to 9.00, quantity 3 and cost 6.00, adds 27.00 to the total and 9.00 to the profit.
        const Currency amount = DiscountedUnitPrice(l.price, l.rate) * l.quantity;
        total += amount;
        profit += amount - row->cost * l.quantity;
        costs << row->cost;
    }
    // The comparison is exact: lines adding up to 27.00 against a due amount of 30.00 refuse the
    // sale, so the payment split cannot be stored against changed lines.
    if (total != s.due)
        return QStringLiteral("销售单的商品已被修改（金额%1，应收%2），本单未保存，请核对后重新结账!")
            .arg(total.toYuanText(), s.due.toYuanText());
    // The card's balance as it stands inside the lock: another till may have paid from the
    // same card since the payment dialog read it.
    if (s.payment.card > Currency()) {
        const Currency balance = Currency::fromVariant(
            Db::scalar(c, QStringLiteral("select knje from hygl where hykh=:hykh"),
                       {{":hykh", text(s.cardNo)}}));
        if (balance < s.payment.card)
            return QStringLiteral("储值卡内余额不足（余额%1），本单未保存")
                .arg(balance.toYuanText());
    }
    r.lines = int(lines.size());
    r.customerId = saleCustomer(s, c);
    // The sale counts as paid in full whatever the payment kind, so the header's yfje and sfje are
    // equal.
    const Currency received = s.due;
    const QString customerName =
        s.memberId != 0
            ? s.memberName
            : Db::scalar(c, QStringLiteral("select khmc from khxx where id=:id"),
                         {{":id", r.customerId}})
                  .toString();

    // One set of values serves both statements below; a placeholder added to one needs adding to
    // the other. The card number is NULL when no member is on the bill.
    const Db::Binds values{{":yhje", 0},
                           {":yfje", money(s.due)},
                           {":sfje", money(received)},
                           {":kh", r.customerId},
                           {":ck", s.warehouseId},
                           {":xsrq", day(s.date)},
                           {":jbr", s.handlerId},
                           {":hykh", s.memberId != 0 ? text(s.cardNo) : QVariant()},
                           {":czy", text(s.operatorName)},
                           {":fkfs", s.payment.kind},
                           {":xj", money(s.payment.cash)},
                           {":czk", money(s.payment.card)},
                           {":xyk", money(s.payment.credit)},
                           {":djq", money(s.payment.voucher)},
                           {":lr", money(profit)},
                           {":id", text(s.billNo)}};
    // Updating a held header replaces its kh 0 with the customer id, which is what takes the bill
    // off the held list.
    RunBookingStatement(
        c,
        held ? QStringLiteral("update lsxsd set yhje=:yhje, yfje=:yfje, sfje=:sfje, kh=:kh,"
                              " ck=:ck, xsrq=:xsrq, jbr=:jbr, zt='pos', hykh=:hykh, czy=:czy,"
                              " fkfs=:fkfs, xj=:xj, czk=:czk, xyk=:xyk, djq=:djq, lr=:lr"
                              " where id=:id")
             : QStringLiteral("insert into lsxsd(yhje,yfje,sfje,kh,ck,xsrq,jbr,zt,hykh,czy,fkfs,"
                              "xj,czk,xyk,djq,lr,id) values(:yhje,:yfje,:sfje,:kh,:ck,:xsrq,:jbr,"
                              "'pos',:hykh,:czy,:fkfs,:xj,:czk,:xyk,:djq,:lr,:id)"),
        values);

    if (s.memberId != 0) {
        r.salePoints = IsMemberPointsEnabled(c) ? received : Currency();
        // The part paid by card goes in negated, so 20.00 from the card lowers the balance by
        // 20.00, while points follow the whole received amount.
        ChangeBalance({BalanceOf::Member, s.cardNo, Currency() - s.payment.card, r.salePoints,
                       received},
                      c);
        // Read back after the change, so the figure already includes this sale's points.
        r.memberPoints = Currency::fromVariant(
            Db::scalar(c, QStringLiteral("select jf from hygl where hykh=:hykh"),
                       {{":hykh", text(s.cardNo)}}));
    }

    const JournalBill journal{QStringLiteral("xs"), s.billNo,        s.date,      s.handlerName,
                              s.operatorName,       s.warehouseName, customerName};
    // A bill that comes to zero gets no cash line.
    if (received > Currency()) {
        // The cash book names the salesperson chosen at the till, not the operator.
        JournalBill cash = journal;
        cash.operatorName = s.handlerName;
        WriteCashLine(cash, QStringLiteral("商品销售"), received, c, s.kindText);
    }

    // The goods' totals as read with the lines, followed here as the lines take from them.
    QHash<QString, int> goodsStock;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const BillLine &l = lines.at(i);
        // Each line carries the goods total from before the sale, so the first line of an item
        // seeds the running figure and later ones continue it: from 10, lines of 3 and 2 pass 7
        // and then 5 to the journal.
        auto stock = goodsStock.find(l.spid);
        if (stock == goodsStock.end())
            stock = goodsStock.insert(l.spid, l.goodsStock);
        *stock -= l.quantity;
        StockOutOfRow(l.spid, s.warehouseId, l.quantity, c);
        // The journal carries what was charged: the discounted unit price and its amount.
        BillLine charged = l;
        charged.price = DiscountedUnitPrice(l.price, l.rate);
        const Currency amount = charged.price * l.quantity;
        WriteJournalLine(journal, charged, l.quantity, amount, amount - costs.at(i) * l.quantity,
                         c, rateValue(l.rate), *stock);
        WriteMovementCount(journal, l, MovementColumn::Sale, l.quantity, c);
        // Unlike the journal, this copy keeps the undiscounted unit price beside the discounted
        // amount: 10.00 sold at 9.00, quantity 3, stores dj 10.00 and zje 27.00.
        RunBookingStatement(c,
            QStringLiteral("insert into shsp(spid,djh,dj,sl,zje,dzl)"
                           " values(:spid,:djh,:dj,:sl,:zje,:dzl)"),
            {{":spid", text(l.spid)},
             {":djh", text(s.billNo.trimmed())},
             {":dj", money(l.price)},
             {":sl", l.quantity},
             {":zje", money(amount)},
             {":dzl", rateValue(l.rate)}});
    }
    // Received equals due, so the customer's balance changes by zero.
    ChangeBalance({BalanceOf::Customer, r.customerId, s.due - received}, c);
    WriteLog(PosSaleLogText(s.billNo, r.lines, received), QStringLiteral("商品销售"), c);
    return QString();
}

} // namespace

PosSaleBooking BookPosSale(const PosSale &sale, Db::Connection &c)
{
    PosSaleBooking r;
    const BillBooking b = RunBooking(c, [&](BillBooking &) { return book(sale, c, r); });
    if (!b.ok) {
        // Clears line count, customer and points that book() may have set before it stopped,
        // leaving the error alone in the result.
        r = PosSaleBooking();
        r.error = b.error;
        return r;
    }
    r.ok = true;
    return r;
}

QString PosSaleLogText(const QString &billNo, int lines, Currency received)
{
    QString s = QStringLiteral("增加销售单:") + billNo + QStringLiteral(",共")
                + QString::number(lines) + QStringLiteral("商品。");
    // The line count is the number of bill lines, not of pieces; a zero amount leaves the money
    // part out.
    if (!received.isZero())
        s += QStringLiteral("金额:") + received.toString() + QStringLiteral("元。");
    return s;
}
