#pragma once

#include <QDate>
#include <QStringView>
#include <QTime>

// The date texts the libraries store, read without Qt's general date parser: that parser tries
// its formats one after the other, and each attempt on a local time asks the C library for
// the time zone, which checks the zone file on disk every time.
namespace StoredDate {

// 'yyyy-mm-dd' or 'yyyy-mm-dd hh:nn:ss', digits exactly where the form has them. False for any
// other text and for a day or time that does not exist; callers then try the other forms they
// take. *time gets 00:00:00 for a date alone.
bool parse(QStringView text, QDate *date, QTime *time = nullptr);

} // namespace StoredDate
