// Printing a control as it looks: pages cut from its height, offsets from "tiq2000.Ini".
#include "platform/report/PrintFormControl.h"
#include "platform/settings/ProfileFile.h"
#include "support/PdfText.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// The first pixel row of the page (rasterised at 72 dpi) that holds dark ink: -1 when none,
// -2 when the page could not be rasterised. The control is drawn as a picture, so its text is
// found as ink rather than as text.
int firstDarkRow(const QString &pdf, int page)
{
    const QString base = pdf + QStringLiteral(".page");
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
             QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page),
             QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"), pdf, base});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return -2;
    const QImage img(base + QStringLiteral(".png"));
    QFile::remove(base + QStringLiteral(".png"));
    if (img.isNull())
        return -2;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 100)
                return y;
    return -1;
}

} // namespace

class TestPrintFormControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup() { m_env.reset(); }
    void offsetsFromTheIniFile();
    void tallControlSpansPages();

private:
    std::unique_ptr<TestEnv> m_env;
};

void TestPrintFormControl::offsetsFromTheIniFile()
{
    QCOMPARE(TPrintFormControl::SettingsFileName(), m_env->home() + "tiq2000.Ini");
    QCOMPARE(TPrintFormControl::SettingsSection(), QStringLiteral("PrintControl"));
    QCOMPARE(TPrintFormControl::OffsetX(), 25);
    QCOMPARE(TPrintFormControl::OffsetY(), 25);
    ProfileFile ini(TPrintFormControl::SettingsFileName());
    QVERIFY(ini.writeString("Application", "Name", "Shop"));
    QVERIFY(ini.writeInteger("Shop", "X", 7));
    QVERIFY(ini.writeInteger("Shop", "Y", 300));
    QVERIFY(ini.writeInteger("PrintControl", "Y", 1));
    QCOMPARE(TPrintFormControl::SettingsSection(), QStringLiteral("Shop"));
    QCOMPARE(TPrintFormControl::OffsetX(), 7);
    QCOMPARE(TPrintFormControl::OffsetY(), 300);

    // A page 1000 high at scale 1 holds 1000 less the offset of the control.
    const auto slices = TPrintFormControl::PageSlices(QSize(200, 2000), QSizeF(800, 1000), 1.0,
                                                      7, 300);
    QCOMPARE(slices.size(), 3);
    QCOMPARE(slices.at(0), QRect(0, 0, 200, 700));
    QCOMPARE(slices.at(2), QRect(0, 1400, 200, 600));
    QCOMPARE(TPrintFormControl::PageSlices(QSize(200, 2000), QSizeF(800, 1000), 2.0, 0, 0).size(),
             4);
    QVERIFY(TPrintFormControl::PageSlices(QSize(), QSizeF(800, 1000), 1.0, 0, 0).isEmpty());
}

void TestPrintFormControl::tallControlSpansPages()
{
    QWidget card;
    card.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    card.resize(500, 2600);
    auto *top = new QLabel(QStringLiteral("TOPMARK"), &card);
    top->move(10, 5);
    auto *bottom = new QLabel(QStringLiteral("BOTTOMMARK"), &card);
    bottom->move(10, 2550);
    TPrintFormControl control(nullptr);
    control.SetControl(&card);
    QCOMPARE(control.control(), &card);

    const QString pdf = m_env->path(QStringLiteral("card.pdf"));
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const int pages = control.PrintTo(&printer);
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    QCOMPARE(pdfPageCount(pdf), pages);
    const int firstDark = firstDarkRow(pdf, 1);
    if (firstDark == -2)
        QSKIP("pdftoppm is not installed");
    QVERIFY(firstDark >= 0);                   // TOPMARK on the first page
    QCOMPARE(firstDarkRow(pdf, 2), -1);        // nothing in the middle of the card
    QVERIFY(firstDarkRow(pdf, pages) >= 0);    // BOTTOMMARK on the last

    // A larger top offset leaves less of the control on each page.
    ProfileFile ini(TPrintFormControl::SettingsFileName());
    QVERIFY(ini.writeInteger("PrintControl", "Y", 600));
    QPrinter second(QPrinter::ScreenResolution);
    second.setOutputFormat(QPrinter::PdfFormat);
    second.setOutputFileName(m_env->path(QStringLiteral("card2.pdf")));
    QVERIFY(control.PrintTo(&second) > pages);
    // ... and starts it lower on the paper.
    QVERIFY(firstDarkRow(m_env->path(QStringLiteral("card2.pdf")), 1) > firstDark + 100);
}

QTEST_MAIN(TestPrintFormControl)
#include "tst_printformcontrol.moc"
