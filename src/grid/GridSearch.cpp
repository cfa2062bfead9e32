/*
 * Turns what a user types or picks in the search panels into condition text, and walks a data set
 * record by record for the forward search. The conditions come in two dialects that must not be
 * mixed: record-set filters with [F] names and like '...*', and SQL text whose names and dates are
 * written by Db::dialect(). Values are either quoted through QuoteSqlText or rewritten from a
 * parsed number or date, so raw input never stands outside apostrophes. Most routines are
 * independent of each other and keep no state between calls; PinyinFilter also asks the database,
 * and JoinFilters is the step that attaches a finished condition to the base filter.
 */
#include "grid/GridSearch.h"

#include "core/ClassTree.h"
#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "core/WeekDates.h"
#include "grid/GridRules.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetFilter.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Statement.h"
#include "platform/settings/ProfileFile.h"

#include <QDate>
#include <QTreeWidgetItem>

namespace {

// Indexed by Relation, so the order must follow the enum. The last "=" stands for Like on the
// kinds that take no pattern: 模糊 with 12 on an integer field gives [F]=12.
const char *const Operators[] = {"=", ">", ">=", "<", "<=", "<>", "="};

bool isNumberText(const QString &text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

// Like and values outside the enum match nothing here; FindNextMatch handles Like before it calls
// this.
template <class T>
bool compare(int relation, const T &a, const T &b)
{
    switch (relation) {
    case GridSearch::Equal:
        return a == b;
    case GridSearch::Greater:
        return a > b;
    case GridSearch::GreaterEqual:
        return a >= b;
    case GridSearch::Less:
        return a < b;
    case GridSearch::LessEqual:
        return a <= b;
    case GridSearch::NotEqual:
        return a != b;
    default:
        return false;
    }
}

// "F like '%text%'": the user's % and _ taken literally.
QString containsTerm(const QString &ref, const QString &text)
{
    // The escape clause must name the same character that EscapeLikeText uses. The text is escaped
    // for the pattern first and then quoted for the literal.
    return ref + QStringLiteral(" like '%") + QuoteSqlText(EscapeLikeText(text))
           + QStringLiteral("%' escape '!'");
}

} // namespace

QStringList GridSearch::relationCaptions()
{
    // The position of a caption is its Relation value, so both lists must change together.
    return {QStringLiteral("等于"),     QStringLiteral("大于"), QStringLiteral("大于等于"),
            QStringLiteral("小于"),     QStringLiteral("小于等于"), QStringLiteral("不等于"),
            QStringLiteral("模糊")};
}

bool GridSearch::isPanelNumber(FieldKind kind)
{
    // Narrower than isQueryNumber: Word, Currency and BCD are missing here, so FilterCondition
    // writes their values between apostrophes.
    return kind == FieldKind::SmallInt || kind == FieldKind::Integer || kind == FieldKind::Float
           || kind == FieldKind::LargeInt;
}

QString GridSearch::FilterCondition(const QString &field, FieldKind kind, int relation,
                                    const QString &value)
{
    // Keeps the index into Operators within its bounds.
    if (relation < Equal || relation > Like)
        return {};
    const QString name = u'[' + field + u']';
    const QString op = QLatin1String(Operators[relation]);
    // Comes before the number test, because an empty text is no number and a number field would
    // otherwise lose its "=null" filter.
    if (value.isEmpty())
        return name + op + QStringLiteral("null");
    if (isPanelNumber(kind)) {
        if (!isNumberText(value))
            return {};
        // Written anew from the parsed value, so " 012 " becomes 12. Seventeen significant digits
        // are enough to give back the same double.
        return name + op + QString::number(value.trimmed().toDouble(), 'g', 17);
    }
    // Date, AutoInc and Word fields fall through to the quoted comparison, where Like means "=".
    const bool pattern = relation == Like && kind != FieldKind::Date
                         && kind != FieldKind::AutoInc && kind != FieldKind::Word;
    if (pattern)
        return name + QStringLiteral(" like '") + QuoteSqlText(value) + QStringLiteral("*'");
    return name + op + u'\'' + QuoteSqlText(value) + u'\'';
}

QString GridSearch::PinyinRowCondition(const QString &field, const QString &typed)
{
    if (typed.isEmpty())
        return {};
    const QString ref = u'[' + field + u']';
    // What a text of white space only gives (such a value matches whatever is typed).
    const QString blank = QStringLiteral("pyinitial(") + ref + QStringLiteral(",1)=''");
    QStringList letters;
    // The position counts wildcards although they add no term: "a?c" gives pyinitial([F],1)='A'
    // and pyinitial([F],3)='C'.
    for (qsizetype j = 0; j < typed.size(); ++j) {
        const QChar c = typed.at(j);
        if (c == u'?' || c == u' ')
            continue;
        // Initials are one-byte characters: a typed character that is none in upper case
        // matches no value but a blank one.
        const QChar upper = c.toUpper();
        // Drops the letters gathered so far, since one impossible character already rules out
        // every value that is not blank.
        if (upper.unicode() >= 0x80)
            return blank;
        // One arg call with three texts fills all places in a single pass, so a "%2" inside a
        // field name is not replaced in turn.
        letters << QStringLiteral("pyinitial(%1,%2)='%3'")
                       .arg(ref, QString::number(j + 1), QuoteSqlText(QString(upper)));
    }
    // Only wildcards: every value matches.
    if (letters.isEmpty())
        return ref + QStringLiteral(" is not null");
    // "and" binds tighter than "or", so the blank test is an alternative to all the letters
    // together. The outer parentheses keep that "or" from leaking into a larger condition.
    return u'(' + letters.join(QStringLiteral(" and ")) + QStringLiteral(" or ") + blank + u')';
}

QString GridSearch::PinyinFilter(const DataSet &ds, const QString &table, const QString &base,
                                 const QString &field, const QString &typed)
{
    const QString cond = PinyinRowCondition(field, typed);
    if (cond.isEmpty() || !ds.connection())
        return base;
    // Whether any row of the table matches, asked of the database with the values bound: it
    // stops at the first such row.
    const SqlCondition sql =
        translateFilter(cond, [&ds](const QString &name) { return ds.findField(name); });
    // Only the typed condition is asked, not the base filter. A match elsewhere in the table is
    // therefore enough to narrow, and the joined filter can still leave no rows.
    if (!Db::exists(*ds.connection(), Db::unbracketed(table), sql.sql, Db::named(sql.params)))
        return base;
    return JoinFilters(base, cond);
}

QString GridSearch::JoinFilters(const QString &base, const QString &condition)
{
    if (base.trimmed().isEmpty())
        return condition;
    if (condition.trimmed().isEmpty())
        return base;
    // With "a=1 or b=2" and "c=3" this gives (a=1 or b=2) and (c=3); bare, it would read as a=1 or
    // (b=2 and c=3).
    return u'(' + base + QStringLiteral(") and (") + condition + u')';
}

bool GridSearch::FindNextMatch(DataSet &ds, const QString &field, int relation,
                               const QString &value)
{
    Field *f = ds.fieldByName(field);
    const bool number = isPanelNumber(f->kind()) || f->kind() == FieldKind::Word;
    ds.DisableControls();
    bool found = false;
    // The current record is tested first, so a caller that wants the next hit must step off the
    // present one before calling.
    while (!ds.eof() && !ds.isEmpty()) {
        const QString text = f->isNull() ? QString() : f->asString();
        if (value.isEmpty()) {
            found = text.isEmpty();
        } else if (relation == Like) {
            // Applies to number fields too, on their text: 12 is found in 3124, whereas
            // FilterCondition compares such fields for equality.
            found = text.toUpper().contains(value.toUpper());
        } else if (number) {
            // A null or empty number matches no relation, not even "<>". Without the test it would
            // convert to 0 and be found by "=0".
            found = !text.isEmpty() && compare(relation, text.toDouble(), value.toDouble());
        } else {
            // Texts are compared case-sensitively by character code, so "10" sorts before "9". A
            // null field counts as an empty text and so matches "<>" with any typed value.
            found = compare(relation, text, value);
        }
        // Leaves by break, not return, so that EnableControls below still balances
        // DisableControls.
        if (found)
            break;
        ds.next();
    }
    ds.EnableControls();
    return found;
}

QString GridSearch::FindCondition(const QList<QPair<QString, FieldKind>> &fields,
                                  const QString &text, bool fixedPointAsText)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    bool isInt = false;
    const qint64 whole = t.toLongLong(&isInt);
    const QDate date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    const SqlDialect &d = Db::dialect();
    QStringList terms;
    for (const auto &[name, kind] : fields) {
        const QString ref = d.quoteName(name);
        // Must precede the switch, which treats BCD as a number and would skip it for a text such
        // as "12.5".
        if (kind == FieldKind::BCD && fixedPointAsText) {
            terms << containsTerm(QStringLiteral("cast(") + ref + QStringLiteral(" as text)"), t);
            continue;
        }
        switch (kind) {
        case FieldKind::SmallInt:
        case FieldKind::Integer:
        case FieldKind::Word:
        case FieldKind::LargeInt:
        case FieldKind::Float:
        case FieldKind::Currency:
        case FieldKind::BCD:
        case FieldKind::AutoInc:
            // The parsed value is written, not the typed text: "007" gives = 7.
            if (isInt)
                terms << ref + QStringLiteral(" = ") + QString::number(whole);
            break;
        case FieldKind::Date:
        case FieldKind::DateTime:
            if (date.isValid())
                terms << ref + QStringLiteral(" = ") + d.dateLiteral(date);
            break;
        case FieldKind::String:
        case FieldKind::WideString:
        case FieldKind::FixedChar:
        case FieldKind::Memo:
            terms << containsTerm(ref, t);
            break;
        default:
            break;
        }
    }
    // Also empty when no field can take the text, such as "abc" over integer fields alone. The
    // "or" terms carry no outer parentheses, so a caller that adds an "and" must supply them.
    return terms.join(QStringLiteral(" or "));
}

QString GridSearch::ClassLevelCondition(const QStringList &levelFields,
                                        const QTreeWidgetItem *node)
{
    QStringList path;   // top value first
    // Climbs from the node to the top but leaves out the root, which has no parent. For root > A >
    // B the path is A, B and the result [F0]='A' and [F1]='B'.
    for (const QTreeWidgetItem *n = node; n && n->parent(); n = n->parent())
        path.prepend(StripCaptionSuffix(n->text(0)));
    const auto term = [](const QString &field, const QString &value) -> QString {
        return QLatin1Char('[') + field + QStringLiteral("]='") + QuoteSqlText(value)
               + QLatin1Char('\'');
    };
    // A node without a parent was skipped by the loop, so its own text serves as the top value. A
    // null node leaves the path empty and gives an empty condition.
    if (path.isEmpty() && node)
        path << StripCaptionSuffix(node->text(0));
    QStringList terms;
    // Nodes deeper than the list of level fields add no term.
    for (int i = 0; i < path.size() && i < levelFields.size(); ++i)
        terms << term(levelFields.at(i), path.at(i));
    // terms.first() exists here because both the path and the field list hold at least one entry.
    if (path.size() == 1 && path.first().isEmpty() && !levelFields.isEmpty())
        return QString(QLatin1Char('[') + levelFields.first() + QStringLiteral("] = null or ")
                       + terms.first());
    return terms.join(QStringLiteral(" and "));
}

QList<QPair<QString, FieldKind>> GridSearch::QueryFields(const DataSet &ds,
                                                         const QString &queryFieldList)
{
    QList<QPair<QString, FieldKind>> out;
    // A field hidden from the user (his field rights) gets no query control; a calculated
    // column is no column of the table the query reads, and an attachment's extension is
    // part of the attachment, not a value to look for.
    const auto offered = [&ds](const Field *f) {
        // Accepts null, which findField gives for a listed name that the set lacks.
        return f && f->Visible() && !f->calculated()
               && !GridRules::IsAttachmentExtension(ds, f->fieldName());
    };
    const QString list = queryFieldList.trimmed().toUpper();
    if (!list.isEmpty()) {
        // A listed field is taken whatever its kind, so a memo can be offered by name though the
        // default choice below omits it. The set's own spelling of the name is returned, not the
        // upper-case one.
        for (const QString &name : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (Field *f = ds.findField(name.trimmed()); offered(f))
                out.append({f->fieldName(), f->kind()});
        }
        return out;
    }
    for (int i = 0; i < ds.fieldCount(); ++i) {
        Field *f = ds.field(i);
        const FieldKind k = f->kind();
        if (!offered(f))
            continue;
        if (k == FieldKind::String || k == FieldKind::WideString || k == FieldKind::Time
            || isQueryNumber(k) || isQueryDate(k))
            out.append({f->fieldName(), k});
    }
    return out;
}

bool GridSearch::isQueryNumber(FieldKind kind)
{
    // AutoInc is absent, so QueryFields does not offer such a field by default and QueryTagOf
    // treats it as text.
    return kind == FieldKind::Integer || kind == FieldKind::Word || kind == FieldKind::Float
           || kind == FieldKind::Currency || kind == FieldKind::BCD
           || kind == FieldKind::SmallInt || kind == FieldKind::LargeInt;
}

bool GridSearch::isQueryDate(FieldKind kind)
{
    return kind == FieldKind::Date || kind == FieldKind::DateTime;
}

GridSearch::QueryTag GridSearch::QueryTagOf(FieldKind kind)
{
    // Gives only the "from" tags; the "to" tags belong to the second editor of a pair and are set
    // by whoever builds the editors. Time fields count as text.
    if (isQueryNumber(kind))
        return QueryNumberFrom;
    if (isQueryDate(kind))
        return QueryDateFrom;
    return QueryText;
}

QDate GridSearch::parseDate(const QString &text)
{
    const QString t = text.trimmed();
    // The padded form is tried first, then the one without leading zeros. If both fail the result
    // is an invalid date, which callers must test for.
    QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("yyyy-M-d"));
    return d;
}

QString GridSearch::QueryCondition(const QList<QueryEditorValue> &editors, int *bad)
{
    const SqlDialect &d = Db::dialect();
    *bad = -1;
    QStringList terms;
    for (int i = 0; i < editors.size(); ++i) {
        const QueryEditorValue &e = editors.at(i);
        const QString text = e.text.trimmed();
        if (text.isEmpty())
            continue;
        // Looks only at the very next editor, so a "to" editor must directly follow its "from".
        // From 10 with to 20 gives >=10 and <=20, from 10 alone gives =10, and to 20 alone gives
        // <=20.
        const bool pair = i + 1 < editors.size() && !editors.at(i + 1).text.trimmed().isEmpty();
        const QString ref = d.quoteName(e.field);
        QString value;
        if (e.tag == QueryNumberFrom || e.tag == QueryNumberTo) {
            bool ok = false;
            const double n = text.toDouble(&ok);
            // Gives up the whole condition, not just this term. The empty answer looks the same as
            // that of an untouched panel, so the caller must check *bad before using it.
            if (!ok) {
                *bad = i;
                return {};
            }
            value = QString::number(n, 'g', 17);
        } else if (e.tag == QueryDateFrom || e.tag == QueryDateTo) {
            const QDate date = parseDate(text);
            if (!date.isValid()) {
                *bad = i;
                return {};
            }
            value = d.dateLiteral(date);
        }
        switch (e.tag) {
        case QueryNumberFrom:
        case QueryDateFrom:
            terms << ref + (pair ? QStringLiteral(">=") : QStringLiteral("=")) + value;
            break;
        case QueryNumberTo:
        case QueryDateTo:
            terms << ref + QStringLiteral("<=") + value;
            break;
        default:
            terms << containsTerm(ref, text);
            break;
        }
    }
    return terms.join(QStringLiteral(" and "));
}

QStringList GridSearch::birthdayCaptions()
{
    // Same order as BirthdayItem, whose value selects the case in BirthdayCondition.
    return {QStringLiteral("今天生日"), QStringLiteral("本周生日"), QStringLiteral("下周生日"),
            QStringLiteral("本月生日"), QStringLiteral("下月生日")};
}

QString GridSearch::BirthdayCondition(const QString &column, int item, const QDate &today)
{
    // The day and month come from the program's clock, as the week items' do, so that every
    // kind of database counts from the same day.
    const auto monthIs = [&](const QDate &day) {
        return QStringLiteral("month(%1)=%2").arg(column).arg(day.month());
    };
    switch (item) {
    case BirthdayToday:
        return AnniversaryDayCondition(column, today);
    case BirthdayThisWeek:
        // The week items pass a week offset, 0 for this week and 1 for the next, and not the given
        // day.
        return BuildAnniversaryCondition(column, 0);
    case BirthdayNextWeek:
        return BuildAnniversaryCondition(column, 1);
    case BirthdayThisMonth:
        return monthIs(today);
    case BirthdayNextMonth:
        // addMonths moves to the last valid day when the target month is shorter, so January 31
        // gives February and not March. December gives month 1.
        return monthIs(today.addMonths(1));
    default:
        return {};
    }
}

QStringList GridSearch::ReadClassLevels(const QString &title)
{
    const ProfileFile ini = ShopIni();
    const QString f0 = ini.readString(title, QStringLiteral("ClassField"), QString());
    const QString f1 = ini.readString(title, QStringLiteral("ClassField1"), QString());
    const QString f2 = ini.readString(title, QStringLiteral("ClassField2"), QString());
    // Closes gaps from the top. With ClassField empty, B and C move up to levels one and two; with
    // A, empty, C the result is A, C and an empty third level. The list has three entries in every
    // case.
    QString l1 = f0, l2, l3;
    if (!f0.isEmpty())
        l2 = f1;
    else
        l1 = f1;
    if (!l1.isEmpty()) {
        if (!l2.isEmpty())
            l3 = f2;
        else
            l2 = f2;
    }
    return {l1, l2, l3};
}
