/*
 * Puts one input through translateFilter and checkFilterSyntax and holds their answers against
 * each other. If both accept it, checkSql scans the SQL character by character, and the input is
 * then translated a second time inside a larger condition whose SQL is predicted to the letter.
 * The checks run in order and the first one that fails supplies the returned text, so the later
 * ones can rely on the earlier ones. A single Field answers for every name, which makes the
 * expected SQL computable from that field's name.
 */
#include "FilterHarness.h"

#include "platform/db/DataSet.h"
#include "platform/db/DataSetFilter.h"
#include "platform/db/Field.h"

#include <exception>
#include <optional>

namespace {

// What the SQL outside quoted names breaks, or an empty text.
QString checkSql(const QString &sql)
{
    int depth = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == u'"') {
            // A doubled quote stays inside the name: in "a""b" the quote at index 2 is followed by
            // another, both are skipped, and the name ends at index 5.
            for (++i; i < n; ++i) {
                if (sql.at(i) == u'"') {
                    if (i + 1 < n && sql.at(i + 1) == u'"') {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            // The break leaves i on the closing quote, so i reaches n only when there was none.
            if (i >= n)
                return QStringLiteral("unclosed quoted name");
            continue;
        }
        if (c == u'\'' || c == u';')
            return QStringLiteral("literal or statement end in the SQL");
        if ((c == u'-' && i + 1 < n && sql.at(i + 1) == u'-')
            || (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*'))
            return QStringLiteral("comment in the SQL");
        if (c == u'(') {
            ++depth;
            // A word right before it is a call (keywords stand apart by a blank).
            qsizetype start = i;
            // For abs( the walk back yields abs, which must be a known filter function; for AND (
            // the blank stops it at once, and the empty name means plain grouping.
            while (start > 0
                   && (sql.at(start - 1).isLetterOrNumber() || sql.at(start - 1) == u'_'
                       || sql.at(start - 1) == u'$'))
                --start;
            const QString name = sql.mid(start, i - start);
            // The decrement sits in the condition, so )( fails at its first character although its
            // totals balance.
            if (!name.isEmpty() && !isFilterFunction(name))
                return QStringLiteral("call of %1").arg(name);
        } else if (c == u')' && --depth < 0) {
            return QStringLiteral("unpaired ) in the SQL");
        }
    }
    return depth == 0 ? QString() : QStringLiteral("unpaired ( in the SQL");
}

} // namespace

namespace FilterHarness {

QString run(const QByteArray &bytes)
{
    const QString filter = QString::fromUtf8(bytes);
    Field field(nullptr, 0);
    const FieldLookup lookup = [&field](const QString &) { return &field; };

    std::optional<SqlCondition> alone;
    QString refusal;
    try {
        alone = translateFilter(filter, lookup);
    } catch (const DataSetError &e) {
        refusal = e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("translateFilter threw %1").arg(QString::fromUtf8(e.what()));
    }
    bool syntaxOk = false;
    try {
        checkFilterSyntax(filter);
        syntaxOk = true;
    } catch (const DataSetError &) {
    } catch (const std::exception &e) {
        return QStringLiteral("checkFilterSyntax threw %1").arg(QString::fromUtf8(e.what()));
    }
    // The refusal quoted here is empty when it was the translator that accepted the filter.
    if (syntaxOk != alone.has_value())
        return QStringLiteral("the syntax check and the translator disagree (%1)").arg(refusal);
    if (!alone)
        return refusal.isEmpty() ? QStringLiteral("refused without a message") : QString();
    // Only a blank filter may yield no SQL; it returns here, before the join.
    if (alone->sql.isEmpty())
        return filter.trimmed().isEmpty() ? QString()
                                           : QStringLiteral("a condition became no SQL");
    if (const QString bad = checkSql(alone->sql); !bad.isEmpty())
        return bad + QStringLiteral(": ") + alone->sql;

    SqlCondition joined;
    try {
        joined = translateFilter(u'(' + filter + QStringLiteral(") and (dept='x')"), lookup);
    } catch (const DataSetError &e) {
        return QStringLiteral("the joined condition is refused: ") + e.message();
    }
    // Parameter numbers run on from those of the condition alone: after two parameters the
    // department test must use :tiqf3. Its name is the shared field's, as the lookup ignores what
    // it is asked for.
    const QString dept = QStringLiteral("%1 = :tiqf%2")
                             .arg(quoteSqlName(field.fieldName()))
                             .arg(alone->params.size() + 1);
    const QString expected = u'(' + alone->sql + QStringLiteral(") AND (") + dept + u')';
    // The comparison is exact, so a change to the translator's blanks, keyword case or parameter
    // prefix has to be repeated in the expected text.
    if (joined.sql != expected)
        return QStringLiteral("the joined SQL is %1, not %2").arg(joined.sql, expected);
    return QString();
}

} // namespace FilterHarness
