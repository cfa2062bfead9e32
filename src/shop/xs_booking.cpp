#include "shop/xs_booking.h"

#include "core/CoreSql.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"

#include <QList>
#include <QVariant>

namespace {

using CoreSql::Binds;

QSqlQuery exec(Db::Connection &c, const QString &sql, const Binds &binds = {})
{
    return CoreSql::run(c, sql, binds);
}

QVariant money(Currency amount) { return amount.toDouble(); }
// Texts bound as given; a null QString would go in as NULL.
QVariant text(const QString &s) { return QVariant(s.isNull() ? QStringLiteral("") : s); }

// Where a sales number is in use: saved headers, held lines, and point-of-sale lines (the
// counter numbers its bills "XS" too and writes lines before its header).
const QList<NumberHolder> &salesNumberHolders()
{
    static const QList<NumberHolder> holders = {
        {QStringLiteral("lsxsd"), QStringLiteral("id")},
        {QStringLiteral("shsp"), QStringLiteral("djh")},
        {QStringLiteral("lsxssp"), QStringLiteral("xsid")},
    };
    return holders;
}

struct HeldLine {
    QString spid;
    int quantity = 0;
    Currency price;
    Currency rate;
    Currency amount;
    QVariant czy, tid;
    bool known = false;   // the goods record exists
    QString spmc, jm, dw, ggxh, ys;
};

// In entry order, as the window lists them.
QList<HeldLine> readHeldLines(Db::Connection &c, const QString &billNo)
{
    QSqlQuery q = exec(c,
                       QStringLiteral("select shsp.spid, shsp.sl, shsp.dj, shsp.dzl, shsp.zje,"
                                      " shsp.czy, shsp.tid, spxx.id, spxx.spmc, spxx.jm, spxx.dw,"
                                      " spxx.ggxh, spxx.ys"
                                      " from shsp left join spxx on spxx.id=shsp.spid"
                                      " where shsp.djh=:dh order by shsp.rid"),
                       {{":dh", text(billNo)}});
    QList<HeldLine> lines;
    while (q.next()) {
        HeldLine l;
        l.spid = q.value(0).toString();
        l.quantity = q.value(1).toInt();
        l.price = Currency::fromVariant(q.value(2));
        l.rate = Currency::fromVariant(q.value(3));
        l.amount = Currency::fromVariant(q.value(4));
        l.czy = q.value(5);
        l.tid = q.value(6);
        l.known = !q.value(7).isNull();
        l.spmc = q.value(8).toString();
        l.jm = q.value(9).toString();
        l.dw = q.value(10).toString();
        l.ggxh = q.value(11).toString();
        l.ys = q.value(12).toString();
        lines << l;
    }
    return lines;
}

QString goodsLabel(const HeldLine &l)
{
    return l.spmc.isEmpty() ? l.spid : QStringLiteral("%1（%2）").arg(l.spmc.trimmed(), l.spid);
}

// Everything of the save that writes, in the caller's transaction. Returns the error text of a
// refusal; database failures throw.
QString book(const SalesBill &b, Db::Connection &c, SalesBooking &r)
{
    LockBillNumbers(c);
    if (BillNumberTaken(b.billNo, {salesNumberHolders().at(0), salesNumberHolders().at(2)}, c))
        return QStringLiteral("销售单号%1已被其他单据使用，本单未保存，请重新开单!").arg(b.billNo);
    if (!exec(c, QStringLiteral("select 1 from khxx where id=:id"), {{":id", b.customerId}}).next())
        return QStringLiteral("客户不存在，请确认!");

    const QList<HeldLine> lines = readHeldLines(c, b.billNo);
    if (lines.isEmpty())
        return QStringLiteral("销售单%1没有商品，本单未保存!").arg(b.billNo);
    Currency total;
    for (const HeldLine &l : lines) {
        if (!l.known)
            return QStringLiteral("商品%1不存在，本单未保存!").arg(l.spid);
        if (l.quantity <= 0)
            return QStringLiteral("商品%1的数量不能为0，本单未保存!").arg(goodsLabel(l));
        total += l.amount;
    }
    // Another window may have changed the lines since the amounts were shown.
    if (total != b.due)
        return QStringLiteral("销售单的商品已被修改（金额%1元，应付%2元），本单未保存，请核对后重新保存!")
            .arg(total.toString(), b.due.toString());

    r.lines = int(lines.size());
    r.difference = b.due - b.paid;
    r.discountGranted = (b.discount && r.difference > Currency()) ? r.difference : Currency();
    const QString rq = b.date.toString(QStringLiteral("yyyy-MM-dd"));

    exec(c,
         QStringLiteral("insert into lsxsd(id,kh,xsrq,ck,jbr,czy,yfje,sfje,yhje,bid,bz)"
                        " values(:id,:kh,:xsrq,:ck,:jbr,:czy,:yfje,:sfje,:yhje,:bid,:bz)"),
         {{":id", text(b.billNo)},
          {":kh", b.customerId},
          {":xsrq", rq},
          {":ck", b.warehouseId},
          {":jbr", b.handlerId},
          {":czy", text(b.operatorName)},
          {":yfje", money(b.due)},
          {":sfje", money(b.paid)},
          {":yhje", money(r.discountGranted)},
          {":bid", text(b.sourceNo.trimmed())},
          {":bz", text(b.remark.trimmed())}});

    for (const HeldLine &l : lines) {
        // The held amount already carries the line's discount.
        exec(c,
             QStringLiteral("insert into lsxssp(xsid,spid,dj,sl,zje,czy,dzl,zhje,tid)"
                            " values(:xsid,:spid,:dj,:sl,:zje,:czy,:dzl,:zhje,:tid)"),
             {{":xsid", text(b.billNo)},
              {":spid", text(l.spid)},
              {":dj", money(l.price)},
              {":sl", l.quantity},
              {":zje", money(l.amount)},
              {":czy", l.czy},
              {":dzl", 1},
              {":zhje", money(l.amount)},
              {":tid", l.tid}});

        QSqlQuery stock = exec(c,
                               QStringLiteral("update kc set sl=coalesce(sl,0)-:sl,"
                                              " xssl=coalesce(xssl,0)+:sl1"
                                              " where spid=:spid and ck=:ck"),
                               {{":sl", l.quantity},
                                {":sl1", l.quantity},
                                {":spid", text(l.spid)},
                                {":ck", b.warehouseId}});
        if (stock.numRowsAffected() < 1)
            return QStringLiteral("商品%1在仓库“%2”中没有库存记录，本单未保存!")
                .arg(goodsLabel(l), b.warehouseName);
        // A goods item without a total yet ends at minus what was sold.
        exec(c, QStringLiteral("update spxx set kc=coalesce(kc,0)-:sl where id=:spid"),
             {{":sl", l.quantity}, {":spid", text(l.spid)}});

        // Profit after the line's discount: amount less cost of the goods sold.
        const Currency cost = GetCostPrice(l.spid, b.warehouseId, c);
        exec(c,
             QStringLiteral("insert into tempxsph(bz,djh,kdrq,spid,spmc,jm,dw,dj,sl,zje,lr,jbr,"
                            "czy,ck,ywf,ggxh,ys) values(:bz,:djh,:kdrq,:spid,:spmc,:jm,:dw,:dj,"
                            ":sl,:zje,:lr,:jbr,:czy,:ck,:ywf,:ggxh,:ys)"),
             {{":bz", QStringLiteral("xs")},
              {":djh", text(b.billNo)},
              {":kdrq", rq},
              {":spid", text(l.spid)},
              {":spmc", text(l.spmc)},
              {":jm", text(l.jm)},
              {":dw", text(l.dw)},
              {":dj", money(l.price)},
              {":sl", l.quantity},
              {":zje", money(l.amount)},
              {":lr", money(l.amount - cost * l.quantity)},
              {":jbr", text(b.handlerName)},
              {":czy", text(b.operatorName)},
              {":ck", text(b.warehouseName)},
              {":ywf", text(b.customerName)},
              {":ggxh", text(l.ggxh)},
              {":ys", text(l.ys)}});
    }
    // The held lines have served: kept, they would pile up for ever.
    exec(c, QStringLiteral("delete from shsp where djh=:djh"), {{":djh", text(b.billNo)}});
    return QString();
}

} // namespace

const DraftTables &SalesDraft()
{
    static const DraftTables draft{{QStringLiteral("lsxsd"), QStringLiteral("id")},
                                   {QStringLiteral("shsp"), QStringLiteral("djh")}};
    return draft;
}

SalesBooking BookSalesBill(const SalesBill &bill, Db::Connection &c)
{
    SalesBooking r;
    r.error = RunInTransaction(c, [&] { return book(bill, c, r); });
    r.ok = r.error.isEmpty();
    if (!r.ok) {
        r.lines = 0;
        r.difference = Currency();
        r.discountGranted = Currency();
    }
    return r;
}

Currency SalesLineAmount(Currency price, Currency rate, int quantity)
{
    const Currency exact = rate * price * quantity;
    // To the fen, half away from zero, as the money texts show it.
    const qint64 fen = Currency::Scale / 100;
    qint64 raw = exact.raw();
    const qint64 rest = raw % fen;
    raw -= rest;
    if (rest * 2 >= fen)
        raw += fen;
    else if (rest * 2 <= -fen)
        raw -= fen;
    return Currency::fromRaw(raw);
}

SalesLineWrite WriteSalesLine(const QString &billNo, bool firstLine, const QString &spid,
                              int quantity, Currency price, Currency rate, Db::Connection &c)
{
    SalesLineWrite r;
    r.billNo = billNo;
    if (quantity <= 0) {
        r.error = QStringLiteral("数量不能为0，请确认!");
        return r;
    }
    if (rate > Currency(1))
        rate = Currency(1);
    r.error = RunInTransaction(c, [&] {
        if (firstLine) {
            LockBillNumbers(c);
            r.billNo = ClaimBillNumber(
                r.billNo, salesNumberHolders(),
                [&] { return GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), c); }, c);
        }
        const Binds key{{":djh", text(r.billNo)}, {":spid", text(spid)}};
        const QString sql =
            exec(c, QStringLiteral("select 1 from shsp where djh=:djh and spid=:spid"), key).next()
                ? QStringLiteral("update shsp set sl=:sl, dj=:dj, dzl=:dzl, zje=:zje"
                                 " where djh=:djh and spid=:spid")
                : QStringLiteral("insert into shsp(djh,spid,sl,dj,dzl,zje)"
                                 " values(:djh,:spid,:sl,:dj,:dzl,:zje)");
        Binds binds = key;
        binds << qMakePair(QStringLiteral(":sl"), QVariant(quantity))
              << qMakePair(QStringLiteral(":dj"), money(price))
              << qMakePair(QStringLiteral(":dzl"), money(rate))
              << qMakePair(QStringLiteral(":zje"), money(SalesLineAmount(price, rate, quantity)));
        exec(c, sql, binds);
        return QString();
    });
    r.ok = r.error.isEmpty();
    if (!r.ok)
        r.billNo = billNo;   // nothing was written under a new number
    return r;
}

QString SalesLogText(const QString &billNo, int lines, Currency paid)
{
    QString s = QStringLiteral("待审核单:") + billNo + QStringLiteral(",共")
                + QString::number(lines) + QStringLiteral("商品。");
    if (!paid.isZero())
        s += QStringLiteral("金额:") + paid.toString() + QStringLiteral("元。");
    return s;
}

QString SalesAmountsLine(const SalesAmountsInput &in)
{
    const QString base = QStringLiteral("应付:") + MoneyToChinese(in.due)
                         + QStringLiteral("，实付:") + MoneyToChinese(in.paid);
    const auto withDebt = [&](Currency debt) -> QString {
        return base + QStringLiteral("，总欠款:") + debt.toString() + QStringLiteral("元。");
    };
    const QString closed = base + QStringLiteral("。");
    if (in.walkIn)
        return closed;
    if (in.saved)
        return in.customerDebt.isZero() ? closed : withDebt(in.customerDebt);
    if (in.due == in.paid)
        return base;
    return withDebt(in.customerDebt + in.due - in.paid);
}
