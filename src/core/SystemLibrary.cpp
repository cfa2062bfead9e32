#include "core/SystemLibrary.h"

#include "core/Globals.h"
#include "core/LibraryFiles.h"
#include "core/SystemTables.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/Msg.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

const QString SecondConnectionName = QStringLiteral("ADOConnection1");
const QString LibraryPassword = QStringLiteral("wodrel");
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
    return SystemTableDef(table).restrictedTo(SystemLibrary | AddedByUpgrade);
}

void createSystemLibraryTable(QSqlDatabase db, const QString &table)
{
    const DdlEngine engine = ddlEngineOf(db);
    SystemTablesSql::exec(db, QStringLiteral("drop table if exists ") + ddlName(table, engine));
    for (const QString &sql : createTableStatements(systemLibraryDef(table), engine))
        SystemTablesSql::exec(db, sql);
}

// Points the second connection at an SQLite file. A ".tqb" keeps the ordinary rollback
// journal: it is a file to be carried elsewhere, not a library in use.
QSqlDatabase connectSecond(const QString &path, bool readOnly)
{
    {
        QSqlDatabase old = QSqlDatabase::database(SecondConnectionName, false);
        if (old.isValid()) {
            old.close();
            if (old.driverName() != QLatin1String("QSQLITE")) {
                old = QSqlDatabase();
                QSqlDatabase::removeDatabase(SecondConnectionName);
            }
        }
    }
    QSqlDatabase db = QSqlDatabase::contains(SecondConnectionName)
                          ? QSqlDatabase::database(SecondConnectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                      SecondConnectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY") : QString());
    if (!db.open())
        throw SchemaError(db.lastError().text());
    return db;
}

void copyTable(QSqlDatabase from, QSqlDatabase to, const QString &table)
{
    QSqlQuery source(from);
    source.setForwardOnly(true);
    if (!source.exec(QStringLiteral("select * from ") + ddlName(table, ddlEngineOf(from))))
        throw SchemaError(source.lastError().text());
    CopyRows(source, to, table, true);
}

// After ids were written explicitly PostgreSQL's identity would hand them out again.
void moveIdentityPastIds(QSqlDatabase db, const QString &table)
{
    if (ddlEngineOf(db) != DdlEngine::PostgreSQL)
        return;
    const QString name = ddlName(table, DdlEngine::PostgreSQL);
    SystemTablesSql::exec(db, QStringLiteral("select setval(pg_get_serial_sequence('")
                                  + table.toLower() + QStringLiteral("', 'id'), "
                                                                     "coalesce((select max(id) from ")
                                  + name + QStringLiteral("), 0) + 1, false)"));
}

// The file holds the table as a system library writes it (its key columns can be read).
bool holdsSystemTable(QSqlDatabase file, const QString &table)
{
    try {
        const QStringList cols = SystemTablesSql::columnsOf(file, table);
        const QString marker = table == CatalogueTable ? QStringLiteral("AppTitle")
                                                       : QStringLiteral("EField");
        return cols.contains(marker, Qt::CaseInsensitive);
    } catch (const SchemaError &) {
        return false;
    }
}

class Transaction
{
public:
    explicit Transaction(QSqlDatabase db)
        : m_db(db)
    {
        if (!m_db.transaction())
            throw SchemaError(m_db.lastError().text());
    }
    ~Transaction()
    {
        if (!m_done)
            m_db.rollback();
    }
    void commit()
    {
        m_done = true;
        if (!m_db.commit()) {
            const QString message = m_db.lastError().text();
            m_db.rollback();
            throw SchemaError(message);
        }
    }

private:
    QSqlDatabase m_db;
    bool m_done = false;
};

} // namespace

SystemFileChooser &SystemFileChooser::dialogs()
{
    static DialogChooser chooser;
    return chooser;
}

int CopyRows(QSqlQuery &source, QSqlDatabase target, const QString &targetTable, bool withIds)
{
    const DdlEngine engine = ddlEngineOf(target);
    const QStringList targetColumns = SystemTablesSql::columnsOf(target, targetTable);
    const QSqlRecord sourceRecord = source.record();
    QStringList names;
    QList<int> sourceIndexes;
    for (const QString &c : targetColumns) {
        if (!withIds && c.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            continue;
        for (int i = 0; i < sourceRecord.count(); ++i) {
            if (sourceRecord.fieldName(i).compare(c, Qt::CaseInsensitive) == 0) {
                names << ddlName(c, engine);
                sourceIndexes << i;
                break;
            }
        }
    }
    if (names.isEmpty())
        return 0;
    QSqlQuery insert(target);
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    if (!insert.prepare(QStringLiteral("insert into ") + ddlName(targetTable, engine)
                        + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                        + QStringLiteral(") values (") + marks.join(QStringLiteral(", "))
                        + QLatin1Char(')')))
        throw SchemaError(insert.lastError().text());
    int rows = 0;
    while (source.next()) {
        for (int i = 0; i < sourceIndexes.size(); ++i)
            insert.bindValue(i, source.value(sourceIndexes.at(i)));
        if (!insert.exec())
            throw SchemaError(insert.lastError().text());
        ++rows;
    }
    if (source.lastError().isValid())
        throw SchemaError(source.lastError().text());
    return rows;
}

void CreateExportSystemTable(QSqlDatabase connection)
{
    createSystemLibraryTable(connection, CatalogueTable);
}

void CreateExportDictTable(QSqlDatabase connection)
{
    createSystemLibraryTable(connection, DictionaryTable);
}

bool ExportSystemLibrary(bool withCatalogue, bool withDictionary)
{
    QString name = CurDBFileName;
    const int ext = name.indexOf(QLatin1String(".tiq"));
    if (ext >= 0)
        name.remove(ext, 4);
    name += QStringLiteral(".tqb");
    const QString path = AppPaths::fromWindows(name);
    if (QFileInfo::exists(path)) {
        Msg::show(QStringLiteral("导出系统库文件已经存在，请选择其他文件名!"), QStringLiteral("错误"),
                  Msg::Icon::None, Msg::Ok);
        return false;
    }
    if (!CreateAccessFile(path, LibraryPassword)) {
        Msg::error(QStringLiteral("导出系统库文件创建失败!"));
        return false;
    }
    try {
        QSqlDatabase file = connectSecond(path, false);
        QSqlDatabase library = SystemTablesConnection();
        Transaction tx(file);
        if (withCatalogue) {
            CreateExportSystemTable(file);
            copyTable(library, file, CatalogueTable);
        }
        if (withDictionary) {
            CreateExportDictTable(file);
            copyTable(library, file, DictionaryTable);
        }
        tx.commit();
    } catch (const SchemaError &) {
        // A half-written file would only be refused as "already there" next time.
        QSqlDatabase::database(SecondConnectionName, false).close();
        QFile::remove(path);
        throw;
    }
    Msg::info(QStringLiteral("系统库文件\"") + QFileInfo(path).fileName()
              + QStringLiteral("\"导出完成!"));
    LoggedIn = true;
    return true;
}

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
        QSqlDatabase file = connectSecond(AppPaths::fromWindows(chosen), true);
        for (const QString &table : tables) {
            if (!holdsSystemTable(file, table)) {
                Msg::error(failed);
                return false;
            }
        }
        QSqlDatabase library = SystemTablesConnection();
        Transaction tx(library);
        for (const QString &table : tables) {
            createSystemLibraryTable(library, table);
            copyTable(file, library, table);
            moveIdentityPastIds(library, table);
        }
        tx.commit();
    } catch (const SchemaError &) {
        Msg::error(failed);
        return false;
    }
    Msg::info(QStringLiteral("系统文件更新成功!"));
    LoggedIn = true;
    return true;
}
