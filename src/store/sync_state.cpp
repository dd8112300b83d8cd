/*
 * Keeps per-file sync bookkeeping in a table of its own and reads two short summaries of the
 * register's state. The table exists only once prepare_sync_state has run, so remembered_sync_file
 * and remember_sync_file depend on it. Sizes and times travel as text and are cast to integers on
 * the way in. The change marker and clock reading query stamp, tombstone and clock tables that
 * this file does not create.
 */
#include "store/sync_state.h"

namespace tessaroll {

bool prepare_sync_state(Connection& connection) {
    // Keyed by the file's key, so each key has at most one row; changes and salt default to the
    // empty text.
    return connection.execute("CREATE TABLE IF NOT EXISTS tsr_sync_files (file TEXT PRIMARY KEY, size "
                              "INTEGER NOT NULL, mtime INTEGER "
                              "NOT NULL, hash TEXT NOT NULL, changes TEXT NOT NULL DEFAULT '', salt TEXT NOT "
                              "NULL DEFAULT '') WITHOUT "
                              "ROWID");
}

std::optional<SyncFileState> remembered_sync_file(const Connection& connection, const std::string& key) {
    Query query(connection, "SELECT size, mtime, hash, changes, salt FROM tsr_sync_files WHERE file = ?1");
    query.bind_text(1, key);
    if (!query.next())
        return std::nullopt;
    // The SELECT's column order matches the struct's field order, so the texts land in size,
    // mtime, hash, changes and salt.
    return SyncFileState{query.text(0), query.text(1), query.text(2), query.text(3), query.text(4)};
}

bool remember_sync_file(Connection& connection, const std::string& key, const SyncFileState& state) {
    // These six texts bind to ?1 to ?6 in this order, and VALUES names no columns, so the order
    // must follow the table's columns.
    const std::string texts[] = {key, state.size, state.mtime, state.hash, state.changes, state.salt};
    // INSERT OR REPLACE makes a second call with the same key overwrite the earlier row.
    return connection.execute("INSERT OR REPLACE INTO tsr_sync_files VALUES (?1, CAST(?2 AS INTEGER), "
                              "CAST(?3 AS INTEGER), ?4, ?5, ?6)",
                              texts);
}

std::string register_change_marker(const Connection& connection) {
    // Three stamps summing 120 and no tombstones give "3.120/0.0"; coalesce keeps an empty table
    // at 0 instead of NULL, which would make the whole text NULL.
    Query query(connection,
                "SELECT (SELECT count(*) || '.' || coalesce(sum(stamp), 0) FROM tsr_stamps) || '/' || "
                "(SELECT count(*) || '.' || coalesce(sum(stamp), 0) FROM tsr_tombstones)");
    return query.next() ? query.text(0) : "";
}

std::string register_clock_reading(const Connection& connection) {
    Query query(connection, "SELECT now FROM tsr_clock WHERE id = 1");
    // Empty text when the clock has no row with id 1.
    return query.next() ? query.text(0) : "";
}

} // namespace tessaroll
