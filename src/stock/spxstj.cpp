/*
 * Provides the common window of the goods sales statistics and, on top of it, the listing by
 * single sales line. A derived constructor passes its columns, names its footer, money and text
 * fields, and then runs btnQueryClick itself. That method asks the virtual statement() for the SQL
 * and its parameters, opens ADOQuery1, fills the footers and shares out the widths. The field
 * lists kept in the base are used again by each later query, so they must be set before the first
 * one.
 */
#include "stock/spxstj.h"

#include "core/OutputGate.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/WorkProgress.h"
#include "platform/ui/ChineseDates.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "stock/QuickPeriodGroup.h"
#include "stock/ShopStats.h"
#include "stock/stats_p.h"

#include <QDateEdit>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the controls and connections but runs no query, since the derived class's statement()
// can't be reached while the base is being constructed.
GoodsSalesWindow::GoodsSalesWindow(const QString &caption, ColumnList columns, bool striped,
                                   QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setFont(QFont(QStringLiteral("宋体"), font().pointSize()));
    const BillListRows rows = MakeBillListRows(QStringLiteral("商品名称(&3)："));
    auto *tools = rows.tools;
    auto *filter = rows.filter;
    btndjmx = rows.view;
    btnExport = rows.exportButton;
    btnExit = rows.exit;
    DateTimePicker1 = rows.from;
    DateTimePicker2 = rows.to;
    dhorghs = rows.text;
    btnQuery = rows.query;
    RadioGroup1 = new QuickPeriodGroup;

    DBGridEh1 = MakeStatsGrid(this, &ADOQuery1, striped);
    AddShopGridColumns(*DBGridEh1, columns);
    DBGridEh1->setFooterRowCount(1);
    // Many columns: they share the window's width, the figures at the right end included.
    ShareGridWidth(*DBGridEh1, m_textFields);

    auto *v = new QVBoxLayout(this);
    v->addLayout(tools);
    v->addLayout(filter);
    v->addWidget(RadioGroup1);
    v->addWidget(DBGridEh1, 1);

    const QDate today = Clock::today();
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);
    connect(btnQuery, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    connect(dhorghs, &QLineEdit::returnPressed, this, [this] { btnQueryClick(); });
    connect(btnExport, &QToolButton::clicked, this, [this] { btnExportClick(); });
    connect(btnExit, &QToolButton::clicked, this, &QDialog::reject);
    RadioGroup1->bindPickers(DateTimePicker1, DateTimePicker2, [this] { btnQueryClick(); });
    // Returning true marks the key as handled, false lets it travel on to the focused widget.
    KeyPreview::install(this, [this](QKeyEvent *e) {
        // Ctrl and Alt combinations pass through, so Alt+3 still reaches the name field's
        // mnemonic. Shift isn't tested: Shift+F2 queries too.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        if (e->key() == Qt::Key_Escape) {
            btnExit->click();
            return true;
        }
        // The query button's caption names the key.
        if (e->key() == Qt::Key_F2) {
            btnQuery->click();
            return true;
        }
        return false;
    });
}

// Appends to the lists, unlike setTextColumns, which starts afresh; a second call would add to the
// first. The names are used by the next btnQueryClick.
void GoodsSalesWindow::setFooters(std::initializer_list<const char *> sums,
                                  std::initializer_list<const char *> averages)
{
    for (const char *f : sums)
        m_sums << QString::fromLatin1(f);
    for (const char *f : averages)
        m_averages << QString::fromLatin1(f);
}

// Takes effect at the next opening, so it has to come before the query. It replaces whatever
// AfterOpen handler the set had.
void GoodsSalesWindow::setMoneyColumns(std::initializer_list<const char *> fields,
                                       std::initializer_list<const char *> rates)
{
    QStringList money, rate;
    for (const char *f : fields)
        money << QString::fromLatin1(f);
    for (const char *f : rates)
        rate << QString::fromLatin1(f);
    // The handler keeps its own copies of the names because it runs at each opening, long after
    // the arguments are gone.
    ADOQuery1->AfterOpen = [money, rate](DataSet &ds) {
        for (const QString &f : money)
            SetMoneyFormat(&ds, f);
        for (const QString &f : rate) {
            // A rate missing from the result is skipped. Two decimals are shown, so 12.5 reads
            // 12.50.
            if (Field *field = ds.findField(f))
                field->setDisplayFormat(QStringLiteral("0.00"));
        }
    };
}

void GoodsSalesWindow::setTextColumns(std::initializer_list<const char *> fields)
{
    m_textFields.clear();
    for (const char *f : fields)
        m_textFields << QString::fromLatin1(f);
    ShareGridWidth(*DBGridEh1, m_textFields);
}

// show() and exec() both come through here. The first showing widens the window to its rows, which
// the derived constructor has already loaded; later showings keep the size the user left.
void GoodsSalesWindow::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // Hiding returns before m_fitted is set, so it doesn't use up the one widening.
    if (!visible || m_fitted)
        return;
    m_fitted = true;
    // Opened wide enough for today's bill numbers, dates and figures whole and every column in
    // view, as far as the screen allows: only names give way.
    WidenForGrid(this, *DBGridEh1);
}

void GoodsSalesWindow::btnQueryClick()
{
    QVariantMap params;
    // Both statistics read the period's sales lines in one statement; the window follows the
    // rows once it is done.
    WorkProgress progress(StatsProgressLabel(), 0);
    // The estimate covers the period alone. The name typed in dhorghs isn't part of it, so a
    // narrowed query may bring fewer rows than expected.
    progress.expectRows(
        StatsPeriodRows({{"tempxsph", "kdrq"}}, DateTimePicker1->date(), DateTimePicker2->date()));
    OpenStatsQuery(ADOQuery1, statement(&params), params);
    // Must follow the opening, as the footers are worked out from the rows just read;
    // refreshFooters below then shows them.
    FillFootersFromRows(*DBGridEh1, *ADOQuery1, m_sums, m_averages, &progress);
    progress.finish();
    DBGridEh1->refreshFooters();
    // Repeated after each query because the new rows may need other widths.
    ShareGridWidth(*DBGridEh1, m_textFields);
}

void GoodsSalesWindow::btnExportClick()
{
    // When this returns false no notice appears, and PromptText is cleared either way.
    if (GridExportToExcel(*DBGridEh1, OutputGate::exportOutsideApplications(),
                          this, exportChooser)) {
        PromptText = QStringLiteral("数据导出完成!");
        ShowPromptNotice();
    }
    PromptText.clear();
}

Tfrmspxstj::Tfrmspxstj(QWidget *parent)
    : GoodsSalesWindow(QStringLiteral("商品销售统计"),
                       {{"djh", "单据编号"}, {"kdrq", "单据日期"}, {"spid", "商品编号"},
                        {"spmc", "商品名称"}, {"dw", "单位"}, {"ggxh", "规格型号"},
                        {"ys", "颜色"}, {"dj", "销售单价"}, {"cbdj", "成本单价"},
                        {"sl", "销售数量"}, {"zje", "总金额"}, {"lr", "利润"},
                        {"mll", "毛利率(%)"}, {"ygmc", "经办人"}},
                       false, parent)
{
    // Made wider, the window gives its columns the room.
    resize(819, 567);
    // The opening size is also the smallest, so the fourteen columns never get less room than
    // this.
    setMinimumSize(819, 567);
    setFooters({"sl", "zje"}, {"mll"});
    setMoneyColumns({"lr", "zje"}, {"mll"});
    setTextColumns({"spmc", "dw", "ggxh", "ys", "ygmc"});
    // Comes after the set-up calls, whose footers, formats and text columns this first listing
    // already uses.
    btnQueryClick();
}

// Reads the dates and the name at each call, so a query follows what the controls show at that
// moment.
QString Tfrmspxstj::statement(QVariantMap *params) const
{
    return GoodsSalesStatsSql(DateTimePicker1->date(), DateTimePicker2->date(), dhorghs->text(),
                              params);
}

void ShowGoodsSalesStats()
{
    Tfrmspxstj w;
    Modal::exec(w);
}
