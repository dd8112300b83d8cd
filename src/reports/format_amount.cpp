#include "reports/format_amount.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <charconv>
#include <memory>

namespace tessaroll {

std::string format_amount(double amount, const std::string& locale_identifier) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> formatter(
        icu::NumberFormat::createInstance(icu::Locale(locale_identifier.c_str()), UNUM_DECIMAL, status));
    if (U_FAILURE(status) || formatter == nullptr) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, amount);
        return std::string(buffer, result.ptr);
    }
    formatter->setMaximumFractionDigits(3);
    formatter->setRoundingMode(icu::NumberFormat::kRoundHalfEven);
    icu::UnicodeString text;
    formatter->format(amount, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace tessaroll
