#include "mainwin/Event.h"

#include "core/AppCatalog.h"
#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/ImportExport.h"
#include "core/OutputGate.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "mainwin/Lunar.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"
#include "platform/ui/WaitCursor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

const QStringList TfrmEvent::PeriodNames = {
    QStringLiteral("今天"), QStringLiteral("本周"), QStringLiteral("上周"), QStringLiteral("下周"),
    QStringLiteral("本月"), QStringLiteral("下月"), QStringLiteral("上月")};

namespace {
const ReminderPeriod Periods[] = {ReminderPeriod::Today,     ReminderPeriod::ThisWeek,
                                  ReminderPeriod::LastWeek,  ReminderPeriod::NextWeek,
                                  ReminderPeriod::ThisMonth, ReminderPeriod::NextMonth,
                                  ReminderPeriod::LastMonth};
}

TfrmEvent::TfrmEvent(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEvent"));
    setWindowTitle(QStringLiteral("系统提醒"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont hf = Label1->font();
    hf.setBold(true);
    hf.setPointSize(hf.pointSize() + 2);
    Label1->setFont(hf);
    Label2->setFont(hf);
    auto *header = new QHBoxLayout;
    header->addWidget(Label1);
    header->addSpacing(24);
    header->addWidget(Label2);
    header->addStretch();

    auto *periods = new QHBoxLayout;
    RadioGroup1 = new QButtonGroup(this);
    for (int i = 0; i < PeriodNames.size(); ++i) {
        auto *b = new QRadioButton(PeriodNames.at(i), this);
        RadioGroup1->addButton(b, i);
        periods->addWidget(b);
    }
    periods->addStretch();
    CheckBox1 = new QCheckBox(QStringLiteral(" 自动打开"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("系统运行时自动打开"));
    btnExcel = new QPushButton(QStringLiteral("Excel"), this);
    btnExcel->setObjectName(QStringLiteral("btnExcel"));
    btnExcel->setToolTip(QStringLiteral("保存到Excel"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    periods->addWidget(CheckBox1);
    periods->addWidget(btnExcel);
    periods->addWidget(btnClose);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Panel1 = new QLabel(QStringLiteral("系统未定义事件提醒！"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addLayout(periods);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(Panel1, 1);
    resize(860, 520);

    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int) { RadioGroup1Click(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) { queryPeriod(i); });
    connect(CheckBox1, &QCheckBox::toggled, this, [](bool on) {
        ProfileFile ini = ProgramIni();
        iniWriteBool(ini, Ini::Event, on);
    });
    connect(btnExcel, &QPushButton::clicked, this, &TfrmEvent::ExcelClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

void TfrmEvent::FormCreate()
{
    {
        WaitCursor wait;
        LoadReminders();
    }
    const QDate today = Clock::today();
    Label1->setText(QStringLiteral("%1年%2月%3日 %4")
                        .arg(today.year())
                        .arg(today.month())
                        .arg(today.day())
                        .arg(WeekDayNames.value(today.dayOfWeek() % 7)));
    Label2->setText(LunarDateText(today));
    choosePeriod(QStringLiteral("本月"));
}

void TfrmEvent::choosePeriod(const QString &name)
{
    const int id = int(PeriodNames.indexOf(name));
    if (QAbstractButton *b = RadioGroup1->button(id)) {
        b->setChecked(true);
        RadioGroup1Click();
    }
}

void TfrmEvent::LoadReminders()
{
    {
        const QSignalBlocker block(CheckBox1);
        CheckBox1->setChecked(iniReadBool(ProgramIni(), Ini::Event, true));
    }
    QList<ReminderField> fields;
    bool any = false;
    try {
        // Any marked field hides the panel, whether this user may open it or not.
        any = Db::scalar(Db::shared(), QStringLiteral("select count(*) from usys_dict t1, "
                                                      "usys_system t2 where "
                                                      "t2.Apptitle=t1.TableName and Event")
                                           + Db::dialect().boolTest(true))
                  .toInt()
            > 0;
        fields = LoadReminderFields(SharedAppList);
    } catch (const std::exception &) {
    }
    Panel1->setVisible(!any);
    PageControl1->setVisible(any);

    const QSignalBlocker block(PageControl1);
    const QDate today = Clock::today();
    for (const ReminderField &f : fields) {
        Page page;
        page.field = f;
        page.ds = new DataSet(Db::shared(), this);
        page.ds->setReadOnly(true);
        page.source = new DataSource(page.ds, page.ds);
        // A period's records come in date order: the date's index then finds and counts them
        // in one pass, where entry order read through the whole table for one day's records.
        if (!f.isAnniversary() && !f.isList())
            page.ds->setSort(f.eField);
        page.byDepartment = ReminderByDepartment(f, CurUserLevel);
        // A page that cannot open (a missing table or date field) is left out; the other
        // reminders still show.
        if (!openPage(page, InitialReminderQuery(f, today))) {
            delete page.ds;
            continue;
        }
        page.grid = new DataGrid(PageControl1);
        page.grid->setReadOnly(true);
        page.grid->setSelectionKind(DataGrid::SelectionKind::Row);
        QFont font = page.grid->contentFont();
        font.setPointSize(11);
        page.grid->setContentFont(font);
        page.grid->setTitleFont(font);
        page.grid->setDataSource(page.source);
        if (f.isAnniversary())
            page.grid->setProperty("tag", -1);
        SetupColumns(page);
        DataGrid *grid = page.grid;
        // The title says the order, and a first click on it turns the order round.
        if (const int dates = grid->findColumn(f.eField);
            dates >= 0 && !page.ds->Sort().isEmpty())
            grid->setSortMarker(dates, SortMarker::Up);
        connect(grid, &DataGrid::titleClicked, this, [grid](int column, Qt::KeyboardModifiers) {
            SortByTitleClick(*grid, column);
        });
        m_pages << page;
        PageControl1->addTab(page.grid, QString());
        setCaption(int(m_pages.size()) - 1);
    }
    PageControl1->setCurrentIndex(0);
}

bool TfrmEvent::openPage(Page &page, ReminderQuery q)
{
    DataSet *ds = page.ds;
    try {
        if (page.byDepartment)
            RestrictToDepartment(q, CurUserGroup);
        ds->close();
        ds->setSql(q.sql);
        ds->clearParams();
        for (auto it = q.params.cbegin(); it != q.params.cend(); ++it)
            ds->setParam(it.key(), it.value());
        const QString filter = ReminderFilter(page.field, CurUserLevel);
        ds->setFilter(filter);
        ds->setFiltered(!filter.trimmed().isEmpty());
        ds->open();
        return true;
    } catch (const std::exception &) {
        try {
            ds->close();
        } catch (const std::exception &) {
        }
        return false;
    }
}

namespace {

// What the grid leaves around a title (its padding, the sort marker, the line) and a cell.
constexpr int ColumnTitleMargins = 3 + 3 + 12 + 1;
constexpr int ColumnCellMargins = 3 + 3 + 1;

int textWidth(const QFontMetricsF &metrics, const QString &text)
{
    return int(std::ceil(metrics.horizontalAdvance(text)));
}

bool isReminderDateColumn(const Field *f, const ReminderField &reminder)
{
    return f
        && (f->kind() == FieldKind::Date || f->kind() == FieldKind::DateTime
            || f->fieldName().compare(reminder.eField, Qt::CaseInsensitive) == 0);
}

} // namespace

void TfrmEvent::SetupColumns(Page &page)
{
    DataGrid *grid = page.grid;
    DataSet *ds = page.ds;
    // The given widths of 32 to 64 pixels cut a four-character title onto two lines, of which
    // the title band shows half of each, and a date to "2026…": a title keeps one line with
    // room for its sort marker, and a date column is as wide as its dates.
    const QFontMetricsF titleMetrics(grid->titleFont());
    const int date = textWidth(QFontMetricsF(grid->contentFont()), QStringLiteral("0000-00-00"));
    grid->beginColumnChanges();
    grid->clearColumns();
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const Field *f = ds->field(i);
        if (f->kind() == FieldKind::AutoInc || f->kind() == FieldKind::Blob
            || f->kind() == FieldKind::Graphic || f->kind() == FieldKind::TypedBinary)
            continue;
        QString title = f->fieldName();
        try {
            title = GetGridTitleCaption(page.field.appTitle, f->fieldName()).trimmed();
        } catch (const std::exception &) {
        }
        GridColumn &c = grid->addColumn(f->fieldName(), title);
        c.width = std::max(std::clamp(c.width, 32, 64),
                           textWidth(titleMetrics, title) + ColumnTitleMargins);
        if (isReminderDateColumn(f, page.field))
            c.width = std::max(c.width, date + ColumnCellMargins);
        if (f->kind() == FieldKind::Memo || f->kind() == FieldKind::FmtMemo) {
            const QString name = f->fieldName();
            ds->setTextHandler(name, [name](const RowView &row) {
                return RtfToPlainText(row.value(name).toString());
            });
        }
    }
    grid->endColumnChanges();
    fitDateColumns(page);
}

void TfrmEvent::fitDateColumns(Page &page)
{
    DataGrid *grid = page.grid;
    DataSet *ds = page.ds;
    if (!grid || !ds->active())
        return;
    const QFontMetricsF metrics(grid->contentFont());
    // A time of day makes the longest text a date column holds; other short values (names,
    // amounts, another reminder's dates kept as text) get as much room, so a row reads whole.
    // Memos keep their width: one of them could take the whole window.
    const int longest = textWidth(metrics, QStringLiteral("0000-00-00 00:00:00"));
    const int rows = std::min(ds->fetchedRows(), 200);
    for (int c = 0; c < grid->columnCount(); ++c) {
        const Field *f = grid->columnField(c);
        if (!f || f->kind() == FieldKind::Memo || f->kind() == FieldKind::FmtMemo)
            continue;
        int widest = 0;
        for (int r = 0; r < rows; ++r)
            widest = std::max(widest, textWidth(metrics, grid->cellText(r, c)));
        const int wanted = std::min(widest, longest) + ColumnCellMargins;
        // Only ever wider: a column that shrank again with each period would jump about.
        if (wanted > grid->view()->columnWidth(c))
            grid->view()->setColumnWidth(c, wanted);
    }
}

void TfrmEvent::setCaption(int index)
{
    const Page &p = m_pages.at(index);
    const int count = p.ds->active() ? p.ds->recordCount() : 0;
    PageControl1->setTabText(index, p.field.caption() + QStringLiteral("(%1)").arg(count));
}

void TfrmEvent::RadioGroup1Click()
{
    // Every page's caption counts its records of the chosen period, not only the front one's.
    for (int i = 0; i < int(m_pages.size()); ++i)
        queryPeriod(i);
}

void TfrmEvent::queryPeriod(int index)
{
    const int period = RadioGroup1->checkedId();
    if (index < 0 || index >= m_pages.size() || period < 0)
        return;
    Page &page = m_pages[index];
    if (PageControl1->tabText(index).contains(QStringLiteral("列表")) || page.field.isList())
        return;
    // A failing period query leaves the list closed and empty, its caption as it was.
    if (openPage(page, PeriodReminderQuery(page.field, Periods[period], Clock::today()))) {
        setCaption(index);
        fitDateColumns(page);
    }
}

void TfrmEvent::ExcelClick()
{
    const int index = PageControl1->currentIndex();
    if (index < 0 || index >= m_pages.size())
        return;
    const QString caption = PageControl1->tabText(index).section(QLatin1Char('('), 0, 0);
    if (Msg::show(QStringLiteral("确认要保存\"") + caption + QStringLiteral("\"数据到Excel中吗?"),
                  Msg::DefaultCaption, Msg::Icon::Question, Msg::Yes | Msg::No)
        != Msg::Yes)
        return;
    try {
        ExportToExcel(*m_pages.at(index).source, QString(),
                      OutputGate::exportOutsideApplications());
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
}

bool TfrmEvent::hasRecords() const
{
    for (const Page &p : m_pages)
        if (p.ds->active() && p.ds->recordCount() > 0)
            return true;
    return false;
}

void ShowReminders()
{
    TfrmEvent dialog;
    dialog.exec();
}

void ShowDueReminders()
{
    TfrmEvent dialog;
    // Nothing due: a window of empty pages at every login is only in the way.
    if (dialog.hasRecords())
        dialog.exec();
}
