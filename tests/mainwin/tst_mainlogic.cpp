/*
 * Checks the plain functions behind the main window and the colours the skins give to widgets. The
 * function tests mostly run from tables: a slot ending in _data fills rows, and Qt Test calls the
 * slot of the same name once for a row, which fetches the columns and compares one call with its
 * expected answer. The two skin tests build real widgets, apply a skin to the whole application
 * and read the palettes back, so they return to skin 0 for the tests that follow. Tests that need
 * files or a library create a TestEnv first and work inside its home folder.
 */
#include "core/ProgramSettings.h"
#include "mainwin/MainLogic.h"
#include "mainwin/SysSet.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/TextContrast.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

class TestMainLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reducedDesktop_data();
    void reducedDesktop();
    void skinIndex_data();
    void skinIndex();
    void skinTextsReadable_data();
    void skinTextsReadable();
    void skinTabsTitlesAndFooters_data();
    void skinTabsTitlesAndFooters();
    void contrastRatio();
    void startupLibrary();
    void exceptionText();
    void recentFilesLoad();
    void recentFilesSave();
    void externalImages_data();
    void externalImages();
    void hotKeys();
    void captionWithoutHotKey_data();
    void captionWithoutHotKey();
    void nodeKinds_data();
    void nodeKinds();
    void visibility_data();
    void visibility();
    void vclColors();
};

// The word must match whole: "webx" leaves the desktop full. A leading slash, capitals and a later
// place in the list do not hide it, as "/WEB" and the second argument "web" show.
void TestMainLogic::reducedDesktop_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("full");
    QTest::newRow("none") << QStringList() << true;
    QTest::newRow("/WEB capitals") << QStringList{"/WEB"} << false;
    QTest::newRow("web second") << QStringList{"s", "web"} << false;
    QTest::newRow("other") << QStringList{"webx", "x.tiq"} << true;
}

void TestMainLogic::reducedDesktop()
{
    QFETCH(QStringList, args);
    QFETCH(bool, full);
    QCOMPARE(FullDesktopFromArguments(args), full);
}

// The rows stand on both sides of the edges: 10 is kept while 11 gives 0, and 0 is kept while -1
// gives 0. A bad number in the settings therefore ends as the plain skin instead of an index
// outside the table.
void TestMainLogic::skinIndex_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("skin");
    QTest::newRow("11") << 11 << 0;
    QTest::newRow("10") << 10 << 10;
    QTest::newRow("-1") << -1 << 0;
    QTest::newRow("default 1") << 1 << 1;
    QTest::newRow("0") << 0 << 0;
}

void TestMainLogic::skinIndex()
{
    QFETCH(int, id);
    QFETCH(int, skin);
    QCOMPARE(SkinIndex(id), skin);
}

void TestMainLogic::skinTextsReadable_data()
{
    QTest::addColumn<int>("skin");
    // Skin 0 is left out because it is the plain look, whose colours do not come from a skin.
    // newRow copies the tag, so the temporary string may end with the statement.
    for (int skin = 1; skin < SkinCount; ++skin)
        QTest::newRow(qPrintable(QString::number(skin))) << skin;
}

// Under every skin a dialog's label stands out from the dialog, and a disabled command of a
// tool bar reads fainter than an enabled one: closer to the bar than its text is.
void TestMainLogic::skinTextsReadable()
{
    QFETCH(int, skin);
    ApplySkin(skin);
    // Difference in lightness on a scale of 0 to 255. It is taken as an absolute value, so light
    // text on a dark ground counts the same as dark text on a light one.
    const auto contrast = [](const QColor &a, const QColor &b) {
        return std::abs(a.lightness() - b.lightness());
    };
    QDialog dialog;
    auto *label = new QLabel(QStringLiteral("商品名称"), &dialog);
    // Both colours come from the label's own palette: a plain label does not fill its background,
    // and its Window colour is the one it takes over from the surroundings.
    const QPalette shown = label->palette();
    QVERIFY2(contrast(shown.color(QPalette::WindowText), shown.color(QPalette::Window)) >= 100,
             qPrintable(shown.color(QPalette::WindowText).name() + u'/'
                        + shown.color(QPalette::Window).name()));

    QToolBar bar;
    auto *button = new QToolButton(&bar);
    const QPalette tools = button->palette();
    const QColor ground = tools.color(QPalette::Window);
    // The colour groups are named because this bar is not shown; asking for a role alone would
    // answer for whichever group happens to be current.
    const int enabled = contrast(tools.color(QPalette::Active, QPalette::ButtonText), ground);
    const int disabled = contrast(tools.color(QPalette::Disabled, QPalette::ButtonText), ground);
    QVERIFY2(enabled >= 100, qPrintable(QString::number(enabled)));
    // Multiplied crosswise to stay in whole numbers: the disabled text may reach two thirds of the
    // enabled contrast but must keep at least 20 to be seen at all. With 150 for the enabled text,
    // anything from 20 to 100 passes.
    QVERIFY2(disabled * 3 <= enabled * 2 && disabled >= 20,
             qPrintable(QStringLiteral("%1 of %2").arg(disabled).arg(enabled)));

    // To be looked at: a dialog with a label and a bar of one enabled and one disabled command.
    QDialog shot;
    auto *layout = new QVBoxLayout(&shot);
    auto *commands = new QToolBar(&shot);
    commands->addAction(QStringLiteral("增加记录"));
    commands->addAction(QStringLiteral("删除记录"))->setEnabled(false);
    layout->addWidget(commands);
    layout->addWidget(new QLabel(QStringLiteral("确定要删除这条数据吗?"), &shot));
    layout->addWidget(new QLineEdit(QStringLiteral("茶杯"), &shot));
    shot.resize(320, 120);
    // grab() renders the dialog without showing it. The result of save() is checked, so a
    // screenshot folder that cannot be written fails the test.
    QVERIFY(shot.grab().save(
        screenshotPath(QStringLiteral("skin%1_dialog.png").arg(skin))));
    // The skin belongs to the application and not to these widgets, so it would otherwise carry
    // over into the next row and the next test.
    ApplySkin(0);
}

namespace {

// Text painted in one palette role over a ground painted in another reads when the two stand
// 3:1 apart, in an active window and in an inactive one; the rest is listed.
struct ReadingCheck {
    // Failures are gathered here and asserted once at the end, so one run of a skin names the
    // unreadable pairs together instead of stopping at the first.
    QStringList unreadable;
    // Text and ground come with separate palettes because they may belong to different widgets,
    // such as a label and the window behind it. Disabled text is not checked: it is meant to be
    // faint.
    void operator()(const QString &what, const QPalette &textPalette, QPalette::ColorRole text,
                    const QPalette &groundPalette, QPalette::ColorRole ground)
    {
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            const QColor t = textPalette.color(g, text), b = groundPalette.color(g, ground);
            if (ContrastRatio(t, b) < 3.0) {
                unreadable << QStringLiteral("%1: %2 on %3").arg(what, t.name(), b.name());
                // Leaving after the first failing group lists a pair once, even when it fails in
                // the active and the inactive window alike.
                return;
            }
        }
    }
};

} // namespace

// Skin 0 takes part here, unlike in the test above: red and blue accents, grid titles and footers
// must read in the plain look too.
void TestMainLogic::skinTabsTitlesAndFooters_data()
{
    QTest::addColumn<int>("skin");
    for (int skin = 0; skin < SkinCount; ++skin)
        QTest::newRow(qPrintable(QString::number(skin))) << skin;
}

// Under every skin the captions of tabs and the labels of their pages read on the light pane
// the style draws in the button colour, and a grid's titles, footers and row markers read on
// their fixed ground, as the titles of a plain header view do.
void TestMainLogic::skinTabsTitlesAndFooters()
{
    QFETCH(int, skin);
    // Declared first and so destroyed last, after the windows and the data set that work on its
    // library.
    TestEnv env;
    // The function answers with an error text, empty on success. Comparing it with an empty string
    // prints that text when the library cannot be opened.
    QCOMPARE(TestDb::openFreshLibrary(env), QString());
    Db::run(Db::shared(), QStringLiteral("create table spxx (spmc varchar(20), sl integer, "
                                         "je money)"));
    for (const char *row : {"('茶杯', 2, 12.5)", "('花瓶', 1, 88)", "('相框', 3, 45)"})
        Db::run(Db::shared(), QStringLiteral("insert into spxx values ") + QString::fromUtf8(row));
    ApplySkin(skin);
    // A failing check returns from the function at once, so the way back to skin 0 hangs on a
    // guard. It stands after env and before the windows, so it runs when they are gone and the
    // folder is still there.
    const auto plainAgain = qScopeGuard([] { ApplySkin(0); });

    // Checked as shown: a palette is settled when the window is polished.
    TfrmSysSet settings;
    auto *pages = settings.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QVERIFY(pages);
    settings.show();

    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select * from spxx"));
    ds.open();
    DataSource source(&ds);
    auto *grid = new DataGrid(&window);
    grid->setDataSource(&source);
    grid->buildDefaultColumns();
    grid->setFooterRowCount(2);
    // The first number is the column and the second the footer row. Column 2 is je, so its two
    // cells stand for the sum, 12.5 + 88 + 45 = 145.5, and the average, 48.5; column 0 holds their
    // names.
    grid->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计"));
    grid->setFooter(0, 1, FooterCell::Static, QStringLiteral("平均"));
    grid->setFooter(2, 0, FooterCell::Sum);
    grid->setFooter(2, 1, FooterCell::Average);
    layout->addWidget(grid, 1);
    // A command under the mouse is drawn on the button colour of its bar.
    auto *bar = new QToolBar(&window);
    bar->addAction(QStringLiteral("刷新(R)"));
    layout->addWidget(bar);
    // Red bill numbers and blue key names of the tills and bills, on the frame and in boxes.
    auto *redLabel = new QLabel(QStringLiteral("XS261214010001"), &window);
    SetAccentText(redLabel, Qt::red);
    layout->addWidget(redLabel);
    auto *blueKey = new QLabel(QStringLiteral("F2"), &window);
    // This label carries a style sheet as well as an accent, because a sheet changes how a widget
    // gets its colours and the accent has to hold beside it.
    blueKey->setStyleSheet(QStringLiteral("font-weight: bold;"));
    SetAccentText(blueKey, Qt::blue);
    layout->addWidget(blueKey);
    auto *bareBox = new QLineEdit(QStringLiteral("CG0001"), &window);
    // Without a frame and with a transparent ground this box shows the window behind it. Its text
    // is therefore checked against the window's colour below, while the framed box is checked
    // against its own Base colour.
    bareBox->setFrame(false);
    bareBox->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    SetAccentText(bareBox, Qt::red);
    layout->addWidget(bareBox);
    auto *framedBox = new QLineEdit(QStringLiteral("TH0001"), &window);
    SetAccentText(framedBox, Qt::red);
    layout->addWidget(framedBox);
    auto *plain = new QTableView(&window);
    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("名称")});
    plain->setModel(&model);
    layout->addWidget(plain, 1);
    window.resize(360, 300);
    window.show();

    ReadingCheck check;
    auto *command = bar->findChild<QToolButton *>();
    QVERIFY(command);
    check(QStringLiteral("command under the mouse"), command->palette(), QPalette::ButtonText,
          command->palette(), QPalette::Button);
    const QPalette tabs = pages->tabBar()->palette();
    // Tabs behind the current one are judged on the button colour and the current one on the
    // window colour, so the same caption colour has to read on both.
    check(QStringLiteral("tab captions"), tabs, QPalette::WindowText, tabs, QPalette::Button);
    check(QStringLiteral("current tab"), tabs, QPalette::WindowText, tabs, QPalette::Window);
    // Counts the captions that were checked. Without it a renamed page or an empty tab widget
    // would pass, as the loop would have nothing to complain about.
    int texts = 0;
    for (int i = 0; i < pages->count(); ++i) {
        QWidget *page = pages->widget(i);
        // findChildren searches the whole depth, so captions inside group boxes and nested panels
        // are found as well.
        for (QWidget *w : page->findChildren<QWidget *>()) {
            const QString name = pages->tabText(i) + u'/' + w->objectName();
            if (auto *b = qobject_cast<QPushButton *>(w)) {
                // A push button paints its own ground, so its text is measured against its own
                // button colour and the pane behind it does not matter.
                check(name + b->text(), b->palette(), QPalette::ButtonText, b->palette(),
                      QPalette::Button);
                continue;
            }
            const auto *l = qobject_cast<QLabel *>(w);
            // A label without text, one that holds just a picture for example, has nothing to read
            // and is passed over. Check boxes and radio buttons count whatever they say.
            const bool caption = (l && !l->text().isEmpty()) || qobject_cast<QCheckBox *>(w)
                || qobject_cast<QRadioButton *>(w);
            if (!caption)
                continue;
            ++texts;
            // The pane is the tab widget's button colour; a page or label that fills its
            // background does so with its window colour.
            check(name, w->palette(), QPalette::WindowText, pages->palette(), QPalette::Button);
            check(name, w->palette(), QPalette::WindowText, page->palette(), QPalette::Window);
            if (w->autoFillBackground())
                check(name, w->palette(), QPalette::WindowText, w->palette(), QPalette::Window);
        }
    }
    QVERIFY(texts > 10);

    // The titles and footers paint their fixed ground from the palette, beside their text.
    const QPalette titles = grid->view()->horizontalHeader()->palette();
    // Ties the palette to the colour the grid calls fixed. Without this the reading check below
    // could pass on a ground that the titles are not meant to have.
    QCOMPARE(titles.color(QPalette::Button), grid->fixedColor());
    check(QStringLiteral("grid titles"), titles, QPalette::ButtonText, titles, QPalette::Button);
    auto *footer = grid->findChild<QWidget *>(QStringLiteral("GridFooter"));
    // A hidden footer would still have a readable palette, so its being on screen is asserted
    // first.
    QVERIFY(footer && footer->isVisible());
    QCOMPARE(grid->footerText(0, 1), QStringLiteral("平均"));
    QCOMPARE(footer->palette().color(QPalette::Button), grid->fixedColor());
    check(QStringLiteral("grid footer"), footer->palette(), QPalette::ButtonText,
          footer->palette(), QPalette::Button);
    const QPalette rows = grid->view()->verticalHeader()->palette();
    check(QStringLiteral("row markers"), rows, QPalette::ButtonText, rows, QPalette::Button);
    const QPalette header = plain->horizontalHeader()->palette();
    check(QStringLiteral("header view"), header, QPalette::ButtonText, header, QPalette::Button);
    const QPalette frameGround = window.palette();
    check(QStringLiteral("red label"), redLabel->palette(), QPalette::WindowText, frameGround,
          QPalette::Window);
    check(QStringLiteral("blue key"), blueKey->palette(), QPalette::WindowText, frameGround,
          QPalette::Window);
    check(QStringLiteral("bare box"), bareBox->palette(), QPalette::Text, frameGround,
          QPalette::Window);
    check(QStringLiteral("framed box"), framedBox->palette(), QPalette::Text,
          framedBox->palette(), QPalette::Base);
    // The plain look keeps the accent exactly as asked. Under the other skins the shade may
    // differ, and being readable is what counts.
    if (skin == 0)
        QCOMPARE(redLabel->palette().color(QPalette::WindowText), QColor(Qt::red));
    // A white sheet or header panel in a skinned dialog.
    auto *sheet = new QWidget;
    // The ground is set before the label exists, so this covers a child that joins a panel already
    // coloured. Its text must suit the white sheet and not the skin's window colour.
    SetPanelGround(sheet, Qt::white);
    auto *onSheet = new QLabel(QStringLiteral("销售金额"), sheet);
    layout->addWidget(sheet);
    check(QStringLiteral("white sheet"), onSheet->palette(), QPalette::WindowText,
          sheet->palette(), QPalette::Window);
    // Prints the gathered pairs one to a line, each with its text colour and its ground.
    QVERIFY2(check.unreadable.isEmpty(), qPrintable(check.unreadable.join(u'\n')));

    // To be looked at.
    QVERIFY(settings.grab().save(
        screenshotPath(QStringLiteral("skin%1_settings.png").arg(skin))));
    QVERIFY(window.grab().save(screenshotPath(QStringLiteral("skin%1_grid.png").arg(skin))));
}

void TestMainLogic::contrastRatio()
{
    // White has luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21. It is
    // rounded because the function works in floating point. Equal colours give the lower end of
    // the scale, 1.
    QCOMPARE(qRound(ContrastRatio(Qt::black, Qt::white)), 21);
    QCOMPARE(ContrastRatio(QColor("#3c3f41"), QColor("#3c3f41")), 1.0);
    // A pale text is kept where it reads and replaced where it does not.
    QCOMPARE(ReadableTextOn(QColor("#2b2b2b"), QColor("#e0e0e0")), QColor("#e0e0e0"));
    QCOMPARE(ReadableTextOn(QColor("#e0eee0"), QColor("#e0e0e0")), QColor(Qt::black));
    // The replacement depends on the ground: black on the pale one above, white on this dark one,
    // where the wanted text is nearly as dark as the ground.
    QCOMPARE(ReadableTextOn(QColor("#101010"), QColor("#202020")), QColor(Qt::white));
}

void TestMainLogic::startupLibrary()
{
    TestEnv env;
    // The names below are added without a slash, so the home folder has to end in one.
    const QString home = env.home();
    // Nothing there.
    QCOMPARE(StartupLibrary({}, home), QString());
    // Only the short name.
    QFile(home + "vazudez.tiq").open(QIODevice::WriteOnly);
    // The answer is the name relative to the program folder, not the full path of the file that
    // was found.
    QCOMPARE(StartupLibrary({}, home), QStringLiteral("vazudez.tiq"));
    // The folder's one wins, looked up in the program folder whatever the working folder.
    QDir().mkpath(home + "data");
    QFile(home + "data/vazudez.tiq").open(QIODevice::WriteOnly);
    const QString old = QDir::currentPath();
    // Moves the working folder away from the program folder, so a lookup relative to the working
    // folder would miss both files. It is put back below because it belongs to the whole process.
    QDir::setCurrent(QDir::tempPath());
    QCOMPARE(StartupLibrary({}, home), DefaultLibraryName);
    QDir::setCurrent(old);
    // An argument with the library extension in any letter case is taken as given.
    QCOMPARE(StartupLibrary({"/elsewhere/x.TiQ"}, home), QStringLiteral("/elsewhere/x.TiQ"));
    // The test makes neither of these two files: an argument with the right extension is passed on
    // without a look at the disk, and a missing file comes to light when it is opened.
    QCOMPARE(StartupLibrary({"x.tiq"}, home), QStringLiteral("x.tiq"));
    // Another extension falls back to the default.
    QCOMPARE(StartupLibrary({"/elsewhere/x.txt"}, home), DefaultLibraryName);
}

void TestMainLogic::exceptionText()
{
    // Only the first line of the driver text is compared; any other message is put under a general
    // heading, as the last check shows.
    QCOMPARE(ExceptionText(DBaseDriverMessage).section(u'\n', 0, 0),
             QStringLiteral("打开DBF数据库发生错误，请安装更高版本的驱动程序(VFP)。"));
    QVERIFY(!ExceptionText(DBaseDriverMessage).contains("http"));
    QCOMPARE(ExceptionText("disk full"), QStringLiteral("错误如下：\n\ndisk full"));
}

void TestMainLogic::recentFilesLoad()
{
    TestEnv env;
    ProfileFile ini(env.path("ini\\tiq2000.ini"));
    // Writes 21 keys, 0 to 20, one more than the list reads, so that the last check can tell
    // whether key 20 is left alone.
    for (int i = 0; i <= 20; ++i)
        ini.writeString("OpenFile", QStringLiteral("RecentFile%1").arg(i),
                        QStringLiteral("f%1.tiq").arg(i));
    ini.writeString("OpenFile", "RecentFile1", "");          // empty: skipped
    ini.writeString("OpenFile", "RecentFile2", "a&b.tiq");   // "&" removed
    ini.writeString("OpenFile", "RecentFile3", "a&b.tiq");   // the same again: skipped
    // The second list holds captions the menu shows already. An empty key uses up no number, but a
    // repeated or shown name does: key 0 is 1, key 1 is empty, key 2 is 2, the repeat in key 3
    // takes 3, key 4 is 4, f5 takes 5 and key 6 is 6.
    const QStringList captions = RecentFileCaptions(ini, {"1. f5.tiq"});
    QCOMPARE(captions.first(), QStringLiteral("1. f0.tiq"));
    QCOMPARE(captions.at(1), QStringLiteral("2. ab.tiq"));
    QCOMPARE(captions.at(2), QStringLiteral("4. f4.tiq"));   // f5 is shown already
    QCOMPARE(captions.at(3), QStringLiteral("6. f6.tiq"));
    QCOMPARE(captions.last(), QStringLiteral("19. f19.tiq")); // key 20 is never read
    // Keys 0 to 19 make 20, less the empty one, the repeat and the one shown already: 17.
    QCOMPARE(captions.size(), 17);
}

void TestMainLogic::recentFilesSave()
{
    TestEnv env;
    ProfileFile ini(env.path("ini\\tiq2000.ini"));
    // Saving takes the caption apart again: the number in front and blanks at the end go, and a
    // path below the given program folder is stored relative to it. A path elsewhere stays whole.
    SaveRecentFileCaptions(ini, {"1. /prog/data/a.tiq", "2. /other/b.tiq ", "3. c.tiq"},
                           "/prog/");
    QCOMPARE(ini.readString("OpenFile", "RecentFile0", "?"), QStringLiteral("data/a.tiq"));
    QCOMPARE(ini.readString("OpenFile", "RecentFile1", "?"), QStringLiteral("/other/b.tiq"));
    QCOMPARE(ini.readString("OpenFile", "RecentFile2", "?"), QStringLiteral("c.tiq"));
    QVERIFY(!ini.valueExists("OpenFile", "RecentFile3"));
}

// Web addresses and page files get picture 8, whatever their letter case and with a blank behind
// the name; a missing program or an empty name gets 9. An existing program gives -1, no picture
// from this choice. The last row needs a Unix shell at its path.
void TestMainLogic::externalImages_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<int>("image");
    QTest::newRow("http") << "http://shop.example/x" << 8;
    QTest::newRow("www") << "www.example.com" << 8;
    QTest::newRow("htm") << "c:/pages/a.HTM" << 8;
    QTest::newRow("html") << "page.html " << 8;
    QTest::newRow("mht") << "page.Mht" << 8;
    QTest::newRow("missing") << "/no/such/program" << 9;
    QTest::newRow("empty") << "" << 9;
    QTest::newRow("existing") << "/bin/sh" << -1;
}

void TestMainLogic::externalImages()
{
    QFETCH(QString, exe);
    QFETCH(int, image);
    QCOMPARE(ExternalModuleImage(exe), image);
}

void TestMainLogic::hotKeys()
{
    // The keys handed out depend on the length of the list: two items after the file menu get V
    // and W, while the long list below starts at A. The first caption keeps the mark it brought
    // along.
    const QStringList three = MenuHotKeyCaptions({"文件(&F)", "a", "b"});
    QCOMPARE(three, (QStringList{"文件(&F)", "a(&V)", "b(&W)"}));

    QStringList thirty{"文件(&F)"};
    for (int i = 1; i < 30; ++i)
        thirty << QStringLiteral("m%1").arg(i);
    const QStringList hot = MenuHotKeyCaptions(thirty);
    QCOMPARE(hot.at(0), QStringLiteral("文件(&F)"));
    QStringList keys;
    // Cuts the key out of the caption: in "m1(&A)" the mark starts at 2, the text from 4 on is
    // "A)", and without its last character "A" is left.
    for (int i = 1; i < 30; ++i)
        keys << hot.at(i).mid(hot.at(i).indexOf("(&") + 2).chopped(1);
    // There are 29 keys for 29 items: 23 letters, two signs and four digits. E, F and H are passed
    // over; F is the file menu's own key in this list. The doubled backslash is a single one in
    // the string.
    const QStringList expected = QStringLiteral("A B C D G I J K L M N O P Q R S T U V W X Y Z [ \\ "
                                                "1 2 3 4").split(u' ');
    QCOMPARE(keys, expected);
}

// A bracket that opens with an ampersand goes as a whole, even with two digits in it. A bare
// ampersand loses just itself, a doubled one becomes a real "&", and brackets without a mark, such
// as "(*.xls)", stay.
void TestMainLogic::captionWithoutHotKey_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    QTest::newRow("mark before dots") << "数据字典(&D)..." << "数据字典...";
    QTest::newRow("mark at end") << "锁定应用(&L)" << "锁定应用";
    QTest::newRow("numbered mark") << "菜单(&12)" << "菜单";
    QTest::newRow("bare ampersand") << "&ACCESS(*.mdb)" << "ACCESS(*.mdb)";
    QTest::newRow("doubled ampersand") << "进&&出(&J)" << "进&出";
    QTest::newRow("brackets kept") << "Excel(*.xls)" << "Excel(*.xls)";
    QTest::newRow("none") << "退出" << "退出";
}

void TestMainLogic::captionWithoutHotKey()
{
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    QCOMPARE(CaptionWithoutHotKey(caption), shown);
}

// The table name decides between two kinds under flag 1: with a name it is a table window, without
// one NoTable. An unknown flag such as 7 gives Other instead of being taken for one of the known
// kinds. The kinds travel as int, which a test column can hold without registering the enum.
void TestMainLogic::nodeKinds_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("kind");
    QTest::newRow("directory") << "" << "" << int(NodeKind::Directory);
    QTest::newRow("external") << "2" << "" << int(NodeKind::External);
    QTest::newRow("function") << "3" << "t" << int(NodeKind::Function);
    QTest::newRow("no table") << "1" << "" << int(NodeKind::NoTable);
    QTest::newRow("table") << "1" << "t" << int(NodeKind::TableWindow);
    QTest::newRow("data window") << "0" << "t" << int(NodeKind::DataWindow);
    QTest::newRow("other") << "7" << "t" << int(NodeKind::Other);
}

void TestMainLogic::nodeKinds()
{
    QFETCH(QString, flag);
    QFETCH(QString, table);
    QFETCH(int, kind);
    QCOMPARE(int(NodeKindOf(flag, table)), kind);
}

// Level 0 sees the module without any right. For the others one of three is enough: being the
// owner, compared without regard to case, the browse right or the update right. An empty owner
// matches nobody.
void TestMainLogic::visibility_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("browse");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("visible");
    QTest::newRow("admin") << 0 << "x" << false << false << true;
    QTest::newRow("owner other case") << 3 << "ZHANG" << false << false << true;
    QTest::newRow("browse only") << 3 << "x" << true << false << true;
    QTest::newRow("update only") << 3 << "x" << false << true << true;
    QTest::newRow("neither") << 1 << "x" << false << false << false;
    QTest::newRow("no owner") << 3 << "" << false << false << false;
}

void TestMainLogic::visibility()
{
    QFETCH(int, level);
    QFETCH(QString, owner);
    QFETCH(bool, browse);
    QFETCH(bool, update);
    QFETCH(bool, visible);
    QCOMPARE(ModuleVisible(level, owner, "zhang", browse, update), visible);
}

void TestMainLogic::vclColors()
{
    // The lowest byte is red and the highest blue, the reverse of the usual web notation: 0xCC5E2E
    // is red 2E, green 5E, blue CC, and 0x800000 is a dark blue.
    QCOMPARE(VclColor(0xCC5E2E), QColor(0x2E, 0x5E, 0xCC));
    QCOMPARE(VclColor(0x800000), QColor(0, 0, 0x80));
    // A system colour has no fixed value to compare with, so it just has to resolve to a real
    // colour.
    QVERIFY(VclColor(Ini::clBtnFace).isValid());
}

// Makes the QApplication that the widget tests need. The class is declared in a source file, so
// its meta-object code has to be included at the end.
QTEST_MAIN(TestMainLogic)
#include "tst_mainlogic.moc"
