#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

namespace tessaroll {

// The longest value read from standard input: a licence key or notes, never a file.
inline constexpr std::size_t longest_input_value = 64 << 10;

// One line from FD without its line feed (and a carriage return before it): a value that must not
// stand on the command line, where every user can read it. On a terminal PROMPT goes to
// PROMPT_OUT first and the typing is not echoed; the terminal is set back however the read
// ends, Ctrl+C included. Nothing when FD ends before any byte, fails, or holds a longer line.
std::optional<std::string> read_value_line(int fd, std::ostream& prompt_out, const std::string& prompt);

} // namespace tessaroll
