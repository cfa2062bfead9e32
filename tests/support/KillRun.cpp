#include "KillRun.h"

#include "support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

int KillRepeatedly(const QString &childName, const QString &library, int milliseconds,
                   QString *error, int longestLife)
{
    const quint32 seed = qEnvironmentVariableIsSet("TIQ_KILL_SEED")
        ? quint32(qEnvironmentVariableIntValue("TIQ_KILL_SEED"))
        : QRandomGenerator::global()->generate();
    qInfo("kill test seed: %u (TIQ_KILL_SEED repeats it)", seed);
    QRandomGenerator random(seed);
    const QString child = QCoreApplication::applicationDirPath() + QLatin1Char('/') + childName;
    QElapsedTimer clock;
    clock.start();
    int kills = 0;
    while (clock.elapsed() < milliseconds) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(child, {library, QString::number(random.generate())});
        if (!p.waitForStarted()) {
            *error = p.errorString();
            return -1;
        }
        // Long enough to be inside the child's loop, at a random point of it.
        QTest::qWait(40 + int(random.bounded(qMax(1, longestLife - 40))));
        if (p.state() != QProcess::Running) {
            *error = QStringLiteral("the child stopped on its own: %1").arg(p.exitCode());
            return -1;
        }
        p.kill();
        p.waitForFinished();
        ++kills;
    }
    return kills;
}

int ForeignStocktakeLines()
{
    return TestDb::scalar(QStringLiteral(
                              "select count(*) from kcpdmx m join kcpdnew p on p.id=m.pdid"
                              " where (p.jbr='张三') <> (m.pdsum % 2 = 0)"))
               .toInt()
           + TestDb::scalar(QStringLiteral(
                                "select count(*) from (select pdid from kcpdmx group by pdid"
                                " having min(pdsum % 2) <> max(pdsum % 2)) d"))
                 .toInt();
}

namespace {
const QString ServerPrefix = QStringLiteral("postgres:");
}

QString ChildDatabaseArgument(const Db::Target &target)
{
    return target.kind == Db::Kind::PostgreSql ? ServerPrefix + target.database : target.file;
}

Db::Target ChildDatabaseTarget(const QString &argument)
{
    if (!argument.startsWith(ServerPrefix))
        return Db::Target::library(argument);
    return Db::Target::postgres(qEnvironmentVariable("TIQ_PG_HOST"),
                                qEnvironmentVariable("TIQ_PG_PORT").toInt(),
                                argument.mid(ServerPrefix.size()),
                                qEnvironmentVariable("TIQ_PG_USER", QStringLiteral("tiq")),
                                qEnvironmentVariable("TIQ_PG_PASSWORD"));
}
