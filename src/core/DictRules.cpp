#include "core/DictRules.h"

#include "core/DictLookup.h"
#include "core/DictSql.h"
#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/db/Statement.h"
#include "platform/settings/ProfileFile.h"

#include <optional>

using DictSql::Binds;
using DictSql::Rows;

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Rows of the title together with the rows common to every application. Jet kept a blank
// TableName as NULL, so both NULL and the empty text mark a common row.
QString titleOrCommon()
{
    return QStringLiteral("((TableName is null) or (TableName='') or (TableName=:Tablestr))");
}

QString col(const char *name)
{
    // Some flag columns are key words (IsNull) and the server folds names: let the dialect
    // write them.
    return Db::dialect().quoteName(QString::fromLatin1(name));
}

QString text(const QVariant &v)
{
    return v.toString().trimmed();
}

// The names of the rows that belong to the list, one per line.
QString namesInList(const Rows &rows, const QString &fieldList)
{
    QStringList names;
    for (const QVariantList &r : rows) {
        const QString n = text(r.value(0));
        if (FieldInList(n, fieldList))
            names << n;
    }
    return names.join(CrLf);
}

bool isExpression(const QString &d)
{
    return d.contains(u'+') || d.contains(u'-') || d.contains(u'*') || d.contains(u'/');
}

// Splits at the word "and" outside quoted values; the first three parts.
QStringList splitAtAnd(const QString &condition)
{
    QStringList parts;
    int start = 0;
    bool quoted = false;
    for (int i = 0; i < condition.size() && parts.size() < 3; ++i) {
        const QChar c = condition.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || i + 3 > condition.size())
            continue;
        if (condition.mid(i, 3).compare(QLatin1String("and"), Qt::CaseInsensitive) != 0)
            continue;
        const auto wordChar = [](QChar ch) { return ch.isLetterOrNumber() || ch == u'_'; };
        if (i > 0 && wordChar(condition.at(i - 1)))
            continue;
        if (i + 3 < condition.size() && wordChar(condition.at(i + 3)))
            continue;
        parts << condition.mid(start, i - start);
        start = i + 3;
        i += 2;
    }
    if (parts.size() < 3)
        parts << condition.mid(start);
    return parts;
}

} // namespace

bool FieldInList(const QString &fieldName, const QString &fieldList, Qt::CaseSensitivity cs)
{
    const QString n = fieldName.trimmed();
    if (n.isEmpty())
        return false;
    const QStringList elements = fieldList.split(u',');
    for (QString e : elements) {
        e.remove(u'"');
        if (e.trimmed().compare(n, cs) == 0)
            return true;
    }
    return false;
}

bool GetDictFields(const QString &title)
{
    return !DictSql::query(
                QStringLiteral("Select EField from usys_dict where TableName=:Tablestr"),
                {{QStringLiteral(":Tablestr"), title}})
                .isEmpty();
}

bool IsDictField(const QString &title, const QString &field)
{
    if (!DictMayHaveField(title, field))
        return false;
    return !DictSql::query(QStringLiteral("Select EField from usys_dict "
                                          "where TableName=:AppTitle and EField=:FieldName"),
                           {{QStringLiteral(":AppTitle"), title},
                            {QStringLiteral(":FieldName"), field}})
                .isEmpty();
}

void GetRequiredFields(const QString &title, const QString &fieldList, QString &captions,
                       QString &names)
{
    const Rows rows = DictSql::query(QStringLiteral("Select EField,CField from usys_dict where ")
                                         + titleOrCommon() + QStringLiteral(" and ")
                                         + col("IsNull") + QStringLiteral("<>0 order by id"),
                                     {{QStringLiteral(":Tablestr"), title}});
    // The windows pair the two lists by position, so a caption goes in exactly when its name
    // does.
    QStringList nameLines, captionLines;
    for (const QVariantList &r : rows) {
        const QString n = text(r.value(0));
        if (!FieldInList(n, fieldList))
            continue;
        const QString c = text(r.value(1));
        nameLines << n;
        captionLines << (c.isEmpty() ? n : c);
    }
    names = nameLines.join(CrLf);
    captions = captionLines.join(CrLf);
}

void GetUniqueFields(const QString &title, const QString &fieldList, QString &names)
{
    const Rows rows = DictSql::query(QStringLiteral("Select EField from usys_dict where ")
                                         + titleOrCommon() + QStringLiteral(" and ")
                                         + col("isUnique") + Db::dialect().boolTest()
                                         + QStringLiteral(" order by id"),
                                     {{QStringLiteral(":Tablestr"), title}});
    names = namesInList(rows, fieldList);
}

void GetAutoAddFields(const QString &title, const QString &fieldList, QString &names)
{
    const Rows rows = DictSql::query(QStringLiteral("Select EField from usys_dict where ")
                                         + titleOrCommon() + QStringLiteral(" and ")
                                         + col("AutoAdd") + Db::dialect().boolTest()
                                         + QStringLiteral(" order by id"),
                                     {{QStringLiteral(":Tablestr"), title}});
    names = namesInList(rows, fieldList);
}

namespace {

Rows defaultRows(const QString &title)
{
    // Oracle reads the empty text as NULL; there one apostrophe stands for "no default".
    const QString none = Db::shared().kind() == Db::Kind::Oracle ? QStringLiteral("'")
                                                                 : QString(QLatin1String(""));
    return DictSql::query(QStringLiteral("Select EField,") + col("DefaultValue")
                              + QStringLiteral(" from usys_dict where ") + titleOrCommon()
                              + QStringLiteral(" and ") + col("DefaultValue")
                              + QStringLiteral(" is not null and ") + col("DefaultValue")
                              + QStringLiteral("<>:Default order by id"),
                          {{QStringLiteral(":Tablestr"), title},
                           {QStringLiteral(":Default"), none}});
}

} // namespace

void GetDefaultValues(const QString &title, const QString &fieldList, QString &lines)
{
    QStringList out;
    for (const QVariantList &r : defaultRows(title)) {
        const QString n = text(r.value(0));
        const QString d = text(r.value(1));
        if (d.isEmpty() || isExpression(d) || d == QStringLiteral("序号"))
            continue;
        if (!FieldInList(n, fieldList))
            continue;
        QString value = d;
        if (d.toUpper() == QLatin1String("USERID"))
            value = CurUserName;
        else if (d.toUpper() == QLatin1String("DEPTID"))
            value = CurUserGroup;
        out << n << value;
    }
    lines = out.join(CrLf);
}

void GetSerialDefaults(const QString &title, const QString &, QStringList &fields,
                       QStringList *sequences)
{
    try {
        ProfileFile ini = ShopIni();
        for (const QVariantList &r : defaultRows(title)) {
            const QString n = text(r.value(0));
            const QString d = text(r.value(1));
            const bool sequence = d == QStringLiteral("序号");
            if (n.isEmpty() || !(isExpression(d) || sequence))
                continue;
            ini.writeString(CurAppTitle, n, n + u':' + d);
            fields << n;
            if (sequence && sequences)
                *sequences << n;
        }
    } catch (...) {
        // A window without these defaults still opens; the fields are then simply empty.
    }
}

namespace {

// A name quoted for the connection's kind; "[name]" as a caller may write it is taken bare.
QString quotedOn(Db::Connection &c, const QString &name)
{
    return c.dialect().quoteName(Db::unbracketed(name));
}

// A failing statement aborts a PostgreSQL transaction; a savepoint confines the failure.
void savepointOn(Db::Connection &c, std::optional<Transaction> &guard)
{
    if (c.kind() == Db::Kind::PostgreSql && c.inTransaction()) {
        guard.emplace(c);
        if (!guard->isActive())
            throw DbError(guard->error());
    }
}

} // namespace

QString NextSequenceNumber(const QString &table, const QString &field)
{
    return NextSequenceNumber(table, field, Db::shared());
}

QString NextSequenceNumber(const QString &table, const QString &field, Db::Connection &connection)
{
    const QString last = MaxNumberInScope(table, field, NumberScope{}, connection).trimmed();
    return last.isEmpty() ? QStringLiteral("1") : NextNumberAfter(last);
}

QString NextNumberAfter(const QString &number)
{
    // IncCode turns a lone "9" into a code of letters; a number counts on.
    if (number == QStringLiteral("9"))
        return QStringLiteral("10");
    return IncCode(number);
}

void LockTableNumbers(const QString &table, Db::Connection &connection)
{
    // Outside a transaction the lock would end with its own statement: nothing to hold.
    if (connection.kind() != Db::Kind::PostgreSql || !connection.inTransaction())
        return;
    // One lock a table, the same in every program: a stable hash of its name.
    quint32 key = 2166136261u;
    for (const char c : table.trimmed().toLower().toUtf8()) {
        key ^= quint8(c);
        key *= 16777619u;
    }
    Db::run(connection, QStringLiteral("select pg_advisory_xact_lock(74210020, :key)"),
            {{QStringLiteral(":key"), qint32(key)}});
}

QString ClaimSequenceNumber(const QString &table, const QString &field, const QString &number,
                            Db::Connection &connection)
{
    LockTableNumbers(table, connection);
    bool taken = false;
    {
        std::optional<Transaction> guard;
        savepointOn(connection, guard);
        taken = Db::exists(connection, Db::unbracketed(table),
                           quotedOn(connection, field) + QStringLiteral("=:no"),
                           {{QStringLiteral(":no"), number}});
        if (guard && !guard->commit())
            throw DbError(guard->error());
    }
    return taken ? NextSequenceNumber(table, field, connection) : number;
}

namespace {

// The rows of the scope as a condition (" and ..." or nothing) and its binds.
QString scopeCondition(const NumberScope &scope, Db::Connection &c, Db::Binds &binds)
{
    // A number counted within a department's rows would repeat one another department holds:
    // only a key narrows the rows, and the extra condition only beside it.
    if (scope.keyColumn.isEmpty() || scope.keyValue.isEmpty())
        return QString();
    QString condition = QStringLiteral(" and ") + quotedOn(c, scope.keyColumn)
                        + QStringLiteral("=:key");
    binds.append({QStringLiteral(":key"), scope.keyValue});
    if (!scope.extraCondition.trimmed().isEmpty())
        condition +=
            QStringLiteral(" and (") + c.dialect().rewriteJet(scope.extraCondition) + u')';
    return condition;
}

} // namespace

QString MaxNumberInScope(const QString &table, const QString &field, const NumberScope &scope,
                         Db::Connection &connection)
{
    std::optional<Transaction> guard;
    savepointOn(connection, guard);
    Db::Binds binds;
    const QString column = quotedOn(connection, field);
    const QString rows = QStringLiteral(" from ") + quotedOn(connection, table)
                         + QStringLiteral(" where 1=1") + scopeCondition(scope, connection, binds);
    QVariant max;
    if (!scope.textColumn) {
        // A number column orders as numbers do already.
        max = Db::scalar(connection, QStringLiteral("select max(") + column + u')' + rows, binds);
    } else {
        // Compared as text, "9" would stand above "10": the longest values hold the largest.
        const QString length =
            QStringLiteral("length(cast(") + column + QStringLiteral(" as text))");
        const QVariant longest =
            Db::scalar(connection, QStringLiteral("select max(") + length + u')' + rows, binds);
        if (longest.isValid() && !longest.isNull()) {
            Db::Binds sized = binds;
            sized.append({QStringLiteral(":Size"), longest});
            max = Db::scalar(connection,
                             QStringLiteral("select max(cast(") + column
                                 + QStringLiteral(" as text))") + rows + QStringLiteral(" and ")
                                 + length + QStringLiteral("=:Size"),
                             sized);
        }
    }
    if (guard && !guard->commit())
        throw DbError(guard->error());
    return max.isValid() && !max.isNull() ? max.toString() : QString();
}

QString ClaimAutoNumber(const QString &table, const QString &field, const QString &number,
                        const NumberScope &scope, Db::Connection &connection,
                        const std::function<QString()> &next)
{
    LockTableNumbers(table, connection);
    const QString column = quotedOn(connection, field);
    Db::Binds binds;
    // The rows the number counts among, so that a number free in one category is not held
    // against another.
    const QString condition = (scope.textColumn ? column
                                                : QStringLiteral("cast(") + column
                                                      + QStringLiteral(" as text)"))
                              + QStringLiteral("=:no") + scopeCondition(scope, connection, binds);
    const auto taken = [&](const QString &candidate) {
        std::optional<Transaction> guard;
        savepointOn(connection, guard);
        Db::Binds withNumber = binds;
        withNumber.prepend({QStringLiteral(":no"), candidate});
        const bool held =
            Db::exists(connection, Db::unbracketed(table), condition, withNumber);
        if (guard && !guard->commit())
            throw DbError(guard->error());
        return held;
    };
    if (number.isEmpty() || !taken(number))
        return number;
    QString candidate = next();
    // A rule of its own (a daily serial) may give a number still held: count on from it.
    for (int tries = 0; !candidate.isEmpty() && tries < 1000 && taken(candidate); ++tries)
        candidate = NextNumberAfter(candidate);
    return candidate;
}

void BuildKeyWhere(const QString &condition, DataSet &dataSet)
{
    try {
        for (QString part : splitAtAnd(condition)) {
            // A window joins its own filter and a tree's as "(base) and (term)": a term in
            // brackets presets its field all the same.
            part = part.trimmed();
            int brackets = 0;
            for (; part.startsWith(u'('); ++brackets)
                part = part.mid(1).trimmed();
            const bool bracketed = brackets > 0;
            for (; brackets > 0 && part.endsWith(u')'); --brackets)
                part = part.chopped(1).trimmed();
            const int eq = int(part.indexOf(u'='));
            if (part.isEmpty() || eq < 0)
                continue;
            QString name = part.left(eq).trimmed();
            if (name.startsWith(u'['))
                name.remove(0, 1);
            if (name.endsWith(u']'))
                name.chop(1);
            QString value = part.mid(eq + 1).trimmed();
            const bool quoted =
                value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\'');
            QString inner = quoted ? value.mid(1, value.size() - 2) : value;
            // A group of terms in brackets ("(a='1' or a='2')") holds no one value.
            if (bracketed
                && (quoted ? QString(inner).remove(QLatin1String("''")).contains(u'\'')
                           : value.contains(u' ')))
                continue;
            if (quoted) {
                value = inner.replace(QLatin1String("''"), QLatin1String("'"));
            } else if (value.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
                continue;
            }
            if (Field *f = dataSet.findField(name.trimmed()))
                f->setAsString(value);
        }
    } catch (...) {
        // A record the filter cannot preset is still added, only without those values.
    }
}

void ImportDictFields(const QString &, const QString &table)
{
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select * from ") + DictSql::nameRef(table)
              + QStringLiteral(" where 1=0"));
    try {
        ds.open();
    } catch (const DataSetError &e) {
        throw DbError(e.message());
    }
    QStringList textFields;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const FieldKind k = ds.field(i)->kind();
        if (k == FieldKind::String || k == FieldKind::WideString)
            textFields << ds.field(i)->fieldName();
    }
    ds.close();

    const QStringList flags = {QStringLiteral("IsNull"),   QStringLiteral("AutoAdd"),
                               QStringLiteral("isUnique"), QStringLiteral("readonly"),
                               QStringLiteral("DocFile"),  QStringLiteral("ChooseInput"),
                               QStringLiteral("Radio"),    QStringLiteral("CountFlag")};
    QString sql = QStringLiteral("insert into usys_dict (TableName, EField, IsDefine");
    for (const QString &f : flags)
        sql += QStringLiteral(", ") + Db::dialect().quoteName(f);
    sql += QStringLiteral(") values (:HostTable, :HostField, 1");
    for (int i = 0; i < flags.size(); ++i)
        sql += QStringLiteral(", 0");
    sql += u')';

    // All rows or none: a half-imported dictionary would hide the fields still missing.
    Transaction tx;
    if (!tx.isActive())
        throw DbError(tx.error());
    for (const QString &f : textFields)
        DictSql::query(sql, {{QStringLiteral(":HostTable"), table},
                             {QStringLiteral(":HostField"), f}});
    if (!tx.commit())
        throw DbError(tx.error());
}
