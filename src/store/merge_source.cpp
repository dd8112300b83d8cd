#include "store/merge_source.h"

#include "base/text.h"
#include "store/change_stamps.h"

#include <sqlite3.h>

#include <set>

namespace tessaroll {

namespace {

Failure not_a_register(const std::string& why) {
    return refusal(std::nullopt, {.text = why});
}

std::optional<std::string> missing_column(const Connection& source) {
    std::set<std::string> present;
    Query columns(source, "SELECT name FROM pragma_table_info('licenses')");
    while (columns.next())
        present.insert(ascii_lower(columns.text(0)));
    if (!columns.ok())
        return "It cannot be read (" + source.error_message() + ").";
    for (const std::string_view column : stamped_columns) {
        if (!present.contains(std::string(column)))
            return "Its licenses table has no column " + std::string(column) + ".";
    }
    for (const std::string_view column : attachment_columns) {
        if (!present.contains(std::string(column)))
            return "Its licenses table has no column " + std::string(column) + ".";
    }
    if (!present.contains("id"))
        return "Its licenses table has no column id.";
    return std::nullopt;
}

} // namespace

Outcome<std::optional<Connection>> open_merge_source(const std::string& path) {
    Reason why;
    std::optional<Connection> source = Connection::open_read_only(path, &why);
    if (!source)
        return not_a_register("It cannot be opened (" + why.text + ").");
    int enabled = 0;
    sqlite3_db_config(source->handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, &enabled);
    sqlite3_db_config(source->handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &enabled);
    if (!source->execute("PRAGMA trusted_schema = OFF; PRAGMA query_only = ON;"))
        return not_a_register("It is not a license database (" + source->error_message() + ").");
    Query check(*source, "PRAGMA integrity_check;");
    if (!check.next())
        return not_a_register("It is not a license database (" + source->error_message() + ").");
    if (const std::string first_row = check.text(0); ascii_lower(first_row) != "ok")
        return not_a_register("It fails the integrity check (" + first_row + ").");
    Query table(*source, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'licenses'");
    if (!table.next())
        return not_a_register(table.ok() ? "It holds no licenses table."
                                         : "It cannot be read (" + source->error_message() + ").");
    if (const auto missing = missing_column(*source))
        return not_a_register(*missing);
    return std::optional<Connection>(std::move(*source));
}

} // namespace tessaroll
