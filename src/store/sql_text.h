#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaroll {

// The one way a text becomes an SQL literal: trims plain spaces, drops
// no-break spaces, tabs and line breaks, doubles apostrophes, wraps in apostrophes.
std::string sql_quote(const std::string& text);

// Whether TEXT stores as the empty text once sql_quote has trimmed and deleted what it does:
// a name of no-break spaces and tabs is as empty as one of spaces.
bool stores_empty(const std::string& text);

// Notes keep their line breaks (CR LF and CR become LF); otherwise as sql_quote.
std::string sql_quote_notes(const std::string& text);

// The text a literal of TEXT stores, for a statement that binds it instead of splicing it in: the
// same bytes reach the register, and no value can end the literal or appear in an error.
std::string sql_stored_text(const std::string& text);
std::string sql_stored_notes(const std::string& text);
// The same for a value of the licences' COLUMN: the notes' rule for notes, the texts' for the rest.
std::string sql_stored_column_text(std::string_view column, const std::string& text);

// Decimal digits of an id or flag, unquoted.
std::string sql_integer(std::int64_t value);

// The cost printed with two decimals ("+Infinity", "-Infinity", "NaN" for the
// special values; -0 prints as 0.00), then quoted.
std::string sql_cost(double cost);
// The same text unquoted, to bind.
std::string sql_cost_text(double cost);

// A cost read from text: full stop as decimal point (a comma too when the text has no full stop,
// so a stored "12,50" is 12.50), leading spaces and a sign accepted, the rest after the number
// ignored; no number, and a number that is not finite ("NaN", "+Infinity", "1e999"), reads as 0.
double text_to_cost(const std::string& text);

// A price the user typed, read the way the locale writes numbers: where the comma is not its
// decimal separator (COMMA_IS_DECIMAL false) a comma between digits groups them ("1,500" is 1500
// under en_US); otherwise as text_to_cost ("12,50" is 12.50 under de_DE).
double typed_text_to_cost(const std::string& text, bool comma_is_decimal);

// The same readings when all of TEXT is a finite number (leading spaces allowed); nothing otherwise.
std::optional<double> whole_text_to_cost(const std::string& text);
std::optional<double> whole_typed_text_to_cost(const std::string& text, bool comma_is_decimal);

} // namespace tessaroll
