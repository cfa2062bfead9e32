#pragma once

#include "platform/text/Currency.h"
#include "shop/BillPrint.h"

#include <QDate>
#include <QString>

// The print jobs of the sales bill window: the preview of the bill on screen (also the print
// after a save) and the print of one of today's sales. Both read what they need from the
// database here and never touch a widget.

struct SalesPreviewInput {
    QString warehouse;          // the warehouse box's text
    QDate date;
    QString billNo;
    QString dueText, paidText;  // the amount boxes' texts
    QString handler;            // the handler box's text
    QString operatorName;
    QString customerName;       // the customer box's text
    int customerId = 0;
    QString state;              // BillStateCaption
    QString remark;             // sm: what the last save left owed or granted
    QString note;               // bz: the bill's 备注 (as stored, once the bill is booked)
};

// Variables ck, rq, dh, yfje (the amounts line), sfje, jbr, czy, khmc, lxr, lxdh, lxdz (the
// customer's contacts), bz (the bill's remark), sm, the company lines with gsjc, and the state
// text.
BillPrintJob SalesPreviewJob(const SalesPreviewInput &in, const Report::RowSource *lines);

// The print of a sales return ("xstd.rmf"): ck, rq, dh, yfje and sfje (the amounts in Chinese
// figures), jbr, czy, khmc, the customer's contacts and note (lxr, lxdh, lxdz, bz), sm (what the
// return leaves owed), gsjc with the company lines, and the state text once.
BillPrintJob SalesReturnPrintJob(const SalesPreviewInput &in, const Report::RowSource *lines);

// The print of a booked sales-entry bill as its save printed it ("[已审核]"), from what the
// bill stores: the header with its warehouse, handler and customer names, the amounts as the
// money boxes showed them, the remark of what was left owed or granted and the bill's own 备注;
// the lines those given (BookedSaleLines reads them as the window printed them). None when no
// sale is booked under the number. Raises DbError.
std::optional<BillPrintJob> BookedSalePrintJob(const QString &billNo,
                                               const Report::RowSource *lines);
Report::MemoryTable BookedSaleLines(const QString &billNo);

// The print of a saved sale from today's list: the header is read by its number; the texts of
// the list row come in as shown. None when the sale is gone.
struct TodaySaleRow {
    QString id;
    QString warehouse;          // ckmc
    QDate date;                 // xsrq
    QString handler;            // ygmc
    QString operatorName;       // czy
    QString customerName;       // khmc
};
std::optional<BillPrintJob> TodaySalePrintJob(const TodaySaleRow &row,
                                              const Report::RowSource *lines);
