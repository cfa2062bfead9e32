#include "shop/BillWidgets.h"

#include "core/CoreSql.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

void SetMoneyFormat(DataSet *dataSet, const QString &field)
{
    if (Field *f = dataSet->findField(field))
        f->setDisplayFormat(QStringLiteral("￥##,##,##,###0.00"));
}

void OpenDataSet(DataSet *dataSet, const QString &sql, const QVariantMap &params)
{
    dataSet->close();
    dataSet->setDatabase(Db::shared());
    dataSet->setSql(sql);
    dataSet->clearParams();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        dataSet->setParam(it.key(), it.value());
    dataSet->open();
}

void FitColumnToText(DataGrid &grid, const QString &field, const QString &sample)
{
    const int c = grid.findColumn(field);
    if (c < 0)
        return;
    GridColumn &column = grid.column(c);
    // The cell's text margins and a grid line each side.
    const int margins = 10;
    const int needed = std::max(QFontMetrics(grid.contentFont()).horizontalAdvance(sample),
                                QFontMetrics(grid.titleFont()).horizontalAdvance(column.title))
                     + margins;
    if (column.width < needed) {
        column.width = needed;
        grid.columnsChanged();
    }
}

int WidthForAllColumns(const DataGrid &grid)
{
    const QTableView *view = grid.view();
    // The record indicator, when the grid shows one.
    int width = view->verticalHeader()->isHidden()
                    ? 0 : std::max(view->verticalHeader()->sizeHint().width(), 16);
    for (int c = 0; c < grid.columnCount(); ++c)
        if (grid.column(c).visible)
            width += grid.column(c).width;
    return width + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent)
         + 2 * view->frameWidth() + 2;
}

bool MoveGridByKey(DataGrid &grid, const QKeyEvent *event)
{
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    QTableView *view = grid.view();
    const int rowHeight = std::max(view->verticalHeader()->defaultSectionSize(), 1);
    const int page = std::max(view->viewport()->height() / rowHeight - 1, 1);
    int distance = 0;
    switch (event->key()) {
    case Qt::Key_Up: distance = -1; break;
    case Qt::Key_Down: distance = 1; break;
    case Qt::Key_PageUp: distance = -page; break;
    case Qt::Key_PageDown: distance = page; break;
    default: return false;
    }
    DataSet *dataSet = grid.dataSet();
    if (dataSet && dataSet->active() && !dataSet->isEmpty()) {
        dataSet->moveBy(distance);
        view->scrollTo(view->currentIndex());
    }
    return true;
}

void PickerSearch::addShown(const QLineEdit &box, const std::function<void()> &search,
                            const std::function<void()> &add) const
{
    if (box.text().trimmed() != m_text)
        search();
    add();
}

Currency ColumnTotal(const DataSet &dataSet, const QString &field)
{
    if (!dataSet.active())
        return Currency();
    const int index = dataSet.fieldIndex(field);
    if (index < 0)
        return Currency();
    const_cast<DataSet &>(dataSet).fetchAll();
    Currency total;
    for (int row = 0; row < dataSet.fetchedRows(); ++row)
        total += Currency::fromVariant(dataSet.cellValue(row, index));
    return total;
}

QList<int> FillHandlerBox(QComboBox *box)
{
    QList<int> ids;
    box->clear();
    try {
        QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select id, ygmc from ygxx order by id"));
        while (q.next()) {
            if (q.value(1).isNull())
                continue;
            ids << q.value(0).toInt();
            box->addItem(q.value(1).toString());
        }
    } catch (...) {
        box->clear();
        ids.clear();
    }
    if (box->count() > 0)
        box->setCurrentIndex(0);
    return ids;
}

// ---- amounts -----------------------------------------------------------------------------------

BillAmounts::BillAmounts(MoneyEdit *due, MoneyEdit *paid) : m_due(due), m_paid(paid)
{
    QObject::connect(paid, &MoneyEdit::keyTyped, paid, [this](int) { m_typed = true; });
}

void BillAmounts::linesChanged(bool hasLines, Currency total)
{
    if (!hasLines)
        m_typed = false;
    m_due->setValue(total);
    if (!m_typed)
        m_paid->setValue(total);
}

void BillAmounts::clear()
{
    m_typed = false;
    m_due->setValue(Currency());
    m_paid->setValue(Currency());
}

// ---- partner drop-down -------------------------------------------------------------------------

PartnerDropDown::PartnerDropDown(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    m_set = new DataSet(Db::shared(), this);
    m_set->setReadOnly(true);
    m_source = new DataSource(m_set, this);
    m_grid = new DataGrid(this);
    m_grid->setDataSource(m_source);
    SetupShopGrid(*m_grid);
    // After the grid has fitted its columns to the rows found.
    connect(m_grid->model(), &QAbstractItemModel::modelReset, this, &PartnerDropDown::fitWidth);
    m_grid->setEnterKeyHook([this] {
        if (!isEmpty())
            Q_EMIT picked();
        return true;
    });
    connect(m_grid, &DataGrid::cellDoubleClicked, this, [this](int, int) {
        if (!isEmpty())
            Q_EMIT picked();
    });
    btnOK = new QPushButton(QStringLiteral("确认"), this);
    btnCancel = new QPushButton(QStringLiteral("退出"), this);
    NameControls({{btnOK, "btnOK"}, {btnCancel, "btnCancel"}});
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (!isEmpty())
            Q_EMIT picked();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::hide);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    hide();
}

void PartnerDropDown::load(const QString &sql, const QVariantMap &params)
{
    try {
        OpenDataSet(m_set, sql, params);
    } catch (...) {
        m_set->close();
    }
}

PartnerDropDown::~PartnerDropDown()
{
    // The set, a child, goes first and resets the grid: no fitting on a half-gone frame.
    disconnect(m_grid->model(), nullptr, this, nullptr);
}

void PartnerDropDown::showEvent(QShowEvent *event)
{
    fitWidth();
    QFrame::showEvent(event);
}

void PartnerDropDown::fitWidth()
{
    QTableView *view = m_grid->view();
    int wanted = 2 * frameWidth() + 2 * view->frameWidth() + 12
                 + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                 + (view->verticalHeader()->isVisible() ? view->verticalHeader()->width() : 0);
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        if (m_grid->column(c).visible)
            wanted += m_grid->column(c).width;
    }
    // Wider, never narrower than made, and not past the window's edge.
    if (QWidget *window = parentWidget())
        wanted = std::min(wanted, window->width() - x());
    if (wanted > width())
        resize(wanted, height());
}

bool PartnerDropDown::isEmpty() const
{
    return !m_set->active() || m_set->isEmpty();
}

// ---- goods details -----------------------------------------------------------------------------

void NameControls(std::initializer_list<std::pair<QObject *, const char *>> controls)
{
    for (const auto &[control, name] : controls)
        control->setObjectName(QLatin1String(name));
}

GoodsDetailsPanel::GoodsDetailsPanel(QWidget *parent) : QFrame(parent)
{
    auto make = [this] {
        auto *l = new QLabel(this);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    code = make();
    goodsName = make();
    ggxh = make();
    dw = make();
    ys = make();
    note = make();
    totalStock = make();
    currentStock = make();
    auto *details = new QGroupBox(QStringLiteral("商品基本信息"), this);
    auto *form = new QFormLayout(details);
    form->addRow(QStringLiteral("商品编号:"), code);
    form->addRow(QStringLiteral("商品名称:"), goodsName);
    ggxhCaption = new QLabel(QStringLiteral("规格型号:"), details);
    ysCaption = new QLabel(QStringLiteral("颜    色:"), details);
    form->addRow(ggxhCaption, ggxh);
    form->addRow(QStringLiteral("单    位:"), dw);
    form->addRow(ysCaption, ys);
    form->addRow(QStringLiteral("备    注:"), note);
    form->addRow(QStringLiteral("总 库 存:"), totalStock);
    form->addRow(QStringLiteral("当前库存:"), currentStock);
    auto *pictureBox = new QGroupBox(QStringLiteral("图片"), this);
    picture = new QLabel(pictureBox);
    picture->setMinimumSize(150, 150);
    picture->setAlignment(Qt::AlignCenter);
    picture->setScaledContents(true);
    auto *pl = new QVBoxLayout(pictureBox);
    pl->addWidget(picture);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(details, 1);
    layout->addWidget(pictureBox);
    NameControls({{code, "spbh"}, {goodsName, "spmc"}, {ggxh, "ggxh"}, {dw, "dw"}, {ys, "ys"},
                  {note, "spbz"}, {totalStock, "zkc"}, {currentStock, "dqkc"}, {picture, "Image1"},
                  {ggxhCaption, "LabelGgxh"}, {ysCaption, "LabelYs"}});
}

void GoodsDetailsPanel::load(const QString &spid, const QString &name, int warehouseId)
{
    code->setText(spid);
    goodsName->setText(name);
    goodsName->setToolTip(name);
    const GoodsLineDetails d = ReadGoodsLineDetails(spid, warehouseId);
    ggxh->setText(d.ggxh);
    dw->setText(d.dw);
    ys->setText(d.ys);
    note->setText(d.bz);
    totalStock->setText(d.totalStock);
    currentStock->setText(d.currentStock);
    QImage image;
    if (!d.image.isEmpty() && image.loadFromData(d.image))
        picture->setPixmap(QPixmap::fromImage(image));
    else
        picture->clear();
}

// ---- difference dialog -------------------------------------------------------------------------

DifferenceDialog::DifferenceDialog(const QString &prompt, const QString &debtCaption,
                                   const QString &discountCaption, const QString &amountText,
                                   QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("差额处理"));
    Label1 = new QLabel(prompt, this);
    Label1->setWordWrap(true);
    const QString amount = amountText + QStringLiteral("元");
    RadioButton1 = new QRadioButton(debtCaption + amount, this);
    RadioButton2 = new QRadioButton(discountCaption + amount, this);
    RadioButton1->setChecked(true);
    btnOK = new QPushButton(QStringLiteral("确认(F5)"), this);
    btnExit = new QPushButton(QStringLiteral("退出(F6)"), this);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnExit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addSpacing(8);
    layout->addWidget(RadioButton1);
    layout->addWidget(RadioButton2);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setFixedWidth(380);
    NameControls({{Label1, "Label1"}, {RadioButton1, "RadioButton1"}, {RadioButton2, "RadioButton2"},
                  {btnOK, "btnOK"}, {btnExit, "btnExit"}});
    // The buttons name their keys; they work wherever the focus stands.
    KeyPreview::install(this, [this](QKeyEvent *e) {
        switch (e->key()) {
        case Qt::Key_F5:
            accept();
            return true;
        case Qt::Key_F6:
        case Qt::Key_Escape:
            reject();
            return true;
        default:
            return false;
        }
    });
}

bool DifferenceDialog::isDebt() const
{
    return RadioButton1->isChecked();
}
