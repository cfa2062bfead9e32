/*
 * Turns a user's rights on an application into permits for printing and exporting. A gate keeps
 * the rights and field access it was built with, so a later change in the database shows only in a
 * newly made gate. Each request tests its right, shows a refusal when it is missing, and otherwise
 * passes the unreadable field names on in the permit.
 */
#include "core/OutputGate.h"

#include "core/Globals.h"
#include "platform/ui/Msg.h"

OutputGate::OutputGate(const TAppRights &rights, const FieldAccess &fields)
    : m_rights(rights), m_fields(fields)
{
}

OutputGate OutputGate::forApplication(const QVariant &appId, bool shared)
{
    if (KeepsEveryRight(appId))
        return OutputGate(TAppRights::all(true), FieldAccess());
    TAppRights rights;
    try {
        ReadUserRights(CurUserName, appId, shared, rights);
    } catch (const std::exception &) {
        // ReadUserRights fills its argument in place, so whatever it had set before throwing is
        // dropped here and a failed read grants nothing.
        rights = TAppRights();
    }
    // The owner was asked above: the field rights are read straight, not through
    // FieldAccess::forCurrentUser, which would ask again.
    FieldAccess fields;
    if (!appId.toString().trimmed().isEmpty()) {
        try {
            fields = FieldAccess::read(CurUserName, appId);
        } catch (const std::exception &) {
        }
    }
    return OutputGate(rights, fields);
}

OutputGate OutputGate::forCurrentApplication()
{
    return forApplication(CurAppID, CurAppShareFlag);
}

QSet<QString> OutputGate::hidden() const
{
    const QStringList names = m_fields.unreadable();
    return QSet<QString>(names.cbegin(), names.cend());
}

std::optional<PrintPermit> OutputGate::print() const
{
    if (!mayPrint()) {
        Msg::error(QStringLiteral("您没有打印的权限，不能打印!"));
        return std::nullopt;
    }
    return PrintPermit(hidden());
}

std::optional<ExportPermit> OutputGate::exportRows() const
{
    if (!mayExport()) {
        Msg::error(QStringLiteral("您没有导出的权限，不能导出数据!"));
        return std::nullopt;
    }
    return ExportPermit(hidden());
}

std::optional<std::pair<PrintPermit, ExportPermit>> OutputGate::printToFiles() const
{
    std::optional<PrintPermit> p = print();
    // A refused print right returns before the export right is asked, so the user sees one
    // message, not two.
    if (!p)
        return std::nullopt;
    std::optional<ExportPermit> e = exportRows();
    if (!e)
        return std::nullopt;
    return std::pair{*p, *e};
}

PrintPermit OutputGate::printOutsideApplications() { return PrintPermit({}); }

ExportPermit OutputGate::exportOutsideApplications() { return ExportPermit({}); }
