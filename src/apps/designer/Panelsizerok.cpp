/*
 * Turns the widgets on a scrollable page into objects that can be selected, dragged and lined up.
 * Hooking starts at the page's content and descends: each designed widget gets an event filter of
 * its own, while inner widgets get agents that forward to the nearest designed one. The filters
 * translate mouse events into calls on the surface, where a press starts either a rubber band or a
 * possible move, moves redraw an outline, and the release applies the result. The surface owns the
 * hooks, outlines, selection and grips, and drops them when design mode ends or widgets disappear.
 */
#include "apps/designer/Panelsizerok.h"

#include "apps/designer/ForAlign.h"
#include "apps/designer/ShapeList.h"
#include "apps/designer/Sizerlist.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/ui/ModalRun.h"

TSizerPanel *CurrentSizerPanel = nullptr;

namespace {
// Keys of dynamic properties. A widget that never got one returns an invalid QVariant, which reads
// as false, so unmarked is the default.
constexpr char DesignedProperty[] = "tiqDesigned";
constexpr char ContainerProperty[] = "tiqDesignContainer";
constexpr char PartProperty[] = "tiqDesignerPart";

bool isMouse(QEvent::Type t)
{
    // Double clicks are missing here on purpose of the filters: the second press of a pair reaches
    // the widget, and the release after it finds no target in WMLButtonUp.
    return t == QEvent::MouseButtonPress || t == QEvent::MouseMove
           || t == QEvent::MouseButtonRelease || t == QEvent::ContextMenu;
}

// Widgets the hooks leave alone: the designer's own and separate windows (popups).
bool hookable(const QWidget *w) { return w && !Designer::isPart(w) && !w->isWindow(); }
} // namespace

namespace Designer {
void markDesigned(QWidget *widget, bool container)
{
    widget->setProperty(DesignedProperty, true);
    widget->setProperty(ContainerProperty, container);
}
bool isDesigned(const QWidget *widget)
{
    return widget && widget->property(DesignedProperty).toBool();
}
bool acceptsChildren(const QWidget *widget)
{
    // A surface's content is recognised by its place in the widget tree and needs no mark.
    return widget
           && (TSizerPanel::surfaceOf(widget) || widget->property(ContainerProperty).toBool());
}
void markPart(QWidget *widget) { widget->setProperty(PartProperty, true); }
bool isPart(const QWidget *widget) { return widget && widget->property(PartProperty).toBool(); }
} // namespace Designer

// ---- cursors --------------------------------------------------------------------------------

CursorMemo::CursorMemo(QWidget *w)
    : widget(w), had(w->testAttribute(Qt::WA_SetCursor)), cursor(w->cursor())
{
}

void CursorMemo::restore()
{
    if (!widget)
        return;
    // A widget without a cursor of its own must go back to inheriting its parent's; setting the
    // remembered one would pin it.
    if (had)
        widget->setCursor(cursor);
    else
        widget->unsetCursor();
}

// ---- TChildAgent ----------------------------------------------------------------------------

TChildAgent::TChildAgent(QWidget *inner, TpanelClient *client)
    : m_inner(inner), m_client(client), m_cursor(inner)
{
    // The memo has already taken the old cursor in the initializer list; reading it after this
    // line would remember the arrow.
    inner->setCursor(Qt::ArrowCursor);
    inner->installEventFilter(this);
}

TChildAgent::~TChildAgent()
{
    // Empty once the inner widget is destroyed or forget() was called; then neither filter nor
    // cursor is touched.
    if (m_inner) {
        m_inner->removeEventFilter(this);
        m_cursor.restore();
    }
}

bool TChildAgent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_inner)
        return false;
    if (event->type() == QEvent::ChildAdded) {
        auto *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            m_client->childAdded(static_cast<QWidget *>(child));
        // Returning false lets the widget process the arrival of its child itself.
        return false;
    }
    if (isMouse(event->type()))
        return m_client->handleMouse(m_inner, event);
    return false;
}

// ---- TpanelClient ---------------------------------------------------------------------------

TpanelClient::TpanelClient(QWidget *control, TSizerPanel *surface)
    : m_control(control), m_surface(surface), m_cursor(control)
{
    control->setCursor(Qt::ArrowCursor);
    control->installEventFilter(this);
    control->update();
    // The captured pointer serves only as a key for finding the hook and the selection entry, as
    // the widget is already being destroyed when this runs.
    connect(control, &QObject::destroyed, this, [surface, control] {
        surface->Notification(control);
    });
    // Covers the widgets that exist now; those added later come in through ChildAdded.
    const auto children = control->children();
    for (QObject *o : children)
        if (o->isWidgetType())
            childAdded(static_cast<QWidget *>(o));
}

TpanelClient::~TpanelClient()
{
    // Agents hold a plain pointer to this hook and have filters installed, so they go before the
    // hook does.
    qDeleteAll(m_agents);
    m_agents.clear();
    if (m_control) {
        m_control->removeEventFilter(this);
        m_cursor.restore();
        if (!m_released)
            m_control->update();
    }
}

void TpanelClient::release()
{
    // The hook may outlive this call until its deferred deletion; the flag stops its own filter
    // and skips the repaint in the destructor.
    m_released = true;
    if (m_control)
        m_control->removeEventFilter(this);
}

void TpanelClient::childAdded(QWidget *child)
{
    if (!hookable(child))
        return;
    // The mark is read at this moment, so a widget marked as designed only after it arrived is
    // treated as an inner one.
    if (Designer::isDesigned(child))
        m_surface->hookControl(child);
    else
        attachInner(child);
}

void TpanelClient::attachInner(QWidget *inner)
{
    m_agents.append(new TChildAgent(inner, this));
    connect(inner, &QObject::destroyed, this, [this, inner] {
        // Also removes agents whose widget is already gone. Stepping i back makes the loop look at
        // the entry that slid into the freed place.
        for (qsizetype i = 0; i < m_agents.size(); ++i)
            if (m_agents[i]->inner() == nullptr || m_agents[i]->inner() == inner) {
                m_agents[i]->forget();
                delete m_agents.takeAt(i);
                --i;
            }
    });
    // Descends to any depth with the same hook, until a designed widget is met, which gets a hook
    // of its own from the surface.
    const auto children = inner->children();
    for (QObject *o : children)
        if (o->isWidgetType())
            childAdded(static_cast<QWidget *>(o));
}

bool TpanelClient::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control || m_released)
        return false;
    switch (event->type()) {
    case QEvent::ChildAdded: {
        auto *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            childAdded(static_cast<QWidget *>(child));
        return false;
    }
    // Comes when a child is moved to another parent as well as when it is deleted, so a control
    // taken elsewhere loses its hook and its place in the selection.
    case QEvent::ChildRemoved:
        m_surface->Notification(static_cast<QChildEvent *>(event)->child());
        return false;
    default:
        break;
    }
    if (isMouse(event->type()))
        return handleMouse(m_control, event);
    return false;
}

bool TpanelClient::handleMouse(QWidget *receiver, QEvent *event)
{
    if (event->type() == QEvent::ContextMenu)
        return true;   // while designing a right click only lines up
    auto *me = static_cast<QMouseEvent *>(event);
    QPoint point = me->position().toPoint();
    // A press at (3, 4) in an inner widget placed at (20, 2) becomes (23, 6), as if the designed
    // widget itself had been hit.
    if (receiver != m_control)
        point = receiver->mapTo(m_control, point);
    const QPointer<TpanelClient> self(this);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() == Qt::LeftButton)
            WMLButtonDown(point, me->modifiers());
        // Left and right presses are swallowed, other buttons pass through. After the handlers
        // only the event is read, because a ControlClicked receiver may have deleted this hook.
        return me->button() == Qt::LeftButton || me->button() == Qt::RightButton;
    case QEvent::MouseMove:
        WMMouseMove(point, me->buttons(), me->modifiers());
        return true;
    case QEvent::MouseButtonRelease:
        if (me->button() == Qt::LeftButton)
            WMLButtonUp(point, me->modifiers());
        else if (me->button() == Qt::RightButton)
            WMRButtonUp(point);
        return me->button() == Qt::LeftButton || me->button() == Qt::RightButton;
    default:
        return false;
    }
}

void TpanelClient::WMLButtonDown(const QPoint &point, Qt::KeyboardModifiers modifiers)
{
    QWidget *control = m_control;
    // Every control is a widget of its own here, so the pressed widget is the one picked.
    QWidget *picked = control;
    m_lastPoint = point;
    SetTarget(picked);
    m_surface->setPressedControl(picked);
    // Must precede the focus change: it records the press point that shiftPressPoint corrects.
    m_surface->DoMouseDown(control, picked, modifiers, point);
    if (!TSizerPanel::surfaceOf(control) && control->parentWidget()) {
        QWidget *parent = control->parentWidget();
        const QPoint before = parent->mapToGlobal(QPoint(0, 0));
        parent->setFocus();
        const QPoint after = parent->mapToGlobal(QPoint(0, 0));
        // If focusing scrolls the page up by 10, the difference is (0, -10) and a press at y 40
        // becomes 50. The resting pointer now reads 50 too, so releasing it moves nothing.
        if (after != before)
            m_surface->shiftPressPoint(after - before);
    }
}

void TpanelClient::WMMouseMove(const QPoint &point, Qt::MouseButtons buttons,
                               Qt::KeyboardModifiers modifiers)
{
    m_lastPoint = point;
    // The target is set only between a left press and its release, so plain hovering does not
    // reach the surface.
    if (m_target)
        m_surface->DoMouseMove(m_control, buttons, modifiers, point);
}

void TpanelClient::WMLButtonUp(const QPoint &point, Qt::KeyboardModifiers modifiers)
{
    m_lastPoint = point;
    QWidget *control = m_control;
    // Kept before SetTarget clears it, and as a QPointer because the control may vanish while the
    // release is handled.
    const QPointer<QWidget> clicked = m_target;
    if (m_target)
        m_surface->DoMouseUp(control, modifiers, point);
    SetTarget(nullptr);
    if (control) {
        if (control->parentWidget())
            control->parentWidget()->update();
        control->update();
    }
    // Last: a receiver may delete the control, and this hook with it.
    if (clicked && !TSizerPanel::surfaceOf(clicked))
        Q_EMIT m_surface->ControlClicked(clicked);
}

void TpanelClient::WMRButtonUp(const QPoint &point)
{
    m_lastPoint = point;
    // The dialog opens on release of the right button and runs modally inside this call.
    m_surface->ShowAlignDialog(m_control, m_control);
}

// ---- TEmptyPanel ----------------------------------------------------------------------------

TEmptyPanel::TEmptyPanel(QWidget *parent) : QScrollArea(parent), m_content(new QWidget)
{
    m_content->setObjectName(QStringLiteral("content"));
    setWidget(m_content);
    // The content grows with the viewport, so the empty area beside the controls can take presses
    // too.
    setWidgetResizable(true);
}

void TEmptyPanel::keyPressEvent(QKeyEvent *event)
{
    // Listeners hear of the key before the scroll area uses it for scrolling.
    Q_EMIT OnKeyDown(event->key(), event->modifiers());
    QScrollArea::keyPressEvent(event);
}

// ---- TSizerPanel ----------------------------------------------------------------------------

TSizerPanel::TSizerPanel(QWidget *parent) : TEmptyPanel(parent) {}

TSizerPanel::~TSizerPanel()
{
    // Makes Notification return at once while the members it would use are being torn down.
    m_destroying = true;
    dropDrag();
    // Released first so that the hooks' destructors do not ask dying controls for a repaint.
    for (auto &h : m_hooks)
        h->release();
    m_hooks.clear();
    m_handler.reset();
    m_selection.reset();
    if (CurrentSizerPanel == this)
        CurrentSizerPanel = nullptr;
}

TSizerPanel *TSizerPanel::surfaceOf(const QWidget *widget)
{
    if (!widget || !widget->parentWidget())
        return nullptr;
    // The content's parent is the scroll area's viewport and the panel comes above that. Comparing
    // with content() rules out other grandchildren, such as the scroll bars.
    auto *panel = qobject_cast<TSizerPanel *>(widget->parentWidget()->parentWidget());
    return panel && panel->content() == widget ? panel : nullptr;
}

void TSizerPanel::setAllowSize(bool allow)
{
    m_allowSize = allow;
    if (m_handler)
        m_handler->setAllowSize(allow);
}

void TSizerPanel::setDesigning(bool designing)
{
    if (designing)
        SetSizer();
    else
        Unsetsizer();
    m_designing = designing;
}

void TSizerPanel::SetSizer()
{
    // Starting from the unhooked state means that a repeated call rebuilds the hooks and loses the
    // current selection.
    Unsetsizer();
    if (m_notHooked) {
        hookControl(content());
        m_notHooked = false;
        CurrentSizerPanel = this;
    }
}

void TSizerPanel::Unsetsizer()
{
    if (!m_notHooked) {
        dropDrag();
        // Destroying the hooks gives the widgets their cursors back.
        m_hooks.clear();
        m_notHooked = true;
    }
    m_handler.reset();
    if (m_selection)
        m_selection->Clear();
    m_selection.reset();
    m_armed = false;
    // Another surface may have become current meanwhile, and its pointer must stay.
    if (CurrentSizerPanel == this)
        CurrentSizerPanel = nullptr;
}

void TSizerPanel::hookControl(QWidget *control)
{
    // A widget already hooked is skipped; a second filter would handle each press twice.
    for (const auto &h : m_hooks)
        if (h->control() == control)
            return;
    // Constructing the hook hooks the designed widgets below, which land in the list first.
    m_hooks.push_back(std::make_unique<TpanelClient>(control, this));
}

void TSizerPanel::forgetHook(TpanelClient *hook)
{
    for (auto it = m_hooks.begin(); it != m_hooks.end(); ++it)
        if (it->get() == hook) {
            hook->release();
            // It may be the filter being run right now: freed once control returns.
            it->release()->deleteLater();
            m_hooks.erase(it);
            return;
        }
}

void TSizerPanel::Notification(QObject *removed)
{
    if (m_destroying)
        return;
    // forgetHook erases the entry, so the index advances only when the hook stays. Hooks whose
    // control has already vanished are swept out as well.
    for (size_t i = 0; i < m_hooks.size();) {
        TpanelClient *h = m_hooks[i].get();
        if (h->control() == removed || !h->control())
            forgetHook(h);
        else
            ++i;
    }
    if (!m_selection)
        return;
    // The cast only produces a key for the lookup; the object may be half destroyed.
    const int index = m_selection->IndexOf(static_cast<QWidget *>(removed));
    if (index < 0)
        return;
    m_selection->Unassign(index);
    m_selection->Delete(index);
    if (!m_selection->SharesParent())
        m_selection->Clear();
    m_selection->Refresh();
}

QList<QWidget *> TSizerPanel::selectedControls() const
{
    return m_selection ? m_selection->controls() : QList<QWidget *>();
}

void TSizerPanel::selectControls(const QList<QWidget *> &controls)
{
    ensureSelection();
    m_selection->Clear();
    for (QWidget *w : controls)
        m_selection->Add(w);
    m_selection->Refresh();
}

QPoint TSizerPanel::SnapToGrid(QPoint p) const
{
    // Integer division drops the remainder toward zero: with a step of 8, 23 becomes 16 and -5
    // becomes 0. A step of 0 or less leaves the axis unsnapped.
    if (m_gridX > 0)
        p.setX(m_gridX * (p.x() / m_gridX));
    if (m_gridY > 0)
        p.setY(m_gridY * (p.y() / m_gridY));
    return p;
}

void TSizerPanel::ensureSelection()
{
    if (m_selection)
        return;
    // The grid steps are copied into the grips here, so a step set later reaches them only after
    // Unsetsizer has discarded the handler.
    m_selection = std::make_unique<TTargetList>();
    GripStyle style;
    style.gridX = m_gridX;
    style.gridY = m_gridY;
    m_handler = std::make_unique<TMultiHandler>(style);
    m_handler->setAllowSize(m_allowSize);
    m_selection->AddReceiver(m_handler.get());
}

void TSizerPanel::setContainerFor(QWidget *hooked, QWidget *picked)
{
    m_container = hooked == picked ? hooked->parentWidget() : hooked;
}

QPoint TSizerPanel::toContainer(QWidget *hooked, const QPoint &point) const
{
    // Without a container above the hooked widget there is nothing to convert, and the point is
    // returned as it came.
    if (!m_container || hooked == m_container || !m_container->isAncestorOf(hooked))
        return point;
    return hooked->mapTo(m_container, point);
}

void TSizerPanel::dropDrag()
{
    // Leaves m_armed alone; callers that start a new action set it after this call.
    m_bandOutline.reset();
    m_moveOutline.reset();
    m_drag = Drag::Idle;
}

void TSizerPanel::DoMouseDown(QWidget *hooked, QWidget *picked, Qt::KeyboardModifiers modifiers,
                              const QPoint &point)
{
    // Ctrl lets a band start on top of a control, where a plain press would select it.
    if ((modifiers & Qt::ControlModifier) || surfaceOf(picked))
        BeginRubberBand(hooked, point);
    else
        SelectControl(hooked, picked, modifiers, point);
}

void TSizerPanel::SelectControl(QWidget *hooked, QWidget *picked,
                                Qt::KeyboardModifiers modifiers, const QPoint &point)
{
    dropDrag();
    m_armed = true;
    setContainerFor(hooked, picked);
    ensureSelection();
    TTargetList &sel = *m_selection;
    const bool shift = modifiers & Qt::ShiftModifier;
    // Shift toggles the pressed control and starts no move.
    if (shift) {
        const int index = sel.IndexOf(picked);
        if (index < 0)
            sel.Add(picked);
        else
            sel.Delete(index);
    } else if (sel.Count() <= 0) {
        // A plain press on a control that is already selected matches neither branch and keeps the
        // whole group, so the group can be dragged.
        sel.Add(picked);
    } else if (sel.IndexOf(picked) < 0 || !sel.SharesParent()) {
        sel.Clear();
        sel.Add(picked);
    }
    if (!shift && sel.Count() > 0 && sel.SharesParent() && m_container) {
        m_moveOutline = std::make_unique<TMultiShape>(m_container);
        m_moveOutline->setPen(QColor(0x80, 0x80, 0x80), 2, Qt::SolidLine);
        // The press stays in the hooked widget's coordinates, while the outline needs the
        // container's. With a grid of 8, a press at (13, 21) in a child at (40, 16) gives (8, 16)
        // here and an origin of (48, 32).
        m_press = SnapToGrid(point);
        m_moveOutline->SetOrigin(toContainer(hooked, m_press));
        for (QWidget *w : sel.controls())
            m_moveOutline->AddShape(w);
        m_drag = Drag::Armed;
    }
    m_handler->setAllowSize(m_allowSize);
}

void TSizerPanel::DoMouseMove(QWidget *hooked, Qt::MouseButtons buttons,
                              Qt::KeyboardModifiers modifiers, const QPoint &point)
{
    // With moving disallowed the band is not redrawn, yet its release still selects.
    if (m_drag == Drag::Band && m_allowMove)
        DragRubberBand(hooked, point);
    else if ((buttons & Qt::LeftButton) && m_allowMove)
        DragMove(hooked, modifiers, point);
    else if (m_moveOutline) {
        // Reached when the left button is no longer down or moving is disallowed. Without the
        // outline EndMove moves nothing.
        m_moveOutline->Finish();
        m_moveOutline.reset();
    }
}

void TSizerPanel::DoMouseUp(QWidget *hooked, Qt::KeyboardModifiers modifiers,
                            const QPoint &point)
{
    if (m_drag == Drag::Band)
        EndRubberBand(hooked, point);
    else
        EndMove(hooked, modifiers, point);
}

void TSizerPanel::BeginRubberBand(QWidget *hooked, const QPoint &point)
{
    dropDrag();
    m_armed = true;
    QPoint p = point;
    // For a band the press point is kept in the container's coordinates, unlike for a move; a
    // widget that holds no children passes the band to its parent, hence the added position.
    if (Designer::acceptsChildren(hooked)) {
        m_container = hooked;
    } else {
        m_container = hooked->parentWidget();
        p += hooked->pos();
    }
    if (!m_container)
        return;
    m_bandOutline = std::make_unique<TMultiShape>(m_container);
    m_bandOutline->setPen(Qt::black, 1, Qt::DotLine);
    m_press = SnapToGrid(p);
    m_bandOutline->SetOrigin(m_press);
    m_bandOutline->CreateShape(QPoint(0, 0), 0, 0);
    m_drag = Drag::Band;
}

void TSizerPanel::DragRubberBand(QWidget *hooked, const QPoint &point)
{
    if (!m_bandOutline)
        return;
    const QPoint p = toContainer(hooked, SnapToGrid(point));
    TFundamentalShape *band = m_bandOutline->shapes().value(0);
    // The size is signed: from (40, 40) to (24, 56) it is -16 by 16.
    band->setSize(p.x() - m_press.x(), p.y() - m_press.y());
    band->Draw(m_press.x(), m_press.y());
}

void TSizerPanel::EndRubberBand(QWidget *hooked, const QPoint &point)
{
    const QPoint p = toContainer(hooked, point);
    m_bandOutline.reset();
    m_drag = Drag::Idle;
    ensureSelection();
    // A band replaces the selection, even with Shift held.
    m_selection->Clear();
    // Normalised to a positive size: (40, 40) to (24, 56) gives a 16 by 16 rectangle at (24, 40).
    // With a grid step of 1, a click without movement gives a null rectangle, which intersects
    // nothing, so it just clears the selection.
    const QRect band = QRect(QPoint(qMin(p.x(), m_press.x()), qMin(p.y(), m_press.y())),
                             QSize(qAbs(p.x() - m_press.x()), qAbs(p.y() - m_press.y())));
    if (m_container) {
        const auto children = m_container->children();
        for (QObject *o : children) {
            if (!o->isWidgetType())
                continue;
            auto *w = static_cast<QWidget *>(o);
            // Touching the band is enough. Only direct children of the container are tested, so
            // the new selection shares one parent.
            if (Designer::isDesigned(w) && w->geometry().intersects(band))
                m_selection->Add(w);
        }
    }
    m_armed = false;
    m_selection->Refresh();
}

void TSizerPanel::DragMove(QWidget *hooked, Qt::KeyboardModifiers modifiers,
                           const QPoint &point)
{
    const QPoint p = SnapToGrid(point);
    // Only the outline follows the pointer; the controls stay put until release, which keeps the
    // hooked widget's coordinates comparable with the press point.
    if (m_moveOutline && m_selection && m_selection->SharesParent()
        && !(modifiers & Qt::ShiftModifier))
        m_moveOutline->DrawOffset(toContainer(hooked, p));
}

void TSizerPanel::EndMove(QWidget *, Qt::KeyboardModifiers modifiers, const QPoint &point)
{
    const QPoint p = SnapToGrid(point);
    // Shift held at the release abandons the move; the outline is then dropped below.
    if (m_selection && m_selection->SharesParent() && m_moveOutline
        && !(modifiers & Qt::ShiftModifier)) {
        m_moveOutline->Finish();
        m_moveOutline.reset();
        // With a grid of 8, a press at x 13 and a release at x 30 snap to 8 and 24, so each
        // selected control shifts by 16; one at x 43 lands on 59.
        const QPoint d = p - m_press;
        if (m_armed && !d.isNull())
            for (QWidget *w : m_selection->controls())
                w->move(w->x() + d.x(), w->y() + d.y());
    }
    dropDrag();
    m_armed = false;
    if (m_selection)
        m_selection->Refresh();
}

void TSizerPanel::ShowAlignDialog(QWidget *hooked, QWidget *picked)
{
    setContainerFor(hooked, picked);
    ensureSelection();
    TTargetList &sel = *m_selection;
    // A right click on the bare surface keeps the selection as it is, even an empty one.
    const bool bare = surfaceOf(picked);
    if (sel.Count() <= 0) {
        if (!bare)
            sel.Add(picked);
    } else if ((sel.IndexOf(picked) < 0 || !sel.SharesParent()) && !bare) {
        sel.Clear();
        sel.Add(picked);
    }
    sel.Refresh();
    // Built after the selection is settled, because the constructor fills its size boxes from the
    // first selected control.
    TAlignForm dialog(this);
    AlignForm = &dialog;
    Modal::exec(dialog);
    // The dialog lives on the stack, so the global must be cleared before this function returns.
    AlignForm = nullptr;
}
