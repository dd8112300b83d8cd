/*
 * Builds the breakdown of licences by the distinct values of one column, as rows of label, count
 * and share of all licences. The path overload opens a connection with with_connection and passes
 * it to the connection overload. Any read failure becomes a failed outcome through
 * unread_register.
 */
#include "reports/breakdown.h"

#include "reports/report_failure.h"
#include "store/connection.h"
#include "store/report_queries.h"

#include <charconv>
#include <optional>

namespace tessaroll {

std::string percent_text(int count, int total) {
    if (total <= 0)
        return "0%";
    // Example: count 1 of total 3 gives 33.333…, which is written with one fraction digit as
    // "33.3" and then gets "%". A count of 0 with a positive total gives "0.0%", while a total of
    // 0 gives the bare "0%" above.
    const double percent = static_cast<double>(count) / total * 100;
    // to_chars rounds the exact binary value, ties to even, and always writes a full stop.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, percent, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr) + "%";
}

Outcome<std::vector<ReportRow>> breakdown_rows(const std::string& database_path, const std::string& column) {
    return with_connection(
        database_path, [&column](const Connection& connection) { return breakdown_rows(connection, column); },
        unread_register);
}

Outcome<std::vector<ReportRow>> breakdown_rows(const Connection& connection, const std::string& column) {
    // The licence count is read first because it is the denominator of every row's share. If it
    // fails, no group query runs.
    const std::optional<int> total = read_license_count(connection);
    if (!total)
        return unread_register(connection.failure());
    std::vector<ReportRow> rows;
    Query groups = count_by_column(connection, column);
    while (groups.next()) {
        std::string label = groups.text(0);
        // A group whose value reads as empty text gets the label "(None)".
        if (label.empty())
            label = "(None)";
        const int count = groups.integer(1);
        rows.push_back({label, std::to_string(count), percent_text(count, *total)});
    }
    // The loop ends either after the last row or on a failed step, and ok() tells the two apart.
    // Without this check, a list cut short by a failure would be returned as done.
    if (!groups.ok())
        return unread_register(connection.failure());
    return rows;
}

} // namespace tessaroll
