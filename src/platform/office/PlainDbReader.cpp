/*
 * Picks the reader class for a kind of source and holds the checks, messages and file lists that
 * go with opening one. checkSourceFile(), tableFiles() and the refusing reader all word their
 * failures through fileError(). makeReader() does not answer null: a kind or extension without a
 * reader gets one whose open() fails, so the caller meets that reason where it meets other
 * failures.
 */
#include "platform/office/PlainDbReader.h"

#include "platform/office/DbfReader.h"
#include "platform/office/MdbReader.h"
#include "platform/office/ParadoxReader.h"
#include "platform/office/XlsReader.h"
#include "platform/office/XlsxReader.h"
#include "platform/text/Currency.h"

#include <QDir>
#include <QFileInfo>

namespace PlainDb {

QVariant numberFromDigits(double value, QStringView digits)
{
    digits = digits.trimmed();
    const qsizetype dot = digits.indexOf(u'.');
    // Sixteen significant digits at least: fewer always come back from a double.
    if (digits.size() < 16 || (dot >= 0 && digits.size() - dot - 1 > 4)
        || digits.contains(u'e', Qt::CaseInsensitive))
        return value;
    // Digits that do not parse as an amount, or whose amount a double can hold, keep the double.
    // "140000000000000.01" has 18 characters and two decimals, so it gets this far and comes back
    // as a Currency; "1234.5" is too short and has already returned.
    Currency amount;
    if (!Currency::tryParse(digits.toString(), &amount) || amount.fitsDouble())
        return value;
    return QVariant::fromValue(amount);
}

QString fileError(const QString &file, const QString &reason)
{
    // Both values go in through one arg() call, so a file name that itself contains "%2" is not
    // filled in with the reason.
    return QStringLiteral("无法打开文件【%1】：%2").arg(QDir::toNativeSeparators(file), reason);
}

bool checkSourceFile(const QString &file, QString *error)
{
    const QFileInfo info(file);
    // isFile() is false for a folder too, so a folder path gets this message as well.
    if (!info.isFile()) {
        *error = fileError(file, QStringLiteral("文件不存在"));
        return false;
    }
    if (info.size() == 0) {
        *error = fileError(file, QStringLiteral("文件是空的"));
        return false;
    }
    return true;
}

// The files of the folder with the suffix, in any letter case, sorted by name.
QStringList filesOfFolder(const QString &folder, const QString &suffix)
{
    QStringList out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &f : entries) {
        if (f.suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            out.append(f.absoluteFilePath());
    }
    return out;
}

bool tableFiles(const QString &path, PathScope scope, const QString &suffix,
                const QString &kindName, QStringList *files, QString *error)
{
    // Cleared first, so the list is empty after a failure. With PathScope::File the suffix is not
    // compared: the named file is taken as it is.
    files->clear();
    if (scope == PathScope::File) {
        if (!checkSourceFile(path, error))
            return false;
        files->append(QFileInfo(path).absoluteFilePath());
        return true;
    }
    if (!QFileInfo(path).isDir()) {
        *error = fileError(path, QStringLiteral("文件夹不存在"));
        return false;
    }
    *files = filesOfFolder(path, suffix);
    if (files->isEmpty()) {
        *error = fileError(path, QStringLiteral("文件夹中没有 %1（*.%2）").arg(kindName, suffix));
        return false;
    }
    return true;
}

namespace {

class RefusingReader : public Reader
{
public:
    RefusingReader(const QString &file, const QString &reason)
        : m_file(file), m_reason(reason) {}
    bool open(QString *error) override
    {
        *error = fileError(m_file, m_reason);
        return false;
    }
    const QList<Table> &tables() const override { return m_tables; }
    bool readRows(int, const RowSink &, QString *error) override { return open(error); }

private:
    QString m_file;
    QString m_reason;
    QList<Table> m_tables;
};

} // namespace

std::unique_ptr<Reader> makeReader(SourceKind kind, const QString &path)
{
    switch (kind) {
    case SourceKind::Access: return std::make_unique<MdbReader>(path);
    case SourceKind::Dbase: return std::make_unique<DbfReader>(path);
    case SourceKind::Paradox: return std::make_unique<ParadoxReader>(path);
    case SourceKind::Excel: {
        // Lower-cased so that "Book.XLS" matches too; a path without an extension ends at the
        // refusing reader.
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == QLatin1String("xls"))
            return std::make_unique<XlsReader>(path);
        if (suffix == QLatin1String("xlsx"))
            return std::make_unique<XlsxReader>(path);
        return std::make_unique<RefusingReader>(
            path, QStringLiteral("只能读取 Excel 工作簿（*.xls、*.xlsx）"));
    }
    }
    // Reached only by a value outside the enumerators, such as a number cast to SourceKind.
    return std::make_unique<RefusingReader>(path, QStringLiteral("不支持的文件类型"));
}

} // namespace PlainDb
