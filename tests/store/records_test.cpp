/*
 * Tests for the licence records layer, each run against a fresh database from StoreFixture. Each
 * test seeds rows with raw SQL through run_sql, calls one records function, and reads the table
 * back with select_rows or select_value, which return every value as text. Failures are provoked
 * with BEFORE triggers that RAISE(ABORT), so the engine's text shows up in the Outcome's reason or
 * message. The tests separate three results: refused (nothing attempted), failed (the statement
 * ran and the engine said no), and success. In each failing case they check that the table is
 * unchanged.
 */
#include "store/records.h"

#include "fake_platform.h"
#include "store/connection.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaroll {
namespace {

using testing::Rows;
using testing::run_sql;
using testing::select_rows;
using testing::select_value;
using testing::StoreFixture;

// The refusal that add_license and duplicate_license both return once the table holds 1024 rows.
// Its kind is failure_in_place, unlike the plain failure kind that error() builds.
const Message limit_message{.title = "Error!",
                            .text = "You currently cannot create more than 1024 licenses.\n",
                            .kind = MessageKind::failure_in_place};

// Builds the failure messages that save and delete return. The texts compared against it end in a
// newline, exactly as the code produces them.
Message error(const std::string& text) {
    return {.title = "Error!", .text = text, .kind = MessageKind::failure};
}

// Each test gets its own database file through db, and a defaults value it may edit before calling
// add_license.
class Records : public ::testing::Test {
  protected:
    StoreFixture db;
    // os_version_string is a full system version line; add_license stores only the version taken
    // from it, so this one becomes "14.6.1".
    NewLicenseDefaults defaults{.licensee = "Jane Appleseed",
                                .os_version_string = "Version 14.6.1 (Build 23G93)",
                                .currency_code = "USD",
                                .architecture = "Intel x64"};

    // Returns text because select_value does, so tests compare against strings such as "1024".
    std::string count() { return select_value(db.path, "SELECT COUNT(*) FROM licenses"); }

    // Rows named "Bulk 0", "Bulk 1", ... in one transaction.
    void fill(int rows) {
        // A single transaction keeps 1023 inserts down to one commit. The distinct names keep the
        // rows clear of the unique (app_name, version, vendor) key.
        std::string sql = "BEGIN;";
        for (int i = 0; i < rows; ++i)
            sql += "INSERT INTO licenses (app_name) VALUES ('Bulk " + std::to_string(i) + "');";
        run_sql(db.path, sql + "COMMIT;");
    }
};

// A path with no database reads as zero rows rather than as an error.
TEST_F(Records, CountReadsTheRowsAndZeroWithoutADatabase) {
    EXPECT_EQ(count_licenses(db.path), 0);
    fill(3);
    EXPECT_EQ(count_licenses(db.path), 3);
    EXPECT_EQ(count_licenses(db.dir.file("missing.db")), 0);
}

// Checks every column of a new row: the fields that come from defaults (licensee with an
// apostrophe and UTF-8, EUR, ARM64) and the fixed ones. The fixed ones include cost stored as a
// real 0.99, an expiry of 2038-01-01 and NULL attachments, which select_rows shows as "<null>".
TEST_F(Records, NewRowTakesTheDefaults) {
    defaults.licensee = "Se\xC3\xA1n O'Brien";
    defaults.currency_code = "EUR";
    defaults.architecture = "ARM64";
    // With id 6 already present, the new row takes id 7, one past the largest. Deleting row 6
    // after the add leaves only the new row for the column check.
    run_sql(db.path, "INSERT INTO licenses (id, app_name) VALUES (6, 'Earlier')");
    const auto added = add_license(db.path, defaults);
    ASSERT_TRUE(added);
    EXPECT_EQ(added.value(), 7);
    run_sql(db.path, "DELETE FROM licenses WHERE id=6");
    EXPECT_EQ(added.message(), std::nullopt);
    EXPECT_EQ(select_rows(db.path,
                          "SELECT vendor, category, app_name, version, licensee, license_key, notes, type, "
                          "expiry_date, support_contact, app_type, typeof(cost), cost, platform, os_version, "
                          "license_interval, architecture, currency_code, calendar_enabled, "
                          "attachment_blob, attachment_filename, attachment_extension, attachment_checksum "
                          "FROM licenses"),
              (Rows{{"",
                     "Productivity",
                     "App License",
                     "",
                     "Se\xC3\xA1n O'Brien",
                     "",
                     "",
                     "Single version",
                     "2038-01-01",
                     "",
                     "Desktop App",
                     "real",
                     "0.99",
                     "Linux",
                     "14.6.1",
                     "None",
                     "ARM64",
                     "EUR",
                     "0",
                     "<null>",
                     "<null>",
                     "<null>",
                     "<null>"}}));
}

// The provisional name is the first of "App License", "App License 1", "App License 2", ... that
// no row holds exactly. A differently cased or space-padded name does not take it, and a gap is
// filled: with 2 taken but 1 free, 1 is chosen.
TEST_F(Records, ProvisionalNameIsTheFirstFreeOne) {
    const struct {
        std::vector<std::string> present;
        const char* next;
    } cases[] = {
        {{}, "App License"},
        {{"App License"}, "App License 1"},
        {{"App License", "App License 1"}, "App License 2"},
        {{"App License 1"}, "App License"},
        {{"app license", "App License "}, "App License"},
        {{"App License", "App License 2"}, "App License 1"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty table, so only its own names are present.
        run_sql(db.path, "DELETE FROM licenses");
        for (const auto& name : c.present)
            testing::insert_license(db.path, name);
        ASSERT_TRUE(add_license(db.path, defaults));
        // The highest id is the row add_license just wrote.
        EXPECT_EQ(select_value(db.path, "SELECT app_name FROM licenses ORDER BY id DESC LIMIT 1"), c.next);
    }
}

TEST(OsVersion, SecondWordUpToThreeParts) {
    const struct {
        const char* system;
        const char* version;
    } cases[] = {
        {"Version 14.6.1 (Build 23G93)", "14.6.1"},
        {"Version 12 (bookworm)", "12"},
        {"Version 15.0 (Build 24A335)", "15.0"},
        {"Version 1.2.3.4 (x)", "1.2.3"},
        {"Version  13.1 (two spaces)", "13.1"},
        {"Version", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os_version_from(c.system), c.version) << c.system;
}

// 1023 rows plus one add reaches exactly 1024, which is allowed; the limit refuses only when the
// table is already at 1024.
TEST_F(Records, LimitRefusesAddAndDuplicateAt1024Rows) {
    fill(1023);
    const auto last = add_license(db.path, defaults);
    ASSERT_TRUE(last);
    EXPECT_EQ(last.message(), std::nullopt);
    EXPECT_EQ(count(), "1024");

    // Both calls run while building the list, so each meets the full table; neither may add a row.
    for (const auto& refused : {add_license(db.path, defaults), duplicate_license(db.path, 1)}) {
        EXPECT_EQ(refused.kind(), OutcomeKind::refused);
        EXPECT_EQ(refused.message(), limit_message);
    }
    EXPECT_EQ(count(), "1024");
}

// Duplicating at 1023 rows is checked against the count before the copy, so the 1024th row is
// written.
TEST_F(Records, DuplicateAtTheLimitMinusOneIsAllowed) {
    fill(1023);
    const auto copy = duplicate_license(db.path, 5);
    EXPECT_TRUE(copy);
    EXPECT_EQ(copy.message(), std::nullopt);
    EXPECT_EQ(count(), "1024");
}

// The copy keeps every column except four. The id is new, app_name gets " Copy" appended,
// currency_code becomes USD and calendar_enabled becomes 0.
TEST_F(Records, DuplicateCopiesTheRowOnce) {
    run_sql(db.path,
            "INSERT INTO licenses (id, vendor, category, app_name, version, licensee, license_key, notes, "
            "type, expiry_date, support_contact, app_type, attachment_blob, attachment_filename, "
            "attachment_extension, attachment_checksum, cost, currency_code, platform, os_version, "
            "license_interval, architecture, calendar_enabled) VALUES (3, 'Vendor', 'Games', 'X', '2.0', "
            "'Ann', 'KEY-1', 'a note', 'Lifetime', '2030-05-06', 'https://x.example', 'Font', 'QUJD', "
            "'abc.txt', 'txt', '902fbdd2b1df0c4f70b4a5d23525e932', 9.5, 'EUR', 'Linux', '12', 'Annually', "
            "'ARM64', 1)");
    const std::string columns =
        "vendor, category, app_name, version, licensee, license_key, notes, type, "
        "expiry_date, support_contact, app_type, attachment_blob, attachment_filename, "
        "attachment_extension, attachment_checksum, cost, currency_code, platform, "
        "os_version, license_interval, architecture, calendar_enabled";

    const auto copy = duplicate_license(db.path, 3);
    ASSERT_TRUE(copy);
    const Rows rows = select_rows(db.path, "SELECT id, " + columns + " FROM licenses ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::to_string(copy.value()), rows[1][0]);
    // Indexes follow the SELECT: 0 is id, 3 is app_name, 17 is currency_code and 22 is
    // calendar_enabled. For example, "X" at index 3 becomes "X Copy" in the second row.
    Rows expected = {rows[0], rows[0]};
    expected[1][0] = rows[1][0];
    expected[1][3] = "X Copy";
    expected[1][17] = "USD";
    expected[1][22] = "0";
    EXPECT_EQ(rows, expected);
    EXPECT_NE(rows[1][0], "3");

    // "X Copy" with the same version and vendor exists: the statement ran and failed, quietly.
    const auto again = duplicate_license(db.path, 3);
    // A failure caused by the unique key reaches the caller as failed, carrying the engine's text
    // but no message for the user.
    EXPECT_EQ(again.kind(), OutcomeKind::failed);
    EXPECT_EQ(again.reason().text.substr(0, 24), "UNIQUE constraint failed");
    EXPECT_EQ(again.message(), std::nullopt);
    // A negative id is refused outright, and an id with no row is refused as not_found. A missing
    // file is refused with the operating system's text and no message.
    EXPECT_EQ(duplicate_license(db.path, -1).kind(), OutcomeKind::refused);
    const auto gone = duplicate_license(db.path, 99);
    EXPECT_EQ(gone.kind(), OutcomeKind::refused);
    EXPECT_EQ(gone.problem(), Problem::not_found);
    const auto not_opened = duplicate_license(db.dir.file("missing.db"), 3);
    EXPECT_EQ(not_opened.kind(), OutcomeKind::refused);
    EXPECT_EQ(not_opened.reason().text, "No such file or directory");
    EXPECT_EQ(not_opened.message(), std::nullopt);
    // Two rows remain, so none of the failing calls above wrote anything.
    EXPECT_EQ(count(), "2");
}

// find_duplicate_license matches app_name and version only, case-sensitively and ignoring vendor,
// and skips the row whose id is current_id. "EDITOR" with current_id 1 matches neither row 1
// (excluded) nor row 3 ("editor"). The last case shows the name is compared as a value, not
// spliced into SQL.
TEST_F(Records, DuplicateProbeComparesNameAndVersionOnly) {
    run_sql(db.path, "INSERT INTO licenses (id, app_name, version, vendor) VALUES "
                     "(1, 'Editor', '1.0', 'Alpha'), (2, 'O''Tool', '', 'V'), (3, 'editor', '1.0', 'Alpha')");
    auto connection = Connection::open(db.path);
    ASSERT_TRUE(connection);
    const struct {
        const char* app_name;
        const char* version;
        std::int64_t current_id;
        bool duplicate;
    } cases[] = {
        {"Editor", "1.0", 5, true}, // another publisher makes no difference
        {"Editor", "1.0", 1, false},  {"Editor", "1.1", 5, false}, {"EDITOR", "1.0", 1, false},
        {" Editor ", "1.0", 5, true}, // values are trimmed by quoting, as on save
        {"O'Tool", "", 5, true},      {"O'Tool", "", 2, false},    {"x' OR '1'='1", "1.0", 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_duplicate_license(*connection, c.app_name, c.version, c.current_id), c.duplicate)
            << c.app_name << " " << c.current_id;
}

// Every column differs from the defaults. app_name holds SQL text, to show it is stored as a plain
// value, and notes mixes CRLF, lone CR and blank lines.
LicenseRecord edited_values() {
    LicenseRecord values;
    values.vendor = "New Vendor";
    values.category = "Developer Tools";
    values.app_name = "Renamed'; DROP TABLE licenses; --";
    values.version = "3.1";
    values.licensee = "Bob";
    values.license_key = "AAAA-BBBB";
    values.notes = "first line\r\nsecond line\rthird\n\nlast";
    values.type = "Subscription";
    values.expiry_date = "2027-12-31";
    values.support_contact = "https://example.com/app";
    values.app_type = "Menu Bar App";
    values.cost = 12.5;
    values.currency_code = "GBP";
    values.platform = "Cross-Platform";
    values.os_version = "13.0";
    values.license_interval = "Monthly";
    values.architecture = "Apple Silicon";
    values.calendar_enabled = 1;
    return values;
}

// update_license writes every column of the record but leaves the attachment blob, extension and
// checksum alone. The second row stays untouched.
TEST_F(Records, UpdateRewritesEveryColumnButTheAttachment) {
    defaults.currency_code = "EUR";
    ASSERT_TRUE(add_license(db.path, defaults));
    testing::insert_license(db.path, "Bystander");
    run_sql(db.path, "UPDATE licenses SET attachment_blob='QUJD', attachment_filename='a.txt', "
                     "attachment_extension='txt', attachment_checksum='sum' WHERE id=1");
    {
        auto connection = Connection::open(db.path);
        ASSERT_TRUE(connection);
        ASSERT_TRUE(update_license(*connection, 1, edited_values()));
    }

    const auto stored = fetch_license(db.path, 1);
    ASSERT_TRUE(stored.has_value());
    LicenseRecord expected = edited_values();
    expected.id = 1;
    // CRLF and a lone CR both become LF when stored, while the blank line from "\n\n" survives.
    expected.notes = "first line\nsecond line\nthird\n\nlast";
    expected.attachment_filename = "a.txt";
    EXPECT_EQ(*stored, expected);
    EXPECT_EQ(select_rows(db.path, "SELECT typeof(cost), attachment_blob, attachment_extension, "
                                   "attachment_checksum FROM licenses WHERE id=1"),
              (Rows{{"real", "QUJD", "txt", "sum"}}));
    EXPECT_EQ(select_rows(db.path, "SELECT app_name FROM licenses WHERE id=2"), (Rows{{"Bystander"}}));
}

// NULL columns read back as LicenseRecord's defaults, so the record equals a default one apart
// from id, name and version.
TEST_F(Records, FetchReadsNullsAsEmptyAndMissingRowsAsNothing) {
    testing::insert_license(db.path, "Bare");
    run_sql(db.path, "UPDATE licenses SET vendor=NULL, cost=NULL, calendar_enabled=NULL, currency_code=NULL");
    const auto bare = fetch_license(db.path, 1);
    ASSERT_TRUE(bare.has_value());
    LicenseRecord expected;
    expected.id = 1;
    expected.app_name = "Bare";
    expected.version = "";
    EXPECT_EQ(*bare, expected);

    // A missing row and a missing file both give an empty optional, not an error.
    EXPECT_FALSE(fetch_license(db.path, 2).has_value());
    EXPECT_FALSE(fetch_license(db.dir.file("missing.db"), 1).has_value());
}

// On a unique clash, update_license returns false and leaves the engine's text on the connection;
// both rows keep their names.
TEST_F(Records, FailedUpdateReportsTheEnginesError) {
    run_sql(db.path, "INSERT INTO licenses (id, app_name, version, vendor) VALUES (1, 'A', '1', 'V'), "
                     "(2, 'B', '1', 'V')");
    auto connection = Connection::open(db.path);
    ASSERT_TRUE(connection);
    LicenseRecord clash;
    clash.app_name = "A";
    clash.version = "1";
    clash.vendor = "V";
    EXPECT_FALSE(update_license(*connection, 2, clash));
    EXPECT_NE(connection->error_message().find("UNIQUE constraint failed"), std::string::npos)
        << connection->error_message();
    EXPECT_EQ(select_rows(db.path, "SELECT app_name FROM licenses ORDER BY id"), (Rows{{"A"}, {"B"}}));
}

// Save with VALUES whatever the licence holds now.
Outcome<LicenseRecord> save_values(const std::string& path, std::int64_t id, const LicenseRecord& values) {
    // The callback ignores the stored record and returns VALUES unchanged, so each case validates
    // and writes exactly what it passes.
    return save_license(path, id, [&values](const LicenseRecord&) { return Outcome<LicenseRecord>(values); });
}

// A value is bound, never spliced into the statement: a key with a NUL or an apostrophe in it
// (from an older import, a user's sqlite3) saves like any other, byte for byte, and a save the
// register refuses does not repeat it.
TEST_F(Records, SaveBindsEveryValueAndNeverEchoesOne) {
    // Row 1's key ends in a NUL byte added with char(0), and row 2's key holds an apostrophe. The
    // hex check below confirms both survive a save byte for byte.
    run_sql(db.path,
            "INSERT INTO licenses (id, app_name, version, license_key, type, expiry_date) VALUES (1, "
            "'A', '1', 'ABCD-SECRET-9999' || char(0), 'Lifetime', '2038-01-01'), (2, 'B', '1', "
            "'it''s', 'Lifetime', '2038-01-01')");
    // save_license hands the stored record to the callback. Copying it and changing only notes
    // writes the other columns back exactly as read, which is what lets the keys round-trip.
    const auto with_notes = [](const std::string& notes) {
        return [notes](const LicenseRecord& stored) {
            LicenseRecord values = stored;
            values.notes = notes;
            return Outcome<LicenseRecord>(values);
        };
    };
    ASSERT_TRUE(save_license(db.path, 1, with_notes("hello")));
    ASSERT_TRUE(save_license(db.path, 2, with_notes("a ' quote")));
    EXPECT_EQ(select_rows(db.path, "SELECT hex(license_key), notes FROM licenses ORDER BY id"),
              (Rows{{"414243442D5345435245542D3939393900", "hello"}, {"69742773", "a ' quote"}}));

    // With every update aborted, the message carries only the engine's text after the fixed
    // prefix, not the key or notes being saved.
    run_sql(db.path, "CREATE TRIGGER tsr_refuse BEFORE UPDATE ON licenses BEGIN SELECT RAISE(ABORT, "
                     "'refused'); END");
    const Outcome<LicenseRecord> refused = save_license(db.path, 1, with_notes("again"));
    ASSERT_EQ(refused.kind(), OutcomeKind::failed);
    EXPECT_EQ(refused.message(), error("The license could not be saved: refused\n"));
}

// Form checks run in a fixed order, and the first failure wins: a blank name is reported before a
// negative cost. Next comes a name that stores empty (a no-break space, a tab and a space). Then
// cost, then a subscription without a date (the type is matched regardless of case), then the
// duplicate probe, which still fires though vendor differs.
TEST_F(Records, SaveChecksTheFormInOrderThenTheDuplicateThenWrites) {
    run_sql(db.path, "INSERT INTO licenses (id, app_name, version, vendor) VALUES (1, 'A', '1', 'V'), "
                     "(2, 'B', '1', 'V')");
    const Rows before = select_rows(db.path, "SELECT * FROM licenses ORDER BY id");
    LicenseRecord values;
    values.app_name = "B";
    values.version = "1";
    values.vendor = "V";
    values.type = "Lifetime";
    // no_expiry_date passes for a Lifetime licence but counts as missing once the type is a
    // subscription.
    values.expiry_date = no_expiry_date;
    const auto with = [&values](auto change) {
        LicenseRecord changed = values;
        change(changed);
        return changed;
    };
    const struct {
        const char* name;
        LicenseRecord values;
        OutcomeKind kind;
        std::optional<Message> message;
    } cases[] = {
        {"blank name before a negative cost", with([](auto& v) { v.app_name = "  ", v.cost = -1; }),
         OutcomeKind::refused, error("An App name is required!\n")},
        {"name that stores empty", with([](auto& v) { v.app_name = "\xC2\xA0\t "; }), OutcomeKind::refused,
         error("An App name is required!\n")},
        {"negative cost", with([](auto& v) { v.cost = -0.01; }), OutcomeKind::refused,
         error("The Cost or Price Paid cannot be negative!\n")},
        {"subscription without a date", with([](auto& v) { v.type = "SUBSCRIPTION"; }), OutcomeKind::refused,
         error("Subscriptions must have a valid expiration date!\n")},
        {"name and version of another row", with([](auto& v) { v.app_name = "A", v.vendor = "W"; }),
         OutcomeKind::refused, error("A duplicate license was detected for the App name and/or version.\n")},
    };
    for (const auto& c : cases) {
        const auto saved = save_values(db.path, 2, c.values);
        EXPECT_EQ(saved.kind(), c.kind) << c.name;
        EXPECT_EQ(saved.message(), c.message) << c.name;
        EXPECT_EQ(select_rows(db.path, "SELECT * FROM licenses ORDER BY id"), before) << c.name;
    }
    // Once every check passes, the write itself can still fail. The trigger shows that this is
    // failed rather than refused, with the table unchanged.
    run_sql(db.path,
            "CREATE TRIGGER frozen BEFORE UPDATE ON licenses BEGIN SELECT RAISE(ABORT, 'frozen'); END");
    const auto failed = save_values(db.path, 2, values);
    EXPECT_EQ(failed.kind(), OutcomeKind::failed);
    EXPECT_EQ(failed.message(), error("The license could not be saved: frozen\n"));
    EXPECT_EQ(select_rows(db.path, "SELECT * FROM licenses ORDER BY id"), before);

    run_sql(db.path, "DROP TRIGGER frozen");
    const auto saved = save_values(db.path, 2, with([](auto& v) { v.app_name = "C", v.cost = 3; }));
    EXPECT_TRUE(saved);
    EXPECT_EQ(saved.message(), std::nullopt);
    // Cost 3 is stored as a real and reads back as "3.0".
    EXPECT_EQ(select_rows(db.path, "SELECT app_name, cost FROM licenses WHERE id=2"), (Rows{{"C", "3.0"}}));
}

// Single and bulk delete report an aborted statement with messages that differ only in singular
// and plural; the row survives both.
TEST_F(Records, DeleteRemovesOnlyThatRowAndTellsAFailure) {
    testing::insert_license(db.path, "Keep");
    testing::insert_license(db.path, "Drop");
    EXPECT_TRUE(delete_license(db.path, 2));
    EXPECT_EQ(select_rows(db.path, "SELECT app_name FROM licenses"), (Rows{{"Keep"}}));

    run_sql(db.path, "CREATE TRIGGER keep BEFORE DELETE ON licenses BEGIN SELECT RAISE(ABORT, 'kept'); END");
    const Outcome<> refused = delete_license(db.path, 1);
    EXPECT_EQ(refused.kind(), OutcomeKind::failed);
    EXPECT_EQ(refused.message(), error("The license could not be deleted: kept\n"));
    const Outcome<> all = delete_all_licenses(db.path);
    EXPECT_EQ(all.kind(), OutcomeKind::failed);
    EXPECT_EQ(all.message(), error("The licenses could not be deleted: kept\n"));
    EXPECT_EQ(select_rows(db.path, "SELECT app_name FROM licenses"), (Rows{{"Keep"}}));
}

TEST_F(Records, DeleteAllEmptiesTheTableAndCompactsTheFile) {
    fill(200);
    // hex of 2000 random bytes is 4000 characters per row, about 800 KB across 200 rows, so the
    // shrink after deleting is easy to measure.
    run_sql(db.path, "UPDATE licenses SET notes=hex(randomblob(2000))");
    const auto before = std::filesystem::file_size(db.path);
    EXPECT_TRUE(delete_all_licenses(db.path));
    EXPECT_EQ(count(), "0");
    // What is left is the schema's pages, a few times 16 KiB, whatever the rows held.
    EXPECT_LT(std::filesystem::file_size(db.path), before / 4);
    // A freelist count of zero shows the freed pages were released from the file, not just marked
    // free.
    EXPECT_EQ(select_value(db.path, "PRAGMA freelist_count"), "0");
    // A missing file makes delete_all_licenses fail instead of creating one.
    EXPECT_FALSE(delete_all_licenses(db.dir.file("missing.db")));
}

// Opening a path with no file fails without creating it. add_license on that path is refused
// silently and leaves no file behind.
TEST(Connection, NeverCreatesTheFile) {
    testing::TempDir dir;
    const std::string path = dir.file("tsr_licenses.db");
    EXPECT_FALSE(Connection::open(path).has_value());
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto added = add_license(path, {});
    EXPECT_EQ(added.kind(), OutcomeKind::refused);
    EXPECT_EQ(added.message(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace tessaroll
