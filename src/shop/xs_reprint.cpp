/*
 * Reprints a saved sale, till sale or return from its stored data. ReadSalesReprintRow fetches the
 * header, ReadSalesReprintLines the lines, and SalesReprintJob picks the template from the row and
 * fills the variables; till bills follow the receipt's layout, the others the bill's. The caller
 * passes the row from one step to the next, and the queries run on the connection given. Side data
 * (pay kind, card, points, debt, contacts) is read under its own try, so a failure there costs
 * that detail and not the print; errors in reading header or lines go to the caller.
 */
#include "shop/xs_reprint.h"

#include "core/ShopSchema.h"
#include "platform/db/Statement.h"
#include "shop/BillLines.h"
#include "shop/Globalsjxc.h"

#include <QSqlQuery>

namespace {

Currency absolute(Currency v) { return v < Currency() ? -v : v; }

// Only the text is raised to upper case, so the prefix must be given in capitals: "xs001" matches
// "XS". A text shorter than the prefix does not match.
bool startsWithUpper(const QString &text, const QString &prefix)
{
    return text.left(prefix.size()).toUpper() == prefix;
}

// What the till stored with its bill: the payment kind's text and the member card paid with
// (empty for a walk-in sale). Unreadable: both empty.
struct TillStored {
    QString payKind;
    QString cardNo;
};

// The bill type decides the table and also the column: a return keeps its pay kind in zffs of
// xsthd, a sale in fkfs of lsxsd. A bill that is not found gives the same empty result as a failed
// read.
TillStored tillStored(const SalesReprintRow &row, Db::Connection &c)
{
    const bool isReturn = row.djlx.endsWith(QStringLiteral("退货"));
    try {
        QSqlQuery q = Db::run(
            c,
            isReturn ? QStringLiteral("select zffs, hykh from xsthd where id=:id")
                     : QStringLiteral("select fkfs, hykh from lsxsd where id=:id"),
            {{QStringLiteral(":id"), Db::text(row.id)}});
        if (!q.next())
            return {};
        return {PosPayKindText(q.value(0).toInt()), q.value(1).toString().trimmed()};
    } catch (const std::exception &) {
        return {};   // printed without them rather than not at all
    }
}

// The card's points as they stand; unreadable: empty.
QString memberPoints(const QString &cardNo, Db::Connection &c)
{
    try {
        return Currency::fromVariant(Db::scalar(c, QStringLiteral("select jf from hygl"
                                                                  " where hykh=:hykh"),
                                                {{QStringLiteral(":hykh"), Db::text(cardNo)}}))
            .toString();
    } catch (const std::exception &) {
        return QString();
    }
}

// Always two decimals, as the receipt shows them: 5 becomes "5.00".
QString receiptAmount(Currency amount) { return amount.format(QStringLiteral("0.00")); }

} // namespace

// Kinds count from 1 while the array counts from 0: 1 gives 现金 and 5 gives 联合结账. Anything else,
// such as the 0 that a null column converts to, gives an empty text instead of reading outside the
// array. A new kind needs both a text and a higher upper bound.
QString PosPayKindText(int kind)
{
    static const char *const texts[] = {"现金", "储值卡", "信用卡", "代价券", "联合结账"};
    return kind >= 1 && kind <= 5 ? QString::fromUtf8(texts[kind - 1]) : QString();
}

std::optional<SalesReprintRow> ReadSalesReprintRow(const QString &billNo, Db::Connection &c)
{
    // With a card on the bill the name is the member's or empty, not a customer's, since kh then
    // may hold a member's id that happens to equal a customer's. Without a card the customer's
    // name comes first.
    QSqlQuery q = Db::run(
        c,
        QStringLiteral("select d.id, case when d.zt='pos' then 'POS销售' else '商品销售' end,"
                       " coalesce(c.ckmc,''), d.xsrq, d.yfje, d.sfje, coalesce(y.ygmc,''),"
                       " d.czy, case when coalesce(d.hykh,'')<>'' then coalesce(m.hyxm,'')"
                       " else coalesce(k.khmc,m.hyxm,'') end, k.id"
                       " from lsxsd d left join khxx k on k.id=d.kh"
                       " left join hygl m on m.hykh=d.hykh left join ckxx c on c.id=d.ck"
                       " left join ygxx y on y.id=d.jbr where d.id=:id and d.kh<>0"),
        {{QStringLiteral(":id"), Db::text(billNo)}});
    if (!q.next())
        return std::nullopt;
    SalesReprintRow r;
    r.id = q.value(0).toString();
    r.djlx = q.value(1).toString();
    r.warehouse = q.value(2).toString();
    // A date stored with its time reads as text on some kinds.
    r.date = QDate::fromString(q.value(3).toString().left(10), QStringLiteral("yyyy-MM-dd"));
    r.due = Currency::fromVariant(q.value(4));
    r.paid = Currency::fromVariant(q.value(5));
    r.handler = q.value(6).toString();
    r.operatorName = q.value(7).toString();
    r.customerName = q.value(8).toString();
    // k.id comes from the joined row, not from the bill's kh: it is null when no customer matches,
    // and customerId then stays unset, which later skips the debt and the contacts.
    if (!q.value(9).isNull())
        r.customerId = q.value(9).toInt();
    return r;
}

Report::MemoryTable ReadSalesReprintLines(const QString &billNo, Db::Connection &c)
{
    return ReadPrintLines(SavedBillLinesSql(SavedBillKind::Sale),
                          {{QStringLiteral(":dh"), billNo}}, c);
}

// The type is tested before the number because the till numbers its bills "XS" as well; in the
// other order a till sale would print on the ordinary sales template. What is neither counts as a
// return.
QString SalesReprintTemplate(const SalesReprintRow &row)
{
    if (startsWithUpper(row.djlx, QStringLiteral("POS")))
        return QStringLiteral("posxs.rmf");
    if (startsWithUpper(row.id, QStringLiteral("XS")))
        return QStringLiteral("xsdd.rmf");
    return QStringLiteral("xstd.rmf");
}

BillPrintJob SalesReprintJob(const SalesReprintRow &row, const Report::RowSource *lines,
                             Db::Connection &c)
{
    BillPrintJob job;
    job.templateName = SalesReprintTemplate(row);
    job.missing = MissingTemplateMessage::FullPath;
    job.company = CompanyVariables::ShortNameEverywhere;
    job.state = QStringLiteral("[已审核]");
    job.lines = lines;
    // The job gets the database of the same connection the row was read on, not the shared one.
    job.db = c.db();
    auto &v = job.variables;
    v.append({QStringLiteral("ck"), row.warehouse.trimmed()});
    v.append({QStringLiteral("rq"), Db::day(row.date)});
    v.append({QStringLiteral("dh"), row.id});

    // Signs are dropped for printing: amounts of −30 and 30 both read as 30.
    const QString due = absolute(row.due).toString();
    const QString paid = absolute(row.paid).toString();
    if (job.templateName == QLatin1String("posxs.rmf")) {
        // As the customer's receipt printed it: no state line, a member's sale on the member
        // receipt with the card and its points, the amounts with two decimals, the kind paid
        // with and the change.
        job.state.reset();
        const TillStored stored = tillStored(row, c);
        // A return stays on the plain receipt even when a card is stored with it. The template
        // changes inside this branch, after the test on its name, so the receipt variables below
        // are still filled for a member.
        if (!stored.cardNo.isEmpty() && !row.djlx.endsWith(QStringLiteral("退货"))) {
            job.templateName = QStringLiteral("poshy.rmf");
            // A setting that cannot be read counts as switched off, so the receipt claims no
            // points earned.
            const bool pointsKept = [&] {
                try {
                    return IsMemberPointsEnabled(c);
                } catch (const std::exception &) {
                    return false;
                }
            }();
            v.append({QStringLiteral("hybh"), stored.cardNo});
            // One point for each unit paid: a sale paid with 58 shows 58, or zero when points are
            // not kept. The card's total, hyzjf, is read now and so includes whatever happened
            // since the sale.
            v.append({QStringLiteral("hybcjf"),
                      (pointsKept ? absolute(row.paid) : Currency()).toString()});
            v.append({QStringLiteral("hyzjf"), memberPoints(stored.cardNo, c)});
        }
        v.append({QStringLiteral("yfje"), receiptAmount(absolute(row.due))});
        v.append({QStringLiteral("fk"), receiptAmount(absolute(row.paid))});
        v.append({QStringLiteral("fkfs"), stored.payKind});
        // The change is paid minus due: 50 handed over for 47.50 gives "2.50".
        v.append({QStringLiteral("zl"), receiptAmount(absolute(row.paid) - absolute(row.due))});
    } else {
        // Left open after the paid figure so that either ending fits: 100 due and 60 paid closes
        // with "元。", or goes on with "元，总欠款:" and the debt before the same closing.
        QString sentence = QStringLiteral("应付金额:") + due + QStringLiteral("元，实付金额:")
                           + paid;
        const bool walkIn = row.customerName.trimmed() == WalkInCustomerName;
        // A member's till bill has no customer row and so no balance to show.
        if (!walkIn && row.due != row.paid && row.customerId) {
            // If the debt cannot be read, the exception comes before anything is appended, so the
            // sentence is still whole when it is closed below.
            try {
                sentence += QStringLiteral("元，总欠款:")
                            + GetCustomerDebt(*row.customerId, c).toString();
            } catch (const std::exception &) {
                // Printed without the balance rather than not at all.
            }
        }
        v.append({QStringLiteral("yfje"), sentence + QStringLiteral("元。")});
    }
    v.append({QStringLiteral("sfje"), MoneyToChinese(row.paid)});
    v.append({QStringLiteral("jbr"), row.handler.trimmed()});
    v.append({QStringLiteral("czy"), row.operatorName.trimmed()});

    // By the bill's own customer row: two customers may share a name.
    QStringList contacts(4);
    // Tells a failed read from an empty one: without a customer row the four variables are passed
    // as empty texts, after a failed query they are left out of the job altogether.
    bool read = true;
    if (row.customerId) {
        try {
            QSqlQuery q = Db::run(c, QStringLiteral("select lxr, lxdh, lxdz, bz from khxx"
                                                    " where id=:id"),
                                  Db::named({{QStringLiteral("id"), *row.customerId}}));
            if (q.next())
                for (int i = 0; i < 4; ++i)
                    contacts[i] = q.value(i).toString().trimmed();
        } catch (const std::exception &) {
            read = false;
        }
    }
    if (read) {
        v.append({QStringLiteral("lxr"), contacts[0]});
        v.append({QStringLiteral("lxdh"), contacts[1]});
        v.append({QStringLiteral("lxdz"), contacts[2]});
    }
    v.append({QStringLiteral("khmc"), row.customerName.trimmed()});
    if (read)
        v.append({QStringLiteral("bz"), contacts[3]});
    // Passed empty: unlike BookedSalePrintJob, this reprint does not work out what was left owed
    // or granted.
    v.append({QStringLiteral("sm"), QString()});
    return job;
}
