#pragma once

#include "store/connection.h"

#include <optional>
#include <string>

namespace tessaroll {

// What this register remembers of one file of a sync folder: its size and time, to pass over it
// without reading it, and its content's hash, to tell a touched file from a changed one; for its
// own snapshot, the state of its changes and the salt it was written with.
struct SyncFileState {
    std::string size, mtime, hash, changes, salt;
};

// The table of those, made when missing.
bool prepare_sync_state(Connection& connection);
// What is remembered under KEY (a hash of the folder and the file's name); nothing when nothing is.
std::optional<SyncFileState> remembered_sync_file(const Connection& connection, const std::string& key);
bool remember_sync_file(Connection& connection, const std::string& key, const SyncFileState& state);

// What changes whenever a licence's content does: a change or a merge stamps a field or a deletion
// later than before, or adds a stamp. (The changes itself also moves on a write that changes nothing.)
std::string register_change_marker(const Connection& connection);
// The register's clock: every change of a licence advances it, and so does a write that changes
// nothing. One row to read, where the change marker reads every stamp.
std::string register_clock_reading(const Connection& connection);

} // namespace tessaroll
