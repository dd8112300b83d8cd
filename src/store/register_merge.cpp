/*
 * Merges another copy of the licence register (SOURCE) into this one (TARGET) inside one write
 * transaction, with per-field change stamps deciding which value wins. Both registers are read
 * into RegisterState maps keyed by licence identity. Aliases map identities folded into one
 * another to a canonical identity, and plan_merge reads and decides again until no two surviving
 * licences would share app name, version and publisher. Each identity then gets a Decision: which
 * fields come from the other copy, whether a tombstone outweighs the values, and which concurrent
 * edits conflict. MergeWriter writes those decisions, then the renewals and the bookkeeping
 * tables, retrying licences blocked by a name another licence has yet to free. A dry run stops
 * after the report.
 */
#include "store/register_merge.h"

#include "base/translation.h"
#include "store/change_stamps.h"
#include "store/connection.h"
#include "store/exchange_rates.h"
#include "store/records.h"
#include "store/renewal_merge.h"
#include "store/write_transaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

namespace tessaroll {

namespace {

// Field indices 0 to column_count - 1 follow stamped_columns in order, and index column_count is
// the attachment, stamped as one field though it spans three meta columns and the blob. With ten
// stamped columns, for example, stamps has 11 entries and the attachment is index 10.
constexpr std::size_t column_count = std::size(stamped_columns);
constexpr std::size_t field_count = column_count + 1; // the attachment last
constexpr std::size_t attachment_index = column_count;
// The attachment as compared without reading it: file name, extension, checksum.
constexpr std::string_view attachment_meta = "attachment_filename, attachment_extension, attachment_checksum";

// One value as the engine holds it, type and all.
struct FieldValue {
    // Holds one of SQLite's fundamental type codes. bytes carries text and blob data, integer and
    // real the numeric kinds, and members of the other kinds stay at their defaults, so the
    // defaulted == compares like with like. Integer 5 and text "5" are different values, and a
    // field counts as changed when only its storage type differs.
    int kind = SQLITE_NULL;
    std::string bytes;
    std::int64_t integer = 0;
    double real = 0;
    bool operator==(const FieldValue&) const = default;
    // Text form for reports and for the unique-column key. NULL shows as an empty string, the same
    // as empty text, and a float keeps 15 significant digits, so 19.99 shows as "19.99".
    std::string shown() const {
        if (kind == SQLITE_INTEGER)
            return std::to_string(integer);
        if (kind == SQLITE_FLOAT) {
            char text[64];
            std::snprintf(text, sizeof text, "%.15g", real);
            return text;
        }
        return bytes;
    }
};

FieldValue integer_value(std::int64_t number) {
    FieldValue value;
    value.kind = SQLITE_INTEGER;
    value.integer = number;
    return value;
}

// One statement with typed bindings; finalized on destruction.
class Statement {
  public:
    // A failed prepare leaves ok_ false, and every later bind and next then does nothing, with
    // next returning false. A chain of binds ending in run therefore reports the first failure in
    // the chain. Finalizing the null statement left by a failed prepare is a harmless no-op in
    // SQLite.
    Statement(const Connection& connection, const std::string& sql) {
        ok_ = sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &statement_, nullptr) == SQLITE_OK;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(statement_); }

    // A NULL value binds nothing, which leaves the parameter NULL, as SQLite treats an unbound
    // one. SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary FieldValue may be bound
    // and dropped before the statement runs.
    Statement& bind(int index, const FieldValue& value) {
        if (!ok_)
            return *this;
        int result = SQLITE_OK;
        if (value.kind == SQLITE_INTEGER)
            result = sqlite3_bind_int64(statement_, index, value.integer);
        else if (value.kind == SQLITE_FLOAT)
            result = sqlite3_bind_double(statement_, index, value.real);
        else if (value.kind == SQLITE_TEXT)
            result = sqlite3_bind_text64(statement_, index, value.bytes.data(), value.bytes.size(),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
        else if (value.kind == SQLITE_BLOB)
            result = sqlite3_bind_blob64(statement_, index, value.bytes.data(), value.bytes.size(),
                                         SQLITE_TRANSIENT);
        ok_ = result == SQLITE_OK;
        return *this;
    }
    Statement& bind(int index, const std::string& text) {
        return bind(index, FieldValue{.kind = SQLITE_TEXT, .bytes = text});
    }
    Statement& bind(int index, std::int64_t number) { return bind(index, integer_value(number)); }
    // Steps once and is true only for a row. SQLITE_DONE keeps ok_ true while any error clears it,
    // so a while (next()) loop ends the same way in both cases, and ok() afterwards tells them
    // apart.
    bool next() {
        if (!ok_)
            return false;
        const int result = sqlite3_step(statement_);
        ok_ = result == SQLITE_ROW || result == SQLITE_DONE;
        return result == SQLITE_ROW;
    }
    // For statements that return no rows: true when the step ended in SQLITE_DONE or produced a
    // row.
    bool run() {
        next();
        return ok_;
    }
    bool ok() const { return ok_; }
    // Reads the column with the storage type it has in this row. Text and blob both come through
    // sqlite3_column_blob with their byte count, and a null pointer for zero length becomes an
    // empty string.
    FieldValue value(int column) const {
        FieldValue value;
        value.kind = sqlite3_column_type(statement_, column);
        if (value.kind == SQLITE_INTEGER)
            value.integer = sqlite3_column_int64(statement_, column);
        else if (value.kind == SQLITE_FLOAT)
            value.real = sqlite3_column_double(statement_, column);
        else if (value.kind != SQLITE_NULL) {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
            value.bytes.assign(data == nullptr ? "" : data, sqlite3_column_bytes(statement_, column));
        }
        return value;
    }
    std::string text(int column) const { return value(column).bytes; }
    // Uses SQLite's own conversion of whatever the column holds; a NULL reads as 0.
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }

  private:
    sqlite3_stmt* statement_ = nullptr;
    bool ok_ = false;
};

// The defaulted ordering compares time first and device second, so two changes at the same time
// are ordered by device text. The default {0, ""} is below every real stamp and marks a field with
// no stamp row.
struct Stamp {
    std::int64_t time = 0;
    std::string device;
    auto operator<=>(const Stamp&) const = default;
};

// One licence as one register knows it: live (with its row id) or deleted (kept with its values).
struct LicenseCopy {
    // A row id of the register the copy was read from, so a remote copy's id names a row of the
    // source. It is -1 for a licence known only from the graveyard, which live() reads as deleted.
    std::int64_t id = -1;
    // Indexed like stamped_columns.
    std::array<FieldValue, column_count> values;
    std::array<FieldValue, 3> attachment; // file name, extension, checksum
    // One stamp per field, the attachment's last. A field with no stamp row keeps the default, the
    // oldest possible.
    std::array<Stamp, field_count> stamps;
    // Where the attachment's data is, read only when it is taken: a live row of the copy's own
    // register, a deleted licence there, or already read.
    std::int64_t blob_row = -1;
    // The graveyard uuid the attachment is read under when blob_row is -1.
    std::string blob_uuid;
    // Filled when canonicalize_local reads the bytes ahead, because the row that held them is
    // deleted before the merge writes this copy.
    std::optional<FieldValue> blob;

    bool live() const { return id >= 0; }
    Stamp latest() const { return *std::max_element(stamps.begin(), stamps.end()); }
    // App name, version and publisher as the unique index compares them; nothing when one is NULL,
    // as the index lets such rows repeat.
    std::optional<std::tuple<std::string, std::string, std::string>> unique_columns() const {
        // Indexes 2, 3 and 0 in that order, matching named(). shown() builds the key, so the three
        // are compared as text.
        if (values[2].kind == SQLITE_NULL || values[3].kind == SQLITE_NULL || values[0].kind == SQLITE_NULL)
            return std::nullopt;
        return std::tuple{values[2].shown(), values[3].shown(), values[0].shown()};
    }
    // Per field the later stamp of the two; live when either is.
    void fold(const LicenseCopy& other) {
        for (std::size_t field = 0; field < field_count; ++field) {
            if (!(other.stamps[field] > stamps[field]))
                continue;
            stamps[field] = other.stamps[field];
            if (field < column_count) {
                values[field] = other.values[field];
                continue;
            }
            attachment = other.attachment;
            blob_row = other.blob_row;
            blob_uuid = other.blob_uuid;
            blob = other.blob;
        }
        if (!live())
            id = other.id;
    }
};

// One register read into memory. It holds its own device name, its clock (raised by each merge to
// at least the other register's), licences by identity, tombstones (identity to deletion stamp),
// aliases (identity to the identity it was folded into), and, for each other device, the latest
// stamp taken in.
struct RegisterState {
    std::string device;
    std::int64_t clock = 0;
    std::map<std::string, LicenseCopy> licenses;
    std::map<std::string, Stamp> tombstones;
    std::map<std::string, std::string> aliases;
    std::map<std::string, std::int64_t> seen;
    // Live rows with no identity, which covers every row of a register without the stamp tables.
    // plan_merge refuses a local register that has any.
    std::vector<LicenseCopy> without_identity; // rows of a register from before
    // Whether this register has taken in DEVICE's change at TIME.
    bool has_seen(const Stamp& stamp) const {
        // A value without a stamp (from a register from before) is as old as can be.
        if (stamp.time == 0 || stamp.device == device)
            return stamp.time <= clock;
        // Another device's change counts as seen when this register's mark for that device reaches
        // its time, and a device never merged from has nothing seen. For example, seen["B"] = 40
        // sees B's stamp 40 but not 41.
        const auto found = seen.find(stamp.device);
        return found != seen.end() && stamp.time <= found->second;
    }
};

// Comma-separated stamped columns in index order, so a SELECT of this list followed by
// attachment_meta lines up with read_values.
std::string column_list() {
    std::string list;
    for (const std::string_view column : stamped_columns)
        list += (list.empty() ? "" : ", ") + std::string(column);
    return list;
}

// Maps a column name from tsr_stamps to its field index. An unknown name gives -1, and its stamp
// is then ignored.
int field_index(const std::string& field) {
    for (std::size_t i = 0; i < column_count; ++i) {
        if (stamped_columns[i] == field)
            return static_cast<int>(i);
    }
    return field == attachment_field ? static_cast<int>(attachment_index) : -1;
}

// Expects column_count stamped columns starting at FIRST, followed by the three attachment meta
// columns in attachment_meta's order. The blob itself is not read.
void read_values(const Statement& row, int first, LicenseCopy& copy) {
    for (std::size_t i = 0; i < column_count; ++i)
        copy.values[i] = row.value(first + static_cast<int>(i));
    for (std::size_t i = 0; i < 3; ++i)
        copy.attachment[i] = row.value(first + static_cast<int>(column_count + i));
}

// True when a row comes back; a failed query also gives false.
bool has_table(const Connection& connection, const std::string& name) {
    Statement table(connection, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1");
    return table.bind(1, name).next();
}

// The licences, live and deleted, with their stamps.
bool read_licenses(const Connection& connection, bool stamped, RegisterState& state) {
    // The LEFT JOIN keeps rows with no tsr_identity entry, and their NULL uuid sends them to
    // without_identity; without the stamp tables every row goes there. Attachment bytes are not
    // read here; blob_row remembers the live row that holds them.
    Statement live(connection, "SELECT l.id, " + std::string(stamped ? "i.uuid" : "NULL") + ", " +
                                   column_list() + ", " + std::string(attachment_meta) + " FROM licenses l" +
                                   (stamped ? " LEFT JOIN tsr_identity i ON i.license_id = l.id" : ""));
    while (live.next()) {
        LicenseCopy copy;
        copy.id = live.integer(0);
        copy.blob_row = copy.id;
        read_values(live, 2, copy);
        const FieldValue uuid = live.value(1);
        if (uuid.kind == SQLITE_NULL)
            state.without_identity.push_back(std::move(copy));
        else
            state.licenses[uuid.shown()] = std::move(copy);
    }
    // A register without the bookkeeping tables has no graveyard or stamps to read, and its read
    // fails only when reading the live rows failed.
    if (!live.ok() || !stamped)
        return live.ok();
    Statement deleted(connection, "SELECT uuid, " + column_list() + ", " + std::string(attachment_meta) +
                                      " FROM tsr_graveyard");
    while (deleted.next()) {
        // operator[] creates an entry with id -1, a deleted copy, for a graveyard identity. When a
        // live row already holds that identity, its graveyard values are ignored.
        LicenseCopy& copy = state.licenses[deleted.text(0)];
        if (!copy.live()) {
            read_values(deleted, 1, copy);
            copy.blob_uuid = deleted.text(0);
        }
    }
    // Stamps of identities that were read neither live nor buried, and stamps of unknown fields,
    // are dropped.
    Statement stamps(connection, "SELECT uuid, field, stamp, device FROM tsr_stamps");
    while (stamps.next()) {
        const auto found = state.licenses.find(stamps.text(0));
        const int index = field_index(stamps.text(1));
        if (found != state.licenses.end() && index >= 0)
            found->second.stamps[index] = {stamps.integer(2), stamps.text(3)};
    }
    // live was checked above; a failure of either later query fails the whole read.
    return deleted.ok() && stamps.ok();
}

// Clock and device come from the single row with id 1. A missing row leaves clock at 0 and device
// empty, and plan_merge refuses an empty device for this register.
bool read_bookkeeping(const Connection& connection, RegisterState& state) {
    Statement tombstones(connection, "SELECT uuid, stamp, device FROM tsr_tombstones");
    while (tombstones.next())
        state.tombstones[tombstones.text(0)] = {tombstones.integer(1), tombstones.text(2)};
    Statement aliases(connection, "SELECT uuid, target FROM tsr_aliases");
    while (aliases.next())
        state.aliases[aliases.text(0)] = aliases.text(1);
    Statement seen(connection, "SELECT device, stamp FROM tsr_seen");
    while (seen.next())
        state.seen[seen.text(0)] = seen.integer(1);
    Statement clock(connection, "SELECT now FROM tsr_clock WHERE id = 1");
    if (clock.next())
        state.clock = clock.integer(0);
    Statement device(connection, "SELECT device FROM tsr_device WHERE id = 1");
    if (device.next())
        state.device = device.text(0);
    return tombstones.ok() && aliases.ok() && seen.ok() && clock.ok() && device.ok();
}

// Whether every stamp STATE holds is at most CEILING.
bool stamps_within(const RegisterState& state, std::int64_t ceiling) {
    // True only when the clock, every seen mark, every tombstone and every licence's latest stamp
    // are at most CEILING. With a ceiling of 1000, a remote clock of 1001 fails the check.
    const auto beyond = [ceiling](std::int64_t time) { return time > ceiling; };
    if (beyond(state.clock))
        return false;
    for (const auto& [device, time] : state.seen) {
        if (beyond(time))
            return false;
    }
    for (const auto& [uuid, stamp] : state.tombstones) {
        if (beyond(stamp.time))
            return false;
    }
    for (const auto& [uuid, copy] : state.licenses) {
        if (beyond(copy.latest().time))
            return false;
    }
    return true;
}

// The register counts as stamped only when all eight bookkeeping tables exist; otherwise only its
// live rows are read, all without identity. Returns nothing when any read fails.
std::optional<RegisterState> read_state(const Connection& connection) {
    RegisterState state;
    const bool stamped = has_table(connection, "tsr_identity") && has_table(connection, "tsr_stamps") &&
                         has_table(connection, "tsr_graveyard") && has_table(connection, "tsr_tombstones") &&
                         has_table(connection, "tsr_aliases") && has_table(connection, "tsr_seen") &&
                         has_table(connection, "tsr_clock") && has_table(connection, "tsr_device");
    if (!read_licenses(connection, stamped, state) || (stamped && !read_bookkeeping(connection, state)))
        return std::nullopt;
    return state;
}

} // namespace

namespace {

// Follows the alias chain from UUID for at most 64 steps, stopping at an identity with no alias or
// one aliased to itself. With b→a and c→b, c resolves to a. A longer chain or a cycle stops
// wherever the 64th step lands.
std::string canonical(const std::map<std::string, std::string>& aliases, std::string uuid) {
    for (int step = 0; step < 64; ++step) {
        const auto found = aliases.find(uuid);
        if (found == aliases.end() || found->second == uuid)
            break;
        uuid = found->second;
    }
    return uuid;
}

// The attachment's bytes; nothing when the engine cannot read them (a damaged page).
std::optional<FieldValue> read_blob(const Connection& connection, const LicenseCopy& copy) {
    // A copy whose bytes were read ahead returns them without a query. CONNECTION must be the
    // register the copy was read from, since blob_row and blob_uuid name rows there.
    if (copy.blob)
        return *copy.blob;
    Statement blob(connection, copy.blob_row >= 0
                                   ? "SELECT attachment_blob FROM licenses WHERE id = ?1"
                                   : "SELECT attachment_blob FROM tsr_graveyard WHERE uuid = ?1");
    if (copy.blob_row >= 0)
        blob.bind(1, copy.blob_row);
    else
        blob.bind(1, copy.blob_uuid);
    if (blob.next())
        return blob.value(0);
    // When no row is found the result is a NULL value, an attachment with no data; a failed step
    // gives nothing.
    return blob.ok() ? std::optional<FieldValue>(FieldValue{}) : std::nullopt;
}

// A licence this register knows under an identity that is now another's alias.
struct Dropped {
    std::string uuid;
    std::int64_t id = -1; // its live row, if any
};

// The other register's licences under their canonical identities, two that are one folded.
void canonicalize_remote(RegisterState& remote, const std::map<std::string, std::string>& aliases) {
    std::map<std::string, LicenseCopy> licenses;
    for (auto& [uuid, copy] : remote.licenses) {
        const auto [slot, added] = licenses.try_emplace(canonical(aliases, uuid), copy);
        if (!added)
            slot->second.fold(copy);
    }
    remote.licenses = std::move(licenses);
    std::map<std::string, Stamp> tombstones;
    for (const auto& [uuid, stamp] : remote.tombstones) {
        Stamp& kept = tombstones[canonical(aliases, uuid)];
        kept = std::max(kept, stamp);
    }
    remote.tombstones = std::move(tombstones);
}

// This register's licences under their canonical identities. One alone is renamed; one whose
// canonical identity is here too is dropped here and folded into what the other register brings
// (its attachment read now), so that the merge writes it as any change from there.
bool canonicalize_local(const Connection& target, RegisterState& local, RegisterState& remote,
                        const std::map<std::string, std::string>& aliases,
                        std::vector<std::pair<std::string, std::string>>& renamed,
                        std::vector<Dropped>& dropped) {
    std::map<std::string, LicenseCopy> licenses;
    for (auto& [uuid, copy] : local.licenses) {
        const std::string name = canonical(aliases, uuid);
        if (name == uuid || (!local.licenses.contains(name) && !licenses.contains(name))) {
            if (name != uuid)
                renamed.emplace_back(uuid, name);
            licenses.emplace(name, std::move(copy));
            continue;
        }
        LicenseCopy moved = copy;
        // Bytes are read only when the attachment has a checksum or file name. A failed read ends
        // the whole plan with the engine's failure.
        if (moved.attachment[2].kind != SQLITE_NULL || moved.attachment[0].kind != SQLITE_NULL) {
            moved.blob = read_blob(target, moved);
            if (!moved.blob)
                return false;
        }
        // Folded with whatever the remote holds under that identity, so the later stamp of each
        // field wins as it would for any remote change.
        const auto [slot, added] = remote.licenses.try_emplace(name, moved);
        if (!added)
            slot->second.fold(moved);
        // Records the old identity and its live row (-1 for a deleted copy) for MergeWriter::drop.
        dropped.push_back({uuid, copy.id});
    }
    local.licenses = std::move(licenses);
    std::map<std::string, Stamp> tombstones;
    for (const auto& [uuid, stamp] : local.tombstones) {
        const std::string name = canonical(aliases, uuid);
        if (name == uuid) {
            tombstones[uuid] = stamp;
            continue;
        }
        // Written again under the canonical identity when it is the latest.
        Stamp& kept = remote.tombstones[name];
        // The latest deletion under the canonical identity sits on the remote side, so decide
        // writes it as a newer tombstone only when it is later than this register's own.
        kept = std::max(kept, stamp);
        const std::string& gone = uuid;
        // The old identity's bookkeeping rows are deleted by drop, and an identity already listed
        // is not added twice.
        if (std::none_of(dropped.begin(), dropped.end(),
                         [&gone](const Dropped& d) { return d.uuid == gone; }))
            dropped.push_back({gone, -1});
    }
    local.tombstones = std::move(tombstones);
    return true;
}

// Returns at once the identity of a live licence with the same unique columns as COPY. Otherwise,
// unless LIVE_ONLY is set, it returns the last deleted match in identity order. A copy with a NULL
// unique column matches nothing. The pointer is into STATE's keys and stays valid while that map
// is not changed.
const std::string* same_unique_columns(const RegisterState& state, const LicenseCopy& copy, bool live_only) {
    const std::string* dead = nullptr;
    for (const auto& [uuid, candidate] : state.licenses) {
        if (!copy.unique_columns() || candidate.unique_columns() != copy.unique_columns())
            continue;
        if (candidate.live())
            return &uuid;
        if (!live_only)
            dead = &uuid;
    }
    return dead;
}

// Licences added apart with the same app name, version and publisher are one licence: the smaller
// identity names it, and the larger becomes its alias in both registers.
void match_by_unique_columns(const Connection& target, RegisterState& local, RegisterState& remote,
                             std::map<std::string, std::string>& new_aliases) {
    // Rows without identity take the identity of the local licence they match, live preferred, or
    // else a fresh one from new_uuid.
    for (LicenseCopy& copy : remote.without_identity) {
        const std::string* known = same_unique_columns(local, copy, false);
        const std::string uuid = known != nullptr ? *known : new_uuid(target);
        remote.licenses.try_emplace(uuid, std::move(copy));
    }
    remote.without_identity.clear();
    // A live remote licence unknown here that matches a live local licence unknown there was added
    // separately on each side. The larger identity becomes an alias of the smaller, so remote "b1"
    // matching local "a7" gives aliases["b1"] = "a7".
    for (const auto& [uuid, copy] : remote.licenses) {
        if (!copy.live() || local.licenses.contains(uuid) || local.tombstones.contains(uuid))
            continue;
        const std::string* match = same_unique_columns(local, copy, true);
        if (match != nullptr && !remote.licenses.contains(*match) && !remote.tombstones.contains(*match))
            new_aliases[std::max(uuid, *match)] = std::min(uuid, *match);
    }
}

// remote_lost is true when this register's value won and the remote's lost; stamp is the losing
// value's stamp.
struct Conflict {
    std::size_t field = 0;
    bool remote_lost = false;
    Stamp stamp;
};

// LOCAL and REMOTE point into the plan's RegisterStates and are null where a register lacks the
// identity. merged starts as the local copy, or as the remote one when there is none, and
// from_remote marks the fields taken over it.
struct Decision {
    std::string uuid;
    const LicenseCopy* local = nullptr;
    const LicenseCopy* remote = nullptr;
    LicenseCopy merged;
    std::array<bool, field_count> from_remote{};
    std::optional<Stamp> tombstone;
    bool newer_tombstone = false; // the remote's deletion is later than any this register knows
    // True when the merged values' latest stamp is later than the tombstone, so an edit made after
    // a deletion revives the licence.
    bool exists = false;
    std::vector<Conflict> conflicts;

    // Whether writing the merged licence over the local one touches FIELD. A field kept from here
    // does not; one taken from the remote does only when its value differs; with no local copy,
    // every taken field does.
    bool changes(std::size_t field) const {
        if (!from_remote[field] || local == nullptr)
            return from_remote[field];
        if (field == attachment_index)
            return local->attachment != merged.attachment;
        return local->values[field] != merged.values[field];
    }
};

bool same_field(const LicenseCopy& a, const LicenseCopy& b, std::size_t field) {
    return field == attachment_index ? a.attachment == b.attachment : a.values[field] == b.values[field];
}

// A field comes from the remote when there is no local copy or when its remote stamp is strictly
// later; equal stamps keep the local value.
void take_fields(Decision& decision, const RegisterState& local, const RegisterState& remote) {
    const LicenseCopy* mine = decision.local;
    const LicenseCopy* theirs = decision.remote;
    decision.merged = mine != nullptr ? *mine : *theirs;
    for (std::size_t field = 0; field < field_count; ++field) {
        const bool remote_wins =
            mine == nullptr || (theirs != nullptr && theirs->stamps[field] > mine->stamps[field]);
        if (remote_wins) {
            decision.from_remote[field] = true;
            decision.merged.stamps[field] = theirs->stamps[field];
            if (field == attachment_index)
                decision.merged.attachment = theirs->attachment;
            else
                decision.merged.values[field] = theirs->values[field];
        }
        if (mine == nullptr || theirs == nullptr || same_field(*mine, *theirs, field))
            continue;
        // Both changed since they last met: neither had taken in the other's change.
        const LicenseCopy& loser = remote_wins ? *mine : *theirs;
        const Stamp& winner = decision.merged.stamps[field];
        const RegisterState& winner_side = remote_wins ? remote : local;
        const RegisterState& loser_side = remote_wins ? local : remote;
        // Example: the local value is stamped A@10 and the remote one B@12, so the remote wins. It
        // is a conflict only if the remote has not seen A@10 and this register's mark for B is
        // below 12. A losing value with no stamp has time 0, which has_seen counts as seen, so it
        // raises no conflict.
        if (!winner_side.has_seen(loser.stamps[field]) && !loser_side.has_seen(winner))
            decision.conflicts.push_back({field, !remote_wins, loser.stamps[field]});
    }
}

// The tombstone is this register's, replaced by the remote's only when that one is strictly later,
// and newer_tombstone marks it for writing. An identity known only from tombstones gets no fields,
// and exists stays false. A licence that ends deleted keeps no conflicts, since no value is left
// to dispute.
Decision decide(const std::string& uuid, const RegisterState& local, const RegisterState& remote) {
    Decision decision;
    decision.uuid = uuid;
    if (const auto found = local.licenses.find(uuid); found != local.licenses.end())
        decision.local = &found->second;
    if (const auto found = remote.licenses.find(uuid); found != remote.licenses.end())
        decision.remote = &found->second;
    const auto mine = local.tombstones.find(uuid);
    const auto theirs = remote.tombstones.find(uuid);
    if (mine != local.tombstones.end())
        decision.tombstone = mine->second;
    if (theirs != remote.tombstones.end() && (!decision.tombstone || theirs->second > *decision.tombstone)) {
        decision.tombstone = theirs->second;
        decision.newer_tombstone = true;
    }
    if (decision.local == nullptr && decision.remote == nullptr)
        return decision;
    take_fields(decision, local, remote);
    decision.exists = !decision.tombstone || decision.merged.latest() > *decision.tombstone;
    if (!decision.exists)
        decision.conflicts.clear();
    return decision;
}

// The report's name for a licence: its identity and the three unique columns from the merged
// values, with no fields yet.
MergedLicense named(const Decision& decision) {
    const auto& values = decision.merged.values;
    return {decision.uuid, values[2].shown(), values[3].shown(), values[0].shown(), {}};
}

// The attachment is shown by its first meta value, the file name.
std::string shown_field(const LicenseCopy& copy, std::size_t field) {
    if (field != attachment_index)
        return copy.values[field].shown();
    return copy.attachment[0].shown();
}

// Sorts a decision into one report list. Live here and gone after is deleted. Not live here but
// existing after is revived when this register held a copy or its own tombstone, and added
// otherwise. Live on both sides is updated when some field changes.
void add_to_report(const Decision& decision, MergeReport& report) {
    const bool was_live = decision.local != nullptr && decision.local->live();
    if (was_live && !decision.exists) {
        report.deleted.push_back(named(decision));
    } else if (!was_live && decision.exists) {
        const bool known = decision.local != nullptr || (decision.tombstone && !decision.newer_tombstone);
        (known ? report.revived : report.added).push_back(named(decision));
    } else if (was_live) {
        MergedLicense updated = named(decision);
        for (std::size_t field = 0; field < field_count; ++field) {
            if (decision.changes(field))
                updated.fields.emplace_back(field == attachment_index ? attachment_field
                                                                      : stamped_columns[field]);
        }
        if (!updated.fields.empty())
            report.updated.push_back(std::move(updated));
    }
    for (const Conflict& conflict : decision.conflicts) {
        const LicenseCopy& lost = conflict.remote_lost ? *decision.remote : *decision.local;
        const std::string field(conflict.field == attachment_index ? attachment_field
                                                                   : stamped_columns[conflict.field]);
        // The licence key is reported as hidden_key on both sides rather than shown.
        const bool key = field == "license_key";
        report.conflicts.push_back({decision.uuid, decision.merged.values[2].shown(), field,
                                    key ? hidden_key : shown_field(decision.merged, conflict.field),
                                    key ? hidden_key : shown_field(lost, conflict.field)});
    }
}

} // namespace

namespace {

// Writes a merge's decisions into the register; the first failed statement ends it.
class MergeWriter {
  public:
    // TARGET is written, and SOURCE is only read, for the bytes of attachments taken from the
    // other register.
    MergeWriter(Connection& target, const Connection& source) : target_(target), source_(source) {}

    // Moves an identity's rows in four bookkeeping tables to its canonical identity. OR REPLACE
    // lets a moved row replace an existing one that it would clash with on a uniqueness
    // constraint.
    bool rename(const std::string& from, const std::string& to) {
        for (const char* table : {"tsr_identity", "tsr_stamps", "tsr_graveyard", "tsr_conflicts"}) {
            Statement update(target_,
                             "UPDATE OR REPLACE " + std::string(table) + " SET uuid = ?1 WHERE uuid = ?2");
            if (!update.bind(1, to).bind(2, from).run())
                return false;
        }
        return true;
    }

    // What this register held under an identity folded into another; the merge writes it there.
    bool drop(const Dropped& dropped) {
        // The live row goes first, then the identity's link, stamps, graveyard copy and tombstone.
        // Its values come back under the canonical identity when the decisions are written.
        if (dropped.id >= 0) {
            Statement row(target_, "DELETE FROM licenses WHERE id = ?1");
            if (!row.bind(1, dropped.id).run())
                return false;
        }
        for (const char* table : {"tsr_identity", "tsr_stamps", "tsr_graveyard", "tsr_tombstones"}) {
            Statement remove(target_, "DELETE FROM " + std::string(table) + " WHERE uuid = ?1");
            if (!remove.bind(1, dropped.uuid).run())
                return false;
        }
        return true;
    }

    // Licences that trade names wait for each other's: each live one sets aside a name column it is
    // about to change (the write that follows gives it its merged value), freeing the name for the
    // other. Within the merge's transaction, so nothing set aside outlives a failed merge.
    bool set_aside_names(const std::vector<const Decision*>& waiting) {
        // Example: licence X is named "Foo" and becomes "Bar" while Y becomes "Foo". X's app_name
        // is set to "Foo", char(31) and X's identity, which frees "Foo" for Y, and X's own write
        // later sets "Bar". Only the first changing column of the three is set aside for each
        // licence.
        for (const Decision* decision : waiting) {
            const LicenseCopy* local = decision->local;
            if (local == nullptr || !local->live() || !decision->exists)
                continue;
            for (const char* column : {"app_name", "version", "vendor"}) {
                const int field = field_index(column);
                if (field < 0 || !decision->changes(static_cast<std::size_t>(field)))
                    continue;
                Statement aside(target_, "UPDATE licenses SET " + std::string(column) + " = " + column +
                                             " || char(31) || ?2 WHERE id = ?1");
                if (!aside.bind(1, integer_value(local->id)).bind(2, decision->uuid).run())
                    return false;
                break;
            }
        }
        return true;
    }

    // Chooses the write from the licence's state before and after. Live and kept updates its row;
    // live and gone is buried; a graveyard copy that exists again is revived; one new here is
    // inserted either live or straight into the graveyard; a graveyard copy that stays deleted
    // takes the remote's newer values there. Conflicts are recorded first, while the losing local
    // values are still stored.
    bool apply(const Decision& decision) {
        // Only a tombstone on either side (deleting every licence forgets the values): at most a
        // later tombstone to take.
        if (decision.local == nullptr && decision.remote == nullptr)
            return write_stamps(decision);
        if (!record_conflicts(decision))
            return false;
        const LicenseCopy* local = decision.local;
        const bool live = local != nullptr && local->live();
        bool done = true;
        if (live && decision.exists)
            done = update_row(decision, "licenses", "id = ?1", integer_value(local->id));
        else if (live)
            done = bury(decision);
        else if (decision.exists)
            done = local != nullptr ? revive(decision)
                                    : insert_row(decision, "licenses", false, remote_blob(decision));
        else if (local != nullptr)
            done = update_row(decision, "tsr_graveyard", "uuid = ?1", text(decision.uuid));
        else
            done = insert_row(decision, "tsr_graveyard", true, remote_blob(decision));
        // A blob that failed to read was bound as NULL without failing the statement, so
        // unreadable_ is checked before the stamps are written.
        return done && !unreadable_ && write_stamps(decision);
    }

  private:
    static FieldValue text(const std::string& value) { return {.kind = SQLITE_TEXT, .bytes = value}; }

    // The remote copy's attachment bytes, read from the source register.
    FieldValue remote_blob(const Decision& decision) const { return readable(source_, *decision.remote); }

    // The changed fields of the row KEY names in TABLE; the attachment is read only when it changes.
    bool update_row(const Decision& decision, const std::string& table, const std::string& key,
                    const FieldValue& key_value) {
        // Parameter 1 is the key, so the SET values are numbered from 2; with two changed columns
        // the SET reads "c1 = ?2, c2 = ?3". A changed attachment adds its three meta columns and
        // the blob, read from the source, since only a field taken from the remote can change.
        std::string sets;
        std::vector<FieldValue> values;
        for (std::size_t field = 0; field < column_count; ++field) {
            if (decision.changes(field)) {
                values.push_back(decision.merged.values[field]);
                sets += (sets.empty() ? "" : ", ") + std::string(stamped_columns[field]) + " = ?" +
                        std::to_string(values.size() + 1);
            }
        }
        if (decision.changes(attachment_index)) {
            const char* columns[] = {"attachment_filename", "attachment_extension", "attachment_checksum"};
            for (std::size_t i = 0; i < 3; ++i) {
                values.push_back(decision.merged.attachment[i]);
                sets += (sets.empty() ? "" : ", ") + std::string(columns[i]) + " = ?" +
                        std::to_string(values.size() + 1);
            }
            values.push_back(remote_blob(decision));
            sets += ", attachment_blob = ?" + std::to_string(values.size() + 1);
        }
        // When nothing changed, no statement runs and the call succeeds.
        if (values.empty())
            return true;
        Statement update(target_, "UPDATE " + table + " SET " + sets + " WHERE " + key);
        update.bind(1, key_value);
        for (std::size_t i = 0; i < values.size(); ++i)
            update.bind(static_cast<int>(i + 2), values[i]);
        // The statement must change exactly one row, so a missing row fails the licence.
        return update.run() && target_.changes() == 1;
    }

    // Binds the stamped values, the three meta values and BLOB in column order, and a graveyard
    // row also takes the identity as its first column. With ten stamped columns that is 14
    // placeholders, or 15 with the identity. A new live row is then linked to its identity through
    // tsr_identity.
    bool insert_row(const Decision& decision, const std::string& table, bool with_uuid,
                    const FieldValue& blob) {
        std::string columns = (with_uuid ? "uuid, " : "") + column_list() + ", " +
                              std::string(attachment_meta) + ", attachment_blob";
        std::string marks;
        const std::size_t count = column_count + 4 + (with_uuid ? 1 : 0);
        for (std::size_t i = 1; i <= count; ++i)
            marks += (i == 1 ? "?" : ", ?") + std::to_string(i);
        Statement insert(target_, "INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")");
        int index = 1;
        if (with_uuid)
            insert.bind(index++, decision.uuid);
        for (const FieldValue& value : decision.merged.values)
            insert.bind(index++, value);
        for (const FieldValue& value : decision.merged.attachment)
            insert.bind(index++, value);
        insert.bind(index, blob);
        if (!insert.run())
            return false;
        return with_uuid || identify(decision.uuid);
    }

    // Uses the target's last inserted row id, so it must run straight after the INSERT it links.
    bool identify(const std::string& uuid) {
        Statement identity(target_, "INSERT OR REPLACE INTO tsr_identity (license_id, uuid) VALUES (?1, ?2)");
        return identity.bind(1, target_.last_insert_id()).bind(2, uuid).run();
    }

    // Copies the live row, bytes included, into the graveyard under its identity, replacing an
    // older graveyard row. It then deletes the row, requiring exactly one deleted row, and unlinks
    // its identity. Finally the graveyard copy takes the remote's newer fields, which changes
    // compares with the buried local values. The && chain stops at the first failure.
    bool bury(const Decision& decision) {
        Statement keep(target_, "INSERT OR REPLACE INTO tsr_graveyard (uuid, " + column_list() + ", " +
                                    std::string(attachment_meta) + ", attachment_blob) SELECT ?1, " +
                                    column_list() + ", " + std::string(attachment_meta) +
                                    ", attachment_blob FROM licenses WHERE id = ?2");
        Statement remove(target_, "DELETE FROM licenses WHERE id = ?1");
        Statement forget(target_, "DELETE FROM tsr_identity WHERE license_id = ?1");
        const std::int64_t id = decision.local->id;
        return keep.bind(1, decision.uuid).bind(2, id).run() && remove.bind(1, id).run() &&
               target_.changes() == 1 && forget.bind(1, id).run() &&
               update_row(decision, "tsr_graveyard", "uuid = ?1", text(decision.uuid));
    }

    // Written with the merged values at once: the values it had when it was deleted may name a
    // licence that exists now.
    bool revive(const Decision& decision) {
        // The bytes are read before the graveyard row is deleted: from the source when the
        // attachment is the remote's, otherwise from this register's graveyard.
        const FieldValue blob =
            decision.from_remote[attachment_index] ? remote_blob(decision) : local_blob(decision);
        Statement remove(target_, "DELETE FROM tsr_graveyard WHERE uuid = ?1");
        return insert_row(decision, "licenses", false, blob) && remove.bind(1, decision.uuid).run();
    }

    // Only fields taken from the remote get their stamps written, since those kept from here are
    // already stored. The tombstone is written only when the remote's is the later one.
    bool write_stamps(const Decision& decision) {
        for (std::size_t field = 0; field < field_count; ++field) {
            if (!decision.from_remote[field])
                continue;
            const Stamp& stamp = decision.merged.stamps[field];
            Statement write(
                target_,
                "INSERT OR REPLACE INTO tsr_stamps (uuid, field, stamp, device) VALUES (?1, ?2, ?3, ?4)");
            const std::string name(field == attachment_index ? attachment_field : stamped_columns[field]);
            if (!write.bind(1, decision.uuid).bind(2, name).bind(3, stamp.time).bind(4, stamp.device).run())
                return false;
        }
        if (!decision.newer_tombstone)
            return true;
        Statement tombstone(
            target_, "INSERT OR REPLACE INTO tsr_tombstones (uuid, stamp, device) VALUES (?1, ?2, ?3)");
        return tombstone.bind(1, decision.uuid)
            .bind(2, decision.tombstone->time)
            .bind(3, decision.tombstone->device)
            .run();
    }

    // The losing values, before anything overwrites them.
    bool record_conflicts(const Decision& decision) {
        // Writes one tsr_conflicts row per losing value. For the attachment, the value column
        // holds its checksum, with the bytes, file name and extension beside it; for a column, the
        // value alone, with NULL attachment columns. The stamp is the losing one, and merged_at is
        // the merge's UTC time with fractional seconds.
        for (const Conflict& conflict : decision.conflicts) {
            const LicenseCopy& lost = conflict.remote_lost ? *decision.remote : *decision.local;
            const bool attachment = conflict.field == attachment_index;
            FieldValue blob;
            if (attachment && conflict.remote_lost)
                blob = remote_blob(decision);
            else if (attachment)
                blob = local_blob(decision);
            Statement keep(
                target_,
                "INSERT INTO tsr_conflicts (uuid, field, value, attachment_blob, attachment_filename, "
                "attachment_extension, stamp, device, merged_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                "strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))");
            keep.bind(1, decision.uuid)
                .bind(2, std::string(attachment ? attachment_field : stamped_columns[conflict.field]))
                .bind(3, attachment ? lost.attachment[2] : lost.values[conflict.field])
                .bind(4, blob)
                .bind(5, attachment ? lost.attachment[0] : FieldValue{})
                .bind(6, attachment ? lost.attachment[1] : FieldValue{})
                .bind(7, conflict.stamp.time)
                .bind(8, conflict.stamp.device);
            if (!keep.run())
                return false;
        }
        return true;
    }

    FieldValue local_blob(const Decision& decision) const { return readable(target_, *decision.local); }

    // An attachment that cannot be read ends the merge, which writes nothing; never an empty one.
    FieldValue readable(const Connection& connection, const LicenseCopy& copy) const {
        std::optional<FieldValue> blob = read_blob(connection, copy);
        if (!blob && !unreadable_)
            unreadable_ =
                Reason{.text = fill(tr("an attachment cannot be read: %1"), {connection.failure().text})};
        return blob.value_or(FieldValue{});
    }

  public:
    const std::optional<Reason>& unreadable() const { return unreadable_; }

  private:
    Connection& target_;
    const Connection& source_;
    // mutable because the const readers record it.
    mutable std::optional<Reason> unreadable_;
};

} // namespace

namespace {

Failure engine_failure(const Connection& connection) {
    return failure(connection.failure());
}

// Writes every alias the plan used, then raises the seen marks to the remote's own marks plus its
// device at its clock. A remote R with clock 50 and seen[R] 40 thus leaves seen[R] at 50 here.
// This register's own device is skipped, the upsert's max keeps a mark from going back, and the
// clock rises to at least the remote's.
bool write_bookkeeping(Connection& target, const RegisterState& local, const RegisterState& remote,
                       const std::map<std::string, std::string>& aliases) {
    for (const auto& [uuid, name] : aliases) {
        Statement alias(target, "INSERT OR REPLACE INTO tsr_aliases (uuid, target) VALUES (?1, ?2)");
        if (!alias.bind(1, uuid).bind(2, name).run())
            return false;
    }
    std::map<std::string, std::int64_t> seen = remote.seen;
    if (!remote.device.empty())
        seen[remote.device] = std::max(seen[remote.device], remote.clock);
    for (const auto& [device, time] : seen) {
        if (device == local.device)
            continue;
        Statement update(target,
                         "INSERT INTO tsr_seen (device, stamp) VALUES (?1, ?2) ON CONFLICT(device) DO "
                         "UPDATE SET stamp = max(stamp, excluded.stamp)");
        if (!update.bind(1, device).bind(2, time).run())
            return false;
    }
    Statement clock(target, "UPDATE tsr_clock SET now = max(now, ?1) WHERE id = 1");
    return clock.bind(1, remote.clock).run();
}

// The decisions for every licence either register knows, deletions of live licences first and
// new rows last, so that a licence renamed into a free name frees its old one first.
std::vector<Decision> decide_all(const RegisterState& local, const RegisterState& remote) {
    // Every identity either register holds as a licence or a tombstone, in identity order.
    std::set<std::string> uuids;
    for (const RegisterState* state : {&local, &remote}) {
        for (const auto& entry : state->licenses)
            uuids.insert(entry.first);
        for (const auto& entry : state->tombstones)
            uuids.insert(entry.first);
    }
    std::vector<Decision> decisions;
    for (const std::string& uuid : uuids)
        decisions.push_back(decide(uuid, local, remote));
    // Phase 0 is a live licence that ends deleted, 1 a live one that is kept, and 2 everything not
    // live here. stable_sort keeps identity order within a phase.
    const auto phase = [](const Decision& d) {
        const bool live = d.local != nullptr && d.local->live();
        return live && !d.exists ? 0 : live ? 1 : 2;
    };
    std::stable_sort(decisions.begin(), decisions.end(),
                     [&](const Decision& a, const Decision& b) { return phase(a) < phase(b); });
    return decisions;
}

// The refusal box shown when the merged register would exceed max_licenses, filled with the count
// and the limit.
Message limit_message(int licenses) {
    // TRANSLATORS: %1 is how many licences the merge would leave, %2 the most a register keeps.
    return {.title = tr("Error!"),
            .text = fill(
                trn("The merge would leave %1 licenses; the register holds at most %2. Nothing was merged.\n",
                    "The merge would leave %1 licenses; the register holds at most %2. Nothing was merged.\n",
                    static_cast<unsigned long>(licenses)),
                {std::to_string(licenses), std::to_string(max_licenses)}),
            .kind = MessageKind::failure};
}

} // namespace

namespace {

// What a merge will do, worked out before anything is written.
struct MergePlan {
    RegisterState local;
    RegisterState remote;
    std::map<std::string, std::string> aliases;
    // Old and canonical identities of local licences to rename.
    std::vector<std::pair<std::string, std::string>> renamed;
    std::vector<Dropped> dropped;
    std::vector<Decision> decisions;
    std::vector<LicenseRenewal> renewals; // every renewal the merged register holds
};

// Licences that would share app name, version and publisher after the merge are one licence.
std::map<std::string, std::string> colliding(const std::vector<Decision>& decisions) {
    // Among licences that exist after the merge, a later one whose key was already seen is paired
    // with the first holder of that key. The larger of the two identities becomes an alias of the
    // smaller, and the next round of plan_merge folds them.
    std::map<std::tuple<std::string, std::string, std::string>, std::string> seen;
    std::map<std::string, std::string> aliases;
    for (const Decision& decision : decisions) {
        const auto key = decision.merged.unique_columns();
        if (!decision.exists || !key)
            continue;
        const auto [slot, added] = seen.try_emplace(*key, decision.uuid);
        if (!added)
            aliases[std::max(slot->second, decision.uuid)] = std::min(slot->second, decision.uuid);
    }
    return aliases;
}

// Reads both registers and decides, again with each identity found to be another's alias, until
// no two licences would share the unique columns. Nothing when a register cannot be read.
std::optional<Failure> plan_merge(const Connection& target, const Connection& source, MergePlan& plan) {
    // Aliases found in earlier rounds. Each round reads both registers afresh, because
    // canonicalizing changes the states and nothing has been written yet.
    std::map<std::string, std::string> found;
    for (int round = 0; round < 8; ++round) {
        std::optional<RegisterState> local = read_state(target);
        // This register must be fully stamped: it needs a device name and no row without identity.
        if (!local || !local->without_identity.empty() || local->device.empty())
            return engine_failure(target);
        std::optional<RegisterState> remote = read_state(source);
        // An unreadable other copy is refused with its engine's reason rather than failed.
        if (!remote)
            return refusal(std::nullopt, source.failure());
        // Such a stamp would win every change made here from then on, on every copy.
        if (!stamps_within(*remote, change_stamp_ceiling(target)))
            return refusal(
                std::nullopt,
                {.text =
                     tr("the other copy holds a change stamp more than a day past this machine's clock")});
        // Reset each round so that nothing from a discarded round remains.
        plan = MergePlan{};
        plan.local = std::move(*local);
        plan.remote = std::move(*remote);
        plan.aliases = plan.remote.aliases;
        // map::insert keeps an existing key. For an identity that both registers alias, the
        // remote's target stays, and found adds only identities that neither names.
        plan.aliases.insert(plan.local.aliases.begin(), plan.local.aliases.end());
        plan.aliases.insert(found.begin(), found.end());
        canonicalize_remote(plan.remote, plan.aliases);
        if (!canonicalize_local(target, plan.local, plan.remote, plan.aliases, plan.renamed, plan.dropped))
            return engine_failure(target);
        std::map<std::string, std::string> more;
        match_by_unique_columns(target, plan.local, plan.remote, more);
        // Decisions are made only once matching finds nothing new. New aliases from either
        // matching or collisions send the plan into another round with them.
        if (more.empty()) {
            plan.decisions = decide_all(plan.local, plan.remote);
            more = colliding(plan.decisions);
        }
        if (more.empty())
            return std::nullopt;
        found.insert(more.begin(), more.end());
    }
    return std::nullopt; // what still collides fails on the unique index, and the merge with it
}

// The renewals of both registers for the licences that remain, under their canonical identities;
// the count of those new to TARGET goes into REPORT.
std::optional<Failure> plan_renewals(const Connection& target, const Connection& source, MergePlan& plan,
                                     MergeReport& report) {
    // A failure reading this register fails the merge; a failure reading the other copy is a
    // refusal.
    std::optional<std::vector<LicenseRenewal>> here = renewals_by_identity(target);
    if (!here)
        return engine_failure(target);
    std::optional<std::vector<LicenseRenewal>> there = renewals_by_identity(source);
    if (!there)
        return refusal(std::nullopt, {.text = tr("the other copy holds a renewal that is none")});
    // Identities that exist after the merge; renewals of any other identity are left out.
    std::set<std::string> remaining;
    for (const Decision& decision : plan.decisions) {
        if (decision.exists)
            remaining.insert(decision.uuid);
    }
    const auto exists = [&](const std::string& uuid) { return remaining.count(uuid) > 0; };
    // Renewals under an alias follow their licence to its canonical identity.
    for (std::vector<LicenseRenewal>* renewals : {&*here, &*there}) {
        for (LicenseRenewal& renewal : *renewals)
            renewal.uuid = canonical(plan.aliases, renewal.uuid);
    }
    const std::vector<LicenseRenewal> missing = renewals_missing(*here, *there, exists);
    // Only the remote renewals this register lacks count as new in the report. The plan holds this
    // register's renewals, as renewals_missing yields them when checked against none, followed by
    // those missing ones.
    report.renewals = static_cast<int>(missing.size());
    plan.renewals = renewals_missing({}, *here, exists);
    plan.renewals.insert(plan.renewals.end(), missing.begin(), missing.end());
    return std::nullopt;
}

// Writes PLAN; false at the first failure, with UNREADABLE set when it was an attachment the
// engine could not read.
bool write_plan(Connection& target, const Connection& source, const MergePlan& plan,
                std::optional<Reason>& unreadable) {
    // The quiet flag on tsr_clock is set first and cleared last, both inside the caller's
    // transaction. Renames and drops run before any decision, so canonical identities and freed
    // rows are in place.
    MergeWriter writer(target, source);
    const auto stopped = [&] {
        unreadable = writer.unreadable();
        return false;
    };
    if (!target.execute("UPDATE tsr_clock SET quiet = 1 WHERE id = 1"))
        return false;
    for (const auto& [from, to] : plan.renamed) {
        if (!writer.rename(from, to))
            return false;
    }
    for (const Dropped& dropped : plan.dropped) {
        if (!writer.drop(dropped))
            return false;
    }
    // Each licence whole or not at all; one that meets a name another licence frees later in
    // the same merge waits for a later round.
    std::vector<const Decision*> waiting;
    // Passes repeat over the licences still waiting. Each is tried in its own savepoint, and one
    // refused by a constraint, such as a name another licence still holds, is rolled back alone
    // and tried again in the next pass. Any other failure ends the merge.
    for (const Decision& decision : plan.decisions)
        waiting.push_back(&decision);
    bool names_set_aside = false;
    while (!waiting.empty()) {
        std::vector<const Decision*> later;
        for (const Decision* decision : waiting) {
            if (!target.execute("SAVEPOINT tsr_licence"))
                return false;
            const bool applied = writer.apply(*decision);
            if (!applied && (writer.unreadable() || target.error_code() != SQLITE_CONSTRAINT))
                return stopped();
            if (!applied) {
                later.push_back(decision);
                // ROLLBACK TO leaves the savepoint open, so the RELEASE below ends it in both
                // cases.
                target.execute("ROLLBACK TO tsr_licence");
            }
            if (!target.execute("RELEASE tsr_licence"))
                return false;
        }
        // When a pass applies nothing, the names are set aside once; a second stall stops the
        // merge.
        if (later.size() == waiting.size()) {
            if (names_set_aside)
                return writer.apply(*later.front()) || stopped(); // fails again, with the engine's reason
            if (!writer.set_aside_names(later))
                return false;
            names_set_aside = true;
        }
        waiting = std::move(later);
    }
    // A licence folded into another takes its renewals along only through this.
    return add_renewals_not_held(target, plan.renewals) &&
           write_bookkeeping(target, plan.local, plan.remote, plan.aliases) &&
           target.execute("UPDATE tsr_clock SET quiet = 0 WHERE id = 1");
}

} // namespace

// Runs everything under one write transaction on TARGET: plan, report, limit check, then writes. A
// dry run returns the report before anything is written. BEFORE_WRITE runs only when the merge
// changes something or folds identities, and a failure returned by it or by AFTER_WRITE ends the
// merge before the commit.
Outcome<MergeReport> merge_register(Connection& target, const Connection& source, bool dry_run,
                                    const std::function<Outcome<>()>& before_write,
                                    const std::function<Outcome<>()>& after_write) {
    WriteTransaction transaction(target);
    if (!transaction.began())
        return failure(transaction.reason());
    // The decisions point into the plan's states, so it stays where it is made.
    const auto plan = std::make_unique<MergePlan>();
    if (const auto failed = plan_merge(target, source, *plan))
        return *failed;
    MergeReport report;
    for (const Decision& decision : plan->decisions) {
        // The report counts licences that exist after the merge, which are checked against
        // max_licenses below.
        report.licenses += decision.exists ? 1 : 0;
        add_to_report(decision, report);
    }
    if (const auto failed = plan_renewals(target, source, *plan, report))
        return *failed;
    if (report.licenses > max_licenses)
        return refusal(limit_message(report.licenses), {.text = tr("the record limit")});
    if (dry_run)
        return report;
    // A copy with nothing new only raises the clock and what this register has seen.
    const bool folded = !plan->renamed.empty() || !plan->dropped.empty();
    if (before_write && (!report.changes_nothing() || folded)) {
        if (const Outcome<> ready = before_write(); !ready)
            return ready.failure();
    }
    transaction.reads_done();
    std::optional<Reason> unreadable;
    // An unreadable attachment is reported with its own reason rather than the engine's last
    // failure.
    if (!write_plan(target, source, *plan, unreadable))
        return unreadable ? failure(*unreadable) : engine_failure(target);
    if (!merge_exchange_rates(target, source))
        return engine_failure(target);
    if (after_write) {
        if (const Outcome<> done = after_write(); !done)
            return done.failure();
    }
    // Nothing written by the plan, the renewals or the exchange rates becomes part of the register
    // before this commit.
    if (!transaction.commit())
        return engine_failure(target);
    return report;
}

} // namespace tessaroll
