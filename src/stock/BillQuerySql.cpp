/*
 * Builds the select statements of the purchase and sales bill queries and fills the print job of a
 * purchase reprint. A query function first clears *params, then joins one select per header table
 * with union; period and matching append their conditions and put the values into the same map.
 * The part number in the parameter names keeps the two halves of a union apart. Typed text goes
 * into the map, not into the statement. The listings are not run here: the one read made is the
 * supplier's contact data for the reprint.
 */
#include "stock/BillQuerySql.h"

#include "platform/db/Statement.h"
#include "shop/BillLines.h"
#include "shop/BillShared.h"
#include "shop/BillTexts.h"
#include "shop/Globalsjxc.h"

#include <QSqlQuery>

namespace {

// " and <column>>=:from<n> and <column><=:to<n>", the end day to its last second.
QString period(const QString &column, int part, const QDate &from, const QDate &to,
               QVariantMap *params)
{
    // Part 2 and column t.thrq give " and t.thrq>=:from2 and t.thrq<=:to2".
    const QString f = QStringLiteral("from%1").arg(part);
    const QString t = QStringLiteral("to%1").arg(part);
    params->insert(f, Db::day(from));
    // A bound of the bare day would leave out bills stamped later on that day.
    params->insert(t, QString(Db::day(to) + QStringLiteral(" 23:59:59")));
    return QStringLiteral(" and %1>=:%2 and %1<=:%3").arg(column, f, t);
}

// " and (number like … or name like …)" for a non-blank text, else nothing.
QString matching(const QString &number, const QString &name, int part, const QString &text,
                 QVariantMap *params)
{
    const QString t = text.trimmed();
    // Blank text adds neither condition nor parameters, so the map holds no name that the
    // statement lacks.
    if (t.isEmpty())
        return QString();
    const QString a = QStringLiteral("t%1a").arg(part);
    const QString b = QStringLiteral("t%1b").arg(part);
    params->insert(a, ContainsPattern(t));
    params->insert(b, ContainsPattern(t));
    // The columns are lowered here to compare without case; '!' is the character that makes a
    // typed % or _ count as itself.
    return QStringLiteral(" and (lower(%1) like :%3 escape '!' or lower(%2) like :%4 escape '!')")
        .arg(number, name, a, b);
}

QString purchases(const QDate &from, const QDate &to, const QString &text, QVariantMap *params)
{
    // qkje counts a null amount as 0: 500 due with a null paid gives 500, where a plain
    // subtraction would give null. The closing 1=1 lets both helpers start with " and".
    return QStringLiteral(
               "select h.id as id, h.jhrq as jhrq, coalesce(c.ckmc,'') as ckmc, h.yfje as yfje,"
               " h.sfje as sfje, coalesce(h.yfje,0)-coalesce(h.sfje,0) as qkje, h.yhje as yhje,"
               " '采购进货' as djlx, coalesce(y.ygmc,'') as ygmc, s.ghsmc as ghsmc, h.czy as czy,"
               " h.ghs as ghs"
               " from jhd h join ghsxx s on s.id=h.ghs left join ckxx c on c.id=h.ck"
               " left join ygxx y on y.id=h.jbr where 1=1")
           + period(QStringLiteral("h.jhrq"), 1, from, to, params)
           + matching(QStringLiteral("h.id"), QStringLiteral("s.ghsmc"), 1, text, params);
}

QString purchaseReturns(const QDate &from, const QDate &to, const QString &text,
                        QVariantMap *params)
{
    // Union pairs columns by position, so this list must keep the order and number of the one in
    // purchases: thrq stands in for jhrq, and a 0 for yhje.
    return QStringLiteral(
               "select t.id as id, t.thrq as jhrq, coalesce(c.ckmc,'') as ckmc, t.yfje as yfje,"
               " t.sfje as sfje, coalesce(t.yfje,0)-coalesce(t.sfje,0) as qkje, 0 as yhje,"
               " '采购退货' as djlx, coalesce(y.ygmc,'') as ygmc, s.ghsmc as ghsmc, t.czy as czy,"
               " t.ghs as ghs"
               " from thd t join ghsxx s on s.id=t.ghs left join ckxx c on c.id=t.ck"
               " left join ygxx y on y.id=t.jbr where 1=1")
           + period(QStringLiteral("t.thrq"), 2, from, to, params)
           + matching(QStringLiteral("t.id"), QStringLiteral("s.ghsmc"), 2, text, params);
}

// The sales header table's rows with their names; table lsxsd or xsthd.
QString sales(const QString &table, bool returns, int part, const QDate &from, const QDate &to,
              const QString &text, QVariantMap *params)
{
    // One expression serves as the listed name and as the text searched, so a search finds the
    // name that the list shows.
    const QString customer = QStringLiteral("coalesce(k.khmc,m.hyxm,'')");
    // d.kh<>0 also drops a bill whose kh is null, since SQL does not count that comparison as
    // true.
    QString sql = QStringLiteral(
        "select d.id as id, d.xsrq as xsrq, coalesce(c.ckmc,'') as ckmc, d.yfje as yfje,"
        " d.sfje as sfje, coalesce(d.yfje,0)-coalesce(d.sfje,0) as qkje, %1 as yhje,"
        " case when d.zt='pos' then '%2' else '%3' end as djlx, coalesce(y.ygmc,'') as ygmc,"
        " %4 as khmc, d.czy as czy, k.id as khid"
        " from %5 d left join khxx k on k.id=d.kh left join hygl m on m.hykh=d.hykh"
        " left join ckxx c on c.id=d.ck left join ygxx y on y.id=d.jbr where d.kh<>0")
        .arg(returns ? QStringLiteral("0") : QStringLiteral("d.yhje"),
             returns ? QStringLiteral("POS退货") : QStringLiteral("POS销售"),
             returns ? QStringLiteral("商品退货") : QStringLiteral("商品销售"), customer, table);
    return sql + period(QStringLiteral("d.xsrq"), part, from, to, params)
           + matching(QStringLiteral("d.id"), customer, part, text, params);
}

// The prefix must be given in capitals, because only the text is raised: "cj12" matches "CJ".
bool startsWithUpper(const QString &text, const QString &prefix)
{
    return text.left(prefix.size()).toUpper() == prefix;
}

} // namespace

QString PurchaseQuerySql(PurchaseQueryKind kind, const QDate &from, const QDate &to,
                         const QString &text, QVariantMap *params)
{
    params->clear();
    QString sql;
    // All takes both halves with the union between them; the other kinds take one half and only
    // its parameters. Union removes equal rows, but never across the halves, as their djlx
    // differs.
    if (kind != PurchaseQueryKind::Returns)
        sql = purchases(from, to, text, params);
    if (kind == PurchaseQueryKind::All)
        sql += QStringLiteral(" union ");
    if (kind != PurchaseQueryKind::Purchases)
        sql += purchaseReturns(from, to, text, params);
    return sql;
}

QString SalesQuerySql(const QDate &from, const QDate &to, const QString &text, bool withReturns,
                      QVariantMap *params)
{
    params->clear();
    QString sql = sales(QStringLiteral("lsxsd"), false, 1, from, to, text, params);
    if (withReturns)
        sql += QStringLiteral(" union ")
               + sales(QStringLiteral("xsthd"), true, 2, from, to, text, params);
    return sql;
}

QString PurchaseQueryLinesSql(const QString &billNo)
{
    // The number only picks the statement and is not built into it, so it still has to be bound as
    // dh.
    return SavedBillLinesSql(billNo.contains(QLatin1String("CJ")) ? SavedBillKind::Purchase
                                                                   : SavedBillKind::PurchaseReturn);
}

QString SalesQueryLinesSql(const QString &billNo)
{
    return SavedBillLinesSql(billNo.contains(QLatin1String("XS")) ? SavedBillKind::Sale
                                                                   : SavedBillKind::SaleReturn);
}

BillPrintJob PurchaseReprintJob(const PurchaseReprintRow &row, const Report::RowSource *lines,
                                Db::Connection &c)
{
    BillPrintJob job;
    job.templateName = startsWithUpper(row.id, QStringLiteral("CJ")) ? QStringLiteral("cgjh.rmf")
                                                                     : QStringLiteral("cgth.rmf");
    job.missing = MissingTemplateMessage::FullPath;
    job.company = CompanyVariables::Issuer;
    job.state = QStringLiteral("[已审核]");
    job.lines = lines;
    job.db = c.db();
    auto &v = job.variables;
    v.append({QStringLiteral("ck"), row.warehouse.trimmed()});
    v.append({QStringLiteral("rq"), Db::day(row.date)});
    v.append({QStringLiteral("dh"), row.id});
    // As listed: a return's amounts are negative, and its print says so.
    v.append({QStringLiteral("yfje"), SignedMoneyToChinese(row.due)});
    v.append({QStringLiteral("sfje"), SignedMoneyToChinese(row.paid)});
    v.append({QStringLiteral("jbr"), row.handler.trimmed()});
    v.append({QStringLiteral("czy"), row.operatorName.trimmed()});
    // By the bill's own supplier: two suppliers may share a name.
    try {
        // This runs before the first append below, so if it throws, none of the five variables of
        // this block is set.
        QSqlQuery q = Db::run(c, QStringLiteral("select lxr, lxdh, lxdz, bz from ghsxx where id=:id"),
                              Db::named({{QStringLiteral("id"), row.supplierId}}));
        const bool found = q.next();
        // A supplier id without a row gives empty texts, without asking for a value from a query
        // that stands on no row. The name does not depend on this, as it comes from the listed
        // row.
        auto value = [&](int i) { return found ? q.value(i).toString().trimmed() : QString(); };
        v.append({QStringLiteral("lxr"), value(0)});
        v.append({QStringLiteral("lxdh"), value(1)});
        v.append({QStringLiteral("lxdz"), value(2)});
        v.append({QStringLiteral("ghsmc"), row.supplierName.trimmed()});
        v.append({QStringLiteral("bz"), value(3)});
    } catch (const std::exception &) {
        // Printed without the supplier's lines rather than not at all.
    }
    v.append({QStringLiteral("sm"), QString()});
    return job;
}
