/*
 * Turns a sale or a sales return into a print job: template name, company lines, state text and
 * the list of named variables the template shows. SalesPreviewJob works from the texts of the
 * window; BookedSalePrintJob rebuilds those same texts from the stored header and passes them
 * through it, so a reprint follows the same path as the first print. SalesReturnPrintJob and
 * TodaySalePrintJob fill their own lists. Contacts and the customer's debt are extras whose read
 * errors are swallowed, while a failing header read reaches the caller.
 */
#include "shop/xs_print.h"

#include "platform/db/Connection.h"
#include "core/CoreSql.h"
#include "core/ShopSchema.h"
#include "shop/Globalsjxc.h"
#include "shop/xs_booking.h"

#include <QVariant>

namespace {

using Db::day;

// The amount in a box's text; a text ParseMoneyText refuses counts as zero, so a half-typed amount
// does not stop the preview.
Currency boxAmount(const QString &text)
{
    try {
        return ParseMoneyText(text);
    } catch (...) {
        return Currency();
    }
}

struct CustomerContacts {
    QString person, phone, address, note;
};

// The customer's contacts and note, trimmed; unreadable ones stay empty.
CustomerContacts readContacts(int customerId)
{
    CustomerContacts r;
    // Covers the reading of the values too: a failure leaves the contacts blank and the bill still
    // prints. A customer id without a row gives the same blanks.
    try {
        QSqlQuery q = Db::run(Db::shared(),
            QStringLiteral("select lxr, lxdh, lxdz, bz from khxx where id=:id"),
            {{QStringLiteral(":id"), customerId}});
        if (q.next()) {
            r.person = q.value(0).toString().trimmed();
            r.phone = q.value(1).toString().trimmed();
            r.address = q.value(2).toString().trimmed();
            r.note = q.value(3).toString().trimmed();
        }
    } catch (...) {
    }
    return r;
}

} // namespace

BillPrintJob SalesPreviewJob(const SalesPreviewInput &in, const Report::RowSource *lines)
{
    BillPrintJob job;
    job.templateName = QStringLiteral("xsdd.rmf");
    job.missing = MissingTemplateMessage::RelativeName;
    job.company = CompanyVariables::IssuerAndShortName;
    job.state = in.state;
    job.lines = lines;

    SalesAmountsInput amounts;
    amounts.due = boxAmount(in.dueText);
    amounts.paid = boxAmount(in.paidText);
    // The state text doubles as the switch for the amounts line: exactly this caption means a
    // saved bill, whose debt is already in the customer's total. Changing the caption in one place
    // only would make a booked bill print as one being entered.
    amounts.saved = in.state == QStringLiteral("[已审核]");
    amounts.walkIn = in.customerName.trimmed() == WalkInCustomerName;
    // A walk-in customer's amounts line shows no debt, so the query is spared. If the query fails,
    // customerDebt keeps its default and the bill prints all the same.
    if (!amounts.walkIn) {
        try {
            amounts.customerDebt = GetCustomerDebt(in.customerId);
        } catch (...) {
        }
    }

    // The remark is the bill's own, the one a reprint reads from the header, not the
    // customer's note.
    const CustomerContacts contacts = readContacts(in.customerId);

    // Two remarks travel separately: bz is the bill's own note, sm is what the save left owed or
    // granted. In a sales return bz carries the customer's note instead.
    job.variables = {
        {QStringLiteral("ck"), in.warehouse},
        {QStringLiteral("rq"), day(in.date)},
        {QStringLiteral("dh"), in.billNo},
        {QStringLiteral("yfje"), SalesAmountsLine(amounts)},
        {QStringLiteral("sfje"), in.paidText},
        {QStringLiteral("jbr"), in.handler},
        {QStringLiteral("czy"), in.operatorName},
        {QStringLiteral("khmc"), in.customerName},
        {QStringLiteral("lxr"), contacts.person},
        {QStringLiteral("lxdh"), contacts.phone},
        {QStringLiteral("lxdz"), contacts.address},
        {QStringLiteral("bz"), in.note},
        {QStringLiteral("sm"), in.remark},
    };
    return job;
}

BillPrintJob SalesReturnPrintJob(const SalesPreviewInput &in, const Report::RowSource *lines)
{
    BillPrintJob job;
    job.templateName = QStringLiteral("xstd.rmf");
    job.missing = MissingTemplateMessage::RelativeName;
    // The issuing company (开单单位) as on the sales bill.
    job.company = CompanyVariables::IssuerAndShortName;
    job.state = in.state;
    job.lines = lines;
    const Currency due = boxAmount(in.dueText);
    const Currency refunded = boxAmount(in.paidText);
    // The chosen customer's, not whichever row the customer list stands on.
    const CustomerContacts contacts = readContacts(in.customerId);
    // With 100 due and 80 refunded, 20 is owed and sm names it; a refund equal to or above the
    // amount due leaves sm empty.
    const Currency owed = due - refunded;
    job.variables = {
        {QStringLiteral("ck"), in.warehouse},
        {QStringLiteral("rq"), day(in.date)},
        {QStringLiteral("dh"), in.billNo},
        {QStringLiteral("yfje"), MoneyToChinese(due)},
        {QStringLiteral("sfje"), MoneyToChinese(refunded)},
        {QStringLiteral("jbr"), in.handler},
        {QStringLiteral("czy"), in.operatorName},
        {QStringLiteral("khmc"), in.customerName.trimmed()},
        {QStringLiteral("lxr"), contacts.person},
        {QStringLiteral("lxdh"), contacts.phone},
        {QStringLiteral("lxdz"), contacts.address},
        {QStringLiteral("bz"), contacts.note},
        {QStringLiteral("sm"), owed > Currency() ? QStringLiteral("此单欠款:") + owed.toString()
                                                         + QStringLiteral("元")
                                                   : QString()},
    };
    return job;
}

// Reads through SaleLinesSql, so a till line shows what was taken, not its amount before the
// discount.
Report::MemoryTable BookedSaleLines(const QString &billNo)
{
    return ReadPrintLines(SaleLinesSql(), {{QStringLiteral(":dh"), billNo}});
}

std::optional<BillPrintJob> BookedSalePrintJob(const QString &billNo,
                                               const Report::RowSource *lines)
{
    // The left joins with coalesce keep a bill printable when its warehouse, handler or customer
    // row is gone: the name is then empty. The test on kh passes over held till bills, which are
    // not sales yet.
    QSqlQuery q = Db::run(Db::shared(),
        QStringLiteral("select coalesce(c.ckmc,''), d.xsrq, coalesce(y.ygmc,''), d.czy,"
                       " coalesce(k.khmc,''), d.kh, d.yfje, d.sfje, d.yhje from lsxsd d"
                       " left join ckxx c on c.id=d.ck left join ygxx y on y.id=d.jbr"
                       " left join khxx k on k.id=d.kh where d.id=:id and d.kh<>0"),
        {{QStringLiteral(":id"), billNo}});
    if (!q.next())
        return std::nullopt;
    SalesPreviewInput in;
    in.warehouse = q.value(0).toString();
    // Only the first ten characters are the day; a stored time after them would make the parse
    // fail and leave an invalid date.
    in.date = QDate::fromString(q.value(1).toString().left(10), QStringLiteral("yyyy-MM-dd"));
    in.billNo = billNo;
    in.handler = q.value(2).toString();
    in.operatorName = q.value(3).toString();
    in.customerName = q.value(4).toString();
    in.customerId = q.value(5).toInt();
    const Currency due = Currency::fromVariant(q.value(6));
    const Currency paid = Currency::fromVariant(q.value(7));
    const Currency granted = Currency::fromVariant(q.value(8));
    // Frees the statement before the queries that follow on the same connection (the stored
    // remark, the debt, the contacts).
    q.finish();
    // The boxes show money texts once the bill is booked.
    in.dueText = due.toMoneyText();
    in.paidText = paid.toMoneyText();
    in.state = QStringLiteral("[已审核]");
    // Rebuilt from the stored amounts: for 100 due, 90 paid and 10 granted, BillRemark gets a
    // difference of 10 and a grant of 10, enough to tell a discount from a debt.
    in.remark = BillRemark(due - paid, granted);
    // The remark is read from the header table named by SalesDraft, the one the query above reads.
    in.note = StoredRemark(SalesDraft().header, billNo);
    return SalesPreviewJob(in, lines);
}

std::optional<BillPrintJob> TodaySalePrintJob(const TodaySaleRow &row,
                                              const Report::RowSource *lines)
{
    // Only the amounts and the remark are read fresh; the names and the date are taken from the
    // list row, so they print as the list showed them.
    QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select yfje, sfje, bz from lsxsd where id=:id"),
                               {{QStringLiteral(":id"), row.id}});
    if (!q.next())
        return std::nullopt;
    // Read as amounts, not texts, since they are needed both in Chinese figures and in digits.
    const Currency due = Currency::fromVariant(q.value(0));
    const Currency paid = Currency::fromVariant(q.value(1));
    BillPrintJob job;
    job.templateName = QStringLiteral("xsdd.rmf");
    job.missing = MissingTemplateMessage::FullPath;
    job.company = CompanyVariables::None;
    job.lines = lines;
    // No contacts are queried on this path and the company lines are switched off, so gsjc, lxdh
    // and lxdz are given a single space.
    const QString blank = QStringLiteral(" ");
    // yfje spells both amounts in Chinese figures, while sfje is the paid amount in digits without
    // its sign: −50 prints as 50.
    job.variables = {
        {QStringLiteral("ck"), row.warehouse},
        {QStringLiteral("rq"), day(row.date)},
        {QStringLiteral("dh"), row.id},
        {QStringLiteral("yfje"), QStringLiteral("应付:") + MoneyToChinese(due) + QStringLiteral("，实付:")
                                     + MoneyToChinese(paid) + QStringLiteral("。")},
        {QStringLiteral("sfje"), (paid < Currency() ? -paid : paid).toString()},
        {QStringLiteral("bz"), q.value(2).toString().trimmed()},
        {QStringLiteral("jbr"), row.handler},
        {QStringLiteral("czy"), row.operatorName},
        {QStringLiteral("khmc"), row.customerName.trimmed()},
        {QStringLiteral("gsjc"), blank},
        {QStringLiteral("lxdh"), blank},
        {QStringLiteral("lxdz"), blank},
    };
    return job;
}
