/*
 * Builds the controls and the command flow that bill dialogs have in common, and leaves the lines,
 * the dialogs, saving and leaving to virtual methods of the derived class. Buttons and keys end in
 * the same handlers: add, modify and delete call the derived step and then reloadLines, which
 * reads the lines and sets the line buttons and the date box from the result. The exit paths run
 * through reject into closeEvent, where mayLeave decides. The constructor calls none of those
 * virtual methods, so the derived class fills the handler box and sets the number once it is set
 * up itself.
 */
#include "shop/BillFrame.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/Msg.h"
#include "platform/ui/ChineseDates.h"
#include "shop/BillShared.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QDateEdit>
#include <QSignalBlocker>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Each pair takes two grid columns: a call with column 2 puts the caption in 2 and the field in 3,
// so the next pair in that row starts at 4.
void AddBillField(QGridLayout *layout, int row, int column, const QString &caption,
                  QWidget *field)
{
    auto *label = new QLabel(caption);
    label->setBuddy(field);
    layout->addWidget(label, row, column);
    layout->addWidget(field, row, column + 1);
}

BillFrameLayout PartnerBillLayout(const QString &objectName, const QString &title,
                                  const std::function<DataGrid *(DataSet *lines)> &linesGrid)
{
    BillFrameLayout l;
    l.objectName = objectName;
    l.windowTitle = title;
    l.title = title;
    l.dateOnly = true;
    l.saveCaption = QStringLiteral("保存(F5)");
    l.remarkLength = RemarkLength;
    l.doubleClickModifies = true;
    // Fits a factory that takes only the lines to the layout's two-argument field by dropping the
    // parent. The factory is captured by value because the layout outlives this call.
    l.linesGrid = [linesGrid](DataSet *lines, QWidget *) { return linesGrid(lines); };
    return l;
}

BillFrame::BillFrame(const BillFrameLayout &layout, QWidget *parent) : QDialog(parent)
{
    setObjectName(layout.objectName);
    setWindowTitle(layout.windowTitle);

    // The controls come without a parent: the kind's layout adopts them in its reading order,
    // which is then their tab order.
    m_title = new QLabel(layout.title);
    // QDateEdit derives from QDateTimeEdit, so the rest of the frame handles both through the one
    // pointer.
    DateTimePicker1 = layout.dateOnly ? new QDateEdit : new QDateTimeEdit;
    DateTimePicker1->setCalendarPopup(true);
    btnAdd = new QPushButton(QStringLiteral("添加商品(F2)"));
    btnPanel = new QWidget;
    // Modify and delete are children of the panel, so showing or hiding the panel switches them
    // together with the buttons from addLineButton.
    btnModi = new QPushButton(QStringLiteral("修改商品(F3)"), btnPanel);
    btnDel = new QPushButton(QStringLiteral("删除商品(F4)"), btnPanel);
    m_panel = new QHBoxLayout(btnPanel);
    m_panel->setContentsMargins(0, 0, 0, 0);
    m_panel->addWidget(btnModi);
    m_panel->addWidget(btnDel);

    m_lines = new DataSet(Db::shared(), this);
    m_lines->setReadOnly(true);
    DBGridEh2 = layout.linesGrid(m_lines, nullptr);

    ComboBoxjbr = new QComboBox;
    bz = new QLineEdit;
    // A maximum length of 0 would stop all typing, so 0 has to leave the box's own limit in place.
    if (layout.remarkLength > 0)
        bz->setMaxLength(layout.remarkLength);
    btnSave = new QPushButton(layout.saveCaption);
    btnExit = new QPushButton(QStringLiteral("退出(F6)"));
    // Push buttons in a QDialog are auto-default, and Enter in a text field would then click one
    // of them.
    for (QPushButton *b : {btnAdd, btnModi, btnDel, btnSave, btnExit})
        b->setAutoDefault(false);
    NameControls({{DateTimePicker1, "DateTimePicker1"}, {btnAdd, "btnAdd"},
                  {btnPanel, "btnPanel"}, {btnModi, layout.modifyName}, {btnDel, "btnDel"},
                  {DBGridEh2, "DBGridEh2"}, {ComboBoxjbr, "ComboBoxjbr"}, {bz, "bz"},
                  {btnSave, "btnSave"}, {btnExit, "btnExit"}});

    connect(ComboBoxjbr, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The index is -1 when the box has no selection; CurHandlerId then keeps its last value.
        if (i >= 0 && i < m_handlerIds.size())
            CurHandlerId = m_handlerIds.at(i);
    });
    connect(DateTimePicker1, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_settingDate)
            dateChanged();
    });
    connect(btnAdd, &QPushButton::clicked, this, &BillFrame::btnAddClick);
    connect(btnModi, &QPushButton::clicked, this, &BillFrame::btnModiClick);
    connect(btnDel, &QPushButton::clicked, this, &BillFrame::btnDelClick);
    connect(btnSave, &QPushButton::clicked, this, [this] { save(); });
    connect(btnExit, &QPushButton::clicked, this, &BillFrame::reject);
    if (layout.doubleClickModifies)
        connect(DBGridEh2, &DataGrid::cellDoubleClicked, this, [this](int, int) { btnModiClick(); });
    // The line buttons' keys act while their buttons may be clicked.
    m_keys = {{Qt::Key_Escape, [this] { reject(); }},
              {Qt::Key_F6, [this] { reject(); }},
              {Qt::Key_F2, [this] {
                   if (btnAdd->isEnabled())
                       btnAddClick();
               }},
              {Qt::Key_F3, [this] {
                   if (lineButtonsShown())
                       btnModiClick();
               }},
              {Qt::Key_F4, [this] {
                   if (lineButtonsShown())
                       btnDelClick();
               }},
              {Qt::Key_F5, [this] {
                   if (btnSave->isEnabled())
                       save();
               }}};
    KeyPreview::install(this, [this](QKeyEvent *e) { return keyPressed(e); });
}

BillFrame::~BillFrame() = default;

bool BillFrame::keyPressed(QKeyEvent *event)
{
    // The derived class sees the key before the modifier test, so it can also take combinations
    // with Ctrl or Alt.
    if (kindKey(event))
        return true;
    // Keys with Ctrl or Alt belong to the controls and their shortcuts.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // The first entry for a key wins, and addLineButton appends, so a key the frame already uses
    // cannot be given to another button. The key counts as used even when its action finds the
    // button disabled and does nothing.
    for (const auto &[key, run] : std::as_const(m_keys)) {
        if (event->key() == key) {
            run();
            return true;
        }
    }
    return false;
}

// The key calls run directly, without the lineButtonsShown test that F3 and F4 make, so run has to
// cope with a bill that has no lines.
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
    // Filling the box changes its index while m_handlerIds still holds the old ids. The signals
    // stay blocked until both match, which is why CurHandlerId is set by hand below; it becomes 0
    // when there are no handlers.
    const QSignalBlocker block(ComboBoxjbr);
    m_handlerIds = FillHandlerBox(ComboBoxjbr);
    ComboBoxjbr->setCurrentIndex(m_handlerIds.isEmpty() ? -1 : 0);
    CurHandlerId = m_handlerIds.value(0);
}

// Gives 0 when nothing is selected, since value() returns a default for an index out of range.
int BillFrame::handlerId() const
{
    return m_handlerIds.value(ComboBoxjbr->currentIndex());
}

void BillFrame::setBillNo(const QString &billNo)
{
    m_billNo = billNo;
    CurBillNo = billNo;
    // Called last, so an override can already read the new number from billNo() or CurBillNo.
    numberShown(billNo);
}

void BillFrame::showDate(const QDateTime &moment)
{
    // The flag silences only the frame's own handler; other receivers of the box's signal still
    // learn of the change.
    m_settingDate = true;
    DateTimePicker1->setDateTime(moment);
    m_settingDate = false;
}

bool BillFrame::hasLines() const
{
    // A data set that is not open counts as having no lines.
    return m_lines->active() && !m_lines->isEmpty();
}

bool BillFrame::lineButtonsShown() const
{
    // isHidden tells whether the panel itself was hidden; isVisible would also be false while the
    // whole dialog is not on screen.
    return !btnPanel->isHidden();
}

void BillFrame::reloadLines()
{
    m_reloading = true;
    try {
        OpenDataSet(m_lines, linesSql(), {{QStringLiteral("dh"), linesNumber()}});
    } catch (const std::exception &e) {
        // After the message the method goes on, so the buttons and the header still follow what
        // the data set holds now.
        Msg::error(Db::ErrorText(e));
    }
    m_reloading = false;
    const bool lines = hasLines();
    btnPanel->setVisible(lines);
    // The date can be changed only while the bill has no lines.
    DateTimePicker1->setEnabled(!lines);
    linesShown(lines);
}

void BillFrame::btnAddClick()
{
    if (!readyToAdd())
        return;
    runPicker();
    // runPicker does not report whether anything was added, so the lines are read again in either
    // case.
    reloadLines();
}

void BillFrame::btnModiClick()
{
    if (!hasLines())
        return;
    runLineInput();
    reloadLines();
}

void BillFrame::btnDelClick()
{
    if (hasLines() && deleteLine())
        reloadLines();
}

void BillFrame::reject()
{
    // QDialog::reject would end the dialog without a close event, and mayLeave would not be asked.
    // Going through close() gives Esc, F6 and the button the same question as the close box.
    close();
}

void BillFrame::closeEvent(QCloseEvent *event)
{
    // Once the kind has let the window go, a second close asks nothing.
    if (m_leaving || mayLeave()) {
        // Set before QDialog::reject, so a further close event finds the question already
        // answered. The base version is named explicitly because the override would call close()
        // again.
        m_leaving = true;
        event->accept();
        QDialog::reject();
    } else {
        event->ignore();
    }
}
