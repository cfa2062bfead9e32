/*
 * Turns goods brought back from a booked till sale into a numbered return bill with its journal,
 * stock and balance entries. LoadPosReturnSale supplies the sale's lines cut to what earlier
 * returns left; they come back in a PosReturn, and BookPosReturn has book() check everything again
 * and then write. The checks all come before the first insert, and a refusal travels back as a
 * non-empty text. What is left of a sale is worked out each time from lsxssp less xsthsp, so the
 * rows book() writes are what later loads and checks count.
 */
#include "pos/posth_booking.h"

#include "core/AppCatalog.h"
#include "platform/db/Statement.h"
#include "shop/BillBooking.h"
#include "shop/BillTexts.h"
#include "shop/Globalsjxc.h"
#include "shop/xsth_booking.h"

#include <QDateTime>
#include <QSqlQuery>

using namespace BillValues;

namespace {

const QList<NumberHolder> &returnHolders()
{
    static const QList<NumberHolder> h{{QStringLiteral("xsthd"), QStringLiteral("id")},
                                       {QStringLiteral("xsthsp"), QStringLiteral("xsid")}};
    return h;
}

const QString NoSale = QStringLiteral("输入的销售单号不存在，请确认!");

// A held bill has no customer yet: its goods were never sold.
const QString BookedTillSale = QStringLiteral("a.zt='pos' and coalesce(a.kh,0)<>0");

// The statement must give the goods id first and the quantity second, and take the sale number as
// :xsid. Rows of the same goods are added up, so 2 and 3 give 5.
QHash<QString, int> sums(Db::Connection &c, const QString &sql, const QString &saleNo)
{
    QHash<QString, int> r;
    QSqlQuery q = RunBookingStatement(c, sql, {{":xsid", text(saleNo)}});
    while (q.next())
        r[q.value(0).toString()] += q.value(1).toInt();
    return r;
}

// What the partner's name is in the journals of a sale: the member's name on a member sale,
// else the customer's the sale is booked to ("散客" normally).
QString partnerName(const PosReturn &r, Db::Connection &c)
{
    if (!r.cardNo.isEmpty())
        return GetMemberName(r.cardNo, c);
    return Db::scalar(c, QStringLiteral("select khmc from khxx where id=:id"),
                      {{":id", r.customerId}})
        .toString();
}

// *returnedMeanwhile tells that the refusal is for goods that returns booked since the window
// read the sale took back: the window reads the sale again.
QString checkBound(const PosReturn &r, Db::Connection &c, bool *returnedMeanwhile)
{
    const QHash<QString, int> left = ReturnableQuantities(r.saleNo, c);
    const QHash<QString, int> returned = ReturnedQuantities(r.saleNo, c);
    QHash<QString, int> taken;
    for (const PosReturnLine &l : r.lines)
        taken[l.spid] += l.quantity;
    for (const PosReturnLine &l : r.lines) {
        if (l.quantity <= 0)
            return QuantityRefusal(l.quantity);
        // What this line may take once the other lines of the same goods have had theirs. With 5
        // left and lines of 3 and 4, the first line's limit is 5 - (7 - 3) = 1, so its 3 is
        // refused. Goods that are not on the sale read as 0 left and are refused too.
        const int most = left.value(l.spid) - (taken.value(l.spid) - l.quantity);
        if (l.quantity <= most)
            continue;
        // The window bounds each quantity by what was left when it read the sale: beyond it,
        // returns of the sale took the goods back meanwhile, on another till or window.
        if (returned.value(l.spid) > 0) {
            *returnedMeanwhile = true;
            return PosReturnTakenText(r.saleNo, l.spmc.isEmpty() ? l.spid : l.spmc,
                                      returned.value(l.spid), left.value(l.spid));
        }
        // The other lines alone can exceed what is left, which makes the limit negative; the text
        // then names 0.
        return PosReturnBoundText(qMax(0, most));
    }
    return QString();
}

// Returns the refusal, or an empty text when everything is written. out is filled along the way,
// so after a failure it may already hold a number and a line count, which BookPosReturn discards.
QString book(const PosReturn &r, Db::Connection &c, PosReturnBooking &out)
{
    LockBillNumbers(c);
    if (r.lines.isEmpty())
        return QStringLiteral("没有要退货的商品!");
    if (r.refunded < Currency())
        return QStringLiteral("实退金额不能小于0!");
    if (r.payment.kind == PayCard && r.cardNo.isEmpty())
        return QStringLiteral("该销售单没有会员卡，不能退到储值卡!");
    QSqlQuery sale = RunBookingStatement(
        c, QStringLiteral("select a.id from lsxsd a where a.id=:id and ") + BookedTillSale,
        {{":id", text(r.saleNo)}});
    if (!sale.next())
        return NoSale;
    // Another till may have returned the same goods since this window loaded the sale.
    if (const QString refusal = checkBound(r, c, &out.returnedMeanwhile); !refusal.isEmpty())
        return refusal;
    // The total is worked out again from price, rate and quantity and must match the window's
    // figure exactly: lines of 16 and 5 pass only with a due of 21.
    Currency due;
    for (const PosReturnLine &l : r.lines)
        due += l.amount();
    if (due != r.due)
        return QStringLiteral("退货商品的金额(%1元)与应退金额(%2元)不符，本单未保存!")
            .arg(due.toString(), r.due.toString());
    // Money put on the card is money the member can spend: never more than the goods were.
    if (r.payment.kind == PayCard && r.refunded > due)
        return PosCardRefundText(due);

    // The given number is kept if it is still free; otherwise one new number is fetched and tested
    // the same way. The booked number can therefore differ from r.billNo, and everything below
    // must use no.
    QString no = r.billNo;
    if (BillNumberTaken(no, returnHolders(), c))
        no = GetBillNoById(QStringLiteral("XT"), QStringLiteral("xsthd"), QDateTime(), c);
    if (BillNumberTaken(no, returnHolders(), c))
        return QStringLiteral("退货单号%1已被使用，本单未保存!").arg(no);
    out.billNo = no;
    out.lines = int(r.lines.size());

    const QString warehouseName = GetWarehouseNameById(r.warehouseId, c);
    // Money paid out is stored negative, and yhje is what stays unrefunded. For 100 due and 80
    // refunded, yfje and sfje are -80 and yhje is 20; a refund of 110 gives a yhje of -10. The
    // payment amounts keep the sign they came with.
    RunBookingStatement(
        c,
        QStringLiteral("insert into xsthd(id,yfje,sfje,yhje,kh,ck,xsrq,jbr,czy,zt,hykh,zffs,"
                       "xj,czk,xyk,djq,yxsid) values(:id,:yfje,:sfje,:yhje,:kh,:ck,:xsrq,:jbr,"
                       ":czy,'pos',:hykh,:zffs,:xj,:czk,:xyk,:djq,:yxsid)"),
        {{":id", text(no)},
         {":yfje", money(Currency() - r.refunded)},
         {":sfje", money(Currency() - r.refunded)},
         {":yhje", money(r.due - r.refunded)},
         {":kh", r.customerId},
         {":ck", r.warehouseId},
         {":xsrq", day(r.date)},
         {":jbr", r.handlerId},
         {":czy", text(r.operatorName)},
         {":hykh", text(r.cardNo)},
         {":zffs", r.payment.kind},
         {":xj", money(r.payment.cash)},
         {":czk", money(r.payment.card)},
         {":xyk", money(r.payment.credit)},
         {":djq", money(r.payment.voucher)},
         {":yxsid", text(r.saleNo)}});
    for (const PosReturnLine &l : r.lines) {
        // Unlike the header's money, sl and the amounts are stored positive: ReturnableQuantities
        // subtracts the sum of sl, so a negative one would raise what may still be returned. dj
        // stays the undiscounted price, with the discount beside it in dzl.
        RunBookingStatement(
            c,
            QStringLiteral("insert into xsthsp(xsid,spid,dj,sl,zje,dzl,zhje)"
                           " values(:xsid,:spid,:dj,:sl,:zje,:dzl,:zhje)"),
            {{":xsid", text(no)},
             {":spid", text(l.spid)},
             {":dj", money(l.price)},
             {":sl", l.quantity},
             {":zje", money(l.amount())},
             {":dzl", rateValue(l.rate)},
             {":zhje", money(l.amount())}});
    }

    const QString partner = partnerName(r, c);
    if (r.refunded > Currency()) {
        const JournalBill cash{QStringLiteral("xt"), no, r.date, r.operatorName, r.operatorName,
                               warehouseName,
                               partner};
        WriteCashLine(cash, QStringLiteral("商品退货"), r.refunded, c, r.kindText);
    }

    if (!r.cardNo.isEmpty()) {
        // Spending always falls by the refund, as every sale raised it; points only while
        // they are kept; neither below 0. The card's balance only when the money goes back
        // onto it.
        const Currency points = IsMemberPointsEnabled(c) ? r.refunded : Currency();
        // An 80 refund onto the card lowers spending by 80, raises the balance by 80 and, where
        // points are kept, lowers them by 80. With another payment kind the balance stays nullopt.
        BalanceChange change{BalanceOf::Member, r.cardNo, std::nullopt, Currency() - points,
                             Currency() - r.refunded, true};
        if (r.payment.kind == PayCard)
            change.balance = r.refunded;
        ChangeBalance(change, c);
    }

    const JournalBill journal{QStringLiteral("xt"), no,     r.date, r.operatorName,
                              r.operatorName,       warehouseName, partner};
    for (const PosReturnLine &l : r.lines) {
        QSqlQuery g = RunBookingStatement(
            c,
            QStringLiteral("select spmc, jm, dw, ggxh, ys, coalesce(kc,0) from spxx where id=:id"),
            {{":id", text(l.spid)}});
        BillLine line;
        line.spid = l.spid;
        line.quantity = l.quantity;
        line.rate = l.rate;
        if (g.next()) {
            line.known = true;
            line.spmc = g.value(0).toString();
            line.jm = g.value(1).toString();
            line.dw = g.value(2).toString();
            line.ggxh = g.value(3).toString();
            line.ys = g.value(4).toString();
        }
        const int stockBefore = g.value(5).toInt();
        g.finish();
        // The journal carries what was charged, as the sale's rows do, so that they net out.
        line.price = DiscountedUnitPrice(l.price, l.rate);
        const Currency profit = ReturnedProfit(l.amount(), l.quantity,
                                               SaleCost(r.saleNo, l.spid, c), l.spid,
                                               r.warehouseId, c);
        // A return is a sale with the sign turned: 3 pieces for 24 go in as -3 and -24, while the
        // stock figure rises, say from 10 to 13.
        WriteJournalLine(journal, line, -l.quantity, Currency() - l.amount(), profit, c,
                         rateValue(l.rate), stockBefore + l.quantity);
        WriteMovementCount(journal, line, MovementColumn::SaleReturn, l.quantity, c);
        StockTakenBack(l.spid, r.warehouseId, l.quantity, c);
    }
    // A member sale is booked to the member's id, which has no customer row: nothing changes.
    // What the return leaves unrefunded, as its header stores it (yhje).
    ChangeBalance({BalanceOf::Customer, r.customerId, Currency() - InFen(r.due - r.refunded)},
                  c);
    WriteLog(PosReturnLogText(no, out.lines, r.refunded), QStringLiteral("零售退货"), c);
    return QString();
}

} // namespace

Currency PosReturnLine::amount() const
{
    // The unit price is discounted first and then multiplied, so a discounted price of 8 gives 24
    // for 3. PosReturn::due has to be totalled the same way, or book() refuses the return.
    return DiscountedUnitPrice(price, rate) * quantity;
}

QString PosSaleNumber(const QString &typed)
{
    // Upper-casing first lets a typed "xs" count as the prefix: both " xs12 " and "12" become
    // "XS12". Empty input gives just "XS".
    const QString no = typed.toUpper().trimmed();
    return no.contains(QLatin1String("XS")) ? no : QStringLiteral("XS") + no;
}

QHash<QString, int> ReturnedQuantities(const QString &saleNo, Db::Connection &c)
{
    return sums(c,
                QStringLiteral("select b.spid, b.sl from xsthd a, xsthsp b"
                               " where a.id=b.xsid and a.yxsid=:xsid"),
                saleNo);
}

QHash<QString, int> ReturnableQuantities(const QString &saleNo, Db::Connection &c)
{
    QHash<QString, int> left =
        sums(c, QStringLiteral("select spid, sl from lsxssp where xsid=:xsid"), saleNo);
    const QHash<QString, int> returned = ReturnedQuantities(saleNo, c);
    // Returned goods that the sale's lines do not have get an entry below 0, and nothing is cut to
    // 0 here, so callers must treat 0 and below as nothing left.
    for (auto it = returned.begin(); it != returned.end(); ++it)
        left[it.key()] -= it.value();
    return left;
}

std::optional<PosReturnSale> LoadPosReturnSale(const QString &saleNo, Db::Connection &c)
{
    QSqlQuery q = Db::run(
        c,
        QStringLiteral("select b.spid, b.dj, b.sl, b.czy, b.dzl, a.kh, a.hykh, a.ck, a.jbr,"
                       " s.spmc, s.ggxh from lsxsd a, lsxssp b, spxx s where s.id=b.spid"
                       " and b.xsid=a.id and a.id=:xsid and ")
            + BookedTillSale + QStringLiteral(" order by b.id"),
        {{":xsid", text(saleNo)}});
    PosReturnSale sale;
    sale.saleNo = saleNo;
    QList<PosReturnLine> sold;
    while (q.next()) {
        if (sold.isEmpty()) {
            sale.customerId = q.value(5).toInt();
            sale.cardNo = q.value(6).toString().trimmed();
            sale.warehouseId = q.value(7).toInt();
            sale.handlerId = q.value(8).toInt();
        }
        PosReturnLine l;
        l.spid = q.value(0).toString();
        l.price = Currency::fromVariant(q.value(1));
        l.quantity = q.value(2).toInt();
        l.czy = q.value(3).toString();
        l.rate = q.value(4).isNull() ? Currency(1) : Currency::fromVariant(q.value(4));
        l.spmc = q.value(9).toString();
        l.ggxh = q.value(10).toString();
        sold.append(l);
    }
    if (sold.isEmpty())
        return std::nullopt;
    // Counted before the lines are cut: a sale with soldLines above 0 but no lines is fully
    // returned, whereas an unknown number gives nullopt.
    sale.soldLines = int(sold.size());
    QHash<QString, int> left = ReturnableQuantities(saleNo, c);
    for (PosReturnLine l : sold) {
        // rest refers into the map, so each line uses up what the next line of the same goods can
        // have. With 3 and 2 sold and 4 returned, 1 is left: the first line gets it and the second
        // is dropped.
        int &rest = left[l.spid];
        l.quantity = qMin(l.quantity, rest);
        if (l.quantity <= 0)
            continue;
        rest -= l.quantity;
        sale.lines.append(l);
    }
    return sale;
}

PosReturnBooking BookPosReturn(const PosReturn &r, Db::Connection &c)
{
    PosReturnBooking out;
    const BillBooking b = RunBooking(c, [&](BillBooking &) { return book(r, c, out); });
    if (!b.ok) {
        // Only the refusal and the flag survive a failure, so that a number or line count set
        // before it cannot pass for a booked bill.
        const bool meanwhile = out.returnedMeanwhile;
        out = PosReturnBooking();
        out.error = b.error;
        out.returnedMeanwhile = meanwhile;
        return out;
    }
    out.ok = true;
    return out;
}

QString PosReturnLogText(const QString &billNo, int lines, Currency refunded)
{
    return BillLogText(refunded.isZero() ? QStringLiteral("前台销售退货单:")
                                         : QStringLiteral("前台增加销售退货单:"),
                       billNo, lines, refunded);
}

QString PosCardRefundText(Currency due)
{
    return QStringLiteral("退到储值卡的金额不能大于应退金额(%1)，请确认!").arg(due.toYuanText());
}

QString PosReturnBoundText(int most)
{
    return QStringLiteral("输入退货数量错误,退货数量最大为:") + QString::number(most);
}

QString PosReturnTakenText(const QString &saleNo, const QString &goods, int returned, int left)
{
    // A remainder below 0 is treated like 0, so the text never offers a negative quantity.
    if (left <= 0)
        return QStringLiteral("销售单%1的商品【%2】已经退货(已退%3)，没有可退的数量了，本单未保存!")
            .arg(saleNo, goods)
            .arg(returned);
    return QStringLiteral("销售单%1的商品【%2】已经退货%3，最多还可退%4，本单未保存!")
        .arg(saleNo, goods)
        .arg(returned)
        .arg(left);
}
