/*
 * Byte-level text helpers that treat only ASCII letters, digits and plain spaces specially, so no
 * result depends on the locale. Bytes above 0x7F, such as those of UTF-8 characters, pass through
 * unchanged everywhere except percent_encoded, which escapes them.
 */
#include "base/text.h"

#include <algorithm>

namespace tessaroll {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string trim_spaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    // find_last_not_of cannot be npos once first was found; for "  ab " first is 2 and last is 3,
    // giving "ab".
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::vector<std::string_view> split(std::string_view text, char separator, bool skip_empty) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The <= runs one more pass after the last separator, so "a," yields "a" and "", and "" yields
    // one empty part; start then passes the size and the loop ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        const std::string_view part = text.substr(start, end - start);
        if (!part.empty() || !skip_empty)
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        c = lower(c);
    return lowered;
}

std::string ascii_upper(std::string_view text) {
    std::string raised(text);
    for (char& c : raised) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return raised;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string percent_encoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/') {
            encoded += c;
        } else {
            encoded += '%';
            // High nibble, then low: a space (0x20) becomes %20, and each byte of a multibyte
            // UTF-8 character is escaped on its own.
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0f];
        }
    }
    return encoded;
}

} // namespace tessaroll
