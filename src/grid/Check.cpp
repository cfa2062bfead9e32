/*
 * Finds records of one table that agree on chosen fields and deletes the extra ones. A grouping
 * query lists the combinations of values with their record counts, and a row of that result is
 * turned back into a filter or a bound where clause to reach the records behind it. So a check has
 * to run before a group can be shown or deleted. The fields of the last check are remembered,
 * because result columns are read by position among them. Each group is deleted in a transaction
 * of its own and skipped when its size differs from the count.
 */
#include "grid/Check.h"

#include "core/DictLookup.h"
#include "core/Globals.h"
#include "grid/GridRules.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace DuplicateCheck {

// A kind not listed here counts as checkable: its box starts out checked and the field goes into
// the group by clause. A new binary or long-text kind therefore has to be added to the cases.
bool Checkable(FieldKind kind)
{
    switch (kind) {
    case FieldKind::AutoInc:
    case FieldKind::Blob:
    case FieldKind::Memo:
    case FieldKind::Graphic:
    case FieldKind::FmtMemo:
    case FieldKind::TypedBinary:
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
        return false;
    default:
        return true;
    }
}

// For table Orders with fields A and B the text is, quoting left out, select A,B, count(*) as
// dupcount from Orders T group by A,B having count(*)>1. The count stands behind the fields, so
// its column index equals the number of fields; titleColumns and btnDeleteClick depend on that
// order.
QString GroupingSql(const SqlDialect &dialect, const QString &table, const QStringList &fields,
                    bool includeSingles)
{
    QStringList quoted;
    for (const QString &f : fields)
        quoted << dialect.quoteName(f);
    const QString list = quoted.join(QLatin1Char(','));
    const QString select = QStringLiteral("select ") + list
                           + QStringLiteral(", count(*) as dupcount from ")
                           + dialect.quoteName(table) + QStringLiteral(" T group by ") + list;
    QString sql = select + QStringLiteral(" having count(*)>1");
    // A union drops equal rows, but no group is lost here: its count puts it in just one of the
    // halves, and groups within a half differ in their values.
    if (includeSingles)
        sql += QStringLiteral(" union ") + select + QStringLiteral(" having count(*)=1");
    return sql;
}

// Values belong to fields by position. City and Zip with the values Rome and null give
// [City]='Rome' and [Zip] is null. A value list that is too short reads as null for the rest,
// since value(i) then yields an invalid QVariant.
QString GroupFilter(const QStringList &fields, const QVariantList &values)
{
    QStringList pieces;
    for (int i = 0; i < fields.size(); ++i) {
        const QVariant v = values.value(i);
        const QString name = QLatin1Char('[') + fields.at(i) + QLatin1Char(']');
        // An empty text and a null look alike in the result: the group's own value decides.
        if (v.isNull())
            pieces << name + QStringLiteral(" is null");
        else
            pieces << name + QStringLiteral("='") + QuoteSqlText(v.toString()) + QLatin1Char('\'');
    }
    return pieces.join(QStringLiteral(" and "));
}

int DeleteSurplus(DataSet &group, const QString &filter, int groupSize)
{
    try {
        group.setFilter(filter);
        group.setFiltered(true);
        if (!group.active())
            group.open();
        // A filter that selects more or fewer records than the group would delete others.
        if (group.recordCount() != groupSize)
            return -1;
        // The transaction runs on the set's own connection, so that the deletes made through the
        // set belong to it.
        Transaction work(*group.connection());
        int deleted = 0;
        // Deleting from the end keeps the record the set shows first: a group of 3 takes two
        // rounds and the answer is 2. The position is set to the last record again after each
        // delete, so the loop does not depend on where a delete leaves it.
        group.last();
        while (group.recordCount() > 1) {
            // A refusal becomes an exception, which leaves the block before the commit; no group
            // ends up half deleted.
            if (!group.deleteRecord())
                throw DataSetError(QStringLiteral("删除失败"));
            ++deleted;
            group.last();
        }
        // Without the commit the table still has the records that were deleted from the set, so
        // the set is read again before the group is reported as skipped.
        if (!work.commit()) {
            group.requery();
            return -1;
        }
        return deleted;
    } catch (...) {
        // A refused delete: the transaction rolled back; the set shows the rows again.
        try {
            group.requery();
        } catch (...) {
        }
        return -1;
    }
}

int DeleteSurplusByKey(Db::Connection &c, const QString &table, const QString &key,
                       const QStringList &fields, const QVariantList &values, int groupSize)
{
    const SqlDialect &d = c.dialect();
    QStringList terms;
    Db::Binds binds;
    for (int i = 0; i < fields.size(); ++i) {
        // The null case needs its own term because in SQL a comparison with null is never true, so
        // a bound null would select no record.
        const QVariant v = values.value(i);
        if (v.isNull()) {
            terms << d.quoteName(fields.at(i)) + QStringLiteral(" is null");
        } else {
            // The placeholder carries the field's index, and nulls use none: three fields with a
            // null in the middle bind :dup0 and :dup2. The term and its bind are added together,
            // so the two lists cannot drift apart.
            const QString name = QStringLiteral(":dup%1").arg(i);
            terms << d.quoteName(fields.at(i)) + QLatin1Char('=') + name;
            binds.append({name, v});
        }
    }
    const QString where = QStringLiteral(" where ") + terms.join(QStringLiteral(" and "));
    try {
        // The read happens inside the transaction as well, so the keys that are counted and the
        // deletes that follow form one unit of work.
        Transaction work(c);
        QList<QVariant> keys;
        {
            // The inner block destroys the query, and with it the open read, before the deletes
            // start on the same connection. The order by puts the lowest key first, and that is
            // the record which stays.
            QSqlQuery q = Db::run(c, QStringLiteral("select ") + d.quoteName(key)
                                         + QStringLiteral(" from ") + d.quoteName(table) + where
                                         + QStringLiteral(" order by ") + d.quoteName(key),
                                  binds);
            while (q.next())
                keys << q.value(0);
        }
        // Values that select more or fewer records than the group would delete others.
        if (keys.size() != groupSize)
            return -1;
        Db::PreparedStatements statements(c);
        const QString del = QStringLiteral("delete from ") + d.quoteName(table)
                            + QStringLiteral(" where ") + d.quoteName(key) + QStringLiteral("=:k");
        // Starts at 1 to spare the first key: with keys 4, 9 and 12 the records 9 and 12 go, and
        // the answer is 2.
        for (int i = 1; i < keys.size(); ++i)
            statements.run(del, {{QStringLiteral(":k"), keys.at(i)}});
        if (!work.commit())
            return -1;
        return int(keys.size()) - 1;
    } catch (const DbError &) {
        return -1;
    }
}

} // namespace DuplicateCheck

namespace {

QPushButton *sideButton(QWidget *parent, const char *name, const QString &text,
                        const QString &hint = QString())
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

} // namespace

// The sets, sources and widgets are created with this dialog or one of its children as parent, so
// they go away with it and the destructor has nothing to free.
TfrmCheck::TfrmCheck(const QString &table, bool readOnly, QWidget *parent)
    : QDialog(parent), m_table(table), m_readOnly(readOnly)
{
    setObjectName(QStringLiteral("frmCheck"));
    CurAppDatabaseAlias.clear();
    setWindowTitle(CurAppTitle.isEmpty() ? QStringLiteral("数据查重")
                                         : CurAppTitle + QStringLiteral("数据查重"));
    resize(760, 520);

    Db::Connection &c = Db::shared();
    Table1 = new DataSet(c, this);
    Table1->setObjectName(QStringLiteral("Table1"));
    Table1->setTableName(table);
    Table1->setReadOnly(readOnly);
    // A second set over the same table, so that filtering it down to one group leaves the full
    // view in Table1 alone.
    Table2 = new DataSet(c, this);
    Table2->setObjectName(QStringLiteral("Table2"));
    Table2->setTableName(table);
    Table2->setReadOnly(readOnly);
    Query1 = new DataSet(c, this);
    Query1->setObjectName(QStringLiteral("Query1"));
    Query1->setReadOnly(true);
    DataSource1 = new DataSource(this);
    DataSource1->setDataSet(Table1);
    DataSource2 = new DataSource(this);
    DataSource2->setDataSet(Query1);
    DataSource3 = new DataSource(this);
    DataSource3->setDataSet(Table2);
    // Deleting one record by hand asks first; the surplus deletion has asked once for all.
    const auto askDelete = [this](DataSet &) {
        if (!m_deleting && !Msg::confirm(QStringLiteral("确定要删除这条数据吗?")))
            DataSet::abort();
    };
    Table1->BeforeDelete = askDelete;
    Table2->BeforeDelete = askDelete;
    // Edits and deletions made by hand in either set reach recordsChanged this way. Deleting by
    // key runs its own SQL past both sets, which is why btnDeleteClick also sets the flag itself.
    const auto noteChange = [this](DataSet &) { m_changed = true; };
    for (DataSet *ds : {Table1, Table2}) {
        ds->AfterDelete = noteChange;
        ds->AfterPost = noteChange;
    }

    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    body->addWidget(PageControl1, 1);

    DBGrid1 = new DataGrid(PageControl1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    PageControl1->addTab(DBGrid1, QStringLiteral("数据表"));

    ScrollBox1 = new QScrollArea(PageControl1);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(false);
    PageControl1->addTab(ScrollBox1, QStringLiteral("查重字段"));

    DBGrid2 = new DataGrid(PageControl1);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setToolTip(QStringLiteral("双击显示重复的记录"));
    DBGrid2->setReadOnly(true);
    PageControl1->addTab(DBGrid2, QStringLiteral("查重结果"));

    TabSheet4 = new QWidget(PageControl1);
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    auto *groupBox = new QVBoxLayout(TabSheet4);
    groupBox->setContentsMargins(0, 0, 0, 0);
    DBNavigator1 = new DataNavigator(TabSheet4);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->useEditingButtons();
    DBNavigator1->setDataSource(DataSource3);
    groupBox->addWidget(DBNavigator1);
    DBGrid3 = new DataGrid(TabSheet4);
    DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
    DBGrid3->setReadOnly(readOnly);
    groupBox->addWidget(DBGrid3, 1);
    // A page from the start: a child of the tab widget that is not one of its pages would be
    // drawn over the tab bar.
    PageControl1->addTab(TabSheet4, QStringLiteral("重复数据"));

    auto *side = new QVBoxLayout;
    body->addLayout(side);
    btnSelect = sideButton(this, "btnSelect", QStringLiteral("选择"));
    btnSelect->setEnabled(false);
    btnCheck = sideButton(this, "btnCheck", QStringLiteral("查重"),
                          QStringLiteral("单个数据表查重"));
    chkSingles = new QCheckBox(QStringLiteral("包括不重复"), this);
    chkSingles->setObjectName(QStringLiteral("CheckBox1"));
    chkSingles->setToolTip(QStringLiteral("查重结果包括不重复的记录"));
    btnDelete = sideButton(this, "btnDelete", QStringLiteral("删除"),
                           QStringLiteral("删除查重结果重复的记录，只保留最开始的一条！"));
    // Stays hidden until btnCheckClick has a result with groups in it and the table may be
    // changed.
    btnDelete->hide();
    btnClose = sideButton(this, "btnClose", QStringLiteral("关闭"));
    for (QWidget *w : {static_cast<QWidget *>(btnSelect), static_cast<QWidget *>(btnCheck),
                       static_cast<QWidget *>(chkSingles), static_cast<QWidget *>(btnDelete),
                       static_cast<QWidget *>(btnClose)})
        side->addWidget(w);
    side->addStretch(1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    Panel0 = new QLabel(StatusBar1);
    Panel1 = new QLabel(StatusBar1);
    Panel2 = new QLabel(StatusBar1);
    Panel0->setObjectName(QStringLiteral("Panel0"));
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel2->setObjectName(QStringLiteral("Panel2"));
    StatusBar1->addWidget(Panel0, 1);
    StatusBar1->addWidget(Panel1, 1);
    StatusBar1->addWidget(Panel2, 1);
    outer->addWidget(StatusBar1);

    connect(btnCheck, &QPushButton::clicked, this, &TfrmCheck::btnCheckClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmCheck::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid2, &DataGrid::cellDoubleClicked, this,
            [this](int row, int) { ResultDblClick(row); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        chkSingles->setEnabled(PageControl1->currentWidget() == ScrollBox1);
    });
    // currentChanged reports only later changes, so the state for the first page, the table grid,
    // is set by hand.
    chkSingles->setEnabled(false);
    connect(DataSource1, &DataSource::dataChanged, this, &TfrmCheck::updateTableStatus);
    connect(DataSource1, &DataSource::dataSetChanged, this, &TfrmCheck::updateTableStatus);
    connect(DataSource1, &DataSource::rowRemoved, this, &TfrmCheck::updateTableStatus);

    // The set is opened before the columns and field boxes are made, since both are built from its
    // fields. After a failed open the dialog still appears, with no field to choose and a count of
    // 0, and btnCheckClick turns the user away.
    try {
        Table1->open();
    } catch (const DbError &e) {
        Msg::error(e.message(), QStringLiteral("错误提示"));
    }
    DBGrid1->setDataSource(DataSource1);
    titleColumns(DBGrid1, false);
    buildFieldBoxes();
    updateTableStatus();
}

TfrmCheck::~TfrmCheck() = default;

// Rebuilds the columns from the grid's own set, so the data source must be attached first; a grid
// without a set ends up with no columns. With countColumn the set is the grouping result: no field
// is skipped, and the last column gets a fixed title because it is no field of the table.
void TfrmCheck::titleColumns(DataGrid *grid, bool countColumn)
{
    grid->beginColumnChanges();
    grid->clearColumns();
    DataSet *ds = grid->dataSet();
    const int n = ds ? ds->fieldCount() : 0;
    for (int i = 0; i < n; ++i) {
        const QString name = ds->field(i)->fieldName();
        // An attachment's extension goes with its attachment, as in the grid window.
        if (!countColumn && GridRules::IsAttachmentExtension(*ds, name))
            continue;
        const bool last = countColumn && i == n - 1;
        grid->addColumn(name, last ? QStringLiteral("记录数") : GetFieldCaption(CurAppTitle, name));
    }
    grid->endColumnChanges();
}

void TfrmCheck::buildFieldBoxes()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("FieldPanel"));
    const int count = Table1->active() ? Table1->fieldCount() : 0;
    int left = 10, top = 10;
    int placed = 0;
    for (int i = 0; i < count; ++i) {
        const Field *f = Table1->field(i);
        // Not a field of its own to compare: it is written with its attachment.
        if (GridRules::IsAttachmentExtension(*Table1, f->fieldName()))
            continue;
        auto *box = new QCheckBox(GetFieldCaption(CurAppTitle, f->fieldName()), panel);
        box->setToolTip(f->fieldName());
        // The caption may be a looked-up title, so the real field name travels with the box for
        // chosenFields to read.
        box->setProperty("fieldName", f->fieldName());
        box->setGeometry(left, top, 200, 18);
        const bool usable = DuplicateCheck::Checkable(f->kind());
        // A field that cannot be compared keeps a disabled, unchecked box. Both chkAllClick and
        // chosenFields test isEnabled, so it cannot get into the query.
        box->setEnabled(usable);
        box->setChecked(usable);
        m_boxes << box;
        top += 20;
        // Twelve boxes make a column. The 12th sits at top 230; after it left goes from 10 to 130
        // and the 13th starts again at top 10.
        if (++placed % 12 == 0) {
            left += 120;
            top = 10;
        }
    }
    chkAll = new QCheckBox(QStringLiteral("全选"), panel);
    chkAll->setObjectName(QStringLiteral("chkAll"));
    chkAll->setChecked(true);
    // Adding 11 before dividing rounds up: 12 boxes give 1 column, 13 give 2. The box for all goes
    // at top 260, below a full column, whose last box ends at 248.
    const int columns = (placed + 11) / 12;
    chkAll->setGeometry(10, 12 * 20 + 20, 100, 18);
    panel->resize(qMax(320, 10 + columns * 120 + 100), 12 * 20 + 50);
    connect(chkAll, &QCheckBox::clicked, this, &TfrmCheck::chkAllClick);
    ScrollBox1->setWidget(panel);
}

void TfrmCheck::chkAllClick(bool checked)
{
    for (QCheckBox *b : m_boxes)
        if (b->isEnabled())
            b->setChecked(checked);
}

// The names come in the table's field order, which becomes the column order of the grouping query.
QStringList TfrmCheck::chosenFields() const
{
    QStringList fields;
    for (QCheckBox *b : m_boxes)
        if (b->isEnabled() && b->isChecked())
            fields << b->property("fieldName").toString();
    return fields;
}

void TfrmCheck::updateTableStatus()
{
    Panel0->setText(QStringLiteral("数据表1:")
                    + QString::number(Table1->active() ? Table1->recordCount() : 0));
}

void TfrmCheck::btnCheckClick()
{
    if (!Table1->active()) {
        Msg::info(QStringLiteral("请先选择数据表!"));
        return;
    }
    const QStringList fields = chosenFields();
    if (fields.isEmpty()) {
        Msg::info(QStringLiteral("请选择查重字段!"));
        PageControl1->setCurrentWidget(ScrollBox1);
        return;
    }
    Query1->close();
    Query1->setSql(DuplicateCheck::GroupingSql(Db::dialect(), m_table, fields,
                                               chkSingles->isChecked()));
    try {
        Query1->open();
    } catch (const DbError &e) {
        Msg::error(e.message(), QStringLiteral("错误提示"));
        return;
    }
    // Taken over only once the query has opened, because from here on this list tells which field
    // each column of Query1 stands for. Changing the boxes afterwards has no effect on the shown
    // result.
    m_resultFields = fields;
    DBGrid2->setDataSource(DataSource2);
    titleColumns(DBGrid2, true);
    PageControl1->setCurrentWidget(DBGrid2);
    const int groups = Query1->recordCount();
    // The records of an earlier group no longer belong to these results.
    Table2->close();
    // With singles included the groups may all hold one record; the button then shows, but
    // btnDeleteClick passes over counts below 2.
    btnDelete->setVisible(groups > 0 && !m_readOnly);
    Panel2->setText(QStringLiteral("查重结果:") + QString::number(groups));
}

// Column i of the result holds the value of field i in m_resultFields; the count column behind
// them is left out.
QVariantList TfrmCheck::groupValuesOfRow(int row) const
{
    QVariantList values;
    for (int i = 0; i < m_resultFields.size(); ++i)
        values << Query1->cellValue(row, i);
    return values;
}

QString TfrmCheck::groupFilterOfRow(int row) const
{
    return DuplicateCheck::GroupFilter(m_resultFields, groupValuesOfRow(row));
}

// The table's one counter field, which orders its records as they were entered; failing that,
// a primary key of one whole-number column (SQLite's row number, a server's serial), which
// orders them the same way and names each record alone.
QString TfrmCheck::counterField() const
{
    QString counter;
    QStringList keys;
    for (int i = 0; i < Table1->fieldCount(); ++i) {
        const Field *f = Table1->field(i);
        if (f->kind() == FieldKind::AutoInc) {
            // Two counter fields give no single order, so the answer is empty and the deletion
            // goes through the record set instead.
            if (!counter.isEmpty())
                return {};
            counter = f->fieldName();
        }
        if (f->isPrimaryKey())
            keys << f->fieldName();
    }
    if (!counter.isEmpty())
        return counter;
    // A key of several columns, or one of another kind such as text, does not qualify and gives
    // the empty answer as well.
    if (keys.size() == 1 && Table1->fieldByName(keys.first())->kind() == FieldKind::Integer)
        return keys.first();
    return {};
}

void TfrmCheck::ResultDblClick(int row)
{
    if (!Query1->active() || row < 0 || row >= Query1->recordCount())
        return;
    try {
        // Set anew on every double click, because btnDeleteClick makes the same set writable. Only
        // a user of level 0 in a dialog that is not read-only may edit the group.
        Table2->setReadOnly(CurUserLevel != 0 || m_readOnly);
        Table2->setFilter(groupFilterOfRow(row));
        Table2->setFiltered(true);
        if (!Table2->active())
            Table2->open();
    } catch (const DbError &e) {
        Msg::error(e.message(), QStringLiteral("错误提示"));
        return;
    }
    DBGrid3->setDataSource(DataSource3);
    titleColumns(DBGrid3, false);
    PageControl1->setCurrentWidget(TabSheet4);
}

void TfrmCheck::btnDeleteClick()
{
    if (m_readOnly || !Query1->active())
        return;
    if (!Msg::confirm(QStringLiteral("是否确定要删除查重的记录吗？")))
        return;
    // Keeps askDelete from asking for each record while the loop runs. Table2 has to be writable
    // too, as a double click may have left it read-only and DeleteSurplus deletes through it.
    m_deleting = true;
    Table2->setReadOnly(false);
    const int countColumn = int(m_resultFields.size());
    const QString key = counterField();
    int total = 0;
    // Query1 is not read again here, so its rows and counts are those of the last check. A group
    // that has changed in number since then fails the size test and is left as it is.
    const int groups = Query1->recordCount();
    for (int row = 0; row < groups; ++row) {
        // The count sits right behind the fields: for two fields, in columns 0 and 1, it is column
        // 2.
        const int size = Query1->cellValue(row, countColumn).toInt();
        if (size < 2)
            continue;
        // With a key the records are deleted directly by SQL; without one Table2 is filtered to
        // each group in turn. An answer of -1 adds nothing to the total and the loop goes on with
        // the next group.
        const int deleted =
            key.isEmpty()
                ? DuplicateCheck::DeleteSurplus(*Table2, groupFilterOfRow(row), size)
                : DuplicateCheck::DeleteSurplusByKey(*Table1->connection(), m_table, key,
                                                     m_resultFields, groupValuesOfRow(row), size);
        if (deleted > 0) {
            m_changed = true;
            total += deleted;
            Panel1->setText(QStringLiteral("已删除重复记录") + QString::number(total)
                            + QStringLiteral("条!"));
            // Lets the window repaint, so the running total is seen before the loop ends.
            QApplication::processEvents();
        }
    }
    m_deleting = false;
    try {
        // The deletes did not go through Table1, so it is read again to bring its grid and the
        // record count up to date.
        Table1->requery();
    } catch (const DbError &) {
    }
    updateTableStatus();
    Msg::info(QStringLiteral("共删除记录") + QString::number(total) + QStringLiteral("条!"));
}

// The dialog opens sets of its own by table name and tests dataSet only for null. The result of
// exec is not used, since changes are written while the dialog is open and closing it does not
// take them back.
bool ShowDuplicateCheck(const QString &table, DataSet *dataSet, bool readOnly)
{
    if (!dataSet)
        return false;
    TfrmCheck w(table, readOnly);
    w.exec();
    return w.recordsChanged();
}
