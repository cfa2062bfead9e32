#include "platform/settings/ProfileFile.h"

#include "platform/settings/SafeFile.h"
#include "platform/text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <optional>

#include <sys/stat.h>
#include <time.h>

namespace {

// A window's opening reads one settings file a few dozen times; each read decoded the whole
// file again. The lines read are kept per file and used while the file is unchanged.
// "Unchanged" is the same inode, size and change times: every write of ours replaces the file
// (a new inode), and any other write moves its times. Two writes in place within one tick of
// the file system's clock can keep the times, so lines read from a file changed that recently
// are not kept; lines we wrote ourselves are, as our next write replaces the file again.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp &o) const
    {
        return device == o.device && inode == o.inode && size == o.size
               && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec
               && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const QString &fileName)
{
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Changed within the last 50 ms of the real-time clock (or in its future).
bool changedJustNow(const FileStamp &s)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto ms = [](const timespec &t) {
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    return ms(now) - qMax(ms(s.modified), ms(s.changed)) < 50;
}

// The lines of a settings text, as every read takes them.
QStringList linesOf(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

struct KeptLines {
    FileStamp stamp;
    QStringList lines;
};

QMutex keptMutex;
QHash<QString, KeptLines> kept;

std::optional<QStringList> keptLines(const QString &fileName, const FileStamp &stamp)
{
    const QMutexLocker lock(&keptMutex);
    const auto at = kept.constFind(fileName);
    if (at == kept.cend() || !(at->stamp == stamp))
        return std::nullopt;
    return at->lines;
}

void keepLines(const QString &fileName, const std::optional<FileStamp> &stamp,
               const QStringList &lines)
{
    const QMutexLocker lock(&keptMutex);
    if (stamp)
        kept.insert(fileName, KeptLines{*stamp, lines});
    else
        kept.remove(fileName);
}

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
    file.m_memory = std::make_shared<QStringList>(linesOf(text));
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
    const std::optional<FileStamp> before = stampOf(m_fileName);
    if (!before)
        return {};
    if (std::optional<QStringList> lines = keptLines(m_fileName, *before))
        return *lines;
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QStringList lines = linesOf(Gbk::isValidUtf8(bytes) ? QString::fromUtf8(bytes)
                                                              : Gbk::toUnicode(bytes));
    // Kept only when the file did not change while it was read, nor just before.
    const std::optional<FileStamp> after = stampOf(m_fileName);
    if (after && *after == *before && !changedJustNow(*after))
        keepLines(m_fileName, after, lines);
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
    if (!WriteFileAtomically(m_fileName, out)) {
        keepLines(m_fileName, std::nullopt, {});
        return false;
    }
    // What the next read would decode from the bytes written.
    if (out.startsWith("\xEF\xBB\xBF"))
        keepLines(m_fileName, std::nullopt, {});
    else
        keepLines(m_fileName, stampOf(m_fileName), linesOf(QString::fromUtf8(out)));
    return true;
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
