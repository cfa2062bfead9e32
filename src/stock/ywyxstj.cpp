/*
 * Shows a period's bills for one salesperson or all of them, with the lines of the current bill
 * underneath. The pickers and CurHandlerId feed the statement of the upper grid; each scroll in
 * that grid reloads the lower one through loadLines. SalespersonTemplate, asked with the bill
 * number, decides whether a row has lines and can be previewed. The constructor builds the
 * widgets, then connects the hooks, and runs the first query at its end.
 */
#include "stock/ywyxstj.h"

#include "core/OutputGate.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TiqApplication.h"
#include "platform/ui/WorkProgress.h"
#include "platform/ui/ChineseDates.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "stock/QuickPeriodGroup.h"
#include "stock/ShopStats.h"
#include "stock/stats_p.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The buddy lets the & key in the text, such as Alt+1, move the focus to the field beside it.
QLabel *label(const QString &text, QWidget *buddy)
{
    auto *l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

} // namespace

Tfrmywyxstj::Tfrmywyxstj(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("业务员销售统计"));
    resize(820, 600);
    auto *tools = new QHBoxLayout;
    btndjmx = AddToolButton(QStringLiteral("查看单据"), tools);
    btnExport = AddToolButton(QStringLiteral(" 导出 "), tools);
    btnExit = AddToolButton(QStringLiteral("  关闭  "), tools);
    tools->addStretch();

    DateTimePicker1 = new QDateEdit;
    DateTimePicker2 = new QDateEdit;
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        SetChineseDateFormat(d, QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    ComboBoxjbr = new QComboBox;
    ComboBoxjbr->setMinimumWidth(110);
    btnQuery = new QPushButton(QStringLiteral("查询(F2)"));
    // Keeps QDialog from pressing the query button when Enter is hit in another field.
    btnQuery->setAutoDefault(false);
    auto *filter = new QHBoxLayout;
    filter->addWidget(label(QStringLiteral("统计日期(&1)："), DateTimePicker1));
    filter->addWidget(DateTimePicker1);
    filter->addWidget(label(QStringLiteral("至(&2)"), DateTimePicker2));
    filter->addWidget(DateTimePicker2);
    filter->addWidget(label(QStringLiteral("业务员(&3)："), ComboBoxjbr));
    filter->addWidget(ComboBoxjbr);
    filter->addWidget(btnQuery);
    filter->addStretch();
    RadioGroup1 = new QuickPeriodGroup;

    DBGridEh1 = MakeStatsGrid(this, &ADOQuery1, false);
    AddShopGridColumns(*DBGridEh1, {{"id", "单据编号"}, {"xsrq", "单据日期"}, {"ygmc", "经办人"},
                                    {"ckmc", "仓库"}, {"bz", "单据说明"}, {"yfje", "应付金额"},
                                    {"sfje", "实付金额"}, {"czy", "操作员"}});
    // The first three columns (number, date, handler) keep their title buttons; index 3 is the
    // warehouse, where the loop starts.
    for (int c = 3; c < DBGridEh1->columnCount(); ++c)
        DBGridEh1->column(c).titleButton = false;
    // The columns share the window's width, so that the amounts stay in view.
    FitShopGridColumnsToContents(*DBGridEh1);
    // Hooked up before the first query at the constructor's end, so that its result gets the money
    // formats too.
    ADOQuery1->AfterOpen = [](DataSet &ds) {
        SetMoneyFormat(&ds, QStringLiteral("yfje"));
        SetMoneyFormat(&ds, QStringLiteral("sfje"));
    };

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("单据详细信息")));
    LabelDH = new QLabel;
    bar->addWidget(LabelDH);
    bar->addStretch();

    DBGridEh2 = MakeStatsGrid(this, &ADOQuery2, false);
    AddShopGridColumns(*DBGridEh2, {{"spid", "商品编号"}, {"spmc", "商品名称"}, {"dw", "单位"},
                                    {"ggxh", "规格型号"}, {"ys", "颜色"}, {"dj", "单价"},
                                    {"sl", "数量"}, {"zje", "金额"}});
    DBGridEh2->setFooterRowCount(1);
    DBGridEh2->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计："));
    // The footer cells are found by field name, so the sums stay under their columns if the order
    // above changes.
    DBGridEh2->setFooter(DBGridEh2->findColumn(QStringLiteral("sl")), 0, FooterCell::Sum);
    DBGridEh2->setFooter(DBGridEh2->findColumn(QStringLiteral("zje")), 0, FooterCell::Sum);
    SetShopGridWidths(*DBGridEh2, {{"spmc", 140}});

    auto *v = new QVBoxLayout(this);
    v->addLayout(tools);
    v->addLayout(filter);
    v->addWidget(RadioGroup1);
    v->addWidget(DBGridEh1, 3);
    v->addLayout(bar);
    v->addWidget(DBGridEh2, 2);

    const QDate today = Clock::today();
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);

    // Every employee by id, so that two of one name stay apart.
    m_handlerIds = FillHandlerBox(ComboBoxjbr);
    // Inserted after the fill, so an employee sits one place further down in the box than in
    // m_handlerIds; ComboBoxjbrChange takes that one off again.
    ComboBoxjbr->insertItem(0, QStringLiteral("全部员工"));
    ComboBoxjbr->setCurrentIndex(0);
    // CurHandlerId is not a member of this window and may still hold an earlier choice.
    CurHandlerId = 0;

    // activated comes from the user's pick, not from setCurrentIndex. The pick just stores the id;
    // the list changes with the next query.
    connect(ComboBoxjbr, &QComboBox::activated, this, [this](int i) { ComboBoxjbrChange(i); });
    connect(btnQuery, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    connect(btndjmx, &QToolButton::clicked, this, [this] { btndjmxClick(); });
    connect(DBGridEh1, &DataGrid::cellDoubleClicked, this, [this] { btndjmxClick(); });
    connect(btnExport, &QToolButton::clicked, this, [this] { btnExportClick(); });
    connect(btnExit, &QToolButton::clicked, this, &QDialog::reject);
    RadioGroup1->bindPickers(DateTimePicker1, DateTimePicker2, [this] { btnQueryClick(); });
    ADOQuery1->AfterScroll = [this](DataSet &) { loadLines(); };
    // Keys with Ctrl or Alt pass through, so the labels' Alt keys keep working. Escape and F2 go
    // through click(), which does nothing on a disabled button.
    KeyPreview::install(this, [this](QKeyEvent *e) {
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        if (e->key() == Qt::Key_Escape) {
            btnExit->click();
            return true;
        }
        if (e->key() == Qt::Key_F2) {
            btnQuery->click();
            return true;
        }
        return false;
    });
    // Comes last because it needs the pickers, both data sets and the hooks set above.
    btnQueryClick();
}

void Tfrmywyxstj::ComboBoxjbrChange(int index)
{
    // Index 0 is "全部员工" and gives 0, as does an index past the list. With two employees, index 2
    // takes m_handlerIds.at(1), and index 3 would give 0.
    CurHandlerId = index > 0 && index <= m_handlerIds.size() ? m_handlerIds.at(index - 1) : 0;
}

void Tfrmywyxstj::btnQueryClick()
{
    QVariantMap params;
    const QString sql = SalespersonSalesSql(DateTimePicker1->date(), DateTimePicker2->date(),
                                            CurHandlerId, &params);
    {
        // The block limits the progress display to the main query: it is destroyed before the
        // lines are loaded.
        WorkProgress progress(StatsProgressLabel(), 0);
        progress.expectRows(StatsPeriodRows({{"lsxsd", "xsrq"}, {"xsthd", "xsrq"}, {"khfk", "fkrq"}},
                                            DateTimePicker1->date(), DateTimePicker2->date()));
        OpenStatsQuery(ADOQuery1, sql, params);
    }
    // Called directly, so the lines match the new result without relying on the open to fire
    // AfterScroll.
    loadLines();
}

void Tfrmywyxstj::loadLines()
{
    // Closed and cleared before the checks, so that an empty list or a receipt does not keep the
    // previous bill's lines and number.
    ADOQuery2->close();
    LabelDH->clear();
    if (ADOQuery1->active() && !ADOQuery1->isEmpty()) {
        const QString billNo = ADOQuery1->fieldByName(QStringLiteral("id"))->asString();
        LabelDH->setText(billNo);
        // A receipt has no lines.
        if (SalespersonTemplate(billNo))
            OpenStatsQuery(ADOQuery2, SalespersonLinesSql(billNo), {{QStringLiteral("dh"), billNo}});
    }
    // Runs on every path, so the sums also follow when no lines were opened.
    DBGridEh2->refreshFooters();
}

void Tfrmywyxstj::btndjmxClick()
{
    // A double click or the button can come while the list is empty; there is no row to read then.
    if (!ADOQuery1->active() || ADOQuery1->isEmpty())
        return;
    auto field = [this](const char *name) {
        return ADOQuery1->fieldByName(QString::fromLatin1(name));
    };
    SalespersonBillRow row;
    row.id = field("id")->asString();
    // A row without a template, such as a receipt, has nothing to preview and is left without a
    // message.
    if (!SalespersonTemplate(row.id))
        return;
    row.warehouse = field("ckmc")->asString();
    // A till bill's date carries its time as stored text.
    row.date = QDate::fromString(field("xsrq")->asString().left(10), QStringLiteral("yyyy-MM-dd"));
    // A date that did not parse from its first ten characters is read through the field's own
    // conversion instead.
    if (!row.date.isValid())
        row.date = field("xsrq")->asDate();
    row.due = Currency::fromVariant(field("yfje")->value());
    row.paid = Currency::fromVariant(field("sfje")->value());
    row.handler = field("ygmc")->asString();
    row.operatorName = field("czy")->asString();
    row.customerName = field("khmc")->asString();
    // Without a customer id, row.customerId keeps its default.
    if (const Field *id = field("khid"); !id->isNull())
        row.customerId = int(id->asInteger());
    // ReadPrintLines gets the parameter name with its colon, while loadLines gives OpenStatsQuery
    // the same name without it. lines is passed on by address and therefore has to live until
    // PrintBill returns.
    try {
        // The bill's lines as booked, read for the print alone.
        const Report::MemoryTable lines = ReadPrintLines(
            SalespersonLinesSql(row.id), {{QStringLiteral(":dh"), row.id}});
        PrintBill(SalespersonPrintJob(row, &lines), this);
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
}

void Tfrmywyxstj::btnExportClick()
{
    // Exports the list of bills, not the lines below it. The notice appears just when the export
    // answers true.
    if (GridExportToExcel(*DBGridEh1, OutputGate::exportOutsideApplications(),
                          this, exportChooser)) {
        PromptText = QStringLiteral("数据导出完成!");
        ShowPromptNotice();
    }
    // Cleared on both paths, so the export's text does not linger for a later notice.
    PromptText.clear();
}

void ShowSalespersonSales()
{
    Tfrmywyxstj w;
    Modal::exec(w);
}
