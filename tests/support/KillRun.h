#pragma once

#include "platform/db/Connection.h"

#include <QString>

// The kill tests' loop: starts the child program (next to the test) on the library with a fresh
// seed again and again, and kills it (SIGKILL) at a random moment of its work each time, for the
// given time; each child lives 40 ms up to longestLife ms. The seed comes from TIQ_KILL_SEED when set and is printed, so that a failure can
// be repeated. Answers the number of kills, or -1 with *error set when a child did not start or
// stopped by itself.
int KillRepeatedly(const QString &childName, const QString &library, int milliseconds,
                   QString *error, int longestLife = 200);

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
