#pragma once

#include <QString>

// The kill tests' loop: starts the child program (next to the test) on the library with a fresh
// seed again and again, and kills it (SIGKILL) at a random moment of its work each time, for the
// given time; each child lives 40 ms up to longestLife ms. The seed comes from TIQ_KILL_SEED when set and is printed, so that a failure can
// be repeated. Answers the number of kills, or -1 with *error set when a child did not start or
// stopped by itself.
int KillRepeatedly(const QString &childName, const QString &library, int milliseconds,
                   QString *error, int longestLife = 200);
