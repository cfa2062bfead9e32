#pragma once

#include "platform/db/Connection.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportRowSource.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

#include <optional>

class QWidget;

// How a window words the message for a missing template.
enum class MissingTemplateMessage {
    RelativeName,   // "report\cgjh.rmf文件不存在！"
    FullPath,       // the real path + "文件不存在！"
};

// Which company variables a window fills from gsxx.
enum class CompanyVariables {
    Issuer,                // jhdw, dwmc, dwdh, dwdz
    IssuerAndShortName,    // those and gsjc
    ShortName,             // gsjc alone
    IssuerShortName,       // jhdw alone (the short name)
    ShortNameAndLines,     // gsjc, dwmc, dwdh, dwdz (no jhdw)
    ShortNameEverywhere,   // jhdw, gsjc and dwmc all the short name, dwdh, dwdz
    None,
};

// One print of a bill: what the printing window hands to the print steps.
struct BillPrintJob {
    QString templateName;                     // "cgjh.rmf", under report/ beside the program
    MissingTemplateMessage missing = MissingTemplateMessage::RelativeName;
    CompanyVariables company = CompanyVariables::Issuer;
    std::optional<QString> state;             // the bill-state text; none: the print sets none
    const Report::RowSource *lines = nullptr; // none: no lines bound (vouchers)
    QList<QPair<QString, QString>> variables; // the window's own, set in this order
    QSqlDatabase db;                          // where gsxx is read; invalid: the shared one
};

// The print steps up to the prepared pages: template read from disk (every time, so an edited
// template shows at once), variables, company lines, state text, lines. A missing template, one
// that cannot be read and one that cannot be laid out (a roll longer than any printer takes)
// show their message and give nothing; nothing is ever written.
std::optional<Report::PreparedReport> PrepareBill(const BillPrintJob &job);

// PrepareBill, then the preview from which the user prints, saves or exports, modal over the
// window that asked (the parent's window). False when nothing was shown.
bool PrintBill(const BillPrintJob &job, QWidget *parent);

// The rows of a statement (parameters bound by name) held in memory, for the lines of a bill
// read back from the database: a print made from them no longer depends on what the window
// shows. Raises DbError when the statement fails.
Report::MemoryTable ReadPrintLines(const QString &sql, const QList<QPair<QString, QVariant>> &binds,
                                   Db::Connection &c = Db::shared());
