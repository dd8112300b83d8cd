/*
 * Keeps a per-field change history for the licenses table in side tables that SQLite triggers
 * write. prepare_change_stamps creates the tables, settles this register's device id, installs the
 * four triggers from stamp_triggers and catches up licences written without them, all inside one
 * savepoint. Every trigger first advances the one-row clock in tsr_clock, then stamps the changed
 * fields with that clock value and the device id; setting tsr_clock.quiet to 1 silences them. The
 * remaining functions read identities, stamps, the device and the clock back.
 */
#include "store/change_stamps.h"

#include "base/text.h"
#include "store/connection.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <span>

namespace tessaroll {

namespace {

// clang-format off
constexpr std::string_view create_tables[] = {
    "CREATE TABLE IF NOT EXISTS tsr_identity (license_id INTEGER PRIMARY KEY, uuid TEXT NOT NULL UNIQUE)",
    "CREATE TABLE IF NOT EXISTS tsr_stamps (uuid TEXT NOT NULL, field TEXT NOT NULL, stamp INTEGER NOT NULL, device TEXT NOT NULL, PRIMARY KEY (uuid, field)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS tsr_tombstones (uuid TEXT PRIMARY KEY, stamp INTEGER NOT NULL, device TEXT NOT NULL) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS tsr_graveyard (uuid TEXT PRIMARY KEY, vendor TEXT, category TEXT, app_name TEXT, version TEXT, licensee TEXT, license_key TEXT, notes TEXT, type TEXT, expiry_date DATE, support_contact TEXT, app_type TEXT, cost REAL, currency_code TEXT, platform TEXT, os_version TEXT, license_interval TEXT, architecture TEXT, calendar_enabled INTEGER, attachment_filename TEXT, attachment_extension TEXT, attachment_checksum TEXT, attachment_blob BLOB)",
    "CREATE TABLE IF NOT EXISTS tsr_clock (id INTEGER PRIMARY KEY CHECK (id = 1), now INTEGER NOT NULL, quiet INTEGER NOT NULL DEFAULT 0)",
    "INSERT OR IGNORE INTO tsr_clock (id, now) VALUES (1, 0)",
    "CREATE TABLE IF NOT EXISTS tsr_device (id INTEGER PRIMARY KEY CHECK (id = 1), device TEXT NOT NULL, machine_id TEXT NOT NULL, path TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS tsr_seen (device TEXT PRIMARY KEY, stamp INTEGER NOT NULL) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS tsr_aliases (uuid TEXT PRIMARY KEY, target TEXT NOT NULL) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS tsr_conflicts (id INTEGER PRIMARY KEY, uuid TEXT NOT NULL, field TEXT NOT NULL, value, attachment_blob BLOB, attachment_filename TEXT, attachment_extension TEXT, stamp INTEGER NOT NULL, device TEXT NOT NULL, merged_at TEXT NOT NULL)",
};

// A hybrid logical clock in one number: never behind the wall clock in milliseconds, and one
// past its own last value when the wall clock has not moved on or stands behind a stamp taken in.
constexpr std::string_view tick = "UPDATE tsr_clock SET now = max(now + 1, CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)) WHERE id = 1;";
// Every trigger carries this WHEN clause, so setting quiet to 1 suspends stamping; IS NOT 1 lets
// the triggers fire for both 0 and NULL.
constexpr std::string_view quiet = " WHEN (SELECT quiet FROM tsr_clock WHERE id = 1) IS NOT 1";
// Stamps made before a device row exists carry an empty device id instead of failing the NOT NULL
// column.
constexpr std::string_view this_device = "coalesce((SELECT device FROM tsr_device WHERE id = 1), '')";
// Builds the version 4 layout from random bytes: groups of 8, 4, 4, 4 and 12 hex digits, with the
// third group forced to start with 4 and the fourth with 8, 9, A or B. Dropping the first digit of
// a two-byte hex leaves three digits.
constexpr std::string_view uuid_expression = "upper(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) || '-' || substr('89AB', 1 + (abs(random()) % 4), 1) || substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)))";
// clang-format on

// (VALUES ('vendor', EXPRESSION(vendor)), ...) for every stamped field.
template <typename Expression> std::string field_rows(Expression expression) {
    // Example for stamp_all_fields, where EXPRESSION ignores its column and gives 1: ('vendor',
    // 1), ... ('calendar_enabled', 1), ('attachment', 1 OR 1 OR 1 OR 1). The comma after each
    // stamped row is what joins the attachment row onto the list.
    std::string rows = "(VALUES ";
    for (const std::string_view column : stamped_columns)
        rows += "('" + std::string(column) + "', " + expression(std::string(column)) + "), ";
    std::string attachment;
    for (const std::string_view column : attachment_columns)
        attachment += (attachment.empty() ? "" : " OR ") + expression(std::string(column));
    return rows + "('" + std::string(attachment_field) + "', " + attachment + "))";
}

// Inside a trigger an INSERT OR REPLACE would take the outer statement's conflict clause instead
// (an import's upsert makes it fail), so every statement there says what it does itself.
constexpr std::string_view new_stamp =
    " ON CONFLICT(uuid, field) DO UPDATE SET stamp = excluded.stamp, device = excluded.device";

// Cross-joins the identities that UUID_SELECT yields with the clock row and every field row,
// stamping all fields at the clock's current value. WHERE must begin with " AND" because it is
// appended after k.id = 1.
std::string stamp_all_fields(const std::string& uuid_select, const std::string& where) {
    return "INSERT INTO tsr_stamps (uuid, field, stamp, device) SELECT i.uuid, f.column1, k.now, " +
           std::string(this_device) + " FROM " + uuid_select + " i, tsr_clock k, " +
           field_rows([](const std::string&) { return std::string("1"); }) + " f WHERE k.id = 1" + where +
           std::string(new_stamp) + ";";
}

// The clock ticks before the stamps are written, so they carry the new value. Any identity still
// held under the same row id is deleted first, so the insert into tsr_identity, keyed by
// license_id, does not collide.
std::string insert_trigger() {
    return "CREATE TRIGGER IF NOT EXISTS tsr_licenses_insert AFTER INSERT ON licenses" + std::string(quiet) +
           " BEGIN " + std::string(tick) +
           " DELETE FROM tsr_identity WHERE license_id = NEW.id; INSERT INTO tsr_identity (license_id, uuid) "
           "VALUES (NEW.id, " +
           std::string(uuid_expression) + "); " +
           stamp_all_fields("(SELECT uuid FROM tsr_identity WHERE license_id = NEW.id)", "") + " END";
}

// Only the columns that changed value take a stamp; attachment columns are compared only when
// the statement sets them, so that a save never reads the attachment.
std::string update_trigger(const std::string& name, const std::string& columns_set, bool attachment) {
    // CHANGES becomes a VALUES list of (field, changed) rows, and the final WHERE c.column2 keeps
    // only the fields whose old and new values differ by IS NOT, which treats two NULLs as equal.
    std::string changes;
    const auto changed = [](const std::string& column) { return "OLD." + column + " IS NOT NEW." + column; };
    if (attachment) {
        for (const std::string_view column : attachment_columns)
            changes += (changes.empty() ? "" : " OR ") + changed(std::string(column));
        changes = "(VALUES ('" + std::string(attachment_field) + "', " + changes + "))";
    } else {
        std::string rows = "(VALUES ";
        for (const std::string_view column : stamped_columns)
            rows += std::string(rows.size() > 8 ? ", " : "") + "('" + std::string(column) + "', " +
                    changed(std::string(column)) + ")";
        changes = rows + ")";
    }
    // COLUMNS_SET, when given, ends in a space because "ON licenses" follows it directly. Only the
    // general trigger moves the identity to a changed row id, and it does so before the tick.
    return "CREATE TRIGGER IF NOT EXISTS " + name + " AFTER UPDATE " + columns_set + "ON licenses" +
           std::string(quiet) + " BEGIN " +
           (attachment ? ""
                       : "UPDATE tsr_identity SET license_id = NEW.id WHERE license_id = OLD.id AND NEW.id "
                         "IS NOT OLD.id; ") +
           std::string(tick) +
           " INSERT INTO tsr_stamps (uuid, field, stamp, device) SELECT i.uuid, c.column1, k.now, " +
           std::string(this_device) + " FROM tsr_identity i, tsr_clock k, " + changes +
           " c WHERE i.license_id = NEW.id AND k.id = 1 AND c.column2" + std::string(new_stamp) + "; END";
}

// The columns must be listed in the same order as the OLD values that delete_trigger builds: the
// stamped columns, then filename, extension, checksum and blob.
std::string graveyard_columns() {
    std::string columns;
    for (const std::string_view column : stamped_columns)
        columns += std::string(column) + ", ";
    return columns + "attachment_filename, attachment_extension, attachment_checksum, attachment_blob";
}

// The deleted row's values go to tsr_graveyard under its uuid, replacing any earlier copy, and its
// tombstone is written or refreshed with the new stamp. The identity is deleted last because both
// earlier statements find the uuid through it.
std::string delete_trigger() {
    std::string old_values;
    for (const std::string_view column : stamped_columns)
        old_values += "OLD." + std::string(column) + ", ";
    old_values += "OLD.attachment_filename, OLD.attachment_extension, OLD.attachment_checksum, "
                  "OLD.attachment_blob";
    return "CREATE TRIGGER IF NOT EXISTS tsr_licenses_delete AFTER DELETE ON licenses" + std::string(quiet) +
           " BEGIN " + std::string(tick) +
           " DELETE FROM tsr_graveyard WHERE uuid IN (SELECT uuid FROM tsr_identity WHERE license_id = "
           "OLD.id); "
           "INSERT INTO tsr_graveyard (uuid, " +
           graveyard_columns() + ") SELECT uuid, " + old_values +
           " FROM tsr_identity WHERE license_id = OLD.id; INSERT INTO tsr_tombstones (uuid, "
           "stamp, device) SELECT i.uuid, k.now, " +
           std::string(this_device) +
           " FROM tsr_identity i, tsr_clock k WHERE i.license_id = OLD.id AND k.id = 1 ON CONFLICT(uuid) DO "
           "UPDATE SET stamp = excluded.stamp, device = excluded.device; DELETE FROM "
           "tsr_identity WHERE license_id = OLD.id; END";
}

// Licences written while no trigger kept them (by a version from before, or with the triggers
// dropped): the missing get an identity and first stamps, the gone a tombstone.
std::string catch_up() {
    // A vanished licence keeps an existing tombstone (DO NOTHING) and gets one otherwise. Only
    // identities without a single stamp get the first full set, so licences that were stamped
    // before are not stamped again.
    return std::string(tick) + " INSERT INTO tsr_tombstones (uuid, stamp, device) SELECT i.uuid, k.now, " +
           std::string(this_device) +
           " FROM tsr_identity i, tsr_clock k WHERE k.id = 1 AND i.license_id NOT IN (SELECT id FROM "
           "licenses) ON CONFLICT(uuid) DO NOTHING; DELETE FROM tsr_identity WHERE license_id NOT IN "
           "(SELECT id FROM licenses); INSERT INTO tsr_identity (license_id, uuid) SELECT id, " +
           std::string(uuid_expression) +
           " FROM licenses WHERE id NOT IN (SELECT license_id FROM tsr_identity); " +
           stamp_all_fields("tsr_identity",
                            " AND NOT EXISTS (SELECT 1 FROM tsr_stamps s WHERE s.uuid = i.uuid)");
}

// Returns the first line of /etc/machine-id with spaces trimmed; it is empty when the file cannot
// be read, because getline then leaves ID empty.
std::string machine_id() {
    std::ifstream file("/etc/machine-id");
    std::string id;
    std::getline(file, id);
    return trim_spaces(id);
}

// Makes the main database's file name canonical, so that different spellings of one path compare
// equal; the name is returned as reported when that fails.
std::string register_file(const Connection& connection) {
    const char* name = sqlite3_db_filename(connection.handle(), "main");
    std::error_code error;
    const auto path = std::filesystem::weakly_canonical(name == nullptr ? "" : name, error);
    return error ? std::string(name == nullptr ? "" : name) : path.string();
}

// A file copied to another machine or path is another register from then on: it takes a new
// device id, and what the old id stamped counts as seen, up to the clock.
bool settle_device(Connection& connection) {
    // Nothing is written while the stored machine and path match this run's.
    const std::string machine = machine_id();
    const std::string path = register_file(connection);
    Query current(connection, "SELECT device, machine_id, path FROM tsr_device WHERE id = 1");
    std::string old_device;
    if (current.next()) {
        if (current.text(1) == machine && current.text(2) == path)
            return true;
        old_device = current.text(0);
    }
    const std::string device = new_uuid(connection);
    // When there was a previous device, its id is recorded in tsr_seen at the clock's current
    // value before the new id replaces it.
    if (!old_device.empty() &&
        !connection.execute("INSERT OR REPLACE INTO tsr_seen (device, stamp) SELECT ?1, now FROM tsr_clock "
                            "WHERE id = 1",
                            std::span<const std::string>(&old_device, 1)))
        return false;
    const std::string values[] = {device, machine, path};
    return connection.execute(
        "INSERT OR REPLACE INTO tsr_device (id, device, machine_id, path) VALUES (1, ?1, ?2, ?3)", values);
}

} // namespace

// Column names are lower-cased before the lookup because SQLite matches column names without
// regard to case; all 22 names from the two lists must be present.
bool takes_change_stamps(const Connection& connection) {
    std::set<std::string> present;
    Query columns(connection, "SELECT name FROM pragma_table_info('licenses')");
    while (columns.next())
        present.insert(ascii_lower(columns.text(0)));
    for (const auto& list : {std::span<const std::string_view>(stamped_columns),
                             std::span<const std::string_view>(attachment_columns)}) {
        for (const std::string_view column : list) {
            if (!present.contains(std::string(column)))
                return false;
        }
    }
    return true;
}

std::optional<Reason> prepare_change_stamps(Connection& connection) {
    // Triggers naming a column the table lacks would make every write to it fail.
    if (!takes_change_stamps(connection))
        return std::nullopt;
    // A register that stamps already needs only its device settled, which writes only when the
    // file moved: a start must not wait for another writer's lock.
    if (has_change_stamps(connection))
        return settle_device(connection) ? std::nullopt : std::optional<Reason>(connection.failure());
    // All or nothing, so that a register never has triggers without the tables they write.
    if (!connection.execute("SAVEPOINT tsr_prepare;"))
        return connection.failure();
    // DONE short-circuits every later step after the first failure, so connection.failure() still
    // reports that first failure.
    bool done = true;
    for (const std::string_view statement : create_tables)
        done = done && connection.execute(std::string(statement));
    // settle_device needs tsr_device and tsr_seen from the statements above, and it runs before
    // catch_up so that the first stamps carry the new device id.
    done = done && settle_device(connection);
    for (const std::string& trigger : stamp_triggers())
        done = done && connection.execute(trigger);
    done = done && connection.execute(catch_up());
    if (!done) {
        const Reason why = connection.failure();
        // ROLLBACK TO alone leaves the savepoint open, so the savepoint is released as well.
        connection.execute("ROLLBACK TO tsr_prepare; RELEASE tsr_prepare;");
        return why;
    }
    if (!connection.execute("RELEASE tsr_prepare;"))
        return connection.failure();
    return std::nullopt;
}

// The trigger names here must match the four names that has_change_stamps counts.
std::vector<std::string> stamp_triggers() {
    return {insert_trigger(), update_trigger("tsr_licenses_update", "", false),
            update_trigger(
                "tsr_licenses_attach",
                "OF attachment_blob, attachment_filename, attachment_extension, attachment_checksum ", true),
            delete_trigger()};
}

bool has_change_stamps(const Connection& connection) {
    Query count(connection, "SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND name IN "
                            "('tsr_licenses_insert', 'tsr_licenses_update', 'tsr_licenses_attach', "
                            "'tsr_licenses_delete')");
    // Checks for exactly four of the named triggers; the tables they write are not checked.
    return count.next() && count.integer(0) == 4;
}

// 2440587.5 is the Julian day of the Unix epoch, so the cast gives the wall clock in Unix
// milliseconds, and 86400000 ms is one day. The result is 0 when the query yields no row.
std::int64_t change_stamp_ceiling(const Connection& connection) {
    // tsr_clock is looked up first, so a register without it falls back to the wall clock instead
    // of failing the query.
    const bool clocked = Query(connection, "SELECT 1 FROM sqlite_schema WHERE name = 'tsr_clock'").next();
    Query ceiling(connection,
                  clocked ? "SELECT max(coalesce((SELECT now FROM tsr_clock WHERE id = 1), 0), "
                            "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)) + 86400000"
                          : "SELECT CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER) + 86400000");
    return ceiling.next() ? ceiling.integer64(0) : 0;
}

std::string register_device(const Connection& connection) {
    Query device(connection, "SELECT device FROM tsr_device WHERE id = 1");
    return device.next() ? device.text(0) : std::string();
}

std::string license_uuid(const Connection& connection, long long id) {
    Query uuid(connection, "SELECT uuid FROM tsr_identity WHERE license_id = " + std::to_string(id));
    return uuid.next() ? uuid.text(0) : std::string();
}

// Follows aliases by running one prepared statement again and again: column 0 is the live row id
// of NAME, and column 1 is its alias target other than itself. With A aliased to B and B held by
// row 7, the second step returns 7. After 64 steps without a result, the answer is nothing.
std::optional<long long> license_id_of_uuid(const Connection& connection, const std::string& uuid) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql =
        "SELECT (SELECT license_id FROM tsr_identity WHERE uuid = ?1), (SELECT target FROM "
        "tsr_aliases WHERE uuid = ?1 AND target <> ?1)";
    if (sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return std::nullopt;
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(statement, &sqlite3_finalize);
    std::string name = uuid;
    // An alias names another identity, which may itself have become an alias; a loop ends.
    for (int step = 0; step < 64; ++step) {
        sqlite3_reset(statement);
        if (sqlite3_bind_text64(statement, 1, name.data(), name.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
                SQLITE_OK ||
            sqlite3_step(statement) != SQLITE_ROW)
            return std::nullopt;
        if (sqlite3_column_type(statement, 0) == SQLITE_INTEGER)
            return sqlite3_column_int64(statement, 0);
        if (sqlite3_column_type(statement, 1) == SQLITE_NULL)
            return std::nullopt;
        // NAME copies the text before the next reset, which ends the lifetime of the pointer
        // SQLite returned.
        name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    }
    return std::nullopt;
}

LicenseStampReader::LicenseStampReader(const Connection& connection) {
    // Either stays null in a register without the tables: every read then finds nothing.
    sqlite3_prepare_v2(connection.handle(), "SELECT uuid FROM tsr_identity WHERE license_id = ?1", -1,
                       &identity_, nullptr);
    sqlite3_prepare_v2(connection.handle(), "SELECT field, stamp, device FROM tsr_stamps WHERE uuid = ?1", -1,
                       &stamps_, nullptr);
}

// sqlite3_finalize does nothing with a null statement, so a reader whose preparation failed is
// destroyed without a check.
LicenseStampReader::~LicenseStampReader() {
    sqlite3_finalize(identity_);
    sqlite3_finalize(stamps_);
}

// STAMPS is cleared first, so a false return leaves it empty. Each statement is reset before
// binding, so one reader can serve any number of calls. The result is true with an empty STAMPS
// when the licence has an identity but no stamps.
bool LicenseStampReader::read(long long id, std::string& uuid, std::vector<StoredStamp>& stamps) {
    stamps.clear();
    if (identity_ == nullptr || stamps_ == nullptr)
        return false;
    sqlite3_reset(identity_);
    if (sqlite3_bind_int64(identity_, 1, id) != SQLITE_OK || sqlite3_step(identity_) != SQLITE_ROW)
        return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(identity_, 0));
    // The uuid is copied into UUID before the identity statement can be reset, and it is bound
    // from there with SQLITE_TRANSIENT.
    uuid.assign(text == nullptr ? "" : text);
    sqlite3_reset(stamps_);
    sqlite3_bind_text64(stamps_, 1, uuid.data(), uuid.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    while (sqlite3_step(stamps_) == SQLITE_ROW) {
        const auto* field = reinterpret_cast<const char*>(sqlite3_column_text(stamps_, 0));
        const auto* device = reinterpret_cast<const char*>(sqlite3_column_text(stamps_, 2));
        stamps.push_back({field == nullptr ? "" : field, sqlite3_column_int64(stamps_, 1),
                          device == nullptr ? "" : device});
    }
    return true;
}

std::string new_uuid(const Connection& connection) {
    Query uuid(connection, "SELECT " + std::string(uuid_expression));
    return uuid.next() ? uuid.text(0) : std::string();
}

} // namespace tessaroll
