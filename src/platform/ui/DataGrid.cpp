#include "platform/ui/DataGrid.h"
#include "platform/ui/GridFooterAlign.h"

#include "platform/settings/ProfileFile.h"
#include "platform/text/Currency.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"
#include "platform/ui/TextContrast.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>

#include <algorithm>
#include <utility>
#include <vector>

Qt::Alignment FooterAlignment(bool staticText, const QString &text, Qt::Alignment column)
{
    const Qt::Alignment own = column & Qt::AlignHorizontal_Mask;
    if (!staticText)
        return own;
    const QChar first = text.isEmpty() ? QChar() : text.front();
    const bool figure = first.isDigit() || first == u'-' || first == u'+' || first == u'\uFFE5';
    return figure ? own : Qt::AlignLeft;
}

// ---------------------------------------------------------------------------------------------
// Row header flat light green, drawn here, and the corner in the same colour. A style sheet
// would put the whole view through the style-sheet style, which costs a third of making a grid
// and slows every paint.

const QColor RowHeaderColour(0xE0, 0xEE, 0xE0);

class RowHeader : public QHeaderView
{
public:
    explicit RowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        // As the view's own row header.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        painter->fillRect(rect, palette().color(QPalette::Button));
        const QString marker =
            model() ? model()->headerData(logicalIndex, Qt::Vertical).toString() : QString();
        if (marker.isEmpty())
            return;
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(rect, int(defaultAlignment()), marker);
    }
};

// ---------------------------------------------------------------------------------------------
// Model: grid columns over the rows of the set

class GridModel : public QAbstractTableModel
{
public:
    explicit GridModel(DataGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

    // A set not counted yet shows the rows read so far; the grid counts it once the first page
    // is painted and the other rows join then.
    void reset()
    {
        beginResetModel();
        DataSet *ds = m_grid->dataSet();
        m_counting = ds && ds->active() && !ds->countKnown();
        m_shown = m_counting ? ds->fetchedRows() : 0;
        endResetModel();
        if (m_counting)
            m_grid->queueCount();
    }
    bool counting() const { return m_counting; }
    void finishCount()
    {
        if (!m_counting)
            return;
        DataSet *ds = m_grid->dataSet();
        const int total = ds && ds->active() ? ds->recordCount() : 0;
        if (total < m_shown) {
            reset();
            return;
        }
        if (total > m_shown)
            beginInsertRows({}, m_shown, total - 1);
        m_counting = false;
        if (total > m_shown)
            endInsertRows();
    }
    void rowInserted(int row)
    {
        // Rows added or removed before the count came: the set is counted by now.
        if (m_counting)
            return reset();
        beginInsertRows({}, row, row);
        endInsertRows();
    }
    void rowRemoved(int row)
    {
        if (m_counting)
            return reset();
        beginRemoveRows({}, row, row);
        endRemoveRows();
    }
    void rowChanged(int row)
    {
        if (m_counting)
            m_grid->finishCount();   // the row may lie past the rows shown so far
        if (row < 0 || m_grid->columnCount() == 0)
            return;
        Q_EMIT dataChanged(index(row, 0), index(row, m_grid->columnCount() - 1));
        Q_EMIT headerDataChanged(Qt::Vertical, row, row);
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid())
            return 0;
        if (m_counting)
            return m_shown;
        DataSet *ds = m_grid->dataSet();
        return ds && ds->active() ? ds->recordCount() : 0;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_grid->columnCount();
    }

    QVariant data(const QModelIndex &idx, int role) const override
    {
        DataSet *ds = m_grid->dataSet();
        if (!ds || !idx.isValid())
            return {};
        Field *f = m_grid->columnField(idx.column());
        if (!f)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            if (m_grid->m_textHook) {
                if (std::optional<QString> text = m_grid->m_textHook(idx.row(), idx.column()))
                    return *text;
            }
            if (f->kind() == FieldKind::Graphic)
                return {};
            return ds->cellText(idx.row(), f->index());
        case Qt::EditRole: {
            const QVariant v = ds->cellValue(idx.row(), f->index());
            if (v.isNull())
                return QString();
            if (v.metaType().id() == QMetaType::QDate)
                return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            if (v.metaType().id() == QMetaType::QDateTime)
                return ds->cellText(idx.row(), f->index());
            // A number is edited as its exact digits: an amount the set keeps as a Currency
            // would show an empty editor, a double "9e+13".
            if (f->isNumeric())
                return FieldValue::toText(f->kind(), v);
            return v.toString();
        }
        case Qt::TextAlignmentRole: {
            const GridColumn &c = m_grid->column(idx.column());
            const Qt::Alignment a = c.alignment ? c.alignment : f->Alignment();
            return int((a & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        }
        default:
            return {};
        }
    }

    bool setData(const QModelIndex &idx, const QVariant &value, int role) override
    {
        DataSet *ds = m_grid->dataSet();
        Field *f = m_grid->columnField(idx.column());
        if (!ds || !f || role != Qt::EditRole)
            return false;
        try {
            if (ds->currentRow() != idx.row() && !ds->setRecNo(idx.row() + 1))
                return false;
            if (!ds->edit())
                return false;
            const QString text = value.toString();
            if (data(idx, Qt::EditRole).toString() == text && !ds->modified())
                return true;
            // An empty cell left empty stays empty: not an empty text where nothing was.
            if (text.isEmpty() && f->isNull())
                return true;
            // A refusal names the field as the user sees it: by its column's title.
            const QString title = m_grid->column(idx.column()).title.section(u'|', -1);
            if (!f->hasDisplayLabel() && title.compare(f->fieldName(), Qt::CaseInsensitive) != 0)
                f->setDisplayLabel(title);
            f->setAsString(text);
        } catch (const DataSetError &e) {
            Msg::error(e.message());
            return false;
        }
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &idx) const override
    {
        Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (!idx.isValid())
            return fl;
        if (m_dragRows)
            fl |= Qt::ItemIsDragEnabled;
        DataSet *ds = m_grid->dataSet();
        Field *f = m_grid->columnField(idx.column());
        if (ds && f && !m_grid->m_readOnly && !m_grid->column(idx.column()).readOnly
            && !f->ReadOnly() && !f->calculated() && !f->isBlob() && !ds->isReadOnly())
            fl |= Qt::ItemIsEditable;
        return fl;
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal) {
            if (role == Qt::DisplayRole && section < m_grid->columnCount())
                return m_grid->column(section).title;
            return {};
        }
        if (role == Qt::DisplayRole) {
            DataSet *ds = m_grid->dataSet();
            if (!ds || section != ds->currentRow() || !m_grid->m_indicator)
                return QString();
            switch (ds->state()) {
            case DataSetState::Edit: return QStringLiteral("✎");
            case DataSetState::Insert: return QStringLiteral("✱");
            default: return QStringLiteral("▶");
            }
        }
        return {};
    }

    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        QList<int> rows;
        for (const QModelIndex &i : indexes) {
            if (!rows.contains(i.row()))
                rows << i.row();
        }
        std::sort(rows.begin(), rows.end());
        if (m_grid->m_dragHook)
            return m_grid->m_dragHook(rows);
        QStringList lines;
        const QList<int> cols = m_grid->visibleColumns();
        for (int r : rows) {
            QStringList cells;
            for (int c : cols)
                cells << m_grid->cellText(r, c);
            lines << cells.join(u'\t');
        }
        auto *mime = new QMimeData;
        mime->setText(lines.join(u'\n'));
        return mime;
    }

    bool m_dragRows = false;
    bool m_counting = false;   // the set's count not taken yet: m_shown rows
    int m_shown = 0;

private:
    DataGrid *m_grid;
};

// ---------------------------------------------------------------------------------------------
// Titles: two levels, markers, the fixed colour

class GridHeader : public QHeaderView
{
public:
    GridHeader(DataGrid *grid, QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent), m_grid(grid)
    {
        setSectionsClickable(true);
        setSectionsMovable(true);
        setHighlightSections(false);
    }

    Qt::KeyboardModifiers lastModifiers = Qt::NoModifier;

    int levelHeight() const
    {
        return QFontMetrics(m_grid->m_titleFont).height() + 6;
    }

    // The lowest level's titles wrap in their columns: the row is as high as the longest
    // needs, up to three lines, so that a larger title font never cuts a title.
    // Measured on the grid's main titles, so that the frozen columns' titles are as high.
    int leafHeight() const
    {
        constexpr int MaxTitleLines = 3;
        const QHeaderView *h = m_grid->m_header ? m_grid->m_header : this;
        const QFontMetrics fm(m_grid->m_titleFont);
        int needed = levelHeight();
        for (int c = 0; c < h->count() && c < m_grid->columnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QStringList parts = m_grid->titleLevels(c);
            const QString text = parts.isEmpty() ? QString() : parts.last();
            const int marker = m_grid->column(c).marker == SortMarker::None ? 0 : 12;
            const int w = qMax(10, h->sectionSize(c) - 6 - marker);
            // Against the title on one line: characters from a fallback font are taller than
            // the title font's own lines.
            const int line =
                fm.boundingRect(QRect(0, 0, 100000, 10000), Qt::TextWordWrap, text).height();
            const int wrapped =
                fm.boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap, text).height();
            if (wrapped > line)
                needed = qMax(needed, qMin(wrapped, MaxTitleLines * line) + 6);
        }
        return needed;
    }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(levelHeight() * (m_grid->titleLevelCount() - 1) + leafHeight());
        return s;
    }

    // The views size their title rows only when they lay themselves out: after a change of the
    // title font or of the widths, once, and the frozen columns keep in step.
    static void relayout(DataGrid *grid, Qt::ConnectionType type)
    {
        const auto run = [grid] {
            grid->m_relayoutQueued = false;
            QMetaObject::invokeMethod(grid->m_view, "updateGeometries");
            if (grid->m_frozenView)
                QMetaObject::invokeMethod(grid->m_frozenView, "updateGeometries");
            grid->placeFrozen();
        };
        if (type == Qt::DirectConnection) {
            run();
            return;
        }
        // One pass when its turn comes covers every change asked before it: each pass measures
        // the row header again, which over a large set's rows is not cheap.
        if (grid->m_relayoutQueued)
            return;
        grid->m_relayoutQueued = true;
        QMetaObject::invokeMethod(grid, run, type);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        lastModifiers = e->modifiers();
        QHeaderView::mousePressEvent(e);
    }

    void paintSection(QPainter *p, const QRect &rect, int logical) const override
    {
        if (logical < 0 || logical >= m_grid->columnCount())
            return;
        const GridColumn &col = m_grid->column(logical);
        const int levels = m_grid->titleLevelCount();
        const QStringList parts = m_grid->titleLevels(logical);
        const int lh = levelHeight();
        p->save();
        p->setClipRect(rect);
        // The grid puts its fixed colour and a title colour that reads on it into the palette.
        p->fillRect(rect, palette().color(QPalette::Button));
        p->setFont(m_grid->m_titleFont);
        const QColor fg = palette().color(QPalette::ButtonText);
        p->setPen(fg);
        const QColor line = palette().color(QPalette::Mid);
        QRect leaf = rect;
        if (levels == 2 && parts.size() == 2) {
            // The top band spans the neighbours with the same top text.
            int first = visualIndex(logical), last = first;
            while (first > 0) {
                const int l = logicalIndex(first - 1);
                if (isSectionHidden(l) || m_grid->titleLevels(l).value(0) != parts.at(0)
                    || m_grid->titleLevels(l).size() != 2)
                    break;
                --first;
            }
            while (last < count() - 1) {
                const int l = logicalIndex(last + 1);
                if (isSectionHidden(l) || m_grid->titleLevels(l).value(0) != parts.at(0)
                    || m_grid->titleLevels(l).size() != 2)
                    break;
                ++last;
            }
            const int x0 = sectionViewportPosition(logicalIndex(first));
            const int x1 = sectionViewportPosition(logicalIndex(last))
                + sectionSize(logicalIndex(last));
            const QRect band(x0, rect.top(), x1 - x0, lh);
            p->drawText(band.adjusted(2, 0, -2, 0), Qt::AlignCenter, parts.at(0));
            p->setPen(line);
            p->drawLine(rect.left(), rect.top() + lh - 1, rect.right(), rect.top() + lh - 1);
            if (visualIndex(logical) == last)
                p->drawLine(rect.right(), rect.top(), rect.right(), rect.top() + lh);
            p->setPen(fg);
            leaf = QRect(rect.left(), rect.top() + lh, rect.width(), rect.height() - lh);
        }
        const QString text = parts.isEmpty() ? QString() : parts.last();
        int markerSpace = col.marker == SortMarker::None ? 0 : 12;
        Qt::Alignment align = Qt::AlignVCenter
            | ((col.titleCentered || levels == 2) ? Qt::AlignHCenter : Qt::AlignLeft);
        p->drawText(leaf.adjusted(3, 0, -3 - markerSpace, 0), int(align) | Qt::TextWordWrap,
                    text);
        if (col.marker != SortMarker::None) {
            const int cx = leaf.right() - 8, cy = leaf.center().y();
            QPolygon tri;
            if (col.marker == SortMarker::Up)
                tri << QPoint(cx - 4, cy + 2) << QPoint(cx + 4, cy + 2) << QPoint(cx, cy - 3);
            else
                tri << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 3);
            p->setBrush(fg);
            p->setPen(Qt::NoPen);
            p->drawPolygon(tri);
        }
        p->setPen(line);
        p->drawLine(leaf.right(), leaf.top(), leaf.right(), leaf.bottom());
        p->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        p->restore();
    }

private:
    DataGrid *m_grid;
};

// ---------------------------------------------------------------------------------------------
// Footer rows under the columns, kept in step with scrolling, sizes and moves

// The room a footer's text leaves on each side of its cell.
constexpr int FooterPadding = 3;

class GridFooter : public QWidget
{
public:
    explicit GridFooter(DataGrid *grid) : QWidget(grid), m_grid(grid) {}

    int rowHeight() const { return fontMetrics().height() + 6; }
    // The width a cell needs to show the text whole.
    int widthFor(const QString &text) const
    {
        return fontMetrics().horizontalAdvance(text) + 2 * FooterPadding;
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::ToolTip)
            return QWidget::event(e);
        auto *help = static_cast<QHelpEvent *>(e);
        const QString whole = toolTipAt(help->pos());
        if (whole.isEmpty()) {
            QToolTip::hideText();
            e->ignore();
        } else {
            QToolTip::showText(help->globalPos(), whole, this);
        }
        return true;
    }

    void paintEvent(QPaintEvent *) override
    {
        // Shows what the footers hold: a sum not in yet is asked, never summed here.
        m_grid->scheduleFooters();
        QPainter p(this);
        const QColor ground = palette().color(QPalette::Button);
        p.fillRect(rect(), ground);
        QTableView *v = m_grid->m_view;
        QHeaderView *h = v->horizontalHeader();
        const int x0 = v->frameWidth() + (v->verticalHeader()->isHidden()
                                              ? 0 : v->verticalHeader()->width());
        const int rh = rowHeight();
        const QColor line = palette().color(QPalette::Mid);
        auto paintColumn = [&](int c, int x) {
            const int w = h->sectionSize(c);
            const Field *f = m_grid->columnField(c);
            const GridColumn &col = m_grid->column(c);
            Qt::Alignment a = col.alignment ? col.alignment
                                            : (f ? f->Alignment() : Qt::AlignLeft);
            for (int r = 0; r < m_grid->m_footerRows; ++r) {
                const QRect cell(x, r * rh, w, rh);
                p.fillRect(cell, ground);
                const FooterCell fc = col.footers.value(r);
                const QString text = m_grid->shownFooterText(c, r);
                p.setPen(palette().color(QPalette::ButtonText));
                if (m_grid->m_redFooters && fc.type != FooterCell::Static
                    && (text.startsWith(u'-') || text.startsWith(QStringLiteral("￥-"))))
                    p.setPen(Qt::red);
                const Qt::Alignment align =
                    FooterAlignment(fc.type == FooterCell::Static, text, a);
                p.drawText(cell.adjusted(FooterPadding, 0, -FooterPadding, 0),
                           int(align | Qt::AlignVCenter), m_grid->drawnFooterText(c, r));
                p.setPen(line);
                p.drawRect(cell.adjusted(0, 0, -1, -1));
            }
        };
        p.setClipRect(QRect(x0, 0, width() - x0, height()));
        for (int vis = 0; vis < h->count(); ++vis) {
            const int c = h->logicalIndex(vis);
            if (h->isSectionHidden(c))
                continue;
            paintColumn(c, x0 + h->sectionViewportPosition(c));
        }
        // Frozen columns stay where they are.
        if (m_grid->m_frozen > 0) {
            int x = x0;
            for (int vis = 0; vis < h->count() && vis < m_grid->m_frozen; ++vis) {
                const int c = h->logicalIndex(vis);
                if (h->isSectionHidden(c))
                    continue;
                paintColumn(c, x);
                x += h->sectionSize(c);
            }
        }
    }

private:
    // The whole text of the footer under the point where it is drawn cut, as paintEvent lays
    // the cells out (frozen columns over the scrolled ones).
    QString toolTipAt(const QPoint &pos) const
    {
        QTableView *v = m_grid->m_view;
        QHeaderView *h = v->horizontalHeader();
        const int x0 = v->frameWidth() + (v->verticalHeader()->isHidden()
                                              ? 0 : v->verticalHeader()->width());
        const int row = pos.y() / rowHeight();
        if (pos.x() < x0 || row >= m_grid->m_footerRows)
            return {};
        int x = x0;
        for (int vis = 0; vis < h->count() && vis < m_grid->m_frozen; ++vis) {
            const int c = h->logicalIndex(vis);
            if (h->isSectionHidden(c))
                continue;
            x += h->sectionSize(c);
            if (pos.x() < x)
                return m_grid->footerToolTip(c, row);
        }
        const int c = h->logicalIndexAt(pos.x() - x0);
        return c < 0 ? QString() : m_grid->footerToolTip(c, row);
    }

    DataGrid *m_grid;
};

// ---------------------------------------------------------------------------------------------
// Cells: stripes, cream read-only columns, hooks, pictures, pick lists

class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &idx) const override
    {
        const int row = idx.row(), c = idx.column();
        const GridColumn &col = m_grid->column(c);
        QColor bg = option.palette.color(QPalette::Base);
        if (m_grid->m_striped && (row + 1) % 2 == 0)
            bg = GridColors::Stripe;
        if (col.readOnly)
            bg = GridColors::ReadOnly;
        if (col.color.isValid())
            bg = col.color;
        QColor fg = col.fontColor.isValid() ? col.fontColor
            : (m_grid->m_contentColor.isValid() ? m_grid->m_contentColor
                                                : option.palette.color(QPalette::Text));
        QFont font = option.font;
        if (m_grid->m_colorHook)
            m_grid->m_colorHook(row, c, bg, fg, font);
        if (option.state & QStyle::State_Selected) {
            bg = option.palette.color(QPalette::Highlight);
            fg = option.palette.color(QPalette::HighlightedText);
        }
        p->save();
        p->fillRect(option.rect, bg);
        bool drawn = m_grid->m_drawHook && m_grid->m_drawHook(p, option.rect, row, c);
        if (!drawn) {
            Field *f = m_grid->columnField(c);
            if (f && (f->kind() == FieldKind::Graphic || f->kind() == FieldKind::Blob)) {
                const QByteArray bytes = m_grid->dataSet()->cellValue(row, f->index())
                                             .toByteArray();
                QImage img;
                if (!bytes.isEmpty() && img.loadFromData(bytes))
                    p->drawImage(option.rect.adjusted(1, 1, -1, -1), img);
                else if (!bytes.isEmpty())
                    drawText(p, option.rect, QStringLiteral("(BLOB)"), idx, font, fg);
            } else {
                drawText(p, option.rect, idx.data(Qt::DisplayRole).toString(), idx, font, fg);
            }
        }
        const QColor line = option.palette.color(QPalette::Mid);
        p->setPen(line);
        const DataGrid::GridLines gl = m_grid->m_gridLines;
        if (gl == DataGrid::GridLines::Rows)
            p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        if (gl == DataGrid::GridLines::Columns)
            p->drawLine(option.rect.topRight(), option.rect.bottomRight());
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(fg, 1, Qt::DotLine));
            p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

    void drawText(QPainter *p, const QRect &rect, const QString &text, const QModelIndex &idx,
                  const QFont &font, const QColor &fg) const
    {
        p->setFont(font);
        p->setPen(fg);
        const int align = idx.data(Qt::TextAlignmentRole).toInt();
        const QRect r = rect.adjusted(3, 1, -3, -1);
        const QFontMetrics fm(font);
        // A row two lines high at least shows the text's lines.
        const bool wrap = m_grid->m_view->wordWrap() && r.height() >= 2 * fm.lineSpacing();
        if (wrap) {
            int flags = align | Qt::TextWordWrap;
            QRect shown = r;
            // A memo longer than its row shows its first whole lines, not its middle ones.
            if (fm.boundingRect(r, flags, text).height() > r.height()) {
                flags = (flags & ~int(Qt::AlignVertical_Mask)) | Qt::AlignTop;
                shown.setHeight(r.height() / fm.lineSpacing() * fm.lineSpacing());
            }
            p->drawText(shown, flags, text);
        } else {
            const QString one = QString(text).replace(u'\n', u' ');
            p->drawText(r, align, QFontMetrics(font).elidedText(one, Qt::ElideRight, r.width()));
        }
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &idx) const override
    {
        const GridColumn &col = m_grid->column(idx.column());
        if (!col.pickList.isEmpty()) {
            auto *box = new QComboBox(parent);
            box->setEditable(true);
            box->addItems(col.pickList);
            OpenListWithoutChoice(box);
            box->setMaxVisibleItems(qMax(1, col.dropDownRows));
            if (col.dropDownWidth > 0)
                box->view()->setMinimumWidth(col.dropDownWidth);
            m_grid->editorOpened(box);
            QObject::connect(box, &QComboBox::textActivated, box, [this] { typed(); });
            QObject::connect(box->lineEdit(), &QLineEdit::textEdited, box, [this] { typed(); });
            return box;
        }
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, idx);
        m_grid->editorOpened(editor);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            QObject::connect(line, &QLineEdit::textEdited, line, [this] { typed(); });
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &idx) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            // The list opens on the cell's own value, or on none: a highlighted first entry
            // would be taken by Enter, a wheel turn or Down as if the user had chosen it.
            const QString value = idx.data(Qt::EditRole).toString();
            box->setCurrentIndex(box->findText(value));
            box->setEditText(value);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, idx);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &idx) const override
    {
        const DataGrid::CommitScope committing(m_grid);
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            model->setData(idx, box->currentText(), Qt::EditRole);
            return;
        }
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            model->setData(idx, line->text(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, idx);
    }

    // A commit may show a message (a right, a type, a rule refused the text), and the message's
    // own event loop runs the item view's queued close of the same editor. The view's code that
    // asked for the commit still holds the editor and closes it afterwards: deleted inside
    // that loop, it would be closed after its death. It goes once the last commit returned.
    void destroyEditor(QWidget *editor, const QModelIndex &idx) const override
    {
        if (m_grid->m_commits > 0) {
            editor->hide();
            m_grid->m_closedInCommit.append(editor);
            return;
        }
        QStyledItemDelegate::destroyEditor(editor, idx);
    }

private:
    // Typing starts the record's edit, as the first key in a cell always has, and marks it
    // changed: a post, or a move to another record, then takes the cell's text with it.
    void typed() const
    {
        DataSet *ds = m_grid->dataSet();
        if (!ds || !ds->active())
            return;
        try {
            if (ds->isEditing() || ds->edit())
                ds->markModified();
        } catch (const DataSetError &) {
            // Refused (read-only, rights): the cell's commit says so.
        }
    }

    DataGrid *m_grid;
};

// ---------------------------------------------------------------------------------------------

DataGrid::DataGrid(QWidget *parent) : QWidget(parent)
{
    m_titleFont = font();
    m_view = new QTableView(this);
    m_model = new GridModel(this);
    m_header = new GridHeader(this, m_view);
    m_view->setHorizontalHeader(m_header);
    m_view->setVerticalHeader(new RowHeader(m_view));
    m_view->setModel(m_model);
    m_delegate = new GridDelegate(this);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    m_view->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 6);
    m_view->verticalHeader()->setMinimumSectionSize(QFontMetrics(font()).height() + 4);
    m_view->verticalHeader()->setFixedWidth(14);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    if (auto *corner = m_view->findChild<QAbstractButton *>(QString(),
                                                            Qt::FindDirectChildrenOnly)) {
        QPalette p = corner->palette();
        p.setColor(QPalette::Button, RowHeaderColour);
        corner->setPalette(p);
    }
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);

    m_footer = new GridFooter(this);
    m_footer->setObjectName(QStringLiteral("GridFooter"));
    m_footer->hide();
    applyFixedColours();

    connect(m_header, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (logical >= 0 && logical < m_columns.size() && m_columns.at(logical).titleButton)
            Q_EMIT titleClicked(logical, m_header->lastModifiers);
    });
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (!m_syncing && logical < m_columns.size() && size > 0)
            m_columns[logical].width = size;
        // A narrower or wider column may wrap its title into more or fewer lines.
        if (!m_syncing && m_header->sizeHint().height() != m_header->height())
            GridHeader::relayout(this, Qt::QueuedConnection);
        placeFrozen();
        m_footer->update();
    });
    connect(m_header, &QHeaderView::sectionMoved, this, [this] {
        m_footer->update();
        placeFrozen();
    });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        Q_EMIT cellDoubleClicked(i.row(), i.column());
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_syncing || !current.isValid())
                    return;
                DataSet *ds = dataSet();
                if (!ds || !ds->active() || ds->currentRow() == current.row())
                    return;
                try {
                    if (!ds->setRecNo(current.row() + 1))
                        returnToDataSetRecord();
                } catch (const DataSetError &e) {
                    Msg::error(e.message());
                    returnToDataSetRecord();
                }
            });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { onViewSelectionChanged(); });
}

DataGrid::~DataGrid()
{
    // Hidden while its columns still exist: hiding a shown grid lays out its header, which
    // asks the model for the columns' titles.
    hide();
    // A source among the grid's own children, and an editor still open, go after this body
    // (with the grid's children): the grid is not there to hear them.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    if (m_openEditor)
        m_openEditor->disconnect(this);
    if (m_hooked)
        m_hooked->removeUpdateRecordHook(m_hookId);
    m_hooked = nullptr;
}

void DataGrid::commitEditor()
{
    QPointer<QWidget> editor = m_openEditor;
    if (!editor || !editor->isVisible())
        return;
    m_openEditor = nullptr;
    // Closed as Enter closes it: left open, it would write its text again into whatever
    // record stands at its row once the rows move. The commit's message may have closed it.
    Q_EMIT m_delegate->commitData(editor);
    if (editor && editor->isVisible())
        Q_EMIT m_delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

DataGrid::CommitScope::CommitScope(DataGrid *grid) : m_grid(grid)
{
    ++m_grid->m_commits;
}

DataGrid::CommitScope::~CommitScope()
{
    if (--m_grid->m_commits > 0)
        return;
    // Deleted when the event loop that runs this code comes back, after the view is done.
    const QList<QPointer<QWidget>> closed = std::exchange(m_grid->m_closedInCommit, {});
    for (const QPointer<QWidget> &editor : closed) {
        if (editor)
            editor->deleteLater();
    }
}

// The set hears of the grid only while a cell is being typed: a hook on it keeps the commands
// that write many rows at once from doing so.
void DataGrid::editorOpened(QWidget *editor)
{
    m_openEditor = editor;
    hookDataSet(true);
    connect(editor, &QObject::destroyed, this, [this] {
        if (!m_openEditor)
            hookDataSet(false);
    });
}

void DataGrid::hookDataSet(bool on)
{
    DataSet *ds = on ? dataSet() : nullptr;
    if (ds == m_hooked)
        return;
    if (m_hooked)
        m_hooked->removeUpdateRecordHook(m_hookId);
    m_hooked = ds;
    m_hookId = ds ? ds->addUpdateRecordHook([this] {
        commitEditor();
        return true;
    }) : 0;
}

QAbstractItemModel *DataGrid::model() const
{
    return m_model;
}

DataSet *DataGrid::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

void DataGrid::queueCount()
{
    if (m_countQueued)
        return;
    m_countQueued = true;
    QMetaObject::invokeMethod(this, &DataGrid::countLater, Qt::QueuedConnection);
}

void DataGrid::countLater()
{
    m_countQueued = false;
    if (!m_model->counting())
        return;
    // A large set is counted by another connection while the window goes on taking input;
    // the rows join when the count lands (for this grid's set only, should it have changed).
    if (DataSet *ds = dataSet()) {
        const QPointer<DataSet> counted(ds);
        if (ds->countInBackground(this, [this, counted] {
                if (counted && counted == dataSet())
                    finishCount();
            }))
            return;
    }
    finishCount();
}

void DataGrid::finishCount()
{
    if (!m_model->counting())
        return;
    m_model->finishCount();
    if (m_model->counting())
        return;   // reset over a set still not counted: queued again
    refreshCountFooters();
    Q_EMIT rowsCounted();
}

void DataGrid::setDataSource(DataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        // A window's source may go before its grid (children die in the order they were
        // made): the grid then shows nothing rather than asking a freed source for rows.
        connect(source, &QObject::destroyed, this, [this] {
            m_source = nullptr;
            m_model->reset();
        });
        connect(source, &DataSource::dataSetSwitched, this, [this] { rebuild(); });
        connect(source, &DataSource::fieldsChanged, this, [this] { rebuild(); });
        connect(source, &DataSource::dataSetChanged, this, [this] {
            invalidateFooters();
            m_model->reset();
            applyColumnSizes();
            reapplySelection();
            syncCurrentFromDataSet();
            m_footer->update();
        });
        connect(source, &DataSource::recordChanged, this,
                [this](int row) { m_model->rowChanged(row); });
        connect(source, &DataSource::rowInserted, this,
                [this](int row) { m_model->rowInserted(row); });
        connect(source, &DataSource::rowRemoved, this, [this](int row) {
            m_model->rowRemoved(row);
            invalidateFooters();
        });
        connect(source, &DataSource::scrolled, this, [this] { syncCurrentFromDataSet(); });
        connect(source, &DataSource::stateChanged, this, [this] {
            DataSet *ds = dataSet();
            if (ds && ds->currentRow() >= 0)
                refreshRowMarkers();
        });
        connect(source, &DataSource::dataChanged, this, [this] { invalidateFooters(); });
    }
    rebuild();
}

void DataGrid::rebuild()
{
    if (m_hooked && m_hooked != dataSet())
        hookDataSet(false);
    if (m_columnBatch > 0) {
        m_rebuildDue = true;
        return;
    }
    DataSet *ds = dataSet();
    bool reset = false;
    if (m_columns.isEmpty() && ds && ds->active()) {
        buildDefaultColumns();
        reset = !m_columns.isEmpty();   // its columnsChanged() has reset the model
    }
    if (!reset) {
        invalidateFooters();
        m_model->reset();
    }
    applyColumnSizes();
    syncCurrentFromDataSet();
    placeFooter();
}

int DataGrid::findColumn(const QString &fieldName) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

GridColumn &DataGrid::addColumn(const QString &fieldName, const QString &title)
{
    GridColumn c;
    c.fieldName = fieldName;
    DataSet *ds = dataSet();
    Field *f = ds ? ds->findField(fieldName) : nullptr;
    c.title = title.isEmpty() ? (f ? f->DisplayLabel() : fieldName) : title;
    if (f) {
        const int chars = f->Size() > 0 ? qMin(f->Size(), 20) : 10;
        c.width = qBound(40, chars * QFontMetrics(font()).averageCharWidth() + 12, 150);
        c.titleButton = !f->isBlob();
    }
    c.footers.resize(m_footerRows);
    m_columns.append(c);
    columnsChanged();
    return m_columns.last();
}

void DataGrid::clearColumns()
{
    m_columns.clear();
    columnsChanged();
}

void DataGrid::buildDefaultColumns()
{
    m_columns.clear();
    DataSet *ds = dataSet();
    if (!ds)
        return;
    beginColumnChanges();
    for (int i = 0; i < ds->fieldCount(); ++i) {
        Field *f = ds->field(i);
        if (f->Visible())
            addColumn(f->fieldName());
    }
    endColumnChanges();
}

void DataGrid::beginColumnChanges()
{
    ++m_columnBatch;
}

void DataGrid::endColumnChanges()
{
    if (m_columnBatch == 0 || --m_columnBatch > 0)
        return;
    const bool rebuildDue = m_rebuildDue;
    const bool columnsDue = m_columnsDue;
    m_rebuildDue = m_columnsDue = false;
    if (rebuildDue) {
        // What rebuild() does, with the columns' own reset.
        DataSet *ds = dataSet();
        if (m_columns.isEmpty() && ds && ds->active())
            buildDefaultColumns();
        else
            columnsChanged();
        syncCurrentFromDataSet();
    } else if (columnsDue) {
        columnsChanged();
    }
}

void DataGrid::columnsChanged()
{
    if (m_columnBatch > 0) {
        m_columnsDue = true;
        return;
    }
    for (GridColumn &c : m_columns)
        c.footers.resize(m_footerRows);
    invalidateFooters();
    m_model->reset();
    m_header->reset();
    applyColumnSizes();
    m_view->horizontalHeader()->updateGeometry();
    placeFooter();
}

void DataGrid::applyColumnSizes()
{
    m_syncing = true;
    for (int i = 0; i < m_columns.size(); ++i) {
        m_view->setColumnWidth(i, m_columns.at(i).width);
        m_view->setColumnHidden(i, !m_columns.at(i).visible);
        if (m_frozenView) {
            m_frozenView->setColumnWidth(i, m_columns.at(i).width);
            m_frozenView->setColumnHidden(i, i >= m_frozen || !m_columns.at(i).visible);
        }
    }
    m_syncing = false;
    // The titles' row follows the new widths once, not at every column.
    GridHeader::relayout(this, Qt::QueuedConnection);
    placeFrozen();
}

Field *DataGrid::columnField(int i) const
{
    DataSet *ds = dataSet();
    if (!ds || i < 0 || i >= m_columns.size())
        return nullptr;
    return ds->findField(m_columns.at(i).fieldName);
}

QString DataGrid::cellText(int row, int column) const
{
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

QList<int> DataGrid::visibleColumns() const
{
    QList<int> out;
    for (int vis = 0; vis < m_header->count(); ++vis) {
        const int c = m_header->logicalIndex(vis);
        if (c >= 0 && c < m_columns.size() && m_columns.at(c).visible)
            out << c;
    }
    return out;
}

QStringList DataGrid::titleLevels(int column) const
{
    const QString t = m_columns.value(column).title;
    const int bar = int(t.indexOf(u'|'));
    if (bar < 0)
        return {t};
    return {t.left(bar), t.mid(bar + 1)};
}

int DataGrid::titleLevelCount() const
{
    for (const GridColumn &c : m_columns) {
        if (c.visible && c.title.contains(u'|'))
            return 2;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Footers

void DataGrid::setFooterRowCount(int rows)
{
    m_footerRows = qMax(0, rows);
    for (GridColumn &c : m_columns)
        c.footers.resize(m_footerRows);
    invalidateFooters();
    placeFooter();
}

void DataGrid::setFooter(int column, int row, FooterCell::Type type, const QString &text)
{
    if (row >= m_footerRows)
        setFooterRowCount(row + 1);
    FooterCell &fc = m_columns[column].footers[row];
    fc.type = type;
    fc.text = text;
    fc.textSet = false;
    invalidateFooters();
}

QString DataGrid::computeFooter(int column, int row) const
{
    const FooterCell fc = m_columns.at(column).footers.value(row);
    DataSet *ds = dataSet();
    Field *f = columnField(column);
    try {
        switch (fc.type) {
        case FooterCell::Static:
            return fc.text;
        case FooterCell::Sum:
            return f && ds ? ds->aggregateText(f->index(), FooterKind::Sum) : QString();
        case FooterCell::Average:
            return f && ds ? ds->aggregateText(f->index(), FooterKind::Average) : QString();
        case FooterCell::Count:
            // Shown once the count taken after the first page comes in.
            return ds && ds->active() && !m_model->counting() ? QString::number(ds->recordCount())
                                                               : QString();
        case FooterCell::None:
            return fc.text;
        }
    } catch (const DataSetError &) {
    }
    return {};
}

// The cells whose sums and averages the set is asked, in the order fillFooters() fills them,
// and what is asked for each.
QList<QPair<int, int>> DataGrid::footerCells(QList<QPair<int, FooterKind>> *wanted) const
{
    QList<QPair<int, int>> cells;
    if (!dataSet())
        return cells;
    for (int c = 0; c < m_columns.size(); ++c) {
        const Field *f = columnField(c);
        for (int r = 0; f && r < m_footerRows; ++r) {
            const FooterCell::Type type = m_columns.at(c).footers.value(r).type;
            if (type != FooterCell::Sum && type != FooterCell::Average)
                continue;
            cells.append({c, r});
            wanted->append({f->index(), type == FooterCell::Sum ? FooterKind::Sum
                                                                : FooterKind::Average});
        }
    }
    return cells;
}

// The footer texts with `texts` under the cells footerCells() listed (nothing under them
// while their answer is on its way). Placeholders leave every figure blank, counts too.
void DataGrid::fillFooters(const QList<QPair<int, int>> &cells, const QStringList &texts,
                           bool placeholders)
{
    m_footerCache.clear();
    qsizetype next = 0;   // the cells were listed in the order they are filled here
    for (int c = 0; c < m_columns.size(); ++c) {
        QStringList column;
        for (int r = 0; r < m_footerRows; ++r) {
            FooterCell &fc = m_columns[c].footers[r];
            if (fc.textSet && (fc.type == FooterCell::Static || fc.type == FooterCell::None)) {
                column << fc.text;
                continue;
            }
            fc.textSet = false;
            if (next < cells.size() && cells.at(next) == QPair<int, int>(c, r))
                column << texts.value(next++);
            else if (placeholders && fc.type != FooterCell::Static && fc.type != FooterCell::None)
                column << QString();
            else
                column << computeFooter(c, r);
        }
        m_footerCache << column;
    }
    if (!placeholders)
        widenForFooters();
}

// A footer wider than its column widens the column, as far as the view's width, so that a
// figure is never cut to other digits; what still does not fit is drawn cut, its whole text in
// the tool tip. Columns only grow here: a column the user narrowed shows its footer cut until
// the footer changes.
void DataGrid::widenForFooters()
{
    if (m_footerRows == 0)
        return;
    int most = m_view->width() - 2 * m_view->frameWidth()
               - (m_view->verticalHeader()->isHidden() ? 0 : m_view->verticalHeader()->width());
    if (m_view->verticalScrollBar()->isVisible())
        most -= m_view->verticalScrollBar()->width();
    bool widened = false;
    for (int c = 0; c < m_columns.size() && c < m_footerCache.size(); ++c) {
        GridColumn &col = m_columns[c];
        if (!col.visible)
            continue;
        int needed = 0;
        for (const QString &text : m_footerCache.at(c))
            needed = qMax(needed, m_footer->widthFor(text));
        const int width = qMin(needed, most);
        if (width > col.width) {
            col.width = width;
            widened = true;
        }
    }
    if (widened)
        applyColumnSizes();
}

QString DataGrid::drawnFooterText(int column, int row) const
{
    const QString text = shownFooterText(column, row);
    const int room = m_view->horizontalHeader()->sectionSize(column) - 2 * FooterPadding;
    const QFontMetrics fm = m_footer->fontMetrics();
    if (fm.horizontalAdvance(text) <= room)
        return text;
    return fm.elidedText(text, Qt::ElideRight, qMax(room, 0));
}

QString DataGrid::footerToolTip(int column, int row) const
{
    const QString text = shownFooterText(column, row);
    return drawnFooterText(column, row) == text ? QString() : text;
}

void DataGrid::refreshFooters()
{
    // The sums and averages of one refresh are asked of the set together: one statement
    // over its rows instead of one for each footer. An answer still on its way is older.
    ++m_footerAsk;
    m_footerAsked = 0;
    QList<QPair<int, FooterKind>> wanted;
    const QList<QPair<int, int>> cells = footerCells(&wanted);
    QStringList batched;
    if (!wanted.isEmpty())
        batched = dataSet()->aggregateTexts(wanted);
    fillFooters(cells, batched);
    m_footersValid = true;
    m_footer->update();
    Q_EMIT footersShown();
}

// Whatever changes the rows or the footers' layout: the sums and averages shown go blank
// and are asked again.
void DataGrid::invalidateFooters()
{
    m_footersValid = false;
    ++m_footerAsk;
    fillFooters({}, {}, true);
    scheduleFooters();
    m_footer->update();
}

// Asks the footers after the events already waiting (a paint, the count of a set just
// opened), never inside a paint.
void DataGrid::scheduleFooters()
{
    if (m_footersValid || m_footersQueued || m_footerRows == 0 || m_footerAsked == m_footerAsk)
        return;
    m_footersQueued = true;
    QMetaObject::invokeMethod(this, &DataGrid::askFooters, Qt::QueuedConnection);
}

// A large set of a library sums on the counting connection, behind the count, and the
// footers fill when the answer lands; anything else is summed here.
void DataGrid::askFooters()
{
    m_footersQueued = false;
    if (m_footersValid || m_footerAsked == m_footerAsk)
        return;
    // The count goes first: the grid's rows wait for it.
    if (m_countQueued)
        countLater();
    QList<QPair<int, FooterKind>> wanted;
    const QList<QPair<int, int>> cells = footerCells(&wanted);
    DataSet *ds = dataSet();
    const quint64 ask = m_footerAsk;
    const QPointer<DataSet> asked(ds);
    if (ds && !wanted.isEmpty()
        && ds->aggregateTextsInBackground(
            wanted, this, [this, ask, asked, cells](const QStringList &texts) {
                if (ask != m_footerAsk || !asked || asked != dataSet())
                    return;   // the rows or the footers changed since
                m_footerAsked = 0;
                fillFooters(cells, texts);
                m_footersValid = true;
                m_footer->update();
                Q_EMIT footersShown();
            })) {
        m_footerAsked = ask;
        fillFooters(cells, QStringList());
        m_footer->update();
        return;
    }
    refreshFooters();
}

// Once the rows are counted: the count's footers, no sum asked again.
void DataGrid::refreshCountFooters()
{
    for (int c = 0; c < m_footerCache.size() && c < m_columns.size(); ++c) {
        QStringList &column = m_footerCache[c];
        for (int r = 0; r < column.size(); ++r) {
            if (m_columns.at(c).footers.value(r).type == FooterCell::Count)
                column[r] = computeFooter(c, r);
        }
    }
    widenForFooters();
    m_footer->update();
}

QString DataGrid::shownFooterText(int column, int row) const
{
    return m_footerCache.value(column).value(row);
}

QString DataGrid::footerText(int column, int row) const
{
    if (!m_footersValid)
        const_cast<DataGrid *>(this)->refreshFooters();
    return m_footerCache.value(column).value(row);
}

void DataGrid::setFooterText(int column, int row, const QString &text)
{
    if (!m_footersValid)
        refreshFooters();
    if (column < 0 || column >= m_columns.size() || row < 0 || row >= m_footerRows)
        return;
    FooterCell &fc = m_columns[column].footers[row];
    fc.textSet = true;
    if (fc.type == FooterCell::Static || fc.type == FooterCell::None)
        fc.text = text;
    m_footerCache[column][row] = text;
    widenForFooters();
    m_footer->update();
}

void DataGrid::setRedNegativeFooters(bool red)
{
    m_redFooters = red;
    m_footer->update();
}

// ---------------------------------------------------------------------------------------------
// Markers, selection, look

void DataGrid::setSortMarker(int column, SortMarker marker)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].marker = marker;
    m_header->viewport()->update();
}

void DataGrid::setSelectionKind(SelectionKind kind)
{
    m_selectionKind = kind;
    switch (kind) {
    case SelectionKind::Row:
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view->setSelectionMode(QAbstractItemView::SingleSelection);
        break;
    case SelectionKind::MultiRow:
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        break;
    case SelectionKind::Block:
        m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
        m_view->setSelectionMode(QAbstractItemView::ContiguousSelection);
        break;
    }
    clearSelection();
}

void DataGrid::onViewSelectionChanged()
{
    if (m_syncing)
        return;
    DataSet *ds = dataSet();
    if (!ds || !ds->active())
        return;
    // By the selection's ranges, not its cells: a thousand selected rows of ten columns would
    // otherwise be searched ten thousand times over.
    std::vector<int> rows;
    for (const QItemSelectionRange &range : m_view->selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<bool> taken(rows.size(), false);
    // Keep the order of earlier selections; new rows go behind in row order.
    QList<Bookmark> kept;
    for (const Bookmark &b : std::as_const(m_selected)) {
        const int row = ds->rowOfBookmark(b);
        const auto at = std::lower_bound(rows.begin(), rows.end(), row);
        if (at == rows.end() || *at != row || taken[at - rows.begin()])
            continue;
        taken[at - rows.begin()] = true;
        kept << b;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!taken[i])
            kept << ds->bookmarkAt(rows[i]);
    }
    m_selected = kept;
    Q_EMIT selectionChanged();
}

QList<Bookmark> DataGrid::selectedBookmarks() const
{
    return m_selected;
}

void DataGrid::selectRow(int row, bool add)
{
    DataSet *ds = dataSet();
    if (!ds || row < 0 || row >= m_model->rowCount())
        return;
    const auto flags = (add ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect)
        | QItemSelectionModel::Rows;
    m_view->selectionModel()->select(m_model->index(row, 0), flags);
}

void DataGrid::selectAll()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->active())
        return;
    ds->fetchAll();
    m_syncing = true;
    m_view->selectAll();
    m_syncing = false;
    m_selected.clear();
    for (int r = 0; r < ds->recordCount(); ++r)
        m_selected << ds->bookmarkAt(r);
    Q_EMIT selectionChanged();
}

void DataGrid::clearSelection()
{
    m_syncing = true;
    m_view->clearSelection();
    m_syncing = false;
    m_selected.clear();
    Q_EMIT selectionChanged();
}

bool DataGrid::selectedBlock(int *top, int *left, int *bottom, int *right) const
{
    if (m_selectionKind != SelectionKind::Block)
        return false;
    const QItemSelection sel = m_view->selectionModel()->selection();
    if (sel.isEmpty())
        return false;
    const QItemSelectionRange r = sel.first();
    *top = r.top();
    *left = r.left();
    *bottom = r.bottom();
    *right = r.right();
    return true;
}

void DataGrid::reapplySelection()
{
    DataSet *ds = dataSet();
    m_syncing = true;
    m_view->clearSelection();
    QList<Bookmark> kept;
    if (ds && ds->active()) {
        std::vector<int> rows;
        for (const Bookmark &b : std::as_const(m_selected)) {
            const int r = ds->rowOfBookmark(b);
            if (r < 0)
                continue;
            kept << b;
            rows.push_back(r);
        }
        // One selection of runs of rows: selecting row by row merges each into all before it.
        std::sort(rows.begin(), rows.end());
        QItemSelection selection;
        for (size_t i = 0; i < rows.size();) {
            size_t j = i;
            while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1)
                ++j;
            selection.select(m_model->index(rows[i], 0), m_model->index(rows[j], 0));
            i = j + 1;
        }
        m_view->selectionModel()->select(selection, QItemSelectionModel::Select
                                                        | QItemSelectionModel::Rows);
    }
    m_selected = kept;
    m_syncing = false;
}

void DataGrid::syncCurrentFromDataSet(bool selectRecord)
{
    DataSet *ds = dataSet();
    if (!ds || !ds->active() || ds->currentRow() < 0)
        return;
    const int col = qMax(0, m_view->currentIndex().column());
    const QModelIndex idx = m_model->index(ds->currentRow(), col);
    if (!idx.isValid())
        return;
    m_syncing = true;
    const bool rows = m_selectionKind != SelectionKind::Block;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::NoUpdate;
    if (m_selectionKind == SelectionKind::Row || selectRecord) {
        flags = QItemSelectionModel::ClearAndSelect
            | (rows ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
    }
    m_view->selectionModel()->setCurrentIndex(idx, flags);
    if (flags != QItemSelectionModel::NoUpdate && rows) {
        m_selected.clear();
        m_selected << ds->bookmark();
    }
    m_syncing = false;
    refreshRowMarkers();
}

// The view moved its cursor, and selects the row it moved to once this returns; the data set
// stayed (a post was refused). The cursor goes back now, the highlight after the view's own
// selection: the refused record keeps both, as it keeps the marker.
void DataGrid::returnToDataSetRecord()
{
    syncCurrentFromDataSet();
    QMetaObject::invokeMethod(this, [this] { syncCurrentFromDataSet(true); },
                              Qt::QueuedConnection);
}

// Only the current row carries a marker and only rows on screen are painted: repainting the
// row header is enough, where announcing a change of every row's title walks all of them.
void DataGrid::refreshRowMarkers()
{
    m_view->verticalHeader()->viewport()->update();
}

void DataGrid::setStriped(bool striped)
{
    m_striped = striped;
    m_view->viewport()->update();
}

void DataGrid::setIndicator(bool shown)
{
    m_indicator = shown;
    m_view->verticalHeader()->setVisible(shown);
    placeFooter();
}

void DataGrid::setFrozenColumns(int count)
{
    m_frozen = qMax(0, count);
    if (m_frozen > 0 && !m_frozenView) {
        m_frozenView = new QTableView(m_view);
        m_frozenHeader = new GridHeader(this, m_frozenView);
        m_frozenHeader->setSectionsMovable(false);
        applyFixedColours();
        m_frozenView->setHorizontalHeader(m_frozenHeader);
        m_frozenView->setModel(m_model);
        m_frozenView->setItemDelegate(m_delegate);
        m_frozenView->setSelectionModel(m_view->selectionModel());
        m_frozenView->setSelectionBehavior(m_view->selectionBehavior());
        m_frozenView->setSelectionMode(m_view->selectionMode());
        m_frozenView->verticalHeader()->hide();
        m_frozenView->setFocusPolicy(Qt::NoFocus);
        m_frozenView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozenView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozenView->setFrameShape(QFrame::NoFrame);
        m_frozenView->setShowGrid(m_view->showGrid());
        setRowHeight(m_frozenView, m_view->verticalHeader()->defaultSectionSize());
        m_frozenView->setStyleSheet(QStringLiteral("QTableView { border: none; "
                                                   "border-right: 1px solid gray; }"));
        connect(m_frozenView->verticalScrollBar(), &QScrollBar::valueChanged,
                m_view->verticalScrollBar(), &QScrollBar::setValue);
        connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged,
                m_frozenView->verticalScrollBar(), &QScrollBar::setValue);
        connect(m_frozenHeader, &QHeaderView::sectionClicked, this, [this](int logical) {
            if (logical >= 0 && logical < m_columns.size() && m_columns.at(logical).titleButton)
                Q_EMIT titleClicked(logical, m_frozenHeader->lastModifiers);
        });
    }
    if (m_frozenView)
        m_frozenView->setVisible(m_frozen > 0);
    applyColumnSizes();
}

void DataGrid::placeFrozen()
{
    if (!m_frozenView || m_frozen == 0)
        return;
    int w = 0;
    for (int vis = 0; vis < m_header->count() && vis < m_frozen; ++vis) {
        const int c = m_header->logicalIndex(vis);
        if (!m_header->isSectionHidden(c))
            w += m_header->sectionSize(c);
    }
    const int x = m_view->frameWidth()
        + (m_view->verticalHeader()->isHidden() ? 0 : m_view->verticalHeader()->width());
    m_frozenHeader->setFixedHeight(m_header->height());
    m_frozenView->setGeometry(x, m_view->frameWidth(), w,
                              m_view->viewport()->height() + m_header->height());
    m_frozenView->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
}

void DataGrid::setGridLines(GridLines lines)
{
    m_gridLines = lines;
    m_view->setShowGrid(lines == GridLines::Both);
    if (m_frozenView)
        m_frozenView->setShowGrid(lines == GridLines::Both);
    m_view->viewport()->update();
}

void DataGrid::setTitleFont(const QFont &font)
{
    // The same font again (a window sets its fonts before its rows and once more after its
    // columns) would only lay the titles out once more.
    if (font == m_titleFont)
        return;
    m_titleFont = font;
    m_header->updateGeometry();
    GridHeader::relayout(this, Qt::DirectConnection);
    m_header->viewport()->update();
    placeFooter();
}

void DataGrid::setFixedColor(const QColor &color)
{
    m_fixedColor = color;
    applyFixedColours();
}

void DataGrid::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    applyFixedColours();
}

void DataGrid::applyFixedColours()
{
    // Titles, footers and the row markers keep their own light ground whatever the window's:
    // a dark skin's pale text stays for the window, and these take a text that reads on
    // their ground. A title colour chosen by the user is kept as chosen.
    const QColor text = palette().color(QPalette::WindowText);
    const auto paint = [](QWidget *w, const QColor &ground, const QColor &pen) {
        if (!w)
            return;
        QPalette p = w->palette();
        p.setColor(QPalette::Button, ground);
        p.setColor(QPalette::ButtonText, pen);
        w->setPalette(p);
    };
    const QColor titles =
        m_titleColor.isValid() ? m_titleColor : ReadableTextOn(m_fixedColor, text);
    paint(m_header, m_fixedColor, titles);
    paint(m_frozenHeader, m_fixedColor, titles);
    paint(m_footer, m_fixedColor, ReadableTextOn(m_fixedColor, text));
    paint(m_view->verticalHeader(), RowHeaderColour,
          ReadableTextOn(RowHeaderColour, palette().color(QPalette::ButtonText)));
}

void DataGrid::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange)
        applyFixedColours();
}

void DataGrid::setContentFont(const QFont &font)
{
    m_view->setFont(font);
    setRowHeight(m_view, QFontMetrics(font).height() + 6);
    if (m_frozenView) {
        m_frozenView->setFont(font);
        setRowHeight(m_frozenView, QFontMetrics(font).height() + 6);
    }
}

// The row header announces a new height row by row, a signal for each row of the set: the view
// hears of it once instead.
void DataGrid::setRowHeight(QTableView *view, int height)
{
    QHeaderView *rows = view->verticalHeader();
    if (rows->defaultSectionSize() == height)
        return;
    {
        const QSignalBlocker quiet(rows);
        rows->setDefaultSectionSize(height);
    }
    view->doItemsLayout();
}

QFont DataGrid::contentFont() const
{
    return m_view->font();
}

void DataGrid::setContentColor(const QColor &color)
{
    m_contentColor = color;
    m_view->viewport()->update();
}

void DataGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

void DataGrid::setDragRowsEnabled(bool enabled)
{
    m_model->m_dragRows = enabled;
    m_view->setDragEnabled(enabled);
    m_view->setDragDropMode(enabled ? QAbstractItemView::DragOnly
                                    : QAbstractItemView::NoDragDrop);
}

void DataGrid::placeFooter()
{
    const int fh = m_footerRows > 0 ? m_footer->rowHeight() * m_footerRows : 0;
    m_view->setGeometry(0, 0, width(), height() - fh);
    m_footer->setGeometry(0, height() - fh, width(), fh);
    m_footer->setVisible(fh > 0);
    m_footer->update();
    placeFrozen();
}

void DataGrid::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeFooter();
    // A wider view has room for a footer that was drawn cut.
    if (m_footersValid)
        widenForFooters();
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Keys reach the view only while no cell editor has them.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && m_enterHook) {
            if (m_enterHook())
                return true;
        }
        if (k->key() == Qt::Key_F && (k->modifiers() & Qt::ControlModifier)) {
            if (!m_findBox) {
                m_findBox = new QLineEdit(this);
                m_findBox->setPlaceholderText(QStringLiteral("查找"));
                connect(m_findBox, &QLineEdit::returnPressed, this,
                        [this] { findText(m_findBox->text()); });
                m_findBox->installEventFilter(this);
            }
            m_findBox->setGeometry(2, height() - m_findBox->sizeHint().height() - 2, 200,
                                   m_findBox->sizeHint().height());
            m_findBox->show();
            m_findBox->raise();
            m_findBox->setFocus();
            m_findBox->selectAll();
            return true;
        }
    }
    if (watched == m_findBox && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        m_findBox->hide();
        m_view->setFocus();
        return true;
    }
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        placeFrozen();
    return QWidget::eventFilter(watched, event);
}

bool DataGrid::findText(const QString &text)
{
    DataSet *ds = dataSet();
    if (!ds || !ds->active() || text.isEmpty())
        return false;
    const QList<int> cols = visibleColumns();
    const int start = ds->currentRow();
    ds->fetchAll();
    const int n = ds->recordCount();
    auto rowHas = [&](int r) {
        for (int c : cols) {
            if (cellText(r, c).contains(text, Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    for (int step = 1; step <= n; ++step) {
        const int r = (start + step) % n;
        if (rowHas(r)) {
            try {
                return ds->setRecNo(r + 1);
            } catch (const DataSetError &e) {
                Msg::error(e.message());
                return false;
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Layout in a settings section: <prefix>Columns lists the fields in display order; each
// column has "<prefix><field>" = width,visible,drop-down rows,drop-down width.

void DataGrid::saveLayout(ProfileFile &file, const QString &section, const QString &prefix) const
{
    QStringList order;
    for (int vis = 0; vis < m_header->count(); ++vis) {
        const int c = m_header->logicalIndex(vis);
        if (c < 0 || c >= m_columns.size())
            continue;
        const GridColumn &col = m_columns.at(c);
        order << col.fieldName;
        const int w = m_header->isSectionHidden(c) ? col.width : m_header->sectionSize(c);
        file.writeString(section, prefix + col.fieldName,
                         QStringLiteral("%1,%2,%3,%4")
                             .arg(w)
                             .arg(col.visible ? 1 : 0)
                             .arg(col.dropDownRows)
                             .arg(col.dropDownWidth));
    }
    file.writeString(section, prefix + QStringLiteral("Columns"), order.join(u','));
}

void DataGrid::restoreLayout(const ProfileFile &file, const QString &section,
                             const QString &prefix)
{
    const QStringList order = file.readString(section, prefix + QStringLiteral("Columns"), {})
                                  .split(u',', Qt::SkipEmptyParts);
    if (order.isEmpty())
        return;
    QList<GridColumn> arranged;
    QList<GridColumn> rest = m_columns;
    for (const QString &name : order) {
        for (int i = 0; i < rest.size(); ++i) {
            if (rest.at(i).fieldName.compare(name, Qt::CaseInsensitive) == 0) {
                arranged << rest.takeAt(i);
                break;
            }
        }
    }
    arranged << rest;
    for (GridColumn &c : arranged) {
        const QStringList v = file.readString(section, prefix + c.fieldName, {}).split(u',');
        if (v.size() < 2)
            continue;
        bool ok = false;
        const int w = v.at(0).toInt(&ok);
        if (ok && w > 0)
            c.width = w;
        c.visible = v.at(1).trimmed() != u"0";
        if (v.size() > 2 && v.at(2).toInt() > 0)
            c.dropDownRows = v.at(2).toInt();
        if (v.size() > 3)
            c.dropDownWidth = qMax(0, v.at(3).toInt());
    }
    m_columns = arranged;
    columnsChanged();
}

void SortByTitleClick(DataGrid &grid, int column)
{
    DataSet *ds = grid.dataSet();
    if (!ds || !ds->active() || column < 0 || column >= grid.columnCount())
        return;
    const QString field = grid.column(column).fieldName;
    const bool descending = grid.sortMarker(column) == SortMarker::Up;
    try {
        ds->setSort(descending ? field + QStringLiteral(" DESC") : field);
    } catch (const DataSetError &) {
        return;
    }
    for (int c = 0; c < grid.columnCount(); ++c)
        grid.setSortMarker(c, SortMarker::None);
    grid.setSortMarker(column, descending ? SortMarker::Down : SortMarker::Up);
}
