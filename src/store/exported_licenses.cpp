/*
 * Builds and runs the register statements behind licence export and import: queries that hand the
 * caller rows to export, insert and update statements that write the seventeen exported columns
 * back, and a stamped copy that loads licences together with their identities and change stamps.
 * The insert and update texts are built from exported_columns, so their placeholders follow that
 * array's order and bind_exported fills them in the same order. A stamped copy runs
 * begin_stamped_copy, then add_license_identity and add_field_stamp for each licence, then
 * finish_stamped_copy, which commits the transaction that begin_stamped_copy opened.
 */
#include "store/exported_licenses.h"

#include "store/sql_text.h"

namespace tessaroll {

namespace {

// The query's columns after the row id.
constexpr const char* csv_export_query_with_id =
    "SELECT id, vendor, category, app_name, version, licensee, license_key, notes, type, expiry_date, "
    "support_contact, app_type, cost, currency_code, platform, os_version, license_interval, architecture, "
    "attachment_filename FROM licenses";

// Placeholders are numbered so that bind index i + 1 is exported_columns[i]; for three columns a,
// b, c the text would be "INSERT INTO licenses (a, b, c) VALUES (?1, ?2, ?3)".
std::string exported_columns_insert() {
    std::string columns;
    std::string values;
    for (std::size_t i = 0; i < exported_columns.size(); ++i) {
        columns += (i > 0 ? ", " : "") + std::string(exported_columns[i]);
        values += (i > 0 ? ", ?" : "?") + std::to_string(i + 1);
    }
    return "INSERT INTO licenses (" + columns + ") VALUES (" + values + ")";
}

// Each column is set from ?(i + 1), and the id takes the next number: with seventeen columns that
// is "WHERE id=?18", which update_exported_license binds after the texts.
std::string exported_columns_update() {
    std::string sql = "UPDATE licenses SET ";
    for (std::size_t i = 0; i < exported_columns.size(); ++i)
        sql += (i > 0 ? ", " : "") + std::string(exported_columns[i]) + "=?" + std::to_string(i + 1);
    return sql + " WHERE id=?" + std::to_string(exported_columns.size() + 1);
}

// LICENSE's texts bound to ?1 to ?17 as the register stores them.
void bind_exported(Query& statement, const ExportedLicense& license) {
    for (std::size_t i = 0; i < exported_columns.size(); ++i)
        statement.bind_text(static_cast<int>(i) + 1, sql_stored_column_text(exported_columns[i], license[i]));
}

} // namespace

Query csv_export_rows(const Connection& connection) {
    return Query(connection, csv_export_query_with_id);
}

Query json_export_rows(const Connection& connection) {
    return Query(connection, json_export_query);
}

Query license_name_rows(const Connection& connection) {
    return Query(connection, "SELECT id, app_name, version, vendor FROM licenses ORDER BY id");
}

bool insert_exported_license(Connection& connection, const ExportedLicense& license) {
    // The static builds the text on the first call and reuses it; exported_columns is constexpr,
    // so the text cannot change between calls.
    static const std::string insert = exported_columns_insert();
    Query statement(connection, insert);
    bind_exported(statement, license);
    return statement.run();
}

bool update_exported_license(Connection& connection, std::int64_t id, const ExportedLicense& license) {
    static const std::string update = exported_columns_update();
    Query statement(connection, update);
    bind_exported(statement, license);
    // The id goes to index 18, the one placeholder after the seventeen texts that bind_exported
    // filled.
    statement.bind_integer(static_cast<int>(exported_columns.size()) + 1, id);
    return statement.run();
}

// The clock is quieted and the device emptied before BEGIN, so both are in force for every row the
// copy adds inside the transaction.
bool begin_stamped_copy(Connection& connection) {
    return connection.execute("UPDATE tsr_clock SET quiet = 1 WHERE id = 1; UPDATE tsr_device SET "
                              "device = '' WHERE id = 1; BEGIN;");
}

bool add_license_identity(Connection& connection, std::int64_t id, const std::string& uuid) {
    Query statement(connection, "INSERT INTO tsr_identity (license_id, uuid) VALUES (?1, ?2)");
    statement.bind_integer(1, id);
    statement.bind_text(2, uuid);
    return statement.run();
}

bool add_field_stamp(Connection& connection, const std::string& uuid, std::string_view column,
                     std::int64_t time, const std::string& device) {
    Query statement(connection,
                    "INSERT INTO tsr_stamps (uuid, field, stamp, device) VALUES (?1, ?2, ?3, ?4)");
    statement.bind_text(1, uuid);
    statement.bind_text(2, column);
    statement.bind_integer(3, time);
    statement.bind_text(4, device);
    return statement.run();
}

// max(now, ?1) only moves the clock forward: with now at 500 and a latest of 420 it stays at 500.
// The && chain reaches COMMIT only when both statements before it succeed. The copy's own empty
// device is kept out of tsr_seen.
bool finish_stamped_copy(Connection& connection, std::int64_t latest) {
    Query clock(connection, "UPDATE tsr_clock SET now = max(now, ?1) WHERE id = 1");
    clock.bind_integer(1, latest);
    // The register that wrote the file had taken in every device's changes up to the latest the
    // file carries from it: a value it overwrote since is no conflict.
    return clock.run() &&
           connection.execute(
               "INSERT OR REPLACE INTO tsr_seen (device, stamp) SELECT device, max(stamp) FROM "
               "tsr_stamps WHERE device <> '' GROUP BY device") &&
           connection.execute("COMMIT");
}

} // namespace tessaroll
