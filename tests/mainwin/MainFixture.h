#pragma once

// A logged-in main window over a small catalogue, with recorders in place of the registry's
// windows, the grid window, the statistics wizard and the desktop launcher.

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "support/StubGridWindow.h"
#include "core/Login.h"
#include "core/SystemTables.h"
#include "core/WindowNames.h"
#include "MainScript.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/Launcher.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace MainFixture {

struct CatalogRow {
    QString parent;
    QString child;
    QString title;
    QString flag;
    QString table;
    QString exe = {};
    QString filter = {};
    QString dept = {};
    QString groupField = {};
    QVariant shared = 1;
    QString owner = {};
};

inline int addRow(const CatalogRow &r)
{
    if (!UserFixture::exec("insert into usys_system (parent, child, AppTitle, Flag, FirstTable, "
                           "ExeFileName, sFilter, DeptidName, GroupField, ShareFlag, Owner, "
                           "dispID) values (?,?,?,?,?,?,?,?,?,?,?,?)",
                           {r.parent, r.child, r.title, r.flag, r.table, r.exe, r.filter, r.dept,
                            r.groupField, r.shared, r.owner, 1}))
        return 0;
    return UserFixture::scalar("select max(id) from usys_system").toInt();
}

// The shop's catalogue: directories, a data window, a table window, shop functions, an
// external program, a web address and a sound.
inline QList<CatalogRow> shopCatalogue()
{
    return {
        {"0", "A00001", "商品管理", "", ""},
        {"A00001", "A00002", "商品资料", "0", "spxx"},
        {"A00001", "A00003", "库存查询", "1", "kc"},
        {"A00001", "A00004", "空窗口", "0", ""},
        {"0", "A00005", "业务", "", ""},
        {"A00005", "A00006", "采购进货", "3", ""},
        {"A00005", "A00007", "商品信息", "3", "", {}, {}, {}, {}, 0},
        {"0", "A00008", "工具", "", ""},
        {"A00008", "A00009", "计算器", "2", "", "tools\\calc.sh"},
        {"A00008", "A00010", "网站", "2", "", "http://shop.example/a b?x=1"},
        {"A00008", "A00011", "音乐", "2", "", "music\\song.mp3"},
    };
}

// Stands in for the grid window: one at a time, counting the set-up calls.
class FakeGrid : public StubGridWindow
{
public:
    explicit FakeGrid(const QString &title) : m_title(title) { setWindowTitle(title); }
    ~FakeGrid() override
    {
        if (frmDBGrid == this)
            frmDBGrid = nullptr;
    }
    QString moduleTitle() const override { return m_title; }
    void LoadGridFonts() override { ++fonts; }
    void BuildGridColumns(const QString &title) override { columnsFor << title; }
    void ShowClassTree() override { ++classTrees; }
    bool alternateRows() const override { return alternate; }
    void setAlternateRows(bool on) override { alternate = on; }

    QString m_title;
    int fonts = 0;
    int classTrees = 0;
    QStringList columnsFor;
    bool alternate = false;
};

struct Session {
    TestEnv env;
    QString library;
    QString user = "admin";
    int level = 0;
    QString group;
    std::unique_ptr<TfrmMain> w;
    QStringList shown;                 // registry entries run, in order
    QStringList wizard;                // names the statistics wizard got
    QList<QStringList> opened;         // table, title, condition of each grid opening
    AppRecord openedApp;               // the catalogue row of the last grid opening
    QList<QUrl> urls;                  // handed to the desktop
    QList<QStringList> started;        // program, working folder
    QList<QStringList> startedArguments;   // the arguments of each start
    qint64 startPid = 0;               // what a start answers (0: our own process id)
    std::unique_ptr<FakeGrid> grid;

    Session()
    {
        library = env.path("data\\vazudez.tiq");
        InstallMainScript();
        mainScript().login = [this] {
            CurUserName = user;
            CurUserLevel = level;
            CurUserGroup = group;
            return true;
        };
        SetLoginQuitHook([] {});
        ProfileFile(env.path("ini\\tiq2000.ini")).writeBool("Control", "Link", true);
        AppServices::clear();
        Launcher::reset();
        Launcher::setHooks(
            [this](const QUrl &url) {
                urls << url;
                return true;
            },
            [this](const QString &program, const QStringList &arguments, const QString &workDir) {
                started << QStringList{program, workDir};
                startedArguments << arguments;
                return startPid ? startPid : QCoreApplication::applicationPid();
            });
        GridWindowService::setOpener(
            [this](const QString &table, const QString &title, const QString &condition,
                   const AppRecord &app) {
                opened << QStringList{table, title, condition};
                openedApp = app;
                if (frmDBGrid) {
                    GridOpened = true;
                    return;
                }
                GridOpened = false;
                grid = std::make_unique<FakeGrid>(title);
                frmDBGrid = grid.get();
            });
        AppServices::setStatWizard([this](const QString &name) { wizard << name; });
    }
    ~Session()
    {
        w.reset();
        grid.reset();
        GridWindowService::setOpener({});
        AppServices::clear();
        Launcher::setHooks({}, {});
        Launcher::reset();
        SetLoginQuitHook(nullptr);
        InstallMainScript();
    }

    // Every named entry records its name when it runs.
    void fillRegistry(const QStringList &names)
    {
        for (const QString &n : names)
            AppServices::setWindow(n, [this, n] { shown << n; });
    }

    // Makes the library with the rows and a level-3 user "zhang", and leaves it closed.
    bool makeLibrary(const QList<CatalogRow> &rows = shopCatalogue())
    {
        QDir().mkpath(QFileInfo(library).absolutePath());
        if (!Db::shared().open(Db::Target::library(library, true)))
            return false;
        // GroupField and the query columns come with the upgrade.
        bool ok = UserFixture::createTables() && (UpgradeSystemTable(), true);
        for (const CatalogRow &r : rows)
            ok = ok && addRow(r) > 0;
        ok = ok && UserFixture::addUser("zhang", "x", "3");
        ok = ok && UserFixture::exec("create table spxx (spbh text, spmc text, bm text)");
        ok = ok && UserFixture::exec("insert into spxx values ('1', '伞', '销售''部')");
        ok = ok && UserFixture::exec("insert into spxx values ('2', '杯', '其他')");
        Db::shared().close();
        return ok;
    }

    // Opens the window, which opens the library and logs the user in.
    TfrmMain &open()
    {
        w = std::make_unique<TfrmMain>();
        w->FormActivate();
        return *w;
    }

    int count(const QString &sql, const QVariantList &values = {})
    {
        return UserFixture::scalar(sql, values).toInt();
    }
};

} // namespace MainFixture
