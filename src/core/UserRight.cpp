/*
 * Edits one user's rights as rows of check boxes and writes them back together. The dialog's
 * constructor reads the user's modules and turns each into a row; from then on the boxes hold the
 * state, and nothing is stored until the save button gathers the rows again. Rows are looked up by
 * object name, so select-all and saving rely on names numbered from 0 without gaps. Boxes set by
 * code do not emit clicked, so the rows' click rules answer only the user.
 */
#include "core/UserRight.h"

#include "core/UserAdmin.h"
#include "core/UserSql.h"
#include "platform/ui/Msg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TFormFrame::TFormFrame(QWidget *parent)
    : QFrame(parent)
{
    // Fixed size and positions instead of a layout keep the boxes of all rows in line as columns.
    setFixedSize(540, 30);
    auto box = [this](int left, const QString &caption, int width = 52) {
        auto *b = new QCheckBox(caption, this);
        b->setGeometry(left, 6, width, 18);
        return b;
    };
    ChkAll = box(8, QString(), 18);
    ChkAll->setToolTip(QStringLiteral("全选"));
    Appname = new QLabel(this);
    Appname->setGeometry(26, 6, 178, 18);
    chkbrowse = box(208, QStringLiteral("浏览"));
    Chkadd = box(263, QStringLiteral("添加"));
    chkupdate = box(319, QStringLiteral("更新"));
    chkdel = box(375, QStringLiteral("删除"));
    chkprint = box(431, QStringLiteral("打印"));
    chkexport = box(487, QStringLiteral("导出"));
    chkexport->setToolTip(QStringLiteral("数据导出"));

    connect(ChkAll, &QCheckBox::clicked, this, &TFormFrame::ChkAllClick);
    // Changing, deleting, printing or exporting records needs seeing them.
    for (QCheckBox *b : {chkupdate, chkdel, chkprint, chkexport}) {
        // Tied to clicked rather than toggled, so setRights shows stored rights as they are, even
        // an update right without browse. Chkadd is not in the list: ticking it alone leaves
        // browse as it was.
        connect(b, &QCheckBox::clicked, this, [this](bool checked) {
            if (checked)
                chkbrowse->setChecked(true);
        });
    }
}

void TFormFrame::ChkAllClick()
{
    const bool on = ChkAll->isChecked();
    for (QCheckBox *b : {chkbrowse, Chkadd, chkupdate, chkdel, chkprint, chkexport})
        b->setChecked(on);
}

TAppRights TFormFrame::rights() const
{
    TAppRights r;
    r.addRight = Chkadd->isChecked();
    r.deleteRight = chkdel->isChecked();
    r.browseRight = chkbrowse->isChecked();
    r.updateRight = chkupdate->isChecked();
    r.printRight = chkprint->isChecked();
    r.exportRight = chkexport->isChecked();
    return r;
}

// ChkAll is left alone: it is a command for the row and not a right, so a row loaded with all six
// rights still shows it unticked.
void TFormFrame::setRights(const TAppRights &r)
{
    Chkadd->setChecked(r.addRight);
    chkdel->setChecked(r.deleteRight);
    chkbrowse->setChecked(r.browseRight);
    chkupdate->setChecked(r.updateRight);
    chkprint->setChecked(r.printRight);
    chkexport->setChecked(r.exportRight);
}

void TFormFrame::setAllChecked(bool checked)
{
    // This does not run ChkAllClick, so the six boxes are set separately.
    ChkAll->setChecked(checked);
    setRights(TAppRights::all(checked));
}

TfrmUserRight::TfrmUserRight(const QString &userId, QWidget *parent)
    : QDialog(parent)
    , m_user(userId)
{
    setWindowTitle(QStringLiteral("权限设置"));
    UserID = new QLabel(userId, this);
    ScrollBox1 = new QScrollArea(this);
    // Created without a parent; the scroll area takes ownership in setWidget below.
    m_rowsHost = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // The stretch stays last: rows are inserted ahead of it and so sit at the top when they do not
    // fill the area.
    m_rowsLayout->addStretch();
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    BitBtn2 = new QPushButton(QStringLiteral("全选"), this);
    BitBtn5 = new QPushButton(QStringLiteral("关闭"), this);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter would then press one.
    for (QPushButton *b : {btnSave, BitBtn2, BitBtn5})
        b->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("当前用户"), this));
    top->addWidget(UserID, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn5);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ScrollBox1, 1);
    layout->addLayout(buttons);
    resize(610, 400);

    connect(btnSave, &QPushButton::clicked, this, &TfrmUserRight::btnSaveClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmUserRight::BitBtn2Click);
    connect(BitBtn5, &QPushButton::clicked, this, &QDialog::close);

    BuildModuleRows();
    ScrollBox1->setWidget(m_rowsHost);
    ScrollBox1->setWidgetResizable(true);
}

void TfrmUserRight::BuildModuleRows()
{
    QList<ModuleRights> modules;
    try {
        modules = ReadModuleRights(m_user);
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
    }
    for (int n = 0; n < modules.size(); ++n) {
        TFormFrame *row = AddModuleRow(n, modules.at(n).id, modules.at(n).title);
        row->setRights(modules.at(n).rights);
    }
}

TFormFrame *TfrmUserRight::AddModuleRow(int n, const QVariant &id, const QString &title)
{
    auto *row = new TFormFrame(m_rowsHost);
    row->setObjectName(QStringLiteral("FieldEdit") + QString::number(n));
    row->Appname->setText(title);
    row->shared = IsSharedModule(title);
    if (row->shared) {
        row->Appname->setStyleSheet(QStringLiteral("color: blue"));
        row->Appname->setToolTip(QStringLiteral("共享窗体"));
    }
    row->appId = id;
    // m_rowCount is both the insert position and the bound that rows() counts to, so n has to
    // match it: BuildModuleRows passes 0, 1, 2 and so on, starting from an empty list.
    m_rowsLayout->insertWidget(m_rowCount++, row);
    return row;
}

bool TfrmUserRight::IsSharedModule(const QString &title) const
{
    return IsSharedApp(title);
}

void TfrmUserRight::LoadRights(TFormFrame *row, const QVariant &id)
{
    try {
        row->setRights(ReadRightsRow(m_user, id, row->shared));
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
    }
    row->appId = id;
}

QList<TFormFrame *> TfrmUserRight::rows() const
{
    QList<TFormFrame *> out;
    for (int n = 0; n < m_rowCount; ++n) {
        if (auto *row = m_rowsHost->findChild<TFormFrame *>(QStringLiteral("FieldEdit")
                                                            + QString::number(n)))
            out << row;
    }
    return out;
}

bool TfrmUserRight::SaveRights()
{
    QList<ModuleRights> modules;
    for (TFormFrame *row : rows()) {
        ModuleRights m;
        m.id = row->appId;
        m.title = row->Appname->text();
        m.shared = row->shared;
        m.rights = row->rights();
        modules << m;
    }
    try {
        // The failure message promises that the old rights stand, so WriteUserRights has to store
        // the whole list or nothing.
        WriteUserRights(m_user, modules);
    } catch (const std::exception &e) {
        Msg::show(QStringLiteral("权限设置保存失败，原有权限未作改动。\n") + UserSql::errorText(e),
                  Msg::DefaultCaption, Msg::Icon::Error, Msg::Ok);
        return false;
    }
    return true;
}

void TfrmUserRight::btnSaveClick()
{
    // After a failed save the dialog stays open with its ticks, ready for another try.
    if (!SaveRights())
        return;
    Msg::show(QStringLiteral("用户") + m_user + QStringLiteral("权限设置保存完成!"),
              Msg::DefaultCaption, Msg::Icon::Information, Msg::Ok);
    close();
}

void TfrmUserRight::BitBtn2Click()
{
    // The caption is the state: with "全选" showing, a click ticks every row and turns it into "全清";
    // the next click clears them and turns it back. Changing the caption text means changing both
    // places.
    const bool all = BitBtn2->text() == QStringLiteral("全选");
    for (TFormFrame *row : rows())
        row->setAllChecked(all);
    BitBtn2->setText(all ? QStringLiteral("全清") : QStringLiteral("全选"));
}

void ShowUserRights(const QString &UserId)
{
    TfrmUserRight dialog(UserId);
    dialog.exec();
}
