// The template designer: every edit undoable, columns inserted and taken out again, objects it
// does not know left alone, a save that is all or nothing, unsaved edits that survive a crash,
// the preview that follows the edits, and the build's copy step that keeps a designed template.

#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/TemplateDocument.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QListWidget>
#include <QProcess>
#include <QTest>
#include <QUndoStack>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

using namespace Report;

namespace {

// The source tree comes from the environment. With TIQ_SOURCE_DIR unset the path starts at
// "/resources", and the copies made from it fail.
QString shippedTemplate(const QString &name)
{
    return qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/report/") + name;
}

// A file that cannot be opened gives an empty array, so comparing with the bytes of a template
// read earlier also fails when the file has vanished.
QByteArray bytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A copy of a shipped template in the test's program folder.
QString copyTemplate(const TestEnv &env, const QString &name)
{
    QDir().mkpath(env.path("report"));
    const QString target = env.path("report/") + name;
    // QFile::copy refuses to overwrite, so an earlier copy is taken away first.
    QFile::remove(target);
    if (!QFile::copy(shippedTemplate(name), target))
        return QString();
    // The copy takes over the permissions of its source. From a read-only source tree it could not
    // be written, so the owner's write bit is set here.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    return target;
}

// A failed load is just logged; the template then comes back as loadTemplate left it, and it is
// the caller's comparison that has to fail.
Template loaded(const QString &file)
{
    Template t;
    QString error;
    if (!loadTemplate(file, t, &error))
        qWarning() << error;
    return t;
}

// Returns the first object in a band of that kind whose text matches exactly, or a default
// ObjectRef, which callers test with isValid(). The reference is a pair of positions, band and
// object, so it holds only as long as nothing before it is inserted or removed.
ObjectRef findText(const Template &t, BandKind band, const QString &text)
{
    for (int b = 0; b < t.bands.size(); ++b) {
        if (t.bands[b].kind != band)
            continue;
        for (int i = 0; i < t.bands[b].objects.size(); ++i)
            if (t.bands[b].objects[i].text == text)
                return {b, i};
    }
    return {};
}

// Gives the first band of the kind, or -1. The tests use the result directly as an index, so they
// need a template that has the band.
int bandIndex(const Template &t, BandKind kind)
{
    for (int b = 0; b < t.bands.size(); ++b)
        if (t.bands[b].kind == kind)
            return b;
    return -1;
}

// An entry is the name, the label and a sample value. The preview prints these samples, so the
// expected texts in previewFollowsEdits depend on them.
DesignerContext context()
{
    DesignerContext c;
    c.variables = {{"dh", "单号", "DB070105010001"}, {"jhdw", "本公司简称", "礼品小屋"}};
    c.fields = {{"spmc", "商品名称", "音乐盒"}, {"sl", "数量", "2"}};
    return c;
}

// A template of every drawable kind, and one object of a kind this designer does not know
// (what a later engine may add): its fields must come back as they went in.
Template mixedTemplate()
{
    Template t;
    t.title = QStringLiteral("样张");
    Band b;
    b.kind = BandKind::PageHeader;
    b.height = 30;
    Object text;
    text.text = QStringLiteral("标题");
    text.width = 40;
    text.height = 8;
    Object ellipse;
    ellipse.kind = ObjectKind::Ellipse;
    ellipse.x = 50;
    ellipse.width = 20;
    ellipse.height = 10;
    ellipse.color = QColor(Qt::blue);
    ellipse.lineWidth = 0.5;
    // Starts as a copy of the ellipse, so size, line colour and line width are the same and just
    // the kind, the place and the fill differ.
    Object round = ellipse;
    round.kind = ObjectKind::RoundRect;
    round.x = 80;
    round.fill = QColor(Qt::yellow);
    Object unknown;
    // The kind is a number well past RoundRect. Text, picture and font size are filled in as well,
    // so losing one of them shows in a comparison.
    unknown.kind = ObjectKind(int(ObjectKind::RoundRect) + 40);
    unknown.name = QStringLiteral("code");
    unknown.x = 110;
    unknown.width = 30;
    unknown.height = 12;
    unknown.text = QStringLiteral("6901234567892");
    unknown.picture = QByteArray("opaque", 6);
    unknown.fontSize = 7;
    // The order is relied on: the tests address these objects as 0 text, 1 ellipse, 2 rounded
    // rectangle and 3 the unknown kind.
    b.objects = {text, ellipse, round, unknown};
    t.bands = {b};
    return t;
}

// Runs `body` while no file may grow beyond a few bytes: a write fails as on a full or
// read-only disk, also for root, whom folder permissions do not stop.
void withWritesFailing(const QString &folder, const std::function<void()> &body)
{
    // For an ordinary user a folder without write permission is enough, as no new file can be
    // created in it. The permission comes back after the body, so the same folder can be saved to
    // again.
    if (geteuid() != 0) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        body();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return;
    }
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write returns an error instead, which is the failure the body is meant to see.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    // Only the soft limit is lowered, so it can be raised to its old value afterwards. It holds
    // for the whole process while the body runs, so the body should do little more than the write
    // under test.
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    body();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
}

} // namespace

// Some tests drive TemplateDocument alone, others the ReportDesigner window, whose document()
// offers the same edits. They work on copies or on files made in their own TestEnv, so the shipped
// templates are not touched. Expected messages are announced through env.msgs() before the step
// that raises them.
class TestReportDesigner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void undoRestoresEachKindOfEdit_data();
    void undoRestoresEachKindOfEdit();
    void blankColumnMovesTheColumnsAndComesOut();
    void kindsItDoesNotDrawStayAsTheyWere();
    void saveMarksAndReloadsEqual();
    void failedSaveKeepsFileAndEdits();
    void unreadableTemplateIsNeverWritten();
    void recoveryCopyAfterACrash_data();
    void recoveryCopyAfterACrash();
    void leavingWithChanges_data();
    void leavingWithChanges();
    void arrowKeysMoveOnTheGridAsOneStep();
    void mouseDragSnapsToTheGrid();   // an object, and a band's height
    void previewFollowsEdits();
    void copyStepKeepsDesignedTemplates();
};

void TestReportDesigner::undoRestoresEachKindOfEdit_data()
{
    QTest::addColumn<int>("edit");
    // The position of a name is what the test receives, so this order must match the cases of the
    // switch: "blank column" is 11 and runs case 11. A new edit needs an entry here and a case
    // there.
    const char *names[] = {"add band",     "remove band",  "band height", "add object",
                           "property",     "move",         "resize",      "delete",
                           "paste",        "insert name",  "page",        "blank column",
                           "delete column"};
    for (int i = 0; i < int(std::size(names)); ++i)
        QTest::newRow(names[i]) << i;
}

// Takes a copy of the template before and after one kind of edit, then runs the undo stack to its
// bottom and back to its top and expects exactly these two states.
void TestReportDesigner::undoRestoresEachKindOfEdit()
{
    QFETCH(int, edit);
    TestEnv env;
    const QString file = copyTemplate(env, "dbd.rmf");
    TemplateDocument doc;
    QString error;
    QVERIFY2(doc.open(file, &error), qPrintable(error));
    // A copy and not a reference, since templ() changes with the edits that follow.
    const Template before = doc.templ();
    const int master = bandIndex(before, BandKind::MasterData);
    const ObjectRef name = findText(before, BandKind::MasterData, "[line.spmc]");
    QVERIFY(name.isValid());
    switch (edit) {
    case 0:
        // A page footer exists, so addBand answers with a negative number. The page header is then
        // removed and added again, and must return to index 0 and not to the end. This case can
        // leave several steps on the stack.
        QVERIFY(doc.addBand(BandKind::PageFooter, 5) < 0);   // there is one already
        doc.removeBand(0);
        QCOMPARE(doc.addBand(BandKind::PageHeader, 12), 0);   // back at its place
        break;
    case 1: doc.removeBand(master); break;
    case 2: doc.setBandHeight(master, 9); break;
    case 3: QVERIFY(doc.addObject(master, ObjectKind::Ellipse, {3.4, 0.6}).isValid()); break;
    case 4: {
        // The changes are made on a copy and handed in through setObject; changing the document's
        // own object would bypass the undo stack.
        Object o = *doc.object(name);
        o.bold = true;
        o.frame = FrameLeft | FrameBottom;
        o.format = QStringLiteral("0.00");
        doc.setObject(name, o, QStringLiteral("属性"));
        break;
    }
    case 5: doc.moveObjects({name}, 3, 0); break;
    case 6: doc.resizeObjects({name}, 4, 1); break;
    case 7: doc.deleteObjects({name}); break;
    case 8: QCOMPARE(doc.pasteObjects(master, {*doc.object(name)}).size(), 1); break;
    case 9: doc.insertExpression(name, QStringLiteral("[var.dh]")); break;
    case 10: {
        PageSetup p = before.page;
        p.paper = QStringLiteral("A5");
        p.landscape = true;
        doc.setPage(p);
        break;
    }
    case 11: QVERIFY(doc.insertBlankColumn(100, 18, QStringLiteral("签收"))); break;
    case 12: QVERIFY(doc.deleteColumn(100)); break;
    }
    const Template after = doc.templ();
    // Guards against an edit that does nothing, with which the undo checks below would pass
    // without proving anything.
    QVERIFY(after != before);
    QVERIFY(doc.isModified());
    // Loops because an edit may take more than one step. Back at the bottom the document must also
    // count as unmodified, as it equals the opened file again.
    while (doc.undoStack()->canUndo())
        doc.undoStack()->undo();
    QCOMPARE(doc.templ(), before);
    QVERIFY(!doc.isModified());
    while (doc.undoStack()->canRedo())
        doc.undoStack()->redo();
    QCOMPARE(doc.templ(), after);
}

// Puts a column 18 mm wide into the middle of the table, follows its effect through the header,
// data and summary bands, and takes it out again.
void TestReportDesigner::blankColumnMovesTheColumnsAndComesOut()
{
    TestEnv env;
    TemplateDocument doc;
    QString error;
    QVERIFY2(doc.open(copyTemplate(env, "dbd.rmf"), &error), qPrintable(error));
    const Template before = doc.templ();
    QCOMPARE(doc.printableWidthMm(), 190.0);
    QVERIFY(doc.objectsBeyondWidth().isEmpty());

    // Before the colour column (x 154): it and the quantity move right by the new width.
    QVERIFY(doc.insertBlankColumn(154, 18, QStringLiteral("签收")));
    // A reference into the document, so it shows the template after the insertion. The lookups
    // that use it stand before deleteColumn, which changes it again.
    const Template &t = doc.templ();
    const ObjectRef title = findText(t, BandKind::ColumnHeader, "签收");
    QVERIFY(title.isValid());
    const Object &head = *doc.object(title);
    QCOMPARE(head.x, 154.0);
    QCOMPARE(head.width, 18.0);
    QCOMPARE(head.frame, int(FrameAll));
    QCOMPARE(head.bold, true);   // looks like the header cell it was put before
    const Band &master = t.bands[bandIndex(t, BandKind::MasterData)];
    QCOMPARE(master.objects.size(), before.band(BandKind::MasterData)->objects.size() + 1);
    // The new cell is the last in the band's list although it stands in the middle of the row; its
    // place comes from x and not from the list order.
    const Object &cell = master.objects.constLast();
    QCOMPARE(cell.x, 154.0);
    QCOMPARE(cell.text, QString());
    QCOMPARE(cell.frame, int(FrameAll));
    QCOMPARE(cell.height, master.height);
    // The colour cell began at 154 and now begins at 154 + 18 = 172.
    QCOMPARE(doc.object(findText(t, BandKind::MasterData, "[line.ys]"))->x, 172.0);
    // The quantity header began at 172 and now begins at 172 + 18 = 190.
    QCOMPARE(doc.object(findText(t, BandKind::ColumnHeader, "数量"))->x, 190.0);
    // The summary's total stays under its column; the box across the columns widens.
    QCOMPARE(doc.object(findText(t, BandKind::Summary, "[sum(line.sl)]"))->x, 190.0);
    QCOMPARE(doc.object(findText(t, BandKind::Summary, "合计"))->width, 190.0);
    // The table now runs past the paper's printable width: those objects are marked.
    const QList<ObjectRef> beyond = doc.objectsBeyondWidth();
    // The quantity cell now starts at 190, where the printable width ends. The name cell lies left
    // of the new column, did not move and must not be reported.
    QVERIFY(beyond.contains(findText(t, BandKind::MasterData, "[line.sl]")));
    QVERIFY(!beyond.contains(findText(t, BandKind::MasterData, "[line.spmc]")));

    // The column is named by the left edge of its cells. Equality with the first state means that
    // the moved cells went back and the widened box shrank again.
    QVERIFY(doc.deleteColumn(154));
    QCOMPARE(doc.templ(), before);
    QVERIFY(!doc.deleteColumn(155));   // no cell begins there
}

void TestReportDesigner::kindsItDoesNotDrawStayAsTheyWere()
{
    TestEnv env;
    const QString file = env.path("mixed.rmf");
    Template t = mixedTemplate();
    // Kept aside before the template loses it, as the base for the expected values further down.
    const Object unknown = t.bands[0].objects[3];
    t.bands[0].objects.removeLast();   // the file format has no name for it yet
    QString error;
    QVERIFY2(saveTemplate(file, t, &error), qPrintable(error));

    ReportDesigner designer(context());
    QVERIFY(designer.openFile(file));
    TemplateDocument *doc = designer.document();
    // The ellipse and the rounded rectangle survive a save of an edit elsewhere.
    doc->moveObjects({{0, 0}}, 2, 2);
    QVERIFY(designer.save());
    const Template reloaded = loaded(file);
    // Skips object 0, the one that was moved; the others must come back from the file equal in
    // every field that is compared.
    QCOMPARE(reloaded.bands[0].objects.mid(1), t.bands[0].objects.mid(1));
    QCOMPARE(reloaded.bands[0].objects[0].x, 2.0);

    // An object of a kind the designer does not know: selected, its panel's geometry edited,
    // moved, copied and pasted, undone: nothing of it but what was edited changes.
    doc->setTemplate(mixedTemplate(), QStringLiteral("样张"));
    designer.select({{0, 3}});
    QCOMPARE(designer.selection().size(), 1);
    // Goes through the spin box, so the panel's own path from a changed value to the document is
    // tested. The panel must write x and leave the fields it cannot show.
    designer.findChild<QDoubleSpinBox *>("propX")->setValue(120);
    // The expectation grows from the untouched original by the edited fields alone, so a side
    // effect on another field makes the comparison fail.
    Object expected = unknown;
    expected.x = 120;
    QCOMPARE(*doc->object({0, 3}), expected);
    doc->moveObjects({{0, 3}}, 0, 3);
    expected.y = 3;
    QCOMPARE(*doc->object({0, 3}), expected);
    designer.copySelection();
    designer.paste();
    Object pasted = expected;
    pasted.x += TemplateDocument::GridMm;
    pasted.y += TemplateDocument::GridMm;
    // The pasted object is added at the end, as index 4, one grid step to the right and down; the
    // original stays at 3.
    QCOMPARE(*doc->object({0, 4}), pasted);
    QCOMPARE(*doc->object({0, 3}), expected);
    QCOMPARE(*doc->object({0, 1}), mixedTemplate().bands[0].objects[1]);
    QCOMPARE(*doc->object({0, 2}), mixedTemplate().bands[0].objects[2]);
}

void TestReportDesigner::saveMarksAndReloadsEqual()
{
    TestEnv env;
    const QString file = copyTemplate(env, "cgjh.rmf");
    TemplateDocument doc;
    QString error;
    QVERIFY(doc.open(file, &error));
    PageSetup p = doc.templ().page;
    // The paper name is emptied and the size given in millimetres, so the save also has to carry a
    // page that no paper name describes.
    p.paper = QString();
    p.widthMm = 241;
    p.heightMm = 140;
    p.leftMm = 5;
    doc.setPage(p);
    // The recovery copy is there right after the edit, without a save. The marker is not, because
    // nothing designed has reached the template file yet.
    QVERIFY(QFileInfo::exists(TemplateDocument::recoveryFileName(file)));
    QVERIFY(!QFileInfo::exists(TemplateDocument::markerFileName(file)));
    QVERIFY2(doc.save(&error), qPrintable(error));
    QVERIFY(!doc.isModified());
    QCOMPARE(loaded(file), doc.templ());
    // A save swaps the two side files: the marker appears and the recovery copy goes, since the
    // template itself now holds the edits.
    QVERIFY(QFileInfo::exists(TemplateDocument::markerFileName(file)));
    QVERIFY(!QFileInfo::exists(TemplateDocument::recoveryFileName(file)));
    // Nothing else is left in the folder: no temporary file of the save.
    QCOMPARE(QDir(env.path("report")).entryList(QDir::Files),
             QStringList({"cgjh.rmf", "cgjh.rmf.designed"}));
}

void TestReportDesigner::failedSaveKeepsFileAndEdits()
{
    TestEnv env;
    const QString file = copyTemplate(env, "dbd.rmf");
    const QByteArray original = bytes(file);
    ReportDesigner designer(context());
    QVERIFY(designer.openFile(file));
    designer.document()->insertBlankColumn(100, 18, QStringLiteral("签收"));
    const Template edited = designer.document()->templ();
    env.msgs().expect(QStringLiteral("无法保存"));
    // Starts as true, so the test also fails if the body never sets it.
    bool saved = true;
    withWritesFailing(env.path("report"), [&] { saved = designer.save(); });
    QVERIFY(!saved);
    // An expected message stays pending until it is shown, so an empty list means the user was
    // told.
    QVERIFY2(env.msgs().pending().isEmpty(), "the failure was not said");
    QCOMPARE(env.msgs().messages().constLast().icon, Msg::Icon::Error);
    QCOMPARE(bytes(file), original);
    QCOMPARE(designer.document()->templ(), edited);
    QVERIFY(designer.document()->isModified());
    // A marker here would make the copy step treat the old file as a designed one.
    QVERIFY(!QFileInfo::exists(TemplateDocument::markerFileName(file)));
    // Once the disk takes it again the same edits are saved.
    QVERIFY(designer.save());
    QCOMPARE(loaded(file), edited);
}

void TestReportDesigner::unreadableTemplateIsNeverWritten()
{
    TestEnv env;
    const QString file = env.path("report/old.rmf");
    QDir().mkpath(env.path("report"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("RMF\x01\x02 compressed stream", 24));
    f.close();
    const QByteArray original = bytes(file);
    // The message has to name the file that could not be read.
    env.msgs().expect(QStringLiteral("old.rmf"));
    ReportDesigner designer(context());
    QVERIFY(!designer.openFile(file));
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(env.msgs().messages().constFirst().icon, Msg::Icon::Error);
    // Closing after the refused open must leave no trace: the bytes are the same, and the folder
    // holds neither a marker nor a recovery copy.
    designer.reject();
    QCOMPARE(bytes(file), original);
    QCOMPARE(QDir(env.path("report")).entryList(QDir::Files), QStringList{"old.rmf"});
}

void TestReportDesigner::recoveryCopyAfterACrash_data()
{
    QTest::addColumn<bool>("restore");
    QTest::newRow("restored") << true;
    QTest::newRow("thrown away") << false;
}

void TestReportDesigner::recoveryCopyAfterACrash()
{
    QFETCH(bool, restore);
    TestEnv env;
    const QString file = copyTemplate(env, "dbd.rmf");
    const QByteArray original = bytes(file);
    Template edited;
    {
        // Held by a pointer inside its own block, so the window is destroyed at the end of the
        // block without reject(). The question about unsaved changes is not asked, and the
        // recovery copy stays behind.
        auto designer = std::make_unique<ReportDesigner>(context());
        QVERIFY(designer->openFile(file));
        designer->document()->insertBlankColumn(100, 18, QStringLiteral("签收"));
        edited = designer->document()->templ();
        // Gone without being closed, as when the program dies.
    }
    QCOMPARE(bytes(file), original);
    QVERIFY(QFileInfo::exists(TemplateDocument::recoveryFileName(file)));

    // Opening the file again finds the copy and asks; the test's row decides the answer.
    env.msgs().expect(QStringLiteral("发现未保存的修改，是否恢复?"), restore ? Msg::Yes : Msg::No);
    ReportDesigner again(context());
    QVERIFY(again.openFile(file));
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(again.document()->templ(), restore ? edited : loaded(file));
    QCOMPARE(again.document()->isModified(), restore);
    // Restored edits are still unsaved, so their copy has to stay in case of another crash. After
    // a No there is nothing left to recover and it is deleted.
    QCOMPARE(QFileInfo::exists(TemplateDocument::recoveryFileName(file)), restore);
    if (restore) {
        // Undo goes back to the file as it is.
        again.document()->undoStack()->undo();
        // One undo is enough: the restored state is a single step on top of the file's content.
        // Being equal to the file again, the document needs no recovery copy.
        QCOMPARE(again.document()->templ(), loaded(file));
        QVERIFY(!QFileInfo::exists(TemplateDocument::recoveryFileName(file)));
    }
}

void TestReportDesigner::leavingWithChanges_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("cancel") << int(Msg::Cancel);
    QTest::newRow("no") << int(Msg::No);
    QTest::newRow("yes") << int(Msg::Yes);
}

// Closes a designer with a changed band height and gives one of three answers: Cancel keeps it
// open, No drops the edit, Yes saves it.
void TestReportDesigner::leavingWithChanges()
{
    QFETCH(int, answer);
    TestEnv env;
    const QString file = copyTemplate(env, "dbd.rmf");
    const QByteArray original = bytes(file);
    ReportDesigner designer(context());
    QVERIFY(designer.openFile(file));
    designer.show();
    designer.document()->setBandHeight(0, 25);
    const Template edited = designer.document()->templ();
    env.msgs().expect(QStringLiteral("模板已修改，是否保存?"), Msg::Button(answer));
    designer.reject();
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(designer.isVisible(), answer == Msg::Cancel);
    if (answer == Msg::Yes) {
        QCOMPARE(loaded(file), edited);
    } else {
        QCOMPARE(bytes(file), original);
    }
    // Whatever the answer, the document in memory keeps the edit; the answers differ in what
    // happens to the window and the files.
    QCOMPARE(designer.document()->templ(), edited);
    // Only after Cancel are there edits that were neither saved nor given up, so only then does
    // the recovery copy remain.
    QCOMPARE(QFileInfo::exists(TemplateDocument::recoveryFileName(file)), answer == Msg::Cancel);
    // Nothing to ask once nothing is unsaved.
    if (answer == Msg::Yes) {
        designer.show();
        designer.reject();
        // Still the one message from the first closing: the second one asked nothing.
        QCOMPARE(env.msgs().messages().size(), 1);
    }
}

void TestReportDesigner::arrowKeysMoveOnTheGridAsOneStep()
{
    TestEnv env;
    const QString file = copyTemplate(env, "dbd.rmf");
    ReportDesigner designer(context());
    QVERIFY(designer.openFile(file));
    designer.show();
    // The view takes the keyboard focus below, which needs a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    const Template before = designer.document()->templ();
    const ObjectRef name = findText(before, BandKind::MasterData, "[line.spmc]");
    designer.select({name});
    designer.view()->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(designer.view(), Qt::Key_Right);
    QTest::keyClick(designer.view(), Qt::Key_Down);
    // With Shift the arrow changes the size instead of the place.
    QTest::keyClick(designer.view(), Qt::Key_Right, Qt::ShiftModifier);
    const Object &moved = *designer.document()->object(name);
    // An arrow key moves by 1 mm: three steps right take x from 40 to 43, one down takes y from 0
    // to 1, and the Shift step widens the cell from 60 to 61.
    QCOMPARE(moved.x, 43.0);
    QCOMPARE(moved.y, 1.0);
    QCOMPARE(moved.width, 61.0);
    // The four moves merge into one step and the resize starts another, so two presses of Ctrl+Z
    // below are enough to return to the start.
    QCOMPARE(designer.document()->undoStack()->count(), 2);   // the moves, the resize
    QTest::keyClick(&designer, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&designer, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(designer.document()->templ(), before);
    // Delete takes the selected object out.
    designer.select({name});
    QTest::keyClick(designer.view(), Qt::Key_Delete);
    QVERIFY(!findText(designer.document()->templ(), BandKind::MasterData, "[line.spmc]").isValid());
}

void TestReportDesigner::mouseDragSnapsToTheGrid()
{
    TestEnv env;
    ReportDesigner designer(context());
    QVERIFY(designer.openFile(copyTemplate(env, "dbd.rmf")));
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    const ObjectRef name = findText(designer.document()->templ(), BandKind::MasterData,
                                    "[line.spmc]");
    const Object before = *designer.document()->object(name);
    QGraphicsItem *item = nullptr;
    // The scene's items carry their band in data(0) and their object index in data(1). Items with
    // data(2) set are passed over even if both numbers match.
    for (QGraphicsItem *i : designer.view()->scene()->items())
        if (i->data(0).toInt() == name.band && i->data(1).toInt() == name.index
            && !i->data(2).toBool())
            item = i;
    QVERIFY(item);
    // A graphics view gets its mouse events through its viewport, and mapFromScene gives positions
    // in the viewport's coordinates.
    QWidget *viewport = designer.view()->viewport();
    const QPoint from = designer.view()->mapFromScene(item->sceneBoundingRect().center());
    // 4 scene units are a millimetre: 41 units right and 1 down snap to 10 mm and 0 mm.
    const QPoint to = from + QPoint(41, 1);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // A stop on the way, so the drag passes through an intermediate position. The undo count below
    // shows that it did not become an edit of its own.
    QTest::mouseMove(viewport, from + QPoint(20, 1));
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    // Waits with the event loop running, so the test does not depend on the document being changed
    // within the release itself.
    QTRY_COMPARE(designer.document()->object(name)->x, before.x + 10);
    QCOMPARE(designer.document()->object(name)->y, before.y);
    QCOMPARE(designer.document()->undoStack()->count(), 1);

    // The strip under the band, dragged 9 units down: the band is 2 mm higher.
    const double height = designer.document()->templ().bands[name.band].height;
    QGraphicsItem *handle = nullptr;
    // The strip that changes a band's height carries the band in data(3). The isValid() check is
    // needed because an unset value converts to 0 and would pass for band 0.
    for (QGraphicsItem *i : designer.view()->scene()->items())
        if (i->data(3).isValid() && i->data(3).toInt() == name.band)
            handle = i;
    QVERIFY(handle);
    const QPoint edge = designer.view()->mapFromScene(handle->sceneBoundingRect().center());
    QTest::mousePress(viewport, Qt::LeftButton, {}, edge);
    QTest::mouseMove(viewport, edge + QPoint(0, 5));
    QTest::mouseMove(viewport, edge + QPoint(0, 9));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, edge + QPoint(0, 9));
    // 9 units are 2.25 mm, which snaps to 2.
    QTRY_COMPARE(designer.document()->templ().bands[name.band].height, height + 2);
    QCOMPARE(designer.document()->undoStack()->count(), 2);
}

void TestReportDesigner::previewFollowsEdits()
{
    TestEnv env;
    const QString file = copyTemplate(env, "dbd.rmf");
    const QByteArray original = bytes(file);
    ReportDesigner designer(context());
    QVERIFY(designer.openFile(file));
    const QStringList first = designer.previewReport().pageTexts(0);
    // Sample values and three sample lines, the company line from the caller.
    QVERIFY(first.contains("礼品小屋"));
    // The three sample lines repeat the same name, so it appears three times.
    QCOMPARE(first.count("音乐盒"), 3);
    QVERIFY(first.contains("12"));   // 2 + 4 + 6
    QVERIFY(!designer.previewPane()->pixmap().isNull());

    designer.document()->insertBlankColumn(100, 18, QStringLiteral("签收"));
    QVERIFY(designer.previewReport().pageTexts(0).contains("签收"));
    // A name from the list goes into the selected text, and shows with its sample value.
    const ObjectRef title = findText(designer.document()->templ(), BandKind::ColumnHeader, "签收");
    designer.select({title});
    // Searched by its beginning, as the list entry may go on after the expression. One match makes
    // sure that the right name is chosen.
    QList<QListWidgetItem *> items = designer.nameList()->findItems("[var.dh]", Qt::MatchStartsWith);
    QCOMPARE(items.size(), 1);
    designer.nameList()->setCurrentItem(items.first());
    designer.insertChosenName();
    // The name goes in after the existing text. The title's reference still holds, since no object
    // was added or removed since it was looked up.
    QCOMPARE(designer.document()->object(title)->text, QStringLiteral("签收[var.dh]"));
    QVERIFY(designer.previewReport().pageTexts(0).contains("签收DB070105010001"));
    // The preview writes nothing.
    QCOMPARE(bytes(file), original);
}

// Runs the real copy script between two folders: one template there was saved by the designer, the
// other was merely changed by hand.
void TestReportDesigner::copyStepKeepsDesignedTemplates()
{
    TestEnv env;
    // The shipped folder as the build sees it, and the program folder after a designed save.
    const QString src = env.path("src");
    const QString dst = env.path("dst");
    QDir().mkpath(src + "/report");
    QDir().mkpath(dst + "/report");
    for (const QString name : {"dbd.rmf", "cgjh.rmf"})
        QVERIFY(QFile::copy(shippedTemplate(name), src + "/report/" + name));
    QVERIFY(QFile::copy(shippedTemplate("dbd.rmf"), dst + "/report/dbd.rmf"));
    QVERIFY(QFile::copy(shippedTemplate("cgjh.rmf"), dst + "/report/cgjh.rmf"));
    // The copies carry the source's permissions, and both files are written to below.
    for (const QString name : {"dbd.rmf", "cgjh.rmf"})
        QFile::setPermissions(dst + "/report/" + name, QFile::ReadOwner | QFile::WriteOwner);
    TemplateDocument doc;
    QString error;
    QVERIFY(doc.open(dst + "/report/dbd.rmf", &error));
    // The save that follows leaves the marker beside dbd.rmf, which is what sets it apart from
    // cgjh.rmf in the same folder.
    doc.insertBlankColumn(100, 18, QStringLiteral("签收"));
    QVERIFY(doc.save(&error));
    const QByteArray designed = bytes(dst + "/report/dbd.rmf");
    // A template changed by hand, not by the designer, is refreshed as before.
    QFile hand(dst + "/report/cgjh.rmf");
    // Appending makes the file differ from the shipped one without leaving a marker.
    QVERIFY(hand.open(QIODevice::Append));
    hand.write("<!-- -->");
    hand.close();

    QProcess cmake;
    // The -D definitions stand before -P, because cmake in script mode wants the variables first.
    cmake.start("cmake", {"-DSRC=" + src, "-DDST=" + dst, "-P",
                          qEnvironmentVariable("TIQ_SOURCE_DIR") + "/cmake/CopyResources.cmake"});
    QVERIFY(cmake.waitForFinished(60000));
    QCOMPARE(cmake.exitCode(), 0);
    // The designed template is kept byte for byte, while the hand-changed one is again equal to
    // the shipped file.
    QCOMPARE(bytes(dst + "/report/dbd.rmf"), designed);
    QCOMPARE(bytes(dst + "/report/cgjh.rmf"), bytes(shippedTemplate("cgjh.rmf")));
}

// The full application object is needed here, as the tests open windows and send them keys and
// mouse events.
QTEST_MAIN(TestReportDesigner)
#include "tst_reportdesigner.moc"
