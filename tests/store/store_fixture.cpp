/*
 * Implements the test helpers with the bare sqlite3 API. Each helper opens its own connection to
 * an existing file, does its work, and closes the connection when the Database handle goes out of
 * scope. Failures go to ADD_FAILURE, so the test goes on and the helper returns nothing or an
 * empty result instead of throwing.
 */
#include "store_fixture.h"

#include "store/schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace tessaroll::testing {

namespace {

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// Opens read-write without the create flag, so a missing file fails instead of becoming an empty
// database. The handle is owned before the check because the engine can hand one back even when
// opening fails.
Database open_existing(const std::string& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    Database owned(db);
    if (rc != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        return nullptr;
    }
    return owned;
}

// Doubles each apostrophe and changes nothing else, unlike sql_quote, so inserted values keep
// their exact bytes.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

} // namespace

StoreFixture::StoreFixture() : path(dir.file("tsr_licenses.db")) {
    bootstrap_database(path);
    // A second bootstrap over the file the first one made, so tests see the database as after two
    // starts.
    bootstrap_database(path);
}

void run_sql(const std::string& path, const std::string& sql) {
    const Database db = open_existing(path);
    if (!db)
        return;
    char* error = nullptr;
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        ADD_FAILURE() << "SQL failed: " << (error ? error : "?") << "\n" << sql;
    // error is set only on failure, and freeing a null pointer does nothing.
    sqlite3_free(error);
}

Rows select_rows(const std::string& path, const std::string& sql) {
    const Database db = open_existing(path);
    Rows rows;
    if (!db)
        return rows;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot prepare: " << sqlite3_errmsg(db.get()) << "\n" << sql;
        return rows;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    while (sqlite3_step(raw) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(raw); ++i) {
            const auto* text = sqlite3_column_text(raw, i);
            // NULL becomes "<null>" so it differs from empty text.
            row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string select_value(const std::string& path, const std::string& sql) {
    const Rows rows = select_rows(path, sql);
    // "<no row>" when the query returned no rows or no columns.
    return rows.empty() || rows[0].empty() ? "<no row>" : rows[0][0];
}

void insert_license(const std::string& path, const std::string& app_name, const std::string& vendor,
                    const std::string& version) {
    run_sql(path, "INSERT INTO licenses (app_name, vendor, version) VALUES (" + quoted(app_name) + "," +
                      quoted(vendor) + "," + quoted(version) + ")");
}

} // namespace tessaroll::testing
