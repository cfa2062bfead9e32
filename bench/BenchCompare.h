#pragma once

// What the benchmark programs share: a measured piece of our work beside plain SQLite doing the
// same, reported as "sqlite_ms" and "ratio" (our time / SQLite time).

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

// A bench's fixture, built on first use and kept until benchTearDown(): main calls that while
// its application object still lives, since a fixture left to static destruction closes its
// connections after Qt has gone (a crash at exit).
inline std::vector<std::function<void()>> &benchTearDowns()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}

template <class T>
T &benchFixture()
{
    static std::unique_ptr<T> fixture;
    if (!fixture) {
        fixture = std::make_unique<T>();
        benchTearDowns().push_back([] { fixture.reset(); });
    }
    return *fixture;
}

inline void benchTearDown()
{
    auto &steps = benchTearDowns();
    while (!steps.empty()) {
        const std::function<void()> step = std::move(steps.back());
        steps.pop_back();
        step();
    }
}

// CPU time of the process so far: on a shared machine wall time moves with the others' load,
// while both sides' CPU time stays comparable.
inline qint64 benchCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// CPU time of the calling thread so far: what a window's thread spends while work it handed
// to another thread runs there.
inline qint64 benchThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Runs ours under the framework's clock and the plain work as often afterwards, and reports
// both as CPU time. `oursStep` times its own step (with benchCpuNs) and returns its
// nanoseconds, so that what it does around the step (closing a window, say; paused on the
// framework's clock too) stays out of the ratio.
inline void compareStep(benchmark::State &state, const std::function<qint64()> &oursStep,
                        const std::function<void()> &plain)
{
    qint64 oursNs = 0;
    int64_t n = 0;
    for (auto _ : state) {
        oursNs += oursStep();
        ++n;
    }
    const qint64 plainStart = benchCpuNs();
    for (int64_t i = 0; i < n; ++i)
        plain();
    const double plainNs = double(benchCpuNs() - plainStart) / double(qMax<int64_t>(1, n));
    state.counters["sqlite_ms"] = plainNs / 1e6;
    state.counters["ratio"] = (double(oursNs) / double(qMax<int64_t>(1, n))) / plainNs;
}

inline void compare(benchmark::State &state, const std::function<void()> &ours,
                    const std::function<void()> &plain)
{
    compareStep(
        state,
        [&] {
            const qint64 start = benchCpuNs();
            ours();
            return benchCpuNs() - start;
        },
        plain);
}

// The CPU nanoseconds that `step` takes.
inline qint64 benchCpuNsOf(const std::function<void()> &step)
{
    const qint64 start = benchCpuNs();
    step();
    return benchCpuNs() - start;
}

// Ours and a baseline doing the same work, in turns within every iteration: ours under the
// framework's clock, the baseline right after it with that clock paused, so that on a shared
// machine both meet the same load. Each step times itself (benchCpuNs) and returns its
// nanoseconds, leaving what it does around the work (closing a window, putting rows back) off
// the figures. Reports the baseline as `baseCounter` (ms), ours as "ours_ms" and
// "ratio" = ours / baseline.
inline void compareInTurns(benchmark::State &state, const std::function<qint64()> &oursStep,
                           const std::function<qint64()> &baseStep,
                           const char *baseCounter = "sqlite_ms")
{
    qint64 oursNs = 0;
    qint64 baseNs = 0;
    int64_t n = 0;
    for (auto _ : state) {
        oursNs += oursStep();
        state.PauseTiming();
        baseNs += baseStep();
        state.ResumeTiming();
        ++n;
    }
    const double runs = double(qMax<int64_t>(1, n));
    state.counters["ours_ms"] = double(oursNs) / runs / 1e6;
    state.counters[baseCounter] = double(baseNs) / runs / 1e6;
    state.counters["ratio"] = double(oursNs) / double(qMax<qint64>(1, baseNs));
}

// Several repetitions of a bench that times ours and its baseline in turns, each repetition's
// figures (the ratio among them) summed up across them by the least ("_min"), the median
// ("_median") and the greatest ("_max"): on a shared machine one repetition's ratio says
// little, the spread of several says whether a figure holds in every run. Use as
// BENCHMARK(BM_x)->Apply(repeatedInTurns).
constexpr int BenchRepetitions = 5;

inline void repeatedInTurns(benchmark::internal::Benchmark *b)
{
    b->Repetitions(BenchRepetitions)
        ->ComputeStatistics("min",
                            [](const std::vector<double> &v) {
                                return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
                            })
        ->ComputeStatistics("max",
                            [](const std::vector<double> &v) {
                                return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
                            })
        ->DisplayAggregatesOnly(true);
}

// Reads every column of the statement's current row in its stored type, as the record set
// reads its values.
inline void plainSqliteReadRow(sqlite3_stmt *st)
{
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
            benchmark::DoNotOptimize(sqlite3_column_int64(st, c));
            break;
        case SQLITE_FLOAT:
            benchmark::DoNotOptimize(sqlite3_column_double(st, c));
            break;
        case SQLITE_BLOB:
            benchmark::DoNotOptimize(sqlite3_column_blob(st, c));
            break;
        case SQLITE_NULL:
            break;
        default:
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        }
    }
}

// A column's value of the current row as a QVariant of its stored type, as the record set
// holds it (text decoded, blobs copied).
inline QVariant plainSqliteValue(sqlite3_stmt *st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, c));
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)),
                                   sqlite3_column_bytes(st, c)));
    default:
        return QVariant(QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
            sqlite3_column_bytes(st, c)));
    }
}

// The rows a record set reads when it opens, before anyone scrolls further.
constexpr int PlainFirstPageRows = 256;

// At most `limit` rows of the statement as the record set holds them: each column a QVariant
// of its stored type.
inline QList<QList<QVariant>> plainSqlitePage(sqlite3 *db, const QByteArray &sql,
                                              int limit = PlainFirstPageRows)
{
    QList<QList<QVariant>> rows;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        qFatal("%s: %s", sql.constData(), sqlite3_errmsg(db));
    const int columns = sqlite3_column_count(st);
    while (rows.size() < limit && sqlite3_step(st) == SQLITE_ROW) {
        QList<QVariant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << plainSqliteValue(st, c);
        rows << row;
    }
    sqlite3_finalize(st);
    return rows;
}

// Steps a statement through at most `limit` rows, reading every column in its stored type.
inline int plainSqliteRows(sqlite3 *db, const char *sql, int limit = INT_MAX)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    int n = 0;
    while (n < limit && sqlite3_step(st) == SQLITE_ROW) {
        plainSqliteReadRow(st);
        ++n;
    }
    sqlite3_finalize(st);
    return n;
}

// The same for a statement written for the record set: its named values (":name") bound,
// whole numbers as numbers and the rest as text. Returns the rows; `first` gets the first
// column of the first row, as text.
inline int plainSqliteRows(sqlite3 *db, const QByteArray &sql, const QVariantMap &params,
                           QByteArray *first = nullptr)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        qFatal("%s: %s", sql.constData(), sqlite3_errmsg(db));
    for (auto p = params.cbegin(); p != params.cend(); ++p) {
        const int at = sqlite3_bind_parameter_index(st, (':' + p.key()).toUtf8().constData());
        if (at == 0)
            continue;
        if (p.value().typeId() == QMetaType::Int || p.value().typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(st, at, p.value().toLongLong());
        } else {
            const QByteArray v = p.value().toString().toUtf8();
            sqlite3_bind_text(st, at, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
    }
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (n++ == 0 && first)
            *first = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        plainSqliteReadRow(st);
    }
    sqlite3_finalize(st);
    return n;
}
