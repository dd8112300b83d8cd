/*
 * Keeps text cells from running as spreadsheet formulas by prefixing an apostrophe, and removes
 * that prefix again on reading. Both directions decide through needs_guard, which looks past any
 * leading apostrophes. A text that already starts with apostrophes before a formula start
 * therefore gains exactly one and loses exactly one on the way back.
 */
#include "exchange/spreadsheet_guard.h"

#include "base/text.h"

#include <string_view>

namespace tessaroll {

namespace {

// "-5", "+1.5", "2e3": what a spreadsheet reads as a number, not a formula.
bool plain_number(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    for (; i < text.size() && is_ascii_digit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && is_ascii_digit(text[i]); ++i)
            ++digits;
    // An exponent counts only with at least one digit: for "2e" or "2e+" the scan stops at the
    // "e", i stays there and the text is not a plain number.
    if (digits > 0 && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        const std::size_t exponent = j;
        while (j < text.size() && is_ascii_digit(text[j]))
            ++j;
        if (j > exponent)
            i = j;
    }
    return digits > 0 && i == text.size();
}

bool runs_as_formula(std::string_view text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos &&
           !plain_number(text);
}

// Whether TEXT, past its leading apostrophes, would run as a formula.
bool needs_guard(std::string_view text) {
    const std::size_t start = text.find_first_not_of('\'');
    return start != std::string_view::npos && runs_as_formula(text.substr(start));
}

} // namespace

std::string guarded_cell(const std::string& text) {
    return needs_guard(text) ? '\'' + text : text;
}

std::string unguarded_cell(const std::string& cell) {
    // A lone apostrophe, or one before text that needs no guard, is returned unchanged: "'abc"
    // stays "'abc", since guarded_cell never adds one to "abc", while "'=1+1" gives back "=1+1".
    if (cell.size() > 1 && cell.front() == '\'' && needs_guard(std::string_view(cell).substr(1)))
        return cell.substr(1);
    return cell;
}

} // namespace tessaroll
