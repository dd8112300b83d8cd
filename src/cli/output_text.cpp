/*
 * Turns stored values into terminal-safe single lines, and also prints messages and costs.
 * single_line walks the text one UTF-8 character at a time: ordinary characters are copied, and
 * controls and broken bytes are written as escapes. tab_line applies it to each cell, so a tab in
 * the output only ever separates cells.
 */
#include "cli/output_text.h"

#include "base/utf8.h"

#include <charconv>
#include <cmath>

namespace tessaroll {

namespace {

constexpr char hex[] = "0123456789abcdef";

// Characters a terminal acts on instead of showing: C1 controls (a CSI can start an escape
// sequence) and the bidi embeddings, overrides and isolates that reorder what follows.
bool terminal_control(char32_t code) {
    // U+0080 to U+009F are the C1 controls, U+202A to U+202E the bidi embeddings and overrides,
    // and U+2066 to U+2069 the isolates. Each of these takes more than one byte in UTF-8, which is
    // why single_line tests only multibyte characters here.
    return (code >= 0x80 && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

void append_hex(std::string& line, unsigned value, int digits) {
    // Writes the most significant nibble first: with digits 4 and value 0x202E, the shifts 12, 8,
    // 4 and 0 give "202e".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        line += hex[(value >> shift) & 0x0f];
}

} // namespace

std::string single_line(const std::string& value) {
    std::string line;
    line.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        const auto character = utf8_character_at(value, i);
        // A byte that starts no valid character is escaped on its own and scanning resumes at the
        // very next byte, so one bad byte never swallows the valid text after it.
        if (!character) {
            line += "\\x";
            append_hex(line, static_cast<unsigned char>(value[i++]), 2);
            continue;
        }
        if (character->length > 1) {
            if (terminal_control(character->code)) {
                line += "\\u";
                append_hex(line, character->code, 4);
            } else {
                line.append(value, i, character->length);
            }
            i += character->length;
            continue;
        }
        const char c = value[i++];
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\t':
            line += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                line += "\\x";
                append_hex(line, static_cast<unsigned char>(c), 2);
            } else {
                line += c;
            }
        }
    }
    return line;
}

std::string tab_line(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += '\t';
        line += single_line(cells[i]);
    }
    return line;
}

void print_message(std::ostream& out, std::ostream& err, const Message& message) {
    std::ostream& stream = tells_failure(message.kind) ? err : out;
    stream << message.title << '\n' << message.text;
    // Most texts end in a line break of their own; those ending in a path do not.
    if (!message.text.empty() && !message.text.ends_with('\n') && !message.text.ends_with("\n\r"))
        stream << '\n';
    stream.flush();
}

std::string cost_text(double cost) {
    if (std::isnan(cost))
        return "NaN";
    if (std::isinf(cost))
        return cost > 0 ? "Inf" : "-Inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, cost, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    // The general format drops the point for whole values, so ".0" goes in before any exponent: 12
    // becomes "12.0" and 1e+20 becomes "1.0e+20".
    if (text.find('.') == std::string::npos) {
        const auto exponent = text.find('e');
        text.insert(exponent == std::string::npos ? text.size() : exponent, ".0");
    }
    return text;
}

} // namespace tessaroll
