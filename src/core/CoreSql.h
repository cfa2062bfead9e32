#pragma once

#include "platform/db/Statement.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Db {
class Connection;
}

// Forwarders of the core units to the data layer's statements (platform/db/Statement.h), and
// the core's own name and flag rules.
namespace CoreSql {

using Db::Binds;
using Db::bind;
using Db::quotedName;

// "column=placeholder", or, for an empty title, a test that also finds NULL: a blank title was
// stored as NULL by older libraries, and those rows are the common definitions.
QString titleTest(const QString &column, const QString &placeholder, const QString &title);

// " where (a) and (b)" of the parts that are not blank, or empty when none is.
QString WhereOf(const QStringList &conditions);

// A stored flag: NULL and 0 are false; 1, -1, '1' and 'true' are true.
bool flagValue(const QVariant &value);

} // namespace CoreSql
