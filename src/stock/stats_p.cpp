#include "stock/stats_p.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/TiqApplication.h"
#include "shop/BillWidgets.h"
#include "shop/ShopGrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QWidget>

DataGrid *MakeStatsGrid(QObject *owner, DataSet **set, bool striped)
{
    *set = new DataSet(Db::shared(), owner);
    (*set)->setReadOnly(true);
    auto *grid = new DataGrid;
    grid->setDataSource(new DataSource(*set, owner));
    SetupShopGrid(*grid, true, striped);
    return grid;
}

bool OpenStatsQuery(DataSet *set, const QString &sql, const QVariantMap &params)
{
    try {
        OpenDataSet(set, sql, params);
        return true;
    } catch (const std::exception &e) {
        set->close();
        TiqApplication::reportError(Db::ErrorText(e));
        return false;
    }
}

void CloseOnEscape(QWidget *window)
{
    KeyPreview::install(window, [window](QKeyEvent *e) {
        if (e->key() != Qt::Key_Escape || e->modifiers() != Qt::NoModifier)
            return false;
        window->close();
        return true;
    });
}

QToolButton *AddToolButton(const QString &text, QHBoxLayout *row)
{
    auto *b = new QToolButton;
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    row->addWidget(b);
    return b;
}
