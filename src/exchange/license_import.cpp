#include "exchange/license_import.h"

#include "base/file_handles.h"
#include "exchange/csv_import.h"
#include "exchange/json_import.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/renewals.h"
#include "store/sql_text.h"
#include "store/write_transaction.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace tessaroll {

namespace {

// A licence's name, version and publisher, as the import matches them.
using LicenseKey = std::tuple<std::string, std::string, std::string>;

LicenseKey key_of(const ExportedLicense& license) {
    return {license[app_name_column], license[version_column], license[vendor_column]};
}

std::string insert_statement() {
    std::string columns;
    std::string values;
    for (std::size_t i = 0; i < exported_columns.size(); ++i) {
        columns += (i > 0 ? ", " : "") + std::string(exported_columns[i]);
        values += (i > 0 ? ", ?" : "?") + std::to_string(i + 1);
    }
    return "INSERT INTO licenses (" + columns + ") VALUES (" + values + ")";
}

std::string update_statement(std::int64_t id) {
    std::string sql = "UPDATE licenses SET ";
    for (std::size_t i = 0; i < exported_columns.size(); ++i)
        sql += (i > 0 ? ", " : "") + std::string(exported_columns[i]) + "=?" + std::to_string(i + 1);
    return sql + " WHERE id=" + sql_integer(id);
}

Failure not_imported(const Reason& why) {
    return failure(why, Message{.title = "Error!",
                                .text = "The licenses could not be imported: " + why.text + "\n",
                                .kind = MessageKind::failure});
}

Failure refused_file(const std::string& text, const std::string& why) {
    return refusal(Message{.title = "Error!", .text = text, .kind = MessageKind::rejected_file},
                   {.text = why});
}

// The licences in the register by name, version and publisher (NULL reads as the empty text),
// the oldest of several alike; and how many there are.
std::optional<std::pair<std::map<LicenseKey, std::int64_t>, std::size_t>>
stored_licenses(const Connection& connection) {
    std::map<LicenseKey, std::int64_t> keys;
    std::size_t rows = 0;
    Query query(connection, "SELECT id, app_name, version, vendor FROM licenses ORDER BY id");
    for (; query.next(); ++rows)
        keys.emplace(LicenseKey{query.text(1), query.text(2), query.text(3)}, query.integer64(0));
    if (!query.ok())
        return std::nullopt;
    return std::pair{std::move(keys), rows};
}

std::optional<std::string> file_bytes(const std::string& path, std::string& why) {
    const FileDescriptor file = open_regular_file(path, &why);
    struct stat info {};
    if (!file.is_open())
        return std::nullopt;
    if (fstat(file.get(), &info) != 0 || static_cast<std::size_t>(info.st_size) > max_export_bytes) {
        why = "larger than any Tessaroll export";
        return std::nullopt;
    }
    return read_exactly(file.get(), static_cast<std::size_t>(info.st_size), &why);
}

bool looks_like_json(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '[';
}

Message completed(const LicenseImportTally& tally) {
    std::string counts =
        std::to_string(tally.added) + " added, " + std::to_string(tally.updated) + " updated";
    if (tally.left_out > 0)
        counts += ", " + std::to_string(tally.left_out) + " not imported";
    return {.title = "Import Complete!",
            .text = "The licenses were successfully imported and updated!\n" + counts + ".\n",
            .kind = MessageKind::import_complete};
}

// The renewals of licence ID that it does not have yet, as the same day, expiry, price and currency.
bool add_missing_renewals(Connection& connection, std::int64_t id, const std::vector<Renewal>& renewals) {
    if (renewals.empty())
        return true;
    const Outcome<std::vector<Renewal>> stored = license_renewals(connection, id);
    if (!stored)
        return false;
    const auto same = [](const Renewal& a, const Renewal& b) {
        return a.renewed_on == b.renewed_on && a.new_expiry == b.new_expiry && a.price == b.price &&
               a.currency_code == b.currency_code;
    };
    for (const Renewal& renewal : renewals) {
        const bool known = std::any_of(stored.value().begin(), stored.value().end(),
                                       [&](const Renewal& have) { return same(have, renewal); });
        if (!known && !insert_renewal(connection, id, renewal))
            return false;
    }
    return true;
}

// LICENSES merged on CONNECTION in one write transaction, each with its RENEWALS where given.
Outcome<LicenseImportTally> merge_into(Connection& connection, const std::vector<ExportedLicense>& licenses,
                                       const std::vector<std::vector<Renewal>>& renewals) {
    WriteTransaction transaction(connection);
    if (!transaction.began())
        return not_imported(transaction.reason());
    auto stored = stored_licenses(connection);
    if (!stored)
        return not_imported(connection.failure());
    auto& [keys, rows] = *stored;
    transaction.reads_done();

    LicenseImportTally tally;
    const std::string insert = insert_statement();
    static const std::vector<Renewal> none;
    for (std::size_t i = 0; i < licenses.size(); ++i) {
        const ExportedLicense& license = licenses[i];
        const std::vector<Renewal>& history = i < renewals.size() ? renewals[i] : none;
        if (const auto found = keys.find(key_of(license)); found != keys.end()) {
            if (!connection.execute(update_statement(found->second), license) ||
                !add_missing_renewals(connection, found->second, history))
                return not_imported(connection.failure());
            ++tally.updated;
            continue;
        }
        if (rows >= static_cast<std::size_t>(max_licenses)) {
            tally.limit_reached = true;
            tally.left_out = static_cast<int>(licenses.size() - i);
            break;
        }
        if (!connection.execute(insert, license))
            return not_imported(connection.failure());
        const std::int64_t added = connection.last_insert_id();
        if (!add_missing_renewals(connection, added, history))
            return not_imported(connection.failure());
        keys.emplace(key_of(license), added);
        ++rows;
        ++tally.added;
    }
    if (!transaction.commit())
        return not_imported(transaction.reason());
    return tally;
}

} // namespace

Outcome<LicenseImportTally> merge_exported_licenses(const std::string& database_path,
                                                    const std::vector<ExportedLicense>& licenses,
                                                    const std::vector<std::vector<Renewal>>& renewals) {
    return with_connection(
        database_path, [&](Connection& connection) { return merge_into(connection, licenses, renewals); });
}

Outcome<LicenseImportTally> import_exported_licenses(const std::string& database_path,
                                                     const std::string& file_path, ExportFormat format) {
    std::string why;
    const std::optional<std::string> bytes = file_bytes(file_path, why);
    if (!bytes)
        return refused_file("Could not read file: " + file_path + "\n" + why + "\n", why);
    const bool json =
        format == ExportFormat::json || (format == ExportFormat::either && looks_like_json(*bytes));
    const ExportRead read = json ? read_exported_json(*bytes) : read_exported_csv(*bytes);
    if (read.error) {
        const std::string where = "line " + std::to_string(read.error->line) + ", column " +
                                  std::to_string(read.error->column) + ": " + read.error->what;
        return refused_file("The file is not a Tessaroll " + std::string(json ? "JSON" : "CSV") +
                                " export:\n" + where + ".\n",
                            where);
    }
    Outcome<LicenseImportTally> merged = merge_exported_licenses(database_path, read.licenses, read.renewals);
    if (!merged)
        return merged;
    return {merged.value(), completed(merged.value())};
}

} // namespace tessaroll
