#pragma once

#include "platform/db/Connection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

// Date reminders: the date fields marked as reminders in the data dictionary (usys_dict.Event)
// of the applications the user may open, and the statements that find their records for a
// period. "Today" is always the caller's date, bound as a value: the database's clock is never
// asked.

struct ReminderField {
    QString eventName;
    QString eField;      // the date field
    QString cField;      // its caption: "出生日期" marks an anniversary field
    QString firstTable;
    QString sFilter;     // the application's filter as stored
    QString appTitle;

    bool isAnniversary() const { return cField.trimmed() == QStringLiteral("出生日期"); }
    // A "列表" reminder shows every record and is never re-queried by period.
    bool isList() const { return eventName.contains(QStringLiteral("列表")); }
    // The page caption without its count: the event name, else the application's title.
    QString caption() const;
};

// The reminder fields in the order the database returns them, without those of an empty table
// or of an application the user may not open (titles compared trimmed).
QList<ReminderField> LoadReminderFields(const QStringList &sharedApps,
                                        Db::Connection &c = Db::shared());

enum class ReminderPeriod { Today, ThisWeek, LastWeek, NextWeek, ThisMonth, NextMonth, LastMonth };

struct ReminderQuery {
    QString sql;
    QVariantMap params;   // keys without the colon
    // ANDs the condition to the statement's own (each bracketed, so that an "or" stays inside).
    void where(const QString &condition);

private:
    bool m_conditioned = false;
};

// The statement a page opens with: the records of today (by month and day on an anniversary
// page); every record on a list page.
ReminderQuery InitialReminderQuery(const ReminderField &field, const QDate &today,
                                   Db::Connection &c = Db::shared());
// The statement of a period. Weeks run Monday to Sunday: this week holds today.
ReminderQuery PeriodReminderQuery(const ReminderField &field, ReminderPeriod period,
                                  const QDate &today, Db::Connection &c = Db::shared());

// The record-set filter of a page: the application's filter (macros expanded) for level 0;
// nothing for everybody else, whose pages are narrowed to their department instead.
QString ReminderFilter(const ReminderField &field, int level);

// Whether a user of the level sees only his department's records of the field's table: every
// user but the administrator (level 0), and only where the table keeps a 部门 column. A table
// without one is shown whole, as the grid windows show it.
bool ReminderByDepartment(const ReminderField &field, int level,
                          Db::Connection &c = Db::shared());

// Narrows the statement to the department's records (部门, the department bound as HostDept).
void RestrictToDepartment(ReminderQuery &q, const QString &department,
                          Db::Connection &c = Db::shared());
