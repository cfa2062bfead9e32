#pragma once

#include <QString>

#include <stdexcept>

// A statement the database refused (or a connection that is not open), thrown by routines that
// run SQL on the caller's behalf and let it decide what to show. The message is the driver's.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
