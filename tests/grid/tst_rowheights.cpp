// Rows as high as their text: only the rows in view are measured, so a million rows cost what
// a screenful does.

#include "grid/RowHeights.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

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
};

QTEST_MAIN(TestRowHeights)
#include "tst_rowheights.moc"
