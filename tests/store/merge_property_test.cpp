// Random scripts of edits and merges on two and three copies of one register, and what must hold
// after them whatever the script: the copies converge whatever order they merge in, a merge
// repeated changes nothing, no change is lost unless a later stamp overwrote it, and no deletion
// is undone without a later change.

#include "store/connection.h"
#include "store/merge_source.h"
#include "store/records.h"
#include "store/register_merge.h"
#include "store/schema.h"
#include "store_fixture.h"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace tessaroll {
namespace {

using testing::Rows;
using testing::run_sql;
using testing::select_rows;
using testing::select_value;

enum class Action { add, set, rename, remove, duplicate, attach, import, merge, renew };

struct Step {
    Action action = Action::add;
    int copy = 0;
    int other = 0;   // the copy merged in
    int licence = 0; // picks a live licence, modulo their number
    int value = 0;
};

void showValue(const Step& step, std::ostream& out) {
    const char* const names[] = {"add",    "set",    "rename", "remove", "duplicate",
                                 "attach", "import", "merge",  "renew"};
    out << names[static_cast<int>(step.action)] << " copy " << step.copy << " other " << step.other
        << " licence " << step.licence << " value " << step.value;
}

const char* const fields[] = {"cost", "license_key", "notes", "version"};

rc::Gen<Step> step_generator() {
    return rc::gen::build<Step>(
        rc::gen::set(&Step::action,
                     rc::gen::element(Action::add, Action::set, Action::set, Action::rename, Action::remove,
                                      Action::duplicate, Action::attach, Action::import, Action::merge,
                                      Action::merge, Action::renew)),
        rc::gen::set(&Step::copy, rc::gen::inRange(0, 3)), rc::gen::set(&Step::other, rc::gen::inRange(0, 3)),
        rc::gen::set(&Step::licence, rc::gen::inRange(0, 8)),
        rc::gen::set(&Step::value, rc::gen::inRange(0, 4)));
}

Outcome<MergeReport> merge(const std::string& into, const std::string& from) {
    auto target = Connection::open(into);
    Outcome<std::optional<Connection>> source = open_merge_source(from);
    if (!target || !source)
        return refusal(std::nullopt, source.reason());
    return merge_register(*target, *source.value(), false, {});
}

std::string live_id(const std::string& path, int pick) {
    const Rows ids = select_rows(path, "SELECT id FROM licenses ORDER BY id");
    return ids.empty() ? std::string() : ids[pick % ids.size()][0];
}

// A writer's failure (a unique name taken, no licence to act on) is part of the script, not of
// the property: it changes nothing.
void quietly(const std::string& path, const std::string& sql) {
    auto connection = Connection::open(path);
    if (connection)
        connection->execute(sql);
}

void perform(const std::vector<std::string>& copies, const Step& step) {
    const std::string& path = copies[step.copy % copies.size()];
    const std::string id = live_id(path, step.licence);
    const std::string value = std::to_string(step.value);
    switch (step.action) {
    case Action::add:
        add_license(path, {.licensee = "L",
                           .os_version_string = "Linux 12",
                           .currency_code = "EUR",
                           .architecture = "Other"});
        break;
    case Action::set:
        quietly(path, "UPDATE licenses SET " + std::string(fields[step.value % 4]) + " = '" + value +
                          "' WHERE id = " + (id.empty() ? "0" : id));
        break;
    case Action::rename:
        quietly(path,
                "UPDATE licenses SET app_name = 'Name " + value + "' WHERE id = " + (id.empty() ? "0" : id));
        break;
    case Action::remove:
        if (!id.empty())
            delete_license(path, std::stoll(id));
        break;
    case Action::duplicate:
        if (!id.empty())
            duplicate_license(path, std::stoll(id));
        break;
    case Action::attach:
        quietly(path, "UPDATE licenses SET attachment_blob = '" + value + "', attachment_filename = 'f" +
                          value + "', attachment_extension = 'txt', attachment_checksum = 'c" + value +
                          "' WHERE id = " + (id.empty() ? "0" : id));
        break;
    case Action::import:
        quietly(
            path,
            "INSERT INTO licenses (app_name, version, vendor, cost) VALUES ('Name " + value +
                "', '', '', 9) ON CONFLICT(app_name, version, vendor) DO UPDATE SET cost = excluded.cost");
        break;
    case Action::renew:
        quietly(path, "INSERT INTO tsr_renewals (license_id, renewed_on, term, previous_expiry, new_expiry, "
                      "price, currency_code) VALUES (" +
                          (id.empty() ? "0" : id) + ", '2026-0" + std::to_string(step.value + 1) +
                          "-01', 'Annually', '2026-01-01', '2027-01-01', " + value + ", 'EUR')");
        break;
    case Action::merge:
        if (step.copy % copies.size() != step.other % copies.size())
            merge(path, copies[step.other % copies.size()]);
        break;
    }
}

// The licences as a user sees them, by identity, with every value typed.
const char* const licence_rows =
    "SELECT i.uuid, quote(vendor), quote(app_name), quote(version), quote(license_key), quote(notes), "
    "quote(cost), "
    "quote(attachment_blob) || quote(attachment_filename) || quote(attachment_checksum) FROM licenses l JOIN "
    "tsr_identity i ON i.license_id = l.id ORDER BY 1";

// The renewal history of the live licences, by identity.
const char* const renewal_rows =
    "SELECT i.uuid, r.renewed_on, r.new_expiry, quote(r.price), r.currency_code FROM tsr_renewals r JOIN "
    "tsr_identity i ON i.license_id = r.license_id ORDER BY 1, 2, 3, 4";

struct Latest {
    std::string stamp; // "time device", comparable as the merge compares
    std::string value;
};

std::string ordered_stamp(const std::string& time, const std::string& device) {
    return std::string(20 - std::min<std::size_t>(20, time.size()), '0') + time + " " + device;
}

// Per identity and field, the latest change any copy holds; per identity the latest deletion.
void gather(const std::string& path, const std::map<std::string, std::string>& aliases,
            std::map<std::pair<std::string, std::string>, Latest>& latest,
            std::map<std::string, std::string>& deleted) {
    const auto canonical = [&](std::string uuid) {
        for (auto found = aliases.find(uuid); found != aliases.end(); found = aliases.find(uuid))
            uuid = found->second;
        return uuid;
    };
    const std::string value_of =
        "CASE s.field WHEN 'cost' THEN quote(x.cost) WHEN 'license_key' THEN quote(x.license_key) WHEN "
        "'notes' "
        "THEN quote(x.notes) WHEN 'version' THEN quote(x.version) WHEN 'app_name' THEN quote(x.app_name) "
        "WHEN "
        "'attachment' THEN quote(x.attachment_blob) || quote(x.attachment_filename) || "
        "quote(x.attachment_checksum) "
        "END";
    const std::string from_live =
        "(SELECT i.uuid, l.* FROM licenses l JOIN tsr_identity i ON i.license_id = l.id)";
    for (const std::string& source : {from_live, std::string("tsr_graveyard")}) {
        for (const auto& row :
             select_rows(path, "SELECT s.uuid, s.field, s.stamp, s.device, " + value_of + " FROM " + source +
                                   " x JOIN tsr_stamps s ON s.uuid = x.uuid")) {
            Latest& kept = latest[{canonical(row[0]), row[1]}];
            const std::string stamp = ordered_stamp(row[2], row[3]);
            if (stamp > kept.stamp)
                kept = {stamp, row[4]};
        }
    }
    for (const auto& row : select_rows(path, "SELECT uuid, stamp, device FROM tsr_tombstones")) {
        std::string& kept = deleted[canonical(row[0])];
        kept = std::max(kept, ordered_stamp(row[1], row[2]));
    }
}

std::map<std::string, std::string> aliases_of(const std::string& path) {
    std::map<std::string, std::string> aliases;
    for (const auto& row : select_rows(path, "SELECT uuid, target FROM tsr_aliases"))
        aliases[row[0]] = row[1];
    return aliases;
}

// Every copy merged into HUB in ORDER, then HUB into every copy.
void converge(const std::vector<std::string>& copies, std::size_t hub,
              const std::vector<std::size_t>& order) {
    for (const std::size_t i : order) {
        if (i != hub) {
            const Outcome<MergeReport> merged = merge(copies[hub], copies[i]);
            RC_ASSERT_FALSE(!merged && (RC_LOG() << merged.reason().text << '\n', true));
        }
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (i != hub) {
            const Outcome<MergeReport> merged = merge(copies[i], copies[hub]);
            RC_ASSERT_FALSE(!merged && (RC_LOG() << merged.reason().text << '\n', true));
        }
    }
}

std::vector<std::string> make_copies(const testing::TempDir& dir, const std::string& prefix,
                                     std::size_t count) {
    std::vector<std::string> copies;
    for (std::size_t i = 0; i < count; ++i)
        copies.push_back(dir.file(prefix + std::to_string(i) + ".db"));
    return copies;
}

void check_scripts(std::size_t count) {
    // Scripts of up to about 40 steps: long enough for every kind of meeting, short enough that a
    // hundred of them run in minutes under the sanitizers.
    const auto steps = *rc::gen::scale(0.4, rc::gen::container<std::vector<Step>>(step_generator()));
    const testing::TempDir dir;
    const std::vector<std::string> copies = make_copies(dir, "copy", count);
    ASSERT_TRUE(bootstrap_database(copies[0]));
    run_sql(copies[0],
            "INSERT INTO licenses (app_name, version, vendor) VALUES ('Name 0', '', ''), ('Name 1', '', '')");
    run_sql(copies[0], "PRAGMA wal_checkpoint(TRUNCATE)");
    for (std::size_t i = 1; i < count; ++i) {
        std::filesystem::copy_file(copies[0], copies[i]);
        ASSERT_TRUE(bootstrap_database(copies[i]));
    }
    for (const Step& step : steps) {
        showValue(step, RC_LOG());
        RC_LOG() << '\n';
        perform(copies, step);
    }

    // The same copies, to converge a second time in another order.
    const std::vector<std::string> again = make_copies(dir, "again", count);
    for (std::size_t i = 0; i < count; ++i)
        run_sql(copies[i], "VACUUM INTO '" + again[i] + "'");

    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    converge(copies, 0, order);
    const Rows converged = select_rows(copies[0], licence_rows);
    const Rows history = select_rows(copies[0], renewal_rows);
    for (const std::string& copy : copies) {
        RC_ASSERT(select_rows(copy, licence_rows) == converged);
        RC_ASSERT(select_rows(copy, renewal_rows) == history);
    }

    std::vector<std::size_t> other_order = order;
    std::shuffle(other_order.begin(), other_order.end(), std::mt19937(*rc::gen::arbitrary<unsigned>()));
    const std::size_t other_hub = *rc::gen::inRange<std::size_t>(0, count);
    converge(again, other_hub, other_order);
    // Licences that came to share app name, version and publisher become one when they meet,
    // and with three copies whether they meet can depend on the order (a third copy may change
    // the version first); the order is free wherever no two became one.
    if (count == 2 || aliases_of(copies[0]).empty()) {
        RC_ASSERT(select_rows(again[0], licence_rows) == converged);
        RC_ASSERT(select_rows(again[0], renewal_rows) == history);
    }

    // Merging once more changes nothing.
    const Outcome<MergeReport> repeated = merge(copies[count - 1], copies[0]);
    RC_ASSERT(repeated && repeated.value().changes_nothing());

    // Every field holds the latest change any copy made, and a licence exists exactly while a
    // change is newer than its latest deletion.
    const std::map<std::string, std::string> aliases = aliases_of(copies[0]);
    std::map<std::pair<std::string, std::string>, Latest> latest;
    std::map<std::string, std::string> deleted;
    for (const std::string& copy : again)
        gather(copy, aliases, latest, deleted);
    std::map<std::pair<std::string, std::string>, Latest> after;
    std::map<std::string, std::string> ignored;
    gather(copies[0], aliases, after, ignored);
    std::set<std::string> live;
    for (const auto& row : converged)
        live.insert(row[0]);
    std::map<std::string, std::string> newest_change;
    for (const auto& [key, change] : latest) {
        newest_change[key.first] = std::max(newest_change[key.first], change.stamp);
        if (live.contains(key.first))
            RC_ASSERT(after[key].value == change.value);
    }
    for (const auto& [uuid, change] : newest_change)
        RC_ASSERT(live.contains(uuid) == (change > deleted[uuid]));
}

RC_GTEST_PROP(MergeProperties, TwoCopiesConverge, ()) {
    check_scripts(2);
}

RC_GTEST_PROP(MergeProperties, ThreeCopiesConverge, ()) {
    check_scripts(3);
}

} // namespace
} // namespace tessaroll
