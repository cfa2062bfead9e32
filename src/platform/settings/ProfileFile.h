#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// A Windows-style settings file ("[Section]" lines followed by "key=value" lines).
// Sections and keys are found without regard to case and keep the spelling they were first
// written with; values are stored as they are. Every read goes to the file and every write
// reaches it at once (atomic rewrite), so two objects on one file always agree. Files are
// written as UTF-8; a GBK file from elsewhere is read correctly. A missing or unreadable file
// reads as empty: every reader gets its own default.
class ProfileFile
{
public:
    explicit ProfileFile(const QString &fileName);
    // Settings text kept in memory under the same rules (no file is read or written); copies
    // share the text, so they agree as two objects on one file do.
    static ProfileFile fromText(const QString &text);
    // The whole text as it stands, one line per line.
    QString text() const;

    QString fileName() const { return m_fileName; }

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    // Decimal, or hexadecimal as "0x1F" / "$1F"; anything else gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // Read as an integer: non-zero is true; a value that is not a number gives the default.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList readSection(const QString &section) const;   // the keys, in file order
    QStringList readSections() const;

    // Writers answer false when the file could not be written; the file is then unchanged.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);   // "1" / "0"
    bool deleteKey(const QString &section, const QString &key);
    bool eraseSection(const QString &section);

private:
    QStringList loadLines() const;
    bool saveLines(const QStringList &lines);

    QString m_fileName;
    std::shared_ptr<QStringList> m_memory;
};
