// The data form: opening over an application, its stored layout, the controls it builds from
// the table and the dictionary, and the automatic layouts.
#include "support/AppFixture.h"
#include "support/ModalScript.h"
#include "support/PdfText.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include "apps/AppsInstall.h"
#include "apps/CreateFormNew.h"
#include "apps/designer/Panelsizerok.h"
#include "core/DesignStore.h"
#include "core/Globals.h"
#include "core/GridExtension.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "core/ProgramSettings.h"
#include "core/UserAdmin.h"
#include "grid/FileChoice.h"
#include "grid/GridInstall.h"
#include "platform/db/DataSet.h"
#include "platform/settings/AppPaths.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataSource.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using AppFixture::Column;

namespace {

// Given to makeApp, addDict, the ini section and the grid alike, so that a dictionary entry or a
// calculated field set up by a test lands on the application the form opens.
const QString Title = QStringLiteral("礼品");

// Opens the form as the program does: the table travels in the global CurDataFormTable and the
// caption in CurAppTitle, not as constructor arguments, so the application has to be made first.
// The result is null when OpenForm refuses, which is why callers check it before touching a
// control. The opener is passed where a grid's data set stands behind the card.
std::unique_ptr<TfrmMdiChildNew> openForm(const QString &table,
                                          const QString &mode = QStringLiteral("edit"),
                                          const QString &filter = QString(),
                                          DataSet *opener = nullptr)
{
    CurDataFormTable = table;
    auto form = std::make_unique<TfrmMdiChildNew>(mode);
    if (!form->OpenForm(CurAppTitle, opener, filter))
        return nullptr;
    // Any window that did not come up maximised gets the same size, which keeps the stored
    // Formwidth equal between two openings of one test. A maximised one is left alone, since a
    // test looks at that state afterwards.
    if (!(form->windowState() & Qt::WindowMaximized))
        form->resize(1000, 700);
    return form;
}

// Searches the whole tree below the form by object name and yields null when the name is absent or
// the widget is of another class. With the default QWidget it serves tests that need just
// geometry, parent or font. Where two widgets share a name it returns one of them, so duplicates
// have to be counted with findChildren.
template <class T = QWidget>
T *control(TfrmMdiChildNew *f, const QString &name)
{
    return f->findChild<T *>(name);
}

// Reads the layout back from the store rather than from the form, so a comparison with it proves
// that the save reached the row with this id.
QString storedLayout(int id)
{
    return DesignStore::load(id, DesignStore::Kind::FormLayout).text;
}

// An empty result from the store means success. QVERIFY returns from this helper alone: a failure
// is recorded, but the calling test runs on to its next line.
void storeLayout(int id, const QString &text)
{
    QVERIFY(DesignStore::store(id, DesignStore::Kind::FormLayout, {text, {}}).isEmpty());
}

// Builds columns f0, f1 and so on, all plain text. With no other kinds between them the column
// number equals the number in DBEdit and DynaLabel names, so f3 is DBEdit3 with DynaLabel3.
QList<Column> shortTextColumns(int count)
{
    QList<Column> cols;
    for (int i = 0; i < count; ++i)
        cols << Column{QStringLiteral("f%1").arg(i), QStringLiteral("text:20")};
    return cols;
}

// Turns the form font's points into pixels at 96 dpi, the unit the row distances are computed in:
// 9 points give 12, 10.5 points give 14. The font must have been set in points, because Qt reports
// -1 for one set in pixels.
int fontHeight() { return qRound(DataFormFont.pointSizeF() * 96.0 / 72.0); }
// The unit of the label space in the generated multi-column layout, where ten digits' width is set
// aside between neighbouring controls.
int digitWidth() { return QFontMetrics(DataFormFont).horizontalAdvance(QStringLiteral("1")); }

} // namespace

// Each test function runs between init and cleanup, and those with a _data twin run once per row
// of it. The form takes much of its input from globals such as CurAppID, CurUserLevel and
// CurAppPageCount, so tests set these after makeApp and before opening, when the controls are
// built.
class TstDataForm : public QObject
{
    Q_OBJECT

private:
    // Replaced for each test. It supplies the home folder, the message recorder and the list of
    // opened documents, and must outlive the windows that use them, so cleanup destroys it last.
    std::unique_ptr<TestEnv> m_env;

private Q_SLOTS:
    // Runs once for the whole program, unlike InstallApps, which init has to repeat after each
    // reset of the shared state.
    void initTestCase()
    {
        InstallGridWindow();
    }
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        InstallApps();   // the shared state was reset, the grid's features with it
        // The clock is fixed because two filter tests expect NOW to be replaced by the literal
        // date 2026-03-05.
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        // Tests start as the system user, level 0, to whom the field rights do not apply. Tests
        // about rights lower the level and change the name themselves before they open the form.
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;
    }
    // The order matters: first the hook, which may hold references to locals of the finished test,
    // then the windows, then the environment they depend on.
    void cleanup()
    {
        SetSaveEntryHook({});
        // A grid left open by a test would otherwise live on into the next one. The whole
        // top-level window goes, not just the grid inside it.
        if (frmDBGrid) {
            delete frmDBGrid->window();
        }
        // Objects given to deleteLater are normally destroyed when control returns to the event
        // loop. Sending those events here destroys them while the environment still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_env.reset();
    }

    // ---- building ----------------------------------------------------------------------------

    void newOneColumnFormFlowsDown_data()
    {
        QTest::addColumn<int>("fields");
        // The gap is what is added to the font height to get from one row to the next. It is 15
        // with five fields and shrinks to 10 with twenty.
        QTest::addColumn<int>("gap");
        QTest::newRow("few fields") << 5 << 15;
        QTest::newRow("20 fields") << 20 << 10;
    }
    void newOneColumnFormFlowsDown()
    {
        QFETCH(int, fields);
        QFETCH(int, gap);
        QVERIFY(AppFixture::makeApp(Title, "t", shortTextColumns(fields)));
        auto form = openForm("t");
        QVERIFY(form);
        // With a font height of 12, the gap of 15 puts the first three rows at y = 90, 117 and
        // 144, and the gap of 10 puts them at 90, 112 and 134.
        const int F = fontHeight();
        QCOMPARE(DataFormFont.family().isEmpty(), false);
        QLineEdit *first = control<QLineEdit>(form.get(), "DBEdit0");
        QCOMPARE(first->geometry(), QRect(160, 90, 180, F + 8));
        QCOMPARE(control<QLineEdit>(form.get(), "DBEdit1")->pos(), QPoint(160, 90 + F + gap));
        QCOMPARE(control<QLineEdit>(form.get(), "DBEdit2")->pos(),
                 QPoint(160, 90 + 2 * (F + gap)));
        // Labels left of their controls, the title above.
        QLabel *label = control<QLabel>(form.get(), "DynaLabel0");
        QCOMPARE(label->text(), QString("f0"));
        QVERIFY(label->x() < 160);
        QCOMPARE(control<QLabel>(form.get(), "UserDefineLabel1")->text(), Title);
        // The control must also be registered with the designer, since being in the right place
        // does not show that it can be moved there.
        QVERIFY(Designer::isDesigned(first));
    }

    void fieldsWithoutControls()
    {
        // The photokzm column beside photo is what turns that blob into an attachment, shown as an
        // edit with a fixed hint. A blob without such a column becomes a picture, as zp does in
        // the next test.
        QVERIFY(AppFixture::makeApp(Title, "t",
                                    {{"n", "identity"}, {"name", "text:20"}, {"photo", "blob"},
                                     {"photokzm", "text:10"}, {"note", "memo"},
                                     {"ID", "integer"}}));
        auto form = openForm("t");
        QVERIFY(form);
        // Auto-increment and the last integer ID: nothing; the extension column: nothing.
        QStringList fields;
        for (QWidget *w : form->findChildren<QWidget *>())
            if (w->property("fieldName").isValid())
                fields << w->property("fieldName").toString();
        // findChildren follows the object tree, not the table, so the names are sorted before they
        // are compared with a sorted list.
        fields.sort();
        QCOMPARE(fields, QStringList({"name", "note", "photo"}));
        QLineEdit *attach = control<QLineEdit>(form.get(), "Edit0");
        QVERIFY(attach);
        QCOMPARE(attach->text(), QString("包含附件双击打开,右键编辑附件!"));
        QCOMPARE(attach->toolTip(), QString("photo"));
        QVERIFY(control<QPlainTextEdit>(form.get(), "DBMemo0"));
    }

    // A picture is labelled as the dictionary names it, like every other field.
    void pictureLabelFromTheDictionary()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"zp", "blob"}}));
        QVERIFY(AppFixture::addDict(Title, "zp", {{"CField", "照片"}}));
        auto form = openForm("t");
        QVERIFY(form);
        // The picture counts from 0 among the pictures, whereas its label carries the column
        // number: zp is column 1, hence DynaLabel1.
        QVERIFY(control<QWidget>(form.get(), "DBImage0"));
        QCOMPARE(control<QLabel>(form.get(), "DynaLabel1")->text(), QString("照片"));
    }

    // An attachment's edit takes a row of its own in every layout the form makes, and a layout
    // saved with the next field over it opens with the two apart, the edit's label in place.
    void attachmentKeepsItsOwnRow_data()
    {
        QTest::addColumn<int>("columns");   // 0: the form's own layout; else 生成窗体's
        QTest::addColumn<bool>("oldLayout");
        QTest::newRow("one column") << 0 << false;
        for (int c = 2; c <= 5; ++c)
            QTest::addRow("%d columns", c) << c << false;
        // Here columns stays 0, so that the stored layout is what places the controls and no
        // generated layout replaces it.
        QTest::newRow("saved over it") << 0 << true;
    }
    void attachmentKeepsItsOwnRow()
    {
        QFETCH(int, columns);
        QFETCH(bool, oldLayout);
        // The edits are numbered among themselves, so 名称, 部门 and 备注 are DBEdit0 to DBEdit2. The
        // labels count columns with the extension column included, which makes 附件 DynaLabel1 and
        // 部门 DynaLabel3.
        QVERIFY(AppFixture::makeApp(Title, "t",
                                    {{"名称", "text:20"}, {"附件", "blob"},
                                     {"附件kzm", "text:10"}, {"部门", "text:20"},
                                     {"备注", "text:20"}}));
        if (oldLayout) {
            // As the old rule placed them: 部门 (ordinal 2) at the edit's (ordinal 1) place.
            QString text = "[t-" + CurAppID + "]\n";
            for (int k : {1, 2})
                text += QStringLiteral("DBEdit%1_Left=160\nDBEdit%1_Top=551\nDBEdit%1_Width=180\n"
                                       "DBEdit%1_Height=24\n").arg(k);
            text += "DBEdit3_Left=160\nDBEdit3_Top=590\nDBEdit3_Width=180\nDBEdit3_Height=24\n";
            storeLayout(CurAppID.toInt(), text);
        }
        auto form = openForm("t");
        QVERIFY(form);
        // The form is shown because childAt, used below, finds visible children only.
        form->show();
        if (columns)
            form->AutoRowClick(columns);
        auto *attachment = control<QLineEdit>(form.get(), "Edit0");
        QVERIFY(attachment);
        const QList<QWidget *> fields = {control(form.get(), "DBEdit0"),
                                         control(form.get(), "DBEdit1"),
                                         control(form.get(), "DBEdit2")};
        // Overlap is tested against the attachment for every other field, whatever the number of
        // columns, and the failing control's name is reported.
        for (QWidget *w : fields) {
            QVERIFY(w);
            QVERIFY2(!w->geometry().intersects(attachment->geometry()),
                     qPrintable(w->objectName()));
        }
        // The edit is the one the mouse reaches at its middle.
        QCOMPARE(attachment->parentWidget()->childAt(attachment->geometry().center()),
                 attachment);
        QVERIFY(fields.at(1)->y() > attachment->y());
        // In one column 备注 has to be below 部门. In a generated layout the two may share a row, and
        // then 备注 has to be to its right.
        QVERIFY(fields.at(2)->y() > fields.at(1)->y()
                || (columns && fields.at(2)->x() > fields.at(1)->x()));
        // Each label beside its own control.
        for (const char *n : {"DynaLabel1", "DynaLabel3"}) {
            auto *label = control<QLabel>(form.get(), n);
            // Maps each label to the control it belongs to. The check after it is on height alone:
            // the label's top has to be less than one control height away from the control's top.
            QWidget *own = QByteArray(n) == "DynaLabel1" ? static_cast<QWidget *>(attachment)
                                                         : fields.at(1);
            QVERIFY(label);
            QVERIFY2(qAbs(label->y() - own->y()) < own->height(), n);
        }
        // When the two are pulled apart it is the next field that moves. The attachment keeps the
        // stored 551.
        if (oldLayout)
            QCOMPARE(attachment->y(), 551);
    }

    // Ten fields are needed here, because the shortcut marks change from digits to letters at the
    // tenth label.
    void radioGroupAndShortcutLabels()
    {
        QList<Column> cols = shortTextColumns(10);
        QVERIFY(AppFixture::makeApp(Title, "t", cols));
        // Range holds the choices, one per line. isDefine with a range gives a combo box, as the
        // field kind shows elsewhere, and radio set to 1 gives a group of radio buttons instead.
        QVERIFY(AppFixture::addDict(Title, "f0", {{"isDefine", "1"},
                                                  {"Range", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng"},
                                                  {"radio", 1}}));
        // Set before the form opens, since the shortcut marks become part of the label texts while
        // these are built.
        CurAppShortCut = true;
        auto form = openForm("t");
        QVERIFY(form);
        auto *radio = control<QGroupBox>(form.get(), "DBRadioGroup0");
        QVERIFY(radio);
        QCOMPARE(radio->findChildren<QRadioButton *>().size(), 7);
        QCOMPARE(radio->property("columns").toInt(), 5);
        // With a font height of 12 the group is 40 + 7 * 4 = 68 pixels high. qAbs makes a font
        // higher than 16 pixels add height too.
        QCOMPARE(radio->size(), QSize(150, 40 + 7 * qAbs(16 - fontHeight())));
        // The marks start at 1 for column 0, so column 9 would need a tenth digit and gets A.
        QCOMPARE(control<QLabel>(form.get(), "DynaLabel0")->text(), QString("f0(&1)"));
        QCOMPARE(control<QLabel>(form.get(), "DynaLabel9")->text(), QString("f9(&A)"));
        QVERIFY(form->grab().save(screenshotPath("dataform_radio.png")));
    }

    // Takes a form with one of each kind of control through a full circle: build from a stored
    // layout, change, save, reopen, save again. The second save has to give the same text as the
    // first.
    void everyKindSavedAndReopened()
    {
        QVERIFY(AppFixture::makeApp(Title, "t",
                                    {{"name", "text:20"}, {"kind", "text:10"},
                                     {"color", "text:10"}, {"onsale", "bool"},
                                     {"note", "memo"}, {"photo", "blob"},
                                     {"doc", "blob"}, {"dockzm", "text:10"},
                                     {"price", "money"}}));
        // Kept in a local because the later reads of the store have to hit the same row however
        // CurAppID may change when a form opens.
        const int id = CurAppID.toInt();
        QVERIFY(AppFixture::addDict(Title, "kind", {{"isDefine", "1"}, {"Range", "甲\r\n乙"}}));
        QVERIFY(AppFixture::addDict(Title, "color", {{"isDefine", "1"},
                                                     {"Range", "红\r\n绿"}, {"radio", 1}}));
        // Two pages, with one caption per line. The page field is the one found on the second page
        // below, so name to onsale stay on the first and note is on the second.
        CurAppPageCount = 2;
        CurAppPageCaption = QStringLiteral("一\n二");
        CurAppPageField = QStringLiteral("note");
        // Decorations that the design tools made earlier, one of each on each page.
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(QDir().mkpath(m_env->path("pics")));
        QVERIFY(img.save(m_env->path("pics/a.png")));
        // The number at the end of a count key is the page: ShapeLine2=1 and ImageIDCount2=1 ask
        // for one shape and one picture on page two. The number in keys such as ShapeLine1_Left
        // belongs to the object instead. The section x-1 is not this form's own, and the layout is
        // applied all the same.
        storeLayout(id, "[x-1]\nPanelLine1=1\nBevelLine1_Style=1\nBevelLine1_Left=10\n"
                        "BevelLine1_Top=300\nBevelLine1_Width=400\nBevelLine1_Height=3\n"
                        "ShapeLine2=1\nShapeLine1_Left=20\nShapeLine1_Top=400\n"
                        "ShapeLine1_Width=100\nShapeLine1_Height=20\nShapeLine1_Color=255\n"
                        "ImageIDCount1=0\nImageIDCount2=1\nPicture0=pics/a.png\n"
                        "picture0_Left=500\npicture0_Top=50\npicture0_Width=40\n"
                        "picture0_Height=30\nNewLabel1=1\nUserDefineLabel1=标签一\n"
                        "UserDefineLabel1_Left=5\nUserDefineLabel1_Top=5\n"
                        "UserDefineLabel1_Width=80\nUserDefineLabel1_Height=21\n"
                        "AviCount1=1\nNewAnimate0=pics/a.png\nNewAnimate0_Left=600\n"
                        "NewAnimate0_Top=60\nNewAnimate0_Width=70\nNewAnimate0_Height=40\n"
                        "[CalcField]\n[TitlePanel]\n");
        auto form = openForm("t");
        QVERIFY(form);
        QCOMPARE(form->PageSurfaces().size(), 2);
        QTabWidget *pages = control<QTabWidget>(form.get(), "PageControl2");
        QCOMPARE(pages->tabText(1), QString("二"));
        // Edits, combo, radio, check, memo, picture field, attachment on their pages.
        QVERIFY(control<QComboBox>(form.get(), "DBComboBox0"));
        QVERIFY(control<QGroupBox>(form.get(), "DBRadioGroup0"));
        // The check box is numbered by its column, onsale being column 3, while the combo and the
        // radio group are counted from 0 within their kind although they are columns 1 and 2.
        QVERIFY(control<QCheckBox>(form.get(), "DBCheckBox3"));
        QWidget *page2 = form->PageSurfaces().at(1)->content();
        // Fields and decorations must be children of the page's content widget itself. A control
        // placed on the form would have the right coordinates but stay visible on both pages.
        QCOMPARE(control(form.get(), "DBMemo0")->parentWidget(), page2);
        QCOMPARE(control(form.get(), "picture0")->parentWidget(), page2);
        QCOMPARE(control(form.get(), "BevelLine1")->geometry(), QRect(10, 300, 400, 3));
        QCOMPARE(control(form.get(), "ShapeLine1")->parentWidget(), page2);
        QCOMPARE(control<QLabel>(form.get(), "UserDefineLabel1")->text(), QString("标签一"));
        // A stored user label is no title: it keeps the card's font.
        QCOMPARE(control(form.get(), "UserDefineLabel1")->font().pointSize(),
                 DataFormFont.pointSize());
        QVERIFY(control(form.get(), "DBImage0"));
        QVERIFY(control(form.get(), "Edit0"));
        // The animation takes its file and its place from separate keys, so the geometry shows
        // that all four numbers were read.
        QCOMPARE(control(form.get(), "NewAnimate0")->geometry(), QRect(600, 60, 70, 40));

        // The shopkeeper changes things; the save keeps them.
        control(form.get(), "DBEdit0")->setGeometry(300, 120, 222, 30);
        // A caption, a font and, above, a geometry are changed, one on each of three different
        // controls, so that each kind of property has to survive the save.
        control<QCheckBox>(form.get(), "DBCheckBox3")->setText(QStringLiteral("在售"));
        QFont big = control(form.get(), "DBMemo0")->font();
        big.setPointSize(15);
        control(form.get(), "DBMemo0")->setFont(big);
        form->show();
        // Waits until the window is really on screen, so the screenshots that follow show painted
        // controls.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(form->grab().save(screenshotPath("dataform_every_kind.png")));
        pages->setCurrentIndex(1);
        QVERIFY(form->grab().save(screenshotPath("dataform_two_pages.png")));
        QVERIFY(form->SaveFormLayout());
        const QString first = storedLayout(id);
        // The saved section is the form's own key, table name and application id, although the
        // layout was loaded from a section named x-1.
        QVERIFY(first.startsWith("[t-" + CurAppID + "]\nFormwidth="));
        // The counts are saved together with the objects, because a later opening needs them to
        // know how many to build on each page.
        QVERIFY(first.contains("\nImageIDCount2=1\n"));
        QVERIFY(first.contains("\nPicture0=pics/a.png\n"));
        QVERIFY(first.contains("\nNewAnimate0=pics/a.png\nNewAnimate0_Left=600\n"));
        QVERIFY(first.contains("\nAviCount1=1\n"));
        // The first form is destroyed before the second opens, so nothing but the stored text can
        // carry the changes over.
        form.reset();

        auto again = openForm("t");
        QVERIFY(again);
        QCOMPARE(control(again.get(), "DBEdit0")->geometry(), QRect(300, 120, 222, 30));
        QCOMPARE(control<QCheckBox>(again.get(), "DBCheckBox3")->text(), QString("在售"));
        QCOMPARE(control(again.get(), "DBMemo0")->font().pointSize(), 15);
        QCOMPARE(control(again.get(), "picture0")->parentWidget(),
                 again->PageSurfaces().at(1)->content());
        QCOMPARE(control(again.get(), "ShapeLine1")->parentWidget(),
                 again->PageSurfaces().at(1)->content());
        // Saving an untouched form must reproduce the text exactly. A value that is rounded,
        // reordered or dropped on the way in or out would show here as a difference.
        QVERIFY(again->SaveFormLayout());
        QCOMPARE(storedLayout(id), first);
    }

    void layoutOfAnotherKeyApplies()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", shortTextColumns(6)));
        // The section names neither this table nor this id, and it has keys for DBEdit3 alone, so
        // the test covers both a foreign section and fields without keys of their own.
        storeLayout(CurAppID.toInt(), "[other-99]\nDBEdit3_Left=400\nDBEdit3_Top=200\n"
                                      "DBEdit3_Width=100\nDBEdit3_Height=25\n");
        auto form = openForm("t");
        QVERIFY(form);
        QCOMPARE(form->SectionName(), "t-" + CurAppID);
        QCOMPARE(control(form.get(), "DBEdit3")->geometry(), QRect(400, 200, 100, 25));
        // Field 4 has no keys: the default left, in the row after the stored one.
        QCOMPARE(control(form.get(), "DBEdit4")->pos(),
                 QPoint(160, 200 + fontHeight() + 15));
    }

    void anotherFormsLayoutNeverLeaksIn()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", shortTextColumns(3)));
        const int first = CurAppID.toInt();
        // Only left and top are stored, at a place far from the default, which makes a leak into
        // the next form easy to tell.
        storeLayout(first, "[t-1]\nDBEdit0_Left=400\nDBEdit0_Top=300\n");
        // The returned form is a temporary and is destroyed at the end of this statement, so it
        // has been opened and closed before the second application is made.
        QVERIFY(openForm("t"));
        QVERIFY(AppFixture::makeApp("其他", "u", shortTextColumns(3)));
        // With FormData null the second form has nothing stored to read. Its DBEdit0 has to be at
        // the default (160, 90); a leak would put it at (400, 300).
        QVERIFY(TestDb::exec("update usys_system set FormData=NULL where id=?",
                             {CurAppID.toInt()}));
        auto form = openForm("u");
        QVERIFY(form);
        QCOMPARE(control(form.get(), "DBEdit0")->pos(), QPoint(160, 90));
    }

    void threeColumnsAndUndo()
    {
        QList<Column> cols = shortTextColumns(6);
        // The columns become f0, f1, f2, f3, note, f4, f5. The memo has a number series of its
        // own, so the edits still run from DBEdit0 to DBEdit5 and edits[4] is the field right
        // after it.
        cols.insert(4, {"note", "memo"});
        QVERIFY(AppFixture::makeApp(Title, "t", cols));
        QVERIFY(AppFixture::addDict(Title, "f1", {{"CField", "名称"}}));
        // A stored place different from the default lets the undo at the end be told from a plain
        // rebuild with default positions.
        storeLayout(CurAppID.toInt(), "[t-1]\nDBEdit0_Left=400\nDBEdit0_Top=300\n"
                                      "DBEdit0_Width=100\nDBEdit0_Height=25\n");
        auto form = openForm("t");
        QVERIFY(form);
        form->show();
        // Text and geometry are copied out, not the label itself, because the layout commands may
        // replace the controls. For the same reason every later check looks its control up by name
        // again.
        const QString labelBefore = control<QLabel>(form.get(), "DynaLabel1")->text();
        const QRect labelPlace = control<QLabel>(form.get(), "DynaLabel1")->geometry();
        QCOMPARE(labelBefore, QString("名称"));
        // The generated layout counts as a pending change and leaves the page in design mode, so
        // the user can go on adjusting it or take it back.
        form->AutoRowClick(3);
        QCOMPARE(form->ColumnCount(), 3);
        QVERIFY(form->LayoutChanged());
        QVERIFY(form->PageSurfaces().at(0)->Designing());
        // Captions of two characters are spread in the generated layout.
        QCOMPARE(control<QLabel>(form.get(), "DynaLabel1")->text(), QString("名    称"));
        // With a digit 6 pixels wide, two neighbours in a row are 150 + 60 + 10 = 220 pixels
        // apart, and the right edge of each has to stay below 600 + 60 + 160 = 820.
        const int D = digitWidth();
        QList<QLineEdit *> edits;
        for (int i = 0; i < 6; ++i) {
            auto *e = control<QLineEdit>(form.get(), QStringLiteral("DBEdit%1").arg(i));
            QVERIFY(e);
            QCOMPARE(e->width(), 150);
            edits << e;
        }
        QVERIFY(edits[0]->x() + 150 + 10 < 600);
        // Stops at edit 3, because the memo comes between edits 3 and 4 and breaks the run of
        // rows. Where a field starts a new row just the right limit is checked.
        for (int i = 1; i < 4; ++i) {
            if (edits[i]->y() == edits[i - 1]->y())
                QCOMPARE(edits[i]->x(), edits[i - 1]->x() + 150 + D * 10 + 10);
            QVERIFY(edits[i]->x() + edits[i]->width() < 600 + D * 10 + 160);
        }
        // The memo starts a row of its own at the left; the next field another one.
        auto *memo = control<QPlainTextEdit>(form.get(), "DBMemo0");
        QVERIFY(memo->y() > edits[3]->y());
        QCOMPARE(memo->x(), edits[0]->x());
        QVERIFY(edits[4]->y() > memo->y());
        // The controls from the opening must be gone, not merely covered by the new ones.
        QCOMPARE(form->findChildren<QLineEdit *>("DBEdit0").size(), 1);
        QVERIFY(form->grab().save(screenshotPath("dataform_three_columns.png")));

        // The argument -1 takes the generated layout back: place, label text and label geometry
        // return to what they were before, and no change is left pending.
        form->AutoRowClick(-1);
        QVERIFY(!form->LayoutChanged());
        QCOMPARE(control(form.get(), "DBEdit0")->geometry(), QRect(400, 300, 100, 25));
        QCOMPARE(control<QLabel>(form.get(), "DynaLabel1")->text(), labelBefore);
        QCOMPARE(control<QLabel>(form.get(), "DynaLabel1")->geometry(), labelPlace);
        // Both are globals that a generated layout works with. Left set, they would change how the
        // next form is built.
        QVERIFY(!SpaceOutLabels);
        QCOMPARE(CurAppFormStyle, 0);
    }

    void threeColumnsOnTwoPagesBuildsEachFieldOnce()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", shortTextColumns(6)));
        // The page settings are set after the application is made and before the form opens, so f3
        // has its place on the second page when the controls are built.
        CurAppPageCount = 2;
        CurAppPageField = QStringLiteral("f3");
        auto form = openForm("t");
        QVERIFY(form);
        form->AutoRowClick(3);
        // Counted over the whole form, both pages together, so a field built once on each page
        // would give 2.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(form->findChildren<QLineEdit *>(QStringLiteral("DBEdit%1").arg(i)).size(),
                     1);
        QCOMPARE(control(form.get(), "DBEdit3")->parentWidget(),
                 form->PageSurfaces().at(1)->content());
    }

    // Field rights: a field the user may not read has no control or label shown, one he may
    // not write a read-only control; the system user sees and writes all.
    void fieldRights()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"secret", "text:10"},
                                                 {"price", "text:10"}}));
        QVERIFY(TestDb::exec("insert into t (name, secret, price) values ('杯子', '进价8', '12')"));
        CurUserName = QStringLiteral("李四");
        // All six rights on the application are granted, so whatever is hidden or read-only below
        // comes from the field rights alone.
        QVERIFY(UserFixture::addRights(CurUserName, CurAppID.toInt(),
                                       {true, true, true, true, true, true}));
        // The two flags after the field name are reading and writing: secret may be neither read
        // nor written, price may be read but not written. The field name has no entry and stays
        // fully usable.
        SaveFieldRights(CurUserName, CurAppID, {{QStringLiteral("secret"), false, false},
                                                {QStringLiteral("price"), true, false}});
        // Finds a control by the field it is bound to, independent of how it is numbered. Hidden
        // controls are found as well, which the test needs, because an unreadable field still has
        // its control.
        const auto controlOf = [](TfrmMdiChildNew *f, const QString &field) -> QWidget * {
            for (QWidget *w : f->findChildren<QWidget *>())
                if (w->property("fieldName").toString() == field)
                    return w;
            return nullptr;
        };
        // The stored rights are the same in both rounds. Level 3 is bound by them, level 0 is not,
        // so each expectation turns around with the level.
        for (int level : {3, 0}) {
            CurUserLevel = level;
            auto form = openForm("t");
            QVERIFY(form);
            // isVisible is false for every child of a window not yet shown, which would make the
            // checks on secret meaningless for level 0.
            form->show();
            auto *secret = qobject_cast<QLineEdit *>(controlOf(form.get(), "secret"));
            auto *price = qobject_cast<QLineEdit *>(controlOf(form.get(), "price"));
            auto *name = qobject_cast<QLineEdit *>(controlOf(form.get(), "name"));
            QVERIFY(secret && price && name);
            QCOMPARE(secret->isVisible(), level == 0);
            QCOMPARE(price->isReadOnly(), level != 0);
            QVERIFY(!name->isReadOnly());
            // The labels are searched by text, so a visible one naming the unreadable field is
            // caught wherever it is.
            bool labelShown = false;
            for (QLabel *l : form->findChildren<QLabel *>())
                labelShown = labelShown || (l->isVisible() && l->text().contains("secret"));
            QCOMPARE(labelShown, level == 0);
        }
    }

    // A user without the update right sees the card read-only, and no design commands.
    void rightsOfAPlainUser()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"kind", "text:10"},
                                                 {"note", "memo"}}));
        QVERIFY(AppFixture::addDict(Title, "kind", {{"isDefine", "1"}, {"Range", "甲\r\n乙"}}));
        CurUserLevel = 3;
        CurUserName = QStringLiteral("李四");
        // As the tests here show, the second flag is deleting, the fourth changing, the fifth
        // printing and the sixth exporting. Deleting and changing are withheld, while adding stays
        // possible.
        QVERIFY(UserFixture::addRights(CurUserName, CurAppID.toInt(),
                                       {true, false, true, false, true, true}));
        auto form = openForm("t");
        QVERIFY(form);
        // Looks the action up at each call, so it can be used for the bar's buttons and the menu's
        // items alike.
        const auto action = [&](const char *name) {
            return form->findChild<QAction *>(QLatin1String(name));
        };
        QVERIFY(action("btnAdd")->isVisible());
        QVERIFY(!action("btnModi")->isVisible());
        QVERIFY(!action("btnDelete")->isVisible());
        QVERIFY(!action("mnuDesign")->isEnabled());
        auto *edit = control<QLineEdit>(form.get(), "DBEdit0");
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->palette().color(QPalette::Base), QColor(0xFF, 0xFB, 0xF0));
        QVERIFY(control<QPlainTextEdit>(form.get(), "DBMemo0")->isReadOnly());
        // A combo box has no read-only state in Qt, so it is disabled, unlike the edit and the
        // memo, which stay selectable.
        QVERIFY(!control(form.get(), "DBComboBox0")->isEnabled());
        // Moving to another record keeps it so.
        form->dataSource()->dataSet()->next();
        QVERIFY(edit->isReadOnly());
    }

    // The card's hidden delete, reached all the same (a key, another command), deletes
    // nothing: the form's record rules refuse it with the grid window's words.
    void deleteWithoutTheRight()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}}));
        QVERIFY(TestDb::exec("insert into t (name) values ('杯子')"));
        CurUserLevel = 3;
        CurUserName = QStringLiteral("李四");
        // Only deleting is withheld, so the refusal below cannot come from another missing right.
        QVERIFY(UserFixture::addRights(CurUserName, CurAppID.toInt(),
                                       {true, false, true, true, true, true}));
        auto form = openForm("t", QStringLiteral("display"));
        QVERIFY(form);
        auto *del = form->findChild<QAction *>(QStringLiteral("btnDelete"));
        QVERIFY(del && !del->isVisible());
        // A message has to be announced before the step that shows it. An empty pending list
        // afterwards proves that it appeared.
        m_env->msgs().expect(QStringLiteral("您没有删除记录的权限，不能删除记录!"));
        del->trigger();
        QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));
        // Counted in the table itself, because a refusal in words would not prove that the row is
        // still there.
        QCOMPARE(TestDb::scalar("select count(*) from t").toInt(), 1);
    }

    // A clerk without a rights row on a private application has no right on it, as in the
    // grid window: the card's bar and the 编辑 menu offer no add, and the form's own query
    // refuses an add or a change reached past them; nothing is stored.
    void rightsWithoutAStoredRow()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}}));
        QVERIFY(TestDb::exec("insert into t (name) values ('杯子')"));
        // The level and name are set but no rights are added, which is the whole point: a missing
        // row has to count as no right, not as every right.
        CurUserLevel = 3;
        CurUserName = QStringLiteral("李四");
        auto form = openForm("t", QStringLiteral("browse"));
        QVERIFY(form);
        for (const char *name : {"btnAdd", "btnModi", "btnDelete"})
            QVERIFY2(!form->findChild<QAction *>(QLatin1String(name))->isVisible(), name);
        // The bar hides its buttons, but the menu keeps its items in place and greys them, hence
        // isEnabled here and isVisible above.
        for (const char *name : {"add", "insert"})
            QVERIFY2(!form->findChild<QAction *>(QLatin1String(name))->isEnabled(), name);
        DataSet *ds = form->dataSource()->dataSet();
        // The data source has to feed from the form's own query, because the two calls below go
        // past all actions and meet the record rules on that set.
        QCOMPARE(ds, form->query());
        m_env->msgs().expect(QStringLiteral("您没有添加记录的权限，不能添加记录!"));
        // The two refusals differ: append shows the message and returns false, edit throws. Code
        // that calls them has to handle both.
        QVERIFY(!ds->append());
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->edit());
        QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));
        // After the refusals the set must not be left in an editing state, or a later post could
        // still write something.
        QVERIFY(!ds->isEditing());
        QCOMPARE(TestDb::scalar("select count(*) from t").toInt(), 1);
        QCOMPARE(TestDb::scalar("select name from t").toString(), QStringLiteral("杯子"));
    }

    void outputsFollowTheRights_data()
    {
        QTest::addColumn<bool>("print");
        QTest::addColumn<bool>("exporting");
        // Each row withholds one of the two rights and grants the other, so each row tests a
        // refusal and, at the end, the output that is still allowed.
        QTest::newRow("print 0") << false << true;
        QTest::newRow("export 0") << true << false;
    }
    // Without the print or the export right, and with one field unreadable: the form's 打印
    // menu greys 窗体打印, 表格打印 and 打印设置 without the print right, the exports without
    // the export right (the templates: TestTemplate); each one reached past its item says why
    // and previews, prints or writes nothing. 表格打印 and the export leave out the field the
    // card hides.
    void outputsFollowTheRights()
    {
        QFETCH(bool, print);
        QFETCH(bool, exporting);
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"secret", "text:10"}}));
        QVERIFY(TestDb::exec("insert into t (name, secret) values ('杯子', '进价8')"));
        CurUserLevel = 3;
        CurUserName = QStringLiteral("李四");
        QVERIFY(UserFixture::addRights(CurUserName, CurAppID.toInt(),
                                       {true, true, true, true, print, exporting}));
        SaveFieldRights(CurUserName, CurAppID, {{QStringLiteral("secret"), false, false}});
        const QString folder = m_env->path(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(folder));
        // Counts how often the form got as far as asking for a file name. A refused export has to
        // stop before that.
        int asked = 0;
        // Stands in for the save dialog. It refers to locals of this test, so it must not be
        // called after the test ends; cleanup takes it out.
        SetSaveEntryHook([&](const QString &, const QString &, int *entry) -> QString {
            ++asked;
            *entry = 4;   // CSV
            // The name comes back without an extension. The entry chosen above decides it, and the
            // export is read from rows.csv below.
            return folder + QStringLiteral("/rows");
        });
        auto form = openForm("t");
        QVERIFY(form);
        // Warns with the name when an action is missing, since a null pointer in the combined
        // checks below would not say which of the two conditions failed.
        const auto action = [&](const char *name) {
            QAction *a = form->findChild<QAction *>(QLatin1String(name));
            if (!a)
                qWarning("no action %s", name);
            return a;
        };
        for (const char *name : {"N34", "MenuItem1", "MenuItem3", "MenuItem6"})
            QVERIFY2(action(name) && action(name)->isEnabled() == print, name);
        for (const char *name : {"MenuItem2", "N54", "N44", "btnExcelOut"})
            QVERIFY2(action(name) && action(name)->isEnabled() == exporting, name);
        QCOMPARE(action("btnPrint")->isVisible(), print);

        MsgRecorder &msgs = m_env->msgs();
        // The refusal belongs to the right that this row withholds: with printing allowed it is
        // the export that is refused, and the other way round.
        const QString refusal = print ? QStringLiteral("您没有导出的权限，不能导出数据!")
                                      : QStringLiteral("您没有打印的权限，不能打印!");
        {
            // A preview would be a stray window here.
            ModalScript none(2000);
            // The items that lack their right in this row. MenuItem3 and btnExcelOut are checked
            // above for their greyed state but are not triggered here.
            const QList<const char *> refused =
                print ? QList<const char *>{"MenuItem2", "N54", "N44"}
                      : QList<const char *>{"N34", "MenuItem1", "MenuItem6"};
            for (const char *name : refused) {
                msgs.expect(refusal);
                // A disabled QAction ignores trigger, so the item is enabled by hand to get past
                // the greying and reach the check in the command itself.
                action(name)->setEnabled(true);
                action(name)->trigger();
                QVERIFY2(msgs.pending().isEmpty(), name);
            }
            QVERIFY2(none.failures().isEmpty(), qPrintable(none.failures().join(u'\n')));
        }
        // No file name was asked for, nothing was written to the folder, no document was opened
        // and no temp.txt was left behind. This has to be checked before the allowed output below,
        // which does write files.
        QCOMPARE(asked, 0);
        QVERIFY(QDir(folder).isEmpty());
        QVERIFY(m_env->openedDocuments().isEmpty());
        QVERIFY(!QFile::exists(m_env->path(QStringLiteral("temp.txt"))));

        // The second half uses the right that is granted and looks into the result for traces of
        // the unreadable field.
        if (print) {
            const QString pdf = m_env->path(QStringLiteral("table.pdf"));
            ModalScript script;
            // The preview runs modally inside trigger, so the script handles it from within: it
            // prints to a file and then closes the dialog, which lets trigger return.
            script.on<QPrintPreviewDialog>("print 表格打印 to a file", [&](QPrintPreviewDialog *d) {
                QVERIFY(printPreviewToPdf(d, pdf));
                d->reject();
            });
            action("MenuItem1")->trigger();
            QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
            const QString text = pdfText(pdf);
            // The readable value has to be present first. Without that, an empty page would pass
            // the check that the secret value and its heading are absent.
            QVERIFY2(text.contains(QStringLiteral("杯子")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("进价8"))
                         && !text.contains(QStringLiteral("secret")),
                     qPrintable(text));
        } else {
            // Answers the question about opening the file with No, so the finished export is not
            // handed to another program.
            msgs.expect(QStringLiteral("文件已生成!打开吗？"), Msg::No);
            action("MenuItem2")->trigger();
            QFile csv(folder + QStringLiteral("/rows.csv"));
            QVERIFY(csv.open(QIODevice::ReadOnly));
            const QString rows = QString::fromUtf8(csv.readAll());
            // An empty file would also lack the word secret, so it is ruled out first.
            QVERIFY(!rows.isEmpty());
            QVERIFY2(!rows.contains(QStringLiteral("secret")), qPrintable(rows));
        }
        QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    }

    void maximisedWindowReopensMaximised()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", shortTextColumns(2)));
        auto form = openForm("t");
        QVERIFY(form);
        // The normal size is set before maximising, because that is the size the layout text has
        // to keep.
        form->resize(640, 480);
        form->setWindowState(Qt::WindowMaximized);
        const QString text = form->BuildLayoutText("t-1");
        // A maximised window is written with its normal 640 by 480 and -4 for left and top, not
        // with the size it fills on the screen.
        QVERIFY(text.contains("\nFormwidth=640\nFormHeight=480\nFormLeft=-4\nFormtop=-4\n"));
        QVERIFY(form->SaveFormLayout());
        // Destroyed before the reopening, so the maximised state of the second window can come
        // from the stored layout alone.
        form.reset();
        auto again = openForm("t");
        QVERIFY(again->windowState() & Qt::WindowMaximized);
    }

    void windowSettingsOfTheRow_data()
    {
        QTest::addColumn<QString>("toolBar");
        QTest::addColumn<QString>("navigator");
        QTest::addColumn<bool>("fullDesktop");
        QTest::addColumn<QString>("shown");   // the bars shown besides the main one
        QTest::newRow("plain") << "0" << "0" << false << "";
        QTest::newRow("right bar, navigator") << "1" << "1" << false
                                              << "ToolBarRight,DBNavigator1";
        QTest::newRow("bottom bar") << "4" << "" << false << "ToolBarBottom";
        QTest::newRow("full desktop ignores them") << "4" << "1" << true << "";
    }
    void windowSettingsOfTheRow()
    {
        // The settings are text: 1 gives the right tool bar, 4 the bottom one, and a navigator of
        // 1 shows DBNavigator1. An empty navigator text has to be accepted as well.
        QFETCH(QString, toolBar);
        QFETCH(QString, navigator);
        QFETCH(bool, fullDesktop);
        QFETCH(QString, shown);
        QVERIFY(AppFixture::makeApp(Title, "t", shortTextColumns(2)));
        QVERIFY(TestDb::exec("update usys_system set Toolbar=?, Navigator=? where id=?",
                             {toolBar, navigator, CurAppID.toInt()}));
        // Has to be set before the form opens. It overrides the row, so the last case has both
        // settings filled in and still expects no extra bar.
        FullDesktop = fullDesktop;
        auto form = openForm("t");
        QVERIFY(form);
        form->show();
        QStringList bars;
        // The fixed order of this list gives the order of the joined names. Comparing the whole
        // text also catches a bar that is shown without being asked for.
        for (const char *name : {"ToolBarRight", "ToolBarBottom", "DBNavigator1"})
            if (auto *w = form->findChild<QWidget *>(name); w && w->isVisible())
                bars << name;
        QCOMPARE(bars.join(u','), shown);
    }

    // Goes far beyond the usual number of fields, 150 columns and 15 calculated ones, and checks
    // the last of each series, so that a fixed limit anywhere on the way would show.
    void manyFieldsAllBuilt()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", shortTextColumns(150)));
        // The calculated fields stand in a section of their own after the form's section, with a
        // count and then one line for each as caption:expression.
        QString calc = "[t-1]\n[CalcField]\nCalcFieldCount=15\n";
        for (int c = 0; c < 15; ++c)
            calc += QStringLiteral("CalcField%1=c%1:序号 \n").arg(c);
        storeLayout(CurAppID.toInt(), calc);
        auto form = openForm("t");
        QVERIFY(form);
        QVERIFY(control(form.get(), "DBEdit149"));
        QVERIFY(control(form.get(), "DynaLabel149"));
        QVERIFY(control(form.get(), "CalcField14"));
        // On the query the calculated fields bear the prefix FormCalcField, while their controls
        // are called CalcField0 to CalcField14.
        QCOMPARE(form->query()->fieldNames().filter("FormCalcField").size(), 15);
    }

    // ---- pictures --------------------------------------------------------------------------

    void picturesAreStoredRelativeToTheProgramFolder()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", shortTextColumns(2)));
        const int id = CurAppID.toInt();
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(QDir().mkpath(m_env->path("pics")));
        QVERIFY(img.save(m_env->path("pics/in.png")));
        // A folder whose name only begins like the program folder's is not under it.
        const QString lookalike = m_env->home().chopped(1) + "x/";
        QVERIFY(QDir().mkpath(lookalike));
        QVERIFY(img.save(lookalike + "out.png"));
        // ImageIDCount has no page number here and is read as well. The save then writes both
        // forms, ImageIDCount1=2 for the page and ImageIDCount=2.
        storeLayout(id, "[t-1]\nImageIDCount=2\nPicture0=pics/in.png\nPicture1="
                            + lookalike + "out.png" + "\n");
        auto form = openForm("t");
        QVERIFY(form);
        QVERIFY(control(form.get(), "picture0"));
        QVERIFY(control(form.get(), "picture1"));
        QVERIFY(form->SaveFormLayout());
        const QString text = storedLayout(id);
        QVERIFY(text.contains("\nImageIDCount1=2\n"));
        QVERIFY(text.contains("\nImageIDCount=2\n"));
        // The picture inside the program folder keeps its relative path. The one in the lookalike
        // folder keeps its full path, although that path begins with the same characters.
        QVERIFY(text.contains("\nPicture0=pics/in.png\n"));
        QVERIFY(text.contains("\nPicture1=" + lookalike + "out.png" + "\n"));
        form.reset();

        // The program folder moves: the relative picture is found in the new one.
        QTemporaryDir moved;
        // The picture is copied to the new folder and removed from the old one, so picture0 can
        // only be found by resolving its relative path against the new folder.
        QVERIFY(QDir().mkpath(moved.filePath("pics")));
        QVERIFY(QFile::copy(m_env->path("pics/in.png"), moved.filePath("pics/in.png")));
        QVERIFY(QFile::remove(m_env->path("pics/in.png")));
        // Changing the variable is not enough by itself: the program folder already in use has to
        // be reset for the new one to take effect.
        qputenv("TIQ2000_HOME", moved.path().toUtf8());
        AppPaths::resetProgramFolder();
        auto again = openForm("t");
        QVERIFY(again);
        QVERIFY(control(again.get(), "picture0"));
        // Put back before the test ends, since the environment is still to be torn down and works
        // with its own home folder.
        qputenv("TIQ2000_HOME", m_env->home().toUtf8());
        AppPaths::resetProgramFolder();
        // This folder is beside the environment's home, not in it, so it is removed here by hand.
        QDir(lookalike).removeRecursively();
    }

    // ---- saving ----------------------------------------------------------------------------

    void saveGoesToTheDataWindowRow()
    {
        // The grid's own row (Flag 1) beside the data window's row of the same title.
        QVERIFY(AppFixture::makeApp(Title, "t", shortTextColumns(2)));
        const int dataRow = CurAppID.toInt();
        QVERIFY(TestDb::exec("insert into usys_system (AppTitle, Flag, FirstTable) "
                             "values (?, '1', 't')", {Title}));
        // The row just inserted has the highest id, which is how the test learns it.
        const int other = TestDb::scalar("select max(id) from usys_system").toInt();
        // Id and number both point to the grid's own row, as they would when the form is opened
        // from there. The form has to find the data window's row by itself.
        CurAppID = QString::number(other);
        CurAppNumber = other;
        auto form = openForm("t");
        QVERIFY(form);
        QVERIFY(form->SaveFormLayout());
        // The section name holds the id of the row that is saved to, so text and place have to
        // agree, and the opener's row stays empty.
        QVERIFY(storedLayout(dataRow).startsWith(QStringLiteral("[t-%1]").arg(dataRow)));
        QVERIFY(storedLayout(other).isEmpty());
        // The form's id is the data window's row; the opener's number stays.
        QCOMPARE(CurAppID, QString::number(dataRow));
        QCOMPARE(CurAppNumber, other);
    }

    void saveWithoutADataWindowRow()
    {
        // The last argument makes the only row of this title the grid's own kind. With no data
        // window row to prefer, the save has to fall back on it.
        QVERIFY(AppFixture::makeApp(Title, "t", shortTextColumns(2), "1"));
        const int id = CurAppID.toInt();
        auto form = openForm("t");
        QVERIFY(form);
        QVERIFY(form->SaveFormLayout());
        QVERIFY(storedLayout(id).startsWith(QStringLiteral("[t-%1]").arg(id)));

        // No row to store into: the error, no success, the change still pending.
        QVERIFY(TestDb::exec("delete from usys_system"));
        // Marked as changed by hand, so that the check below can tell a failed save, which keeps
        // the mark, from a successful one.
        form->setLayoutChanged(true);
        m_env->msgs().expect(QStringLiteral("应用不存在"));
        QVERIFY(!form->SaveFormLayout());
        QVERIFY(form->LayoutChanged());
        QVERIFY(m_env->msgs().pending().isEmpty());
    }

    void screenFile_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("file");
        // Both separators become an underscore. Otherwise the caption a/b would name a file b in a
        // folder a, which the last check of the test rules out.
        QTest::newRow("slash") << "a/b" << "a_b.tiq";
        QTest::newRow("backslash") << "c\\d" << "c_d.tiq";
    }
    void screenFile()
    {
        QFETCH(QString, caption);
        QFETCH(QString, file);
        QVERIFY(AppFixture::makeApp(Title, "t", shortTextColumns(2)));
        // The form is opened directly, not through openForm, because its caption has to differ
        // from CurAppTitle: the file is named after the caption.
        CurDataFormTable = "t";
        TfrmMdiChildNew form(QStringLiteral("edit"));
        QVERIFY(form.OpenForm(caption, nullptr, QString()));
        m_env->msgs().expect(QStringLiteral("已保存!"));
        form.ToolButton18Click();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QVERIFY(QFile::exists(m_env->path(file)));
        QCOMPARE(QDir(m_env->home()).entryList({"*.tiq"}).size() >= 1, true);
        QVERIFY(!QFile::exists(m_env->path("a")));
    }

    void screenFileNeverOverwritesALibrary()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", shortTextColumns(2)));
        // A file of the very name the caption leads to, starting like an SQLite database. The save
        // has to look at the content, since the extension is the same as its own.
        QFile lib(m_env->path("vazudez.tiq"));
        QVERIFY(lib.open(QIODevice::WriteOnly));
        lib.write("SQLite format 3");
        lib.close();
        CurDataFormTable = "t";
        TfrmMdiChildNew form(QStringLiteral("edit"));
        QVERIFY(form.OpenForm("vazudez", nullptr, QString()));
        m_env->msgs().expect(QStringLiteral("未覆盖"));
        form.ToolButton18Click();
        QVERIFY(m_env->msgs().pending().isEmpty());
        // The bytes are read again, as the message alone would not show that the file was left
        // untouched.
        QVERIFY(lib.open(QIODevice::ReadOnly));
        QCOMPARE(lib.readAll(), QByteArray("SQLite format 3"));
    }

    // ---- opening -----------------------------------------------------------------------------

    void departmentCondition_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("rows");
        // The group name contains an apostrophe, which has to be doubled inside the SQL text: 销售'部
        // becomes '销售''部'. The single row found shows that the condition is also valid when run.
        QTest::newRow("no filter") << "" << "dept='销售''部'" << 1;
        // An existing filter is put in brackets before the condition is joined to it, so that an
        // "or" within it could not let rows of other departments through.
        QTest::newRow("filter") << "a=0" << "(a=0) and (dept='销售''部')" << 1;
    }
    void departmentCondition()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QFETCH(int, rows);
        QVERIFY(AppFixture::makeGiftApp(Title));
        // Level, group and the cleared flag together make the opening add the condition. The flag
        // is set once that is done, and the test checks that it is.
        CurUserLevel = 2;
        CurUserGroup = QStringLiteral("销售'部");
        DeptFilterApplied = false;
        auto form = openForm("gifts", "display", filter);
        QVERIFY(form);
        QCOMPARE(CurAppFilter, expected);
        QVERIFY(DeptFilterApplied);
        QCOMPARE(form->query()->recordCount(), rows);
    }

    void gridModifyOpensTheCardOnItsRecord()
    {
        QVERIFY(AppFixture::makeGiftApp(Title));
        // The filter covers the three rewritings at once: IS NULL becomes = NULL, IS NOT NULL
        // stays as it is, and NOW becomes the date of the fixed clock.
        OpenTableWindow("gifts", Title, "a IS NULL or b IS NOT NULL or KNOWN < NOW");
        GridWindowApi *grid = frmDBGrid;
        QVERIFY(grid);
        DataSet *set = grid->currentDataSet();
        QVERIFY(set);
        // Moves to the second record, so that a card opening on the first one would show another
        // code and be noticed.
        set->first();
        set->next();
        const QString code = set->fieldByName("code")->asString();
        QString shownCode, mode, filter;
        // The card runs modally: it is read and closed from inside its loop.
        QTimer poll;
        poll.setInterval(5);
        // trigger blocks until the card closes, so the timer's calls arrive inside the card's own
        // loop. Mode, filter and text are copied to locals there, because the card may be gone
        // when trigger returns.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TfrmMdiChildNew *>(w); f && f->isVisible()) {
                    mode = f->Mode();
                    filter = f->query()->Filter();
                    if (auto *e = f->findChild<QLineEdit *>("DBEdit0"))
                        shownCode = e->text();
                    // Modifying can put the grid's set into the editing state. It is cancelled
                    // before the card closes, so no unfinished change remains on the set.
                    if (f->OpenerDataSet() && f->OpenerDataSet()->isEditing())
                        f->OpenerDataSet()->cancel();
                    f->close();
                    poll.stop();
                }
        });
        poll.start();
        grid->item("btnModi")->trigger();
        // The timer stops only after a card has been seen and closed. If it still runs, no card
        // appeared and the values below would be empty.
        QVERIFY(!poll.isActive());
        QCOMPARE(mode, QString("edit"));
        QCOMPARE(shownCode, code);
        // Rewritten once, when the grid opened.
        QCOMPARE(filter, QString("a = NULL or b IS NOT NULL or KNOWN < 2026-03-05"));
        // Closing the card must leave the grid's own set open.
        QVERIFY(set->active());
    }

    void calculatedFieldsBesideTheGrids()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"售价", "integer"}, {"进价", "integer"},
                                                 {"数量", "integer"}, {"note", "text:20"}}));
        // The row gives two results that cannot be confused: the grid's expression 数量*2 makes 8
        // and the form's 售价-进价 makes 12.
        QVERIFY(AppFixture::addRow("t", {{"售价", 30}, {"进价", 18}, {"数量", 4}}));
        // The grid's calculated field comes from the ini file and the form's from the stored
        // layout. Both are called CalcField0, and that clash is what is tested.
        ProfileFile ini = ShopIni();
        ini.writeString(Title, "CalcFieldCount", "1");
        ini.writeString(Title, "CalcField0", "x:数量*2");
        storeLayout(CurAppID.toInt(), "[t-1]\nCalcCount1=1\nCalcField0_Left=300\n"
                                      "CalcField0_Top=40\n[CalcField]\nCalcFieldCount=1\n"
                                      "CalcField0=利润:售价-进价 \n");
        OpenTableWindow("t", Title, QString());
        GridWindowApi *grid = frmDBGrid;
        QVERIFY(grid);
        grid->BuildGridColumns(Title);
        DataSet *set = grid->currentDataSet();
        set->first();
        // Names and text are noted before the card opens, to be compared while it is open and
        // again after it has gone.
        const QStringList fieldsBefore = set->fieldNames();
        QVERIFY(fieldsBefore.contains("CalcField0"));
        const QString gridText = set->fieldByName("CalcField0")->asString();
        {
            // The grid's set is passed as the opener, so the card works beside a set that already
            // has a field of the same name.
            auto form = openForm("t", "display", QString(), set);
            QVERIFY(form);
            auto *edit = control<QLineEdit>(form.get(), "CalcField0");
            QVERIFY(edit);
            QCOMPARE(edit->pos(), QPoint(300, 40));
            QCOMPARE(edit->text(), QString("12"));
            // The stored line ends in a blank, which the tool tip does not show. The save still
            // writes it back, as the text below expects.
            QCOMPARE(edit->toolTip(), QString("利润:售价-进价"));
            // The grid's own field still computes its own expression.
            QCOMPARE(set->fieldByName("CalcField0")->asString(), gridText);
            QVERIFY(form->SaveFormLayout());
            const QString text = storedLayout(CurAppID.toInt());
            QVERIFY(text.contains("\n[CalcField]\nCalcFieldCount=1\nCalcField0=利润:售价-进价 \n"));
            QVERIFY(text.contains("\nCalcCount1=1\n"));
        }
        // Compared after the block has destroyed the form: fields it may have added for itself
        // must not remain on the grid's set, and the grid's own must still compute.
        QCOMPARE(set->fieldNames(), fieldsBefore);
        QCOMPARE(set->fieldByName("CalcField0")->asString(), gridText);
    }

    // An expression default shows its value on the form's own query; on the grid's set the
    // grid's own text stays the only one.
    void expressionDefaultsShowTheirValue()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"售价", "integer"}, {"进价", "integer"},
                                                 {"利润", "integer"}, {"note", "text:20"}}));
        // No value is stored for 利润, so the 12 expected below can come from the default expression
        // alone, 30 - 18.
        QVERIFY(AppFixture::addRow("t", {{"售价", 30}, {"进价", 18}}));
        QVERIFY(AppFixture::addDict(Title, "利润", {{"DefaultValue", "售价-进价"}}));
        auto form = openForm("t", "display");
        QVERIFY(form);
        DataSet *q = form->query();
        q->first();
        // Asks for the text the cell shows on the current row, which is where the expression's
        // value appears.
        QCOMPARE(q->cellText(q->currentRow(), q->fieldIndex("利润")), QString("12"));
    }

    void showCustomDataFormRewritesTheFilter()
    {
        QVERIFY(AppFixture::makeGiftApp(Title));
        QString filter;
        QTimer poll;
        poll.setInterval(5);
        // The same way in as for the grid: ShowCustomDataForm returns after its card closes, so
        // the filter is read from inside the card's loop.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TfrmMdiChildNew *>(w); f && f->isVisible()) {
                    filter = f->query()->Filter();
                    f->close();
                    poll.stop();
                }
        });
        poll.start();
        // Here now is in small letters and must be replaced just as NOW is. No grid is involved,
        // so the rewriting has to happen on this path too.
        QVERIFY(ShowCustomDataForm("gifts", 0, Title, nullptr, "display",
                                   "a IS NULL or b IS NOT NULL or KNOWN < now"));
        QCOMPARE(filter, QString("a = NULL or b IS NOT NULL or KNOWN < 2026-03-05"));
    }
};

// Supplies main with a QApplication and runs the test slots. The moc file is included after it
// because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TstDataForm)
#include "tst_dataform.moc"
