/*
 * Formats the present moment from Facts as text for file names, using an ICU SimpleDateFormat
 * built per call. file_stamp picks a month-first or day-first pattern from the locale identifier
 * and formats in that identifier's canonical ICU locale. sortable_stamp uses a fixed year-first
 * pattern under en_US_POSIX. Both go through formatted_now in the time zone that Facts names.
 */
#include "exchange/file_stamp.h"

#include "platform/facts.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace tessaroll {

std::string stamp_pattern(const std::string& locale_identifier) {
    // Exact string match only: "en_US" gives "MMddyyyy_HHmmss", while "en_GB", "en-US" or
    // "en_US_POSIX" all fall through to the day-first pattern.
    if (locale_identifier == "en_US" || locale_identifier == "en_CA")
        return "MMddyyyy_HHmmss";
    return "ddMMyyyy_HHmmss";
}

namespace {

std::string formatted_now(const Facts& facts, const std::string& pattern, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), locale, status);
    // A pattern ICU rejects yields an empty stamp rather than an error.
    if (U_FAILURE(status))
        return {};
    // The formatter takes ownership of the zone it is given.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(facts.time_zone())));
    icu::UnicodeString text;
    // now_ms is in milliseconds since the epoch, the unit UDate counts in.
    format.format(static_cast<UDate>(facts.now_ms()), text);
    std::string stamp;
    text.toUTF8String(stamp);
    return stamp;
}

} // namespace

std::string file_stamp(const Facts& facts) {
    const std::string identifier = facts.locale_identifier();
    return formatted_now(facts, stamp_pattern(identifier), icu::Locale::createCanonical(identifier.c_str()));
}

std::string sortable_stamp(const Facts& facts) {
    return formatted_now(facts, "yyyyMMdd-HHmmss", icu::Locale("en_US_POSIX"));
}

} // namespace tessaroll
