/*
 * Builds the shop settings window: a page of buttons that open other windows, a grid page for each
 * simple list, and a form for the company record. List pages and company form work on their own
 * DataSets over the shared connection, so several can hold unsaved edits at once. Closing goes
 * through reject, which first moves open cell editors into their records, then asks pendingSets
 * what has changed and posts or cancels it. The company set is created with its page but opened by
 * FormActivate.
 */
#include "shop/jxcsetup.h"

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/Password.h"
#include "core/WindowNames.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/Msg.h"
#include "platform/ui/TiqApplication.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopMasters.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// Text typed into a grid cell reaches its record when the cell is left; a post or a close from
// a button (which takes no focus) hands it over first, so nothing typed is lost.
// The editor is closed as Enter closes it: left open, it would write its text again into
// whatever record stands at its row once the rows move.
void commitOpenEditors(QAbstractItemView *view)
{
    // Open cell editors are direct children of the view's viewport, so they can be found there
    // without knowing which cell is being edited.
    QAbstractItemDelegate *delegate = view->itemDelegate();
    const auto editors = view->viewport()->findChildren<QWidget *>(
        QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *editor : editors) {
        // Hidden widgets and those that are neither line edits nor combo boxes are passed over.
        if (!editor->isVisible()
            || (!qobject_cast<QLineEdit *>(editor) && !qobject_cast<QComboBox *>(editor)))
            continue;
        // Commit comes before close, since closing alone would drop the typed text. NoHint keeps
        // the view from opening an editor in a neighbouring cell.
        Q_EMIT delegate->commitData(editor);
        Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

} // namespace

void ShowShopSettings()
{
    Tfrmjxcsetup w;
    w.exec();
}

Tfrmjxcsetup::Tfrmjxcsetup(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmjxcsetup"));
    setWindowTitle(QStringLiteral("系统设置"));
    auto *layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(m_pages);

    m_pages->addTab(buildButtonsPage(), QStringLiteral("系统设置"));
    addListPage(QStringLiteral("品牌厂商"), QStringLiteral("ppcs"), QStringLiteral("ppcs"));
    addListPage(QStringLiteral("颜色"), QStringLiteral("ys"), QStringLiteral("ys"));
    addListPage(QStringLiteral("单位"), QStringLiteral("dw"), QStringLiteral("dwmc"));
    addListPage(QStringLiteral("付款方式"), QStringLiteral("fkfs"), QStringLiteral("fkfs"));
    m_pages->addTab(buildCompanyPage(), QStringLiteral("公司信息"));
    m_pages->setCurrentIndex(0);

    // Escape and F6 both take the way out through reject, so they meet the same question about
    // unsaved data. Other keys return false and go on to the focused widget.
    KeyPreview::install(this, [this](QKeyEvent *e) {
        if (e->key() != Qt::Key_Escape && e->key() != Qt::Key_F6)
            return false;
        reject();
        return true;
    });
    resize(620, 440);
    // Must follow buildCompanyPage, because it uses m_company and the two company buttons.
    FormActivate();
}

QWidget *Tfrmjxcsetup::buildButtonsPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    // Each entry pairs a caption with the action its button runs; a new entry needs no other
    // change, as the loop below places it.
    const struct {
        const char16_t *caption;
        std::function<void()> open;
    } buttons[] = {
        {u"客户管理",
         [] { AppServices::showWindow(WindowNames::ShowCustomers, QStringLiteral("客户管理")); }},
        {u"供货商管理",
         [] {
             AppServices::showWindow(WindowNames::ShowSupplierList, QStringLiteral("供货商管理"));
         }},
        {u"商品信息",
         [] { AppServices::showWindow(WindowNames::ShowGoodsList, QStringLiteral("商品信息")); }},
        {u"报表设计",
         [] {
             AppServices::showWindow(WindowNames::ShowReportDesign, QStringLiteral("报表设计"));
         }},
        {u"员工信息",
         [] { AppServices::showWindow(WindowNames::ShowEmployees, QStringLiteral("员工信息")); }},
        {u"仓库定义",
         [] {
             AppServices::showWindow(WindowNames::ShowWarehouseList, QStringLiteral("仓库定义"));
         }},
        {u"修改密码", [] { ShowChangePasswordDialog(CurUserName); }},
        {u"备份/恢复",
         [] {
             AppServices::showWindow(WindowNames::ShowBackupRestore, QStringLiteral("备份/恢复"));
         }},
        {u"系统初始化",
         [] {
             AppServices::showWindow(WindowNames::ShowInitialise, QStringLiteral("系统初始化"));
         }},
    };
    int i = 0;
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromUtf16(b.caption), page);
        button->setAutoDefault(false);
        button->setMinimumSize(120, 48);
        connect(button, &QPushButton::clicked, this, b.open);
        // Three buttons to a row, counted from 0: the eighth has i = 7 and lands in row 7 / 3 = 2,
        // column 7 % 3 = 1.
        grid->addWidget(button, i / 3, i % 3);
        ++i;
    }
    return page;
}

void Tfrmjxcsetup::addListPage(const QString &caption, const QString &table,
                               const QString &field)
{
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    List list;
    // The set and its source belong to the window, the grid and navigator to the page.
    list.table = new DataSet(Db::shared(), this);
    list.table->setTableName(table);
    list.source = new DataSource(list.table, this);
    list.grid = new DataGrid(page);
    list.grid->setObjectName(QStringLiteral("DBGrid_") + table);
    list.grid->setDataSource(list.source);
    list.navigator = new DataNavigator(page);
    list.navigator->setObjectName(QStringLiteral("DBNavigator_") + table);
    list.navigator->useEditingButtons();
    list.navigator->setDataSource(list.source);
    // Runs as the set updates its record, so text still in a cell editor is part of what is
    // posted. The view is captured by value because the local list is gone by then.
    list.table->addUpdateRecordHook([view = list.grid->view()] {
        commitOpenEditors(view);
        return true;
    });
    // A value of blanks is no choice in the boxes that offer the list: it is refused and the
    // row stays on screen to be filled in or cancelled.
    list.table->BeforePost = [field, caption](DataSet &ds) {
        if (const QString why = NameRefusal(ds, field, caption); !why.isEmpty()) {
            Msg::info(why);
            DataSet::abort();
        }
    };
    // Answering no aborts the deletion, and the row stays.
    list.table->BeforeDelete = [](DataSet &) {
        if (!Msg::confirm(QStringLiteral("确定要删除这条数据吗?")))
            DataSet::abort();
    };
    // The one column is set before the table opens: a grid without columns shows every field
    // of the table, its row id among them.
    list.grid->addColumn(field, caption).width = 240;
    list.grid->columnsChanged();
    // A table that cannot be opened is reported and its page is still added; pendingSets later
    // skips the set as inactive.
    try {
        list.table->open();
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
    pageLayout->addWidget(list.grid, 1);
    pageLayout->addWidget(list.navigator);
    // Kept so that reject can reach the grid's editors and pendingSets the table.
    m_lists.append(list);
    m_pages->addTab(page, caption);
}

QWidget *Tfrmjxcsetup::buildCompanyPage()
{
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    m_company = new DataSet(Db::shared(), this);
    m_company->setTableName(QStringLiteral("gsxx"));
    m_companySource = new DataSource(m_company, this);
    // The binder has its source before the loop below binds the boxes to it.
    m_binder = new DataBinder(this);
    m_binder->setDataSource(m_companySource);
    const struct {
        const char16_t *label;
        const char *field;
    } boxes[] = {{u"公司全称：", "gsmc"}, {u"公司简称：", "gsjc"}, {u"联系电话：", "lxdh"},
                 {u"联系地址：", "lxdz"}, {u"传    真：", "fax"},  {u"电子邮件：", "email"},
                 {u"公司主页：", "homepage"}};
    for (const auto &b : boxes) {
        auto *box = new QLineEdit(page);
        // The field name doubles as the object name, which companyBox searches by.
        box->setObjectName(QLatin1String(b.field));
        form->addRow(QString::fromUtf16(b.label), box);
        // The first keystroke opens the record (a new one while gsxx has none); opening
        // reloads the boxes, so the typed text is put back before the binder takes it.
        connect(box, &QLineEdit::textEdited, this, [this, box](const QString &typed) {
            // Once the record is in edit state, later keystrokes have nothing to do here.
            if (!m_company->active() || m_company->isEditing())
                return;
            // Taken before edit, because reloading the box and setting its text both move the
            // cursor.
            const int caret = box->cursorPosition();
            try {
                m_company->edit();
            } catch (const std::exception &e) {
                TiqApplication::reportError(Db::ErrorText(e));
                return;
            }
            // setText does not emit textEdited, so this cannot call the handler again.
            box->setText(typed);
            box->setCursorPosition(caret);
        });
        m_binder->bind(box, QLatin1String(b.field));
        m_companyBoxes.append(box);
    }
    pageLayout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_save = new QPushButton(QStringLiteral("保存"), page);
    m_cancel = new QPushButton(QStringLiteral("取消"), page);
    m_save->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    pageLayout->addLayout(buttons);
    pageLayout->addStretch();
    connect(m_save, &QPushButton::clicked, this, &Tfrmjxcsetup::saveCompany);
    connect(m_cancel, &QPushButton::clicked, this, &Tfrmjxcsetup::cancelCompany);
    // Connected only after both buttons exist, since the slot uses them without a null check.
    connect(m_companySource, &DataSource::stateChanged, this,
            &Tfrmjxcsetup::updateCompanyButtons);
    connect(m_companySource, &DataSource::recordChanged, this,
            &Tfrmjxcsetup::updateCompanyButtons);
    updateCompanyButtons();
    return page;
}

QLineEdit *Tfrmjxcsetup::companyBox(const QString &field) const
{
    // An unknown field name gives a null pointer, which the caller must expect.
    for (QLineEdit *box : m_companyBoxes) {
        if (box->objectName() == field)
            return box;
    }
    return nullptr;
}

void Tfrmjxcsetup::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Coming back to the window gives a company record that failed to open another try.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void Tfrmjxcsetup::FormActivate()
{
    // An open set is left alone, so returning to the window does not disturb an edit in progress.
    if (m_company->active())
        return;
    // The inner catch answers the first failed open, whatever its cause; a failure of
    // EnsureCompanyTable or of the second open reaches the outer one and is reported.
    try {
        try {
            m_company->open();
        } catch (const std::exception &) {
            // A library from before the company record: the table is made and opened again.
            EnsureCompanyTable();
            m_company->open();
        }
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
    updateCompanyButtons();
}

void Tfrmjxcsetup::updateCompanyButtons()
{
    // Save and cancel are live only while the record is being edited; the first call, before the
    // set is opened, disables both.
    const bool editing = m_company->active() && m_company->isEditing();
    m_save->setEnabled(editing);
    m_cancel->setEnabled(editing);
}

void Tfrmjxcsetup::saveCompany()
{
    if (!m_company->active() || !m_company->isEditing())
        return;
    try {
        // A failed post is reported, and the buttons then follow whatever state the set was left
        // in.
        m_company->post();
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
    updateCompanyButtons();
}

void Tfrmjxcsetup::cancelCompany()
{
    if (!m_company->active() || !m_company->isEditing())
        return;
    m_company->cancel();
    // Puts the record's values back into the boxes in place of the typed text.
    m_binder->load();
    updateCompanyButtons();
}

QList<DataSet *> Tfrmjxcsetup::pendingSets() const
{
    // The lists come first and the company record last, which is also the order in which reject
    // stores them.
    QList<DataSet *> sets;
    for (const List &l : m_lists)
        sets << l.table;
    sets << m_company;
    QList<DataSet *> pending;
    for (DataSet *ds : sets) {
        // Besides collecting, this ends untouched edits: a set in edit state with no modification
        // is cancelled here and left out of the result.
        if (!ds->active() || !ds->isEditing())
            continue;
        // A record opened and left untouched is no change.
        if (ds->modified())
            pending << ds;
        else
            ds->cancel();
    }
    return pending;
}

// Closing a QDialog from its title bar also arrives here, so returning without the base call keeps
// the window open.
void Tfrmjxcsetup::reject()
{
    // Has to precede pendingSets: text still in a cell editor has not reached its record and would
    // not count as modified.
    for (const List &l : std::as_const(m_lists))
        commitOpenEditors(l.grid->view());
    const QList<DataSet *> pending = pendingSets();
    if (!pending.isEmpty()) {
        const Msg::Button answer = Msg::ask(QStringLiteral("数据已修改，是否保存?"),
                                            Msg::Yes | Msg::No | Msg::Cancel);
        // Cancel returns with the pending sets still in edit state.
        if (answer == Msg::Cancel)
            return;
        // Sets are handled one by one: if the second fails to post, the first stays stored and the
        // window remains open.
        for (DataSet *ds : pending) {
            try {
                if (answer == Msg::Yes)
                    ds->post();
                else
                    ds->cancel();
            } catch (const std::exception &e) {
                // What could not be stored stays on screen, in edit state, with its reason.
                TiqApplication::reportError(Db::ErrorText(e));
                return;
            }
            // A set still in edit state after the call has not been settled, so the window does
            // not close over it.
            if (ds->isEditing())
                return;
        }
    }
    QDialog::reject();
}
