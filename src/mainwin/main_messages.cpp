// The main window's message, online-user and log commands.
#include "mainwin/main.h"

#include "core/Globals.h"
#include "mainwin/Log.h"
#include "mainwin/Message.h"
#include "mainwin/MessageLogic.h"
#include "mainwin/Online.h"
#include "mainwin/pubInform.h"
#include "platform/ui/Msg.h"

void TfrmMain::InfoViewExecute()
{
    if (HasUnreadMessages())
        ShowMessageInbox(false);
    else
        Msg::info(QStringLiteral("没有发现新消息!"));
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
