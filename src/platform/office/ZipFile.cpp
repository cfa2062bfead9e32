#include "platform/office/ZipFile.h"

#include "platform/office/OfficeFiles.h"

#include <QFile>
#include <QStringList>

#include <zip.h>

namespace ZipFile {

void write(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    const QString tmp = OfficeFiles::createTemporaryBeside(path, QStringLiteral(".zip"));
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(tmp).constData(), ZIP_TRUNCATE, &err);
    if (!z) {
        QFile::remove(tmp);
        OfficeFiles::cannotWrite(path);
    }
    // The buffers are the callers' byte arrays, alive until zip_close has read them.
    for (const auto &e : entries) {
        zip_source_t *src = zip_source_buffer(z, e.second.constData(),
                                              zip_uint64_t(e.second.size()), 0);
        if (!src || zip_file_add(z, e.first.toUtf8().constData(), src,
                                 ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (src)
                zip_source_free(src);
            zip_discard(z);
            QFile::remove(tmp);
            OfficeFiles::cannotWrite(path);
        }
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        QFile::remove(tmp);
        OfficeFiles::cannotWrite(path);
    }
    OfficeFiles::replaceFile(tmp, path);
}

bool readEntry(const QString &path, const QString &entry, QByteArray *bytes, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return fail(QStringLiteral("无法打开文件：%1").arg(path));
    zip_stat_t st;
    zip_stat_init(&st);
    const QByteArray name = entry.toUtf8();
    if (zip_stat(z, name.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        zip_discard(z);
        return fail(QStringLiteral("文件中没有%1").arg(entry));
    }
    zip_file_t *f = zip_fopen(z, name.constData(), 0);
    if (!f) {
        zip_discard(z);
        return fail(QStringLiteral("无法读取%1").arg(entry));
    }
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    zip_discard(z);
    if (n < 0 || zip_uint64_t(n) != st.size)
        return fail(QStringLiteral("无法读取%1").arg(entry));
    *bytes = out;
    return true;
}

QStringList entryNames(const QString &path)
{
    QStringList names;
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return names;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        if (const char *name = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            names << QString::fromUtf8(name);
    }
    zip_discard(z);
    return names;
}

} // namespace ZipFile
