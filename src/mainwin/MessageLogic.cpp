/*
 * Stores and finds messages in two tables: usys_inform holds one row per message, usys_inform1 one
 * row per message and recipient with its AlreadyRead flag. SendMessage fills both in one
 * transaction; the unread count, the unread list and the readers go by the flags. The history goes
 * by the ShareMemo text instead, so ShareMemoText, HistoryQuery and RecipientsCaption have to
 * agree on its form. CheckMessageDraft, SendMessage and DeleteMessage answer with an error text,
 * empty for success.
 */
#include "mainwin/MessageLogic.h"

#include "core/Globals.h"
#include "core/SearchPattern.h"
#include "core/SystemTables.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>

#include <algorithm>

namespace {

// A stored user name against a bound one: no case, no trailing blanks on either side.
const QString SameUser = QStringLiteral("lower(rtrim(UserName))=lower(:user)");

// SameUser trims the column but not :user, so names bound to it go through here.
QString userKey(const QString &user) { return user.trimmed(); }

} // namespace

bool HasUnreadMessages(const QString &user, Db::Connection &c)
{
    return UnreadMessageCount(user, c) > 0;
}

// Counts flags whose message still exists. A failed query is taken as a sign of missing tables:
// both are created and the answer is 0, so the caller sees no database error and HasUnreadMessages
// says false.
int UnreadMessageCount(const QString &user, Db::Connection &c)
{
    try {
        return Db::scalar(c,
                          QStringLiteral("select count(*) from usys_inform1 where ") + SameUser
                              + QStringLiteral(" and AlreadyRead") + c.dialect().boolTest(false)
                              + QStringLiteral(" and ID in (select ID from usys_inform)"),
                          {{QStringLiteral(":user"), userKey(user)}})
            .toInt();
    } catch (const std::exception &) {
        // Each table has its own try, so a first one that already exists does not keep the second
        // from being created.
        try {
            CreateInformTable(c);
        } catch (const std::exception &) {
        }
        try {
            CreateInform1Table(c);
        } catch (const std::exception &) {
        }
        return 0;
    }
}

bool HasUnreadMessages() { return HasUnreadMessages(CurUserName); }

void MarkMessageRead(int id, const QString &user, Db::Connection &c)
{
    Db::run(c, QStringLiteral("update usys_inform1 set AlreadyRead=1 where ") + SameUser
                   + QStringLiteral(" and ID=:id"),
            {{QStringLiteral(":user"), userKey(user)}, {QStringLiteral(":id"), id}});
}

QStringList GroupMembers(const QString &department, Db::Connection &c)
{
    QStringList members;
    QSqlQuery q = Db::run(c,
                          QStringLiteral("select ") + c.dialect().quoteName(QStringLiteral("uid"))
                              + QStringLiteral(" from usys_users where rtrim(ugroup)=:grp"),
                          {{QStringLiteral(":grp"), department.trimmed()}});
    while (q.next())
        members << q.value(0).toString().trimmed();
    return members;
}

// The list holds user names, then one empty string, then departments. {"bob", "", "sales"} has its
// separator at 1, so users end before 1 and departments start at 2. Without a separator usersEnd
// is the size and the department loop does not run. Departments go first, so a name found in both
// keeps its spelling from usys_users.
QStringList MessageRecipients(const QStringList &grantList, Db::Connection &c)
{
    const qsizetype separator = grantList.indexOf(QString());
    const qsizetype usersEnd = separator < 0 ? grantList.size() : separator;
    QStringList names;
    auto add = [&names](const QString &name) {
        const QString n = name.trimmed();
        if (!n.isEmpty() && !names.contains(n, Qt::CaseInsensitive))
            names << n;
    };
    for (qsizetype i = usersEnd + 1; i < grantList.size(); ++i) {
        if (grantList.at(i).trimmed().isEmpty())
            continue;
        for (const QString &m : GroupMembers(grantList.at(i), c))
            add(m);
    }
    for (qsizetype i = 0; i < usersEnd; ++i)
        add(grantList.at(i));
    std::sort(names.begin(), names.end());
    return names;
}

// Writes one name per line, filled with blanks to 16. The fill marks where a name ends for
// HistoryQuery: "ann" is followed by 13 blanks, "joann" by 11 and "anna" by an "a", so a search
// for the padded "ann" finds neither of the others.
QString ShareMemoText(const QStringList &recipients)
{
    QStringList lines;
    for (const QString &r : recipients)
        lines << PadRight(r, 16);
    return lines.join(QStringLiteral("\r\n"));
}

// Undoes ShareMemoText: the split is at the line feed, and trimming removes the carriage return
// and the blanks. Two lines for ann and bob give "ann;bob".
QString RecipientsCaption(const QString &shareMemo)
{
    QStringList names;
    for (const QString &line : shareMemo.split(QLatin1Char('\n'))) {
        const QString n = line.trimmed();
        if (!n.isEmpty())
            names << n;
    }
    return names.isEmpty() ? QStringLiteral("全部用户") : names.join(QLatin1Char(';'));
}

QString CheckMessageDraft(const MessageDraft &draft)
{
    if (draft.title.trimmed().isEmpty())
        return QStringLiteral("标题不能为空");
    if (draft.content.trimmed().isEmpty())
        return QStringLiteral("内容不能为空");
    const QString file = draft.attachmentFile.trimmed();
    if (!file.isEmpty()) {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable())
            return QStringLiteral("附件文件“%1”不存在或不能读取，请重新选择附件。").arg(file);
    }
    return QString();
}

QString SendMessage(const MessageDraft &draft, Db::Connection &c, int *id)
{
    const QString refusal = CheckMessageDraft(draft);
    if (!refusal.isEmpty())
        return refusal;
    // The attachment is read before anything is written: a file that cannot be read stops
    // the message instead of sending it without.
    QByteArray attachment;
    QString attachmentName;
    const QString file = draft.attachmentFile.trimmed();
    if (!file.isEmpty()) {
        // The check above passed, yet the file can vanish or be locked before this open, so a
        // failure is still possible here.
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("附件文件“%1”不能读取，消息没有发送。").arg(file);
        attachment = f.readAll();
        attachmentName = QFileInfo(file).fileName();
    }
    int newId = 0;
    const QString error = RunInTransaction(c, [&]() -> QString {
        const QStringList recipients =
            draft.toAll ? QStringList() : MessageRecipients(draft.grantList, c);
        // No one chosen is everybody, as an empty list stands for everybody in the history.
        const bool everybody = recipients.isEmpty();
        const QString memo = ShareMemoText(recipients);
        // Taken once: the same value is stored and then used to find the row again, and a second
        // look at the clock could differ.
        const QString when = Db::moment(Clock::now());
        // No recipients' memo is NULL, not an empty text.
        Db::Binds binds{{QStringLiteral(":title"), draft.title},
                        {QStringLiteral(":content"), draft.content},
                        {QStringLiteral(":editor"), draft.editor.trimmed()},
                        {QStringLiteral(":when"), when},
                        {QStringLiteral(":memo"), Db::textOrNull(memo)}};
        QString values = QStringLiteral(":title,:content,:editor,:when,:memo");
        if (attachmentName.isEmpty()) {
            values += QStringLiteral(",null,null");
        } else {
            values += QStringLiteral(",:att,:attName");
            binds << qMakePair(QStringLiteral(":att"), QVariant(attachment))
                  << qMakePair(QStringLiteral(":attName"), QVariant(attachmentName));
        }
        QString columns = QStringLiteral("Title,Content,Editor,InformDate,ShareMemo,attatch,"
                                         "attatchFilename");
        // Some databases need the ID from the program. It goes to the front of both lists, which
        // must keep the same order. Otherwise newId stays 0, which tells the code after the insert
        // to look the ID up.
        if (c.dialect().programSuppliesIdentity()) {
            newId = Db::scalar(c, c.dialect().nextIdSql(QStringLiteral("usys_inform"),
                                                        QStringLiteral("ID")))
                        .toInt();
            columns.prepend(QStringLiteral("ID,"));
            values.prepend(QStringLiteral(":id,"));
            binds << qMakePair(QStringLiteral(":id"), QVariant(newId));
        }
        Db::run(c, QStringLiteral("insert into usys_inform(%1) values (%2)").arg(columns, values),
                binds);
        if (newId == 0) {
            // Our own row: the transaction holds the table, so the greatest of its kind is it.
            newId = Db::scalar(c, QStringLiteral("select max(ID) from usys_inform where "
                                                 "Editor=:editor and InformDate=:when"),
                               {{QStringLiteral(":editor"), draft.editor.trimmed()},
                                {QStringLiteral(":when"), when}})
                        .toInt();
        }
        QStringList rows = recipients;
        // A message to everybody has a NULL memo but still needs a flag row per user to count as
        // unread. A user added later finds it in the history but not among the unread.
        if (everybody) {
            QSqlQuery users = Db::run(c, QStringLiteral("select ")
                                             + c.dialect().quoteName(QStringLiteral("uid"))
                                             + QStringLiteral(" from usys_users"));
            while (users.next()) {
                const QString u = users.value(0).toString().trimmed();
                if (!u.isEmpty() && !rows.contains(u, Qt::CaseInsensitive))
                    rows << u;
            }
        }
        Db::PreparedStatements statements(c);
        for (const QString &u : rows)
            statements.run(QStringLiteral("insert into usys_inform1(ID,UserName,AlreadyRead) "
                                          "values (:id,:user,0)"),
                           {{QStringLiteral(":id"), newId}, {QStringLiteral(":user"), u}});
        return QString();
    });
    if (!error.isEmpty())
        return QStringLiteral("消息发送失败：%1").arg(error);
    // Set on success only, after the transaction has ended; id may be null.
    if (id)
        *id = newId;
    return QString();
}

// Finds messages to everybody, by a null or empty memo, and those whose memo holds the padded user
// name or department. SendMessage itself replaces departments by their members, so it writes user
// names there.
MessageQuery HistoryQuery(const QString &user, const QString &department)
{
    MessageQuery q;
    QString where = QStringLiteral("ShareMemo is null or ShareMemo='' "
                                   "or lower(ShareMemo) like :user escape '!'");
    q.params.insert(QStringLiteral("user"), ContainsPattern(PadRight(user.trimmed(), 16)));
    // Without a department every padded blank run would match: only a named one is looked for.
    if (!department.trimmed().isEmpty()) {
        where += QStringLiteral(" or lower(ShareMemo) like :grp escape '!'");
        q.params.insert(QStringLiteral("grp"),
                        ContainsPattern(PadRight(department.trimmed(), 16)));
    }
    q.sql = QStringLiteral("select * from usys_inform where (") + where
        + QStringLiteral(") order by ID desc");
    return q;
}

// Uses the same test of the flags as UnreadMessageCount, so list and count agree. Parameter names
// here have no colon, unlike those bound through Db::run, because the window passes them to its
// data set.
MessageQuery UnreadQuery(const QString &user, Db::Connection &c)
{
    MessageQuery q;
    q.sql = QStringLiteral("select * from usys_inform where ID in (select ID from usys_inform1 "
                           "where ")
        + SameUser + QStringLiteral(" and AlreadyRead") + c.dialect().boolTest(false)
        + QStringLiteral(") order by ID desc");
    q.params.insert(QStringLiteral("user"), userKey(user));
    return q;
}

MessageQuery SentQuery(const QString &user)
{
    MessageQuery q;
    q.sql = QStringLiteral("select * from usys_inform where Editor=:editor order by ID desc");
    q.params.insert(QStringLiteral("editor"), user.trimmed());
    return q;
}

QString MessageReaders(int id, Db::Connection &c)
{
    QStringList names;
    QSqlQuery q = Db::run(c, QStringLiteral("select UserName from usys_inform1 where AlreadyRead")
                                 + c.dialect().boolTest(true) + QStringLiteral(" and ID=:id"),
                          {{QStringLiteral(":id"), id}});
    while (q.next())
        names << q.value(0).toString().trimmed();
    return names.join(QLatin1Char(';'));
}

// Both deletes are in one transaction, so a failure between them does not leave a message without
// its recipient rows. An ID that does not exist deletes nothing and still counts as success.
QString DeleteMessage(int id, Db::Connection &c)
{
    return RunInTransaction(c, [&]() -> QString {
        const Db::Binds binds{{QStringLiteral(":id"), id}};
        Db::run(c, QStringLiteral("delete from usys_inform1 where ID=:id"), binds);
        Db::run(c, QStringLiteral("delete from usys_inform where ID=:id"), binds);
        return QString();
    });
}

// Keeps ASCII letters and digits from the part after the last dot: "a.b.PDF" gives "attatch.PDF",
// a name without a dot gives "attatch.doc". Path separators are dropped, so the copy stays in
// temp. programFolder has to end with a separator, as the rest is joined on directly.
QString AttachmentCopyName(const QString &storedName)
{
    const qsizetype dot = storedName.lastIndexOf(QLatin1Char('.'));
    QString ext;
    if (dot >= 0)
        for (const QChar ch : storedName.mid(dot + 1))
            if (ch.isLetterOrNumber() && ch.unicode() < 128)
                ext += ch;
    if (ext.isEmpty())
        ext = QStringLiteral("doc");
    return AppPaths::programFolder() + QStringLiteral("temp/attatch.") + ext;
}

bool WriteAttachmentCopy(const QByteArray &data, const QString &storedName, QString *path)
{
    const QString name = AttachmentCopyName(storedName);
    // Set before the first step that can fail, as OpenAttachment names the file in its message.
    if (path)
        *path = name;
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // write may just fill a buffer, so a full disk can show up first at flush. The file closes on
    // return, before OpenAttachment launches it.
    return f.write(data) == data.size() && f.flush();
}
