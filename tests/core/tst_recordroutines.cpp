/*
 * Runs the record routines against a real database made anew for each test: identity number
 * checks, the fields filled from them, serial numbers, case states, sums and the dictionary file.
 * A test creates the tables it needs through the shared connection, calls a routine and compares
 * its return value, the stored rows or the globals it leaves behind. Results that count from today
 * need the clock fixed before the call. The identity check passes its results on through
 * LastIdNumber and IdNativePlace as well as through its report, so those globals are part of what
 * is tested.
 */
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/RecordRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/SqlDialect.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataSource.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>

class TestRecordRoutines : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> env;

    // Ten in the morning keeps the fixed moment well away from midnight; the tests depend on the
    // day.
    void fixClock(int y, int m, int d) { Clock::set(QDateTime(QDate(y, m, d), QTime(10, 0))); }
    // The region table the identity check looks in: BM is the six-digit code, DQ the region named
    // in the report, JG the native place kept in IdNativePlace. Creating it only if absent works
    // whether or not the fresh library brings one.
    void ensureRegionTable()
    {
        TestDb::exec(QStringLiteral("create table if not exists sfz (BM text, DQ text, JG text)"));
    }
    // A personnel table with one row being edited, as the data form holds it before a post.
    std::unique_ptr<DataSet> personnel(const QString &id)
    {
        // Everything but the identity number and the first working day starts as null, so a value
        // found later in another field was put there by the fill.
        TestDb::exec(QStringLiteral(
            "create table 人员档案 (id integer primary key, 身份证号 text, 出生年月 date, "
            "出生日期 date, 性别 text, 籍贯 text, 年龄 integer, 工作时间 date, 工龄 integer, "
            "退休时间 date)"));
        TestDb::exec(QStringLiteral("insert into 人员档案 (身份证号, 工作时间) values (?, ?)"),
                     {id, QStringLiteral("2000-09-01")});
        auto ds = std::make_unique<DataSet>(Db::shared());
        ds->setTableName(QStringLiteral("人员档案"));
        ds->open();
        // The fill sets field values on the current row, and the test posts them afterwards, so
        // the set is handed over already in edit state.
        ds->edit();
        return ds;
    }
    // The tables of a database file; fails the test when it does not open as one.
    QStringList tablesOf(const QString &file)
    {
        QStringList tables;
        {
            // A connection under its own name leaves the shared one alone. The inner block makes
            // the handle and the query go out of scope before removeDatabase, which Qt requires: a
            // connection still in use must not be removed.
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
            db.setDatabaseName(file);
            if (!db.open())
                return {QStringLiteral("not a database")};
            QSqlQuery q(db);
            // SQLite opens a file without reading it, so a file that is no database shows itself
            // at the first query. The marker text returned then cannot equal a list of tables a
            // caller expects.
            if (!q.exec(QStringLiteral("select name from sqlite_master where type='table'")))
                return {QStringLiteral("not a database")};
            while (q.next())
                tables << q.value(0).toString();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
        return tables;
    }
    QVariant value(DataSet &ds, const QString &field)
    {
        return ds.fieldByName(field)->value();
    }

private Q_SLOTS:
    void init()
    {
        // The environment comes first because the library is opened in it. An empty result from
        // openFreshLibrary means that it opened.
        env = std::make_unique<TestEnv>();
        QVERIFY(TestDb::openFreshLibrary(*env).isEmpty());
        ensureRegionTable();
    }
    void cleanup()
    {
        // The connection is closed while the environment it was opened in still exists; the other
        // order would take the environment away under an open database.
        Db::shared().close();
        env.reset();
    }

    void idNumbers_data()
    {
        // The report column holds a piece of the text, not the whole of it, so a row can pin down
        // the one line or reason it is about.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("report");
        // With 3 as the 17th digit the weighted sum is 79, which leaves 2 when divided by 11, and
        // that stands for X. The odd 17th digit makes it a man.
        QTest::newRow("lower x") << "00000019800101003x" << true << "性　  别：男";
        QTest::newRow("upper X") << "00000019800101003X" << true << "出生日期：1980年01月01日";
        // The right check character after these 17 digits is 3, so the number is wrong in its last
        // place alone.
        QTest::newRow("wrong check") << "000000198001010014" << false << "输入身份证号码无效!";
        QTest::newRow("16 characters") << "0000001980010100" << false
                                       << "输入的身份证号码不对，应该是15或者18位";
        QTest::newRow("15 with a letter") << "00000080010100a" << false
                                          << "输入的身份证号码不对，应该是15或者18位";
        QTest::newRow("month 13") << "000000198013010017" << false << "输入身份证号码无效，请检查";
        // A refused date says why, and reads like no pass.
        QTest::newRow("30 February") << "000000199002300010" << false
                                     << "输入身份证号码无效：出生日期1990年02月30日不存在";
        QTest::newRow("born 2099") << "000000209901010010" << false
                                   << "输入身份证号码无效：出生日期2099年01月01日在今天之后";
        // Together with the row for today this fixes the limit: with the clock at 1 May 2026, a
        // birth on 2 May is refused and one on 1 May passes.
        QTest::newRow("born tomorrow") << "000000202605020010" << false << "在今天之后";
        QTest::newRow("born 1800") << "000000180001010010" << false << "早于1900年";
        QTest::newRow("born today") << "000000202605010010" << true << "出生日期：2026年05月01日";
        QTest::newRow("29 February of a leap year") << "000000200002290010" << true
                                                    << "出生日期：2000年02月29日";
    }
    void idNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(QString, report);
        // The rows' check characters are computed here, so that the check itself is tested
        // by the first three rows only.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (tag == u"month 13" || tag == u"30 February" || tag.startsWith(u"born")
            || tag.startsWith(u"29 February")) {
            // The 17 digits are copied before the loop overwrites the typed number. If no
            // candidate passes, the number stays as the row gives it. With a fitting check
            // character, a refusal must come from the date.
            const QString first17 = typed.left(17);
            for (QChar c : QStringLiteral("0123456789X"))
                if (IsValidId18(first17 + c))
                    typed = first17 + c;
        }
        fixClock(2026, 5, 1);
        QString text;
        QCOMPARE(CheckIdNumber(typed, text), valid);
        QVERIFY2(text.contains(report), qPrintable(text));
        // An accepted report opens with this heading, so a refusal must not contain it.
        if (!valid)
            QVERIFY2(!text.contains(QStringLiteral("查身份证")), qPrintable(text));
    }

    // What the report tells and what is kept of a number typed in a shape the check accepts:
    // only a 15-digit number is new; blanks and a lower-case check letter are no new number,
    // and the letter is kept upper-case.
    void idNumberKept_data()
    {
        // An empty newLine means that the report must have no line about a new number.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("newLine");
        QTest::addColumn<QString>("sexLine");
        QTest::newRow("blanks round") << " 000000198001010013  " << "000000198001010013" << ""
                                      << "性　  别：男";
        QTest::newRow("lower x") << "00000019800101003x" << "00000019800101003X" << ""
                                 << "性　  别：男";
        QTest::newRow("woman") << "000000198001010021" << "000000198001010021" << ""
                               << "性　  别：女";
        QTest::newRow("15 digits") << "000000800101002" << "000000198001010021"
                                   << "新身份证：000000198001010021" << "性　  别：女";
    }
    void idNumberKept()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, newLine);
        QFETCH(QString, sexLine);
        // Guards the table itself: a mistyped expected number fails here and not as a fault of the
        // routine.
        QVERIFY2(IsValidId18(kept), qPrintable(kept));
        fixClock(2026, 5, 1);
        QString report;
        QVERIFY(CheckIdNumber(typed, report));
        const QStringList lines = report.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.last(), sexLine);
        // Joining the matches covers both cases with one comparison: no match gives an empty
        // string, one match gives the line itself, and a second one would show behind a bar.
        QStringList added = lines.filter(QStringLiteral("新身份证"));
        QCOMPARE(added.join(u'|'), newLine);
        QCOMPARE(LastIdNumber, kept);
    }

    // The long form puts 19 before the two-digit year and adds a check character: 000000 800101
    // 001 becomes 000000 19800101 001 and then 3.
    void fifteenDigitNumber()
    {
        fixClock(2026, 5, 1);
        QString report;
        QVERIFY(CheckIdNumber(QStringLiteral("000000800101001"), report));
        // The whole report is compared, so the order of the lines counts too. There is no line for
        // the region here; regionLookup stores a region to get one.
        QCOMPARE(report.split(QStringLiteral("\r\n")),
                 QStringList({QStringLiteral("查身份证：000000800101001"),
                              QStringLiteral("出生日期：1980年01月01日"),
                              QStringLiteral("新身份证：000000198001010013"),
                              QStringLiteral("性　  别：男")}));
        QCOMPARE(LastIdNumber, QStringLiteral("000000198001010013"));
        // 15-digit numbers were issued to people born in the 1900s only, whatever the year now.
        QCOMPARE(Id15To18(QStringLiteral("000000260101001")).mid(6, 4), QStringLiteral("1926"));
        QCOMPARE(Id15To18(QStringLiteral("000000050101001")).mid(6, 4), QStringLiteral("1905"));
        // Fourteen digits cannot be converted, and the answer is an empty string.
        QCOMPARE(Id15To18(QStringLiteral("00000005010100")), QString());
        // A check value of 10 is written as a capital X, as the cards print it.
        QString withX;
        // Looks for a number whose check value is 10 by counting up the last two digits. The first
        // is 000000800101003, which becomes 00000019800101003X.
        for (int k = 0; k < 100 && withX.isEmpty(); ++k) {
            const QString converted =
                Id15To18(QStringLiteral("0000008001010") + QStringLiteral("%1").arg(k, 2, 10, QChar(u'0')));
            if (!converted.back().isDigit())
                withX = converted;
        }
        QVERIFY(withX.endsWith(u'X'));
        // Takes the conversion back: leaving out the two digits of the century and the check
        // character gives the 15 digits again, which the check must turn into the same long
        // number.
        QVERIFY(CheckIdNumber(withX.left(6) + withX.mid(8, 9), report));
        QCOMPARE(LastIdNumber, withX);
    }

    // The same person from 110105 is looked up each time, but the table is given a different code:
    // the district itself, its city 110100 or its province 110000. The lookup must fall back to
    // the wider region when the narrower one is missing.
    void regionLookup_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("region");
        QTest::newRow("six digits") << "110105" << "朝阳区";
        QTest::newRow("city") << "110100" << "北京市区";
        QTest::newRow("province") << "110000" << "北京市";
    }
    void regionLookup()
    {
        QFETCH(QString, code);
        QFETCH(QString, region);
        // The native place differs from the region by one character, so a mix-up of the two
        // columns would be noticed.
        TestDb::exec(QStringLiteral("insert into sfz values (?, ?, ?)"),
                     {code, region, QString(region + QStringLiteral("人"))});
        const QString first17 = QStringLiteral("11010519800101002");
        QString id;
        // Finds the check character by trial, here 4. The 17th digit is 2, an even one, hence the
        // woman expected below.
        for (QChar c : QStringLiteral("0123456789x"))
            if (IsValidId18(first17 + c))
                id = first17 + c;
        QString report;
        QVERIFY(CheckIdNumber(id, report));
        QVERIFY2(report.contains(QStringLiteral("原户籍地：") + region), qPrintable(report));
        QCOMPARE(IdNativePlace, region + QStringLiteral("人"));
        QVERIFY(report.contains(QStringLiteral("性　  别：女")));
    }

    void fillFromIdNumber()
    {
        fixClock(2026, 5, 1);
        TestDb::exec(QStringLiteral("insert into sfz values ('000000', '测试区', '测试')"));
        CurAppTitle = QStringLiteral("人员档案");
        auto ds = personnel(QStringLiteral("000000800101001"));
        // The source is declared after the set it points to and is therefore destroyed before it.
        DataSource source(ds.get());

        FillFromIdNumber(&source);   // IdAutoFill is off, as in the program
        QVERIFY(value(*ds, QStringLiteral("性别")).isNull());

        IdAutoFill = true;
        // With the switch now on, a running grid batch alone must still hold the fill back.
        GridBatchRunning = true;
        FillFromIdNumber(&source);
        QVERIFY(value(*ds, QStringLiteral("性别")).isNull());

        GridBatchRunning = false;
        FillFromIdNumber(&source);
        QCOMPARE(ds->fieldByName(QStringLiteral("出生年月"))->asDate(), QDate(1980, 1, 1));
        QCOMPARE(ds->fieldByName(QStringLiteral("出生日期"))->asDate(), QDate(1980, 1, 1));
        QCOMPARE(value(*ds, QStringLiteral("性别")).toString(), QStringLiteral("男"));
        QCOMPARE(value(*ds, QStringLiteral("籍贯")).toString(), QStringLiteral("测试"));
        // From 1 January 1980 to 1 May 2026 is 46 full years. Work began on 1 September 2000, so
        // the 26th year of service is not complete and 25 is expected.
        QCOMPARE(value(*ds, QStringLiteral("年龄")).toInt(), 46);
        QCOMPARE(value(*ds, QStringLiteral("工龄")).toInt(), 25);
        // The retirement date for this man is his 60th birthday.
        QCOMPARE(ds->fieldByName(QStringLiteral("退休时间"))->asDate(), QDate(2040, 1, 1));
        // Posting shows that the filled values can be stored, and the query below reads the date
        // back from the table as year-month-day text.
        QVERIFY(ds->post());
        QCOMPARE(TestDb::scalar(QStringLiteral("select 出生年月 from 人员档案")).toString(),
                 QStringLiteral("1980-01-01"));
    }

    void agesOfTheWholeSet_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("library") << QStringLiteral("sqlite");
        QTest::newRow("server") << QStringLiteral("postgres");
    }
    // The whole-set age fill names the fields it writes (those with a date to count from) and
    // asks the set's checks for them before it writes: a refusal leaves every row as stored.
    void agesOfTheWholeSet()
    {
        QFETCH(QString, kind);
        // For SQLite the library opened by init is used as it is; the other kind is opened here in
        // the same environment.
        if (kind != QLatin1String("sqlite"))
            TIQ_OPEN_FRESH(*env, kind);
        fixClock(2026, 5, 1);
        // Taken after the database is opened, so that the column types below suit the kind in use.
        const SqlDialect &d = Db::dialect();
        QVERIFY(TestDb::exec(QStringLiteral("create table people (id ") + d.identityColumn()
                             + QStringLiteral(", 出生年月 ") + d.textType(10)
                             + QStringLiteral(", 年龄 integer, 工作时间 ") + d.textType(10)
                             + QStringLiteral(", 工龄 integer)")));
        // The second row has neither date, so the set also holds a row with nothing to count from.
        QVERIFY(TestDb::exec(QStringLiteral("insert into people (出生年月, 工作时间) values "
                                            "('1980-01-01', '2000-09-01'), (null, null)")));
        // Ordering by id makes two snapshots comparable; without it a server may return updated
        // rows in another order.
        const auto stored = [] {
            return TestDb::snapshot({QStringLiteral("select 年龄, 工龄 from people order by id")});
        };
        const QString before = stored();
        DataSet ds(Db::shared());
        ds.setTableName(QStringLiteral("people"));
        ds.open();
        QCOMPARE(AgeFieldsOfSet(ds), (QStringList{QStringLiteral("年龄"), QStringLiteral("工龄")}));
        QStringList asked;
        // Stands in for a permission check: it notes which fields it was asked about and then
        // refuses by throwing.
        ds.Checks.BeforeWriteRows = [&asked](DataSet &, const QStringList &fields) {
            asked = fields;
            throw DataSetError(QStringLiteral("您没有修改【年龄】字段的权限!"));
        };
        QString refusal;
        try {
            FillAgeFieldsOfSet(ds);
        } catch (const DataSetError &e) {
            refusal = e.message();
        }
        // The reason given by the check must reach the caller unchanged. The two comparisons after
        // it show that the check was told all the fields to be written and that no row was
        // changed.
        QCOMPARE(refusal, QStringLiteral("您没有修改【年龄】字段的权限!"));
        QCOMPARE(asked, AgeFieldsOfSet(ds));
        QCOMPARE(stored(), before);

        // With the check taken away the same call must write, which shows that the refusal came
        // from the check.
        ds.Checks.BeforeWriteRows = {};
        QVERIFY(FillAgeFieldsOfSet(ds));
        QVERIFY(stored() != before);
        QCOMPARE(TestDb::scalar(QStringLiteral("select 年龄 from people where 出生年月 is not null"))
                     .toInt(),
                 46);

        DataSet ages(Db::shared());
        // 工龄 is selected but 工作时间 is not, so there is no date to count the service from and 年龄
        // alone is named.
        ages.setSql(QStringLiteral("select id, 出生年月, 年龄, 工龄 from people"));
        ages.open();
        QCOMPARE(AgeFieldsOfSet(ages), QStringList{QStringLiteral("年龄")});
    }

    // The next serial is one more than the highest of the current month, padded to two digits: 4
    // gives 05, 9 gives 10, and a month without rows begins at 01.
    void dailySerial_data()
    {
        QTest::addColumn<QStringList>("rows");   // 序号|填表日期
        QTest::addColumn<QString>("next");
        QTest::newRow("max 9") << QStringList{"9|2026-05-02", "3|2026-05-01"} << "10";
        QTest::newRow("none this month") << QStringList{"7|2026-04-30"} << "01";
        // The column is text, where 99 sorts after 100. Only a comparison as numbers leads to 101.
        QTest::newRow("text 99 and 100") << QStringList{"99|2026-05-01", "100|2026-05-03"}
                                         << "101";
        QTest::newRow("max 4") << QStringList{"4|2026-05-01"} << "05";
    }
    void dailySerial()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, next);
        // A day late in the month shows that rows from earlier days of May count, not just those
        // of today.
        fixClock(2026, 5, 20);
        TestDb::exec(QStringLiteral("create table 登记 (序号 text, 填表日期 text)"));
        for (const QString &r : rows)
            TestDb::exec(QStringLiteral("insert into 登记 values (?, ?)"),
                         {r.section(u'|', 0, 0), r.section(u'|', 1, 1)});
        QCOMPARE(NextDailySerial(QStringLiteral("登记")), next);
        // A missing table gives the first serial instead of an error.
        QCOMPARE(NextDailySerial(QStringLiteral("没有这个表")), QStringLiteral("01"));
    }

    void codesAndCases()
    {
        fixClock(2005, 3, 9);
        TestDb::exec(QStringLiteral("create table 出库 (单号 text)"));
        // The code is the day as eight digits and a three-digit count, which begins at 001 in an
        // empty table.
        QCOMPARE(NextDateCode(QStringLiteral("单号"), QStringLiteral("出库")),
                 QStringLiteral("20050309001"));
        // The row of the day before has the higher count, 009, but the count runs per day, so the
        // next code ends in 002.
        TestDb::exec(QStringLiteral("insert into 出库 values ('20050309001'), ('20050308009')"));
        QCOMPARE(NextDateCode(QStringLiteral("单号"), QStringLiteral("出库")),
                 QStringLiteral("20050309002"));

        TestDb::exec(QStringLiteral(
            "create table 案件 (案件编号 text, 是否完结 text, 登记日期 text)"));
        // An empty table has no number to continue, so the first one is built from the table's
        // name, the day and 001.
        QCOMPARE(NextCaseNumber(QStringLiteral("案件")), QStringLiteral("案件20050309001"));
        // A case without any row counts as still in progress.
        QCOMPARE(GetCaseState(QStringLiteral("案件"), QStringLiteral("A1")),
                 QStringLiteral("办理中"));
        TestDb::exec(QStringLiteral("insert into 案件 values ('A1', '已结', '2005-03-09')"));
        QCOMPARE(GetCaseState(QStringLiteral("案件"), QStringLiteral("A1")),
                 QStringLiteral("已办结"));
        // One row for the case gives 否; the answer turns to 是 once the second row is added below.
        QCOMPARE(HasCaseRecords(QStringLiteral("案件"), QStringLiteral("A1")), QStringLiteral("否"));
        // The open row is dated a day before the closed one, yet the case is in progress again, so
        // the latest registration date does not decide the state.
        TestDb::exec(QStringLiteral("insert into 案件 values ('A1', '办理中', '2005-03-08')"));
        QCOMPARE(GetCaseState(QStringLiteral("案件"), QStringLiteral("A1")),
                 QStringLiteral("办理中"));
        QCOMPARE(HasCaseRecords(QStringLiteral("案件"), QStringLiteral("A1")), QStringLiteral("是"));
        TestDb::exec(QStringLiteral("insert into 案件 values ('A1', '失败', '2005-03-08')"));
        QCOMPARE(GetCaseState(QStringLiteral("案件"), QStringLiteral("A1")), QStringLiteral("失败"));
        // Now that there are numbers in the table, the next one continues them: A1 leads to A2,
        // without name or day.
        QCOMPARE(NextCaseNumber(QStringLiteral("案件")), QStringLiteral("A2"));
    }

    void sums()
    {
        TestDb::exec(QStringLiteral("create table 合同收费 (合同号 text, 收费 real)"));
        TestDb::exec(QStringLiteral("create table 出库明细 (出库单号 text, 出库数量 real, 金额 real)"));
        TestDb::exec(QStringLiteral("create table 重访信息 (案件编号 text, 来访人次 integer)"));
        TestDb::exec(QStringLiteral("create table 合同 (合同编号 text, 合同续款 real)"));
        // No matching rows must give 0, although SQL's own sum over no rows is null.
        QCOMPARE(SumContractCharges(QStringLiteral("H1")), 0);
        QCOMPARE(SumOutStockDetail(QStringLiteral("金额"), QStringLiteral("C1")), 0);
        QCOMPARE(SumCaseVisits(QStringLiteral("A1")), 0);
        QCOMPARE(GetContractRecord(QStringLiteral("合同"), QStringLiteral("H1")), 0);

        // The large amount under H2 would stand out in the sum if the contract number were not
        // used to select the rows.
        TestDb::exec(QStringLiteral("insert into 合同收费 values ('H1', 100.25), ('H1', 2.25), "
                                    "('H2', 1000)"));
        TestDb::exec(QStringLiteral("insert into 出库明细 values ('C1', 2, 10.5), ('C1', 3, 1)"));
        TestDb::exec(QStringLiteral("insert into 重访信息 values ('A1', 2), ('A1', 3)"));
        TestDb::exec(QStringLiteral("insert into 合同 values ('H1', 7.5)"));
        QCOMPARE(SumContractCharges(QStringLiteral("H1")), 102);   // 102.5, half to even
        QCOMPARE(SumOutStockDetail(QStringLiteral("金额"), QStringLiteral("C1")), 12);   // 11.5
        QCOMPARE(SumOutStockDetail(QStringLiteral("出库数量"), QStringLiteral("C1")), 5);
        QCOMPARE(SumCaseVisits(QStringLiteral("A1")), 5);
        // 7.5 lies halfway between 7 and 8 and goes to the even one, 8, by the same rule that
        // turns 102.5 into 102.
        QCOMPARE(GetContractRecord(QStringLiteral("合同"), QStringLiteral("H1")), 8);

        // The names come as one list with commas, and a single missing one makes the answer false,
        // as does a missing table.
        QVERIFY(FieldExists(QStringLiteral("出库明细"), QStringLiteral("出库数量,金额")));
        QVERIFY(!FieldExists(QStringLiteral("出库明细"), QStringLiteral("出库数量,类别")));
        QVERIFY(!FieldExists(QStringLiteral("没有这个表"), QStringLiteral("金额")));
    }

    void spaceOutName_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("spaced");
        // Short names are widened to the width of four Chinese characters, taking one as two
        // spaces wide: two characters get four spaces between them, three get one in each gap.
        QTest::newRow("two") << "姓名" << "姓    名";
        QTest::newRow("three") << "出生地" << "出 生 地";
        QTest::newRow("four") << "身份证号" << "身份证号";
        // Three characters as well, but left alone, so the number of characters by itself does not
        // decide.
        QTest::newRow("mixed bytes") << "a中b" << "a中b";
        QTest::newRow("latin") << "name" << "name";
    }
    void spaceOutName()
    {
        QFETCH(QString, caption);
        QFETCH(QString, spaced);
        QCOMPARE(SpaceOutName(caption), spaced);
    }

    void createDictFile()
    {
        const QString file = env->path(QStringLiteral("dict.dat"));
        QVERIFY(CreateDictFile(QStringLiteral("dict.dat")));   // under the program folder
        QVERIFY(QFile::exists(file));
        // An empty list, and not the marker from tablesOf, shows that the new file opens as a
        // database and has no tables.
        QCOMPARE(tablesOf(file), QStringList());
        {
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dict"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // This table marks the file: it tells later whether the file was kept or made anew.
            QVERIFY(q.exec(QStringLiteral("create table kept (x)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("dict"));

        // The answer No must leave the file with its table and return false; after Yes, further
        // down, the table is gone.
        env->msgs().expect(QStringLiteral("数据库 dict.dat 已存在！\r\n是否覆盖？"), Msg::No);
        QVERIFY(!CreateDictFile(QStringLiteral("dict.dat")));
        QCOMPARE(tablesOf(file), QStringList{QStringLiteral("kept")});
        env->msgs().expect(QStringLiteral("已存在"), Msg::Yes);
        QVERIFY(CreateDictFile(QStringLiteral("dict.dat")));
        QCOMPARE(tablesOf(file), QStringList());
        QCOMPARE(env->msgs().messages().first().caption, QStringLiteral("警告"));
        // No expected question may be left over, which proves that both calls really asked before
        // they went on.
        QVERIFY(env->msgs().pending().isEmpty());
    }

    // These globals outlive a single call, so each is given a value other than its start value to
    // make the reset visible.
    void stateIsReset()
    {
        LastIdNumber = QStringLiteral("x");
        IdNativePlace = QStringLiteral("y");
        IdAutoFill = true;
        ResetGlobals();
        QVERIFY(LastIdNumber.isEmpty() && IdNativePlace.isEmpty() && !IdAutoFill);
    }
};

QTEST_MAIN(TestRecordRoutines)
#include "tst_recordroutines.moc"
