#include "shop/BillFrame.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/Msg.h"
#include "platform/ui/ChineseDates.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void AddBillField(QGridLayout *layout, int row, int column, const QString &caption,
                  QWidget *field)
{
    auto *label = new QLabel(caption);
    label->setBuddy(field);
    layout->addWidget(label, row, column);
    layout->addWidget(field, row, column + 1);
}

BillFrame::BillFrame(const BillFrameLayout &layout, QWidget *parent)
    : QDialog(parent), m_numberCaption(layout.numberCaption)
{
    setObjectName(layout.objectName);
    setWindowTitle(layout.windowTitle);

    m_title = new QLabel(layout.title);
    m_title->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: bold;"));
    ComboBox1 = new QComboBox;
    ComboBox2 = new QComboBox;
    DateTimePicker1 = new QDateTimeEdit;
    DateTimePicker1->setCalendarPopup(true);
    SetChineseDateFormat(DateTimePicker1, QStringLiteral("yyyy-MM-dd"));
    Label_dh = new QLabel;
    Label_dh->setStyleSheet(QStringLiteral("color: red;"));
    ComboBoxjbr = new QComboBox;
    bz = new QLineEdit;
    if (layout.remarkLength > 0)
        bz->setMaxLength(layout.remarkLength);

    auto *head = new QGridLayout;
    AddBillField(head, 0, 0, layout.firstCaption, ComboBox1);
    AddBillField(head, 0, 2, layout.secondCaption, ComboBox2);
    AddBillField(head, 0, 4, layout.dateCaption, DateTimePicker1);
    head->addWidget(Label_dh, 0, 6);

    btnAdd = new QPushButton(QStringLiteral("添加商品(F2)"));
    btnModi = new QPushButton(QStringLiteral("修改商品(F3)"));
    btnDel = new QPushButton(QStringLiteral("删除商品(F4)"));
    btnPanel = new QWidget;
    m_panel = new QHBoxLayout(btnPanel);
    m_panel->setContentsMargins(0, 0, 0, 0);
    m_panel->addWidget(btnModi);
    m_panel->addWidget(btnDel);
    auto *tools = new QHBoxLayout;
    tools->addWidget(btnAdd);
    tools->addWidget(btnPanel);
    tools->addStretch();

    m_lines = new DataSet(Db::shared(), this);
    m_lines->setReadOnly(true);
    DBGridEh2 = layout.linesGrid(m_lines, this);

    auto *foot = new QGridLayout;
    AddBillField(foot, 0, 0, QStringLiteral("经 办 人(&4)："), ComboBoxjbr);
    AddBillField(foot, 0, 2, QStringLiteral("备    注(&5)："), bz);
    foot->setColumnStretch(3, 1);
    btnSave = new QPushButton(QStringLiteral("确认(F5)"));
    btnExit = new QPushButton(QStringLiteral("退出(F6)"));
    foot->addWidget(btnSave, 0, 4);
    foot->addWidget(btnExit, 0, 5);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(m_title, 0, Qt::AlignHCenter);
    outer->addLayout(head);
    outer->addLayout(tools);
    outer->addWidget(DBGridEh2, 1);
    outer->addLayout(foot);
    resize(860, 520);
    for (QPushButton *b : {btnAdd, btnModi, btnDel, btnSave, btnExit})
        b->setAutoDefault(false);
    if (layout.namedTitle)
        m_title->setObjectName(QStringLiteral("Label_title"));
    NameControls({{ComboBox1, "ComboBox1"}, {ComboBox2, "ComboBox2"},
                  {DateTimePicker1, "DateTimePicker1"}, {Label_dh, "Label_dh"},
                  {btnAdd, "btnAdd"}, {btnPanel, "btnPanel"}, {btnModi, "btnModi"},
                  {btnDel, "btnDel"}, {DBGridEh2, "DBGridEh2"}, {ComboBoxjbr, "ComboBoxjbr"},
                  {bz, "bz"}, {btnSave, "btnSave"}, {btnExit, "btnExit"}});

    connect(ComboBox1, &QComboBox::activated, this, [this] { firstBoxChanged(); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { secondBoxChanged(); });
    connect(ComboBoxjbr, &QComboBox::activated, this, [this](int i) {
        CurHandlerId = m_handlerIds.value(i);
    });
    connect(DateTimePicker1, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_settingDate)
            dateChanged();
    });
    connect(btnAdd, &QPushButton::clicked, this, &BillFrame::btnAddClick);
    connect(btnModi, &QPushButton::clicked, this, &BillFrame::btnModiClick);
    connect(btnDel, &QPushButton::clicked, this, &BillFrame::btnDelClick);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnExit, &QPushButton::clicked, this, &BillFrame::reject);
    if (layout.doubleClickModifies)
        connect(DBGridEh2, &DataGrid::cellDoubleClicked, this, [this](int, int) { btnModiClick(); });
    m_keys = {{Qt::Key_Escape, [this] { reject(); }}, {Qt::Key_F6, [this] { reject(); }},
              {Qt::Key_F2, [this] { btnAddClick(); }}, {Qt::Key_F3, [this] { btnModiClick(); }},
              {Qt::Key_F4, [this] { btnDelClick(); }}, {Qt::Key_F5, [this] { btnSaveClick(); }}};
    KeyPreview::install(this, [this](QKeyEvent *e) { return keyPressed(e); });
}

BillFrame::~BillFrame() = default;

bool BillFrame::keyPressed(QKeyEvent *event)
{
    for (const auto &[key, run] : std::as_const(m_keys)) {
        if (event->key() == key) {
            run();
            return true;
        }
    }
    return false;
}

void BillFrame::addLineButton(QPushButton *button, const char *name, int key,
                              const std::function<void()> &run)
{
    button->setAutoDefault(false);
    button->setObjectName(QLatin1String(name));
    m_panel->addWidget(button);
    connect(button, &QPushButton::clicked, this, run);
    m_keys.append({key, run});
}

void BillFrame::fillHandlers()
{
    m_handlerIds = FillHandlerBox(ComboBoxjbr);
    ComboBoxjbr->setCurrentIndex(m_handlerIds.isEmpty() ? -1 : 0);
    CurHandlerId = m_handlerIds.value(0);
}

int BillFrame::handlerId() const
{
    return m_handlerIds.value(ComboBoxjbr->currentIndex());
}

void BillFrame::setBillNo(const QString &billNo)
{
    m_billNo = billNo;
    CurBillNo = billNo;
    Label_dh->setText(m_numberCaption + billNo);
}

void BillFrame::showDate(const QDateTime &moment)
{
    m_settingDate = true;
    DateTimePicker1->setDateTime(moment);
    m_settingDate = false;
}

bool BillFrame::hasLines() const
{
    return m_lines->active() && !m_lines->isEmpty();
}

void BillFrame::reloadLines()
{
    try {
        OpenDataSet(m_lines, linesSql(), {{QStringLiteral("dh"), linesNumber()}});
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    const bool lines = hasLines();
    btnPanel->setVisible(lines);
    DateTimePicker1->setEnabled(!lines);
    linesShown(lines);
}

void BillFrame::btnAddClick()
{
    if (!readyToAdd())
        return;
    runPicker();
    reloadLines();
}

void BillFrame::btnModiClick()
{
    if (!hasLines())
        return;
    runLineInput(m_lines->fieldByName(QStringLiteral("spid"))->asString(),
                 m_lines->fieldByName(QStringLiteral("spmc"))->asString(),
                 m_lines->fieldByName(QStringLiteral("sl"))->value().toDouble());
    reloadLines();
}

void BillFrame::btnDelClick()
{
    if (!hasLines())
        return;
    deleteLine(m_lines->fieldByName(QStringLiteral("spid"))->asString());
    reloadLines();
}

bool BillFrame::btnSaveClick()
{
    if (ComboBoxjbr->currentIndex() < 0) {
        ComboBoxjbr->setFocus();
        Msg::show(QStringLiteral("请选择经办人"), Msg::DefaultCaption, Msg::Icon::Information, Msg::Ok);
        return false;
    }
    if (!hasLines()) {
        dropBill();
        QDialog::reject();
        return false;
    }
    if (!Msg::confirm(QStringLiteral("单据保存后不能再修改，是否确定保存?")))
        return false;
    return book();
}

void BillFrame::reject()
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
    dropBill();
    QDialog::reject();
}
