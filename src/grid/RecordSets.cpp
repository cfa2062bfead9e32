/*
 * Builds data sets with one shared set of edit rules wired in and holds the rights those rules
 * consult. Sets made as Records are also remembered, so a later change of field rights reaches
 * them at once. readRights fills the context and ends in setFieldAccess, while mayRewrite runs the
 * refresh before it asks the rules.
 */
#include "grid/RecordSets.h"

#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/UserLogin.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/Msg.h"

#include <QObject>
#include <QVariant>

namespace {

const char MadeHere[] = "appRecordSet";

} // namespace

AppRecordSets::AppRecordSets(std::function<void()> refresh) : m_refresh(std::move(refresh)) {}

DataSet *AppRecordSets::make(Role role, QObject *parent, const QString &objectName,
                             Db::Connection *connection)
{
    auto *ds = connection ? new DataSet(*connection, parent) : new DataSet(parent);
    ds->setObjectName(objectName);
    ds->setProperty(MadeHere, true);
    if (role == Role::Lines) {
        m_rules.guardRights(*ds, m_refresh);
        return ds;
    }
    m_rules.attach(*ds, m_refresh);
    m_records.append(ds);
    // The lambda reads the rights through this when the signal fires, so a reopened set gets the
    // current ones; this object must therefore stay alive and in place while the set can still
    // signal. The connection itself ends with the set.
    QObject::connect(ds, &DataSet::fieldsChanged, ds,
                     [this, ds] { m_rules.context.fields.applyTo(*ds); });
    return ds;
}

DataSet *AppRecordSets::make(Role role, QObject *parent, const QString &objectName)
{
    return make(role, parent, objectName, &Db::shared());
}

bool AppRecordSets::madeHere(const DataSet &ds) { return ds.property(MadeHere).toBool(); }

void AppRecordSets::readRights(const QVariant &appId)
{
    EditRules::Context &c = m_rules.context;
    c.userLevel = CurUserLevel;
    c.noSystemTables = NoSystemTables;
    c.rights = TAppRights::all(true);
    if (CurUserLevel != 0 && !NoSystemTables) {
        // As the grid window reads them: no rights row and no sharing grants nothing.
        c.rights = TAppRights();
        try {
            GetUserRights(appId.toString(), c.rights);
        } catch (const DbError &) {
            // Drops whatever the failed read may already have filled in, so an error grants
            // nothing.
            c.rights = TAppRights();
        }
    }
    setFieldAccess(FieldAccess::forCurrentUser(appId));
}

void AppRecordSets::setFieldAccess(const FieldAccess &access)
{
    m_rules.context.fields = access;
    for (const QPointer<DataSet> &ds : std::as_const(m_records)) {
        // The QPointer turns null once its set is destroyed; such entries stay in the list and are
        // passed over.
        if (ds)
            access.applyTo(*ds);
    }
}

bool AppRecordSets::mayRewrite(const DataSet &ds, const QStringList &fields, const QString &deed)
{
    if (m_refresh)
        m_refresh();
    const QString refusal = m_rules.rewriteRefusal(ds, fields, deed);
    if (refusal.isEmpty())
        return true;
    Msg::error(refusal);
    return false;
}
