/*
 * Reads Access databases through libmdb, from a file or from bytes in memory. open checks
 * signature and size, opens the handle, sets up text conversion and the date format, then records
 * the user tables and their columns. readRows takes an index into that list, binds a text buffer
 * to each column, converts the text by column kind and passes the rows to the sink one at a time.
 * It needs a successful open first, as both work on the same handle.
 */
#include "platform/office/MdbReader.h"

#include "platform/office/PlainDbText.h"
#include "platform/settings/LazyLibrary.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <mdbtools.h>

// A libmdb function has to be listed here before it can be called through mdbLib().
#define MDB_FUNCTIONS(F) F(mdb_bind_column) F(mdb_close) F(mdb_fetch_row) F(mdb_free_tabledef) \
    F(mdb_iconv_close) F(mdb_iconv_init) F(mdb_is_system_table) F(mdb_open) F(mdb_open_buffer) \
    F(mdb_read_catalog) F(mdb_read_columns) F(mdb_read_table) F(mdb_read_table_by_name) \
    F(mdb_rewind_table) F(mdb_set_date_fmt)
TIQ_LAZY_LIBRARY(MdbLib, "mdb", "3", MDB_FUNCTIONS)

namespace {
const MdbLib &mdbLib()
{
    return MdbLib::get();
}
} // namespace

#include <cstdlib>
#include <vector>

namespace PlainDb {

namespace {

MdbHandle *handle(void *p)
{
    return static_cast<MdbHandle *>(p);
}

// Jet 3 files keep their text in the code page of the machine that wrote them; libmdb reads
// the code page from the environment when its converter is set up.
void useJet3CodePage(MdbHandle *mdb)
{
    if (mdb->f->jet_version != MDB_VER_JET3)
        return;
    const QByteArray wanted = codePageName(mdb->f->code_page);
    // An unset variable and one set to nothing both read as an empty array, so whether it was set
    // is kept separately for restoring it.
    const QByteArray old = qgetenv("MDB_JET3_CHARSET");
    const bool had = qEnvironmentVariableIsSet("MDB_JET3_CHARSET");
    // The converter set up at opening did not know this file's code page; it is closed and built
    // again while the variable holds the right name.
    mdbLib().mdb_iconv_close(mdb);
    qputenv("MDB_JET3_CHARSET", wanted);
    mdbLib().mdb_iconv_init(mdb);
    // The environment belongs to the whole process, so the former state is put back, or databases
    // opened later would inherit this code page.
    if (had)
        qputenv("MDB_JET3_CHARSET", old);
    else
        qunsetenv("MDB_JET3_CHARSET");
}

// The kind chosen here decides how readRows converts a value; a type not listed comes out as a
// null in each row.
ColumnKind kindOf(const MdbColumn *c)
{
    switch (c->col_type) {
    case MDB_BOOL: return ColumnKind::Bit;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT: return ColumnKind::Integer;
    case MDB_MONEY: return ColumnKind::Money;
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC: return ColumnKind::Float;
    case MDB_DATETIME: return ColumnKind::DateTime;
    case MDB_TEXT:
    case MDB_REPID: return ColumnKind::Text;
    case MDB_MEMO: return ColumnKind::Memo;
    default: return ColumnKind::Unreadable;   // OLE objects, binary, complex columns
    }
}

} // namespace

MdbReader::MdbReader(const QString &file)
    : m_file(file)
{
}

MdbReader::MdbReader(const QString &name, const QByteArray &bytes)
    : m_file(name)
    , m_bytes(bytes)
    , m_fromBuffer(true)
{
}

MdbReader::~MdbReader()
{
    closeHandle();
}

// Does nothing without a handle, so it can be called repeatedly. Clearing the pointer also makes
// readRows refuse until the next successful open.
void MdbReader::closeHandle()
{
    if (m_mdb)
        mdbLib().mdb_close(handle(m_mdb));
    m_mdb = nullptr;
}

// Answers an empty string when the file is accepted, otherwise the reason for refusing it.
QString MdbReader::checkSignature(const QByteArray &head, qint64 fileSize)
{
    if (fileSize == 0)
        return QStringLiteral("文件是空的");
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end: 4 bytes, 15 letters and blanks, and a closing zero make 20.
    static const QByteArray jet("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    static const QByteArray ace("\x00\x01\x00\x00Standard ACE DB\x00", 20);
    if (head.size() < 20 || (!head.startsWith(jet) && !head.startsWith(ace)))
        return QStringLiteral("不是 Access 数据库文件");
    // One page of 2048 bytes (Jet 3) or 4096 (later) at the least, and whole pages.
    const qint64 page = head.size() > 0x14 && head.at(0x14) == 0 ? 2048 : 4096;
    // With pages of 4096 bytes, 8192 is the smallest size accepted; 4096 is too short and 10000 is
    // no whole number of pages.
    if (fileSize < 2 * page || fileSize % page != 0)
        return QStringLiteral("文件不完整");
    return QString();
}

bool MdbReader::open(QString *error)
{
    // Comes before any other use of the library, as its functions cannot be called unless it has
    // loaded.
    if (!mdbLib().ok()) {
        if (error)
            *error = mdbLib().error(QStringLiteral("Access 数据库的读取"));
        return false;
    }
    closeHandle();
    m_tables.clear();
    m_names.clear();
    QByteArray head;
    qint64 size = 0;
    if (m_fromBuffer) {
        // 32 bytes cover the 20 of the signature and the byte at offset 20 that tells the page
        // size.
        head = m_bytes.left(32);
        size = m_bytes.size();
    } else {
        QFile f(m_file);
        if (!QFileInfo(m_file).isFile()) {
            *error = fileError(m_file, QStringLiteral("文件不存在"));
            return false;
        }
        if (!f.open(QIODevice::ReadOnly)) {
            *error = fileError(m_file, QStringLiteral("文件无法读取"));
            return false;
        }
        head = f.read(32);
        size = f.size();
    }
    const QString reason = checkSignature(head, size);
    if (!reason.isEmpty()) {
        *error = fileError(m_file, reason);
        return false;
    }
    MdbHandle *mdb = m_fromBuffer
        ? mdbLib().mdb_open_buffer(m_bytes.data(), size_t(m_bytes.size()), MDB_NOFLAGS)
        : mdbLib().mdb_open(QFile::encodeName(m_file).constData(), MDB_NOFLAGS);
    if (!mdb) {
        *error = fileError(m_file, QStringLiteral("Access 数据库无法读取"));
        return false;
    }
    // Stored before the remaining steps so that closeHandle finds it if one of them fails.
    m_mdb = mdb;
    // Has to precede reading the catalog, since table and column names go through the same
    // converter.
    useJet3CodePage(mdb);
    // readRows parses dates with the matching pattern; the two must be changed together.
    mdbLib().mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    if (!mdbLib().mdb_read_catalog(mdb, MDB_TABLE)) {
        closeHandle();
        *error = fileError(m_file, QStringLiteral("Access 数据库的目录无法读取"));
        return false;
    }
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || mdbLib().mdb_is_system_table(entry))
            continue;
        const QString name = QString::fromUtf8(entry->object_name);
        if (name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
            continue;
        // One unreadable table fails the whole open, so a caller does not get a list with a table
        // silently left out.
        MdbTableDef *table = mdbLib().mdb_read_table(entry);
        if (!table) {
            closeHandle();
            m_tables.clear();
            *error = fileError(m_file, QStringLiteral("数据表“%1”无法读取").arg(name));
            return false;
        }
        mdbLib().mdb_read_columns(table);
        Table t;
        t.name = name;
        for (unsigned int c = 0; c < table->num_cols; ++c) {
            const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, c));
            Column column;
            column.name = QString::fromUtf8(col->name);
            column.kind = kindOf(col);
            // The length is in characters while col_size counts bytes: Jet 3 has one byte per
            // character, later formats two, so 100 bytes there mean 50 characters. A replication
            // id is 36 characters and two braces, 38 in all.
            if (col->col_type == MDB_TEXT)
                column.length = mdb->f->jet_version == MDB_VER_JET3 ? col->col_size
                                                                    : col->col_size / 2;
            else if (col->col_type == MDB_REPID)
                column.length = 38;
            t.columns.append(column);
        }
        mdbLib().mdb_free_tabledef(table);
        // Both lists grow together, so one index serves for the columns and the name.
        m_tables.append(t);
        m_names.append(name);
    }
    return true;
}

// Answers false on failure and also when the sink asks to stop; only a failure sets the error
// text. A table without rows answers true.
bool MdbReader::readRows(int tableIndex, const RowSink &sink, QString *error)
{
    if (!m_mdb || tableIndex < 0 || tableIndex >= m_tables.size()) {
        *error = fileError(m_file, QStringLiteral("没有这个数据表"));
        return false;
    }
    MdbHandle *mdb = handle(m_mdb);
    QByteArray name = m_names.at(tableIndex).toUtf8();
    MdbTableDef *table = mdbLib().mdb_read_table_by_name(mdb, name.data(), MDB_TABLE);
    if (!table) {
        *error = fileError(m_file, QStringLiteral("数据表“%1”无法读取")
                                       .arg(m_names.at(tableIndex)));
        return false;
    }
    mdbLib().mdb_read_columns(table);
    mdbLib().mdb_rewind_table(table);
    const Table &t = m_tables.at(tableIndex);
    const unsigned int n = table->num_cols;
    const size_t bindSize = mdb->bind_size ? mdb->bind_size : MDB_BIND_SIZE;
    // libmdb keeps the addresses of these buffers and lengths and fills them at each fetch, so
    // neither vector may be resized once the columns are bound.
    std::vector<std::vector<char>> values(n, std::vector<char>(bindSize + 1, 0));
    std::vector<int> lengths(n, 0);
    // libmdb numbers the columns from 1.
    for (unsigned int c = 0; c < n; ++c)
        mdbLib().mdb_bind_column(table, int(c) + 1, values[c].data(), &lengths[c]);
    Row row;
    bool go = true;
    while (go && mdbLib().mdb_fetch_row(table)) {
        row.clear();
        for (unsigned int c = 0; c < n; ++c) {
            // The kinds come from the list made by open; a column beyond that list is treated as
            // unreadable.
            const ColumnKind kind = int(c) < t.columns.size() ? t.columns.at(int(c)).kind
                                                              : ColumnKind::Unreadable;
            // The reported length is held between 0 and the buffer size, so the copy stays inside
            // the buffer.
            const QByteArray raw(values[c].data(), qMax(0, qMin(lengths[c], int(bindSize))));
            // Empty text stands for a null, except in a yes/no column, where it goes on to become
            // false.
            if (kind == ColumnKind::Unreadable || (raw.isEmpty() && kind != ColumnKind::Bit)) {
                row.append(QVariant());
                continue;
            }
            switch (kind) {
            case ColumnKind::Text:
            case ColumnKind::Memo: row.append(QString::fromUtf8(raw)); break;
            case ColumnKind::Integer: row.append(raw.trimmed().toLongLong()); break;
            case ColumnKind::Float:
            case ColumnKind::Money: {
                const QString digits = QString::fromLatin1(raw.trimmed());
                // The digits are passed along with the double, which alone may not hold a decimal
                // value exactly.
                row.append(numberFromDigits(digits.toDouble(), digits));
                break;
            }
            case ColumnKind::Bit:
                // Empty, "0" and "false" in any case are false; other text, such as "1", is true.
                row.append(!raw.isEmpty() && raw != "0" && raw.toLower() != "false");
                break;
            case ColumnKind::DateTime: {
                const QDateTime d = QDateTime::fromString(QString::fromLatin1(raw),
                                                          QStringLiteral("yyyy-MM-dd hh:mm:ss"));
                // Text that does not parse as a date becomes a null and the row is kept.
                row.append(d.isValid() ? QVariant(d) : QVariant());
                break;
            }
            default: row.append(QVariant()); break;
            }
        }
        // The same Row object is cleared and filled again for the next record.
        go = sink(row);
    }
    // Reached at the end of the table and after a stop by the sink alike, so the definition is
    // freed both ways.
    mdbLib().mdb_free_tabledef(table);
    return go;
}

} // namespace PlainDb
