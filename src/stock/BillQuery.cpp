#include "stock/BillQuery.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/TiqApplication.h"
#include "platform/ui/ChineseDates.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "stock/QuickPeriodGroup.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *toolButton(const QString &text, QHBoxLayout *row)
{
    auto *b = new QToolButton;
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    row->addWidget(b);
    return b;
}

DataGrid *makeGrid(QObject *owner, DataSet **set)
{
    *set = new DataSet(Db::shared(), owner);
    (*set)->setReadOnly(true);
    auto *grid = new DataGrid;
    grid->setDataSource(new DataSource(*set, owner));
    SetupShopGrid(*grid);
    grid->setFooterRowCount(1);
    return grid;
}

void sumFooters(DataGrid *grid, const QStringList &fields)
{
    for (const QString &f : fields)
        if (const int c = grid->findColumn(f); c >= 0)
            grid->setFooter(c, 0, FooterCell::Sum);
}

} // namespace

BillQueryWindow::BillQueryWindow(const QString &caption, const QString &textLabel,
                                 const QStringList &kinds, ColumnList listColumns,
                                 ColumnList lineColumns, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(caption);

    auto *tools = new QHBoxLayout;
    btndjmx = toolButton(QStringLiteral("查看单据"), tools);
    btnExport = toolButton(QStringLiteral(" 导出 "), tools);
    btnExit = toolButton(QStringLiteral("  关闭  "), tools);
    btnExit->setToolTip(QStringLiteral("关闭窗口"));
    tools->addStretch();

    auto *filter = new QHBoxLayout;
    DateTimePicker1 = new QDateEdit;
    DateTimePicker2 = new QDateEdit;
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        SetChineseDateFormat(d, QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    dhorghs = new QLineEdit;
    btnQuery = new QPushButton(QStringLiteral("查询(F2)"));
    btnQuery->setAutoDefault(false);
    auto *l1 = new QLabel(QStringLiteral("日期(&1)："));
    l1->setBuddy(DateTimePicker1);
    auto *l2 = new QLabel(QStringLiteral("至(&2)"));
    l2->setBuddy(DateTimePicker2);
    auto *l3 = new QLabel(textLabel);
    l3->setBuddy(dhorghs);
    filter->addWidget(l1);
    filter->addWidget(DateTimePicker1);
    filter->addWidget(l2);
    filter->addWidget(DateTimePicker2);
    filter->addWidget(l3);
    filter->addWidget(dhorghs, 1);
    filter->addWidget(btnQuery);

    auto *choices = new QHBoxLayout;
    RadioGroup1 = new QuickPeriodGroup;
    RadioGroup2 = new QGroupBox;
    m_kinds = new QButtonGroup(this);
    auto *kindRow = new QHBoxLayout(RadioGroup2);
    int id = 0;
    for (const QString &k : kinds) {
        auto *b = new QRadioButton(k);
        m_kinds->addButton(b, id++);
        kindRow->addWidget(b);
    }
    m_kinds->button(0)->setChecked(true);
    choices->addWidget(RadioGroup1, 1);
    choices->addWidget(RadioGroup2);

    DBGridEh1 = makeGrid(this, &ADOQuery1);
    AddShopGridColumns(*DBGridEh1, listColumns);
    sumFooters(DBGridEh1, {QStringLiteral("yfje"), QStringLiteral("sfje"), QStringLiteral("qkje"),
                           QStringLiteral("yhje")});
    // Wide enough for a number and for a till bill's date with its time.
    SetShopGridWidths(*DBGridEh1, {{"id", 110}, {"jhrq", 140}, {"xsrq", 140}, {"ghsmc", 130},
                                   {"khmc", 100}});
    ADOQuery1->AfterOpen = [](DataSet &ds) {
        for (const char *f : {"yfje", "sfje", "yhje", "qkje"})
            SetMoneyFormat(&ds, QString::fromLatin1(f));
    };
    LinesBar = new QLabel(QStringLiteral("单据详细信息(&4)："));
    DBGridEh2 = makeGrid(this, &ADOQuery2);
    LinesBar->setBuddy(DBGridEh2);
    AddShopGridColumns(*DBGridEh2, lineColumns);
    DBGridEh2->setFooter(0, 0, FooterCell::Static, QStringLiteral("总库存"));
    sumFooters(DBGridEh2, {QStringLiteral("sl"), QStringLiteral("zje1")});
    ADOQuery2->AfterOpen = [](DataSet &ds) {
        SetMoneyFormat(&ds, QStringLiteral("dj1"));
        SetMoneyFormat(&ds, QStringLiteral("zje1"));
    };

    auto *v = new QVBoxLayout(this);
    v->addLayout(tools);
    v->addLayout(filter);
    v->addLayout(choices);
    v->addWidget(DBGridEh1, 3);
    v->addWidget(LinesBar);
    v->addWidget(DBGridEh2, 2);

    const QDate today = Clock::today();
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);

    connect(btnQuery, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    connect(dhorghs, &QLineEdit::returnPressed, this, [this] { btnQueryClick(); });
    connect(btndjmx, &QToolButton::clicked, this, [this] { btndjmxClick(); });
    connect(DBGridEh1, &DataGrid::cellDoubleClicked, this, [this] { btndjmxClick(); });
    connect(btnExport, &QToolButton::clicked, this, [this] { btnExportClick(); });
    connect(btnExit, &QToolButton::clicked, this, &QDialog::reject);
    RadioGroup1->bindPickers(DateTimePicker1, DateTimePicker2, [this] { btnQueryClick(); });
    ADOQuery1->AfterScroll = [this](DataSet &) { loadLines(); };
    KeyPreview::install(this, [this](QKeyEvent *e) {
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        switch (e->key()) {
        case Qt::Key_F6:
        case Qt::Key_Escape:
            btnExit->click();
            return true;
        case Qt::Key_F2:
            btnQuery->click();
            return true;
        default:
            return false;
        }
    });
}

int BillQueryWindow::kindIndex() const
{
    return m_kinds->checkedId();
}

void BillQueryWindow::openList()
{
    runList(true);
}

void BillQueryWindow::btnQueryClick()
{
    runList(false);
}

void BillQueryWindow::runList(bool opening)
{
    QVariantMap params;
    const QString sql = listStatement(opening, &params);
    try {
        OpenDataSet(ADOQuery1, sql, params);
    } catch (const std::exception &e) {
        ADOQuery1->close();
        TiqApplication::reportError(Db::ErrorText(e));
    }
    DBGridEh1->refreshFooters();
    loadLines();
}

void BillQueryWindow::loadLines()
{
    ADOQuery2->close();
    if (ADOQuery1->active() && !ADOQuery1->isEmpty()) {
        const QString billNo = ADOQuery1->fieldByName(QStringLiteral("id"))->asString();
        try {
            OpenDataSet(ADOQuery2, linesStatement(billNo), {{QStringLiteral("dh"), billNo}});
        } catch (const std::exception &e) {
            ADOQuery2->close();
            TiqApplication::reportError(Db::ErrorText(e));
        }
    }
    DBGridEh2->refreshFooters();
}

void BillQueryWindow::btndjmxClick()
{
    if (!ADOQuery1->active() || ADOQuery1->isEmpty())
        return;
    reprint();
}

void BillQueryWindow::btnExportClick()
{
    if (GridExportToExcel(*DBGridEh1, this, exportChooser)) {
        PromptText = QStringLiteral("数据导出完成!");
        ShowPromptNotice();
    }
    PromptText.clear();
}

QString BillQueryWindow::text(const char *field) const
{
    return ADOQuery1->fieldByName(QString::fromLatin1(field))->asString();
}

Currency BillQueryWindow::money(const char *field) const
{
    return Currency::fromVariant(ADOQuery1->fieldByName(QString::fromLatin1(field))->value());
}

QDate BillQueryWindow::date(const char *field) const
{
    const Field *f = ADOQuery1->fieldByName(QString::fromLatin1(field));
    const QDate d = f->asDate();
    // A till bill's date carries its time as stored text.
    return d.isValid() ? d : QDate::fromString(f->asString().left(10), QStringLiteral("yyyy-MM-dd"));
}
