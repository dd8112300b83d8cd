#include "reports/expiring.h"

#include "platform/preference_values.h"
#include "reports/report_failure.h"
#include "store/connection.h"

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
    days = std::clamp(days, 0, longest_expiry_warning_days);
    // DAYS is a number the clamp above bounds, so it goes into the text as it is.
    const std::string sql =
        "SELECT id, app_name, version, vendor, expiry_date, "
        "CAST(julianday(DATE(expiry_date)) - julianday(DATE('now')) AS INTEGER) FROM licenses "
        "WHERE DATE(expiry_date) >= DATE('now') AND DATE(expiry_date) < DATE('now', '+" +
        std::to_string(days) +
        " days') AND DATE(expiry_date) <> '2038-01-01' "
        "ORDER BY DATE(expiry_date) ASC, app_name COLLATE NOCASE ASC, id ASC";
    Query query(connection, sql);
    std::vector<DatedLicense> rows;
    while (query.next()) {
        rows.push_back(dated_license_from(query));
        rows.back().days_left = query.integer(5);
    }
    if (!query.ok())
        return unread_register(connection.failure());
    return rows;
}

} // namespace tessaroll
