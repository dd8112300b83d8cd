#include "reports/expired.h"

#include "store/connection.h"

namespace tessaroll {

const char* const expired_count_query = "SELECT COUNT(*) FROM licenses WHERE expiry_date IS NOT NULL AND "
                                        "expiry_date <> '' AND DATE(expiry_date) < DATE('now')";
const char* const expired_rows_query =
    "SELECT id, app_name, version, vendor, expiry_date FROM licenses WHERE expiry_date IS NOT NULL AND "
    "expiry_date <> '' AND DATE(expiry_date) < DATE('now') ORDER BY expiry_date ASC";

std::optional<int> count_expired_licenses(const std::string& database_path) {
    std::optional<Connection> connection = Connection::open(database_path);
    if (!connection)
        return std::nullopt;
    Query count(*connection, expired_count_query);
    return count.next() ? count.integer(0) : 0;
}

ReportRow expired_row_cells(const std::string& app_name, const std::string& version,
                            const std::string& vendor, const std::string& expiry_date) {
    return {version.empty() ? app_name : app_name + " (" + version + ")", vendor.empty() ? "Unknown" : vendor,
            expiry_date};
}

std::optional<std::vector<ReportRow>> expired_license_rows(const std::string& database_path) {
    std::optional<Connection> connection = Connection::open(database_path);
    if (!connection)
        return std::nullopt;
    Query query(*connection, expired_rows_query);
    std::vector<ReportRow> rows;
    while (query.next())
        rows.push_back(expired_row_cells(query.text(1), query.text(2), query.text(3), query.text(4)));
    if (!query.ok())
        return std::nullopt;
    return rows;
}

} // namespace tessaroll
