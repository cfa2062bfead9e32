/*
 * Turns conditions picked field by field into a checked SELECT, and runs the dialog that collects
 * them. Conditions are first text with bracketed names, shown in the memo; ConditionSql then
 * checks that text against the source's fields and writes its values into the SQL. ShowQueryDialog
 * finds or makes the dialog for a result set, 添加 appends to the condition list and the memo
 * together, and 确定 packs the memo, the sort order and the caller's restriction into a QueryRequest
 * for ApplyQuery. FieldNames and FieldComboBox are filled in step, so a combo index is also an
 * index into FieldNames.
 */
#include "grid/Query.h"

#include "core/CoreSql.h"
#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/QuickPeriod.h"
#include "core/RecordAccess.h"
#include "grid/DialogCache.h"
#include "grid/GridRules.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetFilter.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/Msg.h"
#include "platform/ui/PlainTextBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace QueryBuild {

namespace {

const QString QueryError = QStringLiteral("输入的查询条件错误!");

QString q(const QString &name) { return Db::dialect().quoteName(name); }

// 'yyyy-mm-dd' of a typed date or year ("2024" is its first day): NormalizeDateText reads
// the forms people type; anything else is no date.
QDate typedDate(const QString &value)
{
    // Accepts a year, year-month or year-month-day with '-', '.' or '/', or a slash form that ends
    // in a four-digit year. Checking the shape first keeps other text away from NormalizeDateText.
    static const QRegularExpression shape(QStringLiteral(
        "^(\\d{4}([-/.]\\d{1,2}([-/.]\\d{1,2})?)?|\\d{1,2}/\\d{1,2}/\\d{4})$"));
    const QString v = value.trimmed();
    if (!shape.match(v).hasMatch())
        return {};
    // The normalized text is read as month/day/year: "2024-3-5" is expected as 3/5/2024 and
    // becomes QDate(2024, 3, 5). A month of 13 gives an invalid QDate, which BuildCondition
    // refuses.
    const QStringList mdy = NormalizeDateText(v).split(u'/');
    if (mdy.size() != 3 || mdy.at(2).size() != 4)
        return {};
    return QDate(mdy.at(2).toInt(), mdy.at(0).toInt(), mdy.at(1).toInt());
}

bool isNumber(const QString &value)
{
    bool ok = false;
    const double d = value.trimmed().toDouble(&ok);
    return ok && std::isfinite(d);
}

// The spaces around the connective matter, because the condition text that follows starts directly
// with the bracketed field name.
QString prefixOf(bool first, bool andJoin)
{
    if (first)
        return {};
    return andJoin ? QStringLiteral(" And ") : QStringLiteral(" Or ");
}

// Integers and doubles are written bare; other types go through the dialect's text quoting. Null
// is tested first, since a null variant still has a type and would otherwise be written as 0 or as
// empty text.
QString literal(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        // The shortest text that reads back as the same number: seventeen digits would write
        // 444444444444444.4 as 444444444444444.38, which a server's exact money column never
        // equals.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return Db::dialect().quoteText(v.toString());
    }
}

// Writes the bound values of a translated condition in as literals, so that the statement
// stands on its own (the statistics wizard reuses it in its own statements).
QString inlineParams(const SqlCondition &c)
{
    // A parameter name has to start with a letter or underscore, so the ":30" in a time such as
    // 10:30 is not taken for one.
    static const QRegularExpression param(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QString out;
    qsizetype at = 0;
    auto it = param.globalMatch(c.sql);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const auto v = c.params.constFind(m.captured(1));
        // A match that is no known parameter stays as it is: `at` does not move, so the next copy
        // or the final tail carries it over. With p1 = 5, "a=:p1 and b=:x" becomes "a=5 and b=:x".
        if (v == c.params.constEnd())
            continue;
        out += c.sql.mid(at, m.capturedStart() - at) + literal(*v);
        at = m.capturedEnd();
    }
    return out + c.sql.mid(at);
}

} // namespace

// The positions are a contract: BuildCondition reads 0 to 5 as comparisons, 6 as "contains" and 7
// as "starts with". FieldComboBoxChange cuts the list after the sixth, so a new caption cannot go
// in the middle.
QStringList OperatorCaptions()
{
    return {QStringLiteral("等于"),   QStringLiteral("不等于"),   QStringLiteral("大于"),
            QStringLiteral("大于等于"), QStringLiteral("小于"),     QStringLiteral("小于等于"),
            QStringLiteral("包含"),   QStringLiteral("匹配")};
}

// FixedChar depends on the caller: fillFields passes true when it was given a hidden list, and
// such fields are then left out. Kinds not listed here, AutoInc among them, are not offered.
bool IsOfferedKind(FieldKind kind, bool withHiddenList)
{
    switch (kind) {
    case FieldKind::String:
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
    case FieldKind::Boolean:
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::BCD:   // money on a server: an exact decimal
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
    case FieldKind::Bytes:
    case FieldKind::WideString:
        return true;
    case FieldKind::FixedChar:
        return !withHiddenList;
    default:
        return false;
    }
}

// These kinds get the first six captions in OpCombo, without 包含 and 匹配, which turn into LIKE.
bool IsSixOperatorKind(FieldKind kind)
{
    switch (kind) {
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
    case FieldKind::Boolean:
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::BCD:
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
    case FieldKind::Bytes:
    case FieldKind::AutoInc:
        return true;
    default:
        return false;
    }
}

// Currency, BCD and Boolean are absent, so BuildCondition puts their values in quotes like text.
bool IsUnquotedKind(FieldKind kind)
{
    return kind == FieldKind::SmallInt || kind == FieldKind::Integer || kind == FieldKind::Word
        || kind == FieldKind::Float || kind == FieldKind::AutoInc;
}

bool IsDateKind(FieldKind kind) { return kind == FieldKind::Date || kind == FieldKind::DateTime; }

// The checks run in a fixed order: empty value, operator range, dates, numbers, LIKE, then plain
// comparisons. When it returns false, `condition` has not been touched, so the caller can drop the
// attempt without cleaning up.
bool BuildCondition(const QueryField &field, int op, const QString &value, bool first,
                    bool andJoin, QString &condition)
{
    // Indexed by operator position 0 to 5. The paths that read it have already refused or handled
    // 6 and 7, which would run past its end.
    static const QStringList ops = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">"),
                                    QStringLiteral(">="), QStringLiteral("< "), QStringLiteral("<= ")};
    const QString prefix = prefixOf(first, andJoin);
    const QString name = u'[' + field.name + u']';
    const QString v = value.trimmed();
    // Comes before the operator check, so an empty value gives a null test even when no operator
    // is selected (op is -1).
    if (v.isEmpty()) {
        condition = prefix + name + QStringLiteral("is null");
        return true;
    }
    if (op < 0 || op > 7)
        return false;
    if (IsDateKind(field.kind)) {
        static const QRegularExpression year(QStringLiteral("^\\d{4}$"));
        // "2024" with 等于 becomes [f]>='2024-01-01' and [f]<='2024-12-31 23:59:59', so times on the
        // last day count too. With another operator the year falls through to typedDate and means
        // its first day: 大于 gives [f]>'2024-01-01'.
        if (op == 0 && year.match(v).hasMatch()) {
            condition = prefix + name + QStringLiteral(">='") + v + QStringLiteral("-01-01' and ")
                + name + QStringLiteral("<='") + v + QStringLiteral("-12-31 23:59:59'");
            return true;
        }
        const QDate d = typedDate(v);
        // 包含 and 匹配 are refused for dates, as are values that typedDate cannot read.
        if (!d.isValid() || op > 5)
            return false;
        condition = prefix + name + ops.at(op) + u'\'' + d.toString(QStringLiteral("yyyy-MM-dd"))
            + u'\'';
        return true;
    }
    const bool numeric = isNumericKind(field.kind);
    if (numeric && (!isNumber(v) || op > 5))
        return false;
    // Position 6 searches anywhere and 7 at the start: "ab" gives LIKE '%ab%' or LIKE 'ab%'. The
    // surrounding quotes are written here; QuoteSqlText supplies just the text between them.
    if (op >= 6) {
        condition = prefix + name + QStringLiteral(" LIKE '") + (op == 6 ? u"%" : u"")
            + QuoteSqlText(v) + QStringLiteral("%' ");
        return true;
    }
    if (IsUnquotedKind(field.kind)) {
        // Plain digits are written as typed, so that a card or ID number of 16 digits and more
        // keeps them all; other forms of a number are written as the number they read as.
        // Nothing else of the typed text reaches SQL.
        static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
        // "0012" matches the plain form and stays as typed, while "1e3" does not and is written as
        // 1000. A leading '+' is removed afterwards, so "+5" becomes 5.
        QString number = plain.match(v).hasMatch() ? v : QString::number(v.toDouble(), 'g', 15);
        if (number.startsWith(u'+'))
            number.remove(0, 1);
        condition = prefix + name + ops.at(op) + number + u' ';
        return true;
    }
    // Reached by text and by the remaining kinds that are not unquoted, such as Boolean, Time and
    // Currency.
    condition = prefix + name + ops.at(op) + u'\'' + QuoteSqlText(v) + u'\'';
    return true;
}

// The upper bound runs to 23:59:59 so that times on the last day are included. April to June 2024
// gives [f]>='2024-04-01' and [f]<='2024-06-30 23:59:59'. No brackets enclose the pair; after " Or
// " it holds together because And binds tighter in SQL.
QString BuildPeriodCondition(const QueryField &field, const QDate &from, const QDate &to,
                             bool first, bool andJoin)
{
    const QString name = u'[' + field.name + u']';
    return prefixOf(first, andJoin) + name + QStringLiteral(">='")
        + from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("' and ") + name
        + QStringLiteral("<='") + to.toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(" 23:59:59'");
}

// For display in ListBox1; no SQL is made from it. A second condition joined by And might read "并且
// 班级 包含 3", and with an empty value "并且 班级 等于 空". An operator position outside the list adds an
// empty part instead of failing, because value() is used.
QString ConditionCaption(const QueryField &field, int op, const QString &value, bool first,
                         bool andJoin)
{
    QStringList parts;
    if (!first)
        parts << (andJoin ? QStringLiteral("并且") : QStringLiteral("或者"));
    parts << field.caption << OperatorCaptions().value(op);
    if (!value.trimmed().isEmpty())
        parts << value.trimmed();
    QString line = parts.join(u' ');
    if (value.trimmed().isEmpty())
        line += QStringLiteral(" 空");
    return line;
}

// T is the alias that selectOf gives the source, so these entries are valid in that statement.
// Their order is the sort priority, and a true flag adds Desc.
QString BuildOrderBy(const QList<QPair<QString, bool>> &entries)
{
    QStringList parts;
    for (const auto &e : entries)
        parts << QStringLiteral("T.") + q(e.first) + (e.second ? QStringLiteral(" Desc") : QString());
    return parts.join(u',');
}

// Calculated fields are skipped because the source has no column to select for them.
QString BuildFieldList(const DataSet &display)
{
    QStringList parts;
    for (int i = 0; i < display.fieldCount(); ++i) {
        const Field *f = display.field(i);
        if (!f->calculated())
            parts << QStringLiteral("T.") + q(f->fieldName());
    }
    return parts.join(u',');
}

// The result carries no alias. Callers add " T" themselves, which works for a table name and for a
// statement in parentheses alike.
QString FromOf(const DataSet &base)
{
    if (!base.baseTable().isEmpty())
        return q(base.baseTable());
    return u'(' + base.sql() + u')';
}

QString ConditionSql(const QString &from, const QString &condition, bool trusted)
{
    // Blank text returns here, before the database is asked anything, and WhereOf then receives an
    // empty part.
    if (condition.trimmed().isEmpty())
        return {};
    try {
        // The fields of the statement, without reading a row, check the names.
        DataSet shape(Db::shared());
        shape.setSql(QStringLiteral("select * from ") + from + QStringLiteral(" T where 1=0"));
        shape.open();
        const SqlCondition c = translateFilter(
            condition, [&shape](const QString &n) { return shape.findField(n); });
        return inlineParams(c);
    } catch (const DbError &) {
        // The catch also covers a failure to open the shape query, not just text that does not
        // translate. A trusted restriction is passed on as written in both cases; the memo's error
        // goes up to the caller.
        if (trusted)
            return condition.trimmed();
        throw;
    }
}

QStringList LoadFieldValues(const QString &from, const QString &field,
                            const QString &restriction)
{
    // Oracle gets no limit clause, so there the read loop alone enforces the maximum. The
    // restriction is applied here too, so the lists offer values from rows the caller allows.
    const QString sql = QStringLiteral("select distinct ") + q(field) + QStringLiteral(" from ")
        + from + QStringLiteral(" T") + CoreSql::WhereOf({ConditionSql(from, restriction, true)})
        + (Db::shared().kind() == Db::Kind::Oracle
               ? QString()
               : QStringLiteral(" limit %1").arg(MaxValues));
    QSqlQuery query = Db::run(Db::shared(), sql);
    QStringList values;
    // The size is tested before next(), so no row beyond MaxValues is fetched here. A NULL in the
    // column becomes an empty string in the list.
    while (values.size() < MaxValues && query.next())
        values << query.value(0).toString();
    return values;
}

namespace {

// `where` is appended straight after the alias, so it has to bring its own leading space and
// keyword, or be empty.
QString selectOf(const QueryRequest &request, const QString &where)
{
    QString sql = QStringLiteral("select ") + (request.fieldList.isEmpty() ? u"*"_qs : request.fieldList)
        + QStringLiteral(" from ") + request.from + QStringLiteral(" T") + where;
    if (!request.orderBy.isEmpty())
        sql += QStringLiteral(" Order by ") + request.orderBy;
    return sql;
}

} // namespace

// The result set is closed and its statement emptied before anything is checked, so a refused memo
// also loses the rows shown before. On failure *count and *applied keep their old values; both
// pointers may be null.
bool ApplyQuery(const QueryRequest &request, DataSet &result, int *count, QString *applied)
{
    result.close();
    result.setDatabase(Db::shared());
    result.setSql(QString());
    try {
        // The two texts are treated differently: a restriction outside the filter language is
        // taken as SQL, while a memo like that throws and ends in the error message.
        const QString restriction = ConditionSql(request.from, request.restriction, true);
        const QString memo = ConditionSql(request.from, request.memo, false);
        const QString where = CoreSql::WhereOf({restriction, memo});
        // The conditions already hold their values as literals, so parameters left over from an
        // earlier statement must not stay on the set.
        result.clearParams();
        result.setSql(selectOf(request, where));
        result.open();
        if (count)
            *count = result.recordCount();
        // Cuts off the leading keyword with its spaces, seven characters as in " where ", so that
        // callers get the bare condition to put into statements of their own.
        if (applied)
            *applied = where.isEmpty() ? QString() : where.mid(7);
        return true;
    } catch (const DbError &) {
        result.close();
        Msg::show(QueryError, Msg::DefaultCaption, Msg::Icon::Error, Msg::Ok);
        return false;
    }
}

// Checks the condition as ApplyQuery does but shows no message: a DbError goes to the caller.
// Field list and sort order are ignored, as they do not change the count.
int CountMatches(const QueryRequest &request)
{
    const QString where = CoreSql::WhereOf({ConditionSql(request.from, request.restriction, true),
                                   ConditionSql(request.from, request.memo, false)});
    return Db::scalar(Db::shared(), QStringLiteral("select count(*) from ") + request.from
                                        + QStringLiteral(" T") + where)
        .toInt();
}

} // namespace QueryBuild

// ---- window ------------------------------------------------------------------------------------

using namespace QueryBuild;

// The order matters. The widgets must exist, the base must be open, and BaseTableName and
// BaseRecordCount must be set before fillFields, which selects the first field and loads its
// values at once. A DbError from opening the base leaves the constructor and is caught in
// ShowQueryDialog.
TfrmQuery::TfrmQuery(DataSet &base, DataSet *display, DataSet &result,
                     const QStringList *hiddenFields, const QString &restriction, QWidget *parent)
    : QDialog(parent), m_base(&base), m_display(display), m_result(&result),
      m_restriction(restriction)
{
    setObjectName(QStringLiteral("frmQuery"));
    setWindowTitle(QStringLiteral("查询"));
    buildWindow();
    if (!base.active())
        base.open();
    BaseTableName = FromOf(base);
    // If the count statement fails, the row count of the open set stands in, so the dialog can
    // still be built.
    try {
        BaseRecordCount = Db::scalar(Db::shared(), QStringLiteral("select count(*) from ")
                                                       + BaseTableName + QStringLiteral(" T")
                                                       + CoreSql::WhereOf({ConditionSql(
                                                           BaseTableName, restriction, true)}))
                              .toInt();
    } catch (const DbError &) {
        BaseRecordCount = base.recordCount();
    }
    fillFields(display ? *display : base, base, hiddenFields);
    OpCombo->setCurrentIndex(0);
}

// Creates both pages and connects the signals, but fills in no fields; fillFields does that once
// the base is known.
void TfrmQuery::buildWindow()
{
    auto *top = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    top->addWidget(PageControl1);

    // page 查询
    auto *page1 = new QWidget;
    auto *g = new QGridLayout(page1);
    FieldComboBox = new QComboBox;
    FieldComboBox->setObjectName(QStringLiteral("FieldComboBox"));
    OpCombo = new QComboBox;
    OpCombo->setObjectName(QStringLiteral("OpCombo"));
    LowEdit = new QLineEdit;
    LowEdit->setObjectName(QStringLiteral("LowEdit"));
    MatchCombo = new QComboBox;
    MatchCombo->setObjectName(QStringLiteral("MatchCombo"));
    MatchCombo->setMaxVisibleItems(16);
    // Never put in a layout and hidden at once: it holds the field's full value list, while
    // MatchCombo shows the part that fits the typed text. The parent given here is what owns it.
    ComboBox1 = new QComboBox(page1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->hide();
    g->addWidget(new QLabel(QStringLiteral("字段名称：")), 0, 0);
    g->addWidget(FieldComboBox, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("比较关系:")), 0, 2);
    g->addWidget(OpCombo, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("查询值：")), 1, 0);
    g->addWidget(LowEdit, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("可选值:")), 1, 2);
    g->addWidget(MatchCombo, 1, 3);
    auto *radio = new QGroupBox;
    radio->setObjectName(QStringLiteral("RadioGroup1"));
    auto *rl = new QHBoxLayout(radio);
    RadioAnd = new QRadioButton(QStringLiteral("并且"));
    RadioOr = new QRadioButton(QStringLiteral("或者"));
    // New conditions are joined with Or unless the user switches to 并且.
    RadioOr->setChecked(true);
    rl->addWidget(RadioAnd);
    rl->addWidget(RadioOr);
    auto *add = new QPushButton(QStringLiteral("添加"));
    add->setObjectName(QStringLiteral("Button1"));
    auto *del = new QPushButton(QStringLiteral("删除"));
    del->setObjectName(QStringLiteral("Button5"));
    g->addWidget(radio, 2, 0, 1, 2);
    g->addWidget(add, 2, 2);
    g->addWidget(del, 2, 3);
    g->addWidget(new QLabel(QStringLiteral("条件列表")), 3, 0, 1, 4);
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    g->addWidget(ListBox1, 4, 0, 1, 4);
    auto *memoRow = new QHBoxLayout;
    memoRow->addWidget(new QLabel(QStringLiteral("条件表达式")));
    memoRow->addStretch();
    SpeedButton1 = new QPushButton(QStringLiteral("编辑"));
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setCheckable(true);
    memoRow->addWidget(SpeedButton1);
    g->addLayout(memoRow, 5, 0, 1, 4);
    Memo1 = new PlainTextBox;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    g->addWidget(Memo1, 6, 0, 1, 4);
    PageControl1->addTab(page1, QStringLiteral("查询"));

    // page 排序
    auto *page2 = new QWidget;
    auto *s = new QGridLayout(page2);
    UnsortListBox = new QListWidget;
    UnsortListBox->setObjectName(QStringLiteral("UnsortListBox"));
    SortListBox = new QListWidget;
    SortListBox->setObjectName(QStringLiteral("SortListBox"));
    const auto button = [this](const QString &text, const char *name) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    AllRightBtn = button(QStringLiteral(">>"), "AllRightBtn");
    RightBtn = button(QStringLiteral(">"), "RightBtn");
    LeftBtn = button(QStringLiteral("<"), "LeftBtn");
    AllLeftBtn = button(QStringLiteral("<<"), "AllLeftBtn");
    UpBtn = button(QStringLiteral("↑"), "UpBtn");
    DownBtn = button(QStringLiteral("↓"), "DownBtn");
    auto *mid = new QVBoxLayout;
    for (QPushButton *b : {AllRightBtn, RightBtn, LeftBtn, AllLeftBtn})
        mid->addWidget(b);
    mid->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(UpBtn);
    right->addWidget(DownBtn);
    right->addStretch();
    s->addWidget(new QLabel(QStringLiteral("字段列表")), 0, 0);
    s->addWidget(new QLabel(QStringLiteral("排序字段")), 0, 2);
    s->addWidget(UnsortListBox, 1, 0);
    s->addLayout(mid, 1, 1);
    s->addWidget(SortListBox, 1, 2);
    s->addLayout(right, 1, 3);
    s->addWidget(new QLabel(QStringLiteral("选中复选框字段降序，否则升序")), 2, 0, 1, 4);
    PageControl1->addTab(page2, QStringLiteral("排序"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = button(QStringLiteral("确定"), "BitBtn1");
    auto *cancel = button(QStringLiteral("取消"), "BitBtn2");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    DateMenu = new QMenu(this);
    DateMenu->setObjectName(QStringLiteral("PopupMenu1"));
    // The position is passed to PeriodClick as the period's number, so this order and the branches
    // there must change together.
    const QStringList periods = {QStringLiteral("本年"), QStringLiteral("本季度"),
                                 QStringLiteral("本月"), QStringLiteral("本周"),
                                 QStringLiteral("当天")};
    for (int i = 0; i < periods.size(); ++i)
        connect(DateMenu->addAction(periods.at(i)), &QAction::triggered, this,
                [this, i] { PeriodClick(i); });
    // The custom policy replaces the line edit's standard menu. The period menu opens when
    // FieldComboBoxChange has marked the current field as a date; for other fields a right click
    // shows nothing.
    LowEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LowEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (LowEdit->property("dateMenu").toBool())
            DateMenu->popup(LowEdit->mapToGlobal(p));
    });

    // `activated` fires on a user's choice, not on setCurrentIndex, so code that changes the index
    // has to call FieldComboBoxChange itself, as fillFields does.
    connect(FieldComboBox, &QComboBox::activated, this, [this] { FieldComboBoxChange(); });
    connect(LowEdit, &QLineEdit::textEdited, this, &TfrmQuery::valueEdited);
    // setText does not raise textEdited, so the list is narrowed to the chosen value by calling
    // valueEdited directly.
    connect(MatchCombo, &QComboBox::activated, this, [this](int i) {
        LowEdit->setText(MatchCombo->itemText(i));
        valueEdited(LowEdit->text());
    });
    connect(add, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(del, &QPushButton::clicked, this, &TfrmQuery::Button5Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmQuery::SpeedButton1Click);
    connect(AllRightBtn, &QPushButton::clicked, this, &TfrmQuery::moveAllRight);
    connect(RightBtn, &QPushButton::clicked, this, &TfrmQuery::moveRight);
    connect(LeftBtn, &QPushButton::clicked, this, &TfrmQuery::moveLeft);
    connect(AllLeftBtn, &QPushButton::clicked, this, &TfrmQuery::moveAllLeft);
    connect(UpBtn, &QPushButton::clicked, this, &TfrmQuery::moveUp);
    connect(DownBtn, &QPushButton::clicked, this, &TfrmQuery::moveDown);
    // The move methods work on the current item, which a double click has already set to the
    // clicked one.
    connect(UnsortListBox, &QListWidget::itemDoubleClicked, this, &TfrmQuery::moveRight);
    connect(SortListBox, &QListWidget::itemDoubleClicked, this, &TfrmQuery::moveLeft);
    connect(UnsortListBox, &QListWidget::currentRowChanged, this, &TfrmQuery::updateSortButtons);
    connect(SortListBox, &QListWidget::currentRowChanged, this, &TfrmQuery::updateSortButtons);
    connect(ok, &QPushButton::clicked, this, [this] {
        BitBtn1Click();
        // 确定 closes even after a failure; the answer says whether a query was applied.
        done(QueryApplied ? QDialog::Accepted : QDialog::Rejected);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Appends to FieldNames and FieldComboBox together, so the same index means the same field in
// both. An entry added to just one of them would attach conditions to the wrong field.
void TfrmQuery::fillFields(const DataSet &from, const DataSet &base, const QStringList *hidden)
{
    // A field the user may not read is not offered, whichever set the caller hands over.
    const FieldAccess access = FieldAccess::forCurrentUser(CurAppID);
    for (int i = 0; i < from.fieldCount(); ++i) {
        const Field *f = from.field(i);
        const QString name = f->fieldName();
        if (name.compare(QLatin1String("ShareMemo"), Qt::CaseInsensitive) == 0
            || f->kind() == FieldKind::AutoInc || f->calculated() || !f->Visible()
            || !access.canRead(name))
            continue;
        // Besides naming fields to leave out, a non-null list changes two more things even when it
        // is empty: FixedChar fields are not offered, and names are kept untrimmed.
        if (hidden && hidden->contains(name, Qt::CaseInsensitive))
            continue;
        // An attachment's extension belongs to its attachment: nobody queries it on its own.
        if (GridRules::IsAttachmentExtension(from, name))
            continue;
        if (!IsOfferedKind(f->kind(), hidden != nullptr))
            continue;
        // Conditions run against the base, so its field kind decides about operators and quoting.
        // The display set's kind is used when the base has no field of that name.
        const Field *bf = base.findField(name);
        QueryField qf;
        qf.name = hidden ? name : name.trimmed();
        qf.caption = GetFieldCaption(CurAppTitle, qf.name);
        qf.kind = bf ? bf->kind() : f->kind();
        FieldNames << qf;
        FieldComboBox->addItem(qf.caption);
        UnsortListBox->addItem(qf.caption);
    }
    if (!FieldNames.isEmpty()) {
        FieldComboBox->setCurrentIndex(0);
        FieldComboBoxChange();
    }
    updateSortButtons();
}

// Returns nullptr when no field is offered. The pointer leads into FieldNames, which is filled
// during construction and not changed afterwards.
const QueryField *TfrmQuery::currentField() const
{
    const int i = FieldComboBox->currentIndex();
    return i >= 0 && i < FieldNames.size() ? &FieldNames.at(i) : nullptr;
}

// Both lists are cleared before the early returns, so values of the previous field cannot remain
// when the base is too large or the read fails. A base of exactly 12000 rows is still read.
void TfrmQuery::LoadFieldValues()
{
    const QueryField *f = currentField();
    MatchCombo->clear();
    ComboBox1->clear();
    if (!f || BaseRecordCount > MaxRowsForValues)
        return;
    QStringList values;
    try {
        // The namespace has to be named, because inside the class this method hides the function
        // of the same name.
        values = QueryBuild::LoadFieldValues(BaseTableName, f->name, m_restriction);
    } catch (const DbError &e) {
        Msg::error(e.message());
        return;
    }
    MatchCombo->addItems(values);
    ComboBox1->addItems(values);
}

// Resets value, operator and value lists for the new field, so a half-entered condition is lost on
// a change of field.
void TfrmQuery::FieldComboBoxChange()
{
    const QueryField *f = currentField();
    if (!f)
        return;
    LoadFieldValues();
    LowEdit->clear();
    OpCombo->clear();
    const QStringList ops = OperatorCaptions();
    OpCombo->addItems(IsSixOperatorKind(f->kind) ? ops.mid(0, 6) : ops);
    OpCombo->setCurrentIndex(0);
    LowEdit->setProperty("dateMenu", IsDateKind(f->kind));
}

// Filters from the full list in ComboBox1, not from what MatchCombo shows, so deleting characters
// brings values back. The matches arrive as one text separated by '\r'; without a match the whole
// list is shown.
void TfrmQuery::valueEdited(const QString &text)
{
    QStringList all;
    for (int i = 0; i < ComboBox1->count(); ++i)
        all << ComboBox1->itemText(i);
    const QString found = FilterByPinyinInitials(all, text);
    const QStringList matched = found.isEmpty() ? all : found.split(u'\r', Qt::SkipEmptyParts);
    MatchCombo->clear();
    MatchCombo->addItems(matched.isEmpty() ? all : matched);
}

bool TfrmQuery::Button1Click()
{
    const QueryField *f = currentField();
    if (!f)
        return false;
    // The first condition gets no connective. The list decides this, not the memo, and it is read
    // before the new line is added.
    const bool first = ListBox1->count() == 0;
    const bool andJoin = RadioAnd->isChecked();
    QString condition;
    // The check comes before either list is touched, so a refused value leaves ListBox1 and Memo1
    // as they were.
    if (!BuildCondition(*f, OpCombo->currentIndex(), LowEdit->text(), first, andJoin,
                        condition)) {
        Msg::show(QStringLiteral("输入的查询条件错误!"), Msg::DefaultCaption, Msg::Icon::Error,
                  Msg::Ok);
        return false;
    }
    ListBox1->addItem(ConditionCaption(*f, OpCombo->currentIndex(), LowEdit->text(), first,
                                       andJoin));
    Memo1->appendPlainText(condition);
    return true;
}

void TfrmQuery::PeriodClick(int which)
{
    const QueryField *f = currentField();
    if (!f)
        return;
    const QDate today = Clock::today();
    // The year goes through the value field and the normal 添加 path, where BuildCondition widens it
    // to a whole year under 等于. The other periods leave LowEdit alone and write their range
    // directly.
    if (which == 0) {
        LowEdit->setText(QString::number(today.year()));
        Button1Click();
        return;
    }
    QDate from = today, to = today;
    if (which == 1) {
        // Integer division finds the quarter's first month: August gives (8 - 1) / 3 * 3 + 1 = 7.
        // Three months on and one day back then ends the quarter on 30 September.
        from = QDate(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);
        to = from.addMonths(3).addDays(-1);
    } else if (which == 2) {
        from = QDate(today.year(), today.month(), 1);
        // Going back a day from the next month's first avoids a table of month lengths: February
        // 2024 ends on the 29th.
        to = from.addMonths(1).addDays(-1);
    } else if (which == 3) {
        // When no week comes back, nothing is added. 当天 has no branch of its own and keeps both
        // ends at today.
        const auto week = QuickPeriod(3, today);
        if (!week)
            return;
        from = week->first;
        to = week->second;
    }
    const bool first = ListBox1->count() == 0;
    const bool andJoin = RadioAnd->isChecked();
    const QString range = from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("..")
        + to.toString(QStringLiteral("yyyy-MM-dd"));
    // 等于 and the range text are for the reader, for example "2024-07-01..2024-09-30"; the
    // condition itself is the pair of bounds written to the memo.
    ListBox1->addItem(ConditionCaption(*f, 0, range, first, andJoin));
    Memo1->appendPlainText(BuildPeriodCondition(*f, from, to, first, andJoin));
}

// Empties the whole list, not just the selected line, and the memo with it. The two must be
// cleared together, since the empty list makes the next condition start without a connective.
void TfrmQuery::Button5Click()
{
    ListBox1->clear();
    Memo1->clear();
}

void TfrmQuery::SpeedButton1Click()
{
    Memo1->setReadOnly(!Memo1->isReadOnly());
    // The click has already toggled the checkable button, so its state is set again from the memo,
    // which is the one that counts.
    SpeedButton1->setChecked(!Memo1->isReadOnly());
}

bool TfrmQuery::BitBtn1Click()
{
    // Reset first, so that each early return leaves the flag false and the dialog closes as
    // rejected.
    QueryApplied = false;
    if (!m_result)
        return false;
    // A value typed but not yet added is taken as the condition when the memo is empty; if it is
    // refused, the query stops. The order of the tests matters because Button1Click has effects.
    // With both fields blank no null test is added, and the restriction alone applies.
    if (Memo1->toPlainText().trimmed().isEmpty() && !LowEdit->text().trimmed().isEmpty()
        && !Button1Click())
        return false;
    QueryRequest request;
    request.from = BaseTableName;
    // m_display is a guarded pointer: without a display set, or once it has been destroyed, all
    // columns are selected.
    request.fieldList = m_display ? BuildFieldList(*m_display) : QStringLiteral("*");
    request.restriction = m_restriction;
    request.memo = Memo1->toPlainText();
    QList<QPair<QString, bool>> order;
    for (int i = 0; i < SortListBox->count(); ++i) {
        const QListWidgetItem *it = SortListBox->item(i);
        // The list shows captions, so the stored index leads back to the real field name. A
        // checked box means descending.
        const int at = it->data(Qt::UserRole).toInt();
        order << qMakePair(FieldNames.value(at).name, it->checkState() == Qt::Checked);
    }
    request.orderBy = BuildOrderBy(order);
    int count = 0;
    // On failure m_applied and QueryResult keep the values of the last query that worked.
    QueryApplied = ApplyQuery(request, *m_result, &count, &m_applied);
    if (QueryApplied)
        QueryResult = count;
    return QueryApplied;
}

// ---- sort page ---------------------------------------------------------------------------------

namespace {
// Gives the caption's place in FieldComboBox, which is also its place in FieldNames. The row in
// UnsortListBox cannot serve, because it shifts as entries move.
int captionIndex(const QComboBox *fields, const QString &caption)
{
    return fields->findText(caption, Qt::MatchExactly);
}
} // namespace

void TfrmQuery::moveRight()
{
    QListWidgetItem *it = UnsortListBox->currentItem();
    if (!it)
        return;
    // The text is copied before the item is deleted. takeItem hands ownership to the caller, hence
    // the delete.
    const QString caption = it->text();
    delete UnsortListBox->takeItem(UnsortListBox->row(it));
    // Constructing the item with the list as parent appends it, so new entries get the lowest sort
    // priority and start unchecked, that is ascending.
    auto *entry = new QListWidgetItem(caption, SortListBox);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
    entry->setData(Qt::UserRole, captionIndex(FieldComboBox, caption));
    SortListBox->setCurrentItem(entry);
    updateSortButtons();
}

// Just the caption goes back, so the descending mark is lost, and the field lands at the end of
// the list instead of its old place.
void TfrmQuery::moveLeft()
{
    QListWidgetItem *it = SortListBox->currentItem();
    if (!it)
        return;
    UnsortListBox->addItem(it->text());
    delete SortListBox->takeItem(SortListBox->row(it));
    updateSortButtons();
}

void TfrmQuery::moveAllRight()
{
    while (UnsortListBox->count() > 0) {
        // moveRight needs a current item, so the first row is selected on each pass. Taking from
        // the top keeps the order, and each pass removes one entry, which ends the loop.
        UnsortListBox->setCurrentRow(0);
        moveRight();
    }
}

void TfrmQuery::moveAllLeft()
{
    while (SortListBox->count() > 0) {
        SortListBox->setCurrentRow(0);
        moveLeft();
    }
}

void TfrmQuery::moveUp()
{
    const int r = SortListBox->currentRow();
    if (r <= 0)
        return;
    // The same item is taken out and put back, so its check mark and field index travel with it.
    // Deleting and recreating it would lose both.
    SortListBox->insertItem(r - 1, SortListBox->takeItem(r));
    SortListBox->setCurrentRow(r - 1);
    updateSortButtons();
}

void TfrmQuery::moveDown()
{
    const int r = SortListBox->currentRow();
    if (r < 0 || r >= SortListBox->count() - 1)
        return;
    // The target row counts in the shortened list: with three entries, row 0 is taken, two remain,
    // and inserting at 1 puts it second.
    SortListBox->insertItem(r + 1, SortListBox->takeItem(r));
    SortListBox->setCurrentRow(r + 1);
    updateSortButtons();
}

// Has to run after each change to either list. Row changes trigger it by signal, and the move
// methods also call it themselves, because the entry count and the last row matter too.
void TfrmQuery::updateSortButtons()
{
    const int sr = SortListBox->currentRow();
    LeftBtn->setEnabled(sr >= 0);
    RightBtn->setEnabled(UnsortListBox->currentRow() >= 0);
    UpBtn->setEnabled(sr > 0);
    DownBtn->setEnabled(sr >= 0 && sr < SortListBox->count() - 1);
    AllRightBtn->setEnabled(UnsortListBox->count() > 0);
    AllLeftBtn->setEnabled(SortListBox->count() > 0);
}

void TfrmQuery::prepareShow()
{
    PageControl1->setCurrentIndex(0);
    // The dialog is reused, so without this reset a cancel after an earlier successful query would
    // still be reported as applied.
    QueryApplied = false;
}

// ---- show routine ------------------------------------------------------------------------------

TfrmQuery *CachedQueryDialog(const DataSet &result)
{
    return DialogCache<TfrmQuery>::find(&result);
}

// The result set is the cache key, so two callers with the same result share one dialog and its
// conditions.
bool ShowQueryDialog(DataSet &base, DataSet *display, DataSet &result,
                     const QStringList *hiddenFields, const QString &restriction,
                     QWidget *parent)
{
    TfrmQuery *dialog = DialogCache<TfrmQuery>::find(&result);
    if (!dialog) {
        try {
            // The dialog is made without a parent, so closing the calling window does not destroy
            // it while it is cached.
            dialog = new TfrmQuery(base, display, result, hiddenFields, restriction);
        } catch (const DbError &e) {
            // A base that cannot be read: said, and nothing is made.
            Msg::error(e.message());
            return false;
        }
        // Stored after construction has succeeded, so a failed attempt leaves nothing behind and
        // the next call tries again.
        DialogCache<TfrmQuery>::put(&result, dialog);
    }
    Q_UNUSED(parent)
    dialog->prepareShow();
    // Blocks until the dialog closes. The answer comes from QueryApplied, which BitBtn1Click has
    // set by then, not from exec's return value.
    dialog->exec();
    return dialog->QueryApplied;
}
