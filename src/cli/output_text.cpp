#include "cli/output_text.h"

#include <charconv>
#include <cmath>

namespace tessaroll {

std::string single_line(const std::string& value) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string line;
    line.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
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
            if (byte < 0x20 || byte == 0x7f) {
                line += "\\x";
                line += hex[byte >> 4];
                line += hex[byte & 0x0f];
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

std::string cost_text(double cost) {
    if (std::isnan(cost))
        return "NaN";
    if (std::isinf(cost))
        return cost > 0 ? "Inf" : "-Inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, cost, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) {
        const auto exponent = text.find('e');
        text.insert(exponent == std::string::npos ? text.size() : exponent, ".0");
    }
    return text;
}

} // namespace tessaroll
