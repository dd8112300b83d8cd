#pragma once

#include "base/outcome.h"
#include "reports/dated_license.h"

#include <string>
#include <vector>

namespace tessaroll {

class Connection;
class Settings;

// How many days ahead the warning looks, in the preferences file; 0 switches it off.
inline constexpr const char* expiry_warning_days_key = "ExpiryWarningDays";
inline constexpr int default_expiry_warning_days = 30;
inline constexpr int longest_expiry_warning_days = 36500;

// The preference; 30 when it is not set, negative or not a number (0 switches the warning off),
// above a hundred years as a hundred years.
int expiry_warning_days(const Settings& settings);

// Licences whose expiry date falls within the next DAYS days, today included (today in UTC, as
// the expired report reads it), soonest first; "2038-01-01", the date of a licence that does not
// expire, and texts that are no date never count. Done with no rows when there are none or DAYS
// is 0; failed, with its box, when the register cannot be read.
Outcome<std::vector<DatedLicense>> expiring_licenses(const std::string& database_path, int days);
Outcome<std::vector<DatedLicense>> expiring_licenses(const Connection& connection, int days);

} // namespace tessaroll
