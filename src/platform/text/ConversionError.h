#pragma once

#include <QString>

#include <stdexcept>

// A text or value that cannot be read as what the caller asked for (a number token of a font
// text, an amount, a date, a week number). It reaches the caller, which decides what to show;
// routines that raise it never show a message themselves.
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    // The message as the user may read it (Chinese).
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
