/*
 * Starts a child program again and again, kills it in the middle of its work and counts the work
 * it reported. KillRepeatedly drives the loop; TakeReports gathers output both while a child runs
 * and once more after its kill, and the sums decide through plan.enough whether more kills are
 * needed, a condition ReportedEach can serve as. ForeignStocktakeLines looks for mixed-up counts
 * in the database. The two ChildDatabase functions are a pair: one writes the argument, the other
 * reads it back.
 */
#include "KillRun.h"

#include "support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace {

// A child that has been silent this long is stuck, however busy the machine.
constexpr int SilenceLimitMs = 120000;

QString describe(const KillReports &reports)
{
    QStringList parts;
    for (auto it = reports.begin(); it != reports.end(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    // QHash has no fixed order; sorting gives equal counts the same message.
    parts.sort();
    return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", "));
}

} // namespace

int TakeReports(QProcess &child, KillReports *into)
{
    int n = 0;
    // Stops at a line still lacking its line end, so a report cut short by a kill is not counted.
    while (child.canReadLine()) {
        const QString line = QString::fromUtf8(child.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        ++(*into)[line];
        ++n;
    }
    return n;
}

int KillRepeatedly(const QString &childName, const QString &library, const KillPlan &plan,
                   QString *error, KillReports *reports)
{
    const quint32 seed = qEnvironmentVariableIsSet("TIQ_KILL_SEED")
        ? quint32(qEnvironmentVariableIntValue("TIQ_KILL_SEED"))
        : QRandomGenerator::global()->generate();
    qInfo("kill test seed: %u (TIQ_KILL_SEED repeats it)", seed);
    QRandomGenerator random(seed);
    const QString child = QCoreApplication::applicationDirPath() + QLatin1Char('/') + childName;
    KillReports seen;
    // How long a piece of work takes, from the gaps between one child's reports.
    qint64 gapSum = 0;
    qint64 gaps = 0;
    int kills = 0;
    const auto fail = [&](const QString &why) {
        *error = why + QStringLiteral(" (after %1 kills; reported: %2)").arg(kills).arg(describe(seen));
        return -1;
    };
    // mostKills also caps plan.kills: 500 kills wanted with mostKills at 400 fails after 400.
    while (kills < plan.kills || (plan.enough && !plan.enough(seen))) {
        if (kills >= plan.mostKills)
            return fail(QStringLiteral("the children never reported all the work wanted"));
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child's seed is drawn from the run's generator, so it follows from the run's seed.
        p.start(child, {library, QString::number(random.generate())});
        if (!p.waitForStarted())
            return fail(p.errorString());
        // With mostReports 2, bounded(2) gives 0 or 1, so 1 or 2 reports are awaited; qMax makes a
        // plan of 0 count as 1.
        const int wanted = 1 + int(random.bounded(quint32(qMax(1, plan.mostReports))));
        QElapsedTimer clock;
        clock.start();
        qint64 lastAt = -1;
        int got = 0;
        while (got < wanted) {
            if (!p.waitForReadyRead(SilenceLimitMs)) {
                if (p.state() != QProcess::Running)
                    return fail(QStringLiteral("the child stopped on its own: %1").arg(p.exitCode()));
                p.kill();
                p.waitForFinished();
                return fail(QStringLiteral("the child reported no work done in %1 s")
                                .arg(SilenceLimitMs / 1000));
            }
            const int n = TakeReports(p, &seen);
            // Something arrived, but no whole line yet.
            if (n == 0)
                continue;
            const qint64 now = clock.elapsed();
            // The first read only sets the starting point, which keeps the child's start-up out of
            // the average. Lines read together share one gap: reads at 100 ms and 400 ms, the
            // second with 3 lines, add 300 to gapSum and 3 to gaps, so 100 ms a piece.
            if (lastAt >= 0) {
                gapSum += now - lastAt;
                gaps += n;
            }
            lastAt = now;
            got += n;
        }
        // Somewhere in the next piece of work; before any piece has been timed, at once.
        const qint64 piece = gaps > 0 ? gapSum / gaps : 1;
        // The limit stays within 1 to 60000 ms; bounded(1) is 0, which means no wait.
        QTest::qWait(int(random.bounded(quint32(qBound(qint64(1), piece, qint64(60000))))));
        if (p.state() != QProcess::Running)
            return fail(QStringLiteral("the child stopped on its own: %1").arg(p.exitCode()));
        p.kill();
        p.waitForFinished();
        ++kills;
        // Whole lines written before the kill are work the child had committed.
        TakeReports(p, &seen);
    }
    qInfo("%d kills; the children reported %s", kills, qPrintable(describe(seen)));
    // Adds to what the caller's hash already holds; a failed run returns earlier and leaves it
    // untouched.
    if (reports)
        for (auto it = seen.begin(); it != seen.end(); ++it)
            (*reports)[it.key()] += it.value();
    return kills;
}

bool ReportedEach(const KillReports &reports, const QStringList &work)
{
    // A text that was never reported has the value 0.
    for (const QString &w : work)
        if (reports.value(w) == 0)
            return false;
    return true;
}

int ForeignStocktakeLines()
{
    // The first query compares two truths: 张三 with 3 gives true <> false and 李四 with 4 gives false
    // <> true, so both lines count. The second does not join kcpdnew, so it also sees stock-takes
    // without a row there; quantities 2 and 3 under one pdid give a least remainder of 0 and a
    // greatest of 1.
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
    // For a server only the database name travels; the child takes the rest from the environment
    // it inherits.
    return target.kind == Db::Kind::PostgreSql ? ServerPrefix + target.database : target.file;
}

Db::Target ChildDatabaseTarget(const QString &argument)
{
    // Anything without the prefix is taken as a library file, so "postgres:abc" gives the database
    // abc and "abc" a file.
    if (!argument.startsWith(ServerPrefix))
        return Db::Target::library(argument);
    return Db::Target::postgres(qEnvironmentVariable("TIQ_PG_HOST"),
                                qEnvironmentVariable("TIQ_PG_PORT").toInt(),
                                argument.mid(ServerPrefix.size()),
                                qEnvironmentVariable("TIQ_PG_USER", QStringLiteral("tiq")),
                                qEnvironmentVariable("TIQ_PG_PASSWORD"));
}
