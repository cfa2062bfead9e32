// What the program loads at its start: the libraries that most of its uses never need
// (multimedia, the statistics' charts, the office formats, ODBC, bar codes, the network) are
// loaded at their first use, not with the program. The program is started as the road tests
// start it, with every subsystem installed as main() does, on the delivered library, admin
// logged in; then the process's own map of files says what was loaded.

#include "apps/AppsInstall.h"
#include "bars3d/Bars3dModule.h"
#include "charts/ChartsModule.h"
#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/Login.h"
#include "grid/GridInstall.h"
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "media/MediaModule.h"
#include "platform/db/Connection.h"
#include "platform/db/OdbcSources.h"
#include "platform/office/XlsxWriter.h"
#include "platform/report/Barcode.h"
#include "platform/settings/ProfileFile.h"
#include "platform/settings/ProgramModule.h"
#include "pos/PosWindows.h"
#include "shop/ShopWindows.h"
#include "stock/StockWindows.h"
#include "support/ModalScript.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include <memory>

namespace {

// The file names (without their versions) of the shared objects mapped into this process.
QSet<QString> mappedLibraries()
{
    QSet<QString> names;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return names;
    static const QRegularExpression so(QStringLiteral("/([^/\\s]+\\.so)[.0-9]*\\s*$"));
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QRegularExpressionMatch m = so.match(QString::fromLocal8Bit(line));
        if (m.hasMatch())
            names.insert(m.captured(1));
    }
    return names;
}

const char *const Deferred[] = {
    "libtiq_media.so", "libQt6Multimedia.so", "libQt6MultimediaWidgets.so", "libpulse.so",
    "libtiq_charts.so", "libQt6Charts.so", "libQt6OpenGLWidgets.so",
    "libtiq_bars3d.so", "libQt6DataVisualization.so", "libQt6Quick.so", "libQt6Qml.so",
    "libQt6Network.so", "libgssapi_krb5.so", "libcurl.so",
    "libxlsxwriter.so", "libcrypto.so", "libzip.so", "libmdb.so", "libfreexl.so", "libshp.so",
    "libpx.so", "libgsf-1.so", "libodbc.so", "libzint.so",
};

} // namespace

class TestStartLibraries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadedAtFirstUseOnly();
};

void TestStartLibraries::loadedAtFirstUseOnly()
{
    TestEnv env;
    QVERIFY(QDir().mkpath(env.path("data")));
    const QString built = qEnvironmentVariable("TIQ_BUILD_DIR");
    QVERIFY(QFile::copy(built + QStringLiteral("/data/vazudez.tiq"),
                        env.path("data/vazudez.tiq")));
    QVERIFY(QFile::copy(built + QStringLiteral("/index.htm"), env.path("index.htm")));
    ProfileFile(env.path("ini\\tiq2000.ini")).writeBool("Control", "Link", true);
    AppServices::clear();
    InstallGridWindow();
    InstallApps();
    InstallShopWindows();
    InstallPosWindows();
    InstallStockWindows();
    InstallMainWindow();
    SetLoginQuitHook([] {});
    ModalScript script;
    script.on<TfrmLogin>("log in as admin", [](TfrmLogin *d) {
        if (d->ComboUser->isVisible())
            d->ComboUser->setCurrentIndex(d->ComboUser->findText(QStringLiteral("admin")));
        else
            d->UName->setText(QStringLiteral("admin"));
        d->Password->clear();
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    // Built as main() builds it: what the window keeps hidden comes after its first paint.
    auto main = std::make_unique<TfrmMain>(nullptr, TfrmMain::Build::VisibleFirst);
    QVERIFY(!main->findChild<QTreeWidget *>(QStringLiteral("TreeView1")));
    main->show();
    main->FormActivate();
    QCoreApplication::processEvents();
    QCOMPARE(CurUserName, QStringLiteral("admin"));
    QVERIFY(main->isVisible());
    for (const char *name : {"TreeView1", "TreeView2", "TreeView3", "Panel_DB", "Panel_wait"})
        QVERIFY2(main->findChild<QWidget *>(QLatin1String(name)), name);
    // The pane's stack in its order: the navigation bar, then the three trees.
    const auto *stack = main->findChild<QStackedWidget *>(QStringLiteral("PaneStack"));
    QCOMPARE(stack->count(), 4);
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(stack->widget(i)->objectName(), QStringLiteral("TreeView%1").arg(i));
    // The start page, asked for before the login, comes behind it.
    QTRY_VERIFY_WITH_TIMEOUT(!main->findChild<QTextBrowser *>(QStringLiteral("WebBrowser1"))
                                  ->toPlainText()
                                  .isEmpty(),
                             120000);

    QSet<QString> mapped = mappedLibraries();
    QVERIFY2(mapped.contains(QStringLiteral("libQt6Widgets.so")), "the map was not read");
    for (const char *name : Deferred)
        QVERIFY2(!mapped.contains(QLatin1String(name)), name);

    // Each comes when it is first asked for, from the program folder of the build.
    QString error;
    QVERIFY2(LoadProgramModule<Bars3d::Module>("bars3d", QStringLiteral("三维图表"), &error),
             qPrintable(error));
    QVERIFY2(LoadProgramModule<Charts::Module>("charts", QStringLiteral("统计图"), &error),
             qPrintable(error));
    QVERIFY2(LoadMediaModule(QStringLiteral("音乐播放"), &error), qPrintable(error));
    Db::odbcDataSources(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!Report::code128Bars(QStringLiteral("6901234567892")).isEmpty());
    {
        XlsxWriter book(env.path("first.xlsx"));
        book.text(0, 0, QStringLiteral("商品"));
        book.commit();
    }
    QVERIFY(QFile::exists(env.path("first.xlsx")));
    mapped = mappedLibraries();
    for (const char *name :
         {"libtiq_bars3d.so", "libQt6DataVisualization.so", "libtiq_charts.so", "libtiq_media.so",
          "libQt6Multimedia.so", "libodbc.so", "libzint.so", "libxlsxwriter.so"})
        QVERIFY2(mapped.contains(QLatin1String(name)), name);
    QVERIFY2(!LoadProgramModule("none", QStringLiteral("试验"), &error), "a module out of nothing");
    QVERIFY2(error.contains(QStringLiteral("libtiq_none.so"))
                 && error.contains(QStringLiteral("试验")),
             qPrintable(error));

    main.reset();
    AppServices::clear();
    SetLoginQuitHook(nullptr);
    InstallMainWindow();
}

QTEST_MAIN(TestStartLibraries)
#include "tst_startlibraries.moc"
