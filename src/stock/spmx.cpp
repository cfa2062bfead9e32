/*
 * Shows how one goods item's quantity spreads over colours and sizes, either in stock or on one
 * document. ReadColorSizeMatrix picks a statement by the source name and adds its rows up into a
 * matrix. The dialog reads that matrix once in its constructor, lays it out with a heading and a
 * total on each axis, and then fills the goods details from spxx. A failed read leaves its part of
 * the window empty and does not prevent it from opening. Cell sizes follow the visible area
 * through an event filter.
 */
#include "stock/spmx.h"

#include "platform/db/Statement.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TiqApplication.h"
#include "shop/Globalsjxc.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Background of the heading and total captions, which sets them apart from the quantity cells.
const QColor Fixed(0xE0, 0xEE, 0xE0);

// The source's rows: statement and whether the document value is bound.
struct Source {
    // Matched exactly, including case, against the source the caller passes.
    const char *name;
    const char *sql;
};

// Each row's colour, size and quantity. The opening-stock rows take the goods item's size.
const Source Sources[] = {
    {"tkc", "select ys, cm, sl from tkc where spid=:spbh"},
    {"tempxsph", "select t.ys, g.cm, t.sl from tempxsph t join spxx g on g.id=t.spid"
                 " where t.spid=:spbh and t.djh='qcjz' and t.ck=:jhid"},
    {"jhspmx", "select ys, cm, sl from jhspmx where spid=:spbh and jhid=:jhid and sl>0"},
    {"thspmx", "select ys, cm, sl from thspmx where spid=:spbh and thid=:jhid and sl>0"},
    {"lsxsspmx", "select ys, cm, sl from lsxsspmx where spid=:spbh and xsid=:jhid and sl>0"},
    {"xsthspmx", "select ys, cm, sl from xsthspmx where spid=:spbh and xsid=:jhid and sl>0"},
};

// Maps null to an empty string, so rows with a null colour and rows with an empty one share a line
// of the matrix.
QString textOf(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

// Keeps the order of first appearance, which becomes the order of rows and columns in the grid.
void appendOnce(QStringList &list, const QString &value)
{
    if (!list.contains(value))
        list << value;
}

// The caller must hand the item to a table, which then owns and deletes it.
QTableWidgetItem *fixedItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setBackground(Fixed);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The first text is both the caption and the key into m_values, the second the object name of the
// value label. From the second entry on, the order must match the columns selected in fillGoods,
// which pairs them by position.
const char *const GoodsLabels[][2] = {
    {"商品编号：", "id"}, {"商品名称：", "spmc"}, {"型号说明：", "ggxh"}, {"单    位：", "dw"},
    {"库    存：", "kc"}, {"品牌厂商：", "sccs"}, {"备    注：", "bz"},
};

} // namespace

ColorSizeMatrix ReadColorSizeMatrix(const QString &goodsId, const QString &documentValue,
                                    const QString &source, int warehouseId, Db::Connection &c)
{
    ColorSizeMatrix m;
    const Source *s = nullptr;
    for (const Source &candidate : Sources)
        if (source == QLatin1String(candidate.name))
            s = &candidate;
    // An unknown source yields an empty matrix without touching the database.
    if (!s)
        return m;
    QString sql = QString::fromUtf8(s->sql);
    Db::Binds binds{{QStringLiteral(":spbh"), goodsId}};
    // Sources is addressed by position here and below, so the first two entries must keep their
    // places. The stock statement has no :jhid and therefore must not get that bind; warehouse 0
    // means no filter, which adds up all warehouses.
    if (s == &Sources[0]) {
        if (warehouseId != 0) {
            sql += QStringLiteral(" and ck=:ckxxid");
            binds.append({QStringLiteral(":ckxxid"), warehouseId});
        }
    } else {
        binds.append({QStringLiteral(":jhid"), documentValue});
    }
    if (s == &Sources[1]) {
        // The size list is the goods item's, whether or not it has opening-stock rows.
        QSqlQuery sizes = Db::run(c, QStringLiteral("select cm from spxx where id=:spbh"),
                                  {{QStringLiteral(":spbh"), goodsId}});
        // Put in before the rows are read, so the size column exists even without any. Rows that
        // follow carry the same size and do not add it twice.
        if (sizes.next())
            m.sizes << textOf(sizes.value(0));
    }
    QSqlQuery q = Db::run(c, sql, binds);
    while (q.next()) {
        const QString colour = textOf(q.value(0));
        const QString size = textOf(q.value(1));
        appendOnce(m.colours, colour);
        appendOnce(m.sizes, size);
        // Sums rows of the same colour and size: quantities of 3 and 2 on two lines show as 5. A
        // new cell starts at 0.
        m.quantities[colour][size] += q.value(2).toLongLong();
    }
    return m;
}

Tfrmspmx::Tfrmspmx(const QString &goodsId, const QString &documentValue, const QString &source,
                   int warehouseId, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("详细信息"));
    resize(560, 460);

    auto *goods = new QGroupBox(QStringLiteral("商品基本信息"));
    auto *form = new QGridLayout(goods);
    int i = 0;
    for (const auto &label : GoodsLabels) {
        auto *value = new QLabel;
        value->setObjectName(QString::fromLatin1(label[1]));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addWidget(new QLabel(QString::fromUtf8(label[0])), i / 2, (i % 2) * 2);
        form->addWidget(value, i / 2, (i % 2) * 2 + 1);
        m_values.insert(QString::fromUtf8(label[0]), value);
        ++i;
    }
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);

    auto *matrix = new QGroupBox(QStringLiteral("详细数量"));
    StringGrid1 = new QTableWidget;
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(21);
    StringGrid1->horizontalHeader()->setDefaultSectionSize(64);
    StringGrid1->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: silver; }"));
    // The filter sits on the viewport because that is the area the cells share; it also shrinks
    // when a scroll bar appears, without the table itself changing size.
    StringGrid1->viewport()->installEventFilter(this);
    auto *mv = new QVBoxLayout(matrix);
    mv->addWidget(StringGrid1);

    btnExit = new QPushButton(QStringLiteral("退出(F6)"));
    // Push buttons in a dialog are auto-default, so without this the Enter key could close the
    // window.
    btnExit->setAutoDefault(false);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(btnExit);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);

    auto *v = new QVBoxLayout(this);
    v->addWidget(goods);
    v->addWidget(matrix, 1);
    v->addLayout(bar);

    // Declared outside the try, so a failed read still passes an empty matrix on and the grid
    // shows just its captions.
    ColorSizeMatrix m;
    try {
        m = ReadColorSizeMatrix(goodsId, documentValue, source, warehouseId);
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
    fillMatrix(m);
    fillGoods(goodsId);
}

void Tfrmspmx::fillMatrix(const ColorSizeMatrix &m)
{
    // One extra for the captions and one for the totals: two colours and three sizes make a grid
    // of 4 rows by 5 columns.
    const int rows = int(m.colours.size()) + 2;
    const int columns = int(m.sizes.size()) + 2;
    StringGrid1->clear();
    StringGrid1->setRowCount(rows);
    StringGrid1->setColumnCount(columns);
    StringGrid1->setItem(0, 0, fixedItem(QStringLiteral("颜色/尺寸")));
    for (int r = 0; r < m.colours.size(); ++r)
        StringGrid1->setItem(r + 1, 0, fixedItem(m.colours.at(r)));
    for (int col = 0; col < m.sizes.size(); ++col)
        StringGrid1->setItem(0, col + 1, fixedItem(m.sizes.at(col)));
    StringGrid1->setItem(rows - 1, 0, fixedItem(QStringLiteral("合计")));
    StringGrid1->setItem(0, columns - 1, fixedItem(QStringLiteral("合计")));
    // Cells with a quantity of 0 get no item and stay blank, which keeps a sparse matrix readable.
    for (int r = 0; r < m.colours.size(); ++r)
        for (int col = 0; col < m.sizes.size(); ++col)
            if (const qint64 n = m.quantity(m.colours.at(r), m.sizes.at(col)); n != 0)
                StringGrid1->setItem(r + 1, col + 1, new QTableWidgetItem(QString::number(n)));
    // Comes after the quantities are in place, since it works on the grid and not on the matrix.
    SumGridTotals(StringGrid1);
    // Needed here as well as on resize, because a new number of rows or columns changes each
    // cell's share without any resize event.
    fitCells();
}

void Tfrmspmx::fillGoods(const QString &goodsId)
{
    // Set before the query, so the number shows even when the goods row is missing or cannot be
    // read.
    m_values.value(QStringLiteral("商品编号："))->setText(goodsId);
    try {
        QSqlQuery q = Db::run(Db::shared(),
                              QStringLiteral("select spmc, ggxh, dw, kc, sccs, bz from spxx"
                                             " where id=:spid"),
                              {{QStringLiteral(":spid"), goodsId}});
        if (!q.next())
            return;
        // Starts at 1 because entry 0 is the number set above; label i takes column i-1 of the
        // select.
        for (int i = 1; i < 7; ++i)
            m_values.value(QString::fromUtf8(GoodsLabels[i][0]))->setText(textOf(q.value(i - 1)));
    } catch (const std::exception &) {
        // An unreadable goods row leaves its labels empty; the matrix still shows.
    }
}

QString Tfrmspmx::goodsValue(const QString &label) const
{
    // An unknown label gives a null pointer, answered as an empty string. The label has to be the
    // full caption, including its padding and colon.
    const QLabel *value = m_values.value(label);
    return value ? value->text() : QString();
}

void Tfrmspmx::fitCells()
{
    const int columns = StringGrid1->columnCount();
    const int rows = StringGrid1->rowCount();
    if (columns < 1 || rows < 1)
        return;
    // Each cell gets an equal share less one pixel: 520 pixels over 5 columns give 103. The
    // minimums of 24 and 21 below take over when there are many cells, and the grid then scrolls.
    // The caption row and column keep their default size, as both loops start at 1.
    const int width = StringGrid1->viewport()->width() / columns - 1;
    const int height = StringGrid1->viewport()->height() / rows - 1;
    for (int c = 1; c < columns; ++c)
        StringGrid1->setColumnWidth(c, std::max(width, 24));
    for (int r = 1; r < rows; ++r)
        StringGrid1->setRowHeight(r, std::max(height, 21));
}

bool Tfrmspmx::eventFilter(QObject *watched, QEvent *event)
{
    // The cells share the matrix's room: fitted whenever its visible area changes size.
    if (watched == StringGrid1->viewport() && event->type() == QEvent::Resize)
        fitCells();
    // Passes the event on, so the viewport still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

void Tfrmspmx::keyPressEvent(QKeyEvent *event)
{
    // Goes through the button, so the key and the mouse close the window by the same path.
    if (event->key() == Qt::Key_F6) {
        btnExit->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowColorSizeDetail(const QString &goodsId, const QString &documentValue,
                         const QString &source)
{
    // The current warehouse has an effect for the stock source alone, as the other statements do
    // not filter by it. Taking the active modal window as parent keeps this one above the dialog
    // it was opened from.
    Tfrmspmx window(goodsId, documentValue, source, CurWarehouseId,
                    QApplication::activeModalWidget());
    Modal::exec(window);
}
