#pragma once

#include <QFlags>
#include <QSqlRecord>
#include <QString>

#include <optional>

// One usys_system row (an application or a tree node) as the windows use it: read once, then
// handed on (the grid window, the data form, the query builder) instead of travelling as a
// loose record or as one global per column. Texts keep what is stored unless said otherwise;
// a column an older library lacks reads as empty (false, 0).
struct AppRecord {
    int id = 0;
    QString title;           // AppTitle, trimmed
    QString flag;            // Flag, trimmed: "0" data window, "1" table window, "2" external
    QString table;           // FirstTable
    QString fieldList;       // FirstFieldList
    QString filterText;      // sFilter as stored, macros not expanded
    QString deptField;       // DeptIDName, trimmed
    QString owner;
    QString createPerson;
    QString createDate;
    bool hasCreateDate = false;   // the library has the CreateDate column
    QString description;
    QString exeFileName;     // Exefilename
    QString databaseAlias;   // DatabasAlias
    QString userName;        // UserName of the outside database
    QString password;        // PassWd, still encoded
    QString groupHints;
    QString recordHints;
    QString reportTitle;
    QString ddlSql;          // DDLSQL, trimmed: runs before each post
    QString ddlHint;         // DDLHint, trimmed
    QString queryField;      // QueryField, trimmed
    QString groupField;      // GroupField: up to three class fields, one a line
    bool queryMode = false;
    bool updateMode = false;
    bool shareFlag = false;
    bool shortCut = false;
    bool extTable = true;    // ExtTable; true when the library lacks the column
    int pageCount = 0;
    QString pageCaption;
    QString pageField;
    int formStyle = 0;

    static AppRecord fromRow(const QSqlRecord &row);
};

// ---- the catalogue on the shared connection ----------------------------------------------------
// Titles match the trimmed AppTitle exactly, letter case included. Database errors raise DbError.

// The first row with the title; with a flag, the first with the title and that Flag; with
// withTable only rows that name a table.
std::optional<QSqlRecord> FindModuleRow(const QString &title);
std::optional<QSqlRecord> FindModuleRow(const QString &title, const QString &flag,
                                        bool withTable = false);
std::optional<AppRecord> FindAppRecord(const QString &title);
std::optional<AppRecord> FindAppRecord(const QString &title, const QString &flag,
                                       bool withTable = false);
// The row of the id.
std::optional<AppRecord> ReadAppRecord(int id);
// A field of a catalogue row as text (empty when the row has no such column or it is null).
QString RowText(const QSqlRecord &row, const QString &name);
// A flag field of a catalogue row (null false).
bool RowFlag(const QSqlRecord &row, const QString &name);

// ---- the current-application state -------------------------------------------------------------

// The groups of CurApp* values (core/Globals.h) an opener takes from the record. Each opening
// path copies the groups its readers need; what it does not copy keeps the value of the module
// entered before (the new-window commands copy that module).
enum class AppPart {
    Identity = 0x1,     // CurAppID, CurAppNumber, CurAppFlag
    Table = 0x2,        // CurAppFirstTable
    FieldList = 0x4,    // CurAppFieldList
    Hints = 0x8,        // CurRecordHints, CurAppGroupHints (trimmed)
    Query = 0x10,       // CurAppDDLSQL, CurAppDDLHint, CurAppQueryField, query and update modes
    Pages = 0x20,       // CurAppPageCount, CurAppPageCaption, CurAppPageField
    Filter = 0x40,      // CurAppFilter (for the logged-in level), CurAppDeptField
    Report = 0x80,      // CurAppReportTitle
    FormStyle = 0x100,  // CurAppFormStyle
    DataWindow = 0x200, // CurAppShortCut, CurAppExtTable
    Share = 0x400,      // CurAppShareFlag
    Properties = 0x800, // owner, creator, date, description, program, alias, raw hints, filter
                        // text and department field of the properties dialog
    ExeFile = 0x1000,   // CurAppExeFileName
    Id = 0x2000,        // CurAppID alone: a data form over an open window takes the id of the
                        // row that holds its layout, the window keeps its kind and rights
    Title = 0x4000,     // CurAppTitle
};
Q_DECLARE_FLAGS(AppParts, AppPart)
Q_DECLARE_OPERATORS_FOR_FLAGS(AppParts)

// The one writer of the CurApp* values taken from a catalogue row.
void SetCurrentApp(const AppRecord &app, AppParts parts);

// The properties command of the resource tree and of the data dictionary: CurAppTitle becomes
// the title and the row of the title and Flag fills what the properties dialog reads (table,
// program, properties, report title, query settings, share flag). Nothing more changes when
// there is no such row. Database errors raise DbError.
std::optional<AppRecord> LoadAppForProperties(const QString &title, const QString &flag);

// The row filter of a module for a user: empty for levels 0 to 2 when the stored filter is the
// per-user filter "USERID=USERNAME" (any letter case), else the filter with its macros expanded.
QString ModuleFilter(const QString &storedFilter, int userLevel);
