#pragma once

#include "store/connection.h"

#include <optional>
#include <string>

namespace tessaroll {

// How many licences the register holds; nothing when they cannot be read.
std::optional<int> read_license_count(const Connection& connection);

// Each value of COLUMN (one of the licences' column names, never a value from outside) with the
// number of licences that hold it, the most common first.
Query count_by_column(const Connection& connection, const std::string& column);

// Each licence's type, cost, interval and currency.
Query license_cost_rows(const Connection& connection);
// Each licence's expiry date, interval, cost and currency.
Query license_due_rows(const Connection& connection);
// The day, price and currency of each renewal from the day FIRST_DAY up to before END_DAY
// (both written yyyy-MM-dd).
Query renewal_payment_rows(const Connection& connection, const std::string& first_day,
                           const std::string& end_day);

// Licences whose expiry date lies before today in UTC, as the database reads dates: a text that
// is no date (such as 2024-1-5) never counts. Their count and rows, as a program that reads the
// register bare runs them.
inline constexpr const char* expired_count_query =
    "SELECT COUNT(*) FROM licenses WHERE expiry_date IS NOT NULL AND "
    "expiry_date <> '' AND DATE(expiry_date) < DATE('now')";
inline constexpr const char* expired_rows_query =
    "SELECT id, app_name, version, vendor, expiry_date FROM licenses WHERE expiry_date IS NOT NULL AND "
    "expiry_date <> '' AND DATE(expiry_date) < DATE('now') ORDER BY expiry_date ASC";

// How many licences expired before today; nothing when they cannot be read.
std::optional<int> expired_license_count(const Connection& connection);
// The id, app name, version, publisher and expiry date of each of them, the earliest first.
Query expired_license_rows(const Connection& connection);
// The same, and the days left, for the licences expiring from today within DAYS days (0 to the
// longest warning), the nearest first; the date that stands for "never" left out.
Query expiring_license_rows(const Connection& connection, int days);

} // namespace tessaroll
