#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaroll {

struct Utf8Character {
    char32_t code;
    std::size_t length; // bytes, 1 to 4
};

// The character encoded at text[at], or nothing when the bytes there are no well-formed UTF-8:
// a stray continuation byte, an overlong form, a surrogate, a value above U+10FFFF, or a
// sequence cut short.
std::optional<Utf8Character> utf8_character_at(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

// CODE (a Unicode scalar value) in UTF-8 at the end of TEXT.
void append_utf8(std::string& text, char32_t code);

} // namespace tessaroll
