#pragma once

#include <string>

namespace tessaroll {

class Messages;
class Services;

// The full path of "tsr_licenses.db" in the user's data folder ($XDG_DATA_HOME,
// else $HOME/.local/share); the bare file name when neither is known.
std::string database_path_from_environment();
// The same rule for a given folder; an empty folder gives the bare file name.
std::string database_path_in(const std::string& folder);

// Creates a missing or empty database (owner-only, its missing folder made 0700), or
// migrates an existing one. Reports nothing.
void bootstrap_database(const std::string& path);

// Leaves the file without free pages, as the exit does each time; a failure is ignored. A file made
// before incremental auto-vacuum and 16 KiB pages is rewritten with VACUUM once and then keeps them.
void compact_database(const std::string& path);

// Shows the engine's first integrity row when it is not "ok", or the engine's error when the
// file is damaged beyond checking (not a database, broken header); both with the advice to
// restore a backup. Any other failure (a lock, a full disk) is shown as what it is, and a
// register that can only be read is said to be so.
void check_database_integrity(const std::string& path, Messages& messages, Services& services);

} // namespace tessaroll
