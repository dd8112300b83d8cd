#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaroll {

// The members of one JSON object in their order: each key with its value already as JSON text.
using JsonMembers = std::vector<std::pair<std::string_view, std::string>>;

// TEXT as a JSON string; bytes that are no UTF-8 become U+FFFD.
std::string json_string(const std::string& text);

// A price as a JSON number; the values JSON has no number for (NaN, infinities) as their text.
std::string json_cost(double cost);

// A whole number the reports wrote as text, as a JSON number; anything else as a string.
std::string json_count(const std::string& text);

// {"key": value, ...} on one line.
std::string json_object(const JsonMembers& members);

// The same with one member a line, ending in a line break: a document of its own.
std::string json_object_lines(const JsonMembers& members);

// [value, ...] on one line.
std::string json_inline_array(const std::vector<std::string>& values);

// The values one a line between "[" and "]", or "[]" when there are none; ends in a line break.
std::string json_array(const std::vector<std::string>& values);

} // namespace tessaroll
