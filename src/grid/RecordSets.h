#pragma once

#include "core/RecordAccess.h"
#include "grid/EditRules.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class DataSet;
class QObject;
class QVariant;
namespace Db {
class Connection;
}

// The one door through which a window (the grid window, the data form) opens sets over an
// application's records. Each window holds one; every set it makes over the records or the
// rows shown beside them comes from here with the application's rules attached, so that no
// set, of this window or of a command added later, is without them:
// - the user's rights on add, update and delete, as checks of the set that no handler the
//   window sets later replaces, on every single write and on every write past the row events
//   (a whole-set fill, a replacement, emptying the list);
// - on the application's own records, his field rights (a field he may not read is hidden and
//   one he may not write is read-only whenever the set opens, and keeps its value on every
//   post) and the dictionary's rules: defaults, required and unique fields, automatic numbers,
//   the parameter SQL.
class AppRecordSets
{
public:
    // `refresh` brings the rules' lists and context up to the window before the rules act.
    explicit AppRecordSets(std::function<void()> refresh = {});

    enum class Role {
        Records,   // the application's own records: every rule
        Lines,     // rows shown beside them (detail tables and their queries): the rights
    };
    // A new set, owned by `parent`, on the connection (none: one set later), with the rules of
    // its role.
    DataSet *make(Role role, QObject *parent, const QString &objectName,
                  Db::Connection *connection);
    // The same on the shared connection.
    DataSet *make(Role role, QObject *parent, const QString &objectName);
    // Whether the set came from a door of this kind (a set of an application's records that
    // did not is a fault).
    static bool madeHere(const DataSet &ds);

    RecordRules &rules() { return m_rules; }
    const RecordRules &rules() const { return m_rules; }

    // The current user's rights on the application: the six rights (none without a stored row
    // unless the application is shared; every right for level 0 and a plain database) and his
    // field rights. For a window that does not keep them itself.
    void readRights(const QVariant &appId);
    // The user's field rights: the sets of the records made so far are marked at once, every
    // set whenever it opens.
    void setFieldAccess(const FieldAccess &access);
    const FieldAccess &fieldAccess() const { return m_rules.context.fields; }
    bool allows(bool TAppRights::*right) const { return m_rules.allows(right); }

    // Before a command writes `fields` of every record of the set (a fill, a recomputed
    // column): false, with the refusal shown, when the user lacks the update right ("您没有修改
    // 记录的权限，不能" + deed) or may not write one of the fields ("您没有修改【年龄】字段的
    // 权限!"). Nothing is written then.
    bool mayRewrite(const DataSet &ds, const QStringList &fields,
                    const QString &deed = QStringLiteral("修改记录"));

private:
    RecordRules m_rules;
    std::function<void()> m_refresh;
    QList<QPointer<DataSet>> m_records;
};
