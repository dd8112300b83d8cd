/*
 * Lists the values that lost a merge beside their licence's current value, and puts one of them
 * back into its licence. Both paths join tsr_conflicts through tsr_identity to licenses, so a
 * conflict whose licence is gone is neither listed nor taken. take_conflict_value runs take_on in
 * one write transaction: it reads the conflict's field and licence, then swap_in records the
 * licence's current value as a new conflict row, writes the kept value into the licence, deletes
 * the taken row and gives the new row the taken row's id.
 */
#include "store/merge_conflicts.h"

#include "base/translation.h"
#include "store/change_stamps.h"
#include "store/connection.h"
#include "store/license_record.h"
#include "store/records.h"
#include "store/sql_text.h"
#include "store/write_transaction.h"

#include <sqlite3.h>

#include <optional>

namespace tessaroll {

namespace {

// The value a field holds in the licenses row l: a column, or the attachment by its file name.
std::string current_value() {
    // Only names from stamped_columns and attachment_field are spliced into the SQL text, so the
    // CASE compares the stored field against our own names; a field matching none of them yields
    // NULL.
    std::string value = "CASE c.field";
    for (const std::string_view column : stamped_columns)
        value += " WHEN '" + std::string(column) + "' THEN l." + std::string(column);
    return value + " WHEN '" + std::string(attachment_field) + "' THEN l.attachment_filename END";
}

// Result columns: 0 conflict id, 1 licence id, 2 app name, 3 field, 4 current value, 5 kept value
// (the file name for an attachment), 6 merge time. Newest merge first, with the higher id first
// among equal times.
std::string conflicts_query() {
    return "SELECT c.id, i.license_id, l.app_name, c.field, " + current_value() + ", CASE c.field WHEN '" +
           std::string(attachment_field) +
           "' THEN c.attachment_filename ELSE c.value END, c.merged_at FROM tsr_conflicts c JOIN "
           "tsr_identity "
           "i ON i.uuid = c.uuid JOIN licenses l ON l.id = i.license_id ORDER BY c.merged_at DESC, c.id DESC";
}

// Our own name for FIELD, as stored in a conflict; nothing for a name that is none of ours.
std::optional<std::string> known_field(const std::string& field) {
    // The name is returned from our own list rather than from the row, so swap_in only ever
    // splices one of our column names into its SQL.
    if (field == attachment_field)
        return std::string(attachment_field);
    for (const std::string_view column : stamped_columns) {
        if (field == column)
            return std::string(column);
    }
    return std::nullopt;
}

Failure not_taken(const Reason& why) {
    return failure(why, Message{.title = tr("Error!"),
                                .text = fill(tr("The value could not be taken (%1).\n"), {why.text}),
                                .kind = MessageKind::failure});
}

// Keeps the value FIELD of licence LICENSE holds now as a conflict of its own, then gives the
// licence the value of conflict ID, which leaves the history.
bool swap_in(Connection& connection, const std::string& field, std::int64_t license, std::int64_t id) {
    // For an attachment, a conflict row keeps the checksum in value and the bytes, name and
    // extension in their own columns; kept and taken both follow that layout.
    const bool attachment = field == attachment_field;
    const std::string conflict = sql_integer(id);
    // The new row copies uuid, field and merge time from the taken conflict and stamps itself with
    // the licence's current stamp for that field, or 0 and an empty device when the LEFT JOIN
    // finds none.
    const std::string kept =
        "INSERT INTO tsr_conflicts (uuid, field, value, attachment_blob, attachment_filename, "
        "attachment_extension, stamp, device, merged_at) SELECT c.uuid, c.field, " +
        std::string(attachment ? "l.attachment_checksum, l.attachment_blob, l.attachment_filename, "
                                 "l.attachment_extension"
                               : "l." + field + ", NULL, NULL, NULL") +
        ", coalesce(s.stamp, 0), coalesce(s.device, ''), c.merged_at FROM tsr_conflicts c JOIN licenses l ON "
        "l.id = " +
        sql_integer(license) +
        " LEFT JOIN tsr_stamps s ON s.uuid = c.uuid AND s.field = c.field WHERE c.id = " + conflict;
    const std::string taken =
        attachment
            ? "UPDATE licenses SET (attachment_blob, attachment_filename, attachment_extension, "
              "attachment_checksum) = (SELECT attachment_blob, attachment_filename, "
              "attachment_extension, value FROM tsr_conflicts WHERE id = " +
                  conflict + ") WHERE id = " + sql_integer(license)
            : "UPDATE licenses SET " + field + " = (SELECT value FROM tsr_conflicts WHERE id = " + conflict +
                  ") WHERE id = " + sql_integer(license);
    // The current value must be copied before taken overwrites it in the licence.
    if (!connection.execute(kept))
        return false;
    // The replaced value takes the taken one's place in the list.
    const std::string replaced = sql_integer(connection.last_insert_id());
    // Each step runs only if the one before succeeded. The delete comes before the renumbering so
    // that the taken conflict's id is free when the new row takes it over.
    return connection.execute(taken) &&
           connection.execute("DELETE FROM tsr_conflicts WHERE id = " + conflict) &&
           connection.execute("UPDATE tsr_conflicts SET id = " + conflict + " WHERE id = " + replaced);
}

Outcome<> take_on(Connection& connection, std::int64_t id) {
    WriteTransaction transaction(connection);
    if (!transaction.began())
        return not_taken(transaction.reason());
    Query found(connection,
                "SELECT c.field, i.license_id FROM tsr_conflicts c JOIN tsr_identity i ON i.uuid = "
                "c.uuid JOIN licenses l ON l.id = i.license_id WHERE c.id = " +
                    sql_integer(id));
    // No row with no error means the conflict or its licence no longer exists, which is reported
    // as the licence being gone.
    if (!found.next())
        return found.ok() ? license_not_found() : not_taken(connection.failure());
    const std::optional<std::string> field = known_field(found.text(0));
    const std::int64_t license = found.integer64(1);
    // A field that is none of ours is refused in the same way as a missing licence, before
    // anything is written.
    if (!field)
        return license_not_found();
    transaction.reads_done();
    if (!swap_in(connection, *field, license, id)) {
        // A constraint failure during the swap is reported as the duplicate name and version
        // refusal.
        if (connection.error_code() == SQLITE_CONSTRAINT)
            return refusal(
                Message{.title = tr("Error!"),
                        .text = tr("A duplicate license was detected for the App name and/or version.\n"),
                        .kind = MessageKind::failure});
        return not_taken(connection.failure());
    }
    if (!transaction.commit())
        return not_taken(transaction.reason());
    return {};
}

} // namespace

Outcome<std::vector<StoredConflict>> merge_conflicts(const std::string& path) {
    return with_connection(path, [](const Connection& connection) -> Outcome<std::vector<StoredConflict>> {
        std::vector<StoredConflict> conflicts;
        Query query(connection, conflicts_query());
        while (query.next()) {
            StoredConflict& c = conflicts.emplace_back();
            c.id = query.integer64(0);
            c.license_id = query.integer64(1);
            c.app_name = query.text(2);
            c.field = query.text(3);
            // For a key, both sides are replaced by hidden_key, so no key text reaches the list.
            const bool key = c.field == "license_key";
            c.current = key ? hidden_key : query.text(4);
            c.other = key ? hidden_key : query.text(5);
            c.merged_at = query.text(6);
        }
        // next() also returns false on an error, so ok() tells a finished read from a failed one.
        if (!query.ok())
            return failure(connection.failure());
        return conflicts;
    });
}

Outcome<> take_conflict_value(const std::string& path, std::int64_t conflict_id) {
    return with_connection(
        path, [conflict_id](Connection& connection) { return take_on(connection, conflict_id); });
}

} // namespace tessaroll
