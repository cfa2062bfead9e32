#include "stock/bsby.h"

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

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>

namespace {

BillFrameLayout lossLayout()
{
    BillFrameLayout l;
    l.objectName = QStringLiteral("frmbsby");
    l.windowTitle = QStringLiteral("报损报溢");
    l.title = QStringLiteral("商品报损");
    l.namedTitle = true;
    l.firstCaption = QStringLiteral("单据类型(&1)：");
    l.secondCaption = QStringLiteral("仓    库(&2)：");
    l.dateCaption = QStringLiteral("日    期(&3):");
    l.numberCaption = QStringLiteral("单    号：");
    l.remarkLength = RemarkLength;
    l.doubleClickModifies = true;
    l.linesGrid = [](DataSet *lines, QWidget *parent) {
        return StockBill::linesGrid(lines, true, parent);
    };
    return l;
}

} // namespace

StockBillWindow::StockBillWindow(const BillFrameLayout &layout, QWidget *parent)
    : BillFrame(layout, parent)
{
    m_runPicker = [](StockLineTarget &bill) { ShowStockGoodsPicker(bill); };
    m_runLineInput = [](StockLineTarget &line) { ShowStockLineInput(line); };
}

StockBillWindow::~StockBillWindow() = default;

void StockBillWindow::newDraft(const QString &billNo)
{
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

void StockBillWindow::runLineInput(const QString &spid, const QString &name, double quantity)
{
    beforeDialogs();
    StockLineTarget line = bill();
    line.spid = spid;
    line.goodsName = name;
    line.quantity = quantity;
    m_runLineInput(line);
    takeBack(line);
}

void StockBillWindow::deleteLine(const QString &spid)
{
    if (const QString error = DeleteStockBillLine(kind(), billNo(), spid); !error.isEmpty())
        Msg::error(error);
}

void StockBillWindow::dropBill()
{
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
    NewBill();
    fillHandlers();
}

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

QString Tfrmbsby::linesSql() const
{
    const StockBillMode &m = StockBillModeOf(kind());
    return QStringLiteral("select l.spid, s.spmc, s.dw, s.ggxh, s.ys, l.sl, l.bz as bzxx"
                          " from %1 l, spxx s where l.%2=:dh and l.spid=s.id order by l.spid")
        .arg(m.lineTable, m.billColumn);
}

void Tfrmbsby::headerShown(bool hasLines)
{
    // Lines entered under one kind would stay behind under their number if the kind changed.
    firstBox()->setEnabled(!hasLines);
}

void Tfrmbsby::beforeDialogs()
{
    LossMode = kind() == StockBillKind::Loss;
    TransferMode = false;
}

bool Tfrmbsby::book()
{
    const bool loss = kind() == StockBillKind::Loss;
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
    WriteLog(BillLogText(loss ? QStringLiteral("增加商品报损单:") : QStringLiteral("增加商品报溢单:"),
                         r.billNo, r.lines, Currency()),
             QStringLiteral("报损报溢"));
    PromptText = loss ? QStringLiteral("商品报损单添加成功!") : QStringLiteral("商品报溢单添加成功!");
    ShowPromptNotice();
    PromptText.clear();
    remarkBox()->clear();
    secondBox()->setEnabled(true);
    NewBill();
    return true;
}

void ShowLossOverflowBill()
{
    Tfrmbsby w;
    Modal::exec(w);
}
