#include "exchange/license_import.h"

#include "base/file_handles.h"
#include "base/text.h"
#include "base/translation.h"
#include "exchange/export_stream.h"
#include "exchange/imported_copy.h"
#include "store/change_stamps.h"
#include "store/connection.h"
#include "store/exported_licenses.h"
#include "store/records.h"
#include "store/register_merge.h"
#include "store/renewals.h"
#include "store/sql_text.h"
#include "store/write_transaction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include <algorithm>
#include <map>
#include <tuple>

namespace tessaroll {

namespace {

// A licence's name, version and publisher, as the import matches them.
using LicenseKey = std::tuple<std::string, std::string, std::string>;

// The name, version and publisher as the register stores them: a licence matches the stored one
// that Save would have made of it.
LicenseKey key_of(const std::string& app_name, const std::string& version, const std::string& vendor) {
    return {sql_stored_text(app_name), sql_stored_text(version), sql_stored_text(vendor)};
}

LicenseKey key_of(const ExportedLicense& license) {
    return key_of(license[app_name_column], license[version_column], license[vendor_column]);
}

Failure not_imported(const Reason& why) {
    return failure(why, Message{.title = tr("Error!"),
                                .text = fill(tr("The licenses could not be imported: %1\n"), {why.text}),
                                .kind = MessageKind::failure});
}

Failure refused_file(const std::string& text, const std::string& why) {
    return refusal(Message{.title = tr("Error!"), .text = text, .kind = MessageKind::rejected_file},
                   {.text = why});
}

// The licences in the register by name, version and publisher (NULL reads as the empty text),
// the oldest of several alike; and how many there are.
using StoredLicenses = std::pair<std::map<LicenseKey, std::int64_t>, std::size_t>;

std::optional<StoredLicenses> stored_licenses(const Connection& connection) {
    std::map<LicenseKey, std::int64_t> keys;
    std::size_t rows = 0;
    Query query = license_name_rows(connection);
    for (; query.next(); ++rows)
        keys.emplace(key_of(query.text(1), query.text(2), query.text(3)), query.integer64(0));
    if (!query.ok())
        return std::nullopt;
    return std::pair{std::move(keys), rows};
}

// The ceilings of an imported text: a key or notes as long as a user may paste, any other text
// far beyond what its field holds; beyond them a file is no export of ours.
constexpr std::size_t long_text_bytes = 64u << 10;
constexpr std::size_t short_text_bytes = 4u << 10;
constexpr std::size_t license_key_column = 5;
constexpr std::size_t notes_column = 6;
constexpr std::size_t type_column = 7;
constexpr std::size_t expiry_date_column = 8;
constexpr std::size_t cost_column = 11;

// What Save would refuse in LICENSE, or a text past its ceiling: the column at fault and why,
// never its value.
std::optional<std::pair<std::size_t, std::string>> licence_problem(const ExportedLicense& license) {
    for (std::size_t i = 0; i < license.size(); ++i) {
        const std::size_t ceiling =
            i == license_key_column || i == notes_column ? long_text_bytes : short_text_bytes;
        if (license[i].size() > ceiling)
            return std::pair{i, "the " + std::string(exported_columns[i]) + " is longer than " +
                                    std::to_string(ceiling) + " bytes"};
    }
    if (stores_empty(license[app_name_column]))
        return std::pair{app_name_column, std::string(tr("a licence has no app name"))};
    if (const std::string& cost = license[cost_column]; !cost.empty()) {
        const std::optional<double> price = whole_text_to_cost(cost);
        if (!price || !std::isfinite(*price) || *price < 0)
            return std::pair{cost_column, std::string(tr("the cost is not a price of 0 or more"))};
    }
    const std::string& expiry = license[expiry_date_column];
    if (!expiry.empty() && !local_midnight_seconds(expiry))
        return std::pair{expiry_date_column,
                         std::string(tr("the expiry date is not a day written yyyy-MM-dd"))};
    if (ascii_equal_ignoring_case(license[type_column], "subscription") &&
        (expiry.empty() || expiry == no_expiry_date))
        return std::pair{expiry_date_column, std::string(tr("a subscription has no expiry date"))};
    return std::nullopt;
}

// The file read a piece at a time; nothing when a read fails.
ByteSource file_pieces(int fd) {
    return [fd](char* into, std::size_t room) -> std::optional<std::size_t> {
        for (;;) {
            const ssize_t got = ::read(fd, into, room);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                return std::nullopt;
        }
    };
}

// Whether the file's first byte that is not white space begins a JSON export, read without
// moving the file's offset.
bool looks_like_json(int fd) {
    char piece[4096];
    for (off_t at = 0;; at += static_cast<off_t>(sizeof piece)) {
        const ssize_t got = pread(fd, piece, sizeof piece, at);
        if (got <= 0)
            return false;
        const std::string_view text(piece, static_cast<std::size_t>(got));
        if (const std::size_t first = text.find_first_not_of(" \t\r\n"); first != std::string_view::npos)
            return text[first] == '[';
    }
}

Message completed(const LicenseImportTally& tally) {
    // One count of the list in its words.
    const auto count = [](const char* pattern, int n) { return fill(pattern, {std::to_string(n)}); };
    const auto many = [](int n) { return static_cast<unsigned long>(n); };
    // TRANSLATORS: the first of the counts after an import: "3 added, 1 updated, ...".
    std::string counts = count(trn("%1 added", "%1 added", many(tally.added)), tally.added);
    // TRANSLATORS: a count after "3 added", with the comma that joins it.
    counts += count(trn(", %1 updated", ", %1 updated", many(tally.updated)), tally.updated);
    if (tally.left_out > 0) {
        // TRANSLATORS: a count after "3 added, 1 updated", with the comma that joins it.
        counts += count(trn(", %1 not imported", ", %1 not imported", many(tally.left_out)), tally.left_out);
    }
    if (tally.left_deleted > 0) {
        // TRANSLATORS: a count after "3 added, 1 updated", with the comma that joins it.
        counts += count(trn(", %1 left deleted", ", %1 left deleted", many(tally.left_deleted)),
                        tally.left_deleted);
    }
    if (tally.conflicts > 0) {
        // TRANSLATORS: a count after "3 added, 1 updated", with the comma that joins it.
        counts += count(trn(", %1 conflicts kept in the history", ", %1 conflicts kept in the history",
                            many(tally.conflicts)),
                        tally.conflicts);
    }
    return {.title = tr("Import Complete!"),
            // TRANSLATORS: %1 is the list of counts, e.g. "3 added, 1 updated, 2 not imported".
            .text = fill(tr("The licenses were successfully imported and updated!\n%1.\n"), {counts}),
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

// Adds LICENSE, or updates the stored one of the same name, version and publisher, with the
// renewals it carries; false when the register refuses it.
bool merge_one(Connection& connection, const ParsedLicense& parsed, StoredLicenses& stored,
               LicenseImportTally& tally) {
    const ExportedLicense& license = parsed.values;
    auto& [keys, rows] = stored;
    if (const auto found = keys.find(key_of(license)); found != keys.end()) {
        if (!update_exported_license(connection, found->second, license) ||
            !add_missing_renewals(connection, found->second, parsed.renewals))
            return false;
        ++tally.updated;
        return true;
    }
    if (rows >= static_cast<std::size_t>(max_licenses)) {
        tally.limit_reached = true;
        ++tally.left_out;
        return true;
    }
    if (!insert_exported_license(connection, license))
        return false;
    const std::int64_t added = connection.last_insert_id();
    if (!add_missing_renewals(connection, added, parsed.renewals))
        return false;
    keys.emplace(key_of(license), added);
    ++rows;
    ++tally.added;
    return true;
}

Failure not_an_export(const ReadError& error, bool json) {
    // TRANSLATORS: where an import file goes wrong: its line, its column and what is wrong there.
    const std::string where = fill(tr("line %1, column %2: %3"),
                                   {std::to_string(error.line), std::to_string(error.column), error.what});
    return refused_file(
        // TRANSLATORS: %1 is the file format, JSON or CSV; %2 where and why the file is not an export.
        fill(tr("The file is not a Tessaroll %1 export:\n%2.\n"), {json ? "JSON" : "CSV", where}), where);
}

// Why the stream stopped before its end, when it did: the file could not be read or is not ours.
std::optional<Failure> stream_refusal(const ExportStream& stream, bool json, const std::string& file_path) {
    if (const auto& why = stream.read_failure())
        return refused_file(fill(tr("Could not read file: %1\n%2\n"), {file_path, *why}), *why);
    if (const auto& error = stream.error())
        return not_an_export(*error, json);
    return std::nullopt;
}

// What the identity of LICENSE lacks in a file whose licences carry identities.
std::optional<std::string> identity_problem(const ParsedLicense& license, std::int64_t ceiling) {
    if (license.identity.uuid.empty())
        return tr("a licence without the UUID the licences before it carry");
    for (const FieldStamp& stamp : license.identity.stamps) {
        if (stamp.time > ceiling)
            return tr("a change stamp more than a day past this machine's clock");
    }
    return std::nullopt;
}

// The licences of STREAM, FIRST and those after it, all with identities, written into a copy of
// their own and merged into the register on CONNECTION as another copy is, their renewals added
// in the same transaction.
Outcome<LicenseImportTally> merge_identified(Connection& connection, ExportStream& stream, bool json,
                                             const std::string& file_path, const std::string& database_path,
                                             ParsedLicense first) {
    Reason why;
    const std::unique_ptr<ImportedCopy> copy = ImportedCopy::create(database_path, why);
    if (!copy)
        return not_imported(why);
    const std::int64_t ceiling = change_stamp_ceiling(connection);
    std::vector<std::pair<std::string, std::vector<Renewal>>> carried;
    for (std::optional<ParsedLicense> license = std::move(first); license; license = stream.next()) {
        std::optional<std::pair<std::size_t, std::string>> problem = licence_problem(license->values);
        if (const auto wrong = problem ? std::nullopt : identity_problem(*license, ceiling))
            problem = std::pair{std::size_t{0}, *wrong};
        const ImportedCopy::Added added = problem ? ImportedCopy::Added::added : copy->add(*license);
        if (added == ImportedCopy::Added::same_uuid)
            problem =
                std::pair{std::size_t{0}, std::string(tr("a licence with the UUID of a licence before it"))};
        else if (added == ImportedCopy::Added::same_name)
            problem = std::pair{app_name_column, std::string(tr("a licence with the app name, version and "
                                                                "publisher of a licence before it"))};
        else if (added == ImportedCopy::Added::failed)
            return not_imported(copy->connection().failure());
        if (problem) {
            stream.fail_in_licence(problem->first == 0 ? 0 : license->offsets[problem->first],
                                   problem->second);
            break;
        }
        carried.emplace_back(license->identity.uuid, std::move(license->renewals));
    }
    if (auto refused = stream_refusal(stream, json, file_path))
        return *refused;
    if (!copy->finish())
        return not_imported(copy->connection().failure());
    LicenseImportTally tally;
    const Outcome<MergeReport> merged =
        merge_register(connection, copy->connection(), false, {}, [&]() -> Outcome<> {
            for (const auto& [uuid, renewals] : carried) {
                const std::optional<long long> id = license_id_of_uuid(connection, uuid);
                if (!id)
                    ++tally.left_deleted;
                else if (!add_missing_renewals(connection, *id, renewals))
                    return not_imported(connection.failure());
            }
            return {};
        });
    if (!merged)
        return merged.message() ? merged.failure() : not_imported(merged.reason());
    tally.added = static_cast<int>(merged.value().added.size() + merged.value().revived.size());
    tally.updated = static_cast<int>(merged.value().updated.size());
    tally.conflicts = static_cast<int>(merged.value().conflicts.size());
    return tally;
}

// The licences of STREAM merged on CONNECTION as they are read, in one write transaction that a
// file found not to be ours part-way rolls back. After the record limit the rest is read and
// checked all the same, and counted as left out. A file whose licences carry identities merges
// by them instead, when the register keeps identities.
Outcome<LicenseImportTally> merge_stream(Connection& connection, ExportStream& stream, bool json,
                                         const std::string& file_path, const std::string& database_path) {
    std::optional<ParsedLicense> license = stream.next();
    const bool identified = license && !license->identity.uuid.empty() && has_change_stamps(connection);
    if (identified)
        return merge_identified(connection, stream, json, file_path, database_path, std::move(*license));
    WriteTransaction transaction(connection);
    if (!transaction.began())
        return not_imported(transaction.reason());
    auto stored = stored_licenses(connection);
    if (!stored)
        return not_imported(connection.failure());
    transaction.reads_done();

    LicenseImportTally tally;
    const bool keeps_identities = has_change_stamps(connection);
    for (; license; license = stream.next()) {
        if (const auto problem = licence_problem(license->values)) {
            stream.fail_in_licence(license->offsets[problem->first], problem->second);
            break;
        }
        if (keeps_identities && !license->identity.uuid.empty()) {
            stream.fail_in_licence(0, tr("a licence with a UUID where the licences before it carry none"));
            break;
        }
        if (tally.limit_reached) {
            ++tally.left_out;
            continue;
        }
        if (!merge_one(connection, *license, *stored, tally))
            return not_imported(connection.failure());
    }
    if (auto refused = stream_refusal(stream, json, file_path))
        return *refused;
    if (!transaction.commit())
        return not_imported(transaction.reason());
    return tally;
}

} // namespace

Outcome<LicenseImportTally> import_exported_licenses(const std::string& database_path,
                                                     const std::string& file_path, ExportFormat format) {
    std::string why;
    const FileDescriptor file = open_regular_file(file_path, &why);
    struct stat info {};
    if (file.is_open() &&
        (fstat(file.get(), &info) != 0 || static_cast<std::size_t>(info.st_size) > max_export_bytes))
        why = fill(tr("larger than any Tessaroll export (%1 MiB at most)"),
                   {std::to_string(max_export_bytes >> 20)});
    if (!why.empty())
        return refused_file(fill(tr("Could not read file: %1\n%2\n"), {file_path, why}), why);
    const bool json =
        format == ExportFormat::json || (format == ExportFormat::either && looks_like_json(file.get()));
    ExportStream stream(json, file_pieces(file.get()));
    Outcome<LicenseImportTally> merged = with_connection(database_path, [&](Connection& connection) {
        return merge_stream(connection, stream, json, file_path, database_path);
    });
    if (!merged)
        return merged;
    return {merged.value(), completed(merged.value())};
}

} // namespace tessaroll
