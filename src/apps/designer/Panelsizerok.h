#pragma once

#include <QCursor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QScrollArea>

#include <memory>

class TMultiHandler;
class TMultiShape;
class TSizerPanel;
class TTargetList;
class TpanelClient;

// Marks on widgets. The owner of a surface marks the widgets it designs (and, among them, the
// ones that hold designed controls of their own); every other widget below a designed one is an
// inner widget (a combo box's line edit, a memo's scroll bars, a radio group's buttons) and
// stands for the designed widget it belongs to. The designer's own widgets (grips, outlines)
// carry a mark of their own and are never hooked nor selected.
namespace Designer {
void markDesigned(QWidget *widget, bool container = false);
bool isDesigned(const QWidget *widget);
// Accepts child controls: a surface's content or a widget marked as a container.
bool acceptsChildren(const QWidget *widget);
void markPart(QWidget *widget);
bool isPart(const QWidget *widget);
} // namespace Designer

// A widget's own cursor, kept while design mode shows the arrow and given back afterwards.
struct CursorMemo {
    explicit CursorMemo(QWidget *widget);
    void restore();

    QPointer<QWidget> widget;
    bool had;
    QCursor cursor;
};

// Stands for an inner widget: its mouse goes to the designed widget it belongs to.
class TChildAgent : public QObject
{
public:
    TChildAgent(QWidget *inner, TpanelClient *client);
    ~TChildAgent() override;

    QWidget *inner() const { return m_inner.data(); }
    // The inner widget is going: nothing of it is touched any more.
    void forget() { m_inner = nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_inner;
    TpanelClient *m_client;
    CursorMemo m_cursor;
};

// The hook of a designed widget, or of a surface's content: takes its left press, moves and
// release and its right click away from it and hands them to the surface. Double clicks,
// keys and everything else reach the widget unchanged.
class TpanelClient : public QObject
{
public:
    TpanelClient(QWidget *control, TSizerPanel *surface);
    ~TpanelClient() override;

    QWidget *control() const { return m_control.data(); }
    QWidget *target() const { return m_target.data(); }
    bool released() const { return m_released; }
    void release();
    // Mouse of the control itself or of one of its inner widgets.
    bool handleMouse(QWidget *receiver, QEvent *event);
    // A widget that appeared below the control.
    void childAdded(QWidget *child);
    void attachInner(QWidget *inner);
    void SetTarget(QWidget *target) { m_target = target; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void WMLButtonDown(const QPoint &point, Qt::KeyboardModifiers modifiers);
    void WMMouseMove(const QPoint &point, Qt::MouseButtons buttons,
                     Qt::KeyboardModifiers modifiers);
    void WMLButtonUp(const QPoint &point, Qt::KeyboardModifiers modifiers);
    void WMRButtonUp(const QPoint &point);

    QPointer<QWidget> m_control;
    TSizerPanel *m_surface;
    QPointer<QWidget> m_target;
    bool m_released = false;
    QPoint m_lastPoint;
    CursorMemo m_cursor;
    QList<TChildAgent *> m_agents;
};

// The base of the surface: a scroll box whose content holds the controls at fixed places.
class TEmptyPanel : public QScrollArea
{
    Q_OBJECT

public:
    explicit TEmptyPanel(QWidget *parent = nullptr);

    // The widget the controls are placed on.
    QWidget *content() const { return m_content; }

Q_SIGNALS:
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_content;
};

// The design surface of one page. While Designing is true the controls on it become objects
// that are selected, moved, sized and lined up with the mouse; the data is never touched.
class TSizerPanel : public TEmptyPanel
{
    Q_OBJECT
    Q_PROPERTY(int GridX READ GridX WRITE setGridX)
    Q_PROPERTY(int GridY READ GridY WRITE setGridY)
    Q_PROPERTY(bool AllowSize READ AllowSize WRITE setAllowSize)
    Q_PROPERTY(bool AllowMove READ AllowMove WRITE setAllowMove)
    Q_PROPERTY(bool KeepInParent READ KeepInParent WRITE setKeepInParent)
    Q_PROPERTY(bool Designing READ Designing WRITE setDesigning)

public:
    enum class Drag { Idle, Armed, Band };

    explicit TSizerPanel(QWidget *parent = nullptr);
    ~TSizerPanel() override;

    int GridX() const { return m_gridX; }
    void setGridX(int step) { m_gridX = step; }
    int GridY() const { return m_gridY; }
    void setGridY(int step) { m_gridY = step; }
    bool AllowSize() const { return m_allowSize; }
    void setAllowSize(bool allow);
    bool AllowMove() const { return m_allowMove; }
    void setAllowMove(bool allow) { m_allowMove = allow; }
    // Stored only: nothing reads it.
    bool KeepInParent() const { return m_keepInParent; }
    void setKeepInParent(bool keep) { m_keepInParent = keep; }
    bool Designing() const { return m_designing; }
    void setDesigning(bool designing);
    QWidget *PressedControl() const { return m_pressed.data(); }
    void setPressedControl(QWidget *control) { m_pressed = control; }

    void SetSizer();
    void Unsetsizer();

    // The selection (nullptr before the first press, band or right click) and its grips.
    TTargetList *selection() const { return m_selection.get(); }
    TMultiHandler *handler() const { return m_handler.get(); }
    QList<QWidget *> selectedControls() const;
    void selectControls(const QList<QWidget *> &controls);
    Drag dragState() const { return m_drag; }
    TMultiShape *moveOutline() const { return m_moveOutline.get(); }
    TMultiShape *bandOutline() const { return m_bandOutline.get(); }
    int hookCount() const { return int(m_hooks.size()); }

    // The surface whose content this widget is, or nullptr.
    static TSizerPanel *surfaceOf(const QWidget *widget);
    QPoint SnapToGrid(QPoint point) const;

    // Mouse work, called by the hooks with points in the hooked widget's coordinates.
    void DoMouseDown(QWidget *hooked, QWidget *picked, Qt::KeyboardModifiers modifiers,
                     const QPoint &point);
    void DoMouseMove(QWidget *hooked, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                     const QPoint &point);
    void DoMouseUp(QWidget *hooked, Qt::KeyboardModifiers modifiers, const QPoint &point);
    void SelectControl(QWidget *hooked, QWidget *picked, Qt::KeyboardModifiers modifiers,
                       const QPoint &point);
    void BeginRubberBand(QWidget *hooked, const QPoint &point);
    void DragRubberBand(QWidget *hooked, const QPoint &point);
    void EndRubberBand(QWidget *hooked, const QPoint &point);
    void DragMove(QWidget *hooked, Qt::KeyboardModifiers modifiers, const QPoint &point);
    void EndMove(QWidget *hooked, Qt::KeyboardModifiers modifiers, const QPoint &point);
    void ShowAlignDialog(QWidget *hooked, QWidget *picked);
    // A widget that was removed from below the surface (destroyed or taken elsewhere).
    void Notification(QObject *removed);
    // The press point moved with a scroll caused by the focus change of a press.
    void shiftPressPoint(const QPoint &delta) { m_press -= delta; }

    // Makes the hooks of a designed widget and of the designed widgets below it.
    void hookControl(QWidget *control);

Q_SIGNALS:
    // A left press and release on a designed control (the selection has taken it).
    void ControlClicked(QWidget *control);

private:
    void ensureSelection();
    void setContainerFor(QWidget *hooked, QWidget *picked);
    QPoint toContainer(QWidget *hooked, const QPoint &point) const;
    void dropDrag();
    void forgetHook(TpanelClient *hook);

    std::vector<std::unique_ptr<TpanelClient>> m_hooks;
    QPointer<QWidget> m_container;
    std::unique_ptr<TMultiShape> m_bandOutline;
    std::unique_ptr<TMultiShape> m_moveOutline;
    std::unique_ptr<TMultiHandler> m_handler;
    bool m_notHooked = true;
    bool m_designing = false;
    int m_gridX = 1;
    int m_gridY = 1;
    QPoint m_press;
    bool m_allowSize = true;
    bool m_allowMove = true;
    bool m_keepInParent = true;
    bool m_armed = false;
    Drag m_drag = Drag::Idle;
    std::unique_ptr<TTargetList> m_selection;
    QPointer<QWidget> m_pressed;
    bool m_destroying = false;
};

// The surface that entered design mode last; nullptr when none is designing.
extern TSizerPanel *CurrentSizerPanel;
