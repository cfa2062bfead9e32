#pragma once

#include "platform/db/Connection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Internal messages between the users of one library: usys_inform holds a message, its text,
// its recipient list (ShareMemo) and its attachment; usys_inform1 one row per recipient with
// the read flag. Recipient names are stored trimmed and compared without case and trailing
// blanks, so the unread look-up finds the same rows on every database kind.

// True when the user has an unread row for a message that still exists. A library without the
// message tables gets them (each attempt by itself) and the answer is false.
bool HasUnreadMessages(const QString &user, Db::Connection &c = Db::shared());
bool HasUnreadMessages();   // the logged-in user
// How many of those wait for the user, the same way (0 where the tables were missing).
int UnreadMessageCount(const QString &user, Db::Connection &c = Db::shared());

// Marks the user's row of the message read.
void MarkMessageRead(int id, const QString &user, Db::Connection &c = Db::shared());

// The users of the department (trimmed, in table order).
QStringList GroupMembers(const QString &department, Db::Connection &c = Db::shared());

// The recipients of a grant list (user lines, an empty line, department lines, each padded):
// the members of every department, then the users not yet among them, trimmed, sorted.
QStringList MessageRecipients(const QStringList &grantList, Db::Connection &c = Db::shared());

// The recipient list as stored: each name padded to 16 bytes, one per line; empty (stored as
// NULL) for a message to everybody.
QString ShareMemoText(const QStringList &recipients);
// "全部用户" for an empty list, else its names trimmed and joined with ";".
QString RecipientsCaption(const QString &shareMemo);

struct MessageDraft {
    QString editor;
    QString title;
    QString content;
    bool toAll = true;
    QStringList grantList;    // with "设置": what the recipient chooser answered
    QString attachmentFile;   // a file to attach, or empty
};

// Why the draft cannot go out, empty when it can: the title first, then the content, then an
// attachment that names no readable file.
QString CheckMessageDraft(const MessageDraft &draft);

// Writes the message, one recipient row per recipient (every user of usys_users for a message
// to everybody) and its attachment in one transaction. Answers the error, empty on success;
// *id gets the new message's number.
QString SendMessage(const MessageDraft &draft, Db::Connection &c = Db::shared(),
                    int *id = nullptr);

// The statements of the message window's lists with their values.
struct MessageQuery {
    QString sql;
    QVariantMap params;   // keys without the colon
};
// History: the messages to everybody, to the user's name or to his department.
MessageQuery HistoryQuery(const QString &user, const QString &department);
// Unread: the user's messages not read yet.
MessageQuery UnreadQuery(const QString &user, Db::Connection &c = Db::shared());
// The messages the user sent.
MessageQuery SentQuery(const QString &user);

// Who read the message: trimmed names joined with ";".
QString MessageReaders(int id, Db::Connection &c = Db::shared());

// Deletes the message and its recipient rows in one transaction; the error, empty on success.
QString DeleteMessage(int id, Db::Connection &c = Db::shared());

// Writes the attachment into the "temp" folder beside the program as "attatch." and the stored
// name's extension reduced to letters and digits ("doc" when nothing is left). Answers the
// full name, or empty when the file could not be written (*path still names it).
QString AttachmentCopyName(const QString &storedName);
bool WriteAttachmentCopy(const QByteArray &data, const QString &storedName, QString *path);
