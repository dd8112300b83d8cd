#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaroll {

// One row of the licence list query.
struct SearchRow {
    std::int64_t id = 0;
    std::string app_name;
    std::string version;
    std::string attachment_filename;
    int weight = 0; // 0 without a search text
};

enum FilterSegment { category_segment = 0, license_type_segment = 1, app_type_segment = 2 };

// The SQL text the list runs; exposed so that the benchmark can run it bare.
std::string search_query(const std::string& search_text, int filter_segment, const std::string& filter_value);

// Rows in list order; none when the database cannot be opened or the query fails.
std::vector<SearchRow> search_licenses(const std::string& path, const std::string& search_text,
                                       int filter_segment, const std::string& filter_value);

class Connection;
// Distinct non-empty values of "category", "type" or "app_type", by character code.
std::vector<std::string> list_filter_values(Connection& connection, const std::string& column);

} // namespace tessaroll
