/*
 * Lets the user edit the usys_usergroup table in a grid. Rows flow from Table1 through DataSource1
 * to DBGrid1; the add and modify buttons put the dataset into insert or edit state and the typing
 * is done in the grid. The new or changed row then waits to be posted, and both ways out of the
 * window, done and closeEvent, go through postPending first.
 */
#include "core/UserGroup.h"

#include "core/UserSql.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TfrmUserGroup::TfrmUserGroup(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("部门管理"));
    Table1 = new DataSet(Db::shared(), this);
    DataSource1 = new DataSource(Table1, this);
    DBGrid1 = new DataGrid(this);

    auto button = [this](const QString &text) {
        auto *b = new QPushButton(text, this);
        // Push buttons in a QDialog are auto-default, so Enter pressed in the grid could otherwise
        // trigger one of them.
        b->setAutoDefault(false);
        return b;
    };
    btnAdd = button(QStringLiteral("添加"));
    btnModi = button(QStringLiteral("修改"));
    btnDel = button(QStringLiteral("删除"));
    BitBtn5 = button(QStringLiteral("关闭"));
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {btnAdd, btnModi, btnDel})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(BitBtn5);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    resize(360, 300);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmUserGroup::btnAddClick);
    connect(btnModi, &QPushButton::clicked, this, &TfrmUserGroup::btnModiClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmUserGroup::btnDelClick);
    connect(BitBtn5, &QPushButton::clicked, this, &QDialog::close);

    try {
        Table1->setTableName(QStringLiteral("usys_usergroup"));
        Table1->open();
    } catch (const std::exception &e) {
        // A failed open is shown and the window still comes up; the active() test below then skips
        // the column set-up.
        UserSql::showError(UserSql::errorText(e));
    }
    DBGrid1->setDataSource(DataSource1);
    if (Table1->active()) {
        DBGrid1->buildDefaultColumns();
        if (DBGrid1->columnCount() > 0) {
            DBGrid1->column(0).title = QStringLiteral("部门名称");
            DBGrid1->column(0).width = 200;
            // Title and width are plain fields written straight into the column, so the grid has
            // to be told afterwards.
            DBGrid1->columnsChanged();
        }
    }
}

void TfrmUserGroup::btnAddClick()
{
    try {
        Table1->append();
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
    }
    DBGrid1->setFocus();
}

void TfrmUserGroup::btnModiClick()
{
    try {
        if (!Table1->isEmpty())
            Table1->edit();
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
    }
    DBGrid1->setFocus();
}

void TfrmUserGroup::btnDelClick()
{
    try {
        if (!Table1->isEmpty())
            Table1->deleteRecord();
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
    }
}

bool TfrmUserGroup::postPending()
{
    // Text still in a cell editor goes into the row first.
    QTableView *view = DBGrid1->view();
    const auto editors = view->viewport()->findChildren<QWidget *>(QString(),
                                                                    Qt::FindDirectChildrenOnly);
    // Open cell editors are direct children of the viewport. Emitting the delegate's commitData
    // signal makes the view write the editor's text to the model; this has to come before
    // modified() is read, or the last typed text would be missed.
    for (QWidget *editor : editors) {
        if (!editor->isHidden())
            QMetaObject::invokeMethod(view->itemDelegate(), "commitData",
                                      Q_ARG(QWidget *, editor));
    }
    if (!Table1->active() || !Table1->isEditing())
        return true;
    try {
        if (Table1->modified())
            return Table1->post();
        // An edit begun but left untouched, such as a row added and never filled in, is dropped.
        Table1->cancel();
        return true;
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
        return false;
    }
}

void TfrmUserGroup::done(int result)
{
    // What was typed last is saved too; a row that cannot be saved keeps the window open.
    if (!postPending())
        return;
    QDialog::done(result);
}

// QDialog's own close handling goes on through reject to done, so postPending can run twice; the
// second call finds no edit pending and returns true.
void TfrmUserGroup::closeEvent(QCloseEvent *event)
{
    if (!postPending()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ShowDepartments()
{
    TfrmUserGroup dialog;
    dialog.exec();
}
