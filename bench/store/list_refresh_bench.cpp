// One list refresh's database work at the record limit, beside the same SQL run bare through
// sqlite3 on one connection that stays open; the same register with and without a 1 MiB
// attachment on every licence. And the register's checks at start-up and its compaction at exit.

#include "bench_register.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/search.h"
#include "store/unicode_like.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using namespace tessaroll;
using namespace tessaroll::bench;

const char* const filter_columns[] = {"category", "type", "app_type"};
const char* const filter_queries[] = {
    "SELECT DISTINCT category FROM licenses WHERE category <> '' ORDER BY category",
    "SELECT DISTINCT type FROM licenses WHERE type <> '' ORDER BY type",
    "SELECT DISTINCT app_type FROM licenses WHERE app_type <> '' ORDER BY app_type",
};

std::string search_text(std::int64_t variant) {
    return variant == 0 ? std::string() : std::string("pro");
}

void label(benchmark::State& state) {
    state.SetLabel(std::string(kind_name(kind_from(state.range(0)))) +
                   (state.range(1) == 0 ? ", no search text" : ", search text"));
}

void BM_ListRefresh(benchmark::State& state) {
    const std::string& path = bench_register(kind_from(state.range(0)));
    const std::string text = search_text(state.range(1));
    for (auto _ : state) {
        auto rows = search_licenses(path, text, FilterSegment::category, "");
        benchmark::DoNotOptimize(rows);
        auto connection = Connection::open(path);
        for (const char* column : filter_columns) {
            auto values = list_filter_values(*connection, column);
            benchmark::DoNotOptimize(values);
        }
    }
    label(state);
}

std::vector<std::string> run_bare(sqlite3* db, const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* value = sqlite3_column_text(statement, i);
            values.emplace_back(value ? reinterpret_cast<const char*>(value) : "");
        }
    }
    sqlite3_finalize(statement);
    return values;
}

void BM_BareSql(benchmark::State& state) {
    const std::string& path = bench_register(kind_from(state.range(0)));
    const std::string list_sql = search_query(search_text(state.range(1)), FilterSegment::category, "");
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const std::int64_t pages_before = pages_read(db);
    for (auto _ : state) {
        auto rows = run_bare(db, list_sql);
        benchmark::DoNotOptimize(rows);
        for (const char* sql : filter_queries) {
            auto values = run_bare(db, sql);
            benchmark::DoNotOptimize(values);
        }
    }
    state.counters["pages_read"] = benchmark::Counter(static_cast<double>(pages_read(db) - pages_before),
                                                      benchmark::Counter::kAvgIterations);
    sqlite3_close(db);
    label(state);
}

// Kinds 0 to 2 (see RegisterKind), without and with a search text.
BENCHMARK(BM_ListRefresh)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSql)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// The search query alone on the register without attachments, with the engine's own like() (0),
// which folds ASCII letters only, and with ours (1), which folds every script; the search text
// "pro" (0) or "ökotest" (1).
void BM_SearchLike(benchmark::State& state) {
    const std::string& path = bench_register(RegisterKind::plain);
    const bool unicode = state.range(0) == 1;
    const std::string sql =
        search_query(state.range(1) == 0 ? "pro" : "ökotest", FilterSegment::category, "");
    if (!unicode)
        sqlite3_reset_auto_extension(); // the next Connection::open gives it back
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (unicode)
        register_unicode_like(db);
    for (auto _ : state) {
        auto rows = run_bare(db, sql);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_close(db);
    state.SetLabel(std::string(unicode ? "unicode like" : "engine's like") +
                   (state.range(1) == 0 ? ", pro" : ", ökotest"));
}
BENCHMARK(BM_SearchLike)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// What start-up does to the register before the window: the migration's statements and the
// integrity check, which reads every page, attachments included.
void BM_StartupChecks(benchmark::State& state) {
    const RegisterKind kind = kind_from(state.range(0));
    const std::string& path = bench_register(kind);
    bool whole = true;
    for (auto _ : state) {
        const Outcome<> bootstrapped = bootstrap_database(path);
        whole = bootstrapped && check_database_integrity(path) && whole;
    }
    if (!whole)
        state.SkipWithError("the register failed its check");
    state.SetLabel(kind_name(kind));
}
BENCHMARK(BM_StartupChecks)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The exit's compaction of a register that has no free pages.
void BM_Quit(benchmark::State& state) {
    const RegisterKind kind = kind_from(state.range(0));
    const std::string path = copy_of(kind, "quit.db");
    for (auto _ : state)
        compact_database(path);
    state.SetLabel(kind_name(kind));
}
BENCHMARK(BM_Quit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the exit ran before: VACUUM, which rewrites the whole file.
void BM_QuitByVacuum(benchmark::State& state) {
    const RegisterKind kind = kind_from(state.range(0));
    const std::string path = copy_of(kind, "quit.db");
    for (auto _ : state)
        run_sql(path, "VACUUM;");
    state.SetLabel(kind_name(kind));
}
BENCHMARK(BM_QuitByVacuum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
