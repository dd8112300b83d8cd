#pragma once

#include <string>

namespace tessaroll {

class Facts;

// "MMddyyyy_HHmmss" for exactly en_US and en_CA, "ddMMyyyy_HHmmss" for every other locale.
std::string stamp_pattern(const std::string& locale_identifier);

// The present moment in the user's locale, calendar and time zone, for proposed file names.
std::string file_stamp(const Facts& facts);

// The present moment as "yyyyMMdd-HHmmss" in the user's time zone, in ASCII digits whatever the
// locale: names that sort by time.
std::string sortable_stamp(const Facts& facts);

} // namespace tessaroll
