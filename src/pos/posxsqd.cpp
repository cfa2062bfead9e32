/*
 * Builds the till's sales query window and fills it on request. The constructor makes four
 * read-only data sets, each behind its own grid, and opens none of them, so the grids stay empty
 * until the query button is pressed. BitBtn1Click then builds the four statements for the two
 * dates and opens the sets in order. One index ties everything together: the same number picks the
 * statement, the set, the grid and its columns.
 */
#include "pos/posxsqd.h"

#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TiqApplication.h"
#include "platform/ui/ChineseDates.h"
#include "pos/PosSalesData.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Even places are line lists and odd places are sums per goods item; sales come first, then
// returns. The constructor's column choice and the tabs rely on this order, so a change here has
// to be made there as well.
const PosSalesStatement Statements[4] = {PosSalesStatement::SaleLines, PosSalesStatement::SaleSums,
                                         PosSalesStatement::ReturnLines,
                                         PosSalesStatement::ReturnSums};
// The grids' object names, in the order of the statements.
const char *const GridNames[4] = {"DBGridEh1", "DBGridEh2", "DBGridEh3", "DBGridEh4"};

// Both pickers start at today, so an untouched window asks for today alone.
QDateEdit *picker(QWidget *parent, const char *name)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    SetChineseDateFormat(d, QStringLiteral("yyyy年M月d日"));
    d->setCalendarPopup(true);
    d->setDate(Clock::today());
    return d;
}

// Without auto-default the button does not become the one that Enter presses in the dialog.
QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

Tfrmposxsqd::Tfrmposxsqd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmposxsqd"));
    setWindowTitle(QStringLiteral("零售查询"));
    resize(820, 560);
    // BillDate is not a member of this dialog, so the value set here remains after the window is
    // closed.
    BillDate = Clock::now();

    DateTimePicker1 = picker(this, "DateTimePicker1");
    DateTimePicker2 = picker(this, "DateTimePicker2");
    BitBtn1 = button(QStringLiteral("查询"), "BitBtn1", this);
    BitBtn2 = button(QStringLiteral("退出"), "BitBtn2", this);
    auto *top = new QHBoxLayout;
    auto *fromLabel = new QLabel(QStringLiteral("统计日期："), this);
    fromLabel->setBuddy(DateTimePicker1);
    top->addWidget(fromLabel);
    top->addWidget(DateTimePicker1);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(DateTimePicker2);
    top->addWidget(BitBtn1);
    top->addWidget(BitBtn2);
    top->addStretch();

    for (int i = 0; i < 4; ++i) {
        queries[i] = new DataSet(Db::shared(), this);
        queries[i]->setReadOnly(true);
        // Made without a parent: the tab pages below take the grids over, while the sets and
        // sources belong to the dialog.
        grids[i] = new DataGrid;
        grids[i]->setObjectName(QString::fromLatin1(GridNames[i]));
        grids[i]->setDataSource(new DataSource(queries[i], this));
        SetupShopGrid(*grids[i]);
        grids[i]->setFooterRowCount(1);
    }
    const bool lines[4] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        // The amount column differs by statement: the sale lines (index 0) show zhje, the other
        // three zje. The footer and the money format below use the same name, so they follow the
        // choice made here.
        const char *amount = i == 0 ? "zhje" : "zje";
        if (lines[i])
            AddShopGridColumns(*grids[i], {{"xsrq", "销售日期"}, {"spid", "商品编号"},
                                           {"spmc", "商品名称"}, {"dj", "单价"}, {"sl", "数量"},
                                           {"dzl", "折扣率"}, {amount, "总金额"}});
        else
            AddShopGridColumns(*grids[i], {{"spid", "商品编号"}, {"spmc", "商品名称"},
                                           {"sl", "数量"}, {"zje", "总金额"}});
        // Wide enough for a date with its time.
        SetShopGridWidths(*grids[i], {{"xsrq", 140}, {"spmc", 200}});
        for (const char *f : {"sl", amount})
            if (const int c = grids[i]->findColumn(QString::fromLatin1(f)); c >= 0)
                grids[i]->setFooter(c, 0, FooterCell::Sum);
        // The formats are set again at each opening. The lambda outlives the constructor; it
        // copies the pointer amount, which points to a string literal and so stays valid.
        queries[i]->AfterOpen = [amount](DataSet &ds) {
            SetMoneyFormat(&ds, QStringLiteral("dj"));
            SetMoneyFormat(&ds, QString::fromLatin1(amount));
        };
    }

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(grids[0], QStringLiteral("销售明细"));
    PageControl1->addTab(grids[1], QStringLiteral("销售汇总"));
    PageControl2 = new QTabWidget;
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    // The inner tabs sit at the bottom, apart from the outer row at the top.
    PageControl2->setTabPosition(QTabWidget::South);
    PageControl2->addTab(grids[2], QStringLiteral("退货明细"));
    PageControl2->addTab(grids[3], QStringLiteral("退货汇总"));
    PageControl1->addTab(PageControl2, QStringLiteral("销售退货"));

    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(PageControl1, 1);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs the statements one after the other and stops opening at the first error. If the third one
// fails, the two sales grids keep their new rows, the third is closed with a message, and the
// fourth is closed without being tried.
void Tfrmposxsqd::BitBtn1Click()
{
    const QDate from = DateTimePicker1->date();
    const QDate to = DateTimePicker2->date();
    bool failed = false;
    for (int i = 0; i < 4; ++i) {
        // After a failure the other grids stay closed too: one message, not four.
        if (!failed) {
            QVariantMap params;
            const QString sql = PosSalesSql(Statements[i], from, to, &params);
            try {
                OpenDataSet(queries[i], sql, params);
            } catch (const std::exception &e) {
                failed = true;
                // Closed before the message appears, so that no rows of an earlier period stand
                // behind it.
                queries[i]->close();
                TiqApplication::reportError(Db::ErrorText(e));
            }
        } else {
            queries[i]->close();
        }
        // Needed after a close too: the footer sums would otherwise still be those of the previous
        // query.
        grids[i]->refreshFooters();
    }
}

void ShowPosQuery()
{
    // A new window for each call: dates and results of an earlier query are not kept.
    Tfrmposxsqd w;
    Modal::exec(w);
}
