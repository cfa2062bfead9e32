/*
 * Moves the catalogue and the dictionary between the open library and a separate SQLite file, in
 * both directions. Either way the target table is dropped, recreated from the system-library
 * columns and filled by copyTable, which drives CopyRows under a progress window. The open library
 * is the shared connection and the file the second one; the writes go through one transaction on
 * the receiving side, which is committed only after the last table is complete. An export that
 * stops or fails also closes the second connection and deletes its file.
 */
#include "core/SystemLibrary.h"

#include "core/Globals.h"
#include "core/LibraryFiles.h"
#include "core/SystemTables.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/Msg.h"
#include "platform/ui/WorkProgress.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

const QString CatalogueTable = QStringLiteral("USYS_SYSTEM");
const QString DictionaryTable = QStringLiteral("USYS_DICT");

class DialogChooser : public SystemFileChooser
{
public:
    QString chooseOpenFile(const QString &title, const QString &filter,
                           const QString &folder) override
    {
        // "描述|*.ext" -> "描述 (*.ext)"
        QString qtFilter = filter;
        // A filter without a bar goes to Qt unchanged.
        const int bar = filter.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            qtFilter = filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1)
                       + QLatin1Char(')');
        return QFileDialog::getOpenFileName(nullptr, title, folder, qtFilter);
    }
};

// Columns the ".tqb" file holds of a table; the catalogue also keeps the class-tree fields, so
// nothing of an application is lost on the way.
TableDef systemLibraryDef(const QString &table)
{
    // GroupField of the catalogue carries only the upgrade flag in its definition, so the
    // SystemLibrary set alone would leave it out of the file.
    return SystemTableDef(table).restrictedTo(SystemLibrary | AddedByUpgrade);
}

// Serves both a new file, where there is nothing to drop, and the open library, where the drop
// runs inside the caller's transaction and is undone with it.
void createSystemLibraryTable(Db::Connection &c, const QString &table)
{
    const SqlDialect &d = c.dialect();
    SystemTablesSql::exec(c, QStringLiteral("drop table if exists ") + d.quoteName(table));
    for (const QString &sql : createTableStatements(systemLibraryDef(table), d))
        SystemTablesSql::exec(c, sql);
}

// The rows of the tables in the file or library copied from, for the progress window.
int rowsToCopy(Db::Connection &from, const QStringList &tables)
{
    // A table whose count fails adds nothing. The total only scales the progress window; copyTable
    // raises the error when it reads the same table.
    int rows = 0;
    for (const QString &table : tables) {
        QSqlQuery q(from.db());
        if (q.exec(QStringLiteral("select count(*) from ") + from.dialect().quoteName(table))
            && q.next())
            rows += q.value(0).toInt();
    }
    return rows;
}

// Copies the table under the progress window (its rows counted on in *done); false when the
// user stopped it.
bool copyTable(Db::Connection &from, Db::Connection &to, const QString &table,
               WorkProgress &progress, int *done)
{
    QSqlQuery source(from.db());
    source.setForwardOnly(true);
    if (!source.exec(QStringLiteral("select * from ") + from.dialect().quoteName(table)))
        throw SchemaError(DbErrorMessage(source.lastError()));
    // The counter goes on from table to table: after 300 catalogue rows the first dictionary row
    // is reported as 301. Ids are copied too, because other tables refer to them.
    CopyRows(source, to, table, true, [&] { return progress.step(++*done); });
    // CopyRows returns a row count, which does not tell a stopped copy from a complete one, so the
    // window is asked.
    return !progress.cancelled();
}

// After ids were written explicitly PostgreSQL's identity would hand them out again.
void moveIdentityPastIds(Db::Connection &c, const QString &table)
{
    if (c.kind() != Db::Kind::PostgreSql)
        return;
    // With false as third argument, setval makes the given value itself the next id: a highest id
    // of 57 gives 58, and an empty table gives 0 + 1 = 1.
    const QString name = c.dialect().quoteName(table);
    SystemTablesSql::exec(c, QStringLiteral("select setval(pg_get_serial_sequence('") + name
                                 + QStringLiteral("', 'id'), coalesce((select max(id) from ")
                                 + name + QStringLiteral("), 0) + 1, false)"));
}

// The file holds the table as a system library writes it.
bool holdsSystemTable(Db::Connection &file, const QString &table)
{
    // A table the file lacks makes columnsOf raise, which counts as "no" here. A table of the
    // right name must also have one column typical of it, compared without case.
    try {
        const QStringList cols = SystemTablesSql::columnsOf(file, table);
        const QString marker = table == CatalogueTable ? QStringLiteral("AppTitle")
                                                       : QStringLiteral("EField");
        return cols.contains(marker, Qt::CaseInsensitive);
    } catch (const SchemaError &) {
        return false;
    }
}

} // namespace

SystemFileChooser &SystemFileChooser::dialogs()
{
    // Created at the first call and kept until the program ends, so the reference stays valid for
    // callers that hold it.
    static DialogChooser chooser;
    return chooser;
}

// The query must stand before its first row, since the loop begins with next(). No transaction is
// opened here: whether rows inserted before a stop or an error remain is decided by the caller's.
int CopyRows(QSqlQuery &source, Db::Connection &target, const QString &targetTable, bool withIds,
             const std::function<bool()> &rowDone)
{
    const SqlDialect &d = target.dialect();
    const QStringList targetColumns = SystemTablesSql::columnsOf(target, targetTable);
    const QSqlRecord sourceRecord = source.record();
    QStringList names;
    QList<int> sourceIndexes;
    for (const QString &c : targetColumns) {
        if (!withIds && c.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            continue;
        // names and sourceIndexes grow together, so mark i takes source column sourceIndexes[i].
        // For target columns id, uid, pwd and a source of pwd, uid, a copy without ids gives uid,
        // pwd with indexes 1, 0. The break keeps a target column from being listed twice when the
        // source repeats a name.
        for (int i = 0; i < sourceRecord.count(); ++i) {
            if (sourceRecord.fieldName(i).compare(c, Qt::CaseInsensitive) == 0) {
                names << d.quoteName(c);
                sourceIndexes << i;
                break;
            }
        }
    }
    // Without a common column there is no insert to build; the source is left unread.
    if (names.isEmpty())
        return 0;
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    Db::PreparedStatements statements(target);
    QSqlQuery *prepared = nullptr;
    try {
        prepared = &statements.prepared(QStringLiteral("insert into ") + d.quoteName(targetTable)
                                        + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                                        + QStringLiteral(") values (")
                                        + marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
    } catch (const DbError &e) {
        // A copy's failures are schema errors, as its callers catch them.
        throw SchemaError(e.message());
    }
    QSqlQuery &insert = *prepared;
    int rows = 0;
    while (source.next()) {
        for (int i = 0; i < sourceIndexes.size(); ++i)
            insert.bindValue(i, source.value(sourceIndexes.at(i)));
        if (!insert.exec())
            throw SchemaError(DbErrorMessage(insert.lastError()));
        ++rows;
        // Asked after the insert, so the row at which the copy stops is written and counted.
        if (rowDone && !rowDone())
            return rows;
    }
    // next() returns false at the end and also when reading fails. Without this check a copy cut
    // short would pass for a complete one.
    if (source.lastError().isValid())
        throw SchemaError(DbErrorMessage(source.lastError()));
    return rows;
}

void CreateExportSystemTable(Db::Connection &connection)
{
    createSystemLibraryTable(connection, CatalogueTable);
}

void CreateExportDictTable(Db::Connection &connection)
{
    createSystemLibraryTable(connection, DictionaryTable);
}

bool ExportSystemLibrary(bool withCatalogue, bool withDictionary)
{
    QString name = CurDBFileName;
    // The 4 is the length of ".tiq": "shop.tiq" becomes "shop.tqb", and a name without it just
    // gets ".tqb" appended.
    const int ext = name.indexOf(QLatin1String(".tiq"));
    if (ext >= 0)
        name.remove(ext, 4);
    name += QStringLiteral(".tqb");
    // A relative library name lies under the program folder, never the process's folder.
    const QString path = AppPaths::path(name);
    // An existing file ends the call here, so the removals further down act on the file this call
    // created.
    if (QFileInfo::exists(path)) {
        Msg::show(QStringLiteral("导出系统库文件已经存在，请选择其他文件名!"), QStringLiteral("错误"),
                  Msg::Icon::None, Msg::Ok);
        return false;
    }
    if (!CreateAccessFile(path, LibraryPassword)) {
        Msg::error(QStringLiteral("导出系统库文件创建失败!"));
        return false;
    }
    bool stopped = false;
    try {
        Db::Connection &file = Db::second();
        QString error;
        if (!file.open(Db::Target::library(path), &error))
            throw SchemaError(error);
        // A ".tqb" is a file to be carried elsewhere while the program may keep it open: no
        // write-ahead log beside it that a copy would leave behind.
        SystemTablesSql::exec(file, QStringLiteral("pragma journal_mode = delete"));
        Db::Connection &library = Db::shared();
        SystemTablesSql::Tx tx(file);
        QStringList tables;
        if (withCatalogue)
            tables << CatalogueTable;
        if (withDictionary)
            tables << DictionaryTable;
        // Stopped, the half-written file goes as after a failure.
        WorkProgress progress(QStringLiteral("正在导出系统文件"), rowsToCopy(library, tables),
                              WorkProgress::Cancel::Yes);
        int done = 0;
        if (withCatalogue) {
            CreateExportSystemTable(file);
            stopped = !copyTable(library, file, CatalogueTable, progress, &done);
        }
        if (withDictionary && !stopped) {
            CreateExportDictTable(file);
            stopped = !copyTable(library, file, DictionaryTable, progress, &done);
        }
        progress.finish();
        // The transaction and the progress window end with this block, so both are gone before a
        // stopped export closes the connection and removes the file.
        if (!stopped)
            tx.commit();
    } catch (const SchemaError &) {
        // A half-written file would only be refused as "already there" next time.
        Db::second().close();
        // The connection is closed before this because Windows does not delete a file that is
        // still open.
        QFile::remove(path);
        throw;
    }
    if (stopped) {
        Db::second().close();
        QFile::remove(path);
        return false;
    }
    Msg::info(QStringLiteral("系统库文件\"") + QFileInfo(path).fileName()
              + QStringLiteral("\"导出完成!"));
    LoggedIn = true;
    return true;
}

// Unlike the export, which rethrows, this catches SchemaError itself and answers with a message
// and false.
bool UpdateSystemFile(bool withCatalogue, bool withDictionary, SystemFileChooser &chooser)
{
    const QString failed = QStringLiteral("系统文件更新失败!");
    const QString chosen = chooser.chooseOpenFile(QStringLiteral("更新系统文件"),
                                                  QStringLiteral("更新系统文件|*.tqb"),
                                                  AppPaths::programFolder());
    if (chosen.isEmpty() || !QFileInfo(AppPaths::fromWindows(chosen)).isFile()) {
        Msg::error(failed);
        return false;
    }
    QStringList tables;
    if (withCatalogue)
        tables << CatalogueTable;
    if (withDictionary)
        tables << DictionaryTable;
    try {
        Db::Connection &file = Db::second();
        Db::Target target = Db::Target::library(AppPaths::fromWindows(chosen));
        target.readOnly = true;
        if (!file.open(target)) {
            Msg::error(failed);
            return false;
        }
        // All tables asked for are checked before the first one is dropped: a file with a
        // catalogue but no dictionary changes neither when both are wanted.
        for (const QString &table : tables) {
            if (!holdsSystemTable(file, table)) {
                Msg::error(failed);
                return false;
            }
        }
        Db::Connection &library = Db::shared();
        SystemTablesSql::Tx tx(library);
        // All in the one transaction: 取消 rolls it back and the library stays as it was.
        WorkProgress progress(QStringLiteral("正在导入系统文件"), rowsToCopy(file, tables),
                              WorkProgress::Cancel::Yes);
        int done = 0;
        for (const QString &table : tables) {
            createSystemLibraryTable(library, table);
            if (!copyTable(file, library, table, progress, &done))
                return false;
            // Must follow the copy, as it reads the highest id from the rows just written.
            moveIdentityPastIds(library, table);
        }
        progress.finish();
        tx.commit();
    } catch (const SchemaError &) {
        Msg::error(failed);
        return false;
    }
    Msg::info(QStringLiteral("系统文件更新成功!"));
    LoggedIn = true;
    return true;
}
