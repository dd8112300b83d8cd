#include "reports/expired.h"

#include "reports/report_failure.h"
#include "store/connection.h"

namespace tessaroll {

const char* const expired_count_query = "SELECT COUNT(*) FROM licenses WHERE expiry_date IS NOT NULL AND "
                                        "expiry_date <> '' AND DATE(expiry_date) < DATE('now')";
const char* const expired_rows_query =
    "SELECT id, app_name, version, vendor, expiry_date FROM licenses WHERE expiry_date IS NOT NULL AND "
    "expiry_date <> '' AND DATE(expiry_date) < DATE('now') ORDER BY expiry_date ASC";

ReportRow expired_row_cells(const std::string& app_name, const std::string& version,
                            const std::string& vendor, const std::string& expiry_date) {
    return {version.empty() ? app_name : app_name + " (" + version + ")", vendor.empty() ? "Unknown" : vendor,
            expiry_date};
}

Message no_expired_licenses_message() {
    return {.title = "No Expired Licenses!",
            .text = "There are no licenses found with an expiration date.\n"};
}

Outcome<std::vector<ReportRow>> expired_licenses(const std::string& database_path) {
    Reason why;
    std::optional<Connection> connection = Connection::open(database_path, &why);
    if (!connection)
        return unread_register(why);
    {
        Query count(*connection, expired_count_query);
        if (!count.next())
            return unread_register(connection->failure());
        if (count.integer(0) == 0)
            return {{}, no_expired_licenses_message()};
    }
    Query query(*connection, expired_rows_query);
    std::vector<ReportRow> rows;
    while (query.next())
        rows.push_back(expired_row_cells(query.text(1), query.text(2), query.text(3), query.text(4)));
    if (!query.ok())
        return unread_register(connection->failure());
    return rows;
}

} // namespace tessaroll
