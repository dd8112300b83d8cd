#pragma once

#include "base/outcome.h"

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

// The column the list's filter compares, as the segments choose it.
enum class FilterSegment { category, license_type, app_type };

// The SQL text the list runs; exposed so that the benchmark can run it bare. An empty filter value
// and "All" filter nothing.
std::string search_query(const std::string& search_text, FilterSegment segment,
                         const std::string& filter_value);

class Connection;

// Rows in list order; failed with the engine's reason when the register cannot be opened or read.
Outcome<std::vector<SearchRow>> search_licenses(const std::string& path, const std::string& search_text,
                                                FilterSegment segment, const std::string& filter_value);
Outcome<std::vector<SearchRow>> search_licenses(const Connection& connection, const std::string& search_text,
                                                FilterSegment segment, const std::string& filter_value);

// A row as the list shows it: name, version, paperclip, and the NEW or copy mark.
std::string row_label(const SearchRow& row);

// Distinct non-empty values of "category", "type" or "app_type", by character code.
std::vector<std::string> list_filter_values(Connection& connection, const std::string& column);

} // namespace tessaroll
