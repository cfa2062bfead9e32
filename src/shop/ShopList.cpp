/*
 * Provides a list window over one query and a form for editing one record, both working on the
 * dataset's current row. The list puts its dataset into insert or edit state, runs the editor
 * callback, cancels whatever is still being edited, then reads the rows again and returns to the
 * record. The editor binds its boxes to the data source it is given and cancels pending changes
 * when it is rejected. openQuery has to come before the add, modify and delete buttons, which do
 * nothing while the dataset is inactive.
 */
#include "shop/ShopList.h"

#include "shop/ShopGrid.h"
#include "shop/BillWidgets.h"

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Created without a parent; the window becomes the owner once the button's layout is added to its
// own.
QToolButton *toolButton(const QString &text)
{
    auto *b = new QToolButton;
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// ---- list ----------------------------------------------------------------------------------

ShopListWindow::ShopListWindow(const QString &caption, const QString &sql,
                               std::function<void()> runEditor, QWidget *parent)
    : QDialog(parent), m_runEditor(std::move(runEditor))
{
    setWindowTitle(caption);
    resize(760, 460);

    btnAdd = toolButton(QStringLiteral("  添加  "));
    btnModi = toolButton(QStringLiteral("  修改  "));
    btnDel = toolButton(QStringLiteral("  删除  "));
    btnQuery = toolButton(QStringLiteral("查询"));
    btnPrint = toolButton(QStringLiteral("  打印  "));
    btnClose = toolButton(QStringLiteral("  关闭  "));
    auto *tools = new QHBoxLayout;
    for (QToolButton *b : {btnAdd, btnModi, btnDel, btnQuery, btnPrint, btnClose})
        tools->addWidget(b);
    tools->addStretch();

    ADOQuery1 = new DataSet(Db::shared(), this);
    // Only the statement is set here. The rows are fetched by openQuery, so a database error does
    // not surface in the constructor.
    ADOQuery1->setSql(sql);
    DataSource1 = new DataSource(ADOQuery1, this);
    DBGridEh1 = new DataGrid;
    DBGridEh1->setDataSource(DataSource1);
    SetupShopGrid(*DBGridEh1);

    StatusBar1 = new QStatusBar;
    StatusBar1->setSizeGripEnabled(false);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(tools);
    outer->addWidget(DBGridEh1, 1);
    outer->addWidget(StatusBar1);

    NameControls({{btnAdd, "btnAdd"}, {btnModi, "btnModi"}, {btnDel, "btnDel"},
                  {btnQuery, "btnQuery"}, {btnPrint, "btnPrint"}, {btnClose, "btnClose"},
                  {DBGridEh1, "DBGridEh1"}, {StatusBar1, "StatusBar1"}});
    connect(btnAdd, &QToolButton::clicked, this, [this] { btnAddClick(); });
    connect(btnModi, &QToolButton::clicked, this, [this] { btnModiClick(); });
    connect(btnDel, &QToolButton::clicked, this, [this] { btnDelClick(); });
    connect(btnClose, &QToolButton::clicked, this, &QDialog::reject);
    // A double click takes the same path as the modify button, including its checks.
    connect(DBGridEh1, &DataGrid::cellDoubleClicked, this, [this] { btnModiClick(); });
}

ShopListWindow::~ShopListWindow() = default;

// A DataSetError is shown here and not passed on, so callers get no sign of it; the button
// handlers test active() for themselves.
void ShopListWindow::openQuery()
{
    try {
        ADOQuery1->open();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

void ShopListWindow::showEvent(QShowEvent *event)
{
    // The width is fitted at the first showing only, so a size the user chose later survives
    // hiding and showing. FormActivate, by contrast, runs at each show event.
    if (!m_fitted) {
        m_fitted = true;
        fitToColumns();
    }
    QDialog::showEvent(event);
    FormActivate();
}

void ShopListWindow::fitToColumns()
{
    // Every column side by side, with the record indicator, the frame and room for a vertical
    // scroll bar: a list of a few columns should not need scrolling sideways.
    const QTableView *v = DBGridEh1->view();
    int needed = v->horizontalHeader()->length() + 2 * v->frameWidth()
                 + v->verticalScrollBar()->sizeHint().width();
    if (!v->verticalHeader()->isHidden())
        needed += v->verticalHeader()->sizeHint().width();
    const QMargins outer = layout()->contentsMargins();
    needed += outer.left() + outer.right();
    // The window is only ever widened: at 760 pixels, a need of 700 changes nothing and a need of
    // 900 asks for 900. The height is kept.
    if (needed > width())
        resize(needed, height());
}

// 0 stands for no record: the dataset is inactive or empty, or the query has no id column. Callers
// rely on that meaning.
int ShopListWindow::currentId() const
{
    if (!ADOQuery1->active() || ADOQuery1->isEmpty())
        return 0;
    const Field *id = ADOQuery1->findField(QStringLiteral("id"));
    return id ? int(id->asInteger()) : 0;
}

void ShopListWindow::btnAddClick()
{
    if (!ADOQuery1->active())
        return;
    try {
        // The defaults are written into the appended record before the editor opens, so its boxes
        // already show them. When append() declines or either call throws, the editor is not run.
        if (!ADOQuery1->append())
            return;
        newRecordDefaults();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return;
    }
    runEditorAndReread(true);
}

void ShopListWindow::btnModiClick()
{
    if (!ADOQuery1->active() || ADOQuery1->isEmpty())
        return;
    try {
        if (!ADOQuery1->edit())
            return;
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return;
    }
    // Called with the record already in edit state and before the editor appears.
    beforeModify();
    runEditorAndReread(false);
}

// Expects the dataset to be in insert or edit state already. The order matters: cancel leftovers,
// note the id, then read the rows again, because the position has to be found anew afterwards. If
// the record stands at id 12, the fresh list is searched for 12; if there is no id then, the one
// noted at the start is used, and with neither nothing is searched.
void ShopListWindow::runEditorAndReread(bool added)
{
    const int before = currentId();
    if (m_runEditor)
        m_runEditor();
    try {
        // An editor that left without saving leaves nothing half-edited behind.
        if (ADOQuery1->isEditing())
            ADOQuery1->cancel();
        const int after = currentId();
        ADOQuery1->requery();
        // Back on the record just saved, else where the list stood.
        const int target = after ? after : before;
        if (target)
            ADOQuery1->Locate(QStringLiteral("id"), target);
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
    // Reached even when reading the rows again failed, since the error was already shown above.
    afterEditor(added);
}

void ShopListWindow::btnDelClick()
{
    if (!ADOQuery1->active() || ADOQuery1->isEmpty())
        return;
    if (!Msg::confirm(deleteQuestion()))
        return;
    // deleteRecord gets only the id, and its outcome decides what is said. A record in use or a
    // refusal is shown as information, a failure as an error, and each of them leaves the list as
    // it is; only Deleted goes on to read the rows again.
    const MasterDelete result = deleteRecord(currentId());
    switch (result.outcome) {
    case MasterDelete::InUse:
        Msg::info(inUseMessage());
        return;
    case MasterDelete::Refused:
        Msg::info(result.error);
        return;
    case MasterDelete::Failed:
        Msg::error(result.error);
        return;
    case MasterDelete::Deleted:
        break;
    }
    try {
        ADOQuery1->requery();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

// ---- editor --------------------------------------------------------------------------------

ShopRecordEditor::ShopRecordEditor(DataSource *source, const QString &caption,
                                   const QList<QPair<QString, QString>> &rows,
                                   const QString &saveText, const QString &exitText,
                                   bool functionKeys, QWidget *parent)
    : QDialog(parent), m_source(source)
{
    setWindowTitle(caption);
    // The binder links each box to a field of the source's current record, so the caller must have
    // the dataset on the wanted record, in insert or edit state, before changes can be made.
    m_binder = new DataBinder(this);
    m_binder->setDataSource(source);

    m_form = new QGridLayout;
    for (const auto &[label, field] : rows) {
        auto *edit = new QLineEdit;
        auto *l = new QLabel(label);
        l->setBuddy(edit);
        addFormRow(l, edit);
        // Remembered under the field name so that box() can hand the control out later.
        m_boxes.append({field, edit});
        m_binder->bind(edit, field);
    }

    btnSave = new QPushButton(saveText);
    btnExit = new QPushButton(exitText);
    // Without this, Enter pressed in a text box could trigger a button of the dialog.
    btnSave->setAutoDefault(false);
    btnExit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(m_form);
    outer->addStretch();
    outer->addLayout(buttons);

    NameControls({{btnSave, "btnSave"}, {btnExit, "btnExit"}});
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
    // The shortcuts call the same handlers as the buttons, so both ways behave alike.
    if (functionKeys) {
        auto *save = new QShortcut(QKeySequence(Qt::Key_F5), this);
        connect(save, &QShortcut::activated, this, [this] { btnSaveClick(); });
        auto *exit = new QShortcut(QKeySequence(Qt::Key_F6), this);
        connect(exit, &QShortcut::activated, this, [this] { btnExitClick(); });
    }
    // Comes after the loop, when the boxes made there are all bound and can be filled together.
    m_binder->load();
}

// Null when the editor has no source; the methods below check for it.
DataSet *ShopRecordEditor::record() const { return m_source ? m_source->dataSet() : nullptr; }

// The first box with exactly this field name, case included, or null when there is none.
QLineEdit *ShopRecordEditor::box(const QString &field) const
{
    for (const auto &[name, edit] : m_boxes) {
        if (name == field)
            return edit;
    }
    return nullptr;
}

void ShopRecordEditor::addFormRow(QLabel *label, QWidget *control)
{
    // A null label leaves the first column empty, as for a check box that carries its own text.
    if (label)
        m_form->addWidget(label, m_nextRow, 0);
    m_form->addWidget(control, m_nextRow, 1);
    ++m_nextRow;
    // Tab runs down the form, then to the buttons: controls a derived editor adds after the
    // buttons were made would otherwise come last, behind "保存".
    if (m_lastInForm)
        setTabOrder(m_lastInForm, control);
    m_lastInForm = control;
    // The buttons do not exist yet while the constructor adds its rows. Later rows renew the end
    // of the chain: with A and B present, adding C gives A, B, C, save, exit.
    if (btnSave) {
        setTabOrder(control, btnSave);
        setTabOrder(btnSave, btnExit);
    }
}

// Hidden controls are still put into the layout, which makes the dialog their owner, but they use
// up no rows. With the next free row at 4, the shown form has money in 4, the check box in 5, the
// note in 6 and goes on at 7. The hidden form has the check box in 4, money in 5 and the note in
// 6, and goes on at 5, so a later row shares cells with the hidden controls.
void ShopRecordEditor::placeOpeningRows(QLabel *label, QWidget *money, QLabel *note,
                                        QWidget *defaultBox, bool shown)
{
    if (shown) {
        addFormRow(label, money);
        addFormRow(nullptr, defaultBox);
        m_form->addWidget(note, m_nextRow++, 1);
        return;
    }
    addFormRow(nullptr, defaultBox);
    m_form->addWidget(label, m_nextRow, 0);
    m_form->addWidget(money, m_nextRow, 1);
    m_form->addWidget(note, m_nextRow + 1, 1);
    label->hide();
    money->hide();
    note->hide();
}

// Fills the amount and the check box from the record. True means a new record, no active dataset
// or no business found; false means business exists or the check failed. A missing flag field
// leaves the box unchecked.
bool ShopRecordEditor::loadOpening(const QString &flagField,
                                   const std::function<bool(int)> &hasBusiness,
                                   MoneyEdit *amount, QCheckBox *defaultBox)
{
    const DataSet *ds = record();
    const bool active = ds && ds->active();
    const Field *flag = active ? ds->findField(flagField) : nullptr;
    defaultBox->setChecked(flag && flag->asBoolean());
    amount->setValue(Currency());
    // A record still being inserted keeps the zero set above, and hasBusiness is not asked about
    // it.
    if (!active || ds->state() == DataSetState::Insert)
        return true;
    const Field *owed = ds->findField(QStringLiteral("lwje1"));
    amount->setValue(owed ? owed->asCurrency() : Currency());
    try {
        // A DbError here is shown and then treated like existing business, the more cautious of
        // the two answers.
        return !hasBusiness(recordId());
    } catch (const DbError &e) {
        Msg::error(e.message());
        return false;
    }
}

// 0 when there is no source, no active dataset or no id field.
int ShopRecordEditor::recordId() const
{
    const DataSet *ds = record();
    const Field *id = ds && ds->active() ? ds->findField(QStringLiteral("id")) : nullptr;
    return id ? int(id->asInteger()) : 0;
}

// Cancels only while an edit or insert is pending, so it does nothing once the record has been
// saved.
void ShopRecordEditor::discard()
{
    DataSet *ds = record();
    if (ds && ds->active() && ds->isEditing())
        ds->cancel();
}

void ShopRecordEditor::btnExitClick() { reject(); }

// Escape and the window's close button also end here in a QDialog, so overriding this one method
// drops pending changes for every such way out, not just the exit button. The changes are
// cancelled before the dialog closes, so the caller finds the record no longer in edit state.
void ShopRecordEditor::reject()
{
    discard();
    QDialog::reject();
}
