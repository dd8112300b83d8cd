/*
 * Reads the user's locale from the POSIX environment variables and asks ICU about it: the
 * canonical identifier, the decimal separator, the currency code and symbol, and the host time
 * zone. Each environment reader goes through posix_locale_name and then identifier_of, so every
 * category is chosen and normalised the same way. A failure falls back to a fixed answer (en_US,
 * ".", an empty code, the code itself, UTC) rather than reporting an error.
 */
#include "platform/locale_facts.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/ucurr.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>

namespace tessaroll {

namespace {

// The POSIX locale of CATEGORY ("LC_MESSAGES"): the first of LC_ALL, CATEGORY and LANG that is set.
std::string posix_locale_name(const char* category) {
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to the empty text is passed over as if unset, so LC_ALL="" lets the
        // category decide.
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

std::string identifier_of(std::string name) {
    // Drops the codeset and the modifier, so "de_DE.UTF-8@euro" becomes "de_DE"; a name with no
    // '.' or '@' stays whole, because substr takes npos as the end.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return "en_US";
    std::array<char, ULOC_FULLNAME_CAPACITY> canonical{};
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(name.c_str(), canonical.data(), static_cast<int32_t>(canonical.size()), &status);
    if (U_FAILURE(status) || canonical[0] == '\0')
        return "en_US";
    std::string identifier = canonical.data();
    // An en_US_POSIX result is reported as plain en_US, just as C and POSIX are above.
    return identifier == "en_US_POSIX" ? "en_US" : identifier;
}

} // namespace

std::string locale_identifier_from_environment() {
    return identifier_of(posix_locale_name("LC_MESSAGES"));
}

std::string monetary_locale_identifier_from_environment() {
    return identifier_of(posix_locale_name("LC_MONETARY"));
}

std::string numeric_locale_identifier_from_environment() {
    return identifier_of(posix_locale_name("LC_NUMERIC"));
}

std::string decimal_separator_for(const std::string& locale_identifier) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(icu::Locale(locale_identifier.c_str()), status);
    if (U_FAILURE(status))
        return ".";
    std::string result;
    symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(result);
    // A failure to load the symbols and an empty separator both give ".".
    return result.empty() ? "." : result;
}

std::string currency_code_for(const std::string& locale_identifier) {
    // Eight UTF-16 units leave room for a three-letter code and its terminator.
    std::array<UChar, 8> code{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucurr_forLocale(locale_identifier.c_str(), code.data(), static_cast<int32_t>(code.size()), &status);
    // A failed lookup and a zero length both mean the locale has no currency.
    if (U_FAILURE(status) || length <= 0)
        return {};
    std::string result;
    icu::UnicodeString(code.data(), length).toUTF8String(result);
    return result;
}

std::string currency_symbol_for(const std::string& locale_identifier) {
    const std::string code = currency_code_for(locale_identifier);
    if (code.empty())
        return {};
    return currency_symbol_of(code, locale_identifier);
}

std::string currency_symbol_of(const std::string& code, const std::string& locale_identifier) {
    // Only three upper-case ASCII letters are passed to ICU; "eur" or "US$" come back unchanged.
    const bool iso_form = code.size() == 3 &&
                          std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!iso_form)
        return code;
    icu::UnicodeString ucode = icu::UnicodeString::fromUTF8(code);
    UErrorCode status = U_ZERO_ERROR;
    UBool is_choice = false;
    int32_t length = 0;
    // UCURR_SYMBOL_NAME asks for the short symbol; the call requires is_choice, but its value is
    // not used.
    const UChar* symbol = ucurr_getName(ucode.getTerminatedBuffer(), locale_identifier.c_str(),
                                        UCURR_SYMBOL_NAME, &is_choice, &length, &status);
    if (U_FAILURE(status) || symbol == nullptr)
        return code;
    std::string result;
    icu::UnicodeString(symbol, length).toUTF8String(result);
    return result;
}

std::string host_time_zone() {
    // A missing zone, an empty identifier and ICU's Etc/Unknown all count as unknown and give UTC.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (zone == nullptr || zone->getID(id).isEmpty() || id == icu::UnicodeString("Etc/Unknown"))
        return "UTC";
    std::string result;
    id.toUTF8String(result);
    return result;
}

bool known_currency_code(const std::string& code) {
    if (code.size() != 3 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return false;
    icu::UnicodeString ucode = icu::UnicodeString::fromUTF8(code);
    UErrorCode status = U_ZERO_ERROR;
    // Asking over the widest possible date range makes currencies no longer in use count as known
    // too.
    const UBool available =
        ucurr_isAvailable(ucode.getTerminatedBuffer(), std::numeric_limits<double>::lowest(),
                          std::numeric_limits<double>::max(), &status);
    return U_SUCCESS(status) && available;
}

} // namespace tessaroll
