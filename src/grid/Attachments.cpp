#include "grid/Attachments.h"

#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/office/OfficeFiles.h"
#include "platform/ui/Msg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString NameField = QStringLiteral("附件名称");
const QString CompanionSuffix = QStringLiteral("kzm");

// The stored extension as a file name may carry it: its dot and its letters and digits, so
// that stored data cannot lead the copy out of the temporary folder.
QString safeExtension(const QString &stored)
{
    QString out;
    for (const QChar c : stored) {
        if (c.isLetterOrNumber())
            out += c;
    }
    return out.isEmpty() ? QString() : QLatin1Char('.') + out;
}

// Writes the companion, which the window otherwise keeps read-only. Passed over when the
// table has none.
void writeCompanion(DataSet &ds, const QString &blob, const QString &text)
{
    Field *ext = ds.findField(blob + CompanionSuffix);
    if (!ext)
        return;
    try {
        ext->setReadOnly(false);
        if (text.isEmpty())
            ext->clear();
        else
            ext->setAsString(text);
    } catch (...) {
    }
    ext->setReadOnly(true);
}

void fillFileName(DataSet &ds, const QString &path)
{
    Field *name = ds.findField(NameField);
    if (name && name->asString().isEmpty())
        name->setAsString(QFileInfo(path).fileName());
}

} // namespace

namespace Attachments {

QString Insert(DataSet &ds, const QString &blobField, const QString &path)
{
    Field *blob = ds.findField(blobField);
    if (!blob)
        return {};
    // Read first: a file that cannot be read leaves the record as it was.
    QFile in(path);
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    if (!in.isOpen() || in.error() != QFileDevice::NoError)
        return QStringLiteral("无法读取文件：%1").arg(path);
    try {
        if (!ds.isEditing())
            ds.edit();
        blob->setAsBytes(bytes);
    } catch (const DataSetError &e) {
        return e.message();
    }
    const QString suffix = QFileInfo(path).suffix();
    writeCompanion(ds, blobField, suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    try {
        fillFileName(ds, path);
    } catch (...) {
    }
    return {};
}

QString StoredExtension(const DataSet &ds, const QString &blobField)
{
    const Field *companion = ds.findField(blobField + CompanionSuffix);
    return companion ? companion->asString().trimmed() : QString();
}

void Open(DataSet &ds, const QString &blobField)
{
    Field *blob = ds.findField(blobField);
    if (!blob || blob->isNull() || blob->asBytes().isEmpty())
        return;
    QString ext = QStringLiteral(".doc");
    if (ds.findField(blobField + CompanionSuffix))
        ext = safeExtension(StoredExtension(ds, blobField));
    const QString folder = AppDir + QStringLiteral("temp");
    if (!QDir().mkpath(folder)) {
        Msg::error(QStringLiteral("Cannot create temp"));
        return;
    }
    const QString file = folder + QStringLiteral("/tmp") + ext;
    try {
        blob->saveToFile(file);
    } catch (...) {
        // On Linux an open copy does not block a rewrite: this is a file that cannot be
        // written, most often a copy still held by its program elsewhere.
        Msg::info(QStringLiteral("先关闭") + QDir::toNativeSeparators(file)
                  + QStringLiteral("文件"));
        return;
    }
    if (!OfficeFiles::openDocument(file))
        Msg::info(QStringLiteral("先关闭") + QDir::toNativeSeparators(file)
                  + QStringLiteral("文件"));
}

QString Clear(DataSet &ds, const QString &blobField)
{
    Field *blob = ds.findField(blobField);
    if (!blob)
        return {};
    try {
        if (!ds.isEditing())
            ds.edit();
        blob->clear();
    } catch (const DataSetError &e) {
        return e.message();
    }
    writeCompanion(ds, blobField, QString());
    return {};
}

} // namespace Attachments
