// The main window's message, online-user and log commands.
#include "mainwin/main.h"

#include "core/Globals.h"
#include "mainwin/Log.h"
#include "mainwin/Message.h"
#include "mainwin/MessageLogic.h"
#include "mainwin/Online.h"
#include "mainwin/pubInform.h"
#include "platform/ui/Msg.h"

#include <QStatusBar>
#include <QToolButton>

void TfrmMain::InfoViewExecute()
{
    if (HasUnreadMessages())
        ShowMessageInbox(false);
    else
        Msg::info(QStringLiteral("没有发现新消息!"));
    // The inbox has marked them read.
    if (UnreadNotice)
        UnreadNotice->hide();
}

void TfrmMain::announceUnreadMessages()
{
    // Asked once at each login: nothing polls.
    const int count = LoggedIn ? UnreadMessageCount(CurUserName) : 0;
    if (!UnreadNotice) {
        if (count == 0)
            return;
        UnreadNotice = new QToolButton(statusBar());
        UnreadNotice->setObjectName(QStringLiteral("UnreadNotice"));
        UnreadNotice->setAutoRaise(true);
        UnreadNotice->setToolTip(QStringLiteral("查看新消息（文件→信息查看）"));
        statusBar()->addPermanentWidget(UnreadNotice);
        connect(UnreadNotice, &QToolButton::clicked, this, &TfrmMain::InfoViewExecute);
    }
    UnreadNotice->setText(QStringLiteral("您有%1条新消息").arg(count));
    UnreadNotice->setVisible(count > 0);
}

void TfrmMain::HistoryExecute() { ShowMessageInbox(true); }

void TfrmMain::PublishExecute()
{
    // The compose dialog, as the dispatcher's "信息发布" opens it; nothing polls for messages.
    if (LoggedIn)
        ShowSendMessage();
}

void TfrmMain::OnlineExecute() { ShowOnlineUsers(); }

void TfrmMain::logExecute() { ShowOperationLog(); }
