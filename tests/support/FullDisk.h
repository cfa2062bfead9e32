#pragma once

#include <QString>

// A full disk for SQLite, without a small file system: while an object lives, every SQLite
// connection of the process opens its files through a layer over the usual one, and a write
// that would make a file whose name starts with one of the given prefixes (a folder, or a
// folder and the start of a file name) longer than it is answers SQLITE_FULL, as SQLite
// answers when the disk has no room left. Reads, and writes within the present size, pass.
// One at a time.
class FullDisk
{
public:
    explicit FullDisk(const QString &pathPrefix);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    // Whether the layer is in place (false when SQLite refused it).
    bool active() const { return m_active; }
    // How many writes were refused so far.
    int refusals() const;

private:
    bool m_active = false;
};
