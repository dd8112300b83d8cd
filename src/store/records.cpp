/*
 * Reads and writes rows of the licenses table: counting, reading one or every licence, adding,
 * duplicating, saving and deleting, plus helpers for expiry-date texts. The SQL sits in fixed
 * texts; texts from the form are bound as parameters after sql_stored_text, and ids and flags are
 * spliced in through sql_integer. Add and duplicate go through insert_within_limit, which counts
 * and inserts inside one write transaction. Saving goes through save_on, which reads the stored
 * row, lets the caller's edit build the new values, checks them and updates, all in one
 * transaction; save_edited_license supplies an edit that merges with license_merge.
 */
#include "store/records.h"

#include "base/text.h"
#include "base/translation.h"
#include "store/connection.h"
#include "store/sql_text.h"
#include "store/write_transaction.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

namespace tessaroll {

namespace {

// clang-format off
constexpr std::string_view count_query = "SELECT COUNT(*) FROM licenses";

// The column order is the one fill_record reads by index (0 to 18); fetch_all_query adds the id as
// column 19. Changing either list means changing fill_record too.
constexpr std::string_view fetch_query = "SELECT vendor, category, app_name, version, licensee, license_key, notes, type, expiry_date, support_contact, app_type, attachment_filename, cost, platform, os_version, license_interval, architecture, calendar_enabled, currency_code FROM licenses WHERE id=";
// The same columns of every licence, and its id after them.
constexpr std::string_view fetch_all_query = "SELECT vendor, category, app_name, version, licensee, license_key, notes, type, expiry_date, support_contact, app_type, attachment_filename, cost, platform, os_version, license_interval, architecture, calendar_enabled, currency_code, id FROM licenses";

constexpr std::string_view name_probe = "SELECT app_name FROM licenses WHERE app_name=";
constexpr std::string_view provisional_name = "App License";

// 17 columns in the order of insert_new_license's values array; calendar_enabled and the
// attachment columns are not listed, so the table's defaults apply.
constexpr std::string_view add_insert = "INSERT INTO licenses (vendor, category, app_name, version, licensee, license_key, notes, type, expiry_date, support_contact, app_type, cost, platform, os_version, license_interval, architecture, currency_code) VALUES (";

// Copies the listed columns of row id, and appends " Copy" to the app name ("Editor" becomes
// "Editor Copy"); columns not listed, such as calendar_enabled and currency_code, take the table's
// defaults.
constexpr std::string_view duplicate_insert = "INSERT INTO licenses (vendor, category, app_name, version, licensee, license_key, notes, type, expiry_date, support_contact, app_type, attachment_blob, attachment_filename, attachment_extension, attachment_checksum, cost, platform, os_version, license_interval, architecture) SELECT vendor, category, app_name || ' Copy', version, licensee, license_key, notes, type, expiry_date, support_contact, app_type, attachment_blob, attachment_filename, attachment_extension, attachment_checksum, cost, platform, os_version, license_interval, architecture FROM licenses WHERE id=";

// Joined as: first fragment, ?1, second, ?2, third, the current id, then the LIMIT, so only
// another licence with the same name and version is found.
constexpr std::string_view duplicate_probe[] = {"SELECT id FROM licenses WHERE app_name=", " AND version=", " AND id <> ", " LIMIT 1"};

// 19 fragments: 17 bound texts, then calendar_enabled and the WHERE clause, which update_license
// splices in; the static_assert there keeps the counts in step.
constexpr std::string_view update_fragments[] = {
    "UPDATE licenses SET vendor=", ",category=", ",app_name=", ",version=", ",licensee=", ",license_key=",
    ",notes=", ",type=", ",expiry_date=", ",support_contact=", ",app_type=", ",cost=", ",currency_code=",
    ",platform=", ",os_version=", ",license_interval=", ",architecture=", ",calendar_enabled=", " WHERE id=",
};

constexpr std::string_view delete_statement = "DELETE FROM licenses WHERE id=";
// clang-format on

std::string first_free_name(const Connection& connection) {
    // Tries "App License", then "App License 1", "App License 2" and so on, returning the first
    // name no row has; each try is one query.
    std::string candidate(provisional_name);
    for (int n = 1;; ++n) {
        const std::string texts[] = {candidate};
        if (!connection.finds_row(std::string(name_probe) + "?1", texts))
            return candidate;
        candidate = std::string(provisional_name) + " " + std::to_string(n);
    }
}

// An INSERT that ran but added nothing is still a failure, so last_insert_id is never taken from
// an earlier insert.
Outcome<std::int64_t> inserted(const Connection& connection, bool executed) {
    if (!executed)
        return failure(connection.failure());
    if (connection.changes() == 0)
        return failure({.text = tr("no row was added")});
    return connection.last_insert_id();
}

Message error_message(const std::string& text) {
    return {.title = tr("Error!"), .text = text, .kind = MessageKind::failure};
}

Failure not_saved(const Reason& why) {
    return failure(why, error_message(fill(tr("The license could not be saved: %1\n"), {why.text})));
}

// Save's checks of the form, in their order.
std::optional<Failure> form_refusal(const LicenseRecord& values) {
    // The checks run in this order, and the first one that fails is the only refusal shown.
    if (stores_empty(values.app_name))
        return refusal(error_message(tr("An App name is required!\n")));
    if (values.cost < 0)
        return refusal(error_message(tr("The Cost or Price Paid cannot be negative!\n")));
    // The type is matched ignoring ASCII case; a subscription with an empty date or the no-expiry
    // date is refused.
    if (ascii_equal_ignoring_case(values.type, "subscription") &&
        (values.expiry_date.empty() || values.expiry_date == no_expiry_date))
        return refusal(error_message(tr("Subscriptions must have a valid expiration date!\n")));
    return std::nullopt;
}

// Add and duplicate: the count, whatever the INSERT depends on and the INSERT in one write
// transaction, so that no other writer's row slips in between.
template <typename Insert> Outcome<std::int64_t> insert_within_limit(Connection& connection, Insert insert) {
    // Counting and inserting in one transaction means a full register (max_licenses rows or more)
    // is refused even if another writer adds the last row at the same moment.
    WriteTransaction transaction(connection);
    if (!transaction.began())
        return failure(transaction.reason());
    Query count(connection, std::string(count_query));
    if (!count.next())
        return failure(connection.failure());
    if (count.integer(0) >= max_licenses)
        return refusal(license_limit_message());
    Outcome<std::int64_t> added = insert(connection, transaction);
    // Commit only after a successful insert; a failed or refused insert is returned without
    // committing.
    if (added && !transaction.commit())
        return failure(transaction.reason());
    return added;
}

template <typename Insert> Outcome<std::int64_t> insert_within_limit(const std::string& path, Insert insert) {
    return with_connection(path,
                           [&](Connection& connection) { return insert_within_limit(connection, insert); });
}

Outcome<std::int64_t> insert_new_license(Connection& connection, const std::string& app_name,
                                         const NewLicenseDefaults& defaults) {
    // Values in add_insert's column order; the cost goes in as the text "0.99", and an unknown
    // architecture becomes "Other".
    const std::string values[] = {
        "",                                                              // vendor
        "Productivity",                                                  // category
        app_name,                                                        // app_name
        "",                                                              // version
        defaults.licensee,                                               // licensee
        "",                                                              // license_key
        "",                                                              // notes
        "Single version",                                                // type
        no_expiry_date,                                                  // expiry_date
        "",                                                              // support_contact
        "Desktop App",                                                   // app_type
        "0.99",                                                          // cost
        "Linux",                                                         // platform
        os_version_from(defaults.os_version_string),                     // os_version
        "None",                                                          // license_interval
        defaults.architecture.empty() ? "Other" : defaults.architecture, // architecture
        defaults.currency_code,                                          // currency_code
    };
    std::string sql(add_insert);
    std::vector<std::string> texts;
    // Builds the placeholders "?1,?2,...,?17", one for each value, each bound as its stored text.
    for (std::size_t i = 0; i < std::size(values); ++i) {
        sql += (i > 0 ? ",?" : "?") + std::to_string(i + 1);
        texts.push_back(sql_stored_text(values[i]));
    }
    sql += ')';
    return inserted(connection, connection.execute(sql, texts));
}

// Fills RECORD in place, so that a reader of many rows reuses its texts' room.
void fill_record(const Query& query, std::int64_t id, LicenseRecord& record) {
    // assign reuses each string's existing capacity, which matters when for_each_license fills one
    // record for every row.
    record.id = id;
    record.vendor.assign(query.text_view(0));
    record.category.assign(query.text_view(1));
    record.app_name.assign(query.text_view(2));
    record.version.assign(query.text_view(3));
    record.licensee.assign(query.text_view(4));
    record.license_key.assign(query.text_view(5));
    record.notes.assign(query.text_view(6));
    record.type.assign(query.text_view(7));
    record.expiry_date.assign(query.text_view(8));
    record.support_contact.assign(query.text_view(9));
    record.app_type.assign(query.text_view(10));
    record.attachment_filename.assign(query.text_view(11));
    // The cost column is read as text and converted with text_to_cost, not read as a number.
    record.cost = text_to_cost(query.text(12));
    record.platform.assign(query.text_view(13));
    record.os_version.assign(query.text_view(14));
    record.license_interval.assign(query.text_view(15));
    record.architecture.assign(query.text_view(16));
    record.calendar_enabled = query.integer(17);
    record.currency_code.assign(query.text_view(18));
}

} // namespace

// A register that cannot be opened counts as 0, the same as an empty one.
int count_licenses(const std::string& path) {
    const auto connection = Connection::open(path);
    return connection ? count_licenses(*connection) : 0;
}

int count_licenses(const Connection& connection) {
    Query query(connection, std::string(count_query));
    // A failed read also gives 0.
    return query.next() ? query.integer(0) : 0;
}

// The kind failure_in_place sets this message apart from the other error boxes here; the count is
// passed to trn to choose the plural form.
Message license_limit_message() {
    // TRANSLATORS: %1 is the most licences a register keeps.
    return {.title = tr("Error!"),
            .text = fill(trn("You currently cannot create more than %1 licenses.\n",
                             "You currently cannot create more than %1 licenses.\n", max_licenses),
                         {std::to_string(max_licenses)}),
            .kind = MessageKind::failure_in_place};
}

Message license_gone_message() {
    return error_message(tr("The license no longer exists: it was deleted elsewhere."));
}

// A refusal with Problem::not_found, which callers such as save_on test for to tell a missing
// licence from a failure.
Failure license_not_found() {
    return {.kind = OutcomeKind::refused,
            .message = license_gone_message(),
            .reason = {.problem = Problem::not_found, .text = tr("no such licence")}};
}

Outcome<LicenseRecord> read_license(const std::string& path, std::int64_t id) {
    return with_connection(
        path, [id](const Connection& connection) { return read_license(connection, id); },
        [](const Reason& why) { return failure(why); });
}

std::optional<LicenseRecord> fetch_license(const std::string& path, std::int64_t id) {
    auto found = read_license(path, id);
    // Drops the reason: a missing licence and a read error both give nothing.
    return found ? std::optional(std::move(found.value())) : std::nullopt;
}

std::optional<LicenseRecord> fetch_license(const Connection& connection, std::int64_t id) {
    auto found = read_license(connection, id);
    return found ? std::optional(std::move(found.value())) : std::nullopt;
}

Outcome<LicenseRecord> read_license(const Connection& connection, std::int64_t id) {
    Query query(connection, std::string(fetch_query) + sql_integer(id));
    // No row may mean an error or no such id; ok() tells them apart.
    if (!query.next()) {
        if (!query.ok())
            return failure(connection.failure());
        Failure gone = license_not_found();
        gone.message.reset(); // a reader tells it in its own words
        return gone;
    }
    LicenseRecord record;
    fill_record(query, id, record);
    return record;
}

Outcome<> for_each_license(const Connection& connection,
                           const std::function<void(const LicenseRecord&)>& visit) {
    // One record is reused for every row, so VISIT must copy whatever it keeps: the next row
    // overwrites it.
    Query query(connection, std::string(fetch_all_query));
    LicenseRecord record;
    while (query.next()) {
        fill_record(query, query.integer64(19), record);
        visit(record);
    }
    if (!query.ok())
        return failure(connection.failure());
    return {};
}

std::string os_version_from(const std::string& os_version_string) {
    const auto words = split(os_version_string, ' ', true);
    if (words.size() < 2)
        return {};
    const auto parts = split(words[1], '.', false);
    std::string version;
    for (std::size_t i = 0; i < parts.size() && i < 3; ++i) {
        if (i > 0)
            version += '.';
        version += parts[i];
    }
    return version;
}

Outcome<std::int64_t> add_license(const std::string& path, const NewLicenseDefaults& defaults) {
    return insert_within_limit(path, [&](Connection& connection, const WriteTransaction& transaction) {
        // The free name is chosen inside the transaction, so no other writer can take it between
        // the probe and the insert.
        const std::string name = first_free_name(connection);
        transaction.reads_done();
        return insert_new_license(connection, name, defaults);
    });
}

Outcome<std::int64_t> duplicate_license(const std::string& path, std::int64_t id) {
    // A negative id is refused before the register is opened.
    if (id < 0)
        return refusal();
    return insert_within_limit(path, [id](Connection& connection, const WriteTransaction& transaction) {
        transaction.reads_done();
        if (!connection.execute(std::string(duplicate_insert) + sql_integer(id)))
            return Outcome<std::int64_t>(failure(connection.failure()));
        // The SELECT found no row to copy.
        if (connection.changes() == 0)
            return Outcome<std::int64_t>(license_not_found());
        return Outcome<std::int64_t>(connection.last_insert_id());
    });
}

// Both texts are bound in their stored form, so they are compared exactly as Save would write
// them; the current id is left out so a licence never clashes with itself.
bool find_duplicate_license(Connection& connection, const std::string& app_name, const std::string& version,
                            std::int64_t current_id) {
    const std::string sql = std::string(duplicate_probe[0]) + "?1" + std::string(duplicate_probe[1]) + "?2" +
                            std::string(duplicate_probe[2]) + sql_integer(current_id) +
                            std::string(duplicate_probe[3]);
    const std::string texts[] = {sql_stored_text(app_name), sql_stored_text(version)};
    return connection.finds_row(sql, texts);
}

bool update_license(Connection& connection, std::int64_t current_id, const LicenseRecord& values) {
    // Each text is bound as the literal would store it, so that no byte of a value (an apostrophe,
    // a NUL) can end it, and no value is repeated in the engine's error.
    const std::string texts[] = {
        sql_stored_text(values.vendor),        sql_stored_text(values.category),
        sql_stored_text(values.app_name),      sql_stored_text(values.version),
        sql_stored_text(values.licensee),      sql_stored_text(values.license_key),
        sql_stored_notes(values.notes),        sql_stored_text(values.type),
        sql_stored_text(values.expiry_date),   sql_stored_text(values.support_contact),
        sql_stored_text(values.app_type),      sql_cost_text(values.cost),
        sql_stored_text(values.currency_code), sql_stored_text(values.platform),
        sql_stored_text(values.os_version),    sql_stored_text(values.license_interval),
        sql_stored_text(values.architecture),
    };
    std::string sql;
    for (std::size_t i = 0; i < std::size(texts); ++i)
        sql += std::string(update_fragments[i]) + "?" + std::to_string(i + 1);
    // calendar_enabled is normalised to 0 or 1 and spliced in as an integer rather than bound.
    sql +=
        std::string(update_fragments[std::size(texts)]) + sql_integer(values.calendar_enabled != 0 ? 1 : 0);
    sql += std::string(update_fragments[std::size(texts) + 1]) + sql_integer(current_id);
    static_assert(std::size(texts) + 2 == std::size(update_fragments));
    return connection.execute(sql, texts);
}

// Parses "y-m-d" with from_chars, so the number of digits is free ("2024-1-5" is accepted). The
// year must be 1 to 9999, the month 1 to 12 and the day 1 to 31, with nothing after it. timegm
// normalises an impossible day (2023-02-30 becomes March 2), so a change in any field means no
// such day.
std::optional<std::int64_t> local_midnight_seconds(const std::string& day) {
    int parts[3] = {};
    const char* at = day.data();
    const char* const end = day.data() + day.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at == end || *at != '-')
                return std::nullopt;
            ++at;
        }
        const auto result = std::from_chars(at, end, parts[i]);
        if (result.ec != std::errc())
            return std::nullopt;
        at = result.ptr;
    }
    if (at != end || parts[0] < 1 || parts[0] > 9999 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 ||
        parts[2] > 31)
        return std::nullopt;
    std::tm date{};
    date.tm_year = parts[0] - 1900;
    date.tm_mon = parts[1] - 1;
    date.tm_mday = parts[2];
    // Seconds of a UTC calendar are exactly the wall-clock count with no zone shift.
    const std::time_t seconds = timegm(&date);
    if (date.tm_year != parts[0] - 1900 || date.tm_mon != parts[1] - 1 || date.tm_mday != parts[2])
        return std::nullopt; // normalised: no such day
    return static_cast<std::int64_t>(seconds);
}

// Formats the UTC day of SECONDS as "yyyy-MM-dd"; for a day that local_midnight_seconds accepts,
// it gives the same day back, zero-padded.
std::string day_text(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
}

// Normalises a date text: "2024-1-5" becomes "2024-01-05". An unparsable day, or one at or before
// 1970-01-01 (seconds of 0 or less), becomes no_expiry_date.
std::string stored_expiry_date(const std::string& day) {
    const auto seconds = local_midnight_seconds(day);
    return seconds && *seconds > 0 ? day_text(*seconds) : no_expiry_date;
}

// Exact, case-sensitive matches of the three types listed.
bool type_takes_expiry_date(const std::string& type) {
    return type == "Subscription" || type == "Site/Enterprise" || type == "Single version";
}

namespace {

// Save Changes on one connection, read to write in one transaction.
Outcome<LicenseRecord> save_on(Connection& connection, std::int64_t id, const LicenseEdit& edit) {
    // The order is read, edit, checks, update, commit, all in one transaction, so no other writer
    // changes the row between the read and the write.
    WriteTransaction transaction(connection);
    if (!transaction.began())
        return not_saved(transaction.reason());
    const Outcome<LicenseRecord> stored = read_license(connection, id);
    // Tested before !stored, so a missing row gets the "deleted elsewhere" refusal rather than
    // "could not be saved".
    if (stored.problem() == Problem::not_found)
        return license_not_found();
    if (!stored)
        return not_saved(stored.reason());
    // The edit may refuse (a replaced licence, a conflict); its outcome is returned unchanged.
    const Outcome<LicenseRecord> edited = edit(stored.value());
    if (!edited)
        return edited;
    const LicenseRecord& values = edited.value();
    if (auto refused = form_refusal(values))
        return *refused;
    // Checked inside the transaction, so no other writer can add the same name and version between
    // this probe and the update.
    if (find_duplicate_license(connection, values.app_name, values.version, id))
        return refusal(
            error_message(tr("A duplicate license was detected for the App name and/or version.\n")));
    transaction.reads_done();
    if (!update_license(connection, id, values))
        return not_saved(connection.failure());
    if (!transaction.commit())
        return not_saved(transaction.reason());
    return values;
}

// Whether STORED is still the licence LOADED was: another writer may rename it or change its
// version or publisher, but a row whose name and one of the others both differ is another licence
// under the same id (a restore, a delete and re-insert by another program).
bool same_license(const LicenseRecord& loaded, const LicenseRecord& stored) {
    // Example: loaded as "Editor", 1.0, vendor A; stored as "Editor 2", 1.0, vendor A is the same
    // licence renamed, but stored as "Other", 2.0, vendor A is another one.
    return loaded.app_name == stored.app_name ||
           (loaded.version == stored.version && loaded.vendor == stored.vendor);
}

} // namespace

// The same form checks and duplicate probe as the save, run before it to tell the user early;
// save_on repeats them inside its transaction.
Outcome<> check_license_values(const std::string& path, std::int64_t id, const LicenseRecord& values) {
    if (auto refused = form_refusal(values))
        return *refused;
    // A plain read: it waits for no writer, and a register that cannot be opened leaves the probe
    // to the save, which tells why.
    if (auto connection = Connection::open(path);
        connection && find_duplicate_license(*connection, values.app_name, values.version, id))
        return refusal(
            error_message(tr("A duplicate license was detected for the App name and/or version.\n")));
    return {};
}

Outcome<LicenseRecord> save_license(const std::string& path, std::int64_t id, const LicenseEdit& edit) {
    return with_connection(path, [&](Connection& connection) { return save_on(connection, id, edit); });
}

// The edit decides between three cases: a load for another id takes every saved column from the
// form, a replaced row is refused, and otherwise the merge result is saved.
Outcome<LicenseRecord> save_edited_license(const std::string& path, std::int64_t id,
                                           const LoadedLicense& loaded, const LicenseRecord& edited,
                                           ConflictChoice choice) {
    return save_license(path, id, [&](const LicenseRecord& stored) -> Outcome<LicenseRecord> {
        // Loaded for another licence (its row could not be read): every column is the user's.
        if (loaded.stored.id != id)
            return with_saved_columns(stored, edited);
        if (!same_license(loaded.stored, stored))
            return refusal(error_message(tr("The license was replaced elsewhere (a restore, another program) "
                                            "since it was loaded: nothing was saved. It is shown as it is "
                                            "now.\n")),
                           {.problem = Problem::replaced, .text = tr("another licence under this id")});
        LicenseMerge merge = merge_license_changes(loaded, edited, stored);
        // With conflicts and the refuse choice, the refusal has Problem::conflict and no message,
        // so the caller can ask the user; any other choice saves the merged values, with the
        // editor's value winning.
        if (!merge.conflicts.empty() && choice == ConflictChoice::refuse)
            return Failure{.kind = OutcomeKind::refused,
                           .message = std::nullopt,
                           .reason = {.problem = Problem::conflict, .text = tr("changed elsewhere")}};
        return merge.values;
    });
}

Message delete_license_question() {
    return {.title = tr("Confirmation"), .text = tr("Delete this license?\n"), .kind = MessageKind::question};
}

Outcome<> delete_license(const std::string& path, std::int64_t id) {
    return with_connection(path, [id](Connection& connection) -> Outcome<> {
        // An id is spliced in with sql_integer; when no row matches, the statement still succeeds,
        // and changes() reports that nothing was deleted.
        if (!connection.execute(std::string(delete_statement) + sql_integer(id))) {
            const Reason failed = connection.failure();
            return failure(failed,
                           error_message(fill(tr("The license could not be deleted: %1\n"), {failed.text})));
        }
        if (connection.changes() == 0)
            return license_not_found();
        return {};
    });
}

Message delete_all_question() {
    return {.title = tr("Confirmation"),
            // A carriage return breaks the line in the box; it stays out of the catalogue's texts.
            .text = tr("Are you sure you want to delete all of your licenses?") + std::string("\n\r") +
                    tr("NOTE: This cannot be undone!") + "\n\r",
            .kind = MessageKind::destructive_question};
}

Outcome<> delete_all_licenses(const std::string& path) {
    return with_connection(path, [](Connection& connection) -> Outcome<> {
        // Only a failure of the licence delete is reported; the statements after it run on a
        // register that no longer has any licences.
        if (!connection.execute("DELETE FROM licenses")) {
            const Reason failed = connection.failure();
            return failure(failed,
                           error_message(fill(tr("The licenses could not be deleted: %1\n"), {failed.text})));
        }
        // Deleted licences keep their values for a merge that brings one back; deleting every
        // licence forgets them too, so that nothing deleted stays in the file. Their tombstones stay;
        // the stamps of a licence known only by its tombstone are never read, so they go as well.
        connection.execute("DELETE FROM tsr_graveyard");
        connection.execute("DELETE FROM tsr_stamps WHERE uuid NOT IN (SELECT uuid FROM tsr_identity)");
        // The compaction is housekeeping: the rows are gone whether or not it runs.
        connection.execute("VACUUM;");
        return {};
    });
}

} // namespace tessaroll
