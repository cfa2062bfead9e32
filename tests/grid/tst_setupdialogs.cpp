// The small set-up dialogs of the grid: calculated field, font, print set-up, print range.
#include "support/TestSupport.h"

#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "grid/Font.h"
#include "grid/PrintRangeSet.h"
#include "grid/calcfield.h"
#include "grid/printset.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/VclColor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

// Set as CurAppTitle by init() and used by gridIni() for the section name, here "礼品库存Grid", so
// what the dialogs store and what the tests read back meet under one title.
const QString Title = QStringLiteral("礼品库存");
// Kept at file scope so that the insert-file hook, a lambda that captures nothing, can reach the
// path insertFile() sets for the current data row.
QString g_insertPath;

// Reads one key of the grid's section. The fallback "<missing>" lets a test tell a key that was
// not written from one stored empty.
QString gridIni(const QString &key)
{
    return ShopIni().readString(Title + "Grid", key, QStringLiteral("<missing>"));
}

} // namespace

// The dialogs run without a user: a hook gets the dialog, changes its widgets, clicks a button and
// returns the dialog's result. QVERIFY and QCOMPARE can't be used in a hook that returns int,
// since they leave with a bare return; a hook that finds wrong starting values returns Rejected
// instead, and the check on the calling function then fails.
class TstSetupDialogs : public QObject
{
    Q_OBJECT

private:
    // Made anew for each test function and each data row, so settings stored by one don't reach
    // the next.
    std::unique_ptr<TestEnv> m_env;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        CurAppTitle = Title;
    }
    // QtTest calls this after a failed test too, so the environment is gone before init() builds
    // the next one.
    void cleanup() { m_env.reset(); }

    // ---- calculated field -------------------------------------------------------------------

    void calcFieldEditor()
    {
        // All three are passed in to fill the dialog and carry the edited values out again.
        QString name = "利润", expression = "(dj-jj)*sl";
        bool round = false;
        SetCalcFieldHook([](TfrmCalc &d) {
            // The cast gives both return statements the type int, as a lambda without a declared
            // return type needs.
            if (d.Edit3->text() != u"利润" || d.Edit2->text() != u"(dj-jj)*sl"
                || d.chkRound->isChecked())
                return int(QDialog::Rejected);
            d.Edit3->setText("毛利");
            d.Edit2->setText("dj-jj");
            d.chkRound->setChecked(true);
            d.btnOK->click();
            return d.result();
        });
        QVERIFY(EditCalcField(name, expression, round));
        QCOMPARE(name, QStringLiteral("毛利"));
        QCOMPARE(expression, QStringLiteral("dj-jj"));
        QVERIFY(round);

        // Edit3 is changed before the cancel, so a dialog that wrote straight through to the
        // caller's variables would be caught by the comparisons below.
        SetCalcFieldHook([](TfrmCalc &d) {
            d.Edit3->setText("丢弃");
            d.btnCancel->click();
            return d.result();
        });
        QVERIFY(!EditCalcField(name, expression, round));
        QCOMPARE(name, QStringLiteral("毛利"));
        QVERIFY(round);

        // Built directly, not through EditCalcField(), so no hook runs and the window can be shown
        // and drawn.
        TfrmCalc d("新字段", QString(), true);
        QCOMPARE(d.windowTitle(), QStringLiteral("计算字段"));
        QCOMPARE(d.Edit2->toolTip(), QStringLiteral("字段间的四则运算，比如：字段A+字段B-字段C"));
        QCOMPARE(d.chkRound->toolTip(), QStringLiteral("计算字段的值取整"));
        d.show();
        QVERIFY(d.grab().save(screenshotPath("dialog_calcfield.png")));
    }

    // ---- font -------------------------------------------------------------------------------

    void fontSizes_data()
    {
        QTest::addColumn<bool>("scalable");
        QTest::addColumn<QList<int>>("own");
        QTest::addColumn<QList<int>>("expected");
        const QList<int> standard = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
        QTest::newRow("scalable") << true << QList<int>() << standard;
        // A scalable font ignores sizes of its own: 7 and 13 don't appear in the result.
        QTest::newRow("scalable with own sizes") << true << QList<int>({7, 13}) << standard;
        // A raster font offers just its own sizes, sorted and without repeats: 12, 8, 10, 8
        // becomes 8, 10, 12.
        QTest::newRow("raster, in order once") << false << QList<int>({12, 8, 10, 8})
                                               << QList<int>({8, 10, 12});
        // The standard list is no fallback for a raster font; without sizes of its own the result
        // is empty.
        QTest::newRow("raster without sizes") << false << QList<int>() << QList<int>();
    }
    void fontSizes()
    {
        QFETCH(bool, scalable);
        QFETCH(QList<int>, own);
        QFETCH(QList<int>, expected);
        QCOMPARE(FontSizesOf(scalable, own), expected);
    }

    // The installed CJK font scales; a family that is not installed ("MS Sans Serif" is the
    // stored default) offers the sizes of its stand-in instead of none.
    void installedFontSizes()
    {
        // A precondition of the machine the test runs on: without this font the size count below
        // would say nothing about FillFontSizes().
        QVERIFY(QFontDatabase::families().contains("WenQuanYi Micro Hei"));
        // 16 is the length of the standard list in fontSizes_data().
        QCOMPARE(FillFontSizes("WenQuanYi Micro Hei").size(), 16);
        QVERIFY(!FillFontSizes("MS Sans Serif").isEmpty());
    }

    void styleNames_data()
    {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<QString>("name");
        QTest::newRow("regular") << false << false << false << "常规";
        QTest::newRow("italic") << false << true << false << "倾斜";
        QTest::newRow("bold") << true << false << false << "加粗";
        QTest::newRow("bold italic") << true << true << false << "加粗 倾斜";
        // The four names cover bold and italic only. An underlined font gets an empty name, even
        // when it is bold as here, rather than the nearest match.
        QTest::newRow("underlined") << true << false << true << "";
    }
    void styleNames()
    {
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        QFETCH(QString, name);
        QFont f("WenQuanYi Micro Hei", 10);
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(underline);
        QCOMPARE(FontStyleName(f), name);
    }

    // "加粗 倾斜" chosen for the title font is stored with the "Title" prefix (the content
    // font's keys stay untouched) and shows again once the grid has it.
    void titleFontRoundTrip()
    {
        DataGrid grid;
        grid.setTitleFont(QFont("WenQuanYi Micro Hei", 11));
        // Three different bytes, so a swap of red and blue shows: the dialog must report 0x563412,
        // with red in the lowest byte.
        grid.setTitleColor(QColor(0x12, 0x34, 0x56));
        // The second argument picks the font to edit: false for the titles, true for the content,
        // as contentFontColour() uses it.
        TfrmFont d(&grid, false);
        QCOMPARE(d.windowTitle(), QStringLiteral("字体设置"));
        QCOMPARE(d.edtName->text(), QStringLiteral("WenQuanYi Micro Hei"));
        QCOMPARE(d.edtStyle->text(), QStringLiteral("常规"));
        QCOMPARE(d.edtSize->text(), QStringLiteral("11"));
        QCOMPARE(d.lstSize->currentItem()->text(), QStringLiteral("11"));
        QCOMPARE(d.chosenColor(), 0x563412);

        // Picking items copies them into the edits.
        const auto pick = [](QListWidget *list, const QString &text) {
            QListWidgetItem *item = list->findItems(text, Qt::MatchExactly).value(0);
            QVERIFY(item);
            list->setCurrentItem(item);
            Q_EMIT list->itemClicked(item);
        };
        pick(d.lstSize, "14");
        pick(d.lstStyle, "加粗 倾斜");
        QCOMPARE(d.edtSize->text(), QStringLiteral("14"));
        d.btnOK->click();
        QCOMPARE(gridIni("TitleFontSize"), QStringLiteral("14"));
        QCOMPARE(gridIni("TitleFontStyle"), QStringLiteral("加粗 倾斜"));
        QCOMPARE(gridIni("TitleFontName"), QStringLiteral("WenQuanYi Micro Hei"));
        // The colour is stored in decimal: 0x563412 is written as 5649426.
        QCOMPARE(gridIni("TitleColor"), QString::number(0x563412));
        QCOMPARE(gridIni("FontSize"), QStringLiteral("<missing>"));

        // The test hands the font to the grid itself. The second dialog must turn bold plus italic
        // back into the one style name and select that entry in the list.
        QFont title("WenQuanYi Micro Hei", 14);
        title.setBold(true);
        title.setItalic(true);
        grid.setTitleFont(title);
        TfrmFont again(&grid, false);
        QCOMPARE(again.edtStyle->text(), QStringLiteral("加粗 倾斜"));
        QCOMPARE(again.lstStyle->currentItem()->text(), QStringLiteral("加粗 倾斜"));
    }

    // The default text colour is stored as clWindowText; a colour from the chooser as $BBGGRR;
    // cancelling the chooser keeps the colour before.
    void contentFontColour()
    {
        DataGrid grid;
        grid.setContentFont(QFont("MS Sans Serif", 9));
        SetColorChooserHook([](const QColor &) { return QColor(0xFF, 0xFB, 0xF0); });
        SetGridFontHook([](TfrmFont &d) {
            // The grid was given no text colour, so the dialog must begin with clWindowText.
            if (d.chosenColor() != clWindowText || d.edtName->text() != u"MS Sans Serif")
                return int(QDialog::Rejected);
            // The last entry of the box opens the colour chooser. Setting the index from code
            // doesn't emit activated, so the signal is sent by hand.
            d.cbColor->setCurrentIndex(d.cbColor->count() - 1);
            Q_EMIT d.cbColor->activated(d.cbColor->count() - 1);
            d.btnOK->click();
            return d.result();
        });
        QVERIFY(ShowGridFontDialog(&grid, true));
        // Red FF, green FB and blue F0 from the chooser become 0xF0FBFF, since blue is the highest
        // byte.
        QCOMPARE(gridIni("Color"), QString::number(0xF0FBFF));
        QCOMPARE(gridIni("FontName"), QStringLiteral("MS Sans Serif"));
        QCOMPARE(gridIni("FontSize"), QStringLiteral("9"));
        QCOMPARE(gridIni("FontStyle"), QStringLiteral("常规"));

        // A default QColor is invalid, which is how a cancelled chooser answers.
        SetColorChooserHook([](const QColor &) { return QColor(); });
        TfrmFont d(&grid, true);
        // In this byte order 0x0000FF is red. It differs from the default, so a cancel that fell
        // back to clWindowText would be noticed.
        d.setChosenColor(0x0000FF);
        d.cbColor->setCurrentIndex(d.cbColor->count() - 1);
        Q_EMIT d.cbColor->activated(d.cbColor->count() - 1);
        QCOMPARE(d.chosenColor(), 0x0000FF);
        d.show();
        QVERIFY(d.grab().save(screenshotPath("dialog_font.png")));
    }

    void colourNumbers_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("color");
        QTest::newRow("cream") << 0xF0FBFF << QColor(0xFF, 0xFB, 0xF0);
        QTest::newRow("red") << 0x0000FF << QColor(Qt::red);
        QTest::newRow("navy") << 0x800000 << QColor(0, 0, 0x80);
    }
    void colourNumbers()
    {
        QFETCH(int, value);
        QFETCH(QColor, color);
        // Both directions are checked, so each row must convert there and back without loss: navy,
        // 0x800000, has only its blue byte set.
        QCOMPARE(VclColor(value), color);
        QCOMPARE(ColorToVcl(color), value);
    }

    // ---- print set-up -----------------------------------------------------------------------

    // Texts, fonts and the before/after texts round-trip; the header centre is trimmed.
    void printSetupRoundTrip()
    {
        DataGrid grid;
        GridPrinter printer(grid);
        // The order is left, centre, right, font. The spaces round the centre text are there to be
        // trimmed.
        printer.PageHeader = {"左上", "  礼品库存表  ", "右上", QFont("WenQuanYi Micro Hei", 12)};
        printer.PageFooter.left = "制表人";
        printer.BeforeGridText = "<p><b>说明</b>：本月盘点</p>";
        printer.AfterGridText = "审核：";
        // Read from the printer before the dialog opens, so the test holds whatever the default
        // footer is.
        const QString footerCenter = printer.PageFooter.center;

        TfrmPrintSet d(printer);
        QCOMPARE(d.windowTitle(), QStringLiteral("表格打印设置"));
        // Still untrimmed in the dialog; the spaces go when OK writes the text back, as checked
        // below.
        QCOMPARE(d.memHeadCenter->toPlainText(), QStringLiteral("  礼品库存表  "));
        QCOMPARE(d.memFootCenter->toPlainText(), footerCenter);
        QCOMPARE(d.reBefore->toPlainText(), QStringLiteral("说明：本月盘点"));
        QCOMPARE(d.pnlHeadFont->panelFont().pointSize(), 12);
        // The hook changes the font in place, and true stands for an accepted choice. Only the
        // footer's panel is asked to choose, so the header must keep its 12 points while the
        // footer gets 15.
        SetFontChooserHook([](QFont &f) {
            f.setPointSize(15);
            return true;
        });
        d.pnlFootFont->choose();
        d.btnOK->click();

        QCOMPARE(printer.PageHeader.center, QStringLiteral("礼品库存表"));
        QCOMPARE(printer.PageHeader.left, QStringLiteral("左上"));
        QCOMPARE(printer.PageFooter.left, QStringLiteral("制表人"));
        QCOMPARE(printer.PageFooter.center, footerCenter);
        // The markup must come back exactly as given. QTextEdit's own toHtml() would return a
        // whole HTML document instead of this one paragraph.
        QCOMPARE(printer.BeforeGridText, QStringLiteral("<p><b>说明</b>：本月盘点</p>"));
        QCOMPARE(printer.AfterGridText, QStringLiteral("审核："));
        QCOMPARE(printer.PageHeader.font.pointSize(), 12);
        QCOMPARE(printer.PageFooter.font.pointSize(), 15);
    }

    // "插入页码" types into the text box that has the focus, at its cursor.
    void pageNumber()
    {
        DataGrid grid;
        GridPrinter printer(grid);
        // Two spaces, so that the marker can go between them: position 2 is after "第" and the
        // first space.
        printer.PageFooter.center = "第  页";
        TfrmPrintSet d(printer);
        // The footer's page has to be in front before its text box can take the focus.
        d.PageControl1->setCurrentIndex(3);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.activateWindow();
        d.memFootCenter->setFocus();
        QTextCursor c = d.memFootCenter->textCursor();
        c.setPosition(2);
        d.memFootCenter->setTextCursor(c);
        // click() from code doesn't move the focus, so the text box still has it when the button's
        // handler runs.
        d.btnPageNo->click();
        QCOMPARE(d.memFootCenter->toPlainText(), QStringLiteral("第 &[page] 页"));
        QVERIFY(d.grab().save(screenshotPath("dialog_printset.png")));
        d.btnOK->click();
        // The marker is stored as typed; no page number replaces it at this stage.
        QCOMPARE(printer.PageFooter.center, QStringLiteral("第 &[page] 页"));
    }

    // "插入文件": a text file as text, a rich-text file as its plain text; cancelling the
    // dialog leaves the printer alone.
    void insertFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("txt utf-8") << "a.txt" << QString("盘点说明\n第二行").toUtf8()
                                   << "盘点说明\n第二行";
        // The same word as GBK bytes. They aren't valid UTF-8, since \xcc can't continue a
        // sequence begun by \xc5, so reading every text file as UTF-8 would fail this row.
        QTest::newRow("txt gbk") << "b.txt" << QByteArray("\xc5\xcc\xb5\xe3") << "盘点";
        // The escaped bytes need the code page named by \ansicpg936, and the "x;" of the font
        // table must not turn up in the text.
        QTest::newRow("rtf") << "c.rtf"
                             << QByteArray("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 x;}}"
                                           "\\f0 \\'c5\\'cc\\'b5\\'e3 ok\\par}")
                             << "盘点 ok";
    }
    void insertFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        g_insertPath = m_env->path(name);
        QFile f(g_insertPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        SetInsertFileHook([] { return g_insertPath; });

        DataGrid grid;
        GridPrinter printer(grid);
        printer.AfterGridText = "不变";
        TfrmPrintSet d(printer);
        d.btnBeforeFile->click();
        // Trimmed because the closing \par of the rich-text row may leave a line break at the end.
        QCOMPARE(d.reBefore->toPlainText().trimmed(), text);
        d.btnCancel->click();
        QVERIFY(printer.BeforeGridText.isEmpty());

        // A second dialog on the same printer, this time confirmed: a text nobody edited passes
        // through OK unchanged.
        QVERIFY(ShowGridPrintSetupConfirmed(printer));
        QCOMPARE(printer.AfterGridText, QStringLiteral("不变"));
    }

    // ---- print range ------------------------------------------------------------------------

    void printRange()
    {
        // Values that a cancelled dialog must leave alone, although its hook picks another range
        // and 5 copies first.
        PrintCopies = 3;
        PrintPreview = false;
        PrintWithTemplate = true;
        SetPrintRangeHook([](TfrmPrint &d) {
            d.RangeGroup->button(2)->setChecked(true);
            d.UpDown1->setValue(5);
            d.btnCancel->click();
            return d.result();
        });
        // Cancel gives -1; OK gives the id of the checked range button, 2 and then 1 below.
        QCOMPARE(ShowPrintRangeDialog(), -1);
        QCOMPARE(PrintCopies, 3);
        QVERIFY(!PrintPreview);
        QVERIFY(PrintWithTemplate);

        SetPrintRangeHook([](TfrmPrint &d) {
            // The dialog starts from its own defaults: the copies stand at 1 although PrintCopies
            // is 3, and nothing remains of the cancelled choices.
            if (d.RangeGroup->checkedId() != 0 || d.UpDown1->value() != 1
                || !d.CheckBox2->isChecked())
                return int(QDialog::Rejected);
            d.RangeGroup->button(2)->setChecked(true);
            d.UpDown1->setValue(5);
            d.CheckBox1->setChecked(true);
            d.btnOK->click();
            return d.result();
        });
        QCOMPARE(ShowPrintRangeDialog(), 2);
        QCOMPARE(PrintCopies, 5);
        QVERIFY(!PrintPreview);
        QVERIFY(!PrintWithTemplate);

        SetPrintRangeHook([](TfrmPrint &d) {
            d.RangeGroup->button(1)->setChecked(true);
            d.btnOK->click();
            return d.result();
        });
        QCOMPARE(ShowPrintRangeDialog(), 1);
        // The 5 copies of the run before aren't carried over; the new dialog began at 1 again.
        QCOMPARE(PrintCopies, 1);
        QVERIFY(PrintPreview);

        TfrmPrint d;
        QCOMPARE(d.windowTitle(), QStringLiteral("打印设置"));
        QCOMPARE(d.UpDown1->minimum(), 1);
        d.show();
        QVERIFY(d.grab().save(screenshotPath("dialog_printrange.png")));
    }

private:
    // Outside the slots section, so QtTest doesn't run it as a test. It installs a hook that only
    // clicks OK, then returns whether the set-up was confirmed.
    static bool ShowGridPrintSetupConfirmed(GridPrinter &printer)
    {
        SetPrintSetupHook([](TfrmPrintSet &d) {
            d.btnOK->click();
            return d.result();
        });
        return ShowGridPrintSetup(printer);
    }
};

// Supplies main() with the application object the widgets need. The moc file is included because
// the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TstSetupDialogs)
#include "tst_setupdialogs.moc"
