#pragma once

// What a kill or race child writes on its standard output each time a piece of its work is
// committed: one line naming the work ("sale", "pass", ...). The test that runs the child waits
// for these lines before it kills it, so a child on a busy machine is never killed before it
// got anything done. Header-only: the children do not link the test support.

#include <cstdio>

inline void ReportWorkDone(const char *what)
{
    std::fputs(what, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
