// The analytics computation at the record limit, beside the same SQL run bare through sqlite3.

#include "reports/breakdown.h"
#include "reports/costs.h"
#include "reports/expired.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/schema.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace tessaroll;

class Register {
  public:
    Register() {
        folder_ = std::filesystem::temp_directory_path() / ("tessaroll-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        path = (folder_ / "tsr_licenses.db").string();
        bootstrap_database(path);
        auto connection = Connection::open(path);
        const char* types[] = {"Subscription", "Lifetime", "Single version", "Site/Enterprise", "GPL"};
        const char* intervals[] = {"Monthly", "Quarterly", "Annually", "None"};
        const char* categories[] = {"Business", "Games", "Music", "Utilities", "Productivity", ""};
        std::string sql = "BEGIN;";
        for (int i = 0; i < max_licenses; ++i) {
            sql += "INSERT INTO licenses (app_name, version, vendor, category, type, cost, license_interval, "
                   "app_type, platform, architecture, expiry_date) VALUES ('App " +
                   std::to_string(i) + "', '1." + std::to_string(i % 10) + "', 'Vendor " +
                   std::to_string(i % 37) + "', '" + categories[i % 6] + "', '" + types[i % 5] + "', '" +
                   std::to_string(i % 90) + ".99', '" + intervals[i % 4] +
                   "', 'Desktop App', 'Linux', 'ARM64', '" + (i % 3 == 0 ? "2020-01-01" : "2038-01-01") +
                   "');";
        }
        sql += "COMMIT;";
        connection->execute(sql);
    }
    ~Register() { std::filesystem::remove_all(folder_); }

    std::string path;

  private:
    std::filesystem::path folder_;
};

const Register& the_register() {
    static const Register instance;
    return instance;
}

// Runs each SQL text once through the bare C API, reading every column as text.
double bare_seconds(const std::string& path, const std::vector<std::string>& statements) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    for (const std::string& sql : statements) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report_ratio(benchmark::State& state, double ours_total, const std::string& path,
                  const std::vector<std::string>& statements) {
    double bare_total = 0;
    for (std::int64_t i = 0; i < state.iterations(); ++i)
        bare_total += bare_seconds(path, statements);
    state.counters["bare_us"] = bare_total / static_cast<double>(state.iterations()) * 1e6;
    state.counters["ratio_to_bare"] = ours_total / bare_total;
}

void BM_AnalyticsComputation(benchmark::State& state) {
    const std::string& path = the_register().path;
    const char* columns[] = {"category", "type", "app_type", "platform", "architecture"};
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const char* column : columns)
            benchmark::DoNotOptimize(breakdown_rows(path, column));
        benchmark::DoNotOptimize(cost_report(compute_costs(path), "$", "en_US"));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::vector<std::string> statements;
    for (const char* column : columns) {
        statements.emplace_back("SELECT COUNT(*) FROM licenses");
        statements.push_back(std::string("SELECT ") + column + ", COUNT(*) FROM licenses GROUP BY " + column +
                             " ORDER BY COUNT(*) DESC");
    }
    statements.emplace_back("SELECT type, cost, license_interval FROM licenses");
    report_ratio(state, total, path, statements);
}
BENCHMARK(BM_AnalyticsComputation)->Unit(benchmark::kMicrosecond);

void BM_ExpiredLicenses(benchmark::State& state) {
    const std::string& path = the_register().path;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(count_expired_licenses(path));
        benchmark::DoNotOptimize(expired_license_rows(path));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report_ratio(state, total, path, {expired_count_query, expired_rows_query});
}
BENCHMARK(BM_ExpiredLicenses)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
