#pragma once

#include <QString>

#include <stdexcept>

class QSqlError;

// What kind of trouble the engine reported, as far as the user can do something about it.
enum class DbFailure {
    Other,
    Busy,           // another program writes the library right now
    LockTimeout,    // a server lock was not granted in time
    DiskFull,
    TooLong,        // a text or search beyond what the engine takes
    NulCharacter,   // a text with a NUL character (the server refuses it)
    ReadOnly,
    Damaged,
    ConnectionLost,
};

// Sorts an engine error by its code (SQLite result code, PostgreSQL SQLSTATE) or, failing
// that, by its text.
DbFailure ClassifyDbFailure(const QString &engineText, const QString &nativeCode = QString());

// The Chinese line that says what went wrong and what to do.
QString DbFailureAdvice(DbFailure failure);

// The message for a statement the engine refused: "<what>：<advice>" (the advice alone when
// `what` is empty) and the engine's own text on a second line.
QString DbErrorMessage(const QSqlError &error, const QString &what = QString());
QString DbErrorMessage(const QString &engineText, const QString &nativeCode,
                       const QString &what = QString());

// Typed text as it may be bound: without NUL characters, which a server refuses and which
// would cut the text short in a library.
QString BindableText(const QString &typed);

// The base of every database failure (a refused statement, a connection that is not open, a
// refused record-set operation): message() is for the user as it stands.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &message, DbFailure failure = DbFailure::Other)
        : std::runtime_error(message.toStdString()), m_message(message), m_failure(failure) {}
    // A refused statement: its message through DbErrorMessage.
    explicit DbError(const QSqlError &error, const QString &what = QString());
    const QString &message() const { return m_message; }
    DbFailure failure() const { return m_failure; }

private:
    QString m_message;
    DbFailure m_failure = DbFailure::Other;
};
