/*
 * Tests the merge of two copies of one licence register. A local helper opens both files and
 * drives merge_register; other tests call merge_conflicts and take_conflict_value, which work on
 * the conflicts a merge stores. Most tests build a TwoCopies pair, change each copy with raw SQL,
 * merge one way or both ways, then compare the MergeReport and the rows each file holds. Which
 * side wins a field depends on the order of the two UPDATEs, because the later change wins. Each
 * refusal test checks the reason text and that the target register was left unwritten.
 */
#include "store/register_merge.h"

#include "store/connection.h"
#include "store/merge_conflicts.h"
#include "store/merge_source.h"
#include "store/records.h"
#include "store/schema.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tessaroll {
namespace {

using testing::Rows;
using testing::run_sql;
using testing::select_rows;
using testing::select_value;
using testing::StoreFixture;

// Two copies of one register, as a user gets them by copying the file to a second machine.
struct TwoCopies {
    TwoCopies() {
        run_sql(here.path, "INSERT INTO licenses (app_name, version, vendor, cost, license_key) VALUES "
                           "('Alpha', '1', 'A Inc', 10, 'K-A'), ('Beta', '2', 'B Inc', 20, 'K-B')");
        // Folds the write-ahead log into the main file, so the byte copy below carries both
        // inserted licences.
        run_sql(here.path, "PRAGMA wal_checkpoint(TRUNCATE)");
        std::filesystem::copy_file(here.path, there);
        // The copy must set itself up before any test uses it; a failure is reported but does not
        // stop the test.
        EXPECT_TRUE(bootstrap_database(there));
    }
    StoreFixture here;
    // Declared after here because it is built from here.dir, and members are initialised in
    // declaration order.
    std::string there = here.dir.file("there.db");
};

// Opens INTO as an ordinary connection and FROM through open_merge_source, then merges FROM into
// INTO. If either fails to open, no merge is attempted and a refusal is returned. DRY_RUN is
// passed straight through.
Outcome<MergeReport> merge(const std::string& into, const std::string& from, bool dry_run = false) {
    auto target = Connection::open(into);
    Outcome<std::optional<Connection>> source = open_merge_source(from);
    if (!target || !source)
        return refusal(std::nullopt, source.reason());
    return merge_register(*target, *source.value(), dry_run, {});
}

// Sorted by app_name, so both copies' rows compare in one order; as the expected rows show,
// select_rows renders NULL as "<null>".
const char* const licences =
    "SELECT app_name, version, vendor, cost, license_key, notes FROM licenses ORDER BY 1";

// Turns merged licences into comparable strings: each name, with a colon when it has fields. The
// second loop appends every field of every licence to the last entry, so one licence Alpha with
// fields license_key and notes gives "Alpha:license_key;notes;". On an empty list out.back() is
// never reached.
std::vector<std::string> names(const std::vector<MergedLicense>& merged) {
    std::vector<std::string> out;
    for (const MergedLicense& licence : merged)
        out.push_back(licence.app_name + (licence.fields.empty() ? "" : ":"));
    for (const MergedLicense& licence : merged)
        for (const std::string& field : licence.fields)
            out.back() += field + ";";
    return out;
}

// A price changed here and a key changed there both survive, whichever way the merge runs.
TEST(RegisterMerge, FieldsChangedOnEachSideBothSurvive) {
    TwoCopies copies;
    // here changes only cost, while there changes license_key and notes of the same licence, so no
    // field is changed on both sides.
    run_sql(copies.here.path, "UPDATE licenses SET cost=11 WHERE app_name='Alpha'");
    run_sql(copies.there, "UPDATE licenses SET license_key='K-NEW', notes='there' WHERE app_name='Alpha'");
    const Outcome<MergeReport> here = merge(copies.here.path, copies.there);
    ASSERT_TRUE(here) << here.reason().text;
    // Only the fields taken from there are reported; cost was already newest here.
    EXPECT_EQ(names(here.value().updated), (std::vector<std::string>{"Alpha:license_key;notes;"}));
    EXPECT_TRUE(here.value().conflicts.empty());
    // The reverse merge carries cost 11 to there, after which both files hold the same rows.
    ASSERT_TRUE(merge(copies.there, copies.here.path));
    const Rows expected = {{"Alpha", "1", "A Inc", "11.0", "K-NEW", "there"},
                           {"Beta", "2", "B Inc", "20.0", "K-B", "<null>"}};
    EXPECT_EQ(select_rows(copies.here.path, licences), expected);
    EXPECT_EQ(select_rows(copies.there, licences), expected);
    // Merging again changes nothing.
    const Outcome<MergeReport> again = merge(copies.here.path, copies.there);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again.value().changes_nothing());
}

// A value both copies changed since they last met loses to the later stamp, and is kept.
TEST(RegisterMerge, ValueChangedOnBothSidesIsAConflictKeptInTheHistory) {
    TwoCopies copies;
    // there changes first and here second, so here's 40 has the later stamp.
    run_sql(copies.there, "UPDATE licenses SET cost=30 WHERE app_name='Beta'");
    run_sql(copies.here.path, "UPDATE licenses SET cost=40 WHERE app_name='Beta'");
    const Outcome<MergeReport> merged = merge(copies.there, copies.here.path);
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged.value().conflicts.size(), 1u);
    const MergeConflict& conflict = merged.value().conflicts[0];
    // kept is the winning 40 and other the losing 30, both shown as given rather than as stored
    // reals.
    EXPECT_EQ(conflict.app_name + " " + conflict.field + " " + conflict.kept + " " + conflict.other,
              "Beta cost 40 30");
    // The losing value is stored in there's history, as the real 30.0.
    EXPECT_EQ(select_rows(copies.there, "SELECT field, value FROM tsr_conflicts"), (Rows{{"cost", "30.0"}}));
    // Once met, a change on one side alone is no conflict.
    run_sql(copies.here.path, "UPDATE licenses SET cost=50 WHERE app_name='Beta'");
    // Since the last merge only here changed cost, so 50 is taken without a conflict.
    const Outcome<MergeReport> later = merge(copies.there, copies.here.path);
    ASSERT_TRUE(later);
    EXPECT_TRUE(later.value().conflicts.empty());
    EXPECT_EQ(select_value(copies.there, "SELECT cost FROM licenses WHERE app_name='Beta'"), "50.0");
}

// The report is printed and shown: a key that lost is kept in the history, never shown in it.
TEST(RegisterMerge, AKeyInConflictIsKeptButNeverShown) {
    TwoCopies copies;
    run_sql(copies.there, "UPDATE licenses SET license_key='THERE-SECRET' WHERE app_name='Beta'");
    run_sql(copies.here.path, "UPDATE licenses SET license_key='HERE-SECRET' WHERE app_name='Beta'");
    const Outcome<MergeReport> merged = merge(copies.there, copies.here.path);
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged.value().conflicts.size(), 1u);
    const MergeConflict& conflict = merged.value().conflicts[0];
    // Both sides of a license_key conflict are masked in the report, while the history below holds
    // the losing key in full.
    EXPECT_EQ(conflict.field + " " + conflict.kept + " " + conflict.other, "license_key ******** ********");
    EXPECT_EQ(select_rows(copies.there, "SELECT field, value FROM tsr_conflicts"),
              (Rows{{"license_key", "THERE-SECRET"}}));
}

TEST(RegisterMerge, DeletionStaysUnlessChangedThereAfterIt) {
    TwoCopies copies;
    run_sql(copies.here.path, "DELETE FROM licenses WHERE app_name='Alpha'");
    Outcome<MergeReport> merged = merge(copies.there, copies.here.path);
    ASSERT_TRUE(merged);
    EXPECT_EQ(names(merged.value().deleted), (std::vector<std::string>{"Alpha"}));
    // The copy that still had it does not bring it back.
    merged = merge(copies.here.path, copies.there);
    ASSERT_TRUE(merged);
    EXPECT_TRUE(merged.value().changes_nothing());
    EXPECT_EQ(select_value(copies.here.path, "SELECT count(*) FROM licenses WHERE app_name='Alpha'"), "0");

    // Deleted here, changed there after the deletion: it comes back with every value.
    run_sql(copies.here.path, "DELETE FROM licenses WHERE app_name='Beta'");
    // This update is made after the deletion on here, so it outranks that deletion.
    run_sql(copies.there, "UPDATE licenses SET notes='still used' WHERE app_name='Beta'");
    merged = merge(copies.here.path, copies.there);
    ASSERT_TRUE(merged);
    EXPECT_EQ(names(merged.value().revived), (std::vector<std::string>{"Beta"}));
    // Beta returns with its old values plus the new note, while Alpha stays gone.
    EXPECT_EQ(select_rows(copies.here.path, licences),
              (Rows{{"Beta", "2", "B Inc", "20.0", "K-B", "still used"}}));
}

// Added apart with the same app name, version and publisher: one licence, its fields by stamp.
TEST(RegisterMerge, LicencesAddedApartWithTheSameUniqueColumnsBecomeOne) {
    TwoCopies copies;
    // Both copies insert the same app name, version and vendor under separate identities; here
    // sets cost, and there, inserting later, sets license_key.
    run_sql(copies.here.path,
            "INSERT INTO licenses (app_name, version, vendor, cost) VALUES ('Gamma', '3', 'G', 1)");
    run_sql(
        copies.there,
        "INSERT INTO licenses (app_name, version, vendor, license_key) VALUES ('Gamma', '3', 'G', 'K-G')");
    ASSERT_TRUE(merge(copies.here.path, copies.there));
    ASSERT_TRUE(merge(copies.there, copies.here.path));
    // Joins each licence to its tsr_identity row, so the copies are checked for one shared uuid
    // and not just one row each.
    const char* gamma = "SELECT i.uuid, l.cost, l.license_key FROM licenses l JOIN tsr_identity i ON "
                        "i.license_id=l.id WHERE app_name='Gamma'";
    const Rows here = select_rows(copies.here.path, gamma);
    ASSERT_EQ(here.size(), 1u);
    EXPECT_EQ(here[0][2], "K-G"); // the later insert's values
    // Same uuid, cost and key on both copies.
    EXPECT_EQ(select_rows(copies.there, gamma), here);
    EXPECT_TRUE(merge(copies.here.path, copies.there).value().changes_nothing());
}

// A value that lost can be taken back: it becomes a change made now, wins the next merge on
// the other copy, and the value it replaced takes its place in the history.
TEST(RegisterMerge, ALostValueTakenBackWinsTheNextMerge) {
    TwoCopies copies;
    run_sql(copies.there, "UPDATE licenses SET cost=30, license_key='K-THERE' WHERE app_name='Beta'");
    // here's change comes later, so after the merge into there, 40 and K-HERE win and 30 and
    // K-THERE become the stored conflicts.
    run_sql(copies.here.path, "UPDATE licenses SET cost=40, license_key='K-HERE' WHERE app_name='Beta'");
    ASSERT_TRUE(merge(copies.there, copies.here.path));
    Outcome<std::vector<StoredConflict>> conflicts = merge_conflicts(copies.there);
    ASSERT_TRUE(conflicts);
    // Sorted because the test does not rely on the order in which merge_conflicts lists them.
    const auto shown = [](const std::vector<StoredConflict>& list) {
        std::vector<std::string> rows;
        for (const StoredConflict& c : list)
            rows.push_back(c.app_name + " " + c.field + " " + c.current + " " + c.other);
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    EXPECT_EQ(shown(conflicts.value()),
              (std::vector<std::string>{"Beta cost 40.0 30.0", "Beta license_key ******** ********"}));
    for (const StoredConflict& conflict : conflicts.value())
        ASSERT_TRUE(take_conflict_value(copies.there, conflict.id));
    EXPECT_EQ(select_rows(copies.there, "SELECT cost, license_key FROM licenses WHERE app_name='Beta'"),
              (Rows{{"30.0", "K-THERE"}}));
    // current and other have swapped: the taken values are current, and the values they replaced
    // are now the conflicts.
    EXPECT_EQ(shown(merge_conflicts(copies.there).value()),
              (std::vector<std::string>{"Beta cost 30.0 40.0", "Beta license_key ******** ********"}));
    EXPECT_EQ(select_rows(copies.there, "SELECT field, value FROM tsr_conflicts ORDER BY 1"),
              (Rows{{"cost", "40.0"}, {"license_key", "K-HERE"}}));
    // The taken values carry newer stamps than here's 40 and K-HERE, so they win without a
    // conflict.
    const Outcome<MergeReport> back = merge(copies.here.path, copies.there);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back.value().conflicts.empty());
    EXPECT_EQ(select_rows(copies.here.path, "SELECT cost, license_key FROM licenses WHERE app_name='Beta'"),
              (Rows{{"30.0", "K-THERE"}}));
}

// Taking a name another licence holds now is refused, with the register as it was; so is a
// value of a licence that is gone.
TEST(RegisterMerge, ATakenValueKeepsTheRegisterWhole) {
    TwoCopies copies;
    // there renames Beta to Gamma first and here renames it to Delta later, so Delta wins and
    // Gamma becomes the one conflict stored on here.
    run_sql(copies.there, "UPDATE licenses SET app_name='Gamma' WHERE app_name='Beta'");
    run_sql(copies.here.path, "UPDATE licenses SET app_name='Delta' WHERE app_name='Beta'");
    ASSERT_TRUE(merge(copies.here.path, copies.there));
    const std::vector<StoredConflict> conflicts = merge_conflicts(copies.here.path).value();
    ASSERT_EQ(conflicts.size(), 1u);
    // Inserts a licence named after the lost value with Beta's version 2; the next update gives it
    // Beta's vendor too. Taking Gamma would then make two licences with the same name, version and
    // vendor.
    run_sql(copies.here.path, "INSERT INTO licenses (app_name, version, vendor) VALUES ('" +
                                  conflicts[0].other + "', '2', 'Other')");
    run_sql(copies.here.path, "UPDATE licenses SET vendor='B Inc' WHERE vendor='Other'");
    const Outcome<> taken = take_conflict_value(copies.here.path, conflicts[0].id);
    // The refusal carries a message for the user, and the conflict stays stored for a later try.
    ASSERT_FALSE(taken);
    ASSERT_TRUE(taken.message());
    EXPECT_EQ(taken.message()->text, "A duplicate license was detected for the App name and/or version.\n");
    EXPECT_EQ(merge_conflicts(copies.here.path).value().size(), 1u);

    // Once the licence that owns the conflict is deleted, the conflict is no longer listed, and
    // taking it by its old id reports not_found.
    run_sql(copies.here.path, "DELETE FROM licenses WHERE id=" + std::to_string(conflicts[0].license_id));
    EXPECT_TRUE(merge_conflicts(copies.here.path).value().empty());
    EXPECT_EQ(take_conflict_value(copies.here.path, conflicts[0].id).problem(), Problem::not_found);
}

// A renewal is an event: both copies' renewals of a licence survive, once each, also when two
// licences added apart become one.
TEST(RegisterMerge, RenewalsOfBothCopiesSurviveOnceEach) {
    TwoCopies copies;
    // Inserts one renewal, dated DAY, for the licence named NAME on that copy; term, expiries,
    // price and currency are fixed, and license_id comes from the SELECT.
    const auto renew = [](const std::string& path, const std::string& name, const std::string& day) {
        run_sql(path, "INSERT INTO tsr_renewals (license_id, renewed_on, term, previous_expiry, new_expiry, "
                      "price, currency_code) SELECT id, '" +
                          day +
                          "', 'Annually', '2026-01-10', '2027-01-10', 10, 'USD' FROM licenses WHERE "
                          "app_name='" +
                          name + "'");
    };
    renew(copies.here.path, "Alpha", "2026-01-05");
    renew(copies.there, "Alpha", "2026-01-07");
    renew(copies.there, "Beta", "2026-02-01");
    // Gamma is added on both copies apart, so the merge unites two licences whose renewals from
    // each side must each stay once.
    run_sql(copies.here.path, "INSERT INTO licenses (app_name, version, vendor) VALUES ('Gamma', '3', 'G')");
    run_sql(copies.there, "INSERT INTO licenses (app_name, version, vendor) VALUES ('Gamma', '3', 'G')");
    renew(copies.here.path, "Gamma", "2026-03-01");
    renew(copies.there, "Gamma", "2026-03-02");

    const Outcome<MergeReport> here = merge(copies.here.path, copies.there);
    ASSERT_TRUE(here) << here.reason().text;
    // here takes there's three renewals: Alpha on 01-07, Beta, and Gamma on 03-02.
    EXPECT_EQ(here.value().renewals, 3);
    const Outcome<MergeReport> there = merge(copies.there, copies.here.path);
    ASSERT_TRUE(there) << there.reason().text;
    // there then takes only here's two, Alpha on 01-05 and Gamma on 03-01; the three it sent are
    // not counted again.
    EXPECT_EQ(there.value().renewals, 2);
    const char* history = "SELECT l.app_name, r.renewed_on FROM tsr_renewals r JOIN licenses l ON "
                          "l.id = r.license_id ORDER BY 1, 2";
    const Rows expected = {{"Alpha", "2026-01-05"},
                           {"Alpha", "2026-01-07"},
                           {"Beta", "2026-02-01"},
                           {"Gamma", "2026-03-01"},
                           {"Gamma", "2026-03-02"}};
    EXPECT_EQ(select_rows(copies.here.path, history), expected);
    EXPECT_EQ(select_rows(copies.there, history), expected);
    EXPECT_TRUE(merge(copies.here.path, copies.there).value().changes_nothing());

    // A deletion takes the history with it on both sides.
    run_sql(copies.there, "DELETE FROM licenses WHERE app_name='Beta'");
    ASSERT_TRUE(merge(copies.here.path, copies.there));
    // Beta's single renewal leaves with it, so five renewals become four.
    EXPECT_EQ(select_value(copies.here.path, "SELECT count(*) FROM tsr_renewals"), "4");
}

// What the other copy holds as a renewal is checked like any value from a file.
TEST(RegisterMerge, ARenewalThatIsNoneRefusesTheMerge) {
    TwoCopies copies;
    // Both statements run on there. The notes change gives the merge something to take; the
    // renewal has an unreadable renewed_on and an empty previous_expiry.
    run_sql(copies.there, "UPDATE licenses SET notes='there'; INSERT INTO tsr_renewals (license_id, "
                          "renewed_on, term, previous_expiry, new_expiry, price, currency_code) SELECT id, "
                          "'someday', 'Annually', '', '2027-01-10', 10, 'USD' FROM licenses LIMIT 1");
    const Outcome<MergeReport> merged = merge(copies.here.path, copies.there);
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.reason().text, "the other copy holds a renewal that is none");
    // The refusal covers the whole merge: the notes change on there is not taken either.
    EXPECT_EQ(select_value(copies.here.path, "SELECT count(*) FROM licenses WHERE notes='there'"), "0");
}

// A stamp far ahead of this machine's clock would win every later change made here: wherever the
// other copy holds one, nothing of it is taken and this register's clock stays.
TEST(RegisterMerge, AStampMoreThanADayAheadRefusesTheMerge) {
    // The current time in milliseconds since 1970, computed from SQLite's julianday, plus two days
    // of 86400000 ms each.
    const char* const far = "(CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER) + 2 * 86400000)";
    // Each statement puts the far stamp in a different place on there: a field's change stamp, the
    // register's clock, a device's last-seen stamp and a deletion's tombstone.
    const std::string placements[] = {
        std::string("UPDATE tsr_stamps SET stamp = ") + far + " WHERE field = 'notes'",
        std::string("UPDATE tsr_clock SET now = ") + far,
        std::string("INSERT INTO tsr_seen (device, stamp) VALUES ('elsewhere', ") + far + ")",
        std::string("INSERT INTO tsr_tombstones (uuid, stamp, device) VALUES ('gone', ") + far + ", 'x')",
    };
    for (const std::string& placement : placements) {
        TwoCopies copies;
        run_sql(copies.there, "UPDATE licenses SET notes='there'");
        run_sql(copies.there, placement);
        // Read before the merge so the test can show the refusal leaves here's clock untouched.
        const std::string clock = select_value(copies.here.path, "SELECT now FROM tsr_clock");
        const Outcome<MergeReport> merged = merge(copies.here.path, copies.there);
        ASSERT_FALSE(merged) << placement;
        EXPECT_EQ(merged.reason().text,
                  "the other copy holds a change stamp more than a day past this machine's clock");
        EXPECT_EQ(select_value(copies.here.path, "SELECT count(*) FROM licenses WHERE notes='there'"), "0");
        EXPECT_EQ(select_value(copies.here.path, "SELECT now FROM tsr_clock"), clock);
    }
    // An hour ahead is a clock a little fast, and merges.
    TwoCopies copies;
    // Sets the stamps to one hour (3600000 ms) past now, well under the one-day limit.
    run_sql(copies.there, "UPDATE licenses SET notes='there'; UPDATE tsr_stamps SET stamp = "
                          "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER) + 3600000");
    ASSERT_TRUE(merge(copies.here.path, copies.there));
    // The notes change reached both licences on there, so both arrive.
    EXPECT_EQ(select_value(copies.here.path, "SELECT count(*) FROM licenses WHERE notes='there'"), "2");
}

// Two licences that traded names on one copy trade them on the other too: each waits for the
// name the other leaves.
TEST(RegisterMerge, LicencesThatTradedNamesTradeThemOnTheOtherCopy) {
    TwoCopies copies;
    // On there, Alpha and Beta trade names, versions and vendors by way of a temporary name, each
    // keeping its own cost and key. On here, neither name is free while the other licence still
    // holds it.
    run_sql(copies.there,
            "UPDATE licenses SET app_name='Swap' WHERE app_name='Alpha'; "
            "UPDATE licenses SET app_name='Alpha', version='1', vendor='A Inc' WHERE app_name='Beta'; "
            "UPDATE licenses SET app_name='Beta', version='2', vendor='B Inc' WHERE app_name='Swap'");
    const Outcome<MergeReport> merged = merge(copies.here.path, copies.there);
    ASSERT_TRUE(merged) << merged.reason().text;
    // Alpha now holds what were Beta's cost and key, and Beta holds Alpha's.
    const Rows expected = {{"Alpha", "1", "A Inc", "20.0", "K-B", "<null>"},
                           {"Beta", "2", "B Inc", "10.0", "K-A", "<null>"}};
    EXPECT_EQ(select_rows(copies.here.path, licences), expected);
    EXPECT_EQ(select_rows(copies.there, licences), expected);
    ASSERT_TRUE(merge(copies.there, copies.here.path));
    // No licence name on here may be left holding char(31) after the trade.
    EXPECT_EQ(select_value(copies.here.path,
                           "SELECT count(*) FROM licenses WHERE app_name LIKE '%' || char(31) || '%'"),
              "0");
}

TEST(RegisterMerge, DryRunWritesNothing) {
    TwoCopies copies;
    // there changes the cost of both licences and adds one named New, so a real merge would update
    // two and add one.
    run_sql(copies.there, "UPDATE licenses SET cost=99; INSERT INTO licenses (app_name) VALUES ('New')");
    // Three values that any write to the merge bookkeeping would change: all change stamps, the
    // clock and the count of devices seen.
    const char* const state =
        "SELECT (SELECT group_concat(stamp) FROM tsr_stamps), (SELECT now FROM tsr_clock), "
        "(SELECT count(*) FROM tsr_seen)";
    const Rows before = select_rows(copies.here.path, state);
    const Outcome<MergeReport> dry = merge(copies.here.path, copies.there, true);
    ASSERT_TRUE(dry);
    EXPECT_EQ(dry.value().added.size(), 1u);
    EXPECT_EQ(dry.value().updated.size(), 2u);
    EXPECT_EQ(select_rows(copies.here.path, licences).size(), 2u);
    EXPECT_EQ(select_rows(copies.here.path, state), before);
    // Neither the rows nor the highest cost, still 20, moved.
    EXPECT_EQ(select_value(copies.here.path, "SELECT max(cost) FROM licenses"), "20.0");
}

// The whole merge is refused, saying how many, when it would pass the record limit.
TEST(RegisterMerge, RecordLimitRefusesTheWholeMerge) {
    TwoCopies copies;
    run_sql(copies.there, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000) "
                          "INSERT INTO licenses (app_name) SELECT 'There ' || i FROM n");
    run_sql(copies.here.path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<30) "
                              "INSERT INTO licenses (app_name) SELECT 'Here ' || i FROM n");
    // The 2 shared licences plus 30 from here and 1000 from there make 1032, which the refusal
    // must name.
    const Outcome<MergeReport> merged = merge(copies.here.path, copies.there);
    ASSERT_FALSE(merged);
    ASSERT_TRUE(merged.message());
    EXPECT_NE(merged.message()->text.find("1032 licenses"), std::string::npos) << merged.message()->text;
    // here keeps its own 32 licences, showing nothing of the merge was written.
    EXPECT_EQ(select_value(copies.here.path, "SELECT count(*) FROM licenses"), "32");
}

// A new attachment there arrives whole: data, name, extension and checksum as one value.
TEST(RegisterMerge, AttachmentMergesAsOneValue) {
    TwoCopies copies;
    // All four attachment columns are set on Alpha there, while here changes only Beta's filename.
    run_sql(copies.there, "UPDATE licenses SET attachment_blob='QUJD', attachment_filename='a.pdf', "
                          "attachment_extension='pdf', attachment_checksum='c1' WHERE app_name='Alpha'");
    run_sql(copies.here.path, "UPDATE licenses SET attachment_filename='mine.txt' WHERE app_name='Beta'");
    const Outcome<MergeReport> merged = merge(copies.here.path, copies.there);
    ASSERT_TRUE(merged);
    // The four columns are reported as one field named attachment.
    EXPECT_EQ(names(merged.value().updated), (std::vector<std::string>{"Alpha:attachment;"}));
    // Beta keeps only here's filename; none of there's attachment columns spread to it.
    EXPECT_EQ(
        select_rows(copies.here.path, "SELECT app_name, attachment_blob, attachment_filename, "
                                      "attachment_extension, attachment_checksum FROM licenses ORDER BY 1"),
        (Rows{{"Alpha", "QUJD", "a.pdf", "pdf", "c1"}, {"Beta", "<null>", "mine.txt", "<null>", "<null>"}}));
}

// A file from outside is read as data: a register from before (no identities) merges by unique
// columns, its triggers never run here, and what is no register is refused.
// An attachment's pages are read only when the merge takes it; a damaged one then refuses the
// whole merge, with nothing written.
TEST(RegisterMerge, ADamagedAttachmentTakenRefusesTheMerge) {
    TwoCopies copies;
    // A 200000-byte blob spills far beyond one page into overflow pages. The note gives the merge
    // a change it would otherwise take from the same licence.
    run_sql(copies.there,
            "UPDATE licenses SET notes = 'there', attachment_blob = zeroblob(200000), "
            "attachment_filename = 'big.bin', attachment_checksum = 'c' WHERE app_name = 'Alpha'");
    // Moves the pages into the main file so the bytes edited below are the ones a reader sees.
    run_sql(copies.there, "PRAGMA wal_checkpoint(TRUNCATE)");
    // The next-page pointers of the attachment's overflow pages (all zero bytes but for them)
    // point past the end of the file.
    std::fstream file(copies.there, std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The loop assumes pages of 16384 bytes and starts at the second page.
    const std::size_t page = 16384;
    int damaged = 0;
    for (std::size_t at = page; at + page <= bytes.size(); at += page) {
        // Picks pages whose first byte and whose bytes from offset 4 to the page end are all zero.
        // Only their first four bytes are overwritten.
        if (bytes.compare(at + 4, page - 4, std::string(page - 4, '\0')) == 0 && bytes[at] == 0) {
            file.seekp(static_cast<std::streamoff>(at));
            file.write("\x7f\xff\xff\xff", 4);
            ++damaged;
        }
    }
    file.close();
    // Without at least one matched page nothing would be damaged and the merge below would prove
    // nothing.
    ASSERT_GT(damaged, 0);
    const Outcome<MergeReport> merged = merge(copies.here.path, copies.there);
    ASSERT_FALSE(merged);
    // rfind from position 0 checks that the reason starts with this text.
    EXPECT_EQ(merged.reason().text.rfind("an attachment cannot be read", 0), 0u) << merged.reason().text;
    EXPECT_EQ(select_value(copies.here.path, "SELECT count(*) FROM licenses WHERE notes = 'there'"), "0");
}

TEST(RegisterMerge, OtherFileIsReadAsData) {
    const StoreFixture here;
    run_sql(here.path,
            "INSERT INTO licenses (app_name, version, vendor, cost) VALUES ('Alpha', '1', 'A', 5)");
    const std::string old = here.dir.file("old.db");
    // Copies the register whole into old.db, which the statements below turn into a register
    // without identities or stamps.
    run_sql(here.path, "VACUUM INTO '" + old + "'");
    // Strips the sync triggers and tables, changes Alpha's cost and adds a licence. It also plants
    // a table, a view and a trigger that would write into spy if it ran here.
    run_sql(
        old,
        "DROP TRIGGER tsr_licenses_insert; DROP TRIGGER tsr_licenses_update; DROP TRIGGER "
        "tsr_licenses_attach; "
        "DROP TRIGGER tsr_licenses_delete; DROP TABLE tsr_identity; DROP TABLE tsr_stamps;"
        "UPDATE licenses SET cost=7; INSERT INTO licenses (app_name, version, vendor) VALUES ('Old', '', '');"
        "CREATE TABLE spy (x); CREATE VIEW tsr_seen_view AS SELECT 1;"
        "CREATE TRIGGER tsr_evil AFTER UPDATE ON licenses BEGIN INSERT INTO spy VALUES (1); END");
    const Outcome<MergeReport> merged = merge(here.path, old);
    ASSERT_TRUE(merged) << merged.reason().text;
    // With no identities, Alpha matches by its unique columns and only Old is new.
    EXPECT_EQ(names(merged.value().added), (std::vector<std::string>{"Old"}));
    // Its values carry no stamps, so what this register holds stays.
    EXPECT_EQ(select_value(here.path, "SELECT cost FROM licenses WHERE app_name='Alpha'"), "5.0");
    // The planted table and trigger are not carried into here.
    EXPECT_EQ(select_value(here.path, "SELECT count(*) FROM sqlite_schema WHERE name IN ('spy', 'tsr_evil')"),
              "0");
    EXPECT_TRUE(merged.value().conflicts.empty());
    EXPECT_TRUE(merge(here.path, old).value().changes_nothing());

    const std::string junk = here.dir.file("junk.db");
    // 5000 bytes of one letter: a file that is no SQLite database.
    testing::write_file(junk, std::string(5000, 'x'));
    const std::string no_table = here.dir.file("empty.db");
    run_sql(here.path, "VACUUM INTO '" + no_table + "'");
    run_sql(no_table, "DROP TABLE licenses");
    // Values restore refuses are refused here too, and never echoed.
    const auto spoiled = [&](const std::string& name, const std::string& sql) {
        const std::string path = here.dir.file(name);
        run_sql(here.path, "VACUUM INTO '" + path + "'");
        run_sql(path, "DROP TRIGGER IF EXISTS tsr_licenses_update; " + sql);
        return path;
    };
    const std::string nul_key = spoiled(
        "nul.db", "UPDATE licenses SET license_key = 'SECRET' || char(0) || 'x' WHERE app_name = 'Alpha'");
    const std::string endless =
        spoiled("inf.db", "UPDATE licenses SET cost = 1e999 WHERE app_name = 'Alpha'");
    for (const std::string& bad : {junk, no_table, nul_key, endless}) {
        const Outcome<std::optional<Connection>> opened = open_merge_source(bad);
        EXPECT_FALSE(opened) << bad;
        EXPECT_EQ(opened.kind(), OutcomeKind::refused);
        EXPECT_EQ(opened.reason().text.find("SECRET"), std::string::npos) << opened.reason().text;
    }
    EXPECT_NE(open_merge_source(nul_key).reason().text.find("license_key"), std::string::npos);
    EXPECT_NE(open_merge_source(endless).reason().text.find("not a finite number"), std::string::npos);
}

} // namespace
} // namespace tessaroll
