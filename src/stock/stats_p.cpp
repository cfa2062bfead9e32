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
#include "platform/ui/WorkProgress.h"
#include "shop/BillWidgets.h"
#include "shop/ShopGrid.h"

#include <QDate>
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
                         const QStringList &averages, WorkProgress *progress)
{
    if (set.active())
        set.fetchAll();
    struct Footer {
        int column = -1;
        bool average = false;
        const Field *field = nullptr;
        Currency total;
        qint64 count = 0;
    };
    QList<Footer> footers;
    auto add = [&](const QString &name, bool average) {
        Footer f;
        f.column = grid.findColumn(name);
        if (f.column < 0)
            return;
        f.average = average;
        f.field = set.active() ? set.findField(name) : nullptr;
        footers << f;
    };
    for (const QString &s : sums)
        add(s, false);
    for (const QString &a : averages)
        add(a, true);
    // One pass over the rows for every footer, so that the progress follows the rows.
    const int rows = set.active() ? set.recordCount() : 0;
    if (progress)
        progress->setTotal(rows);
    for (int r = 0; r < rows; ++r) {
        if (progress)
            progress->step(r);
        for (Footer &f : footers) {
            if (!f.field)
                continue;
            const QVariant v = set.cellValue(r, f.field->index());
            if (v.isNull())
                continue;
            f.total += Currency::fromVariant(v);
            ++f.count;
        }
    }
    for (const Footer &f : footers) {
        QString text;
        if (f.field) {
            const Currency shown =
                f.average ? (f.count ? f.total / f.count : Currency()) : f.total;
            text = f.field->DisplayFormat().isEmpty() ? shown.toString()
                                                      : shown.format(f.field->DisplayFormat());
        }
        grid.setFooter(f.column, 0, FooterCell::Static, text);
    }
}

qint64 StatsPeriodRows(std::initializer_list<DatedTable> tables, const QDate &from,
                       const QDate &to)
{
    qint64 rows = 0;
    const Db::Binds period{{QStringLiteral(":f"), Db::day(from)},
                           {QStringLiteral(":t"), QString(Db::day(to) + QStringLiteral(" 23:59:59"))}};
    for (const DatedTable &t : tables) {
        try {
            rows += Db::scalar(Db::shared(),
                               QStringLiteral("select count(*) from %1 where %2>=:f and %2<=:t")
                                   .arg(QLatin1String(t.table), QLatin1String(t.dateColumn)),
                               period)
                        .toLongLong();
        } catch (const std::exception &) {
            // Not counted: the statement itself reports what is wrong.
        }
    }
    return rows;
}

QString StatsProgressLabel()
{
    return QStringLiteral("正在统计数据");
}
