#pragma once

#include "platform/ui/DataGrid.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ProfileFile;

// The grid window's decisions that need no window: filters, the rules keyed by window caption
// or application title, status texts, sorting steps, stored fonts and colours. The window calls
// these; tests drive them directly.
struct DetailEntry;
class DataSet;

namespace GridRules {

// ---- opening ----------------------------------------------------------------------------------

// The department condition joined to the application's condition: "<dept>='<group>'" alone,
// else "(<condition>) and (<dept>='<group>')". The condition must be one whole condition on its
// own (checkFilterSyntax): one that is not, such as "id=1) or (1=1", could reach other
// departments' rows, so the department condition alone is the answer and *refusal says why.
// The group's apostrophes are doubled.
QString JoinDeptCondition(const QString &condition, const QString &deptField,
                          const QString &group, QString *refusal = nullptr);
// The department condition alone, as the first activation falls back to it.
QString DeptConditionOnly(const QString &deptField, const QString &group);

// The first word IS (any case) between blanks becomes "=", then every word NOW (any case: a
// field KNOWN stays) becomes the date as yyyy-mm-dd; quoted text and [names] stay as written.
QString RewriteOpenFilter(const QString &filter, const QDate &today);

// The notices ("文件通知") a user may see: his name or his department is a whole line of the
// row's grant list "权限" (padded with blanks to 16 bytes, as the grant dialog writes it, or
// not padded). SQL for the shared connection's kind; no wildcard of a name reaches the pattern.
QString NoticeGrantCondition(const QString &userName, const QString &userGroup);

// The first line of the window's statement (after the filter): a file-notice view for users
// other than level 0, else the field list (or "*") from the quoted table.
QString GridSelectSql(const QString &caption, int userLevel, const QString &userName,
                      const QString &userGroup, const QString &fieldList,
                      const QString &quotedTable);
// The same statement narrowed by a search condition (SQL text); the notice view's own
// restriction and the condition each keep their parentheses.
QString GridSelectSql(const QString &caption, int userLevel, const QString &userName,
                      const QString &userGroup, const QString &fieldList,
                      const QString &quotedTable, const QString &condition);

// ---- rules keyed by caption or title ------------------------------------------------------

// A tool (menu item or button) the caption shows or hides.
struct ToolVisibility {
    QString name;
    bool visible = false;
    bool neverHide = false;   // only made visible, never hidden by the rule
};
// The tools of other editions shown on every activation (SBTJ, bfbatch, btnFz) and on the
// first one (btndfcalc, btnxj, btngh, btnTM, btnpwd, btnMobile).
QList<ToolVisibility> ActivationTools(const QString &caption, int userLevel);
QList<ToolVisibility> FirstActivationTools(const QString &caption);
// The panels the caption shows on the first activation and hides otherwise (FindPanel1).
QList<ToolVisibility> ActivationPanels(const QString &caption);

// Update-only mode: the application says so, or a level-0 user opens the attendance table.
bool UpdateOnlyMode(bool appUpdateMode, int userLevel, const QString &caption);

// The student class views end the set-up early; the class field is told.
bool StudentClassView(const QString &moduleTitle, const QString &table, QString *classField);
// Which student button the view shows.
QString StudentViewButton(const QString &moduleTitle);

// The department and category tree sources of other editions' applications.
struct TreeSources {
    QString deptTable, deptFields, categoryTable, categoryFields;
    bool runDeptAtOnce = false;
    bool runCategoryAtOnce = false;
    bool hasDept() const { return !deptTable.isEmpty(); }
    bool hasCategory() const { return !categoryTable.isEmpty(); }
};
// exists(table, fields) answers whether "select <fields> from <table>" opens.
TreeSources ResolveTreeSources(const QString &caption, bool deptTreeAllowed,
                               const std::function<bool(const QString &, const QString &)> &exists);

// The background of a row by application title, as a stored colour ($BBGGRR); nothing when
// the row keeps its colour. value(field) reads the row and may throw for a missing field,
// which leaves the colour unchanged. Rows of other applications are striped (even record
// numbers) only when striped is set.
std::optional<int> RowBackground(const QString &title, int recNo,
                                 const std::function<QVariant(const QString &)> &value,
                                 bool striped);

// Buttons of other editions that follow the current record.
struct RecordTools {
    QList<QPair<QString, bool>> enabled;   // name, enabled
    bool ageVisible = false;               // mnuAge
};
RecordTools RecordChangeTools(const QString &caption, bool editing, bool hasRecords,
                              const std::function<QVariant(const QString &)> &value);

// Applications whose detail posts re-post the master record.
bool RepostsMasterAfterDetail(const QString &title);

// ---- status and hint ------------------------------------------------------------------------

// "浏览" with "只读|" before it on a read-only grid and "|Ctrl+E 切换编辑模式" after it when the
// edit-mode command is enabled; "添加新记录" / "编辑记录" followed by "|携带模式" in carry mode.
QString StatusModeText(DataSetState state, bool gridReadOnly, bool editModeEnabled, bool carry);
// "<recno>/<count>", or the count alone when there is no current record number.
QString RecordPositionText(int recNo, int count);
// The first 60 lines and, when there were more, a line "......".
QString LimitHintLines(const QString &text);

// ---- sorting ------------------------------------------------------------------------------

// One title click: none -> down with "<field> ASC"; down -> up with "<field> DESC"; up stays up
// and the natural order returns; Ctrl alone clears the marker and the order.
struct SortStep {
    SortMarker marker;
    QString sort;
};
SortStep TitleSortStep(SortMarker current, bool ctrlOnly, const QString &field);

// ---- document fields --------------------------------------------------------------------------

// What a double click on a document field opens: an address with a scheme (mailto:, http:,
// https:) or a local file path; empty for an empty value.
QString DocumentTarget(const QString &value, const QString &programFolder);

// ---- attachment cells -------------------------------------------------------------------------

// The text an attachment cell shows for its companion extension: "包含附件:(<ext>)" (or just
// "包含附件:") with content, "无附件" without; nothing for picture extensions (".BMP", ".JPG",
// ".JPGE" in any case), which are drawn as pictures.
std::optional<QString> AttachmentCellText(bool hasContent, const QString &extension);
// The field holds an attachment's extension: its name holds "kzm" (any case) and the set has
// the field named by the part before it.
bool IsAttachmentExtension(const DataSet &ds, const QString &name);

// ---- details ------------------------------------------------------------------------------

// The filter of a detail page for the master's values, the values quoted.
QString DetailFilter(const QString &detailField1, const QString &masterValue1,
                     const QString &detailField2, const QString &masterValue2,
                     const QString &pageFilter);
// Each detail page reopened on the master's current record; a page whose filter fails shows no
// rows (closed) rather than every master's.
void RefreshDetails(DataSet &master, const QList<DetailEntry> &entries);

// ---- calculated fields ------------------------------------------------------------------------

// The expression part of a stored definition for evaluating: after the first ":", else the
// whole text; empty parts skipped, trimmed.
QString CalcExpressionPart(const QString &stored);
// A number as the pattern "#.##" shows it: at most two decimals, no mandatory digit (0 shows
// empty, 0.5 as ".5").
QString FormatHashTwoDecimals(double value);

// ---- fonts and colours --------------------------------------------------------------------

// "常规", "倾斜", "加粗", "加粗 倾斜" onto the font; another name leaves it unchanged.
void ApplyStyleName(QFont &font, const QString &styleName);

struct GridFonts {
    QFont content;
    QColor contentColor;
    QFont title;
    QColor titleColor;
};
// The [<title>Grid] fonts with their defaults (size 8, "常规", "MS Sans Serif", clWindowText);
// a size that is no number reads 8, a family the machine lacks falls back to the CJK UI font.
GridFonts ReadGridFonts(const ProfileFile &ini, const QString &title, const QFont &base);

// ---- column layout ------------------------------------------------------------------------

// The section that keeps one user's column layout of a window (order, widths, hidden
// columns): each user arranges his own. Without a user it is the caption's own section.
QString LayoutSection(const QString &caption, const QString &userName);
// The section a window's layout is read from: the user's own, else the caption's section,
// where every user's layout was kept before.
QString LayoutSectionToRead(const ProfileFile &ini, const QString &caption,
                            const QString &userName);

} // namespace GridRules
