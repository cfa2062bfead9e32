/*
 * Lists the goods table spxx in a grid, narrowed by search text and by category, and edits prices
 * for the current row or for several selected rows. A search replaces the SQL through reopen(),
 * while a tree click only changes m_filter, which reopen() puts back on the next result. The data
 * set is read-only: both panels write through the functions of spjg_prices.h and then call
 * relocate() to show the new values. Row changes, selection changes and buttons run handlers that
 * keep the panels, the grid's enabled state and the status text in step.
 */
#include "pos/spjg.h"

#include "core/OutputGate.h"
#include "pos/spjg_prices.h"

#include "core/CoreSql.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"
#include "platform/ui/TiqApplication.h"
#include "platform/ui/ChineseDates.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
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

// Starts on today, so an end date nobody touched is still a valid day.
QDateEdit *dateBox()
{
    auto *d = new QDateEdit(Clock::today());
    SetChineseDateFormat(d, QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}

QPushButton *button(const QString &text)
{
    auto *b = new QPushButton(text);
    // In a QDialog, Enter in an edit box presses an auto-default button. The search box already
    // answers Enter itself, so without this one keystroke could also set off a panel's button.
    b->setAutoDefault(false);
    return b;
}

// A rate or discount typed as a number; the run-time's wording of the conversion error when not.
// Every box read this way holds a discount rate: the message names it and what was typed.
bool readNumber(QLineEdit *box, double *out)
{
    // Surrounding blanks are dropped, so " 0.8 " reads as 0.8. An empty box fails the conversion
    // too, and a caller that allows one has to test for it first. On failure *out is 0 and must
    // not be used.
    bool ok = false;
    *out = box->text().trimmed().toDouble(&ok);
    if (!ok) {
        TiqApplication::reportError(
            QStringLiteral("“%1”不是有效的折扣率，请重新输入。").arg(box->text().trimmed()));
        box->setFocus();
    }
    return ok;
}

} // namespace

Tfrmspjg::Tfrmspjg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("商品价格管理"));
    resize(1100, 640);

    auto *tools = new QHBoxLayout;
    btnmodi = toolButton(QStringLiteral("商品调价"), tools);
    btnmodi->setToolTip(QStringLiteral("F2修改价格"));
    btnPrint = toolButton(QStringLiteral("打印"), tools);
    btnExport = toolButton(QStringLiteral("导出"), tools);
    QToolButton *close = toolButton(QStringLiteral("关闭"), tools);
    tools->addStretch();

    auto *search = new QHBoxLayout;
    EditQuery = new QLineEdit;
    auto *searchLabel = new QLabel(QStringLiteral("商品编号或名称(&S)"));
    searchLabel->setBuddy(EditQuery);
    btnQuery = button(QStringLiteral("查询"));
    search->addWidget(searchLabel);
    search->addWidget(EditQuery);
    search->addWidget(btnQuery);
    search->addStretch();

    TreeView1 = new QTreeWidget;
    TreeView1->setHeaderHidden(true);
    TreeView1->setMaximumWidth(200);
    // The root stands for all goods. Having no parent is what TreeView1Click recognises it by.
    auto *root = new QTreeWidgetItem(TreeView1, {QStringLiteral("所有类别")});
    try {
        LoadCategoryTree(TreeView1, root, 0);
    } catch (const std::exception &) {
        // The list works without the tree.
    }
    root->setExpanded(true);

    ADOQuery1 = new DataSet(Db::shared(), this);
    // The grid only displays. Prices change through update statements, which is why relocate() has
    // to query again after a save.
    ADOQuery1->setReadOnly(true);
    auto *source = new DataSource(ADOQuery1, this);
    DBGridEh2 = new DataGrid;
    DBGridEh2->setDataSource(source);
    SetupShopGrid(*DBGridEh2);
    // Lets selectedBookmarks() hold more than one row; btnmodiClick picks its panel by that count.
    DBGridEh2->setSelectionKind(DataGrid::SelectionKind::MultiRow);
    AddShopGridColumns(*DBGridEh2,
                       {{"id", "商品编码"}, {"spmc", "商品名称"}, {"dw", "单位"},
                        {"ggxh", "规格型号"}, {"ys", "颜色"}, {"jj", "进价"},
                        {"sj", "销售价格"}, {"zk", "折扣率"}, {"tjsp", "是否特价"},
                        {"tj", "非会员特价"}, {"hytj", "会员特价"}, {"jzrq", "截止日期"}});
    DBGridEh2->setFooterRowCount(1);
    DBGridEh2->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计："));

    // editor panel
    pnlEditor = new QFrame;
    pnlEditor->setFrameShape(QFrame::StyledPanel);
    Edit1 = new MoneyEdit;
    Edit2 = new MoneyEdit;
    Edit3 = new MoneyEdit;
    Edit4 = new MoneyEdit;
    DBEdit1 = new QLineEdit;
    DBCheckBox1 = new QCheckBox(QStringLiteral("启用特价"));
    DateTimePicker1 = dateBox();
    BitBtn1 = button(QStringLiteral("保存"));
    BitBtn2 = button(QStringLiteral("取消"));
    auto *ef = new QGridLayout(pnlEditor);
    int r = 0;
    // The first pair fixes the element type of the list, so its box is cast to QWidget *. Without
    // the cast the type would hold MoneyEdit *, and the QLineEdit in the third pair would not
    // convert.
    for (const auto &[label, box] : {std::pair{"预设进价", static_cast<QWidget *>(Edit1)},
                                     {"零售价格", Edit2}, {"零售折扣", DBEdit1}}) {
        ef->addWidget(new QLabel(QString::fromUtf8(label)), r, 0);
        // The row advances only here, after label and box have both been placed on it.
        ef->addWidget(box, r++, 1);
    }
    ef->addWidget(new QLabel(QStringLiteral("提示：0.8为八折，1为不打折")), r++, 0, 1, 2);
    ef->addWidget(DBCheckBox1, r++, 0, 1, 2);
    for (const auto &[label, box] : {std::pair{"普通特价", static_cast<QWidget *>(Edit3)},
                                     {"会员特价", Edit4}, {"截止日期", DateTimePicker1}}) {
        ef->addWidget(new QLabel(QString::fromUtf8(label)), r, 0);
        ef->addWidget(box, r++, 1);
    }
    ef->addWidget(BitBtn1, r, 0);
    ef->addWidget(BitBtn2, r, 1);
    // Hidden explicitly, or showing the dialog would show the panel as well. The handlers test
    // this same flag with isHidden().
    pnlEditor->hide();

    // batch panel
    pnlBatch = new QFrame;
    pnlBatch->setFrameShape(QFrame::StyledPanel);
    CheckBox1 = new QCheckBox(QStringLiteral("多特价商品折扣设置"));
    // A rate of 1 leaves the special price equal to the sales price until another is typed.
    Edit5 = new QLineEdit(QStringLiteral("1.00"));
    Edit6 = new QLineEdit(QStringLiteral("1.00"));
    DateTimePicker2 = dateBox();
    BitBtn3 = button(QStringLiteral("确认"));
    BitBtn4 = button(QStringLiteral("取消"));
    auto *bf = new QGridLayout(pnlBatch);
    bf->addWidget(CheckBox1, 0, 0, 1, 2);
    bf->addWidget(new QLabel(QStringLiteral("普通折扣")), 1, 0);
    bf->addWidget(Edit5, 1, 1);
    bf->addWidget(new QLabel(QStringLiteral("会员折扣")), 2, 0);
    bf->addWidget(Edit6, 2, 1);
    bf->addWidget(new QLabel(QStringLiteral("截止日期")), 3, 0);
    bf->addWidget(DateTimePicker2, 3, 1);
    bf->addWidget(BitBtn3, 4, 0);
    bf->addWidget(BitBtn4, 4, 1);
    pnlBatch->hide();

    auto *status = new QStatusBar;
    status->setSizeGripEnabled(false);
    status->addWidget(new QLabel(QStringLiteral("F2：修改商品价格")));
    status->addWidget(new QLabel(QStringLiteral("设置多个商品折扣：CTRL+鼠标单击表格! ")));
    StatusPanel3 = new QLabel;
    status->addWidget(StatusPanel3, 1);

    auto *side = new QVBoxLayout;
    side->addWidget(pnlEditor);
    side->addWidget(pnlBatch);
    side->addStretch();
    auto *middle = new QHBoxLayout;
    middle->addWidget(TreeView1);
    middle->addWidget(DBGridEh2, 1);
    middle->addLayout(side);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(tools);
    outer->addLayout(search);
    outer->addLayout(middle, 1);
    outer->addWidget(status);

    // The default print action. It is kept in a member so that setPrintRunner() can replace it,
    // and it reads the window title only when printing starts.
    m_print = [this](DataGrid &grid) {
        GridPrinter printer(grid);
        printer.PageHeader.center = windowTitle();
        printer.preview(OutputGate::printOutsideApplications(), this);
    };

    connect(btnmodi, &QToolButton::clicked, this, [this] { btnmodiClick(); });
    connect(btnPrint, &QToolButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnExport, &QToolButton::clicked, this, [this] { btnExportClick(); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    connect(btnQuery, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    connect(EditQuery, &QLineEdit::returnPressed, this, [this] { btnQueryClick(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { TreeView1Click(node); });
    connect(ADOQuery1, &DataSet::scrolled, this, [this] { DataSource1DataChange(); });
    connect(ADOQuery1, &DataSet::dataSetChanged, this, [this] { DataSource1DataChange(); });
    connect(DBGridEh2, &DataGrid::selectionChanged, this, [this] { DBGridEh2CellClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    // clicked comes from the user and not from setChecked(). Code that sets either check box
    // therefore calls its handler itself, as LoadPriceEditor and btnmodiClick do.
    connect(DBCheckBox1, &QCheckBox::clicked, this, [this] { DBCheckBox1Click(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    KeyPreview::install(this, [this](QKeyEvent *e) {
        if (e->key() == Qt::Key_F2) {
            btnmodiClick();
            return true;
        }
        return false;
    });

    // Comes last because reopen() ends in DataSource1DataChange, which uses both panels, the grid
    // and DBCheckBox1.
    reopen(QStringLiteral("select * from spxx"), {});
}

Tfrmspjg::~Tfrmspjg() = default;

// An empty string means there is no current row, whether the query is closed or has found nothing.
QString Tfrmspjg::currentId() const
{
    if (!ADOQuery1->active() || ADOQuery1->isEmpty())
        return QString();
    return ADOQuery1->fieldByName(QStringLiteral("id"))->value().toString();
}

// Opens a new list and puts the category filter back on it, so a search made after a tree click
// stays within that category. The parameters must match the placeholders in the SQL, as
// PriceListSql pairs them.
void Tfrmspjg::reopen(const QString &sql, const QVariantMap &params)
{
    try {
        OpenDataSet(ADOQuery1, sql, params);
        ADOQuery1->setFilter(m_filter);
        ADOQuery1->setFiltered(!m_filter.isEmpty());
    } catch (const std::exception &e) {
        // The error is shown and not passed on, so the steps below still run. If the data set is
        // then closed or empty, DataSource1DataChange closes the panels.
        TiqApplication::reportError(Db::ErrorText(e));
    }
    for (const char *f : {"jj", "sj", "tj", "hytj"})
        SetMoneyFormat(ADOQuery1, QString::fromLatin1(f));
    DataSource1DataChange();
}

// Shows saved values: the query runs again and the cursor goes back to the given goods. It takes
// no SQL, unlike reopen(), because the search itself has not changed.
void Tfrmspjg::relocate(const QString &id)
{
    ADOQuery1->requery();
    ADOQuery1->Locate(QStringLiteral("id"), id);
}

void Tfrmspjg::btnQueryClick()
{
    QVariantMap params;
    // Fills params along with the text. For an empty box both come back plain: the whole table and
    // no parameters.
    const QString sql = PriceListSql(EditQuery->text(), &params);
    reopen(sql, params);
}

// Narrows the list already loaded, without a new query. A node with a category sets the filter;
// the root, or a node without a category, clears it.
void Tfrmspjg::TreeView1Click(QTreeWidgetItem *node)
{
    try {
        const std::optional<TlbInfo> category = node ? CategoryOfNode(node) : std::nullopt;
        if (category && node->parent()) {
            // Only a real category is stored here. Going back to the root clears m_filter but
            // leaves CurCategory at the last choice.
            CurCategory = category;
            m_filter = BuildCategoryFilter(category->id);
        } else {
            m_filter.clear();
        }
        ADOQuery1->setFilter(m_filter);
        // Filtering is switched off for an empty filter, so the root shows the full result of the
        // last search.
        ADOQuery1->setFiltered(!m_filter.isEmpty());
    } catch (const std::exception &) {
        // The list stays as it was.
    }
    DataSource1DataChange();
}

void Tfrmspjg::DBGridEh2CellClick()
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    // From two rows on the text gives the count, otherwise the name of the data set's current row,
    // which is also the row the editor works on.
    const int selected = int(DBGridEh2->selectedBookmarks().size());
    if (selected >= 2)
        StatusPanel3->setText(QStringLiteral("共选中了%1件商品!").arg(selected));
    else
        StatusPanel3->setText(
            QStringLiteral("商品名称:")
            + ADOQuery1->fieldByName(QStringLiteral("spmc"))->value().toString());
    // A visible panel is never hidden, so !isHidden() decides. It also holds while the dialog
    // itself is not on screen, when isVisible() is false for a panel that has been opened.
    if (pnlEditor->isVisible() || !pnlEditor->isHidden())
        LoadPriceEditor();
}

// Runs after row moves, reloads and filter changes. With no row left there is nothing to edit, so
// both panels close.
void Tfrmspjg::DataSource1DataChange()
{
    if (!ADOQuery1->active() || ADOQuery1->isEmpty()) {
        pnlEditor->hide();
        pnlBatch->hide();
        // btnmodiClick disables the grid for the batch panel. Closing that panel here without
        // enabling the grid would leave the list locked.
        DBGridEh2->setEnabled(true);
        return;
    }
    if (!pnlEditor->isHidden())
        LoadPriceEditor();
    // LoadPriceEditor has done this already when the editor is open; the call here serves the case
    // where it is closed.
    DBCheckBox1Click();
}

void Tfrmspjg::btnmodiClick()
{
    if (!ADOQuery1->active() || ADOQuery1->isEmpty())
        return;
    const int selected = int(DBGridEh2->selectedBookmarks().size());
    // With none or one selected, the editor opens on the current row. From two on, the batch panel
    // opens instead.
    if (selected < 2) {
        LoadPriceEditor();
        pnlBatch->hide();
        pnlEditor->show();
        Edit1->setFocus();
        StatusPanel3->setText(
            QStringLiteral("商品名称:")
            + ADOQuery1->fieldByName(QStringLiteral("spmc"))->value().toString());
        return;
    }
    // The batch panel opens switched off, with its boxes greyed. Confirming it in that state only
    // cancels, so an offer needs a deliberate tick.
    CheckBox1->setChecked(false);
    CheckBox1Click();
    pnlEditor->hide();
    pnlBatch->show();
    // BitBtn3Click reads the selection only on confirming, so the grid is locked to keep clicks
    // from changing it meanwhile. Confirming, cancelling or an empty list unlocks it.
    DBGridEh2->setEnabled(false);
    StatusPanel3->setText(QStringLiteral("共选中了%1件商品!").arg(selected));
}

// Copies the current row into the boxes and overwrites anything typed there but not saved. It runs
// on opening the editor and again on each row or selection change while the editor is open.
void Tfrmspjg::LoadPriceEditor()
{
    if (!ADOQuery1->active() || ADOQuery1->isEmpty())
        return;
    auto value = [this](const char *f) {
        return ADOQuery1->fieldByName(QString::fromLatin1(f))->value();
    };
    Edit1->setValue(Currency::fromVariant(value("jj")));
    Edit2->setValue(Currency::fromVariant(value("sj")));
    Edit3->setValue(Currency::fromVariant(value("tj")));
    Edit4->setValue(Currency::fromVariant(value("hytj")));
    const QVariant zk = value("zk");
    // No rate shows as an empty box, and BitBtn1Click saves an empty box as no rate, so an
    // untouched null stays null.
    DBEdit1->setText(zk.isNull() ? QString() : QString::number(zk.toDouble()));
    DBCheckBox1->setChecked(CoreSql::flagValue(value("tjsp")));
    // The first ten characters are year, month and day, so a time part is cut off. An empty or
    // unreadable date falls back to today.
    const QDate end = QDate::fromString(value("jzrq").toString().left(10), Qt::ISODate);
    DateTimePicker1->setDate(end.isValid() ? end : Clock::today());
    DBCheckBox1Click();
}

// Saves the editor for the current row and returns true only once the prices are written. Every
// box is read before the write, so a bad entry stops the save with nothing changed.
bool Tfrmspjg::BitBtn1Click()
{
    const QString id = currentId();
    if (id.isEmpty())
        return false;
    GoodsPrices p;
    // An empty box is no discount, not a rate of 0.
    if (!DBEdit1->text().trimmed().isEmpty()) {
        double rate = 1;
        if (!readNumber(DBEdit1, &rate))
            return false;
        p.zk = rate;
    }
    const QPair<MoneyEdit *, const char *> boxes[] = {
        {Edit1, "预设进价"}, {Edit2, "零售价格"}, {Edit3, "普通特价"}, {Edit4, "会员特价"}};
    Currency prices[4];
    // The order of boxes is the order in which prices[] is handed out below: jj, sj, tj, hytj. The
    // two special prices are read even when the offer is off, although SaveGoodsPrices then leaves
    // them out.
    for (int i = 0; i < 4; ++i) {
        const std::optional<Currency> c =
            boxes[i].first->amountForSave(QString::fromUtf8(boxes[i].second));
        if (!c)
            return false;
        prices[i] = *c;
    }
    p.jj = prices[0];
    p.sj = prices[1];
    p.tjsp = DBCheckBox1->isChecked();
    p.tj = prices[2];
    p.hytj = prices[3];
    p.jzrq = DateTimePicker1->date();
    // An empty string means success; anything else is the message to show.
    const QString error = SaveGoodsPrices(id, p);
    if (!error.isEmpty()) {
        TiqApplication::reportError(error);
        return false;
    }
    relocate(id);
    return true;
}

// Nothing is written or reset. The typed values are dropped because btnmodiClick loads the row
// afresh.
void Tfrmspjg::BitBtn2Click()
{
    pnlEditor->hide();
    StatusPanel3->clear();
}

// Greys exactly the three fields that SaveGoodsPrices writes only while the offer is on.
void Tfrmspjg::DBCheckBox1Click()
{
    const bool on = DBCheckBox1->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(Edit3), static_cast<QWidget *>(Edit4),
                       static_cast<QWidget *>(DateTimePicker1)})
        w->setEnabled(on);
}

void Tfrmspjg::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(Edit5), static_cast<QWidget *>(Edit6),
                       static_cast<QWidget *>(DateTimePicker2)})
        w->setEnabled(on);
}

// Turns two rates and an end date into special offers for the selected goods. True means the
// offers were written; an unticked box counts as cancel and gives false.
bool Tfrmspjg::BitBtn3Click()
{
    if (!CheckBox1->isChecked()) {
        BitBtn4Click();
        return false;
    }
    double rate1 = 0, rate2 = 0;
    // The second box is read only if the first was good, so one error is reported at a time.
    if (!readNumber(Edit5, &rate1) || !readNumber(Edit6, &rate2))
        return false;
    // A negative rate would give negative special prices, which the till would charge.
    for (const auto &[rate, box] : {std::pair{rate1, Edit5}, {rate2, Edit6}}) {
        // Both ends are allowed: 0.8 and 1 pass, 1.2 gets the first message and -0.1 the second.
        // The focus goes to the box at fault.
        if (rate > 1 || rate < 0) {
            Msg::show(rate > 1 ? QStringLiteral("折扣值不能大于1")
                               : QStringLiteral("折扣值不能小于0"),
                      QStringLiteral("系统提示"), Msg::Icon::Error, Msg::Ok);
            box->setFocus();
            return false;
        }
    }
    QStringList ids;
    const int idField = ADOQuery1->fieldIndex(QStringLiteral("id"));
    for (const Bookmark &bm : DBGridEh2->selectedBookmarks()) {
        const int row = ADOQuery1->rowOfBookmark(bm);
        // A bookmark that no longer has a row is skipped, so the number in the notice can be lower
        // than the one in the status line.
        if (row >= 0)
            ids << ADOQuery1->cellValue(row, idField).toString();
    }
    // Taken before relocate() queries again, to return to the same row afterwards.
    const QString current = currentId();
    const QString error = SetBatchSpecialPrices(ids, rate1, rate2, DateTimePicker2->date());
    if (!error.isEmpty()) {
        TiqApplication::reportError(error);
        // The panel stays open and the grid locked, so the same selection can be tried again or
        // cancelled.
        return false;
    }
    if (!ids.isEmpty()) {
        // ShowPromptNotice takes no argument; the text goes through PromptText, which is set
        // before the call and emptied after it.
        PromptText = QStringLiteral("共%1件特价商品折扣设置完成!").arg(ids.size());
        ShowPromptNotice();
        PromptText.clear();
    }
    relocate(current);
    DBGridEh2->setEnabled(true);
    StatusPanel3->clear();
    return true;
}

// Also the way out when BitBtn3Click finds its box unticked. Unlocking the grid belongs to closing
// the panel.
void Tfrmspjg::BitBtn4Click()
{
    DBGridEh2->setEnabled(true);
    pnlBatch->hide();
    StatusPanel3->clear();
}

void Tfrmspjg::btnExportClick()
{
    // The notice appears only if the export reports success, while PromptText is emptied either
    // way.
    if (GridExportToExcel(*DBGridEh2, OutputGate::exportOutsideApplications(), this, m_chooser)) {
        PromptText = QStringLiteral("数据导出完成!");
        ShowPromptNotice();
    }
    PromptText.clear();
}

void Tfrmspjg::btnPrintClick()
{
    m_print(*DBGridEh2);
}

void ShowPriceManagement()
{
    // Lives on the stack, so the window and its query are gone when the call returns, and the next
    // call loads the list afresh.
    Tfrmspjg window;
    Modal::exec(window);
}
