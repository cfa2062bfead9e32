/*
 * Builds a one-page sheet of business figures for a period and a warehouse, and prints that same
 * sheet. The constructor lays out the captions and registers the value labels under text keys in
 * m_values; later code reaches a label through its key alone. A query fills m_figures through
 * RunBusinessAnalysis, and showFigures copies them into the labels. Printing takes Panel1 as it
 * stands, so the paper carries the figures and period of the last query, not a fresh reading.
 */
#include "stock/yyfx.h"

#include "core/OutputGate.h"
#include "platform/db/Statement.h"
#include "platform/report/PrintFormControl.h"
#include "platform/text/Clock.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TextContrast.h"
#include "platform/ui/TiqApplication.h"
#include "platform/ui/WorkProgress.h"
#include "platform/ui/ChineseDates.h"
#include "shop/Globalsjxc.h"
#include "stock/QuickPeriodGroup.h"
#include "stock/stats_p.h"

#include <algorithm>

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Plain text is forced because QLabel would otherwise guess the format, and a stored name that
// looks like markup would not show as written.
QLabel *text(const QString &t)
{
    auto *l = new QLabel(t);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A red line across the sheet, printed as a filled bar.
QFrame *redLine()
{
    // The bar is the frame's own background: autofill paints the Window colour over the fixed
    // height of 2. The declaration below tells the print to treat it as a shape.
    auto *f = new QFrame;
    f->setFixedHeight(2);
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, Qt::red);
    p.setColor(QPalette::WindowText, Qt::red);
    f->setPalette(p);
    PrintKind::declare(f, PrintKind::Shape, PrintKind::ShapeSquare);
    return f;
}

// Changes a copy of the label's palette and sets it back, so the other colours and the other
// labels stay as they are.
void paint(QLabel *l, const QColor &color)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
}

QString number(qint64 v) { return QString::number(v); }

} // namespace

Tfrmyyfx::Tfrmyyfx(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("营业分析"));
    resize(760, 620);

    DateTimePicker1 = new QDateEdit;
    DateTimePicker2 = new QDateEdit;
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        SetChineseDateFormat(d, QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    ComboBox1 = new QComboBox;
    ComboBox1->setMinimumWidth(120);
    // Keeps QDialog from pressing the query button when Enter is hit in another field.
    btnQuery1 = new QPushButton(QStringLiteral("查询(&Q)"));
    btnQuery1->setAutoDefault(false);
    auto *filter = new QHBoxLayout;
    filter->addWidget(text(QStringLiteral("统计日期：")));
    filter->addWidget(DateTimePicker1);
    filter->addWidget(text(QStringLiteral("至")));
    filter->addWidget(DateTimePicker2);
    auto *warehouse = new QLabel(QStringLiteral("仓库(&1)："));
    warehouse->setBuddy(ComboBox1);
    filter->addWidget(warehouse);
    filter->addWidget(ComboBox1);
    filter->addWidget(btnQuery1);
    filter->addStretch();
    RadioGroup1 = new QuickPeriodGroup;

    auto *tools = new QHBoxLayout;
    btnExport = AddToolButton(QStringLiteral("打印"), tools);
    btnExit = AddToolButton(QStringLiteral("  关闭  "), tools);
    tools->addStretch();

    // The sheet: a block name, then three captions with their values.
    Panel1 = new QWidget;
    SetPanelGround(Panel1, Qt::white);
    auto *g = new QGridLayout(Panel1);
    g->setHorizontalSpacing(12);
    g->setVerticalSpacing(10);
    int row = 0;
    // Creates an empty label and files it under key, which is also its object name. The key has to
    // match the one used in showFigures or by the other writers; a second label under the same key
    // would replace the first in m_values, and the first would stay blank.
    auto value = [this](const char *key) {
        QLabel *l = text(QString());
        l->setObjectName(QString::fromLatin1(key));
        m_values.insert(QString::fromLatin1(key), l);
        return l;
    };
    auto *title = text(QStringLiteral("  营业综合分析  "));
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    title->setFont(big);
    paint(title, QColor(0, 0, 0x80));
    title->setAlignment(Qt::AlignCenter);
    // A wrapped label prints in its own alignment: centred on the page as on the screen.
    title->setWordWrap(true);
    // The sheet has seven columns: one for the block name and three pairs of caption and value, so
    // full-width items span 7.
    g->addWidget(title, row++, 0, 1, 7);
    g->addWidget(redLine(), row++, 0, 1, 7);
    g->addWidget(text(QStringLiteral("统计日期：")), row, 0);
    auto *period = new QHBoxLayout;
    period->addWidget(value("from"));
    period->addWidget(text(QStringLiteral("至")));
    period->addWidget(value("to"));
    period->addStretch();
    g->addLayout(period, row, 1, 1, 3);
    g->addWidget(text(QStringLiteral("统计时间：")), row, 4);
    g->addWidget(value("runAt"), row++, 5, 1, 2);

    struct Cell {
        const char *caption;
        const char *key;
    };
    // Places one line of the sheet from up to three cells. A cell with a null caption leaves its
    // two columns empty but still counts: in a "合计：" line the first is null, so "相差数量：" lands in
    // column 3 and its value in column 4, right under the quantities of the lines above.
    auto block = [&](const char *name, std::initializer_list<Cell> cells, bool spaceAfter) {
        g->addWidget(text(QString::fromUtf8(name)), row, 0);
        int column = 1;
        for (const Cell &c : cells) {
            if (c.caption) {
                g->addWidget(text(QString::fromUtf8(c.caption)), row, column);
                g->addWidget(value(c.key), row, column + 1);
            }
            column += 2;
        }
        ++row;
        // The gap is an empty grid row of its own with a minimum height of 8, so it uses up a row
        // number as well.
        if (spaceAfter)
            g->setRowMinimumHeight(row++, 8);
    };
    block("采购进货", {{"采购单数：", "purchaseBills"}, {"采购数量：", "purchaseQty"},
                       {"采购金额：", "purchaseAmount"}}, false);
    block("采购退货", {{"退货单数：", "purchaseReturnBills"}, {"退货数量：", "purchaseReturnQty"},
                       {"退货金额：", "purchaseReturnAmount"}}, false);
    block("合计：", {{nullptr, nullptr}, {"相差数量：", "purchaseQtyDiff"},
                     {"相差金额：", "purchaseAmountDiff"}}, true);
    block("商品销售", {{"销售单数：", "salesBills"}, {"销售数量：", "salesQty"},
                       {"销售金额：", "salesAmount"}}, false);
    block("销售退货", {{"退货单数：", "salesReturnBills"}, {"退货数量：", "salesReturnQty"},
                       {"退货金额：", "salesReturnAmount"}}, false);
    block("合计：", {{nullptr, nullptr}, {"相差数量：", "salesQtyDiff"},
                     {"相差金额：", "salesAmountDiff"}}, true);
    block("商品报损", {{"报损单数：", "lossBills"}, {"报损数量：", "lossQty"},
                       {"报损金额：", "lossAmount"}}, false);
    block("商品报溢", {{"报溢单数：", "overflowBills"}, {"报溢数量：", "overflowQty"},
                       {"报溢金额：", "overflowAmount"}}, true);
    block("供货商付款", {{"应付金额：", "payable"}, {nullptr, nullptr}, {"实付金额：", "paid"}},
          false);
    block("客户收款", {{"应收金额：", "receivable"}, {nullptr, nullptr}, {"实收金额：", "received"}},
          true);
    block("库存情况", {{"库存数量:", "stockQty"}, {nullptr, nullptr}, {"库存总值:", "stockValue"}},
          false);
    g->addWidget(redLine(), row++, 0, 1, 7);
    g->addWidget(text(QStringLiteral("仓库：")), row, 0);
    g->addWidget(value("warehouse"), row, 1, 1, 2);
    g->addWidget(text(QStringLiteral("制表日期：")), row, 4);
    g->addWidget(value("madeOn"), row++, 5, 1, 2);
    // Has to follow the blocks: value() answers null for a key not yet registered, and paint()
    // uses the pointer unchecked.
    for (const char *red : {"purchaseAmountDiff", "salesAmountDiff", "stockValue"})
        paint(m_values.value(QString::fromLatin1(red)), Qt::red);

    auto *v = new QVBoxLayout(this);
    v->addLayout(filter);
    v->addWidget(RadioGroup1);
    v->addLayout(tools);
    v->addWidget(Panel1, 1);

    // ComboBox1Change reads index 0 as all warehouses, so this entry must stay in front of the
    // names. Added outside the try, it is there even when reading the names fails, and the window
    // still opens.
    ComboBox1->addItem(QStringLiteral("全部仓库"));
    try {
        FillComboDistinct(ComboBox1, QStringLiteral("ckxx"), QStringLiteral("ckmc"));
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
    ComboBox1->setCurrentIndex(0);
    const QDate today = Clock::today();
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);
    // Set once at opening: the sheet's making date stays the day the window was opened, while
    // runAt moves with each completed query.
    m_values.value(QStringLiteral("madeOn"))->setText(Db::day(today));
    // Filled by hand, since the activated signal connected below does not come from
    // setCurrentIndex.
    m_values.value(QStringLiteral("warehouse"))->setText(ComboBox1->currentText());

    connect(btnQuery1, &QPushButton::clicked, this, [this] { btnQuery1Click(); });
    connect(ComboBox1, &QComboBox::activated, this, [this](int i) { ComboBox1Change(i); });
    connect(btnExport, &QToolButton::clicked, this, [this] { btnExportClick(); });
    connect(btnExit, &QToolButton::clicked, this, &QDialog::reject);
    RadioGroup1->bindPickers(DateTimePicker1, DateTimePicker2, [this] { btnQuery1Click(); });
    // Escape closes through the button's click just when no modifier is held; other keys go on to
    // the focused widget.
    KeyPreview::install(this, [this](QKeyEvent *e) {
        if (e->key() != Qt::Key_Escape || e->modifiers() != Qt::NoModifier)
            return false;
        btnExit->click();
        return true;
    });
    // Comes last because the query writes into the labels and reads both pickers. The window
    // therefore opens with today's figures.
    btnQuery1Click();
}

void Tfrmyyfx::ComboBox1Change(int index)
{
    // A pick takes effect at once: it looks up the id, writes the name on the sheet and runs the
    // query again, unlike a changed date, which waits for the button.
    CurWarehouseName = ComboBox1->itemText(index);
    m_warehouseId = 0;
    // The entry for all warehouses needs no lookup and goes to the query as id 0.
    if (index > 0) {
        try {
            CurWarehouseId = GetWarehouseIdByName(CurWarehouseName);
            m_warehouseId = CurWarehouseId;
        } catch (const std::exception &e) {
            TiqApplication::reportError(Db::ErrorText(e));
            return;
        }
    }
    m_values.value(QStringLiteral("warehouse"))->setText(CurWarehouseName);
    btnQuery1Click();
}

void Tfrmyyfx::btnQuery1Click()
{
    const QDate from = DateTimePicker1->date();
    const QDate to = DateTimePicker2->date();
    // Copied from the pickers at query time, so a date edited afterwards does not change the
    // period on the sheet until the next query.
    m_values.value(QStringLiteral("from"))->setText(Db::day(from));
    m_values.value(QStringLiteral("to"))->setText(Db::day(to));
    // Thirteen statements over the period's bills: the window follows them, and shows busy
    // from the start when the bills are many.
    WorkProgress progress(StatsProgressLabel(), 0);
    progress.expectRows(StatsPeriodRows({{"jhd", "jhrq"}, {"thd", "thrq"}, {"lsxsd", "xsrq"},
                                         {"xsthd", "xsrq"}, {"bsd", "bsrq"}, {"byd", "byrq"}},
                                        from, to));
    try {
        // m_figures is filled in place through the pointer. The callback holds progress by
        // reference, which works because progress outlives the call; it sets the total before the
        // step, as the total of 0 given above is a placeholder until the first report.
        RunBusinessAnalysis(from, to, m_warehouseId, &m_figures, Db::shared(),
                            [&progress](int done, int total) {
                                progress.setTotal(total);
                                progress.step(done);
                            });
    } catch (const std::exception &e) {
        // Ended before the message, so that no progress display stays up while the error is being
        // read.
        progress.finish();
        // The figures read before the failure show; the ones after it keep their values.
        showFigures();
        TiqApplication::reportError(Db::ErrorText(e));
        return;
    }
    progress.finish();
    showFigures();
    // Reached after a complete run alone: after a failure the sheet keeps the time of the last
    // full run, or stays blank if there was none.
    m_values.value(QStringLiteral("runAt"))
        ->setText(Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void Tfrmyyfx::showFigures()
{
    const BusinessFigures &f = m_figures;
    // Pairs the label keys with their formatted figures: counts as plain integers, amounts through
    // toYuanText. The period, warehouse, run time and making date are missing here because they
    // are written where they change.
    const std::pair<const char *, QString> shown[] = {
        {"purchaseBills", number(f.purchaseBills)},
        {"purchaseQty", number(f.purchaseQty)},
        {"purchaseAmount", f.purchaseAmount.toYuanText()},
        {"purchaseReturnBills", number(f.purchaseReturnBills)},
        {"purchaseReturnQty", number(f.purchaseReturnQty)},
        {"purchaseReturnAmount", f.purchaseReturnAmount.toYuanText()},
        {"purchaseQtyDiff", number(f.purchaseQtyDiff)},
        {"purchaseAmountDiff", f.purchaseAmountDiff.toYuanText()},
        {"salesBills", number(f.salesBills)},
        {"salesQty", number(f.salesQty)},
        {"salesAmount", f.salesAmount.toYuanText()},
        {"salesReturnBills", number(f.salesReturnBills)},
        {"salesReturnQty", number(f.salesReturnQty)},
        {"salesReturnAmount", f.salesReturnAmount.toYuanText()},
        {"salesQtyDiff", number(f.salesQtyDiff)},
        {"salesAmountDiff", f.salesAmountDiff.toYuanText()},
        {"lossBills", number(f.lossBills)},
        {"lossQty", number(f.lossQty)},
        {"lossAmount", f.lossAmount.toYuanText()},
        {"overflowBills", number(f.overflowBills)},
        {"overflowQty", number(f.overflowQty)},
        {"overflowAmount", f.overflowAmount.toYuanText()},
        {"payable", f.payable.toYuanText()},
        {"paid", f.paid.toYuanText()},
        {"receivable", f.receivable.toYuanText()},
        {"received", f.received.toYuanText()},
        {"stockQty", f.stockQty ? number(*f.stockQty) : QString()},
        {"stockValue", f.stockValue.toYuanText()},
    };
    // Every key above must have a label from the constructor, as the lookup is not checked. A new
    // figure needs both a cell in a block and an entry in this table.
    for (const auto &[key, shownText] : shown)
        m_values.value(QString::fromLatin1(key))->setText(shownText);
}

QString Tfrmyyfx::sheetText(const QString &key) const
{
    // An unknown key finds a null pointer and answers an empty text, the same as a label that has
    // not been filled.
    const QLabel *l = m_values.value(key);
    return l ? l->text() : QString();
}

// Shared by the preview and printPages, so both give the same pages. The paper size is set before
// PageSizeMm is read, because the scale is worked out from it.
void Tfrmyyfx::setupPrint(TPrintFormControl &print)
{
    print.SetControl(Panel1);
    print.setPaperSize(TPrintFormControl::A4);
    // Scaled to the page's width between the margins, never enlarged.
    const double pageWidth = print.PageSizeMm().width() * TPrintFormControl::ScreenDpi / 25.4;
    // The page width goes from millimetres to pixels, then loses the offset on both sides. At 96
    // dpi, for example, 210 mm are about 794 pixels; offsets of 40 leave 714, so a panel 1000 wide
    // prints at about 0.71 and one 700 wide at 1.0. The width test avoids dividing by zero.
    const double room = pageWidth - 2.0 * print.OffsetX();
    if (Panel1->width() > 0)
        print.setScale(std::min(1.0, room / Panel1->width()));
}

void Tfrmyyfx::btnExportClick()
{
    // Made for one print and freed at once, which keeps the margins nudged in its preview.
    TPrintFormControl print(this, OutputGate::printOutsideApplications());
    setupPrint(print);
    print.Preview();
}

Report::PreparedReport Tfrmyyfx::printPages()
{
    // Goes through the same setup as the button but hands the finished pages to the caller. They
    // are fetched while print still exists, since it is destroyed on return.
    TPrintFormControl print(this, OutputGate::printOutsideApplications());
    setupPrint(print);
    print.PrintToPreview();
    return print.pages();
}

void ShowBusinessAnalysis()
{
    // The constructor has already run the first query, so the sheet is filled before the dialog is
    // shown.
    Tfrmyyfx w;
    Modal::exec(w);
}
