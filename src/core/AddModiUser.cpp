/*
 * Builds the dialog that adds a user or changes one, checks the input and hands it over to be
 * stored. ShowAddModifyUser copies the user manager's current row into a UserRow before the dialog
 * opens; the constructor fills the lists and, in mode 2, the fields from that copy; BitBtn1Click
 * validates and saves. m_mode chooses between adding and modifying and becomes 1 once a save has
 * succeeded. A refused input or a failed save leaves the dialog open for another try.
 */
#include "core/AddModiUser.h"

#include "core/Globals.h"
#include "core/UserAdmin.h"
#include "core/UserManger.h"
#include "core/UserSql.h"
#include "platform/ui/Msg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString Caption = QStringLiteral("系统提示！");
}

TfrmAddModiUser::TfrmAddModiUser(int mode, const UserRow &row, QWidget *parent)
    : QDialog(parent)
    , m_mode(mode)
    , m_row(row)
{
    setWindowTitle(QStringLiteral("新添用户"));
    edtUserName = new QLineEdit(this);
    edtUserName->setMaxLength(UserNameWidth);
    edtUserID = new QLineEdit(this);
    edtUserID->setEnabled(false);
    cmbLevel = new QComboBox(this);
    cmbLevel->addItems(UserLevelCaptions);
    // No level is preselected: index -1 makes BitBtn1Click refuse until one is chosen. The index
    // itself is stored as the level, so the order of UserLevelCaptions is part of the data.
    cmbLevel->setCurrentIndex(-1);
    ComboBox1 = new QComboBox(this);
    UserState = new QComboBox(this);
    UserState->addItems(UserStates);
    UserState->setCurrentIndex(0);
    edtPassword = new QLineEdit(this);
    edtPassword->setEchoMode(QLineEdit::Password);
    BitBtn1 = new QPushButton(QStringLiteral("确认"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    // Without autoDefault, Enter does not press this button even when it has the focus; it goes to
    // the default button, BitBtn1.
    BitBtn2->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名称"), edtUserName);
    form->addRow(QStringLiteral("用户代码"), edtUserID);
    form->addRow(QStringLiteral("用户级别"), cmbLevel);
    form->addRow(QStringLiteral("用 户 组"), ComboBox1);
    form->addRow(QStringLiteral("用户状态"), UserState);
    form->addRow(QStringLiteral("用户密码"), edtPassword);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    connect(BitBtn1, &QPushButton::clicked, this, &TfrmAddModiUser::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // The departments must be in ComboBox1 before fillFromRow, which finds the user's group by
    // searching the list.
    LoadDepartments();
    if (m_mode == 2)
        fillFromRow();
}

// A failed read is shown and leaves the list empty, but the dialog still opens.
void TfrmAddModiUser::LoadDepartments()
{
    ComboBox1->clear();
    try {
        ComboBox1->addItems(DepartmentNames());
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
    }
    // Adding items to an empty combo box selects the first one; this takes that choice back, so
    // that a group is stored only if it was picked.
    ComboBox1->setCurrentIndex(-1);
}

void TfrmAddModiUser::fillFromRow()
{
    edtUserName->setText(m_row.uid);
    m_oldName = m_row.uid;
    bool ok = false;
    const int level = m_row.level.trimmed().toInt(&ok);
    // Level "2" selects the third caption; text that is no number, or a number outside the list,
    // selects nothing, and the user must choose a level before saving.
    cmbLevel->setCurrentIndex(ok && level >= 0 && level < cmbLevel->count() ? level : -1);
    UserState->setCurrentIndex(UserState->findText(m_row.state.trimmed()));
    ComboBox1->setCurrentIndex(ComboBox1->findText(m_row.group.trimmed()));
    // The password box starts empty and empty keeps the stored password: it may be in the
    // change-password dialog's form, which this dialog could not show back.
    edtPassword->clear();
    edtPassword->setPlaceholderText(QStringLiteral("不修改请留空"));
    // Users cannot change their own state here: the box is locked when the row is the logged-in
    // user's.
    UserState->setEnabled(m_row.uid.trimmed() != CurUserName);
}

void TfrmAddModiUser::BitBtn1Click()
{
    // The login trims what is typed, so a name stored with blanks could never log in.
    const QString name = edtUserName->text().trimmed();
    if (name.isEmpty()) {
        edtUserName->setFocus();
        Msg::show(QStringLiteral("用户名称不能为空，请检查"), Caption, Msg::Icon::Information,
                  Msg::Ok);
        return;
    }
    if (cmbLevel->currentIndex() < 0) {
        cmbLevel->setFocus();
        Msg::show(QStringLiteral("请选择定义用户级别"), Caption, Msg::Icon::Information, Msg::Ok);
        return;
    }
    // Refused whole rather than cut to what fits: a cut password is one nobody typed.
    if (const QString refusal = PasswordLengthRefusal(edtPassword->text()); !refusal.isEmpty()) {
        Msg::show(refusal, Caption, Msg::Icon::Warning, Msg::Ok);
        edtPassword->clear();
        edtPassword->setFocus();
        return;
    }
    const bool modify = m_mode == 2;
    UserRecord user;
    user.name = name;
    user.password = edtPassword->text();
    user.level = cmbLevel->currentIndex();
    user.state = UserState->currentText();
    user.group = ComboBox1->currentText();
    try {
        // In modify mode the row's own id goes along with the name; a new user has no row yet, so
        // an invalid QVariant is passed.
        if (UserNameTaken(name, modify ? m_row.id : QVariant())) {
            Msg::show(QStringLiteral("用户[") + name
                          + QStringLiteral("]已存在，请选择输入其他用户名!"),
                      Caption, Msg::Icon::Error, Msg::Ok);
            edtUserName->setFocus();
            return;
        }
        // The last argument of ModifyUser is true when the password box was left empty, which is
        // how the stored password is kept.
        if (modify)
            ModifyUser(m_row.id, m_oldName, user, edtPassword->text().isEmpty());
        else
            AddUser(user);
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
        return;
    }
    if (modify) {
        Msg::show(QStringLiteral("用户") + name + QStringLiteral("修改完成!"), Caption,
                  Msg::Icon::Information, Msg::Ok);
        m_oldName = name;
    } else {
        Msg::show(QStringLiteral("用户") + name + QStringLiteral("添加完成!"), Caption,
                  Msg::Icon::Information, Msg::Ok);
    }
    m_mode = 1;
    accept();
}

void ShowAddModifyUser(int mode)
{
    UserRow row;
    if (mode == 2) {
        // Mode 2 needs an open user manager with a current row; without them no dialog appears.
        if (!frmUserManger || !frmUserManger->currentId().isValid())
            return;
        row.id = frmUserManger->currentId();
        row.uid = frmUserManger->currentValue(QStringLiteral("UID"));
        row.level = frmUserManger->currentValue(QStringLiteral("ULevel"));
        row.state = frmUserManger->currentValue(QStringLiteral("state"));
        row.group = frmUserManger->currentValue(QStringLiteral("ugroup"));
    }
    TfrmAddModiUser dialog(mode, row);
    dialog.exec();
}
