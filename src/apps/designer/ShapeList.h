#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <memory>

class QWidget;
class ShapeOverlay;

// One outline rectangle of a drag. Coordinates are those of the container the drag concerns:
// the rectangle is drawn at (x + offset) with its own width and height, which may be negative
// while a band is drawn backwards.
class TFundamentalShape
{
public:
    enum State { NeverDrawn, Drawn, Finished };

    TFundamentalShape(ShapeOverlay *overlay, const QPoint &offset, int width, int height,
                      const QColor &colour, int penWidth, Qt::PenStyle penStyle);

    void Draw(int x, int y);
    void setSize(int width, int height) { m_width = width; m_height = height; }
    void setOffset(const QPoint &offset) { m_offset = offset; }
    void finish();

    State state() const { return m_state; }
    // The rectangle last drawn, normalised.
    QRect drawnRect() const { return m_drawn; }
    QColor colour() const { return m_colour; }
    int penWidth() const { return m_penWidth; }
    Qt::PenStyle penStyle() const { return m_penStyle; }

private:
    ShapeOverlay *m_overlay;
    QPoint m_offset;
    int m_width;
    int m_height;
    QColor m_colour;
    int m_penWidth;
    Qt::PenStyle m_penStyle;
    QRect m_drawn;
    State m_state = NeverDrawn;
};

// A drag outline: rectangles drawn over a container by a transparent overlay raised above its
// controls, so that nothing else repaints while the mouse moves. The overlay lives as long as
// the outline.
class TMultiShape
{
public:
    // container: the widget whose coordinates the origin and the controls are given in.
    explicit TMultiShape(QWidget *container);
    ~TMultiShape();

    void setPen(const QColor &colour, int width, Qt::PenStyle style);
    // A rectangle at offset from the origin, of the given size.
    TFundamentalShape *CreateShape(const QPoint &offset, int width, int height);
    // A rectangle of the control's size, its offset the control's place minus the origin.
    TFundamentalShape *AddShape(QWidget *control);
    void SetOrigin(const QPoint &origin) { m_origin = origin; }
    QPoint origin() const { return m_origin; }
    void DrawOffset(const QPoint &point);
    // Erases every rectangle; nothing is drawn afterwards.
    void Finish();

    const QList<TFundamentalShape *> shapes() const;
    QWidget *overlay() const;
    QWidget *container() const { return m_container; }

private:
    QPointer<QWidget> m_container;
    QPointer<ShapeOverlay> m_overlay;
    std::vector<std::unique_ptr<TFundamentalShape>> m_shapes;
    QPoint m_origin;
    QColor m_colour{0x80, 0x80, 0x80};
    int m_penWidth = 2;
    Qt::PenStyle m_penStyle = Qt::SolidLine;
};
