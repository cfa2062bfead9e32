/*
 * Answers what the dictionary table usys_dict says about an application's fields: captions, choice
 * lists, display masks, statistics flags and reminders. Look-ups of a single field mostly go
 * through lookup(), which reuses prepared statements and skips fields known to have no row while a
 * DictLookupScope lives. GetFieldChoiceList leaves the filter and two flags in globals, and
 * GetValueList reads the filter and the grid flag from there, so they must be set before it runs.
 * Some functions turn a DbError into a plain default while others let it through, so check which
 * before relying on either.
 */
#include "core/DictLookup.h"

#include "core/CoreSql.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/text/ConversionError.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataSource.h"

#include <QFontMetrics>
#include <QHash>
#include <QSet>
#include <QSqlError>

#include <optional>

using CoreSql::flagValue;
using Db::run;
using CoreSql::titleTest;

namespace {

// The statements of the DictLookupScope alive, if any.
Db::PreparedStatements *scopeStatements = nullptr;

// While a scope lives: for each title looked up, the fields its dictionary rows name (see
// fieldKey), read once; none when they could not be read. Most fields of a form have no row,
// and each of their look-ups would run only to find none. The scope spans one form's build,
// which writes no dictionary rows.
std::optional<QHash<QString, std::optional<QSet<QString>>>> scopeFields;

// Resets a query on every way out, exceptions and early returns included. It is declared after the
// query it refers to, so it runs while that query still exists; on a query that never ran it does
// nothing.
struct Finished {
    QSqlQuery &query;
    ~Finished() { query.finish(); }
};

// A field name as every database's comparison could still match it (blanks, letter case), so
// that a name missing from the set has no row under any of them.
QString fieldKey(const QString &field) { return field.trimmed().toCaseFolded(); }

QString byTitle(const QString &title);

// Inside a scope, the fields the title's rows name, read at the first asking; none outside a
// scope or when they could not be read.
const std::optional<QSet<QString>> *scopeFieldsOf(const QString &title)
{
    // Outside a scope there is nothing to consult, and the callers read the null pointer as "not
    // known".
    if (!scopeFields || !scopeStatements)
        return nullptr;
    auto at = scopeFields->constFind(title);
    if (at == scopeFields->cend()) {
        // Stays without a value when the read fails, and is stored like that, so a failing read is
        // tried once for each title and not again for each field.
        std::optional<QSet<QString>> names;
        try {
            QSqlQuery &q = scopeStatements->run(
                QStringLiteral("select EField from usys_dict where ") + byTitle(title),
                {{QStringLiteral(":Title"), title}});
            const Finished done{q};
            QSet<QString> read;
            while (q.next())
                read.insert(fieldKey(q.value(0).toString()));
            names = std::move(read);
        } catch (const DbError &) {
        }
        at = scopeFields->insert(title, names);
    }
    // Points into the hash: a look-up of another title may insert and move the entries, so the
    // pointer must be used at once and not kept.
    return &*at;
}

bool mayHaveRow(const QString &title, const QString &field)
{
    const std::optional<QSet<QString>> *fields = scopeFieldsOf(title);
    // Doubt counts as yes. Only a completed read that lacks the name gives false: with rows for
    // "Price " and "Qty", a look-up of "PRICE" still runs while "Cost" is skipped.
    return !fields || !fields->has_value() || (*fields)->contains(fieldKey(field));
}

// Known, inside a scope, to have no dictionary row at all (a table opened from the data-table
// list usually has none): its look-ups of the whole title answer nothing without running.
bool knownWithoutRows(const QString &title)
{
    const std::optional<QSet<QString>> *fields = scopeFieldsOf(title);
    // Here doubt counts as no, the opposite of mayHaveRow, so that the real query runs whenever
    // the scope cannot tell.
    return fields && fields->has_value() && (*fields)->isEmpty();
}

// A per-field look-up of the title's row of the field on the shared connection, prepared once
// while a scope lives (else run into own); an empty result without a statement where the scope
// knows the field has no row. The caller reads it and lets the Finished guard reset it, so
// that no statement stays active until the scope ends.
QSqlQuery &lookup(QSqlQuery &own, const QString &sql, const Db::Binds &binds,
                  const QString &title, const QString &field)
{
    // A query that was never run has no next row, so the caller takes its usual path for a missing
    // row.
    if (!mayHaveRow(title, field))
        return own;
    // This query belongs to the scope and is shared by all look-ups with the same text; its result
    // must be finished before the next one runs it.
    if (scopeStatements)
        return scopeStatements->run(sql, binds);
    // The result is moved into the caller's variable, so the returned reference lives as long as
    // that variable does.
    own = run(Db::shared(), sql, binds);
    return own;
}

const QString CrLf = QStringLiteral("\r\n");
// A choice list stops here, its "列表选择..." line included.
constexpr int MaxListLines = 120;

// The placeholder stands in the text for an empty title too, so callers bind :Title in every case.
QString byTitle(const QString &title)
{
    return titleTest(QStringLiteral("TableName"), QStringLiteral(":Title"), title);
}

// "where TableName=:Tablestr and EField=:<fieldPlaceholder>", the first line break included.
QString byTitleAndField(const QString &title, const QString &fieldPlaceholder)
{
    // The leading line break also parts the condition from a table name that ends without a blank.
    return QStringLiteral("\nwhere ")
        + titleTest(QStringLiteral("TableName"), QStringLiteral(":Tablestr"), title)
        + QStringLiteral(" and EField=") + fieldPlaceholder;
}

// The statistics-field test of a dictionary row.
QString countFlagTest()
{
    return QStringLiteral("CountFlag") + Db::dialect().boolTest(true);
}

// A code-table condition with the user's department in it: a list read without it would show
// the rows of every department.
bool carriesDepartment(const QString &condition)
{
    // AddDeptFilter drops department conditions for these two levels, so there is no restriction
    // that could be lost.
    if (CurUserLevel == 0 || CurUserLevel == 1)
        return false;
    // Looks for the very text AddDeptFilter puts in, so both must go on quoting the group in the
    // same way.
    return condition.contains(QLatin1Char('\'') + QuoteSqlText(CurUserGroup)
                              + QLatin1Char('\''));
}

// The current application's id as it goes into a stored condition.
QString appIdLiteral()
{
    bool ok = false;
    // A numeric id goes in bare, so " 12 " becomes 12; anything else, such as "A7", becomes quoted
    // text. The condition is run without binds, which is why a literal is needed.
    const qlonglong id = CurAppID.trimmed().toLongLong(&ok);
    return ok ? QString::number(id) : Db::dialect().quoteText(CurAppID);
}

// A field list from a definition ("code,name"), each plain name quoted.
QString fieldListSql(const QString &fields)
{
    QStringList parts = fields.split(QLatin1Char(','));
    for (QString &p : parts)
        p = CoreSql::quotedName(p);
    return parts.join(QLatin1Char(','));
}

// Answers false instead of raising, so that the caller can try a simpler statement on the same
// data set. The close comes first because the set may still be open from an earlier try.
bool opens(DataSet &ds, const QString &sql)
{
    ds.close();
    ds.setSql(sql);
    try {
        ds.open();
        return true;
    } catch (const DataSetError &) {
        return false;
    }
}

// The number kinds that take a dictionary mask; fields of other kinds keep the format they have.
bool isFormattedKind(FieldKind kind)
{
    switch (kind) {
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::BCD:
        return true;
    default:
        return false;
    }
}

// The display mask of a stored format; a null text for a format the dictionary editor never
// offers, which leaves the field's format alone.
QString displayMask(const QString &format, const QString &decimals)
{
    // For example, "123,456,789$" with decimals ".00" gives "###,###,###.00$".
    const QString g3 = QStringLiteral("###,###,###");
    const QString g2 = QStringLiteral("##,##,##,###");
    const QString dollar = QStringLiteral("$");
    const QString yuan = QStringLiteral("￥");
    if (format == u"123,456,789")
        return g3 + decimals;
    if (format == u"$123,456,789")
        return dollar + g3 + decimals;
    if (format == u"123,456,789$")
        return g3 + decimals + dollar;
    if (format == u"$12,34,56,789")
        return dollar + g2;
    if (format == u"12,34,56,789$")
        return g2 + decimals + dollar;
    if (format == u"￥123,456,789")
        return yuan + g3;
    if (format == u"123,456,789￥")
        return g3 + decimals + yuan;
    if (format == u"￥12,34,56,789")
        return yuan + g2;
    if (format == u"12,34,56,789￥")
        return g2 + decimals + yuan;
    if (format == u"12,34,56,789")
        return g2 + decimals;
    // Null and not merely empty: the caller tests isNull to leave the field alone.
    return QString();
}

} // namespace

DictLookupScope::DictLookupScope()
{
    // Only the outermost scope sets up the shared state. A nested one finds it there, keeps
    // m_statements empty and uses the outer one's statements and field sets, so the outer scope
    // has to live longer.
    if (!scopeStatements) {
        m_statements = std::make_unique<Db::PreparedStatements>(Db::shared());
        scopeStatements = m_statements.get();
        // Starts with no title read; what an earlier scope knew may be out of date by now.
        scopeFields.emplace();
    }
}

DictLookupScope::~DictLookupScope()
{
    // Only the scope that made the state clears it. The pointer is reset here, before the member
    // itself is destroyed, so no look-up can reach statements that are gone.
    if (m_statements) {
        scopeStatements = nullptr;
        scopeFields.reset();
    }
}

// False is certain, true only means that the dictionary has to be asked; outside a scope the
// answer is always true.
bool DictMayHaveField(const QString &title, const QString &field)
{
    return mayHaveRow(title, field);
}

// ---- captions and titles ----------------------------------------------------------------------

QString GetFieldCaption(const QString &title, const QString &field)
{
    // A plain database has no dictionary, so the field's own name serves as its caption.
    if (NoSystemTables)
        return field;
    try {
        // Declared outside lookup() because the returned reference may refer to it.
        QSqlQuery own;
        QSqlQuery &q = lookup(own,
                              QStringLiteral("select CField from  usys_dict  where "
                                             "eField=:HostFieldName and ")
                              + titleTest(QStringLiteral("TableName"),
                                          QStringLiteral(":HostApptitle"), title),
                          {{QStringLiteral(":HostFieldName"), field},
                           {QStringLiteral(":HostApptitle"), title}},
                          title, field);
        const Finished done{q};
        if (q.next()) {
            const QString caption = q.value(0).toString();
            // Blanks do not count as a caption and fall through to the field name, but a real
            // caption is returned with its blanks untouched.
            if (!caption.trimmed().isEmpty())
                return caption;
        }
    } catch (const DbError &) {
    }
    return field;
}

// The way back from caption to field name. It does not use lookup(), since the scope's sets hold
// field names and could wrongly rule out a caption. If several fields share the caption, the first
// row delivered wins; without a match the caption itself comes back.
QString GetFieldName(const QString &title, const QString &caption)
{
    if (NoSystemTables)
        return caption;
    try {
        QSqlQuery q = run(Db::shared(), QStringLiteral("select EField from  usys_dict  where CField=:HostFieldName"
                                         " and ")
                              + titleTest(QStringLiteral("TableName"),
                                          QStringLiteral(":HostApptitle"), title),
                          {{QStringLiteral(":HostFieldName"), caption},
                           {QStringLiteral(":HostApptitle"), title}});
        if (q.next()) {
            const QString name = q.value(0).toString();
            if (!name.trimmed().isEmpty())
                return name;
        }
    } catch (const DbError &) {
    }
    return caption;
}

// Takes the grid title, then the caption, then the field name, whichever is first not blank.
// Unlike GetFieldCaption it lets a DbError reach the caller.
QString GetGridTitleCaption(const QString &title, const QString &field)
{
    QSqlQuery own;
    QSqlQuery &q = lookup(own,
                          QStringLiteral("select GridTitleCaption,CField from  usys_dict  where "
                                         "eField=:HostFieldName and ")
                          + titleTest(QStringLiteral("TableName"),
                                      QStringLiteral(":HostApptitle"), title),
                      {{QStringLiteral(":HostFieldName"), field},
                       {QStringLiteral(":HostApptitle"), title}},
                          title, field);
    const Finished done{q};
    QString result;
    if (q.next()) {
        result = q.value(0).toString().trimmed();
        if (result.isEmpty())
            result = q.value(1).toString().trimmed();
    }
    // A caption of blanks is no caption: the column would have no title at all.
    if (result.isEmpty())
        result = field.trimmed();
    // Applies to whatever text was chosen above: a field "DocKZM" without a caption is shown as
    // "Doc扩展名".
    if (result.endsWith(QLatin1String("KZM")))
        result = result.left(result.size() - 3) + QStringLiteral("扩展名");
    return result;
}

NameValueList FillCaptionList(const QString &title)
{
    QSqlQuery q = run(Db::shared(), QStringLiteral("select CField,EField from  usys_dict  where  ")
                          + titleTest(QStringLiteral("TableName"),
                                      QStringLiteral(":HostApptitle"), title),
                      {{QStringLiteral(":HostApptitle"), title}});
    NameValueList list;
    while (q.next()) {
        const QString caption = q.value(0).toString().trimmed();
        const QString name = q.value(1).toString().trimmed();
        // A caption that equals the field name tells nothing new and is left out, so a field
        // missing from the list may still have a dictionary row.
        if (caption != name)
            list.append(name, caption);
    }
    return list;
}

// ---- choice lists and flags -------------------------------------------------------------------

void GetFieldChoiceList(const QString &title, const QString &field, TFieldChoice &choice,
                        QString &text, bool &listOpened)
{
    // Returns before anything is reset, so in a plain database the arguments and the globals keep
    // their earlier values. listOpened is never set to false here or in GetValueList, so it must
    // come in as the caller wants it when no list is opened.
    if (NoSystemTables)
        return;
    try {
        CurFilterSQL.clear();
        text.clear();
        choice.maximum = 0;
        choice.minimum = 0;
        choice.radio = false;
        // The flags describe this field alone: one without a row or without flags must not
        // inherit those of the field looked up before.
        CurFieldReadOnly = false;
        CurFieldChooseGrid = false;

        QSqlQuery own;
        QSqlQuery &q = lookup(own,
                              QStringLiteral("Select isDefine,FromTable,FromFieldName,Range,"
                                             "chooseInput,MaxValue,MinValue,radio,readonly,"
                                             "choosegrid,FromTableSQL from  usys_dict ")
                              + byTitleAndField(title, QStringLiteral(":HostFieldName")),
                          {{QStringLiteral(":Tablestr"), title},
                           {QStringLiteral(":HostFieldName"), field}},
                          title, field);
        const Finished done{q};
        const bool hasRow = q.next();
        if (hasRow && !q.value(10).toString().trimmed().isEmpty())
            CurFilterSQL = q.value(10).toString();
        // Has to happen before GetValueList, which takes its condition from this global.
        CurFilterSQL = AddDeptFilter(CurFilterSQL);
        if (!hasRow)
            return;

        // Set ahead of the list, because GetValueList adds its extra first line by this flag.
        CurFieldChooseGrid = flagValue(q.value(9));
        const QString isDefine = q.value(0).toString().trimmed();
        // A blank isDefine means the field offers no choices; only the grid and read-only flags
        // are then taken from the row.
        if (!isDefine.isEmpty()) {
            // 1 takes the choices from the Range text, 2 sets numeric bounds, and 0 lists a code
            // table. Text that is not a number converts to 0 and so counts as a code table.
            const int kind = isDefine.toInt();
            if (kind == 1) {
                text = q.value(3).toString();
            } else if (kind == 2) {
                const double maxValue = q.value(5).toDouble();
                const double minValue = q.value(6).toDouble();
                // Bounds apply only when they leave room: 1 and 10 are taken over, while 10 and
                // 10, or 10 and 1, leave both at 0.
                if (minValue < maxValue) {
                    choice.maximum = maxValue;
                    choice.minimum = minValue;
                }
            } else if (kind == 0) {
                const QString fromTable = q.value(1).toString().trimmed();
                if (!fromTable.isEmpty())
                    GetValueList(q.value(2).toString().trimmed(), fromTable, listOpened, text);
            }
            choice.chooseInput = flagValue(q.value(4));
            // Radio buttons need a list to choose from, so the flag is ignored for numeric bounds.
            if (kind == 0 || kind == 1)
                choice.radio = flagValue(q.value(7));
        }
        CurFieldReadOnly = flagValue(q.value(8));
    } catch (const DbError &) {
        // An older dictionary without the newer columns: no choices.
    }
}

// Fills text with the values of a code table, one line each, under the condition left in
// CurFilterSQL. If the table cannot be opened, text stays empty and listOpened keeps its value.
void GetValueList(const QString &fields, const QString &table, bool &listOpened, QString &text)
{
    QString condition = CurFilterSQL;
    text.clear();
    // The placeholder is matched in any letter case, and 10 is its length, colon included. With id
    // 12, "where AppID=:HostAppID" becomes "where AppID=12".
    const qsizetype at = condition.indexOf(QLatin1String(":HOSTAPPID"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        condition.replace(at, 10, appIdLiteral());

    const QString select = QStringLiteral("Select ") + fieldListSql(fields)
        + QStringLiteral(" from ") + CoreSql::quotedName(table);
    DataSet ds(Db::shared());
    // The stored condition is free text and may not suit this table. A failing one is dropped and
    // the whole table listed, except where that would lift the department restriction.
    if (!opens(ds, select + QLatin1Char('\n') + Db::dialect().rewriteJet(condition))) {
        // Without its department the list would show other departments' rows.
        if (carriesDepartment(condition))
            return;
        if (!opens(ds, select))
            return;
    }
    listOpened = true;

    QStringList lines;
    if (CurFieldChooseGrid)
        lines.append(QStringLiteral("列表选择..."));
    // Both tests are needed: the definition must name two fields and the opened set must really
    // deliver a second one, as field(1) is read below.
    const bool twoColumns = fields.contains(QLatin1Char(',')) && ds.fieldCount() > 1;
    QStringList firsts;
    QStringList seconds;
    QSet<QString> listed;
    // The limit counts the line already in lines, so with the grid line there is room for 119
    // values.
    for (bool more = ds.first(); more && !ds.eof() && lines.size() + firsts.size() < MaxListLines;
         more = ds.next()) {
        const QString first = ds.field(0)->asString();
        const QString v = first.trimmed();
        // Values are compared without outer blanks. The first row of a value counts, and a later
        // one with another second column is dropped; skipped rows do not use up the limit.
        if (listed.contains(v))
            continue;
        listed.insert(v);
        // With two columns the value stays untrimmed, as it is padded to the column's width below;
        // a single column has nothing to line up.
        firsts.append(twoColumns ? first : v);
        if (twoColumns)
            seconds.append(ds.field(1)->asString().trimmed());
    }
    if (twoColumns) {
        // The declared width, where there is one, keeps the bars in line whatever values are
        // listed. Otherwise the width is counted in GBK bytes, so a Chinese character counts as
        // two: "总部" next to "A1" gives 4.
        int width = ds.field(0)->Size();
        if (width <= 0) {
            // A column without a declared width pads to the longest value listed.
            for (const QString &f : std::as_const(firsts))
                width = qMax(width, Gbk::byteLength(f));
        }
        // firsts and seconds were filled in step, so one index fits both.
        for (int i = 0; i < firsts.size(); ++i)
            lines.append(PadRight(firsts.at(i), width) + QLatin1Char('|') + seconds.at(i));
    } else {
        lines += firsts;
    }
    text = lines.join(CrLf);
}

// Compares the column with the user's department, quoted by the dialect because the text goes into
// a statement without binds.
QString DeptCondition(const QString &column)
{
    return column + QLatin1Char('=') + Db::dialect().quoteText(CurUserGroup);
}

// Turns a stored FromTableSQL into a bare condition for this user. For group "Sales" at level 2,
// "select x from d where Dept=deptid Order by x" is cut to "where Dept=deptid" and becomes "where
// Dept='Sales'". Callers put the result behind their own select.
QString AddDeptFilter(const QString &condition)
{
    QString s = condition.trimmed();
    if (s.isEmpty())
        return QString();
    // For these levels the whole condition is dropped once it mentions the department, other tests
    // in it included, and they see every row.
    if ((CurUserLevel == 0 || CurUserLevel == 1)
        && s.contains(QLatin1String("DEPTID"), Qt::CaseInsensitive))
        return QString();
    const qsizetype where = s.indexOf(QLatin1String("where "));
    if (where >= 0)
        s = s.mid(where);
    const qsizetype order = s.indexOf(QLatin1String("Order by"));
    // One character more is cut to take the blank before the order. At position 0 there is none,
    // and qMax keeps the length from becoming negative, which left() would take as the whole text.
    if (order >= 0)
        s = s.left(qMax<qsizetype>(0, order - 1));
    // The department is a value: quoted as SQL text, so that "O'Brien" stays one text.
    return s.replace(QLatin1String("deptid"),
                     QLatin1Char('\'') + QuoteSqlText(CurUserGroup) + QLatin1Char('\''),
                     Qt::CaseInsensitive);
}

// No row, a NULL flag and a failed read all answer false, so a dictionary without this column
// simply offers no window.
bool GetChooseWindow(const QString &title, const QString &field)
{
    try {
        QSqlQuery own;
        QSqlQuery &q = lookup(own, QStringLiteral("Select chooseWindow from  usys_dict ")
                              + byTitleAndField(title, QStringLiteral(":HostFieldName")),
                          {{QStringLiteral(":Tablestr"), title},
                           {QStringLiteral(":HostFieldName"), field}},
                          title, field);
        const Finished done{q};
        return q.next() && flagValue(q.value(0));
    } catch (const DbError &) {
        return false;
    }
}

// Only the first row counts here, while GetRangeText gathers all rows of the field. A missing row
// gives an empty text, and a DbError goes to the caller.
QString GetFieldRange(const QString &title, const QString &field)
{
    QSqlQuery q = run(Db::shared(), QStringLiteral("Select Range from  usys_dict")
                          + byTitleAndField(title, QStringLiteral(":HostFieldName")),
                      {{QStringLiteral(":Tablestr"), title},
                       {QStringLiteral(":HostFieldName"), field}});
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

QString GetRangeText(const QString &title, const QString &field)
{
    QSqlQuery q = run(Db::shared(), QStringLiteral("Select Range from  usys_dict")
                          + byTitleAndField(title, QStringLiteral(":HostFieldName")),
                      {{QStringLiteral(":Tablestr"), title},
                       {QStringLiteral(":HostFieldName"), field}});
    QStringList ranges;
    // Blank ranges are kept as empty lines, so the text has one entry for each row.
    while (q.next())
        ranges.append(q.value(0).toString().trimmed());
    return ranges.join(CrLf);
}

// Works like GetChooseWindow: whatever keeps the flag from being read means that the field is not
// a document field.
bool IsDocFileField(const QString &title, const QString &field)
{
    try {
        QSqlQuery own;
        QSqlQuery &q = lookup(own, QStringLiteral("Select DocFile from  usys_dict ")
                              + byTitleAndField(title, QStringLiteral(":FieldName")),
                          {{QStringLiteral(":Tablestr"), title},
                           {QStringLiteral(":FieldName"), field}},
                          title, field);
        const Finished done{q};
        return q.next() && flagValue(q.value(0));
    } catch (const DbError &) {
        return false;
    }
}

// Looks only at rows whose IsDefine is 0, the code-table kind of GetFieldChoiceList. The three
// results are cleared when there is no such row, so nothing from an earlier field remains; if the
// query raises, they are untouched.
void GetFromTableInfo(const QString &title, const QString &field, QString &fromTable,
                      QString &fromField, QString &fromTableSQL)
{
    QSqlQuery q = run(Db::shared(), QStringLiteral("select FromTable,FromFieldName,FromTableSQL from usys_dict"
                                     "  where ")
                          + titleTest(QStringLiteral("TableName"), QStringLiteral(":appName"),
                                      title)
                          + QStringLiteral(" and EField =:FieldName and IsDefine=:hostIsDefine"),
                      {{QStringLiteral(":appName"), title},
                       {QStringLiteral(":FieldName"), field},
                       {QStringLiteral(":hostIsDefine"), 0}});
    if (q.next()) {
        fromTable = q.value(0).toString();
        fromField = q.value(1).toString().trimmed();
        fromTableSQL = q.value(2).toString().trimmed();
    } else {
        fromTable.clear();
        fromField.clear();
        fromTableSQL.clear();
    }
}

// Creates the data set at the first call and reuses it afterwards, so the caller's pointer must
// outlive whatever shows the data. Names cannot be bound and are quoted; the value is bound and
// may hold any characters. A failure to open is left to the caller.
void OpenLookupQuery(std::unique_ptr<DataSet> &query, const QString &table, const QString &field,
                     const QString &value)
{
    if (!query)
        query = std::make_unique<DataSet>(Db::shared());
    query->close();
    query->setSql(QStringLiteral("select * from ") + CoreSql::quotedName(table)
                  + QStringLiteral("  where ") + CoreSql::quotedName(field)
                  + QStringLiteral("=:FieldValue"));
    query->setParam(QStringLiteral("FieldValue"), value);
    query->open();
}

// ---- display ----------------------------------------------------------------------------------

void ApplyDisplayFormats(DataSource *source, const QString &title)
{
    // A missing source, or one without a data set, is accepted and nothing is formatted.
    DataSet *ds = source ? source->dataSet() : nullptr;
    if (!ds)
        return;
    // The application's rows are read once, on the first field that takes a format, and keyed
    // as the dictionary's text columns compare (letter case ignored); the first row of a field
    // counts.
    std::optional<QHash<QString, QPair<QString, QString>>> rows;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        Field *field = ds->field(i);
        // Tested before the dictionary is read, so a data set without number fields costs no query
        // at all.
        if (field->calculated() || !isFormattedKind(field->kind()))
            continue;
        if (!rows) {
            rows.emplace();
            QSqlQuery q = run(Db::shared(), QStringLiteral("Select EField,displayformat,digit from usys_dict ")
                                  + QStringLiteral("\nwhere ")
                                  + titleTest(QStringLiteral("TableName"),
                                              QStringLiteral(":HostTable"), title),
                              {{QStringLiteral(":HostTable"), title}});
            while (q.next()) {
                const QString key = q.value(0).toString().toLower();
                // Keeps the first row of a field; a plain insert would let a later one replace it.
                if (!rows->contains(key))
                    rows->insert(key, {q.value(1).toString(), q.value(2).toString()});
            }
        }
        const auto row = rows->constFind(field->fieldName().trimmed().toLower());
        // A field the dictionary does not describe keeps its own format: without a row there is
        // no digit count, and "#" would round every amount to whole numbers.
        if (row == rows->cend())
            continue;
        const QString digit = row->second.trimmed();
        QString decimals;
        // "2" gives ".00", while "0", a negative count or a blank give no decimals.
        if (!digit.isEmpty()) {
            bool ok = false;
            const int count = digit.toInt(&ok);
            // Raising ends the whole run: fields already handled keep their new format and later
            // ones are not reached.
            if (!ok)
                throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(digit));
            if (count > 0)
                decimals = QLatin1Char('.') + QString(count, u'0');
        }
        const QString format = row->first.trimmed();
        if (format.isEmpty()) {
            // Neither a format nor a digit count: the dictionary asks for nothing, and "#"
            // would show 120.5 as 121. The field keeps its own format (a money column its
            // two decimals).
            if (digit.isEmpty())
                continue;
            // A digit count without a format: "2" gives "#.00", and "0" gives "#", which here is a
            // wish for whole numbers.
            field->setDisplayFormat(QLatin1Char('#') + decimals);
        } else {
            const QString mask = displayMask(format, decimals);
            if (!mask.isNull())
                field->setDisplayFormat(mask);
        }
    }
}

int TextWidthOf(const QString &text, const QFont &font)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// ---- statistics, footers and reminders --------------------------------------------------------

QStringList ValueListRanges(const QString &title)
{
    // Inside a scope a title without dictionary rows is answered without a statement of its own.
    if (knownWithoutRows(title))
        return {};
    QSqlQuery q = run(Db::shared(), QStringLiteral("Select range from  usys_dict \nwhere ") + byTitle(title),
                      {{QStringLiteral(":Title"), title}});
    QStringList ranges;
    while (q.next()) {
        // Trimmed only for the test; the range is handed on as stored.
        const QString range = q.value(0).toString();
        if (!range.trimmed().isEmpty())
            ranges.append(range);
    }
    return ranges;
}

// Lists the fields that name a code table, each with that table. In SQL a NULL is never unequal to
// a value, so rows with a NULL FromTable drop out by the comparison itself.
QList<CodeTableField> CodeTableFields(const QString &title)
{
    if (knownWithoutRows(title))
        return {};
    QSqlQuery q = run(Db::shared(), QStringLiteral("Select FromTable,EField from  usys_dict \nwhere ")
                          + byTitle(title) + QStringLiteral(" and FromTable<>:HostFromTable"),
                      {{QStringLiteral(":Title"), title},
                       {QStringLiteral(":HostFromTable"), QString()}});
    QList<CodeTableField> fields;
    while (q.next())
        fields.append({q.value(0).toString(), q.value(1).toString()});
    return fields;
}

bool HasValueLists(const QString &title)
{
    // Reads all the ranges to answer yes or no, so a caller who needs them too does better to ask
    // for the list once. A DbError passes through.
    return !ValueListRanges(title).isEmpty();
}

bool HasCodeTables(const QString &title)
{
    return !CodeTableFields(title).isEmpty();
}

// Answers whether the title has a statistics field at all, not how many. A failed read counts as
// none.
bool CountCountFields(const QString &title)
{
    try {
        QSqlQuery q = run(Db::shared(), QStringLiteral("Select count(*) from  usys_dict\nwhere ") + byTitle(title)
                              + QStringLiteral(" and ") + countFlagTest(),
                          {{QStringLiteral(":Title"), title}});
        return q.next() && q.value(0).toLongLong() > 0;
    } catch (const DbError &) {
        return false;
    }
}

// Asks three times whether some row of the title wants a sum, an average or a count. The results
// are set one after another, so after a DbError those not yet reached keep the values the caller
// gave them.
void CountSummaryFields(const QString &title, bool &sum, bool &average, bool &count)
{
    const QString head = QStringLiteral("Select count(*) from  usys_dict\nwhere ") + byTitle(title);
    // The test is appended to the common head, so each set of binds must hold :Title as well.
    const auto counted = [&](const QString &test, const CoreSql::Binds &binds) {
        QSqlQuery q = run(Db::shared(), head + QStringLiteral(" and ") + test, binds);
        return q.next() && q.value(0).toLongLong() > 0;
    };
    try {
        // fvtSum is tested as a flag in the dialect's own form, while the other two are compared
        // with 0 as numbers.
        sum = counted(QStringLiteral("fvtSum") + Db::dialect().boolTest(true),
                      {{QStringLiteral(":Title"), title}});
        average = counted(QStringLiteral("fvtAvg<>:HostCountFlag"),
                          {{QStringLiteral(":Title"), title},
                           {QStringLiteral(":HostCountFlag"), 0}});
        count = counted(QStringLiteral("fvtCount<>:HostCountFlag"),
                        {{QStringLiteral(":Title"), title},
                         {QStringLiteral(":HostCountFlag"), 0}});
    } catch (const DbError &) {
    }
}

// Sorts the fields into the three lists by their flags; one field may land in several of them or
// in none. The lists are added to and not cleared, and after a DbError they keep what was read so
// far.
void GetSummaryFlags(const QString &title, QStringList &sumList, QStringList &averageList,
                     QStringList &countList)
{
    try {
        QSqlQuery q = run(Db::shared(), QStringLiteral("Select fvtsum,fvtavg,fvtcount,Efield from  usys_dict\n"
                                         "where ")
                              + byTitle(title) + QLatin1Char(' '),
                          {{QStringLiteral(":Title"), title}});
        while (q.next()) {
            const QString name = q.value(3).toString().trimmed();
            if (flagValue(q.value(0)))
                sumList.append(name);
            if (flagValue(q.value(1)))
                averageList.append(name);
            if (flagValue(q.value(2)))
                countList.append(name);
        }
    } catch (const DbError &) {
    }
}

// Line n of captions belongs to line n of names. Nothing is skipped or trimmed for that reason:
// dropping a blank caption would shift all those after it. In a plain database both texts keep
// their earlier content.
void GetCountFields(const QString &title, QString &captions, QString &names)
{
    if (NoSystemTables)
        return;
    QSqlQuery q = run(Db::shared(), QStringLiteral("Select EField,CField from  usys_dict\nwhere ") + byTitle(title)
                          + QStringLiteral(" and ") + countFlagTest(),
                      {{QStringLiteral(":Title"), title}});
    QStringList c;
    QStringList n;
    while (q.next()) {
        n.append(q.value(0).toString());
        c.append(q.value(1).toString());
    }
    captions = c.join(CrLf);
    names = n.join(CrLf);
}

// The statistics fields of the date-and-time type, one name on each line. In SQL a NULL Range
// satisfies neither "like" nor "not like", so fields whose Range is NULL are left out.
void GetDateCountFields(const QString &title, QString &names)
{
    QSqlQuery q = run(Db::shared(), QStringLiteral("Select EField from  usys_dict\nwhere ") + byTitle(title)
                          + QStringLiteral(" and ") + countFlagTest()
                          + QStringLiteral(" and type=:DateStr and Range  not like :HostRange"),
                      {{QStringLiteral(":Title"), title},
                       {QStringLiteral(":DateStr"), QStringLiteral("日期时间")},
                       {QStringLiteral(":HostRange"), QString()}});
    QStringList n;
    while (q.next())
        n.append(q.value(0).toString());
    names = n.join(CrLf);
}

// Answers whether an event reminder exists for one of the applications in SharedAppList, and stops
// at the first. The join is by title, and NULL equals nothing in SQL, so dictionary rows with a
// NULL TableName bring no reminder. A failed read means none.
bool LoadEventReminders()
{
    try {
        QSqlQuery q = run(Db::shared(), QStringLiteral("select event,eventname,intervalday,EField,CField,"
                                         "t2.FirstTable,t2.sFilter,t2.Apptitle from usys_dict t1,"
                                         "usys_system t2 \nwhere t2.Apptitle=t1.TableName and "
                                         "Event")
                          + Db::dialect().boolTest(true));
        while (q.next()) {
            // The title is trimmed but otherwise compared exactly, so the list must hold it in the
            // same letter case.
            if (SharedAppList.contains(q.value(7).toString().trimmed()))
                return true;
        }
    } catch (const DbError &) {
    }
    return false;
}
