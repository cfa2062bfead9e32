#pragma once

#include "core/RecordAccess.h"
#include "platform/db/DataSet.h"
#include "platform/db/OutputPermit.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DataGrid;
class DataSource;
class QIODevice;
class QLabel;

// Moving a window's records out to spreadsheets, word-processor tables and the system's own
// comma-separated text file, reading such a file back, loading picture files into blob fields,
// and running linked SQL with named parameters.
//
// The exports walk the records with the controls disabled and leave the data set on the
// record, and in the open or closed state, where it was, also when they fail.

// ---- the comma-separated text file -----------------------------------------------------------
// GBK, lines ended by CR LF. Line 1 holds the display names of the fields, each further line
// the values of one record, separated by ",". A value holding "," or '"', or beginning or ending
// with a blank, stands between double quotes with its quotes doubled; a line break in a value
// is written "#" (a memo's "#" reads back as a line break); binary fields are left empty.
// Characters GBK lacks are written in their GB18030 form.

// The import stopped at a record that could not be saved: the records before it stay.
class TextImportError : public DataSetError
{
public:
    TextImportError(const QString &message, int line, int imported)
        : DataSetError(message), m_line(line), m_imported(imported) {}
    int line() const { return m_line; }         // the line of the file (the header is line 1)
    int imported() const { return m_imported; } // records saved before it

private:
    int m_line;
    int m_imported;
};

// Writes the file, replacing an older one only when complete. False, and no file written, when
// the set has no records. A file that cannot be written throws DataSetError naming it.
bool ExportTextFile(DataSet &dataSet, const QString &fileName);
// The same into a device (no file is involved; nothing is written for an empty set).
bool ExportTextFile(DataSet &dataSet, QIODevice &out);

// Appends the file's records to the data set and answers how many. A missing file does
// nothing. A header naming no field of the set shows "导入的数据和当前表数据结构不同，导入失败！"
// and imports nothing. Columns map to the first field whose display name equals the header
// value (letter case counts; at most 1023 columns); a value a field cannot take leaves the
// field empty. A record that cannot be saved throws TextImportError. Files with a UTF-8
// byte-order mark, or valid UTF-8 that is not plain ASCII, are read as UTF-8; lines may end by
// LF alone.
int ImportTextFile(const QString &fileName, DataSet &dataSet);
int ImportTextFile(QIODevice &in, DataSet &dataSet);

// A .csv file as other programs write it (and the grid's CSV export): values separated by ",",
// a quoted value may hold separators, doubled quotes and line breaks (kept as written, CR LF
// too), blanks are part of an unquoted value, and blanks before an opening quote and whatever
// follows the closing quote up to the next "," are dropped. Binary fields take no values. Records map to fields and are saved as ImportTextFile does; a TextImportError
// names the line the failing record begins on. With a gate, records of another department are
// left out and counted there. `progress` hears (records done, all records) before each record.
// The file is read in pieces (SetCsvReadPiece); its records are never all in memory at once.
// A header that names no field of the set answers -1 after ImportTextFile's message, so that
// the caller does not go on to count the records of a failed import.
// Where nothing of the set's own runs when a record is added, the records are written to its
// table with prepared inserts and the set is read again afterwards; InsertEvents::DoNothing
// tells that its insert and post events are there but do nothing for a new record (a grid
// window's rules during an import), so that they do not keep the records from that path.
enum class InsertEvents { Run, DoNothing };
int ImportCsvFile(const QString &fileName, DataSet &dataSet, DepartmentGate *gate = nullptr,
                  const std::function<void(int record, int records)> &progress = {},
                  InsertEvents events = InsertEvents::Run);
int ImportCsvFile(QIODevice &in, DataSet &dataSet, DepartmentGate *gate = nullptr,
                  const std::function<void(int record, int records)> &progress = {},
                  InsertEvents events = InsertEvents::Run);
// The records of CSV text; startLines, when given, receives the line each record begins on.
// A line break after the last record is optional.
QList<QStringList> ParseCsv(const QString &text, QList<int> *startLines = nullptr);
// How many bytes a CSV import reads at a time (a mebibyte unless set); tests make it small to
// put line breaks and characters across the edges of the pieces.
void SetCsvReadPiece(qsizetype bytes);

// Cuts the next value from the line (the line keeps what follows its ","). A value beginning
// with a double quote runs to the closing quote ("" inside stands for one quote) and what
// follows it up to the next "," is dropped; an unquoted value is trimmed.
void NextCsvValue(QString &line, QString &value);
// The trimmed text before the first c, the line keeping what follows it; without c the whole
// trimmed line, the line becoming empty.
void CutAtChar(QString &line, QChar c, QString &text);

// ---- spreadsheets and word-processor documents -------------------------------------------------

// Writes the records of the source's data set into an .xlsx and opens it with the desktop's
// program: row 1 the field names (or, with a title, the title at the middle column and the
// field names in row 2), then one row per record. Fields named in skipFields (no case) are left
// out; blob, graphic and typed-binary fields give empty cells. Without a skip list number fields
// give number cells; with one (even empty) every value is a text cell. Saved under fileName
// (".xlsx" added when missing) or, with no name, in the "temp" folder beside the program.
// Answers the file written; failures (writing, or no program to open it) throw DataSetError.
// The rows go out under a progress window with 取消: stopped, no file is written (an older one
// of the name stays as it was), nothing opens and the answer is empty. Fields the permit does
// not show are left out.
QString ExportToExcel(DataSource &source, const QString &fileName, const ExportPermit &permit,
                      const std::optional<QStringList> &skipFields = std::nullopt);
// Where a file made for the user to keep goes (a filled template, the statistics' workbook):
// the user's documents folder, under a name no file there has yet (base + suffix, else
// base + "-2" + suffix ...); the "temp" folder beside the program, which is emptied at exit,
// only when there is no documents folder to write to.
QString KeptFileName(const QString &base, const QString &suffix);
QString ExportToExcel(DataSource &source, const QString &fileName, const QString &title,
                      const ExportPermit &permit,
                      const std::optional<QStringList> &skipFields = std::nullopt);

// Writes the grid's visible columns as one table of every record into a .docx under fileName
// (with no name, in the "temp" folder) and opens it: titles, then one row per record; columns
// whose field is in skipFields stay empty, blob, graphic and typed-binary fields take the text
// the grid shows for them (an attachment's "包含附件:(.txt)"). A document that cannot be
// written gives the writer's message and false; one that nothing opens is named in a message
// and answers true. The rows are read under a progress window with 取消; stopped, nothing is
// written and the answer is false without a message. Columns of fields the permit does not
// show are left out.
bool ExportToWord(DataGrid &grid, const ExportPermit &permit, const QStringList &skipFields,
                  const QString &fileName = QString());

// ---- pictures ------------------------------------------------------------------------------
// A picture control names its blob field in its hint (tool tip) and keeps a sign in its "Tag"
// property: negative while it shows the placeholder, positive with a picture of the record.
inline constexpr char PictureTagProperty[] = "Tag";

// The picture file handed over by the picture dialog (PictureFileName not empty: fileName),
// else the camera frame "tmp.bmp" in the program folder, goes into the control and into its
// blob field, with the data set put into edit state; the camera frame is deleted afterwards.
// False when there was nothing to load. A file that is no picture, or an unknown field, throws
// DataSetError and changes nothing.
bool LoadPictureToBlob(QLabel *image, DataSet &dataSet, const QString &fileName);

// The file (when PictureFileName is not empty), else the camera frame "tmp.bmp" in the program
// folder, into the named blob field, in edit state; the camera frame is deleted afterwards.
// False when the source does not exist.
bool LoadBlobFromFile(const QString &fieldName, DataSet &dataSet, const QString &fileName);

// ---- on the shared connection ------------------------------------------------------------------

// The Excel template row of the current application (CurAppTitle) with the id: answers its
// TableId and fills the outputs (empty and 0 without a row); 0 on a database error, the outputs
// left as they were.
int GetExcelTemplateSettings(int templateId, QString &fileName, QString &sheetName,
                             int &firstRow);

// Runs the statement with each parameter names[i] bound to values[i] as text. False when it
// failed (nothing shown). A name that is no parameter of the text throws DbError.
bool ExecParamSql(const QString &sql, const QStringList &names, const QStringList &values);

// Whether the column of the table can be queried; false on any error. An open transaction
// survives a failing probe.
bool TableHasField(const QString &table, const QString &column);

// The ":name" parameters of the text in order (the list is cleared first): a name is the run
// of letters, digits, "_" and CJK characters after ":", outside string literals.
void GetSqlParamNames(const QString &sql, QStringList &names);
