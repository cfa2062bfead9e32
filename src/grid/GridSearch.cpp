#include "grid/GridSearch.h"

#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/SqlDialect.h"

#include <QDate>
#include <QRegularExpression>

namespace {

const char *const Operators[] = {"=", ">", ">=", "<", "<=", "<>", "="};

bool isNumberText(const QString &text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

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

} // namespace

QStringList GridSearch::relationCaptions()
{
    return {QStringLiteral("等于"),     QStringLiteral("大于"), QStringLiteral("大于等于"),
            QStringLiteral("小于"),     QStringLiteral("小于等于"), QStringLiteral("不等于"),
            QStringLiteral("模糊")};
}

bool GridSearch::isPanelNumber(FieldKind kind)
{
    return kind == FieldKind::SmallInt || kind == FieldKind::Integer || kind == FieldKind::Float
           || kind == FieldKind::LargeInt;
}

QString GridSearch::FilterCondition(const QString &field, FieldKind kind, int relation,
                                    const QString &value)
{
    if (relation < Equal || relation > Like)
        return {};
    const QString name = u'[' + field + u']';
    const QString op = QLatin1String(Operators[relation]);
    if (value.isEmpty())
        return name + op + QStringLiteral("null");
    if (isPanelNumber(kind)) {
        if (!isNumberText(value))
            return {};
        return name + op + QString::number(value.trimmed().toDouble(), 'g', 17);
    }
    const bool pattern = relation == Like && kind != FieldKind::Date
                         && kind != FieldKind::AutoInc && kind != FieldKind::Word;
    if (pattern)
        return name + QStringLiteral(" like '") + QuoteSqlText(value) + QStringLiteral("*'");
    return name + op + u'\'' + QuoteSqlText(value) + u'\'';
}

QString GridSearch::PinyinCondition(const QString &field, const QStringList &values,
                                    const QString &typed)
{
    const QStringList matches = FilterByPinyinInitials(values, typed)
                                    .split(QRegularExpression(QStringLiteral("[\r\n]+")),
                                           Qt::SkipEmptyParts);
    QStringList terms;
    for (const QString &m : matches)
        terms << u'[' + field + QStringLiteral("]='") + QuoteSqlText(m) + u'\'';
    if (terms.isEmpty())
        return {};
    return u'(' + terms.join(QStringLiteral(" or ")) + u')';
}

QString GridSearch::JoinFilters(const QString &base, const QString &condition)
{
    if (base.trimmed().isEmpty())
        return condition;
    if (condition.trimmed().isEmpty())
        return base;
    return u'(' + base + QStringLiteral(") and (") + condition + u')';
}

bool GridSearch::FindNextMatch(DataSet &ds, const QString &field, int relation,
                               const QString &value)
{
    Field *f = ds.fieldByName(field);
    const bool number = isPanelNumber(f->kind()) || f->kind() == FieldKind::Word;
    ds.DisableControls();
    bool found = false;
    while (!ds.eof() && !ds.isEmpty()) {
        const QString text = f->isNull() ? QString() : f->asString();
        if (value.isEmpty()) {
            found = text.isEmpty();
        } else if (relation == Like) {
            found = text.toUpper().contains(value.toUpper());
        } else if (number) {
            found = !text.isEmpty() && compare(relation, text.toDouble(), value.toDouble());
        } else {
            found = compare(relation, text, value);
        }
        if (found)
            break;
        ds.next();
    }
    ds.EnableControls();
    return found;
}

QString GridSearch::FindCondition(const QList<QPair<QString, FieldKind>> &fields,
                                  const QString &text)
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
        switch (kind) {
        case FieldKind::SmallInt:
        case FieldKind::Integer:
        case FieldKind::Word:
        case FieldKind::LargeInt:
        case FieldKind::Float:
        case FieldKind::Currency:
        case FieldKind::BCD:
        case FieldKind::AutoInc:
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
            terms << ref + QStringLiteral(" like '%") + QuoteSqlText(EscapeLikeText(t))
                         + QStringLiteral("%' escape '!'");
            break;
        default:
            break;
        }
    }
    return terms.join(QStringLiteral(" or "));
}
