#include "shop/cgjh_booking.h"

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

bool any(Db::Connection &c, const QString &sql, const Binds &binds)
{
    QSqlQuery q = exec(c, sql, binds);
    return q.next();
}

QVariant money(Currency amount) { return amount.toDouble(); }
QString day(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
// Texts bound as given; a null QString would go in as NULL.
QVariant text(const QString &s) { return QVariant(s.isNull() ? QStringLiteral("") : s); }

struct Line {
    QString spid;
    int quantity = 0;
    Currency price;
    Currency amount;
    bool known = false;   // the goods record exists
    QString spmc, jm, dw, ggxh, ys;
};

QList<Line> readLines(Db::Connection &c, const QString &billNo)
{
    QSqlQuery q = exec(c,
                       QStringLiteral("select jhsp.spid, jhsp.sl, jhsp.dj, jhsp.zje, spxx.id,"
                                      " spxx.spmc, spxx.jm, spxx.dw, spxx.ggxh, spxx.ys"
                                      " from jhsp left join spxx on spxx.id=jhsp.spid"
                                      " where jhsp.jhid=:dh order by jhsp.spid"),
                       {{":dh", text(billNo)}});
    QList<Line> lines;
    while (q.next()) {
        Line l;
        l.spid = q.value(0).toString();
        l.quantity = q.value(1).toInt();
        l.price = Currency::fromVariant(q.value(2));
        l.amount = Currency::fromVariant(q.value(3));
        l.known = !q.value(4).isNull();
        l.spmc = q.value(5).toString();
        l.jm = q.value(6).toString();
        l.dw = q.value(7).toString();
        l.ggxh = q.value(8).toString();
        l.ys = q.value(9).toString();
        lines << l;
    }
    return lines;
}

// Everything of the save that writes, in the caller's transaction. Returns the error text of
// a refusal; database failures throw.
QString book(const PurchaseBill &b, Db::Connection &c, PurchaseBooking &r)
{
    LockBillNumbers(c);
    if (any(c, QStringLiteral("select 1 from jhd where id=:id"), {{":id", text(b.billNo)}}))
        return QStringLiteral("入库单号%1已被其他单据使用，本单未保存，请重新开单!").arg(b.billNo);
    if (!any(c, QStringLiteral("select 1 from ghsxx where id=:id"), {{":id", b.supplierId}}))
        return QStringLiteral("供货商不存在，请确认!");

    const QList<Line> lines = readLines(c, b.billNo);
    if (lines.isEmpty())
        return QStringLiteral("入库单%1没有商品，本单未保存!").arg(b.billNo);
    Currency total;
    for (const Line &l : lines) {
        if (!l.known)
            return QStringLiteral("商品%1不存在，本单未保存!").arg(l.spid);
        total += l.amount;
    }
    // Another window may have changed the lines since the amounts were shown.
    if (total != b.due)
        return QStringLiteral("入库单的商品已被修改（金额%1元，应付%2元），本单未保存，请核对后重新保存!")
            .arg(total.toString(), b.due.toString());

    r.lines = int(lines.size());
    r.difference = b.due - b.paid;
    r.discountGranted = (b.discount && r.difference > Currency()) ? r.difference : Currency();
    const QString rq = day(b.date);

    exec(c,
         QStringLiteral("insert into jhd(id,jhrq,ck,ghs,jbr,czy,yfje,sfje,yhje,bid,bz)"
                        " values(:id,:jhrq,:ck,:ghs,:jbr,:czy,:yfje,:sfje,:yhje,:bid,:bz)"),
         {{":id", text(b.billNo)},
          {":jhrq", rq},
          {":ck", b.warehouseId},
          {":ghs", b.supplierId},
          {":jbr", b.handlerId},
          {":czy", text(b.operatorName)},
          {":yfje", money(r.discountGranted.isZero() ? b.due : b.paid)},
          {":sfje", money(b.paid)},
          {":yhje", money(r.discountGranted)},
          {":bid", text(b.sourceNo.trimmed())},
          {":bz", text(b.remark.trimmed())}});

    if (b.paid > Currency())
        exec(c,
             QStringLiteral("insert into xjyh(rq,did,dlx,je,jbr,gkmc,ckmc,kmmc)"
                            " values(:rq,:did,:dlx,:je,:jbr,:gkmc,:ckmc,:kmmc)"),
             {{":rq", rq},
              {":did", text(b.billNo)},
              {":dlx", QStringLiteral("采购进货")},
              {":je", money(-b.paid)},
              {":jbr", text(b.operatorName)},
              {":gkmc", text(b.supplierName)},
              {":ckmc", text(b.warehouseName)},
              {":kmmc", QStringLiteral("现金")}});

    for (const Line &l : lines) {
        exec(c,
             QStringLiteral("insert into tempxsph(bz,djh,kdrq,spid,spmc,jm,dw,dj,sl,zje,lr,jbr,"
                            "czy,ck,ywf,ggxh,ys) values(:bz,:djh,:kdrq,:spid,:spmc,:jm,:dw,:dj,"
                            ":sl,:zje,:lr,:jbr,:czy,:ck,:ywf,:ggxh,:ys)"),
             {{":bz", QStringLiteral("cj")},
              {":djh", text(b.billNo)},
              {":kdrq", rq},
              {":spid", text(l.spid)},
              {":spmc", text(l.spmc)},
              {":jm", text(l.jm)},
              {":dw", text(l.dw)},
              {":dj", money(l.price)},
              {":sl", l.quantity},
              {":zje", money(l.amount)},
              {":lr", 0},
              {":jbr", text(b.handlerName)},
              {":czy", text(b.operatorName)},
              {":ck", text(b.warehouseName)},
              {":ywf", text(b.supplierName)},
              {":ggxh", text(l.ggxh)},
              {":ys", text(l.ys)}});
        exec(c,
             QStringLiteral("insert into tempspbd(rq,spid,spmc,cg,ct,cj,xs,xt,xj,czy)"
                            " values(:rq,:spid,:spmc,:cg,0,0,0,0,0,:czy)"),
             {{":rq", rq},
              {":spid", text(l.spid)},
              {":spmc", text(l.spmc)},
              {":cg", l.quantity},
              {":czy", text(b.operatorName)}});

        // One indexed read of the stock row; the new cost follows from the row as read.
        QSqlQuery stock = exec(c, QStringLiteral("select sl, cbj from kc where spid=:spid and ck=:ck"),
                               {{":spid", text(l.spid)}, {":ck", b.warehouseId}});
        if (stock.next()) {
            const int onHand = stock.value(0).toInt();
            const Currency cost = MovingAverageCost(onHand, Currency::fromVariant(stock.value(1)),
                                                    l.quantity, l.price);
            stock.finish();
            exec(c,
                 QStringLiteral("update kc set sl=coalesce(sl,0)+:sl, cbj=:cbj"
                                " where spid=:spid and ck=:ck"),
                 {{":sl", l.quantity},
                  {":cbj", money(cost)},
                  {":spid", text(l.spid)},
                  {":ck", b.warehouseId}});
        } else {
            stock.finish();
            exec(c,
                 QStringLiteral("insert into kc(spid,sl,cbj,ck) values(:spid,:sl,:cbj,:ck)"),
                 {{":spid", text(l.spid)},
                  {":sl", l.quantity},
                  {":cbj", money(MovingAverageCost(0, Currency(), l.quantity, l.price))},
                  {":ck", b.warehouseId}});
        }

        // Only this goods item: other goods' empty totals stay empty.
        exec(c, QStringLiteral("update spxx set kc=coalesce(kc,0)+:sl where id=:spid"),
             {{":sl", l.quantity}, {":spid", text(l.spid)}});
    }

    DecreaseSupplierBalance(b.supplierId, b.due - b.paid - r.discountGranted, c);
    return QString();
}

} // namespace

PurchaseBooking BookPurchaseBill(const PurchaseBill &bill, Db::Connection &c)
{
    PurchaseBooking r;
    r.error = RunInTransaction(c, [&] { return book(bill, c, r); });
    r.ok = r.error.isEmpty();
    return r;
}

PurchaseLineWrite WritePurchaseLine(const QString &billNo, bool firstLine, const QString &spid,
                                    int quantity, Currency price, Db::Connection &c)
{
    PurchaseLineWrite r;
    r.billNo = billNo;
    if (quantity <= 0) {
        r.error = QStringLiteral("数量不能为0，请确认!");
        return r;
    }
    r.error = RunInTransaction(c, [&] {
        if (firstLine) {
            LockBillNumbers(c);
            // The next number skips every number holding a header or lines, so one draw does.
            r.billNo = ClaimBillNumber(
                r.billNo, {{QStringLiteral("jhd"), QStringLiteral("id")},
                           {QStringLiteral("jhsp"), QStringLiteral("jhid")}},
                [&] { return GetBillNoByJhrq(QStringLiteral("CJ"), QStringLiteral("jhd"), c); },
                c);
        }
        const Binds key{{":jhid", text(r.billNo)}, {":spid", text(spid)}};
        const QString sql =
            any(c, QStringLiteral("select 1 from jhsp where jhid=:jhid and spid=:spid"), key)
                ? QStringLiteral("update jhsp set sl=:sl, dj=:dj, zje=:zje"
                                 " where jhid=:jhid and spid=:spid")
                : QStringLiteral("insert into jhsp(jhid,spid,sl,dj,zje)"
                                 " values(:jhid,:spid,:sl,:dj,:zje)");
        Binds binds = key;
        binds << qMakePair(QStringLiteral(":sl"), QVariant(quantity))
              << qMakePair(QStringLiteral(":dj"), money(price))
              << qMakePair(QStringLiteral(":zje"), money(price * quantity));
        exec(c, sql, binds);
        return QString();
    });
    r.ok = r.error.isEmpty();
    if (!r.ok)
        r.billNo = billNo;   // nothing was written under a new number
    return r;
}

const DraftTables &PurchaseDraft()
{
    static const DraftTables draft{{QStringLiteral("jhd"), QStringLiteral("id")},
                                   {QStringLiteral("jhsp"), QStringLiteral("jhid")}};
    return draft;
}

QString PurchaseLogText(const QString &billNo, int lines, Currency paid)
{
    QString s = QStringLiteral("增加进货单:") + billNo + QStringLiteral(",共")
                + QString::number(lines) + QStringLiteral("商品。");
    if (!paid.isZero())
        s += QStringLiteral("金额:") + paid.toString() + QStringLiteral("元。");
    return s;
}
