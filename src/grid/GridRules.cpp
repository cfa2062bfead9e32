/*
 * Answers a grid window's questions about what to read and show, mostly from plain values such as
 * a caption, a user level or a field's text, so the rules run without the window. The opening
 * rules build SQL text: a department condition is joined to the user's own, the filter words are
 * rewritten, and the select is put together around the result. The caption rules compare exact
 * titles to choose buttons, tree sources and row colours, and reach data only through the
 * callbacks they are handed. RefreshDetails is the exception that closes and reopens data sets
 * itself. The rest turns stored values into display text, fonts and profile section names.
 */
#include "grid/GridRules.h"

#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetFilter.h"
#include "platform/db/SqlDialect.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Currency.h"
#include "platform/ui/VclColor.h"

#include <QFontDatabase>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace GridRules {

namespace {

// The comparison is exact and case-sensitive, and an empty list gives false.
bool oneOf(const QString &text, std::initializer_list<const char16_t *> list)
{
    for (const char16_t *item : list) {
        if (text == QString::fromUtf16(item))
            return true;
    }
    return false;
}

// A field read for a rule: a missing field or a failing read counts as "no decision".
bool isEmptyValue(const QVariant &v)
{
    // Nothing is trimmed here, so a value of blanks counts as filled in.
    return v.isNull() || v.toString().isEmpty();
}

} // namespace

// ---- opening ----------------------------------------------------------------------------------

QString DeptConditionOnly(const QString &deptField, const QString &group)
{
    // QuoteSqlText is given only the inside of the literal, the quotes being added here; the field
    // name goes in as it stands and must already be valid SQL.
    return deptField + QStringLiteral("='") + QuoteSqlText(group) + QLatin1Char('\'');
}

// Narrows the user's condition to one department. The condition comes back with its #NOW# and IS
// still unrewritten, so RewriteOpenFilter has to run on the result before it is used.
QString JoinDeptCondition(const QString &condition, const QString &deptField,
                          const QString &group, QString *refusal)
{
    const QString base = condition.trimmed();
    if (base.isEmpty())
        return DeptConditionOnly(deptField, group);
    // The birthday view's marker is no condition; that view reads no filter.
    if (base.contains(QStringLiteral("本周生日")))
        return base;
    // The condition must stand on its own: "id=1) or (1=1" would otherwise close the
    // parentheses around it and let the "or" reach every department's rows. It is checked as
    // the window reads it, after RewriteOpenFilter (#NOW# is a date then); the date itself
    // does not change the shape.
    try {
        checkFilterSyntax(RewriteOpenFilter(base, QDate(2000, 1, 1)));
    } catch (const DataSetError &e) {
        // The pointer may be null, and it is written only on this path: a caller that reads it
        // afterwards must start with an empty string.
        if (refusal)
            *refusal = e.message();
        // A condition that fails the check is dropped as a whole while the department restriction
        // stays, so the failure never widens the rows to other departments.
        return DeptConditionOnly(deptField, group);
    }
    // Both sides need their parentheses because "and" binds tighter than "or": "a=1 or b=2"
    // becomes "(a=1 or b=2) and (dept='X')", where without them a=1 would match in every
    // department.
    return QLatin1Char('(') + base + QStringLiteral(") and (")
           + DeptConditionOnly(deptField, group) + QLatin1Char(')');
}

// Only the first IS standing between two blanks turns into "=", while each NOW turns into the
// date. "a IS 1 and b IS 2" becomes "a = 1 and b IS 2", and #NOW# becomes #2000-01-01# for that
// day, its hash marks kept.
QString RewriteOpenFilter(const QString &filter, const QDate &today)
{
    bool isDone = false;
    const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
    return ReplaceFilterWords(filter, [&](QStringView word, qsizetype at) {
        // The position tests come before the reads of the neighbouring characters, so an IS at the
        // very start or end of the filter is passed over instead of being read out of range.
        if (!isDone && word.compare(u"IS", Qt::CaseInsensitive) == 0 && at > 0
            && filter.at(at - 1) == u' ' && at + 2 < filter.size() && filter.at(at + 2) == u' ') {
            isDone = true;
            return QStringLiteral("=");
        }
        if (word.compare(u"NOW", Qt::CaseInsensitive) == 0)
            return date;
        return QString();
    });
}

namespace {

// The like pattern of one whole line of the grant list: the entry between line feeds, its
// wildcards and the escape character escaped with "!".
QString grantLinePattern(const QString &entry)
{
    // The line feeds on both sides stop an entry from matching inside a longer name: "li" does not
    // match the line "lina".
    return QStringLiteral("%\n") + EscapeLikeText(entry) + QStringLiteral("\n%");
}

} // namespace

// Gives one "like" term for each form of the user's and the group's name, joined by "or"; a row is
// granted as soon as one of them matches.
QString NoticeGrantCondition(const QString &userName, const QString &userGroup)
{
    const SqlDialect &d = Db::dialect();
    // The grant list is lines of user names, an empty line and department names, each padded
    // with blanks to 16 bytes; carriage returns are dropped and the list framed by line feeds,
    // so that every entry is a whole line between two of them.
    const QString grants = QuoteSqlName(QStringLiteral("权限"));
    const QString lines = d.concat({d.quoteText(QStringLiteral("\n")),
                                    QStringLiteral("replace(") + grants + QStringLiteral(", ")
                                        + d.quoteText(QStringLiteral("\r"))
                                        + QStringLiteral(", '')"),
                                    d.quoteText(QStringLiteral("\n"))});
    QStringList entries;
    for (const QString &name : {userName.trimmed(), userGroup.trimmed()}) {
        if (name.isEmpty())
            continue;
        // Each name is tried padded and bare, so a list whose blanks were lost still matches. User
        // "abc" in group "xyz" gives four terms; forms that turn out equal are kept once.
        for (const QString &entry : {PadRight(name, 16), name}) {
            if (!entries.contains(entry))
                entries << entry;
        }
    }
    // With neither a user nor a group name there would be nothing between the parentheses; 1=0
    // keeps the SQL valid and selects no row.
    if (entries.isEmpty())
        return QStringLiteral("1=0");
    QStringList terms;
    for (const QString &entry : entries)
        terms << lines + QStringLiteral(" like ") + d.quoteText(grantLinePattern(entry))
                     + QStringLiteral(" escape '!'");
    return QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

QString GridSelectSql(const QString &caption, int userLevel, const QString &userName,
                      const QString &userGroup, const QString &fieldList,
                      const QString &quotedTable)
{
    // For this caption every level but 0 gets the notice table cut down to its grants, and the
    // field list and table passed in are ignored. Level 0 goes on to the ordinary select.
    if (caption == QStringLiteral("文件通知查询") && userLevel != 0) {
        return QStringLiteral("select * from ") + QuoteSqlName(QStringLiteral("文件通知"))
               + QStringLiteral(" WHERE ") + NoticeGrantCondition(userName, userGroup);
    }
    const QString fields = fieldList.trimmed();
    // An empty list and "*" both end in "select *". Anything else is inserted unquoted, so it has
    // to be a ready SQL column list.
    if (!fields.isEmpty() && fields != QLatin1String("*"))
        return QStringLiteral("select ") + fields + QStringLiteral(" from ") + quotedTable;
    return QStringLiteral("select * from ") + quotedTable;
}

QString GridSelectSql(const QString &caption, int userLevel, const QString &userName,
                      const QString &userGroup, const QString &fieldList,
                      const QString &quotedTable, const QString &condition)
{
    if (condition.trimmed().isEmpty())
        return GridSelectSql(caption, userLevel, userName, userGroup, fieldList, quotedTable);
    // This case can't go through the shorter overload, whose notice query already has a WHERE;
    // adding " where " to it would give two. The grants and the condition are joined here instead,
    // each in its own parentheses.
    if (caption == QStringLiteral("文件通知查询") && userLevel != 0) {
        return QStringLiteral("select * from ") + QuoteSqlName(QStringLiteral("文件通知"))
               + QStringLiteral(" WHERE (") + NoticeGrantCondition(userName, userGroup)
               + QStringLiteral(") and (") + condition + u')';
    }
    return GridSelectSql(caption, userLevel, userName, userGroup, fieldList, quotedTable)
           + QStringLiteral(" where ") + condition;
}

// ---- rules keyed by caption or title ------------------------------------------------------

namespace {

// One row per button or panel, with the captions that switch it on. An initializer_list does not
// own its items, so rows belong in static tables like those below.
struct CaptionTool {
    const char16_t *name;
    std::initializer_list<const char16_t *> captions;
    bool needsManager;   // only for levels 0 and 1
    // Not evaluated here; toolsOf hands it on with the result.
    bool neverHide;
};

const CaptionTool activationTools[] = {
    {u"SBTJ", {u"设备管理"}, false, false},
    {u"bfbatch", {u"设备报废"}, false, false},
    {u"btnFz", {u"拟入党信息表"}, true, false},
};

const CaptionTool firstActivationTools[] = {
    {u"btndfcalc", {u"党费登记"}, false, false},
    {u"btnxj", {u"请假登记"}, false, false},
    {u"btngh", {u"密件借出", u"密件归还"}, false, false},
    {u"btnTM", {u"固定资产", u"资产登记", u"计算机类资产"}, false, false},
    {u"btnpwd", {u"装备交接清单"}, false, true},
    {u"btnMobile", {u"邮政编码", u"邮编大全"}, false, false},
};

// Returns an entry for each row of the table, including those that are off, so the caller learns
// what to switch off as well as on.
template <std::size_t N>
QList<ToolVisibility> toolsOf(const CaptionTool (&table)[N], const QString &caption,
                              int userLevel)
{
    QList<ToolVisibility> out;
    for (const CaptionTool &t : table) {
        bool on = oneOf(caption, t.captions);
        // The level can only narrow the caption's answer: btnFz is on for level 1 under its
        // caption, off for level 2, and off for level 0 under another caption.
        if (t.needsManager)
            on = on && (userLevel == 0 || userLevel == 1);
        out.append({QString::fromUtf16(t.name), on, t.neverHide});
    }
    return out;
}

} // namespace

QList<ToolVisibility> ActivationTools(const QString &caption, int userLevel)
{
    return toolsOf(activationTools, caption, userLevel);
}

QList<ToolVisibility> FirstActivationTools(const QString &caption)
{
    // The fixed level 0 has no effect as long as no row of this table sets needsManager. A row
    // that did would be on for every user, so such a tool needs the real level passed in.
    return toolsOf(firstActivationTools, caption, 0);
}

QList<ToolVisibility> ActivationPanels(const QString &caption)
{
    static const CaptionTool panels[] = {
        {u"FindPanel1", {u"客户来电查询"}, false, false},
    };
    // Level 0 is a filler here too, as the panel row does not ask for a manager.
    return toolsOf(panels, caption, 0);
}

bool UpdateOnlyMode(bool appUpdateMode, int userLevel, const QString &caption)
{
    return appUpdateMode || (userLevel == 0 && caption == QStringLiteral("考勤登记表"));
}

// Tells whether the module shows students by class, and under which field. classField may be null
// and is written only when the answer is true.
bool StudentClassView(const QString &moduleTitle, const QString &table, QString *classField)
{
    if (!oneOf(moduleTitle, {u"学生毕业", u"学生调班", u"学生升级"}))
        return false;
    const QString upper = table.toUpper();
    // The Latin table name matches in any letter case, the Chinese ones only exactly.
    const bool kindergarten = upper == QStringLiteral("T_JCYERXX") || table == QStringLiteral("幼儿信息");
    if (!kindergarten && table != QStringLiteral("学生档案"))
        return false;
    if (classField)
        *classField = kindergarten ? QStringLiteral("class") : QStringLiteral("班级");
    return true;
}

QString StudentViewButton(const QString &moduleTitle)
{
    // These are the same three titles that StudentClassView accepts; a title added to one belongs
    // in the other too. Any other title gives an empty name.
    if (moduleTitle == QStringLiteral("学生毕业"))
        return QStringLiteral("btnBYCL");
    if (moduleTitle == QStringLiteral("学生调班"))
        return QStringLiteral("btnBJTZ");
    if (moduleTitle == QStringLiteral("学生升级"))
        return QStringLiteral("btnSJCL");
    return {};
}

// The steps depend on their order: later ones look at what earlier ones found, and fall back or
// set the run-at-once flags accordingly.
TreeSources ResolveTreeSources(const QString &caption, bool deptTreeAllowed,
                               const std::function<bool(const QString &, const QString &)> &exists)
{
    TreeSources s;
    const auto pick = [&](const QString &table, const QStringList &choices, QString &outTable,
                          QString &outFields) {
        // The first field list that exists wins, which is why the three-level lists stand before
        // the two-level ones. When none exists the outputs keep what they held.
        for (const QString &fields : choices) {
            if (exists(table, fields)) {
                outTable = table;
                outFields = fields;
                return true;
            }
        }
        return false;
    };
    const QStringList deptChoices = {QStringLiteral("部门,二级部门,三级部门"),
                                     QStringLiteral("部门,二级部门")};
    const QStringList categoryChoices = {QStringLiteral("类别,二级分类,三级分类"),
                                         QStringLiteral("类别,二级分类")};
    // deptTreeAllowed governs this block only. The fallbacks further down can still find a
    // department tree when it is false.
    if (deptTreeAllowed
        && oneOf(caption, {u"设备管理", u"设备查询", u"资产登记", u"装备管理", u"计算机设备",
                           u"计算机类资产", u"车辆类资产", u"使用部门", u"部门信息", u"人事档案"})) {
        if (!pick(QStringLiteral("使用部门"), deptChoices, s.deptTable, s.deptFields))
            pick(QStringLiteral("部门信息"), deptChoices, s.deptTable, s.deptFields);
    }
    if (oneOf(caption, {u"设备管理", u"设备查询", u"装备管理", u"设备分类"}))
        pick(QStringLiteral("设备分类"), categoryChoices, s.categoryTable, s.categoryFields);
    if (oneOf(caption, {u"资产登记", u"资产类别"}))
        pick(QStringLiteral("固定资产类别"), categoryChoices, s.categoryTable, s.categoryFields);
    // Must follow both category lookups, since it runs the tree only if one of them succeeded.
    if (oneOf(caption, {u"设备分类", u"资产类别"}) && s.hasCategory())
        s.runCategoryAtOnce = true;
    // Skipped when a tree was found above, so the lists led by 部门 take precedence over those led
    // by 单位.
    if (oneOf(caption, {u"员工档案", u"部门设置", u"部门信息"}) && !s.hasDept()) {
        pick(QStringLiteral("部门信息"),
             {QStringLiteral("单位,部门,二级部门"), QStringLiteral("单位,部门")}, s.deptTable,
             s.deptFields);
    }
    // Matters when deptTreeAllowed was false: otherwise the first block has already tried this
    // table with the same choices.
    if (caption == QStringLiteral("部门信息") && !s.hasDept())
        pick(QStringLiteral("使用部门"), deptChoices, s.deptTable, s.deptFields);
    if (oneOf(caption, {u"部门信息", u"部门设置", u"使用部门"}) && s.hasDept())
        s.runDeptAtOnce = true;
    return s;
}

// Gives a colour or nothing. A title with a rule of its own returns from its branch either way, so
// its plain rows are never striped; a read that throws also ends without a colour.
std::optional<int> RowBackground(const QString &title, int recNo,
                                 const std::function<QVariant(const QString &)> &value,
                                 bool striped)
{
    try {
        if (oneOf(title, {u"设备管理", u"设备查询"})) {
            const QString use = value(QStringLiteral("使用情况")).toString();
            if (use == QStringLiteral("维修中") || use == QStringLiteral("维修"))
                return 0x0000FF;
            return std::nullopt;
        }
        if (title == QStringLiteral("请假登记")) {
            // Only a null counts as missing here, whereas the 归还时间 rule below also accepts an
            // empty text.
            if (value(QStringLiteral("销假时间")).isNull())
                return 0x00FFFF;
            return std::nullopt;
        }
        if (title == QStringLiteral("车辆派遣")) {
            if (value(QStringLiteral("回车时间")).isNull()
                && value(QStringLiteral("车辆状态")).toString() == QStringLiteral("已派出"))
                return 0x00FFFF;
            return std::nullopt;
        }
        if (oneOf(title, {u"密件借出", u"密件归还"})) {
            if (isEmptyValue(value(QStringLiteral("归还时间"))))
                return 0x00FFFF;
            return std::nullopt;
        }
        if (oneOf(title, {u"三知工作", u"基层三知工作"})) {
            // Trimmed before comparing, so a value padded with blanks still matches its grade.
            const QString v = value(QStringLiteral("总体分析结论")).toString().trimmed();
            if (v == QStringLiteral("亚健康") || v == QStringLiteral("稍关注"))
                return 0xFF8000;
            if (v == QStringLiteral("关注"))
                return 0x00FFFF;
            if (v == QStringLiteral("重点关注"))
                return 0x0000FF;
            return std::nullopt;
        }
    } catch (...) {
        return std::nullopt;
    }
    // Records 2, 4, 6 and so on get the stripe, and so would a recNo of 0.
    if (striped && recNo % 2 == 0)
        return 0xF6F6F6;
    return std::nullopt;
}

// Lists only the buttons the caption concerns; for other captions the list stays empty and the
// caller has nothing to change. ageVisible is set in either case.
RecordTools RecordChangeTools(const QString &caption, bool editing, bool hasRecords,
                              const std::function<QVariant(const QString &)> &value)
{
    RecordTools t;
    const auto openEntry = [&](const QString &button, const QString &field) {
        bool on = false;
        try {
            // The order of the tests keeps the field from being read while a record is edited or
            // when there is none. A filled field means the entry is closed already, which turns
            // the button off, as does a failing read.
            on = !editing && hasRecords && isEmptyValue(value(field));
        } catch (...) {
            on = false;
        }
        t.enabled.append({button, on});
    };
    if (caption == QStringLiteral("请假登记"))
        openEntry(QStringLiteral("btnxj"), QStringLiteral("销假时间"));
    if (oneOf(caption, {u"密件借出", u"密件归还"}))
        openEntry(QStringLiteral("btngh"), QStringLiteral("归还时间"));
    // Unlike the buttons above, this one stays enabled while a record is being edited.
    if (caption == QStringLiteral("拟入党信息表"))
        t.enabled.append({QStringLiteral("btnFz"), hasRecords});
    t.ageVisible = oneOf(caption, {u"拟入党信息表", u"党员信息表"});
    return t;
}

bool RepostsMasterAfterDetail(const QString &title)
{
    return oneOf(title, {u"出库登记", u"来访登记", u"来信登记", u"案件办理"});
}

// ---- status and hint ------------------------------------------------------------------------

QString StatusModeText(DataSetState state, bool gridReadOnly, bool editModeEnabled, bool carry)
{
    switch (state) {
    case DataSetState::Insert:
        return QStringLiteral("添加新记录") + (carry ? QStringLiteral("|携带模式") : QString());
    case DataSetState::Edit:
        return QStringLiteral("编辑记录") + (carry ? QStringLiteral("|携带模式") : QString());
    default:
        break;
    }
    // Read-only and the key hint appear only while browsing; with both set the text is
    // "只读|浏览|Ctrl+E 切换编辑模式".
    QString text = QStringLiteral("浏览");
    if (gridReadOnly)
        text.prepend(QStringLiteral("只读|"));
    if (editModeEnabled)
        text += QStringLiteral("|Ctrl+E 切换编辑模式");
    return text;
}

QString RecordPositionText(int recNo, int count)
{
    // Without a current record only the total is shown: 3 of 120 gives "3/120", and 0 of 120 gives
    // "120".
    if (recNo <= 0)
        return QString::number(count);
    return QStringLiteral("%1/%2").arg(recNo).arg(count);
}

QString LimitHintLines(const QString &text)
{
    const QString eol = QStringLiteral("\r\n");
    QStringList lines = text.split(eol);
    // A closing line break makes split return an empty last piece. Dropping it lets 60 terminated
    // lines count as 60, not 61, so they pass uncut.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() <= 60)
        return text;
    lines = lines.mid(0, 60);
    return lines.join(eol) + eol + QStringLiteral("......") + eol;
}

// ---- sorting ------------------------------------------------------------------------------

SortStep TitleSortStep(SortMarker current, bool ctrlOnly, const QString &field)
{
    // Ctrl clears the sorting. The text is empty here and also for a column already at Up, so the
    // marker is what tells the two results apart.
    if (ctrlOnly)
        return {SortMarker::None, QString()};
    switch (current) {
    case SortMarker::None:
        return {SortMarker::Down, field + QStringLiteral(" ASC")};
    case SortMarker::Down:
        return {SortMarker::Up, field + QStringLiteral(" DESC")};
    case SortMarker::Up:
        break;
    }
    return {SortMarker::Up, QString()};
}

// ---- document fields --------------------------------------------------------------------------

QString DocumentTarget(const QString &value, const QString &programFolder)
{
    if (value.isEmpty())
        return {};
    // The address may stand anywhere in the value, which is then passed on whole.
    if (value.contains(QStringLiteral("http://"), Qt::CaseInsensitive)
        || value.contains(QStringLiteral("https://"), Qt::CaseInsensitive))
        return value;
    // Takes whichever separator comes last, as stored paths may mix both. With neither, cut is -1,
    // the folder is empty and mid(0) yields the whole value.
    const int cut = std::max(value.lastIndexOf(QLatin1Char('/')),
                             value.lastIndexOf(QLatin1Char('\\')));
    const QString folder = cut >= 0 ? value.left(cut + 1) : QString();
    const QString name = value.mid(cut + 1);
    if (folder.isEmpty()) {
        if (value.contains(QLatin1Char('@')))
            return QStringLiteral("mailto:") + name;
        // Joined without a separator, so programFolder has to end with one.
        return programFolder + name;
    }
    return QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')) + name;
}

// ---- attachment cells -------------------------------------------------------------------------

bool IsAttachmentExtension(const DataSet &ds, const QString &name)
{
    // The part before "kzm" must name a field of the same set: "filekzm" qualifies only if there
    // is a field "file".
    const int at = int(name.toLower().indexOf(QLatin1String("kzm")));
    return at >= 0 && ds.findField(name.left(at));
}

std::optional<QString> AttachmentCellText(bool hasContent, const QString &extension)
{
    const QString up = extension.toUpper();
    // Compared with the leading point and in any letter case. The test comes before the one for
    // content, so an empty picture cell also gets no text from here.
    if (up == QLatin1String(".BMP") || up == QLatin1String(".JPG") || up == QLatin1String(".JPGE"))
        return std::nullopt;
    if (!hasContent)
        return QStringLiteral("无附件");
    // An extension of ".pdf" gives "包含附件:(.pdf)"; without one the text ends at the colon.
    QString text = QStringLiteral("包含附件:");
    if (!extension.isEmpty())
        text += QLatin1Char('(') + extension + QLatin1Char(')');
    return text;
}

// ---- details ------------------------------------------------------------------------------

QString DetailFilter(const QString &detailField1, const QString &masterValue1,
                     const QString &detailField2, const QString &masterValue2,
                     const QString &pageFilter)
{
    // The master value is compared as quoted text whatever its type, so 7 gives "id='7'".
    QString f = detailField1 + QStringLiteral("='") + QuoteSqlText(masterValue1)
                + QLatin1Char('\'');
    if (!detailField2.isEmpty())
        f += QStringLiteral(" and ") + detailField2 + QStringLiteral("='")
             + QuoteSqlText(masterValue2) + QLatin1Char('\'');
    if (!pageFilter.trimmed().isEmpty())
        f += QStringLiteral(" and ") + pageFilter;
    return f;
}

// Points each detail at the master's current record, so the master must already stand on the right
// one. Entries without a query or a complete first pair are left as they are.
void RefreshDetails(DataSet &master, const QList<DetailEntry> &entries)
{
    const auto text = [&master](const QString &name) {
        Field *f = master.findField(name);
        // A field the master lacks reads as empty, so the detail is filtered for an empty value
        // instead of the refresh failing.
        return f ? f->asString() : QString();
    };
    for (const DetailEntry &d : entries) {
        if (!d.query || d.masterField1.isEmpty() || d.detailField1.isEmpty())
            continue;
        try {
            // Closed first, so that the new filter takes effect with the open below.
            d.query->close();
            // The second pair counts only when both names are given; half a pair is ignored.
            const bool second = !d.masterField2.isEmpty() && !d.detailField2.isEmpty();
            d.query->setFilter(DetailFilter(d.detailField1, text(d.masterField1),
                                            second ? d.detailField2 : QString(),
                                            second ? text(d.masterField2) : QString(), d.filter));
            d.query->setFiltered(true);
            d.query->open();
        } catch (...) {
            // One failing detail must not keep the others from refreshing. It is left closed
            // rather than showing rows of the previous master record, and an error from that close
            // is swallowed too.
            try {
                d.query->close();
            } catch (...) {
            }
        }
    }
}

// ---- calculated fields ------------------------------------------------------------------------

QString CalcExpressionPart(const QString &stored)
{
    // A stored "total:a*b" yields "a*b", a text without a colon is taken whole, and "x:y:z" yields
    // just "y".
    if (!stored.contains(QLatin1Char(':')))
        return stored.trimmed();
    QStringList parts;
    SplitString(stored, QLatin1Char(':'), parts);
    return parts.size() > 1 ? parts.at(1).trimmed() : QString();
}

QString FormatHashTwoDecimals(double value)
{
    // What the grid's mask formatter writes for "#.##" (a calculated column rounds as a masked
    // field does): the shortest decimal digits that read back as the double, rounded half away
    // from zero at the second decimal, trailing zeros, a lone point and a nought before the
    // point left out, nothing for a value that shows as zero. Done here on a few bytes of
    // stack, as an export or a print asks it of every row; the mask's general form builds
    // several byte arrays per value. Infinities and NaN show nothing.
    if (!std::isfinite(value))
        return {};
    // The longest output is a sign, 17 digits, a point and an exponent like "e-308", 24 characters
    // in all, so the conversion can't run out of room and its error code needs no check.
    char sci[40];
    const char *const end =
        std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    const char *p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[24];   // at most 17 significant digits
    int count = 0;
    int fraction = 0;
    bool point = false;
    // Gathers the digits without the point and counts those behind it: 12.345 arrives as
    // "1.2345e+01" and leaves the digits 12345 with fraction 4.
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        if ((count > 0 || *p != '0') && count < int(sizeof digits))
            digits[count++] = *p;
        if (point)
            ++fraction;
    }
    int exponent = 0;
    // p stands on the "e". from_chars accepts a minus sign but not a plus, so the plus is stepped
    // over.
    if (p < end)
        std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    // Leading zeros were not stored, so no digits at all means the value is zero.
    if (count == 0)
        return {};
    // For 12.345 this is 1 - 4 = -3, that is 12345 x 10^-3.
    exponent -= fraction;   // value = digits x 10^exponent

    QString out;
    // A whole number needs no rounding, only its zeros back: 1500 is "1.5e+03", digits 15 and
    // exponent 2. Handling it here also keeps values like 1e300 away from the small buffer below.
    if (exponent >= 0) {
        out.reserve(1 + count + exponent);
        if (negative)
            out += u'-';
        for (int i = 0; i < count; ++i)
            out += QLatin1Char(digits[i]);
        out += QString(exponent, u'0');
        return out;
    }
    // The whole digits and two decimals; the third decides the rounding.
    const int whole = count + exponent;   // may be none or fewer than none
    // The decimal at index j, or "0" where no digit is stored: for 0.05 index 0 falls before the
    // first digit and index 1 finds the 5.
    const auto decimal = [&](int j) {
        const int at = whole + j;
        return at >= 0 && at < count ? digits[at] : '0';
    };
    // The exponent is negative here, so there are at most 16 whole digits; with two decimals and
    // the carry that makes 19.
    char text[28];
    int n = 0;
    for (int i = 0; i < whole; ++i)
        text[n++] = digits[i];
    text[n++] = decimal(0);
    text[n++] = decimal(1);
    int first = 1;   // text[0] is free for a carry out of the first digit
    std::memmove(text + 1, text, size_t(n));
    // The decision falls on the decimal digits, not on the binary value, so 1.005 becomes 1.01
    // although the nearest double lies slightly below it. The sign is kept apart, which makes the
    // rounding go away from zero.
    if (decimal(2) >= '5') {
        // Nines turn to zeros until a digit can take the carry. For 9.999 the kept 999 becomes
        // 000, i reaches 0 and the spare place takes the 1, giving 1000, shown as "10".
        int i = n;
        for (; i >= 1 && text[i] == '9'; --i)
            text[i] = '0';
        if (i >= 1) {
            ++text[i];
        } else {
            text[0] = '1';
            first = 0;
        }
    }
    const int last = n + 1;   // one past the second decimal
    int fracEnd = last;
    // Stops at the two decimals, so the zeros of a whole part such as 100 are kept.
    while (fracEnd > last - 2 && text[fracEnd - 1] == '0')
        --fracEnd;
    // Tested after rounding, so 0.004 and -0.004 both show nothing and no lone minus sign is left.
    const bool zero = std::all_of(text + first, text + last, [](char c) { return c == '0'; });
    if (zero)
        return {};
    out.reserve(last - first + 2);
    if (negative)
        out += u'-';
    for (int i = first; i < last - 2; ++i)
        out += QLatin1Char(text[i]);
    if (fracEnd > last - 2) {
        out += u'.';
        for (int i = last - 2; i < fracEnd; ++i)
            out += QLatin1Char(text[i]);
    }
    return out;
}

// ---- fonts and colours --------------------------------------------------------------------

void ApplyStyleName(QFont &font, const QString &styleName)
{
    // The names match exactly; an unknown one leaves the font's weight and slant as they were.
    if (styleName == QStringLiteral("常规")) {
        font.setBold(false);
        font.setItalic(false);
    } else if (styleName == QStringLiteral("倾斜")) {
        font.setBold(false);
        font.setItalic(true);
    } else if (styleName == QStringLiteral("加粗")) {
        font.setBold(true);
        font.setItalic(false);
    } else if (styleName == QStringLiteral("加粗 倾斜")) {
        font.setBold(true);
        font.setItalic(true);
    }
}

namespace {

QString availableFamily(const QString &family)
{
    // Asking the font database about a family it lacks costs a fallback search each time, and
    // every grid opened asks again for the same stored names: the answer is kept per name.
    static QHash<QString, QString> answers;
    // Answers last as long as the program, so a font installed later is not noticed for a name
    // already asked. The table has no lock, so calls must stay on one thread.
    if (const auto known = answers.constFind(family); known != answers.constEnd())
        return *known;
    QString found;
    if (QFontDatabase::hasFamily(family))
        found = family;
    // Tried in this order and only while nothing is found; the system's general font is the last
    // resort.
    for (const QString &cjk : {QStringLiteral("WenQuanYi Micro Hei"),
                               QStringLiteral("Noto Sans CJK SC"),
                               QStringLiteral("Noto Sans SC")}) {
        if (found.isEmpty() && QFontDatabase::hasFamily(cjk))
            found = cjk;
    }
    if (found.isEmpty())
        found = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    answers.insert(family, found);
    return found;
}

void readFont(const ProfileFile &ini, const QString &section, const QString &prefix,
              QFont &font, QColor &color)
{
    // The prefix lets one section hold two fonts: "FontSize" for the content and "TitleFontSize"
    // for the titles.
    const auto key = [&](const char *name) -> QString { return prefix + QLatin1String(name); };
    int size = ini.readInteger(section, key("FontSize"), 8);
    // The default covers a missing key only. A stored zero or negative size is caught here, as Qt
    // requires a point size above 0.
    if (size <= 0)
        size = 8;
    font.setPointSize(size);
    // A missing style key means 常规, which also clears bold and italic inherited from the base
    // font.
    ApplyStyleName(font, ini.readString(section, key("FontStyle"), QStringLiteral("常规")));
    font.setFamily(availableFamily(
        ini.readString(section, key("FontName"), QStringLiteral("MS Sans Serif"))));
    color = VclColor(ini.readInteger(section, key("Color"), clWindowText));
}

} // namespace

GridFonts ReadGridFonts(const ProfileFile &ini, const QString &title, const QFont &base)
{
    GridFonts f;
    // Both fonts start from the base, so whatever readFont does not set carries over from it.
    f.content = base;
    f.title = base;
    const QString section = title + QStringLiteral("Grid");
    readFont(ini, section, QString(), f.content, f.contentColor);
    readFont(ini, section, QStringLiteral("Title"), f.title, f.titleColor);
    return f;
}

QString LayoutSection(const QString &caption, const QString &userName)
{
    const QString user = userName.trimmed();
    // Caption "A" and user "bob" give "A@bob"; a blank user name gives the shared section "A".
    return user.isEmpty() ? caption : caption + QStringLiteral("@") + user;
}

QString LayoutSectionToRead(const ProfileFile &ini, const QString &caption,
                            const QString &userName)
{
    const QString own = LayoutSection(caption, userName);
    // The user's own section counts only once it holds Grid_Columns; until then the shared layout
    // of the caption is read, even if other keys are already there.
    return ini.valueExists(own, QStringLiteral("Grid_Columns")) ? own : caption;
}

} // namespace GridRules
