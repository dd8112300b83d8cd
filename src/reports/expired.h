#pragma once

#include "reports/report_row.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaroll {

// Licences whose expiry date lies before today in UTC, as the database reads dates:
// a text that is no date (such as 2024-1-5) never counts.
extern const char* const expired_count_query;
extern const char* const expired_rows_query;

// Nothing when the database cannot be opened; 0 when the query fails.
std::optional<int> count_expired_licenses(const std::string& database_path);

// The list's cells: app name with " (version)" when there is one, the publisher or
// "Unknown", the expiry date as stored.
ReportRow expired_row_cells(const std::string& app_name, const std::string& version,
                            const std::string& vendor, const std::string& expiry_date);

// Oldest expiry first; nothing when the database cannot be opened or the query fails.
std::optional<std::vector<ReportRow>> expired_license_rows(const std::string& database_path);

} // namespace tessaroll
