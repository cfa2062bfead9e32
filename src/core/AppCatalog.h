#pragma once

#include "platform/db/Connection.h"

#include "core/NameValueList.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class DataSource;

// The catalogue of applications (usys_system, one row per module or tree node) and the
// operation log (usys_log), with a few small routines other units share. Statements run on the
// shared connection; unless a routine says otherwise a database error raises DbError
// (platform/db/DbError.h) and the statement that failed changed nothing.

// ---- operation log ----------------------------------------------------------------------------

// One usys_log row: the application (this computer's address when empty), the action, the user,
// the date and the time from Clock. Never raises; inside an open transaction it runs as a
// savepoint, so that a failure cannot spoil the caller's work.
void WriteLog(const QString &Type, const QString &App);
// The same on the given connection, for a booking that runs on a connection of its own.
void WriteLog(const QString &Type, const QString &App, Db::Connection &c);
// The last non-loopback IPv4 address of this computer; empty when there is none.
QString GetLocalIP();

// ---- small shared routines --------------------------------------------------------------------

// Deletes the folder with everything in it; true on success.
bool DeleteFiles(const QString &folder);
// The plain text of a rich-text field of the source's current record; other texts unchanged.
QString GetRichText(const QString &fieldName, DataSource *source);
// The same of a memo's value.
QString RichTextOfValue(const QVariant &value);
// The plain text of a rich text ("{\rtf..."); any other text comes back unchanged.
QString RtfToPlainText(const QString &text);
// The plain text of stored or file bytes: rich text read as such, any other bytes as the
// shop's text (UTF-8, else GBK).
QString PlainTextOfBytes(const QByteArray &bytes);
// The editor's value for the key when it has a non-empty one, else the key.
QString LookupListValue(const NameValueList &editor, const QString &key);

// ---- catalogue --------------------------------------------------------------------------------

// One usys_system row as the tree walks read it: texts trimmed except the program's name.
struct CatalogNode {
    QVariant id;
    QString parent;
    QString child;
    QString title;
    QString firstTable;
    QString flag;
    QString owner;
    bool shared = false;   // ShareFlag; null shares nothing
    QString exeFileName;
};
// The children of the parent code in display order (dispid), read in one go so that a walk can
// run its own queries between them. A walk visits each code once: a catalogue whose codes lead
// back to an ancestor would otherwise be walked without end.
QList<CatalogNode> CatalogChildren(const QString &parent);
// The whole catalogue read in one statement, its rows grouped by parent code in display
// order: a walk over the tree asks it for each node's children instead of the database.
class CatalogTree
{
public:
    CatalogTree();
    QList<CatalogNode> children(const QString &parent) const;

private:
    QHash<QString, QList<CatalogNode>> m_children;   // by the parent code without case
};

// Whether the current application (CurAppTitle) is owned by the owner.
bool AppTitleExists(const QString &Owner);
// The largest id of usys_system (0 when empty); that + 1; the largest id of usys_inform + 1.
int GetMaxSystemId();
int GetMaxId();
int GetMaxInformId();
// The code of a new node: the next code after the greatest one (longest, then highest);
// "A00001" where that would be "10".
QString NextChildCode();
// Inserts the directory "新目录" under the parent code and returns the id of the row inserted
// (its display order too).
int AddTreeNode(const QString &ParentCode);
// Inserts a usys_system row with the columns given (names from the catalogue's definition,
// values bound) and returns its id, which is its display order too. One transaction: the row is
// there complete or not at all.
int AddCatalogRow(const QList<QPair<QString, QVariant>> &columns);
void DeleteTreeNode(int Id);
void RenameTreeNode(int Id, const QString &Caption);
// Makes the node a child of the row NewParentId; raises when that row does not exist.
void MoveTreeNode(int NewParentId, int NodeId);
// Renames an application in the TableName / AppName column of another system table.
void RenameTableName(const QString &Table, const QString &OldTitle, const QString &NewTitle);
void RenameAppName(const QString &Table, const QString &OldTitle, const QString &NewTitle);
// "AppName='t1' or AppName='t2' ..." over the applications of the owner (titles quoted as SQL
// texts); empty when he owns none.
QString OwnerAppFilter(const QString &Owner);
// The database alias and first table of the current application (CurAppTitle).
void GetAppTables(QString &Alias, QString &Table);
// The number of master/detail definitions of the application id.
int CountMasterDetail(const QString &Id);
// The first table of the application; Table is left as it was when there is no row or the read
// fails.
void GetFirstTable(const QString &Title, QString &Table);
// Refills SharedAppList with the shared applications; errors end it quietly.
void LoadSharedApps();

// Writes the resource-centre page (by default "webindex.htm" in the program folder) in GBK and
// reports it. The page appears whole or not at all; a file that cannot be written raises
// std::runtime_error (as does a database error) and reports nothing. CurAppTitle is left as it
// was.
void WriteResourcePage(const QString &FileName = QString());
