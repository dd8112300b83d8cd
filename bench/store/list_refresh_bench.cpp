// One list refresh's database work at the record limit, beside the same SQL run bare
// through sqlite3 on one connection that stays open.

#include "store/connection.h"
#include "store/records.h"
#include "store/schema.h"
#include "store/search.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tessaroll;

const char* const filter_columns[] = {"category", "type", "app_type"};
const char* const filter_queries[] = {
    "SELECT DISTINCT category FROM licenses WHERE category <> '' ORDER BY category",
    "SELECT DISTINCT type FROM licenses WHERE type <> '' ORDER BY type",
    "SELECT DISTINCT app_type FROM licenses WHERE app_type <> '' ORDER BY app_type",
};

std::string search_text(int variant) {
    return variant == 0 ? std::string() : std::string("pro");
}

// A database at the record limit, made once per run.
class Register {
  public:
    Register() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaroll-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        path_ = database_path_in(folder_);
        bootstrap_database(path_);
        bootstrap_database(path_);

        const char* categories[] = {"Business", "Developer Tools", "Graphics & Design", "Productivity",
                                    "Utilities"};
        const char* types[] = {"Subscription", "Single version", "Lifetime", "GPL", "MIT"};
        const char* app_types[] = {"Desktop App", "Menu Bar App", "Extension", "Font"};
        const char* vendors[] = {"Adobe", "Apple", "Microsoft", "JetBrains", "Omni Group", "Panic"};
        std::string sql = "BEGIN;";
        for (int i = 0; i < max_licenses; ++i) {
            const std::string n = std::to_string(i);
            sql += "INSERT INTO licenses (vendor, category, app_name, version, notes, type, app_type, "
                   "os_version, "
                   "platform, attachment_filename) VALUES ('" +
                   std::string(vendors[i % 6]) + "','" + categories[i % 5] + "','" +
                   (i % 7 == 0 ? "Pro Tool " : "Application ") + n + "','" + std::to_string(i % 9) + ".0','" +
                   (i % 3 == 0 ? "Renewal via the store; bought for the project" : "") + "','" +
                   types[i % 5] + "','" + app_types[i % 4] + "','14." + std::to_string(i % 6) + "','" +
                   (i % 2 ? "macOS" : "Cross-Platform") + "'," + (i % 10 == 0 ? "'invoice.pdf'" : "NULL") +
                   ");";
        }
        auto connection = Connection::open(path_);
        if (!connection || !connection->execute(sql + "COMMIT;"))
            throw std::runtime_error("cannot fill the benchmark database");
    }
    ~Register() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    std::string folder_;
    std::string path_;
};

const Register& shared_register() {
    static const Register instance;
    return instance;
}

void BM_ListRefresh(benchmark::State& state) {
    const std::string& path = shared_register().path();
    const std::string text = search_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto rows = search_licenses(path, text, -1, "");
        benchmark::DoNotOptimize(rows);
        auto connection = Connection::open(path);
        for (const char* column : filter_columns) {
            auto values = list_filter_values(*connection, column);
            benchmark::DoNotOptimize(values);
        }
    }
    state.SetLabel(text.empty() ? "no search text" : "search text");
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
    const std::string& path = shared_register().path();
    const std::string text = search_text(static_cast<int>(state.range(0)));
    const std::string list_sql = search_query(text, -1, "");
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    for (auto _ : state) {
        auto rows = run_bare(db, list_sql);
        benchmark::DoNotOptimize(rows);
        for (const char* sql : filter_queries) {
            auto values = run_bare(db, sql);
            benchmark::DoNotOptimize(values);
        }
    }
    sqlite3_close(db);
    state.SetLabel(text.empty() ? "no search text" : "search text");
}

BENCHMARK(BM_ListRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSql)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
