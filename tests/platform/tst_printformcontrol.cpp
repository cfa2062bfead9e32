// Printing a window as the user laid it out: widget trees placed on prepared pages, the preview
// window over them, margins kept in "tiq2000.Ini" and the named paper of the job.
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/report/PreviewControl.h"
#include "platform/report/PrintFormControl.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/ModalRun.h"
#include "support/PdfText.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <memory>

using Report::ObjectKind;

namespace {

// Prepared pages keep their boxes in millimetres, while the expectations below are written in the
// pixels of the form. Dots per inch divided by 25.4 mm per inch gives the factor between the two.
constexpr double PxPerMm = TPrintFormControl::ScreenDpi / 25.4;

// Shared by the forms and by the TextHeight and TextWidth calls that compute expected positions.
// Both sides must measure the same font, or the pixel sums below stop matching.
QFont testFont()
{
    return QFont(QStringLiteral("WenQuanYi Micro Hei"), 10);
}

// A form-like container: a fixed font, a known size, never shown.
std::unique_ptr<QWidget> form(int w = 700, int h = 900)
{
    // The caller owns the form, and the form owns what put() places on it. Tests declare it before
    // the print control, so it is destroyed after the control that points to it.
    auto f = std::make_unique<QWidget>();
    f->setFont(testFont());
    f->resize(w, h);
    return f;
}

// Creates a child at a fixed place. The parent goes last in the constructor call, behind the
// widget's own arguments, as in QLabel(text, parent). The returned pointer is owned by the parent
// and must not be deleted by the test.
template <class W, class... Args>
W *put(QWidget *parent, int x, int y, int w, int h, Args &&...args)
{
    auto *widget = new W(std::forward<Args>(args)..., parent);
    widget->setGeometry(x, y, w, h);
    return widget;
}

// A flat copy of one placed item, with page counted from 1 although the prepared pages are indexed
// from 0.
struct Placed {
    int page;
    ObjectKind kind;
    QRectF px;        // screen pixels on the page
    // The item's lines joined without a separator, so a line break inside an item cannot be seen
    // here.
    QString text;
    QColor pen;
    QColor fill;
};

// Lists the items page by page and, within a page, in the order they were placed, which lets tests
// address them by index. The values are copies, so a list stays usable after the control renders
// again.
QList<Placed> placed(const Report::PreparedReport &r)
{
    QList<Placed> out;
    for (int p = 0; p < r.pageCount(); ++p)
        for (const Report::PlacedItem &i : r.pages.at(p).items)
            out << Placed{p + 1, i.style.kind,
                          QRectF(i.rect.x() * PxPerMm, i.rect.y() * PxPerMm,
                                 i.rect.width() * PxPerMm, i.rect.height() * PxPerMm),
                          i.lines.join(QString()), i.style.color, i.style.fill};
    return out;
}

// Where a text was written: its point, the engine's padding taken off.
QPointF textAt(const Placed &p)
{
    // Padding is added back horizontally; the y of the box is taken as it is. A label at x 10 with
    // a left margin of 25 therefore yields 35, although its box starts a little further left.
    return QPointF(p.px.x() + Report::TextPadMm * PxPerMm, p.px.y());
}

// Matches the whole joined text and returns the first hit, or null if no item has it. The pointer
// leads into the caller's list, so it is valid just as long as that list.
const Placed *findText(const QList<Placed> &items, const QString &text)
{
    for (const Placed &p : items)
        if (p.text == text)
            return &p;
    return nullptr;
}

} // namespace

// Each test lays out a form, lets TPrintFormControl render it and reads the prepared pages back,
// mostly through placed(). The position checks share one sum: x on paper is the form's x plus 25,
// y on the first page is the form's y plus 50, and a text that opens a later page stands at 25.
// Preview tests drive TfrmPreviewControl through its named actions; print tests send the job to a
// PDF file in the test environment and inspect that.
class TestPrintFormControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void marginsFromTheIniFileAndBack();
    void controlsPrintTopToBottomLeftToRight();
    void overlongMemoPushesWhatLiesBelow();
    void kindsPrintTheirText_data();
    void kindsPrintTheirText();
    void comboTextIsAligned();
    void dataAwareControlsNeedAnOpenDataSet();
    void shapesAndBevels();
    void pageBreakStartsOneOffsetBelowTheTop();
    void panelsKeepTogetherOrSitAtTheBottom();
    void paperSizesNameTheJobsPage_data();
    void paperSizesNameTheJobsPage();
    void previewAndPrintAreTheSamePages();
    void labelsPrintWholeInTheirSizeAndColour_data();
    void labelsPrintWholeInTheirSizeAndColour();
    void previewSavesItsPagesAsPdf();
    void picturesPrintInColourWithoutPlaceholder();
    void previewTabsAndNavigation();
    void noPrinterStillPreviews();
    void wrongPrintRangeIsRefused();
    void screenshots();

private:
    // Held by pointer so that init() and cleanup() can replace the whole environment between
    // tests.
    std::unique_ptr<TestEnv> m_env;
};

// Qt Test calls this before each test function and again for each data row, so margins or messages
// left by one case do not reach the next.
void TestPrintFormControl::init()
{
    m_env = std::make_unique<TestEnv>();
    // Reports a printer as present whatever the machine has, which keeps the results independent
    // of it. noPrinterStillPreviews() swaps in the opposite answer.
    setPrinterInstalledHook([] { return true; });
}

void TestPrintFormControl::cleanup()
{
    // The hook lives outside the test object, so it has to be taken back here. Qt Test runs
    // cleanup() after a failed test as well.
    setPrinterInstalledHook(nullptr);
    m_env.reset();
}

void TestPrintFormControl::marginsFromTheIniFileAndBack()
{
    QCOMPARE(TPrintFormControl::SettingsFileName(), m_env->home() + "tiq2000.Ini");
    {
        // With no form and nothing written to the ini file yet, the defaults apply. The block
        // matters: leaving it destroys the control, which stores its margins under the section in
        // force at that time, and the last check of this test reads them back.
        TPrintFormControl c(nullptr, freePrint());
        QCOMPARE(c.OffsetX(), 25);
        QCOMPARE(c.OffsetY(), 25);
        QCOMPARE(c.OffsetBottom(), 30);
        QCOMPARE(c.PaperSize(), TPrintFormControl::Default);
        QCOMPARE(c.PreviewWindow(), TPrintFormControl::prvWindow1);
    }
    ProfileFile ini(TPrintFormControl::SettingsFileName());
    // The application name decides the section, so from here on margins are kept under "Shop".
    // Just Y is written there; X is left out on purpose and has to fall back to 25.
    QVERIFY(ini.writeString("Application", "Name", "Shop"));
    QVERIFY(ini.writeInteger("Shop", "Y", 40));
    QCOMPARE(TPrintFormControl::SettingsSection(), QStringLiteral("Shop"));

    auto f = form();
    // Kept by pointer because the test must destroy the control itself, further down, to see the
    // margins written.
    auto c = std::make_unique<TPrintFormControl>(f.get(), freePrint());
    QCOMPARE(c->Control(), f.get());
    QCOMPARE(c->OffsetX(), 25);
    QCOMPARE(c->OffsetY(), 40);
    TfrmPreviewControl preview(c.get());
    QAction *left = preview.action("btnLeft");
    QVERIFY(left);
    QCOMPARE(left->toolTip(), QStringLiteral("左移1 象素,左边界:25"));
    // Each trigger takes one pixel off the left margin: 25, 24, 23, 22. The tooltips of both
    // horizontal buttons show the new value.
    for (int i = 0; i < 3; ++i)
        left->trigger();
    QCOMPARE(left->toolTip(), QStringLiteral("左移1 象素,左边界:22"));
    QCOMPARE(preview.action("btnRight")->toolTip(), QStringLiteral("右移1 象素,左边界:22"));
    // Moving down raises the top margin from the 40 in the ini file to 41, and the tooltip of the
    // opposite button has to follow.
    preview.action("btnDown")->trigger();
    QCOMPARE(preview.action("btnUp")->toolTip(), QStringLiteral("上移1 象素,上边界:41"));
    QCOMPARE(preview.action("btnPrint")->toolTip(), QStringLiteral("打印"));
    // Destruction saves the margins, so this must come before the file is read again.
    c.reset();
    const ProfileFile back(TPrintFormControl::SettingsFileName());
    // The fallback values given to these reads, 0 and -5, differ from the expected ones, so a
    // missing key cannot pass for a saved margin.
    QCOMPARE(back.readInteger("Shop", "X", 0), 22);
    QCOMPARE(back.readInteger("Shop", "Y", 0), 41);
    QCOMPARE(back.readInteger("PrintControl", "X", -5), 25);   // the first one's section
}

void TestPrintFormControl::controlsPrintTopToBottomLeftToRight()
{
    auto f = form();
    // Created in an order that differs from the expected one, so the result must come from
    // position. The two labels at y 100 share a row and are told apart by x, 10 before 300.
    put<QLabel>(f.get(), 300, 100, 80, 20, QStringLiteral("右"));
    put<QLabel>(f.get(), 10, 100, 80, 20, QStringLiteral("左"));
    put<QLabel>(f.get(), 10, 200, 80, 20, QStringLiteral("下"));
    put<QLabel>(f.get(), 200, 50, 80, 20, QStringLiteral("上"));
    TPrintFormControl c(f.get(), freePrint());
    c.PrintToPreview();
    QCOMPARE(c.pages().pageTexts(0),
             QStringList({QStringLiteral("上"), QStringLiteral("左"), QStringLiteral("右"),
                          QStringLiteral("下")}));
    // Left margin and the top margin counted twice.
    const QList<Placed> items = placed(c.pages());
    // The label at (10, 100) is expected at (35, 150). The tolerance of 0.01 absorbs the way from
    // pixels to millimetres and back.
    const QPointF at = textAt(*findText(items, QStringLiteral("左")));
    QVERIFY2(std::abs(at.x() - (10 + 25)) < 0.01 && std::abs(at.y() - (100 + 50)) < 0.01,
             qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
}

void TestPrintFormControl::overlongMemoPushesWhatLiesBelow()
{
    auto f = form();
    const int line = TPrintFormControl::TextHeight(testFont());
    // Four lines take line + 2 pixels each, and the memo is made 30 pixels too short for them.
    // With a line of 15, for instance, it is 38 high and needs 68.
    auto *memo = put<QPlainTextEdit>(f.get(), 10, 100, 200, 4 * (line + 2) - 30);
    memo->setPlainText(QStringLiteral("一\n二\n三\n四"));
    const int memoBottom = memo->y() + memo->height();
    // Three positions relative to the memo: beside it, starting exactly at its bottom edge, and
    // 100 pixels further down. The edge case belongs to what is pushed.
    put<QLabel>(f.get(), 300, memo->y() + 5, 80, 20, QStringLiteral("旁边"));
    put<QLabel>(f.get(), 300, memoBottom, 80, 20, QStringLiteral("正下"));
    put<QLabel>(f.get(), 50, memoBottom + 100, 80, 20, QStringLiteral("更下"));
    TPrintFormControl c(f.get(), freePrint());
    c.PrintToPreview();
    // The shift is the height needed minus the height given, 30 whatever the font's line height
    // is.
    QCOMPARE(c.GrowthShift(), 30);
    const QList<Placed> items = placed(c.pages());
    // Every memo line is an item of its own and the memo prints as a block before the label beside
    // it, although that label starts above the memo's second line.
    QCOMPARE(c.pages().pageTexts(0).mid(0, 4),
             QStringList({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                          QStringLiteral("四")}));
    const QPointF fourth = textAt(*findText(items, QStringLiteral("四")));
    // Three full lines stand above the fourth: with a line of 15 its y is 100 + 51 + 50 = 201.
    QCOMPARE(qRound(fourth.y()), 100 + 3 * (line + 2) + 50);
    // Overlaps the memo vertically, so it keeps its place at 155 without the shift.
    QCOMPARE(qRound(textAt(*findText(items, QStringLiteral("旁边"))).y()), 105 + 50);
    // This label and the one below it move by the same 30, on top of the doubled top margin; the
    // growth is applied once and not again for each control.
    QCOMPARE(qRound(textAt(*findText(items, QStringLiteral("正下"))).y()), memoBottom + 50 + 30);
    QCOMPARE(qRound(textAt(*findText(items, QStringLiteral("更下"))).y()),
             memoBottom + 100 + 50 + 30);
}

// The kind picks the branch that builds the control, value is what the control holds, and printed
// is what the page must show before the closing label. An empty list means that the control leaves
// no text at all.
void TestPrintFormControl::kindsPrintTheirText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("printed");
    // An attachment caption has two parts split by "|". A plain edit prints the part in front of
    // it, while a bound edit prints the string unchanged.
    const QString attach = QStringLiteral("包含附件(.doc)|双击打开");
    QTest::newRow("checked") << "check" << "1" << QStringList{QStringLiteral("是")};
    QTest::newRow("unchecked") << "check" << "0" << QStringList{QStringLiteral("否")};
    QTest::newRow("no attachment") << "edit" << QStringLiteral("无附件,鼠标右键编辑")
                                   << QStringList();
    QTest::newRow("attachment") << "edit" << attach
                                << QStringList{QStringLiteral("包含附件(.doc)")};
    QTest::newRow("bound edit keeps it") << "bound edit" << attach << QStringList{attach};
    QTest::newRow("plain edit") << "edit" << QStringLiteral("礼品") << QStringList{"礼品"};
    // Bound, but with no data source behind the binder, which counts the same as having no open
    // data set.
    QTest::newRow("bound combo, no data set") << "bound combo" << "x" << QStringList();
    QTest::newRow("tag -1") << "tag -1" << "x" << QStringList();
    QTest::newRow("hidden") << "hidden" << "x" << QStringList();
    QTest::newRow("radio group") << "radio" << "男" << QStringList{QStringLiteral("男")};
    QTest::newRow("push button") << "button" << "x" << QStringList();
    QTest::newRow("scroll box") << "scroll" << "滚动" << QStringList{QStringLiteral("滚动")};
}

void TestPrintFormControl::kindsPrintTheirText()
{
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(QStringList, printed);
    auto f = form();
    DataBinder binder;
    if (kind == "check") {
        put<QCheckBox>(f.get(), 10, 10, 80, 20, QStringLiteral("会员"))->setChecked(value == "1");
    } else if (kind.endsWith("edit")) {
        // Serves both "edit" and "bound edit"; the prefix decides whether the field is bound.
        auto *e = put<QLineEdit>(f.get(), 10, 10, 200, 22);
        if (kind.startsWith("bound"))
            binder.bind(e, QStringLiteral("fj"));
        // Set after binding, so the edit shows this text when it is printed.
        e->setText(value);
    } else if (kind == "bound combo") {
        auto *c = put<QComboBox>(f.get(), 10, 10, 200, 22);
        c->addItem(value);
        binder.bind(c, QStringLiteral("lb"));
    } else if (kind == "tag -1" || kind == "hidden") {
        auto *l = put<QLabel>(f.get(), 10, 10, 80, 20, value);
        // Two separate ways to keep a label off the paper: hiding it, or leaving it visible and
        // tagging it -1.
        if (kind == "hidden")
            l->hide();
        else
            l->setProperty(PrintKind::TagProperty, -1);
    } else if (kind == "radio") {
        auto *box = put<QFrame>(f.get(), 10, 10, 200, 40);
        // A frame says nothing about being a radio group, so it is declared as one; the group then
        // prints the caption of its checked button.
        PrintKind::declare(box, PrintKind::RadioGroup);
        put<QRadioButton>(box, 5, 5, 50, 20, QStringLiteral("女"));
        // The second button is the checked one, so printing simply the first caption would fail,
        // and so would printing both.
        put<QRadioButton>(box, 60, 5, 50, 20, value)->setChecked(true);
    } else if (kind == "button") {
        put<QPushButton>(f.get(), 10, 10, 80, 20, value);
    } else if (kind == "scroll") {
        auto *area = put<QScrollArea>(f.get(), 10, 10, 300, 200);
        auto *inner = new QWidget;
        inner->resize(300, 400);
        // At y 300 the label lies outside the 200 pixel high scroll area, yet it has to print: the
        // whole content counts, not the part in view.
        put<QLabel>(inner, 10, 300, 80, 20, value);
        // The scroll area takes ownership of the inner widget, which was created without a parent.
        area->setWidget(inner);
    }
    // Placed below every control built above. It shows that rendering went on past the control
    // under test and gives the page a text even where that control prints none.
    put<QLabel>(f.get(), 10, 600, 80, 20, QStringLiteral("尾"));
    TPrintFormControl c(f.get(), freePrint());
    c.PrintToPreview();
    // Compares the complete list, so an extra text fails just as a missing one does.
    QCOMPARE(c.pages().pageTexts(0), printed + QStringList{QStringLiteral("尾")});
}

void TestPrintFormControl::comboTextIsAligned()
{
    auto f = form();
    auto *combo = put<QComboBox>(f.get(), 100, 50, 200, 30);
    // A combo box that is neither bound nor declared prints its text centred in its box, both
    // across and down.
    combo->addItem(QStringLiteral("居中"));
    auto *lookup = put<QComboBox>(f.get(), 100, 150, 200, 30);
    lookup->addItem(QStringLiteral("靠右"));
    PrintKind::declare(lookup, PrintKind::LookupCombo);
    lookup->setProperty(PrintKind::AlignmentProperty, int(Qt::AlignRight));
    TPrintFormControl c(f.get(), freePrint());
    c.PrintToPreview();
    // A lookup box without an open data set prints nothing.
    QCOMPARE(c.pages().pageTexts(0), QStringList{QStringLiteral("居中")});
    // findText() points into a temporary list here, so the item is copied before the statement
    // ends and the list goes away.
    const Placed centred = *findText(placed(c.pages()), QStringLiteral("居中"));
    const double width = TPrintFormControl::TextWidth(testFont(), QStringLiteral("居中"));
    // The first 200 is twice the left edge of 100, so the sum equals 100 + (200 - width) / 2 + 25.
    // A text 26 pixels wide starts at 212.
    QVERIFY(std::abs(textAt(centred).x() - (25 + (200 + 200 - width) / 2)) <= 1);
    const int line = TPrintFormControl::TextHeight(testFont());
    // Half of the free height goes above the line, then the doubled top margin is added: with a
    // line of 15 that is 50 + 7 + 50 = 107. One pixel of slack covers the rounding.
    QVERIFY(std::abs(textAt(centred).y() - (50 + (30 - line) / 2 + 50)) <= 1);
}

void TestPrintFormControl::dataAwareControlsNeedAnOpenDataSet()
{
    Db::Connection conn(QStringLiteral("print"));
    // The helper returns an error text, so an empty string means the library was opened.
    QCOMPARE(TestDb::openFreshLibrary(*m_env, conn), QString());
    Db::run(conn, QStringLiteral("create table spxx (lb varchar(10), dw varchar(4), fj text)"));
    Db::run(conn, QStringLiteral("insert into spxx values ('礼盒', '个', '包含附件(a.doc)|双击打开')"));
    DataSet ds(conn);
    ds.setSql(QStringLiteral("select * from spxx"));
    ds.open();
    DataSource source(&ds);
    DataBinder binder;
    binder.setDataSource(&source);
    auto f = form();
    auto *combo = put<QComboBox>(f.get(), 100, 50, 200, 30);
    // Editable so that setEditText() can put a text in after the data set is closed; it needs the
    // box's line edit.
    combo->setEditable(true);
    binder.bind(combo, QStringLiteral("lb"));
    auto *lookup = put<QComboBox>(f.get(), 100, 150, 200, 30);
    lookup->setEditable(true);
    PrintKind::declare(lookup, PrintKind::LookupCombo);
    lookup->setProperty(PrintKind::AlignmentProperty, int(Qt::AlignRight));
    binder.bind(lookup, QStringLiteral("dw"));
    auto *edit = put<QLineEdit>(f.get(), 100, 250, 300, 30);
    binder.bind(edit, QStringLiteral("fj"));
    TPrintFormControl c(f.get(), freePrint());
    c.PrintToPreview();
    // The bound edit keeps the attachment text whole, including the part behind "|", just as in
    // the case without a data set.
    QCOMPARE(c.pages().pageTexts(0),
             QStringList({QStringLiteral("礼盒"), QStringLiteral("个"),
                          QStringLiteral("包含附件(a.doc)|双击打开")}));
    const QList<Placed> items = placed(c.pages());
    // The data-aware combo box writes like an edit: from the left.
    QVERIFY(std::abs(textAt(items[0]).x() - (100 + 25)) < 0.01);
    // The lookup box follows its field's alignment: right.
    const double width = TPrintFormControl::TextWidth(testFont(), QStringLiteral("个"));
    // The text ends at the right edge of the box: 100 + 200 - width, plus the margin. A width of
    // 13 gives 312.
    QVERIFY(std::abs(textAt(items[1]).x() - (100 + 200 - width + 25)) <= 1);

    // Closed, the combo boxes print nothing whatever they show; the edit prints what it shows.
    ds.close();
    // The texts are put in after closing, so the boxes do show something. What keeps them off the
    // paper is the closed data set and not an empty box.
    combo->setEditText(QStringLiteral("礼盒"));
    lookup->setEditText(QStringLiteral("个"));
    edit->setText(QStringLiteral("旧值"));
    // A second render replaces the pages of the first. If it added to them, the old texts would
    // still be in the list.
    c.PrintToPreview();
    QCOMPARE(c.pages().pageTexts(0), QStringList{QStringLiteral("旧值")});
}

void TestPrintFormControl::shapesAndBevels()
{
    auto f = form();
    // One row for each decoration. Their order fixes the item indexes used below, so a new row
    // belongs at the end or all later indexes move.
    const struct {
        PrintKind::Kind kind;
        int shape;
    } decorations[] = {
        {PrintKind::Shape, PrintKind::ShapeRectangle}, {PrintKind::Shape, PrintKind::ShapeSquare},
        {PrintKind::Shape, PrintKind::ShapeRoundRect}, {PrintKind::Shape, PrintKind::ShapeCircle},
        {PrintKind::Bevel, PrintKind::BevelBox},       {PrintKind::Bevel, PrintKind::BevelFrame},
        {PrintKind::Bevel, PrintKind::BevelTopLine},   {PrintKind::Bevel, PrintKind::BevelRightLine},
        {PrintKind::Bevel, PrintKind::BevelSpacer}};
    int y = 10;
    for (const auto &d : decorations) {
        auto *w = put<QFrame>(f.get(), 10, y, 100, 50);
        PrintKind::declare(w, d.kind, d.shape);
        // The two palette colours are told apart on paper: WindowText becomes the pen and Window
        // the fill.
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        p.setColor(QPalette::Window, Qt::blue);
        w->setPalette(p);
        w->setAutoFillBackground(true);
        // Boxes 50 high every 70 pixels do not touch. The tops run 10, 80, 150 and so on, and the
        // fifth, at 290, prints at 290 + 50 = 340.
        y += 70;
    }
    TPrintFormControl c(f.get(), freePrint());
    c.PrintToPreview();
    QCOMPARE(c.pages().pageCount(), 1);
    const QList<Placed> items = placed(c.pages());
    QList<ObjectKind> kinds;
    for (const Placed &p : items)
        kinds << p.kind;
    // Nine decorations give eleven items: the box bevel breaks into four lines, items 4 to 7, the
    // frame bevel is a single rectangle, item 8, and the spacer at the end adds nothing.
    QCOMPARE(kinds, (QList<ObjectKind>{ObjectKind::Rect, ObjectKind::Rect, ObjectKind::RoundRect,
                                       ObjectKind::Ellipse, ObjectKind::Line, ObjectKind::Line,
                                       ObjectKind::Line, ObjectKind::Line, ObjectKind::Rect,
                                       ObjectKind::Line, ObjectKind::Line}));
    // Compares boxes with a tolerance, since they have been converted to millimetres and back.
    const auto near = [](const QRectF &a, const QRectF &b) {
        return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01
            && std::abs(a.width() - b.width()) < 0.01 && std::abs(a.height() - b.height()) < 0.01;
    };
    QVERIFY(near(items[0].px, QRectF(35, 60, 100, 50)));
    QCOMPARE(items[0].pen, QColor(Qt::red));
    QCOMPARE(items[0].fill, QColor(Qt::blue));
    QCOMPARE(items[1].pen.alpha(), 0);                       // a square has no border
    QVERIFY(near(items[4].px, QRectF(35, 340, 100, 0)));     // the box's top edge
    QCOMPARE(items[8].fill, QColor(Qt::white));              // the frame is filled white
    QVERIFY(near(items[9].px, QRectF(35, 480, 100, 0)));     // top line
    QVERIFY(near(items[10].px, QRectF(135, 550, 0, 50)));    // right line

    // The engine draws the corners: the rectangle's corner is filled, the rounded one's and the
    // ellipse's are not; a fifth of the box in from the corner along its top edge, all three are.
    const QImage page = c.pages().pageImage(0, TPrintFormControl::ScreenDpi);
    // Tests for a strong blue with little red, which rules out the white paper as well as the red
    // border.
    const auto blueAt = [&](double x, double y) { return qBlue(page.pixel(int(x), int(y))) > 200
                                                        && qRed(page.pixel(int(x), int(y))) < 60; };
    // The probes sit a few pixels inside the box to clear the border. The rounded box starts at
    // (35, 200): (37, 202) is still outside its curve, while (47, 203) is inside.
    QVERIFY(blueAt(items[0].px.x() + 2, items[0].px.y() + 2));
    QVERIFY(!blueAt(items[2].px.x() + 2, items[2].px.y() + 2));
    QVERIFY(!blueAt(items[3].px.x() + 4, items[3].px.y() + 4));
    QVERIFY(blueAt(items[2].px.x() + 12, items[2].px.y() + 3));
    QVERIFY(blueAt(items[2].px.center().x(), items[2].px.center().y()));
    QVERIFY(blueAt(items[3].px.center().x(), items[3].px.y() + 3));
}

void TestPrintFormControl::pageBreakStartsOneOffsetBelowTheTop()
{
    auto f = form(700, 3000);
    // Label i stands at y = 40 * i and makes exactly one item, so the item index and the label
    // number are the same below.
    for (int i = 0; i < 60; ++i)
        put<QLabel>(f.get(), 10, 40 * i, 80, 20, QStringLiteral("行%1").arg(i));
    TPrintFormControl c(f.get(), freePrint());
    c.setPaperSize(TPrintFormControl::A5);
    c.PrintToPreview();
    const int limit = c.PageLimit();
    // The limit is the paper height less the top and bottom margins. At 96 dots per inch, for
    // example, A5 is 794 pixels high and the limit is 739.
    QCOMPARE(limit, qRound(210 * PxPerMm) - (25 + 30));
    const int line = TPrintFormControl::TextHeight(testFont());
    // The first label whose mapped bottom reaches limit - 32 opens page 2.
    int first = 0;
    // The break is decided with one top margin of 25, although texts on the first page are written
    // 50 down. With a limit of 739 and a line of 15, label 17 is the first to reach 707: 680 + 25
    // + 15 = 720.
    while (40 * first + 25 + line < limit - 32)
        ++first;
    const QList<Placed> items = placed(c.pages());
    QCOMPARE(items.at(first - 1).page, 1);
    QCOMPARE(items.at(first).page, 2);
    // The label that opens the page becomes its origin and stands one margin from the top, where
    // the first page has two. The next label keeps its distance of 40.
    QCOMPARE(qRound(textAt(items.at(first)).y()), 25);
    QCOMPARE(qRound(textAt(items.at(first + 1)).y()), 25 + 40);
    QVERIFY(c.pages().pageCount() >= 3);
    QCOMPARE(items.last().text, QStringLiteral("行59"));

    // A label taller than the page is placed once and does not add pages without end.
    auto g = form();
    auto *tall = put<QLabel>(g.get(), 10, 10, 300, 2000, QStringLiteral("很长 ").repeated(400));
    tall->setWordWrap(true);
    TPrintFormControl d(g.get(), freePrint());
    d.setPaperSize(TPrintFormControl::A5);
    d.PrintToPreview();
    // The label passes the limit and opens page 2. It does not fit there either but is placed all
    // the same, since breaking again for the same label would go on forever.
    QCOMPARE(d.pages().pageCount(), 2);
    QCOMPARE(d.pages().pages.at(1).items.size(), 1);
}

void TestPrintFormControl::panelsKeepTogetherOrSitAtTheBottom()
{
    auto f = form(700, 3000);
    put<QLabel>(f.get(), 10, 600, 80, 20, QStringLiteral("上文"));
    auto *keep = put<QFrame>(f.get(), 10, 640, 400, 300);
    // Tag -8 keeps a panel on one page. The panel reaches down to 940, past the end of an A5 page,
    // though its first label at 645 would still fit by the rule of the previous test; without the
    // tag the two labels would be split.
    keep->setProperty(PrintKind::TagProperty, -8);
    put<QLabel>(keep, 5, 5, 80, 20, QStringLiteral("整体一"));
    put<QLabel>(keep, 5, 250, 80, 20, QStringLiteral("整体二"));
    TPrintFormControl c(f.get(), freePrint());
    c.setPaperSize(TPrintFormControl::A5);
    c.PrintToPreview();
    // Not const, because the second half of the test reuses the list. The two panel texts are
    // therefore copied out of it and not kept as pointers.
    QList<Placed> items = placed(c.pages());
    QCOMPARE(findText(items, QStringLiteral("上文"))->page, 1);
    const Placed one = *findText(items, QStringLiteral("整体一"));
    const Placed two = *findText(items, QStringLiteral("整体二"));
    QCOMPARE(one.page, 2);
    QCOMPARE(two.page, 2);
    // The panel's first text opens the new page at 25, without the 5 pixels it has inside the
    // panel. The distance between the two texts stays 250 - 5 = 245.
    QCOMPARE(qRound(textAt(one).y()), 25);
    QCOMPARE(qRound(textAt(two).y() - textAt(one).y()), 245);

    // The page-bottom panel goes to the bottom of the page it starts on.
    auto g = form();
    put<QLabel>(g.get(), 10, 10, 80, 20, QStringLiteral("抬头"));
    auto *bottom = put<QFrame>(g.get(), 10, 40, 400, 60);
    // Tag -9 sends a panel to the foot of the page. In normal flow its text would stand at 40 + 50
    // = 90.
    bottom->setProperty(PrintKind::TagProperty, -9);
    put<QLabel>(bottom, 5, 0, 80, 20, QStringLiteral("页脚"));
    TPrintFormControl d(g.get(), freePrint());
    d.setPaperSize(TPrintFormControl::A5);
    d.PrintToPreview();
    items = placed(d.pages());
    QCOMPARE(d.pages().pageCount(), 1);
    const double footer = textAt(*findText(items, QStringLiteral("页脚"))).y();
    const double pageHeight = 210 * PxPerMm;
    // A range, not an exact position: near the bottom margin, with room for the panel's 60 pixels
    // above the paper's edge. At 96 dots per inch that is roughly 632 to 734.
    QVERIFY2(footer > pageHeight - 30 - 60 - 32 - 40 && footer + 60 < pageHeight,
             qPrintable(QString::number(footer)));
}

// Expected sizes are in millimetres, custom ones in the control's own unit, tenths of a
// millimetre: 1000 by 1500 is 100 by 150 mm. An empty QSize marks the rows that use a named paper.
void TestPrintFormControl::paperSizesNameTheJobsPage_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("custom");
    QTest::addColumn<QSizeF>("mm");
    QTest::newRow("A4T") << int(TPrintFormControl::A4T) << QSize() << QSizeF(297, 210);
    QTest::newRow("K32") << int(TPrintFormControl::K32) << QSize() << QSizeF(130, 184);
    QTest::newRow("Custom") << int(TPrintFormControl::Custom) << QSize(1000, 1500)
                            << QSizeF(100, 150);
}

void TestPrintFormControl::paperSizesNameTheJobsPage()
{
    QFETCH(int, size);
    QFETCH(QSize, custom);
    QFETCH(QSizeF, mm);
    auto f = form();
    put<QLabel>(f.get(), 10, 10, 80, 20, QStringLiteral("纸"));
    TPrintFormControl c(f.get(), freePrint());
    c.setPaperWidth(500);   // ignored until the size is Custom
    QCOMPARE(c.PaperWidth(), 0);
    // The size has to be chosen before the dimensions, because width and height are accepted just
    // for Custom.
    c.setPaperSize(TPrintFormControl::TPaperSize(size));
    if (custom.isValid()) {
        c.setPaperWidth(custom.width());
        c.setPaperHeight(custom.height());
    }
    // Named papers report their dimensions in the same tenths: A4T gives 2970 by 2100.
    QCOMPARE(QSize(c.PaperWidth(), c.PaperHeight()), (mm * 10).toSize());
    const QString pdf = m_env->path(QStringLiteral("paper.pdf"));
    // Sends the job to a file, so the test needs no real printer and can count the pages
    // afterwards.
    c.printer().setOutputFormat(QPrinter::PdfFormat);
    c.printer().setOutputFileName(pdf);
    QVERIFY(c.PrintToPrinter());
    // Read after printing, so this is the paper the job went out with: it carries the form's own
    // name as well as the size.
    const QPageSize page = c.printer().pageLayout().pageSize();
    QCOMPARE(page.name(), TPrintFormControl::FormName);
    const QSizeF got = c.printer().pageLayout().fullRect(QPageLayout::Millimeter).size();
    // Half a millimetre of tolerance leaves room for rounding to whole points, one of which is
    // about 0.35 mm.
    QVERIFY2(std::abs(got.width() - mm.width()) < 0.5 && std::abs(got.height() - mm.height()) < 0.5,
             qPrintable(QStringLiteral("%1 x %2").arg(got.width()).arg(got.height())));
    QCOMPARE(pdfPageCount(pdf), 1);
}

void TestPrintFormControl::previewAndPrintAreTheSamePages()
{
    // The form brings together what can move an item: a memo too small for its four lines, a panel
    // that must stay in one piece and a label far enough down to need another page.
    auto f = form(700, 1600);
    put<QLabel>(f.get(), 10, 10, 80, 20, QStringLiteral("商品名称"));
    put<QLineEdit>(f.get(), 100, 10, 200, 24, QStringLiteral("水晶球"));
    put<QLabel>(f.get(), 10, 50, 80, 20, QStringLiteral("备注"));
    auto *memo = put<QPlainTextEdit>(f.get(), 100, 50, 300, 40);
    memo->setPlainText(QStringLiteral("第一行\n第二行\n第三行\n第四行"));
    auto *panel = put<QFrame>(f.get(), 10, 700, 500, 200);
    panel->setProperty(PrintKind::TagProperty, -8);
    put<QLabel>(panel, 10, 10, 80, 20, QStringLiteral("合计"));
    put<QLineEdit>(panel, 100, 10, 100, 24, QStringLiteral("￥128.00"));
    put<QLabel>(f.get(), 10, 1500, 80, 20, QStringLiteral("签字"));
    TPrintFormControl c(f.get(), freePrint());
    c.PrintToPreview();
    // Taken before printing, because PrintToPrinter() leaves its result in the same pages() that
    // are read again below.
    const QList<Placed> preview = placed(c.pages());
    QVERIFY(c.pages().pageCount() >= 2);
    const QString pdf = m_env->path(QStringLiteral("form.pdf"));
    c.printer().setOutputFormat(QPrinter::PdfFormat);
    c.printer().setOutputFileName(pdf);
    QVERIFY(c.PrintToPrinter());
    const QList<Placed> printed = placed(c.pages());
    QCOMPARE(printed.size(), preview.size());
    // The sizes are compared first, so the index is valid in both lists. Page, text and box must
    // agree item by item.
    for (qsizetype i = 0; i < preview.size(); ++i) {
        QCOMPARE(printed[i].page, preview[i].page);
        QCOMPARE(printed[i].text, preview[i].text);
        QCOMPARE(printed[i].px, preview[i].px);
    }
    QCOMPARE(pdfPageCount(pdf), c.pages().pageCount());
    const QString text = pdfText(pdf);
    // An empty text is taken to mean that the tool is absent. The comparisons above have already
    // run by then, so just the look into the PDF is skipped.
    if (text.isEmpty())
        QSKIP("pdftotext is not installed");
    // The memo's last line is among the words, so text that outgrew its box must have reached the
    // file too.
    for (const char *s : {"商品名称", "水晶球", "第四行", "合计", "￥128.00", "签字"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);
}

// A data form's labels are sized to their captions on the screen and wrap their text; the
// print's metrics differ from the screen's, yet every label prints whole, at its own size (the
// scale of a shrunk page aside) and in its own colour.
void TestPrintFormControl::labelsPrintWholeInTheirSizeAndColour_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("as laid out") << 1.0;
    QTest::newRow("shrunk to the page") << 0.8;
}

void TestPrintFormControl::labelsPrintWholeInTheirSizeAndColour()
{
    QFETCH(double, scale);
    auto f = form(700, 600);
    // Covers a very short text, fractional point sizes, coloured text, a label without wrapping
    // and one with a line break of its own.
    const struct {
        const char *text;
        double points;
        QColor color;
        bool wrap;
    } labels[] = {{"创建数据窗口", 9, Qt::black, true},
                  {"id", 9, Qt::black, true},
                  {"lbid", 10.5, Qt::black, true},
                  {"商品名称规格", 10.5, QColor(0, 0, 0x80), true},
                  {"销售额差", 12, Qt::red, false},
                  {"第一行\n第二行", 9, Qt::black, true}};
    int y = 10;
    for (const auto &l : labels) {
        const QString text = QString::fromUtf8(l.text);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPointSizeF(l.points);
        const QFontMetrics fm(font);
        // The label gets exactly the width of its widest line on the screen, with nothing to
        // spare. Any line that measures wider in print would wrap or be cut if the box were not
        // adapted.
        int width = 0;
        for (const QString &line : text.split(QLatin1Char('\n')))
            width = std::max(width, fm.horizontalAdvance(line));
        // Height for all the lines, counted as line breaks plus one, and at least 21 pixels.
        auto *label = put<QLabel>(f.get(), 10, y, width,
                                  std::max(21, fm.height() * int(text.count('\n') + 1)), text);
        label->setFont(font);
        label->setWordWrap(l.wrap);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, l.color);
        label->setPalette(p);
        y += 40;
    }
    TPrintFormControl c(f.get(), freePrint());
    c.setScale(scale);
    const QString pdf = m_env->path(QStringLiteral("labels.pdf"));
    c.printer().setOutputFormat(QPrinter::PdfFormat);
    c.printer().setOutputFileName(pdf);
    QVERIFY(c.PrintToPrinter());
    const QList<Report::PlacedItem> &items = c.pages().pages.at(0).items;
    // One item for each label, in the order of their y, which is why items[i] can be checked
    // against labels[i].
    QCOMPARE(items.size(), qsizetype(std::size(labels)));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto &l = labels[i];
        const QString text = QString::fromUtf8(l.text);
        // Joined with a line break here, unlike in placed(), so a caption wrapped in the wrong
        // place shows up as an extra break.
        QCOMPARE(items[i].lines.join(QLatin1Char('\n')), text);
        // The point size shrinks with the page: 10.5 at a scale of 0.8 prints as 8.4.
        QCOMPARE(items[i].style.fontSize, l.points * scale);
        QCOMPARE(items[i].style.color, l.color);
        // Each line fits its box as the print measures it.
        const QFontMetricsF print(Report::layoutFont(items[i].style));
        for (const QString &line : items[i].lines)
            QVERIFY2(print.horizontalAdvance(line) / Report::UnitsPerMm
                         <= items[i].rect.width() - 2 * Report::TextPadMm + 0.01,
                     qPrintable(line));
        QVERIFY(print.height() * items[i].lines.size() / Report::UnitsPerMm
                <= items[i].rect.height() + 0.01);
    }
    const QString printed = pdfText(pdf);
    if (printed.isEmpty())
        QSKIP("pdftotext is not installed");
    // Split into words because a caption broken over two lines would come out as two words.
    // Looking up the whole caption as one word catches that.
    const QStringList words = printed.split(QRegularExpression(QStringLiteral("\\s+")),
                                            Qt::SkipEmptyParts);
    for (const char *whole : {"创建数据窗口", "id", "lbid", "商品名称规格", "销售额差", "第一行",
                              "第二行"})
        QVERIFY2(words.contains(QString::fromUtf8(whole)), qPrintable(printed));
}

// "保存PDF" writes the pages the preview shows.
void TestPrintFormControl::previewSavesItsPagesAsPdf()
{
    auto f = form();
    put<QLabel>(f.get(), 10, 10, 120, 20, QStringLiteral("营业分析表"));
    TPrintFormControl c(f.get(), freePrint());
    TfrmPreviewControl preview(&c);
    // Renders at once, so the test does not have to wait for the preview's timer.
    preview.RefreshPrinter();
    QCOMPARE(preview.action("btnPdf")->text(), QStringLiteral("保存PDF"));
    // Given without an extension; the file is then looked for with ".pdf" added, which the save
    // action has to do.
    const QString pdf = m_env->path(QStringLiteral("saved"));
    // Stands in for the file dialog, which would otherwise wait for a user.
    preview.pdfChooser = [&](QWidget *) { return pdf; };
    preview.action("btnPdf")->trigger();
    QCOMPARE(pdfPageCount(pdf + QStringLiteral(".pdf")), 1);
    const QString text = pdfText(pdf + QStringLiteral(".pdf"));
    // Without pdftotext just this check is left out. Skipping the test here would also lose the
    // cancelled save that follows.
    if (!text.isEmpty())
        QVERIFY2(text.contains(QStringLiteral("营业分析表")), qPrintable(text));
    // Nothing named: nothing is written.
    preview.pdfChooser = [](QWidget *) { return QString(); };
    preview.action("btnPdf")->trigger();
    // Covers both triggers: neither the finished save nor the cancelled one shows a message.
    QVERIFY(m_env->msgs().messages().isEmpty());
}

// The data form's picture fields: an empty one shows the placeholder "图像" on the screen but
// leaves its box empty on paper; a filled one prints in colour, as its preview shows it.
void TestPrintFormControl::picturesPrintInColourWithoutPlaceholder()
{
    Db::Connection conn(QStringLiteral("print"));
    QCOMPARE(TestDb::openFreshLibrary(*m_env, conn), QString());
    Db::run(conn, QStringLiteral("create table zp (mc varchar(10), p1 blob, p2 blob)"));
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    QByteArray png;
    QBuffer buffer(&png);
    // Encodes the picture into png through the buffer; the bytes are what goes into the blob field
    // below.
    QVERIFY(buffer.open(QIODevice::WriteOnly) && red.save(&buffer, "PNG"));
    // The insert names no value for p2, so that field is null and its label is the empty one.
    Db::run(conn, QStringLiteral("insert into zp (mc, p1) values ('相框', :p)"),
            {{QStringLiteral(":p"), png}});
    DataSet ds(conn);
    ds.setSql(QStringLiteral("select * from zp"));
    ds.open();
    DataSource source(&ds);
    DataBinder binder;
    binder.setDataSource(&source);
    auto f = form();
    auto *name = put<QLineEdit>(f.get(), 20, 20, 200, 24);
    binder.bind(name, QStringLiteral("mc"));
    auto *filled = put<QLabel>(f.get(), 20, 60, 160, 120);
    binder.bind(filled, QStringLiteral("p1"));
    auto *empty = put<QLabel>(f.get(), 220, 60, 160, 120);
    binder.bind(empty, QStringLiteral("p2"));
    // What the data form shows in an empty picture field.
    empty->setText(QStringLiteral("图像"));
    // Makes sure the binder has turned the blob into a picture before printing, so the count below
    // tests the print and not the binding.
    QVERIFY(!filled->pixmap().isNull());

    TPrintFormControl c(f.get(), freePrint());
    QCOMPARE(c.printer().colorMode(), QPrinter::Color);
    c.PrintToPreview();
    QCOMPARE(c.pages().pageTexts(0), QStringList{QStringLiteral("相框")});
    int pictures = 0;
    // The comparison adds 1 for each picture item. The empty field must add none, neither as a
    // picture nor through its placeholder text.
    for (const Report::PlacedItem &item : c.pages().pages.at(0).items)
        pictures += item.style.kind == ObjectKind::Picture;
    QCOMPARE(pictures, 1);

    const QString pdf = m_env->path(QStringLiteral("pictures.pdf"));
    c.printer().setOutputFormat(QPrinter::PdfFormat);
    c.printer().setOutputFileName(pdf);
    QVERIFY(c.PrintToPrinter());
    const QString text = pdfText(pdf);
    if (text.isEmpty())
        QSKIP("pdftotext is not installed");
    QVERIFY2(text.contains(QStringLiteral("相框")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("图像")), qPrintable(text));
    // One entry means that one image is in the file, and "rgb" that it was not turned into grey.
    QCOMPARE(pdfImageColours(pdf), QStringList{QStringLiteral("rgb")});
}

void TestPrintFormControl::previewTabsAndNavigation()
{
    auto f = form(700, 3000);
    // The labels stand 1100 pixels apart, so each one lands on a page of its own and the preview
    // has three.
    for (int i = 0; i < 3; ++i)
        put<QLabel>(f.get(), 10, 10 + 1100 * i, 80, 20, QStringLiteral("第%1张").arg(i + 1));
    TPrintFormControl c(f.get(), freePrint());
    c.setPreviewWindow(TPrintFormControl::prvWindow2);
    TfrmPreviewControl preview(&c);
    QCOMPARE(preview.windowTitle(), QStringLiteral("预览窗口"));
    // Creating the window merely schedules the first render. RefreshPrinter() then does it
    // directly.
    QVERIFY(preview.renderTimer()->isActive());
    preview.RefreshPrinter();
    QCOMPARE(preview.pageCount(), 3);
    QCOMPARE(preview.tabs()->count(), 3);
    QVERIFY(!preview.tabs()->isHidden());
    QCOMPARE(preview.tabs()->currentIndex(), 0);
    QCOMPARE(preview.pageImage(0)->objectName(), QStringLiteral("Image1"));
    // After a render the print range reaches to the last page.
    QCOMPARE(preview.toPage()->value(), 3);
    // Going back from the first page, and further down going on from the last, leaves the tab
    // where it is.
    preview.action("btnPrior")->trigger();
    QCOMPARE(preview.tabs()->currentIndex(), 0);
    preview.action("btnLast")->trigger();
    QCOMPARE(preview.tabs()->currentIndex(), 2);
    // In the tabbed layout the image of the current page is the one shown; moving on hides the one
    // before.
    QVERIFY(!preview.pageImage(2)->isHidden());
    QVERIFY(preview.pageImage(0)->isHidden());
    preview.action("btnNext")->trigger();
    QCOMPARE(preview.tabs()->currentIndex(), 2);
    preview.action("btnPrior")->trigger();
    QCOMPARE(preview.tabs()->currentIndex(), 1);
    QVERIFY(!preview.pageImage(1)->isHidden());
    QVERIFY(preview.pageImage(2)->isHidden());

    // One below the other: no tabs, every page shown, 20 pixels between them.
    preview.action("btnStyle")->trigger();
    QCOMPARE(c.PreviewWindow(), TPrintFormControl::prvWindow1);
    QVERIFY(preview.tabs()->isHidden());
    QCOMPARE(preview.tabs()->count(), 0);
    QCOMPARE(preview.pageCount(), 3);
    QCOMPARE(preview.pageImage(0)->y(), 10);
    // QRect's bottom() is the last row inside the rectangle, one less than y plus height. That is
    // why a gap of 20 pixels is written as 21 here.
    QCOMPARE(preview.pageImage(1)->y(), preview.pageImage(0)->geometry().bottom() + 21);
    for (int i = 0; i < 3; ++i)
        QVERIFY(!preview.pageImage(i)->isHidden());
    preview.resize(900, 700);
    // The window has to be on screen and laid out before its scroll bar has a range to move in.
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QScrollBar *bar = preview.scrollArea()->verticalScrollBar();
    preview.action("btnNext")->trigger();
    // One step is a page height plus the gap, so the next page takes the place the previous one
    // had in the view. Last goes to the end of the range instead.
    QCOMPARE(bar->value(), preview.pageImage(0)->height() + 20);
    preview.action("btnLast")->trigger();
    QCOMPARE(bar->value(), bar->maximum());
    preview.action("btnFirst")->trigger();
    QCOMPARE(bar->value(), 0);
}

void TestPrintFormControl::noPrinterStillPreviews()
{
    // Replaces the answer given by init() before the control is created; cleanup() clears it
    // again.
    setPrinterInstalledHook([] { return false; });
    auto f = form();
    put<QLabel>(f.get(), 10, 10, 80, 20, QStringLiteral("无打印机"));
    TPrintFormControl c(f.get(), freePrint());
    // Creating the control without a printer must stay silent, and the page falls back to A4.
    QVERIFY(m_env->msgs().messages().isEmpty());
    const QSizeF a4 = c.PageSizeMm();
    QVERIFY(std::abs(a4.width() - 210) < 0.5 && std::abs(a4.height() - 297) < 0.5);
    TfrmPreviewControl preview(&c);
    preview.RefreshPrinter();
    QCOMPARE(preview.pageCount(), 1);
    QCOMPARE(c.pages().pageTexts(0), QStringList{QStringLiteral("无打印机")});
    // Printing says there is no printer and prints nothing.
    m_env->msgs().expect(QStringLiteral("没有安装打印机"));
    // The expected message is announced before the action that raises it. An empty pending list
    // afterwards shows that it did appear.
    preview.action("btnPrint")->trigger();
    QVERIFY(m_env->msgs().pending().isEmpty());
}

void TestPrintFormControl::wrongPrintRangeIsRefused()
{
    auto f = form();
    put<QLabel>(f.get(), 10, 10, 80, 20, QStringLiteral("范围"));
    TPrintFormControl c(f.get(), freePrint());
    const QString pdf = m_env->path(QStringLiteral("range.pdf"));
    c.printer().setOutputFormat(QPrinter::PdfFormat);
    c.printer().setOutputFileName(pdf);
    TfrmPreviewControl preview(&c);
    preview.RefreshPrinter();
    preview.show();
    // First page after last page: 3 to 2 cannot be printed.
    preview.fromPage()->setValue(3);
    preview.toPage()->setValue(2);
    m_env->msgs().expect(QStringLiteral("选择输出页错误!"));
    preview.action("btnPrint")->trigger();
    QCOMPARE(m_env->msgs().messages().last().caption, QStringLiteral("系统提示"));
    // The range is refused before any output starts, so not even an empty file is left.
    QVERIFY(!QFile::exists(pdf));
    // From 3 to 3 is in order and accepted, although the form fills a single page; the file still
    // has one page.
    preview.toPage()->setValue(3);
    preview.action("btnPrint")->trigger();
    QCOMPARE(pdfPageCount(pdf), 1);

    // The printer set-up: the paper chosen there is the page of the render that follows.
    Modal::setSink([](QDialog &d) {
        // The sink receives whatever dialog is run modally. The cast holds because the set-up
        // action opens a print dialog, whose printer is changed here as a user would change it.
        auto &dialog = static_cast<QPrintDialog &>(d);
        dialog.printer()->setPageSize(QPageSize(QPageSize::A5));
        return int(QDialog::Accepted);
    });
    preview.action("btnSetup")->trigger();
    // The sink is global, so it is removed before a later dialog could reach it.
    Modal::setSink(nullptr);
    // The preview has rendered again as part of the action: its page image is already 210 mm high,
    // the height of A5.
    QCOMPARE(preview.pageImage(0)->height(), qRound(210 * PxPerMm));
}

void TestPrintFormControl::screenshots()
{
    // A data form's page: labels, fields, a memo, a picture, decorations, two pages long.
    auto f = form(760, 1300);
    QPixmap logo(60, 40);
    logo.fill(QColor(200, 60, 60));
    int y = 20;
    const char *fields[][2] = {{"商品编号", "LP-0001"}, {"商品名称", "水晶音乐盒"},
                               {"规格", "12cm"},        {"进价", "￥58.00"},
                               {"售价", "￥98.00"}};
    for (const auto &fv : fields) {
        put<QLabel>(f.get(), 20, y + 3, 80, 20, QString::fromUtf8(fv[0]));
        put<QLineEdit>(f.get(), 110, y, 220, 24, QString::fromUtf8(fv[1]));
        // Five rows of 34 pixels leave y at 190, and the line, memo and shape below are placed
        // relative to that.
        y += 34;
    }
    put<QLabel>(f.get(), 420, 20, 120, 80)->setPixmap(logo);
    put<QCheckBox>(f.get(), 420, 110, 120, 20, QStringLiteral("在售"))->setChecked(true);
    auto *line = put<QFrame>(f.get(), 20, y + 5, 700, 2);
    PrintKind::declare(line, PrintKind::Bevel, PrintKind::BevelTopLine);
    auto *memo = put<QPlainTextEdit>(f.get(), 20, y + 20, 600, 60);
    memo->setPlainText(QStringLiteral("节日礼品，包装精美。\n易碎，轻拿轻放。\n每箱 24 只。"));
    auto *shape = put<QFrame>(f.get(), 640, y + 20, 80, 60);
    PrintKind::declare(shape, PrintKind::Shape, PrintKind::ShapeRoundRect);
    // Far enough down to open the second page that the checks below count on.
    put<QLabel>(f.get(), 20, 1200, 200, 20, QStringLiteral("经手人：＿＿＿＿"));
    TPrintFormControl c(f.get(), freePrint());
    // Both layouts are taken from the same control. Each gets a new preview window, which picks up
    // the layout set just before.
    for (const auto layout : {TPrintFormControl::prvWindow1, TPrintFormControl::prvWindow2}) {
        c.setPreviewWindow(layout);
        TfrmPreviewControl preview(&c);
        preview.resize(1000, 800);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        preview.RefreshPrinter();
        QCOMPARE(preview.pageCount(), 2);
        // Lets pending layout and paint events run, so the grab shows the finished pages.
        QCoreApplication::processEvents();
        QVERIFY(preview.grab().save(screenshotPath(
            layout == TPrintFormControl::prvWindow1 ? QStringLiteral("form_preview_pages.png")
                                                    : QStringLiteral("form_preview_tabs.png"))));
    }
    QString error;
    QStringList written;
    // Writes one picture for each page and lists the files in written, hence two for this form.
    QVERIFY2(c.pages().writePng(screenshotPath(QStringLiteral("form_print.png")), 96, &error,
                                &written),
             qPrintable(error));
    QCOMPARE(written.size(), 2);
}

// Creates the QApplication that widgets need before running the slots. The moc file is included
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestPrintFormControl)
#include "tst_printformcontrol.moc"
