#include "shop/xs_reprint.h"

#include "platform/db/Statement.h"
#include "shop/Globalsjxc.h"

#include <QSqlQuery>

namespace {

Currency absolute(Currency v) { return v < Currency() ? -v : v; }

bool startsWithUpper(const QString &text, const QString &prefix)
{
    return text.left(prefix.size()).toUpper() == prefix;
}

} // namespace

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
    job.db = c.db();
    auto &v = job.variables;
    v.append({QStringLiteral("ck"), row.warehouse.trimmed()});
    v.append({QStringLiteral("rq"), Db::day(row.date)});
    v.append({QStringLiteral("dh"), row.id});

    const QString due = absolute(row.due).toString();
    const QString paid = absolute(row.paid).toString();
    if (job.templateName == QLatin1String("posxs.rmf")) {
        v.append({QStringLiteral("yfje"), due});
        v.append({QStringLiteral("fk"), paid});
        v.append({QStringLiteral("fkfs"), QStringLiteral(":")});
        v.append({QStringLiteral("zl"), QStringLiteral(":")});
    } else {
        QString sentence = QStringLiteral("应付金额:") + due + QStringLiteral("元，实付金额:")
                           + paid;
        const bool walkIn = row.customerName.trimmed() == QStringLiteral("散客");
        // A member's till bill has no customer row and so no balance to show.
        if (!walkIn && row.due != row.paid && row.customerId) {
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
    v.append({QStringLiteral("sm"), QString()});
    return job;
}
