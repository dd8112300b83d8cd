#pragma once

#include <string>

namespace tessaroll {

struct Platform;

// Copies the database file, byte for byte, to a file the user names.
void backup_database(const std::string& database_path, const Platform& platform);

// The copy itself: the write-ahead log is folded into the file first, the bytes go
// to a temporary file beside the destination, which then replaces it.
// False when the source cannot be read or the destination not written.
bool copy_database_file(const std::string& database_path, const std::string& destination);

} // namespace tessaroll
