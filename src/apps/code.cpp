/*
 * Builds a fixed-size modal window that edits the code tables listed for one application title,
 * with a grid page for each table. The pages are made at the first show: each gets its own open
 * DataSet, wrapped in a DataSource and shown in a DataGrid, and the three are kept in m_slots at
 * the index of their tab. Switching tabs points the one navigator at that page's source, and the
 * row count and the Excel export then read the source back from the navigator.
 */
#include "apps/code.h"

#include "core/DictLookup.h"
#include "core/ImportExport.h"
#include "core/OutputGate.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"
#include "platform/ui/TiqApplication.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TfrmCode::TfrmCode(const QString &title, QWidget *parent) : QDialog(parent), m_title(title)
{
    setObjectName(QStringLiteral("frmCode"));
    setWindowTitle(title + QStringLiteral("-代码表维护"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    const auto button = [this, top](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // QDialog would otherwise let Enter press one of these buttons, as push buttons in a
        // dialog are auto-default.
        b->setAutoDefault(false);
        top->addWidget(b);
        return b;
    };
    btnClose = button("btnClose", QStringLiteral("关闭"));
    btnPrint = button("btnPrint", QStringLiteral("打印"));
    btnExcel = button("btnExcel", QStringLiteral("Excel"));
    top->addStretch();
    layout->addLayout(top);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setUsesScrollButtons(true);
    layout->addWidget(PageControl1, 1);

    DBNavigator1 = new DataNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setToolTip(QStringLiteral("数据管理"));
    DBNavigator1->useEditingButtons();
    layout->addWidget(DBNavigator1);

    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(StatusBar1);

    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnExcel, &QPushButton::clicked, this, [this] { btnExcelClick(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    setFixedSize(640, 480);
}

void TfrmCode::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_built)
        BuildCodePages();
}

void TfrmCode::BuildCodePages()
{
    // Set before the tables are read, so a failure midway is not followed by a second build, with
    // doubled pages, at the next show.
    m_built = true;
    try {
        for (const CodeTableField &f : CodeTableFields(m_title))
            addPage(f.field.trimmed(), f.fromTable.trimmed());
    } catch (const DbError &e) {
        // The pages made before the table that failed stay.
        TiqApplication::reportError(e.message());
    }
    // Adding the first tab already fires currentChanged; this call also covers a title without
    // pages, where the navigator gets no source and the row count is blank.
    PageControl1Change();
}

void TfrmCode::addPage(const QString &caption, const QString &table)
{
    auto *ds = new DataSet(Db::shared(), this);
    ds->setTableName(table);
    try {
        ds->open();
    } catch (...) {
        // The dialog is the parent of ds, so without this delete a table that failed to open would
        // linger until the window is destroyed.
        delete ds;
        throw;
    }
    auto *source = new DataSource(ds, this);
    auto *grid = new DataGrid;
    grid->setObjectName(QStringLiteral("DBGrid%1").arg(m_slots.size() + 1));
    grid->setFixedColor(GridColors::ReadOnly);
    grid->setDataSource(source);
    grid->buildDefaultColumns();
    ds->BeforeDelete = [](DataSet &) {
        if (!Msg::confirm(QStringLiteral("确定要删除这条数据吗?")))
            DataSet::abort();
    };
    // The sources of all pages stay connected, so a change in a page behind must not overwrite the
    // count of the one in front.
    const auto recount = [this, source] {
        if (DBNavigator1->dataSource() == source)
            showRowCount();
    };
    connect(source, &DataSource::dataChanged, this, recount);
    connect(source, &DataSource::dataSetChanged, this, recount);
    connect(source, &DataSource::rowInserted, this, recount);
    connect(source, &DataSource::rowRemoved, this, recount);
    // The slot must exist before addTab: the first tab becomes current at once, and
    // PageControl1Change then looks up m_slots[0].
    m_slots.append({ds, grid, source});
    PageControl1->addTab(grid, caption);
}

void TfrmCode::PageControl1Change()
{
    const int page = PageControl1->currentIndex();
    // Without pages currentIndex is -1, and the navigator gets null instead of an index outside
    // m_slots.
    DBNavigator1->setDataSource(page >= 0 && page < m_slots.size() ? m_slots[page].source
                                                                   : nullptr);
    showRowCount();
}

void TfrmCode::showRowCount()
{
    const DataSource *source = DBNavigator1->dataSource();
    StatusBar1->setText(source && source->dataSet()
                            ? QString::number(source->dataSet()->recordCount())
                            : QString());
}

DataSet *TfrmCode::pageDataSet(int page) const
{
    return m_slots.at(page).table;
}

DataGrid *TfrmCode::pageGrid(int page) const
{
    return m_slots.at(page).grid;
}

void TfrmCode::btnExcelClick()
{
    DataSource *source = DBNavigator1->dataSource();
    if (!Msg::confirm(QStringLiteral("确定要保存数据到Excel吗?")) || !source)
        return;
    try {
        ExportToExcel(*source, QString(), OutputGate::exportOutsideApplications());
    } catch (const DbError &e) {
        TiqApplication::reportError(e.message());
    }
}

int ShowCodeTables(const QString &title, const QString &)
{
    TfrmCode window(title);
    return window.exec();
}
