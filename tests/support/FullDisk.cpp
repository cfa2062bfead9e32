/*
 * Simulates a full disk for SQLite by putting a layer over the default VFS. The constructor
 * registers the layer as the default, xOpen wraps each file opened through it, and the wrappers
 * forward to the real file except where a write would make a guarded file grow. The state is
 * global to this file, so only one FullDisk may exist at a time. Files opened before it was
 * created do not pass through the layer.
 */
#include "FullDisk.h"

#include <QByteArray>
#include <QFile>

#include <sqlite3.h>

namespace {

sqlite3_vfs *realVfs = nullptr;
sqlite3_vfs layer;
QByteArray guardedPrefix;
int refused = 0;

// SQLite sees only the sqlite3_file at the start, so base must stay the first member for the casts
// to hold.
struct LayeredFile {
    sqlite3_file base;
    sqlite3_file *real;
    bool guarded;
};
// The layer's own part first, then the real file's, kept 8-byte aligned.
constexpr int LayerPart = int((sizeof(LayeredFile) + 7) / 8 * 8);

sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<LayeredFile *>(f)->real; }
const sqlite3_io_methods *realMethods(sqlite3_file *f) { return real(f)->pMethods; }

int xClose(sqlite3_file *f) { return realMethods(f)->xClose(real(f)); }
int xRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    return realMethods(f)->xRead(real(f), buf, amount, offset);
}
int xWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    // Only growth is refused. With a file of 8192 bytes, writing 4096 at offset 4096 ends at 8192
    // and passes; at offset 8192 it would end at 12288 and gets SQLITE_FULL. The prefix is tested
    // again so that files still open after the destructor are no longer held back.
    if (reinterpret_cast<LayeredFile *>(f)->guarded && !guardedPrefix.isEmpty()) {
        sqlite3_int64 size = 0;
        if (realMethods(f)->xFileSize(real(f), &size) == SQLITE_OK && offset + amount > size) {
            ++refused;
            return SQLITE_FULL;
        }
    }
    return realMethods(f)->xWrite(real(f), buf, amount, offset);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return realMethods(f)->xTruncate(real(f), size);
}
int xSync(sqlite3_file *f, int flags) { return realMethods(f)->xSync(real(f), flags); }
int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return realMethods(f)->xFileSize(real(f), size);
}
int xLock(sqlite3_file *f, int level) { return realMethods(f)->xLock(real(f), level); }
int xUnlock(sqlite3_file *f, int level) { return realMethods(f)->xUnlock(real(f), level); }
int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return realMethods(f)->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return realMethods(f)->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file *f) { return realMethods(f)->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file *f)
{
    return realMethods(f)->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **p)
{
    // layeredMethods claims version 3 whatever the real file offers, so methods added in versions
    // 2 and 3 need this check before the real pointer is used.
    return realMethods(f)->iVersion >= 2
        ? realMethods(f)->xShmMap(real(f), region, size, extend, p)
        : SQLITE_IOERR;
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return realMethods(f)->iVersion >= 2 ? realMethods(f)->xShmLock(real(f), offset, n, flags)
                                         : SQLITE_IOERR;
}
void xShmBarrier(sqlite3_file *f)
{
    if (realMethods(f)->iVersion >= 2)
        realMethods(f)->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return realMethods(f)->iVersion >= 2 ? realMethods(f)->xShmUnmap(real(f), deleteFlag)
                                         : SQLITE_OK;
}
int xFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **p)
{
    if (realMethods(f)->iVersion >= 3)
        return realMethods(f)->xFetch(real(f), offset, amount, p);
    *p = nullptr;
    // Success with a null pointer tells SQLite that nothing is mapped, and it falls back to xRead.
    return SQLITE_OK;
}
int xUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *p)
{
    return realMethods(f)->iVersion >= 3 ? realMethods(f)->xUnfetch(real(f), offset, p)
                                         : SQLITE_OK;
}

// Filled by position: the entries must keep the order of sqlite3_io_methods.
const sqlite3_io_methods layeredMethods = {
    3,        xClose,    xRead,        xWrite,           xTruncate,
    xSync,    xFileSize, xLock,        xUnlock,          xCheckReservedLock,
    xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,
    xShmBarrier, xShmUnmap, xFetch, xUnfetch,
};

int xOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *f = reinterpret_cast<LayeredFile *>(file);
    f->base.pMethods = nullptr;
    // SQLite allocates szOsFile bytes for both records. Where LayeredFile takes 24 bytes,
    // LayerPart is 31 / 8 * 8 = 24 and the real record starts there.
    f->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(f) + LayerPart);
    f->real->pMethods = nullptr;
    // A prefix match also covers the "-journal" and "-wal" files beside a database. Temporary
    // files come without a name and are not guarded.
    f->guarded = name && !guardedPrefix.isEmpty() && QByteArray(name).startsWith(guardedPrefix);
    const int rc = realVfs->xOpen(realVfs, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite closes a failed open only if pMethods is set. The layer leaves its own null, so
        // it has to close the real file here.
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        return rc;
    }
    f->base.pMethods = &layeredMethods;
    return SQLITE_OK;
}

} // namespace

FullDisk::FullDisk(const QString &pathPrefix)
{
    sqlite3_initialize();
    realVfs = sqlite3_vfs_find(nullptr);
    if (!realVfs)
        return;
    // The copy keeps the real VFS's other functions and its pAppData; only the opening of files is
    // replaced.
    layer = *realVfs;
    layer.pNext = nullptr;
    layer.zName = "tiq_fulldisk";
    layer.szOsFile = LayerPart + realVfs->szOsFile;
    layer.xOpen = xOpen;
    guardedPrefix = QFile::encodeName(pathPrefix);
    refused = 0;
    // The 1 makes the layer the default, so connections that name no VFS use it.
    m_active = sqlite3_vfs_register(&layer, 1) == SQLITE_OK;
}

FullDisk::~FullDisk()
{
    // Connections opened meanwhile keep the layer; it passes everything from now on.
    guardedPrefix.clear();
    if (m_active) {
        // The layer object is static, so files still open through it keep valid pointers after
        // this.
        sqlite3_vfs_unregister(&layer);
        sqlite3_vfs_register(realVfs, 1);
    }
}

int FullDisk::refusals() const { return refused; }
