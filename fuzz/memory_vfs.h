#pragma once

#include <string>

namespace tessaroll::fuzzing {

// Every SQLite file of this process kept in its memory: a file system of ours (a VFS) becomes the
// engine's default, so that the code under test opens a register by its path as it always does
// while no page is read from or written to a disk, and a sync costs nothing. The checks our code
// makes on the disk itself (a regular file at the register's path) still look there: an empty
// file stands in at each register's path. Call before the first database is opened.
void keep_databases_in_memory();

// The bytes of the database file at PATH, which the engine sees; created empty when absent.
std::string& memory_file(const std::string& path);

// Empties the file at PATH, which the engine then takes for absent, as after a deletion.
void forget_memory_file(const std::string& path);

} // namespace tessaroll::fuzzing
