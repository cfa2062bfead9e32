#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

class TMultiShape;
class THandlerRect;

// A list that tells its receivers (observers) of every change made to it, in the order the
// changes happen to itself. Each registers the other; a list that dies leaves its receivers.
class TReceiveTargets
{
public:
    virtual ~TReceiveTargets();

    virtual void Unassign(int index) = 0;
    virtual void Add(QWidget *control) = 0;
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual void Refresh() = 0;

    void RemoveReceiver(TReceiveTargets *receiver);
    void AddReceiver(TReceiveTargets *receiver);

protected:
    QList<TReceiveTargets *> m_receivers;
};

// The selection: the selected controls in selection order. Its storage is made by the first
// Add; until then Count is -1.
class TTargetList : public TReceiveTargets
{
public:
    ~TTargetList() override;

    void Unassign(int index) override;
    void Add(QWidget *control) override;
    void Clear() override;
    void Delete(int index) override;
    void Refresh() override;

    int Count() const { return m_list ? int(m_list->size()) : -1; }
    // nullptr when index is out of range.
    QWidget *Items(int index) const;
    int IndexOf(QWidget *control) const;
    QList<QWidget *> controls() const { return m_list ? *m_list : QList<QWidget *>(); }
    // True when every selected control has the same parent (also for one or none).
    bool SharesParent() const;

private:
    std::unique_ptr<QList<QWidget *>> m_list;
};

// One grip: a small square at a corner of a control, in the control's parent.
class TSmallRect : public QWidget
{
    Q_OBJECT

public:
    enum Corner { RB, RT, LT, LB };

    TSmallRect(THandlerRect *set, QWidget *control, Corner corner);
    ~TSmallRect() override;

    Corner corner() const { return m_corner; }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isSizeEnabled() const { return m_enabled; }
    void setSizeEnabled(bool enabled);
    QColor colour() const { return m_active ? m_activeColour : m_inactiveColour; }
    void PlaceGrip();
    // The outline while the grip is dragged (nullptr when idle).
    TMultiShape *outline() const { return m_outline.get(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool reacts() const { return m_enabled && m_active; }
    void updateCursor();
    QPoint snap(QPoint p) const;
    QRect draggedRect(const QPoint &point) const;
    void CreateMultiShape();

    THandlerRect *m_set;
    QPointer<QWidget> m_control;
    Corner m_corner;
    std::unique_ptr<TMultiShape> m_outline;
    QPoint m_press;
    QRect m_startRect;
    bool m_active = true;
    bool m_enabled = true;
    QColor m_activeColour;
    QColor m_inactiveColour;
};

class TRBRect : public TSmallRect
{
public:
    TRBRect(THandlerRect *set, QWidget *control) : TSmallRect(set, control, RB) {}
};
class TRTRect : public TSmallRect
{
public:
    TRTRect(THandlerRect *set, QWidget *control) : TSmallRect(set, control, RT) {}
};
class TLTRect : public TSmallRect
{
public:
    TLTRect(THandlerRect *set, QWidget *control) : TSmallRect(set, control, LT) {}
};
class TLBRect : public TSmallRect
{
public:
    TLBRect(THandlerRect *set, QWidget *control) : TSmallRect(set, control, LB) {}
};

// The grip manager's settings that each grip set copies.
struct GripStyle {
    int size = 6;
    int gridX = 1;
    int gridY = 1;
    QColor active = Qt::black;
    QColor inactive = QColor(0x80, 0x80, 0x80);
    QColor outline = QColor(0x80, 0x80, 0x80);
    int outlineWidth = 2;
};

// The four grips of one control, made in the order RB, RT, LT, LB.
class THandlerRect
{
public:
    THandlerRect(QWidget *control, const GripStyle &style);
    ~THandlerRect();

    void CreateGrips();
    void UpdateGrips();
    void setActive(bool active);
    void setSizeEnabled(bool enabled);
    void detach();

    QWidget *control() const { return m_control.data(); }
    const GripStyle &style() const { return m_style; }
    QList<TSmallRect *> grips() const;

private:
    QPointer<QWidget> m_control;
    GripStyle m_style;
    QList<QPointer<TSmallRect>> m_grips;
};

// Keeps one grip set per selected control, as the selection it listens to changes.
class TMultiHandler : public TReceiveTargets
{
public:
    explicit TMultiHandler(const GripStyle &style);
    ~TMultiHandler() override;

    void Unassign(int index) override;
    void Add(QWidget *control) override;
    void Clear() override;
    void Delete(int index) override;
    void Refresh() override;

    THandlerRect *CreateHandler(QWidget *control);
    bool AllowSize() const { return m_allowSize; }
    void setAllowSize(bool allow);
    int count() const { return int(m_sets.size()); }
    THandlerRect *set(int index) const;
    THandlerRect *setOf(const QWidget *control) const;

private:
    void applyActivity();

    GripStyle m_style;
    bool m_allowSize = true;
    std::vector<std::unique_ptr<THandlerRect>> m_sets;
};
