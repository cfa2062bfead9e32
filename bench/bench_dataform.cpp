// The data form over a generated 100-field application with a stored layout: opening the card
// to its first record, and saving its layout, each beside a bare Qt window of the same fields
// placed by the same layout, with plain SQLite doing the same reads (and writes), timed in
// turns ("bare_ms", "ratio" = our time / bare time).
// The table view and the ten detail tables are also set beside bare Qt table views over the
// same first page of rows read by plain SQLite in their types (with the same page cache),
// showing the same columns at the same widths and row height, shown and painted alike
// ("bare_ms", "ratio" = our time / bare time; "ours_ms" our CPU time; "sqlite_ms" and
// "ratio_sqlite" beside plain SQLite's reads alone); both sides' first rows and row counts are
// compared before the timing.
// Run from the build folder: bench/bench_dataform
#include "apps/CreateFormNew.h"
#include "apps/DataFormHooks.h"
#include "apps/FormDetails.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>

#include "BenchCompare.h"
#include "BenchGrid.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

constexpr int Fields = 100;

struct Shop {
    std::unique_ptr<TestEnv> env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        env = std::make_unique<TestEnv>();
        TestDb::openFreshLibrary(*env);
        CreateSystemTables();
        QStringList cols, layout{QStringLiteral("[cards-1]")};
        for (int i = 0; i < Fields; ++i) {
            cols << QStringLiteral("f%1 varchar(20)").arg(i);
            const QString k = QStringLiteral("DBEdit%1").arg(i);
            layout << k + QStringLiteral("_Left=%1").arg(160 + (i % 3) * 250)
                   << k + QStringLiteral("_Top=%1").arg(90 + (i / 3) * 30)
                   << k + QStringLiteral("_Width=180") << k + QStringLiteral("_Height=24");
        }
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("create table cards (") + cols.join(u',') + u')');
        q.exec(QStringLiteral("insert into cards (f0, f1) values ('a', 'b')"));
        q.prepare(QStringLiteral("insert into usys_system (AppTitle, Flag, FirstTable, FormData) "
                                 "values ('卡片', '0', 'cards', ?)"));
        q.addBindValue(layout.join(u'\n'));
        q.exec();
        // The row plain SQLite writes its layouts to, so that ours never reads them.
        q.prepare(QStringLiteral("insert into usys_system (AppTitle, Flag, FirstTable, FormData) "
                                 "values ('卡片副本', '0', 'cards', ?)"));
        q.addBindValue(layout.join(u'\n'));
        q.exec();
        CurAppTitle = QStringLiteral("卡片");
        CurAppID = QStringLiteral("1");
        LoggedIn = true;
        CurUserLevel = 0;
        CurUserName = QStringLiteral("admin");
        sqlite3_open_v2(TestDb::libraryPath(*env).toUtf8().constData(), &plain,
                        SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Shop()
    {
        sqlite3_close(plain);
        Db::closeAll();
    }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

std::unique_ptr<TfrmMdiChildNew> openCard()
{
    CurDataFormTable = QStringLiteral("cards");
    auto form = std::make_unique<TfrmMdiChildNew>(QStringLiteral("display"));
    form->resize(1000, 700);
    form->OpenForm(QStringLiteral("卡片"), nullptr, QString());
    return form;
}

// The card shown and painted, as it reaches the screen.
void paintCard(QWidget &card)
{
    card.show();
    benchmark::DoNotOptimize(card.grab().width());
}

// The stored layout read by plain SQLite, each key with its value.
QHash<QString, QString> plainLayout(sqlite3 *db, int appId = 1)
{
    QHash<QString, QString> layout;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "select FormData from usys_system where id=?", -1, &st, nullptr);
    sqlite3_bind_int(st, 1, appId);
    if (sqlite3_step(st) == SQLITE_ROW) {
        const QString text = QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
            sqlite3_column_bytes(st, 0));
        for (const QStringView line : QStringView(text).split(u'\n')) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                layout.insert(line.left(eq).toString(), line.mid(eq + 1).toString());
        }
    }
    sqlite3_finalize(st);
    return layout;
}

// The buttons of ours's tool bars, which the bare card's tool bar holds as many of.
int s_toolButtons = 0;

// A bare card: a main window with a tool bar and a status line, holding a caption and an edit
// for each field where the stored layout puts them, filled from the first record. It reads what
// ours reads: the layout, the table's dictionary and the first page of the table's rows in
// their types.
class BareCard : public QMainWindow
{
public:
    explicit BareCard(sqlite3 *db)
    {
        resize(1000, 700);
        QToolBar *tools = addToolBar(QStringLiteral("工具"));
        for (int i = 0; i < s_toolButtons; ++i)
            tools->addAction(QStringLiteral("按钮%1").arg(i));
        statusBar()->showMessage(QStringLiteral("记录"));
        auto *surface = new QWidget;
        setCentralWidget(surface);
        const QHash<QString, QString> layout = plainLayout(db);
        plainSqliteRows(db, "select * from usys_dict where TableName='卡片'");
        PlainRowsModel first(Fields);
        sqlite3_stmt *rows = nullptr;
        sqlite3_prepare_v2(db, "select * from cards", -1, &rows, nullptr);
        first.read(rows, 256);
        sqlite3_finalize(rows);
        const auto at = [&](const QString &key, const char *what) {
            return layout.value(key + QLatin1String(what)).toInt();
        };
        for (int i = 0; i < Fields; ++i) {
            const QString key = QStringLiteral("DBEdit%1").arg(i);
            auto *edit = new QLineEdit(surface);
            edit->setGeometry(at(key, "_Left"), at(key, "_Top"), at(key, "_Width"),
                              at(key, "_Height"));
            edit->setText(first.index(0, i).data().toString());
            auto *caption = new QLabel(QStringLiteral("f%1").arg(i), surface);
            caption->move(edit->x() - 100, edit->y() + 4);
            edits << edit;
            captions << caption;
        }
    }

    // The layout text of the live controls, as ours writes it.
    QString layoutText() const
    {
        QStringList out{QStringLiteral("[cards-1]")};
        out << QStringLiteral("Formwidth=%1").arg(width())
            << QStringLiteral("FormHeight=%1").arg(height())
            << QStringLiteral("FormLeft=%1").arg(x()) << QStringLiteral("Formtop=%1").arg(y());
        const auto bounds = [&](const QString &key, const QWidget *w) {
            out << key + QStringLiteral("_Left=%1").arg(w->x())
                << key + QStringLiteral("_Top=%1").arg(w->y())
                << key + QStringLiteral("_Width=%1").arg(w->width())
                << key + QStringLiteral("_Height=%1").arg(w->height());
        };
        for (int i = 0; i < Fields; ++i) {
            const QLabel *l = captions.at(i);
            const QString name = QStringLiteral("Label%1").arg(i);
            out << name + u'=' + l->text() << name + QStringLiteral("_Font=") + l->font().toString()
                << name + QStringLiteral("_Font_Alignment=%1").arg(int(l->alignment()));
            bounds(name, l);
            const QLineEdit *e = edits.at(i);
            const QString key = QStringLiteral("DBEdit%1").arg(i);
            out << key + QStringLiteral("_Font=") + e->font().toString()
                << key + QStringLiteral("_BackColor=%1")
                             .arg(e->palette().color(QPalette::Base).rgb())
                << key + QStringLiteral("_BorderStyle=%1").arg(e->hasFrame() ? 1 : 0);
            bounds(key, e);
        }
        return out.join(u'\n');
    }

    QList<QLineEdit *> edits;
    QList<QLabel *> captions;
};

// Whether the bare card shows what ours shows: at least as many edits, the first record's
// value in the first field.
bool sameCard(benchmark::State &state, QWidget &ours, BareCard &bare)
{
    const int oursEdits = int(ours.findChildren<QLineEdit *>().size());
    const int oursLabels = int(ours.findChildren<QLabel *>().size());
    state.counters["edits"] = oursEdits;
    state.counters["labels"] = oursLabels;
    bool filled = false;
    for (const QLineEdit *e : ours.findChildren<QLineEdit *>())
        filled = filled || e->text() == QLatin1String("a");
    if (oursEdits < Fields || !filled || bare.edits.first()->text() != QLatin1String("a")) {
        state.SkipWithError(qPrintable(QStringLiteral("ours %1 edits, bare %2; first value "
                                                      "shown: ours %3, bare %4")
                                           .arg(oursEdits)
                                           .arg(bare.edits.size())
                                           .arg(filled)
                                           .arg(bare.edits.first()->text())));
        return false;
    }
    return true;
}

// From the request to the card built on its first record and painted, beside a bare window of
// a caption and an edit per field placed by the same stored layout, filled from the same row,
// built and painted alike, in turns ("bare_ms", "ratio" = ours / bare).
void BM_OpenCard(benchmark::State &state)
{
    Shop &s = shop();
    {
        auto form = openCard();
        paintCard(*form);
        s_toolButtons = 0;
        for (const QToolBar *bar : form->findChildren<QToolBar *>())
            s_toolButtons += int(bar->actions().size());
        state.counters["tool_buttons"] = s_toolButtons;
        BareCard bare(s.plain);
        paintCard(bare);
        if (!sameCard(state, *form, bare))
            return;
    }
    compareInTurns(
        state,
        [&] {
            std::unique_ptr<TfrmMdiChildNew> form;
            const qint64 ns = benchCpuNsOf([&] {
                form = openCard();
                paintCard(*form);
            });
            state.PauseTiming();
            form.reset();
            state.ResumeTiming();
            return ns;
        },
        [&] {
            std::unique_ptr<BareCard> card;
            const qint64 ns = benchCpuNsOf([&] {
                card = std::make_unique<BareCard>(s.plain);
                paintCard(*card);
            });
            card.reset();
            return ns;
        },
        "bare_ms");
}
BENCHMARK(BM_OpenCard)->Unit(benchmark::kMillisecond);

// The layout of the live controls written to the application's row, beside the bare card's
// controls written as the same kind of text: the application's row looked up by its title, the
// text stored in a transaction, and read back into keys, in turns.
void BM_SaveLayout(benchmark::State &state)
{
    Shop &s = shop();
    auto form = openCard();
    paintCard(*form);
    BareCard bare(s.plain);
    paintCard(bare);
    sqlite3_stmt *update = nullptr;
    compareInTurns(
        state, [&] { return benchCpuNsOf([&] { form->SaveFormLayout(); }); },
        [&] {
            return benchCpuNsOf([&] {
                plainSqliteRows(s.plain, "select * from usys_system where AppTitle='卡片副本' "
                                         "and Flag='0'");
                const QByteArray text = bare.layoutText().toUtf8();
                sqlite3_exec(s.plain, "begin immediate", nullptr, nullptr, nullptr);
                sqlite3_prepare_v2(s.plain, "update usys_system set FormData=? where id=2", -1,
                                   &update, nullptr);
                sqlite3_bind_text(update, 1, text.constData(), int(text.size()), SQLITE_STATIC);
                sqlite3_step(update);
                sqlite3_finalize(update);
                sqlite3_exec(s.plain, "commit", nullptr, nullptr, nullptr);
                benchmark::DoNotOptimize(plainLayout(s.plain, 2).size());
            });
        },
        "bare_ms");
}
BENCHMARK(BM_SaveLayout)->Unit(benchmark::kMillisecond);

// The BenchShop's sale lines (1M) in an application of their own, and a form whose
// application has ten detail tables of 10,000 rows each.
struct LineShop {
    std::unique_ptr<TestEnv> env;
    sqlite3 *plain = nullptr;

    LineShop()
    {
        env = std::make_unique<TestEnv>();
        TestShop::Size size;
        size.goods = TestShop::BenchShop.goods;
        size.salesLines = TestShop::BenchShop.salesLines;
        const QString error = TestShop::openLibrary(*env, Db::shared(), size);
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("insert into usys_system (AppTitle, Flag, FirstTable) "
                              "values ('销售明细', '0', 'lsxssp')"));
        q.exec(QStringLiteral("insert into usys_system (AppTitle, Flag, FirstTable) "
                              "values ('十表', '0', 'masters')"));
        q.exec(QStringLiteral("create table masters (bh varchar(20), mc varchar(20))"));
        q.exec(QStringLiteral("insert into masters values ('M1', '甲')"));
        const int appId = q.exec(QStringLiteral("select id from usys_system where "
                                                "AppTitle='十表'")) && q.next()
                              ? q.value(0).toInt()
                              : 0;
        for (int t = 1; t <= 10; ++t) {
            const QString table = QStringLiteral("detail%1").arg(t);
            q.exec(QStringLiteral("create table %1 (id integer primary key, bh varchar(20), "
                                  "sl integer, bz varchar(40))").arg(table));
            q.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 "
                                  "from n where i < 10000) insert into %1 select i, 'M1', i, "
                                  "'明细' || i from n").arg(table));
            q.exec(QStringLiteral("insert into usys_mastdetail (ID, DetailId, SecondTable, "
                                  "DetailTitle, MField1, DField1) values (%1, %2, '%3', '表%2', "
                                  "'bh', 'bh')").arg(appId).arg(t).arg(table));
        }
        LoggedIn = true;
        CurUserLevel = 0;
        CurUserName = QStringLiteral("admin");
        sqlite3_open_v2(TestDb::libraryPath(*env, QStringLiteral("data/vazudez.tiq"))
                            .toUtf8()
                            .constData(),
                        &plain, SQLITE_OPEN_READWRITE, nullptr);
        // Plain reads through the same page cache as our connection.
        if (q.exec(QStringLiteral("PRAGMA cache_size")) && q.next())
            sqlite3_exec(plain, ("PRAGMA cache_size = " + q.value(0).toString().toStdString())
                                    .c_str(),
                         nullptr, nullptr, nullptr);
    }
    ~LineShop()
    {
        sqlite3_close(plain);
        Db::closeAll();
    }
};

LineShop &lineShop()
{
    static LineShop &s = benchFixture<LineShop>();
    return s;
}

// The application's number is the caller's (the main window knows it): looked up once, outside
// the timing.
QString appId(const QString &title)
{
    QSqlQuery row = Db::run(Db::shared(), QStringLiteral("select id from usys_system "
                                                         "where AppTitle=?"),
                            Db::positional({title}));
    return row.next() ? row.value(0).toString() : QStringLiteral("0");
}

std::unique_ptr<TfrmMdiChildNew> openApp(const QString &title, const QString &id,
                                         const QString &table)
{
    CurAppTitle = title;
    CurAppID = id;
    CurDataFormTable = table;
    auto form = std::make_unique<TfrmMdiChildNew>(QStringLiteral("display"));
    form->resize(1000, 700);
    form->OpenForm(title, nullptr, QString());
    return form;
}

// The rows of the record set's first page: what a grid shows before the set is counted.
constexpr int PageRows = 256;

// What a grid of ours shows, so that the bare view shows the same: the set's fields of its
// visible columns, their titles and widths, the row height, the row header's width and the
// view's size.
struct ViewLook {
    QList<int> fields;
    QStringList titles;
    QList<int> widths;
    int rowHeight = 0;
    int rowHeaderWidth = 0;
    QSize size;
};

ViewLook lookOf(DataGrid &grid)
{
    ViewLook look;
    QTableView *view = grid.view();
    for (int c = 0; c < grid.columnCount(); ++c) {
        Field *f = grid.columnField(c);
        if (!f || view->isColumnHidden(c))
            continue;
        look.fields << f->index();
        look.titles << view->model()->headerData(c, Qt::Horizontal).toString();
        look.widths << view->horizontalHeader()->sectionSize(c);
    }
    look.rowHeight = view->verticalHeader()->defaultSectionSize();
    look.rowHeaderWidth = view->verticalHeader()->width();
    look.size = view->size();
    return look;
}

// The least a table view needs: a first page of the statement's rows read by plain SQLite in
// their stored types (as the record set reads them), showing the columns of the look.
class PageModel : public QAbstractTableModel
{
public:
    // counted: the view shows every row of the statement (its count read), as a grid over a
    // set already counted does; else the first page alone.
    PageModel(sqlite3 *db, const char *sql, ViewLook look, bool counted)
        : m_look(std::move(look))
    {
        sqlite3_stmt *st = nullptr;
        if (counted) {
            const QByteArray count = "select count(*) from (" + QByteArray(sql) + ')';
            sqlite3_prepare_v2(db, count.constData(), -1, &st, nullptr);
            if (sqlite3_step(st) == SQLITE_ROW)
                m_count = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        const int columns = sqlite3_column_count(st);
        while (m_rows.size() < PageRows && sqlite3_step(st) == SQLITE_ROW) {
            QList<QVariant> row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    row << QVariant(qlonglong(sqlite3_column_int64(st, c)));
                    break;
                case SQLITE_FLOAT:
                    row << QVariant(sqlite3_column_double(st, c));
                    break;
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                default:
                    row << QVariant(QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                        sqlite3_column_bytes(st, c)));
                }
            }
            m_rows << row;
        }
        sqlite3_finalize(st);
        m_count = qMax(m_count, int(m_rows.size()));
    }
    int rowCount(const QModelIndex & = {}) const override { return m_count; }
    int rowsRead() const { return int(m_rows.size()); }
    int columnCount(const QModelIndex & = {}) const override
    {
        return int(m_look.fields.size());
    }
    QVariant value(int row, int column) const
    {
        return m_rows.at(row).value(m_look.fields.at(column));
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Rows past the first page are never painted here: the view shows its first screen.
        return role == Qt::DisplayRole && index.row() < m_rows.size()
                   ? value(index.row(), index.column())
                   : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole || o != Qt::Horizontal)
            return {};
        return m_look.titles.value(section);
    }

private:
    const ViewLook m_look;
    QList<QList<QVariant>> m_rows;
    int m_count = 0;
};

// A bare view over a first page of the statement's rows, laid out as the look says.
QTableView *bareView(sqlite3 *db, const char *sql, const ViewLook &look, bool counted,
                     QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setModel(new PageModel(db, sql, look, counted));
    view->model()->setParent(view);
    view->verticalHeader()->setMinimumSectionSize(0);
    view->verticalHeader()->setDefaultSectionSize(look.rowHeight);
    view->verticalHeader()->setFixedWidth(look.rowHeaderWidth);
    for (int c = 0; c < look.widths.size(); ++c)
        view->horizontalHeader()->resizeSection(c, look.widths.at(c));
    view->setFixedSize(look.size);
    return view;
}

// Whether the bare view shows what ours shows: as many rows, the same values in the first row.
bool sameFirstPage(benchmark::State &state, DataGrid &ours, QTableView &bare)
{
    DataSet *ds = ours.dataSet();
    auto *model = static_cast<PageModel *>(bare.model());
    const int oursRows = ours.view()->model()->rowCount();
    if (!ds || oursRows != model->rowCount() || ds->fetchedRows() != model->rowsRead()) {
        state.SkipWithError(qPrintable(QStringLiteral("%1 rows: ours %2 (read %3), bare %4 "
                                                      "(read %5)")
                                           .arg(ours.objectName())
                                           .arg(oursRows)
                                           .arg(ds ? ds->fetchedRows() : -1)
                                           .arg(model->rowCount())
                                           .arg(model->rowsRead())));
        return false;
    }
    if (model->columnCount() == 0) {
        state.SkipWithError("no columns shown");
        return false;
    }
    for (int c = 0; c < model->columnCount(); ++c) {
        const QVariant mine = ds->cellValue(0, ours.columnField(c)->index());
        if (mine.toString() != model->value(0, c).toString()) {
            state.SkipWithError(qPrintable(QStringLiteral("first row, column %1: ours %2, bare %3")
                                               .arg(c)
                                               .arg(mine.toString(),
                                                    model->value(0, c).toString())));
            return false;
        }
    }
    return true;
}

// Ours timed without closing its window, each time followed by the bare view on the same
// clock: on a shared machine both sides then meet the same load, where a run of ours and a
// later run of the bare view could each meet another.
void compareWithBare(benchmark::State &state, const std::function<std::unique_ptr<QWidget>()> &ours,
                     const std::function<void()> &plain,
                     const std::function<std::unique_ptr<QWidget>()> &bare)
{
    qint64 bareNs = 0;
    compareStep(
        state,
        [&] {
            const qint64 start = benchCpuNs();
            std::unique_ptr<QWidget> window = ours();
            const qint64 spent = benchCpuNs() - start;
            state.PauseTiming();
            window.reset();
            const qint64 bareStart = benchCpuNs();
            std::unique_ptr<QWidget> bareWindow = bare();
            bareNs += benchCpuNs() - bareStart;
            bareWindow.reset();
            state.ResumeTiming();
            return spent;
        },
        plain);
    const int64_t n = qMax<int64_t>(1, state.iterations());
    const double oursMs = state.counters["ratio"] * state.counters["sqlite_ms"];
    state.counters["ours_ms"] = oursMs;
    state.counters["bare_ms"] = double(bareNs) / double(n) / 1e6;
    // The bare view does the work ours does; plain SQLite only its reads, so its ratio is kept
    // apart from the one that measures us.
    state.counters["ratio_sqlite"] = state.counters["ratio"];
    state.counters["ratio"] = oursMs / state.counters["bare_ms"];
}

// Shows the window and paints the view's visible part, as the first page reaches the screen.
void paintFirstPage(QWidget &window, QAbstractItemView *view)
{
    window.show();
    const QImage page = view->viewport()->grab().toImage();
    benchmark::DoNotOptimize(page.width());
}

// A bare window of the benches' size holding the view.
std::unique_ptr<QWidget> bareWindow(QWidget *content)
{
    auto window = std::make_unique<QWidget>();
    window->resize(1000, 700);
    auto *box = new QVBoxLayout(window.get());
    box->addWidget(content);
    content->setParent(window.get());
    return window;
}

// The table view over a million sale lines, to its first painted page, beside a bare view
// over the same first page of rows read in their types, with the same columns, widths and
// row height, painted alike.
void BM_TableViewSaleLines(benchmark::State &state)
{
    LineShop &s = lineShop();
    InstallFormDetails();
    const QString id = appId(QStringLiteral("销售明细"));
    const auto openTableView = [&] {
        auto form = openApp(QStringLiteral("销售明细"), id, QStringLiteral("lsxssp"));
        FormDetails *d = FormDetails::of(*form);
        // "卡片" switches to the table view (the view dialog's footers are not on this way).
        d->btnCardClick();
        paintFirstPage(*form, d->gridView()->view());
        return form;
    };
    // One opening outside the timing gives the look, and both sides' first pages are compared.
    ViewLook look;
    {
        auto form = openTableView();
        DataGrid &grid = *FormDetails::of(*form)->gridView();
        look = lookOf(grid);
        QTableView *view = bareView(s.plain, "select * from lsxssp", look, false, nullptr);
        auto window = bareWindow(view);
        paintFirstPage(*window, view);
        if (!sameFirstPage(state, grid, *view))
            return;
    }
    compareWithBare(
        state, [&] { return std::unique_ptr<QWidget>(openTableView()); },
        [&] { plainSqliteRows(s.plain, "select * from lsxssp", PageRows); },
        [&] {
            QTableView *view = bareView(s.plain, "select * from lsxssp", look, false, nullptr);
            auto window = bareWindow(view);
            paintFirstPage(*window, view);
            return window;
        });
    DataFormHooks::reset();
}
BENCHMARK(BM_TableViewSaleLines)->Unit(benchmark::kMillisecond);

QByteArray detailSql(int t)
{
    return QStringLiteral("select * from detail%1 where bh='M1'").arg(t).toUtf8();
}

// A form with ten detail pages of 10,000 rows each, opened and shown, beside a tab widget of
// ten pages over the first page of each table's rows (read in their types), whose page in
// front holds a bare view, as ours makes the grid of a page when it is first shown.
void BM_TenDetailTables(benchmark::State &state)
{
    LineShop &s = lineShop();
    InstallFormDetails();
    const QString id = appId(QStringLiteral("十表"));
    const auto openTen = [&] {
        auto form = openApp(QStringLiteral("十表"), id, QStringLiteral("masters"));
        form->show();
        return form;
    };
    // Every page's view made (`allViews`, to compare each page's rows with ours), or, as ours
    // opens, the page in front alone: the others' first pages read and held in their types
    // (ours holds each detail table's first page in its record set) and their views left to
    // the first showing of their tabs.
    const auto bareTen = [&](const ViewLook &look, bool allViews) {
        auto *pages = new QTabWidget;
        plainSqliteRows(s.plain, "select * from usys_mastdetail order by DetailId");
        // The page in front shows its count, as ours does; the others their first page.
        for (int t = 1; t <= 10; ++t) {
            QWidget *page = nullptr;
            if (t == 1 || allViews) {
                page = bareView(s.plain, detailSql(t).constData(), look, t == 1, nullptr);
            } else {
                page = new QWidget;
                (new PageModel(s.plain, detailSql(t).constData(), look, false))->setParent(page);
            }
            pages->addTab(page, QStringLiteral("表%1").arg(t));
        }
        auto window = bareWindow(pages);
        window->show();
        return window;
    };
    ViewLook look;
    {
        auto form = openTen();
        FormDetails *d = FormDetails::of(*form);
        if (d->MasterDetailCount() != 10 || !d->entries().at(0).grid) {
            state.SkipWithError("the form has not ten detail pages");
            return;
        }
        look = lookOf(*d->entries().at(0).grid);
        auto window = bareTen(look, true);
        auto *pages = window->findChild<QTabWidget *>();
        for (int t = 0; t < 10; ++t) {
            // Each page's rows as the page shows them once its tab is clicked.
            DataGrid *grid = d->detailGrid(t + 1);
            if (!sameFirstPage(state, *grid, *static_cast<QTableView *>(pages->widget(t))))
                return;
        }
    }
    compareWithBare(
        state, [&] { return std::unique_ptr<QWidget>(openTen()); },
        [&] {
            plainSqliteRows(s.plain, "select * from usys_mastdetail order by DetailId");
            for (int t = 1; t <= 10; ++t)
                plainSqliteRows(s.plain, detailSql(t).constData(), PageRows);
        },
        [&] { return bareTen(look, false); });
    DataFormHooks::reset();
}
BENCHMARK(BM_TenDetailTables)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
