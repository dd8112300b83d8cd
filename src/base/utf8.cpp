/*
 * Decodes and encodes UTF-8 by hand. utf8_character_at reads one character from its lead byte and
 * continuation bytes, is_valid_utf8 walks a whole string with it, character by character, and
 * append_utf8 writes a code point back in its shortest form.
 */
#include "base/utf8.h"

namespace tessaroll {

std::optional<Utf8Character> utf8_character_at(std::string_view text, std::size_t at) {
    // AT must be below text.size(): this byte is read without a check.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return Utf8Character{lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // AT is inside TEXT, so the subtraction cannot wrap; this refuses a sequence cut off by the
    // end of the text.
    if (text.size() - at < length)
        return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length: C0 80 decodes to 0, below the 0x80 that two bytes need, so the overlong
    // form is refused.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return Utf8Character{code, length};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto character = utf8_character_at(text, i);
        if (!character)
            return false;
        i += character->length;
    }
    return true;
}

void append_utf8(std::string& text, char32_t code) {
    const auto byte = [&text](char32_t value) { text.push_back(static_cast<char>(value)); };
    // The byte count follows the range of CODE: U+00E9 is under 0x800 and becomes C3 A9.
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

} // namespace tessaroll
