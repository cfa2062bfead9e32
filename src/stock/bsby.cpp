#include "stock/bsby.h"

#include "core/AppCatalog.h"
#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "shop/BillBooking.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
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

Tfrmbsby::Tfrmbsby(QWidget *parent) : QDialog(parent)
{
    m_runPicker = [] { ShowStockGoodsPicker(); };
    m_runLineInput = [] { ShowStockLineInput(); };
    setObjectName(QStringLiteral("frmbsby"));
    setWindowTitle(QStringLiteral("报损报溢"));

    Label_title = new QLabel(QStringLiteral("商品报损"));
    Label_title->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: bold;"));
    ComboBox1 = new QComboBox;
    ComboBox1->addItems({QStringLiteral("商品报损"), QStringLiteral("商品报溢")});
    ComboBox2 = new QComboBox;
    DateTimePicker1 = new QDateTimeEdit;
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Label_dh = new QLabel;
    Label_dh->setStyleSheet(QStringLiteral("color: red;"));
    ComboBoxjbr = new QComboBox;
    bz = new QLineEdit;
    bz->setMaxLength(RemarkLength);

    auto *head = new QGridLayout;
    StockBill::addField(head, 0, 0, QStringLiteral("单据类型(&1)："), ComboBox1);
    StockBill::addField(head, 0, 2, QStringLiteral("仓    库(&2)："), ComboBox2);
    StockBill::addField(head, 0, 4, QStringLiteral("日    期(&3):"), DateTimePicker1);
    head->addWidget(Label_dh, 0, 6);

    btnAdd = new QPushButton(QStringLiteral("添加商品(F2)"));
    btnModi = new QPushButton(QStringLiteral("修改商品(F3)"));
    btnDel = new QPushButton(QStringLiteral("删除商品(F4)"));
    btnPanel = new QWidget;
    auto *panel = new QHBoxLayout(btnPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(btnModi);
    panel->addWidget(btnDel);
    auto *tools = new QHBoxLayout;
    tools->addWidget(btnAdd);
    tools->addWidget(btnPanel);
    tools->addStretch();

    m_lines = new DataSet(Db::shared(), this);
    m_lines->setReadOnly(true);
    DBGridEh2 = StockBill::linesGrid(m_lines, true, this);

    auto *foot = new QGridLayout;
    StockBill::addField(foot, 0, 0, QStringLiteral("经 办 人(&4)："), ComboBoxjbr);
    StockBill::addField(foot, 0, 2, QStringLiteral("备    注(&5)："), bz);
    foot->setColumnStretch(3, 1);
    btnSave = new QPushButton(QStringLiteral("确认(F5)"));
    btnExit = new QPushButton(QStringLiteral("退出(F6)"));
    foot->addWidget(btnSave, 0, 4);
    foot->addWidget(btnExit, 0, 5);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(Label_title, 0, Qt::AlignHCenter);
    outer->addLayout(head);
    outer->addLayout(tools);
    outer->addWidget(DBGridEh2, 1);
    outer->addLayout(foot);
    resize(860, 520);
    for (QPushButton *b : {btnAdd, btnModi, btnDel, btnSave, btnExit})
        b->setAutoDefault(false);
    NameControls({{Label_title, "Label_title"}, {ComboBox1, "ComboBox1"}, {ComboBox2, "ComboBox2"},
                  {DateTimePicker1, "DateTimePicker1"}, {Label_dh, "Label_dh"},
                  {btnAdd, "btnAdd"}, {btnPanel, "btnPanel"}, {btnModi, "btnModi"},
                  {btnDel, "btnDel"}, {DBGridEh2, "DBGridEh2"}, {ComboBoxjbr, "ComboBoxjbr"},
                  {bz, "bz"}, {btnSave, "btnSave"}, {btnExit, "btnExit"}});

    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(ComboBoxjbr, &QComboBox::activated, this, [this](int i) {
        CurHandlerId = m_handlerIds.value(i);
    });
    connect(DateTimePicker1, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_settingDate)
            DateTimePicker1Change();
    });
    connect(btnAdd, &QPushButton::clicked, this, &Tfrmbsby::btnAddClick);
    connect(btnModi, &QPushButton::clicked, this, &Tfrmbsby::btnModiClick);
    connect(btnDel, &QPushButton::clicked, this, &Tfrmbsby::btnDelClick);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnExit, &QPushButton::clicked, this, &Tfrmbsby::reject);
    connect(DBGridEh2, &DataGrid::cellDoubleClicked, this, [this](int, int) { btnModiClick(); });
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
        default:
            return false;
        }
    });

    TransferMode = false;
    LossMode = true;
    try {
        FillComboDistinct(ComboBox2, QStringLiteral("ckxx"), QStringLiteral("ckmc"));
        if (ComboBox2->count() > 0) {
            ComboBox2->setCurrentIndex(0);
            ComboBox2Change();
        }
    } catch (...) {
    }
    NewBill();
    m_handlerIds = FillHandlerBox(ComboBoxjbr);
    ComboBoxjbr->setCurrentIndex(m_handlerIds.isEmpty() ? -1 : 0);
    CurHandlerId = m_handlerIds.value(0);
}

Tfrmbsby::~Tfrmbsby() = default;

StockBillKind Tfrmbsby::kind() const
{
    return ComboBox1->currentIndex() == 1 ? StockBillKind::Overflow : StockBillKind::Loss;
}

bool Tfrmbsby::hasLines() const
{
    return m_lines->active() && !m_lines->isEmpty();
}

void Tfrmbsby::NewBill()
{
    // The number's day and the date shown are both today: a number of an earlier day beside
    // today's date would be booked under the wrong day.
    BillDate = Clock::now();
    try {
        CurBillNo = NextLossOverflowNo(kind() == StockBillKind::Loss, BillDate);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    m_settingDate = true;
    DateTimePicker1->setDateTime(BillDate);
    m_settingDate = false;
    Label_dh->setText(QStringLiteral("单    号：") + CurBillNo);
    bz->clear();
    reloadLines();
}

void Tfrmbsby::ComboBox1Change()
{
    Label_title->setText(ComboBox1->currentText());
    LossMode = kind() == StockBillKind::Loss;
    NewBill();
}

void Tfrmbsby::ComboBox2Change()
{
    CurWarehouseName = ComboBox2->currentText();
    try {
        CurWarehouseId = GetWarehouseIdByName(CurWarehouseName);
    } catch (...) {
    }
}

void Tfrmbsby::DateTimePicker1Change()
{
    BillDate = DateTimePicker1->dateTime();
    try {
        CurBillNo = NextLossOverflowNo(kind() == StockBillKind::Loss, BillDate);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    Label_dh->setText(QStringLiteral("单    号：") + CurBillNo);
    bz->clear();
    reloadLines();
}

void Tfrmbsby::reloadLines()
{
    const StockBillMode &m = StockBillModeOf(kind());
    try {
        OpenDataSet(m_lines,
                    QStringLiteral("select l.spid, s.spmc, s.dw, s.ggxh, s.ys, l.sl, l.bz as bzxx"
                                   " from %1 l, spxx s where l.%2=:dh and l.spid=s.id"
                                   " order by l.spid")
                        .arg(m.lineTable, m.billColumn),
                    {{QStringLiteral("dh"), CurBillNo}});
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    const bool lines = hasLines();
    btnPanel->setVisible(lines);
    DateTimePicker1->setEnabled(!lines);
    // Lines entered under one kind would stay behind under their number if the kind changed.
    ComboBox1->setEnabled(!lines);
}

void Tfrmbsby::btnAddClick()
{
    LossMode = kind() == StockBillKind::Loss;
    TransferMode = false;
    m_runPicker();
    reloadLines();
}

void Tfrmbsby::btnModiClick()
{
    if (!hasLines())
        return;
    CurGoodsId = m_lines->fieldByName(QStringLiteral("spid"))->asString();
    CurGoodsName = m_lines->fieldByName(QStringLiteral("spmc"))->asString();
    DefaultQty = m_lines->fieldByName(QStringLiteral("sl"))->value().toDouble();
    m_runLineInput();
    reloadLines();
}

void Tfrmbsby::btnDelClick()
{
    if (!hasLines())
        return;
    try {
        DeleteTransferLossLine(CurBillNo, m_lines->fieldByName(QStringLiteral("spid"))->asString(),
                               false, kind() == StockBillKind::Loss);
    } catch (...) {
    }
    reloadLines();
}

bool Tfrmbsby::btnSaveClick()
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

    const bool loss = kind() == StockBillKind::Loss;
    LossOverflowBill b;
    b.loss = loss;
    b.billNo = CurBillNo;
    b.warehouseId = CurWarehouseId;
    b.warehouseName = CurWarehouseName;
    b.handlerId = m_handlerIds.value(ComboBoxjbr->currentIndex());
    b.handlerName = ComboBoxjbr->currentText();
    b.operatorName = CurUserName;
    b.moment = DateTimePicker1->dateTime();
    b.remark = bz->text().trimmed();
    const StockBillResult r = StockBill::bookAndCommit(
        m_transaction, kind(), CurBillNo, CurWarehouseId, [&] { return BookLossOverflowBill(b); });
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
    bz->clear();
    ComboBox2->setEnabled(true);
    NewBill();
    return true;
}

void Tfrmbsby::reject()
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

void ShowLossOverflowBill()
{
    Tfrmbsby w;
    Modal::exec(w);
}
