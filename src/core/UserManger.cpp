/*
 * Shows the users of usys_Users in a read-only grid and starts the work on them from buttons.
 * Adding, modifying, rights and departments are handled by other dialogs; after an add or a change
 * LoadUsers reads the table anew and rebuilds the grid. Cursor moves and reloads reach
 * dsrcUserDataChange, which decides which buttons apply to the current row, while the click
 * handlers for deletion and rights test the row again. Deletion is done here, in one transaction
 * with the user's rights.
 */
#include "core/UserManger.h"

#include "core/AddModiUser.h"
#include "core/Globals.h"
#include "core/UserAdmin.h"
#include "core/UserGroup.h"
#include "core/UserRight.h"
#include "core/UserSql.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"
#include "platform/ui/TextContrast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Q_INIT_RESOURCE has to be used outside any namespace, hence a function of its own at file level.
// It registers pictures that could stay unregistered when they are linked from a static library.
static void initUserPictures()
{
    Q_INIT_RESOURCE(users);
}

// Points to the dialog from the end of its constructor until its destructor; it does not own it.
TfrmUserManger *frmUserManger = nullptr;

namespace {
const QString Caption = QStringLiteral("系统提示！");
}

TfrmUserManger::TfrmUserManger(QWidget *parent)
    : QDialog(parent)
{
    initUserPictures();
    setWindowTitle(QStringLiteral("用户管理"));

    auto *headerPanel = new QWidget(this);
    SetPanelGround(headerPanel, Qt::white);
    Picture = new QLabel(headerPanel);
    Picture->setPixmap(QPixmap(QStringLiteral(":/core/pictures/users.png")));
    Header = new QLabel(QStringLiteral("用户管理      "), headerPanel);
    QFont big = Header->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    Header->setFont(big);
    auto *headerLayout = new QHBoxLayout(headerPanel);
    headerLayout->addWidget(Picture);
    headerLayout->addWidget(Header, 1);

    qryUsers = new DataSet(Db::shared(), this);
    dsrcUser = new DataSource(qryUsers, this);
    DBGrid = new DataGrid(this);
    DBGrid->setReadOnly(true);
    DBGrid->setSelectionKind(DataGrid::SelectionKind::Row);

    auto button = [this](const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, this);
        b->setToolTip(hint);
        b->setAutoDefault(false);
        return b;
    };
    btnAdd = button(QStringLiteral("添加"), QStringLiteral("添加新用户"));
    btnDel = button(QStringLiteral("删除"), QStringLiteral("删除用户"));
    btnModi = button(QStringLiteral("修改"), QStringLiteral("修改用户"));
    btnRight = button(QStringLiteral("权限"), QStringLiteral("权限设置"));
    btnUserGroup = button(QStringLiteral("部门管理"), QStringLiteral("用户组维护"));
    BitBtn5 = button(QStringLiteral("关闭"), QStringLiteral("关闭用户管理"));

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {btnAdd, btnDel, btnModi, btnRight, btnUserGroup})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(BitBtn5);
    auto *body = new QHBoxLayout;
    body->addWidget(DBGrid, 1);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(headerPanel);
    layout->addLayout(body);
    resize(420, 360);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmUserManger::btnAddClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmUserManger::btnDelClick);
    connect(btnModi, &QPushButton::clicked, this, &TfrmUserManger::btnModiClick);
    connect(btnRight, &QPushButton::clicked, this, &TfrmUserManger::btnRightClick);
    connect(btnUserGroup, &QPushButton::clicked, this, &TfrmUserManger::btnUserGroupClick);
    connect(BitBtn5, &QPushButton::clicked, this, &TfrmUserManger::BitBtn5Click);
    qryUsers->BeforeDelete = [this](DataSet &ds) { qryUsersBeforeDelete(ds); };
    connect(dsrcUser, &DataSource::scrolled, this, &TfrmUserManger::dsrcUserDataChange);
    connect(dsrcUser, &DataSource::dataSetChanged, this, &TfrmUserManger::dsrcUserDataChange);

    // On a library made before users could be stopped the first add would fail for want
    // of the state column.
    try {
        UserSql::upgradeUsersIfStateMissing();
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
    }
    // Comes after the upgrade so that select * already sees the added column.
    LoadUsers();
    frmUserManger = this;
}

TfrmUserManger::~TfrmUserManger()
{
    if (frmUserManger == this)
        frmUserManger = nullptr;
}

void TfrmUserManger::LoadUsers()
{
    try {
        qryUsers->close();
        // Set anew on each load, so the list follows the shared connection if that has changed
        // since the last one.
        qryUsers->setDatabase(Db::shared());
        qryUsers->setSql(QStringLiteral("select * from usys_Users"));
        qryUsers->open();
        qryUsers->fetchAll();
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
    }
    DBGrid->setDataSource(dsrcUser);
    // Columns from the previous load go first; otherwise each reload would add the same two again.
    // This part also runs after a failed load, so that the buttons match a dataset that did not
    // open.
    DBGrid->clearColumns();
    DBGrid->addColumn(QStringLiteral("UID"), QStringLiteral("用户名称")).width = 120;
    DBGrid->addColumn(QStringLiteral("descrip"), QStringLiteral("级别定义")).width = 100;
    DBGrid->columnsChanged();
    dsrcUserDataChange();
}

// Invalid when there is no current row, which btnModiClick tests before it looks for the id again.
QVariant TfrmUserManger::currentId() const
{
    if (!qryUsers->active() || qryUsers->isEmpty())
        return QVariant();
    return qryUsers->fieldByName(QStringLiteral("id"))->value();
}

QString TfrmUserManger::currentValue(const QString &field) const
{
    if (!qryUsers->active() || qryUsers->isEmpty())
        return QString();
    return qryUsers->fieldByName(field)->asString();
}

void TfrmUserManger::dsrcUserDataChange()
{
    const bool empty = !qryUsers->active() || qryUsers->isEmpty();
    // A user of level 0 takes no rights, and the logged-in user cannot be deleted. The name test
    // here is exact; btnDelClick compares again without regard to case or outer blanks.
    btnRight->setEnabled(!empty && currentValue(QStringLiteral("ULevel")) != QLatin1String("0"));
    btnDel->setEnabled(!empty && currentValue(QStringLiteral("UID")) != CurUserName);
    btnModi->setEnabled(!empty);
}

void TfrmUserManger::btnAddClick()
{
    ShowAddModifyUser(3);
    LoadUsers();
    if (qryUsers->active())
        qryUsers->last();
    DBGrid->setFocus();
}

void TfrmUserManger::btnModiClick()
{
    // Taken before the reload, which closes the dataset and loses the current row.
    const QVariant id = currentId();
    ShowAddModifyUser(2);
    LoadUsers();
    if (id.isValid() && qryUsers->active())
        qryUsers->Locate(QStringLiteral("id"), id);
    DBGrid->setFocus();
}

void TfrmUserManger::btnDelClick()
{
    if (!qryUsers->active() || qryUsers->isEmpty())
        return;
    // Read now because the row is gone once deleteRecord succeeds, and the name is still needed to
    // delete the rights.
    const QString uid = currentValue(QStringLiteral("UID"));
    // Both sides are trimmed and upper-cased: with "Anna" logged in, a row "anna " is refused too.
    if (CurUserName.trimmed().toUpper() == uid.trimmed().toUpper()) {
        Msg::show(QStringLiteral("不能删除当前用户"), Caption, Msg::Icon::Warning, Msg::Ok);
        return;
    }
    bool deleted = false;
    try {
        Transaction t;
        if (!t.isActive())
            throw DbError(t.error());
        // The user's row, and his rights with it: a new user of that name starts afresh.
        deleted = qryUsers->deleteRecord();
        // False means that nothing was deleted, so the rights stay and there is nothing to commit.
        if (deleted) {
            DeleteUserRights(uid);
            if (!t.commit())
                throw DbError(t.error());
        }
    } catch (const std::exception &e) {
        // The transaction object has left its scope before this handler runs, so the reload below
        // reads the table after the transaction has ended.
        UserSql::showError(UserSql::errorText(e));
        LoadUsers();   // the row is back in the table; show it again
        return;
    }
    DBGrid->setFocus();
}

void TfrmUserManger::qryUsersBeforeDelete(DataSet &ds)
{
    const QString uid = ds.fieldByName(QStringLiteral("UID"))->asString();
    const Msg::Button answer = Msg::show(QStringLiteral("确定要删除用户:") + uid
                                             + QStringLiteral("吗？"),
                                         Caption, Msg::Icon::Information, Msg::Yes | Msg::No);
    // Anything but Yes stops the delete before the row is touched.
    if (answer != Msg::Yes)
        DataSet::abort();
}

void TfrmUserManger::btnRightClick()
{
    if (!qryUsers->active() || qryUsers->isEmpty())
        return;
    if (currentValue(QStringLiteral("ULevel")) == QLatin1String("0")) {
        Msg::show(QStringLiteral("系统用户不需要授权"), Caption, Msg::Icon::Information, Msg::Ok);
        return;
    }
    ShowUserRights(currentValue(QStringLiteral("UID")));
    DBGrid->setFocus();
}

void TfrmUserManger::btnUserGroupClick()
{
    ShowDepartments();
}

void TfrmUserManger::BitBtn5Click()
{
    close();
}

// exec blocks until the window closes; the dialog is then destroyed and frmUserManger is null
// again.
void ShowUserManager()
{
    TfrmUserManger dialog;
    dialog.exec();
}
