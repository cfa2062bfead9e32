#pragma once

// What the benchmark programs share: a measured piece of our work beside plain SQLite doing the
// same, reported as "sqlite_ms" and "ratio" (our time / SQLite time).

#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <climits>
#include <functional>

// Runs ours under the framework's clock and the plain work as often afterwards, and reports
// both.
inline void compare(benchmark::State &state, const std::function<void()> &ours,
                    const std::function<void()> &plain)
{
    QElapsedTimer t;
    qint64 oursNs = 0;
    int64_t n = 0;
    for (auto _ : state) {
        t.start();
        ours();
        oursNs += t.nsecsElapsed();
        ++n;
    }
    t.start();
    for (int64_t i = 0; i < n; ++i)
        plain();
    const double plainNs = double(t.nsecsElapsed()) / double(qMax<int64_t>(1, n));
    state.counters["sqlite_ms"] = plainNs / 1e6;
    state.counters["ratio"] = (double(oursNs) / double(qMax<int64_t>(1, n))) / plainNs;
}

// Steps a statement through at most `limit` rows, reading every column as text.
inline int plainSqliteRows(sqlite3 *db, const char *sql, int limit = INT_MAX)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    int n = 0;
    while (n < limit && sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        ++n;
    }
    sqlite3_finalize(st);
    return n;
}
