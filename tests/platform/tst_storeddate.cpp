/*
 * Holds StoredDate::parse to two fixed shapes, a date of 10 characters and a date with time of 19.
 * Texts it takes are parsed again by QDateTime::fromString and both results must agree, so the
 * rows carry no expected values. For refused texts just the returned flag counts, not what the
 * outputs hold.
 */
#include "platform/text/StoredDate.h"

#include <QDateTime>
#include <QTest>

// The stored forms must read exactly as Qt's parser reads them, and every other text must be
// left to it.
class TstStoredDate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::newRow("date") << "2018-03-05" << true;
        QTest::newRow("date and time") << "2018-03-05 10:20:30" << true;
        QTest::newRow("leap day") << "2016-02-29 23:59:59" << true;
        QTest::newRow("midnight") << "2006-03-01 00:00:00" << true;
        QTest::newRow("no such day") << "2018-02-30" << false;
        QTest::newRow("month 13") << "2018-13-01" << false;
        QTest::newRow("year 0") << "0000-01-01" << false;
        QTest::newRow("hour 24") << "2018-03-05 24:00:00" << false;
        QTest::newRow("second 60") << "2018-03-05 10:20:60" << false;
        QTest::newRow("one-digit month") << "2018-3-05" << false;
        QTest::newRow("slashes") << "2018/03/05" << false;
        QTest::newRow("T between") << "2018-03-05T10:20:30" << false;
        QTest::newRow("minutes only") << "2018-03-05 10:20" << false;
        QTest::newRow("milliseconds") << "2018-03-05 10:20:30.123" << false;
        QTest::newRow("blank after") << "2018-03-05 " << false;
        // A general number conversion would accept +018 as 18, so each position must be checked
        // for a digit.
        QTest::newRow("sign") << "+018-03-05" << false;
        // Unicode counts this character as a digit too, but only 0 to 9 may pass.
        QTest::newRow("full-width digit") << "２018-03-05" << false;
        QTest::newRow("empty") << "" << false;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QDate date;
        QTime time;
        QCOMPARE(StoredDate::parse(text, &date, &time), taken);
        if (!taken)
            return;
        const QString format = text.size() == 10 ? "yyyy-MM-dd" : "yyyy-MM-dd hh:mm:ss";
        const QDateTime qt = QDateTime::fromString(text, format);
        QVERIFY(qt.isValid());
        QCOMPARE(date, qt.date());
        // For a date alone Qt gives midnight. A default QTime is invalid and differs from
        // 00:00:00, so parse has to set the time even then.
        QCOMPARE(time, qt.time());
    }
};

QTEST_GUILESS_MAIN(TstStoredDate)
#include "tst_storeddate.moc"
