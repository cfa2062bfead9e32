// Fills a table without a key and empties it again through the grid window's "清空记录" in a
// loop until it is killed: the child of the grid kill test. Arguments: the library file (or
// "postgres:<database>" on the server the TIQ_PG_ variables name) and a seed (unused: the work
// is the same); TIQ_KILL_APP holds the application's title and id and the number of rows a
// fill stores, separated by "|". A table found neither full nor empty stops the child: a
// killed one left it half-emptied. Reports "fill" and "pass" (a table emptied whole) on its
// standard output as each is committed.

#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "grid/GridInstall.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "support/ChildReport.h"
#include "support/KillRun.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList setup = qEnvironmentVariable("TIQ_KILL_APP").split(u'|');
    if (args.size() < 3 || setup.size() != 3)
        return 2;
    const QString where = args.at(1);
    const Db::Target target = ChildDatabaseTarget(where);
    QString error;
    if (!Db::shared().open(target, &error)) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(where), qPrintable(error));
        return 3;
    }
    const int rows = setup.at(2).toInt();
    InstallGridWindow();
    CurAppTitle = setup.at(0);
    CurAppID = setup.at(1);
    CurAppFirstTable = QStringLiteral("nk");
    CurAppFlag = true;
    LoggedIn = true;
    CurUserName = QStringLiteral("killchild");
    CurUserLevel = 0;
    OpenTableWindow(QStringLiteral("nk"), CurAppTitle, QString());
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    if (!w) {
        std::fprintf(stderr, "no grid window\n");
        return 4;
    }
    MsgRecorder msgs;
    for (;;) {
        try {
            const int found =
                Db::scalar(Db::shared(), QStringLiteral("select count(*) from nk")).toInt();
            if (found != 0 && found != rows) {
                std::fprintf(stderr, "found %d rows of %d\n", found, rows);
                return 8;
            }
            if (found == 0) {
                Transaction fill;
                for (int i = 0; i < rows; ++i)
                    Db::run(Db::shared(),
                            QStringLiteral("insert into nk (grp, n, dj) values ('g', ?, 1.5)"),
                            Db::positional({i % 50}));
                if (!fill.commit()) {
                    std::fprintf(stderr, "fill: %s\n", qPrintable(fill.error()));
                    return 5;
                }
                ReportWorkDone("fill");
            }
        } catch (const std::exception &e) {
            std::fprintf(stderr, "fill: %s\n", qPrintable(Db::ErrorText(e)));
            return 5;
        }
        w->refreshClick();
        msgs.expect(QStringLiteral("是否要删除当前集合中的数据?"), Msg::Yes);
        w->item(QStringLiteral("DeleteAll"))->trigger();
        if (!msgs.pending().isEmpty() || msgs.messages().size() != 1) {
            std::fprintf(stderr, "empty: %s\n", qPrintable(msgs.texts().join(u'|')));
            return 6;
        }
        msgs.clear();
        if (Db::scalar(Db::shared(), QStringLiteral("select count(*) from nk")).toInt() != 0) {
            std::fprintf(stderr, "rows left after emptying\n");
            return 7;
        }
        Db::run(Db::shared(), QStringLiteral("update passes set n = n + 1"));
        ReportWorkDone("pass");
    }
}
