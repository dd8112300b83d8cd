#pragma once

#include <string>

namespace tessaroll {

// A money amount without currency symbol in the locale's decimal style: its grouping
// and decimal separators, at most three fraction digits, trailing zeros dropped,
// half-even rounding ("1,234.5" in en_US, "1.234,5" in de_DE).
std::string format_amount(double amount, const std::string& locale_identifier);

// An exchange rate in the same style with up to eight fraction digits ("0.0061").
std::string format_rate(double rate, const std::string& locale_identifier);

} // namespace tessaroll
