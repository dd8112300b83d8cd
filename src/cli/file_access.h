#pragma once

#include <optional>
#include <string>

namespace tessaroll {

// Checks made before an operation touches anything, so that a wrong FILE argument gets a
// one-line reason. Each answers why the file cannot be used, or nothing.

// An input file: a regular file that opens for reading (never waiting on a FIFO).
std::optional<std::string> unreadable(const std::string& path);

// An output file: a regular file or a new one in a writable folder. An existing file is left
// to the operation, which reports what goes wrong while writing.
std::optional<std::string> unwritable(const std::string& path);

} // namespace tessaroll
