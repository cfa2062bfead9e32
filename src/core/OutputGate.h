#pragma once

#include "core/RecordAccess.h"
#include "core/UserLogin.h"
#include "platform/db/OutputPermit.h"

#include <QVariant>

#include <optional>
#include <utility>

// The one door every output of an application's records passes: print, preview, the print
// set-up, exports in every format, the statistics' print and workbook, Word and Excel
// templates, form printouts and labels. It asks the user's print or export right on the
// application and answers a permit (platform/db/OutputPermit.h) that leaves out the fields he
// may not read; without the right it says so ("您没有打印的权限，不能打印!",
// "您没有导出的权限，不能导出数据!") and answers nothing. The routines that print or write
// records take a permit and nothing else makes one, so a new output cannot pass the rights by.
// The windows grey their output commands by mayPrint() and mayExport().
class OutputGate
{
public:
    // Grants nothing: a window's gate until it has read its user's rights.
    OutputGate() = default;
    OutputGate(const TAppRights &rights, const FieldAccess &fields);

    // The rights of the user logged in now on the application: level 0 users, its owner and a
    // database without system tables keep every right and field; others have their rights row
    // (without one, a shared application grants all) and their field rights. Never raises: an
    // unreadable rights table grants nothing.
    static OutputGate forApplication(const QVariant &appId, bool shared);
    // The same for the current application (CurAppID, CurAppShareFlag): read at a window's
    // edge, when it opens.
    static OutputGate forCurrentApplication();

    bool mayPrint() const { return m_rights.printRight; }
    bool mayExport() const { return m_rights.exportRight; }
    // The permit, or the refusal shown and nothing.
    std::optional<PrintPermit> print() const;
    std::optional<ExportPermit> exportRows() const;
    // Documents filled to be printed are files the user keeps as well: both rights, the print
    // right asked first.
    std::optional<std::pair<PrintPermit, ExportPermit>> printToFiles() const;
    const FieldAccess &fields() const { return m_fields; }

    // Output of a window that shows no application's records (the shop's lists, the log, the
    // dictionary, the value lists): no right to ask, every field shown. An application's
    // window never takes these.
    static PrintPermit printOutsideApplications();
    static ExportPermit exportOutsideApplications();

private:
    QSet<QString> hidden() const;

    TAppRights m_rights;
    FieldAccess m_fields;
};
