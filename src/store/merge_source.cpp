#include "store/merge_source.h"

#include "base/text.h"
#include "base/translation.h"
#include "store/change_stamps.h"
#include "store/foreign_register.h"

#include <set>

namespace tessaroll {

namespace {

Failure not_a_register(const std::string& why) {
    return refusal(std::nullopt, {.text = why});
}

// The merge reads every stamped column, so a file without one of them cannot be merged.
std::optional<std::string> missing_column(const Connection& source) {
    std::set<std::string> present;
    Query columns(source, "SELECT name FROM pragma_table_info('licenses')");
    while (columns.next())
        present.insert(ascii_lower(columns.text(0)));
    if (!columns.ok())
        return fill(tr("It cannot be read (%1)."), {source.error_message()});
    for (const auto& list : {std::span<const std::string_view>(stamped_columns),
                             std::span<const std::string_view>(attachment_columns)}) {
        for (const std::string_view column : list) {
            if (!present.contains(std::string(column)))
                // TRANSLATORS: %1 is the name of a database column.
                return fill(tr("Its licenses table has no column %1."), {column});
        }
    }
    return std::nullopt;
}

} // namespace

Outcome<std::optional<Connection>> open_merge_source(const std::string& path) {
    std::string why;
    std::optional<ForeignRegister> file = ForeignRegister::open(path, why, FileCheck::all_but_attachments);
    if (!file)
        return not_a_register(why);
    // Every licence's values as restore takes them: no NUL, no bytes for a text, no endless price.
    const Outcome<> values = file->read_rows(
        licenses_table(), [](std::span<const ForeignValue>) { return std::nullopt; },
        AttachmentBytes::left_unread);
    if (!values)
        return not_a_register(values.reason().text);
    Connection source = std::move(*file).release();
    if (!source.execute("PRAGMA query_only = ON;"))
        return not_a_register(fill(tr("It is not a license database (%1)."), {source.error_message()}));
    if (const auto missing = missing_column(source))
        return not_a_register(*missing);
    return std::optional<Connection>(std::move(source));
}

} // namespace tessaroll
