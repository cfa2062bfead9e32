/*
 * Imports the input into table a, exports that table, imports the export into table b and exports
 * again; the two exports must match. Comparing exports rather than the input lets the first import
 * drop or convert what it likes, as only the stored records have to survive the round trip. Both
 * tables are emptied at the start of a run, since the connection is kept between runs. Messages
 * are answered by a quiet sink for as long as run lasts.
 */
#include "TextImportHarness.h"

#include "core/ImportExport.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/ui/Msg.h"

#include <QBuffer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Answers every message silently: a header the table does not know is a normal outcome here.
class QuietSink : public Msg::Sink
{
public:
    // The previous sink is saved before this one is installed, and the destructor puts it back on
    // every way out of run.
    QuietSink() : m_previous(Msg::sink()) { Msg::setSink(this); }
    ~QuietSink() override { Msg::setSink(m_previous); }
    Msg::Button answer(const Msg::Record &) override { return Msg::Ok; }

private:
    Msg::Sink *m_previous;
};

Db::Connection &database()
{
    // Kept to the end of the program, as the fuzzer runs it again and again.
    static Db::Connection &connection = *new Db::Connection(QStringLiteral("textimport-harness"));
    if (connection.isOpen())
        return connection;
    QString error;
    if (!connection.open(Db::Target::library(QStringLiteral(":memory:"), true), &error))
        qFatal("in-memory database: %s", qPrintable(error));
    QSqlQuery q(connection.db());
    // Both tables have the same columns; otherwise their exports could not be compared.
    for (const char *t : {"a", "b"}) {
        const QString sql = QStringLiteral(
            "create table %1 (编号 varchar(20), 备注 text, 数量 integer, 单价 float, "
            "金额 money, 日期 date, 在售 bit)").arg(QLatin1String(t));
        if (!q.exec(sql))
            qFatal("%s", qPrintable(q.lastError().text()));
    }
    return connection;
}

void empty(Db::Connection &db)
{
    QSqlQuery q(db.db());
    q.exec(QStringLiteral("delete from a"));
    q.exec(QStringLiteral("delete from b"));
}

// Returns the exported bytes and passes on through written whether ExportTextFile reported a file.
QByteArray exportTable(DataSet &ds, bool *written)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    *written = ExportTextFile(ds, buffer);
    return bytes;
}

} // namespace

namespace TextImportHarness {

QString run(const QByteArray &input)
{
    QuietSink quiet;
    Db::Connection &db = database();
    empty(db);
    DataSet first(db);
    first.setSql(QStringLiteral("select * from a"));
    first.open();
    // QBuffer takes a pointer to a modifiable array, so the constant input is copied, and the copy
    // has to outlive the buffer.
    QByteArray in = input;
    QBuffer source(&in);
    source.open(QIODevice::ReadOnly);
    try {
        ImportTextFile(source, first);
    } catch (const DataSetError &) {
        // A record the table refuses ends the import; the records before it stay.
    }
    // Reads the table again, so the export shows what was stored.
    first.requery();
    bool written = false;
    const QByteArray once = exportTable(first, &written);
    // No file is acceptable only when the import left no records.
    if (!written)
        return first.isEmpty() ? QString() : QStringLiteral("records but no file");

    DataSet second(db);
    second.setSql(QStringLiteral("select * from b"));
    second.open();
    QByteArray copy = once;
    QBuffer again(&copy);
    again.open(QIODevice::ReadOnly);
    // A refusal is a failure this time, because the text comes from the exporter and not from the
    // fuzzer.
    try {
        ImportTextFile(again, second);
    } catch (const DataSetError &e) {
        return QStringLiteral("our own file did not read back: ") + e.message();
    }
    second.requery();
    const QByteArray twice = exportTable(second, &written);
    // Percent encoding makes control and non-ASCII bytes visible in the report, while blanks,
    // commas and line ends stay readable.
    if (once != twice)
        return QStringLiteral("written, read and written again differs:\n%1\n%2")
            .arg(QString::fromLatin1(once.toPercentEncoding(" ,\r\n")),
                 QString::fromLatin1(twice.toPercentEncoding(" ,\r\n")));
    return QString();
}

} // namespace TextImportHarness
