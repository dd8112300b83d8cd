#pragma once

#include "base/outcome.h"

#include <string>

namespace tessaroll {

// The full path of "tsr_licenses.db" in the user's data folder ($XDG_DATA_HOME,
// else $HOME/.local/share); the bare file name when neither is known.
std::string database_path_from_environment();
// The same rule for a given folder; an empty folder gives the bare file name.
std::string database_path_in(const std::string& folder);

// Creates a missing or empty database (owner-only, its missing folder made 0700), or
// migrates an existing one. Every step is tried; the first that fails is told ("Error!"). A
// trigger or view whose name does not begin with "tsr_" (the prefix of our own) is dropped first:
// done then with one line that names what was dropped.
Outcome<> bootstrap_database(const std::string& path);

// Leaves the file without free pages, as the exit does each time; a failure is ignored. A file made
// before incremental auto-vacuum and 16 KiB pages is rewritten with VACUUM once and then keeps them.
void compact_database(const std::string& path);

// Fails with the engine's first integrity row when it is not "ok", or the engine's error when the
// file is damaged beyond checking (not a database, broken header); both with the advice to
// restore a backup. Any other failure (a lock, a full disk) is told as what it is, and a
// register that can only be read is said to be so. A register that cannot be opened is not
// checked.
Outcome<> check_database_integrity(const std::string& path);

class Connection;

// For a caller that only reads: drops foreign triggers and views and brings an older layout up to
// date on CONNECTION (as bootstrap_database would), and does nothing else to a current one. Failed with its
// box when the layout cannot be brought up to date; failed quietly when the schema cannot be read.
Outcome<> prepare_to_read(Connection& connection);

// The integrity box with its restore advice when WHY is the engine's verdict of damage
// (Problem::damaged), so that a reader that meets damage calls it damage.
std::optional<Message> damage_message(const Reason& why);

// What start-up tells of the register after those two steps: damage first, as it explains a
// failed step; otherwise the step that failed.
std::optional<Message> preparation_message(const Outcome<>& bootstrapped, const Outcome<>& checked);

} // namespace tessaroll
