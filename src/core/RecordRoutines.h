#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class DataSet;
class DataSource;

// Routines the grid window and the data form run for tables whose names and columns the
// applications fix (personnel records with a resident ID number, contract, out-stock and case
// registers), the dictionary file and a column test. All of them work on the shared
// connection; database errors reach the caller unless a routine says otherwise.

// ---- shared state (reset by ResetGlobals) ------------------------------------------------------
extern QString LastIdNumber;    // the 18-character form of the number checked last
extern QString IdNativePlace;   // the native place (sfz.JG) the last check found
// The switch under which FillFromIdNumber fills a record. Nothing in the program sets it.
extern bool IdAutoFill;

// ---- resident ID numbers -----------------------------------------------------------------------

// The 18-character form of a 15-digit number (born in the 1900s, as every 15-digit number
// was); empty when the text is not 15 digits.
QString Id15To18(const QString &number);
// True when the text is 17 digits and the check character (either case; written as "X").
bool IsValidId18(const QString &number);
// Checks the number as typed and builds the report lines (CR LF between them; a refusal's
// report says why: no such date, before 1900, after today). True when the number is valid;
// sets LastIdNumber and, when the region table knows the region, IdNativePlace. Silent.
bool CheckIdNumber(const QString &typed, QString &report);
// Fills birth date, sex, native place, age, seniority and (for "人员档案") the retirement date
// of the current record from its 身份证号, while IdAutoFill is on and no batch runs.
void FillFromIdNumber(DataSource *source);
// 年龄 and 工龄 of the current record in completed years; each half skipped on any error.
void FillAgeFields(DataSource *source);
// The same ages for every record of the set, written straight to its stored rows (see
// DataSet::rewriteRows), for a caller that knows no rule watches its records being posted.
// False, having done nothing, when the set cannot be written that way. Throws DataSetError.
bool FillAgeFieldsOfSet(DataSet &ds);
// The age fields those fills write: those of the set that have a date field to count from.
QStringList AgeFieldsOfSet(const DataSet &ds);

// ---- registers -----------------------------------------------------------------------------------

// Sums as whole numbers (halves to even); 0 when no row matches.
qint64 SumContractCharges(const QString &contract);
qint64 SumOutStockDetail(const QString &column, const QString &billNo);
qint64 SumCaseVisits(const QString &caseNo);   // database errors give 0 too
// The second column of the table's first row of the contract, or 0.
qint64 GetContractRecord(const QString &table, const QString &contract);
// Today as yyyymmdd followed by the next serial of the column ("20050309002").
QString NextDateCode(const QString &column, const QString &table);
// True when the columns ("a,b,c") can be selected from the table.
bool FieldExists(const QString &table, const QString &columns);
// The next 序号 of the current month ("01", "02" ... "10" ...); "01" on any error.
QString NextDailySerial(const QString &table);
// The next 案件编号 of the day, "案件" + yyyymmdd + "001" for the first one or on any error.
QString NextCaseNumber(const QString &table);
inline const QString CaseNumberPrefix = QStringLiteral("案件");
// "失败", "办理中" or "已办结".
QString GetCaseState(const QString &table, const QString &caseNo);
// "是" when the case has more than one row, else "否".
QString HasCaseRecords(const QString &table, const QString &caseNo);

// ---- files ----------------------------------------------------------------------------------------

// Creates the empty dictionary database (a relative name lies under the program folder). Asks
// before replacing an existing file. True when the new file was made.
bool CreateDictFile(const QString &fileName);
