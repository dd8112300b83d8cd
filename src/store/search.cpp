/*
 * Builds the licence list's SQL text and runs it. An empty search lists every licence by name; a
 * search text is wrapped in % and matched with LIKE over five columns, each match adding a weight
 * that orders the rows. An optional filter keeps one of three columns to an exact value.
 * search_licenses reads the rows into SearchRow values, row_label turns one into its list line,
 * and list_filter_values gives the filter's choices from fixed queries.
 */
#include "store/search.h"

#include "base/text.h"
#include "store/connection.h"
#include "store/sql_text.h"

#include <string_view>

namespace tessaroll {

namespace {

// clang-format off
constexpr std::string_view list_select = "SELECT id, app_name, version, attachment_filename FROM licenses WHERE 1=1";

// Weights per matching column: app_name 5, vendor 3, os_version and platform 2, notes 1, so a
// pattern found in app_name and vendor scores 8.
constexpr std::string_view weighted_select[] = {
    "SELECT id, app_name, version, attachment_filename, (CASE WHEN app_name LIKE ",
    " COLLATE NOCASE THEN 5 ELSE 0 END +  CASE WHEN vendor LIKE ",
    " COLLATE NOCASE THEN 3 ELSE 0 END +  CASE WHEN notes  LIKE ",
    " COLLATE NOCASE THEN 1 ELSE 0 END +  CASE WHEN os_version LIKE ",
    " COLLATE NOCASE THEN 2 ELSE 0 END +  CASE WHEN platform LIKE ",
    " COLLATE NOCASE THEN 2 ELSE 0 END) AS weight FROM licenses WHERE 1=1",
};
// The same pattern keeps only rows that match in at least one of those five columns.
constexpr std::string_view matching_condition[] = {
    " AND (app_name LIKE ",
    " COLLATE NOCASE OR vendor LIKE ",
    " COLLATE NOCASE OR notes  LIKE ",
    " COLLATE NOCASE OR os_version LIKE ",
    " COLLATE NOCASE OR platform LIKE ",
    " COLLATE NOCASE)",
};

// Indexed by the FilterSegment value, so this order must follow that enum's.
constexpr std::string_view filter_conditions[] = {" AND category=", " AND type=", " AND app_type="};

constexpr std::string_view order_by_name = " ORDER BY app_name ASC";
constexpr std::string_view order_by_weight = " ORDER BY weight DESC, app_name ASC";

struct FilterQuery {
    std::string_view column;
    std::string_view sql;
};
// Fixed SQL per filter column, with empty values left out of the choices.
constexpr FilterQuery filter_value_queries[] = {
    {"category", "SELECT DISTINCT category FROM licenses WHERE category <> '' ORDER BY category"},
    {"type", "SELECT DISTINCT type FROM licenses WHERE type <> '' ORDER BY type"},
    {"app_type", "SELECT DISTINCT app_type FROM licenses WHERE app_type <> '' ORDER BY app_type"},
};
// clang-format on

// Fragments with the pattern literal between each pair.
template <std::size_t N>
void append_around(std::string& sql, const std::string_view (&fragments)[N], const std::string& pattern) {
    // N fragments take N-1 copies of the pattern: the six of weighted_select take five.
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0)
            sql += pattern;
        sql += fragments[i];
    }
}

} // namespace

std::string search_query(const std::string& search_text, FilterSegment segment,
                         const std::string& filter_value) {
    std::string sql;
    if (search_text.empty()) {
        sql = list_select;
    } else {
        // Quoted as one literal; a % or _ typed in the search still acts as a LIKE wildcard.
        const std::string pattern = sql_quote("%" + search_text + "%");
        append_around(sql, weighted_select, pattern);
        append_around(sql, matching_condition, pattern);
    }
    if (!filter_value.empty() && filter_value != "All") {
        sql += filter_conditions[static_cast<int>(segment)];
        sql += sql_quote(filter_value);
    }
    sql += search_text.empty() ? order_by_name : order_by_weight;
    return sql;
}

Outcome<std::vector<SearchRow>> search_licenses(const std::string& path, const std::string& search_text,
                                                FilterSegment segment, const std::string& filter_value) {
    return with_connection(
        path,
        [&](const Connection& connection) {
            return search_licenses(connection, search_text, segment, filter_value);
        },
        [](const Reason& why) { return failure(why); });
}

Outcome<std::vector<SearchRow>> search_licenses(const Connection& connection, const std::string& search_text,
                                                FilterSegment segment, const std::string& filter_value) {
    Query query(connection, search_query(search_text, segment, filter_value));
    std::vector<SearchRow> rows;
    // Only the weighted statement has a fifth column, so plain listing rows get weight 0.
    const bool weighted = !search_text.empty();
    while (query.next())
        rows.push_back(
            {query.integer(0), query.text(1), query.text(2), query.text(3), weighted ? query.integer(4) : 0});
    // A read stopped by an error fails as a whole rather than returning the rows seen so far.
    if (!query.ok())
        return failure(connection.failure());
    return rows;
}

std::string row_label(const SearchRow& row) {
    std::string label = row.app_name;
    if (!row.version.empty())
        label += " (" + row.version + ")";
    if (!row.attachment_filename.empty())
        label += " \U0001F4CE";
    // Markers look at the trimmed, lower-cased name: one beginning with app license is marked and
    // tagged [NEW], and one ending in copy gets the other marker. For example, Editor with version
    // 2 and an attachment is labelled Editor (2) followed by the clip.
    const std::string key = ascii_lower(trim_spaces(row.app_name));
    if (key.starts_with("app license"))
        return "\U0001F53A " + label + " [NEW]";
    if (key.ends_with("copy"))
        return "\U0001F539 " + label;
    return label;
}

std::vector<std::string> list_filter_values(Connection& connection, const std::string& column) {
    // Only the three known columns: the name never reaches the SQL text.
    for (const FilterQuery& filter : filter_value_queries) {
        if (filter.column != column)
            continue;
        Query query(connection, std::string(filter.sql));
        std::vector<std::string> values;
        while (query.next())
            values.push_back(query.text(0));
        // A failed read gives the same empty list as an unknown column.
        if (!query.ok())
            return {};
        return values;
    }
    return {};
}

} // namespace tessaroll
