#include "platform/ui/ChineseDates.h"

#include <QDate>
#include <QDateTimeEdit>

QLocale ChineseLocale()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}

QString ChineseDateText(const QDate &date, const QString &format)
{
    return ChineseLocale().toString(date, format);
}

void SetChineseDateFormat(QDateTimeEdit *edit, const QString &format)
{
    // The calendar pop-up is the picker's child and takes its locale.
    edit->setLocale(ChineseLocale());
    edit->setDisplayFormat(format);
}
