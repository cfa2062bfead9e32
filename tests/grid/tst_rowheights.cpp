// Rows as high as their text: only the rows in view are measured, so a million rows cost what
// a screenful does.

#include "grid/RowHeights.h"

#include "core/Globals.h"
#include "core/SystemTables.h"
#include "grid/Font.h"
#include "grid/GridInstall.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlDialect.h"
#include "platform/ui/DataGrid.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

// A million rows; the second and the last hold three lines.
class TallRows : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : Rows;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (index.column() == 1 && (index.row() == 1 || index.row() == Rows - 1))
            return QStringLiteral("第一行\n第二行\n第三行");
        return QStringLiteral("礼品%1").arg(index.row());
    }
    static constexpr int Rows = 1000000;
};

// Rows added as a test asks; the rows holding "tall" show three lines.
class GrowingRows : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_texts.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : 1;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return m_texts.at(index.row()) == u"tall" ? QStringLiteral("一\n二\n三")
                                                  : m_texts.at(index.row());
    }
    void insert(int at, const QStringList &texts)
    {
        beginInsertRows({}, at, at + int(texts.size()) - 1);
        for (int i = 0; i < texts.size(); ++i)
            m_texts.insert(at + i, texts.at(i));
        endInsertRows();
    }

private:
    QStringList m_texts;
};

// Pixels of text (darker than mid grey) inside a rectangle of the image.
int inkIn(const QImage &image, const QRect &rect)
{
    int ink = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++ink;
    return ink;
}

// The grid window over a table already made, as the main window opens it.
std::unique_ptr<TfrmDBGrid> openGridWindow(const QString &table)
{
    if (UserFixture::addApp(table, false) <= 0)
        return nullptr;
    LoggedIn = true;
    CurUserName = QStringLiteral("admin");
    CurUserLevel = 0;
    CurAppTitle = table;
    CurAppFirstTable = table;
    OpenTableWindow(table, table, QString());
    std::unique_ptr<TfrmDBGrid> w(dynamic_cast<TfrmDBGrid *>(frmDBGrid));
    if (!w)
        return nullptr;
    w->LoadGridFonts();
    w->BuildGridColumns(w->windowTitle());
    w->resize(700, 500);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

QStringList shortRows(int n)
{
    QStringList rows;
    for (int i = 0; i < n; ++i)
        rows << QStringLiteral("礼品%1").arg(i);
    return rows;
}

} // namespace

class TestRowHeights : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyTheRowsInViewAreMeasured()
    {
        TallRows model;
        QTableView view;
        view.setModel(&model);
        view.resize(400, 300);
        FitRowHeightsToText(&view);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int one = view.verticalHeader()->defaultSectionSize();
        // Fitted once the view is shown.
        QTRY_VERIFY(view.rowHeight(1) > one);
        QCOMPARE(view.rowHeight(0), one);
        QCOMPARE(view.rowHeight(TallRows::Rows - 1), one);

        // A screenful measured of the million rows.
        const int measured = FitShownRowHeights(&view);
        QVERIFY2(measured > 0 && measured < 40, qPrintable(QString::number(measured)));

        // Scrolled to the end, the last row fits too.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QTRY_VERIFY(view.rowHeight(TallRows::Rows - 1) > one);
    }

    void narrowerColumnWrapsIntoMoreLines()
    {
        TallRows model;
        QTableView view;
        view.setModel(&model);
        view.resize(400, 300);
        FitRowHeightsToText(&view);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.rowHeight(1) > view.verticalHeader()->defaultSectionSize());
        const int before = view.rowHeight(1);
        // A column too narrow for a line wraps it: the row grows again.
        view.setColumnWidth(1, view.fontMetrics().horizontalAdvance(QStringLiteral("第一")));
        QTRY_VERIFY(view.rowHeight(1) > before);
    }

    // Rows that join where they show are fitted: after the last row of a screen not yet full,
    // and before the rows of a full one. (Rows joining below a full screen are not measured.)
    void rowsJoiningInViewAreFitted()
    {
        GrowingRows model;
        model.insert(0, shortRows(2));
        QTableView view;
        view.setModel(&model);
        view.resize(400, 300);
        FitRowHeightsToText(&view);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int one = view.verticalHeader()->defaultSectionSize();
        QTRY_COMPARE(view.rowHeight(1), one);

        model.insert(2, QStringList{QStringLiteral("tall")} + shortRows(200));
        QTRY_VERIFY(view.rowHeight(2) > one);

        // A full screen now; rows below it join, then a tall one at the top.
        model.insert(model.rowCount(), QStringList{QStringLiteral("tall")} + shortRows(100));
        QTest::qWait(20);
        QCOMPARE(view.rowHeight(203), one);
        model.insert(0, {QStringLiteral("tall")});
        QTRY_VERIFY(view.rowHeight(0) > one);
        QVERIFY(view.rowHeight(3) > one);
    }

    // A memo of ninety lines in the real grid window: its row stays a few lines high and
    // within the view, the memo shows its first lines, and the record's other cells read.
    void longMemoKeepsItsRowReadable()
    {
        TestEnv env;
        env.msgs().setStrict(false);
        InstallGridWindow();
        TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
        CreateSystemTables();
        const SqlDialect &d = Db::dialect();
        QVERIFY(TestDb::exec(QStringLiteral("create table 礼品 (id ") + d.identityColumn()
                             + QStringLiteral(", 编号 ") + d.textType(10)
                             + QStringLiteral(", 名称 ") + d.textType(20)
                             + QStringLiteral(", 备注 ") + d.memoType() + u')'));
        QStringList memo;
        for (int i = 1; i <= 90; ++i)
            memo << QStringLiteral("第%1行").arg(i);
        QVERIFY(TestDb::exec(QStringLiteral("insert into 礼品 (编号, 名称, 备注) values "
                                            "('G1', '音乐盒', ?)"),
                             {memo.join(u'\n')}));
        QVERIFY(TestDb::exec(QStringLiteral("insert into 礼品 (编号, 名称, 备注) values "
                                            "('G2', '贺卡', '一行')")));
        const std::unique_ptr<TfrmDBGrid> w = openGridWindow(QStringLiteral("礼品"));
        QVERIFY(w);
        auto *grid = w->findChild<DataGrid *>(QStringLiteral("DBGrid1"));
        QVERIFY(grid);
        QTableView *view = grid->view();
        int memoColumn = -1, codeColumn = -1;
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (grid->column(c).fieldName == u"备注")
                memoColumn = c;
            if (grid->column(c).fieldName == u"编号")
                codeColumn = c;
        }
        QVERIFY(memoColumn >= 0 && codeColumn >= 0);
        const int one = view->verticalHeader()->defaultSectionSize();
        const int line = view->fontMetrics().lineSpacing();
        // Fitted: taller than one line, yet a few lines at most and within the view.
        QTRY_VERIFY(view->rowHeight(0) > one);
        QCoreApplication::processEvents();
        const int tall = view->rowHeight(0);
        QVERIFY2(tall <= 6 * line + 6, qPrintable(QString::number(tall)));
        QVERIFY(tall <= view->viewport()->height());
        QCOMPARE(view->rowHeight(1), one);
        const QRect memoCell = view->visualRect(view->model()->index(0, memoColumn));
        QVERIFY(view->viewport()->rect().contains(memoCell));
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);

        // Drawn: the memo from its first line down, the number where the row shows it.
        const QImage shot = view->viewport()->grab().toImage();
        QVERIFY(shot.save(screenshotPath(QStringLiteral("grid_long_memo.png"))));
        QVERIFY(inkIn(shot, QRect(memoCell.topLeft(), QSize(memoCell.width(), line + 2))) > 0);
        QVERIFY(inkIn(shot, view->visualRect(view->model()->index(0, codeColumn))) > 0);
        w->close();
    }

    // 设置 → 标题设置: a larger bold italic title font makes the title row as high as it needs.
    void titleRowFollowsItsFont()
    {
        TestEnv env;
        env.msgs().setStrict(false);
        InstallGridWindow();
        TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
        CreateSystemTables();
        const SqlDialect &d = Db::dialect();
        QVERIFY(TestDb::exec(QStringLiteral("create table 入库 (id ") + d.identityColumn()
                             + QStringLiteral(", 入库日期 ") + d.textType(10)
                             + QStringLiteral(", 数量 integer)")));
        QVERIFY(TestDb::exec(QStringLiteral("insert into 入库 (入库日期, 数量) values "
                                            "('2026-12-14', 3)")));
        const std::unique_ptr<TfrmDBGrid> w = openGridWindow(QStringLiteral("入库"));
        QVERIFY(w);
        auto *grid = w->findChild<DataGrid *>(QStringLiteral("DBGrid1"));
        QVERIFY(grid);
        QHeaderView *titles = grid->view()->horizontalHeader();
        const int before = titles->height();

        SetGridFontHook([](TfrmFont &dialog) {
            dialog.edtSize->setText(QStringLiteral("12"));
            dialog.edtStyle->setText(QStringLiteral("加粗 倾斜"));
            dialog.btnOK->click();
            return dialog.result();
        });
        w->item(QStringLiteral("TitleFont"))->trigger();
        SetGridFontHook({});
        const QFont title = grid->titleFont();
        QCOMPARE(title.pointSize(), 12);
        QVERIFY(title.bold() && title.italic());
        QCoreApplication::processEvents();
        // One line of the new font at least, and every line of "入库日期" as its column wraps it.
        const QFontMetrics fm(title);
        int column = -1;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->column(c).fieldName == u"入库日期")
                column = c;
        QVERIFY(column >= 0);
        const int wrapped = fm.boundingRect(QRect(0, 0, titles->sectionSize(column) - 6, 10000),
                                            Qt::TextWordWrap, QStringLiteral("入库日期"))
                                .height();
        const int needed = qMax(fm.height(), wrapped) + 6;
        QVERIFY2(fm.height() + 6 > before, qPrintable(QString::number(before)));
        QVERIFY2(titles->height() >= needed,
                 qPrintable(QStringLiteral("%1 %2").arg(titles->height()).arg(needed)));
        QVERIFY(titles->height() < needed + fm.lineSpacing());
        // Widened until its title fits, the column leaves the row one line high again.
        grid->view()->setColumnWidth(column, fm.horizontalAdvance(QStringLiteral("入库日期")) + 30);
        QTRY_COMPARE(titles->height(), fm.height() + 6);
        // The rows start below the taller titles, not under them.
        QCOMPARE(grid->view()->viewport()->geometry().top(), titles->geometry().bottom() + 1);
        QVERIFY(grid->grab().save(screenshotPath(QStringLiteral("grid_title_font.png"))));
    }
};

QTEST_MAIN(TestRowHeights)
#include "tst_rowheights.moc"
