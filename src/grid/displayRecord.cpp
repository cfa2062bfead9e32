/*
 * Lets the user pick a row of a query, and hands the choice back as the query's current row.
 * Searching works by replacing the query's filter: SearchFilter builds the condition and
 * SearchClick joins it to the caller's own filter, which the constructor has saved. AllClick and a
 * cancelled pick put that saved filter back, while an accepted pick leaves the last search in
 * force. The query belongs to the caller; the dialog only watches it.
 */
#include "grid/displayRecord.h"

#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QColor>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An allow-list: a kind not named here takes no part in the search until it is added.
bool keptKind(FieldKind k)
{
    switch (k) {
    case FieldKind::String: case FieldKind::SmallInt: case FieldKind::Integer:
    case FieldKind::Word: case FieldKind::Boolean: case FieldKind::Float:
    case FieldKind::Currency: case FieldKind::BCD: case FieldKind::Date: case FieldKind::Time:
    case FieldKind::DateTime: case FieldKind::Bytes: case FieldKind::FixedChar:
    case FieldKind::WideString:
        return true;
    default:
        return false;
    }
}

// These kinds are compared with "=" and only when the text is a whole number. Kept kinds missing
// here, Currency and BCD among them, are matched with "like", apart from the dates.
bool pickerNumeric(FieldKind k)
{
    return k == FieldKind::SmallInt || k == FieldKind::Integer || k == FieldKind::Word
        || k == FieldKind::Float || k == FieldKind::LargeInt;
}

} // namespace

// Joins one test per suitable field with "or". For the text 12, an Integer field Id and a String
// field Name give [Id] = 12 or [Name] like '%12%'; for the text ab only the Name test remains.
QString TfrmDisplayRecord::SearchFilter(const DataSet &query, const QString &text)
{
    const QString v = text.trimmed();
    if (v.isEmpty())
        return {};
    bool isInt = false;
    v.toLongLong(&isInt);
    const QDate date = QDate::fromString(v, Qt::ISODate);
    QStringList parts;
    for (int i = 0; i < query.fieldCount(); ++i) {
        const Field *f = query.field(i);
        if (f->calculated() || !keptKind(f->kind()))
            continue;
        const QString name = u'[' + f->fieldName() + u']';
        // The text goes in without quotes, which works only because isInt has shown it to be a
        // whole number.
        if (pickerNumeric(f->kind()) && isInt)
            parts << name + QStringLiteral(" = ") + v;
        else if ((f->kind() == FieldKind::Date || f->kind() == FieldKind::DateTime)
                 && date.isValid())
            parts << name + QStringLiteral(" = '") + date.toString(Qt::ISODate) + u'\'';
        else if (!pickerNumeric(f->kind()) && f->kind() != FieldKind::Date
                 && f->kind() != FieldKind::DateTime)
            // Typed text stays a value: apostrophes doubled, never SQL of its own.
            parts << name + QStringLiteral(" like '%") + QuoteSqlText(v) + QStringLiteral("%'");
    }
    // When no field can take the text, "1=0" shows no rows; an empty filter would show them all.
    return parts.isEmpty() ? QStringLiteral("1=0") : parts.join(QStringLiteral(" or "));
}

// The query must arrive with its statement set and is opened here if it is not active yet. An
// error from opening leaves the constructor and is caught in ShowRecordPicker.
TfrmDisplayRecord::TfrmDisplayRecord(const QString &table, DataSet &query, QWidget *parent)
    : QDialog(parent), m_query(&query)
{
    Q_UNUSED(table)
    setObjectName(QStringLiteral("frmDisplayRecord"));
    setWindowTitle(QStringLiteral("选择"));
    resize(720, 480);
    auto *top = new QVBoxLayout(this);
    auto *searchRow = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("模糊查询(&L)："));
    m_edit = new QLineEdit;
    m_edit->setObjectName(QStringLiteral("Edit1"));
    label->setBuddy(m_edit);
    auto *search = new QPushButton(QStringLiteral("查询(&Q)"));
    search->setObjectName(QStringLiteral("btnQuery"));
    auto *all = new QPushButton(QStringLiteral("全部(&A)"));
    all->setObjectName(QStringLiteral("btnAll"));
    searchRow->addWidget(label);
    searchRow->addWidget(m_edit, 1);
    searchRow->addWidget(search);
    searchRow->addWidget(all);
    top->addLayout(searchRow);

    query.setDatabase(Db::shared());
    if (!query.active())
        query.open();
    // The caller's own filter stays under every search.
    m_callerFilter = query.Filtered() ? query.Filter() : QString();
    m_source = new DataSource(&query, this);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setDataSource(m_source);
    m_grid->setReadOnly(true);
    m_grid->setCellColorHook([this](int row, int, QColor &background, QColor &, QFont &) {
        // Odd record numbers (rows 0, 2, ...) in the picker's blue.
        if (row % 2 == 0)
            background = QColor(196, 196, 255);
    });
    top->addWidget(m_grid, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("点击表头可进行排序，双击行选中内容")));
    bottom->addStretch();
    m_choose = new QPushButton(QStringLiteral("选中"));
    m_choose->setObjectName(QStringLiteral("btnChoose"));
    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(m_choose);
    bottom->addWidget(close);
    top->addLayout(bottom);

    connect(search, &QPushButton::clicked, this, &TfrmDisplayRecord::SearchClick);
    connect(m_edit, &QLineEdit::returnPressed, this, &TfrmDisplayRecord::SearchClick);
    connect(all, &QPushButton::clicked, this, &TfrmDisplayRecord::AllClick);
    // The dialog is accepted only while there are rows, so that a current row exists to hand back.
    // The double click below keeps the same rule.
    connect(m_choose, &QPushButton::clicked, this, [this] {
        if (m_query && !m_query->isEmpty())
            accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &DataGrid::titleClicked, this,
            [this](int column, Qt::KeyboardModifiers) { TitleClick(column); });
    connect(m_grid, &DataGrid::cellDoubleClicked, this, [this] {
        if (m_query && !m_query->isEmpty())
            accept();
    });
    updateChoose();
}

// Has to run after every filter change, since a search can leave the query without rows.
void TfrmDisplayRecord::updateChoose()
{
    m_choose->setEnabled(m_query && m_query->active() && !m_query->isEmpty());
}

void TfrmDisplayRecord::SearchClick()
{
    if (!m_query)
        return;
    const QString search = SearchFilter(*m_query, m_edit->text());
    // With one part empty, joining the two strings simply gives the other. With both, the brackets
    // are needed: the search is a chain of "or", and without them "and" would bind to its first
    // test only, letting in rows outside the caller's filter.
    const QString filter = search.isEmpty() || m_callerFilter.isEmpty()
        ? QString(search + m_callerFilter)
        : QString(u'(' + m_callerFilter + QStringLiteral(") and (") + search + u')');
    try {
        m_query->setFilter(filter);
        // Filtering is switched off when neither the caller nor the search has a condition.
        m_query->setFiltered(!filter.isEmpty());
    } catch (const DbError &e) {
        // The window stays with the rows it had.
        Msg::error(e.message());
    }
    updateChoose();
    m_edit->setFocus();
}

void TfrmDisplayRecord::AllClick()
{
    if (!m_query)
        return;
    try {
        restoreFilter();
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
    // Clearing the box starts no search, as only Return and the button are connected to one.
    m_edit->clear();
    updateChoose();
}

// A filter the caller had set but not switched on was saved as empty, so it comes back as no
// filter at all.
void TfrmDisplayRecord::restoreFilter()
{
    if (!m_query)
        return;
    m_query->setFilter(m_callerFilter);
    m_query->setFiltered(!m_callerFilter.isEmpty());
}

void TfrmDisplayRecord::TitleClick(int column) { SortByTitleClick(*m_grid, column); }

// After an accepted pick the filter is deliberately not restored, and the query stays as the user
// left it. Errors from opening the query or from restoring the filter end here as a message and
// false.
bool ShowRecordPicker(const QString &table, const QString &filter, DataSet &query)
{
    Q_UNUSED(filter)
    try {
        TfrmDisplayRecord dialog(table, query);
        if (dialog.exec() == QDialog::Accepted)
            return true;
        dialog.restoreFilter();
        return false;
    } catch (const DbError &e) {
        Msg::error(e.message());
        return false;
    }
}
