// The scanner CSV import, end to end, into a fresh register or one a few licences short of the
// limit: the register stays whole, it holds one row for each distinct (name, version, vendor) of
// the lines read before the limit stopped the import, and each row holds what the last line with
// that key says, as the unquoting and quoting rules predict.

#include "exchange/scan_import.h"
#include "fuzz_support.h"
#include "store/records.h"

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace tessaroll;
using namespace tessaroll::fuzzing;

namespace {

constexpr std::array<const char*, 10> columns = {"app_name", "version",      "app_type",   "architecture",
                                                 "vendor",   "category",     "os_version", "platform",
                                                 "cost",     "currency_code"};

// The file's lines as the import reads them: ends at LF, CR or CR LF, NUL bytes dropped.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        open = true;
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.push_back(line);
            line.clear();
            open = false;
        } else if (c != '\0') {
            line += c;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

// What the register should hold, keyed by the stored name, version and vendor.
using Expected = std::map<std::tuple<std::string, std::string, std::string>, std::array<std::string, 10>>;

struct ExpectedImport {
    Expected rows;
    bool refused = false;       // the header lacks a required column
    bool limit_reached = false; // a non-blank line met a full register
};

// The import in one transaction: the limit check before each non-blank line counts the
// register's PRESENT rows and the new ones of the lines before it.
ExpectedImport expected_outcome(const std::vector<std::string>& lines, std::size_t present) {
    ExpectedImport outcome;
    const auto positions = column_positions(lines.empty() ? std::string() : lines[0]);
    for (const char* name :
         {"displayname", "version", "apptype", "architecture", "vendor", "appstorecategory", "minos"}) {
        if (!positions.contains(name))
            outcome.refused = true;
    }
    if (outcome.refused)
        return outcome;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].find_first_not_of(' ') == std::string::npos)
            continue;
        if (present + outcome.rows.size() >= static_cast<std::size_t>(max_licenses)) {
            outcome.limit_reached = true;
            break;
        }
        const auto fields = split_scan_line(lines[i]);
        auto field = [&](const char* name) {
            const auto found = positions.find(name);
            if (found == positions.end() || found->second > fields.size())
                return std::string();
            return csv_unquote(fields[found->second - 1]);
        };
        const std::string architecture = scan_architecture(field("architecture"));
        std::string cost = field("cost");
        std::string currency = field("currency");
        const std::array<std::string, 10> values = {field("displayname"),
                                                    field("version"),
                                                    field("apptype"),
                                                    architecture,
                                                    field("vendor"),
                                                    scan_category(field("appstorecategory")),
                                                    field("minos"),
                                                    scan_platform(architecture),
                                                    cost.empty() ? "0.00" : cost,
                                                    currency.empty() ? "USD" : currency};
        std::array<std::string, 10> stored;
        for (std::size_t k = 0; k < values.size(); ++k)
            stored[k] = stored_text(values[k]);
        outcome.rows[{stored[0], stored[1], stored[4]}] = stored;
    }
    return outcome;
}

// A few licences short of the limit, so that short inputs reach it too. Their names hold a tab,
// which no imported value keeps, so no line of the file updates them.
constexpr std::size_t nearly_full = max_licenses - 3;

void put_nearly_full_register(const std::string& path) {
    static const std::string bytes = [] {
        const std::string made = scratch_folder() + "/nearly_full.db";
        put_fresh_register(made);
        sqlite3* handle = nullptr;
        check(sqlite3_open_v2(made.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
              "cannot open");
        const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                 std::to_string(nearly_full) +
                                 ") INSERT INTO licenses (app_name, version, vendor) "
                                 "SELECT 'held' || char(9) || i, '1', 'V' FROM n";
        check(sqlite3_exec(handle, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "cannot fill");
        sqlite3_close(handle);
        return read_bytes(made);
    }();
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    write_bytes(path, bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = lines_of(text);
    // Longer lines fail on purpose, tested elsewhere; here every line must be stored.
    for (const std::string& line : lines) {
        if (line.size() > max_scan_line_bytes)
            return 0;
    }
    // Half of the inputs meet a register a few licences short of the limit.
    const std::size_t present = std::hash<std::string>{}(text) % 2 == 0 ? nearly_full : 0;
    const ExpectedImport expected = expected_outcome(lines, present);

    const std::string db = scratch_folder() + "/tsr_licenses.db";
    const std::string scan = scratch_folder() + "/scan.csv";
    if (present > 0)
        put_nearly_full_register(db);
    else
        put_fresh_register(db);
    write_bytes(scan, text);
    const Outcome<ImportTally> imported = import_scan_csv(db, scan, "USD");
    if (expected.refused) {
        check(imported.kind() == OutcomeKind::refused && imported.message() &&
                  imported.message()->text.starts_with("CSV is missing required columns:\n"),
              "a header without the columns was not refused");
    } else {
        check(imported && imported.value().limit_reached == expected.limit_reached,
              "the limit did not stop the import where it should");
        check(imported.value().failed == 0 && imported.message() &&
                  imported.message()->icon == IconKind::note,
              "a line was not stored");
    }

    sqlite3* handle = nullptr;
    check(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "cannot open");
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &statement, nullptr);
    check(sqlite3_step(statement) == SQLITE_ROW &&
              std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) == "ok",
          "the register is damaged");
    sqlite3_finalize(statement);

    // Each expected row goes through a table of the same column types, so that the cost's
    // REAL affinity treats the expected text as the register treated the stored one.
    check(sqlite3_exec(handle,
                       "CREATE TEMP TABLE expected (app_name TEXT, version TEXT, app_type TEXT, "
                       "architecture TEXT, vendor TEXT, category TEXT, os_version TEXT, platform TEXT, cost "
                       "REAL, currency_code TEXT)",
                       nullptr, nullptr, nullptr) == SQLITE_OK,
          "cannot make the expected table");
    sqlite3_prepare_v2(handle, "INSERT INTO expected VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)", -1,
                       &statement, nullptr);
    for (const auto& [key, values] : expected.rows) {
        for (std::size_t k = 0; k < values.size(); ++k)
            sqlite3_bind_text(statement, static_cast<int>(k) + 1, values[k].data(),
                              static_cast<int>(values[k].size()), SQLITE_TRANSIENT);
        check(sqlite3_step(statement) == SQLITE_DONE, "cannot store an expected row");
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);

    std::string matching = "SELECT (SELECT COUNT(*) FROM licenses), (SELECT COUNT(*) FROM expected e WHERE "
                           "(SELECT COUNT(*) FROM licenses l WHERE 1";
    for (const char* column : columns)
        matching += std::string(" AND l.") + column + " IS e." + column;
    matching += ") = 1)";
    sqlite3_prepare_v2(handle, matching.c_str(), -1, &statement, nullptr);
    check(sqlite3_step(statement) == SQLITE_ROW, "cannot compare");
    const auto stored_rows = static_cast<std::size_t>(sqlite3_column_int64(statement, 0));
    const auto matched_rows = static_cast<std::size_t>(sqlite3_column_int64(statement, 1));
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    check(stored_rows == present + expected.rows.size(),
          "rows: " + std::to_string(stored_rows) +
              ", expected: " + std::to_string(present + expected.rows.size()));
    check(matched_rows == expected.rows.size(), "a row differs from the last line with its key");
    return 0;
}
