#pragma once

// The description of a bill with a customer, for the sales windows (spxs units); not for
// other units.

#include "platform/report/ReportRowSource.h"
#include "platform/text/Currency.h"
#include "shop/BillBooking.h"
#include "shop/BillPrint.h"
#include "shop/BillShared.h"
#include "shop/BillWidgets.h"
#include "shop/xs_booking.h"
#include "shop/xs_print.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>

// What a bill with a customer is (a sale, a sales return): the bill window is one design, and
// a kind gives it its captions, statements, booking and print.
struct CustomerBillKind {
    QString title;             // "商品销售"
    QString windowName;        // the window's object name
    QString numberCaption;     // "销售单号："
    QString warehouseCaption, dateCaption, dueCaption, paidCaption, handlerCaption, remarkCaption;
    QString previewCaption;    // the print button beside the line buttons
    bool todayPage = true;     // the second page "今日销售"
    bool sourceNo = true;      // the box "原始单号"
    bool rateColumn = true;    // the lines carry a discount rate
    // After a save the booked bill stays on screen until "新单据(F1)"; otherwise the next
    // bill starts at once.
    bool holdsSavedBill = true;
    bool asksDifference = true;
    // Money paid back above the amount due is asked about first (a return).
    bool asksOverpayment = false;
    // While the bill has lines its customer stays; typing or the list button say so. Empty:
    // the customer may change.
    QString customerLocked;
    DraftTables draft;
    std::function<QString(const QDateTime &)> newNumber;
    QString linesSql;          // the bill's lines (:dh) as listed and printed
    std::function<void(const QString &billNo, const QString &spid)> deleteLine;
    std::function<BillLineTarget(const BillLineTarget &)> picker;
    std::function<bool(BillLineTarget &line)> lineInput;
    QString saveQuestion;
    std::function<BillBooking(const SalesBill &)> book;
    std::function<QString(const QString &billNo, int lines, Currency paid)> logText;
    QString logApp;
    QString notice;
    std::function<BillPrintJob(const SalesPreviewInput &, const Report::RowSource *)> printJob;

    // The goods picker: the goods list for the bill and the typed text (bound parameters into
    // *params); its lines are the bill's (linesSql).
    QString pickerName, pickerTitle;
    std::function<QString(const BillLineTarget &bill, const QString &text, QVariantMap *params)>
        goodsSql;

    // The line dialog.
    QString lineName, lineTitle, lineGroup, priceCaption;
    QString specCaption;       // the goods details' caption of ggxh; empty: the panel's own
    std::function<DraftLineWrite(const BillLineTarget &line, int quantity, Currency price,
                                 Currency rate)>
        writeLine;
};

// The sale, as the sales window is.
const CustomerBillKind &SalesKind();
