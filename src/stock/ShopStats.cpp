/*
 * Computes the business figures of a period and builds the statements for salesperson sales, goods
 * statistics, goods ranking and the stock alarm, with the print job of a salesperson's bill. The
 * analysis runs its statements straight away through one Analysis object, which holds the shared
 * bindings and counts the progress. The listing functions run nothing: they return the statement
 * and, apart from the stock alarm, clear *params and fill it with the values to bind. One map
 * therefore serves one statement at a time.
 */
#include "stock/ShopStats.h"

#include "core/SearchPattern.h"
#include "platform/db/Statement.h"
#include "shop/BillLines.h"
#include "shop/Globalsjxc.h"
#include "stock/AmountSentence.h"
#include "stock/fk_booking.h"

#include <QLocale>
#include <QSqlQuery>

namespace {

QString endOfDay(const QDate &d) { return Db::day(d) + QStringLiteral(" 23:59:59"); }

// " and <column>>=:<name>f and <column><=:<name>t".
QString period(const QString &column, const QString &name, const QDate &from, const QDate &to,
               QVariantMap *params)
{
    // The name is a prefix: "p1" gives the parameters p1f and p1t, so several periods can stand in
    // one statement.
    params->insert(name + QLatin1Char('f'), Db::day(from));
    params->insert(name + QLatin1Char('t'), endOfDay(to));
    return QStringLiteral(" and %1>=:%2f and %1<=:%2t").arg(column, name);
}

// SQL's sum over no rows is null, not 0, so a period without bills arrives here as null.
qint64 wholeNumber(const QVariant &v) { return v.isNull() ? 0 : v.toLongLong(); }

// The analysis' statements share one condition per header table: its date column in the period
// and, for a warehouse, its ck.
class Analysis
{
public:
    // The statements of one analysis, for its progress.
    static constexpr int Statements = 13;

    // The connection and the progress callback are kept by reference, so both must outlive the
    // object. A warehouseId of 0 means all warehouses.
    Analysis(Db::Connection &c, const QDate &from, const QDate &to, int warehouseId,
             const std::function<void(int, int)> &progress)
        : m_c(c), m_progress(progress)
    {
        m_binds = {{QStringLiteral(":f"), Db::day(from)}, {QStringLiteral(":t"), endOfDay(to)}};
        // :ck has to stay the last binding, because stock() takes it from the end of the list.
        if (warehouseId != 0)
            m_binds.append({QStringLiteral(":ck"), warehouseId});
        m_warehouse = warehouseId != 0;
    }

    // "<alias>.<date> between the ends [and <alias>.ck=:ck]".
    QString where(const char *alias, const char *dateColumn) const
    {
        QString w = QStringLiteral("%1.%2>=:f and %1.%2<=:t")
                        .arg(QLatin1String(alias), QLatin1String(dateColumn));
        if (m_warehouse)
            w += QStringLiteral(" and %1.ck=:ck").arg(QLatin1String(alias));
        return w;
    }

    // The first row's values of a statement over the period.
    QSqlQuery row(const QString &sql) const
    {
        // The statements passed in are aggregates without a group by, which return one row even
        // when no bill matches, so the result of next() needs no check. Progress moves on only
        // after the statement has succeeded.
        QSqlQuery q = Db::run(m_c, sql, m_binds);
        q.next();
        ran();
        return q;
    }

    // count(*), sum(yfje), sum(sfje) of a header table; the sums 0 when empty.
    void headers(const char *table, const char *dateColumn, qint64 *count, Currency *due,
                 Currency *paid) const
    {
        QSqlQuery q = row(QStringLiteral("select count(*), sum(h.yfje), sum(h.sfje) from %1 h"
                                         " where %2")
                              .arg(QLatin1String(table), where("h", dateColumn)));
        *count = wholeNumber(q.value(0));
        *due = Currency::fromVariant(q.value(1));
        *paid = Currency::fromVariant(q.value(2));
    }

    // count(*) of a header table without money.
    qint64 count(const char *table, const char *dateColumn) const
    {
        return wholeNumber(row(QStringLiteral("select count(*) from %1 h where %2")
                                   .arg(QLatin1String(table), where("h", dateColumn)))
                               .value(0));
    }

    // sum(sl) and sum(zje) of the lines of the period's bills.
    void lines(const char *lineTable, const char *billColumn, const char *table,
               const char *dateColumn, qint64 *qty, Currency *amount = nullptr) const
    {
        // Period and warehouse are tested on the header and not on the lines, so a line counts by
        // its bill's date and ck. The join on the bill's id leaves out lines without a header.
        QSqlQuery q = row(QStringLiteral("select sum(l.sl), sum(l.zje) from %1 l join %2 h"
                                         " on h.id=l.%3 where %4")
                              .arg(QLatin1String(lineTable), QLatin1String(table),
                                   QLatin1String(billColumn), where("h", dateColumn)));
        *qty = wholeNumber(q.value(0));
        if (amount)
            *amount = Currency::fromVariant(q.value(1));
    }

    // Stock is not of a period: only the warehouse is bound.
    QSqlQuery stock() const
    {
        // The dates are left out of the bindings because these statements have no :f or :t.
        QSqlQuery q = m_warehouse
                          ? Db::run(m_c, QStringLiteral("select sum(sl), sum(sl*cbj) from kc"
                                                        " where ck=:ck"),
                                    {m_binds.last()})
                          : Db::run(m_c, QStringLiteral("select sum(sl), sum(sl*cbj) from kc"));
        q.next();
        ran();
        return q;
    }

private:
    void ran() const
    {
        // Counts up before reporting, so the calls run from (1, 13) to (13, 13). The counter is
        // mutable because the query methods are const. An empty callback is skipped, and then
        // nothing is counted.
        if (m_progress)
            m_progress(++m_done, Statements);
    }

    Db::Connection &m_c;
    const std::function<void(int, int)> &m_progress;
    mutable int m_done = 0;
    Db::Binds m_binds;
    bool m_warehouse = false;
};

Currency absolute(Currency value) { return value.raw() < 0 ? -value : value; }

} // namespace

// Writes each figure into *f as soon as it is known, so an exception from a statement leaves the
// earlier figures new and the later ones as they were.
void RunBusinessAnalysis(const QDate &from, const QDate &to, int warehouseId,
                         BusinessFigures *f, Db::Connection &c,
                         const std::function<void(int done, int total)> &progress)
{
    const Analysis a(c, from, to, warehouseId, progress);
    // Each side's money is kept until its partner figures: the sheet shows them after the
    // overflows, and a failure before them leaves the old partner figures standing.
    Currency purchasePaid, purchaseReturnPaid, salesPaid, salesReturnPaid;
    // Shared by the four headers calls; each result has to be copied out before the next call
    // overwrites it.
    Currency due;

    a.headers("jhd", "jhrq", &f->purchaseBills, &due, &purchasePaid);
    a.lines("jhsp", "jhid", "jhd", "jhrq", &f->purchaseQty);
    f->purchaseAmount = due;
    a.headers("thd", "thrq", &f->purchaseReturnBills, &due, &purchaseReturnPaid);
    a.lines("thsp", "thid", "thd", "thrq", &f->purchaseReturnQty);
    // A return total may be negative, so its sign is removed before subtracting: purchases of 1000
    // and returns of -200 give a difference of 800, not 1200.
    f->purchaseReturnAmount = absolute(due);
    f->purchaseQtyDiff = f->purchaseQty - f->purchaseReturnQty;
    f->purchaseAmountDiff = f->purchaseAmount - f->purchaseReturnAmount;

    a.headers("lsxsd", "xsrq", &f->salesBills, &due, &salesPaid);
    a.lines("lsxssp", "xsid", "lsxsd", "xsrq", &f->salesQty);
    f->salesAmount = due;
    a.headers("xsthd", "xsrq", &f->salesReturnBills, &due, &salesReturnPaid);
    a.lines("xsthsp", "xsid", "xsthd", "xsrq", &f->salesReturnQty);
    f->salesReturnAmount = absolute(due);
    f->salesQtyDiff = f->salesQty - f->salesReturnQty;
    f->salesAmountDiff = f->salesAmount - f->salesReturnAmount;

    f->lossBills = a.count("bsd", "bsrq");
    a.lines("bssp", "bsid", "bsd", "bsrq", &f->lossQty, &f->lossAmount);
    f->overflowBills = a.count("byd", "byrq");
    a.lines("bysp", "byid", "byd", "byrq", &f->overflowQty, &f->overflowAmount);
    // Only the overflow total loses its sign; the loss total is kept as summed.
    f->overflowAmount = absolute(f->overflowAmount);

    // An empty side counts as 0: purchases without returns are payable in full.
    f->payable = f->purchaseAmount - f->purchaseReturnAmount;
    // The money paid back gets the same treatment as the amounts: 900 paid and -150 on returns
    // leave 750.
    f->paid = purchasePaid - absolute(purchaseReturnPaid);
    f->receivable = f->salesAmount - f->salesReturnAmount;
    f->received = salesPaid - absolute(salesReturnPaid);

    QSqlQuery s = a.stock();
    // A null sum, as when no stock row matches, stays unset here, so it can be told from a stock
    // that adds up to 0.
    f->stockQty = s.value(0).isNull() ? std::nullopt : std::optional<qint64>(s.value(0).toLongLong());
    f->stockValue = Currency::fromVariant(s.value(1));
}

// ---- sales by salesperson ---------------------------------------------------------------------

namespace {

// `paid` is what the bill's row lists as paid: a sale's own money, not what receipts listed
// beside it added to its sfje later, so that each yuan received counts once.
QString salesBills(const char *table, const QString &paid, int part, const QDate &from,
                   const QDate &to, int handlerId, QVariantMap *params)
{
    // The part number becomes the prefix of the parameters, p1f, p1t and p1j for part 1, so the
    // statements joined by the caller do not share a name.
    const QString name = QStringLiteral("p%1").arg(part);
    // The left joins keep a bill whose handler, warehouse or customer row is missing. The name
    // falls back from the customer to the member and then to an empty text, while khid stays null
    // without a customer row.
    QString sql = QStringLiteral(
        "select d.id as id, d.xsrq as xsrq, coalesce(y.ygmc,'') as ygmc,"
        " coalesce(c.ckmc,'') as ckmc, d.bz as bz, d.yfje as yfje, %2 as sfje, d.czy as czy,"
        " coalesce(k.khmc,m.hyxm,'') as khmc, k.id as khid"
        " from %1 d left join ygxx y on y.id=d.jbr left join khxx k on k.id=d.kh"
        " left join hygl m on m.hykh=d.hykh left join ckxx c on c.id=d.ck where d.kh<>0")
        .arg(QLatin1String(table), paid);
    sql += period(QStringLiteral("d.xsrq"), name, from, to, params);
    // A handlerId of 0 lists the bills of all handlers, and j is then not put into the map.
    if (handlerId != 0) {
        sql += QStringLiteral(" and d.jbr=:%1j").arg(name);
        params->insert(name + QLatin1Char('j'), handlerId);
    }
    return sql;
}

} // namespace

QString SalespersonSalesSql(const QDate &from, const QDate &to, int handlerId,
                            QVariantMap *params)
{
    params->clear();
    // Lists sales, returns and customer receipts as rows of one shape. A sale of 100 with 60 paid
    // at once and 40 by a later receipt shows 60 and 40 as sfje, adding up to 100; the receipt's
    // yfje is 0, so the amount due is not counted twice. Union all keeps rows that happen to be
    // equal, which union would merge. The three column lists must agree in order. A receipt needs
    // both its handler and its customer row to be listed.
    QString sql = salesBills("lsxsd", SaleOwnMoneySql(QStringLiteral("d")), 1, from, to,
                             handlerId, params)
                  + QStringLiteral(" union all ")
                  + salesBills("xsthd", QStringLiteral("d.sfje"), 2, from, to, handlerId, params)
                  + QStringLiteral(
                      " union all select f.id as id, f.fkrq as xsrq, y.ygmc as ygmc, '' as ckmc,"
                      " f.bz as bz, 0 as yfje, f.paid as sfje, f.czy as czy, k.khmc as khmc,"
                      " k.id as khid from ")
              + VoucherPaymentsSql(PaymentSide::Customer)
              + QStringLiteral(" f join ygxx y on y.id=f.jbr join khxx k on k.id=f.kh where 1=1");
    sql += period(QStringLiteral("f.fkrq"), QStringLiteral("p3"), from, to, params);
    if (handlerId != 0) {
        sql += QStringLiteral(" and f.jbr=:p3j");
        params->insert(QStringLiteral("p3j"), handlerId);
    }
    return sql;
}

QString SalespersonLinesSql(const QString &billNo)
{
    // The number chooses between the two statements and is not itself part of the text returned.
    return SavedBillLinesSql(billNo.contains(QLatin1String("XS")) ? SavedBillKind::Sale
                                                                   : SavedBillKind::SaleReturn);
}

std::optional<QString> SalespersonTemplate(const QString &billNo)
{
    // Raised to capitals first, so "xt12" also finds its template. XS is tested before XT and wins
    // if a number holds both; a number with neither has no template.
    const QString n = billNo.toUpper();
    if (n.contains(QLatin1String("XS")))
        return QStringLiteral("xsdd.rmf");
    if (n.contains(QLatin1String("XT")))
        return QStringLiteral("xstd.rmf");
    return std::nullopt;
}

BillPrintJob SalespersonPrintJob(const SalespersonBillRow &row, const Report::RowSource *lines,
                                 Db::Connection &c)
{
    BillPrintJob job;
    // A number without a template leaves the job with an empty template name; no error is raised
    // here.
    job.templateName = SalespersonTemplate(row.id).value_or(QString());
    job.missing = MissingTemplateMessage::RelativeName;
    job.company = CompanyVariables::None;
    job.lines = lines;
    job.db = c.db();
    auto &v = job.variables;
    v.append({QStringLiteral("ck"), row.warehouse});
    v.append({QStringLiteral("rq"), Db::day(row.date)});
    v.append({QStringLiteral("dh"), row.id});
    // Three cases are told apart: for "散客" no debt is passed at all, a named customer without an
    // id passes a zero debt, and one with an id has the debt read from the database. That read
    // stands outside the try block below, so its exception reaches the caller.
    std::optional<Currency> debt;
    if (row.customerName != QStringLiteral("散客"))
        debt = row.customerId ? GetCustomerDebt(*row.customerId, c) : Currency();
    v.append({QStringLiteral("yfje"), BillAmountSentence(row.due, row.paid, debt)});
    // Printed without its sign, so a return's -50 appears as 50; the sentence above gets the
    // signed amounts.
    v.append({QStringLiteral("sfje"), absolute(row.paid).toString()});
    v.append({QStringLiteral("jbr"), row.handler});
    v.append({QStringLiteral("czy"), row.operatorName});
    // Declared ahead of the read and appended after it, so lxdh and lxdz are set in all cases,
    // empty if there is no id, no row or a failed read.
    QString phone, address;
    if (row.customerId) {
        try {
            QSqlQuery q = Db::run(c, QStringLiteral("select lxdh, lxdz from khxx where id=:id"),
                                  {{QStringLiteral(":id"), *row.customerId}});
            if (q.next()) {
                phone = q.value(0).toString().trimmed();
                address = q.value(1).toString().trimmed();
            }
        } catch (const std::exception &) {
            // Printed with the row's own values and an empty telephone and address.
        }
    }
    v.append({QStringLiteral("lxdh"), phone});
    v.append({QStringLiteral("lxdz"), address});
    v.append({QStringLiteral("khmc"), row.customerName.trimmed()});
    return job;
}

// ---- goods sales statistics and ranking ------------------------------------------------------

QString GoodsSalesStatsSql(const QDate &from, const QDate &to, const QString &text,
                           QVariantMap *params)
{
    params->clear();
    // With sl 4, zje 100 and lr 20, cbdj is (100-20)/4 = 20 and mll is 20/100*100 = 20. The case
    // branches give 0 where sl or zje is 0, instead of dividing by it. The inner join drops sales
    // rows whose goods item no longer has a spxx row.
    QString sql = QStringLiteral(
        "select a.ggxh as ggxh, a.ys as ys, b.djh as djh, b.kdrq as kdrq, b.spid as spid,"
        " b.spmc as spmc, b.dw as dw, b.dj as dj,"
        " case when b.sl=0 then 0 else (b.zje-b.lr)/b.sl end as cbdj, b.sl as sl, b.zje as zje,"
        " b.lr as lr, case when b.zje=0 then 0 else b.lr/b.zje*100 end as mll,"
        " b.jbr as ygmc, b.ck as ck"
        " from tempxsph b join spxx a on a.id=b.spid where b.bz in ('xs','xt')");
    sql += period(QStringLiteral("b.kdrq"), QStringLiteral("p"), from, to, params);
    // The text may match either jm or spmc, with one parameter for each; blank text leaves the
    // whole period listed.
    if (!text.trimmed().isEmpty()) {
        params->insert(QStringLiteral("t1"), ContainsPattern(text));
        params->insert(QStringLiteral("t2"), ContainsPattern(text));
        sql += QStringLiteral(" and (lower(a.jm) like :t1 escape '!'"
                              " or lower(a.spmc) like :t2 escape '!')");
    }
    return sql;
}

QString GoodsSalesRankingSql(const QDate &from, const QDate &to, const QString &text,
                             QVariantMap *params)
{
    params->clear();
    // The sums are repeated rather than referred to by alias: neither engine lets a select
    // name its own aggregates. The stock is looked up per listed item by its index, rather
    // than summed for every goods item of the shop.
    QString sql = QStringLiteral(
        "select a.id as spid, a.spmc as spmc, a.dw as dw, a.ggxh as ggxh, a.ys as ys,"
        " b.zsl as zsl, b.xsjj as xsjj, b.xse as xse, b.zlr as zlr, b.mll as mll,"
        " (select sum(k.sl) from kc k where k.spid=a.id) as kc"
        " from (select spid, sum(sl) as zsl, sum(zje) as xse,"
        " case when sum(sl)=0 then 0 else sum(zje)/sum(sl) end as xsjj, sum(lr) as zlr,"
        " case when sum(zje)=0 then 0 else sum(lr)/sum(zje)*100 end as mll"
        " from tempxsph where bz in ('xs','xt')");
    // Must be appended before the group by, while the inner select's where is still open; there it
    // limits the rows that are summed.
    sql += period(QStringLiteral("kdrq"), QStringLiteral("p"), from, to, params);
    // Keeps goods that have a stock row, even one of quantity 0. Exists does not multiply the
    // result when an item has several kc rows, as a join would.
    sql += QStringLiteral(
        " group by spid) b join spxx a on a.id=b.spid"
        " where exists (select 1 from kc k where k.spid=a.id)");
    // Filters the finished groups through the outer where, and by jm alone, unlike the statistics
    // above.
    if (!text.trimmed().isEmpty()) {
        params->insert(QStringLiteral("t"), ContainsPattern(text));
        sql += QStringLiteral(" and lower(a.jm) like :t escape '!'");
    }
    return sql;
}

// ---- stock alarm ------------------------------------------------------------------------------

QString StockAlarmSql(bool alarmOnly)
{
    // The comparison is strict: with zdkc 10, an item is listed at kc 9 but not at 10. A null on
    // either side also keeps it off the alarm list.
    return alarmOnly ? QStringLiteral("select * from spxx where zdkc>kc")
                     : QStringLiteral("select * from spxx");
}
