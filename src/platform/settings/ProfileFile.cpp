#include "platform/settings/ProfileFile.h"

#include "platform/settings/SafeFile.h"
#include "platform/text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

std::optional<QString> sectionName(const QString &line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

// A "key=value" line; comments (";") and lines without "=" are no entries.
bool splitEntry(const QString &line, QString *key, QString *value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return false;
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    QString v = t.mid(eq + 1).trimmed();
    // As Windows does: one pair of enclosing quotes is not part of the value.
    if (v.size() >= 2 && (v.front() == v.back())
        && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\''))) {
        v = v.mid(1, v.size() - 2);
    }
    *value = v;
    return true;
}

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Range of lines [begin, end) belonging to a section: from its header to the next header.
struct Range {
    int header = -1;
    int end = -1;
};

Range findSection(const QStringList &lines, const QString &section)
{
    Range r;
    for (int i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines.at(i));
        if (!name)
            continue;
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (same(*name, section))
            r.header = i;
    }
    if (r.header >= 0)
        r.end = int(lines.size());
    return r;
}

int findKey(const QStringList &lines, const Range &r, const QString &key, QString *value)
{
    if (r.header < 0)
        return -1;
    for (int i = r.header + 1; i < r.end; ++i) {
        QString k, v;
        if (splitEntry(lines.at(i), &k, &v) && same(k, key)) {
            if (value)
                *value = v;
            return i;
        }
    }
    return -1;
}

std::optional<int> parseInteger(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    int v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toInt(&ok, 16);
    else
        v = t.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

QString oneLine(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

} // namespace

ProfileFile::ProfileFile(const QString &fileName)
    : m_fileName(fileName)
{
}

ProfileFile ProfileFile::fromText(const QString &text)
{
    ProfileFile file{QString()};
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    file.m_memory = std::make_shared<QStringList>(lines);
    return file;
}

QString ProfileFile::text() const
{
    const QStringList lines = loadLines();
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QStringList ProfileFile::loadLines() const
{
    if (m_memory)
        return *m_memory;
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = Gbk::isValidUtf8(bytes) ? QString::fromUtf8(bytes)
                                                 : Gbk::toUnicode(bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

bool ProfileFile::saveLines(const QStringList &lines)
{
    if (m_memory) {
        *m_memory = lines;
        return true;
    }
    const QString folder = QFileInfo(m_fileName).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QByteArray out = lines.join(QLatin1Char('\n')).toUtf8();
    out.append('\n');
    return WriteFileAtomically(m_fileName, out);
}

QString ProfileFile::readString(const QString &section, const QString &key,
                                const QString &defaultValue) const
{
    const QStringList lines = loadLines();
    QString value;
    if (findKey(lines, findSection(lines, section), key, &value) < 0)
        return defaultValue;
    return value;
}

int ProfileFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QStringList lines = loadLines();
    QString value;
    if (findKey(lines, findSection(lines, section), key, &value) < 0)
        return defaultValue;
    return parseInteger(value).value_or(defaultValue);
}

bool ProfileFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool ProfileFile::sectionExists(const QString &section) const
{
    return findSection(loadLines(), section).header >= 0;
}

bool ProfileFile::valueExists(const QString &section, const QString &key) const
{
    const QStringList lines = loadLines();
    return findKey(lines, findSection(lines, section), key, nullptr) >= 0;
}

QStringList ProfileFile::readSection(const QString &section) const
{
    const QStringList lines = loadLines();
    const Range r = findSection(lines, section);
    QStringList keys;
    if (r.header < 0)
        return keys;
    for (int i = r.header + 1; i < r.end; ++i) {
        QString k, v;
        if (splitEntry(lines.at(i), &k, &v))
            keys << k;
    }
    return keys;
}

QStringList ProfileFile::readSections() const
{
    QStringList names;
    for (const QString &line : loadLines()) {
        if (const auto name = sectionName(line))
            names << *name;
    }
    return names;
}

bool ProfileFile::writeString(const QString &section, const QString &key, const QString &value)
{
    QStringList lines = loadLines();
    const Range r = findSection(lines, section);
    const QString v = oneLine(value);
    if (r.header < 0) {
        if (!lines.isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + v;
        return saveLines(lines);
    }
    const int at = findKey(lines, r, key, nullptr);
    if (at >= 0) {
        QString existing, old;
        splitEntry(lines.at(at), &existing, &old);
        const QString line = existing + QLatin1Char('=') + v;
        // The file already says so: nothing is written (the start writes several such keys,
        // and each write is a synchronised replacement of the file).
        if (lines.at(at) == line)
            return true;
        lines[at] = line;
    } else {
        // After the section's last entry, before the blank lines that separate sections.
        int insertAt = r.end;
        while (insertAt - 1 > r.header && lines.at(insertAt - 1).trimmed().isEmpty())
            --insertAt;
        lines.insert(insertAt, key + QLatin1Char('=') + v);
    }
    return saveLines(lines);
}

bool ProfileFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool ProfileFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool ProfileFile::deleteKey(const QString &section, const QString &key)
{
    QStringList lines = loadLines();
    const int at = findKey(lines, findSection(lines, section), key, nullptr);
    if (at < 0)
        return true;
    lines.removeAt(at);
    return saveLines(lines);
}

bool ProfileFile::eraseSection(const QString &section)
{
    QStringList lines = loadLines();
    const Range r = findSection(lines, section);
    if (r.header < 0)
        return true;
    lines.erase(lines.begin() + r.header, lines.begin() + r.end);
    return saveLines(lines);
}
