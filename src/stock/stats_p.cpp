#include "stock/stats_p.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/text/Currency.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ChineseDates.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/TiqApplication.h"
#include "shop/BillWidgets.h"
#include "shop/ShopGrid.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

BillListRows MakeBillListRows(const QString &textLabel)
{
    BillListRows r;
    r.tools = new QHBoxLayout;
    r.view = AddToolButton(QStringLiteral("查看单据"), r.tools);
    r.exportButton = AddToolButton(QStringLiteral(" 导出 "), r.tools);
    r.exit = AddToolButton(QStringLiteral("  关闭  "), r.tools);
    r.exit->setToolTip(QStringLiteral("关闭窗口"));
    r.tools->addStretch();

    r.filter = new QHBoxLayout;
    r.from = new QDateEdit;
    r.to = new QDateEdit;
    for (QDateEdit *d : {r.from, r.to}) {
        SetChineseDateFormat(d, QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    r.text = new QLineEdit;
    r.query = new QPushButton(QStringLiteral("查询(F2)"));
    r.query->setAutoDefault(false);
    auto *l1 = new QLabel(QStringLiteral("日期(&1)："));
    l1->setBuddy(r.from);
    auto *l2 = new QLabel(QStringLiteral("至(&2)"));
    l2->setBuddy(r.to);
    auto *l3 = new QLabel(textLabel);
    l3->setBuddy(r.text);
    r.filter->addWidget(l1);
    r.filter->addWidget(r.from);
    r.filter->addWidget(l2);
    r.filter->addWidget(r.to);
    r.filter->addWidget(l3);
    r.filter->addWidget(r.text, 1);
    r.filter->addWidget(r.query);
    return r;
}

void FillFootersFromRows(DataGrid &grid, DataSet &set, const QStringList &sums,
                         const QStringList &averages)
{
    if (set.active())
        set.fetchAll();
    auto fill = [&](const QString &name, bool average) {
        const int column = grid.findColumn(name);
        if (column < 0)
            return;
        QString text;
        const Field *f = set.active() ? set.findField(name) : nullptr;
        if (f) {
            const int index = f->index();
            Currency total;
            qint64 count = 0;
            for (int r = 0; r < set.recordCount(); ++r) {
                const QVariant v = set.cellValue(r, index);
                if (v.isNull())
                    continue;
                total += Currency::fromVariant(v);
                ++count;
            }
            const Currency shown = average ? (count ? total / count : Currency()) : total;
            text = f->DisplayFormat().isEmpty() ? shown.toString() : shown.format(f->DisplayFormat());
        }
        grid.setFooter(column, 0, FooterCell::Static, text);
    };
    for (const QString &s : sums)
        fill(s, false);
    for (const QString &a : averages)
        fill(a, true);
}
