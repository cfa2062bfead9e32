#include "stock/ckdb.h"

#include "core/AppCatalog.h"
#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/report/ReportDataSetRows.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "shop/BillPrint.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "stock/bsbysp.h"
#include "stock/stockbill_p.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tfrmckdb::Tfrmckdb(QWidget *parent) : QDialog(parent), m_state(QStringLiteral("[未审核]"))
{
    m_runPicker = [] { ShowStockGoodsPicker(); };
    m_runLineInput = [] { ShowStockLineInput(); };
    setObjectName(QStringLiteral("frmckdb"));
    setWindowTitle(QStringLiteral("库存调拨"));

    auto *title = new QLabel(QStringLiteral("库存调拨"));
    title->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: bold;"));
    ComboBox1 = new QComboBox;
    ComboBox2 = new QComboBox;
    ComboBox1->setMinimumContentsLength(8);
    ComboBox2->setMinimumContentsLength(8);
    DateTimePicker1 = new QDateTimeEdit;
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Label_dh = new QLabel;
    Label_dh->setStyleSheet(QStringLiteral("color: red;"));
    ComboBoxjbr = new QComboBox;
    bz = new QLineEdit;

    auto *head = new QGridLayout;
    StockBill::addField(head, 0, 0, QStringLiteral("调出仓库(&1)："), ComboBox1);
    StockBill::addField(head, 0, 2, QStringLiteral("调入仓库(&2)："), ComboBox2);
    StockBill::addField(head, 0, 4, QStringLiteral("调拨日期(&3)："), DateTimePicker1);
    head->addWidget(Label_dh, 0, 6);

    btnAdd = new QPushButton(QStringLiteral("添加商品(F2)"));
    btnModi = new QPushButton(QStringLiteral("修改商品(F3)"));
    btnDel = new QPushButton(QStringLiteral("删除商品(F4)"));
    btnPrint = new QPushButton(QStringLiteral("打印单据(F9)"));
    btnPanel = new QWidget;
    auto *panel = new QHBoxLayout(btnPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(btnModi);
    panel->addWidget(btnDel);
    panel->addWidget(btnPrint);
    auto *tools = new QHBoxLayout;
    tools->addWidget(btnAdd);
    tools->addWidget(btnPanel);
    tools->addStretch();

    m_lines = new DataSet(Db::shared(), this);
    m_lines->setReadOnly(true);
    DBGridEh2 = StockBill::linesGrid(m_lines, false, this);

    auto *foot = new QGridLayout;
    StockBill::addField(foot, 0, 0, QStringLiteral("经 办 人(&4)："), ComboBoxjbr);
    StockBill::addField(foot, 0, 2, QStringLiteral("备    注(&5)："), bz);
    foot->setColumnStretch(3, 1);
    btnSave = new QPushButton(QStringLiteral("确认(F5)"));
    btnExit = new QPushButton(QStringLiteral("退出(F6)"));
    foot->addWidget(btnSave, 0, 4);
    foot->addWidget(btnExit, 0, 5);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(title, 0, Qt::AlignHCenter);
    outer->addLayout(head);
    outer->addLayout(tools);
    outer->addWidget(DBGridEh2, 1);
    outer->addLayout(foot);
    resize(860, 520);
    for (QPushButton *b : {btnAdd, btnModi, btnDel, btnPrint, btnSave, btnExit})
        b->setAutoDefault(false);
    NameControls({{ComboBox1, "ComboBox1"}, {ComboBox2, "ComboBox2"},
                  {DateTimePicker1, "DateTimePicker1"}, {Label_dh, "Label_dh"},
                  {btnAdd, "btnAdd"}, {btnPanel, "btnPanel"}, {btnModi, "btnModi"},
                  {btnDel, "btnDel"}, {btnPrint, "btnPrint"}, {DBGridEh2, "DBGridEh2"},
                  {ComboBoxjbr, "ComboBoxjbr"}, {bz, "bz"}, {btnSave, "btnSave"},
                  {btnExit, "btnExit"}});

    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(ComboBoxjbr, &QComboBox::activated, this, [this](int i) {
        CurHandlerId = m_handlerIds.value(i);
    });
    connect(DateTimePicker1, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_settingDate)
            DateTimePicker1Change();
    });
    connect(btnAdd, &QPushButton::clicked, this, &Tfrmckdb::btnAddClick);
    connect(btnModi, &QPushButton::clicked, this, &Tfrmckdb::btnModiClick);
    connect(btnDel, &QPushButton::clicked, this, &Tfrmckdb::btnDelClick);
    connect(btnPrint, &QPushButton::clicked, this, &Tfrmckdb::btnPrintClick);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnExit, &QPushButton::clicked, this, &Tfrmckdb::reject);
    KeyPreview::install(this, [this](QKeyEvent *e) {
        switch (e->key()) {
        case Qt::Key_Escape:
        case Qt::Key_F6:
            reject();
            return true;
        case Qt::Key_F2:
            btnAddClick();
            return true;
        case Qt::Key_F3:
            btnModiClick();
            return true;
        case Qt::Key_F4:
            btnDelClick();
            return true;
        case Qt::Key_F5:
            btnSaveClick();
            return true;
        case Qt::Key_F9:
            btnPrintClick();
            return true;
        default:
            return false;
        }
    });

    // Set for the window's life: F3 and F4 work on the transfer's lines from the start.
    TransferMode = true;
    BillDate = Clock::now();
    m_settingDate = true;
    DateTimePicker1->setDateTime(BillDate);
    m_settingDate = false;
    newNumber();
    try {
        FillComboDistinct(ComboBox1, QStringLiteral("ckxx"), QStringLiteral("ckmc"));
        FillComboDistinct(ComboBox2, QStringLiteral("ckxx"), QStringLiteral("ckmc"));
    } catch (...) {
    }
    ComboBox1->setCurrentIndex(-1);
    ComboBox2->setCurrentIndex(-1);
    m_handlerIds = FillHandlerBox(ComboBoxjbr);
    ComboBoxjbr->setCurrentIndex(m_handlerIds.isEmpty() ? -1 : 0);
    CurHandlerId = m_handlerIds.value(0);
    reloadLines();
}

Tfrmckdb::~Tfrmckdb()
{
    TransferMode = false;
}

bool Tfrmckdb::hasLines() const
{
    return m_lines->active() && !m_lines->isEmpty();
}

void Tfrmckdb::newNumber()
{
    try {
        CurTransferNo = NextTransferNo(BillDate);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    CurBillNo = CurTransferNo;
    Label_dh->setText(QStringLiteral("调拨单号:") + CurTransferNo);
}

void Tfrmckdb::ComboBox1Change()
{
    CurWarehouseName = ComboBox1->currentText();
    try {
        CurWarehouseId = GetWarehouseIdByName(CurWarehouseName);
    } catch (...) {
    }
}

void Tfrmckdb::ComboBox2Change()
{
    CurWarehouseName = ComboBox2->currentText();
    try {
        m_inWarehouseId = GetWarehouseIdByName(CurWarehouseName);
    } catch (...) {
    }
}

void Tfrmckdb::DateTimePicker1Change()
{
    BillDate = DateTimePicker1->dateTime();
    newNumber();
    reloadLines();
}

void Tfrmckdb::reloadLines()
{
    try {
        OpenDataSet(m_lines,
                    QStringLiteral("select l.spid, s.spmc, s.dw, s.ggxh, s.ys, l.sl from dbsp l,"
                                   " spxx s where l.dbid=:dh and l.spid=s.id order by l.spid"),
                    {{QStringLiteral("dh"), CurTransferNo}});
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    const bool lines = hasLines();
    btnPanel->setVisible(lines);
    DateTimePicker1->setEnabled(!lines);
    ComboBox1->setEnabled(!lines);
    ComboBox2->setEnabled(!lines);
}

void Tfrmckdb::btnAddClick()
{
    const auto refuse = [](const QString &text) {
        Msg::show(text, Msg::DefaultCaption, Msg::Icon::Error, Msg::Ok);
    };
    if (ComboBox1->currentIndex() < 0)
        return refuse(QStringLiteral("选择调出仓库！"));
    if (ComboBox2->currentIndex() < 0)
        return refuse(QStringLiteral("选择调入仓库！"));
    if (ComboBox1->currentText() == ComboBox2->currentText())
        return refuse(QStringLiteral("仓库不能相同！"));
    // The picker lists the out warehouse's goods, whichever box was changed last.
    ComboBox1Change();
    DefaultQty = 1;
    TransferMode = true;
    CurBillNo = CurTransferNo;
    m_runPicker();
    reloadLines();
}

void Tfrmckdb::btnModiClick()
{
    if (!hasLines())
        return;
    CurGoodsId = m_lines->fieldByName(QStringLiteral("spid"))->asString();
    CurGoodsName = m_lines->fieldByName(QStringLiteral("spmc"))->asString();
    DefaultQty = m_lines->fieldByName(QStringLiteral("sl"))->value().toDouble();
    TransferMode = true;
    CurBillNo = CurTransferNo;
    ComboBox1Change();
    m_runLineInput();
    reloadLines();
}

void Tfrmckdb::btnDelClick()
{
    if (!hasLines())
        return;
    try {
        DeleteTransferLossLine(CurTransferNo, m_lines->fieldByName(QStringLiteral("spid"))->asString(),
                               true, false);
    } catch (...) {
    }
    reloadLines();
}

bool Tfrmckdb::btnSaveClick()
{
    if (ComboBoxjbr->currentIndex() < 0) {
        ComboBoxjbr->setFocus();
        Msg::show(QStringLiteral("请选择经办人"), Msg::DefaultCaption, Msg::Icon::Information, Msg::Ok);
        return false;
    }
    if (!hasLines()) {
        m_transaction.rollback();
        QDialog::reject();
        return false;
    }
    if (!Msg::confirm(QStringLiteral("单据保存后不能再修改，是否确定保存?")))
        return false;
    m_state = QStringLiteral("[未审核]");
    StockTransferBill b;
    b.billNo = CurTransferNo;
    b.outWarehouseName = ComboBox1->currentText();
    b.inWarehouseName = ComboBox2->currentText();
    try {
        b.outWarehouseId = GetWarehouseIdByName(b.outWarehouseName);
        b.inWarehouseId = GetWarehouseIdByName(b.inWarehouseName);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
        return false;
    }
    b.handlerName = ComboBoxjbr->currentText();
    b.operatorName = CurUserName;
    b.moment = DateTimePicker1->dateTime();
    const StockBillResult r = StockBill::bookAndCommit(
        m_transaction, StockBillKind::Transfer, CurTransferNo, b.outWarehouseId,
        [&] { return BookStockTransfer(b); });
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
    const Report::DataSetRows rows(*m_lines);
    job.lines = &rows;
    job.variables = {{QStringLiteral("oldck"), ComboBox1->currentText()},
                     {QStringLiteral("newck"), ComboBox2->currentText()},
                     {QStringLiteral("rq"), DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd"))},
                     {QStringLiteral("dh"), CurTransferNo},
                     {QStringLiteral("jbr"), ComboBoxjbr->currentText()},
                     {QStringLiteral("czy"), CurUserName},
                     {QStringLiteral("bz"), bz->text().trimmed()}};
    PrintBill(job, this);
}

void Tfrmckdb::reject()
{
    if (hasLines()) {
        switch (Msg::ask(QStringLiteral("当前单据未保存，是否保存?"),
                         Msg::Yes | Msg::No | Msg::Cancel)) {
        case Msg::Yes:
            btnSaveClick();
            return;
        case Msg::No:
            break;
        default:
            return;
        }
    }
    m_transaction.rollback();
    QDialog::reject();
}

void ShowStockTransfer()
{
    Tfrmckdb w;
    Modal::exec(w);
}
