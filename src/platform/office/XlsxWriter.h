#pragma once

#include "platform/text/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class Currency;

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// One-sheet .xlsx files written row by row (rows in ascending order; memory stays flat for
// large exports). The file appears under its name only at commit(); an unfinished writer leaves
// nothing behind and an older file of that name untouched. Failures throw DataSetError naming
// the file.
class XlsxWriter
{
public:
    enum Style { Plain, Bold, Money };
    enum class DateStyle { Date, DateTime, Time };

    explicit XlsxWriter(const QString &path);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    // Rows and columns count from 0. An empty text leaves the cell empty.
    void text(int row, int column, const QString &value, Style style = Plain);
    void number(int row, int column, double value, Style style = Plain);
    // An amount in the money format ("#,##0.00"). The cell holds the amount's own decimal
    // digits, which a reader takes as the double nearest to it; an amount no double gives back
    // (Currency::fitsDouble) goes in as its exact text, right-aligned, never as another number.
    void amount(int row, int column, Currency value);
    // A date cell shown yyyy-mm-dd (with hh:mm:ss for DateTime; Time shows the time of day
    // alone). A date a spreadsheet cannot hold (before 1900) is written as its text.
    void dateTime(int row, int column, const QDateTime &value, DateStyle style);

    void commit();

private:
    lxw_format *format(Style style) const;
    void putExactNumbers();
    void check(int error);

    QString m_path;
    QString m_temporary;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_money = nullptr;
    lxw_format *m_moneyText = nullptr;
    // Number cells whose text the library would write with sixteen digits only: their exact
    // digits are put into the sheet at commit.
    struct ExactNumber {
        int row;
        int column;
        Currency amount;
    };
    QList<ExactNumber> m_exact;
    lxw_format *m_dates[3] = {};
};
