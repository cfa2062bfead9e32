// Record editing on the data form: modes, value lists, number ranges, pictures, the editing
// rules on the form's own query and the texts of attachment edits.
#include "support/AppFixture.h"
#include "support/UserFixture.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include "apps/AppsInstall.h"
#include "apps/CreateFormNew.h"
#include "apps/DataFormHooks.h"
#include "apps/FormEditing.h"
#include "core/Globals.h"
#include "core/UserAdmin.h"
#include "core/ProgramSettings.h"
#include "core/GridExtension.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "grid/EditRules.h"
#include "grid/FileChoice.h"
#include "grid/GridInstall.h"
#include "platform/db/DataSet.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlDialect.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataSource.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QFocusEvent>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using AppFixture::Column;

namespace {

// Key shared by makeApp, addDict and the settings file in most tests here. The dictionary rows
// must carry the same title as the application, or the card would open without the value lists and
// rules under test.
const QString Title = QStringLiteral("礼品");

// Opens a card the way the program does and hands its ownership to the test. With no opener the
// card works on its own query, with one it works on that set. The caption's default is evaluated
// at each call, so a test that assigns CurAppTitle first gets a card under the new title. Null
// means OpenForm refused, which callers check with QVERIFY(form).
std::unique_ptr<TfrmMdiChildNew> openForm(const QString &table, const QString &mode,
                                          DataSet *opener = nullptr,
                                          const QString &caption = CurAppTitle)
{
    // The table reaches the form through this global and not through a parameter, so it has to be
    // set before the form is built and opened.
    CurDataFormTable = table;
    auto form = std::make_unique<TfrmMdiChildNew>(mode);
    if (!form->OpenForm(caption, opener, QString()))
        return nullptr;
    form->resize(1000, 700);
    return form;
}

// Reads through its own QSqlQuery and not through the card's DataSet, so it sees what was written
// and not what is still being edited. A statement that fails and one without rows both give an
// invalid QVariant, for which isNull() is true and toInt() is 0.
QVariant stored(const QString &sql)
{
    QSqlQuery q(Db::shared().db());
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}

// Makes a small real JPEG in memory. The size of 20 by 10 matters: savePictureAndToolButtons
// checks it again on the file the card writes.
QByteArray jpegBytes()
{
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 90);
    return bytes;
}

// Stands in for the picture window: counts its calls and asks for no change.
struct PictureWindowProbe : GridExtension {
    // Not owned. The probe itself moves into GridExtensions, so the test keeps the counter as a
    // local and reads it there.
    int *calls;
    explicit PictureWindowProbe(int *c) : calls(c) {}
    int showPicture(const QByteArray &, const QString &) override
    {
        ++*calls;
        return 0;
    }
};

// Stands in for the picture window's "导出图片": keeps the bytes it was shown and hands a file
// back.
struct PictureChoice : GridExtension {
    QByteArray shown;
    QString file;
    // The answer goes back in two parts: the global PictureFileName names the file and the return
    // value 1 reports a choice. The bytes are copied into shown, so the test can compare them
    // after the call has ended.
    int showPicture(const QByteArray &bytes, const QString &) override
    {
        shown = bytes;
        PictureFileName = file;
        return 1;
    }
};

// Finds the control bound to a field by its "fieldName" property, searching all levels below the
// form. W must be the class the card really uses for the field, such as QLabel for a picture. With
// another class, or with a field the card does not show, the result is null.
template <typename W>
W *controlOf(QWidget *form, const QString &field)
{
    for (W *w : form->findChildren<W *>())
        if (w->property("fieldName").toString() == field)
            return w;
    return nullptr;
}

// The user picks an entry of a drop-down.
void choose(QComboBox *combo, const QString &text)
{
    // Matching the end of the text finds an entry both as a bare description and with a code and
    // bar in front, as in "01        |北京".
    const int i = combo->findText(text, Qt::MatchEndsWith);
    // A failed check leaves this helper but not the test that called it. The failure is recorded
    // and the caller runs on to its own checks.
    QVERIFY2(i >= 0, qPrintable(text));
    combo->setCurrentIndex(i);
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is sent by
    // hand. The index is set first, so that a handler reads the new text.
    Q_EMIT combo->activated(i);
}

QStringList entries(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Delivers a focus-out straight to the control. sendEvent returns after the handlers have run, so
// results can be checked on the next line. The application's real focus is not moved by this, and
// it works on a form that was never shown.
void leave(QWidget *w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

} // namespace

// Each slot sets up its own application, table and dictionary rows, opens a card and checks both
// what the controls show and what the database holds. A slot whose name ends in _data supplies the
// rows for the slot of the same name, and init() and cleanup() run around each such row.
class TstFormEditing : public QObject
{
    Q_OBJECT

private:
    // Owns the database, the message recorder and the folder for files of one test. init() makes a
    // new one and cleanup() drops it, so records and expected messages do not pass from one test
    // to the next.
    std::unique_ptr<TestEnv> m_env;

private Q_SLOTS:
    // Runs once for the whole program, while InstallApps() is called again after each new TestEnv.
    void initTestCase() { InstallGridWindow(); }
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        InstallApps();
        // The clock is fixed, so whatever reads the time through Clock gives the same result on
        // any day the tests run.
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
        // The default user is an administrator of level 0. Tests about rights, such as
        // closedFieldKeepsItsValue, change these globals after this point.
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;
        // modes() leaves a bookmark in this global. Cleared here, it cannot move a card of a later
        // test to another record.
        GridBookmark = {};
    }
    void cleanup()
    {
        // These globals and hooks outlive a test. The hooks hold references to local variables of
        // the test that set them, so they must go before another test can call them. QTest runs
        // cleanup() even after a failed check has left the test early, which is why the clearing
        // is done here and not at the end of each test.
        CurAppDDLSQL.clear();
        CurAppDDLHint.clear();
        SetOpenFileHook({});
        DataFormHooks::ShowRecordPicker() = {};
        m_env.reset();
    }

    // ---- pure rules ----------------------------------------------------------------------

    void attachmentTexts_data()
    {
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("modify");
        QTest::addColumn<QString>("text");
        // The advice to right-click belongs to the empty text with modify set. The next row shows
        // that an extension is ignored when there is no data: ".doc" without data still gives
        // plain "无附件".
        QTest::newRow("empty, modify button") << false << "" << true << "无附件,鼠标右键编辑";
        QTest::newRow("empty") << false << ".doc" << false << "无附件";
        // With modify set, a part about double-clicking follows the bar. cardAttachments sees the
        // text without that part after a file is attached.
        QTest::newRow("doc") << true << ".doc" << true << "包含附件(.doc)|双击打开";
        QTest::newRow("no extension") << true << "" << false << "包含附件";
    }
    void attachmentTexts()
    {
        QFETCH(bool, hasData);
        QFETCH(QString, extension);
        QFETCH(bool, modify);
        QFETCH(QString, text);
        QCOMPARE(FormEditing::AttachmentText(hasData, extension, modify), text);
    }

    // Checks both directions between a list entry and its code. An entry is the code, padding, a
    // bar and the description, and a description may contain a bar itself.
    void valueListCodes()
    {
        // Codes are padded to the column's width by the dictionary's list.
        const QStringList entries = {"01        |北京", "02        |上海|浦东"};
        // A full entry gives the part before its first bar without the padding, so "01        |北京"
        // becomes "01".
        QCOMPARE(FormEditing::StoredCode(entries, "01        |北京"), QString("01"));
        // The text is a description that contains a bar. It has to be compared with the
        // descriptions first: cut at the bar it would give "上海" in place of the code "02".
        QCOMPARE(FormEditing::StoredCode(entries, "上海|浦东"), QString("02"));
        QCOMPARE(FormEditing::StoredCode(entries, "02"), QString("02"));
        // Text that is no entry and has no bar is returned as typed. With a bar, as in " 09 |广州"
        // below, the part before it is taken and trimmed to "09", although no entry has that code.
        QCOMPARE(FormEditing::StoredCode(entries, "广州"), QString("广州"));
        QCOMPARE(FormEditing::StoredCode(entries, " 09 |广州"), QString("09"));
        // The code is compared without its padding and the description runs from the first bar to
        // the end, so its own bar is kept. An unknown code gives an empty text.
        QCOMPARE(FormEditing::DescriptionOfCode(entries, "02"), QString("上海|浦东"));
        QCOMPARE(FormEditing::DescriptionOfCode(entries, "03"), QString());
    }

    // An empty refusal means the text is accepted. The bounds belong to the range, so 100 passes
    // for 1 to 100 while 101 does not, and an empty field is not treated as a number out of range.
    void rangeRefusal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<QString>("refusal");
        // Whole bounds are written without decimals: 1.0 and 100.0 appear as 1 and 100, while the
        // last row keeps 0.5 and 2.5.
        const QString whole = QStringLiteral("输入值非法!其范围为:1至100");
        QTest::newRow("below") << "0" << 1.0 << 100.0 << whole;
        QTest::newRow("above") << "101" << 1.0 << 100.0 << whole;
        QTest::newRow("inside") << "50" << 1.0 << 100.0 << "";
        QTest::newRow("bounds") << "100" << 1.0 << 100.0 << "";
        QTest::newRow("empty") << "" << 1.0 << 100.0 << "";
        QTest::newRow("fraction") << "0.1" << 0.5 << 2.5
                                  << QStringLiteral("输入值非法!其范围为:0.5至2.5");
    }
    void rangeRefusal()
    {
        QFETCH(QString, text);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(QString, refusal);
        QCOMPARE(FormEditing::RangeRefusal(text, minimum, maximum), refusal);
    }

    // ---- on the card ---------------------------------------------------------------------

    void valueListStoresCodeShowsDescription()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"city", "text:10"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}, {"city", "01"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "乙"}, {"city", "02"}}));
        QSqlQuery q(Db::shared().db());
        QVERIFY(q.exec("create table cities (code varchar(10), cname varchar(20))"));
        QVERIFY(q.exec("insert into cities values ('01','北京'),('02','上海')"));
        // Makes city a value list read from the cities table: the first name in FromFieldName is
        // the column stored in the record, the second is the text shown to the user.
        QVERIFY(AppFixture::addDict(Title, "city", {{"isDefine", "0"}, {"FromTable", "cities"},
                                                    {"FromFieldName", "code,cname"},
                                                    {"choosegrid", 1}}));
        auto form = openForm("t", "browse");
        QVERIFY(form);
        auto *combo = form->findChild<QComboBox *>("DBComboBox0");
        QVERIFY(combo);
        QVERIFY(combo->property(ValueListProperty).toBool());
        DataSet *ds = form->dataSource()->dataSet();
        QCOMPARE(ds->recNo(), 1);
        QCOMPARE(combo->currentText(), QString("北京"));
        // The drop-down shows the description, so the tooltip is where the user can still see the
        // field's name and stored code.
        QCOMPARE(combo->toolTip(), QString("city:01"));

        // The shopkeeper picks 上海 on the first record and saves.
        const int i = combo->findText("上海", Qt::MatchEndsWith);
        QVERIFY(i > 0);
        combo->setCurrentIndex(i);
        Q_EMIT combo->activated(i);
        QVERIFY(ds->isEditing());
        // Leaving the control must not turn the shown text into the code, although the code is
        // what goes into the record.
        leave(combo);
        QCOMPARE(combo->currentText(), QString("上海"));
        QVERIFY(form->grab().save(screenshotPath("formediting_value_list.png")));   // editing
        QVERIFY(ds->post());
        // The database holds the code "02" while the drop-down goes on showing "上海". Moving to the
        // second record, which also stores "02", and back proves that the description is looked up
        // again for each record.
        QCOMPARE(stored("select city from t where name='甲'").toString(), QString("02"));
        QCOMPARE(combo->currentText(), QString("上海"));
        ds->next();
        QCOMPARE(combo->currentText(), QString("上海"));
        ds->first();
        QCOMPARE(combo->currentText(), QString("上海"));
    }

    // A value out of range is refused when the user leaves the field, not at the save. The card
    // reports it, keeps the typed text and puts the focus back.
    void numberRangeRefusedOnLeaving()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"qty", "integer"},
                                                 {"ID", "integer"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}, {"qty", 5}, {"ID", 1}}));
        // With isDefine "2" the dictionary row gives a number range, here 1 to 100 with both ends
        // allowed.
        QVERIFY(AppFixture::addDict(Title, "qty", {{"isDefine", "2"}, {"MinValue", 1},
                                                   {"MaxValue", 100}}));
        auto form = openForm("t", "edit");
        QVERIFY(form);
        QLineEdit *qty = nullptr;
        for (QLineEdit *e : form->findChildren<QLineEdit *>())
            if (e->property("fieldName").toString() == "qty")
                qty = e;
        QVERIFY(qty);
        form->show();
        // focusWidget() tells something useful only once the window is on screen, and the focus
        // check in the loop depends on it.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // One value just below and one just above the range. The recorder is cleared in each
        // round, so first() is the message of that round.
        for (const char *bad : {"0", "101"}) {
            m_env->msgs().clear();
            m_env->msgs().expect(QStringLiteral("输入值非法!其范围为:1至100"));
            qty->setText(bad);
            leave(qty);
            // An expected message stays pending until it is shown, so an empty list proves that
            // the refusal really came.
            QVERIFY(m_env->msgs().pending().isEmpty());
            QCOMPARE(m_env->msgs().messages().first().icon, Msg::Icon::Error);
            QCOMPARE(m_env->msgs().messages().first().caption, QString("系统提示"));
            QCOMPARE(qty->text(), QString(bad));   // the value stays until corrected
            QCOMPARE(QApplication::focusWidget(), qty);
        }
        // Cleared once more, so the empty list below proves that 50 was accepted without any
        // message.
        m_env->msgs().clear();
        qty->setText("50");
        leave(qty);
        QVERIFY(m_env->msgs().messages().isEmpty());
    }

    // Opens cards on a set that belongs to someone else, as the grid window does. "display" locks
    // the card, "edit" and "add" put the opener's own set into Edit or Insert, and GridBookmark
    // tells which record to go to.
    void modes()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"note", "text:20"}}));
        for (const char *n : {"甲", "乙", "丙"})
            QVERIFY(AppFixture::addRow("t", {{"name", n}}));
        DataSet opener(Db::shared());
        opener.setSql("select * from t");
        opener.open();
        opener.setRecNo(2);
        // The bookmark is taken on record 2 and the set then moved back to the first. Record 2
        // after opening therefore proves that the card followed the bookmark and did not just stay
        // where the set was.
        GridBookmark = opener.bookmark();
        opener.first();
        {
            auto form = openForm("t", "display", &opener);
            QVERIFY(form);
            // A card opened for display has its save and confirm commands disabled, and the opener
            // stays out of edit state.
            QVERIFY(!form->findChild<QAction *>("btns1")->isEnabled());
            QVERIFY(!form->findChild<QAction *>("btnRightOk")->isEnabled());
            QCOMPARE(opener.recNo(), 2);
            QVERIFY(!opener.isEditing());
            QVERIFY(form->grab().save(screenshotPath("formediting_display.png")));
        }
        opener.first();
        {
            auto form = openForm("t", "edit", &opener);
            QVERIFY(form);
            QCOMPARE(opener.recNo(), 2);
            QCOMPARE(opener.state(), DataSetState::Edit);
            QVERIFY(form->findChild<QAction *>("btns1")->isEnabled());
            // The opener outlives the card, so the edit begun by the card is cancelled here.
            // Otherwise the next block would start on a set still in edit state.
            opener.cancel();
        }
        {
            // A bookmark of an earlier opening is never used, and "add" never moves to one.
            auto form = openForm("t", "add", &opener);
            QVERIFY(form);
            QCOMPARE(opener.state(), DataSetState::Insert);
            opener.cancel();
        }
        // Reopening the set leaves GridBookmark pointing into the earlier opening. The card must
        // ignore it and edit record 1, where the set stands, and not record 2.
        opener.close();
        opener.open();
        opener.first();
        {
            auto form = openForm("t", "edit", &opener);
            QVERIFY(form);
            QCOMPARE(opener.recNo(), 1);
            opener.cancel();
        }
    }

    // On the grid window's own set the grid's rules refuse an empty required field, once: the
    // card adds no rule set of its own.
    void gridRulesOnTheOpenersSet()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"city", "text:10"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}}));
        // In spite of its name, IsNull set to 1 makes the field required, as the refusal below
        // shows.
        QVERIFY(AppFixture::addDict(Title, "name", {{"IsNull", 1}}));
        OpenTableWindow("t", Title, QString());
        QVERIFY(frmDBGrid);
        // Takes over the grid's top-level window, so it is destroyed even when a check ends the
        // test early. The card lives in an inner block and is gone before the window and the
        // window's data set.
        std::unique_ptr<QWidget> window(frmDBGrid->window());
        DataSet *grid = frmDBGrid->currentDataSet();
        QVERIFY(grid);
        {
            auto form = openForm("t", "add", grid);
            QVERIFY(form);
            QCOMPARE(grid->state(), DataSetState::Insert);
            grid->fieldByName("city")->setAsString("05");
            m_env->msgs().expect(QStringLiteral("字段不能为空"));
            form->findChild<QAction *>("btns1")->trigger();
            QVERIFY(m_env->msgs().pending().isEmpty());
            // Exactly one message. If the card brought its own rules to the opener's set as well,
            // the user would be told twice about the same empty field.
            QCOMPARE(m_env->msgs().messages().size(), 1);
            QCOMPARE(grid->fieldByName("city")->asString(), QString("05"));
            // The refused record is still being inserted. Cancelling drops it, and the count below
            // stays at the one row from the fixture.
            grid->cancel();
        }
        QCOMPARE(stored("select count(*) from t").toInt(), 1);
    }

    void ownQueryRulesAndDelete()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"city", "text:10"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}, {"city", "01"}}));
        QVERIFY(AppFixture::addDict(Title, "name", {{"IsNull", 1}}));
        auto form = openForm("t", "browse");
        QVERIFY(form);
        DataSet *ds = form->dataSource()->dataSet();
        // Opened without an opener, the card binds its controls to its own query. The rules are
        // checked on that set here, while gridRulesOnTheOpenersSet checks them on a set handed in.
        QCOMPARE(ds, form->query());

        // A required field left empty: the grid's rule refuses once, the typed value stays.
        QVERIFY(ds->append());
        ds->fieldByName("city")->setAsString("05");
        m_env->msgs().expect(QStringLiteral("字段不能为空"));
        // post() returns false and the set stays in edit state, so the city typed before the
        // refusal is still there for the user to complete the record.
        QVERIFY(!ds->post());
        QVERIFY(m_env->msgs().pending().isEmpty());
        QCOMPARE(m_env->msgs().messages().size(), 1);
        QCOMPARE(ds->fieldByName("city")->asString(), QString("05"));
        ds->cancel();

        // Delete answered No keeps the record.
        m_env->msgs().clear();
        // The second argument is the answer the recorder gives to the question, so no dialog waits
        // for a user.
        m_env->msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::No);
        form->findChild<QAction *>("btnDelete")->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QCOMPARE(stored("select count(*) from t").toInt(), 1);
    }

    void parameterSqlSharesTheSave_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("library") << "sqlite";
        QTest::newRow("server") << "postgres";
    }
    // The application's statement runs with the card's write: confirmed, both land and the hint
    // shows; a write that fails takes the statement back and keeps the card open with its text.
    void parameterSqlSharesTheSave()
    {
        QFETCH(QString, kind);
        // init() has already opened a fresh SQLite database, so a new one is opened just for the
        // other kind.
        if (kind != QLatin1String("sqlite"))
            TIQ_OPEN_FRESH(*m_env, kind);
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}}));
        QVERIFY(TestDb::exec("create table other (n integer, k varchar(20))"));
        QVERIFY(TestDb::exec("insert into other (n, k) values (0, '')"));
        // The statement takes :name from the card's field of that name. Each run adds 1 to n, so n
        // counts the runs that were kept and k shows whose name was written last.
        CurAppDDLSQL = QStringLiteral("update other set n = n + 1, k = :name");
        // Joins both values as "k/n". After one kept run for 甲 the text is "甲/1".
        const auto other = []() -> QString {
            return TestDb::scalar("select k from other").toString() + u'/'
                   + TestDb::scalar("select n from other").toString();
        };

        auto form = openForm("t", "add");
        QVERIFY(form);
        DataSet *ds = form->query();
        QVERIFY(ds->isEditing());
        ds->fieldByName("name")->setAsString("甲");
        m_env->msgs().expect(QStringLiteral("记录更新成功!"));
        form->findChild<QAction *>("btns1")->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QCOMPARE(other(), QString("甲/1"));
        QCOMPARE(TestDb::scalar("select count(*) from t").toInt(), 1);

        // From here a write to t fails, while the application's statement on other could still
        // succeed by itself. That is the case in which the two have to be undone together.
        QVERIFY(TestDb::injectFailure(kind, "t"));
        m_env->msgs().clear();
        // The new card is opened before the assignment destroys the old one. ds still points at
        // the old card's query and has to be fetched again.
        form = openForm("t", "add");
        QVERIFY(form);
        ds = form->query();
        ds->fieldByName("name")->setAsString("乙");
        m_env->msgs().expect(QStringLiteral("注入的故障"));
        form->findChild<QAction *>("btns1")->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QCOMPARE(m_env->msgs().messages().size(), 1);   // no hint for the failed save
        // Had the statement been kept, this would read "乙/2". The unchanged "甲/1" shows that it
        // was rolled back with the failed insert.
        QCOMPARE(other(), QString("甲/1"));
        QCOMPARE(TestDb::scalar("select count(*) from t").toInt(), 1);
        QCOMPARE(ds->state(), DataSetState::Insert);
        QCOMPARE(ds->fieldByName("name")->asString(), QString("乙"));
    }

    // Uses the same two database kinds, so each numbering check runs on both.
    void sequenceDefault_data() { parameterSqlSharesTheSave_data(); }
    // A "序号" default numbers the card of a new record; of two cards opened at once, the one
    // saved second takes the next number. A NOT NULL column left empty is named in Chinese.
    void sequenceDefault()
    {
        QFETCH(QString, kind);
        if (kind != QLatin1String("sqlite"))
            TIQ_OPEN_FRESH(*m_env, kind);
        QVERIFY(AppFixture::makeApp(Title, "items",
                                    {{"id", "varchar(10) not null primary key"},
                                     {"spmc", "varchar(20) not null"}}));
        // The default value "序号" asks for the next number and is not stored as text. After the
        // highest id "0009" the next is "0010", its width of four kept.
        QVERIFY(AppFixture::addDict(Title, "id", {{"DefaultValue", QStringLiteral("序号")}}));
        QVERIFY(AppFixture::addDict(Title, "spmc", {{"CField", QStringLiteral("名称")}}));
        QVERIFY(AppFixture::addRow("items", {{"id", "0009"}, {"spmc", "伞"}}));
        auto first = openForm("items", "add");
        auto second = openForm("items", "add");
        QVERIFY(first && second);
        // Both cards show "0010" because opening a card does not reserve the number. The clash is
        // settled when the second one is saved.
        QCOMPARE(first->query()->fieldByName("id")->asString(), QString("0010"));
        QCOMPARE(second->query()->fieldByName("id")->asString(), QString("0010"));

        // The message uses the name from CField, 名称, and not the column name spmc. The refused
        // card stays open and is saved after the field is filled.
        m_env->msgs().expect(QStringLiteral("【名称】字段不能为空,请检查!"));
        first->findChild<QAction *>("btns1")->trigger();
        QVERIFY2(m_env->msgs().pending().isEmpty(),
                 qPrintable(m_env->msgs().texts().join(u'\n')));
        first->query()->fieldByName("spmc")->setAsString("壶");
        first->findChild<QAction *>("btns1")->trigger();
        second->query()->fieldByName("spmc")->setAsString("碗");
        // By now "0010" belongs to the first card, so the save gives this record "0011" in place
        // of the number it was showing.
        second->findChild<QAction *>("btns1")->trigger();
        QCOMPARE(TestDb::scalar("select spmc from items where id = '0010'").toString(),
                 QString("壶"));
        QCOMPARE(TestDb::scalar("select spmc from items where id = '0011'").toString(),
                 QString("碗"));
        // The database's own wording about a constraint must not reach the user, neither for the
        // empty column nor for the number that was taken.
        QVERIFY(!m_env->msgs().texts().join(u'\n').contains(QLatin1String("constraint")));

        // A number cleared on the card is named, not stored as empty text.
        auto third = openForm("items", "add");
        QVERIFY(third);
        QCOMPARE(third->query()->fieldByName("id")->asString(), QString("0012"));
        third->query()->fieldByName("spmc")->setAsString("杯");
        third->query()->fieldByName("id")->setAsString(QString());
        m_env->msgs().clear();
        // The id field has no CField entry, so the message falls back to the column name.
        m_env->msgs().expect(QStringLiteral("【id】字段不能为空,请检查!"));
        third->findChild<QAction *>("btns1")->trigger();
        QVERIFY2(m_env->msgs().pending().isEmpty(),
                 qPrintable(m_env->msgs().texts().join(u'\n')));
        QCOMPARE(third->query()->state(), DataSetState::Insert);
        // Three rows: "0009" from the fixture, then "0010" and "0011". The card with the cleared
        // number has written nothing.
        QCOMPARE(TestDb::scalar("select count(*) from items").toInt(), 3);
    }

    // The archive entry joins its five parts into the filing number when the card is saved.
    void archiveNumberJoined()
    {
        // This application has its own title, and its fifth column needs quotes in the table
        // definition because of the parentheses. On the card the field is found by the name
        // without quotes.
        QVERIFY(AppFixture::makeApp(QStringLiteral("案卷录入"), "t",
                                    {{"全宗号", "text:10"},
                                     {"馆室代码", "text:10"},
                                     {"柜号", "text:10"},
                                     {"盒号", "text:10"},
                                     {"\"件(卷)号\"", "text:10"},
                                     {"归档号", "text:60"}}));
        auto form = openForm("t", "add");
        QVERIFY(form);
        DataSet *ds = form->query();
        const QStringList parts = {"Q1", "G2", "3", "04", "5"};
        const QStringList names = {"全宗号", "馆室代码", "柜号", "盒号", "件(卷)号"};
        // The order of the names gives the order of the parts in the result. All of them are text,
        // so "04" keeps its zero in "Q1-G2-3-04-5".
        for (qsizetype i = 0; i < names.size(); ++i)
            ds->fieldByName(names.at(i))->setAsString(parts.at(i));
        form->findChild<QAction *>("btns1")->trigger();
        QVERIFY(m_env->msgs().messages().isEmpty());
        QCOMPARE(stored("select 归档号 from t").toString(), QString("Q1-G2-3-04-5"));
    }

    void picturesKeepTheirBytes()
    {
        // The picture field first: its control carries ordinal 0.
        QVERIFY(AppFixture::makeApp(Title, "t", {{"photo", "blob"}, {"name", "text:20"}}));
        const QByteArray jpeg = jpegBytes();
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "乙"}, {"photo", jpeg}}));
        // Makes sure the fixture stored the picture unchanged, so that a difference found later
        // can be put down to the card.
        QCOMPARE(stored("select photo from t where name='乙'").toByteArray(), jpeg);
        auto form = openForm("t", "browse");
        QVERIFY(form);
        DataSet *ds = form->dataSource()->dataSet();
        auto *image = form->findChild<QLabel *>("DBImage0");
        QVERIFY(image);
        // pictureSign tells what the label shows: -1 for the placeholder, 1 for a picture of the
        // record.
        QCOMPARE(image->property("pictureSign").toInt(), -1);
        QVERIFY(form->grab().save(screenshotPath("formediting_placeholder.png")));

        QLineEdit *name = nullptr;
        for (QLineEdit *e : form->findChildren<QLineEdit *>())
            if (e->property("fieldName").toString() == "name")
                name = e;
        QVERIFY(name);
        // No placeholder is stored into the record without a picture.
        QTest::keyClick(name, Qt::Key_End);
        // Typing through key events marks the text as edited by the user, which setText() would
        // not do. End is pressed first so that the letter goes after the existing name: 甲 becomes
        // 甲x.
        QTest::keyClicks(name, "x");
        QVERIFY(ds->isEditing());
        QVERIFY(ds->post());
        // The save was caused by another field, so photo must still be null although the label was
        // showing a placeholder image.
        QCOMPARE(stored("select count(*) from t where name='甲x' and photo is null").toInt(), 1);

        ds->next();
        QCOMPARE(image->property("pictureSign").toInt(), 1);
        QTest::keyClick(name, Qt::Key_End);
        QTest::keyClicks(name, "y");
        QVERIFY(ds->post());
        // Saving a change of the name must leave the picture as it was stored, byte for byte.
        // Encoding the shown image again would normally give other bytes.
        QCOMPARE(stored("select photo from t where name='乙y'").toByteArray(), jpeg);
    }

    void searchListNarrowsByInitials()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"kind", "text:20"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}, {"kind", "a"}}));
        // Two Chinese entries and 28 others make the 30 counted below. The pinyin initials are ZDS
        // for 折叠伞 and ZH for 纸盒, so Z fits both and ZD fits the first alone.
        QStringList range = {"折叠伞", "纸盒"};
        for (int i = 0; i < 28; ++i)
            range << QStringLiteral("item%1").arg(i);
        QVERIFY(AppFixture::addDict(Title, "kind", {{"isDefine", "1"},
                                                    {"Range", range.join("\r\n")}}));
        auto form = openForm("t", "browse");
        QVERIFY(form);
        auto *combo = form->findChild<QComboBox *>("DBComboBox0");
        QVERIFY(combo && combo->isEditable());
        QCOMPARE(combo->count(), 30);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The record holds "a". Without clearing, the typed letters would be added to that text
        // and match no initials.
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), "Z");
        auto *list = form->findChild<QListWidget *>("SearchList");
        QVERIFY(list);
        QVERIFY(list->isVisible());
        QCOMPARE(list->height(), 100);
        QCOMPARE(list->count(), 2);
        // The list and the drop-down share a parent, so their y positions can be compared: the
        // list begins right under the drop-down.
        QCOMPARE(list->parentWidget(), combo->parentWidget());
        QCOMPARE(list->y(), combo->y() + combo->height());
        QVERIFY(form->grab().save(screenshotPath("formediting_search_list.png")));
        QTest::keyClicks(combo->lineEdit(), "D");
        // With a single match left the card takes it and hides the list. Two typed letters have
        // become the full text, and that text is what is stored.
        QCOMPARE(combo->currentText(), QString("折叠伞"));
        QVERIFY(!list->isVisible());
        DataSet *ds = form->dataSource()->dataSet();
        QVERIFY(ds->post());
        QCOMPARE(stored("select kind from t").toString(), QString("折叠伞"));
    }

    // The picture window gets the stored bytes as they are, and its choice reaches the field
    // as the file's own bytes, the record left in edit state.
    void displayedPictureIsReplaced()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"photo", "blob"}}));
        const QByteArray old = jpegBytes();
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}, {"photo", old}}));
        const QString file = m_env->path("new.jpg");
        // The three bytes after the JPEG do not change the picture, but they would be lost if the
        // card decoded and encoded it again. Finding them in the field proves that the file was
        // copied as it is.
        const QByteArray fresh = jpegBytes() + QByteArray(3, '\0');
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(fresh);
        }
        auto choice = std::make_unique<PictureChoice>();
        choice->file = file;
        // GridExtensions takes ownership below, so a plain pointer is kept to read what the
        // picture window was shown.
        PictureChoice *probe = choice.get();
        GridExtensions::add(std::move(choice));
        auto form = openForm("t", "browse");
        QVERIFY(form);
        DataSet *ds = form->dataSource()->dataSet();
        auto *image = form->findChild<QLabel *>("DBImage0");
        QVERIFY(image);
        image->findChild<QAction *>("DisplayPict")->trigger();
        // The bytes arrive as stored in the record, not as an image encoded again from the label.
        QCOMPARE(probe->shown, old);
        QVERIFY(ds->isEditing());
        QCOMPARE(ds->findField("photo")->asBytes(), fresh);
        QVERIFY(ds->post());
        QCOMPARE(stored("select photo from t").toByteArray(), fresh);
    }

    void pictureCommands()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"photo", "blob"}}));
        const QByteArray old = jpegBytes();
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}, {"photo", old}}));
        // A big file (150 KiB) and a small one, a JPEG followed by padding bytes.
        const QString big = m_env->path("big.jpg");
        const QString small = m_env->path("small.jpg");
        QByteArray smallBytes = jpegBytes() + QByteArray(10, '\0');
        for (const auto &[file, bytes] :
             {std::pair{big, QByteArray(jpegBytes() + QByteArray(150 * 1024, 0))},
              std::pair{small, smallBytes}}) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        QString chosen;
        // The hook reads chosen by reference at each call, so assigning it sets the answer of the
        // next file dialog. While it is empty the dialog counts as cancelled.
        SetOpenFileHook([&chosen](const QString &, const QString &) { return chosen; });
        int pictureWindow = 0;
        GridExtensions::add(std::make_unique<PictureWindowProbe>(&pictureWindow));
        auto form = openForm("t", "browse");
        QVERIFY(form);
        DataSet *ds = form->dataSource()->dataSet();
        auto *image = form->findChild<QLabel *>("DBImage0");
        QVERIFY(image);
        const auto command = [image](const char *name) {
            image->findChild<QAction *>(name)->trigger();
        };

        // A cancelled dialog changes nothing; the big file answered Yes keeps the old picture.
        command("N5");
        QVERIFY(!ds->isEditing());
        chosen = big;
        // The question is whether to cancel, so Yes means the file is not taken. The record stays
        // out of edit state and the old picture stays on the card. The size is given in K: 150 ×
        // 1024 bytes of padding after the small JPEG appear as 150K.
        m_env->msgs().expect(QStringLiteral("当前的文件是150K,您可以编辑后再录入。确认取消吗？"),
                             Msg::Yes);
        command("N5");
        QVERIFY(m_env->msgs().pending().isEmpty());
        QVERIFY(!ds->isEditing());
        QCOMPARE(image->property("pictureSign").toInt(), 1);

        // A small file is stored as its own bytes.
        chosen = small;
        command("N5");
        QVERIFY(ds->isEditing());
        QVERIFY(ds->post());
        QCOMPARE(stored("select photo from t").toByteArray(), smallBytes);

        // Clearing shows the placeholder and stores nothing.
        command("N7");
        QCOMPARE(image->property("pictureSign").toInt(), -1);
        QVERIFY(ds->post());
        QVERIFY(stored("select photo from t").isNull());

        // Without a scanner the picture window serves.
        command("N32");
        // The counter tells which way the command went: it rises when the picture window is opened
        // and stays as it is when a scanner delivers the picture.
        QCOMPARE(pictureWindow, 1);

        // A scanner program that fails falls back to the picture window too; one that scans
        // stores its picture and leaves no file behind.
        const QString bin = m_env->path("bin");
        QVERIFY(QDir().mkpath(bin));
        const QByteArray path = qgetenv("PATH");
        // The folder is put first in PATH so that the scanimage stub is found before an installed
        // one. The old path stays behind it because the second stub needs cat.
        qputenv("PATH", bin.toUtf8() + ':' + path);
        // Writes the stub program anew at each call. WriteOnly empties the earlier script, and the
        // execute bit is needed for the program to start.
        const auto stub = [&bin](const QByteArray &body) {
            QFile out(bin + "/scanimage");
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("#!/bin/sh\n" + body + "\n");
            out.close();
            QVERIFY(out.setPermissions(out.permissions() | QFile::ExeOwner));
        };
        stub("exit 1");
        command("N32");
        QCOMPARE(pictureWindow, 2);
        // The failed scan must not touch the record: the picture window was called and asked for
        // no change.
        QVERIFY(!ds->isEditing());
        const QString scanned = m_env->path("scanned.jpg");
        {
            QFile out(scanned);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(old);
        }
        // The stub prints the picture to its standard output, which is how the card receives a
        // scan. The quotes keep a path with spaces in one piece.
        stub("cat '" + scanned.toUtf8() + "'");
        command("N32");
        // The environment belongs to the whole process, so PATH is put back as soon as the last
        // scan is done.
        qputenv("PATH", path);
        // Still 2 calls: a scan that works does not open the picture window.
        QCOMPARE(pictureWindow, 2);
        QCOMPARE(image->property("pictureSign").toInt(), 1);
        QVERIFY(ds->post());
        QCOMPARE(stored("select photo from t").toByteArray(), old);
        QVERIFY(!QFile::exists(AppPaths::programFolder() + "t.jpg"));
    }

    void datePickerOverTheEdit()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"day", "date"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}, {"day", "2026-01-15"}}));
        auto form = openForm("t", "browse");
        QVERIFY(form);
        QLineEdit *day = nullptr;
        for (QLineEdit *e : form->findChildren<QLineEdit *>())
            if (e->property("fieldName").toString() == "day")
                day = e;
        QVERIFY(day);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Taken before the field gets the focus, because the edit is made narrower while the
        // picker is shown.
        const QRect before = day->geometry();
        day->setFocus();
        QCOMPARE(QApplication::focusWidget(), day);
        auto *picker = form->findChild<QDateEdit *>("DateTimePicker1");
        QVERIFY(picker && picker->isVisible());
        // The picker takes the full former place of the edit, and the edit gives up 16 pixels of
        // its width. The picker starts at the record's date.
        QCOMPARE(picker->geometry(), before);
        QCOMPARE(day->width(), before.width() - 16);
        QCOMPARE(picker->date(), QDate(2026, 1, 15));
        QVERIFY(form->grab().save(screenshotPath("formediting_date_picker.png")));

        // Choosing a date writes it into the record and hides the picker.
        picker->setFocus();
        QCOMPARE(day->width(), before.width());
        QTest::keyClick(picker, Qt::Key_Up);   // the year under the cursor goes up by one
        QVERIFY(!picker->isVisible());
        DataSet *ds = form->dataSource()->dataSet();
        QVERIFY(ds->isEditing());
        QVERIFY(ds->post());
        // Month and day are unchanged: 2026-01-15 becomes 2027-01-15. Ten characters are the date
        // part, whatever a driver may add after it.
        QCOMPARE(stored("select day from t").toString().left(10), QString("2027-01-15"));
    }

    // A memo can be filled in two ways: in the large editor panel opened by N2, or straight from a
    // file by N1. Both accept GBK and UTF-8 text, cancelling changes nothing, and the text reaches
    // the database with the post.
    void memoEditor()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"note", "memo"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}, {"note", "旧的说明"}}));
        const QString gbk = m_env->path("gbk.txt");
        const QString utf8 = m_env->path("utf8.txt");
        {
            QFile a(gbk), b(utf8);
            QVERIFY(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
            // These bytes are not valid UTF-8, since 0xC0 cannot occur there. The loader can
            // therefore tell the two files apart and must give the same three characters for both.
            a.write(QByteArray("\xc0\xf1\xc6\xb7\xb5\xea"));   // 礼品店 in GBK
            b.write(QStringLiteral("礼品店").toUtf8());
        }
        QString chosen;
        SetOpenFileHook([&chosen](const QString &, const QString &) { return chosen; });
        auto form = openForm("t", "browse");
        QVERIFY(form);
        auto *memo = form->findChild<QPlainTextEdit *>("DBMemo0");
        QVERIFY(memo);
        memo->findChild<QAction *>("N2")->trigger();
        auto *panel = form->findChild<QWidget *>("MemoPanel");
        QVERIFY(panel && !panel->isHidden());
        auto *editor = panel->findChild<QTextEdit *>("Memo");
        QCOMPARE(editor->toPlainText(), QString("旧的说明"));
        auto *load = panel->findChild<QPushButton *>("btnLoad");
        // chosen is still empty, so the dialog counts as cancelled and neither the editor nor the
        // record changes.
        load->click();   // cancelled
        QCOMPARE(editor->toPlainText(), QString("旧的说明"));
        DataSet *ds = form->dataSource()->dataSet();
        QVERIFY(!ds->isEditing());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(form->grab().save(screenshotPath("formediting_memo_editor.png")));
        for (const QString &file : {gbk, utf8}) {
            chosen = file;
            load->click();
            QCOMPARE(editor->toPlainText(), QString("礼品店"));
        }
        QVERIFY(ds->isEditing());
        // Closes the panel. The text loaded last has to be in the field by then, as the post right
        // after it shows.
        panel->findChild<QPushButton *>("BitBtn1")->click();
        QVERIFY(panel->isHidden());
        QVERIFY(ds->post());
        QCOMPARE(stored("select note from t").toString(), QString("礼品店"));

        // The memo's own "插入文件" loads the file into the field.
        chosen = m_env->path("new.txt");
        {
            QFile c(chosen);
            QVERIFY(c.open(QIODevice::WriteOnly));
            c.write(QStringLiteral("新说明").toUtf8());
        }
        memo->findChild<QAction *>("N1")->trigger();
        QCOMPARE(memo->toPlainText(), QString("新说明"));
        QVERIFY(ds->post());
        QCOMPARE(stored("select note from t").toString(), QString("新说明"));
    }

    void valueListLookupFillsTheRecord()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"city", "text:10"},
                                                 {"area", "text:10"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}, {"city", "02"}, {"area", "华东"}}));
        QSqlQuery q(Db::shared().db());
        QVERIFY(q.exec("create table cities (code varchar(10), cname varchar(20), "
                       "area varchar(10))"));
        // The area column exists in cities and in t under the same name. That is what lets a
        // chosen city fill in the area of the record.
        QVERIFY(q.exec("insert into cities values ('01','北京','华北'),('02','上海','华东')"));
        QVERIFY(AppFixture::addDict(Title, "city", {{"isDefine", "0"}, {"FromTable", "cities"},
                                                    {"FromFieldName", "code,cname"},
                                                    {"choosegrid", 1}}));
        auto form = openForm("t", "add");
        QVERIFY(form);
        DataSet *ds = form->dataSource()->dataSet();
        QCOMPARE(ds->state(), DataSetState::Insert);
        auto *combo = form->findChild<QComboBox *>("DBComboBox0");
        const int i = combo->findText("北京", Qt::MatchEndsWith);
        combo->setCurrentIndex(i);
        Q_EMIT combo->activated(i);
        // 北京 was picked, so the area comes from its row: "华北". The existing record in t with 华东
        // plays no part.
        QCOMPARE(ds->fieldByName("area")->asString(), QString("华北"));
        // A text that is no entry empties the looked-up fields of the new record.
        QTest::keyClicks(combo->lineEdit(), "x");
        QVERIFY(ds->fieldByName("area")->isNull());
        ds->cancel();
    }

    // Choosing a province refills the city drop-down with that province's distinct cities; a
    // province with one city writes it into the record as well.
    void linkedFieldsRefillTheChild()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"省", "text:10"},
                                                 {"市", "text:10"}, {"邮编", "text:10"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}}));
        QVERIFY(TestDb::exec("create table areas (province varchar(10), city varchar(10), "
                             "zip varchar(10))"));
        QVERIFY(TestDb::exec("insert into areas values ('西藏','拉萨','850000'),"
                             "('广东','广州','510000'),('广东','深圳','518000'),"
                             "('广东','珠海','519000'),('广东','广州','510000')"));
        // A plain edit as the linked control shows the first value and stores it.
        QVERIFY(AppFixture::addDict(Title, "市", {{"isDefine", "1"}, {"Range", "北京"},
                                                  {"FromTable", "areas"},
                                                  {"FromFieldName", "city"},
                                                  {"childField", "zip"}, {"RField", "邮编"}}));
        QVERIFY(AppFixture::addDict(Title, "省", {{"isDefine", "1"}, {"Range", "广东\r\n西藏"},
                                                  {"FromTable", "areas"},
                                                  {"FromFieldName", "province"},
                                                  {"childField", "city"}, {"RField", "市"}}));
        auto form = openForm("t", "browse");
        QVERIFY(form);
        auto *province = controlOf<QComboBox>(form.get(), "省");
        auto *city = controlOf<QComboBox>(form.get(), "市");
        QVERIFY(province && city);
        DataSet *ds = form->dataSource()->dataSet();

        choose(province, "西藏");
        // The Range entry 北京 is gone: the list now holds what areas has for 西藏. As that is a
        // single city, it is also written into the record.
        QCOMPARE(entries(city), QStringList({"拉萨"}));
        QCOMPARE(ds->fieldByName("市")->asString(), QString("拉萨"));

        choose(province, "广东");
        // The order of the list is not part of the rule, so it is sorted before comparing. 广州
        // stands twice in areas and must appear once.
        QStringList three = entries(city);
        three.sort();
        QCOMPARE(three, QStringList({"广州", "深圳", "珠海"}));
        QCOMPARE(ds->fieldByName("市")->asString(), QString("拉萨"));   // three: no choice made

        choose(city, "深圳");
        auto *zip = controlOf<QLineEdit>(form.get(), "邮编");
        QVERIFY(zip);
        // 深圳 has one postcode, and the next link of the chain puts it into the plain edit without
        // another choice.
        QCOMPARE(zip->text(), QString("518000"));
        QVERIFY(ds->post());
        QCOMPARE(stored("select 省 || 市 || 邮编 from t").toString(), QString("广东深圳518000"));
    }

    void pickerRows_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("dept");
        QTest::addColumn<QStringList>("codes");
        // The same condition is used inside a filter and as the department alone, as the form
        // passes both. The columns name and kind do not exist in cities, which is how the rows
        // below make a filter fail.
        const QString a = "dept='A'";
        QTest::newRow("filter holds") << "" << "code<>'01'" << "" << QStringList{"02", "03"};
        QTest::newRow("stored statement")
            << "select * from cities where code<>'03'" << "" << "" << QStringList{"01", "02"};
        // A stored statement that cannot run is replaced by reading the table itself, here all
        // three rows.
        QTest::newRow("broken statement: the table")
            << "select * from nowhere" << "" << "" << QStringList{"01", "02", "03"};
        QTest::newRow("filter fails, no department: dropped")
            << "" << "name<>'x'" << "" << QStringList{"01", "02", "03"};
        // The whole filter fails because of name, so the department condition is tried by itself
        // and leaves the rows of A: 01 and 03.
        QTest::newRow("filter fails: the department alone")
            << "" << "(name<>'x') and (" + a + ")" << a << QStringList{"01", "03"};
        // With the department condition failing as well, showing nothing is the one answer that
        // cannot reveal rows of other departments.
        QTest::newRow("the department fails too: no rows")
            << "" << "(name<>'x') and (kind='A')" << "kind='A'" << QStringList{};
    }
    // The picker's rows under the form's opening filter never fall back to every department.
    void pickerRows()
    {
        QFETCH(QString, sql);
        QFETCH(QString, filter);
        QFETCH(QString, dept);
        QFETCH(QStringList, codes);
        QVERIFY(TestDb::exec("create table cities (code varchar(10), dept varchar(10))"));
        QVERIFY(TestDb::exec("insert into cities values ('01','A'),('02','B'),('03','A')"));
        DataSet rows(Db::shared());
        FormEditing::OpenPickerRows(rows, "cities", sql, filter, dept);
        QStringList got;
        // The loop is not entered when first() finds no record, so the case without rows ends with
        // an empty list and no field is read.
        for (bool more = rows.first(); more && !rows.eof(); more = rows.next())
            got << rows.fieldByName("code")->asString();
        got.sort();
        QCOMPARE(got, codes);
    }

    // "列表选择...": the picked row fills the card, its number and auto-increment fields aside.
    void recordPickerFillsTheCard()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"ID", "identity"}, {"编号", "text:10"},
                                                 {"name", "text:20"}, {"city", "text:10"},
                                                 {"area", "text:10"}}));
        QVERIFY(AppFixture::addRow("t", {{"编号", "T1"}, {"name", "甲"}, {"city", "01"}}));
        QVERIFY(TestDb::exec("create table cities (ID " + Db::dialect().identityColumn()
                             + ", 编号 varchar(10), code varchar(10), cname varchar(20), "
                               "area varchar(10))"));
        // C2 becomes the picked row. Its own 编号 and ID differ from those of the card's record, so
        // an overwrite of either would show in the checks at the end.
        QVERIFY(TestDb::exec("insert into cities (编号, code, cname, area) values "
                             "('C1','01','北京','华北'),('C2','02','上海','华东')"));
        QVERIFY(AppFixture::addDict(Title, "city", {{"isDefine", "0"}, {"FromTable", "cities"},
                                                    {"FromFieldName", "code,cname"},
                                                    {"choosegrid", 1}}));
        QString table;
        int offered = 0;
        bool pick = false;
        // Takes the place of the picker window. The choice is returned in two parts: the set is
        // left on the picked row and true is returned. False means cancelled.
        DataFormHooks::ShowRecordPicker() = [&](const QString &t, const QString &,
                                                DataSet &rows) {
            table = t;
            offered = rows.recordCount();
            return pick && rows.setRecNo(2);
        };
        auto form = openForm("t", "browse");
        QVERIFY(form);
        auto *combo = controlOf<QComboBox>(form.get(), "city");
        QVERIFY(combo && combo->property(ValueListProperty).toBool());
        DataSet *ds = form->dataSource()->dataSet();

        // Choosing this entry first puts its own text into the drop-down, so after a cancel the
        // card must bring back 北京 for the stored code "01".
        choose(combo, "列表选择...");   // cancelled: nothing changes
        QCOMPARE(table, QString("cities"));
        QCOMPARE(offered, 2);
        QVERIFY(ds->fieldByName("area")->isNull());
        QCOMPARE(ds->fieldByName("city")->asString(), QString("01"));
        QCOMPARE(combo->currentText(), QString("北京"));

        pick = true;
        choose(combo, "列表选择...");
        QCOMPARE(ds->fieldByName("area")->asString(), QString("华东"));
        QCOMPARE(ds->fieldByName("编号")->asString(), QString("T1"));
        QCOMPARE(combo->currentText(), QString("上海"));
        QVERIFY(ds->post());
        // The parts are city "02", area "华东", number "T1" and ID 1. The picked row would have
        // brought C2 and 2, so the last two show that the record kept its own.
        QCOMPARE(stored("select city || area || 编号 || ID from t").toString(),
                 QString("02华东T11"));
    }

    // The detail pages follow the master record, its value quoted; a page whose own filter
    // fails shows no rows.
    void detailPagesFollowTheRecord()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "O'Brien"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "Smith"}}));
        QVERIFY(TestDb::exec("create table lines (master varchar(20), item varchar(20))"));
        QVERIFY(TestDb::exec("insert into lines values ('O''Brien','伞'),('O''Brien','盒'),"
                             "('Smith','卡')"));
        auto form = openForm("t", "browse");
        QVERIFY(form);
        DataSet detail(Db::shared());
        detail.setSql("select * from lines");
        DetailEntry page;
        page.query = &detail;
        // Links the name of the card's record to the master column of lines. The card has to add
        // this condition to the page's plain statement each time the record changes.
        page.masterField1 = "name";
        page.detailField1 = "master";
        form->setDetailEntries({page});
        DataSet *ds = form->dataSource()->dataSet();
        // Smith has one line and O'Brien two, so the counts prove that the page is read again on
        // each move. The apostrophe in O'Brien would break the statement if the value were not
        // quoted.
        QVERIFY(ds->next());
        QCOMPARE(detail.recordCount(), 1);
        QVERIFY(ds->first());
        QVERIFY(detail.active());
        QCOMPARE(detail.recordCount(), 2);

        // The filter names a column that does not exist. Dropping it would show lines the page is
        // meant to hide, so the page may be closed or empty, and both are accepted.
        page.filter = "nosuchcolumn=1";
        form->setDetailEntries({page});
        QVERIFY(ds->next());
        QVERIFY(!detail.active() || detail.isEmpty());
    }

    // On the card's own query: a unique value refused with the grid's text, the typed values
    // kept; an "ok" statement shows its hint trimmed.
    void uniqueRefusalAndOkHint()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"note", "text:20"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}}));
        QVERIFY(AppFixture::addDict(Title, "name", {{"isUnique", 1}}));
        auto form = openForm("t", "add");
        QVERIFY(form);
        DataSet *ds = form->query();
        ds->fieldByName("name")->setAsString("甲");
        ds->fieldByName("note")->setAsString("说明");
        // The dictionary gives no Chinese name for this field, so the message shows the column
        // name.
        m_env->msgs().expect(QStringLiteral("【name】字段内容不能重复,请检查!"));
        form->findChild<QAction *>("btns1")->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());
        // The refused card stays in Insert with the note still in place, so the user has just the
        // name to correct.
        QCOMPARE(ds->state(), DataSetState::Insert);
        QCOMPARE(ds->fieldByName("note")->asString(), QString("说明"));
        QCOMPARE(stored("select count(*) from t").toInt(), 1);

        // " ok " is recognised in spite of its blanks and is not run as SQL, which would fail. The
        // save goes through and the hint is shown.
        CurAppDDLSQL = QStringLiteral(" ok ");
        CurAppDDLHint = QStringLiteral("  已登记  ");
        form = openForm("t", "add");
        QVERIFY(form);
        ds = form->query();
        ds->fieldByName("name")->setAsString("乙");
        m_env->msgs().clear();
        m_env->msgs().expect(QStringLiteral("已登记"));
        form->findChild<QAction *>("btns1")->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QCOMPARE(m_env->msgs().messages().size(), 1);
        // Compares the whole text, so blanks left around the hint would be noticed.
        QCOMPARE(m_env->msgs().messages().first().text, QString("已登记"));
        QCOMPARE(stored("select count(*) from t").toInt(), 2);
    }

    // "保存图像" writes the record's picture as the chosen format; "转正" and "读身份证" show
    // only where they belong, and "转正" sets the person's status after a Yes.
    void savePictureAndToolButtons()
    {
        // The title decides which special buttons a card shows. Under this one "转正" is visible,
        // and under 进门信息登记 at the end "读身份证" is.
        QVERIFY(AppFixture::makeApp(QStringLiteral("拟入党信息表"), "t",
                                    {{"name", "text:20"}, {"状态", "text:10"},
                                     {"photo", "blob"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}, {"状态", "预备"}, {"photo", jpegBytes()}}));
        QString chosen;
        SetOpenFileHook([&chosen](const QString &, const QString &) { return chosen; });
        auto form = openForm("t", "browse");
        QVERIFY(form);
        QVERIFY(!form->findChild<QAction *>("btnsfz")->isVisible());
        QAction *fz = form->findChild<QAction *>("btnFz");
        QVERIFY(fz && fz->isVisible() && fz->isEnabled());

        auto *image = controlOf<QLabel>(form.get(), "photo");
        QVERIFY(image);
        image->findChild<QAction *>("N3")->trigger();   // cancelled
        chosen = m_env->path("photo");
        image->findChild<QAction *>("N3")->trigger();
        // A name without an extension gets ".bmp" added. With ".jpg" the name is kept and the file
        // is written as JPEG.
        QImage saved(chosen + ".bmp");
        QCOMPARE(saved.size(), QSize(20, 10));
        chosen = m_env->path("photo.jpg");
        image->findChild<QAction *>("N3")->trigger();
        QCOMPARE(QImageReader(chosen).format(), QByteArray("jpeg"));

        // Answered No, the command leaves the record unchanged and out of edit state.
        m_env->msgs().expect(QStringLiteral("确定要将该同志提交到党员信息表中吗？"), Msg::No);
        fz->trigger();
        DataSet *ds = form->dataSource()->dataSet();
        QVERIFY(!ds->isEditing());
        m_env->msgs().expect(QStringLiteral("确定要将该同志提交到党员信息表中吗？"), Msg::Yes);
        fz->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());
        // The test does not post anything here: after Yes the command writes the new status to the
        // database itself.
        QCOMPARE(stored("select 状态 from t").toString(), QString("正式"));

        // The title is still the right one, so the button is hidden now because of the user's
        // level.
        CurUserLevel = 2;
        form = openForm("t", "browse");
        QVERIFY(form);
        QVERIFY(!form->findChild<QAction *>("btnFz")->isVisible());
        CurUserLevel = 0;
        // openForm reads this global for its default caption, so the same table opens under
        // another title. The level is put back to 0 first, which leaves the title as the
        // difference.
        CurAppTitle = QStringLiteral("进门信息登记");
        form = openForm("t", "browse");
        QVERIFY(form);
        QVERIFY(form->findChild<QAction *>("btnsfz")->isVisible());
    }

    // Ticked fields are carried from the current record into the next new one. The ticks are kept
    // in the settings under the application's title, so a card opened later starts with the same
    // choice.
    void carryStartsTheNextCard()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"kind", "text:10"},
                                                 {"color", "text:10"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}, {"kind", "伞"}, {"color", "红"}}));
        // Ticks the fields by the name stored in the item's data, which need not be the text shown
        // in the list.
        const auto check = [](TfrmMdiChildNew *form, const QStringList &fields) {
            auto *list = form->findChild<QListWidget *>("FieldListBox");
            for (int i = 0; i < list->count(); ++i)
                if (fields.contains(list->item(i)->data(Qt::UserRole).toString()))
                    list->item(i)->setCheckState(Qt::Checked);
        };
        {
            auto form = openForm("t", "browse");
            QVERIFY(form);
            form->findChild<QCheckBox *>("chkcarry")->setChecked(true);
            QVERIFY(!form->findChild<QWidget *>("carryPanel")->isHidden());
            check(form.get(), {"kind", "color"});
            // The choice is saved by closing the card, so the card is closed here before the
            // settings are read.
            form->close();
        }
        QCOMPARE(ShopIni().readString(Title, "CarryFieldList", ""), QString("kind,color"));
        auto form = openForm("t", "browse");
        QVERIFY(form);
        form->findChild<QCheckBox *>("chkcarry")->setChecked(true);
        auto *list = form->findChild<QListWidget *>("FieldListBox");
        QStringList checked;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                checked << list->item(i)->text();
        QCOMPARE(checked, QStringList({"kind", "color"}));
        // The card stands on 甲 with 伞 and 红. The new record gets those two values, while the name
        // is not ticked and has to be entered.
        form->findChild<QAction *>("btnAdd")->trigger();
        DataSet *ds = form->dataSource()->dataSet();
        QCOMPARE(ds->state(), DataSetState::Insert);
        ds->fieldByName("name")->setAsString("乙");
        QVERIFY(ds->post());
        QCOMPARE(stored("select kind || color from t where name='乙'").toString(),
                 QString("伞红"));
    }

    // A new card shows what the record holds: an empty money field empty (and stored so), a
    // drop-down with no value chosen; only what the user types or picks is stored.
    void newCardShowsAndStoresOnlyWhatIsEntered_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dropDownList");   // the dictionary allows no free typing
        // Two databases times two kinds of drop-down make four rows.
        for (const char *kind : {"sqlite", "postgres"}) {
            QTest::addRow("%s, free typing", kind) << kind << false;
            QTest::addRow("%s, list only", kind) << kind << true;
        }
    }
    void newCardShowsAndStoresOnlyWhatIsEntered()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dropDownList);
        if (kind != u"sqlite") {
            // The new environment is built before the assignment drops the one made by init(), and
            // the hooks are installed again for it.
            m_env = std::make_unique<TestEnv>();
            InstallApps();
            TIQ_OPEN_FRESH(*m_env, kind);
            // The same user as on the library: the fresh state has nobody logged in.
            LoggedIn = true;
            CurUserName = QStringLiteral("admin");
            CurUserLevel = 0;
        }
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"单价", "money"},
                                                 {"品种", "text:10"}}));
        // This record has a price and a kind, so values left over from it would be noticed on the
        // new card.
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}, {"单价", "12.5"}, {"品种", "玉器"}}));
        QVERIFY(AppFixture::addDict(Title, "品种", {{"isDefine", "1"},
                                                   {"Range", "瓷器\r\n玉器"},
                                                   {"chooseInput", dropDownList ? 1 : 0}}));
        auto form = openForm("t", "browse");
        QVERIFY(form);
        form->show();
        auto *combo = controlOf<QComboBox>(form.get(), "品种");
        auto *price = controlOf<QLineEdit>(form.get(), "单价");
        auto *name = controlOf<QLineEdit>(form.get(), "name");
        QVERIFY(combo && price && name);
        // chooseInput 1 means that a value has to come from the list, while 0 allows free typing.
        QCOMPARE(combo->isEditable(), !dropDownList);
        QCOMPARE(combo->currentText(), QString("玉器"));
        form->findChild<QAction *>("btnAdd")->trigger();
        DataSet *ds = form->dataSource()->dataSet();
        QCOMPARE(ds->state(), DataSetState::Insert);
        QCOMPARE(price->text(), QString());
        QCOMPARE(combo->currentText(), QString());
        // The user passes the drop-down and the price without choosing or typing; the
        // drop-down's list opened and closed by Enter chooses nothing either.
        combo->setFocus();
        QVERIFY(combo->isEnabled());
        {
            // Alt+Down opens the list from the keyboard without changing the choice.
            QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
            QTRY_VERIFY(combo->view()->isVisible());
            QTest::qWait(20);
            QTest::keyClick(combo->view(), Qt::Key_Return);
            QTest::qWait(20);
            QCOMPARE(combo->currentText(), QString());
            // With no entry marked, Enter may leave the list open. Escape then closes it, so that
            // the next steps do not run against an open popup.
            if (combo->view()->isVisible())
                QTest::keyClick(combo->view(), Qt::Key_Escape);
            QTRY_VERIFY(!combo->view()->isVisible());
        }
        leave(combo);
        price->setFocus();
        leave(price);
        QCOMPARE(combo->currentText(), QString());
        name->setFocus();
        name->setText(QStringLiteral("乙"));
        // setText() does not emit textEdited, so it is sent by hand to make the card treat the
        // name as typed by the user.
        Q_EMIT name->textEdited(name->text());
        leave(name);
        form->findChild<QAction *>("btnSave")->trigger();
        QCOMPARE(ds->state(), DataSetState::Browse);
        // The empty price has to be stored as null and not as 0. For the drop-down null and empty
        // text both count as nothing chosen.
        QVERIFY(stored("select 单价 from t where name='乙'").isNull());
        QVERIFY(stored("select 品种 from t where name='乙'").toString().isEmpty());
    }

    void closedFieldKeepsItsValue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("library") << QStringLiteral("sqlite");
        QTest::newRow("server") << QStringLiteral("postgres");
    }
    // A field the clerk may not write (年龄, read-only on the card) keeps what is stored on
    // every save of the card: the age the save computes from the birth date and a value a
    // command put there are not written; the fields he may write are.
    void closedFieldKeepsItsValue()
    {
        QFETCH(QString, kind);
        if (kind != u"sqlite") {
            m_env = std::make_unique<TestEnv>();
            InstallApps();
            TIQ_OPEN_FRESH(*m_env, kind);
            LoggedIn = true;
        }
        // The id of the application is needed below, because rights are stored per user and
        // application.
        const int app = AppFixture::makeApp(Title, "t", {{"id", "identity"}, {"name", "text:20"},
                                                         {"出生年月", "text:10"},
                                                         {"年龄", "integer"}});
        QVERIFY(app > 0);
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}, {"出生年月", "1970-01-01"}}));
        // The stored age 7 does not fit the birth year 1980, and 甲 has no age at all. An age
        // computed by the save would therefore show in both records.
        QVERIFY(AppFixture::addRow("t", {{"name", "乙"}, {"出生年月", "1980-01-01"},
                                         {"年龄", 7}}));
        CurUserName = QStringLiteral("lisi");
        CurUserLevel = 3;
        // The clerk gets all six rights on the application, so the entry for 年龄 on the next line
        // is the one thing that limits him.
        QVERIFY(UserFixture::addRights(CurUserName, app, QList<bool>(6, true)));
        SaveFieldRights(CurUserName, app, {{QStringLiteral("年龄"), true, false}});
        auto form = openForm("t", "browse");
        QVERIFY(form);
        DataSet *ds = form->dataSource()->dataSet();
        QVERIFY(ds->fieldByName(QStringLiteral("年龄"))->ReadOnly());
        // Reads the table directly and shows a null age as "-", so an age that was never stored
        // cannot be taken for 0.
        const auto ages = [] {
            QStringList out;
            QSqlQuery q(Db::sharedDb());
            q.exec(QStringLiteral("select name, 年龄 from t order by id"));
            while (q.next())
                out << q.value(0).toString() + u':'
                           + (q.value(1).isNull() ? QStringLiteral("-") : q.value(1).toString());
            return out.join(u',');
        };
        for (const char *name : {"甲", "乙"}) {
            QVERIFY(ds->Locate(QStringLiteral("name"), QString::fromUtf8(name)));
            QVERIFY(ds->edit());
            // The name really changes, so the save has something to write. The 2 in the expected
            // texts proves that the fields he may write did land.
            ds->fieldByName(QStringLiteral("name"))->setAsString(QString::fromUtf8(name) + u'2');
            form->findChild<QAction *>("btnSave")->trigger();
            QVERIFY(!ds->isEditing());
        }
        QCOMPARE(ages(), QStringLiteral("甲2:-,乙2:7"));
        // The set still stands on 乙. Setting the value from code plays the part of a command that
        // fills the field, and the save has to leave the stored 7 alone.
        QVERIFY(ds->edit());
        ds->fieldByName(QStringLiteral("年龄"))->setAsInteger(99);
        form->findChild<QAction *>("btnSave")->trigger();
        QCOMPARE(ages(), QStringLiteral("甲2:-,乙2:7"));
        // Leaving the closed field out is no error, so the clerk sees no message.
        QVERIFY(m_env->msgs().texts().isEmpty());
    }

    void cardAttachments()
    {
        QVERIFY(AppFixture::makeApp(Title, "t", {{"name", "text:20"}, {"doc", "blob"},
                                                 {"dockzm", "text:10"}}));
        QVERIFY(AppFixture::addRow("t", {{"name", "甲"}}));
        const QString doc = m_env->path("note.doc");
        {
            QFile out(doc);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("word bytes");
        }
        // A path inside the test's folder where no file was made, used for the case of a file that
        // cannot be read.
        QString chosen = m_env->path("missing.doc");
        // Answers just when the dialog asks for Word files. With another filter it counts as
        // cancelled, so the checks below also prove that the right filter was offered.
        SetOpenFileHook([&chosen](const QString &, const QString &filter) {
            return filter.contains("*.doc;*.docx") ? chosen : QString();
        });
        auto form = openForm("t", "browse");
        QVERIFY(form);
        QLineEdit *edit = form->findChild<QLineEdit *>("Edit0");
        QVERIFY(edit);
        const QString before = edit->text();
        QCOMPARE(before, QString("无附件,鼠标右键编辑"));
        // As its text says: a right press drops the menu; a left press leaves the edit free
        // for the double click that opens the file.
        auto *menu = edit->findChild<QMenu *>("PopupMenuOle");
        QVERIFY(menu);
        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(!menu->isVisible());
        QTest::mousePress(edit, Qt::RightButton);
        // The menu must be open as soon as the press returns, without waiting for a choice, since
        // the test goes on and hides it itself.
        QVERIFY(menu->isVisible());
        menu->hide();
        DataSet *ds = form->dataSource()->dataSet();
        // The message names the file that could not be loaded. The text of the edit and the record
        // stay as they were.
        m_env->msgs().expect(QStringLiteral("missing.doc"));
        edit->findChild<QAction *>("N9")->trigger();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QCOMPARE(edit->text(), before);
        QVERIFY(!ds->isEditing());

        chosen = doc;
        edit->findChild<QAction *>("N9")->trigger();
        QCOMPARE(edit->text(), QString("包含附件(.doc)"));
        QVERIFY(ds->post());
        QCOMPARE(stored("select doc from t").toByteArray(), QByteArray("word bytes"));
        // The extension goes into a column of its own, dockzm, so the kind of file is still known
        // when the attachment is opened later.
        QCOMPARE(stored("select dockzm from t").toString(), QString(".doc"));
        QVERIFY(form->grab().save(screenshotPath("formediting_attachment.png")));

        edit->findChild<QAction *>("N30")->trigger();
        // Clearing leaves the short text, without the advice to right-click that the card showed
        // when it was opened.
        QCOMPARE(edit->text(), QString("无附件"));
        QVERIFY(ds->post());
        QVERIFY(stored("select doc from t").isNull());
    }
};

// Provides main() with a QApplication, which the widgets here need. The moc include below must
// stay because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstFormEditing)
#include "tst_formediting.moc"
