#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaroll {

class Settings;

// A flag as QSettings and people write one, in any case: 1, true, yes and on are on; 0, false,
// no and off are off; nothing for any other text.
std::optional<bool> flag_value(std::string_view text);

// A whole number 0 or more, above LIMIT read as LIMIT; nothing for any other text.
std::optional<int> count_value(std::string_view text, int limit);

// The count stored under KEY; FALLBACK when the key is absent or holds no count (a negative
// number included), so that only an explicit 0 means 0.
int read_count(const Settings& settings, const std::string& key, int fallback, int limit);

} // namespace tessaroll
