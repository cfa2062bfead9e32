#pragma once

#include <QSet>
#include <QString>

#include <utility>

class OutputGate;

// Leave to put records out, and which of their fields may appear. Only the rights gate
// (core/OutputGate.h) makes one, after asking the user's print or export right on the records'
// application; every routine that prints, previews or writes records to a file takes one, so
// that no output reaches an application's records past the gate. The two kinds are two types:
// a print permit never opens an export, nor the other way round. A copy is the same leave.
class OutputPermit
{
public:
    // The field may appear in the output (names compare without regard to case and blanks).
    bool shows(const QString &field) const
    {
        return m_hidden.isEmpty() || !m_hidden.contains(field.trimmed().toLower());
    }
    bool operator==(const OutputPermit &) const = default;

protected:
    explicit OutputPermit(QSet<QString> hidden) : m_hidden(std::move(hidden)) {}

private:
    QSet<QString> m_hidden;   // the fields the user may not read, in lower case
};

// Leave to print or preview.
class PrintPermit : public OutputPermit
{
private:
    friend class OutputGate;
    explicit PrintPermit(QSet<QString> hidden) : OutputPermit(std::move(hidden)) {}
};

// Leave to write to a file (or to hand to another program).
class ExportPermit : public OutputPermit
{
private:
    friend class OutputGate;
    explicit ExportPermit(QSet<QString> hidden) : OutputPermit(std::move(hidden)) {}
};
