/*
 * Turns a print job for a bill into prepared report pages and opens the preview on them. PrintBill
 * relies on PrepareBill, which loads the template, sets the job's variables, adds the company
 * fields from gsxx and the state text, and then lays out the pages. A template or layout failure
 * shows a message and yields an empty result, while a failure with the company fields lets the
 * print go on. The job holds only a pointer to its rows, so the caller must keep them alive during
 * the call; ReadPrintLines can supply such rows from a query.
 */
#include "shop/BillPrint.h"

#include "shop/Globalsjxc.h"

#include "core/CoreSql.h"

#include "platform/db/Connection.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/Msg.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The dialect of the connection the company lines are read from.
const SqlDialect &dialectOf(const QSqlDatabase &db)
{
    // The connection name is compared with the program's three connections, whose dialect is then
    // used as it is. For another connection the driver name decides: QPSQL gives the PostgreSQL
    // dialect, anything else the Library one.
    for (Db::Connection *c : {&Db::shared(), &Db::second(), &Db::access()}) {
        if (c->name() == db.connectionName())
            return c->dialect();
    }
    return SqlDialect::forKind(db.driverName() == QLatin1String("QPSQL") ? Db::Kind::PostgreSql
                                                                       : Db::Kind::Library);
}

QString trimmedField(const QSqlQuery &q, const char *name)
{
    // A gsxx table without the column gives an empty text here instead of a failed read.
    const int i = q.record().indexOf(QLatin1String(name));
    return i < 0 ? QString() : q.value(i).toString().trimmed();
}

// Company lines from gsxx. Every failure here is swallowed: a bill without company lines is
// still a bill.
void setCompanyVariables(Report::Engine &engine, CompanyVariables which, QSqlDatabase db)
{
    if (which == CompanyVariables::None)
        return;
    try {
        // The handle is a by-value copy, so replacing it leaves the job's own db unchanged.
        if (!db.isValid())
            db = Db::sharedDb();
        // Made first rather than after a failed read, which would abort an open server
        // transaction.
        EnsureCompanyTable(db, dialectOf(db));
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("select * from gsxx")))
            return;
        // Without a row in gsxx the variables are still set, but to empty texts.
        const bool found = q.next();
        auto value = [&](const char *column) {
            return found ? trimmedField(q, column) : QString();
        };
        const QString gsjc = value("gsjc");
        // With gsjc "A" and gsmc "B", Issuer sets jhdw to A and dwmc to B, whereas
        // ShortNameEverywhere sets both to A. A template sees only the names its case sets, so a
        // new case must cover each name its templates use.
        switch (which) {
        case CompanyVariables::Issuer:
        case CompanyVariables::IssuerAndShortName:
            engine.setVariable(QStringLiteral("jhdw"), gsjc);
            engine.setVariable(QStringLiteral("dwmc"), value("gsmc"));
            engine.setVariable(QStringLiteral("dwdh"), value("lxdh"));
            engine.setVariable(QStringLiteral("dwdz"), value("lxdz"));
            if (which == CompanyVariables::IssuerAndShortName)
                engine.setVariable(QStringLiteral("gsjc"), gsjc);
            break;
        case CompanyVariables::ShortNameAndLines:
            engine.setVariable(QStringLiteral("gsjc"), gsjc);
            engine.setVariable(QStringLiteral("dwmc"), value("gsmc"));
            engine.setVariable(QStringLiteral("dwdh"), value("lxdh"));
            engine.setVariable(QStringLiteral("dwdz"), value("lxdz"));
            break;
        case CompanyVariables::ShortNameEverywhere:
            engine.setVariable(QStringLiteral("jhdw"), gsjc);
            engine.setVariable(QStringLiteral("gsjc"), gsjc);
            engine.setVariable(QStringLiteral("dwmc"), gsjc);
            engine.setVariable(QStringLiteral("dwdh"), value("lxdh"));
            engine.setVariable(QStringLiteral("dwdz"), value("lxdz"));
            break;
        case CompanyVariables::ShortName:
            engine.setVariable(QStringLiteral("gsjc"), gsjc);
            break;
        case CompanyVariables::IssuerShortName:
            engine.setVariable(QStringLiteral("jhdw"), gsjc);
            break;
        case CompanyVariables::None:
            break;
        }
    } catch (...) {
    }
}

} // namespace

std::optional<Report::PreparedReport> PrepareBill(const BillPrintJob &job)
{
    // This form with the backslash is also the text shown to the user under RelativeName.
    const QString relative = QStringLiteral("report\\")
                           + Report::withTemplateExtension(job.templateName);
    const QString file = AppPaths::path(relative);
    // A directory of that name counts as missing too.
    if (!QFileInfo(file).isFile()) {
        const QString shown = job.missing == MissingTemplateMessage::RelativeName
            ? relative : QDir::toNativeSeparators(file);
        Msg::show(shown + QStringLiteral("文件不存在！"), Msg::DefaultCaption, Msg::Icon::Error,
                  Msg::Ok);
        return std::nullopt;
    }

    Report::Engine engine;
    // May be null, for a job that binds no lines.
    engine.setRowSource(job.lines);
    if (!engine.loadFromFile(file)) {
        Msg::show(QStringLiteral("错误如下：") + engine.errorString(), QStringLiteral("错误提示"),
                  Msg::Icon::Error, Msg::Ok);
        return std::nullopt;
    }
    // The job's variables are set first and the company fields after them, so a name present in
    // both is set twice, the company value last.
    for (const auto &v : job.variables)
        engine.setVariable(v.first, v.second);
    setCompanyVariables(engine, job.company, job.db);
    // An empty text is still a state and blanks the object; only an unset optional leaves the
    // template's own text.
    if (job.state) {
        // A template without a state object prints without a state text.
        if (Report::Object *state = engine.findObject(QStringLiteral("state"));
            state && state->kind == Report::ObjectKind::Text)
            state->text = *job.state;
    }
    // A layout failure arrives in the result's error text, so it has to be tested before the pages
    // are handed on.
    Report::PreparedReport prepared = engine.prepare();
    if (!prepared.error.isEmpty()) {
        Msg::show(QStringLiteral("错误如下：") + prepared.error, QStringLiteral("错误提示"),
                  Msg::Icon::Error, Msg::Ok);
        return std::nullopt;
    }
    return prepared;
}

bool PrintBill(const BillPrintJob &job, QWidget *parent)
{
    const auto prepared = PrepareBill(job);
    if (!prepared)
        return false;
    // From here the result is true whatever the user does in the preview; it does not mean that
    // something was printed.
    Report::ShowReportPreview(*prepared, parent);
    return true;
}

Report::MemoryTable ReadPrintLines(const QString &sql, const QList<QPair<QString, QVariant>> &binds,
                                   Db::Connection &c)
{
    QSqlQuery q = Db::run(c, sql, binds);
    // The column names come from the result's record before the first row is fetched, so a
    // statement without rows still gives a table with its columns.
    QStringList columns;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    Report::MemoryTable rows(columns);
    while (q.next()) {
        // Values are taken by position, in the same order as the names above, so value i belongs
        // to column i.
        QVariantList values;
        for (int i = 0; i < columns.size(); ++i)
            values << q.value(i);
        rows.addRow(values);
    }
    return rows;
}
