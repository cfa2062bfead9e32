/*
 * Fills Qt widgets from database rows and does whole-number sums over a table widget.
 * LoadCategoryTree stores a TlbInfo in each node under Qt::UserRole and CategoryOfNode reads it
 * back, so the two must agree on role and type. The remaining helpers keep no state between calls
 * and work only on what they are handed.
 */
#include "shop/Globalsjxc.h"

#include "shop/Globalsjxc_p.h"

#include "platform/ui/DataGrid.h"

#include <QComboBox>
#include <QHash>
#include <QSet>
#include <QTableWidget>
#include <QTreeWidget>

using namespace Jxc;

namespace {

struct Category {
    int id;
    QString name;
};

// Works depth first, with one seen set shared by the whole recursion, so an id is placed at most
// once and a loop in the parent ids still ends. With 2 under 1 and 1 under 2, loading from parent
// 1 adds 2, then finds 1 already seen and stops.
void addChildren(QTreeWidget *tree, QTreeWidgetItem *parentNode, int parentId,
                 const QHash<int, QList<Category>> &children, QSet<int> &seen)
{
    for (const Category &cat : children.value(parentId)) {
        if (seen.contains(cat.id))
            continue;
        seen.insert(cat.id);
        auto *node = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(tree);
        node->setText(0, cat.name);
        node->setData(0, Qt::UserRole, QVariant::fromValue(TlbInfo{cat.id, cat.name, 0}));
        addChildren(tree, node, cat.id, children, seen);
    }
}

void fillDistinct(QComboBox *combo, const QString &table, const QString &column,
                  Db::Connection &c)
{
    QSqlQuery q = run(c, QStringLiteral("select distinct ") + name(c, column)
                             + QStringLiteral(" from ") + name(c, table));
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    combo->addItems(values);
}

// A missing item, blank text or text that is no whole number, such as "1.5", counts as 0.
int cellNumber(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    bool ok = false;
    const int n = item ? item->text().trimmed().toInt(&ok) : 0;
    return ok ? n : 0;
}

void setCell(QTableWidget *grid, int row, int column, int value)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(QString::number(value));
}

} // namespace

void LoadCategoryTree(QTreeWidget *tree, QTreeWidgetItem *parentNode, int parentId,
                      Db::Connection &c)
{
    // One statement for the whole table; the tree is built from it.
    QSqlQuery q = run(c, QStringLiteral("select id, parentid, name from lb order by id"));
    // Rows are grouped by parent id; "order by id" keeps siblings in id order because each is
    // appended. Rows whose chain of parents never reaches parentId are not shown.
    QHash<int, QList<Category>> children;
    while (q.next())
        children[q.value(1).toInt()].append({q.value(0).toInt(), q.value(2).toString()});
    // The starting node and parentId count as seen from the outset, so neither can turn up again
    // among its own descendants.
    QSet<int> seen;
    if (const std::optional<TlbInfo> own = CategoryOfNode(parentNode))
        seen.insert(own->id);
    seen.insert(parentId);
    addChildren(tree, parentNode, parentId, children, seen);
}

std::optional<TlbInfo> CategoryOfNode(const QTreeWidgetItem *node)
{
    if (!node)
        return std::nullopt;
    const QVariant data = node->data(0, Qt::UserRole);
    // canConvert alone would also accept a type that merely converts to TlbInfo; the type id check
    // demands exactly what addChildren stored.
    if (!data.canConvert<TlbInfo>() || data.typeId() != qMetaTypeId<TlbInfo>())
        return std::nullopt;
    return data.value<TlbInfo>();
}

void FillDBComboDistinct(QComboBox *combo, const QString &table, const QString &column,
                         Db::Connection &c)
{
    fillDistinct(combo, table, column, c);
}

void FillComboDistinct(QComboBox *combo, const QString &table, const QString &column,
                       Db::Connection &c)
{
    fillDistinct(combo, table, column, c);
}

// The name is compared with its case. No match gives 0, the same answer as a match on the first
// column.
int FindGridColumn(const DataGrid *grid, const QString &fieldName)
{
    for (int i = 0; i < grid->columnCount(); ++i) {
        if (grid->column(i).fieldName == fieldName)
            return i;
    }
    return 0;
}

// Row 0 and column 0 are left out of the sums; the last row and last column receive them. The row
// totals must come first, because the second pass also adds up the last column to get the grand
// total. In a 4 by 4 grid with 1, 2 over 3, 4 inside, the rows give 3 and 7, the columns 4 and 6,
// and the corner 10.
void SumGridTotals(QTableWidget *grid)
{
    const int rows = grid->rowCount();
    const int columns = grid->columnCount();
    if (rows < 2 || columns < 2)
        return;
    for (int r = 1; r <= rows - 2; ++r) {
        int sum = 0;
        for (int col = 1; col <= columns - 2; ++col)
            sum += cellNumber(grid, r, col);
        setCell(grid, r, columns - 1, sum);
    }
    for (int col = 1; col <= columns - 1; ++col) {
        int sum = 0;
        for (int r = 1; r <= rows - 2; ++r)
            sum += cellNumber(grid, r, col);
        setCell(grid, rows - 1, col, sum);
    }
}
