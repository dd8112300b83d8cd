#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaroll {

// Without the plain spaces at both ends (tabs and other white space stay).
std::string trim_spaces(std::string_view text);

// The parts of TEXT between SEPARATORs, empty ones too unless SKIP_EMPTY; "" is one empty part.
// The parts point into TEXT.
std::vector<std::string_view> split(std::string_view text, char separator, bool skip_empty = false);

// A to Z lowered, every other byte as it is: the same in every locale.
// 0-9 only, whatever the locale says of other characters.
constexpr bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string ascii_lower(std::string_view text);
// a to z raised, every other byte as it is.
std::string ascii_upper(std::string_view text);
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

// Every byte but letters, digits, "-", ".", "_", "~" and "/" as "%" and two upper-case hex digits:
// a path as a URI's path.
std::string percent_encoded(std::string_view text);

} // namespace tessaroll
