/*
 * Turns a database engine's error into a DbFailure kind and that kind into the Chinese text a user
 * reads. ClassifyDbFailure tries the native code first, as a SQLSTATE or a SQLite number, and
 * searches the engine's wording only when the code yields Other. compose then joins the caller's
 * context with the advice for the kind, and sends the engine's own line either to the log or into
 * the message. Both DbErrorMessage overloads and the DbError constructor rest on these same steps,
 * so a message and its kind agree.
 */
#include "platform/db/DbError.h"

#include <QLoggingCategory>
#include <QSqlError>

Q_LOGGING_CATEGORY(lcDbEngine, "tiq.db.engine")

namespace {

// SQLite's primary result codes (Qt hands them over as decimal text).
DbFailure fromSqliteCode(int code)
{
    // SQLite's extended codes keep the primary code in the low byte and put detail above it: 261
    // (SQLITE_BUSY_RECOVERY) is 256 + 5, so the mask gives 5 and the failure counts as Busy.
    switch (code & 0xff) {
    case 5:   // SQLITE_BUSY
    case 6:   // SQLITE_LOCKED
        return DbFailure::Busy;
    case 8:   // SQLITE_READONLY
        return DbFailure::ReadOnly;
    case 11:  // SQLITE_CORRUPT
    case 26:  // SQLITE_NOTADB
        return DbFailure::Damaged;
    case 13:  // SQLITE_FULL
        return DbFailure::DiskFull;
    case 18:  // SQLITE_TOOBIG
        return DbFailure::TooLong;
    default:
        return DbFailure::Other;
    }
}

DbFailure fromSqlState(const QString &state, const QString &text)
{
    // 57014 is PostgreSQL's query_canceled, which a statement timeout raises; a cancel on request
    // carries the same code and gets the same kind.
    if (state == QLatin1String("55P03") || state == QLatin1String("57014"))
        return DbFailure::LockTimeout;
    // A detected deadlock and a serialization failure both end the transaction, but the same work
    // may succeed when tried again, hence Busy.
    if (state == QLatin1String("40P01") || state == QLatin1String("40001"))
        return DbFailure::Busy;
    if (state == QLatin1String("53100"))
        return DbFailure::DiskFull;
    // Class 54 is "program limit exceeded", so the prefix takes in 54001 (statement too complex)
    // and its siblings.
    if (state == QLatin1String("22001") || state.startsWith(QLatin1String("54")))
        return DbFailure::TooLong;
    // 22021 stands for any byte sequence the encoding does not allow, so the text must name 0x00
    // before the blame goes to a NUL character.
    if (state == QLatin1String("22021") && text.contains(QLatin1String("0x00")))
        return DbFailure::NulCharacter;
    if (state == QLatin1String("25006"))
        return DbFailure::ReadOnly;
    if (state == QLatin1String("XX001") || state == QLatin1String("XX002"))
        return DbFailure::Damaged;
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01"))
        return DbFailure::ConnectionLost;
    return DbFailure::Other;
}

// The words must be lower case, because ClassifyDbFailure lowers the engine's text before
// searching it. Rules are tried from the top and the first match decides.
struct TextRule {
    const char *words;
    DbFailure failure;
};

// For drivers that give no code (ODBC, a lost connection) and codes too general to tell
// (SQLite's SQLITE_ERROR for a search pattern over its limit).
const TextRule textRules[] = {
    {"database is locked", DbFailure::Busy},
    {"database table is locked", DbFailure::Busy},
    {"deadlock", DbFailure::Busy},
    {"lock timeout", DbFailure::LockTimeout},
    {"lock request time out", DbFailure::LockTimeout},
    {"statement timeout", DbFailure::LockTimeout},
    {"database or disk is full", DbFailure::DiskFull},
    {"no space left on device", DbFailure::DiskFull},
    {"could not extend file", DbFailure::DiskFull},
    {"string or blob too big", DbFailure::TooLong},
    {"pattern too complex", DbFailure::TooLong},
    {"too many sql variables", DbFailure::TooLong},
    {"expression tree is too large", DbFailure::TooLong},
    {"parser stack overflow", DbFailure::TooLong},
    {"value too long", DbFailure::TooLong},
    {"\": 0x00", DbFailure::NulCharacter},
    {"readonly database", DbFailure::ReadOnly},
    {"read-only transaction", DbFailure::ReadOnly},
    {"database disk image is malformed", DbFailure::Damaged},
    {"file is not a database", DbFailure::Damaged},
    {"server closed the connection", DbFailure::ConnectionLost},
    {"no connection to the server", DbFailure::ConnectionLost},
    {"terminating connection", DbFailure::ConnectionLost},
};

// The engine's text as one line, without Qt's "Unable to fetch row" and the like.
QString engineLine(const QSqlError &error)
{
    // QSqlError::text() joins the driver's and the database's parts, so it serves only when the
    // database part is blank.
    const QString database = error.databaseText().trimmed();
    return database.isEmpty() ? error.text().trimmed() : database;
}

} // namespace

DbFailure ClassifyDbFailure(const QString &engineText, const QString &nativeCode)
{
    const QString code = nativeCode.trimmed();
    DbFailure found = DbFailure::Other;
    // The length is tested before the number because a SQLSTATE may be all digits: 40001 read as a
    // SQLite code would be masked to 65 and end as Other instead of Busy.
    if (code.size() == 5)
        found = fromSqlState(code.toUpper(), engineText);
    else if (bool ok = false; !code.isEmpty() && (code.toInt(&ok), ok))
        found = fromSqliteCode(code.toInt());
    if (found != DbFailure::Other)
        return found;
    const QString text = engineText.toLower();
    for (const TextRule &r : textRules) {
        if (text.contains(QLatin1String(r.words)))
            return r.failure;
    }
    return DbFailure::Other;
}

QString DbFailureAdvice(DbFailure failure)
{
    // There is no default label, so a compiler that checks enum switches can report a new
    // DbFailure that has no advice yet.
    switch (failure) {
    case DbFailure::Busy:
        return QStringLiteral("数据库正忙（另一个程序正在写入），请稍后再试。");
    case DbFailure::LockTimeout:
        return QStringLiteral("数据正被另一台电脑使用，等待超时，请稍后再试。");
    case DbFailure::DiskFull:
        return QStringLiteral("磁盘已满，数据没有写入。请清理磁盘空间后再试。");
    case DbFailure::TooLong:
        return QStringLiteral("文字太长或查找条件太复杂，请缩短后再试。");
    case DbFailure::NulCharacter:
        return QStringLiteral("文字中含有无法保存的空字符，请删去后再试。");
    case DbFailure::ReadOnly:
        return QStringLiteral("数据库是只读的，不能写入。请检查文件及其文件夹的写入权限。");
    case DbFailure::Damaged:
        return QStringLiteral("数据库文件已损坏，请从备份恢复。");
    case DbFailure::ConnectionLost:
        return QStringLiteral("与数据库的连接已断开，请检查网络后重新连接。");
    case DbFailure::Other:
        break;
    }
    return QStringLiteral("数据库无法完成这个操作。");
}

namespace {

QString compose(DbFailure failure, const QString &engine, const QString &what)
{
    const QString advice = DbFailureAdvice(failure);
    QString message = what.isEmpty() ? advice : what + QStringLiteral("：") + advice;
    // A server's error may span several lines; simplified() folds them into one for the log and
    // for the second line of the message.
    const QString line = engine.simplified();
    if (line.isEmpty())
        return message;
    // A failure the advice explains reaches the user in Chinese alone; the engine's words go
    // to the log. An unexplained one keeps them, as they are all there is to go on.
    if (failure != DbFailure::Other) {
        qCWarning(lcDbEngine).noquote() << message << "|" << line;
        return message;
    }
    return message + QLatin1Char('\n') + line;
}

} // namespace

QString DbErrorMessage(const QString &engineText, const QString &nativeCode, const QString &what)
{
    return compose(ClassifyDbFailure(engineText, nativeCode), engineText, what);
}

QString DbErrorMessage(const QSqlError &error, const QString &what)
{
    // Classified by the whole text, shown by the engine's part alone.
    return compose(ClassifyDbFailure(error.text(), error.nativeErrorCode()), engineLine(error),
                   what);
}

QString BindableText(const QString &typed)
{
    // Text without a NUL goes back as the same shared string; only text that has one is copied and
    // changed.
    if (!typed.contains(QChar(u'\0')))
        return typed;
    QString clean = typed;
    clean.remove(QChar(u'\0'));
    return clean;
}

// The classification runs once inside DbErrorMessage and once more here on the same text and code,
// which keeps failure() in step with the message.
DbError::DbError(const QSqlError &error, const QString &what)
    : DbError(DbErrorMessage(error, what),
              ClassifyDbFailure(error.text(), error.nativeErrorCode()))
{
}
