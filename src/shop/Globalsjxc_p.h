#pragma once

// Helpers of the Globalsjxc units; not for other units.

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

#include <QString>

namespace Jxc {

// The data layer's statements and binders (platform/db/Statement.h).
using Db::Binds;
using Db::exists;
using Db::money;
using Db::run;
using Db::scalar;

// Whether the database has the table (case-blind), asked of the catalogue so that an open
// PostgreSQL transaction is never aborted by a statement on a missing table.
bool hasTable(Db::Connection &c, const QString &table);

// A table or column name as the dialect writes it.
inline QString name(Db::Connection &c, const QString &n) { return c.dialect().quoteName(n); }

} // namespace Jxc
