#pragma once

#include <string>

namespace tessaroll {

// The user's locale as ICU names it ("en_US"), read from LC_ALL, LC_MESSAGES
// and LANG in that order. No locale, C or POSIX count as en_US.
std::string locale_identifier_from_environment();

// The locale whose money the user counts in, read as the C library reads the monetary category:
// LC_ALL, LC_MONETARY, then LANG; named and defaulted as above.
std::string monetary_locale_identifier_from_environment();

// The locale whose numbers the user types, read as the C library reads the numeric category:
// LC_ALL, LC_NUMERIC, then LANG; named and defaulted as above.
std::string numeric_locale_identifier_from_environment();

// The locale's decimal separator ("." for en_US, "," for de_DE).
std::string decimal_separator_for(const std::string& locale_identifier);

// ISO 4217 code of the locale's currency; empty when the locale has none.
std::string currency_code_for(const std::string& locale_identifier);
std::string currency_symbol_for(const std::string& locale_identifier);
// How the locale writes the currency of ISO CODE ("€" for EUR in en_US); CODE itself when the
// locale has no symbol for it or CODE is no three-letter code.
std::string currency_symbol_of(const std::string& code, const std::string& locale_identifier);

// Whether CODE is an ISO 4217 currency code as ICU knows them ("EUR", "JPY", also one no longer in
// use such as "DEM"); three upper-case letters only.
bool known_currency_code(const std::string& code);

// IANA identifier of the host's time zone ("Europe/Berlin"), "UTC" when unknown.
std::string host_time_zone();

} // namespace tessaroll
