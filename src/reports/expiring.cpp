/*
 * Reads the expiry-warning preference and lists licences expiring within that many days. Each
 * licence gets its days left from the query's sixth column.
 */
#include "reports/expiring.h"

#include "platform/preference_values.h"
#include "reports/report_failure.h"
#include "store/connection.h"
#include "store/report_queries.h"

#include <algorithm>

namespace tessaroll {

int expiry_warning_days(const Settings& settings) {
    return read_count(settings, expiry_warning_days_key, default_expiry_warning_days,
                      longest_expiry_warning_days);
}

Outcome<std::vector<DatedLicense>> expiring_licenses(const std::string& database_path, int days) {
    return with_connection(
        database_path, [days](const Connection& connection) { return expiring_licenses(connection, days); },
        unread_register);
}

Outcome<std::vector<DatedLicense>> expiring_licenses(const Connection& connection, int days) {
    // Clamping also guards callers that did not get DAYS from the preference. Example: -5 becomes
    // 0 and 50000 becomes 36500.
    days = std::clamp(days, 0, longest_expiry_warning_days);
    Query query = expiring_license_rows(connection, days);
    std::vector<DatedLicense> rows;
    while (query.next()) {
        rows.push_back(dated_license_from(query));
        // Column 5 follows the five columns that dated_license_from reads.
        rows.back().days_left = query.integer(5);
    }
    if (!query.ok())
        return unread_register(connection.failure());
    return rows;
}

} // namespace tessaroll
