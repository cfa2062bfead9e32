/*
 * Turns file names, menu captions and settings into the lists and kinds that the data-source
 * commands work with, without touching a window. Two tables drive the file kinds: kindFilters
 * gives the dialog text for a kind, and kindOfExtension goes the other way, from a name to a kind.
 * The recent-files functions convert between numbered captions and plain names, and compare names
 * only after number and "&" are gone. The functions keep no state between calls; apart from the
 * two that list files or tables, they work on their arguments alone.
 */
#include "mainwin/DataSourceLogic.h"

#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "platform/db/Connection.h"
#include "platform/settings/ProfileFile.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace {

struct KindFilter {
    int kind;
    const char16_t *filter;
};

// The order is part of the contract: entries follow the OpenKind values 1 to 6, so in the combined
// filter the position of an entry equals its kind. The library must stay first, because
// OpenFileFilter replaces the first entry's text.
const KindFilter kindFilters[] = {
    {OpenKind::Library, u"系统库文件|*.tiq"},
    {OpenKind::Access, u"Access(*.mdb)|*.mdb"},
    {OpenKind::Dbase, u"dBase,VFoxPro(*.dbf)|*.dbf"},
    {OpenKind::Paradox, u"Paradox(*.db)|*.db"},
    {OpenKind::Excel, u"Excel(*.xls;*.xlsx)|*.xls;*.xlsx"},
    {OpenKind::FileDsn, u"数据链接(*.dsn)|*.dsn"},
};

// The kind a file's extension (any letter case) stands for; 0 for none.
int kindOfExtension(const QString &fileName)
{
    // Keys are upper case because the suffix is converted before the lookup. Only the part after
    // the last dot counts: "data.2018.mdb" gives "MDB" and so Access.
    static const QHash<QString, int> kinds = {
        {QStringLiteral("TIQ"), OpenKind::Library}, {QStringLiteral("MDB"), OpenKind::Access},
        {QStringLiteral("DBF"), OpenKind::Dbase},   {QStringLiteral("DB"), OpenKind::Paradox},
        {QStringLiteral("XLS"), OpenKind::Excel},   {QStringLiteral("XLSX"), OpenKind::Excel},
        {QStringLiteral("CSV"), OpenKind::Excel},   {QStringLiteral("DSN"), OpenKind::FileDsn},
    };
    return kinds.value(QFileInfo(fileName.trimmed()).suffix().toUpper(), 0);
}

} // namespace

QString OpenFileFilter(int kind)
{
    // Collects the entries while searching, so any kind that is not in the table, not just Chosen,
    // ends up with the combined filter.
    QStringList all;
    for (const KindFilter &k : kindFilters) {
        const QString f = QString::fromUtf16(k.filter);
        if (k.kind == kind)
            return f;
        all << f;
    }
    // The combined filter names the library "系统库文件(*.tiq)".
    all.first() = QStringLiteral("系统库文件(*.tiq)|*.tiq");
    return all.join(u'|');
}

QStringList QtNameFilters(const QString &filter)
{
    // Parts are taken in pairs, and a last part without a partner is dropped.
    // "Excel(*.xls;*.xlsx)|*.xls;*.xlsx" loses its tail and becomes "Excel(*.xls *.xlsx)";
    // "系统库文件|*.tiq" has no tail and becomes "系统库文件 (*.tiq)".
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i).trimmed();
        const QString patterns = parts.at(i + 1).split(u';', Qt::SkipEmptyParts).join(u' ');
        // Qt reads the patterns from the last parentheses: a description that already ends in
        // them gets the patterns there, blank-separated.
        static const QRegularExpression tail(QStringLiteral("\\([^()]*\\)$"));
        const QRegularExpressionMatch m = tail.match(description);
        if (m.hasMatch())
            description.truncate(m.capturedStart());
        else
            description += u' ';
        out << description + u'(' + patterns + u')';
    }
    return out;
}

int RecentFileKind(const QString &fileName, bool *desktopTable)
{
    const int kind = kindOfExtension(fileName);
    if (desktopTable)
        *desktopTable = kind == OpenKind::Dbase || kind == OpenKind::Paradox;
    return kind == 0 ? OpenKind::Library : kind;
}

int RecentFileImage(const QString &fileName)
{
    // The tree has images for the five file kinds; anything else shows as an Access file.
    const int kind = kindOfExtension(fileName);
    // The range test relies on Library to Excel being 1 to 5 without a gap. An unknown extension
    // (0) and a .dsn file (6) both fall outside it.
    return kind >= OpenKind::Library && kind <= OpenKind::Excel ? kind : OpenKind::Access;
}

QString RecentCaptionFileName(const QString &caption)
{
    static const QRegularExpression number(QStringLiteral("^\\s*\\d+\\.\\s?"));
    QString name = caption;
    name.remove(number);
    name.remove(u'&');
    return name.trimmed();
}

QStringList AddRecentFileCaptions(const QStringList &captions, const QString &file,
                                  const QString &programFolder)
{
    QString name = QString(file).remove(u'&').trimmed();
    // The prefix is cut off as it stands and compared with letter case, so the folder must end
    // with its separator for the rest to be a relative name.
    if (!programFolder.isEmpty() && name.startsWith(programFolder))
        name = name.mid(programFolder.size());
    QStringList names;
    for (const QString &c : captions) {
        const QString n = RecentCaptionFileName(c);
        if (n.compare(name, Qt::CaseInsensitive) != 0)
            names << n;
    }
    names.prepend(name);
    QStringList out;
    QStringList shown;
    // The limit counts positions before repeated names are skipped, and the number is the position
    // too. The names a, b, b, c give "1. a", "2. b", "4. c".
    for (int i = 0; i < qMin(int(names.size()), RecentFileLimit); ++i) {
        if (shown.contains(names.at(i)))
            continue;
        shown << names.at(i);
        out << QString::number(i + 1) + QStringLiteral(". ") + names.at(i);
    }
    return out;
}

QStringList RecentTreeNames(const ProfileFile &ini, const QString &rootCaption)
{
    const QString section = QString::fromLatin1(Ini::RecentFileSection);
    // Starting with the root's caption keeps a file of the same name from appearing below it.
    // Comparison uses trimmed names, while the list returned keeps the stored spacing.
    QStringList shown{rootCaption.trimmed()};
    QStringList out;
    for (int i = 0; i < Ini::RecentFileCount; ++i) {
        const QString name =
            ini.readString(section, QString::fromLatin1(Ini::RecentFilePrefix)
                                        + QString::number(i), QString())
                .remove(u'&');
        if (name.isEmpty() || shown.contains(name.trimmed()))
            continue;
        shown << name.trimmed();
        out << name;
    }
    return out;
}

QStringList LibraryFilesIn(const QString &folder)
{
    QStringList files;
    ListFiles(QFileInfo(folder).absoluteFilePath() + QStringLiteral("/*.tiq"), 0, files);
    return files;
}

QStringList DataTableNames(bool paradoxFolderOpen, const QString &paradoxFolder)
{
    QStringList names;
    try {
        GetUserTableNames(names);
        return names;
    } catch (const Db::Error &) {
    }
    // The failed call may already have added some names, so the list is emptied before the folder
    // is read. Only Db::Error leads here; other exceptions reach the caller. The folder needs its
    // trailing separator, as the mask is appended directly.
    names.clear();
    if (paradoxFolderOpen)
        ListFiles(paradoxFolder + QStringLiteral("*.db"), 0x3F, names);
    return names;
}
