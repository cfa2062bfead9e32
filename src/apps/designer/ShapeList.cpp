/*
 * Draws the outline rectangles of a drag on a child widget laid over the container. TMultiShape
 * owns the rectangles and makes the overlay; the overlay holds plain pointers to them and paints
 * those in the Drawn state. A rectangle is added with CreateShape or AddShape, moved by Draw,
 * which asks the overlay to repaint just the old and the new place, and erased by Finish, after
 * which Draw does nothing.
 */
#include "apps/designer/ShapeList.h"

#include "apps/designer/Panelsizerok.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

// Paints the outlines of one drag over its container; the mouse passes through it.
class ShapeOverlay : public QWidget
{
public:
    ShapeOverlay() { setAttribute(Qt::WA_TransparentForMouseEvents); }

    QList<TFundamentalShape *> shapes;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (const TFundamentalShape *s : std::as_const(shapes)) {
            if (s->state() != TFundamentalShape::Drawn)
                continue;
            QPen pen(s->colour(), s->penWidth(), s->penStyle());
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(s->drawnRect());
        }
    }
};

TFundamentalShape::TFundamentalShape(ShapeOverlay *overlay, const QPoint &offset, int width,
                                     int height, const QColor &colour, int penWidth,
                                     Qt::PenStyle penStyle)
    : m_overlay(overlay), m_offset(offset), m_width(width), m_height(height), m_colour(colour),
      m_penWidth(penWidth), m_penStyle(penStyle)
{
}

void TFundamentalShape::Draw(int x, int y)
{
    if (m_state == Finished)
        return;
    const QRect before = m_drawn;
    m_drawn = QRect(QPoint(x + m_offset.x(), y + m_offset.y()), QSize(m_width, m_height))
                  .normalized();
    m_state = Drawn;
    if (m_overlay) {
        // The pen is centred on the edge, so half its width falls outside the rectangle. With a
        // width of 2 the area grows by 3 on each side, and no trace of the old outline stays
        // behind.
        const int margin = m_penWidth + 1;
        m_overlay->update(before.adjusted(-margin, -margin, margin, margin));
        m_overlay->update(m_drawn.adjusted(-margin, -margin, margin, margin));
    }
}

void TFundamentalShape::finish()
{
    // update() only queues the repaint, so by the time paintEvent runs the state is Finished and
    // the outline is skipped.
    if (m_state == Drawn && m_overlay) {
        const int margin = m_penWidth + 1;
        m_overlay->update(m_drawn.adjusted(-margin, -margin, margin, margin));
    }
    m_state = Finished;
}

TMultiShape::TMultiShape(QWidget *container) : m_container(container)
{
    auto *overlay = new ShapeOverlay;
    // Marked before it gets its parent, so that the design hooks never take it for a control.
    Designer::markPart(overlay);
    overlay->setParent(container);
    overlay->setGeometry(container->rect());
    overlay->raise();
    overlay->show();
    m_overlay = overlay;
}

TMultiShape::~TMultiShape()
{
    // The overlay goes before m_shapes, whose objects its list points to. It may be gone already
    // if the container was deleted first, which the QPointer shows.
    if (m_overlay) {
        m_overlay->shapes.clear();
        delete m_overlay.data();
    }
}

void TMultiShape::setPen(const QColor &colour, int width, Qt::PenStyle style)
{
    m_colour = colour;
    m_penWidth = width;
    m_penStyle = style;
}

TFundamentalShape *TMultiShape::CreateShape(const QPoint &offset, int width, int height)
{
    m_shapes.push_back(std::make_unique<TFundamentalShape>(m_overlay.data(), offset, width,
                                                           height, m_colour, m_penWidth,
                                                           m_penStyle));
    if (m_overlay)
        m_overlay->shapes.append(m_shapes.back().get());
    return m_shapes.back().get();
}

TFundamentalShape *TMultiShape::AddShape(QWidget *control)
{
    QPoint place = control->pos();
    if (m_container && control->parentWidget() != m_container)
        place = control->mapTo(m_container, QPoint(0, 0));
    // With a control at (30, 40) and the origin at (10, 10) the offset is (20, 30), so DrawOffset
    // at (15, 10) puts the outline at (35, 40).
    return CreateShape(place - m_origin, control->width(), control->height());
}

void TMultiShape::DrawOffset(const QPoint &point)
{
    for (auto &s : m_shapes)
        s->Draw(point.x(), point.y());
}

void TMultiShape::Finish()
{
    for (auto &s : m_shapes)
        s->finish();
}

const QList<TFundamentalShape *> TMultiShape::shapes() const
{
    QList<TFundamentalShape *> list;
    for (const auto &s : m_shapes)
        list.append(s.get());
    return list;
}

QWidget *TMultiShape::overlay() const { return m_overlay.data(); }
