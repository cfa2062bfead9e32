/*
 * Shows a modal dialog with one check box per user and per group, ticked where the caller's grant
 * list already holds the name. The constructor loads both name lists from the database and has
 * fill() build the boxes. Confirming stores the ticked names in m_result and accepts the dialog,
 * and ShowRecordGrantDialog hands them back only then. In read-only mode the boxes are disabled
 * and the one visible button rejects, so the caller's list cannot change.
 */
#include "core/RecordGrant.h"

#include "platform/db/Connection.h"
#include "core/CoreSql.h"
#include "core/UserAdmin.h"
#include "core/UserSql.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int BoxesPerColumn = 20;
constexpr int ColumnWidth = 120;
constexpr int RowHeight = 20;

// Returns the first column of each row as text. Database errors pass through to the constructor,
// which reports them.
QStringList readColumn(const QString &sql)
{
    QSqlQuery q = Db::run(Db::shared(), sql);
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    return values;
}

} // namespace

TfrmRecord::TfrmRecord(const QStringList &grantList, bool readOnly, QWidget *parent)
    : QDialog(parent)
    , m_lines(grantList)
    , m_readOnly(readOnly)
{
    setWindowTitle(readOnly ? QStringLiteral("查看记录授权情况")
                            : QStringLiteral("选择接收消息用户"));
    PageControl1 = new QTabWidget(this);
    // Both areas start without a parent; addTab gives them to the tab widget, which then deletes
    // them.
    UserBox = new QScrollArea;
    GroupBox = new QScrollArea;
    PageControl1->addTab(UserBox, QStringLiteral("用户"));
    PageControl1->addTab(GroupBox, QStringLiteral("用户组"));
    Panel1 = new QLabel(
        QStringLiteral("数据记录到用户的授权,选中的用户或用户组表示对当前记录可访问"), this);
    Panel1->hide();
    btnOk = new QPushButton(QStringLiteral("确认"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    resize(520, 520);

    btnOk->setVisible(!readOnly);
    btnCancel->setVisible(!readOnly);
    btnClose->setVisible(readOnly);
    connect(btnOk, &QPushButton::clicked, this, &TfrmRecord::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // The lists are declared outside the try so that the dialog still opens after a failed query:
    // if only the group query fails, the users are still shown.
    QStringList users, groups;
    try {
        users = readColumn(QStringLiteral("select Uid from usys_Users"));
        groups = readColumn(QStringLiteral("select GroupName from usys_usergroup"));
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
    }
    m_userBoxes = fill(UserBox, users);
    m_groupBoxes = fill(GroupBox, groups);
}

// The boxes are placed by hand, without a layout, so the host needs an explicit minimum size for
// the area to scroll over. With 25 captions the second column starts at x 130, and the host
// becomes 260 by 420 pixels. The host belongs to the area and the boxes to the host; the returned
// list only points at them.
QList<QCheckBox *> TfrmRecord::fill(QScrollArea *area, const QStringList &captions)
{
    // Columns of 20 boxes; as many columns as it takes, the area scrolls sideways.
    auto *host = new QWidget;
    QList<QCheckBox *> boxes;
    int left = 10;
    int top = 10;
    int width = 0;
    int height = 0;
    for (int i = 0; i < captions.size(); ++i) {
        if (i > 0 && i % BoxesPerColumn == 0) {
            left += ColumnWidth;
            top = 0;
        }
        auto *box = new QCheckBox(captions.at(i), host);
        box->setGeometry(left, top, ColumnWidth - 4, RowHeight - 2);
        QPalette pal = box->palette();
        // Set for every colour group, so the captions stay black when read-only mode disables the
        // boxes.
        pal.setColor(QPalette::WindowText, Qt::black);
        box->setPalette(pal);
        box->setEnabled(!m_readOnly);
        box->setChecked(GrantListHas(m_lines, captions.at(i)));
        boxes << box;
        width = qMax(width, left + ColumnWidth);
        height = qMax(height, top + RowHeight);
        top += RowHeight;
    }
    host->setMinimumSize(width + 10, height + 10);
    area->setWidget(host);
    return boxes;
}

// Reads the boxes alone: a name of the original list that got no box is not in the result.
QStringList TfrmRecord::CollectChecked() const
{
    QStringList users, groups;
    for (const QCheckBox *b : m_userBoxes)
        if (b->isChecked())
            users << b->text();
    for (const QCheckBox *b : m_groupBoxes)
        if (b->isChecked())
            groups << b->text();
    return GrantList(users, groups);
}

void TfrmRecord::btnOkClick()
{
    m_result = CollectChecked();
    accept();
}

bool ShowRecordGrantDialog(QStringList &GrantList, bool ReadOnly)
{
    TfrmRecord dialog(GrantList, ReadOnly);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // This result() is the dialog's list of names, which hides the result code of QDialog.
    GrantList = dialog.result();
    return true;
}
