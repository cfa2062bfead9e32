// The run-time form designer on a small card: picking, selecting, moving, bands, grips,
// lining up and leaving design mode.
#include "support/TestSupport.h"

#include "apps/designer/ForAlign.h"
#include "apps/designer/Panelsizerok.h"
#include "apps/designer/ShapeList.h"
#include "apps/designer/Sizerlist.h"
#include "platform/ui/ModalRun.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// Counts the mouse presses and releases a widget itself gets to see.
class MouseSpy : public QObject
{
public:
    // Qt calls the filter installed last first. A spy set up before design mode starts therefore
    // counts just the events that the later filters let through.
    explicit MouseSpy(QWidget *w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)
            ++count;
        // Returning false passes the event on, so counting does not change what the widget does.
        return false;
    }
};

// Sends the event straight to w and returns once it has been handled. There is no hit testing and
// no mouse grab, so pos is in w's own coordinates and may lie outside w, which the drags below
// rely on.
void send(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
          Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}
void press(QWidget *w, QPoint pos, Qt::KeyboardModifiers mods = {},
           Qt::MouseButton b = Qt::LeftButton)
{
    // As in real Qt events, the button state of a press already includes the pressed button, while
    // that of a release no longer does.
    send(w, QEvent::MouseButtonPress, pos, b, b, mods);
}
void moveTo(QWidget *w, QPoint pos, Qt::KeyboardModifiers mods = {})
{
    // A move names no button of its own; the held left button in the state is what makes it a
    // drag.
    send(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton, mods);
}
void release(QWidget *w, QPoint pos, Qt::KeyboardModifiers mods = {},
             Qt::MouseButton b = Qt::LeftButton)
{
    send(w, QEvent::MouseButtonRelease, pos, b, Qt::NoButton, mods);
}
void click(QWidget *w, Qt::KeyboardModifiers mods = {}, QPoint pos = QPoint(3, 3))
{
    press(w, pos, mods);
    release(w, pos, mods);
}
// Both points are in w's coordinates. The stop halfway gives the drag code two moves to follow, so
// the end result must not depend on a single jump.
void drag(QWidget *w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
{
    press(w, from, mods);
    moveTo(w, (from + to) / 2, mods);
    moveTo(w, to, mods);
    release(w, to, mods);
}

// The test card: every kind of control the data form puts on a page, and a panel that holds
// two controls of its own.
struct Card {
    // The surface owns the whole card: the raw pointers below are widgets parented under its
    // content and go when it goes. A test that deletes one of them must not use that pointer
    // again.
    std::unique_ptr<TSizerPanel> surface = std::make_unique<TSizerPanel>();
    QLabel *label;
    QLineEdit *edit1;
    QLineEdit *edit2;
    QComboBox *combo;
    QPlainTextEdit *memo;
    QGroupBox *radio;
    QFrame *bevel;
    QFrame *panel;
    QLabel *pLabel;
    QLineEdit *pEdit;

    template <class W>
    W *add(QWidget *parent, const QRect &r, const QString &name)
    {
        auto *w = new W(parent);
        w->setObjectName(name);
        w->setGeometry(r);
        // The mark tells the designer that this widget is a control to pick. Widgets created
        // without it, such as the radio buttons below, are answered for by the marked control
        // around them.
        Designer::markDesigned(w);
        return w;
    }

    Card()
    {
        surface->resize(640, 420);
        QWidget *c = surface->content();
        label = add<QLabel>(c, {10, 10, 60, 20}, "label");
        label->setText(QStringLiteral("名称"));
        edit1 = add<QLineEdit>(c, {80, 10, 120, 24}, "edit1");
        edit1->setText("abc def");
        edit2 = add<QLineEdit>(c, {80, 50, 120, 24}, "edit2");
        combo = add<QComboBox>(c, {80, 90, 120, 24}, "combo");
        combo->setEditable(true);
        combo->addItems({QStringLiteral("甲"), QStringLiteral("乙")});
        memo = add<QPlainTextEdit>(c, {80, 130, 200, 80}, "memo");
        // A bar that is always there and forty lines of text give innerWidgetsStandForTheirControl
        // something to press and a value that could change.
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setPlainText(QString("line\n").repeated(40));
        radio = add<QGroupBox>(c, {300, 10, 200, 80}, "radio");
        // The buttons stand at x 10, 70 and 130 and stay unmarked, so a press on one has to pick
        // the group box.
        for (int i = 0; i < 3; ++i)
            (new QRadioButton(QString::number(i), radio))->setGeometry(10 + 60 * i, 30, 50, 20);
        bevel = add<QFrame>(c, {300, 100, 200, 4}, "bevel");
        bevel->setFrameShape(QFrame::HLine);
        panel = add<QFrame>(c, {300, 150, 250, 150}, "panel");
        // The panel is the one control marked with true. A Ctrl press on it opens a band inside
        // it, where a plain control gets the band in its parent.
        Designer::markDesigned(panel, true);
        panel->setFrameShape(QFrame::Box);
        pLabel = add<QLabel>(panel, {10, 10, 60, 20}, "pLabel");
        pLabel->setText(QStringLiteral("内部"));
        pEdit = add<QLineEdit>(panel, {10, 40, 100, 24}, "pEdit");
        surface->show();
        // The surface has to be a shown window here: windowHandle(), used by
        // windowEventsReachTheHooks, is null until a native window exists.
        QVERIFY(QTest::qWaitForWindowExposed(surface.get()));
    }
    QWidget *content() const { return surface->content(); }
    QList<QWidget *> selected() const { return surface->selectedControls(); }
    // The search goes through all levels, so grips around controls inside the panel are found as
    // well. The list is built anew at each call and goes stale when the selection changes.
    QList<TSmallRect *> grips() const { return content()->findChildren<TSmallRect *>(); }
};

QRect geo(QWidget *w) { return w->geometry(); }

} // namespace

// Drives the designer with synthetic mouse events and checks selection, grips, outlines and
// geometry. Most tests build their own Card, switch design mode on and act on it; the Card dies at
// the end of the test function, before cleanup() runs. Functions ending in _data feed rows to the
// test of the same name.
class TstDesigner : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup()
    {
        // The sinks capture locals of the test by reference, so none may stay installed after the
        // test has returned.
        Modal::setSink(nullptr);
        m_env.reset();
        // By now the test's surface is gone, so the global pointer must be null, even for tests
        // that never left design mode themselves.
        QVERIFY(!CurrentSizerPanel);
    }

    void clickSelectsAndDragMovesTheSelection()
    {
        Card card;
        card.surface->setDesigning(true);
        QCOMPARE(CurrentSizerPanel, card.surface.get());
        QCOMPARE(card.edit1->cursor().shape(), Qt::ArrowCursor);

        click(card.edit1);
        QCOMPARE(card.selected(), QList<QWidget *>{card.edit1});
        QCOMPARE(card.surface->PressedControl(), card.edit1);
        QCOMPARE(card.grips().size(), 4);
        for (TSmallRect *g : card.grips())
            QCOMPARE(g->colour(), QColor(Qt::black));
        // The grips sit 2 pixels outside the corners.
        const QRect r = geo(card.edit1);
        QList<QPoint> corners;
        for (TSmallRect *g : card.grips())
            corners << g->pos();
        // edit1 is at (80, 10) and measures 120 x 24, so the top left grip is at (78, 8) and the
        // bottom right one at (196, 30).
        QVERIFY(corners.contains(QPoint(r.left() - 2, r.top() - 2)));
        QVERIFY(corners.contains(QPoint(r.left() + r.width() - 4, r.top() + r.height() - 4)));
        QVERIFY(card.surface->grab().save(screenshotPath("designer_one_selected.png")));

        click(card.edit2, Qt::ShiftModifier);
        click(card.combo, Qt::ShiftModifier);
        QCOMPARE(card.selected().size(), 3);
        // Each selected control has four grips. They are black for a single selection and grey as
        // soon as there are several.
        QCOMPARE(card.grips().size(), 12);
        for (TSmallRect *g : card.grips())
            QCOMPARE(g->colour(), QColor(0x80, 0x80, 0x80));
        QVERIFY(card.surface->grab().save(screenshotPath("designer_three_selected.png")));

        // A press on one of them keeps all three, and the drag moves them alike.
        const QRect before[3] = {geo(card.edit1), geo(card.edit2), geo(card.combo)};
        // The pointer goes from (5, 5) to (25, 15), an offset of (20, 10). While the button is
        // down, one outline per selected control shows the target place; the second belongs to
        // edit2 and must be at (100, 60).
        press(card.edit2, {5, 5});
        moveTo(card.edit2, {25, 15});
        QCOMPARE(card.selected().size(), 3);
        QVERIFY(card.surface->moveOutline());
        QCOMPARE(card.surface->moveOutline()->shapes().size(), 3);
        QCOMPARE(card.surface->moveOutline()->shapes().at(1)->drawnRect(),
                 before[1].translated(20, 10));
        QVERIFY(card.surface->grab().save(screenshotPath("designer_move_drag.png")));
        release(card.edit2, {25, 15});
        QCOMPARE(geo(card.edit1), before[0].translated(20, 10));
        QCOMPARE(geo(card.edit2), before[1].translated(20, 10));
        QCOMPARE(geo(card.combo), before[2].translated(20, 10));
        QVERIFY(!card.surface->moveOutline());
        // The grips followed their controls.
        QList<QPoint> places;
        for (TSmallRect *g : card.grips())
            places << g->pos();
        for (QWidget *w : card.selected())
            QVERIFY(places.contains(w->pos() - QPoint(2, 2)));
        card.surface->setDesigning(false);
    }

    // With step 8 the distance is cut toward zero in both directions: 13 gives 8 and -13 gives -8,
    // not -16. It is the distance that fits the step, not the place: edit2 goes from y 50 to 58.
    // Step 0 switches snapping off.
    void dragSnapsToTheGrid_data()
    {
        QTest::addColumn<int>("grid");
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<QPoint>("moved");
        QTest::newRow("step 1") << 1 << QPoint(13, 13) << QPoint(13, 13);
        QTest::newRow("step 8") << 8 << QPoint(13, 13) << QPoint(8, 8);
        QTest::newRow("step 8 backwards") << 8 << QPoint(-13, -13) << QPoint(-8, -8);
        QTest::newRow("step 0: free") << 0 << QPoint(13, -5) << QPoint(13, -5);
    }
    void dragSnapsToTheGrid()
    {
        QFETCH(int, grid);
        QFETCH(QPoint, by);
        QFETCH(QPoint, moved);
        Card card;
        // The step is set separately for each axis; the rows use the same value for both.
        card.surface->setGridX(grid);
        card.surface->setGridY(grid);
        card.surface->setDesigning(true);
        const QRect before = geo(card.edit2);
        drag(card.edit2, {2, 2}, QPoint(2, 2) + by);
        QCOMPARE(geo(card.edit2), before.translated(moved));
    }

    void shiftClickTogglesTheSelection()
    {
        Card card;
        card.surface->setDesigning(true);
        click(card.edit1);
        // Shift on the sole selected control takes it out again, which leaves an empty selection
        // and no grips.
        click(card.edit1, Qt::ShiftModifier);
        QVERIFY(card.selected().isEmpty());
        QVERIFY(card.grips().isEmpty());

        click(card.edit1);
        click(card.edit2, Qt::ShiftModifier);
        QCOMPARE(card.selected(), (QList<QWidget *>{card.edit1, card.edit2}));
        // Grips are inactive while several controls are selected and turn black again when the
        // selection shrinks to one.
        for (TSmallRect *g : card.grips())
            QVERIFY(!g->isActive());

        click(card.edit2, Qt::ShiftModifier);
        QCOMPARE(card.selected(), QList<QWidget *>{card.edit1});
        QCOMPARE(card.grips().size(), 4);
        for (TSmallRect *g : card.grips())
            QCOMPARE(g->colour(), QColor(Qt::black));

        // A plain click on an unselected control selects it alone.
        click(card.edit2, Qt::ShiftModifier);
        // Two controls are selected at this point, so the plain click has to drop both before it
        // picks the memo.
        click(card.memo);
        QCOMPARE(card.selected(), QList<QWidget *>{card.memo});
    }

    // An untouched list answers -1 from Count(), not 0, so the value cannot be taken as a size
    // without a check. Adding the same control twice keeps one entry, and Items() gives null for
    // an index below or past the entries.
    void selectionListAnswers()
    {
        TTargetList list;
        QCOMPARE(list.Count(), -1);
        QCOMPARE(list.Items(0), nullptr);
        QCOMPARE(list.IndexOf(nullptr), -1);
        QWidget a, b;
        list.Add(&a);
        list.Add(&a);
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list.Items(1), nullptr);
        QCOMPARE(list.Items(-1), nullptr);
        QCOMPARE(list.IndexOf(&b), -1);
    }

    void bandSelectsWhatItTouches_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        // Over edit1 and the upper part of edit2; the label ends at x 69.
        const QPoint tl(70, 5), br(150, 60);
        // The four rows span the same rectangle from each of its corners, so the band must come
        // out the same whichever way it is drawn.
        QTest::newRow("from top left") << tl << br;
        QTest::newRow("from bottom right") << br << tl;
        QTest::newRow("from top right") << QPoint(br.x(), tl.y()) << QPoint(tl.x(), br.y());
        QTest::newRow("from bottom left") << QPoint(tl.x(), br.y()) << QPoint(br.x(), tl.y());
    }
    void bandSelectsWhatItTouches()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        Card card;
        card.surface->setDesigning(true);
        // Something outside the band is selected first, to show that the band replaces the
        // selection and does not add to it.
        click(card.memo);
        press(card.content(), from);
        moveTo(card.content(), to);
        QCOMPARE(card.surface->dragState(), TSizerPanel::Drag::Band);
        TFundamentalShape *band = card.surface->bandOutline()->shapes().value(0);
        // The size is the plain difference of the corners, 150 - 70 = 80 and 60 - 5 = 55, not the
        // inclusive count that QRect(QPoint, QPoint) would give.
        QCOMPARE(band->drawnRect(), QRect(QPoint(70, 5), QSize(80, 55)));
        QCOMPARE(band->penStyle(), Qt::DotLine);
        if (QTest::currentDataTag() == QByteArray("from top left"))
            QVERIFY(card.surface->grab().save(screenshotPath("designer_band_drag.png")));
        release(card.content(), to);
        QCOMPARE(card.selected(), (QList<QWidget *>{card.edit1, card.edit2}));
        QVERIFY(!card.surface->bandOutline());
        // Looking at direct children alone leaves out inner widgets such as the combo box's line
        // edit and the controls on the panel, which would upset the sum.
        QCOMPARE(card.content()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)
                     .size(),
                 8 + 8);   // the eight controls and two grip sets, no overlay left
    }

    void ctrlPressStartsABandInTheRightContainer()
    {
        Card card;
        card.surface->setDesigning(true);
        // On the panel: the band is drawn inside it and selects its controls.
        press(card.panel, {5, 5}, Qt::ControlModifier);
        QCOMPARE(card.surface->bandOutline()->container(), card.panel);
        // From (5, 5) to (30, 50) the band, in panel coordinates, covers part of pLabel and
        // reaches pEdit, which starts at (10, 40).
        moveTo(card.panel, {30, 50}, Qt::ControlModifier);
        release(card.panel, {30, 50}, Qt::ControlModifier);
        QCOMPARE(card.selected(), (QList<QWidget *>{card.pLabel, card.pEdit}));

        // On a plain control: the band belongs to the control's parent, from the press point.
        press(card.pEdit, {5, 5}, Qt::ControlModifier);
        QCOMPARE(card.surface->bandOutline()->container(), card.panel);
        // pEdit is at (10, 40) in the panel and the press at (5, 5) in pEdit, so the origin in
        // panel coordinates is (15, 45).
        QCOMPARE(card.surface->bandOutline()->origin(), QPoint(15, 45));
        release(card.pEdit, {5, 5}, Qt::ControlModifier);
        press(card.edit1, {5, 5}, Qt::ControlModifier);
        QCOMPARE(card.surface->bandOutline()->container(), card.content());
        release(card.edit1, {5, 5}, Qt::ControlModifier);
        // A plain press on the panel selects the panel itself.
        click(card.panel);
        QCOMPARE(card.selected(), QList<QWidget *>{card.panel});
    }

    void innerWidgetsStandForTheirControl_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("combo box line edit") << "combo";
        QTest::newRow("memo scroll bar") << "memo";
        QTest::newRow("radio button") << "radio";
    }
    void innerWidgetsStandForTheirControl()
    {
        QFETCH(QString, which);
        Card card;
        QWidget *inner = nullptr;
        QWidget *outer = nullptr;
        if (which == "combo") {
            inner = card.combo->lineEdit();
            outer = card.combo;
        } else if (which == "memo") {
            inner = card.memo->verticalScrollBar();
            outer = card.memo;
        } else {
            inner = card.radio->findChildren<QRadioButton *>().first();
            outer = card.radio;
        }
        MouseSpy spy(inner);   // installed first, so it sees only what the designer lets pass
        // Design mode has to start after the spy is installed; the other way round the spy would
        // be called first and count the press.
        card.surface->setDesigning(true);
        QCOMPARE(inner->cursor().shape(), Qt::ArrowCursor);
        const int scroll = card.memo->verticalScrollBar()->value();
        // The point is in the middle and 3 pixels above the lower edge. On the scroll bar that is
        // far from the top, where a press reaching the bar could scroll the text.
        click(inner, {}, QPoint(inner->width() / 2, inner->height() - 3));
        QCOMPARE(card.surface->PressedControl(), outer);
        QCOMPARE(card.selected(), QList<QWidget *>{outer});
        QCOMPARE(spy.count, 0);
        QCOMPARE(card.memo->verticalScrollBar()->value(), scroll);
        // A radio button that got the click would now be checked.
        for (QRadioButton *b : card.radio->findChildren<QRadioButton *>())
            QVERIFY(!b->isChecked());
        // A drag on the inner widget moves its control.
        const QRect before = geo(outer);
        // The offset (10, 5) is measured in the inner widget but has to be applied to the control
        // around it.
        drag(inner, {4, 4}, {14, 9});
        QCOMPARE(geo(outer), before.translated(10, 5));
    }

    // Through the window as the platform delivers it: the widget under the pointer gets the
    // press and keeps the moves and the release until the button is up.
    void windowEventsReachTheHooks()
    {
        Card card;
        card.surface->setDesigning(true);
        QWindow *window = card.surface->windowHandle();
        const auto at = [&](QWidget *w, QPoint p) {
            return w->mapTo(card.surface.get(), p);
        };
        const QRect before = geo(card.combo);
        QLineEdit *inner = card.combo->lineEdit();
        QTest::mousePress(window, Qt::LeftButton, {}, at(inner, {4, 4}));
        QTest::mouseMove(window, at(inner, {24, 14}));
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(inner, {24, 14}));
        QCOMPARE(card.selected(), QList<QWidget *>{card.combo});
        QCOMPARE(geo(card.combo), before.translated(20, 10));
    }

    void gripResizes_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<int>("grid");
        QTest::addColumn<QRect>("result");
        // All rows start from edit1 at (10, 10) with 100 x 50. The grip moves its own corner and
        // the opposite one stays: LT by (20, 5) gives (30, 15) and 80 x 45.
        QTest::newRow("LT inwards") << int(TSmallRect::LT) << QPoint(20, 5) << 1
                                    << QRect(30, 15, 80, 45);
        // The left edge goes to 10 + 130 = 140, past the right edge at 110. The edges change
        // roles, so the result starts at 110 and is 30 wide, never negative.
        QTest::newRow("LT past the right edge") << int(TSmallRect::LT) << QPoint(130, 0) << 1
                                                << QRect(110, 10, 30, 50);
        // The mirrored case: the right edge goes to 110 - 130 = -20 and becomes the left one, with
        // the old left edge at 10 closing a width of 30.
        QTest::newRow("RB past the left edge") << int(TSmallRect::RB) << QPoint(-130, 0) << 1
                                               << QRect(-20, 10, 30, 50);
        QTest::newRow("RB to zero width") << int(TSmallRect::RB) << QPoint(-100, 0) << 1
                                          << QRect(10, 10, 0, 50);
        QTest::newRow("RT") << int(TSmallRect::RT) << QPoint(10, -10) << 1
                            << QRect(10, 0, 110, 60);
        QTest::newRow("LB") << int(TSmallRect::LB) << QPoint(-10, 10) << 1
                            << QRect(0, 10, 110, 60);
        // Both sides grow by 16 for a drag of 13, whereas moving by 13 at the same step gives 8.
        // The expected values of the two tests cannot be exchanged.
        QTest::newRow("RB step 8") << int(TSmallRect::RB) << QPoint(13, 13) << 8
                                   << QRect(10, 10, 116, 66);
        QTest::newRow("RB step 0") << int(TSmallRect::RB) << QPoint(13, 7) << 0
                                   << QRect(10, 10, 113, 57);
    }
    void gripResizes()
    {
        QFETCH(int, corner);
        QFETCH(QPoint, by);
        QFETCH(int, grid);
        QFETCH(QRect, result);
        Card card;
        // edit1 is put on the label's place at (10, 10), so the label is hidden first.
        card.label->hide();
        card.edit1->setGeometry(10, 10, 100, 50);
        card.surface->setGridX(grid);
        card.surface->setGridY(grid);
        card.surface->setDesigning(true);
        click(card.edit1);
        TSmallRect *grip = nullptr;
        for (TSmallRect *g : card.grips())
            if (g->corner() == corner)
                grip = g;
        QVERIFY(grip);
        // Top right and bottom left lie on the rising diagonal, the other two corners on the
        // falling one, and the cursor has to match.
        const bool bdiag = corner == TSmallRect::RT || corner == TSmallRect::LB;
        QCOMPARE(grip->cursor().shape(), bdiag ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor);
        drag(grip, {3, 3}, QPoint(3, 3) + by);
        QCOMPARE(geo(card.edit1), result);
        // The grips went to the new corners.
        for (TSmallRect *g : card.grips())
            if (g->corner() == TSmallRect::LT)
                QCOMPARE(g->pos(), result.topLeft() - QPoint(2, 2));
    }

    // With sizing and moving off, selection still works in full: grips appear, a drag selects its
    // control and a band picks what it touches. Just the geometry stays, and the band's shape is
    // never drawn.
    void withoutSizeOrMoveNothingChanges()
    {
        Card card;
        card.surface->setAllowSize(false);
        card.surface->setAllowMove(false);
        card.surface->setDesigning(true);
        const QRect before = geo(card.edit1);
        click(card.edit1);
        QCOMPARE(card.grips().size(), 4);
        for (TSmallRect *g : card.grips()) {
            QCOMPARE(g->cursor().shape(), Qt::ArrowCursor);
            drag(g, {3, 3}, {30, 30});
        }
        QCOMPARE(geo(card.edit1), before);

        drag(card.edit2, {3, 3}, {40, 40});
        QCOMPARE(card.selected(), QList<QWidget *>{card.edit2});
        QCOMPARE(geo(card.edit2), QRect(80, 50, 120, 24));

        press(card.content(), {70, 5});
        moveTo(card.content(), {150, 60});
        QCOMPARE(card.surface->bandOutline()->shapes().value(0)->state(),
                 TFundamentalShape::NeverDrawn);
        release(card.content(), {150, 60});
        QCOMPARE(card.selected(), (QList<QWidget *>{card.edit1, card.edit2}));
    }

    void lineUpArithmetic_data()
    {
        QTest::addColumn<int>("horz");
        QTest::addColumn<int>("vert");
        QTest::addColumn<QPoint>("wide");    // the place of the control wider and higher
        QTest::addColumn<QPoint>("narrow");  // the place of the narrower and lower one
        // First (50, 20, 101 x 31); others 120 x 40 and 80 x 20.
        QTest::newRow("left, top") << int(AlignHorz::Left) << int(AlignVert::Top)
                                   << QPoint(50, 20) << QPoint(50, 20);
        // (101 - 120) / 2 = -9 toward zero; (31 - 40) / 2 = -4; (101 - 80) / 2 = 10.
        QTest::newRow("centres") << int(AlignHorz::Center) << int(AlignVert::Center)
                                 << QPoint(41, 16) << QPoint(60, 25);
        // The far edges are matched: 50 + 101 - 120 = 31 and 50 + 101 - 80 = 71 across, 20 + 31 -
        // 40 = 11 and 20 + 31 - 20 = 31 down.
        QTest::newRow("right, bottom") << int(AlignHorz::Right) << int(AlignVert::Bottom)
                                       << QPoint(31, 11) << QPoint(71, 31);
        QTest::newRow("kept") << int(AlignHorz::Keep) << int(AlignVert::Keep)
                              << QPoint(300, 300) << QPoint(5, 5);
    }
    void lineUpArithmetic()
    {
        QFETCH(int, horz);
        QFETCH(int, vert);
        QFETCH(QPoint, wide);
        QFETCH(QPoint, narrow);
        QWidget parent;
        auto *first = new QWidget(&parent);
        first->setGeometry(50, 20, 101, 31);
        auto *w = new QWidget(&parent);
        w->setGeometry(300, 300, 120, 40);
        auto *n = new QWidget(&parent);
        n->setGeometry(5, 5, 80, 20);
        // The first control in the list is the reference and must not move. Horizontal and
        // vertical alignment are separate calls, and each one leaves the other axis alone.
        AlignControlsHorz({first, w, n}, AlignHorz(horz));
        AlignControlsVert({first, w, n}, AlignVert(vert));
        QCOMPARE(first->geometry(), QRect(50, 20, 101, 31));
        QCOMPARE(w->pos(), wide);
        QCOMPARE(n->pos(), narrow);
    }

    void alignDialogFromARightClick()
    {
        Card card;
        card.surface->setDesigning(true);
        click(card.edit1);
        click(card.edit2, Qt::ShiftModifier);
        click(card.combo, Qt::ShiftModifier);
        int shown = 0;
        // The sink stands in for running the dialog modally: it gets the dialog, operates it and
        // hands back the result. Without it the right click would wait for a user.
        Modal::setSink([&](QDialog &d) {
            ++shown;
            d.show();
            // A failing QCOMPARE or QVERIFY does a bare return, which the sink cannot contain
            // because it returns a value. The inner void lambda takes that return, and the steps
            // after it still close the dialog.
            [&] {
                QCOMPARE(d.windowTitle(), QStringLiteral("排列对象"));
                QVERIFY(d.windowFlags() & Qt::WindowStaysOnTopHint);
                QCOMPARE(AlignForm, &d);
                QStringList captions;
                for (QAbstractButton *b : d.findChildren<QRadioButton *>())
                    captions << b->text();
                // The captions are compared in child order, so the order in which the dialog
                // creates its buttons matters here. The two 居中 and four 保持不变 entries differ by
                // their shortcut letters.
                QCOMPARE(captions,
                         QStringList({"保持不变(&N)", "靠左(&L)", "居中(&C)", "靠右(&R)",
                                      "保持不变(&G)", "靠上(&T)", "居中(&E)", "靠下(&B)",
                                      "保持不变(&O)", "宽度(&W)", "保持不变(&I)", "高度(&H)"}));
                QStringList groups;
                for (QGroupBox *g : d.findChildren<QGroupBox *>())
                    groups << g->title();
                QCOMPARE(groups, QStringList({"水平方向", "竖直方向", "对象宽度", "对象高度"}));
                // All three selected controls measure 120 x 24, so these values do not show which
                // of them fills the fields.
                QCOMPARE(d.findChild<QLineEdit *>("WidthEdit")->text(), QString("120"));
                QCOMPARE(d.findChild<QLineEdit *>("HeightEdit")->text(), QString("24"));
                QVERIFY(d.grab().save(screenshotPath("designer_align_dialog.png")));
            }();
            // The 宽度 button switches from keeping the width to setting it; the 150 typed below is
            // then applied when 确定 is clicked.
            for (QRadioButton *b : d.findChildren<QRadioButton *>())
                if (b->text() == "宽度(&W)")
                    b->click();
            d.findChild<QLineEdit *>("WidthEdit")->setText("150");
            for (QPushButton *b : d.findChildren<QPushButton *>())
                if (b->text() == "确定")
                    b->click();
            return d.result();
        });
        // edit2 is already selected, so the right press must keep all three controls. Press and
        // release together open the dialog once.
        press(card.edit2, {3, 3}, {}, Qt::RightButton);
        release(card.edit2, {3, 3}, {}, Qt::RightButton);
        QCOMPARE(shown, 1);
        QCOMPARE(AlignForm, nullptr);
        QCOMPARE(card.selected().size(), 3);
        for (QWidget *w : card.selected())
            QCOMPARE(w->width(), 150);
    }

    void alignDialogRefusesAMissingWidth()
    {
        Card card;
        card.surface->setDesigning(true);
        click(card.edit1);
        click(card.memo, Qt::ShiftModifier);
        // The expected message has to be announced before the click that causes it; pending() is
        // empty afterwards if it was shown.
        m_env->msgs().expect(QStringLiteral("宽度"));
        TAlignForm d;
        d.show();
        for (QRadioButton *b : d.findChildren<QRadioButton *>())
            if (b->text() == "宽度(&W)" || b->text() == "靠左(&L)")
                b->click();
        QLineEdit *box = d.findChild<QLineEdit *>("WidthEdit");
        box->clear();
        QPushButton *ok = nullptr, *cancel = nullptr;
        // The buttons are told apart by caption: whatever is not 确定 is stored as cancel, so a
        // third push button in the dialog would break this lookup.
        for (QPushButton *b : d.findChildren<QPushButton *>())
            (b->text() == "确定" ? ok : cancel) = b;
        ok->click();
        QVERIFY(m_env->msgs().pending().isEmpty());
        // A refused entry leaves the dialog open for correction and changes no control, not even
        // for the alignment chosen along with the width.
        QVERIFY(d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(geo(card.memo), QRect(80, 130, 200, 80));
        // Cancel is the default button, so Return closes the dialog without applying anything.
        QVERIFY(cancel->isDefault());
        QTest::keyClick(&d, Qt::Key_Return);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(geo(card.memo), QRect(80, 130, 200, 80));
    }

    void rightClickOnTheBareSurfaceActsOnNothing()
    {
        Card card;
        card.surface->setDesigning(true);
        const QRect before = geo(card.edit1);
        Modal::setSink([&](QDialog &d) {
            // With nothing selected there is no control to take a width from, and the field stays
            // empty.
            [&] { QVERIFY(d.findChild<QLineEdit *>("WidthEdit")->text().isEmpty()); }();
            for (QRadioButton *b : d.findChildren<QRadioButton *>())
                if (b->text() == "靠右(&R)")
                    b->click();
            for (QPushButton *b : d.findChildren<QPushButton *>())
                if (b->text() == "确定")
                    b->click();
            return d.result();
        });
        // (600, 400) lies on the 640 x 420 surface but beyond every control; the panel, the
        // outermost one, ends at x 550 and y 300.
        press(card.content(), {600, 400}, {}, Qt::RightButton);
        release(card.content(), {600, 400}, {}, Qt::RightButton);
        QVERIFY(card.selected().isEmpty());
        QCOMPARE(geo(card.edit1), before);
    }

    void deletingSelectedControlsLeavesNothingBehind()
    {
        Card card;
        card.surface->setDesigning(true);
        click(card.edit1);
        click(card.edit2, Qt::ShiftModifier);
        // The control is deleted behind the designer's back. It must vanish from the selection
        // with its grips, and the one that remains becomes active as after a single click.
        delete card.edit2;
        QCOMPARE(card.selected(), QList<QWidget *>{card.edit1});
        QCOMPARE(card.grips().size(), 4);
        for (TSmallRect *g : card.grips())
            QVERIFY(g->isActive());

        // Three with mixed parents; once one goes, the others share no parent.
        click(card.memo, Qt::ShiftModifier);
        click(card.pEdit, Qt::ShiftModifier);
        QCOMPARE(card.selected().size(), 3);
        // This leaves edit1 on the content and pEdit on the panel. The designer then drops the
        // whole selection and does not keep controls with different parents.
        delete card.memo;
        QVERIFY(card.selected().isEmpty());
        QVERIFY(card.grips().isEmpty());
        // Still designing: the rest stays selectable.
        click(card.pEdit);
        QCOMPARE(card.selected(), QList<QWidget *>{card.pEdit});
        // pEdit dies as a child of the panel, so a selected control can also disappear through its
        // container.
        delete card.panel;
        QVERIFY(card.selected().isEmpty());
        click(card.edit1);
        QCOMPARE(card.selected(), QList<QWidget *>{card.edit1});
    }

    void leavingDesignModeMidDragDropsEverything()
    {
        Card card;
        card.surface->setDesigning(true);
        click(card.edit1);
        press(card.edit1, {3, 3});
        moveTo(card.edit1, {30, 30});
        QVERIFY(card.surface->moveOutline());
        card.surface->setDesigning(false);
        QVERIFY(!card.surface->moveOutline());
        QVERIFY(!card.surface->selection());
        QCOMPARE(CurrentSizerPanel, nullptr);
        // No event loop runs between leaving design mode and this search, so grips and outlines
        // must be gone at once; parts merely queued with deleteLater() would still be found.
        for (QWidget *w : card.content()->findChildren<QWidget *>())
            QVERIFY2(!Designer::isPart(w), qPrintable(w->metaObject()->className()));
        // The release that belongs to the aborted drag arrives late and must not carry out the
        // move.
        release(card.edit1, {30, 30});
        QCOMPARE(geo(card.edit1), QRect(80, 10, 120, 24));
    }

    void keysAndDoubleClicksStillReachTheControls()
    {
        Card card;
        MouseSpy spy(card.edit1);
        card.surface->setDesigning(true);
        // A double click that gets through selects the word under the pointer in the line edit,
        // which is what the next check looks for.
        QTest::mouseDClick(card.edit1, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(card.edit1->hasSelectedText());
        card.edit1->setFocus();
        // The word from the double click is still selected, and typing would replace it. With the
        // selection cleared and the cursor at 0, the letters land before the old text.
        card.edit1->setCursorPosition(0);
        card.edit1->deselect();
        QTest::keyClicks(card.edit1, "xy");
        QCOMPARE(card.edit1->text(), QString("xyabc def"));
        QCOMPARE(card.memo->viewport()->cursor().shape(), Qt::ArrowCursor);

        card.surface->setDesigning(false);
        QCOMPARE(card.edit1->cursor().shape(), Qt::IBeamCursor);
        QCOMPARE(card.memo->viewport()->cursor().shape(), Qt::IBeamCursor);
        // The label had no cursor of its own, so the designer has to unset the arrow; setting some
        // other shape would leave this attribute on.
        QCOMPARE(card.label->testAttribute(Qt::WA_SetCursor), false);
        // The count is cleared because the double click above may have added to it. A plain click
        // must now reach the spy as one press and one release.
        spy.count = 0;
        QTest::mouseClick(card.edit1, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(spy.count, 2);
        QCOMPARE(card.edit1->cursorPosition(), 0);
        QCOMPARE(card.surface->hookCount(), 0);
    }

    void destroyingTheSurfaceWhileDesigning()
    {
        auto card = std::make_unique<Card>();
        card->surface->setDesigning(true);
        click(card->edit1);
        click(card->edit2, Qt::ShiftModifier);
        // The surface is destroyed with selection, grips and hooks still in place, so its teardown
        // has to cope with them and clear the global pointer.
        card.reset();
        QCOMPARE(CurrentSizerPanel, nullptr);
    }
};

QTEST_MAIN(TstDesigner)
#include "tst_designer.moc"
