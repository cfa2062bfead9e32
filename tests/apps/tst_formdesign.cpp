// Design mode of the data form: the design tool bar and what each tool does to the selected
// control, decorations added and kept in the layout, deleting, calculated fields, the clicks on
// the built controls and the closing sequence.
#include "support/AppFixture.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include "apps/AppsInstall.h"
#include "apps/CreateFormNew.h"
#include "apps/DataFormHooks.h"
#include "apps/FormDetails.h"
#include "apps/FormSearch.h"
#include "apps/designer/Panelsizerok.h"
#include "apps/designer/Sizerlist.h"
#include "core/DesignStore.h"
#include "core/Globals.h"
#include "core/GridExtension.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "core/ProgramSettings.h"
#include "grid/FileChoice.h"
#include "grid/Font.h"
#include "grid/GridInstall.h"
#include "grid/calcfield.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// Drives the data form's design mode through its tool bar, its built controls and its closing
// questions, and checks what changes in the controls, the stored layout, the settings file and the
// log. A fresh environment, database and one-row application are made before a test runs; the test
// opens the form on them, acts through triggered actions or sent events, and reads the result
// back. The scripted message answers live in the shared environment, while the colour, file and
// formula dialogs are replaced by global hooks that cleanup clears. Switching design mode on
// already counts as a layout change, so a test has to save, or clear that mark, before it is done.
const QString Title = QStringLiteral("礼品登记");

// An application with one field of each control kind, a document field and a stored layout.
int makeDesignApp()
{
    // The order of the fields decides the names of the controls that the tests look up. Edits are
    // numbered among themselves: name is DBEdit0, 数量 DBEdit1, 单价 DBEdit2 and link DBEdit3, which
    // documentFields checks. The check box is DBCheckBox5, and onsale stands at position 5 counted
    // from zero. A field put in before these would shift the numbers.
    const int id = AppFixture::makeApp(
        Title, QStringLiteral("t"),
        {{"name", "text:20"}, {"kind", "text:10"}, {"color", "text:10"}, {"数量", "integer"},
         {"单价", "integer"}, {"onsale", "bool"}, {"note", "memo"}, {"photo", "blob"},
         {"doc", "blob"}, {"dockzm", "text:10"}, {"link", "text:100"},
         {"remark", "text:20"}});
    // A zero id means that the application was not made. The helper returns a value, so it cannot
    // use QVERIFY itself; the callers verify the id.
    if (!id)
        return 0;
    // The Range text holds one choice a line. With isDefine alone the field is built as a combo
    // box, DBComboBox0; with radio as well, as for color, it becomes DBRadioGroup0.
    AppFixture::addDict(Title, "kind", {{"isDefine", "1"}, {"Range", "甲\r\n乙"}});
    AppFixture::addDict(Title, "color", {{"isDefine", "1"}, {"Range", "红\r\n绿"}, {"radio", 1}});
    AppFixture::addDict(Title, "link", {{"DocFile", 1}});
    // The only row, so it is the current record when the form opens. Its 3 and 7 give the 21 that
    // calcFieldEdited expects from 数量*单价; photo and doc are left without a value here.
    AppFixture::addRow("t", {{"name", "甲"}, {"数量", 3}, {"单价", 7}, {"link", "readme.txt"}});
    // Gives DBEdit0 a known place under the section "t-" plus the application's id, for instance
    // [t-5] for id 5. statusTextInDesignMode reads exactly these four numbers back from the status
    // line, so the two must be changed together.
    DesignStore::store(id, DesignStore::Kind::FormLayout,
                       {QStringLiteral("[t-%1]\nDBEdit0_Left=200\nDBEdit0_Top=100\n"
                                       "DBEdit0_Width=150\nDBEdit0_Height=24\n")
                            .arg(id),
                        {}});
    return id;
}

// Opens the form on the test application and hands it to the caller, who owns it; the result is
// null when OpenForm refuses. The table name goes into the global before the form is constructed.
// The form is really shown, at a fixed size, because the tests check visibility and send mouse
// events to its controls.
std::unique_ptr<TfrmMdiChildNew> openForm(const QString &mode = QStringLiteral("browse"))
{
    CurDataFormTable = QStringLiteral("t");
    auto form = std::make_unique<TfrmMdiChildNew>(mode);
    if (!form->OpenForm(Title, nullptr, QString()))
        return nullptr;
    form->resize(1100, 760);
    form->show();
    return form;
}

// Searches the whole tree below the form by object name and type, and gives null when either does
// not match. The tests use that null as proof that a control was not built or has been deleted.
template <class T = QWidget>
T *child(const TfrmMdiChildNew &form, const QString &name)
{
    return form.findChild<T *>(name);
}

QAction *action(const TfrmMdiChildNew &form, const char *name)
{
    return form.findChild<QAction *>(QLatin1String(name));
}

// Finds the button that shows an action, so that a test can click it with the mouse and not just
// trigger the action. widgetForAction gives null on a bar that does not hold the action, which is
// how the loop moves on to the second line of the bar.
QWidget *toolButton(const TfrmMdiChildNew &form, const char *name)
{
    for (const char *bar : {"ToolBar2", "ToolBar2Format"})
        if (QWidget *w = child<QToolBar>(form, QLatin1String(bar))->widgetForAction(
                action(form, name)))
            return w;
    return nullptr;
}

// A left click on a control of a surface in design mode: the designer takes it and reports it.
void designClick(QWidget *control, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseClick(control, Qt::LeftButton, modifiers, QPoint(3, 3));
}

// Sends the double-click event alone. QTest's own double click also sends presses and releases,
// which would run the click handling too. sendEvent returns after the event is handled, so the
// result can be checked on the next line.
void doubleClick(QWidget *control)
{
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(3, 3), control->mapToGlobal(QPointF(3, 3)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(control, &e);
}

// Chinese text as a user's input method hands it over, one character a key.
void typeText(QWidget *w, const QString &text)
{
    // The key code is unknown on purpose: an edit inserts the text of the event, not the key. A
    // QChar is one UTF-16 unit, so a character outside the basic plane would arrive as two halves;
    // the texts typed in these tests have none.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Reads the layout from the store, not from the open form, so a change that the form has not saved
// does not show here.
QString storedLayout(int id) { return DesignStore::load(id, DesignStore::Kind::FormLayout).text; }

// What a tool may change of a control, as one text.
QString stateOf(QWidget *w)
{
    // Two calls on the same control are compared, so only a difference matters, not the format.
    // The casts are not exclusive: a QLabel is also a QFrame and adds its frame as well as its
    // text. A property that a control does not have gives an empty text, equal before and after.
    QStringList parts;
    parts << w->font().toString();
    const QPalette p = w->palette();
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::Base, QPalette::Window})
        parts << p.color(role).name();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        parts << QString::number(e->hasFrame()) << e->text();
    if (auto *f = qobject_cast<QFrame *>(w))
        parts << QString::number(f->frameShape()) << QString::number(f->frameShadow());
    if (auto *l = qobject_cast<QLabel *>(w))
        parts << QString::number(int(l->alignment())) << l->text();
    if (auto *c = qobject_cast<QCheckBox *>(w))
        parts << c->text();
    parts << w->property("alignment").toString() << w->property("color").toString();
    return parts.join(u'|');
}

// Stands in for the colour dialog and ignores the colour offered. A fixed and unusual colour makes
// it very unlikely that a control already has it, which would hide the change from stateOf.
QColor chosenColour(const QColor &) { return QColor(0x12, 0x34, 0x56); }
// An invalid QColor is what Qt's colour dialog returns when the user cancels.
QColor cancelledColour(const QColor &) { return QColor(); }

} // namespace

// QtTest calls init and cleanup around each test slot and each data row, so a row never sees the
// records, layout or settings left by the row before it.
class TstFormDesign : public QObject
{
    Q_OBJECT

private:
    // Owns the environment of the running test: its database, its scripted messages and the list
    // of documents opened. It is replaced in init and released in cleanup.
    std::unique_ptr<TestEnv> m_env;
    // Id of the test application in the database that is open now. A test that moves to another
    // database kind has to build the application there and store the new id, or its layout lookups
    // use the id from the first database.
    int m_id = 0;

    // The layout's save on both database kinds (the server one when it is given).
    static void bothKinds()
    {
        // The value doubles as the kind passed to TIQ_OPEN_FRESH and to the failure injection, so
        // the spelling matters. init has already opened sqlite, which is why the tests reopen only
        // for another kind.
        QTest::addColumn<QString>("kind");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgres") << QStringLiteral("postgres");
    }

private Q_SLOTS:
    void initTestCase() { InstallGridWindow(); }
    void init()
    {
        // The order counts: the environment comes first, the database is opened in it, and the
        // application is made last because it writes to that database. The fixed clock keeps the
        // time the same from run to run. The login globals are set by hand, as no login window
        // runs here.
        m_env = std::make_unique<TestEnv>();
        InstallApps();
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;
        // The expected paths are built from this folder: a bare document name is looked up in it,
        // and attachment copies are expected in its temp folder.
        AppDir = AppPaths::programFolder();
        m_id = makeDesignApp();
        QVERIFY(m_id);
    }
    void cleanup()
    {
        // The hooks are global and outlive a test. The open-file hook captures locals of its test
        // by reference, so leaving it set would let a later test call into variables that no
        // longer exist.
        SetColorChooserHook(nullptr);
        SetCalcFieldHook(nullptr);
        SetOpenFileHook({});
        // Left true, this would suppress the closing question in the tests that follow.
        ClosingAllWindows = false;
        // Only a test that opened the grid window has one to delete. The posted deletions are then
        // run at once, since no event loop is running between tests, so that these objects are
        // gone before the environment they use is released.
        if (frmDBGrid)
            delete frmDBGrid->window();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_env.reset();
    }

    // ---- the switch and the bar ------------------------------------------------------------

    void designSwitchAndBar()
    {
        auto form = openForm();
        QVERIFY(form);
        auto *bar = child<QToolBar>(*form, "ToolBar2");
        auto *line2 = child<QToolBar>(*form, "ToolBar2Format");
        QStringList texts;
        // Collects the texts in bar order. Separators and entries without a text, such as the
        // embedded font and size boxes, are left out. The list is compared with its order and
        // repeats, so moving or renaming a tool shows up here; 添加画线 is expected twice.
        for (QAction *a : bar->actions() + line2->actions())
            if (!a->isSeparator() && !a->text().isEmpty())
                texts << a->text();
        QCOMPARE(texts, (QStringList{"窗体设计", "添加标签", "添加画线", "添加画线", "计算字段",
                                     "添加图片", "添加视频", "删除控件", "设置窗体背景颜色",
                                     "主子表设置", "背景图片", "字体设置", "显示网格线",
                                     "字段列表", "字体颜色", "背景颜色", "控件的显示风格", "粗体",
                                     "斜体", "下画线", "居左", "居中", "居右",
                                     "保存当前设置信息"}));
        // The state of the bar before a control has been selected: size 12 and left alignment.
        QCOMPARE(child<QSpinBox>(*form, "FontSize")->value(), 12);
        QVERIFY(action(*form, "btnLeft")->isChecked());

        // "设计模式" only shows and hides the bar. The list of font families, the dearest tool,
        // is made when the bar is first shown, and first on its second line.
        QVERIFY(bar->isHidden());
        QVERIFY(line2->isHidden());
        QVERIFY(!child<QFontComboBox>(*form, "FontName"));
        action(*form, "mnuDesign")->trigger();
        QVERIFY(!bar->isHidden());
        QVERIFY(!line2->isHidden());
        auto *fonts = child<QFontComboBox>(*form, "FontName");
        QVERIFY(fonts);
        QVERIFY(fonts->isVisible());
        QVERIFY(fonts->count() > 0);
        QCOMPARE(line2->widgetForAction(line2->actions().value(0)), fonts);
        QVERIFY(action(*form, "mnuDesign")->isChecked());
        // Showing the bar is not designing: the tools stay disabled and only Design1 can be used,
        // because that is the switch that turns design mode on.
        QVERIFY(!form->DesignOn());
        QVERIFY(!action(*form, "Design2")->isEnabled());
        QVERIFY(!child<QWidget>(*form, "FontName")->isEnabled());
        QVERIFY(action(*form, "Design1")->isEnabled());
        action(*form, "mnuDesign")->trigger();
        QVERIFY(bar->isHidden());
        QVERIFY(!form->DesignOn());
        action(*form, "mnuDesign")->trigger();

        // "窗体设计" switches: the surface designs, the tools and the refresh timer work.
        QTest::mouseClick(toolButton(*form, "Design1"), Qt::LeftButton);
        QVERIFY(form->DesignOn());
        QVERIFY(action(*form, "Design1")->isChecked());
        QVERIFY(form->PageSurfaces().at(0)->Designing());
        QVERIFY(action(*form, "Design2")->isEnabled());
        QVERIFY(child<QWidget>(*form, "FontName")->isEnabled());
        QVERIFY(form->refreshTimer()->isActive());
        QCOMPARE(form->refreshTimer()->interval(), 1000);
        // Turning design mode on sets the changed mark even though no tool has been used. That
        // mark is what makes a close ask whether to save, so the tests that do not go on to save
        // clear it at their end.
        QVERIFY(form->LayoutChanged());
        QTest::mouseClick(toolButton(*form, "Design1"), Qt::LeftButton);
        QVERIFY(!form->DesignOn());
        QVERIFY(!form->PageSurfaces().at(0)->Designing());
        QVERIFY(!action(*form, "Design2")->isEnabled());
        QVERIFY(!form->refreshTimer()->isActive());
        form->setLayoutChanged(false);
    }

    // ---- styles --------------------------------------------------------------------------

    void boldTwiceAndBorderStyle()
    {
        // Clicks the same button twice to show that the tool is a real switch: the second click
        // must undo the first, and the checked state of the button must follow the selected
        // control both times.
        auto form = openForm();
        action(*form, "mnuDesign")->trigger();
        action(*form, "Design1")->trigger();
        auto *label = child<QLabel>(*form, "DynaLabel0");
        designClick(label);
        QCOMPARE(form->SelectedControlName(), QStringLiteral("DynaLabel0"));
        QWidget *bold = toolButton(*form, "btnBold");
        QVERIFY(!label->font().bold());
        QTest::mouseClick(bold, Qt::LeftButton);
        QVERIFY(label->font().bold());
        QVERIFY(action(*form, "btnBold")->isChecked());
        QTest::mouseClick(bold, Qt::LeftButton);
        QVERIFY(!label->font().bold());
        QVERIFY(!action(*form, "btnBold")->isChecked());
        // A label has no border style to switch, so the button is disabled while one is selected.
        QVERIFY(!action(*form, "btnEditStyle")->isEnabled());

        // Border style on an edit: none, then a frame again; the button follows.
        auto *edit = child<QLineEdit>(*form, "DBEdit0");
        designClick(edit);
        QVERIFY(action(*form, "btnEditStyle")->isEnabled());
        QVERIFY(!action(*form, "btnEditStyle")->isChecked());
        QWidget *border = toolButton(*form, "btnEditStyle");
        QTest::mouseClick(border, Qt::LeftButton);
        QVERIFY(!edit->hasFrame());
        QVERIFY(action(*form, "btnEditStyle")->isChecked());
        QTest::mouseClick(border, Qt::LeftButton);
        QVERIFY(edit->hasFrame());
        QVERIFY(!action(*form, "btnEditStyle")->isChecked());

        // On a bevel: the new one is lowered; raised, then lowered again.
        action(*form, "Design3")->trigger();
        auto *bevel = child<QFrame>(*form, "BevelLine1");
        QVERIFY(bevel);
        // The checked state means something else here than on an edit. For an edit, checked is "no
        // frame"; for a bevel, checked is "lowered". A new bevel is therefore selected with the
        // button already down, and the first click raises it.
        designClick(bevel);
        QCOMPARE(bevel->frameShadow(), QFrame::Sunken);
        QVERIFY(action(*form, "btnEditStyle")->isChecked());
        QTest::mouseClick(border, Qt::LeftButton);
        QCOMPARE(bevel->frameShadow(), QFrame::Raised);
        QTest::mouseClick(border, Qt::LeftButton);
        QCOMPARE(bevel->frameShadow(), QFrame::Sunken);
        form->setLayoutChanged(false);
    }

    // Each tool changes exactly the kinds of control that it is meant for.
    void toolByKind_data()
    {
        // The second column lists the kinds whose state must differ after the tool is used. The
        // kinds not listed must stay as they were, so a row tests both directions: "alignment"
        // must change the label and the memo, and leave the other seven alone.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("font name") << "name" << QStringList{"label", "edit", "attach", "combo"};
        QTest::newRow("font size") << "size" << QStringList{"label", "edit", "attach", "combo",
                                                            "check", "radio", "memo"};
        QTest::newRow("font colour") << "colour" << QStringList{"label", "edit", "attach",
                                                                "combo", "radio", "memo"};
        QTest::newRow("back colour") << "back" << QStringList{"edit", "attach", "combo",
                                                              "check", "memo", "shape"};
        QTest::newRow("border style") << "border" << QStringList{"edit", "memo", "bevel"};
        QTest::newRow("bold") << "bold" << QStringList{"label", "edit", "attach", "combo",
                                                       "check", "memo"};
        QTest::newRow("alignment") << "align" << QStringList{"label", "memo"};
        QTest::newRow("caption box") << "caption" << QStringList{"label", "check"};
    }
    void toolByKind()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, changed);
        SetColorChooserHook(&chosenColour);
        auto form = openForm();
        action(*form, "Design1")->trigger();
        // These two add the bevel and the shape line that the list below looks up; the other seven
        // controls are built from the fields.
        action(*form, "Design3")->trigger();
        action(*form, "Design6")->trigger();
        const QList<std::pair<QString, QString>> kinds = {
            {"label", "DynaLabel0"}, {"edit", "DBEdit0"},     {"attach", "Edit0"},
            {"combo", "DBComboBox0"}, {"check", "DBCheckBox5"}, {"radio", "DBRadioGroup0"},
            {"memo", "DBMemo0"},      {"shape", "ShapeLine1"},  {"bevel", "BevelLine1"}};
        for (const auto &[kind, name] : kinds) {
            QWidget *w = child(*form, name);
            QVERIFY2(w, qPrintable(name));
            // Selects the control through the form's own click handler, so the result does not
            // depend on where a mouse click would land. The check of the selected name after it
            // makes sure that the tool then works on this control and not on the previous one.
            form->FieldControlClick(w);
            QCOMPARE(form->SelectedControlName(), name);
            const QString before = stateOf(w);
            if (tool == "name") {
                auto *box = child<QFontComboBox>(*form, "FontName");
                // Picks a family that is neither the control's nor the one the box shows. The same
                // index again would send no change signal, and the same family would leave the
                // state equal, so either would look like a tool that does nothing.
                for (int i = 0; i < box->count(); ++i)
                    if (box->itemText(i) != w->font().family()
                        && box->itemText(i) != box->currentText()) {
                        box->setCurrentIndex(i);
                        break;
                    }
            } else if (tool == "size") {
                auto *size = child<QSpinBox>(*form, "FontSize");
                // A spin box signals only a real change. Switching between 23 and 24 guarantees
                // one: a box showing 12 goes to 23, and a box already on 23 goes to 24.
                size->setValue(size->value() == 23 ? 24 : 23);
            } else if (tool == "colour") {
                form->ToolButton5Click();
            } else if (tool == "back") {
                form->ToolButton14Click();
            } else if (tool == "border") {
                form->btnEditStyleClick();
            } else if (tool == "bold") {
                action(*form, "btnBold")->trigger();
            } else if (tool == "align") {
                action(*form, "btnCenter")->trigger();
            } else if (tool == "caption") {
                auto *box = child<QLineEdit>(*form, "Label_Caption");
                // setText does not send textEdited as typing does, so the handler is called
                // directly after it. captionBoxFollowsTyping covers the way through real key
                // events.
                box->setText(QStringLiteral("新说明"));
                form->Label_CaptionChange();
            }
            // Compares two truth values: it passes when a listed kind changed or an unlisted kind
            // did not. The kind is the failure message, since the loop runs through nine controls
            // in one data row.
            QVERIFY2((stateOf(w) != before) == changed.contains(kind), qPrintable(kind));
        }
        form->setLayoutChanged(false);
    }

    void cancelledColourChangesNothing()
    {
        // toolByKind shows that both colour tools do change an edit when a colour is chosen, so
        // equal states here come from the cancelled choice and not from tools that skip edits.
        SetColorChooserHook(&cancelledColour);
        auto form = openForm();
        action(*form, "Design1")->trigger();
        auto *edit = child<QLineEdit>(*form, "DBEdit0");
        form->FieldControlClick(edit);
        const QString before = stateOf(edit);
        form->ToolButton5Click();
        form->ToolButton14Click();
        QCOMPARE(stateOf(edit), before);
        form->setLayoutChanged(false);
    }

    void captionBoxFollowsTyping()
    {
        auto form = openForm();
        action(*form, "Design1")->trigger();
        auto *box = child<QLineEdit>(*form, "Label_Caption");
        auto *label = child<QLabel>(*form, "DynaLabel0");
        designClick(label);
        QCOMPARE(box->text(), label->text());
        QVERIFY(box->isEnabled());
        // The focus event is sent directly, so the box's focus handling runs whether or not the
        // test window is the active one.
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(box, &in);
        // Emptied first, because the characters are added one at a time to what the box holds. The
        // caption follows each of them, 品 and then 品名, and only the final text is checked.
        box->clear();
        typeText(box, QStringLiteral("品名"));
        QCOMPARE(label->text(), QStringLiteral("品名"));
        auto *check = child<QCheckBox>(*form, "DBCheckBox5");
        designClick(check);
        QCOMPARE(box->text(), check->text());
        box->clear();
        typeText(box, QStringLiteral("在售"));
        QCOMPARE(check->text(), QStringLiteral("在售"));
        // Typing stops the refresh; Enter starts it again.
        QVERIFY(!form->refreshTimer()->isActive());
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(form->refreshTimer()->isActive());
        // An edit has no caption: the box is emptied and closed.
        designClick(child(*form, "DBEdit0"));
        QVERIFY(!box->isEnabled());
        QVERIFY(box->text().isEmpty());
        form->setLayoutChanged(false);
    }

    // With Shift held the tool bar stays on the first control; the refresh as well.
    void shiftKeepsTheFirstSelection()
    {
        auto form = openForm();
        action(*form, "Design1")->trigger();
        auto *label = child<QLabel>(*form, "DynaLabel0");
        auto *edit = child<QLineEdit>(*form, "DBEdit0");
        designClick(label);
        // The form learns of Shift from its own key events, so the press is sent to the form. The
        // modifier on the click that follows is a separate thing: it is what the clicked control
        // sees.
        QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QApplication::sendEvent(form.get(), &shift);
        QVERIFY(FormDetails::of(*form)->ShiftHeld);
        designClick(edit, Qt::ShiftModifier);
        QVERIFY(FormDetails::of(*form)->ShiftHeld);
        QCOMPARE(form->SelectedControlName(), QStringLiteral("DynaLabel0"));
        QVERIFY(child<QLineEdit>(*form, "Label_Caption")->isEnabled());
        // Called directly so as not to wait a second for the timer. A refresh that took the
        // control clicked last would move the tool bar to DBEdit0 here.
        form->RefreshDesignTools();
        QCOMPARE(form->SelectedControlName(), QStringLiteral("DynaLabel0"));
        // The release carries no modifier, as Shift is already up when it is sent. The next plain
        // click moves the selection again, and the caption box closes because an edit has no
        // caption.
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &up);
        designClick(edit);
        QCOMPARE(form->SelectedControlName(), QStringLiteral("DBEdit0"));
        QVERIFY(!child<QLineEdit>(*form, "Label_Caption")->isEnabled());
        form->setLayoutChanged(false);
    }

    void statusTextInDesignMode()
    {
        auto form = openForm();
        auto *edit = child<QLineEdit>(*form, "DBEdit0");
        QTest::mouseClick(edit, Qt::LeftButton);
        // Outside design mode a click shows only the tool tip. In design mode the position and
        // size are added after it, with the numbers from the layout that makeDesignApp stored.
        QCOMPARE(form->statusBar()->currentMessage(), edit->toolTip());
        action(*form, "Design1")->trigger();
        designClick(edit);
        QCOMPARE(form->statusBar()->currentMessage(),
                 edit->toolTip() + QStringLiteral(" 左部:200 顶部:100 宽度:150 高度:24(象素)"));

        // A grip's resize shows the new size at once, as a move does.
        TSmallRect *grip = nullptr;
        // There may be several grips in the form, so the visible one on the right bottom corner is
        // taken: it belongs to the selected control and changes only the width and the height.
        for (TSmallRect *g : form->findChildren<TSmallRect *>())
            if (g->corner() == TSmallRect::RB && g->isVisible())
                grip = g;
        QVERIFY(grip);
        // The global position is worked out again for each event, because the grip itself may have
        // moved with the corner since the last one.
        const auto mouse = [grip](QEvent::Type type, QPoint at, Qt::MouseButton button,
                                  Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(at), QPointF(grip->mapToGlobal(at)), button, buttons,
                          Qt::NoModifier);
            QApplication::sendEvent(grip, &e);
        };
        mouse(QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, {23, 9}, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, {23, 9}, Qt::LeftButton, Qt::NoButton);
        // The drag goes from (3,3) to (23,9), so 20 to the right and 6 down: 150+20 is 170 and
        // 24+6 is 30. Left and top stay at 200 and 100.
        QCOMPARE(edit->size(), QSize(170, 30));
        QCOMPARE(form->statusBar()->currentMessage(),
                 edit->toolTip() + QStringLiteral(" 左部:200 顶部:100 宽度:170 高度:30(象素)"));
        form->setLayoutChanged(false);
    }

    // ---- decorations -----------------------------------------------------------------------

    void decorationsSavedAndReopened_data() { bothKinds(); }
    void decorationsSavedAndReopened()
    {
        QFETCH(QString, kind);
        if (kind != QStringLiteral("sqlite")) {
            // A fresh database knows nothing of the application that init made in sqlite, so it is
            // built again and the id replaced.
            TIQ_OPEN_FRESH(*m_env, kind);
            m_id = makeDesignApp();
            QVERIFY(m_id);
        }
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        const QString picture = m_env->path("logo.jpeg");
        QVERIFY(img.save(picture, "JPG"));
        QString filter;
        // Answers the file dialog with the picture made above and keeps the filter it was offered,
        // which is checked after Design5 has run. Both variables are captured by reference and
        // have to live as long as the hook is used.
        SetOpenFileHook([&](const QString &, const QString &f) {
            filter = f;
            return picture;
        });
        auto form = openForm();
        action(*form, "mnuDesign")->trigger();
        action(*form, "Design1")->trigger();
        QVERIFY(form->grab().save(screenshotPath("formdesign_tools.png")));

        action(*form, "Design2")->trigger();
        auto *label = child<QLabel>(*form, "UserDefineLabel2");
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("标签"));
        designClick(label);
        auto *box = child<QLineEdit>(*form, "Label_Caption");
        box->clear();
        typeText(box, QStringLiteral("说明"));
        QVERIFY(form->grab().save(screenshotPath("formdesign_label.png")));
        // The count of added labels is already in the form's layout in memory, before anything is
        // stored. The default of -1 tells a missing key from a count of zero.
        QCOMPARE(form->layout().readInteger(QStringLiteral("t-%1").arg(m_id), "NewLabel", -1), 1);

        action(*form, "Design3")->trigger();
        auto *bevel = child(*form, "BevelLine1");
        QVERIFY(bevel);
        QCOMPARE(bevel->geometry(), QRect(10, 25, 100, 100));
        QVERIFY(form->grab().save(screenshotPath("formdesign_bevel.png")));
        action(*form, "Design6")->trigger();
        auto *line = child(*form, "ShapeLine1");
        QVERIFY(line);
        QCOMPARE(line->geometry(), QRect(10, 25, 210, 3));
        QVERIFY(form->grab().save(screenshotPath("formdesign_line.png")));
        // Both are sent behind the fields.
        const QObjectList order = form->PageSurfaces().at(0)->content()->children();
        QVERIFY(order.indexOf(line) < order.indexOf(child(*form, "DBEdit0")));
        QVERIFY(order.indexOf(bevel) < order.indexOf(child(*form, "DBEdit0")));

        action(*form, "Design5")->trigger();
        QVERIFY(filter.contains(QStringLiteral("*.jpeg")));
        QVERIFY(child(*form, "picture0"));
        QVERIFY(form->grab().save(screenshotPath("formdesign_picture.png")));
        action(*form, "ToolButton6")->trigger();
        QVERIFY(child(*form, "CalcField0"));
        QVERIFY(form->grab().save(screenshotPath("formdesign_calcfield.png")));
        // Moved away from where it was added, so that finding it at 300,300 after reopening proves
        // a stored position and not the default place. The move bypasses the designer: the save
        // has to take the position from the control itself.
        child(*form, "picture0")->move(300, 300);
        QVERIFY(form->DesignOn());

        m_env->msgs().expect(QStringLiteral("保存定义的屏幕吗?"), Msg::Yes);
        QVERIFY(form->close());
        QVERIFY(m_env->msgs().pending().isEmpty());
        // The form goes before the connection is closed, because its data sets work on that
        // connection.
        form.reset();

        // The library closed and opened again: every decoration in its place.
        const Db::Target target = Db::shared().target();
        Db::shared().close();
        QVERIFY(Db::shared().open(target));
        const QString stored = storedLayout(m_id);
        QVERIFY2(stored.contains("PanelLine=1") && stored.contains("ShapeLine=1"),
                 qPrintable(stored));
        auto again = openForm();
        QVERIFY(again);
        bool found = false;
        // Looked up by caption, not by object name: what must survive is the text that the user
        // typed.
        for (QLabel *l : again->findChildren<QLabel *>())
            found = found || l->text() == QStringLiteral("说明");
        QVERIFY(found);
        QCOMPARE(child(*again, "BevelLine1")->geometry(), QRect(10, 25, 100, 100));
        QCOMPARE(child(*again, "ShapeLine1")->geometry(), QRect(10, 25, 210, 3));
        QCOMPARE(child(*again, "picture0")->pos(), QPoint(300, 300));
        QVERIFY(child(*again, "CalcField0"));
    }

    void deleting()
    {
        auto form = openForm();
        action(*form, "Design1")->trigger();
        designClick(child(*form, "DBEdit2"));
        // A control built from a field belongs to the application and not to the layout, so it can
        // be moved but not deleted here. The message is expected without a question, and the
        // control must still be there.
        m_env->msgs().expect(QStringLiteral("窗体设计模式下不能删除窗体字段属性"));
        action(*form, "Design4")->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QVERIFY(child(*form, "DBEdit2"));

        action(*form, "Design2")->trigger();
        QWidget *label = child(*form, "UserDefineLabel2");
        designClick(label);
        auto *caption = child<QLineEdit>(*form, "Label_Caption");
        QVERIFY(form->statusBar()->currentMessage().startsWith(QStringLiteral("标签 左部:")));
        QCOMPARE(caption->text(), QStringLiteral("标签"));
        // Answering No must leave both the label and its selection, so the status line still
        // describes it. The same tool is then used again and answered with Yes.
        m_env->msgs().expect(QStringLiteral("确定要删除吗?"), Msg::No);
        action(*form, "Design4")->trigger();
        QVERIFY(child(*form, "UserDefineLabel2"));
        QVERIFY(form->statusBar()->currentMessage().startsWith(QStringLiteral("标签 左部:")));
        m_env->msgs().expect(QStringLiteral("确定要删除吗?"), Msg::Yes);
        action(*form, "Design4")->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());
        // Must be gone as soon as the action returns. A deletion put off to the event loop would
        // still be found here, since no events are processed in between.
        QVERIFY(!child(*form, "UserDefineLabel2"));
        QVERIFY(form->SelectedControlName().isEmpty());
        // Neither the status line nor the caption box describes the label that is gone.
        QCOMPARE(form->statusBar()->currentMessage(), QString());
        QCOMPARE(caption->text(), QString());
        QVERIFY(!caption->isEnabled());
        // Runs what the timer would run a second later. It must cope with a selection that no
        // longer exists and not bring back the old status text.
        form->RefreshDesignTools();
        QCOMPARE(form->statusBar()->currentMessage(), QString());
        // The surface designs on without it.
        QVERIFY(form->PageSurfaces().at(0)->Designing());
        designClick(child(*form, "DBEdit0"));
        QCOMPARE(form->SelectedControlName(), QStringLiteral("DBEdit0"));
        form->setLayoutChanged(false);
    }

    // ---- calculated fields ---------------------------------------------------------------

    void calcFieldEdited()
    {
        auto form = openForm();
        action(*form, "Design1")->trigger();
        action(*form, "ToolButton6")->trigger();
        auto *calc = child<QLineEdit>(*form, "CalcField0");
        QVERIFY(calc);
        // Stands in for the user in the formula dialog: Edit3 takes the caption and Edit2 the
        // formula, and Accepted is the OK button.
        SetCalcFieldHook([](TfrmCalc &d) {
            d.Edit3->setText(QStringLiteral("金额"));
            d.Edit2->setText(QStringLiteral("数量*单价"));
            return int(QDialog::Accepted);
        });
        doubleClick(calc);
        // The layout keeps both in one text, caption, colon, formula. The tool tip shows the same
        // with a blank at the end. The value is worked out from the current record, 3 times 7,
        // which gives 21.
        QCOMPARE(form->layout().readString("CalcField", "CalcField0", {}),
                 QStringLiteral("金额:数量*单价"));
        QCOMPARE(calc->toolTip(), QStringLiteral("金额:数量*单价 "));
        QCOMPARE(calc->text(), QStringLiteral("21"));
        QCOMPARE(form->SelectedControlName(), QStringLiteral("CalcField0"));
        // Outside design mode a double click edits nothing.
        action(*form, "Design1")->trigger();
        // The hook turns an editor that opens into a failure, and rejects it so that the test can
        // still come to its end.
        SetCalcFieldHook([](TfrmCalc &) -> int {
            QTest::qFail("the editor opened", __FILE__, __LINE__);
            return QDialog::Rejected;
        });
        doubleClick(calc);
        form->setLayoutChanged(false);
    }

    void calcFieldWithARefusedPost()
    {
        auto form = openForm();
        DataSet *ds = form->dataSource()->dataSet();
        // Refuses the post as a rule of the application would: it tells the user and then aborts,
        // so the record stays in edit state.
        ds->BeforePost = [](DataSet &) {
            Msg::error(QStringLiteral("名称必须输入!"));
            DataSet::abort();
        };
        action(*form, "Design1")->trigger();
        QVERIFY(ds->edit());
        ds->fieldByName("name")->setAsString(QStringLiteral("乙"));
        m_env->msgs().expect(QStringLiteral("名称必须输入!"));
        // Adding a calculated field posts the open record first. When that post is refused, the
        // tool must stop without leaving a half-added field, and the user's typed value 乙 must
        // still be in the record.
        action(*form, "ToolButton6")->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QVERIFY(!child(*form, "CalcField0"));
        QVERIFY(ds->isEditing());
        QCOMPARE(ds->fieldByName("name")->asString(), QStringLiteral("乙"));
        ds->cancel();
        form->setLayoutChanged(false);
    }

    // ---- closing -------------------------------------------------------------------------

    void closingQuestions_data() { bothKinds(); }
    void closingQuestions()
    {
        QFETCH(QString, kind);
        if (kind != QStringLiteral("sqlite")) {
            TIQ_OPEN_FRESH(*m_env, kind);
            m_id = makeDesignApp();
            QVERIFY(m_id);
        }
        auto form = openForm();
        DataSet *ds = form->dataSource()->dataSet();
        // A record being edited: Cancel stays.
        QVERIFY(ds->edit());
        // The record question comes before the layout is considered. Cancel must leave the form
        // open and the edit as it was.
        m_env->msgs().expect(QStringLiteral("正在编辑当前的数据记录，要保存退出吗?"), Msg::Cancel);
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QVERIFY(ds->isEditing());

        // Yes with a post that is refused: the refusal, and the record still being edited.
        ds->BeforePost = [](DataSet &) {
            Msg::error(QStringLiteral("名称必须输入!"));
            DataSet::abort();
        };
        ds->fieldByName("name")->setAsString(QStringLiteral("丙"));
        m_env->msgs().expect(QStringLiteral("正在编辑当前的数据记录，要保存退出吗?"), Msg::Yes);
        m_env->msgs().expect(QStringLiteral("名称必须输入!"));
        QVERIFY(!form->close());
        QVERIFY(m_env->msgs().pending().isEmpty());
        QVERIFY(form->isVisible());
        QVERIFY(ds->isEditing());
        QCOMPARE(ds->fieldByName("name")->asString(), QStringLiteral("丙"));
        ds->cancel();
        // Takes the refusal away again, so that the closing steps below depend on the layout
        // alone.
        ds->BeforePost = {};

        // A changed layout: Cancel stays, unsaved.
        const QString before = storedLayout(m_id);
        action(*form, "Design1")->trigger();
        action(*form, "Design2")->trigger();
        m_env->msgs().expect(QStringLiteral("保存定义的屏幕吗?"), Msg::Cancel);
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(storedLayout(m_id), before);

        // Yes with a save that fails: said, and open with its layout.
        QVERIFY(TestDb::injectFailure(kind, QStringLiteral("usys_system")));
        // Two messages are expected in this order: the question, then the text of the injected
        // failure. The form must not close after that, and both the mark and the label must
        // remain, or the user's design would be lost without having been stored.
        m_env->msgs().expect(QStringLiteral("保存定义的屏幕吗?"), Msg::Yes);
        m_env->msgs().expect(QStringLiteral("注入的故障"));
        QVERIFY(!form->close());
        QVERIFY(m_env->msgs().pending().isEmpty());
        QVERIFY(form->isVisible());
        QVERIFY(form->LayoutChanged());
        QVERIFY(child(*form, "UserDefineLabel2"));
        form->setLayoutChanged(false);
    }

    void closingAsksWhenTheSettingSays()
    {
        ShopIni().writeBool("Control", "CloseDataWindow", true);
        auto form = openForm();
        m_env->msgs().expect(QStringLiteral("是否确定关闭窗体?"), Msg::No);
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QVERIFY(m_env->msgs().pending().isEmpty());
        // The main window closing everything: no question.
        ClosingAllWindows = true;
        QVERIFY(form->close());
        // The count is still one, from the first close, so the second close asked nothing.
        // Checking only that it closed would not show this, since an answered question closes the
        // form too.
        QVERIFY(m_env->msgs().messages().size() == 1);
    }

    void closingStoresTheWindowSettings()
    {
        auto form = openForm();
        FormDetails *details = FormDetails::of(*form);
        QVERIFY(details);
        auto *tree = FormSearch::of(*form)->treePanel();
        tree->show();
        auto *splitter = child<QSplitter>(*form, "Splitter1");
        // The splitter shares out its real width and may not give exactly 150. Events are
        // processed so that the layout settles, and the stored width is later compared with the
        // panel's actual width.
        splitter->setSizes({150, 900});
        QCoreApplication::processEvents();
        child<QCheckBox>(*form, "chkcarry")->setChecked(true);
        // At least two fields are needed, because the second is ticked. With just one ticked, the
        // stored list is that field's name alone and can be compared without regard to a
        // separator.
        auto *carried = child<QListWidget>(*form, "FieldListBox");
        QVERIFY(carried && carried->count() > 1);
        carried->item(1)->setCheckState(Qt::Checked);
        // Set to true so that finding it false after the close proves that closing resets it.
        CurAppShortCut = true;
        const QString exits = QStringLiteral("select count(*) from usys_log where 类型 = ? and "
                                             "应用名称 = ?");
        QCOMPARE(TestDb::scalar(exits, {QStringLiteral("退出"), Title}).toInt(), 0);
        QVERIFY(form->close());
        // The defaults passed to the reads, "?" and -1, are values that the form would not store,
        // so a key that was never written fails the comparison.
        const ProfileFile ini = ShopIni();
        QCOMPARE(ini.readString(Title, "TabStyle", "?"), QStringLiteral("0"));
        QCOMPARE(ini.readString(Title, "TabPosition", "?"), QStringLiteral("0"));
        QVERIFY(ini.readBool(Title, "ClassDisplay", false));
        QCOMPARE(ini.readInteger(Title, "TreeviewWidth", -1), tree->width());
        QVERIFY(ini.valueExists(Title + QStringLiteral("_detail1"), "Grid_Columns"));
        QVERIFY(ini.valueExists(Title + QStringLiteral("_detail2"), "Grid_Columns"));
        QVERIFY(!CurAppShortCut);
        QCOMPARE(ini.readString(Title, "CarryFieldList", "?"), carried->item(1)->text());
        QCOMPARE(TestDb::scalar(exits, {QStringLiteral("退出"), Title}).toInt(), 1);
    }

    // ---- clicks outside design mode ------------------------------------------------------

    void documentFields_data()
    {
        // The value decides how it is opened: a mail address gets the mailto: prefix, a bare file
        // name gets the program folder in front, and a full path or a web address is passed on
        // unchanged.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("opened");
        QTest::newRow("mail") << "a@b.c" << "mailto:a@b.c";
        QTest::newRow("bare name") << "readme.txt" << "<home>readme.txt";
        QTest::newRow("path") << "/srv/x/a.txt" << "/srv/x/a.txt";
        QTest::newRow("https") << "https://x" << "https://x";
    }
    void documentFields()
    {
        QFETCH(QString, value);
        QFETCH(QString, opened);
        // The folder is known only at run time, so the data row holds a placeholder for it.
        opened.replace(QStringLiteral("<home>"), AppPaths::programFolder());
        auto form = openForm();
        auto *link = child<QLineEdit>(*form, "DBEdit3");
        QCOMPARE(link->property("fieldName").toString(), QStringLiteral("link"));
        link->setText(value);
        doubleClick(link);
        QCOMPARE(m_env->openedDocuments(), QStringList{opened});
        QCOMPARE(form->SelectedControlName(), QStringLiteral("DBEdit3"));
        // Not a document field: nothing opens.
        doubleClick(child(*form, "DBEdit0"));
        QCOMPARE(m_env->openedDocuments().size(), 1);
    }

    void pictureAndAttachmentDoubleClicks()
    {
        int shown = 0;
        // Counts the calls that reach the grid extension instead of showing a picture. The counter
        // is a local of the test, reached through a pointer, because the probe itself is handed
        // over to the extension list.
        struct Probe : GridExtension {
            int *calls;
            explicit Probe(int *c) : calls(c) {}
            int showPicture(const QByteArray &, const QString &) override
            {
                ++*calls;
                return 0;
            }
        };
        GridExtensions::add(std::make_unique<Probe>(&shown));
        // Written before the form opens, so the form loads a record that has an attachment. The
        // second value contains path steps, to see that they do not decide where the copy is put.
        QVERIFY(TestDb::exec("update t set doc = ?, dockzm = ?",
                             {QByteArray("secret"), QStringLiteral("../../x")}));
        auto form = openForm();
        doubleClick(child(*form, "DBImage0"));
        QCOMPARE(shown, 1);
        auto *attachment = child<QLineEdit>(*form, "Edit0");
        QVERIFY(attachment->text() != QStringLiteral("无附件"));
        doubleClick(attachment);
        QCOMPARE(m_env->openedDocuments().size(), 1);
        const QString copy = QFileInfo(m_env->openedDocuments().at(0)).absoluteFilePath();
        // The slash at the end matters: without it a neighbouring folder whose name merely begins
        // with temp would match as well.
        QVERIFY2(copy.startsWith(QDir(AppDir + "temp").absolutePath() + '/'), qPrintable(copy));
        // In design mode a double click opens nothing.
        action(*form, "Design1")->trigger();
        doubleClick(child(*form, "DBImage0"));
        QCOMPARE(shown, 1);
        form->setLayoutChanged(false);
    }

    // "打印预览": the card while it shows, else the grid's preview.
    void printPreviewFollowsTheView()
    {
        int cards = 0;
        auto form = openForm();
        // Replaces the printing of the card with a counter, so no preview window opens.
        DataFormHooks::PrintDataForm() = [&cards](TfrmMdiChildNew &) { ++cards; };
        int grids = 0;
        QAction *gridPreview = action(*form, "MenuItem1");
        QVERIFY(gridPreview);
        // Removes the real preview from the action before the counter is connected; otherwise
        // triggering it would open a preview window in the middle of the test.
        gridPreview->disconnect();
        QObject::connect(gridPreview, &QAction::triggered, [&grids] { ++grids; });
        form->ToolButton3Click();
        QCOMPARE(cards, 1);
        // Switches the form from the card to the grid. The same tool must then go to the grid's
        // action, and the count of cards must stay at one.
        action(*form, "btnCard")->trigger();
        form->ToolButton3Click();
        QCOMPARE(cards, 1);
        QCOMPARE(grids, 1);
    }

    // ---- the class-tree panel ------------------------------------------------------------

    void classTreeHiddenAndShown()
    {
        auto form = openForm();
        QWidget *tree = FormSearch::of(*form)->treePanel();
        tree->show();
        auto *splitter = child<QSplitter>(*form, "Splitter1");
        splitter->setSizes({150, 900});
        QCoreApplication::processEvents();
        auto *hide = child<QToolButton>(*form, "btnSize");
        auto *show = child<QToolButton>(*form, "btnSize1");
        QVERIFY(hide && show);
        QTest::mouseClick(hide, Qt::LeftButton);
        // Hiding leaves a pane of one pixel and remembers the width it had, so that showing can
        // give the 150 back. The two buttons take turns: only the one that can do something is
        // visible.
        QCOMPARE(splitter->sizes().at(0), 1);
        QCOMPARE(form->ClassTreeWidth(), 150);
        QVERIFY(hide->isHidden());
        QVERIFY(!show->isHidden());
        QTest::mouseClick(show, Qt::LeftButton);
        QCOMPARE(splitter->sizes().at(0), 150);
        QVERIFY(show->isHidden());
        QVERIFY(!hide->isHidden());
        // Hidden twice (the panel's own "关闭" too): a remembered width of 9 or less comes
        // back as 180.
        form->btnSizeClick();
        form->btnSizeClick();
        QCOMPARE(form->ClassTreeWidth(), 1);
        form->btnSize1Click();
        QCOMPARE(splitter->sizes().at(0), 180);
    }

    // ---- through the real window ---------------------------------------------------------

    // From the grid window: design mode, a label with its caption in bold, kept by the
    // closing's "保存定义的屏幕吗?" and there when the form opens again.
    void fromTheGridWindow()
    {
        OpenTableWindow(QStringLiteral("t"), Title, QString());
        GridWindowApi *grid = frmDBGrid;
        QVERIFY(grid);
        // Real message boxes, answered by the script.
        Msg::Sink *sink = Msg::sink();
        Msg::setSink(nullptr);
        ModalScript script;
        script.on("keep the record as it was",
                  [](QWidget *w) {
                      auto *box = qobject_cast<QMessageBox *>(w);
                      return box && box->text().contains(QStringLiteral("正在编辑当前的数据记录"));
                  },
                  [](QWidget *w) {
                      QTest::mouseClick(qobject_cast<QMessageBox *>(w)->button(QMessageBox::No),
                                        Qt::LeftButton);
                  });
        script.on("save the screen",
                  [](QWidget *w) {
                      auto *box = qobject_cast<QMessageBox *>(w);
                      return box && box->text() == QStringLiteral("保存定义的屏幕吗?");
                  },
                  [](QWidget *w) {
                      QTest::mouseClick(qobject_cast<QMessageBox *>(w)->button(QMessageBox::Yes),
                                        Qt::LeftButton);
                  });
        QString labelName;
        // The form runs inside the trigger call further down, which does not return until the form
        // is closed. The work on the form therefore has to come from a timer that fires while that
        // call is still waiting.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *f = qobject_cast<TfrmMdiChildNew *>(w);
                if (!f || !f->isVisible())
                    continue;
                // Stopped before the first click, because the clicks and message boxes let events
                // run, and another tick would start the same work again on the same form.
                poll.stop();
                action(*f, "mnuDesign")->trigger();
                QTest::mouseClick(toolButton(*f, "Design1"), Qt::LeftButton);
                QTest::mouseClick(toolButton(*f, "Design2"), Qt::LeftButton);
                QLabel *added = nullptr;
                // The new label is known only by its default caption; its object name is read from
                // it for the check after the form has closed.
                for (QLabel *l : f->findChildren<QLabel *>())
                    if (l->text() == QStringLiteral("标签"))
                        added = l;
                if (!added)
                    return;
                labelName = added->objectName();
                designClick(added);
                auto *box = child<QLineEdit>(*f, "Label_Caption");
                // Selects the default caption so that the first typed character replaces it.
                box->selectAll();
                typeText(box, QStringLiteral("礼品说明"));
                QTest::keyClick(box, Qt::Key_Return);
                QTest::mouseClick(toolButton(*f, "btnBold"), Qt::LeftButton);
                QVERIFY(f->grab().save(screenshotPath("formdesign_realwindow.png")));
                f->findChild<QAction *>(QStringLiteral("btnClose"))->trigger();
                return;
            }
        });
        poll.start();
        grid->item(QStringLiteral("btnModi"))->trigger();
        // A timer that is still running would mean that the form never appeared and that none of
        // the steps above were carried out.
        QVERIFY(!poll.isActive());
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        QVERIFY(!labelName.isEmpty());

        // The second opening only looks: the caption and the bold style must come from the stored
        // layout, as the first form is closed. If the form does not appear, both stay false and
        // the checks below fail.
        bool found = false, bold = false;
        QTimer again;
        again.setInterval(5);
        QObject::connect(&again, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *f = qobject_cast<TfrmMdiChildNew *>(w);
                if (!f || !f->isVisible())
                    continue;
                again.stop();
                for (QLabel *l : f->findChildren<QLabel *>())
                    if (l->text() == QStringLiteral("礼品说明")) {
                        found = true;
                        bold = l->font().bold();
                    }
                // The grid opens the form with its record in edit state. Cancelling first keeps
                // the close from asking about that record.
                if (f->OpenerDataSet() && f->OpenerDataSet()->isEditing())
                    f->OpenerDataSet()->cancel();
                f->close();
            }
        });
        again.start();
        grid->item(QStringLiteral("btnModi"))->trigger();
        // Put back before the checks, because a failing QVERIFY leaves the function at once and
        // would skip it.
        Msg::setSink(sink);
        QVERIFY(found);
        QVERIFY(bold);
    }
};

// Supplies main with the application object that widgets need. The class is declared in this
// source file and not in a header, so the generated meta-object code has to be included after it.
QTEST_MAIN(TstFormDesign)
#include "tst_formdesign.moc"
