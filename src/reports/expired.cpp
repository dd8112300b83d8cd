/*
 * Reads expired licences through the shared expired_rows helper. expired_licenses checks the count
 * first, so that having none yields the "none" message box with no rows, instead of an empty list.
 * It then turns each licence into list cells. The path overloads open their own connection through
 * with_connection.
 */
#include "reports/expired.h"

#include "base/translation.h"
#include "reports/report_failure.h"
#include "store/connection.h"
#include "store/report_queries.h"

namespace tessaroll {

namespace {

// The rows are read to the end, then ok() separates a finished read from a failed step.
Outcome<std::vector<DatedLicense>> expired_rows(const Connection& connection) {
    Query query = expired_license_rows(connection);
    std::vector<DatedLicense> rows;
    while (query.next())
        rows.push_back(dated_license_from(query));
    if (!query.ok())
        return unread_register(connection.failure());
    return rows;
}

} // namespace

Message no_expired_licenses_message() {
    return {.title = tr("No Expired Licenses!"),
            .text = tr("There are no licenses found with an expiration date.\n")};
}

Outcome<std::vector<ReportRow>> expired_licenses(const std::string& database_path) {
    return with_connection(
        database_path, [](const Connection& connection) { return expired_licenses(connection); },
        unread_register);
}

Outcome<std::vector<ReportRow>> expired_licenses(const Connection& connection) {
    const std::optional<int> count = expired_license_count(connection);
    if (!count)
        return unread_register(connection.failure());
    // Done with an empty row list but carrying the message box, so the caller can tell the user
    // instead of showing an empty list.
    if (*count == 0)
        return {{}, no_expired_licenses_message()};
    const Outcome<std::vector<DatedLicense>> licenses = expired_rows(connection);
    if (!licenses)
        return unread_register(connection.failure());
    std::vector<ReportRow> rows;
    for (const DatedLicense& license : licenses.value())
        rows.push_back(dated_license_cells(license));
    return rows;
}

Outcome<std::vector<DatedLicense>> expired_license_list(const std::string& database_path) {
    // expired_rows is passed directly as the callable that runs on the opened connection.
    return with_connection(database_path, expired_rows, unread_register);
}

Outcome<std::vector<DatedLicense>> expired_license_list(const Connection& connection) {
    return expired_rows(connection);
}

} // namespace tessaroll
