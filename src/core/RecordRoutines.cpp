/*
 * Checks resident ID numbers, derives personal fields from them, and answers small queries on the
 * contract, stock and case tables. CheckIdNumber and FillFromIdNumber share checkId, which leaves
 * the accepted number and native place in the global state that the fill then reads. The fill
 * writes the birth date first and computes ages and retirement from the record afterwards, so that
 * order matters. One table of age fields serves both the single-record and the whole-set fill. In
 * the queries, values are bound, while table and column names passed in go through
 * CoreSql::quotedName because a name cannot be a parameter.
 */
#include "core/RecordRoutines.h"

#include "core/ClassTree.h"
#include "core/CoreSql.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "platform/db/Connection.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <sqlite3.h>

#include <cmath>
#include <exception>

QString LastIdNumber;
QString IdNativePlace;
bool IdAutoFill = false;

namespace {

void resetRecordState()
{
    LastIdNumber.clear();
    IdNativePlace.clear();
    IdAutoFill = false;
}
// Initialising this constant registers the reset while the program's static objects are set up,
// with no call needed elsewhere; the comma expression only supplies a value to store.
const bool recordStateRegistered = (RegisterStateReset(&resetRecordState), true);

// Accepts ASCII digits only, because the check sum subtracts '0' from each character. An empty
// text passes, so callers test the length as well.
bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// ISO 7064 MOD 11-2 over the first 17 digits.
QChar checkCharacter(QStringView first17)
{
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    // Each digit counts by the weight of its place, and the remainder by 11 indexes the string
    // below: a sum of 100 leaves 1 and gives "0", a remainder of 2 gives "X". The caller must have
    // made sure of 17 digits.
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (first17[i].unicode() - '0') * weights[i];
    // The standard writes the check value 10 as a capital X.
    return QLatin1String("10X98765432")[sum % 11];
}

// Characters 7 to 14 hold the birth date as yyyymmdd; the result is invalid when the calendar has
// no such day.
QDate birthDateOf(const QString &id18)
{
    return QDate::fromString(id18.mid(6, 8), QStringLiteral("yyyyMMdd"));
}

// The 17th digit is odd for a man and even for a woman.
bool isMale(const QString &id18) { return (id18.at(16).unicode() - '0') % 2 == 1; }

// The region row: six digits, else four + "00", else two + "0000".
bool findRegion(const QString &id18, QString &name, QString &nativePlace)
{
    // From the narrowest region to the widest: 330102 is looked up as 330102, then 330100, then
    // 330000, and the first row found wins.
    const QStringList codes = {id18.left(6), id18.left(4) + QStringLiteral("00"),
                               id18.left(2) + QStringLiteral("0000")};
    for (const QString &code : codes) {
        QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select * from sfz where BM=:ID"),
                                   {{QStringLiteral(":ID"), code}});
        if (q.next()) {
            name = q.value(QStringLiteral("DQ")).toString();
            // The column is looked up by index first, so a region table without it yields an empty
            // native place instead of a failed read.
            const int jg = q.record().indexOf(QStringLiteral("JG"));
            nativePlace = jg >= 0 ? q.value(jg).toString() : QString();
            return true;
        }
    }
    return false;
}

// The check, and whether the region table knew the region.
bool checkId(const QString &typed, QString &report, bool &regionFound)
{
    regionFound = false;
    // The check character is stored upper-case, whatever was typed.
    const QString entered = typed.trimmed().toUpper();
    QString n = entered;
    // Fifteen characters that are not all digits come back empty and are then refused by the
    // length test below.
    if (n.size() == 15)
        n = Id15To18(n);
    if (n.size() != 18) {
        report = QStringLiteral("输入的身份证号码不对，应该是15或者18位");
        return false;
    }
    if (!IsValidId18(n)) {
        report = QStringLiteral("输入身份证号码无效!");
        return false;
    }
    // The validity test above has proved these are digits. Month 13 or day 32 stops here; 31 April
    // gets through and is refused by the calendar test further down.
    const int month = n.mid(10, 2).toInt();
    const int day = n.mid(12, 2).toInt();
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        report = QStringLiteral("输入身份证号码无效，请检查");
        return false;
    }
    // A date no calendar has (30 February), a birth before any number was issued or after
    // today is no person's.
    const QDate birth = birthDateOf(n);
    const QString born = n.mid(6, 4) + QStringLiteral("年") + n.mid(10, 2) + QStringLiteral("月")
                         + n.mid(12, 2) + QStringLiteral("日");
    if (!birth.isValid()) {
        report = QStringLiteral("输入身份证号码无效：出生日期%1不存在").arg(born);
        return false;
    }
    if (birth.year() < 1900) {
        report = QStringLiteral("输入身份证号码无效：出生日期%1早于1900年").arg(born);
        return false;
    }
    // A birth dated today is still accepted.
    if (birth > Clock::today()) {
        report = QStringLiteral("输入身份证号码无效：出生日期%1在今天之后").arg(born);
        return false;
    }
    QStringList lines{QStringLiteral("查身份证：") + typed};
    QString region, nativePlace;
    // The shared state changes only from here on, after the last refusal, so a refused number
    // leaves the previous results in place. An unknown region is no refusal: it leaves
    // IdNativePlace as it was, which is why regionFound is reported separately.
    if (findRegion(n, region, nativePlace)) {
        regionFound = true;
        lines << QStringLiteral("原户籍地：") + region;
        IdNativePlace = nativePlace;
    }
    lines << QStringLiteral("出生日期：") + born;
    // Only a number made longer is new: blanks and the letter's case are no change to tell.
    if (n != entered)
        lines << QStringLiteral("新身份证：") + n;
    lines << (isMale(n) ? QStringLiteral("性　  别：男") : QStringLiteral("性　  别：女"));
    report = lines.join(QStringLiteral("\r\n"));
    LastIdNumber = n;
    return true;
}

// Sets the field of the current record; false when it is missing or refuses the value.
bool trySet(DataSet &ds, const QString &name, const QVariant &value)
{
    Field *f = ds.findField(name);
    if (!f)
        return false;
    try {
        f->setValue(value);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// A missing or null field gives an invalid date, which callers take as nothing to count from.
QDate dateOf(const Field *f)
{
    return f && !f->isNull() ? f->asDate() : QDate();
}

QDate dateOf(DataSet &ds, const QString &name)
{
    return dateOf(ds.findField(name));
}

// A sum over no rows is null in SQL and becomes 0 here. Halves go to the even neighbour: 2.5 gives
// 2 and 3.5 gives 4.
qint64 wholeNumber(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    return qint64(std::nearbyint(v.toDouble()));   // the default mode rounds halves to even
}

QString today() { return Db::day(Clock::today()); }
QString todayCode() { return Clock::today().toString(QStringLiteral("yyyyMMdd")); }

} // namespace

QString Id15To18(const QString &number)
{
    if (number.size() != 15 || !allDigits(number))
        return QString();
    // The six region digits stay in front, the century goes in before the two-digit year, and the
    // other nine digits follow: a birth part 650307 becomes 19650307. That makes 17 digits, and
    // the check character completes the 18.
    const QString first17 = number.left(6) + QStringLiteral("19") + number.mid(6);
    return first17 + checkCharacter(first17);
}

bool IsValidId18(const QString &number)
{
    // The length is tested first, since the code below reads the character at index 17.
    if (number.size() != 18 || !allDigits(QStringView(number).left(17)))
        return false;
    return checkCharacter(QStringView(number).left(17)) == number.at(17).toUpper();
}

bool CheckIdNumber(const QString &typed, QString &report)
{
    bool regionFound = false;
    return checkId(typed, report, regionFound);
}

void FillFromIdNumber(DataSource *source)
{
    if (GridBatchRunning || !IdAutoFill || !source || !source->dataSet())
        return;
    DataSet &ds = *source->dataSet();
    // A set without this field skips the ID part but still gets its ages. An empty or refused
    // number ends the whole fill, ages included.
    if (Field *idField = ds.findField(QStringLiteral("身份证号"))) {
        const QString id = idField->asString().trimmed();
        if (id.isEmpty())
            return;
        QString report;
        bool regionFound = false;
        if (!checkId(id, report, regionFound))
            return;
        // Taken from LastIdNumber rather than the field's text, because a 15-digit entry has its
        // birth date and sex digit in the right places only after conversion.
        const QDate birth = birthDateOf(LastIdNumber);
        trySet(ds, QStringLiteral("出生年月"), birth);
        trySet(ds, QStringLiteral("出生日期"), birth);
        trySet(ds, QStringLiteral("性别"),
               isMale(LastIdNumber) ? QStringLiteral("男") : QStringLiteral("女"));
        // Without a region match IdNativePlace may still belong to a number checked earlier, so it
        // must not be written to this record.
        if (regionFound)
            trySet(ds, QStringLiteral("籍贯"), IdNativePlace);
    }
    // Must follow the writes above, since it counts from the birth date in the record.
    FillAgeFields(source);
    if (CurAppTitle != u"人员档案")
        return;
    try {
        const QDate birth = dateOf(ds, QStringLiteral("出生年月"));
        Field *sex = ds.findField(QStringLiteral("性别"));
        if (!birth.isValid() || !sex)
            return;
        int years = 0;
        if (sex->asString() == u"男")
            years = 60;
        else if (sex->asString() == u"女")
            years = 50;
        // The same day 60 years after birth for a man, 50 for a woman. Any other sex leaves years
        // at 0, and the test below keeps the birth date from being written as the retirement date.
        // A woman born on 29 February 1960 gets none, as 2010 has no such day.
        const QDate retire(birth.year() + years, birth.month(), birth.day());
        if (years && retire.isValid())
            trySet(ds, QStringLiteral("退休时间"), retire);
    } catch (const std::exception &) {
    }
}

namespace {

// Each age and the date it counts from: the first date field the set has.
struct AgeFrom {
    const char16_t *target;
    const char16_t *first;
    const char16_t *second;
};
constexpr AgeFrom AgeFields[] = {{u"年龄", u"出生年月", u"出生日期"},
                                 {u"工龄", u"工作时间", u"参加工作时间"}};

// The second name is tried only when the set lacks the first field; a first field that exists but
// is empty is still the one chosen.
Field *ageSource(const DataSet &ds, const AgeFrom &age)
{
    Field *from = ds.findField(QString::fromUtf16(age.first));
    return from ? from : ds.findField(QString::fromUtf16(age.second));
}

} // namespace

void FillAgeFields(DataSource *source)
{
    if (!source || !source->dataSet())
        return;
    DataSet &ds = *source->dataSet();
    // Run for every record of a set by the whole-set command: each field is looked up once.
    for (const AgeFrom &age : AgeFields) {
        Field *to = ds.findField(QString::fromUtf16(age.target));
        if (!to)
            continue;
        // The try sits inside the loop, so a failure on one age does not stop the other. Without a
        // valid date the age keeps its present value.
        try {
            const QDate d = dateOf(ageSource(ds, age));
            if (d.isValid())
                to->setValue(YearsSince(d));
        } catch (const std::exception &) {
        }
    }
}

namespace {

// The ages the set has a date for, each with that date's field.
void agePairs(const DataSet &ds, QStringList &from, QStringList &to)
{
    // Both lists grow together, so entry i of one belongs to entry i of the other. An age is left
    // out when its own field or both date fields are missing.
    for (const AgeFrom &age : AgeFields) {
        Field *target = ds.findField(QString::fromUtf16(age.target));
        Field *date = target ? ageSource(ds, age) : nullptr;
        if (!date)
            continue;
        from << date->fieldName();
        to << target->fieldName();
    }
}

} // namespace

QStringList AgeFieldsOfSet(const DataSet &ds)
{
    QStringList from;
    QStringList to;
    agePairs(ds, from, to);
    return to;
}

bool FillAgeFieldsOfSet(DataSet &ds)
{
    QStringList from;
    QStringList to;
    agePairs(ds, from, to);
    // Every age as of one day, as the walk's are under its held clock.
    const QDate today = Clock::today();
    // The callback receives the dates in the order of the from list and must append one age for
    // each, in that order. An unusable date therefore adds an empty value instead of being
    // skipped, which would shift the later ages into the wrong fields.
    return ds.rewriteRows(from, to, [today](const QVariantList &dates, QVariantList &ages) {
        for (const QVariant &v : dates) {
            const QDate d = Field::dateOf(v);
            ages << (d.isValid() ? QVariant(YearsSince(d, today)) : QVariant());
        }
    });
}

qint64 SumContractCharges(const QString &contract)
{
    return wholeNumber(Db::scalar(Db::shared(),
                                  QStringLiteral("select sum(收费) from 合同收费 where 合同号=:htid"),
                                  {{QStringLiteral(":htid"), contract}}));
}

qint64 SumOutStockDetail(const QString &column, const QString &billNo)
{
    return wholeNumber(Db::scalar(Db::shared(),
                                  QStringLiteral("select sum(") + CoreSql::quotedName(column)
                                      + QStringLiteral(") from 出库明细 where 出库单号=:id"),
                                  {{QStringLiteral(":id"), billNo}}));
}

qint64 SumCaseVisits(const QString &caseNo)
{
    try {
        return wholeNumber(Db::scalar(
            Db::shared(), QStringLiteral("select sum(来访人次) from 重访信息 where 案件编号=:ajbh"),
            {{QStringLiteral(":ajbh"), caseNo}}));
    } catch (const std::exception &) {
        return 0;
    }
}

// Reads by position, so the result depends on the column order of the table. With no ordering in
// the query, which of several matching rows comes first is up to the database.
qint64 GetContractRecord(const QString &table, const QString &contract)
{
    QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select * from ") + CoreSql::quotedName(table)
                                   + QStringLiteral(" where 合同编号=:htid"),
                               {{QStringLiteral(":htid"), contract}});
    if (!q.next() || q.record().count() < 2)
        return 0;
    return wholeNumber(q.value(1));
}

// Only codes starting with today's date are considered. When there are none the maximum is null,
// its text is empty, and the day starts at 001.
QString NextDateCode(const QString &column, const QString &table)
{
    const QString d = todayCode();
    const QString col = CoreSql::quotedName(column);
    const QString max = Db::scalar(Db::shared(),
                                   QStringLiteral("select max(") + col + QStringLiteral(") from ")
                                       + CoreSql::quotedName(table) + QStringLiteral(" where ")
                                       + col + QStringLiteral(" like :code"),
                                   {{QStringLiteral(":code"), QString(d + QLatin1Char('%'))}})
                            .toString();
    return max.isEmpty() ? d + QStringLiteral("001") : IncCode(max);
}

bool FieldExists(const QString &table, const QString &columns)
{
    QStringList quoted;
    for (const QString &c : columns.split(QLatin1Char(',')))
        quoted << CoreSql::quotedName(c.trimmed());
    try {
        // The condition is false for every row, so the database only has to resolve the names and
        // no data is read. Any error counts as a missing column, a lost connection included.
        Db::run(Db::shared(), QStringLiteral("select ") + quoted.join(QLatin1Char(','))
                     + QStringLiteral(" from ") + CoreSql::quotedName(table)
                     + QStringLiteral(" where 1=0"));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QString NextDailySerial(const QString &table)
{
    const QDate now = Clock::today();
    try {
        // Numeric maximum: text serials would put "100" below "99".
        const QVariant v = Db::scalar(
            Db::shared(),
            QStringLiteral("select max(cast(") + CoreSql::quotedName(QStringLiteral("序号"))
                + QStringLiteral(" as integer)) as val from ") + CoreSql::quotedName(table)
                + QStringLiteral(" where 填表日期 >= :hostdate"),
            {{QStringLiteral(":hostdate"), Db::day(QDate(now.year(), now.month(), 1))}});
        // No rows this month, or a negative maximum, count as 0 and give "01". Below ten a zero is
        // put in front: 8 leads to "09", 9 to "10".
        const qint64 next = qMax<qint64>(v.toLongLong(), 0) + 1;
        return next < 10 ? QLatin1Char('0') + QString::number(next) : QString::number(next);
    } catch (const std::exception &) {
        return QStringLiteral("01");
    }
}

QString NextCaseNumber(const QString &table)
{
    // Built before the try so that the error path can return it too.
    const QString first = CaseNumberPrefix + todayCode() + QStringLiteral("001");
    try {
        const QString max =
            Db::scalar(Db::shared(),
                       QStringLiteral("select max(案件编号) as val from ")
                           + CoreSql::quotedName(table)
                           + QStringLiteral(" where 登记日期 = :hostdate"),
                       {{QStringLiteral(":hostdate"), today()}})
                .toString();
        return max.isEmpty() ? first : IncCode(max);
    } catch (const std::exception &) {
        return first;
    }
}

QString GetCaseState(const QString &table, const QString &caseNo)
{
    const QString from = QStringLiteral("select 是否完结 from ") + CoreSql::quotedName(table)
        + QStringLiteral(" where 案件编号=:ajbh");
    // The order decides: one failed row makes the whole case failed, even beside rows still in
    // progress. A case with rows in neither state is finished, while a case with no rows at all
    // counts as in progress.
    for (const QString &state : {QStringLiteral("失败"), QStringLiteral("办理中")}) {
        if (Db::run(Db::shared(), from + QStringLiteral(" and 是否完结=:sfwj"),
                         {{QStringLiteral(":ajbh"), caseNo}, {QStringLiteral(":sfwj"), state}})
                .next())
            return state;
    }
    return Db::run(Db::shared(), from, {{QStringLiteral(":ajbh"), caseNo}}).next()
        ? QStringLiteral("已办结")
        : QStringLiteral("办理中");
}

QString HasCaseRecords(const QString &table, const QString &caseNo)
{
    const qint64 n = Db::scalar(Db::shared(),
                                QStringLiteral("select count(*) from ")
                                    + CoreSql::quotedName(table)
                                    + QStringLiteral(" where 案件编号=:ajbh"),
                                {{QStringLiteral(":ajbh"), caseNo}})
                         .toLongLong();
    return n > 1 ? QStringLiteral("是") : QStringLiteral("否");
}

bool CreateDictFile(const QString &fileName)
{
    const QString path = AppPaths::path(fileName);
    if (QFileInfo::exists(path)) {
        if (Msg::show(QStringLiteral("数据库 ") + fileName + QStringLiteral(" 已存在！\r\n是否覆盖？"),
                      QStringLiteral("警告"), Msg::Icon::Warning, Msg::Yes | Msg::No)
            != Msg::Yes)
            return false;
        // The old file has to go first, because opening with the create flag would open an
        // existing database and keep its tables.
        if (!QFile::remove(path)) {
            Msg::show(QStringLiteral("不能删除数据库：") + fileName, QStringLiteral("错误"),
                      Msg::Icon::Error, Msg::Ok);
            return false;
        }
    }
    // An empty database still gets its header page, so that it opens as a database anywhere.
    sqlite3 *db = nullptr;
    const QByteArray native = QFile::encodeName(path);
    int rc = sqlite3_open_v2(native.constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "create table t(x); drop table t;", nullptr, nullptr, nullptr);
    // The message belongs to the connection, so it is copied before the close. The close runs
    // after a failed open as well, since SQLite may hand back a handle even then.
    const QString error = rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    if (!error.isEmpty())
        throw DbError(QStringLiteral("不能建立数据库：") + fileName + QLatin1Char('\n') + error);
    return true;
}

