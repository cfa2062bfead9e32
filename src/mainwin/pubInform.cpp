/*
 * Builds a modal form for writing a message and carries it from input to sending. The constructor
 * wires the buttons to the handlers; the recipient and file choosers only fill m_grantList and
 * edit1, and nothing is sent until BitBtn2Click copies the fields into a MessageDraft. That draft
 * passes a check, a question and SendMessage in turn, and a stop at one of these leaves the form
 * open with its input. ShowSendMessage is the way in that insists on a login first.
 */
#include "mainwin/pubInform.h"

#include "core/Globals.h"
#include "core/RecordGrant.h"
#include "mainwin/MessageLogic.h"
#include "platform/ui/Msg.h"
#include "platform/ui/PlainTextBox.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The static is made on the first call and lives as long as the process, so one chooser serves
// every dialog; while it is empty, AddAttachmentClick falls back to QFileDialog.
TfrmpubInform::FileChooser &fileChooser()
{
    static TfrmpubInform::FileChooser chooser;
    return chooser;
}
} // namespace

void TfrmpubInform::setFileChooser(FileChooser chooser) { fileChooser() = std::move(chooser); }

TfrmpubInform::TfrmpubInform(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmpubInform"));
    setWindowTitle(QStringLiteral("消息发送"));
    auto *form = new QFormLayout;
    editor = new QLineEdit(CurUserName, this);
    editor->setObjectName(QStringLiteral("editor"));
    form->addRow(QStringLiteral("发送人"), editor);

    auto *rangeBox = new QGroupBox(QStringLiteral("接受对象"), this);
    auto *rangeLayout = new QHBoxLayout(rangeBox);
    range = new QButtonGroup(this);
    range->setObjectName(QStringLiteral("range"));
    auto *all = new QRadioButton(QStringLiteral("全部"), rangeBox);
    auto *chosen = new QRadioButton(QStringLiteral("设置"), rangeBox);
    all->setChecked(true);
    // These ids are what BitBtn2Click reads back through checkedId(): 0 for everybody, 1 for the
    // chosen list.
    range->addButton(all, 0);
    range->addButton(chosen, 1);
    rangeLayout->addWidget(all);
    rangeLayout->addWidget(chosen);
    rangeLayout->addStretch();
    form->addRow(rangeBox);

    title = new QLineEdit(this);
    title->setObjectName(QStringLiteral("title"));
    title->setMaxLength(40);
    form->addRow(QStringLiteral("标题"), title);
    content = new PlainTextBox(this);
    content->setObjectName(QStringLiteral("content"));
    form->addRow(QStringLiteral("内容"), content);

    auto *attach = new QHBoxLayout;
    edit1 = new QLineEdit(this);
    edit1->setObjectName(QStringLiteral("edit1"));
    btnAdd = new QPushButton(QStringLiteral("添加(&A)"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    attach->addWidget(edit1);
    attach->addWidget(btnAdd);
    form->addRow(QStringLiteral("附件"), attach);

    BitBtn2 = new QPushButton(QStringLiteral("发消息"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setToolTip(QStringLiteral("发送消息"));
    BitBtn1 = new QPushButton(QStringLiteral("取消发送"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(460, 400);

    // clicked, unlike toggled, also fires when the button is already on, so a second click reopens
    // the chooser to change the list.
    connect(chosen, &QRadioButton::clicked, this, &TfrmpubInform::ChooseRecipients);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmpubInform::AddAttachmentClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmpubInform::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmpubInform::ChooseRecipients()
{
    // The chooser works on a trimmed copy; m_grantList is replaced only when it answers true, so a
    // cancel keeps the earlier choice.
    QStringList list;
    if (m_chosen)
        for (const QString &line : m_grantList)
            list << line.trimmed();
    if (ShowRecordGrantDialog(list, false)) {
        m_grantList = list;
        m_chosen = true;
    }
}

void TfrmpubInform::AddAttachmentClick()
{
    const QString file = fileChooser() ? fileChooser()(this)
                                       : QFileDialog::getOpenFileName(this);
    if (!file.isEmpty())
        edit1->setText(file);
}

void TfrmpubInform::BitBtn2Click()
{
    MessageDraft draft;
    draft.editor = editor->text();
    draft.title = title->text();
    draft.content = content->toPlainText();
    // With no button checked, checkedId() is -1, which counts as everybody just as 0 does; the
    // grant list goes along either way.
    draft.toAll = range->checkedId() != 1;
    draft.grantList = m_grantList;
    draft.attachmentFile = edit1->text();
    // An empty text means the draft passed; checking first avoids asking about a draft that is
    // then refused.
    const QString refusal = CheckMessageDraft(draft);
    if (!refusal.isEmpty()) {
        Msg::info(refusal);
        return;
    }
    if (Msg::show(QStringLiteral("确定要发送吗？"), Msg::DefaultCaption, Msg::Icon::Information,
                  Msg::Yes | Msg::No)
        != Msg::Yes)
        return;
    const QString error = SendMessage(draft);
    if (!error.isEmpty()) {
        Msg::error(error);
        return;
    }
    accept();
}

void ShowSendMessage()
{
    // A message goes out in a logged-in user's name only: the sender's box is his to change.
    if (!LoggedIn || CurUserName.isEmpty()) {
        Msg::show(QStringLiteral("请先登录业务系统，再使用本功能模块！"),
                  QStringLiteral("系统提示"), Msg::Icon::Error, Msg::Ok);
        return;
    }
    TfrmpubInform dialog;
    dialog.exec();
}
