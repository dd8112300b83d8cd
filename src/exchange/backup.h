#pragma once

#include "base/outcome.h"

#include <string>

namespace tessaroll {

// Copies the database file, byte for byte, to DESTINATION: done with the "Success!" announcement;
// refused with a box when there is no database file to copy (missing, a folder, empty);
// failed with the "Could not back up database to:" box.
Outcome<> backup_database(const std::string& database_path, const std::string& destination);

// The copy itself: the write-ahead log is folded into the file first, then the file is
// written whole to the destination (never onto the register itself), owner-only.
// False when the log cannot be folded in, the source cannot be read or the destination
// not written; an earlier file at the destination then stays as it was.
bool copy_database_file(const std::string& database_path, const std::string& destination);

} // namespace tessaroll
