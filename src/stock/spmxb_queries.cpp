#include "stock/spmxb_queries.h"

#include "platform/db/Statement.h"
#include "shop/BillLines.h"
#include "shop/Globalsjxc.h"
#include "stock/AmountSentence.h"

#include <QSqlQuery>

namespace {

// One kind of journal row and how the list shows it.
struct Selection {
    const char *condition;
    const char *ywf;
    const char *rksl;
    const char *cksl;
    const char *zje;
};

// "查询" and "所有单据": purchases, sales returns, overflows and transfers into the warehouse
// in; purchase returns, sales, losses and transfers out of it out, their amounts unsigned but
// the losses'. Two selections rather than one per kind: every listing prepares the statement
// anew, and a shorter one halves the time of one goods item's year.
const Selection AllKinds[] = {
    {"coalesce(bz,'') in ('cj','xt','by') or (coalesce(bz,'')='db' and sl>0)",
     "case when bz='db' then '仓库调入' else ywf end", "case when bz='by' then sl else abs(sl) end",
     "0", "zje"},
    {"coalesce(bz,'') in ('ct','xs','bs') or (coalesce(bz,'')='db' and sl<0)",
     "case when bz='db' then '仓库调出' else ywf end", "0", "abs(sl)",
     "case when bz='bs' then zje else abs(zje) end"},
};

// The menu's listings keep the amounts as booked, but for the purchase returns.
QList<Selection> selectionsOf(MovementKind kind)
{
    switch (kind) {
    case MovementKind::All:
        return QList<Selection>(std::begin(AllKinds), std::end(AllKinds));
    case MovementKind::Purchases:
        return {{"coalesce(bz,'')='cj'", "ywf", "sl", "0", "zje"}};
    case MovementKind::PurchaseReturns:
        return {{"coalesce(bz,'')='ct'", "ywf", "0", "abs(sl)", "abs(zje)"}};
    case MovementKind::Sales:
        return {{"coalesce(bz,'')='xs'", "ywf", "0", "abs(sl)", "zje"}};
    case MovementKind::SalesReturns:
        return {{"coalesce(bz,'')='xt'", "ywf", "abs(sl)", "0", "zje"}};
    case MovementKind::Transfers:
        return {{"coalesce(bz,'')='db' and sl<0", "'仓库调出'", "0", "abs(sl)", "zje"},
                {"coalesce(bz,'')='db' and sl>0", "'仓库调入'", "sl", "0", "zje"}};
    case MovementKind::Losses:
        return {{"coalesce(bz,'')='bs'", "ywf", "0", "abs(sl)", "zje"}};
    case MovementKind::Overflows:
        return {{"coalesce(bz,'')='by'", "ywf", "sl", "0", "zje"}};
    }
    return {};
}

QString text(const QVariant &v) { return v.isNull() ? QString() : v.toString().trimmed(); }

// The contact lines print a blank for a missing value.
QString contact(const QVariant &v)
{
    const QString t = text(v);
    return t.isEmpty() ? QStringLiteral(" ") : t;
}

struct BillKindInfo {
    const char *mark;
    const char *templateName;
    const char *header;
    SavedBillKind lines;
    bool sale;
};

const BillKindInfo BillKinds[] = {
    {"CJ", "cgjh.rmf", "jhd", SavedBillKind::Purchase, false},
    {"CT", "cgth.rmf", "thd", SavedBillKind::PurchaseReturn, false},
    {"XS", "xsdd.rmf", "lsxsd", SavedBillKind::Sale, true},
    {"XT", "xstd.rmf", "xsthd", SavedBillKind::SaleReturn, true},
};

} // namespace

StockStatement GoodsMovementStatement(const QString &goodsId, const QDate &from, const QDate &to,
                                      const QString &warehouseName, MovementKind kind)
{
    // Each selection searches the goods item's rows of the period by the journal's (spid, kdrq)
    // index and tests the kind on the rows found (the kind wrapped, so that SQLite never reads
    // a whole year of one kind through the (bz, kdrq) index instead); union all keeps two equal
    // rows of one bill apart.
    StockStatement s;
    QStringList parts;
    int n = 0;
    for (const Selection &sel : selectionsOf(kind)) {
        ++n;
        const QString id = QStringLiteral("spid%1").arg(n);
        const QString d1 = QStringLiteral("d%1a").arg(n);
        const QString d2 = QStringLiteral("d%1b").arg(n);
        QString part = QStringLiteral(
                           "select djh, spid, kdrq, %1 as ywf, %2 as rksl, %3 as cksl, dj,"
                           " %4 as zje, ck, jbr, czy from tempxsph where spid=:%5 and kdrq>=:%6"
                           " and kdrq<=:%7 and (%8)")
                           .arg(QString::fromUtf8(sel.ywf), QString::fromUtf8(sel.rksl),
                                QString::fromUtf8(sel.cksl), QString::fromUtf8(sel.zje), id, d1,
                                d2, QString::fromUtf8(sel.condition));
        s.params.insert(id, goodsId);
        s.params.insert(d1, Db::day(from));
        s.params.insert(d2, QString(Db::day(to) + QStringLiteral(" 23:59:59")));
        if (!warehouseName.isEmpty()) {
            const QString ck = QStringLiteral("ck%1").arg(n);
            part += QStringLiteral(" and ck=:") + ck;
            s.params.insert(ck, warehouseName);
        }
        parts << part;
    }
    s.sql = parts.join(QStringLiteral(" union all ")) + QStringLiteral(" order by kdrq, djh");
    return s;
}

StockStatement GoodsStockStatement(const QString &goodsId)
{
    StockStatement s;
    s.sql = QStringLiteral("select b.spid, a.spmc, c.ckmc, b.sl, b.cbj as cbje, a.dw, a.ggxh,"
                           " a.sccs, a.bz, c.id as ckxxid from spxx a, kc b, ckxx c"
                           " where a.id=b.spid and b.spid=:spid and b.ck=c.id order by c.id");
    s.params.insert(QStringLiteral("spid"), goodsId);
    return s;
}

std::optional<MovementReprint> MovementReprintOf(const MovementRow &row, Db::Connection &c)
{
    const BillKindInfo *kind = nullptr;
    for (const BillKindInfo &k : BillKinds)
        if (row.djh.contains(QLatin1String(k.mark))) {
            kind = &k;
            break;
        }
    if (!kind)
        return std::nullopt;

    MovementReprint r;
    r.lines = std::make_shared<Report::MemoryTable>(
        ReadPrintLines(SavedBillLinesSql(kind->lines), {{QStringLiteral(":dh"), row.djh}}, c));
    BillPrintJob &job = r.job;
    job.templateName = QString::fromLatin1(kind->templateName);
    job.missing = MissingTemplateMessage::RelativeName;
    job.company = CompanyVariables::None;
    job.lines = r.lines.get();
    job.db = c.db();

    const QString partnerColumn = kind->sale ? QStringLiteral("kh") : QStringLiteral("ghs");
    QSqlQuery header = Db::run(
        c, QStringLiteral("select yfje, sfje, bz, %1 from %2 where id=:id")
               .arg(partnerColumn, QString::fromLatin1(kind->header)),
        {{QStringLiteral(":id"), row.djh}});
    const bool found = header.next();
    const Currency due = found ? Currency::fromVariant(header.value(0)) : Currency();
    const Currency paid = found ? Currency::fromVariant(header.value(1)) : Currency();
    const QString remark = found ? text(header.value(2)) : QString();
    const int partner = found ? header.value(3).toInt() : 0;

    // A supplier bill shows no debt; a sale's debt is that of its own customer, by id: two
    // customers may share a name, and the till writes a member's name as the description.
    std::optional<Currency> debt;
    r.sale = kind->sale;
    if (kind->sale) {
        r.customerId = partner;
        if (row.ywf.trimmed() != QStringLiteral("散客"))
            debt = GetCustomerDebt(partner, c);
    }

    auto &v = job.variables;
    v.append({QStringLiteral("ck"), row.ck});
    v.append({QStringLiteral("rq"), Db::day(row.day)});
    v.append({QStringLiteral("dh"), row.djh});
    v.append({QStringLiteral("yfje"), BillAmountSentence(due, paid, debt)});
    v.append({QStringLiteral("bz"), remark});
    v.append({QStringLiteral("jbr"), row.jbr});
    v.append({QStringLiteral("czy"), row.czy});

    const QString name = kind->sale ? QStringLiteral("khmc") : QStringLiteral("ghsmc");
    QSqlQuery p = Db::run(c, QStringLiteral("select %1, lxdh, lxdz from %2 where id=:id")
                                 .arg(name, kind->sale ? QStringLiteral("khxx")
                                                       : QStringLiteral("ghsxx")),
                          {{QStringLiteral(":id"), partner}});
    const bool partnerFound = p.next();
    v.append({name, partnerFound ? text(p.value(0)) : QString()});
    v.append({QStringLiteral("lxdh"), partnerFound ? contact(p.value(1)) : QString()});
    v.append({QStringLiteral("lxdz"), partnerFound ? contact(p.value(2)) : QString()});
    return r;
}
