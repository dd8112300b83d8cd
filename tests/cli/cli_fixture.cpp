/*
 * Builds the world each CLI test runs in: a register of three licences in a temporary SQLite file,
 * run_cli wired to fake platform services and scripted standard input, and SQL helpers that set up
 * and inspect that file. SetUp fills the database and reset rebuilds it from nothing. run captures
 * the exit status and both output streams. exec writes through the application's Connection, while
 * rows reads back with raw SQLite, read-only.
 */
#include "cli_fixture.h"

#include "store/connection.h"
#include "store/schema.h"

#include <sqlite3.h>

#include <filesystem>
#include <sstream>

namespace tessaroll::testing {

// Splits on '\n' only, so a trailing newline adds no empty last line, empty text gives no lines,
// and a '\r' stays inside its line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

void CliTest::SetUp() {
    bootstrap_database(db);
    bootstrap_database(db); // the second start brings the indexes and WAL
    // Explicit ids pin the rows the tests name by number; char(10) puts a real newline inside
    // licence 1's notes, and licence 3's platform is NULL rather than empty.
    exec(
        "INSERT INTO licenses (id, vendor, category, app_name, version, licensee, license_key, notes, type, "
        "expiry_date, support_contact, app_type, cost, currency_code, platform, os_version, "
        "license_interval, architecture, calendar_enabled) VALUES "
        "(1, 'Adobe', 'Graphics & Design', 'Photoshop', '24.1', 'Ann', 'PS-KEY-1', 'line one' || char(10) || "
        "'line two', 'Subscription', '2020-03-01', 'https://adobe.example', 'Desktop App', 10, 'EUR', "
        "'macOS', '13.0', 'Monthly', 'Universal', 1), "
        "(2, '', 'Graphics & Design', 'Sketch', '', 'Bob', 'SK-2', '', 'Subscription', '2038-01-01', '', "
        "'Desktop App', 25.5, 'USD', 'macOS', '12.0', 'Annually', 'Universal', 0), "
        "(3, 'Acme', 'Productivity', 'App License', '', 'Cy', '', '', 'Lifetime', '2019-12-31', '', "
        "'Menu Bar App', 0, 'USD', NULL, '11', 'None', 'Intel x64', 0)");
    // Only licence 2 carries an attachment; the four attachment columns are set together so that
    // show and the list marker see a complete one.
    exec("UPDATE licenses SET attachment_blob='cmVjZWlwdCBieXRlcw==', attachment_filename='receipt.pdf', "
         "attachment_extension='pdf', attachment_checksum='3808cc4ddc1ef1346b453c55883a7f0b' WHERE id=2");
}

void CliTest::reset() {
    // The WAL and shared-memory side files go too, so that SetUp starts again from no database
    // rather than from stale journal pages.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(db + suffix);
    SetUp();
}

CliResult CliTest::run(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    // Each call gets fresh streams, so output never carries over between runs; the fixture's fakes
    // and keyring do persist across runs within one test.
    CliEnvironment environment{facts, settings, auth, db, out, err};
    environment.keyring = &keyring;
    // Every prompt is recorded, even once input runs out; an empty queue answers std::nullopt as
    // end of input, and lines are consumed in the order queued.
    environment.read_value = [this](const std::string& prompt) -> std::optional<std::string> {
        prompts.push_back(prompt);
        if (input.empty())
            return std::nullopt;
        std::string line = input.front();
        input.pop_front();
        return line;
    };
    CliResult result;
    result.status = run_cli(arguments, environment);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// A new connection per call; a failed ASSERT here returns from exec only, and the calling test
// goes on and records the failure.
void CliTest::exec(const std::string& sql) {
    auto connection = Connection::open(db);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->execute(sql)) << connection->error_message();
}

Rows CliTest::rows(const std::string& sql) {
    Rows result;
    sqlite3* handle = nullptr;
    // SQLite may hand back a handle even when opening fails, so it is closed before returning no
    // rows.
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        ADD_FAILURE() << "cannot open " << db;
        return result;
    }
    sqlite3_stmt* statement = nullptr;
    // When preparing fails the statement stays null, the loop is skipped, and sqlite3_finalize on
    // null does nothing, so an empty result follows the reported failure.
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sqlite3_errmsg(handle);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            // Numbers come back in SQLite's own text form, which is why a stored cost of 10 reads
            // "10.0".
            const auto* text = sqlite3_column_text(statement, column);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        result.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return result;
}

} // namespace tessaroll::testing
