/*
 * Builds the query text for the supplier and customer ledgers and turns the listed rows into a
 * balance caption and a voucher proposal; no query is run here. Each public query builder empties
 * the caller's map, then joins text fragments whose helpers add the bound values to that map, so
 * text and map must be used together. Dates, partner ids and partner names travel as bound values,
 * and where a builder takes a partner id, 0 stands for all partners. The last functions work on
 * amounts already fetched, where a positive figure is still owed and a negative one is paid ahead.
 */
#include "stock/wlzw_sql.h"

#include "platform/db/Statement.h"

namespace {

// "and <column>>=:<from> and <column><=:<to>" with the bounds as stored dates are compared.
QString period(const QString &column, int part, const QDate &from, const QString &to,
               QVariantMap *params)
{
    // The part number keeps the bounds of each union arm apart: part 2 yields :from2 and :to2.
    // Reusing a number inside one statement would overwrite the earlier arm's values in the map.
    // Both ends are inclusive, and the upper one arrives as finished text because some callers
    // append a time of day.
    const QString f = QStringLiteral("from%1").arg(part);
    const QString t = QStringLiteral("to%1").arg(part);
    params->insert(f, Db::day(from));
    params->insert(t, to);
    return QStringLiteral(" and %1>=:%2 and %1<=:%3").arg(column, f, t);
}

// Money paid or received only: a partner's opening balance is kept as a voucher row, but it
// is what was owed when the partner was entered, not a payment.
QString moneyOnly(const QString &fkfs, QVariantMap *params)
{
    // The null test is needed because in SQL a null compared with <> is not true, so rows without
    // a payment kind would silently drop out.
    params->insert(QStringLiteral("opening"), QStringLiteral("期初应付"));
    return QStringLiteral(" and (%1 is null or %1<>:opening)").arg(fkfs);
}

// A cash journal row's amount as the list shows it: what the shop paid (suppliers) or received
// (customers), the money given back on a return counting against it. The journal keeps a
// purchase's payment negative and a sale's receipt positive, and a return's refund with the
// sign of the bill it returns (other readers rely on that), so only the list turns it round.
QString journalAmount(PaymentSide side)
{
    // The text refers to the journal as x, so the enclosing query must give xjyh that alias. A
    // purchase payment stored as -500 is listed as 500, while a CT refund stored as -80 stays -80.
    // For customers a receipt of 300 stays 300 and an XT refund of 80 becomes -80.
    const bool supplier = side == PaymentSide::Supplier;
    // The percent sign straight after %1 is the SQL wildcard and survives the substitution, giving
    // for example like 'CT%'.
    return QStringLiteral("case when x.did like '%1%' then %2 else %3 end")
        .arg(supplier ? QStringLiteral("CT") : QStringLiteral("XT"),
             supplier ? QStringLiteral("x.je") : QStringLiteral("-x.je"),
             supplier ? QStringLiteral("-x.je") : QStringLiteral("x.je"));
}

// Id 0 adds neither a condition nor a value, so the map holds a partner value only when the text
// mentions it. Arms of one union pass different names, such as ghsid, ghsid1 and ghsid2.
QString partner(const QString &column, const QString &name, int id, QVariantMap *params)
{
    if (id == 0)
        return QString();
    params->insert(name, id);
    return QStringLiteral(" and %1=:%2").arg(column, name);
}

} // namespace

// Joins three arms: purchase bills, vouchers tied to no bill, and returns. The first arm names the
// columns for the whole union and for the final order by, so the other arms must keep the same 13
// columns in the same order. An untied payment of 200 enters as -200, which lets qkje be summed
// straight into a balance. Staff and warehouse are left joined so that a bill lacking either is
// still listed.
QString SupplierLedgerSql(int supplierId, const QDate &from, const QDate &to, QVariantMap *params)
{
    params->clear();
    const QString end = Db::day(to);
    return QStringLiteral(
               "select h.id as id, s.ghsmc as ghsmc, h.ghs as ghs, h.jhrq as fkrq,"
               " '进货支付' as fkfs, h.yfje, h.sfje, h.yhje, coalesce(h.yfje,0)-coalesce(h.sfje,0) as qkje, h.jbr,"
               " coalesce(y.ygmc,'') as ygmc, h.czy, coalesce(c.ckmc,'') as ckmc"
               " from jhd h join ghsxx s on s.id=h.ghs left join ckxx c on c.id=h.ck"
               " left join ygxx y on y.id=h.jbr where 1=1")
           + partner(QStringLiteral("h.ghs"), QStringLiteral("ghsid"), supplierId, params)
           + period(QStringLiteral("h.jhrq"), 1, from, end, params)
           + QStringLiteral(
               " union all select f.id, s.ghsmc, f.ghs, f.fkrq, f.fkfs, -f.fkje, 0, 0, -f.fkje,"
               " f.jbr, coalesce(y.ygmc,''), f.czy, ''"
               " from ghsfk f join ghsxx s on s.id=f.ghs left join ygxx y on y.id=f.jbr"
               " where f.fkje<>0 and (f.jhid is null or f.jhid='')")
           + partner(QStringLiteral("f.ghs"), QStringLiteral("ghsid1"), supplierId, params)
           + period(QStringLiteral("f.fkrq"), 2, from, end, params)
           + QStringLiteral(
               " union all select t.id, s.ghsmc, t.ghs, t.thrq, '退货返还', t.yfje, t.sfje, 0,"
               " coalesce(t.yfje,0)-coalesce(t.sfje,0), t.jbr, coalesce(y.ygmc,''), t.czy,"
               " coalesce(c.ckmc,'')"
               " from thd t join ghsxx s on s.id=t.ghs left join ckxx c on c.id=t.ck"
               " left join ygxx y on y.id=t.jbr where 1=1")
           + partner(QStringLiteral("t.ghs"), QStringLiteral("ghsid2"), supplierId, params)
           + period(QStringLiteral("t.thrq"), 3, from, end, params)
           + QStringLiteral(" order by fkrq, id");
}

// Has the same arm structure as the supplier ledger, with sales, returns and untied vouchers. For
// a sale yhje also reduces the debt: yfje 100, sfje 60 and yhje 10 leave a qkje of 30. The
// coalesce calls matter because one null amount would make the whole difference null.
QString CustomerLedgerSql(int customerId, const QDate &from, const QDate &to, QVariantMap *params)
{
    params->clear();
    // Sale times can fall later than midnight, and a bound holding only the day would sort before
    // them and lose the last day's rows.
    const QString end = Db::day(to) + QStringLiteral(" 23:59:59");
    return QStringLiteral(
               "select d.id as id, k.khmc as khmc, k.id as khid, d.xsrq as fkrq, '商品销售付款' as fkfs,"
               " d.yfje, d.sfje, d.yhje,"
               " coalesce(d.yfje,0)-coalesce(d.sfje,0)-coalesce(d.yhje,0) as qkje,"
               " coalesce(y.ygmc,'') as jbr, d.czy, coalesce(c.ckmc,'') as ckmc"
               " from lsxsd d join khxx k on k.id=d.kh left join ygxx y on y.id=d.jbr"
               " left join ckxx c on c.id=d.ck where 1=1")
           + partner(QStringLiteral("d.kh"), QStringLiteral("khid"), customerId, params)
           + period(QStringLiteral("d.xsrq"), 1, from, end, params)
           + QStringLiteral(
               " union all select t.id, k.khmc, k.id, t.xsrq, '销售退款支出', t.yfje, t.sfje, 0,"
               " coalesce(t.yfje,0)-coalesce(t.sfje,0), coalesce(y.ygmc,''), t.czy,"
               " coalesce(c.ckmc,'')"
               " from xsthd t join khxx k on k.id=t.kh left join ygxx y on y.id=t.jbr"
               " left join ckxx c on c.id=t.ck where 1=1")
           + partner(QStringLiteral("t.kh"), QStringLiteral("khid1"), customerId, params)
           + period(QStringLiteral("t.xsrq"), 2, from, end, params)
           + QStringLiteral(
               " union all select f.id, k.khmc, k.id, f.fkrq, f.fkfs, -f.fkje, 0, 0, -f.fkje,"
               " '', f.czy, ''"
               " from khfk f join khxx k on k.id=f.kh where (f.xsid is null or f.xsid='')")
           + partner(QStringLiteral("f.kh"), QStringLiteral("khid2"), customerId, params)
           + period(QStringLiteral("f.fkrq"), 3, from, end, params)
           + QStringLiteral(" order by fkrq, id");
}

// Combines voucher payments with cash journal rows whose did starts with C. Vouchers are matched
// by supplier id but the journal by the name in gkmc, which is why both are passed in and must
// belong to the same supplier.
QString SupplierPaymentsSql(int supplierId, const QString &supplierName, const QDate &from,
                            const QDate &to, QVariantMap *params)
{
    params->clear();
    const QString end = Db::day(to);
    // Stays empty for id 0, and the name passed in is then ignored.
    QString journalName;
    if (supplierId != 0) {
        params->insert(QStringLiteral("gkmc"), supplierName);
        journalName = QStringLiteral(" and x.gkmc=:gkmc");
    }
    // The fragment from VoucherPaymentsSql is placed where a table would stand and is aliased a;
    // this query relies on it offering id, ghs, fkrq, fkfs, paid, jbr and bz.
    return QStringLiteral("select a.id as id, a.fkrq as rq, a.fkfs as fkfs, a.paid as je,"
                          " b.ghsmc as ghsmc, coalesce(c.ygmc,'') as ygmc, a.bz as bz from ")
           + VoucherPaymentsSql(PaymentSide::Supplier)
           + QStringLiteral(" a join ghsxx b on b.id=a.ghs left join ygxx c on c.id=a.jbr"
                            " where a.paid<>0")
           + moneyOnly(QStringLiteral("a.fkfs"), params)
           + partner(QStringLiteral("a.ghs"), QStringLiteral("ghsid"), supplierId, params)
           + period(QStringLiteral("a.fkrq"), 1, from, end, params)
           + QStringLiteral(" union all select x.did, x.rq, x.dlx, ")
           + journalAmount(PaymentSide::Supplier)
           + QStringLiteral(", x.gkmc, x.jbr, x.bz from xjyh x where x.did like 'C%'")
           + journalName + period(QStringLiteral("x.rq"), 2, from, end, params)
           + QStringLiteral(" order by rq, id");
}

// Combines journal rows whose did starts with X, sales bills that have no journal row, and voucher
// receipts. The not exists test keeps the first two arms apart, so a sale's money is not listed
// twice. The period parts run 1, 3, 2; they only have to differ, not follow the order of the arms.
QString CustomerReceiptsSql(int customerId, const QString &customerName, const QDate &from,
                            const QDate &to, QVariantMap *params)
{
    params->clear();
    const QString end = Db::day(to) + QStringLiteral(" 23:59:59");
    // Only the journal arm is filtered by name; the bill and voucher arms use the customer id
    // under khid1 and khid.
    QString journalName;
    if (customerId != 0) {
        params->insert(QStringLiteral("gkmc"), customerName);
        journalName = QStringLiteral(" and x.gkmc=:gkmc");
    }
    return QStringLiteral("select x.gkmc as gkmc, x.rq as rq, x.did as did, x.dlx as dlx, ")
           + journalAmount(PaymentSide::Customer)
           + QStringLiteral(" as je, x.jbr as jbr, x.bz as bz from xjyh x where x.did like 'X%'")
           + journalName + period(QStringLiteral("x.rq"), 1, from, end, params)
           // Sales bills booked before sales wrote their cash row: the money each took when it
           // was booked, read from the bill. The till's bills and every bill with a cash row
           // are listed by that row.
           + QStringLiteral(" union all select k.khmc, d.xsrq, d.id, '商品销售', %1,"
                            " coalesce(y.ygmc,''), null"
                            " from lsxsd d join khxx k on k.id=d.kh"
                            " left join ygxx y on y.id=d.jbr"
                            " where coalesce(d.zt,'')<>'pos' and %1<>0"
                            " and not exists (select 1 from xjyh x where x.did=d.id)")
                 .arg(SaleOwnMoneySql(QStringLiteral("d")))
           + partner(QStringLiteral("d.kh"), QStringLiteral("khid1"), customerId, params)
           + period(QStringLiteral("d.xsrq"), 3, from, end, params)
           + QStringLiteral(" union all select k.khmc, f.fkrq, f.id, f.fkfs, f.paid,"
                            " coalesce(y.ygmc,''), f.bz from ")
           + VoucherPaymentsSql(PaymentSide::Customer)
           + QStringLiteral(" f join khxx k on k.id=f.kh left join ygxx y on y.id=f.jbr"
                            " where f.paid<>0")
           + moneyOnly(QStringLiteral("f.fkfs"), params)
           + partner(QStringLiteral("f.kh"), QStringLiteral("khid"), customerId, params)
           + period(QStringLiteral("f.fkrq"), 2, from, end, params)
           + QStringLiteral(" order by rq, did");
}

namespace {

// Net sales per goods item of the period at what was charged (a till line keeps its list-price
// amount in zje and the money taken in zhje); `partnerGoods` narrows the items (an "in" list).
QString goodsSalesSql(const QString &partnerGoods, const QDate &from, const QDate &to,
                      QVariantMap *params)
{
    // The map is not cleared here, because the caller may already have bound the value that
    // partnerGoods refers to.
    const QString end = Db::day(to) + QStringLiteral(" 23:59:59");
    // Returns enter with their signs turned, so the outer sum is net: 5 sold for 50 and 2 returned
    // for 20 give newsl 3 and newzje 30. The inner join leaves out items with no movement in the
    // period, and an item that was only returned shows negative figures. partnerGoods decides
    // which items appear, but the sums still cover sales to all customers.
    return QStringLiteral("select a.id as spid, a.spmc, a.dw, b.newsl, b.newzje, a.kc, a.ggxh,"
                          " a.sccs, a.bz from spxx a join"
                          " (select spid, sum(sl) as newsl, sum(zje) as newzje from"
                          " (select p.spid as spid, p.sl as sl, coalesce(p.zhje,p.zje) as zje"
                          " from lsxssp p join lsxsd d on d.id=p.xsid where 1=1")
           + period(QStringLiteral("d.xsrq"), 1, from, end, params)
           + QStringLiteral(" union all select r.spid, -r.sl, -coalesce(r.zhje,r.zje)"
                            " from xsthsp r join xsthd t on t.id=r.xsid where 1=1")
           + period(QStringLiteral("t.xsrq"), 2, from, end, params)
           + QStringLiteral(") u group by spid) b on b.spid=a.id")
           + (partnerGoods.isEmpty() ? QString() : QStringLiteral(" where a.id in (") + partnerGoods + QLatin1Char(')'))
           + QStringLiteral(" order by a.id");
}

} // namespace

// Lists the goods that appear on any purchase bill of the supplier, whatever its date; the period
// limits only the sales being summed.
QString SupplierGoodsSalesSql(int supplierId, const QDate &from, const QDate &to,
                              QVariantMap *params)
{
    // Must come before the insert below, since clearing afterwards would remove the value that
    // :ghsid needs.
    params->clear();
    QString goods;
    if (supplierId != 0) {
        params->insert(QStringLiteral("ghsid"), supplierId);
        goods = QStringLiteral("select e.spid from jhsp e join jhd f on f.id=e.jhid"
                               " where f.ghs=:ghsid");
    }
    return goodsSalesSql(goods, from, to, params);
}

// The customer's own sale lines, of any date, select the items. Id 0 leaves the selection empty,
// which goodsSalesSql takes as no restriction.
QString CustomerGoodsSql(int customerId, const QDate &from, const QDate &to, QVariantMap *params)
{
    params->clear();
    QString goods;
    if (customerId != 0) {
        params->insert(QStringLiteral("khid"), customerId);
        goods = QStringLiteral("select e.spid from lsxssp e join lsxsd f on f.id=e.xsid"
                               " where f.kh=:khid");
    }
    return goodsSalesSql(goods, from, to, params);
}

// Purchases and returns are summed per supplier before they are joined. Joined row by row, 3 bills
// and 2 returns would make 6 rows, counting each bill twice and each return three times. The inner
// join means a supplier needs a purchase in the period to be listed, while missing returns count
// as 0.
QString SupplierAccountsSql(const QDate &from, const QDate &to, QVariantMap *params)
{
    params->clear();
    const QString end = Db::day(to);
    return QStringLiteral("select s.ghsmc as ghsmc, a.y+coalesce(b.y,0) as 进货金额,"
                          " a.p+coalesce(b.p,0) as 付款金额 from ghsxx s join"
                          " (select ghs, sum(yfje) as y, sum(sfje) as p from jhd where 1=1")
           + period(QStringLiteral("jhrq"), 1, from, end, params)
           + QStringLiteral(" group by ghs) a on a.ghs=s.id left join"
                            " (select ghs, sum(yfje) as y, sum(sfje) as p from thd where 1=1")
           + period(QStringLiteral("thrq"), 2, from, end, params)
           + QStringLiteral(" group by ghs) b on b.ghs=s.id order by s.id");
}

// Return totals are added with their stored sign: sales of 1000, 700 paid and returns of -100 give
// 欠款 300 and 应支付 900. The customer condition sits only in the sales subquery, which is enough
// because the left join keeps just the returns of customers found there.
QString CustomerAccountsSql(int customerId, const QDate &from, const QDate &to,
                            QVariantMap *params)
{
    params->clear();
    const QString end = Db::day(to) + QStringLiteral(" 23:59:59");
    return QStringLiteral("select k.khmc as khmc, a.s1 as 消费, a.s2 as 付款, a.s1-a.s2 as 欠款,"
                          " coalesce(b.ts,0) as 退款, a.s1+coalesce(b.ts,0) as 应支付"
                          " from khxx k join (select kh, sum(yfje) as s1, sum(sfje) as s2"
                          " from lsxsd where 1=1")
           + partner(QStringLiteral("kh"), QStringLiteral("khid"), customerId, params)
           + period(QStringLiteral("xsrq"), 1, from, end, params)
           + QStringLiteral(" group by kh) a on a.kh=k.id left join"
                            " (select kh, sum(yfje) as ts from xsthd where 1=1")
           + period(QStringLiteral("xsrq"), 2, from, end, params)
           + QStringLiteral(" group by kh) b on b.kh=k.id order by k.id");
}

// Gives one row per purchase line without summing, so an item bought on two bills appears twice.
// Rows are sorted by the bill's date although that date is not among the selected columns.
QString SupplierGoodsSuppliedSql(int supplierId, const QDate &from, const QDate &to,
                                 QVariantMap *params)
{
    params->clear();
    return QStringLiteral("select a.jhid as jhid, a.spid as spid, b.spmc, b.dw, a.sl,"
                          " a.zje as je, coalesce(d.ckmc,'') as ckmc, b.ggxh, b.sccs, b.bz"
                          " from jhsp a join spxx b on b.id=a.spid join jhd c on c.id=a.jhid"
                          " join ghsxx g on g.id=c.ghs left join ckxx d on d.id=c.ck where 1=1")
           + partner(QStringLiteral("c.ghs"), QStringLiteral("ghsid"), supplierId, params)
           + period(QStringLiteral("c.jhrq"), 1, from, Db::day(to), params)
           + QStringLiteral(" order by c.jhrq, a.jhid, a.spid");
}

// The sign picks the wording and the figure is always printed positive: -50 becomes 50 under 我方预支,
// and 50 is shown under 我方欠款.
LedgerBalance SupplierLedgerBalance(Currency owed)
{
    if (owed.isZero())
        return {SupplierBalanceUnknown, true};
    if (owed < Currency())
        return {QStringLiteral("(我方预支:") + (-owed).toString() + QStringLiteral("元)"), true};
    return {QStringLiteral("(我方欠款:") + owed.toString() + QStringLiteral("元)"), true};
}

// Mirrors the supplier version from the customer's side: a negative amount is money the customer
// has left with the shop, a positive one is debt.
LedgerBalance CustomerLedgerBalance(Currency owed)
{
    if (owed.isZero())
        return {CustomerBalanceUnknown, true};
    if (owed < Currency())
        return {QStringLiteral("(客户预存:") + (-owed).toString() + QStringLiteral("元)"), true};
    return {QStringLiteral("(客户欠款:") + owed.toString() + QStringLiteral("元)"), true};
}

// Proposes what the voucher should settle: the selected bill when it has an open amount, otherwise
// the partner's total over the listed rows. That total covers only the rows handed in, not the
// partner's whole history.
LedgerPaymentChoice ChooseLedgerPayment(PaymentSide side, const QList<LedgerRow> &rows,
                                        int current, int partnerId, const QString &partnerName)
{
    LedgerPaymentChoice r;
    // An index outside the list, such as -1 or any index into an empty list, counts as no
    // selection, and the partner passed in is used instead.
    const LedgerRow *row = current >= 0 && current < rows.size() ? &rows.at(current) : nullptr;
    r.partnerId = row ? row->partnerId : partnerId;
    r.partnerName = row ? row->partnerName : partnerName;
    // A selected row takes precedence even when its own partner is blank, so that case is refused
    // rather than falling back to the partner passed in. The refusal returns before any bill or
    // amount is set.
    if (r.partnerId == 0 || r.partnerName.trimmed().isEmpty()) {
        r.refusal = PaymentKindOf(side).partnerRefusal;
        return r;
    }
    const QChar billLetter = side == PaymentSide::Supplier ? QLatin1Char('C') : QLatin1Char('X');
    if (row) {
        // Set before the test below, so the row's id is kept even when the amount ends up being
        // the partner's total.
        r.billNo = row->id;
        // The letter is looked for anywhere in the id, so a return row such as CT or XT qualifies
        // too and may carry a negative amount. A settled bill fails the second test and goes on to
        // the total.
        if (row->id.contains(billLetter) && !row->owed.isZero()) {
            r.allBills = false;
            r.amount = row->owed;
            return r;
        }
    }
    // Signed amounts offset each other: rows of 100 and -30 for this partner add 70, and another
    // partner's 50 is skipped.
    for (const LedgerRow &listed : rows)
        if (listed.partnerId == r.partnerId)
            r.amount += listed.owed;
    return r;
}
