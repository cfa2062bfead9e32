#include "grid/Replace.h"

#include "core/GridState.h"
#include "grid/DialogCache.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Transaction.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Msg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <cmath>

namespace FindRecord {

void SplitExpression(const QString &text, QStringList &terms, QStringList &ops)
{
    terms.clear();
    ops.clear();
    QString term;
    const auto flush = [&] { terms << term.trimmed().left(100); term.clear(); };
    for (const QChar c : text) {
        if (c == u'+' || c == u'-' || c == u'*' || c == u'/') {
            flush();
            ops << QString(c);
        } else {
            term += c;
        }
    }
    flush();
}

namespace {

std::optional<double> number(const QString &s)
{
    bool ok = false;
    const double d = s.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QString numberText(double d) { return QString::number(d, 'g', 15); }

} // namespace

QString ComputeFieldExpression(const DataSet &ds, const QString &text)
{
    if (!ds.active())
        return {};
    // A whole-set replace evaluates the same text on every record: it is split once.
    thread_local QString splitText;
    thread_local QStringList splitTerms, splitOps;
    thread_local bool split = false;
    if (!split || splitText != text) {
        splitTerms.clear();
        splitOps.clear();
        SplitExpression(text, splitTerms, splitOps);
        splitText = text;
        split = true;
    }
    QStringList terms = splitTerms;
    const QStringList ops = splitOps;
    for (QString &t : terms) {
        if (const Field *f = ds.findField(t); f && !t.isEmpty())
            t = f->asString();
    }
    QString r = terms.value(0);
    for (int i = 0; i < ops.size(); ++i) {
        const QString &t = terms.at(i + 1);
        const auto a = number(r);
        const auto b = number(t);
        const QChar op = ops.at(i).at(0);
        if (op == u'+') {
            r = a && b ? numberText(*a + *b) : r + t;
        } else if (op == u'-') {
            if (a && b)
                r = numberText(*a - *b);
            else if (const qsizetype at = t.isEmpty() ? -1 : r.indexOf(t); at >= 0)
                r.remove(at, t.size());
        } else {
            if (!a || !b || (op == u'/' && *b == 0))
                return {};
            r = numberText(op == u'*' ? *a * *b : *a / *b);
        }
        // An overflow ends as a failed division does.
        if (a && b && !number(r))
            return {};
    }
    return r;
}

std::optional<QString> ReplaceFirst(const QString &value, const QString &search,
                                    const QString &replacement, bool caseSensitive)
{
    if (search.isEmpty())
        return std::nullopt;
    const qsizetype at =
        value.indexOf(search, 0, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    return value.left(at) + replacement + value.mid(at + search.size());
}

} // namespace FindRecord

using namespace FindRecord;

namespace {
const QString ReadOnlyText = QStringLiteral("数据浏览状态，不能更改数据！");
const QString SearchHint = QStringLiteral("替换的值");

// A character takes at most two bytes: only a value that may be too long is measured
// (measuring converts it, a cost on every record of a whole-set replace).
bool tooLong(const Field &f, const QString &value)
{
    return (f.kind() == FieldKind::String || f.kind() == FieldKind::FixedChar) && f.Size() > 0
        && value.size() * 2 > f.Size() && Gbk::byteLength(value) > f.Size();
}
// Compared without regard to case, a text of characters that have no case and that no other
// character folds to matches what it matches with case.
bool caseless(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSurrogate() || c.toCaseFolded() != c || c.toUpper() != c || c.toLower() != c)
            return false;
        switch (c.category()) {
        case QChar::Letter_Lowercase:
        case QChar::Letter_Uppercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Number_Letter:
        case QChar::Symbol_Other:
        case QChar::Mark_NonSpacing:
            return false;
        default:
            break;
        }
    }
    return true;
}

qsizetype characters(const QString &text) { return text.toUcs4().size(); }

// 全部替换 of a text as one update in SQL, for the cases where its values are provably the
// walk's: the search text found by the same test (a letter's case counts, or it has none), the
// first occurrence replaced, an empty value stored as none.
struct SetUpdate {
    QString value;
    QString where;
    QString unless;   // a row whose new value may be too long for the field
    QVariantMap binds;
};

std::optional<SetUpdate> setUpdate(const SqlDialect &d, const Field &f, const QString &search,
                                   const QString &replacement, bool caseSensitive, bool fuzzy,
                                   bool whole)
{
    const QString column = QStringLiteral("%1");
    if (d.textPosition(column, column).isEmpty() || (!caseSensitive && !caseless(search)))
        return std::nullopt;
    const bool sized = (f.kind() == FieldKind::String || f.kind() == FieldKind::FixedChar)
        && f.Size() > 0;
    SetUpdate u;
    const QString length = QString::number(characters(search));
    if (fuzzy) {
        u.where = d.textPosition(column, QStringLiteral(":tiq_find1")) + QStringLiteral(" > 0");
        u.binds.insert(QStringLiteral("tiq_find1"), search);
    } else if (whole) {
        // The value lies within the search text (or equals it).
        u.where = QStringLiteral("length(%1) > 0 and ")
            + d.textPosition(QStringLiteral(":tiq_find1"), column) + QStringLiteral(" > 0");
        u.binds.insert(QStringLiteral("tiq_find1"), search);
    } else {
        // Only a value equal to the search text has an occurrence.
        u.where = d.textPosition(column, QStringLiteral(":tiq_find1"))
            + QStringLiteral(" = 1 and length(%1) = ") + length;
        u.binds.insert(QStringLiteral("tiq_find1"), search);
    }
    if (whole || !fuzzy) {
        if (sized && tooLong(f, replacement))
            return std::nullopt;
        u.value = replacement.isEmpty() ? QStringLiteral("null") : QStringLiteral(":tiq_with");
    } else {
        // Each use of the search text is a parameter of its own.
        const QString before = d.textPosition(column, QStringLiteral(":tiq_find2"));
        const QString after = d.textPosition(column, QStringLiteral(":tiq_find3"));
        u.value = QStringLiteral("nullif(")
            + d.concat({QStringLiteral("substr(%1, 1, ") + before + QStringLiteral(" - 1)"),
                        QStringLiteral(":tiq_with"),
                        QStringLiteral("substr(%1, ") + after + QStringLiteral(" + ") + length
                            + u')'})
            + QStringLiteral(", '')");
        u.binds.insert(QStringLiteral("tiq_find2"), search);
        u.binds.insert(QStringLiteral("tiq_find3"), search);
        // GBK takes at most two bytes a character: within twice the size no value asks.
        if (sized)
            u.unless = QStringLiteral("(length(%1) + ")
                + QString::number(characters(replacement) - characters(search))
                + QStringLiteral(") * 2 > ") + QString::number(f.Size());
    }
    if (!replacement.isEmpty())
        u.binds.insert(QStringLiteral("tiq_with"), replacement);
    return u;
}

} // namespace

TfrmReplace::TfrmReplace(DataSet &ds, QWidget *parent) : QDialog(parent), m_ds(&ds)
{
    setObjectName(QStringLiteral("frmReplace"));
    setWindowTitle(QStringLiteral("数据替换"));
    auto *top = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    m_field = new QComboBox;
    m_field->setObjectName(QStringLiteral("ComboBox1"));
    m_field->setToolTip(QStringLiteral("字段列表"));
    m_searchLabel = new QLabel(QStringLiteral("查找内容"));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("Edit1"));
    m_replacement = new QLineEdit;
    m_replacement->setObjectName(QStringLiteral("Edit2"));
    m_replacement->setToolTip(SearchHint);
    g->addWidget(new QLabel(QStringLiteral("查找字段")), 0, 0);
    g->addWidget(m_field, 0, 1);
    g->addWidget(m_searchLabel, 1, 0);
    g->addWidget(m_search, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("替换值")), 2, 0);
    g->addWidget(m_replacement, 2, 1);
    const auto tick = [](const QString &text, const char *name, const QString &hint, bool on) {
        auto *c = new QCheckBox(text);
        c->setObjectName(QLatin1String(name));
        c->setToolTip(hint);
        c->setChecked(on);
        return c;
    };
    m_fuzzy = tick(QStringLiteral("模糊查找"), "chkFuzzy", QStringLiteral("是否包含关系"), false);
    m_case = tick(QStringLiteral("区分大小写"), "chkCase", QStringLiteral("是否大小写敏感"), true);
    m_whole = tick(QStringLiteral("整个内容"), "chkWhole",
                   QStringLiteral("是否替换值更新字段整个内容"), false);
    m_fieldMode = tick(QStringLiteral("字段"), "chkField",
                       QStringLiteral("是否是按指定的替换值来更新字段内容(无条件)"), false);
    m_pinyin = tick(QStringLiteral("拼音"), "chkPinyin", QString(), false);
    m_pinyin->hide();
    auto *ticks = new QHBoxLayout;
    for (QCheckBox *c : {m_fuzzy, m_case, m_whole, m_fieldMode, m_pinyin})
        ticks->addWidget(c);
    g->addLayout(ticks, 3, 0, 1, 2);
    top->addLayout(g);
    auto *row = new QHBoxLayout;
    const auto button = [row](const QString &text, const char *name, const QString &hint) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        row->addWidget(b);
        return b;
    };
    auto *first = button(QStringLiteral("第一条"), "btnFirst", QStringLiteral("记录查找"));
    auto *next = button(QStringLiteral("下一条"), "btnNext", QStringLiteral("查找下一条记录"));
    m_replace = button(QStringLiteral("替换"), "btnReplace", QStringLiteral("替换当前记录"));
    m_replaceAll = button(QStringLiteral("全部替换"), "btnReplaceAll",
                          QStringLiteral("替换全部符合条件的记录"));
    auto *cancel = button(QStringLiteral("取消"), "btnCancel", QStringLiteral("取消对当前记录的操作"));
    auto *close = button(QStringLiteral("关闭"), "btnClose", QStringLiteral("关闭收据替换窗口"));
    top->addLayout(row);
    setReplaceEnabled(false);

    connect(first, &QPushButton::clicked, this, &TfrmReplace::FirstClick);
    connect(next, &QPushButton::clicked, this, &TfrmReplace::NextClick);
    connect(m_replace, &QPushButton::clicked, this, [this] { btnReplaceClick(); });
    connect(m_replaceAll, &QPushButton::clicked, this, [this] { btnReplaceAllClick(); });
    connect(cancel, &QPushButton::clicked, this, &TfrmReplace::btnCancelClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_fieldMode, &QCheckBox::clicked, this, &TfrmReplace::chkFieldClick);
    connect(m_field, &QComboBox::activated, this, &TfrmReplace::fieldChosen);

    // Only the fields the user may write are offered.
    for (const SearchField &f : SearchFields(ds)) {
        if (const Field *field = ds.findField(f.name); field && !field->ReadOnly())
            m_fields << f;
    }
    for (const SearchField &f : m_fields)
        m_field->addItem(f.caption);
    if (!m_fields.isEmpty())
        m_field->setCurrentIndex(0);
}

QString TfrmReplace::fieldName() const
{
    const int i = m_field->currentIndex();
    return i >= 0 && i < m_fields.size() ? m_fields.at(i).name : QString();
}

void TfrmReplace::setReplaceEnabled(bool on)
{
    m_replace->setEnabled(on);
    m_replaceAll->setEnabled(on);
}

bool TfrmReplace::FindMatch()
{
    if (!m_ds || fieldName().isEmpty())
        return false;
    const QString s = m_search->text();
    const bool cs = m_case->isChecked();
    const bool fuzzy = m_fuzzy->isChecked();
    const bool found = FindRecord::FindMatch(*m_ds, fieldName(), [&](const QString &v) {
        return ReplaceMatches(v, s, cs, fuzzy);
    });
    setReplaceEnabled(found);
    return found;
}

void TfrmReplace::FirstClick()
{
    if (!m_ds || !m_ds->active())
        return;
    // In field mode the buttons only move.
    if (m_fieldMode->isChecked())
        m_ds->first();
    else
        FirstStep(*m_ds, [this] { return FindMatch(); });
}

void TfrmReplace::NextClick()
{
    if (!m_ds || !m_ds->active())
        return;
    if (m_fieldMode->isChecked())
        m_ds->next();
    else
        NextStep(*m_ds, [this] { return FindMatch(); },
                 QStringLiteral("已到最后一条记录了，从新查找吗？"));
}

std::optional<QString> TfrmReplace::replacedValue(const QString &current) const
{
    if (m_whole->isChecked())
        return m_replacement->text();
    // A record matched because its value lies within the search text has no occurrence to
    // replace: it is left as it is.
    return ReplaceFirst(current, m_search->text(), m_replacement->text(), m_case->isChecked());
}

TfrmReplace::Step TfrmReplace::replaceCurrent(Prompt &prompt)
{
    Field *f = m_ds ? m_ds->findField(fieldName()) : nullptr;
    if (!f)
        return Step::Stop;
    QString value;
    if (m_fieldMode->isChecked()) {
        value = ComputeFieldExpression(*m_ds, m_replacement->text());
    } else {
        const auto replaced = replacedValue(f->asString());
        if (!replaced)
            return Step::Skipped;
        value = *replaced;
    }
    if (tooLong(*f, value)) {
        Msg::Record question{Msg::DefaultCaption, QStringLiteral("替换的值超出字段的长度，继续吗？"),
                             Msg::Icon::Warning, Msg::Yes | Msg::No};
        if (prompt.ask(question) != Msg::Yes)
            return Step::Stop;
    }
    try {
        if (!m_ds->edit())
            return Step::Stop;
    } catch (const DbError &) {
        Msg::warning(ReadOnlyText);
        return Step::Refused;
    }
    try {
        if (value.isEmpty())
            f->clear();
        else
            f->setAsString(value);
    } catch (const DbError &e) {
        Msg::warning(e.message());
        m_ds->cancel();
        return Step::Refused;
    }
    return Step::Changed;
}

std::optional<int> TfrmReplace::replaceAllStraight()
{
    DataSet &ds = *m_ds;
    const Field *f = ds.findField(fieldName());
    const QString search = m_search->text();
    // Text fields only: there the stored value is the text the walk compares and writes. An
    // expression reads other fields of the record, and an empty search text matches empty
    // values the walk meets in its own way: both walk.
    if (!f || m_fieldMode->isChecked() || search.isEmpty() || !m_writesStraight
        || (f->kind() != FieldKind::String && f->kind() != FieldKind::WideString
            && f->kind() != FieldKind::Memo)
        || ds.isReadOnly() || !m_writesStraight())
        return std::nullopt;
    const FieldKind kind = f->kind();
    const bool cs = m_case->isChecked();
    const bool fuzzy = m_fuzzy->isChecked();
    struct LongValue {};
    int n = 0;
    // The records the walk would find and replace, by the same tests on the stored text.
    const auto compute = [&](const QVariantList &from, QVariantList &to) {
        const QString current = FieldValue::toText(kind, from.at(0));
        std::optional<QString> value;
        if (ReplaceMatches(current, search, cs, fuzzy))
            value = replacedValue(current);
        if (!value) {
            to << QVariant();
            return;
        }
        // Its question comes record by record, as the walk asks it.
        if (tooLong(*f, *value))
            throw LongValue();
        ++n;
        to << (value->isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(*value));
    };
    const QString name = f->fieldName();
    Db::Connection &connection = ds.connection() ? *ds.connection() : Db::shared();
    const std::optional<SetUpdate> update =
        setUpdate(connection.dialect(), *f, search, m_replacement->text(), cs, fuzzy,
                  m_whole->isChecked());
    try {
        // SQL computes the values where they are provably the walk's; else each row's value is
        // computed here, by the walk's own tests.
        if (update && RunStraight(ds, [&] {
                n = ds.updateRows(name, update->value, update->where, update->unless,
                                  update->binds);
                return n >= 0;
            })) {
            ds.setRecNo(ds.recordCount());
            return n;
        }
        n = 0;
        if (RunStraight(ds, [&] { return ds.rewriteRows({name}, {name}, compute); })) {
            // On the last record, as after the walk.
            ds.setRecNo(ds.recordCount());
            return n;
        }
    } catch (const LongValue &) {
    }
    return std::nullopt;
}

bool TfrmReplace::btnReplaceClick()
{
    return replaceCurrent(Prompt::messageBoxes()) == Step::Changed;
}

int TfrmReplace::btnReplaceAllClick()
{
    if (!m_ds || !m_ds->active())
        return -1;
    if (!Msg::confirm(QStringLiteral("确定要替换当前集合的数据记录吗？")))
        return -1;
    DataSet &ds = *m_ds;
    int n = 0;
    bool counted = true;
    QString refusal;
    {
        ControlsOff off(ds);
        // The records change in the replaced field alone, not in fields the rules would fill.
        const QScopedValueRollback<bool> batch(GridBatchRunning, true);
        // One transaction for the whole set: a refused record undoes every record before it.
        const bool kept = RunOverSet(ds, [&] {
            // Where posting a record runs nothing but its write, a text is replaced straight
            // in the stored rows; anything that goes wrong there is undone and the records
            // are walked after all, so a question or a refusal reads as it always has.
            if (const std::optional<int> replaced = replaceAllStraight()) {
                n = *replaced;
                return true;
            }
            ds.first();
            while (!ds.eof() && !ds.isEmpty()) {
                if (!m_fieldMode->isChecked() && !FindMatch())
                    break;
                const Step step = replaceCurrent(Prompt::messageBoxes());
                if (step == Step::Stop || step == Step::Refused) {
                    counted = false;
                    return step != Step::Refused;
                }
                if (step == Step::Changed) {
                    bool posted = false;
                    try {
                        posted = ds.post();
                    } catch (const DbError &e) {
                        refusal = e.message();
                    }
                    if (!posted) {
                        if (ds.isEditing())
                            ds.cancel();
                        return false;
                    }
                    ++n;
                }
                if (!ds.next() || ds.eof())
                    break;
            }
            return true;
        }, &refusal);
        if (!kept)
            n = 0;
    }
    if (!refusal.isEmpty())
        Msg::warning(refusal);
    if (counted)
        Msg::info(QStringLiteral("有") + QString::number(n) + QStringLiteral("条数据被替换！"));
    return n;
}

void TfrmReplace::btnCancelClick()
{
    if (m_ds && m_ds->isEditing())
        m_ds->cancel();
}

void TfrmReplace::chkFieldClick()
{
    const bool on = m_fieldMode->isChecked();
    if (on) {
        m_searchLabel->setText(QStringLiteral("替换字段"));
        m_search->setText(m_field->currentText());
        m_search->setEnabled(false);
        m_replacement->setToolTip(QStringLiteral("字符串连接，如：字段A+字段B+...+字段串 ")
                                  + u'\n' + QStringLiteral("数值字段四则运算，如:字段A+字段B*1.05"));
        setReplaceEnabled(true);
        m_whole->setChecked(true);
        m_whole->setEnabled(false);
        if (m_replacement->text().isEmpty())
            m_replacement->setText(m_field->currentText());
    } else {
        m_replacement->setToolTip(SearchHint);
        m_searchLabel->setText(QStringLiteral("查找内容"));
        setReplaceEnabled(false);
        m_search->setEnabled(true);
        m_whole->setEnabled(true);
    }
}

void TfrmReplace::fieldChosen()
{
    if (m_fieldMode->isChecked())
        m_search->setText(m_field->currentText());
}

TfrmReplace *CachedReplaceDialog(const QObject &locateQuery)
{
    return DialogCache<TfrmReplace>::find(&locateQuery);
}

void ShowReplaceDialog(QObject &locateQuery, DataSet &ds, std::function<bool()> writesStraight)
{
    TfrmReplace *d = DialogCache<TfrmReplace>::findOrMake(
        &locateQuery, [&ds] { return new TfrmReplace(ds); });
    d->setDataSet(ds);
    d->setWritesStraight(std::move(writesStraight));
    d->exec();
}
