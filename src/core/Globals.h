#pragma once

#include "core/WeekDates.h"
#include "platform/text/Currency.h"

#include <QString>
#include <QStringList>

#include <functional>

class QFont;
class QVariant;
class QTableView;
class QWidget;

// Login and environment state shared by every subsystem. It keeps the names the rest of the
// system uses; ResetGlobals() returns it to the state of a program that has just started.

struct TAppInfo {
    QString Title;            // the system title last confirmed in the settings dialog
    bool ExitPrompt = true;   // the "退出提示" choice
};

extern QString CurUserName;    // the logged-in uid, trimmed; preset from [Login] UserName
extern int CurUserLevel;       // 0 系统用户, 1 管理用户, 2 部门用户, 3 普通用户 (3: nobody in)
extern QString CurUserGroup;   // the user's department
extern bool LoggedIn;          // a library with a user, or a plain database, is open
extern bool ScreenLocked;      // the login dialog runs as the unlock dialog
extern QString AppDir;         // the program folder, with a trailing "/"
extern QString WindowsDir;     // stands for the Windows folder: the user's config folder
extern QString CurDBFileName;  // the library file as it was opened (a relative name stays so)
extern bool FullDesktop;       // false when an argument is "web" or "/web"
extern bool ClosingAllWindows; // the main window is closing all its child windows
extern TAppInfo AppInfo;
// Of the current-application state: the department column of the application being opened
// (the grid and the statistics limit what a user of a department sees through it).
extern QString CurAppDeptField;
// The picture file the picture dialog handed over; empty when it closed without one.
extern QString PictureFileName;

// The rest of the current-application state: the usys_system row being opened, copied here by
// the module opener and read by the grid window, the data form and the dictionary routines.
extern QString CurAppTitle;
extern QString CurAppID;
extern int CurAppNumber;
extern QString CurAppFirstTable;
extern QString CurAppFieldList;
extern QString CurAppFilter;
extern QString CurAppFilterText;
extern bool CurAppFlag;            // Flag "0": a data window
extern QString CurAppDDLSQL;
extern QString CurAppDDLHint;
extern QString CurAppQueryField;
extern bool CurAppQueryMode;
extern bool CurAppUpdateMode;
extern QString CurRecordHints;
extern QString CurAppRecordHints;
extern QString CurAppGroupHints;
extern QString CurAppReportTitle;
extern int CurAppPageCount;
extern QString CurAppPageCaption;
extern QString CurAppPageField;
extern QString CurAppExeFileName;
extern QString CurAppOwner;
extern QString CurAppDatabaseAlias;
extern QString CurAppCreatePerson;
extern QString CurAppCreateDate;
extern QString CurAppDescription;
extern QString CurAppDeptFieldName;
extern bool CurAppShareFlag;
extern bool CurAppExtTable;
extern bool CurAppShortCut;
extern int CurAppFormStyle;

// The titles of the applications the navigator lists for the logged-in user (while nobody is
// logged in: the shared ones): the rights list of the dispatcher, openers and reminders.
extern QStringList SharedAppList;

// Left by the choice lookup of the last field (GetFieldChoiceList): the condition of its
// code-table list after AddDeptFilter, and its read-only and list-window flags.
extern QString CurFilterSQL;
extern bool CurFieldReadOnly;
extern bool CurFieldChooseGrid;

// Left by the user-application windows: the dictionary title of the value list last opened for
// maintenance, whether class-tree nodes show record counts, and how a date field is split in a
// class tree (0 by day, 1 by year, 2 by month).
extern QString CodeTableName;
extern bool ShowNodeCounts;
extern quint8 CurGroupYMD;

void ResetGlobals();
// The shared state of the subsystems above core (the shop state ...) registers its reset here,
// so that ResetGlobals returns all of it to a fresh start.
void RegisterStateReset(void (*reset)());

// ---- shared routines -------------------------------------------------------------------------
// Plain routines every subsystem calls. Lengths, widths and positions count GBK bytes: a Chinese
// character counts 2. None of them shows a message; conversion errors are thrown as
// ConversionError (platform/text/ConversionError.h). MoneyToChinese and the money type come
// from platform/text/Currency.h, the week dates from core/WeekDates.h.

// Field names that hold pictures ("pictuer" is spelled so in stored definitions).
inline constexpr const char16_t *PictureFieldNames[] = {u"照片", u"图片", u"图像",
                                                        u"pictuer", u"image", u"photo"};
// Plain Chinese numerals of dates: "〇".."九", then "十".
inline constexpr const char16_t *ChineseDateNumerals[] = {u"〇", u"一", u"二", u"三", u"四", u"五",
                                                          u"六", u"七", u"八", u"九", u"十"};

// Splits at the separator into the list (cleared first). A run of separators counts as one and
// leading ones are dropped; a trailing separator gives one empty last part; the last part is
// trimmed. "a,b,,c" -> a|b|c, "a,b," -> a|b|"", "a,," -> a, "" -> nothing.
void SplitString(const QString &text, QChar separator, QStringList &list);

// A year, year-month or full date typed in a query field as "m/d/yyyy" for a date literal:
// "2005" -> "1/1/2005", "2005-3" -> "3/1/2005", "2005-03-09" -> "3/9/2005". A two-digit year
// 00..20 is 20xx, 21..99 19xx. Never fails: no date gives "01/01/00".
QString NormalizeDateText(const QString &text);

// The next code after code: the trailing counting digits plus one, keeping the width
// ("BH0099" -> "BH0100", "BH9999" -> "BH10000", "12AB" -> "13AB"); "" -> "1", "9" -> "BH0001",
// a code without digits gets "1" appended.
QString IncCode(const QString &code);

// Zeros in front / blanks behind until the text is width bytes long; longer texts unchanged.
QString PadLeftZero(const QString &text, int width);
QString PadRight(const QString &text, int width);
// A caption of two or three characters (4 or 6 bytes) spread to the width of four: "姓名" gives
// "姓    名", "出生地" gives "出 生 地"; any other caption is returned unchanged.
QString SpaceOutName(const QString &caption);

// The font description text of stored data-form layouts,
// "<Color>|<Height>|<Name>|<Pitch>|<PixelsPerInch>|<Size>|<B><I><U><S>", e.g.
// "0|-12|宋体|0|96|9|ynnn". The colour is the stored colour number (0x00BBGGRR).
QString FontToStr(const QFont &font, int color = 0, int pixelsPerInch = 96);
// Sets the font (and *color) from such a text; an empty text does nothing. A number token that
// is no number throws ConversionError and leaves font and colour as they were.
void StrToFont(const QString &text, QFont &font, int *color = nullptr);

// Rescales the column widths to the grid's width (less 40 for the indicator and scroll bar);
// when the grid is wider than its columns the last column gets 30 more.
void FitGridColumns(QTableView *grid);

// Every apostrophe doubled, for a text put between apostrophes in SQL.
QString QuoteSqlText(const QString &text);

// Orders controls by top, then left: negative, zero or positive.
int CompareControlPos(const QWidget *a, const QWidget *b);

// The pinyin initial of the first character ("折" -> "Z"); a one-byte text is returned as it is,
// "" and characters outside GB2312 give "?", radicals without a reading "[".
QString GetHanziInitial(const QString &character);
// The items whose characters' initials match the typed abbreviation ("ZD" finds "折叠伞"); "?"
// and " " match any character, blank items always match. Joined by carriage returns.
QString FilterByPinyinInitials(const QStringList &items, const QString &abbreviation);

// Adds the names (no folder) of the files matching the mask ("\"-paths allowed) and the
// attribute mask (1 read-only, 2 hidden, 4 system, 16 folders; normal files always) to the
// list; true when at least one matched.
bool ListFiles(const QString &pathMask, int attributes, QStringList &list);

// The text as a literal inside a like pattern: "%", "_" and the escape character "!" escaped
// with "!" (the statement adds escape '!').
QString EscapeLikeText(const QString &text);

// A filter or SQL text with some of its words replaced. Words are runs of letters, digits, "_"
// and "$", or such a run behind "&" ("&Now"); text in apostrophes or double quotes (the quote
// doubled stays inside) and names in [ ] are never words. `replace` gets each word and its
// position in the text and answers its replacement, or a null QString to keep it.
QString ReplaceFilterWords(
    const QString &filter,
    const std::function<QString(QStringView word, qsizetype at)> &replace);

// The words "UserName" (any letter case) -> the quoted user name, "&Now" -> today's date text,
// outside quoted text only; what a replacement put in is not expanded again.
QString ExpandFilterMacros(const QString &filter);

// The day after the date (midnight).
QDate NextDay(const QDate &date);
QDateTime NextDay(const QDateTime &moment);

// 0..99 in plain numerals (12 -> "十二", 20 -> "二十"); other numbers throw ConversionError.
QString SmallNumberToChinese(int n);
// Each digit ("2005" -> "二〇〇五").
QString YearToChinese(int year);
// "2005-03-09" -> "二〇〇五年三月九日"; a text that is no such date throws ConversionError.
QString DateToChinese(const QString &date);

// True for one of the picture field names (letter case counts).
bool IsPictureField(const QString &fieldName);

// ---- on the shared connection ------------------------------------------------------------------
// Names come from definitions and are quoted by the dialect; values are bound. Database errors
// are thrown as DbError (platform/db/DbError.h), except by the two drop routines.

// A table or column name from a definition quoted for the shared connection's dialect; a Jet
// name written "[name]" is taken without its brackets.
QString QuoteSqlName(const QString &name);

// True when NO row of the table holds the value in the column (the value is still free): the
// unique-field check before a post. The four-argument forms are the names other units use; the
// connection text is not looked at, the shared connection is used.
bool RecordExists(const QString &table, const QString &column, const QVariant &value);
bool RecordExists(const QString &ignored, const QString &table, const QString &column,
                  const QVariant &value);
bool NoRecordMatches(const QString &connectionText, const QString &table, const QString &column,
                     const QVariant &value);

// The largest value of the column as text ("" when no row matches), for IncCode. With a key
// column and key value only rows with that key count (and the extra condition, SQL text, when
// given); otherwise the whole table counts, whatever the user's department, since a number
// unique in the table must not repeat one that another department holds.
QString GetMaxValue(const QString &keyColumn, const QString &table, const QString &column,
                    const QString &keyValue, const QString &extraCondition = QString());

// "drop table"; errors (no such table) are ignored. The numbered form drops prefix0 ..
// prefix<count-1>.
void DropTable(const QString &tableName);
void DropNumberedTables(const QString &prefix, int count);
