/*
 * Turns the reminder marks in the database into SQL that lists the records falling due.
 * LoadReminderFields reads the marked fields; InitialReminderQuery or PeriodReminderQuery then
 * starts from a plain select on a field's table and adds its condition through where(). Bound
 * values travel in params beside the SQL text, so a caller has to hand both to the data set.
 * RestrictToDepartment can narrow the finished query further, while ReminderFilter supplies a
 * separate filter text for level 0.
 */
#include "mainwin/EventLogic.h"

#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/WeekDates.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Statement.h"

#include <QSqlQuery>
#include <QSqlRecord>

// The statement must not bring a where clause of its own: the first call writes " where (", later
// ones " and (". Conditions a and b thus end as "... where (a) and (b)".
void ReminderQuery::where(const QString &condition)
{
    sql += (m_conditioned ? QStringLiteral(" and (") : QStringLiteral(" where ("))
        + condition + QLatin1Char(')');
    m_conditioned = true;
}

QString ReminderField::caption() const
{
    const QString name = eventName.trimmed();
    return name.isEmpty() ? appTitle.trimmed() : name;
}

// An empty sharedApps yields no fields at all. A failing query is not caught here, so the caller
// has to handle the exception, as TfrmEvent::LoadReminders does.
QList<ReminderField> LoadReminderFields(const QStringList &sharedApps, Db::Connection &c)
{
    QList<ReminderField> fields;
    QSqlQuery q = Db::run(c, QStringLiteral("select eventname,EField,CField,t2.FirstTable,"
                                            "t2.sFilter,t2.Apptitle from usys_dict t1,"
                                            "usys_system t2 where t2.Apptitle=t1.TableName "
                                            "and Event")
                                 + c.dialect().boolTest(true));
    while (q.next()) {
        // Values are read by position, so these indexes must follow the column order of the select
        // above.
        ReminderField f;
        f.eventName = q.value(0).toString();
        f.eField = q.value(1).toString().trimmed();
        f.cField = q.value(2).toString();
        f.firstTable = q.value(3).toString().trimmed();
        f.sFilter = q.value(4).toString();
        f.appTitle = q.value(5).toString();
        // Without a table or a date field no reminder statement can be built.
        if (f.firstTable.isEmpty() || f.eField.isEmpty())
            continue;
        bool shared = false;
        for (const QString &app : sharedApps)
            if (app.trimmed() == f.appTitle.trimmed())
                shared = true;
        if (shared)
            fields << f;
    }
    return fields;
}

namespace {

QString selectFrom(const ReminderField &f, Db::Connection &c)
{
    return QStringLiteral("select * from ") + c.dialect().quoteName(f.firstTable);
}

// The days from..to (inclusive) of a stored date or moment: text from the first day up to,
// not including, the day after the last.
void dayRange(ReminderQuery &q, const QString &e, const QDate &from, const QDate &to)
{
    // The open upper end keeps moments late on the last day: for 10 May alone the bounds are 10
    // May and 11 May, so a record of 10 May 15:30 is found.
    q.where(e + QStringLiteral(">=:HostD1 and ") + e + QStringLiteral("<:HostD2"));
    q.params.insert(QStringLiteral("HostD1"), Db::day(from));
    q.params.insert(QStringLiteral("HostD2"), Db::day(to.addDays(1)));
}

// The month's records: by month() in any year on an anniversary page; else the month's day
// range, which finds the same dates as year() and month() would without calling them per row.
void monthOf(ReminderQuery &q, const QString &e, const QDate &month, bool anyYear)
{
    if (anyYear) {
        q.where(QStringLiteral("month(") + e + QStringLiteral(")=:HostM"));
        q.params.insert(QStringLiteral("HostM"), month.month());
    } else {
        // Expects month to be the first of its month: 1 February 2024 gives 1 March less a day, 29
        // February, as the inclusive end.
        dayRange(q, e, month, month.addMonths(1).addDays(-1));
    }
}

void sameDay(ReminderQuery &q, const QString &e, const QDate &today)
{
    // The inner bracket holds the day alternatives together, so the month still applies to both.
    // On 28 February 2023 this reads month=2 and (day=28 or day=29); in 2024, a leap year, the
    // second alternative is left out.
    QString condition = QStringLiteral("month(") + e + QStringLiteral(")=:HostM and (day(") + e
        + QStringLiteral(")=:HostD");
    // A 29 February anniversary comes up on 28 February of a common year.
    if (today.month() == 2 && today.day() == 28 && !QDate::isLeapYear(today.year()))
        condition += QStringLiteral(" or day(") + e + QStringLiteral(")=29");
    q.where(condition + u')');
    q.params.insert(QStringLiteral("HostM"), today.month());
    q.params.insert(QStringLiteral("HostD"), today.day());
}

} // namespace

ReminderQuery InitialReminderQuery(const ReminderField &field, const QDate &today,
                                   Db::Connection &c)
{
    ReminderQuery q;
    q.sql = selectFrom(field, c);
    const QString e = c.dialect().quoteName(field.eField);
    // A list field that is no anniversary gets no condition here, so a department restriction
    // added later becomes the statement's first one.
    if (field.isAnniversary())
        sameDay(q, e, today);
    else if (!field.isList())
        dayRange(q, e, today, today);
    return q;
}

ReminderQuery PeriodReminderQuery(const ReminderField &field, ReminderPeriod period,
                                  const QDate &today, Db::Connection &c)
{
    ReminderQuery q;
    q.sql = selectFrom(field, c);
    const QString e = c.dialect().quoteName(field.eField);
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so Wednesday 15 May 2024 goes back two
    // days to 13 May, and a Sunday goes back six.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate firstOfMonth(today.year(), today.month(), 1);
    const bool any = field.isAnniversary();
    switch (period) {
    case ReminderPeriod::Today:
        if (any)
            sameDay(q, e, today);
        else
            dayRange(q, e, today, today);
        break;
    case ReminderPeriod::ThisWeek:
    case ReminderPeriod::LastWeek:
    case ReminderPeriod::NextWeek: {
        const int offset = period == ReminderPeriod::ThisWeek ? 0
            : period == ReminderPeriod::LastWeek            ? -1
                                                            : 1;
        if (any) {
            q.where(BuildAnniversaryCondition(e, offset));
        } else {
            // With Monday 13 May and offset -1 the range is 6 to 12 May.
            const QDate from = monday.addDays(7 * offset);
            dayRange(q, e, from, from.addDays(6));
        }
        break;
    }
    case ReminderPeriod::ThisMonth:
        monthOf(q, e, firstOfMonth, any);
        break;
    case ReminderPeriod::NextMonth:
        monthOf(q, e, firstOfMonth.addMonths(1), any);
        break;
    case ReminderPeriod::LastMonth:
        monthOf(q, e, firstOfMonth.addMonths(-1), any);
        break;
    }
    return q;
}

namespace {
const QString DepartmentColumn = QStringLiteral("部门");
}

QString ReminderFilter(const ReminderField &field, int level)
{
    return level == 0 ? ExpandFilterMacros(field.sFilter) : QString();
}

bool ReminderByDepartment(const ReminderField &field, int level, Db::Connection &c)
{
    if (level == 0)
        return false;
    try {
        // The condition 1=0 fetches no rows, yet the result still describes the table's columns.
        const QSqlRecord columns =
            Db::run(c, selectFrom(field, c) + QStringLiteral(" where 1=0")).record();
        for (int i = 0; i < columns.count(); ++i)
            if (columns.fieldName(i).compare(DepartmentColumn, Qt::CaseInsensitive) == 0)
                return true;
    } catch (const DbError &) {
        // A table that cannot be read has no page to narrow: its page is left out anyway.
    }
    return false;
}

void RestrictToDepartment(ReminderQuery &q, const QString &department, Db::Connection &c)
{
    q.where(c.dialect().quoteName(DepartmentColumn) + QStringLiteral("=:HostDept"));
    q.params.insert(QStringLiteral("HostDept"), department);
}
