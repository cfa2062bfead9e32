/*
 * Moves goods between two warehouses through a draft transfer bill that is booked and can be
 * printed. The window fills in the hooks of StockBillWindow: a new date renews the draft number,
 * readyToAdd checks the two warehouses, and book passes the header to BookStockTransfer and then
 * starts the next draft. The state shared with the goods dialogs lies in globals such as
 * TransferMode and CurWarehouseId, so it has to be right before a dialog opens.
 */
#include "stock/ckdb.h"

#include "core/AppCatalog.h"
#include "core/Globals.h"
#include "platform/db/Statement.h"
#include "platform/report/ReportDataSetRows.h"
#include "platform/text/Clock.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "shop/BillPrint.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "stock/bsbysp.h"
#include "stock/stockbill_p.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>

namespace {

StockBillLayout transferLayout()
{
    StockBillLayout l;
    l.objectName = QStringLiteral("frmckdb");
    l.windowTitle = QStringLiteral("库存调拨");
    l.title = QStringLiteral("库存调拨");
    l.firstCaption = QStringLiteral("调出仓库(&1)：");
    l.secondCaption = QStringLiteral("调入仓库(&2)：");
    l.dateCaption = QStringLiteral("调拨日期(&3)：");
    l.numberCaption = QStringLiteral("调拨单号:");
    l.linesGrid = [](DataSet *lines, QWidget *parent) {
        return StockBill::linesGrid(lines, false, parent);
    };
    return l;
}

} // namespace

Tfrmckdb::Tfrmckdb(QWidget *parent)
    : StockBillWindow(transferLayout(), parent), m_state(QStringLiteral("[未审核]"))
{
    firstBox()->setMinimumContentsLength(8);
    secondBox()->setMinimumContentsLength(8);
    addLineButton(new QPushButton(QStringLiteral("打印单据(F9)")), "btnPrint", Qt::Key_F9,
                  [this] { btnPrintClick(); });

    // Set for the window's life: F3 and F4 work on the transfer's lines from the start.
    TransferMode = true;
    // BillDate has to be set before newNumber, which derives the transfer number from it.
    BillDate = Clock::now();
    showDate(BillDate);
    newNumber();
    try {
        FillComboDistinct(firstBox(), QStringLiteral("ckxx"), QStringLiteral("ckmc"));
        FillComboDistinct(secondBox(), QStringLiteral("ckxx"), QStringLiteral("ckmc"));
    } catch (...) {
    }
    // Filling an empty combo box selects its first entry. Index -1 undoes that, so readyToAdd
    // refuses until both warehouses have been picked.
    firstBox()->setCurrentIndex(-1);
    secondBox()->setCurrentIndex(-1);
    fillHandlers();
    reloadLines();
}

Tfrmckdb::~Tfrmckdb()
{
    // The flag is global and outlives the window; left set, code that runs afterwards would still
    // see a transfer.
    TransferMode = false;
}

void Tfrmckdb::newNumber()
{
    try {
        CurTransferNo = NextTransferNo(BillDate);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    newDraft(CurTransferNo);
}

void Tfrmckdb::ComboBox1Change()
{
    CurWarehouseName = firstBox()->currentText();
    try {
        CurWarehouseId = GetWarehouseIdByName(CurWarehouseName);
    } catch (...) {
    }
}

// Overwrites the CurWarehouseName it shares with the out box but leaves CurWarehouseId alone,
// which is why beforeDialogs runs ComboBox1Change again.
void Tfrmckdb::ComboBox2Change()
{
    CurWarehouseName = secondBox()->currentText();
    try {
        m_inWarehouseId = GetWarehouseIdByName(CurWarehouseName);
    } catch (...) {
    }
}

// The number depends on the date, so a new date means a new draft, and the lines are read again
// under its number.
void Tfrmckdb::DateTimePicker1Change()
{
    BillDate = dateBox()->dateTime();
    newNumber();
    reloadLines();
}

QString Tfrmckdb::linesSql() const
{
    return QStringLiteral("select l.spid, s.spmc, s.dw, s.ggxh, s.ys, l.sl from dbsp l,"
                          " spxx s where l.dbid=:dh and l.spid=s.id order by l.spid");
}

// Lines belong to one pair of warehouses, so both boxes are locked while the draft has lines and
// open again when it has none.
void Tfrmckdb::headerShown(bool hasLines)
{
    firstBox()->setEnabled(!hasLines);
    secondBox()->setEnabled(!hasLines);
}

bool Tfrmckdb::readyToAdd()
{
    const auto refuse = [](const QString &text) {
        Msg::show(text, Msg::DefaultCaption, Msg::Icon::Error, Msg::Ok);
        return false;
    };
    if (firstBox()->currentIndex() < 0)
        return refuse(QStringLiteral("选择调出仓库！"));
    if (secondBox()->currentIndex() < 0)
        return refuse(QStringLiteral("选择调入仓库！"));
    // Comes after the two index tests: two unselected boxes both give an empty text and would be
    // reported as the same warehouse.
    if (firstBox()->currentText() == secondBox()->currentText())
        return refuse(QStringLiteral("仓库不能相同！"));
    return true;
}

void Tfrmckdb::beforeDialogs()
{
    // The dialogs work in the out warehouse, whichever box was changed last.
    ComboBox1Change();
    TransferMode = true;
}

bool Tfrmckdb::book()
{
    m_state = QStringLiteral("[未审核]");
    StockTransferBill b;
    b.billNo = billNo();
    b.outWarehouseName = firstBox()->currentText();
    b.inWarehouseName = secondBox()->currentText();
    try {
        // Both ids are looked up afresh from the names on screen, not taken from globals that the
        // last changed box or a dialog may have set. A failed lookup ends here with the draft
        // unbooked.
        b.outWarehouseId = GetWarehouseIdByName(b.outWarehouseName);
        b.inWarehouseId = GetWarehouseIdByName(b.inWarehouseName);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
        return false;
    }
    b.handlerName = handlerBox()->currentText();
    b.operatorName = CurUserName;
    b.moment = dateBox()->dateTime();
    const StockBillResult r = BookStockTransfer(b);
    // After a failed booking the draft keeps its number, and the lines are read again to show what
    // is stored now.
    if (!r.ok) {
        Msg::error(r.error);
        reloadLines();
        return false;
    }
    WriteLog(QStringLiteral("增加商品调拨单:%1,共%2商品,从%3到%4")
                 .arg(r.billNo)
                 .arg(r.lines)
                 .arg(b.outWarehouseName, b.inWarehouseName),
             QStringLiteral("库存调拨"));
    PromptText = QStringLiteral("商品调拨登记成功!");
    ShowPromptNotice();
    PromptText.clear();
    m_state = QStringLiteral("[未审核]");
    // The number just booked is used up. The new one has to come first, so that reloadLines shows
    // the lines of the new draft.
    newNumber();
    reloadLines();
    return true;
}

void Tfrmckdb::btnPrintClick()
{
    BillPrintJob job;
    job.templateName = QStringLiteral("dbd.rmf");
    job.company = CompanyVariables::IssuerShortName;
    job.state = m_state;
    // The job holds only a pointer to rows, so rows has to live until PrintBill returns.
    const Report::DataSetRows rows(*lines());
    job.lines = &rows;
    job.variables = {{QStringLiteral("oldck"), firstBox()->currentText()},
                     {QStringLiteral("newck"), secondBox()->currentText()},
                     {QStringLiteral("rq"), dateBox()->date().toString(QStringLiteral("yyyy-MM-dd"))},
                     {QStringLiteral("dh"), billNo()},
                     {QStringLiteral("jbr"), handlerBox()->currentText()},
                     {QStringLiteral("czy"), CurUserName},
                     {QStringLiteral("bz"), remarkBox()->text().trimmed()}};
    PrintBill(job, this);
}

void ShowStockTransfer()
{
    Tfrmckdb w;
    Modal::exec(w);
}
