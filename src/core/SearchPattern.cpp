/*
 * Builds the search pattern; cutting before escaping keeps each escape pair whole.
 */
#include "core/SearchPattern.h"

#include "core/Globals.h"
#include "platform/db/DbError.h"

QString ContainsPattern(const QString &typed)
{
    const QString pattern = BindableText(typed).left(SearchTextLimit).toLower();
    return QLatin1Char('%') + EscapeLikeText(pattern) + QLatin1Char('%');
}
