// The analytics computation at the record limit, beside the same SQL run bare through sqlite3;
// the same register with and without a 1 MiB attachment on every licence.

#include "bench_register.h"
#include "reports/breakdown.h"
#include "reports/costs.h"
#include "reports/expired.h"
#include "reports/spending.h"
#include "store/connection.h"
#include "store/renewals.h"
#include "store/report_queries.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <sqlite3.h>
#include <string>

namespace {

using namespace tessaroll;
using namespace tessaroll::bench;

// Runs each SQL text once through the bare C API, reading every column as text.
double bare_seconds(const std::string& path, const std::vector<std::string>& statements) {
    // The measured span includes opening and closing the connection as well as running the
    // statements.
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    for (const std::string& sql : statements) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Requests every column as text, so numeric values are converted as well;
            // DoNotOptimize keeps each pointer from being discarded.
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The bare counterpart of the cost computation, shared by BM_AnalyticsComputation and
// BM_CostReport.
const char* const cost_query = "SELECT type, cost, license_interval, currency_code FROM licenses";
const CurrencyStyle dollars{"en_US", "USD", "$"};

// The bare runs happen after the state loop, outside the library's timing, with one run per timed
// iteration. For example, ours at 0.30 s and bare at 0.10 s over 10 iterations give bare_us 10000
// and ratio_to_bare 3.
void report_ratio(benchmark::State& state, double ours_total, const std::string& path,
                  const std::vector<std::string>& statements) {
    double bare_total = 0;
    for (std::int64_t i = 0; i < state.iterations(); ++i)
        bare_total += bare_seconds(path, statements);
    state.counters["bare_us"] = bare_total / static_cast<double>(state.iterations()) * 1e6;
    state.counters["ratio_to_bare"] = ours_total / bare_total;
}

// Seconds spent in BODY over all iterations.
template <typename Body> double timed(benchmark::State& state, Body body) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return total;
}

void BM_AnalyticsComputation(benchmark::State& state) {
    const std::string& path = bench_register(kind_from(state.range(0)));
    const char* columns[] = {"category", "type", "app_type", "platform", "architecture"};
    const double total = timed(state, [&] {
        for (const char* column : columns)
            benchmark::DoNotOptimize(breakdown_rows(path, column));
        benchmark::DoNotOptimize(cost_report(compute_costs(path).value(), dollars));
    });
    // Builds a count and a grouped count for each of the five columns, then the cost query: 11
    // statements in all.
    std::vector<std::string> statements;
    for (const char* column : columns) {
        statements.emplace_back("SELECT COUNT(*) FROM licenses");
        statements.push_back(std::string("SELECT ") + column + ", COUNT(*) FROM licenses GROUP BY " + column +
                             " ORDER BY COUNT(*) DESC");
    }
    statements.emplace_back(cost_query);
    report_ratio(state, total, path, statements);
    state.SetLabel(kind_name(kind_from(state.range(0))));
}
// Args 0 to 2 run the three register kinds.
BENCHMARK(BM_AnalyticsComputation)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The cost tab alone: its columns come after the attachment in the table.
void BM_CostReport(benchmark::State& state) {
    const std::string& path = bench_register(kind_from(state.range(0)));
    const double total =
        timed(state, [&] { benchmark::DoNotOptimize(cost_report(compute_costs(path).value(), dollars)); });
    report_ratio(state, total, path, {cost_query});
    state.SetLabel(kind_name(kind_from(state.range(0))));
}
BENCHMARK(BM_CostReport)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ExpiredLicenses(benchmark::State& state) {
    const std::string& path = bench_register(kind_from(state.range(0)));
    const double total = timed(state, [&] { benchmark::DoNotOptimize(expired_licenses(path)); });
    report_ratio(state, total, path, {expired_count_query, expired_rows_query});
    state.SetLabel(kind_name(kind_from(state.range(0))));
}
BENCHMARK(BM_ExpiredLicenses)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The spending picture's figures: the register with ten renewals on every licence, 24 months.
void BM_SpendingByMonth(benchmark::State& state) {
    // A static lambda builds the renewed copy once per process. The recursive n yields 0 to 9, and
    // the cross join with licences gives ten renewals per licence. For i = 3, the renewal is three
    // months back and the new expiry two months back.
    static const std::string path = [] {
        const std::string copy = copy_of(RegisterKind::plain, "renewed.db");
        run_sql(copy,
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9) "
                "INSERT INTO tsr_renewals (license_id, renewed_on, term, previous_expiry, new_expiry, price, "
                "currency_code) SELECT id, DATE('now', (-i) || ' months'), 'Monthly', "
                "DATE('now', (-i) || ' months'), DATE('now', (1 - i) || ' months'), cost, "
                "currency_code FROM licenses, n");
        return copy;
    }();
    // Opened once, outside the timed body, so connection setup is not part of the measured time.
    auto connection = Connection::open(path);
    const double total = timed(state, [&] {
        benchmark::DoNotOptimize(
            spending_by_month(*connection, utc_day_of(std::time(nullptr) * std::int64_t{1000}), 12, "USD"));
    });
    // Covers from the start of the month eleven months back up to the start of the month thirteen
    // ahead. In June, for example, that runs from the start of the previous July to the start of
    // next July: 24 months.
    report_ratio(state, total, path,
                 {"SELECT renewed_on, price, currency_code FROM tsr_renewals WHERE renewed_on >= DATE('now', "
                  "'start of "
                  "month', '-11 months') AND renewed_on < DATE('now', 'start of month', '+13 months')",
                  "SELECT expiry_date, license_interval, cost, currency_code FROM licenses"});
}
BENCHMARK(BM_SpendingByMonth)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
