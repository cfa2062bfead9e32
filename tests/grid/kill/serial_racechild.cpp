// One of the users of the serial race test: adds records to a table whose "bh" has the default
// "序号" through the grid window, with no pause between saves. Arguments: the library file (or
// "postgres:<database>" on the server the TIQ_PG_ variables name), the number of records, a
// file whose appearance starts the work and the user's name (stored in "who"). TIQ_RACE_APP
// holds the application's title and id separated by "|". Prints "ready" once the window is
// open; a refused save stops the child.

#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "grid/GridInstall.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "support/KillRun.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList setup = qEnvironmentVariable("TIQ_RACE_APP").split(u'|');
    if (args.size() < 5 || setup.size() != 2)
        return 2;
    const QString where = args.at(1);
    const int records = args.at(2).toInt();
    const QString gate = args.at(3);
    const QString who = args.at(4);
    const Db::Target target = ChildDatabaseTarget(where);
    QString error;
    if (!Db::shared().open(target, &error)) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(where), qPrintable(error));
        return 3;
    }
    InstallGridWindow();
    CurAppTitle = setup.at(0);
    CurAppID = setup.at(1);
    CurAppFirstTable = QStringLiteral("recs");
    CurAppFlag = true;
    LoggedIn = true;
    CurUserName = who;
    CurUserLevel = 0;
    OpenTableWindow(QStringLiteral("recs"), CurAppTitle, QString());
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    if (!w) {
        std::fprintf(stderr, "no grid window\n");
        return 4;
    }
    MsgRecorder msgs;
    msgs.setStrict(false);
    std::printf("ready\n");
    std::fflush(stdout);
    while (!QFileInfo::exists(gate))
        QThread::msleep(2);

    DataSet *ds = w->currentDataSet();
    for (int i = 0; i < records; ++i) {
        try {
            if (!ds->append()) {
                std::fprintf(stderr, "append refused: %s\n", qPrintable(msgs.texts().join(u'|')));
                return 5;
            }
            ds->fieldByName(QStringLiteral("who"))->setAsString(who);
            if (!ds->post() || ds->isEditing()) {
                std::fprintf(stderr, "post refused: %s\n", qPrintable(msgs.texts().join(u'|')));
                return 6;
            }
        } catch (const std::exception &e) {
            std::fprintf(stderr, "save: %s\n", qPrintable(Db::ErrorText(e)));
            return 7;
        }
    }
    w->close();
    return 0;
}
