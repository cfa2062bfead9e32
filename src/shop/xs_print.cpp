#include "shop/xs_print.h"

#include "core/CoreSql.h"
#include "shop/Globalsjxc.h"
#include "shop/xs_booking.h"

#include <QVariant>

namespace {

QString day(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

Currency boxAmount(const QString &text)
{
    try {
        return ParseMoneyText(text);
    } catch (...) {
        return Currency();
    }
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
    amounts.saved = in.state == QStringLiteral("[已审核]");
    amounts.walkIn = in.customerName.trimmed() == QStringLiteral("散客");
    if (!amounts.walkIn) {
        try {
            amounts.customerDebt = GetCustomerDebt(in.customerId);
        } catch (...) {
        }
    }

    // The customer's contacts; unreadable ones stay empty. The remark is the bill's own, the
    // one a reprint reads from the header, not the customer's note.
    QString lxr, lxdh, lxdz;
    try {
        QSqlQuery q = CoreSql::run(QStringLiteral("select lxr, lxdh, lxdz from khxx where id=:id"),
                                   {{QStringLiteral(":id"), in.customerId}});
        if (q.next()) {
            lxr = q.value(0).toString().trimmed();
            lxdh = q.value(1).toString().trimmed();
            lxdz = q.value(2).toString().trimmed();
        }
    } catch (...) {
    }

    job.variables = {
        {QStringLiteral("ck"), in.warehouse},
        {QStringLiteral("rq"), day(in.date)},
        {QStringLiteral("dh"), in.billNo},
        {QStringLiteral("yfje"), SalesAmountsLine(amounts)},
        {QStringLiteral("sfje"), in.paidText},
        {QStringLiteral("jbr"), in.handler},
        {QStringLiteral("czy"), in.operatorName},
        {QStringLiteral("khmc"), in.customerName},
        {QStringLiteral("lxr"), lxr},
        {QStringLiteral("lxdh"), lxdh},
        {QStringLiteral("lxdz"), lxdz},
        {QStringLiteral("bz"), in.note},
        {QStringLiteral("sm"), in.remark},
    };
    return job;
}

std::optional<BillPrintJob> TodaySalePrintJob(const TodaySaleRow &row,
                                              const Report::RowSource *lines)
{
    QSqlQuery q = CoreSql::run(QStringLiteral("select yfje, sfje, bz from lsxsd where id=:id"),
                               {{QStringLiteral(":id"), row.id}});
    if (!q.next())
        return std::nullopt;
    const Currency due = Currency::fromVariant(q.value(0));
    const Currency paid = Currency::fromVariant(q.value(1));
    BillPrintJob job;
    job.templateName = QStringLiteral("xsdd.rmf");
    job.missing = MissingTemplateMessage::FullPath;
    job.company = CompanyVariables::None;
    job.lines = lines;
    const QString blank = QStringLiteral(" ");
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
