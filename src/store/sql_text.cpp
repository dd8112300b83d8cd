#include "store/sql_text.h"

#include "base/text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace tessaroll {

namespace {

constexpr std::string_view no_break_space = "\xC2\xA0";

// What a literal of RAW stores: plain spaces trimmed, no-break spaces and tabs dropped, line
// breaks dropped too, or kept and normalised to LF for notes.
std::string stored_text(const std::string& raw, bool keep_line_breaks) {
    const std::string text = trim_spaces(raw);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (text.substr(i, no_break_space.size()) == no_break_space) {
            ++i;
            continue;
        }
        switch (c) {
        case '\t':
            break;
        case '\n':
            if (keep_line_breaks)
                out += '\n';
            break;
        case '\r':
            if (keep_line_breaks) {
                out += '\n';
                if (i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
            }
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string quote(const std::string& raw, bool keep_line_breaks) {
    const std::string text = stored_text(raw, keep_line_breaks);
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    out += '\'';
    return out;
}

// strtod in the C locale, so a comma locale cannot turn "12.50" into 12.
double parse_c_locale(const std::string& number) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(number.c_str(), nullptr, c_locale);
}

} // namespace

std::string sql_quote(const std::string& text) {
    return quote(text, false);
}

bool stores_empty(const std::string& text) {
    return sql_quote(text) == "''";
}

std::string sql_quote_notes(const std::string& text) {
    return quote(text, true);
}

std::string sql_stored_text(const std::string& text) {
    return stored_text(text, false);
}

std::string sql_stored_notes(const std::string& text) {
    return stored_text(text, true);
}

std::string sql_stored_column_text(std::string_view column, const std::string& text) {
    return stored_text(text, column == "notes");
}

std::string sql_integer(std::int64_t value) {
    return std::to_string(value);
}

std::string sql_cost(double cost) {
    return sql_quote(sql_cost_text(cost));
}

std::string sql_cost_text(double cost) {
    if (std::isnan(cost))
        return "NaN";
    if (std::isinf(cost))
        return cost > 0 ? "+Infinity" : "-Infinity";
    if (cost == 0.0)
        cost = 0.0; // a negative zero prints without its sign
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, cost, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

namespace {

// The longest prefix of TEXT that forms a decimal number, and where it ends; END stays at 0
// when there is none.
double read_cost(const std::string& text, std::size_t& end) {
    end = 0;
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos)
        return 0.0;
    // Take only the longest prefix that forms a decimal number; strtod alone would also
    // accept hexadecimal, "inf" and "nan".
    std::string number;
    if (text[i] == '+' || text[i] == '-')
        number += text[i++];
    std::size_t digits = 0;
    for (; i < text.size() && is_ascii_digit(text[i]); ++i, ++digits)
        number += text[i];
    // A price typed the locale's way ("12,50") is that decimal; beside a full stop a comma stays
    // what it was ("1,234.50" reads as 1).
    const bool comma_is_decimal = text.find('.') == std::string::npos;
    if (i < text.size() && (text[i] == '.' || (text[i] == ',' && comma_is_decimal))) {
        number += '.';
        ++i;
        for (; i < text.size() && is_ascii_digit(text[i]); ++i, ++digits)
            number += text[i];
    }
    if (digits == 0)
        return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && is_ascii_digit(text[j])) {
            while (j < text.size() && is_ascii_digit(text[j]))
                ++j;
            number += text.substr(i, j - i);
            i = j;
        }
    }
    // A price is a finite amount: an overflowing number is no price.
    const double cost = parse_c_locale(number);
    if (!std::isfinite(cost))
        return 0.0;
    end = i;
    return cost;
}

// TEXT without the commas that group digits ("1,500" -> "1500").
std::string without_digit_group_commas(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ',' && i > 0 && is_ascii_digit(text[i - 1]) && i + 1 < text.size() &&
            is_ascii_digit(text[i + 1]))
            continue;
        out += text[i];
    }
    return out;
}

std::optional<double> whole_cost(const std::string& text) {
    std::size_t end = 0;
    const double cost = read_cost(text, end);
    if (end == 0 || end != text.size())
        return std::nullopt;
    return cost;
}

} // namespace

double text_to_cost(const std::string& text) {
    std::size_t end = 0;
    return read_cost(text, end);
}

double typed_text_to_cost(const std::string& text, bool comma_is_decimal) {
    return text_to_cost(comma_is_decimal ? text : without_digit_group_commas(text));
}

std::optional<double> whole_text_to_cost(const std::string& text) {
    return whole_cost(text);
}

std::optional<double> whole_typed_text_to_cost(const std::string& text, bool comma_is_decimal) {
    return whole_cost(comma_is_decimal ? text : without_digit_group_commas(text));
}

} // namespace tessaroll
