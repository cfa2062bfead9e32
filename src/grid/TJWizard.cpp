/*
 * Counts or sums one field of an application's table in a modal window and shows the result as a
 * grid, flat charts or 3D bars. FormShow builds the list of fields once. Clicks on an item and
 * changes of grouping, dates or query then lead to RunItem, which fills the temporary table TJTmp
 * or opens a range table made at the start; m_result reads either one. BindCharts copies the first
 * two result columns into m_chartLabels and m_chartValues for the charts. BaseCondition and
 * DateCondition restrict the group statement. Printing and export need a permit from m_output.
 */
#include "grid/TJWizard.h"

#include "grid/GridRules.h"
#include "grid/Query.h"

#include "bars3d/Bars3dModule.h"
#include "charts/ChartsModule.h"

#include "core/CoreSql.h"
#include "core/AppCatalog.h"
#include "core/AppRecord.h"
#include "core/AppServices.h"
#include "core/ClassTree.h"
#include "core/DataModule.h"
#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/ImportExport.h"
#include "core/MainStatus.h"
#include "core/RecordAccess.h"
#include "core/ProgramSettings.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Statement.h"
#include "platform/settings/ProfileFile.h"
#include "platform/settings/ProgramModule.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/Msg.h"
#include "platform/ui/WorkProgress.h"

#include <QApplication>
#include <QFontDatabase>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QOpenGLContext>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>
#include <utility>

namespace {

const QString Caption = QStringLiteral("系统提示");
const QString WidthSection = QStringLiteral("统计列表宽度");
const QString ChartWarning = QStringLiteral("当前的结果不能做统计图表,请重新选择统计条件!");
// BindCharts refuses a result with more rows than this and leaves the charts empty; exactly 500
// rows are still drawn.
constexpr int MaxChartCategories = 500;
// The position in this list is the Style value: combStyle's index reaches markText unchanged, so
// texts and enumerators have to be added or moved together. Index 4, for instance, is
// LabelPercent.
const QStringList Styles = {QStringLiteral("值"),         QStringLiteral("标签"),
                            QStringLiteral("百分比"),     QStringLiteral("值与标签"),
                            QStringLiteral("标签与百分比"), QStringLiteral("总数与百分比"),
                            QStringLiteral("总数标签与百分比")};
enum Style { Value, Label, Percent, LabelValue, LabelPercent, PercentTotal, LabelPercentTotal };
// These values double as the button ids of m_dateKind, which buildWindow hands out in the order of
// its captions. All is 2, the choice checked at the start.
enum DateKind { ThisYear, Range, All, GivenYear };

// Both hooks are shared by all wizards of the process. Without queryDialog the query button
// springs back up; without printerSetup the usual QPrintDialog asks.
TfrmTJWizard::QueryDialogFn queryDialog;
TfrmTJWizard::PrinterSetupFn printerSetup;

QString q(const QString &name) { return Db::dialect().quoteName(name); }

// Date functions take text on the server, whose date columns may be typed dates.
QString dateArg(const QString &field)
{
    if (Db::shared().kind() == Db::Kind::PostgreSql)
        return QStringLiteral("cast(") + q(field) + QStringLiteral(" as text)");
    return q(field);
}

QStringList lines(const QString &text)
{
    // "\r\n" has to come first in the pattern, or a Windows line end would match twice and add an
    // empty line. Blank lines at the end are dropped, those in between stay: "a\r\n\r\nb\n" gives
    // "a", "" and "b".
    QStringList out = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    return out;
}

QDate dateOf(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // Dates stored as text are read from their first ten characters, so "2024-03-05 10:20:00"
    // gives 2024-03-05. Text in another form gives an invalid date, which BuildRangeTable leaves
    // out.
    return QDate::fromString(v.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
}

// Fifteen significant digits hide the binary rounding of sums: 0.1 + 0.2 reads 0.3.
QString number(double v) { return QString::number(v, 'g', 15); }

// The text of a bar's or slice's label in the style.
QString markText(int style, const QString &label, double value, double total)
{
    // A total of 0 would divide by zero, so the share is then written as 0%. With label "A", value
    // 30 and total 120 the share is 25.0%, and the fullest style reads "A 25.0% / 120".
    const QString pct = total != 0 ? QString::number(value * 100 / total, 'f', 1) + u'%'
                                   : QStringLiteral("0%");
    const QString of = QStringLiteral(" / ") + number(total);
    switch (style) {
    case Value: return number(value);
    case Label: return label;
    case Percent: return pct;
    case LabelValue: return label + u' ' + number(value);
    case LabelPercent: return label + u' ' + pct;
    case PercentTotal: return pct + of;
    default: return label + u' ' + pct + of;
    }
}

} // namespace

// ---- statements --------------------------------------------------------------------------------

namespace StatWizard {

// Builds one of three selects: a sum per year or per year and month, a sum per value of sumBy, or
// a count per value of the field itself. A date grouping without a sumBy field falls through to
// the count. The statement creates TJTmp, so a table of that name must be gone before it runs;
// RunGroupStatistics drops it first.
QString GroupStatement(const StatGroupQuery &s)
{
    const QString F = q(s.field);
    QString select, group, order;
    if (s.dates != StatGroupQuery::NoDates && !s.sumBy.isEmpty()) {
        const QString arg = dateArg(s.sumBy);
        QString key = QStringLiteral("ltrim(str(year(") + arg + QStringLiteral(")))");
        QString alias = QStringLiteral("年度");
        if (s.dates == StatGroupQuery::ByYearMonth) {
            // Text joined as text: "+" would add the year and the month as numbers.
            key = Db::dialect().concat(key, QStringLiteral("ltrim(str(month(") + arg
                                                + QStringLiteral(")))"));
            alias = QStringLiteral("年度月份");
            // Stored in the order of the dates, as the result reads them back: the joined
            // text would put "202412" before "20243".
            order = QStringLiteral(" order by min(year(%1)), min(month(%1))").arg(arg);
        }
        // The grouping text comes first and the number second, because BindCharts takes labels
        // from column 0 and values from column 1. That is why sumBy2 is added behind the sum.
        select = key + QStringLiteral(" as ") + q(alias) + QStringLiteral(", sum(") + F
                 + QStringLiteral(") as ") + q(QStringLiteral("求和"));
        group = key;
        // The second field splits each period further: one year with three values of sumBy2 gives
        // three rows with the same year text.
        if (!s.sumBy2.isEmpty()) {
            select += QStringLiteral(", ") + q(s.sumBy2);
            group += QStringLiteral(", ") + q(s.sumBy2);
        }
    } else if (!s.sumBy.isEmpty()) {
        select = q(s.sumBy) + QStringLiteral(", sum(") + F + QStringLiteral(") as ")
                 + q(QStringLiteral("求和"));
        group = q(s.sumBy);
    } else {
        // A caption with parentheses names no column: the field names it.
        const bool bare = s.caption.contains(u'(') || s.caption.contains(u')');
        select = F + (bare ? QString() : QStringLiteral(" as ") + q(s.caption))
                 + QStringLiteral(", count(") + F + QStringLiteral(") as ")
                 + q(QStringLiteral("计数"));
        group = F;
    }
    return QStringLiteral("create temp table ") + q(QStringLiteral("TJTmp"))
           + QStringLiteral(" as select ") + select + QStringLiteral(" from ") + q(s.table)
           + CoreSql::WhereOf(s.conditions) + QStringLiteral(" group by ") + group + order;
}

// The result depends on CurUserLevel. Level 0 keeps the filter as given, level 1 has the
// department condition joined to it, and other levels get the department condition alone. The
// column is CurAppDeptField, or 部门 when that is blank.
QString LevelFilter(const QString &table, const QString &filter)
{
    if (CurUserLevel == 0)
        return filter;
    const QString column = CurAppDeptField.trimmed().isEmpty() ? QStringLiteral("部门")
                                                               : CurAppDeptField.trimmed();
    bool hasDept = false;
    try {
        QSqlQuery probe = Db::run(Db::shared(), QStringLiteral("select * from ") + q(table)
                                                    + QStringLiteral(" where 1=0"));
        // The select returns no rows; its record is wanted for the column names, compared without
        // regard to case.
        const QSqlRecord rec = probe.record();
        for (int i = 0; i < rec.count() && !hasDept; ++i)
            hasDept = rec.fieldName(i).compare(column, Qt::CaseInsensitive) == 0;
    } catch (const DbError &) {
    }
    if (CurUserLevel != 1)
        // The table keeps no department: the grid window shows all its rows, and so do we.
        return hasDept ? DeptCondition(column) : QString();
    // A manager counts his department's rows as the main window's statistics give them, on
    // whichever route the wizard was opened (the grid window hands over its filter alone).
    if (!hasDept || CurAppDeptField.trimmed().isEmpty())
        return filter;
    const QString dept = DeptCondition(column);
    const QString base = filter.trimmed();
    if (base.isEmpty())
        return dept;
    // The filter may hold the department condition already, for instance when openItems stored it
    // in CurFilterSQL at an earlier opening; it is then not added again.
    if (base.contains(dept, Qt::CaseInsensitive))
        return base;
    // The brackets keep an "or" inside the filter from escaping the department condition: "a or b"
    // joined to D becomes "(a or b) and (D)".
    return QLatin1Char('(') + base + QStringLiteral(") and (") + dept + QLatin1Char(')');
}

QString DatePeriod(const QString &field, const QDate &from, const QDate &to)
{
    // An invalid date at either end gives an empty text, which the callers store as no date
    // condition.
    if (!from.isValid() || !to.isValid())
        return QString();
    // For the year 2024 the period runs from 2024-01-01 up to and including 2024-12-31 23:59:59.
    const SqlDialect &d = Db::dialect();
    const QString f = q(field);
    // The last day counts to its end: date-time values of that day are in.
    return f + QStringLiteral(">=") + d.dateLiteral(from) + QStringLiteral(" and ") + f
           + QStringLiteral("<=") + d.dateTimeLiteral(QDateTime(to, QTime(23, 59, 59)));
}

namespace {

const QString StatsProgressLabel = QStringLiteral("正在统计数据");

// The rows of the table (0 when it cannot be counted): what a statistics over it reads.
qint64 TableRows(const QString &table)
{
    // Counts without any condition, so the number is an upper bound for a filtered statistics. It
    // feeds the progress bar only; a failure may therefore pass as 0.
    try {
        return Db::scalar(Db::shared(), QStringLiteral("select count(*) from ") + q(table))
            .toLongLong();
    } catch (const std::exception &) {
        return 0;   // the statistics' own statement reports what is wrong
    }
}

} // namespace

// Fills the temporary table number n with one row per range line: its text and how many records
// have an age in that range. The dates are first gathered by age in whole numbers, then each line
// adds up the ages it holds. Stored values that give no valid date count nowhere. The errors of
// the later statements go to the caller.
void BuildRangeTable(int n, const QString &table, const QString &dateField,
                     const QStringList &rangeLines, const QString &condition)
{
    Db::Connection &c = Db::shared();
    // The number is the field's index in DateCountFields; OpenRangeTable and the destructor
    // rebuild the same name from it.
    const QString work = QStringLiteral("tjtmp") + QString::number(n);
    try {
        Db::run(c, QStringLiteral("create temp table ") + work
                       + QStringLiteral(" (分类 varchar(20), 计数 varchar(10))"));
    } catch (const DbError &) {
        // Already there from an earlier opening on this connection: emptied below.
    }
    Db::run(c, QStringLiteral("delete from ") + work);
    // Each stored date is read once with the number of records holding it (many records share
    // a date), so that a large table is not carried row by row through the driver; the bar
    // follows the records counted (the table's rows at most).
    WorkProgress progress(StatsProgressLabel, 0);
    const qint64 all = TableRows(table);
    // The progress bar takes int, so larger counts are cut to 1 << 30 here and at each step.
    progress.setTotal(int(qMin<qint64>(all, 1 << 30)));
    progress.expectRows(all);
    std::map<int, int> ages;
    QSqlQuery rows = Db::run(c, QStringLiteral("select ") + q(dateField)
                                    + QStringLiteral(", count(*) from ") + q(table)
                                    + CoreSql::WhereOf({condition}) + QStringLiteral(" group by ")
                                    + q(dateField));
    qint64 read = 0;
    while (rows.next()) {
        const int records = rows.value(1).toInt();
        // The running count is raised inside the argument. Three dates held by 5, 2 and 4 records
        // move the bar to 5, 7 and 11, not to 1, 2 and 3.
        progress.step(int(qMin<qint64>(read += records, 1 << 30)));
        const QDate d = dateOf(rows.value(0));
        if (d.isValid())
            ages[YearsSince(d)] += records;
    }
    // Each line is counted on its own, so overlapping lines count a record more than once. With
    // ages 20 (3 records) and 35 (2 records), a line holding both gets 5. A line that holds no age
    // is stored with 0.
    for (const QString &line : rangeLines) {
        const RangeLine r = ParseRangeLine(line);
        int count = 0;
        for (const auto &[age, k] : ages) {
            if (r.holds(age))
                count += k;
        }
        Db::run(c, QStringLiteral("insert into ") + work + QStringLiteral(" (分类, 计数) values (?, ?)"),
                Db::positional({line.trimmed(), QString::number(count)}));
    }
}

} // namespace StatWizard

// ---- window ------------------------------------------------------------------------------------

void TfrmTJWizard::setQueryDialog(QueryDialogFn fn) { queryDialog = std::move(fn); }
void TfrmTJWizard::setPrinterSetup(PrinterSetupFn fn) { printerSetup = std::move(fn); }

// All three sets use the shared connection, which the temporary tables depend on, since they exist
// only on the connection that made them. m_table supplies the fields of the counted table, m_query
// goes to the query dialog, and m_result feeds grid and charts. The lists stay empty until the
// window is shown.
TfrmTJWizard::TfrmTJWizard(const QString &title, QWidget *parent)
    : QDialog(parent), StatTitle(title)
{
    setObjectName(QStringLiteral("frmTJWizard"));
    setWindowTitle(title + QStringLiteral("数据统计"));
    setModal(true);
    m_table = new DataSet(Db::shared(), this);
    m_query = new DataSet(Db::shared(), this);
    m_result = new DataSet(Db::shared(), this);
    m_result->setObjectName(QStringLiteral("ADOQuery1"));
    m_resultSource = new DataSource(m_result, this);
    buildWindow();
}

TfrmTJWizard::~TfrmTJWizard()
{
    // The result reads TJTmp: let it go before the table does.
    m_result->close();
    DropNumberedTables(QStringLiteral("tjtmp"), int(DateCountFields.size()));
    DropTable(QStringLiteral("TJTmp"));
}

void TfrmTJWizard::buildWindow()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *titlePanel = new QLabel(StatTitle + QStringLiteral("数据统计分析图表"), this);
    titlePanel->setObjectName(QStringLiteral("TitlePanel"));
    titlePanel->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold; padding: 8px;"
                                             "background: #E8EEF8;"));
    root->addWidget(titlePanel);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    root->addWidget(m_splitter, 1);

    // The tree panel and its show/hide buttons.
    m_treePanel = new QWidget(m_splitter);
    m_treePanel->setObjectName(QStringLiteral("TreePanel"));
    auto *tl = new QVBoxLayout(m_treePanel);
    tl->setContentsMargins(2, 2, 2, 2);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("统计资源"), m_treePanel), 1);
    auto *closeTree = new QToolButton(m_treePanel);
    closeTree->setObjectName(QStringLiteral("btnCloseTree"));
    closeTree->setText(QStringLiteral("×"));
    closeTree->setToolTip(QStringLiteral("关闭"));
    head->addWidget(closeTree);
    tl->addLayout(head);
    TreeView1 = new QTreeWidget(m_treePanel);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    tl->addWidget(TreeView1, 1);

    auto *right = new QWidget(m_splitter);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(right);
    m_hideButton = new QToolButton(right);
    m_hideButton->setObjectName(QStringLiteral("btnHideTree"));
    m_hideButton->setText(QStringLiteral("‹"));
    m_hideButton->setToolTip(QStringLiteral("不显示统计资源"));
    m_showButton = new QToolButton(right);
    m_showButton->setObjectName(QStringLiteral("btnShowTree"));
    m_showButton->setText(QStringLiteral("›"));
    m_showButton->setToolTip(QStringLiteral("显示统计资源"));
    m_showButton->hide();
    bar->addWidget(m_hideButton);
    bar->addWidget(m_showButton);
    const auto tool = [&](const QString &name, const QString &text) {
        auto *b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        return b;
    };
    m_queryButton = tool(QStringLiteral("btnQuery"), QStringLiteral("查询"));
    m_queryButton->setCheckable(true);
    QToolButton *custom = tool(QStringLiteral("btnCustom"), QStringLiteral("自定义"));
    // A tool bar shows its widgets through their actions, so the action has to be hidden, not just
    // the button. The line relies on the button having been added last and must directly follow
    // its creation.
    bar->actions().last()->setVisible(false);
    custom->hide();
    QToolButton *print = tool(QStringLiteral("btnPrint"), QStringLiteral("打印"));
    QToolButton *excel = tool(QStringLiteral("btnExcel"), QStringLiteral("Excel"));
    QToolButton *save = tool(QStringLiteral("btnSave"), QStringLiteral("保存"));
    QToolButton *close = tool(QStringLiteral("btnClose"), QStringLiteral("关闭"));
    rl->addWidget(bar);

    PageControl1 = new QTabWidget(right);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    rl->addWidget(PageControl1, 1);

    // Page 统计图: the two charts and their options.
    auto *chartPage = new QWidget(PageControl1);
    auto *cl = new QVBoxLayout(chartPage);
    m_charts = new QStackedWidget(chartPage);
    QString missing;
    // When the module cannot be loaded, m_chartPanel stays null; the chart methods test it, and
    // page 0 of the stack is then the label with the reason.
    if (auto *charts = LoadProgramModule<Charts::Module>("charts", QStringLiteral("统计图"),
                                                         &missing)) {
        m_chartPanel = charts->create(m_charts);
        m_charts->addWidget(m_chartPanel->barView());
        m_charts->addWidget(m_chartPanel->pieView());
    } else {
        // The table of the result still works; the page says why it has no chart.
        auto *why = new QLabel(missing, m_charts);
        why->setObjectName(QStringLiteral("ChartsMissing"));
        why->setWordWrap(true);
        why->setAlignment(Qt::AlignCenter);
        m_charts->addWidget(why);
    }
    cl->addWidget(m_charts, 1);

    auto *options = new QHBoxLayout;
    auto *typeBox = new QGroupBox(QStringLiteral("类型"), chartPage);
    auto *typeLayout = new QHBoxLayout(typeBox);
    RadioGroup1 = new QButtonGroup(this);
    const QStringList types = {QStringLiteral("直方"), QStringLiteral("饼状")};
    // Id 1 means pie: currentChart, applyStyle and chartTypeChanged test for that number.
    for (int i = 0; i < 2; ++i) {
        auto *r = new QRadioButton(types[i], typeBox);
        r->setObjectName(QStringLiteral("RadioGroup1_") + QString::number(i));
        RadioGroup1->addButton(r, i);
        typeLayout->addWidget(r);
    }
    RadioGroup1->button(0)->setChecked(true);
    options->addWidget(typeBox);
    options->addWidget(new QLabel(QStringLiteral("风格"), chartPage));
    combStyle = new QComboBox(chartPage);
    combStyle->setObjectName(QStringLiteral("combStyle"));
    combStyle->addItems(Styles);
    options->addWidget(combStyle);
    const auto check = [&](const QString &name, const QString &text, const QString &hint) {
        auto *b = new QCheckBox(text, chartPage);
        b->setObjectName(name);
        b->setChecked(true);
        b->setToolTip(hint);
        options->addWidget(b);
        return b;
    };
    CheckBox2 = check(QStringLiteral("CheckBox2"), QStringLiteral("3D"), QString());
    CheckBox1 = check(QStringLiteral("CheckBox1"), QStringLiteral("分类"), QString());
    ISNull = check(QStringLiteral("ISNull"), QStringLiteral("空值"),
                   QStringLiteral("统计定义的值"));
    checkfill = check(QStringLiteral("checkfill"), QStringLiteral("未填"),
                      QStringLiteral("统计未填数"));

    PanelGroup = new QWidget(chartPage);
    auto *pg = new QHBoxLayout(PanelGroup);
    pg->setContentsMargins(0, 0, 0, 0);
    pg->addWidget(new QLabel(QStringLiteral("求和："), PanelGroup));
    cmbGroupby = new QComboBox(PanelGroup);
    cmbGroupby->setObjectName(QStringLiteral("cmbGroupby"));
    pg->addWidget(cmbGroupby);
    PanelGroup->hide();
    options->addWidget(PanelGroup);

    PanelGroup1 = new QWidget(chartPage);
    auto *pg1 = new QHBoxLayout(PanelGroup1);
    pg1->setContentsMargins(0, 0, 0, 0);
    GroupDate = new QButtonGroup(this);
    const QStringList dateGroups = {QStringLiteral("年月"), QStringLiteral("按年")};
    // Id 1 groups by year; RunGroupStatistics takes the other choice as year and month.
    for (int i = 0; i < 2; ++i) {
        auto *r = new QRadioButton(dateGroups[i], PanelGroup1);
        r->setObjectName(QStringLiteral("GroupDate_") + QString::number(i));
        GroupDate->addButton(r, i);
        pg1->addWidget(r);
    }
    GroupDate->button(0)->setChecked(true);
    cmbGroupby1 = new QComboBox(PanelGroup1);
    cmbGroupby1->setObjectName(QStringLiteral("cmbGroupby1"));
    pg1->addWidget(cmbGroupby1);
    PanelGroup1->hide();
    options->addWidget(PanelGroup1);
    options->addStretch(1);
    cl->addLayout(options);

    DatePanel = new QWidget(chartPage);
    DatePanel->setObjectName(QStringLiteral("DatePanel"));
    auto *dl = new QHBoxLayout(DatePanel);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(new QLabel(QStringLiteral("按日期查询:"), DatePanel));
    m_dateKind = new QButtonGroup(this);
    const QStringList kinds = {QStringLiteral("本年度"), QStringLiteral("指定范围"),
                               QStringLiteral("全部"), QStringLiteral("指定年度")};
    // The index becomes the button id and is compared with DateKind, so the captions above must
    // keep the order of that enum.
    for (int i = 0; i < kinds.size(); ++i) {
        auto *r = new QRadioButton(kinds[i], DatePanel);
        r->setObjectName(QStringLiteral("DateKind_") + QString::number(i));
        m_dateKind->addButton(r, i);
        dl->addWidget(r);
    }
    m_dateKind->button(All)->setChecked(true);
    m_dateField = new QComboBox(DatePanel);
    m_dateField->setObjectName(QStringLiteral("cmbDateField"));
    dl->addWidget(m_dateField);
    m_rangePanel = new QWidget(DatePanel);
    auto *rp = new QHBoxLayout(m_rangePanel);
    rp->setContentsMargins(0, 0, 0, 0);
    const auto dateEdit = [&](const QString &name) {
        auto *e = new QDateEdit(m_rangePanel);
        e->setObjectName(name);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setCalendarPopup(true);
        return e;
    };
    rp->addWidget(new QLabel(QStringLiteral("开始日期"), m_rangePanel));
    m_from = dateEdit(QStringLiteral("DateFrom"));
    rp->addWidget(m_from);
    rp->addWidget(new QLabel(QStringLiteral("终止日期"), m_rangePanel));
    m_to = dateEdit(QStringLiteral("DateTo"));
    rp->addWidget(m_to);
    auto *run = new QPushButton(QStringLiteral("统计"), m_rangePanel);
    run->setObjectName(QStringLiteral("btnRangeRun"));
    rp->addWidget(run);
    m_rangePanel->hide();
    dl->addWidget(m_rangePanel);
    m_yearPanel = new QWidget(DatePanel);
    auto *yp = new QHBoxLayout(m_yearPanel);
    yp->setContentsMargins(0, 0, 0, 0);
    yp->addWidget(new QLabel(QStringLiteral("年度："), m_yearPanel));
    m_year = new QComboBox(m_yearPanel);
    m_year->setObjectName(QStringLiteral("cmbYear"));
    m_year->setEditable(true);
    // The list ends at the current year, but the box can be edited: yearEdited accepts years from
    // 1900 to 2098.
    for (int y = 1998; y <= Clock::today().year(); ++y)
        m_year->addItem(QString::number(y));
    yp->addWidget(m_year);
    m_yearPanel->hide();
    dl->addWidget(m_yearPanel);
    dl->addStretch(1);
    cl->addWidget(DatePanel);
    PageControl1->addTab(chartPage, QStringLiteral("统计图"));

    // Page 统计表.
    DBGrid1 = new DataGrid(PageControl1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(m_resultSource);
    DBGrid1->setStriped(true);
    DBGrid1->setSelectionKind(DataGrid::SelectionKind::Row);
    DBGrid1->setToolTip(QStringLiteral("双击鼠标左键显示明细信息"));
    PageControl1->addTab(DBGrid1, QStringLiteral("统计表"));

    m_splitter->setStretchFactor(1, 1);

    // CurrentNode is set before the run because RunGroupStatistics sums by the chosen field only
    // when a node has been clicked. The top node has no parent: a click on it shows the sum box
    // and runs nothing.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        CurrentNode = item;
        PanelGroup->show();
        if (item->parent())
            RunItem(item->text(0));
    });
    // Charts are filled only while their page is in front. RunItem skips them on the table page,
    // so coming back to page 0 has to bind them to the latest result.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 0)
            BindCharts();
        else
            fitColumns();   // the grid has its width only once its page shows
    });
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this] { chartTypeChanged(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { chartTypeChanged(); });
    connect(combStyle, &QComboBox::currentIndexChanged, this, [this] { applyStyle(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { applyStyle(); });
    // clicked comes from the user alone and, unlike toggled, is not sent when code sets the box.
    connect(ISNull, &QCheckBox::clicked, this, [this] { runCurrent(); });
    connect(checkfill, &QCheckBox::clicked, this, [this] { runCurrent(); });
    connect(GroupDate, &QButtonGroup::idClicked, this, [this] { runCurrent(); });
    connect(cmbGroupby, &QComboBox::activated, this, [this] { groupBoxChanged(); });
    connect(cmbGroupby1, &QComboBox::activated, this, [this] { groupBoxChanged(); });
    connect(m_dateKind, &QButtonGroup::idClicked, this, [this] { dateChoiceClicked(); });
    connect(run, &QPushButton::clicked, this, [this] { rangeRun(); });
    // Picking a year from the list and then leaving the box can call yearEdited twice; the
    // comparison there keeps the second call from running the statistics again.
    connect(m_year, &QComboBox::textActivated, this, [this] { yearEdited(); });
    connect(m_year->lineEdit(), &QLineEdit::editingFinished, this, [this] { yearEdited(); });
    // toggled also fires when code changes the button, so queryToggled blocks its signals when it
    // puts the button back up.
    connect(m_queryButton, &QToolButton::toggled, this, [this](bool down) { queryToggled(down); });
    connect(print, &QToolButton::clicked, this, [this] { PrintChart(); });
    connect(excel, &QToolButton::clicked, this, [this] { ExportExcel(); });
    connect(save, &QToolButton::clicked, this, [this] { saveClicked(); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    connect(closeTree, &QToolButton::clicked, this, [this] { hideTree(); });
    connect(m_hideButton, &QToolButton::clicked, this, [this] { hideTree(); });
    connect(m_showButton, &QToolButton::clicked, this, [this] { showTree(); });
}

void TfrmTJWizard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmTJWizard::FormShow()
{
    // A window can be shown more than once, for instance after being minimized. A second pass
    // would add all fields to the lists and boxes again.
    if (m_opened)
        return;
    m_opened = true;
    const QDate today = Clock::today();
    m_from->setDate(today.addDays(-30));
    m_to->setDate(today);
    m_year->setCurrentText(QString::number(today.addDays(-365).year()));

    // The width is kept per title. Values below 10 fall back to 161, among them the 1 that
    // saveTreeWidth writes for a hidden tree.
    int width = ShopIni().readInteger(WidthSection, StatTitle, 161);
    if (width < 10)
        width = 161;
    m_treeWidth = width;
    m_splitter->setSizes({width, qMax(400, this->width() - width)});

    openItems();
    TreeView1->setFocus();
    // With a single item there is nothing to choose, so the tree stays hidden and the first item
    // is run without a click.
    m_treePanel->setVisible(ListBox1.size() > 1);
    if (!ListBox1.isEmpty())
        RunItem(ItemCaptions.first());
    // RunItem may have set this index already with the signals blocked. Setting the same index
    // again sends no signal, so the style is applied by a direct call.
    combStyle->setCurrentIndex(LabelPercentTotal);
    applyStyle();
}

// Finds the table to count, its rights and its fields, and fills the tree. In the plain mode the
// title itself is the table name and the table's own fields are listed; otherwise table, captions
// and ranges come from the application's settings. ListBox1 and ItemCaptions run in parallel,
// field and caption under one index. Failed lookups are passed over, so the window still opens
// with whatever could be read.
void TfrmTJWizard::openItems()
{
    m_plain = NoSystemTables || StatWizardMode;
    const QString table0 = m_plain ? StatTitle : QString();
    if (!m_plain) {
        QString alias, table;
        try {
            GetAppTables(alias, table);
        } catch (const std::exception &) {
        }
        StatTable = table;
    } else {
        StatTable = table0;
    }
    // The level's restriction is settled before anything is counted and written back to the global
    // CurFilterSQL. OpenFilter keeps it for the life of the window; BaseCondition starts out equal
    // and is what the query button changes and later resets.
    CurFilterSQL = StatWizard::LevelFilter(StatTable, CurFilterSQL);
    OpenFilter = CurFilterSQL;
    BaseCondition = OpenFilter.trimmed();

    try {
        m_table->setSql(QStringLiteral("select * from ") + q(StatTable));
        m_table->open();
    } catch (const std::exception &) {
    }
    // Fields the user may not read are neither counted nor offered to sum or group by; his
    // print and export rights grey the outputs. They are the rights on the application counted:
    // the main window's menu opens its statistics while the current application may still be
    // the one entered before.
    m_output = OutputGate::forCurrentApplication();
    if (!m_plain) {
        try {
            // The current application's rights stand only if its title equals this window's title.
            // Otherwise the application is looked up by title, and when none is found or the
            // lookup fails, a default-made gate takes over.
            const std::optional<AppRecord> current = ReadAppRecord(CurAppID.toInt());
            if (!current || current->title != StatTitle.trimmed()) {
                const std::optional<AppRecord> app = FindAppRecord(StatTitle.trimmed());
                m_output = app ? OutputGate::forApplication(app->id, app->shareFlag)
                               : OutputGate();
            }
        } catch (const std::exception &) {
            m_output = OutputGate();
        }
    }
    // The comparison with a QByteArray compares the characters; two plain char pointers would
    // compare addresses.
    for (const char *name : {"btnPrint", "btnExcel", "btnSave"}) {
        if (auto *b = findChild<QToolButton *>(QLatin1String(name)))
            b->setEnabled(name == QByteArray("btnPrint") ? m_output.mayPrint()
                                                         : m_output.mayExport());
    }
    const FieldAccess &access = m_output.fields();
    // This goes before the loops below, which leave out fields that are not Visible().
    access.applyTo(*m_table);
    if (m_plain) {
        // The boxes get just an empty entry in this mode, so G stays empty in RunGroupStatistics
        // and items are counted, never summed.
        cmbGroupby->addItem(QString());
        cmbGroupby1->addItem(QString());
        static const QList<FieldKind> counted = {
            FieldKind::String,   FieldKind::SmallInt, FieldKind::Integer,  FieldKind::Word,
            FieldKind::Boolean,  FieldKind::Float,    FieldKind::Currency, FieldKind::BCD,
            FieldKind::Date,     FieldKind::Time,     FieldKind::DateTime, FieldKind::Bytes,
            FieldKind::FixedChar, FieldKind::WideString};
        for (int i = 0; i < m_table->fieldCount(); ++i) {
            const Field *f = m_table->field(i);
            if (!counted.contains(f->kind()) || !f->Visible()
                || GridRules::IsAttachmentExtension(*m_table, f->fieldName()))
                continue;
            ListBox1 << f->fieldName();
            ItemCaptions << f->fieldName();
            if (f->kind() == FieldKind::Date || f->kind() == FieldKind::DateTime) {
                m_dateField->addItem(f->fieldName());
                m_dateChoice << f->fieldName();
            }
        }
        // A combo box selects its first item by itself when it is filled. Index -1 undoes that,
        // and rebuildDateCondition then gives no condition until the user picks a date field.
        m_dateField->setCurrentIndex(-1);
    } else {
        QString captions, names;
        try {
            GetCountFields(StatTitle, captions, names);
        } catch (const std::exception &) {
        }
        ListBox1 = lines(names);
        ItemCaptions = lines(captions);
        // Missing captions are replaced by the field names: fields a, b, c with the one caption A
        // become A, b, c.
        while (ItemCaptions.size() < ListBox1.size())
            ItemCaptions << ListBox1.at(ItemCaptions.size());
        // Going backwards keeps the indexes still to be visited valid after a removal. Both lists
        // lose the same entry, or captions would point at other fields.
        for (int i = int(ListBox1.size()) - 1; i >= 0; --i) {
            if (!access.canRead(ListBox1.at(i).trimmed())) {
                ListBox1.removeAt(i);
                ItemCaptions.removeAt(i);
            }
        }
        for (int i = 0; i < m_table->fieldCount(); ++i) {
            const Field *f = m_table->field(i);
            const FieldKind k = f->kind();
            // An attachment's extension goes with its attachment: nothing to count or sum by.
            if (!f->Visible() || GridRules::IsAttachmentExtension(*m_table, f->fieldName()))
                continue;
            if (k == FieldKind::String || k == FieldKind::WideString) {
                cmbGroupby->addItem(f->fieldName());
                cmbGroupby1->addItem(f->fieldName());
            } else if (k == FieldKind::Date || k == FieldKind::DateTime) {
                // Date fields can be chosen for the sum as well. Their names also go into
                // DateFields, by which groupBoxChanged decides whether to offer the year and month
                // choice.
                cmbGroupby->addItem(f->fieldName());
                DateFields << f->fieldName();
                QString shown = f->fieldName();
                try {
                    shown = GetGridTitleCaption(StatTitle, f->fieldName());
                } catch (const std::exception &) {
                }
                // The box shows a caption, while m_dateChoice holds the field name at the same
                // index. The two have to grow together, since rebuildDateCondition looks the name
                // up by the box's index.
                m_dateField->addItem(shown);
                m_dateChoice << f->fieldName();
            }
        }
        // Both start empty: a clicked item is counted until a field to sum by is chosen.
        cmbGroupby->insertItem(0, QString());
        cmbGroupby->setCurrentIndex(0);
        cmbGroupby1->insertItem(0, QString());
        cmbGroupby1->setCurrentIndex(0);
        DatePanel->setVisible(!DateFields.isEmpty());
        if (!DateFields.isEmpty())
            m_dateField->setCurrentIndex(0);
        try {
            QString dateCount;
            GetDateCountFields(StatTitle, dateCount);
            DateCountFields = access.readable(lines(dateCount));
            for (QString &f : DateCountFields)
                f = f.trimmed();
        } catch (const std::exception &) {
        }
        // Departments see their own records in the range tables as well.
        for (int n = 0; n < DateCountFields.size(); ++n) {
            // Each field has its own try block, so one bad range text does not stop the others
            // from being built. The tables are filled once at opening; RunItem later only reads
            // them.
            try {
                RangeLines = lines(GetRangeText(StatTitle, DateCountFields.at(n)));
                StatWizard::BuildRangeTable(n, StatTable, DateCountFields.at(n), RangeLines,
                                            OpenFilter);
            } catch (const std::exception &) {
            }
        }
    }

    auto *top = new QTreeWidgetItem(TreeView1, {QStringLiteral("统计项目")});
    for (const QString &caption : ItemCaptions)
        new QTreeWidgetItem(top, {caption.trimmed()});
    TreeView1->expandAll();
}

QString TfrmTJWizard::condition() const
{
    return CoreSql::WhereOf({BaseCondition, DateCondition});
}

// Runs the statistics of the item with this caption and refreshes grid and charts. The caption is
// looked up trimmed, and the first match wins when two are equal; an unknown one leaves everything
// as it was. A field in DateCountFields has a ready range table, so it is opened by number; the
// others are grouped anew.
void TfrmTJWizard::RunItem(const QString &caption)
{
    int index = -1;
    for (int i = 0; i < ItemCaptions.size(); ++i) {
        if (ItemCaptions.at(i).trimmed() == caption.trimmed()) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    m_caption = ItemCaptions.at(index).trimmed();
    // This follows the new m_caption, because the emptied charts already take their title from it.
    unbindCharts();
    ItemField = ListBox1.at(index).trimmed();
    // The old result must be closed before RunGroupStatistics drops the TJTmp it reads from.
    m_result->close();
    const int n = int(DateCountFields.indexOf(ItemField));
    try {
        if (n >= 0)
            OpenRangeTable(n);
        else
            RunGroupStatistics();
    } catch (const std::exception &) {
        // A statement the database rejects leaves the result empty, as the grid then shows.
    }
    // The columns differ from one result to the next, 求和 in one and 计数 in another, so they are
    // made again from the new fields.
    DBGrid1->buildDefaultColumns();
    m_columnMargin = n >= 0 ? 25 : 20;
    fitColumns();
    if (n < 0) {
        // The signal is held back because the charts are still empty here. BindCharts below
        // applies the style once the values are in.
        const QSignalBlocker block(combStyle);
        combStyle->setCurrentIndex(LabelPercentTotal);
    }
    if (PageControl1->currentIndex() == 0)
        BindCharts();
}

void TfrmTJWizard::fitColumns()
{
    const int cols = DBGrid1->columnCount();
    if (cols == 0)
        return;
    DBGrid1->beginColumnChanges();
    // The width is shared equally less the margin, with a floor of 40: a grid 800 wide with two
    // columns and a margin of 20 gives 380 each.
    for (int i = 0; i < cols; ++i)
        DBGrid1->column(i).width = qMax(40, DBGrid1->width() / cols - m_columnMargin);
    DBGrid1->endColumnChanges();
}

// Repeats the last statistics after a changed option. A clicked item is run again by its text.
// Before any click it is the last caption run, or the first item. With the top node selected
// nothing is run.
void TfrmTJWizard::runCurrent()
{
    if (CurrentNode && CurrentNode->parent())
        RunItem(CurrentNode->text(0));
    else if (!CurrentNode && !ItemCaptions.isEmpty())
        RunItem(m_caption.isEmpty() ? ItemCaptions.first() : m_caption);
}

// Builds TJTmp from the chosen item, the sum boxes and both conditions, then opens it as the
// result. The blank and zero rows have to be added before the set is opened, since it would not
// show rows written afterwards. Errors of the main statements go up to RunItem, while a failure of
// the display formats leaves the result standing.
void TfrmTJWizard::RunGroupStatistics()
{
    DropTable(QStringLiteral("TJTmp"));
    StatGroupQuery query;
    query.table = StatTable;
    query.field = ItemField;
    query.caption = m_caption;
    const QString G = cmbGroupby->currentText().trimmed();
    // groupBoxChanged shows PanelGroup1 only for a date field, so its visibility tells a sum by
    // period from a plain sum. With no field chosen in the first box the query stays a count.
    if (PanelGroup1->isVisibleTo(this) && !G.isEmpty()) {
        query.sumBy = G;
        query.sumBy2 = cmbGroupby1->currentText().trimmed();
        query.dates = GroupDate->checkedId() == 1 ? StatGroupQuery::ByYear
                                                  : StatGroupQuery::ByYearMonth;
    } else if (!G.isEmpty() && CurrentNode) {
        query.sumBy = G;
    }
    query.conditions = {BaseCondition, DateCondition};
    // The grouping is one statement over the whole table: a busy bar, up before it starts.
    WorkProgress progress(StatWizard::StatsProgressLabel, 0);
    progress.expectRows(StatWizard::TableRows(StatTable));
    Db::run(Db::shared(), StatWizard::GroupStatement(query));
    AddBlankCounts();
    m_result->setSql(QStringLiteral("select * from ") + q(QStringLiteral("TJTmp")));
    m_result->open();
    progress.finish();
    // The sum of a money field is money: its export keeps the amounts exactly, as money.
    const Field *summed = m_table->active() ? m_table->findField(ItemField) : nullptr;
    if (Field *sum = m_result->findField(QStringLiteral("求和")); sum && summed)
        sum->setMoney(summed->isMoney());
    try {
        ApplyDisplayFormats(m_resultSource, StatTitle);
    } catch (const std::exception &) {
    }
}

// Completes a count with rows the grouping cannot supply: the number of records without a value,
// and a 0 for list values that no record has. It works on TJTmp directly and takes the first
// column's name from the table, as that may be a caption or the field name.
void TfrmTJWizard::AddBlankCounts()
{
    Db::Connection &c = Db::shared();
    const QString tj = q(QStringLiteral("TJTmp"));
    QSqlQuery probe = Db::run(c, QStringLiteral("select * from ") + tj + QStringLiteral(" where 1=0"));
    const QSqlRecord rec = probe.record();
    if (rec.count() < 2)
        return;
    const QString N0 = q(rec.fieldName(0));
    // count(field) passes over nulls, so the null group of a count would stand there with 0. The
    // row is removed here and, if 未填 is checked, replaced by a counted one.
    Db::run(c, QStringLiteral("delete from ") + tj + QStringLiteral(" where ") + N0
                   + QStringLiteral(" is null"));
    // A result without 计数 is a sum; the rows below belong to counts alone.
    if (rec.indexOf(QStringLiteral("计数")) < 0)
        return;
    const QString insert = QStringLiteral("insert into ") + tj + QStringLiteral(" (") + N0
                           + QStringLiteral(", ") + q(QStringLiteral("计数"))
                           + QStringLiteral(") values (?, ?)");
    if (checkfill->isChecked()) {
        try {
            const int blanks = Db::scalar(c, QStringLiteral("select count(*) from ") + q(StatTable)
                                                 + CoreSql::WhereOf({BaseCondition,
                                                         q(ItemField) + QStringLiteral(" is null")}))
                                   .toInt();
            // The row is left out when no field is blank, so a complete table shows no 未填 entry
            // with 0.
            if (blanks > 0)
                Db::run(c, insert, Db::positional({QStringLiteral("未填"), blanks}));
        } catch (const std::exception &) {
        }
    }
    if (ISNull->isChecked()) {
        try {
            TFieldChoice choice;
            QString text;
            bool listOpened = false;
            const QString keep = CurFilterSQL;   // the lookup leaves its own condition there
            GetFieldChoiceList(StatTitle, ItemField, choice, text, listOpened);
            CurFilterSQL = keep;
            // The entry that opens a selection list is a command and no value, so it is taken out
            // before the values are compared.
            QStringList values = lines(text);
            values.removeOne(QStringLiteral("列表选择..."));
            values.removeOne(QString());
            QStringList present;
            QSqlQuery have = Db::run(c, QStringLiteral("select ") + N0 + QStringLiteral(" from ") + tj);
            while (have.next())
                present << have.value(0).toString();
            // With the list values 男 and 女 and records for 男 only, 女 is added with 0. Adding each
            // new value to present keeps a value listed twice from getting two rows.
            for (const QString &v : values) {
                if (!present.contains(v)) {
                    Db::run(c, insert, Db::positional({v, 0}));
                    present << v;
                }
            }
        } catch (const std::exception &) {
        }
    }
}

void TfrmTJWizard::OpenRangeTable(int n)
{
    // The range table has only its two columns: a grouping by the sum box's field would make
    // the statement fail, so none is added.
    m_result->setSql(QStringLiteral("select 分类 as ") + q(ItemField + QStringLiteral("分类"))
                     + QStringLiteral(", 计数 from tjtmp") + QString::number(n));
    m_result->open();
}

// ---- charts ------------------------------------------------------------------------------------

void TfrmTJWizard::unbindCharts()
{
    // The lists are emptied before fillBars3d, which hands them to the 3D view as they stand; the
    // other order would leave the old bars up.
    m_chartLabels.clear();
    m_chartValues.clear();
    fillBars3d();
    if (m_chartPanel)
        m_chartPanel->clear(m_caption);
}

// Turns the open result into labels and numbers for the flat and the 3D charts. The lists are
// gathered locally and stored only when all rows are usable, so a refused result leaves the charts
// empty rather than half filled.
void TfrmTJWizard::BindCharts()
{
    unbindCharts();
    if (!m_result->active())
        return;
    QStringList labels;
    QList<double> values;
    // The charts need a label and a number column. The flag also ends the loop: the first value
    // that is no number sets it to false. A null skips the conversion, counts as 0 and leaves the
    // flag alone.
    bool ok = m_result->fieldCount() >= 2;
    for (int row = 0; ok && row < m_result->recordCount(); ++row) {
        const QVariant v = m_result->cellValue(row, 1);
        const double d = v.isNull() ? 0 : v.toString().trimmed().toDouble(&ok);
        labels << m_result->cellValue(row, 0).toString();
        values << d;
    }
    // Thousands of bars or slices cannot be read, and the chart library adds and removes its
    // legend markers in quadratic time (minutes for 20,000 goods): such a result stays a table.
    if (!ok || values.size() > MaxChartCategories) {
        Msg::warning(ChartWarning);
        return;
    }
    m_chartLabels = labels;
    m_chartValues = values;
    fillBars3d();
    if (m_chartPanel)
        m_chartPanel->setValues(labels, values, m_caption);
    // The chart the type and "3D" ask for comes to the front, with its style.
    chartTypeChanged();
}

// Gives the flat view for the chosen type. Without the chart module it is the label with the
// reason, the stack's first page, so printing and saving still have a widget to draw.
QWidget *TfrmTJWizard::currentChart() const
{
    if (!m_chartPanel)
        return m_charts->widget(0);
    return RadioGroup1->checkedId() == 1 ? m_chartPanel->pieView() : m_chartPanel->barView();
}

void TfrmTJWizard::applyStyle()
{
    if (!m_chartPanel)
        return;
    // A combo box without a selection has index -1, which is read as the first style.
    const int style = qMax(0, combStyle->currentIndex());
    m_chartPanel->applyStyle(
        RadioGroup1->checkedId() == 1,
        [style](const QString &category, double value, double total) {
            return markText(style, category, value, total);
        },
        CheckBox1->isChecked());
}

void TfrmTJWizard::chartTypeChanged()
{
    // The test that loads the module stands last, so it is tried only for bars with "3D" checked.
    // If it fails, the flat bars are shown; the pie has no 3D form here.
    const bool bars3d = RadioGroup1->checkedId() != 1 && CheckBox2->isChecked() && ensureBars3d();
    m_charts->setCurrentWidget(bars3d ? m_bars3dView : currentChart());
    applyStyle();
}

// Makes the 3D view on first need and keeps it for the window's life; later calls return at once.
// The OpenGL probe runs once per process and its answer is kept. A failed module load is tried
// again at the next call, though its message is shown only the first time.
bool TfrmTJWizard::ensureBars3d()
{
    if (m_bars3d)
        return true;
    // Without OpenGL (a remote display, the tests' offscreen screen) the bars stay flat.
    static const bool openGl = [] {
        QOpenGLContext probe;
        return probe.create();
    }();
    if (!openGl)
        return false;
    QString missing;
    auto *module = LoadProgramModule<Bars3d::Module>("bars3d", QStringLiteral("三维图表"), &missing);
    if (!module) {
        // Said once; the bars are drawn flat meanwhile.
        static bool told = false;
        if (!std::exchange(told, true))
            Msg::warning(missing);
        return false;
    }
    m_bars3d = module->create(m_charts);
    m_bars3dView = m_bars3d->view();
    m_bars3dView->setObjectName(QStringLiteral("DBChart3D"));
    m_charts->addWidget(m_bars3dView);
    // The values were bound before this view existed, so it is filled now from the stored lists.
    fillBars3d();
    return true;
}

void TfrmTJWizard::fillBars3d()
{
    if (m_bars3d)
        m_bars3d->setBars(m_chartValues, m_chartLabels, m_caption);
}

// ---- dates -------------------------------------------------------------------------------------

void TfrmTJWizard::rebuildDateCondition()
{
    // The index may be -1 or have no counterpart in m_dateChoice; the condition then stays empty
    // and all dates are counted.
    const int i = m_dateField->currentIndex();
    const QString D = i >= 0 && i < m_dateChoice.size() ? m_dateChoice.at(i) : QString();
    DateCondition.clear();
    if (D.isEmpty())
        return;
    switch (m_dateKind->checkedId()) {
    case ThisYear: {
        const int y = Clock::today().year();
        DateCondition = StatWizard::DatePeriod(D, QDate(y, 1, 1), QDate(y, 12, 31));
        break;
    }
    case GivenYear: {
        const int y = m_year->currentText().trimmed().toInt();
        DateCondition = StatWizard::DatePeriod(D, QDate(y, 1, 1), QDate(y, 12, 31));
        break;
    }
    case Range:
        DateCondition = StatWizard::DatePeriod(D, m_from->date(), m_to->date());
        break;
    // All ends here with the condition already cleared above.
    default:
        break;
    }
}

void TfrmTJWizard::dateChoiceClicked()
{
    const int id = m_dateKind->checkedId();
    m_rangePanel->setVisible(id == Range);
    m_yearPanel->setVisible(id == GivenYear);
    // The condition has to be rebuilt before the run, because RunGroupStatistics reads
    // DateCondition and not the buttons.
    rebuildDateCondition();
    runCurrent();
}

void TfrmTJWizard::rangeRun()
{
    // Equal dates pass and cover that one day in full, since DatePeriod counts the last day to its
    // end.
    if (m_to->date() < m_from->date()) {
        Msg::show(QStringLiteral("输入日期范围错误！"), Caption, Msg::Icon::Error, Msg::Ok);
        return;
    }
    rebuildDateCondition();
    runCurrent();
}

// Takes effect only while 指定年度 is chosen. Text that is no number is ignored without a message,
// whereas a number outside 1900 to 2098 is reported. In both cases the previous condition and
// result stay.
void TfrmTJWizard::yearEdited()
{
    bool ok = false;
    const int y = m_year->currentText().trimmed().toInt(&ok);
    if (!ok)
        return;
    if (y < 1900 || y > 2098) {
        Msg::show(QStringLiteral("输入日期值错误！"), Caption, Msg::Icon::Error, Msg::Ok);
        return;
    }
    if (m_dateKind->checkedId() != GivenYear)
        return;
    // Leaving the box without a change also ends up here; the statistics, which read the whole
    // table, run again only if the condition differs.
    const QString before = DateCondition;
    rebuildDateCondition();
    if (DateCondition != before)
        runCurrent();
}

// A date field in the first box brings up the second box and the year or month choice. The panel
// has to be switched before the run, as RunGroupStatistics goes by its visibility. Before an item
// is clicked the panel stays hidden.
void TfrmTJWizard::groupBoxChanged()
{
    const bool dates = CurrentNode && DateFields.contains(cmbGroupby->currentText().trimmed());
    PanelGroup1->setVisible(dates);
    runCurrent();
}

// ---- commands ----------------------------------------------------------------------------------

void TfrmTJWizard::queryToggled(bool down)
{
    // Pressing the button asks for a condition and narrows the statistics by it; releasing it
    // restores the filter of the opening. If no dialog is set or it is left without a query, the
    // button is raised again with its signals blocked, so that the release branch does not run.
    if (down) {
        if (!queryDialog || !queryDialog(this, *m_table, *m_query)) {
            const QSignalBlocker block(m_queryButton);
            m_queryButton->setChecked(false);
            return;
        }
        QString where;
        if (const TfrmQuery *builder = CachedQueryDialog(*m_query)) {
            // The builder's condition is SQL for this connection already, its restriction
            // included.
            where = builder->appliedCondition();
        } else {
            where = AddDeptFilter(m_query->sql()).trimmed();
            // Only a text that begins with "where " is used; its six characters are cut off and
            // the rest is rewritten for the connection's dialect. Any other text adds no
            // condition.
            if (where.startsWith(QStringLiteral("where "), Qt::CaseInsensitive))
                where = Db::dialect().rewriteJet(where.mid(6).trimmed());
            else
                where.clear();
        }
        // WhereOf joins the parts behind " where ", and those seven characters are cut off because
        // RunGroupStatistics passes BaseCondition to WhereOf again. OpenFilter is joined in each
        // time, so a query can narrow the opening filter but not replace it.
        BaseCondition = CoreSql::WhereOf({where, OpenFilter}).mid(7);
    } else {
        m_query->close();
        BaseCondition = OpenFilter.trimmed();
    }
    runCurrent();
}

// The permit is what lets the private printChart be called: its parameter makes it impossible to
// reach the printing without asking m_output first. The export and save commands follow the same
// pattern.
void TfrmTJWizard::PrintChart()
{
    if (const std::optional<PrintPermit> permit = m_output.print())
        printChart(*permit);
}

void TfrmTJWizard::printChart(const PrintPermit &)
{
    if (!Msg::confirm(QStringLiteral("是否确定要打印?"), Caption))
        return;
    if (!CheckPrinterInstalled())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    // The hook decides alone when it is set; the standard dialog is then not shown.
    const bool go = printerSetup ? printerSetup(this, printer)
                                 : QPrintDialog(&printer, this).exec() == QDialog::Accepted;
    if (!go)
        return;
    QPainter painter(&printer);
    currentChart()->render(&painter);
}

void TfrmTJWizard::ExportExcel()
{
    if (const std::optional<ExportPermit> permit = m_output.exportRows())
        exportExcel(*permit);
}

void TfrmTJWizard::exportExcel(const ExportPermit &permit)
{
    if (!Msg::confirm(QStringLiteral("是否确定要保存统计数据到Excel表格中?"), Caption))
        return;
    try {
        // Kept with the user's documents: the program's temp folder is emptied at exit.
        const QString file = ExportToExcel(
            *m_resultSource,
            KeptFileName(QStringLiteral("统计数据")
                             + Clock::now().toString(QStringLiteral("yyyyMMdd-hhmmss")),
                         QStringLiteral(".xlsx")),
            permit);
        // An empty name means a stopped export, so no message names a file.
        if (file.isEmpty())
            return;   // stopped through the progress window: nothing written
        MainStatus::show(QStringLiteral("统计数据已保存在：") + QDir::toNativeSeparators(file));
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
}

bool TfrmTJWizard::SaveChart(const QString &fileName)
{
    const std::optional<ExportPermit> permit = m_output.exportRows();
    return permit && saveChart(fileName, *permit);
}

bool TfrmTJWizard::saveChart(const QString &fileName, const ExportPermit &)
{
    QString name = fileName;
    // A name without an ending gets one: "chart" is saved as "chart.bmp".
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".bmp");
    if (!currentChart()->grab().save(name, "BMP")) {
        Msg::error(QStringLiteral("不能保存图片文件：") + name);
        return false;
    }
    return true;
}

void TfrmTJWizard::saveClicked()
{
    // The permit is asked for before the file dialog, so a user without the right is not made to
    // choose a name first. The same permit is then handed to saveChart.
    const std::optional<ExportPermit> permit = m_output.exportRows();
    if (!permit)
        return;
    const QString name = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                      QStringLiteral("All (*.bmp)"));
    if (!name.isEmpty())
        saveChart(name, *permit);
}

// ---- tree panel --------------------------------------------------------------------------------

void TfrmTJWizard::hideTree()
{
    // The width has to be read before the panel is hidden, because the splitter reports 0 for a
    // hidden widget. Below 2 the tree was dragged shut, and 180 is kept for its return.
    const int w = m_splitter->sizes().value(0);
    m_treeWidth = w < 2 ? 180 : w;
    m_treePanel->hide();
    m_hideButton->hide();
    m_showButton->show();
}

void TfrmTJWizard::showTree()
{
    if (m_treeWidth <= 9)
        m_treeWidth = 180;
    m_treePanel->show();
    // The tree takes its remembered width out of the total: of 1000 with a width of 180, 820 are
    // left to the right side. qMax keeps that side at 1 or more in a narrow window.
    QList<int> sizes = m_splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    m_splitter->setSizes({m_treeWidth, qMax(1, total - m_treeWidth)});
    m_showButton->hide();
    m_hideButton->show();
}

void TfrmTJWizard::saveTreeWidth()
{
    // isHidden() tells whether the panel itself was hidden, not whether the window is, so it still
    // answers rightly while the dialog closes. A hidden tree is stored as 1, which FormShow
    // replaces by 161. A panel dragged to width 0 stores the last remembered width instead.
    const int w = m_treePanel->isHidden() ? 1 : m_splitter->sizes().value(0);
    ShopIni().writeInteger(WidthSection, StatTitle, w > 0 ? w : m_treeWidth);
}

void TfrmTJWizard::closeEvent(QCloseEvent *event)
{
    saveTreeWidth();
    QDialog::closeEvent(event);
}

// The close button goes through reject() and arrives here without a close event, so the width is
// saved here too. Closing by the window frame may pass both places, which writes the same setting
// twice.
void TfrmTJWizard::done(int result)
{
    saveTreeWidth();
    QDialog::done(result);
}

// ---- entry -------------------------------------------------------------------------------------

void InstallStatWizard()
{
    // The wizard lives on the stack of this function, and exec() returns only when it is closed.
    // Its destructor then drops the temporary tables, so the next opening starts without them. The
    // given name becomes the window's title and, in the plain mode, the table name.
    AppServices::setStatWizard([](const QString &name) {
        TfrmTJWizard w(name, QApplication::activeWindow());
        w.setWindowState(Qt::WindowMaximized);
        w.exec();
    });
}
