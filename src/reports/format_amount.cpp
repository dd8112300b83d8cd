/*
 * Formats amounts and exchange rates as locale-styled decimals through ICU. format_amount and
 * format_rate differ only in the maximum number of fraction digits they pass to format_decimal,
 * which builds a new ICU formatter on every call.
 */
#include "reports/format_amount.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <charconv>
#include <memory>

namespace tessaroll {

namespace {

std::string format_decimal(double amount, const std::string& locale_identifier, int fraction_digits) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> formatter(
        icu::NumberFormat::createInstance(icu::Locale(locale_identifier.c_str()), UNUM_DECIMAL, status));
    // When ICU cannot make a formatter for the locale, the number is written in the shortest
    // round-trip form that std::to_chars gives, with no grouping and no locale separators.
    if (U_FAILURE(status) || formatter == nullptr) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, amount);
        return std::string(buffer, result.ptr);
    }
    formatter->setMaximumFractionDigits(fraction_digits);
    formatter->setRoundingMode(icu::NumberFormat::kRoundHalfEven);
    icu::UnicodeString text;
    formatter->format(amount, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

std::string format_amount(double amount, const std::string& locale_identifier) {
    return format_decimal(amount, locale_identifier, 3);
}

std::string format_rate(double rate, const std::string& locale_identifier) {
    return format_decimal(rate, locale_identifier, 8);
}

} // namespace tessaroll
