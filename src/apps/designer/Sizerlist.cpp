/*
 * Keeps resize grips on the selected controls and resizes a control when one is dragged.
 * TTargetList holds the selection and passes its changes on to its receivers; TMultiHandler, such
 * a receiver, keeps one THandlerRect with four TSmallRect grips per control. A drag runs from
 * press to release inside one grip: moves only redraw a TMultiShape outline, and the release sets
 * the control's geometry, moves the grips and emits ControlClicked. Grips react only while they
 * are active, which takes a single selected control, and sizing is allowed.
 */
#include "apps/designer/Sizerlist.h"

#include "apps/designer/Panelsizerok.h"
#include "apps/designer/ShapeList.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

// ---- TReceiveTargets ------------------------------------------------------------------------

TReceiveTargets::~TReceiveTargets()
{
    // The own list is emptied first: each RemoveReceiver call below calls back into this object,
    // finds nothing to remove and stops there.
    const auto receivers = m_receivers;
    m_receivers.clear();
    for (TReceiveTargets *r : receivers)
        r->RemoveReceiver(this);
}

void TReceiveTargets::RemoveReceiver(TReceiveTargets *receiver)
{
    // Both sides are unlinked by one call. The second side calls back here, removeAll then returns
    // 0, and the recursion ends.
    if (m_receivers.removeAll(receiver) > 0)
        receiver->RemoveReceiver(this);
}

void TReceiveTargets::AddReceiver(TReceiveTargets *receiver)
{
    // The contains test also ends the mutual call below: when the receiver registers this list and
    // calls back, it is already in m_receivers.
    if (!receiver || receiver == this || m_receivers.contains(receiver))
        return;
    m_receivers.append(receiver);
    receiver->AddReceiver(this);
}

// ---- TTargetList ----------------------------------------------------------------------------

TTargetList::~TTargetList() = default;

void TTargetList::Unassign(int index)
{
    // The selection itself stays as it is; only the receivers act. TMultiHandler empties the
    // control of its set at that index.
    if (!Items(index))
        return;
    for (TReceiveTargets *r : std::as_const(m_receivers))
        r->Unassign(index);
}

void TTargetList::Add(QWidget *control)
{
    if (!control || Designer::isPart(control))
        return;
    if (!m_list)
        m_list = std::make_unique<QList<QWidget *>>();
    if (m_list->contains(control))
        return;
    m_list->append(control);
    for (TReceiveTargets *r : std::as_const(m_receivers))
        r->Add(control);
}

void TTargetList::Clear()
{
    // Once Add has made the list object it is kept, so Count gives 0 after a Clear and does not go
    // back to -1.
    if (m_list)
        m_list->clear();
    for (TReceiveTargets *r : std::as_const(m_receivers))
        r->Clear();
}

void TTargetList::Delete(int index)
{
    if (!Items(index))
        return;
    m_list->removeAt(index);
    for (TReceiveTargets *r : std::as_const(m_receivers))
        r->Delete(index);
}

void TTargetList::Refresh()
{
    for (TReceiveTargets *r : std::as_const(m_receivers))
        r->Refresh();
}

QWidget *TTargetList::Items(int index) const
{
    if (!m_list || index < 0 || index >= m_list->size())
        return nullptr;
    return m_list->at(index);
}

int TTargetList::IndexOf(QWidget *control) const
{
    return m_list ? int(m_list->indexOf(control)) : -1;
}

bool TTargetList::SharesParent() const
{
    if (!m_list || m_list->isEmpty())
        return true;
    QWidget *parent = m_list->first()->parentWidget();
    for (QWidget *w : std::as_const(*m_list))
        if (w->parentWidget() != parent)
            return false;
    return true;
}

// ---- TSmallRect -----------------------------------------------------------------------------

TSmallRect::TSmallRect(THandlerRect *set, QWidget *control, Corner corner)
    : m_set(set), m_control(control), m_corner(corner),
      m_activeColour(set->style().active), m_inactiveColour(set->style().inactive)
{
    // Marked before it gets its parent, so that the design hooks never take it for a control.
    Designer::markPart(this);
    setParent(control->parentWidget());
    resize(set->style().size, set->style().size);
    updateCursor();
}

TSmallRect::~TSmallRect() = default;

void TSmallRect::setActive(bool active)
{
    m_active = active;
    updateCursor();
    update();
}

void TSmallRect::setSizeEnabled(bool enabled)
{
    m_enabled = enabled;
    updateCursor();
}

void TSmallRect::updateCursor()
{
    if (!reacts())
        setCursor(Qt::ArrowCursor);
    else if (m_corner == RT || m_corner == LB)
        setCursor(Qt::SizeBDiagCursor);
    else
        setCursor(Qt::SizeFDiagCursor);
}

void TSmallRect::PlaceGrip()
{
    if (!m_control)
        return;
    // Each grip overhangs its corner by 2 pixels. For size 6 and a control at (100, 50) of 80 by
    // 20, left is 98, right 176, top 48 and bottom 66.
    const int s = m_set->style().size;
    const QRect g = m_control->geometry();
    const int left = g.left() - 2;
    const int right = g.left() + g.width() - s + 2;
    const int top = g.top() - 2;
    const int bottom = g.top() + g.height() - s + 2;
    const bool isLeft = m_corner == LT || m_corner == LB;
    const bool isTop = m_corner == LT || m_corner == RT;
    setGeometry(isLeft ? left : right, isTop ? top : bottom, s, s);
    raise();
}

void TSmallRect::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colour());
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

QPoint TSmallRect::snap(QPoint p) const
{
    // A step of 0 or less leaves that axis free, as the surface's own snapping does.
    const int gx = m_set->style().gridX;
    const int gy = m_set->style().gridY;
    // Integer division cuts toward zero: with a step of 8, 13 becomes 8, 7 becomes 0 and -13
    // becomes -8.
    if (gx > 0)
        p.setX(gx * (p.x() / gx));
    if (gy > 0)
        p.setY(gy * (p.y() / gy));
    return p;
}

QRect TSmallRect::draggedRect(const QPoint &point) const
{
    // Both points are in the grip's own coordinates, and the grip stays put during the drag, so
    // their difference is the distance moved. With a step of 8, a press at (3, 3) counts as (0, 0)
    // and a point at (13, 5) as (8, 0); an RB grip then makes an 80 by 20 control 88 by 20, while
    // LT moves its left edge by 8 and leaves 72.
    const QPoint d = snap(point) - m_press;
    int l = m_startRect.left(), t = m_startRect.top();
    int r = l + m_startRect.width(), b = t + m_startRect.height();
    if (m_corner == LT || m_corner == LB)
        l += d.x();
    else
        r += d.x();
    if (m_corner == LT || m_corner == RT)
        t += d.y();
    else
        b += d.y();
    // Left, top, width and height; a crossed edge gives a negative extent here.
    return QRect(l, t, r - l, b - t);
}

void TSmallRect::CreateMultiShape()
{
    const GripStyle &st = m_set->style();
    m_outline = std::make_unique<TMultiShape>(parentWidget());
    m_outline->setPen(st.outline, st.outlineWidth, Qt::SolidLine);
    m_outline->SetOrigin(pos());
    m_outline->AddShape(m_control);
}

void TSmallRect::mousePressEvent(QMouseEvent *event)
{
    // Accepted even when the grip does not react, so that the press does not travel on to the
    // parent widget.
    event->accept();
    if (!reacts() || !m_control || event->button() != Qt::LeftButton)
        return;
    m_press = snap(event->position().toPoint());
    m_startRect = m_control->geometry();
    CreateMultiShape();
}

void TSmallRect::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_outline || !m_control)
        return;
    const QRect r = draggedRect(event->position().toPoint());
    TFundamentalShape *shape = m_outline->shapes().value(0);
    if (!shape)
        return;
    // The dragged rectangle is already in the parent's coordinates, which the overlay shares, so
    // the offset that AddShape measured from the grip is dropped.
    shape->setOffset(QPoint(0, 0));
    shape->setSize(r.width(), r.height());
    shape->Draw(r.left(), r.top());
}

void TSmallRect::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_outline)
        return;
    // For an LT grip pulled 100 to the right on a control at x 100 and 80 wide, the rectangle
    // comes back with left 200 and width -20; it is then turned into left 180 and width 20.
    QRect r = draggedRect(event->position().toPoint());
    // A crossed edge: the fixed edge becomes the other side. A zero extent stays as it is.
    if (r.width() < 0)
        r = QRect(r.left() + r.width(), r.top(), -r.width(), r.height());
    if (r.height() < 0)
        r = QRect(r.left(), r.top() + r.height(), r.width(), -r.height());
    // The outline is taken away before the control changes size, and the grips follow after it,
    // because PlaceGrip reads the control's new geometry.
    m_outline->Finish();
    m_outline.reset();
    if (m_control)
        m_control->setGeometry(r);
    m_set->UpdateGrips();
    if (!m_control)
        return;
    // The form shows the new size at once, as after a move. Last: a receiver may rebuild the
    // grips, this one with them.
    const QPointer<QWidget> control = m_control;
    // Only the nearest TSizerPanel above the control is told. The loop leaves right after the
    // signal and touches no member, as this grip may be deleted by then.
    for (QWidget *w = control->parentWidget(); w; w = w->parentWidget())
        if (auto *surface = qobject_cast<TSizerPanel *>(w)) {
            Q_EMIT surface->ControlClicked(control);
            break;
        }
}

// ---- THandlerRect ---------------------------------------------------------------------------

THandlerRect::THandlerRect(QWidget *control, const GripStyle &style)
    : m_control(control), m_style(style)
{
}

THandlerRect::~THandlerRect()
{
    // The grips are children of the control's parent and may have died with it; the QPointer is
    // then null and delete does nothing.
    for (const QPointer<TSmallRect> &g : std::as_const(m_grips))
        delete g.data();
}

void THandlerRect::CreateGrips()
{
    if (!m_control || !m_control->parentWidget())
        return;
    m_grips = {new TRBRect(this, m_control), new TRTRect(this, m_control),
               new TLTRect(this, m_control), new TLBRect(this, m_control)};
    UpdateGrips();
    for (const QPointer<TSmallRect> &g : std::as_const(m_grips))
        g->show();
}

void THandlerRect::UpdateGrips()
{
    for (const QPointer<TSmallRect> &g : std::as_const(m_grips))
        if (g)
            g->PlaceGrip();
}

void THandlerRect::setActive(bool active)
{
    for (const QPointer<TSmallRect> &g : std::as_const(m_grips))
        if (g)
            g->setActive(active);
}

void THandlerRect::setSizeEnabled(bool enabled)
{
    for (const QPointer<TSmallRect> &g : std::as_const(m_grips))
        if (g)
            g->setSizeEnabled(enabled);
}

void THandlerRect::detach() { m_control = nullptr; }

QList<TSmallRect *> THandlerRect::grips() const
{
    QList<TSmallRect *> list;
    for (const QPointer<TSmallRect> &g : m_grips)
        if (g)
            list.append(g.data());
    return list;
}

// ---- TMultiHandler --------------------------------------------------------------------------

TMultiHandler::TMultiHandler(const GripStyle &style) : m_style(style) {}

TMultiHandler::~TMultiHandler() = default;

// The caller takes over the returned set. New grips get the current sizing permission here, since
// setAllowSize reaches only sets already in m_sets.
THandlerRect *TMultiHandler::CreateHandler(QWidget *control)
{
    auto set = std::make_unique<THandlerRect>(control, m_style);
    set->CreateGrips();
    set->setSizeEnabled(m_allowSize);
    return set.release();
}

void TMultiHandler::Unassign(int index)
{
    if (THandlerRect *s = set(index))
        s->detach();
}

void TMultiHandler::Add(QWidget *control)
{
    if (!control || Designer::isPart(control) || setOf(control))
        return;
    m_sets.emplace_back(CreateHandler(control));
    applyActivity();
}

void TMultiHandler::Clear() { m_sets.clear(); }

void TMultiHandler::Delete(int index)
{
    if (index < 0 || index >= int(m_sets.size()))
        return;
    m_sets.erase(m_sets.begin() + index);
    // A single remaining control gets its active grips back.
    if (m_sets.size() == 1 && m_sets.front()->control()) {
        QWidget *control = m_sets.front()->control();
        m_sets.front().reset(CreateHandler(control));
    }
    applyActivity();
}

void TMultiHandler::Refresh()
{
    for (auto &s : m_sets)
        s->UpdateGrips();
}

void TMultiHandler::setAllowSize(bool allow)
{
    m_allowSize = allow;
    for (auto &s : m_sets)
        s->setSizeEnabled(allow);
}

THandlerRect *TMultiHandler::set(int index) const
{
    return index >= 0 && index < int(m_sets.size()) ? m_sets[index].get() : nullptr;
}

THandlerRect *TMultiHandler::setOf(const QWidget *control) const
{
    for (const auto &s : m_sets)
        if (s->control() == control)
            return s.get();
    return nullptr;
}

void TMultiHandler::applyActivity()
{
    // With two or more selected controls the grips show the inactive colour and do not react.
    const bool single = m_sets.size() == 1;
    for (auto &s : m_sets)
        s->setActive(single);
}
