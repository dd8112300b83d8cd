/*
 * Parses hand-editable preference texts into flags and bounded counts, trimming white space first,
 * and reads a count from Settings with a fallback.
 */
#include "platform/preference_values.h"

#include "base/text.h"
#include "platform/settings.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace tessaroll {

namespace {

// QSettings trims the white space around a value; a hand-edited file may hold it all the same.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    // "  42\n" becomes "42"; a text of white space alone becomes empty and matches nothing below.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::optional<bool> flag_value(std::string_view text) {
    static constexpr std::array<std::string_view, 4> on = {"1", "true", "yes", "on"};
    static constexpr std::array<std::string_view, 4> off = {"0", "false", "no", "off"};
    // Lower-casing first lets "TRUE" or "Off" match the word lists.
    const std::string word = ascii_lower(trimmed(text));
    for (std::string_view name : on) {
        if (word == name)
            return true;
    }
    for (std::string_view name : off) {
        if (word == name)
            return false;
    }
    return std::nullopt;
}

std::optional<int> count_value(std::string_view text, int limit) {
    text = trimmed(text);
    // Digits only, so a sign, a decimal point or an inner space gives nothing: "-3" and "1 2" are
    // not counts.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    const std::errc error = std::from_chars(text.data(), text.data() + text.size(), value).ec;
    // With limit 100, "500" gives 100; a number too large even for 64 bits also gives the limit
    // instead of failing.
    if (error == std::errc::result_out_of_range || value > static_cast<std::uint64_t>(limit))
        return limit;
    return static_cast<int>(value);
}

int read_count(const Settings& settings, const std::string& key, int fallback, int limit) {
    const std::optional<std::string> text = settings.read_text(key);
    return text ? count_value(*text, limit).value_or(fallback) : fallback;
}

} // namespace tessaroll
