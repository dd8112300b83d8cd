/*
 * Builds the report queries over the licences and renewals tables. Each is handed back as a Query
 * for the caller to step through, except the single counts, which are reduced to their number.
 */
#include "store/report_queries.h"

namespace tessaroll {

namespace {

// A COUNT(*) statement yields one row whenever it runs, so no first row means the statement
// failed, and that becomes nullopt rather than 0.
std::optional<int> first_count(const Connection& connection, const std::string& sql) {
    Query count(connection, sql);
    if (!count.next())
        return std::nullopt;
    return count.integer(0);
}

} // namespace

std::optional<int> read_license_count(const Connection& connection) {
    return first_count(connection, "SELECT COUNT(*) FROM licenses");
}

Query count_by_column(const Connection& connection, const std::string& column) {
    // Only the count is sorted, so values with equal counts come back in whatever order the engine
    // gives.
    return Query(connection, "SELECT " + column + ", COUNT(*) FROM licenses GROUP BY " + column +
                                 " ORDER BY COUNT(*) DESC");
}

Query license_cost_rows(const Connection& connection) {
    return Query(connection, "SELECT type, cost, license_interval, currency_code FROM licenses");
}

Query license_due_rows(const Connection& connection) {
    return Query(connection, "SELECT expiry_date, license_interval, cost, currency_code FROM licenses");
}

Query renewal_payment_rows(const Connection& connection, const std::string& first_day,
                           const std::string& end_day) {
    // A half-open range compared as text, which orders yyyy-MM-dd days correctly: a month's first
    // day as FIRST_DAY and the next month's first day as END_DAY cover exactly that month.
    Query query(connection, "SELECT renewed_on, price, currency_code FROM tsr_renewals WHERE renewed_on >= "
                            "?1 AND renewed_on < ?2");
    query.bind_text(1, first_day);
    query.bind_text(2, end_day);
    return query;
}

std::optional<int> expired_license_count(const Connection& connection) {
    return first_count(connection, expired_count_query);
}

Query expired_license_rows(const Connection& connection) {
    return Query(connection, expired_rows_query);
}

Query expiring_license_rows(const Connection& connection, int days) {
    // The last column is whole days from today: an expiry today gives 0, and with DAYS 7 the
    // window ends before today plus 7, so it holds 0 to 6.
    Query query(connection,
                "SELECT id, app_name, version, vendor, expiry_date, "
                "CAST(julianday(DATE(expiry_date)) - julianday(DATE('now')) AS INTEGER) FROM licenses "
                "WHERE DATE(expiry_date) >= DATE('now') AND DATE(expiry_date) < DATE('now', '+' || ?1 "
                "|| ' days') AND DATE(expiry_date) <> '2038-01-01' "
                "ORDER BY DATE(expiry_date) ASC, app_name COLLATE NOCASE ASC, id ASC");
    query.bind_integer(1, days);
    return query;
}

} // namespace tessaroll
