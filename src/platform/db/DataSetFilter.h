#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class Field;

// A filter or sort string turned into SQL over the wrapped statement. Values stay bound
// parameters; names must be fields of the set; anything that is not one condition is refused.
struct SqlCondition {
    QString sql;
    QVariantMap params;
};

using FieldLookup = std::function<Field *(const QString &name)>;

// Whether a filter may call the function (any letter case): the Jet functions the connection
// registers and a few that only compute a value from their arguments (upper, round, length,
// coalesce...). A filter reaches the server as SQL, and a function that waits, takes a lock,
// reads a file or runs a query of its own (pg_sleep, pg_try_advisory_lock, lo_import,
// query_to_xml) must never run from a stored condition.
bool isFilterFunction(const QString &name);

// A name as SQL writes it ("" doubled).
QString quoteSqlName(const QString &name);

// How deep "(", "not", unary "-" and function calls may nest in a filter: deeper than any
// condition a person writes, far below what would exhaust the stack.
constexpr int FilterMaxNesting = 200;

// Filter strings as the windows build them: names bare or in [ ], 'text' with doubled
// apostrophes, numbers, #yyyy-mm-dd#, null, = <> > >= < <=, like with * or %, and, or, not,
// parentheses, calls of the Jet functions and a few harmless ones (len, mid, upper, round...).
// Throws DataSetError with a message: for an unknown field, a function not in that list,
// nesting deeper than FilterMaxNesting, or anything that is not one whole condition.
SqlCondition translateFilter(const QString &filter, const FieldLookup &lookup,
                             const QString &paramPrefix = QStringLiteral("tiqf"));

// Whether a filter is one whole condition on its own, before the fields are known: the same
// rules as translateFilter without looking the names up. Throws DataSetError with the reason.
// A condition that passes can be put in parentheses and joined to another with "and" without
// reaching outside them.
void checkFilterSyntax(const QString &filter);

// "F", "[F]", "F ASC", "F DESC", comma lists -> an ORDER BY list. Throws DataSetError for an
// unknown field. An empty text gives an empty list. With nullsSmallest the order says where
// NULL goes, so that a server sorts as a library does (NULL before every value).
QString translateSort(const QString &sort, const FieldLookup &lookup, bool nullsSmallest = false);
