#pragma once

#include <QLocale>
#include <QString>

class QDate;
class QDateTimeEdit;

// Every date, weekday and month name a user sees is Chinese, whatever the system's language:
// one locale for all of them, never the system's default.
QLocale ChineseLocale();

// A date as the windows show it ("yyyy年M月d日 dddd" gives "2026年12月13日 星期日").
QString ChineseDateText(const QDate &date, const QString &format);

// A picker showing its date (and its calendar's month and day names) in Chinese.
void SetChineseDateFormat(QDateTimeEdit *edit, const QString &format);
