/*
 * Reads grouped values from a table, turns them into a tree of captioned nodes, and turns the
 * nodes picked in that tree back into SQL conditions. The node builders return plain ClassNode
 * values; thin wrappers pass these to FillClassTree, which keeps field names and stored values in
 * item data. BuildTreeFilter reads the items back in pick order and TreeFilterOf joins them into a
 * condition, using the tree's "Tag" property to know the layout. Filter, count and date-grouping
 * settings are globals shared by both directions, so ShowNodeCounts must not change between
 * filling a tree and reading its captions.
 */
#include "core/ClassTree.h"

#include "core/DataModule.h"
#include "core/DictLookup.h"
#include "core/DictSql.h"
#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetFilter.h"
#include "platform/db/DbError.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataSource.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QTreeWidget>

#include <functional>

using DictSql::Rows;

// Cleared at the start of FieldValueTreeNodes and set there once a date field without a value list
// is met, even if the query for its dates then fails.
bool ClassTreeByDate = false;
// While set, TreeFilterOf writes the names of fields that are not dates bare instead of passing
// them through DictSql::nameRef.
bool IsDesktopTableFile = false;

void ResetClassTreeState()
{
    ClassTreeByDate = false;
    IsDesktopTableFile = false;
}

namespace {

// Compared with a trimmed line in valueListOf, so blanks around it in a stored list make no
// difference.
const QString PickerLine = QStringLiteral("列表选择...");

// ---- shared pieces --------------------------------------------------------------------------

// The wait cursor for as long as a builder works.
class WaitCursor
{
public:
    WaitCursor()
    {
        // Handlers of pending events run inside this call. The wrappers create the guard before
        // they read any tree data, so the builder sees whatever those handlers changed.
        QCoreApplication::processEvents();
        // The override cursor exists only under a GUI application. The destructor repeats the same
        // test so that each push onto Qt's cursor stack is matched by one pop.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time and pop an entry that belongs to someone else.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The tree does not repaint while it is filled.
class UpdatesOff
{
public:
    // The earlier state is remembered, so a tree whose updates were already off stays off after
    // the guard ends.
    explicit UpdatesOff(QWidget *w) : m_w(w), m_was(w->updatesEnabled())
    {
        w->setUpdatesEnabled(false);
    }
    ~UpdatesOff()
    {
        if (m_w)
            m_w->setUpdatesEnabled(m_was);
    }
    UpdatesOff(const UpdatesOff &) = delete;
    UpdatesOff &operator=(const UpdatesOff &) = delete;

private:
    // Becomes null if the widget is destroyed while the guard lives, which the destructor checks
    // before touching it.
    QPointer<QWidget> m_w;
    bool m_was;
};

// The default goes into the global itself, so later readers of CurAppGroupHints see it too and not
// just the calling builder.
void ensureGroupHints()
{
    if (CurAppGroupHints.isEmpty())
        CurAppGroupHints = QStringLiteral("全部");
}

// The value list of a field of the current application, one trimmed entry a line, without the
// picker line.
QStringList valueListOf(const QString &field)
{
    TFieldChoice choice;
    QString text;
    bool opened = false;
    // Only the text is used here; the other two results are there because the call requires them.
    GetFieldChoiceList(CurAppTitle, field, choice, text, opened);
    QStringList out;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    for (const QString &line : text.split(lineBreak)) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && t != PickerLine)
            out << t;
    }
    return out;
}

// "A" with 3 gives "A(3)", the form that StripCaptionSuffix takes off again when the caption is
// read back.
QString withCount(const QString &caption, qint64 n)
{
    return caption + u'(' + QString::number(n) + u')';
}

// A field as it stands in a comparison: bare when it is a plain name (as stored conditions
// write dates), else quoted.
QString plainOrQuoted(const QString &field)
{
    // Letters of any script count, so 出生日期 stays bare, while a name with a blank or a leading
    // digit goes through nameRef.
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]*$"));
    const QString f = field.trimmed();
    return plain.match(f).hasMatch() ? f : DictSql::nameRef(f);
}

// Date functions take text on the server; its date columns may be timestamps.
QString dateArg(const QString &field)
{
    const QString f = plainOrQuoted(field);
    if (Db::shared().kind() == Db::Kind::PostgreSql)
        return QStringLiteral("cast(") + f + QStringLiteral(" as text)");
    return f;
}

// The year, month or day (part 0, 1, 2) of a date column: one expression for the lists a tree
// is grouped by and for the conditions its nodes select with, so that a node selects exactly
// the rows it was built from, however the date is written.
QString datePartExpr(int part, const QString &field)
{
    // Indexed directly, so part must be 0, 1 or 2; callers keep to that by never asking for more
    // than three parts.
    static const char *const fn[] = {"year", "month", "day"};
    return QString::fromLatin1(fn[part]) + u'(' + dateArg(field) + u')';
}

// The distinct years (parts 1), months (2) or days (3) of a date column under the WHERE text
// CurFilterSQL, in date order, each with its number of rows behind the parts.
Rows datePartCounts(const QString &field, const QString &table, int parts)
{
    QStringList cols, order;
    // Groups and order are given by column position: two parts give "group by 1,2 order by 1,2",
    // which spares repeating the long expressions.
    for (int i = 0; i < parts; ++i) {
        cols << datePartExpr(i, field);
        order << QString::number(i + 1);
    }
    const QString groups = order.join(u',');
    // CurFilterSQL must be blank or a whole clause starting with "where". FieldValueTreeNodes sets
    // it just before calling; the GetDistinct functions use whatever it holds at that moment.
    return DictSql::query(QStringLiteral("select ") + cols.join(u',')
                          + QStringLiteral(", count(*) from ") + DictSql::tableRef(table) + u' '
                          + CurFilterSQL.trimmed() + QStringLiteral(" group by ") + groups
                          + QStringLiteral(" order by ") + groups);
}

// "yyyy", "yyyy-mm" or "yyyy-mm-dd" of such a row; empty for the rows without a date.
QString datePartCaption(const QVariantList &row, int parts)
{
    // Rows without a date form a group whose year is null; callers skip the empty caption this
    // gives.
    if (row.value(0).isNull())
        return QString();
    QString caption = QString::number(row.value(0).toInt());
    // Padding to two digits turns 2024, 3, 7 into "2024-03-07", a form captionDateParts can read
    // back.
    for (int i = 1; i < parts; ++i)
        caption += QStringLiteral("-%1").arg(row.value(i).toInt(), 2, 10, QLatin1Char('0'));
    return caption;
}

// The year, month and day a node's caption "yyyy", "yyyy-mm" or "yyyy-mm-dd" names (one, two
// or three of them); empty for any other text and for a month or day that does not exist.
QList<int> captionDateParts(const QString &caption)
{
    // The day group is nested in the month group, so a day without a month cannot match.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})(?:-(\\d{1,2})(?:-(\\d{1,2}))?)?$"));
    const QRegularExpressionMatch m = form.match(caption.trimmed());
    if (!m.hasMatch())
        return {};
    QList<int> parts = {m.captured(1).toInt()};
    for (int i = 2; i <= 3 && m.hasCaptured(i); ++i)
        parts << m.captured(i).toInt();
    // Missing parts count as 1 for the check: "2024-02" is tested as the first of that month,
    // while "2024-02-30" is no valid date and gives an empty list.
    const QDate first(parts.at(0), parts.value(1, 1), parts.value(2, 1));
    return first.isValid() ? parts : QList<int>();
}

// The values of a condition: parameters put into a map where one is given (named apart from
// those already in `reserved`), else literals quoted by the dialect.
class ValueWriter
{
public:
    // Neither map is owned, and both must outlive the writer. A null binds selects literal output.
    explicit ValueWriter(QVariantMap *binds, const QVariantMap *reserved = nullptr)
        : m_binds(binds), m_reserved(reserved)
    {
    }
    // A number text of a number column is written or bound as the number.
    QString value(const QVariant &v, bool number)
    {
        const QString text = v.toString().trimmed();
        // A number goes into the SQL text unquoted here, so the caller must have checked it:
        // TreeFilterOf does so with isNumber, and date parts are already integers. Other text
        // keeps its outer blanks, because a stored value may have them.
        if (!m_binds)
            return number ? text : DictSql::textLiteral(v.toString());
        QVariant bound = v;
        // The text "12" is bound as the integer 12 and "12.50", which is no integer, as the double
        // 12.5. A value that is not a string is bound as it came.
        if (number && v.metaType().id() == QMetaType::QString) {
            bool integral = false;
            const qlonglong n = text.toLongLong(&integral);
            bound = integral ? QVariant(n) : QVariant(text.toDouble());
        }
        // Names end in "_" so that no name is the start of another.
        QString name;
        // Both maps are searched, so the caller's own parameters are never overwritten: with
        // tree1_ already reserved, the first value becomes tree2_.
        do
            name = QStringLiteral("tree%1_").arg(++m_next);
        while (m_binds->contains(name) || (m_reserved && m_reserved->contains(name)));
        // The map key has no colon; the placeholder returned for the SQL text has one.
        m_binds->insert(name, bound);
        return u':' + name;
    }

private:
    QVariantMap *m_binds;
    const QVariantMap *m_reserved;
    int m_next = 0;
};

// "(year(F)=y and month(F)=m and day(F)=d)" for the parts given.
QString datePartsTerm(const QString &field, const QList<int> &parts, ValueWriter &writer)
{
    QStringList terms;
    // The bound of 3 keeps the index within what datePartExpr knows. Fewer parts widen the
    // condition: the year alone selects the whole year.
    for (int i = 0; i < parts.size() && i < 3; ++i)
        terms << datePartExpr(i, field) + u'=' + writer.value(parts.at(i), true);
    return u'(' + terms.join(QStringLiteral(" and ")) + u')';
}

QString whereOf(const QStringList &conditions)
{
    // Blank conditions are dropped so that a missing application filter leaves no dangling "and":
    // an empty text and "a=1" give "where a=1", and nothing but blanks gives an empty text.
    QStringList parts;
    for (const QString &c : conditions) {
        if (!c.trimmed().isEmpty())
            parts << c.trimmed();
    }
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("where ") + parts.join(QStringLiteral(" and "));
}

QString equals(const QString &field, const QVariant &value)
{
    // In SQL a comparison with null is never true, so a null value needs its own form.
    if (value.isNull())
        return DictSql::nameRef(field) + QStringLiteral(" is null");
    return DictSql::nameRef(field) + u'=' + DictSql::textLiteral(value.toString());
}

// Group values compare as text columns do: without regard to case.
QString groupKey(const QVariant &v)
{
    // Used to match parent and child rows that come from separate queries. Outer blanks are kept,
    // so the key differs from the trimmed caption.
    return v.toString().toLower();
}

// The stored application filter as SQL for the open database. It is joined to the builders'
// own conditions, so one that is not a whole condition on its own ("a=1) or (1=1") could
// reach rows outside it: such a filter is refused (DataSetError) before it reaches SQL.
QString appFilterSql(const QString &filter)
{
    const QString f = filter.trimmed();
    // An empty result is what whereOf and the field builder take as "no filter".
    if (f.isEmpty())
        return {};
    checkFilterSyntax(f);
    return DictSql::nativeFilter(f);
}

} // namespace

// ---- builders ----------------------------------------------------------------------------------

ClassNode ClassTreeNodes(const QString &table, const QString &f1, const QString &f2,
                         const QString &f3)
{
    // These tables are read without CurAppFilter, so their nodes and counts cover every row.
    static const QStringList unfiltered = {QStringLiteral("固定资产类别"), QStringLiteral("使用部门"),
                                           QStringLiteral("部门信息")};
    ensureGroupHints();
    QString appFilter;
    if (!CurAppFilter.trimmed().isEmpty() && !unfiltered.contains(table))
        appFilter = appFilterSql(CurAppFilter);

    // Starts as the full value list of the first field. Values found in the table are taken out
    // below, and what remains becomes nodes without records.
    QStringList valueList;
    if (!NoSystemTables)
        valueList = valueListOf(f1);

    // Only the table that is read changes; the test against the unfiltered names above uses the
    // name as it was passed.
    const QString t = table == QStringLiteral("思想政治建设") ? QStringLiteral("思想政治建设分类")
                                                             : table;
    const QString where = whereOf({appFilter});

    // One grouped statement per level gives the values and their counts at once; a count per
    // node would read the table once for every node.
    const auto level = [&](const QStringList &fields) {
        QStringList refs;
        for (const QString &f : fields)
            refs << DictSql::nameRef(f);
        const QString list = refs.join(u',');
        // The statement is built in a callback because its text depends on the form of the table
        // name that queryEitherForm hands in.
        return DictSql::queryEitherForm(
            [&](const QString &tbl) -> QString {
                return QStringLiteral("select ") + list + QStringLiteral(", count(*) from ") + tbl
                       + u' ' + where + QStringLiteral(" group by ") + list
                       + QStringLiteral(" order by ") + list;
            },
            t);
    };

    const Rows rows1 = level({f1});
    // Summed before blank values are skipped, so the root's count can be larger than the sum of
    // its children.
    qint64 total = 0;
    for (const QVariantList &r : rows1)
        total += r.value(1).toLongLong();

    ClassNode root;
    root.caption = ShowNodeCounts ? withCount(CurAppGroupHints, total) : CurAppGroupHints;

    // The comparison is exact apart from outer blanks: an entry that differs from the stored value
    // in case stays in the list and gets its own node.
    for (const QVariantList &r : rows1)
        valueList.removeAll(r.value(0).toString().trimmed());

    Rows rows2, rows3;
    // The third field is used only when there is a second one, since its rows are hung under
    // second-level values.
    if (!f2.trimmed().isEmpty()) {
        rows2 = level({f1, f2});
        if (!f3.trimmed().isEmpty())
            rows3 = level({f1, f2, f3});
    }
    // These hold pointers into rows2 and rows3, so neither list may be changed or copied over
    // until the tree is built.
    QHash<QString, QList<const QVariantList *>> byParent2, byParent3;
    for (const QVariantList &r : rows2)
        byParent2[groupKey(r.value(0))].append(&r);
    // The null character keeps the two values apart: "ab" with "c" and "a" with "bc" would
    // otherwise share one key.
    for (const QVariantList &r : rows3)
        byParent3[groupKey(r.value(0)) + QChar(0) + groupKey(r.value(1))].append(&r);

    // Ends up as the WHERE text of the last node made and is put into CurFilterSQL after the loop.
    // It is written only while counts are shown; otherwise CurFilterSQL keeps its earlier value.
    QString lastCondition;
    // depth is also the caption's column, and the count stands right after it: at depth 1 a row is
    // first value, second value, count, so columns 1 and 2 are read.
    const auto node = [&](const QVariantList &r, int depth, const QStringList &conds) {
        ClassNode n;
        n.caption = r.value(depth).toString().trimmed();
        n.image = 4;
        n.selectedImage = 11;
        if (ShowNodeCounts) {
            lastCondition = whereOf(QStringList{appFilter} + conds);
            n.caption = withCount(n.caption, r.value(depth + 1).toLongLong());
        }
        return n;
    };
    for (const QVariantList &r1 : rows1) {
        // A null or blank value gets no node, and its children are left out with it.
        if (r1.value(0).toString().trimmed().isEmpty())
            continue;
        const QStringList c1 = {equals(f1, r1.value(0))};
        ClassNode n1 = node(r1, 0, c1);
        for (const QVariantList *r2 : byParent2.value(groupKey(r1.value(0)))) {
            if (r2->value(1).toString().trimmed().isEmpty())
                continue;
            const QStringList c2 = c1 + QStringList{equals(f2, r2->value(1))};
            ClassNode n2 = node(*r2, 1, c2);
            const QString key = groupKey(r2->value(0)) + QChar(0) + groupKey(r2->value(1));
            for (const QVariantList *r3 : byParent3.value(key)) {
                if (r3->value(2).toString().trimmed().isEmpty())
                    continue;
                n2.children << node(*r3, 2, c2 + QStringList{equals(f3, r3->value(2))});
            }
            n1.children << n2;
        }
        root.children << n1;
    }
    if (!lastCondition.isEmpty())
        CurFilterSQL = lastCondition;

    // List entries that no record uses come last, with images of their own, and show "(0)" while
    // counts are on.
    for (const QString &entry : valueList) {
        ClassNode n;
        n.caption = ShowNodeCounts ? entry + QStringLiteral("(0)") : entry;
        n.image = 0;
        n.selectedImage = 3;
        root.children << n;
    }
    return root;
}

void BuildClassTree(QTreeWidget *tree, const QString &table, const QString &f1,
                    const QString &f2, const QString &f3)
{
    WaitCursor wait;
    // The nodes are complete before the widget is touched, so an exception from a query leaves the
    // old tree standing.
    const ClassNode root = ClassTreeNodes(table, f1, f2, f3);
    FillClassTree(tree, {root});
}

QList<ClassNode> FieldValueTreeNodes(const QString &table, const QStringList &captions,
                                     int *tag)
{
    ensureGroupHints();
    ClassTreeByDate = false;
    // Depends on the captions asked for, not on the branches that survive the checks below: two
    // captions with one readable column still give a root and tag 1.
    const bool withRoot = captions.size() >= 2;
    if (tag)
        *tag = withRoot ? 1 : 2;
    const QString bracketed = u'[' + table + u']';
    QList<ClassNode> fieldNodes;
    for (const QString &caption : captions) {
        const QString f = GetFieldName(CurAppTitle, caption);
        // A caption whose column cannot be probed gives no branch, and the others are still built.
        if (!TableHasColumn(f, bracketed))
            continue;
        // At user levels other than 0 and 1 the field named by CurAppDeptField gets no branch.
        if (CurUserLevel != 0 && CurUserLevel != 1 && f == CurAppDeptField.trimmed())
            continue;
        ClassNode fieldNode;
        fieldNode.caption = caption;
        fieldNode.field = f;

        const QStringList r = valueListOf(f);
        QString filter;
        bool refused = false;
        try {
            filter = appFilterSql(CurAppFilter);
        } catch (const DbError &) {
            refused = true;   // the branch keeps its value-list entries only
        }
        // datePartCounts reads this global, so it has to be set before the date query below. After
        // the loop it holds the filter used for the last field.
        CurFilterSQL = filter.isEmpty() ? QString() : QStringLiteral("where ") + filter;
        QStringList d;
        // The record count of each value while counts are shown, and the stored values behind
        // each caption (a caption is the value without blanks around it).
        QHash<QString, qint64> counts;
        QHash<QString, QVariantList> stored;
        bool dateField = false;
        try {
            // If the type cannot be read the field is handled as an ordinary one, grouped by its
            // plain values.
            dateField = IsDateField(f, bracketed);
        } catch (const DbError &) {
            dateField = false;
        }
        // A date field with a value list is split by its age bands, which go uncounted.
        const bool counted = !dateField || r.isEmpty();
        // With the filter refused CurFilterSQL is empty, so a query here would list rows without
        // any filter; this branch therefore runs none.
        if (refused) {
        } else if (dateField) {
            if (r.isEmpty()) {
                ClassTreeByDate = true;
                try {
                    // CurGroupYMD 0 groups by day, 1 by year and any other value by month.
                    const int parts = CurGroupYMD == 0 ? 3 : CurGroupYMD == 1 ? 1 : 2;
                    for (const QVariantList &row : datePartCounts(f, bracketed, parts)) {
                        const QString v = datePartCaption(row, parts);
                        if (v.isEmpty())
                            continue;
                        d << v;
                        counts[v] += row.value(parts).toLongLong();
                    }
                } catch (const DbError &) {
                    d.clear();
                }
            }
        } else {
            const QString ref = DictSql::nameRef(f);
            // A failed query yields no rows instead of an exception, and the branch then shows
            // just its value-list entries.
            const std::optional<Rows> rows = DictSql::tryQuery(
                QStringLiteral("select ") + ref + QStringLiteral(", count(*) from ")
                + DictSql::nameRef(table) + u' ' + CurFilterSQL + QStringLiteral(" group by ")
                + ref + QStringLiteral(" order by ") + ref);
            if (rows) {
                for (const QVariantList &row : *rows) {
                    const QString v = row.value(0).toString().trimmed();
                    if (v.isEmpty())
                        continue;
                    // Values that differ only in outer blanks share a node: "A" in 3 rows and "A "
                    // in 2 become one "A" with count 5 and both stored values, so that a filter
                    // can match either.
                    if (!d.contains(v))
                        d << v;
                    counts[v] += row.value(1).toLongLong();
                    stored[v] << row.value(0);
                }
            }
        }
        // An entry without records gets count 0 and no stored values; TreeFilterOf then compares
        // with the caption instead.
        const auto valueNode = [&](const QString &v) {
            ClassNode n;
            n.caption = ShowNodeCounts && counted ? withCount(v, counts.value(v)) : v;
            n.values = stored.value(v);
            return n;
        };
        for (const QString &entry : r) {
            ClassNode n = valueNode(entry);
            // The removal does two jobs: it tells whether the entry occurs in the table, which
            // picks the image, and it keeps the loop below from adding the value again.
            if (d.removeAll(entry) > 0) {
                n.image = 4;
                n.selectedImage = 11;
            } else {
                n.image = 12;
                n.selectedImage = 12;
            }
            fieldNode.children << n;
        }
        for (const QString &v : d) {
            ClassNode n = valueNode(v);
            n.image = 4;
            n.selectedImage = 11;
            fieldNode.children << n;
        }
        fieldNodes << fieldNode;
    }
    if (!withRoot)
        return fieldNodes;
    ClassNode root;
    root.caption = CurAppGroupHints;
    root.children = fieldNodes;
    return {root};
}

void BuildFieldValueTree(QTreeWidget *tree, const QString &table, const QStringList &captions)
{
    WaitCursor wait;
    int tag = 2;
    const QList<ClassNode> nodes = FieldValueTreeNodes(table, captions, &tag);
    // Set before the fill, so a handler that runs while the tree changes already reads the new
    // layout.
    tree->setProperty("Tag", tag);
    FillClassTree(tree, nodes);
}

ClassNode ValueTreeNodes(const QString &table, const QString &field)
{
    const QStringList r = valueListOf(field);
    ensureGroupHints();
    const QString filter = appFilterSql(CurAppFilter);
    const QString where = whereOf({filter});
    const QString ref = DictSql::nameRef(field);
    Rows rows;
    // With a value list and no counts shown, the captions are known without reading the table.
    if (r.isEmpty() || ShowNodeCounts) {
        rows = DictSql::queryEitherForm(
            [&](const QString &tbl) -> QString {
                return QStringLiteral("select ") + ref + QStringLiteral(", count(*) from ") + tbl
                       + u' ' + where + QStringLiteral(" group by ") + ref
                       + QStringLiteral(" order by ") + ref;
            },
            table);
    }
    ClassNode root;
    root.caption = CurAppGroupHints;
    if (!r.isEmpty()) {
        // Entries of the value list count their records like table values do.
        QHash<QString, qint64> counts;
        // Keys are trimmed and lower-cased, so the entry "ABC" also counts rows holding "abc ".
        // Table values outside the list get no node, and the root shows no total.
        for (const QVariantList &row : rows)
            counts[row.value(0).toString().trimmed().toLower()] += row.value(1).toLongLong();
        for (const QString &entry : r) {
            ClassNode n;
            n.caption = ShowNodeCounts ? withCount(entry, counts.value(entry.toLower())) : entry;
            n.image = 4;
            n.selectedImage = 11;
            root.children << n;
        }
        return root;
    }
    qint64 total = 0;
    for (const QVariantList &row : rows)
        total += row.value(1).toLongLong();
    if (ShowNodeCounts)
        root.caption = withCount(root.caption, total);
    // Unlike in ClassTreeNodes, a null or blank value keeps its node here, with an empty caption
    // before the count.
    for (const QVariantList &row : rows) {
        ClassNode n;
        n.caption = row.value(0).toString().trimmed();
        if (ShowNodeCounts)
            n.caption = withCount(n.caption, row.value(1).toLongLong());
        root.children << n;
    }
    return root;
}

void BuildValueTree(QTreeWidget *tree, const QString &table, const QString &field)
{
    WaitCursor wait;
    const ClassNode root = ValueTreeNodes(table, field);
    FillClassTree(tree, {root});
}

// ---- the tree widget ---------------------------------------------------------------------------

namespace {

// Keeps the picked nodes of a tree in the order they were picked: Qt reports the selection in
// tree order, but the first picked value is the one a new record is preset from.
class SelectionOrder : public QObject
{
public:
    explicit SelectionOrder(QTreeWidget *tree) : QObject(tree), m_tree(tree)
    {
        // The class has no meta-object of its own, so the name is what tells this child from other
        // QObject children in selectionOrder.
        setObjectName(QStringLiteral("tiqSelectionOrder"));
        connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { update(); });
    }
    void update()
    {
        const QList<QTreeWidgetItem *> now = m_tree->selectedItems();
        QList<QTreeWidgetItem *> kept;
        // Survivors keep their old order and new items follow: with B picked before and A, B, C
        // selected now, the result is B, A, C. Items added in one step keep the order Qt reports.
        // Old pointers are only compared, not followed, since their items may be gone.
        for (QTreeWidgetItem *i : std::as_const(m_order)) {
            if (now.contains(i))
                kept << i;
        }
        for (QTreeWidgetItem *i : now) {
            if (!kept.contains(i))
                kept << i;
        }
        m_order = kept;
    }
    // Needed after the items are deleted: a new item could be given the address of an old one and
    // would inherit its place.
    void clear() { m_order.clear(); }
    QList<QTreeWidgetItem *> order()
    {
        // Brings the list up to date even if the selection changed while the tree's signals were
        // blocked.
        update();
        return m_order;
    }

private:
    QTreeWidget *m_tree;
    QList<QTreeWidgetItem *> m_order;
};

// Created on first use as a child of the tree, which deletes it. Picks made before that have no
// recorded order and come in the order Qt reports.
SelectionOrder *selectionOrder(QTreeWidget *tree)
{
    if (auto *s = tree->findChild<SelectionOrder *>(QStringLiteral("tiqSelectionOrder"),
                                                    Qt::FindDirectChildrenOnly))
        return s;
    return new SelectionOrder(tree);
}

QTreeWidgetItem *makeItem(const ClassNode &node)
{
    auto *item = new QTreeWidgetItem(QStringList{node.caption});
    item->setData(0, TreeImageRole, node.image);
    item->setData(0, TreeSelectedImageRole, node.selectedImage);
    // An empty field or value list is not stored, so reading its role back gives an empty string
    // or list, which the filter code treats as "none given".
    if (!node.field.isEmpty())
        item->setData(0, TreeFieldRole, node.field);
    if (!node.values.isEmpty())
        item->setData(0, TreeValuesRole, node.values);
    // Each child passes to its parent item; the caller owns the returned top item until it is
    // added to a tree.
    for (const ClassNode &child : node.children)
        item->addChild(makeItem(child));
    return item;
}

} // namespace

// A top item has depth 0, and so does a null item.
int depthOf(const QTreeWidgetItem *item)
{
    int d = 0;
    for (const QTreeWidgetItem *p = item ? item->parent() : nullptr; p; p = p->parent())
        ++d;
    return d;
}

void FillClassTree(QTreeWidget *tree, const QList<ClassNode> &topNodes)
{
    // Fetched before any item exists, so that picks are tracked from the first one on.
    SelectionOrder *order = selectionOrder(tree);
    UpdatesOff off(tree);
    // The clearing deletes the items, and any selection signal it sends still updates the order
    // list; only afterwards is that list emptied.
    tree->clear();
    order->clear();
    QList<QTreeWidgetItem *> items;
    for (const ClassNode &n : topNodes)
        items << makeItem(n);
    // The tree takes ownership of the items.
    tree->addTopLevelItems(items);
}

QList<QTreeWidgetItem *> SelectedNodesInOrder(QTreeWidget *tree)
{
    return selectionOrder(tree)->order();
}

// ---- filter ----------------------------------------------------------------------------------

namespace {

bool isNumber(const QString &v)
{
    // Decides what may stand unquoted in SQL: "-3.5" passes, while "1e5", ".5" and an empty text
    // do not.
    static const QRegularExpression number(QStringLiteral("^[-+]?\\d+(\\.\\d+)?$"));
    return number.match(v.trimmed()).hasMatch();
}

// One field with the alternatives picked for it; alternatives are joined with "or", different
// fields with "and".
struct FieldTerms {
    QString field;
    QStringList terms;
};

} // namespace

// An empty result means that no filter applies, and binds is then left as it was.
QString TreeFilterOf(int tag, int focusedLevel, const QList<TreePick> &picks,
                     const DataSet *dataSet, QVariantMap *binds)
{
    if (focusedLevel == 0)
        return QString();
    try {
        // Bound only when the whole condition is made.
        QVariantMap taken;
        // The caller's map is passed as the reserved one, so the new names avoid those already in
        // it although values first go into taken.
        ValueWriter writer(binds ? &taken : nullptr, binds);
        QList<FieldTerms> fields;
        QHash<QString, bool> hasValueList;
        for (const TreePick &pick : picks) {
            // With tag 1 the nodes at level 1 stand for fields, so they are passed over and the
            // value picks beside them still count.
            if (tag == 1 && pick.level == 1)
                continue;
            if (!pick.hasParent)
                return QString();   // the root or a field node: nothing to filter by
            // The field name stored with the parent node wins; without one, the parent's caption
            // is looked up.
            const QString f = (pick.field.isEmpty() ? GetFieldName(CurAppTitle, pick.parentCaption)
                                                    : pick.field)
                                  .trimmed();
            // One pick whose field the data set lacks, or a missing data set, gives up the whole
            // condition instead of dropping that pick alone.
            const Field *field = dataSet ? dataSet->findField(f) : nullptr;
            if (f.isEmpty() || !field)
                return QString();
            const QString v = pick.caption;
            // The iterator is used again at the end of the loop body, so nothing in between may
            // add to fields.
            auto it = std::find_if(fields.begin(), fields.end(),
                                   [&](const FieldTerms &t) { return t.field == f; });
            const bool first = it == fields.end();
            QString term;
            const FieldKind kind = field->kind();
            if (kind == FieldKind::Date || kind == FieldKind::DateTime) {
                // Remembered for each field so that several picked dates do not load the same
                // value list again.
                if (!hasValueList.contains(f))
                    hasValueList.insert(f, !valueListOf(f).isEmpty());
                if (hasValueList.value(f)) {
                    // A band can come back as "x>=a and x<=b" without parentheses; that holds up
                    // among "or" alternatives because "and" binds tighter.
                    term = AgeCondition(f, v);
                } else {
                    // The caption tells how the node was grouped: a year, a month or a day.
                    const QList<int> parts = captionDateParts(v);
                    if (!parts.isEmpty())
                        term = datePartsTerm(f, parts, writer);
                }
                if (term.isEmpty())
                    return QString();
            } else {
                const QString name = IsDesktopTableFile ? f : DictSql::nameRef(f);
                const bool numeric = isNumericKind(kind) || kind == FieldKind::Boolean;
                // Stored values are preferred because the caption has lost its outer blanks and
                // may stand for several of them.
                const QVariantList values = pick.values.isEmpty() ? QVariantList{v} : pick.values;
                QStringList equal;
                for (const QVariant &value : values) {
                    // Text that is no number stays quoted, or is bound as text, even for a numeric
                    // column.
                    const bool bare = numeric && isNumber(value.toString());
                    equal << name + (first ? QStringLiteral("=") : QStringLiteral(" = "))
                                 + writer.value(value, bare);
                }
                // Several stored values behind one node form a parenthesised group, so the node
                // acts as a single alternative.
                term = equal.size() == 1 ? equal.first()
                                         : u'(' + equal.join(QStringLiteral(" or ")) + u')';
            }
            if (first)
                fields.append({f, {term}});
            else
                it->terms << term;
        }
        if (fields.isEmpty())
            return QString();
        QString condition;
        // With a single field the alternatives come back without outer parentheses, so a caller
        // that adds further conditions with "and" has to put them in.
        if (fields.size() == 1) {
            condition = fields.first().terms.join(QStringLiteral(" or "));
        } else {
            // With bare names, picks A and B of F and X of G give "(F='A' or F = 'B') and
            // (G='X')". Groups stand in the order in which their fields were first picked.
            QStringList groups;
            for (const FieldTerms &t : fields)
                groups << u'(' + t.terms.join(QStringLiteral(" or ")) + u')';
            condition = groups.join(QStringLiteral(" and "));
        }
        if (binds)
            binds->insert(taken);
        // Any exception, for instance from loading a value list, gives the same empty text as a
        // picked root.
        return condition;
    } catch (...) {
        return QString();
    }
}

QString BuildTreeFilter(QTreeWidget *tree, const DataSet *dataSet, QVariantMap *binds)
{
    QTreeWidgetItem *focused = tree->currentItem();
    if (!focused)
        return QString();
    QList<TreePick> picks;
    for (QTreeWidgetItem *item : SelectedNodesInOrder(tree)) {
        TreePick p;
        // The count has to go before the caption can serve as a value or be read as a date.
        p.caption = StripCaptionSuffix(item->text(0));
        p.level = depthOf(item);
        p.hasParent = item->parent() != nullptr;
        if (p.hasParent) {
            p.parentCaption = item->parent()->text(0);
            p.field = item->parent()->data(0, TreeFieldRole).toString();
        }
        p.values = item->data(0, TreeValuesRole).toList();
        picks << p;
    }
    return TreeFilterOf(tree->property("Tag").toInt(), depthOf(focused), picks, dataSet, binds);
}

TreePlace TreePlaceOf(const QTreeWidget *tree)
{
    // Visibility is tested relative to the window, so a tree counts as present even while its
    // window itself is not shown.
    if (!tree || tree->topLevelItemCount() == 0 || !tree->isVisibleTo(tree->window()))
        return TreePlace::NoTree;
    const QTreeWidgetItem *focused = tree->currentItem();
    // A grouping tree of several fields hangs each field's values under the root and the
    // field's node; the other trees hang values right under their top nodes.
    const int firstValueDepth = tree->property("Tag").toInt() == 1 ? 2 : 1;
    return focused && depthOf(focused) >= firstValueDepth ? TreePlace::Value : TreePlace::Root;
}

// ---- conditions --------------------------------------------------------------------------------

QString DateRangeCondition(const QString &field, const QString &yearOrMonth)
{
    const QList<int> parts = captionDateParts(yearOrMonth);
    // A full day is refused here; DateCondition takes those. "2024-03" gives a condition on the
    // year and the month.
    if (parts.isEmpty() || parts.size() > 2)
        return QString();
    // A null map makes the writer put the numbers straight into the text, so the result needs no
    // parameters.
    ValueWriter literals(nullptr);
    return datePartsTerm(field, parts, literals);
}

QString DateCondition(const QString &field, const QString &day)
{
    // Ten characters hold "yyyy-mm-dd", so a time that follows the date is cut off.
    const QList<int> parts = captionDateParts(day.trimmed().left(10));
    if (parts.size() != 3)
        return QString();
    ValueWriter literals(nullptr);
    return datePartsTerm(field, parts, literals);
}

// Bounds are inclusive. The two open-ended kinds both keep their limit in lower; upper matters
// only for Between.
bool RangeLine::holds(int age) const
{
    switch (kind) {
    case AtMost:
        return age <= lower;
    case AtLeast:
        return age >= lower;
    case Between:
        break;
    }
    return age >= lower && age <= upper;
}

RangeLine ParseRangeLine(const QString &line)
{
    // The leading whole number: "30岁" is 30 and " 20 " is 20; what follows (岁, 年, 以下) is
    // the unit or the kind.
    const auto number = [](const QString &s) {
        static const QRegularExpression lead(QStringLiteral("^\\s*(\\d+)"));
        const QRegularExpressionMatch m = lead.match(s);
        // A text without leading digits, or with a number too large for int, counts as 0.
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    RangeLine r;
    const int dash = int(line.indexOf(u'-'));
    // The dash is tested first, so "20-30以下" is read as 20 to 30. Otherwise "60岁以上" means at least
    // 60 and "35" means from 35 to 35.
    if (dash >= 0) {
        r.lower = number(line.left(dash));
        r.upper = number(line.mid(dash + 1));
    } else if (line.contains(QStringLiteral("以下"))) {
        r.kind = RangeLine::AtMost;
        r.lower = number(line);
    } else if (line.contains(QStringLiteral("以上"))) {
        r.kind = RangeLine::AtLeast;
        r.lower = number(line);
    } else {
        r.lower = r.upper = number(line);
    }
    return r;
}

QString AgeCondition(const QString &field, const QString &caption)
{
    const RangeLine r = ParseRangeLine(caption);
    // Completed years by the clock, as the statistics count them: a birthday later in the
    // year than today has not made the year full yet.
    const QDate today = Clock::today();
    const QString d = dateArg(field);
    // Month and day are compared as month * 100 + day. With today 10 May 2024 (510), a birth on 20
    // August 1990 (820) gives 2024 - 1990 - 1 = 33. On the birthday itself the numbers are equal,
    // nothing is subtracted, and the year counts as full.
    const QString e = u'(' + QString::number(today.year()) + QStringLiteral(" - year(") + d
                      + QStringLiteral(") - case when month(") + d + QStringLiteral(") * 100 + day(")
                      + d + QStringLiteral(") > ")
                      + QString::number(today.month() * 100 + today.day())
                      + QStringLiteral(" then 1 else 0 end)");
    switch (r.kind) {
    case RangeLine::AtMost:
        return e + QStringLiteral("<=") + QString::number(r.lower);
    case RangeLine::AtLeast:
        return e + QStringLiteral(">=") + QString::number(r.lower);
    case RangeLine::Between:
        break;
    }
    return e + QStringLiteral(">=") + QString::number(r.lower) + QStringLiteral(" and ") + e
           + QStringLiteral("<=") + QString::number(r.upper);
}

// ---- lists and counts ------------------------------------------------------------------------

void GetDistinctYears(const QString &field, const QString &table, QStringList &list)
{
    // Starts a new list, whereas the month and day versions add to what the list already holds.
    list.clear();
    for (const QVariantList &r : datePartCounts(field, table, 1)) {
        if (const QString v = datePartCaption(r, 1); !v.isEmpty())
            list << v;
    }
}

void GetDistinctMonths(const QString &field, const QString &table, QStringList &list)
{
    // Entries are appended, so a caller that wants only these months has to empty the list first.
    for (const QVariantList &r : datePartCounts(field, table, 2)) {
        if (const QString v = datePartCaption(r, 2); !v.isEmpty())
            list << v;
    }
}

void GetDistinctDays(const QString &field, const QString &table, QStringList &list)
{
    for (const QVariantList &r : datePartCounts(field, table, 3)) {
        if (const QString v = datePartCaption(r, 3); !v.isEmpty())
            list << v;
    }
}

int MonthDays(int year, int month)
{
    const QDate first(year, month, 1);
    // Counts the days to the first of the next month: February 2024 gives 29. A month that does
    // not exist gives 0.
    return first.isValid() ? int(first.daysTo(first.addMonths(1))) : 0;
}

int CountRows(const QString &table, const QString &, const QString &where)
{
    const Rows rows = DictSql::queryEitherForm(
        [&](const QString &t) -> QString {
            // The condition must be blank or carry its own "where"; it can name the table by the
            // alias t.
            return QStringLiteral("select count(*) from ") + t + QStringLiteral(" t ")
                   + where.trimmed();
        },
        table);
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

void GetDistinctValues(const QString &table, const QString &field, QStringList &list)
{
    const QString ref = DictSql::nameRef(field);
    const Rows rows = DictSql::queryEitherForm(
        [&](const QString &t) -> QString { return QStringLiteral("select distinct ") + ref
                                       + QStringLiteral(" from ") + t; },
        table);
    // Values are appended as stored, untrimmed, and a null one becomes an empty string.
    for (const QVariantList &r : rows)
        list << r.value(0).toString();
}

// ---- small routines --------------------------------------------------------------------------

int YearsSince(const QDate &date)
{
    return YearsSince(date, Clock::today());
}

int YearsSince(const QDate &date, const QDate &today)
{
    // Each date taken apart once: it is asked for every record of a set.
    int year = 0, month = 0, day = 0, bornYear = 0, bornMonth = 0, bornDay = 0;
    // Both dates must be valid: getDate gives zeros for an invalid one, and an invalid birth date
    // would make the result the current year number.
    today.getDate(&year, &month, &day);
    date.getDate(&bornYear, &bornMonth, &bornDay);
    int years = year - bornYear;
    // The last year counts only once its day is reached: someone born on 29 February is still a
    // year younger on 28 February and completes the year on 1 March in a common year.
    if (month < bornMonth || (month == bornMonth && day < bornDay))
        --years;
    return years;
}

QString StripCaptionSuffix(const QString &caption)
{
    // Without counts a trailing "(12)" belongs to the value itself and has to stay.
    if (!ShowNodeCounts)
        return caption;
    // Anchored at the end, so only the added count goes: "A(2)(15)" becomes "A(2)".
    static const QRegularExpression count(QStringLiteral("\\(\\d+\\)$"));
    QString out = caption;
    return out.remove(count);
}

void GetGroupText(const QString &title, QStringList &list)
{
    list.clear();
    const Rows rows = DictSql::query(
        QStringLiteral("Select grouptext from usys_system where apptitle=:HostTitle"),
        {{QStringLiteral(":HostTitle"), title}});
    if (rows.isEmpty())
        return;
    const QString text = rows.first().value(0).toString().trimmed();
    // No row and a blank text both leave the list empty, with no single empty entry in it.
    if (text.isEmpty())
        return;
    // The two-character line end comes first, so it is one break and not two; empty lines within
    // the text are kept as entries.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    list = text.split(lineBreak);
}

void SetGroupText(const QString &title, const QString &text)
{
    // An empty text is stored as a single blank, which GetGroupText trims back to nothing.
    DictSql::query(QStringLiteral("update usys_system set grouptext=:HostGroup "
                                  "where apptitle=:HostTitle"),
                   {{QStringLiteral(":HostGroup"), text.isEmpty() ? QStringLiteral(" ") : text},
                    {QStringLiteral(":HostTitle"), title}});
}

namespace {

FieldKind columnKind(const QString &field, const QString &table)
{
    const QString t = DictSql::tableRef(table);
    const auto probe = [&](const QString &column) -> QString {
        // The condition is never true, so the statement serves to learn the column's type without
        // fetching rows.
        return QStringLiteral("select ") + column + QStringLiteral(" from ") + t
               + QStringLiteral(" where 1=0");
    };
    // The quoted name is tried first, then the text as given. A second failure is passed on, and
    // TableHasColumn relies on that exception.
    try {
        return DictSql::probeKind(probe(DictSql::nameRef(field)));
    } catch (const DbError &) {
        return DictSql::probeKind(probe(field));
    }
}

} // namespace

// Throws DbError when the column cannot be read; FieldValueTreeNodes catches it.
bool IsDateField(const QString &field, const QString &table)
{
    const FieldKind k = columnKind(field, table);
    return k == FieldKind::Date || k == FieldKind::DateTime;
}

bool TableHasColumn(const QString &field, const QString &table)
{
    try {
        columnKind(field, table);
        return true;
    } catch (const DbError &) {
        // Any database error counts as a missing column, including one caused by the table or the
        // connection.
        return false;
    }
}

bool DataSetHasField(const QString &field, const DataSource *source)
{
    const DataSet *ds = source ? source->dataSet() : nullptr;
    return ds && ds->findField(field) != nullptr;
}

bool GetFromTables(const QString &title)
{
    // One entry with a field name that is not blank is enough.
    for (const CodeTableField &f : CodeTableFields(title)) {
        if (!f.field.trimmed().isEmpty())
            return true;
    }
    return false;
}

bool GetRangeList(const QString &title)
{
    return HasValueLists(title);
}

void SplitNameValue(const QString &condition, QString &name, QString &value)
{
    // Splits at the first "=", so "[F]='a=b'" gives the name F and the value a=b. Without one the
    // whole text is the name and the value is empty.
    const int eq = int(condition.indexOf(u'='));
    name = (eq < 0 ? condition : condition.left(eq)).trimmed();
    if (name.startsWith(u'['))
        name.remove(0, 1);
    // The closing bracket goes only when it is the sole one in the name, so a name that contains
    // another keeps its end.
    if (name.endsWith(u']') && name.indexOf(u']') == name.size() - 1)
        name.chop(1);
    // The server's dialect quotes names the other way.
    if (name.size() > 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2);
    value = eq < 0 ? QString() : condition.mid(eq + 1).trimmed();
    // The length check keeps a lone quote from being taken as an opening and a closing one.
    // Doubled quotes are undone after the outer pair is gone: 'it''s' becomes it's.
    if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\'')) {
        value = value.mid(1, value.size() - 2);
        value.replace(QStringLiteral("''"), QStringLiteral("'"));
    }
}
