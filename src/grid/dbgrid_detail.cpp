// The grid window's detail pages (one tab per master/detail definition of the application),
// carry mode and the running balance of the bookkeeping application.

#include "grid/dbgrid.h"

#include "core/AppRecord.h"
#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/ProgramSettings.h"
#include "grid/CarryFields.h"
#include "grid/DetailGridColumns.h"
#include "grid/EditRules.h"
#include "grid/RecordSets.h"
#include "grid/GridRules.h"
#include "grid/RunningBalance.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QCheckBox>
#include <QListWidget>
#include <QSplitter>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>

namespace {

// Definitions are limited to ten, and so are the pages.
constexpr int MaxDetailPages = 10;

struct Definition {
    QString table, title, filter;
    QString masterField1, detailField1, masterField2, detailField2;
};

QList<Definition> readDefinitions(int appId)
{
    QList<Definition> out;
    try {
        QSqlQuery q = Db::run(Db::shared(),
                              QStringLiteral("select SecondTable, DetailTitle, sFilter, MField1, "
                                             "DField1, MField2, DField2 from usys_mastdetail "
                                             "where ID = ? order by DetailId"),
                              Db::positional({appId}));
        while (q.next() && out.size() < MaxDetailPages) {
            Definition d;
            d.table = q.value(0).toString().trimmed();
            if (d.table.isEmpty())
                continue;
            d.title = q.value(1).toString().trimmed();
            d.filter = q.value(2).toString().trimmed();
            d.masterField1 = q.value(3).toString().trimmed();
            d.detailField1 = q.value(4).toString().trimmed();
            d.masterField2 = q.value(5).toString().trimmed();
            d.detailField2 = q.value(6).toString().trimmed();
            out << d;
        }
    } catch (...) {
        // A library without the definitions has no pages.
        out.clear();
    }
    return out;
}

} // namespace

// ---- detail pages -----------------------------------------------------------------------------

int TfrmDBGrid::MakeDetailTabs()
{
    DetailGridPanel->hide();
    const int appId = m_app.id > 0 ? m_app.id : CurAppID.toInt();
    const QList<Definition> definitions =
        m_bareTable ? QList<Definition>() : readDefinitions(appId);

    setDetailEntries({});
    while (PageControl1->count() > 0) {
        QWidget *page = PageControl1->widget(PageControl1->count() - 1);
        PageControl1->removeTab(PageControl1->count() - 1);
        delete page;
    }
    for (const DetailTab &t : std::as_const(DetailTabs))
        delete t.table;
    DetailTabs.clear();

    QList<DetailEntry> entries;
    for (const Definition &d : definitions) {
        const int n = int(DetailTabs.size()) + 1;
        // The lines belong to the application: its rights hold for them as for its records,
        // whatever handlers the page gives the table below.
        DataSet *table = m_sets->make(AppRecordSets::Role::Lines, this,
                                      QStringLiteral("DetailTable") + QString::number(n));
        table->setProperty("Tag", n);
        table->setTableName(d.table);
        auto *source = new DataSource(table);
        source->setDataSet(table);

        auto *grid = new DataGrid(PageControl1);
        grid->setObjectName(QStringLiteral("GRID") + QString::number(n));
        QFont font = grid->font();
        font.setPointSize(11);
        grid->setContentFont(font);
        grid->setTitleFont(font);
        grid->setToolTip(d.filter);
        grid->setDataSource(source);
        grid->setCellColorHook([this, grid](int row, int column, QColor &bg, QColor &fg,
                                            QFont &f) {
            DBGrid1GetCellParams(row, column, bg, fg, f, grid);
        });
        grid->setDrawCellHook([this, grid](QPainter *p, const QRect &r, int row, int column) {
            return DBGrid1DrawColumnCell(p, r, row, column, grid);
        });
        grid->setCellTextHook([this, grid](int row, int column) {
            return attachmentCellText(row, column, grid);
        });
        connect(grid->view(), &QAbstractItemView::clicked, this,
                [this, grid](const QModelIndex &i) { DBGrid1CellClick(i.row(), i.column(), grid); });
        connect(grid, &DataGrid::cellDoubleClicked, this,
                [this, grid](int row, int column) { DBGrid1DblClick(row, column, grid); });
        connect(grid, &DataGrid::titleClicked, this,
                [this, grid](int column) { DBGridTitle(grid, column); });
        PageControl1->addTab(grid, d.title);

        table->OnNewRecord = [this](DataSet &ds) { DetailNewRecord(ds); };
        // The detail row is stored by then: the master is posted again so that its own
        // computations count the new line.
        if (GridRules::RepostsMasterAfterDetail(CurAppTitle))
            table->AfterPost = [this](DataSet &) { DBGRIDBeforePost(); };

        DetailTabs.append({table, grid, d.masterField1, d.detailField1, d.masterField2,
                           d.detailField2});
        entries.append({table, d.masterField1, d.detailField1, d.masterField2, d.detailField2,
                        d.filter});
        setDetailEntries(entries);

        try {
            if (!d.filter.isEmpty()) {
                table->setFilter(d.filter);
                table->setFiltered(true);
            }
            table->open();
        } catch (...) {
            Msg::warning(QStringLiteral("打开数据表") + d.table + QStringLiteral("错误!"));
        }
        if (table->active())
            SetupDetailGridColumns(d.table, grid, n);
    }
    // Each page now shows the lines of the current master record only.
    refreshDetails();

    const bool pages = !DetailTabs.isEmpty();
    DetailGridPanel->setVisible(pages);
    if (pages) {
        ScrollBox->show();
        DetailSplitPending = true;
        placeDetailSplit();
    }
    return int(DetailTabs.size());
}

void TfrmDBGrid::placeDetailSplit()
{
    // A window opening maximized is laid out only later: the line is placed at the first size
    // with room for both grids.
    constexpr int Least = 60;
    const int total = Splitter3->height() - Splitter3->handleWidth();
    if (!DetailSplitPending || ScrollBox->isHidden() || total < 3 * Least)
        return;
    DetailSplitPending = false;
    const int line = ShopIni().readInteger(CurAppTitle, QStringLiteral("linetopGrid"), -1)
                     - Splitter3->mapTo(this, QPoint(0, 0)).y();
    const int above = line >= Least && line <= total - Least ? line : total * 2 / 3;
    Splitter3->setSizes({above, total - above});
}

void TfrmDBGrid::DetailNewRecord(DataSet &detail)
{
    const int n = detail.property("Tag").toInt();
    if (n < 1 || n > DetailTabs.size())
        return;
    const DetailTab &tab = DetailTabs.at(n - 1);
    DataSet *master = DataSource1->dataSet();
    if (!master || tab.masterField1.isEmpty() || tab.detailField1.isEmpty())
        return;
    const auto link = [&](const QString &masterField, const QString &detailField) {
        Field *from = master->findField(masterField);
        Field *to = detail.findField(detailField);
        if (from && to)
            to->setAsString(from->asString());
    };
    link(tab.masterField1, tab.detailField1);
    if (!tab.masterField2.isEmpty() && !tab.detailField2.isEmpty())
        link(tab.masterField2, tab.detailField2);
}

// ---- carry mode -------------------------------------------------------------------------------

bool TfrmDBGrid::AddCarriedRecord(bool insert)
{
    DataSet *ds = DataSource1->dataSet();
    if (!ds)
        return false;
    CarryFields::AddCarriedRecord(*ds, *FieldListBox, CurAppTitle, insert);
    return true;
}

void TfrmDBGrid::LoadCarryFields()
{
    // The list shows the captions of the window's application, as mnucarrClick fills it.
    CarryFields::LoadCarryFields(*FieldListBox, windowTitle(), CurAppTitle);
}

void TfrmDBGrid::SaveCarryFields() { CarryFields::SaveCarryFields(*FieldListBox, windowTitle()); }

void TfrmDBGrid::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked();
    CarryFields::CheckAll(*FieldListBox, on);
    CheckBox1->setToolTip(on ? QStringLiteral("全清") : QStringLiteral("全选"));
}

// ---- running balance --------------------------------------------------------------------------

void TfrmDBGrid::UpdateRunningBalance()
{
    DataSet *ds = DataSource1->dataSet();
    // Every balance of the account is written: the user must be allowed to change them all.
    if (!ds || !ds->active()
        || !m_sets->mayRewrite(*ds, {QStringLiteral("库存余额")}, QStringLiteral("计算余额")))
        return;
    // The account is the table under the application's own filter, whatever the window
    // narrowed or re-sorted: a balance depends on every earlier row of the account.
    const QString filter = GridRules::RewriteOpenFilter(
        ModuleFilter(m_app.filterText, CurUserLevel), Clock::today());
    const QString failure = RecomputeRunningBalance(Db::shared(), tableName(), filter);
    if (!failure.isEmpty()) {
        Msg::error(QStringLiteral("计算余额失败，余额未改变：") + failure);
        return;
    }
    try {
        ds->requery();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}
