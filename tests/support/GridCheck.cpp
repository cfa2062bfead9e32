/*
 * Finds cut texts by measuring them in the grid's content font against the column's width, without
 * looking at any pixels.
 */
#include "support/GridCheck.h"

#include "platform/ui/DataGrid.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QTableView>

QStringList cutCells(DataGrid *g, const QString &field)
{
    QStringList cut;
    const int c = g->findColumn(field);
    QTableView *v = g->view();
    const QFontMetrics fm(g->contentFont());
    const int room = v->columnWidth(c) - 6;   // the cell's text margins
    QStringList texts;
    for (int r = 0; r < v->model()->rowCount(); ++r)
        texts << g->cellText(r, c);
    // Of the footer, only row 0 is measured.
    if (g->footerRowCount() > 0)
        texts << g->footerText(c, 0);
    for (const QString &t : texts)
        if (fm.horizontalAdvance(t) > room)
            cut << t;
    // Viewport positions move with horizontal scrolling, so the answer holds for the present
    // scroll position.
    if (v->columnViewportPosition(c) + v->columnWidth(c) > v->viewport()->width())
        cut << field + QStringLiteral(" lies beyond the view");
    return cut;
}
