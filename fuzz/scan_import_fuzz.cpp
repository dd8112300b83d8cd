// The scanner CSV import, end to end, into a fresh register or one a few licences short of the
// limit: the register stays whole, it holds one row for each distinct (name, version, vendor) of
// the lines read before the limit stopped the import, and each row holds what the last line with
// that key says, as the unquoting and quoting rules predict.

#include "exchange/scan_csv.h"
#include "exchange/scan_import.h"
#include "fuzz_support.h"
#include "memory_vfs.h"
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
        return memory_file(made);
    }();
    put_register(path, bytes);
}

std::string single_value(sqlite3* handle, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK, sql);
    check(sqlite3_step(statement) == SQLITE_ROW, sql);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    std::string value = text ? text : "<null>";
    sqlite3_finalize(statement);
    return value;
}

// The rows after the PRESENT ones, in the columns of Expected; NULL as "<null>", which no
// expected value is.
Expected imported_rows(sqlite3* handle, std::size_t present) {
    std::string sql = "SELECT ";
    for (std::size_t k = 0; k < columns.size(); ++k)
        sql += std::string(k ? ", " : "") + columns[k];
    sql += " FROM licenses ORDER BY id LIMIT -1 OFFSET " + std::to_string(present);
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK, "cannot read back");
    Expected rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::array<std::string, 10> values;
        for (std::size_t k = 0; k < values.size(); ++k) {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, static_cast<int>(k)));
            values[k] =
                text ? std::string(text, std::size_t(sqlite3_column_bytes(statement, static_cast<int>(k))))
                     : "<null>";
        }
        rows[{values[0], values[1], values[4]}] = values;
    }
    sqlite3_finalize(statement);
    return rows;
}

// The expected rows with each cost as the register's REAL column keeps its text: a number where
// the text reads as one, the text itself otherwise. One table of that type, for the whole run.
Expected with_stored_costs(Expected rows) {
    static sqlite3* engine = [] {
        sqlite3* opened = nullptr;
        check(sqlite3_open(":memory:", &opened) == SQLITE_OK &&
                  sqlite3_exec(opened, "CREATE TABLE c (cost REAL)", nullptr, nullptr, nullptr) == SQLITE_OK,
              "no table for costs");
        return opened;
    }();
    static sqlite3_stmt* store = nullptr;
    static sqlite3_stmt* read = nullptr;
    if (!store) {
        sqlite3_prepare_v2(engine, "INSERT OR REPLACE INTO c (rowid, cost) VALUES (1, ?1)", -1, &store,
                           nullptr);
        sqlite3_prepare_v2(engine, "SELECT cost FROM c", -1, &read, nullptr);
    }
    for (auto& [key, values] : rows) {
        std::string& cost = values[8];
        sqlite3_bind_text(store, 1, cost.data(), static_cast<int>(cost.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(store) == SQLITE_DONE && sqlite3_step(read) == SQLITE_ROW,
              "cannot convert a cost");
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
        cost.assign(text, std::size_t(sqlite3_column_bytes(read, 0)));
        sqlite3_reset(store);
        sqlite3_reset(read);
    }
    return rows;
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
                  imported.message()->kind == MessageKind::import_complete,
              "a line was not stored");
    }

    sqlite3* handle = nullptr;
    check(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "cannot open");
    // The full check compares every index with its table: on the nearly full register, where that
    // took most of a run, the structure is checked alone.
    check(single_value(handle, present > 0 ? "PRAGMA quick_check" : "PRAGMA integrity_check") == "ok",
          "the register is damaged");
    const auto stored_rows =
        static_cast<std::size_t>(std::stoll(single_value(handle, "SELECT COUNT(*) FROM licenses")));
    check(stored_rows == present + expected.rows.size(),
          "rows: " + std::to_string(stored_rows) +
              ", expected: " + std::to_string(present + expected.rows.size()));
    check(imported_rows(handle, present) == with_stored_costs(expected.rows),
          "a row differs from the last line with its key");
    sqlite3_close(handle);
    return 0;
}
