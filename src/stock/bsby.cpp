/*
 * Builds the window that stock bills share and, on top of it, the loss and overflow bill. A dialog
 * gets the bill as a StockLineTarget from bill(); takeBack() then adopts the number it comes back
 * with and whether that number is claimed. The claim steers the rest: linesNumber() offers lines
 * and dropBill() discards them under a claimed number, not before. Saving runs the common checks,
 * then book(), which hands the bill to BookLossOverflowBill() and starts a new one. The warehouse
 * travels in the shared CurWarehouseId and CurWarehouseName, so ComboBox2Change() has to run
 * before they are read.
 */
#include "stock/bsby.h"

#include "platform/ui/TextContrast.h"
#include "core/AppCatalog.h"
#include "core/Globals.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "shop/BillBooking.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "stock/bsbysp.h"
#include "stock/stockbill_p.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/ChineseDates.h"
#include "platform/ui/DataGrid.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

StockBillLayout lossLayout()
{
    StockBillLayout l;
    l.objectName = QStringLiteral("frmbsby");
    l.windowTitle = QStringLiteral("报损报溢");
    l.title = QStringLiteral("商品报损");
    l.namedTitle = true;
    l.firstCaption = QStringLiteral("单据类型(&1)：");
    l.secondCaption = QStringLiteral("仓    库(&2)：");
    l.dateCaption = QStringLiteral("日    期(&3):");
    l.numberCaption = QStringLiteral("单    号：");
    // The same length at which BookLossOverflowBill() cuts the remark; a longer limit here would
    // let typed text be lost in the booking.
    l.remarkLength = RemarkLength;
    l.doubleClickModifies = true;
    l.linesGrid = [](DataSet *lines, QWidget *parent) {
        return StockBill::linesGrid(lines, true, parent);
    };
    return l;
}

} // namespace

StockBillWindow::StockBillWindow(const StockBillLayout &layout, QWidget *parent)
    : BillFrame(layout, parent), m_numberCaption(layout.numberCaption)
{
    // The grid leads the tab order, the header's boxes follow.
    linesGrid()->setParent(this);
    titleLabel()->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: bold;"));
    if (layout.namedTitle)
        titleLabel()->setObjectName(QStringLiteral("Label_title"));
    ComboBox1 = new QComboBox;
    ComboBox2 = new QComboBox;
    SetChineseDateFormat(dateBox(), QStringLiteral("yyyy-MM-dd"));
    Label_dh = new QLabel;
    SetAccentText(Label_dh, Qt::red);

    auto *head = new QGridLayout;
    AddBillField(head, 0, 0, layout.firstCaption, ComboBox1);
    AddBillField(head, 0, 2, layout.secondCaption, ComboBox2);
    AddBillField(head, 0, 4, layout.dateCaption, dateBox());
    head->addWidget(Label_dh, 0, 6);

    auto *tools = new QHBoxLayout;
    tools->addWidget(addButton());
    tools->addWidget(lineButtons());
    tools->addStretch();

    auto *foot = new QGridLayout;
    AddBillField(foot, 0, 0, QStringLiteral("经 办 人(&4)："), handlerBox());
    AddBillField(foot, 0, 2, QStringLiteral("备    注(&5)："), remarkBox());
    foot->setColumnStretch(3, 1);
    foot->addWidget(saveButton(), 0, 4);
    foot->addWidget(exitButton(), 0, 5);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(titleLabel(), 0, Qt::AlignHCenter);
    outer->addLayout(head);
    outer->addLayout(tools);
    outer->addWidget(linesGrid(), 1);
    outer->addLayout(foot);
    resize(860, 520);
    NameControls({{ComboBox1, "ComboBox1"}, {ComboBox2, "ComboBox2"}, {Label_dh, "Label_dh"}});
    // activated fires for a choice by the user and not for setCurrentIndex(), so code that sets a
    // box itself has to call the change handler too, as the Tfrmbsby constructor does.
    connect(ComboBox1, &QComboBox::activated, this, [this] { firstBoxChanged(); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { secondBoxChanged(); });

    m_runPicker = [](StockLineTarget &bill) { ShowStockGoodsPicker(bill); };
    m_runLineInput = [](StockLineTarget &line) { ShowStockLineInput(line); };
}

StockBillWindow::~StockBillWindow() = default;

void StockBillWindow::numberShown(const QString &billNo)
{
    Label_dh->setText(m_numberCaption + billNo);
}

void StockBillWindow::newDraft(const QString &billNo)
{
    // The claim falls before the number changes, so that linesNumber() cannot offer lines under
    // the fresh number.
    m_claimed = false;
    setBillNo(billNo);
}

QString StockBillWindow::linesNumber() const
{
    return m_claimed ? billNo() : QString();
}

void StockBillWindow::linesShown(bool hasLines)
{
    // With its last line gone the number is free again: the next first line claims anew.
    if (!hasLines)
        m_claimed = false;
    headerShown(hasLines);
}

// firstLine is the claim turned round: true asks the line's write to claim a number, false to stay
// with billNo. The warehouse is the shared CurWarehouseId, so beforeDialogs() has to run first.
StockLineTarget StockBillWindow::bill() const
{
    StockLineTarget t;
    t.kind = kind();
    t.billNo = billNo();
    t.firstLine = !m_claimed;
    t.billDate = dateBox()->dateTime();
    t.warehouseId = CurWarehouseId;
    t.operatorName = CurUserName;
    return t;
}

// The number can differ from the one sent: if the window showed A and another bill took A
// meanwhile, the first line may have gone to B, and the window changes to B. A firstLine that is
// still true leaves the bill unclaimed.
void StockBillWindow::takeBack(const StockLineTarget &bill)
{
    if (bill.billNo != billNo())
        setBillNo(bill.billNo);
    m_claimed = !bill.firstLine;
}

void StockBillWindow::runPicker()
{
    beforeDialogs();
    StockLineTarget t = bill();
    m_runPicker(t);
    takeBack(t);
}

void StockBillWindow::runLineInput()
{
    beforeDialogs();
    StockLineTarget line = bill();
    // Goods, name and quantity come from the current row of the lines, so the dialog starts from
    // the values it is to change.
    line.spid = lines()->fieldByName(QStringLiteral("spid"))->asString();
    line.goodsName = lines()->fieldByName(QStringLiteral("spmc"))->asString();
    line.quantity = lines()->fieldByName(QStringLiteral("sl"))->value().toDouble();
    m_runLineInput(line);
    takeBack(line);
}

// Answers true after a refusal as well; the message has told the user by then.
bool StockBillWindow::deleteLine()
{
    const QString spid = lines()->fieldByName(QStringLiteral("spid"))->asString();
    if (const QString error = DeleteStockBillLine(kind(), billNo(), spid); !error.isEmpty())
        Msg::error(error);
    return true;
}

bool StockBillWindow::save()
{
    if (handlerBox()->currentIndex() < 0) {
        handlerBox()->setFocus();
        Msg::show(QStringLiteral("请选择经办人"), Msg::DefaultCaption, Msg::Icon::Information, Msg::Ok);
        return false;
    }
    // An empty bill is not booked: its claim is dropped and the window closes. The qualified call
    // runs QDialog's own reject() and no override of it, and the answer is false because nothing
    // was saved.
    if (!hasLines()) {
        dropBill();
        QDialog::reject();
        return false;
    }
    if (!Msg::confirm(QStringLiteral("单据保存后不能再修改，是否确定保存?")))
        return false;
    return book();
}

bool StockBillWindow::mayLeave()
{
    if (hasLines()) {
        switch (Msg::ask(QStringLiteral("当前单据未保存，是否保存?"),
                         Msg::Yes | Msg::No | Msg::Cancel)) {
        case Msg::Yes:
            // The window stays open whatever save() answers: after a refusal the user can correct
            // the bill, and after a booking Tfrmbsby goes on to a new one.
            save();
            return false;
        case Msg::No:
            break;
        default:
            return false;
        }
    }
    dropBill();
    return true;
}

void StockBillWindow::dropBill()
{
    // Without a claim, lines under this number are another window's draft, and discarding them
    // would delete that window's work.
    if (!m_claimed)
        return;
    if (const QString error = DiscardDraftLines(billNo(), StockBillDraft(kind())); !error.isEmpty())
        Msg::error(error);
    m_claimed = false;
}

// ---- the loss and overflow bill ----------------------------------------------------------------

Tfrmbsby::Tfrmbsby(QWidget *parent) : StockBillWindow(lossLayout(), parent)
{
    firstBox()->addItems({QStringLiteral("商品报损"), QStringLiteral("商品报溢")});

    TransferMode = false;
    LossMode = true;
    try {
        FillComboDistinct(secondBox(), QStringLiteral("ckxx"), QStringLiteral("ckmc"));
        if (secondBox()->count() > 0) {
            secondBox()->setCurrentIndex(0);
            ComboBox2Change();
        }
    } catch (...) {
    }
    // Called here and not in the base constructor: kind() is pure virtual in StockBillWindow and
    // reaches this class's version once the base is built.
    NewBill();
    fillHandlers();
}

// Rests on the order in which the constructor fills the box: index 0 is a loss, 1 an overflow. No
// selection (-1) counts as a loss.
StockBillKind Tfrmbsby::kind() const
{
    return firstBox()->currentIndex() == 1 ? StockBillKind::Overflow : StockBillKind::Loss;
}

void Tfrmbsby::NewBill()
{
    // The number's day and the date shown are both today: a number of an earlier day beside
    // today's date would be booked under the wrong day.
    BillDate = Clock::now();
    try {
        newDraft(NextLossOverflowNo(kind() == StockBillKind::Loss, BillDate));
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    showDate(BillDate);
    remarkBox()->clear();
    reloadLines();
}

// A change of kind needs a new number, as each kind has its own series: choosing index 1 sets
// LossMode to false, and NewBill() asks for a "BY" number in place of a "BS" one.
void Tfrmbsby::ComboBox1Change()
{
    titleLabel()->setText(firstBox()->currentText());
    LossMode = kind() == StockBillKind::Loss;
    NewBill();
}

void Tfrmbsby::ComboBox2Change()
{
    CurWarehouseName = secondBox()->currentText();
    try {
        CurWarehouseId = GetWarehouseIdByName(CurWarehouseName);
    } catch (...) {
    }
}

// The number's day follows the box, where NewBill() sets it back to today. The kind is unchanged,
// so title and LossMode stay.
void Tfrmbsby::DateTimePicker1Change()
{
    BillDate = dateBox()->dateTime();
    try {
        newDraft(NextLossOverflowNo(kind() == StockBillKind::Loss, BillDate));
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    remarkBox()->clear();
    reloadLines();
}

// The inner join leaves out a line whose goods row is missing; the booking reads with a left join
// and refuses the bill for it.
QString Tfrmbsby::linesSql() const
{
    const StockBillMode &m = StockBillModeOf(kind());
    return QStringLiteral("select l.spid, s.spmc, s.dw, s.ggxh, s.ys, l.sl, l.bz as bzxx"
                          " from %1 l, spxx s where l.%2=:dh and l.spid=s.id order by l.spid")
        .arg(m.lineTable, m.billColumn);
}

void Tfrmbsby::headerShown(bool hasLines)
{
    // Lines entered under one kind would stay behind under their number if the kind changed;
    // lines priced at one warehouse's cost would be booked against another's stock.
    firstBox()->setEnabled(!hasLines);
    secondBox()->setEnabled(!hasLines);
}

void Tfrmbsby::beforeDialogs()
{
    LossMode = kind() == StockBillKind::Loss;
    TransferMode = false;
    // The dialogs work in the warehouse the box shows.
    ComboBox2Change();
}

bool Tfrmbsby::book()
{
    const bool loss = kind() == StockBillKind::Loss;
    // Booked against the warehouse its lines were entered in, which the box shows.
    ComboBox2Change();
    LossOverflowBill b;
    b.loss = loss;
    b.billNo = billNo();
    b.warehouseId = CurWarehouseId;
    b.warehouseName = CurWarehouseName;
    b.handlerId = handlerId();
    b.handlerName = handlerBox()->currentText();
    b.operatorName = CurUserName;
    b.moment = dateBox()->dateTime();
    b.remark = remarkBox()->text().trimmed();
    const StockBillResult r = BookLossOverflowBill(b);
    if (!r.ok) {
        Msg::error(r.error);
        reloadLines();
        return false;
    }
    // Log and notice come after the booking has succeeded, so a refused bill leaves neither. The
    // notice's text is passed in the shared PromptText, which is emptied again afterwards.
    WriteLog(BillLogText(loss ? QStringLiteral("增加商品报损单:") : QStringLiteral("增加商品报溢单:"),
                         r.billNo, r.lines, Currency()),
             QStringLiteral("报损报溢"));
    PromptText = loss ? QStringLiteral("商品报损单添加成功!") : QStringLiteral("商品报溢单添加成功!");
    ShowPromptNotice();
    PromptText.clear();
    remarkBox()->clear();
    secondBox()->setEnabled(true);
    // Once the new number is drawn, newDraft() ends the claim on the booked one; if it stayed,
    // closing the window would make dropBill() discard lines under the number just booked.
    NewBill();
    return true;
}

void ShowLossOverflowBill()
{
    Tfrmbsby w;
    Modal::exec(w);
}
