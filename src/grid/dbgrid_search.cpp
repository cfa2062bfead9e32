// The grid window's filter panel: a record-set filter by field, relation and value, and the
// forward search. The conditions come from GridSearch.

#include "grid/dbgrid.h"

#include "core/Globals.h"
#include "core/GridState.h"
#include "grid/GridRules.h"
#include "grid/GridSearch.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

// Turns the combo's row into a field of the open query. The row is used directly as an index into
// FindFieldNames, so combo and list must keep the same order. With nothing selected (index -1), or
// when the query has no such field, it returns false and leaves both outputs untouched; the
// callers then stop.
bool TfrmDBGrid::panelField(QString *name, FieldKind *kind) const
{
    const int at = FieldComboBox->currentIndex();
    if (at < 0 || at >= FindFieldNames.size())
        return false;
    Field *f = ADOQuery->findField(FindFieldNames.at(at));
    if (!f)
        return false;
    *name = f->fieldName();
    *kind = f->kind();
    return true;
}

// Switches the panel's filter on or off, with FilterOff deciding which way the click goes. The
// flag changes only after the data set has taken the new filter, so a DataSetError leaves it as it
// was, and the button is then set from the flag again.
void TfrmDBGrid::btnFilterClick()
{
    auto *button = findChild<QPushButton *>(QStringLiteral("btnFilter"));
    QString field;
    FieldKind kind = FieldKind::Unknown;
    if (!panelField(&field, &kind)) {
        // The click itself may have flipped the button, so its state is put back from the flag
        // before leaving.
        button->setChecked(!FilterOff);
        return;
    }
    DataSet *ds = DataSource1->dataSet();
    try {
        if (FilterOff) {
            const QString cond = GridSearch::FilterCondition(field, kind, combComp->currentIndex(),
                                                             edtValue->text());
            // An empty condition means the typed value can't be used. It must not reach
            // JoinFilters, because the click would then count as a filter switched on.
            if (cond.isEmpty()) {
                button->setChecked(false);
                Msg::error(QStringLiteral("筛选的内容错误!"));
                edtValue->setFocus();
                return;
            }
            // GridOpenFilter stays part of the combined filter, and is what remains when the else
            // branch takes the panel's condition away.
            ds->setFilter(GridSearch::JoinFilters(GridOpenFilter, cond));
            ds->setFiltered(true);
            FilterOff = false;
        } else {
            ds->setFilter(GridOpenFilter);
            FilterOff = true;
        }
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
    button->setChecked(!FilterOff);
}

// Searches forward from the row after the current one and then once more from the top. From row 5
// of 10 it first looks at row 6 onward, then starts again at row 1. The message appears only when
// both passes find nothing.
void TfrmDBGrid::SpeedButton5Click()
{
    QString field;
    FieldKind kind = FieldKind::Unknown;
    DataSet *ds = DataSource1->dataSet();
    if (!panelField(&field, &kind) || !ds || !ds->active())
        return;
    const QString value = edtValue->text();
    const bool number = GridSearch::isPanelNumber(kind) || kind == FieldKind::Date;
    bool ok = true;
    // Text for a numeric or Date field has to parse as a number: "3.5" passes, "abc" is refused
    // before the cursor moves. Empty text skips the test and goes to the search as it is.
    if (number && !value.isEmpty())
        value.trimmed().toDouble(&ok);
    if (!ok) {
        Msg::error(QStringLiteral("查找的内容错误!"));
        edtValue->setFocus();
        return;
    }
    const int relation = combComp->currentIndex();
    try {
        // Without this step a repeated click would stop at the record it already stands on.
        ds->next();
        if (GridSearch::FindNextMatch(*ds, field, relation, value))
            return;
        ds->first();
        if (GridSearch::FindNextMatch(*ds, field, relation, value))
            return;
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return;
    }
    Msg::info(QStringLiteral("对不起，没找到你指定的记录!"));
}

void TfrmDBGrid::edtValueChange()
{
    schedulePinyinFilter(edtValue);
}

void TfrmDBGrid::edtValue1Change()
{
    // Over every field ("全部") the text only feeds the find.
    const int chosen = FieldComboBox1->currentIndex() - 1;
    // Row 0 of this combo is the entry for all fields and gives -1 here; row 3 means
    // FindFieldNames.at(2).
    if (chosen >= 0 && chosen < FindFieldNames.size())
        schedulePinyinFilter(edtValue1);
}

// Both edit boxes share one timer, created at first use. Each change starts the 200 ms again, so
// changes at 0, 120 and 250 ms lead to a single run at 450 ms. Only the box changed last is
// remembered; a run still waiting for the other one is dropped.
void TfrmDBGrid::schedulePinyinFilter(QLineEdit *box)
{
    if (!m_pinyinTimer) {
        m_pinyinTimer = new QTimer(this);
        m_pinyinTimer->setObjectName(QStringLiteral("pinyinTimer"));
        m_pinyinTimer->setSingleShot(true);
        // Long enough for the next key of someone typing, short enough to follow each word.
        m_pinyinTimer->setInterval(200);
        connect(m_pinyinTimer, &QTimer::timeout, this, [this] { applyPinyinFilter(); });
    }
    m_pinyinBox = box;
    m_pinyinTimer->start();
}

void TfrmDBGrid::applyPinyinFilter()
{
    // A filter still being applied (behind its message, say) takes the newer text after it.
    if (m_pinyinApplying) {
        // m_pinyinBox is left set on this path, so the next timeout still finds the box to work
        // on.
        m_pinyinTimer->start();
        return;
    }
    QLineEdit *box = m_pinyinBox;
    // Cleared before the work starts: a change that arrives while filterByPinyin runs sets it anew
    // and is not lost.
    m_pinyinBox = nullptr;
    if (!box)
        return;
    QString field;
    FieldKind kind = FieldKind::Unknown;
    if (box == edtValue) {
        if (!panelField(&field, &kind))
            return;
    } else {
        const int chosen = FieldComboBox1->currentIndex() - 1;
        Field *f = chosen >= 0 && chosen < FindFieldNames.size()
                       ? ADOQuery->findField(FindFieldNames.at(chosen))
                       : nullptr;
        if (!f)
            return;
        field = f->fieldName();
        kind = f->kind();
    }
    // The flag goes back to its former value on every way out of the block, an exception included.
    const QScopedValueRollback applying(m_pinyinApplying, true);
    filterByPinyin(field, kind, box->text());
}

void TfrmDBGrid::filterByPinyin(const QString &field, FieldKind kind, const QString &value)
{
    DataSet *ds = DataSource1->dataSet();
    if (!ds || !ds->active())
        return;
    const bool number = GridSearch::isPanelNumber(kind) || kind == FieldKind::Date;
    // Numeric and Date fields are not filtered while typing. Emptying the box still goes on to the
    // branch below, which puts GridOpenFilter back.
    if (number && !value.isEmpty())
        return;
    try {
        if (value.isEmpty()) {
            ds->setFilter(GridOpenFilter);
            return;
        }
        // The database tests the rows: no list of the table's values is read.
        ds->setFilter(GridSearch::PinyinFilter(*ds, GridTableName, GridOpenFilter, field, value));
        ds->setFiltered(true);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

// ---- the find panel -----------------------------------------------------------------------

bool TfrmDBGrid::requeryWith(const QString &condition, const QVariantMap &binds)
{
    // Statement and values are kept before anything changes, because a failed open has to bring
    // the former rows back.
    const QString previous = ADOQuery->sql();
    const QVariantMap previousBinds = ADOQuery->params();
    const QString sql = GridRules::GridSelectSql(windowTitle(), CurUserLevel, CurUserName,
                                                 CurUserGroup, CurAppFieldList,
                                                 QuoteSqlName(GridTableName), condition)
                        + QStringLiteral("\n ") + ExtraCondition;
    const auto bind = [this](const QVariantMap &values) {
        // Cleared first, so that no value of the other statement stays behind.
        ADOQuery->clearParams();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            ADOQuery->setParam(it.key(), it.value());
    };
    try {
        ADOQuery->close();
        ADOQuery->setSql(sql);
        bind(binds);
        ADOQuery->open();
        return true;
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
    try {
        // Goes back to the former statement with its own values. A failure here adds no second
        // message, and the caller gets false either way.
        ADOQuery->close();
        ADOQuery->setSql(previous);
        bind(previousBinds);
        ADOQuery->open();
    } catch (const DbError &) {
    }
    return false;
}

// Builds a condition over one field or all of them and reads the grid again with it. The cancel
// button is enabled only when the new query opened and the condition really narrows it.
void TfrmDBGrid::btnFindClick()
{
    auto *cancel = findChild<QPushButton *>(QStringLiteral("btnFindCancel"));
    QList<QPair<QString, FieldKind>> fields;
    const int chosen = FieldComboBox1->currentIndex();
    for (int i = 0; i < FindFieldNames.size(); ++i) {
        // Row 0, or no selection, takes every field; row 3 keeps only i == 2.
        if (chosen > 0 && i != chosen - 1)
            continue;
        if (Field *f = ADOQuery->findField(FindFieldNames.at(i)))
            fields.append({f->fieldName(), f->kind()});
    }
    const QString cond = GridSearch::FindCondition(fields, edtValue1->text());
    cancel->setEnabled(false);
    if (requeryWith(cond) && !cond.isEmpty()) {
        LastFindCondition = QStringLiteral(" where ") + cond;
        cancel->setEnabled(true);
    }
    edtValue1->setFocus();
}

void TfrmDBGrid::btnFindCancelClick()
{
    requeryWith(QString());
    findChild<QPushButton *>(QStringLiteral("btnFindCancel"))->setEnabled(false);
    edtValue1->setFocus();
}
