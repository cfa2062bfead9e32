/*
 * Walks a data set record by record to find a field's text, and runs the find dialog on top of
 * that walk. A button click goes to FirstStep or NextStep, which place the cursor and then call
 * back into the dialog's FindMatch; that reads the inputs and passes LocateMatches to
 * FindRecord::FindMatch. The set's cursor is the shared state: a hit is reported by leaving it on
 * the found record, and the next search goes on from there. The callbacks keep the stepping free
 * of any knowledge of the dialog or its matching rule.
 */
#include "grid/Locate.h"

#include "core/DictLookup.h"
#include "core/Globals.h"
#include "grid/DialogCache.h"
#include "grid/GridRules.h"
#include "platform/db/DataSet.h"
#include "platform/ui/Msg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace FindRecord {

QList<SearchField> SearchFields(const DataSet &ds)
{
    QList<SearchField> out;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const Field *f = ds.field(i);
        // A field the user may not read is not searched either.
        if (!f->Visible())
            continue;
        // An attachment's extension is written with its file, never searched or replaced.
        if (GridRules::IsAttachmentExtension(ds, f->fieldName()))
            continue;
        // Kinds that are not listed, memos among them, fall to the default and are left out of the
        // search.
        switch (f->kind()) {
        case FieldKind::String: case FieldKind::SmallInt: case FieldKind::Integer:
        case FieldKind::Word: case FieldKind::Boolean: case FieldKind::Float:
        case FieldKind::Currency: case FieldKind::Date: case FieldKind::Time:
        case FieldKind::DateTime: case FieldKind::Bytes: case FieldKind::FixedChar:
        case FieldKind::WideString:
            out << SearchField{f->fieldName(), GetFieldCaption(CurAppTitle, f->fieldName())};
            break;
        default:
            break;
        }
    }
    return out;
}

bool LocateMatches(const QString &value, const QString &search, bool fuzzy, bool prefix)
{
    // Equality comes first, so an empty search text finds empty values in each mode.
    if (value == search)
        return true;
    // Fuzzy wins over prefix, which is not looked at when both are set.
    if (fuzzy)
        return value.contains(search, Qt::CaseInsensitive);
    if (prefix)
        return value.startsWith(search, Qt::CaseSensitive);
    // Here the roles are reversed: the value "ab" matches the search text "xabc". Without the
    // empty test each empty value would match, since any string contains the empty one.
    return !value.isEmpty() && search.contains(value, Qt::CaseSensitive);
}

bool ReplaceMatches(const QString &value, const QString &search, bool caseSensitive, bool fuzzy)
{
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (value.compare(search, cs) == 0)
        return true;
    // The same reversal as in LocateMatches, but the case choice applies to all three comparisons.
    if (fuzzy)
        return value.contains(search, cs);
    return !value.isEmpty() && search.contains(value, cs);
}

ControlsOff::ControlsOff(DataSet &ds) : m_ds(&ds) { ds.DisableControls(); }
ControlsOff::~ControlsOff()
{
    // The pointer is null if the set was destroyed during the walk; then there is nothing left to
    // attach.
    if (m_ds)
        m_ds->EnableControls();
}

bool FindMatch(DataSet &ds, const QString &field,
               const std::function<bool(const QString &value)> &match)
{
    if (!ds.active() || ds.isEmpty())
        return false;
    const Field *f = ds.findField(field);
    if (!f)
        return false;
    // Created after the early returns, so a refused search does not touch the controls. The
    // destructor attaches them again even if `match` throws.
    ControlsOff off(ds);
    // The current record first, even where the set says it stands at its end (after last()).
    for (;;) {
        // The field object stays the same while the set moves; its text is read again for each
        // record.
        if (match(f->asString()))
            return true;
        if (!ds.next() || ds.eof())
            return false;
    }
}

namespace {
const QString NotFound = QStringLiteral("对不起，没找到你指定的记录!");
}

void FirstStep(DataSet &ds, const std::function<bool()> &find)
{
    ds.first();
    if (!find())
        Msg::info(NotFound);
}

void NextStep(DataSet &ds, const std::function<bool()> &find, const QString &question)
{
    // Stepping before searching keeps the current hit from being found again. If there is no next
    // record the search is skipped, since it would test the last record once more.
    const bool moved = ds.next() && !ds.eof();
    if (moved && find())
        return;
    // Asked both at the end of the set and when the remaining records hold no match. After Yes,
    // FirstStep only reports a failure and does not ask again, so the questions cannot go round in
    // a circle.
    if (Msg::show(question, Msg::DefaultCaption, Msg::Icon::Information, Msg::Yes | Msg::No)
        == Msg::Yes)
        FirstStep(ds, find);
}

} // namespace FindRecord

using namespace FindRecord;

TfrmLocate::TfrmLocate(DataSet &ds, QWidget *parent) : QDialog(parent), m_ds(&ds)
{
    setObjectName(QStringLiteral("frmLocate"));
    setWindowTitle(QStringLiteral("记录查找"));
    auto *top = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    m_field = new QComboBox;
    m_field->setObjectName(QStringLiteral("ComboBox1"));
    m_field->setToolTip(QStringLiteral("查找字段列表"));
    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("Edit1"));
    m_text->setToolTip(QStringLiteral("要查找内容"));
    g->addWidget(new QLabel(QStringLiteral("查找字段")), 0, 0);
    g->addWidget(m_field, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("查找内容")), 1, 0);
    g->addWidget(m_text, 1, 1);
    m_fuzzy = new QCheckBox(QStringLiteral("模糊查找"));
    m_fuzzy->setObjectName(QStringLiteral("CheckBox1"));
    m_fuzzy->setToolTip(QStringLiteral("包含查找内容"));
    m_fuzzy->setChecked(true);
    m_prefix = new QCheckBox(QStringLiteral("前方一致"));
    m_prefix->setObjectName(QStringLiteral("CheckBox2"));
    m_prefix->setToolTip(QStringLiteral("前方字符匹配"));
    m_prefix->setChecked(true);
    // Fuzzy starts checked and the toggled connection is made only further down, so the matching
    // disabled state has to be set by hand.
    m_prefix->setEnabled(false);
    auto *ticks = new QHBoxLayout;
    ticks->addWidget(m_fuzzy);
    ticks->addWidget(m_prefix);
    g->addLayout(ticks, 2, 1);
    top->addLayout(g);
    auto *row = new QHBoxLayout;
    const auto button = [row](const QString &text, const char *name, const QString &hint) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        row->addWidget(b);
        return b;
    };
    auto *first = button(QStringLiteral("第一条"), "btnFirst", QStringLiteral("查找第一条"));
    auto *next = button(QStringLiteral("下一条"), "btnNext", QStringLiteral("查找下一条"));
    auto *close = button(QStringLiteral("关闭"), "btnClose", QStringLiteral("关闭记录定位窗口"));
    top->addLayout(row);
    connect(first, &QPushButton::clicked, this, &TfrmLocate::FirstClick);
    connect(next, &QPushButton::clicked, this, &TfrmLocate::NextClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_fuzzy, &QCheckBox::toggled, m_prefix, [this](bool on) { m_prefix->setEnabled(!on); });

    // The combo gets its captions in the order of `m_fields`, so a combo index is also an index
    // into that list. Sorting or filtering only one of them would search the wrong field.
    m_fields = SearchFields(ds);
    for (const SearchField &f : m_fields)
        m_field->addItem(f.caption);
    if (!m_fields.isEmpty())
        m_field->setCurrentIndex(0);
}

bool TfrmLocate::FindMatch()
{
    // The index is -1 when the set has no searchable field; the search then counts as not found.
    const int i = m_field->currentIndex();
    if (!m_ds || i < 0 || i >= m_fields.size())
        return false;
    const QString s = m_text->text();
    const bool fuzzy = m_fuzzy->isChecked();
    const bool prefix = m_prefix->isChecked();
    // The lambda may capture the locals by reference because the walk ends before this method
    // returns.
    return FindRecord::FindMatch(*m_ds, m_fields.at(i).name, [&](const QString &v) {
        return LocateMatches(v, s, fuzzy, prefix);
    });
}

void TfrmLocate::FirstClick()
{
    if (m_ds && m_ds->active())
        FirstStep(*m_ds, [this] { return FindMatch(); });
}

void TfrmLocate::NextClick()
{
    if (m_ds && m_ds->active())
        NextStep(*m_ds, [this] { return FindMatch(); },
                 QStringLiteral("已到最后一条记录了，重新查找吗？"));
}

TfrmLocate *CachedLocateDialog(const QObject &locateQuery)
{
    return DialogCache<TfrmLocate>::find(&locateQuery);
}

void ShowLocateDialog(QObject &locateQuery, DataSet &ds)
{
    TfrmLocate *d =
        DialogCache<TfrmLocate>::findOrMake(&locateQuery, [&ds] { return new TfrmLocate(ds); });
    // A dialog found in the cache may still point to an earlier set, so the current one is handed
    // over each time. Its field list stays the one read by the constructor.
    d->setDataSet(ds);
    d->exec();
}
