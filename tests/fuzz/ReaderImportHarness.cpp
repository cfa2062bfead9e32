/*
 * Opens the input with the reader for its kind, finds a table in it and imports that table twice
 * into the in-memory table t, once for each way of matching columns. The number of records the
 * import reports must equal the number a separate query then counts. The connection and the table
 * outlive a run, while the rows and the temporary folder belong to one run. An input that is
 * refused with a message, or has no table to import, is a normal end.
 */
#include "ReaderImportHarness.h"

#include "core/GridImport.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/office/DbfReader.h"
#include "platform/office/MdbReader.h"
#include "platform/office/ParadoxReader.h"
#include "platform/ui/Msg.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

Db::Connection &database()
{
    // Kept to the end of the program, as the fuzzer runs it again and again.
    static Db::Connection &connection = *new Db::Connection(QStringLiteral("readerimport-harness"));
    if (connection.isOpen())
        return connection;
    QString error;
    // Without the database no input can be judged, so the program stops instead of reporting a
    // failure of the input.
    if (!connection.open(Db::Target::library(QStringLiteral(":memory:"), true), &error))
        qFatal("in-memory database: %s", qPrintable(error));
    QSqlQuery q(connection.db());
    if (!q.exec(QStringLiteral(
            "create table t (名称 varchar(20), 备注 text, 数量 integer, 单价 float, 金额 money, "
            "日期 datetime, 在售 bit, 图片 blob, 编号 integer primary key autoincrement)")))
        qFatal("%s", qPrintable(q.lastError().text()));
    return connection;
}

// The mdb reader gets the bytes themselves, while the others read the file that run has written.
// Both xlsx and xls fall through to makeReader.
std::unique_ptr<PlainDb::Reader> readerFor(const QString &kind, const QString &file,
                                          const QByteArray &bytes)
{
    if (kind == QLatin1String("mdb"))
        return std::make_unique<PlainDb::MdbReader>(file, bytes);
    if (kind == QLatin1String("dbf"))
        return std::make_unique<PlainDb::DbfReader>(file, PlainDb::PathScope::File);
    if (kind == QLatin1String("db"))
        return std::make_unique<PlainDb::ParadoxReader>(file, PlainDb::PathScope::File);
    return PlainDb::makeReader(PlainDb::SourceKind::Excel, file);
}

} // namespace

namespace ReaderImportHarness {

QString run(const QString &kind, const QByteArray &bytes)
{
    Db::Connection &db = database();
    // Rows of the run before would otherwise be counted at the end.
    QSqlQuery(db.db()).exec(QStringLiteral("delete from t"));
    QTemporaryDir dir;
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    const QString file = dir.filePath(QStringLiteral("source.") + kind);
    // For mdb the path is only a name, with no file behind it. The block closes the file on
    // leaving, which flushes the bytes before a reader opens it.
    if (kind != QLatin1String("mdb")) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QStringLiteral("cannot write the input");
    }
    const auto reader = readerFor(kind, file, bytes);
    QString error;
    if (!reader->open(&error))
        return error.isEmpty() ? QStringLiteral("refused without a message") : QString();
    const int table = GridImport::excelTable(*reader, QStringLiteral("商品"));
    if (table < 0)
        return QString();
    DataSet target(db);
    target.setTableName(QStringLiteral("t"));
    target.open();
    int stored = 0;
    // The table is not emptied between the passes, so the counts add up: 5 records stored by
    // position and 3 by caption must leave 8 rows.
    for (const GridImport::Match match : {GridImport::Match::Position, GridImport::Match::Caption}) {
        const auto source = GridImport::readerSource(*reader, table);
        GridImport::Options o;
        o.match = match;
        // Each field of the target is offered a source column by caption, from the far end.
        const QStringList names = source->fieldNames();
        // Columns x, y, z are listed as z, y, x. There is one caption for each source column and
        // one name for each target field, so the two lists may differ in length.
        for (qsizetype i = names.size() - 1; i >= 0; --i)
            o.captions << names.at(i);
        o.captionNames = target.fieldNames();
        const GridImport::Result r = GridImport::importRows(*source, target, o);
        // A target still editing would hold a record that was neither posted nor cancelled.
        if (target.isEditing())
            return QStringLiteral("the target was left editing");
        stored += r.stored;
    }
    QSqlQuery count(db.db());
    if (!count.exec(QStringLiteral("select count(*) from t")) || !count.next())
        return QStringLiteral("the table cannot be read");
    if (count.value(0).toInt() != stored)
        return QStringLiteral("%1 records counted, %2 stored")
            .arg(stored)
            .arg(count.value(0).toInt());
    return QString();
}

} // namespace ReaderImportHarness
