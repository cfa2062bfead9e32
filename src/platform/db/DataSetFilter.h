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

// A name as SQL writes it ("" doubled).
QString quoteSqlName(const QString &name);

// Filter strings as the windows build them: names bare or in [ ], 'text' with doubled
// apostrophes, numbers, #yyyy-mm-dd#, null, = <> > >= < <=, like with * or %, and, or, not,
// parentheses, function calls of the connection. Throws DataSetError with a message.
SqlCondition translateFilter(const QString &filter, const FieldLookup &lookup,
                             const QString &paramPrefix = QStringLiteral("tiqf"));

// "F", "[F]", "F ASC", "F DESC", comma lists -> an ORDER BY list. Throws DataSetError for an
// unknown field. An empty text gives an empty list. With nullsSmallest the order says where
// NULL goes, so that a server sorts as a library does (NULL before every value).
QString translateSort(const QString &sort, const FieldLookup &lookup, bool nullsSmallest = false);
