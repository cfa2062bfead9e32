#pragma once

#include "platform/db/Connection.h"

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// What the children of a kill run reported done: each line a child wrote on its standard
// output (see ChildReport.h), counted by its text.
using KillReports = QHash<QString, int>;

struct KillPlan {
    // At least this many kills, and more until enough() holds of the reports (when given).
    int kills = 20;
    std::function<bool(const KillReports &)> enough;
    // Each child is killed after it reported 1 to this many pieces of work done.
    int mostReports = 2;
    // Still not enough() after this many kills fails the run.
    int mostKills = 400;
};

// The kill tests' loop: starts the child program (next to the test) on the library with a fresh
// seed again and again, and kills it (SIGKILL) at a random moment of its work each time: after
// it reported 1 to plan.mostReports pieces of work done, somewhere in the next piece (how long
// a piece takes is learnt from the gaps between the reports, so a busy machine only makes the
// run longer). The seed comes from TIQ_KILL_SEED when set and is printed, so that a failure can
// be repeated. Answers the number of kills and adds what the children reported to *reports;
// -1 with *error set when a child did not start, stopped by itself, reported nothing for two
// minutes, or when plan.enough still did not hold after plan.mostKills kills.
int KillRepeatedly(const QString &childName, const QString &library, const KillPlan &plan,
                   QString *error, KillReports *reports = nullptr);

// Adds the whole lines a child has written so far to *into; answers how many there were.
int TakeReports(QProcess &child, KillReports *into);

// Whether the reports hold each of the given pieces of work.
bool ReportedEach(const KillReports &reports, const QStringList &work);

// The kill and race children's stock-takes: two users count at once, 张三 even quantities and
// 李四 odd ones. Answers the lines of saved stock-takes counted by the other user, plus the
// stock-takes (saved or a killed window's draft) holding counts of both: 0 when each holds its
// own user's counts only. Reads through the shared connection.
int ForeignStocktakeLines();

// How a kill or race child is told the database of the test: the library file, or
// "postgres:<database>" on the server the TIQ_PG_ variables name; and the target the child
// opens for it.
QString ChildDatabaseArgument(const Db::Target &target);
Db::Target ChildDatabaseTarget(const QString &argument);
