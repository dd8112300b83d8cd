/*
 * Tests how the license store is set up: where the database file lives, what the first and later
 * bootstrap_database calls build, how older or foreign files are migrated or refused, how
 * compact_database gives back free pages, and how check_database_integrity tells damage apart from
 * faults that are no damage. Each test makes its file in a TempDir, calls the store functions,
 * then reads the result back through the fixture helpers select_rows and select_value, which open
 * their own connections. file_made_with builds files the store never bootstrapped. While a
 * FaultVfs object lives it injects write or shared-memory faults, or counts bytes written.
 * preparation_message joins a bootstrap outcome and a check outcome into the one message a start
 * shows.
 */
#include "store/schema.h"

#include "fake_platform.h"
#include "fault_injection.h"
#include "store/connection.h"
#include "store/records.h"
#include "store_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tessaroll {
namespace {

using testing::read_file;
using testing::Rows;
using testing::run_sql;
using testing::select_rows;
using testing::select_value;
using testing::StoreFixture;
using testing::TempDir;
using testing::write_file;

const std::string all_columns =
    "id,vendor,category,app_name,version,licensee,license_key,notes,type,expiry_date,"
    "support_contact,app_type,attachment_blob,attachment_filename,attachment_extension,"
    "attachment_checksum,cost,currency_code,platform,os_version,license_interval,"
    "architecture,calendar_enabled";

// Joins column 1 (the name) of each table_info row in cid order, so a comparison checks the order
// of the columns as well as their presence; a missing table gives an empty string.
std::string column_names(const std::string& path) {
    std::string names;
    for (const auto& row : select_rows(path, "PRAGMA table_info(licenses)"))
        names += (names.empty() ? "" : ",") + row[1];
    return names;
}

// The table's own objects; the change-stamp tables and triggers beside it are tested on their own.
const char* const not_stamps =
    "name NOT LIKE 'tsr\\_%' ESCAPE '\\' AND name NOT LIKE 'sqlite\\_autoindex\\_tsr\\_%' ESCAPE '\\'";

// Type and name of each schema object that is not a change stamp, sorted by name so comparisons do
// not depend on the order the objects were created in.
Rows schema_objects(const std::string& path) {
    return select_rows(path, "SELECT type, name FROM sqlite_master WHERE " + std::string(not_stamps) +
                                 " ORDER BY name");
}

// The mode is stored in the file when it is WAL, so a fresh connection reports what bootstrap
// left, as "delete" or "wal".
std::string journal_mode(const std::string& path) {
    return select_value(path, "PRAGMA journal_mode");
}

// Saves one environment variable when constructed and restores it at destruction, or unsets it if
// it was absent, so the path test can change HOME and XDG_DATA_HOME without leaking them into
// later tests.
class ScopedEnv {
  public:
    explicit ScopedEnv(const char* name) : name_(name) {
        if (const char* value = std::getenv(name))
            saved_ = value;
    }
    ~ScopedEnv() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A null value unsets the variable instead of setting it empty, which lets the cases tell
    // "unset" apart from "".
    void set(const char* value) { value ? setenv(name_, value, 1) : unsetenv(name_); }

  private:
    const char* name_;
    // Empty when the variable was not set at construction; a variable that was set to an empty
    // string is kept as a present empty string.
    std::optional<std::string> saved_;
};

// A file as an earlier version or another program left it: SQL run on a new file, never bootstrapped.
void file_made_with(const std::string& path, const std::string& sql) {
    // Truncates any earlier content so the SQL always runs on an empty file.
    write_file(path, "");
    sqlite3* raw = nullptr;
    // ASSERT in a void helper returns only from this helper, not from the test that called it.
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    // Closed before the store opens the file, so this helper holds no handle or lock on it.
    sqlite3_close(raw);
}

// database_path_in joins folder and file name without doubling a trailing slash, and an empty
// folder gives a bare relative name. From the environment, XDG_DATA_HOME counts only when it is
// set, non-empty and absolute; otherwise HOME plus .local/share is used, and with neither variable
// the bare name is left. In the third case the relative data home is ignored and HOME's trailing
// slash is not doubled.
TEST(DatabasePath, FileSitsDirectlyInTheDataFolder) {
    EXPECT_EQ(database_path_in("/home/ann/.local/share"), "/home/ann/.local/share/tsr_licenses.db");
    EXPECT_EQ(database_path_in("/data/"), "/data/tsr_licenses.db");
    EXPECT_EQ(database_path_in(""), "tsr_licenses.db");

    // Both are saved before the loop changes them and are restored when the test ends.
    ScopedEnv data_home("XDG_DATA_HOME");
    ScopedEnv home("HOME");
    const struct {
        const char* data_home;
        const char* home;
        const char* path;
    } cases[] = {
        {"/xdg/data", "/home/ann", "/xdg/data/tsr_licenses.db"},
        {"", "/home/ann", "/home/ann/.local/share/tsr_licenses.db"},
        {"relative/data", "/home/ann/", "/home/ann/.local/share/tsr_licenses.db"},
        {nullptr, "/home/ann", "/home/ann/.local/share/tsr_licenses.db"},
        {nullptr, nullptr, "tsr_licenses.db"},
    };
    for (const auto& c : cases) {
        data_home.set(c.data_home);
        home.set(c.home);
        // The streamed data home names the case that failed.
        EXPECT_EQ(database_path_from_environment(), c.path) << (c.data_home ? c.data_home : "unset");
    }
}

// The list index as sqlite_master keeps its SQL; it holds every column the list and search queries
// read, which the covering-index test in the search tests depends on.
const char* const list_index_sql =
    "CREATE INDEX idx_license_list ON licenses(app_name, version, "
    "attachment_filename, vendor, notes, os_version, platform, category, type, "
    "app_type)";

// A missing file and a zero-byte file give the same first start: only the unique index and the
// list index, a rollback journal ("delete"), incremental auto_vacuum and 16384-byte pages. The
// case-insensitive indexes and WAL come only on the second start.
TEST(Bootstrap, FirstStartCreatesTheTableTheUniqueIndexAndTheListsIndex) {
    for (const bool zero_byte_file : {false, true}) {
        TempDir dir;
        const std::string path = dir.file("tsr_licenses.db");
        // SQLite treats a zero-byte file as a new database, so page size and auto_vacuum can still
        // be chosen before the first page is written.
        if (zero_byte_file)
            write_file(path, "");
        bootstrap_database(path);
        EXPECT_EQ(
            schema_objects(path),
            (Rows{{"index", "idx_app_vendor_ver"}, {"index", "idx_license_list"}, {"table", "licenses"}}))
            << zero_byte_file;
        EXPECT_EQ(column_names(path), all_columns);
        EXPECT_EQ(journal_mode(path), "delete");
        // SQLite reports incremental auto_vacuum as 2; it can only be chosen before the first
        // table is made, or later by a VACUUM.
        EXPECT_EQ(select_value(path, "PRAGMA auto_vacuum"), "2") << "incremental";
        EXPECT_EQ(select_value(path, "PRAGMA page_size"), "16384");
        EXPECT_EQ(select_value(path, "SELECT sql FROM sqlite_master WHERE name='idx_app_vendor_ver'"),
                  "CREATE UNIQUE INDEX idx_app_vendor_ver ON licenses(app_name, version, vendor)");
    }
}

// The second start adds eight COLLATE NOCASE indexes, one per searched or filtered column, and
// switches to WAL. A third start is then compared over all of sqlite_master, change stamps
// included, to show it changes nothing and keeps the rows.
TEST(Bootstrap, SecondStartAddsTheCaseInsensitiveIndexesAndWal) {
    TempDir dir;
    const std::string path = dir.file("tsr_licenses.db");
    bootstrap_database(path);
    bootstrap_database(path);
    EXPECT_EQ(select_rows(path, "SELECT name, sql FROM sqlite_master WHERE type='index' AND " +
                                    std::string(not_stamps) + " ORDER BY name"),
              (Rows{
                  {"idx_app_name", "CREATE INDEX idx_app_name ON licenses(app_name COLLATE NOCASE)"},
                  {"idx_app_type", "CREATE INDEX idx_app_type ON licenses(app_type COLLATE NOCASE)"},
                  {"idx_app_vendor_ver",
                   "CREATE UNIQUE INDEX idx_app_vendor_ver ON licenses(app_name, version, vendor)"},
                  {"idx_category", "CREATE INDEX idx_category ON licenses(category COLLATE NOCASE)"},
                  {"idx_license_list", list_index_sql},
                  {"idx_notes", "CREATE INDEX idx_notes ON licenses(notes COLLATE NOCASE)"},
                  {"idx_os_version", "CREATE INDEX idx_os_version ON licenses(os_version COLLATE NOCASE)"},
                  {"idx_platform", "CREATE INDEX idx_platform ON licenses(platform COLLATE NOCASE)"},
                  {"idx_type", "CREATE INDEX idx_type ON licenses(type COLLATE NOCASE)"},
                  {"idx_vendor", "CREATE INDEX idx_vendor ON licenses(vendor COLLATE NOCASE)"},
              }));
    EXPECT_EQ(journal_mode(path), "wal");
    EXPECT_EQ(select_value(path, "PRAGMA auto_vacuum"), "2");
    EXPECT_EQ(column_names(path), all_columns);

    // Later starts change nothing and keep the rows.
    testing::insert_license(path, "Kept", "Vendor", "1");
    // Every object, stamp tables and triggers included, unlike schema_objects.
    const Rows before = select_rows(path, "SELECT * FROM sqlite_master");
    bootstrap_database(path);
    EXPECT_EQ(select_rows(path, "SELECT * FROM sqlite_master"), before);
    EXPECT_EQ(select_rows(path, "SELECT app_name FROM licenses"), (Rows{{"Kept"}}));
}

// Missing parent folders are created; the file must come out 0600 and the folder 0700. Masking
// with 0777 drops the file-type bits from st_mode.
TEST(Bootstrap, NewFileIsPrivateAndItsMissingFolderIsCreated) {
    TempDir dir;
    const std::string path = (dir.path() / "data" / "share" / "tsr_licenses.db").string();
    bootstrap_database(path);
    EXPECT_EQ(column_names(path), all_columns);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir.path() / "data" / "share").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Shape of the failure message each failing step returns; its text always ends in a newline.
Message error(const std::string& text) {
    return {.title = "Error!", .text = text, .kind = MessageKind::failure};
}

// A directory at the database path makes bootstrap fail with "not a regular file" and is neither
// removed nor filled. The integrity check finds nothing to report, so preparation_message shows
// the bootstrap message.
TEST(Bootstrap, FolderAtThePathIsLeftAloneAndTold) {
    TempDir dir;
    const std::string path = dir.file("tsr_licenses.db");
    std::filesystem::create_directory(path);
    const Outcome<> bootstrapped = bootstrap_database(path);
    EXPECT_EQ(bootstrapped.message(),
              error("The license database could not be created: not a regular file\n"));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(std::filesystem::is_empty(path));

    const Outcome<> checked = check_database_integrity(path);
    EXPECT_TRUE(checked);
    EXPECT_EQ(preparation_message(bootstrapped, checked), bootstrapped.message());
}

// Opening a FIFO can block until the other end is opened, so this test finishing at all shows that
// bootstrap, Connection::open and the check did not wait on it; the FIFO is still there
// afterwards.
TEST(Bootstrap, AFifoAtThePathIsNeitherOpenedNorWaitedOn) {
    TempDir dir;
    const std::string path = dir.file("tsr_licenses.db");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(bootstrap_database(path).message(),
              error("The license database could not be created: not a regular file\n"));
    EXPECT_FALSE(Connection::open(path));
    EXPECT_TRUE(check_database_integrity(path));
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

// Each failing step reports its own text. A path below a regular file gives the system's error
// text. A write budget of zero makes the engine's first write fail as a full disk. A view named
// licenses is dropped like any foreign view, and the migration then finds no table.
TEST(Bootstrap, EveryStepThatFailsIsTold) {
    TempDir dir;
    write_file(dir.file("plain"), "a file, not a folder");
    const std::string under_a_file = dir.file("plain") + "/tsr_licenses.db";
    EXPECT_EQ(bootstrap_database(under_a_file).message(),
              error("The license database could not be created: Not a directory\n"));

    const std::string full = dir.file("full.db");
    {
        // Faults apply only while the FaultVfs object lives, hence the inner block around the one
        // call that should see them.
        testing::FaultVfs vfs;
        vfs.faults.write_budget = 0;
        EXPECT_EQ(bootstrap_database(full).message(),
                  error("The license database could not be created: database or disk is full\n"));
    }

    // A register whose licences are a view: the view goes as every foreign one does, and no table is
    // left to bring up to date.
    const std::string view = dir.file("view.db");
    file_made_with(view, "CREATE TABLE t (id INTEGER PRIMARY KEY, app_name TEXT, version TEXT, vendor TEXT);"
                         "CREATE VIEW licenses AS SELECT * FROM t");
    const Outcome<> migrated = bootstrap_database(view);
    EXPECT_EQ(migrated.kind(), OutcomeKind::failed);
    EXPECT_EQ(migrated.message(),
              error("The license database could not be updated: no such table: licenses\n"));
    // A failed migration is not damage: the file is still a sound database, so the check passes
    // and the migration message is the one shown.
    EXPECT_TRUE(check_database_integrity(view));
    EXPECT_EQ(preparation_message(migrated, check_database_integrity(view)), migrated.message());
}

// A trigger or view that came with a file could run SQL at the next write: the next start drops it
// and says so in one line, even one named like ours or taking one of our names; ours and every
// table and index stay.
TEST(Bootstrap, ForeignTriggersAndViewsAreDroppedAtTheNextStart) {
    // Trigger names in SQL are quoted, so a name can hold a newline.
    TempDir dir;
    const std::string path = dir.file("tsr_licenses.db");
    bootstrap_database(path);
    // Foreign objects: a trigger with a newline in its name, one that takes the tsr_ prefix
    // without being ours, our own tsr_licenses_delete replaced by different SQL, a view, and a
    // table that must survive.
    run_sql(path, "CREATE TABLE loot (k TEXT);"
                  "CREATE TRIGGER wipe AFTER UPDATE ON licenses BEGIN DELETE FROM licenses; END;"
                  "CREATE TRIGGER \"steal\nkeys\" AFTER DELETE ON licenses BEGIN INSERT INTO loot VALUES "
                  "(old.license_key); END;"
                  "CREATE TRIGGER tsr_stamp AFTER INSERT ON licenses BEGIN SELECT 1; END;"
                  "DROP TRIGGER tsr_licenses_delete;"
                  "CREATE TRIGGER tsr_licenses_delete AFTER DELETE ON licenses BEGIN INSERT INTO loot VALUES "
                  "(old.license_key); END;"
                  "CREATE VIEW everything AS SELECT * FROM licenses;"
                  "INSERT INTO licenses (app_name, license_key) VALUES ('A', 'K-1');");
    // Bootstrap succeeds and lists the dropped objects sorted by name, type first; the newline in
    // a name appears as "?" so the message stays on one line. The replaced tsr_licenses_delete is
    // listed as dropped and is then present again as ours.
    const Outcome<> started = bootstrap_database(path);
    ASSERT_TRUE(started);
    EXPECT_EQ(started.message(),
              (Message{.title = "Warning",
                       .text = "Removed from the license database what Tessaroll does not make: trigger "
                               "steal?keys, trigger tsr_licenses_delete, trigger tsr_stamp, trigger wipe, "
                               "view everything.\n",
                       .kind = MessageKind::information}));
    EXPECT_EQ(select_rows(path,
                          "SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') OR name "
                          "= 'loot' ORDER BY name"),
              (Rows{{"table", "loot"},
                    {"trigger", "tsr_licenses_attach"},
                    {"trigger", "tsr_licenses_delete"},
                    {"trigger", "tsr_licenses_insert"},
                    {"trigger", "tsr_licenses_update"},
                    {"trigger", "tsr_renewals_follow_delete"}}));
    // Fires the update and delete triggers. loot staying empty shows that no foreign trigger
    // survived, and the one tombstone shows that our recreated delete trigger runs.
    run_sql(path, "UPDATE licenses SET notes = 'x'; DELETE FROM licenses;");
    EXPECT_EQ(select_value(path, "SELECT count(*) FROM loot"), "0");
    EXPECT_EQ(select_value(path, "SELECT count(*) FROM tsr_tombstones"), "1"); // ours again
    EXPECT_FALSE(bootstrap_database(path).message()); // nothing more to drop, nothing said
}

// Columns missing from an older file are added in the migration's own list order, not in the order
// a new table declares them. Names already present in any letter case count as present: in the
// second case COST, Platform and CURRENCY_CODE stay as written and only the other four are added.
// Ten indexes are the two unique and list indexes plus the eight case-insensitive ones.
TEST(Migration, SixteenColumnFileGainsTheMissingColumnsInListOrder) {
    // Left without its closing parenthesis so each case can append extra columns before closing
    // it.
    const std::string sixteen =
        "CREATE TABLE licenses (id INTEGER PRIMARY KEY, vendor TEXT, category TEXT, "
        "app_name TEXT, version TEXT, licensee TEXT, license_key TEXT, notes TEXT, type TEXT, "
        "expiry_date DATE, support_contact TEXT, app_type TEXT, attachment_blob BLOB, "
        "attachment_filename TEXT, attachment_extension TEXT, attachment_checksum TEXT";
    const std::string old_columns =
        "id,vendor,category,app_name,version,licensee,license_key,notes,type,"
        "expiry_date,support_contact,app_type,attachment_blob,attachment_filename,"
        "attachment_extension,attachment_checksum";
    const struct {
        const char* name;
        std::string extra_columns;
        std::string columns_after;
    } cases[] = {
        {"sixteen columns", "",
         old_columns +
             ",architecture,calendar_enabled,cost,platform,os_version,license_interval,currency_code"},
        {"capitalised names count as present", ", COST REAL, Platform TEXT, CURRENCY_CODE TEXT DEFAULT 'EUR'",
         old_columns +
             ",COST,Platform,CURRENCY_CODE,architecture,calendar_enabled,os_version,license_interval"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("tsr_licenses.db");
        file_made_with(path,
                       sixteen + c.extra_columns +
                           "); INSERT INTO licenses (app_name, version, vendor) VALUES ('Old', '1', 'V')");
        bootstrap_database(path);
        EXPECT_EQ(column_names(path), c.columns_after) << c.name;
        EXPECT_EQ(journal_mode(path), "wal") << c.name;
        EXPECT_EQ(select_rows(path, "SELECT count(*) FROM sqlite_master WHERE type='index' AND " +
                                        std::string(not_stamps)),
                  (Rows{{"10"}}));

        // fetch_license turns NULL columns into zero or empty values, so the old row reads back
        // without error.
        const auto old = fetch_license(path, 1);
        ASSERT_TRUE(old.has_value()) << c.name;
        EXPECT_EQ(old->app_name, "Old");
        EXPECT_EQ(old->calendar_enabled, 0);
        EXPECT_EQ(old->cost, 0.0);
        EXPECT_EQ(old->os_version, "");
    }
    // The defaults of the added columns reach existing rows.
    TempDir dir;
    const std::string path = dir.file("tsr_licenses.db");
    // A row with app_name only, so every other column takes its default.
    file_made_with(path, sixteen + "); INSERT INTO licenses (app_name) VALUES ('Old');");
    bootstrap_database(path);
    // ADD COLUMN defaults reach rows that already exist: calendar_enabled 0 and currency_code USD,
    // while cost has no default and stays NULL, which select_rows shows as "<null>".
    EXPECT_EQ(select_rows(path, "SELECT calendar_enabled, currency_code, cost FROM licenses"),
              (Rows{{"0", "USD", "<null>"}}));
}

// A file with no licenses table fails the update with the engine's message and is not given one;
// among the non-stamp objects only the foreign table is left.
TEST(Migration, FileWithoutTheTableIsNotRepairedButTold) {
    TempDir dir;
    const std::string path = dir.file("tsr_licenses.db");
    file_made_with(path, "CREATE TABLE other (x)");
    EXPECT_EQ(bootstrap_database(path).message(),
              error("The license database could not be updated: no such table: licenses\n"));
    EXPECT_EQ(schema_objects(path), (Rows{{"table", "other"}}));
}

// Rows that leave free pages behind once deleted; their ids stay the same across compactions.
void fill_and_delete(const std::string& path, int rows, const std::string& deleted) {
    // A recursive CTE makes ids 1 to rows; printf('%.4000c', 'n') repeats the character 4000
    // times, so each row fills most of a page and deleting rows leaves whole free pages. With 200
    // rows and "id % 2 = 0", 100 rows go and ids 1, 3, 5 … 199 stay.
    run_sql(path,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(rows) +
                ") INSERT INTO licenses (app_name, notes) SELECT 'App ' || i, printf('%.4000c', 'n') FROM n;"
                "DELETE FROM licenses WHERE " +
                deleted);
}

// A file made before this layout keeps its 4096-byte pages and auto_vacuum 0 through bootstrap.
// Only compact_database converts it: 16384-byte pages, incremental auto_vacuum, no free pages, WAL
// again, and the same rows and ids. After that, a second compaction frees pages by moving them
// instead of rewriting the whole file.
TEST(Compaction, AnOlderFileTakesTheNewLayoutAndEveryExitLeavesNoFreePages) {
    TempDir dir;
    const std::string path = dir.file("tsr_licenses.db");
    file_made_with(path, "CREATE TABLE licenses (id INTEGER PRIMARY KEY, app_name TEXT, notes TEXT)");
    bootstrap_database(path);
    // auto_vacuum cannot change once tables exist unless a VACUUM rewrites the file.
    EXPECT_EQ(select_value(path, "PRAGMA auto_vacuum"), "0"); // only an exit converts it
    EXPECT_EQ(select_value(path, "PRAGMA page_size"), "4096");
    fill_and_delete(path, 200, "id % 2 = 0");
    ASSERT_GT(std::stoi(select_value(path, "PRAGMA freelist_count")), 0);
    const Rows kept = select_rows(path, "SELECT id, app_name, notes FROM licenses ORDER BY id");

    compact_database(path);
    EXPECT_EQ(select_value(path, "PRAGMA auto_vacuum"), "2");
    EXPECT_EQ(select_value(path, "PRAGMA page_size"), "16384");
    EXPECT_EQ(select_value(path, "PRAGMA freelist_count"), "0");
    EXPECT_EQ(select_value(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(select_rows(path, "SELECT id, app_name, notes FROM licenses ORDER BY id"), kept);

    // Once incremental, an exit gives the free pages back without rewriting the file: it writes
    // the pages it moves, not the whole file a VACUUM copies (several times over).
    fill_and_delete(path, 1000, "id BETWEEN 150 AND 169");
    const Rows now = select_rows(path, "SELECT id, app_name, notes FROM licenses ORDER BY id");
    const int pages = std::stoi(select_value(path, "PRAGMA page_count"));
    // Size of the file before compaction, for example 40 pages of 16384 bytes give 655360 bytes;
    // the product is taken in 64 bits so it cannot overflow an int.
    const std::int64_t file_size = std::int64_t{pages} * std::stoi(select_value(path, "PRAGMA page_size"));
    ASSERT_GT(std::stoi(select_value(path, "PRAGMA freelist_count")), 0);
    testing::FaultVfs vfs;
    // 2^40 bytes is never reached here, so no write fails and the object only counts what is
    // written.
    vfs.faults.write_budget = std::int64_t{1} << 40; // never met: only counts what the engine writes
    compact_database(path);
    // Bytes written during this compaction must stay under a quarter of the file, which a full
    // rewrite could not do.
    EXPECT_LT(vfs.bytes_written, file_size / 4);
    EXPECT_EQ(select_value(path, "PRAGMA freelist_count"), "0");
    EXPECT_LT(std::stoi(select_value(path, "PRAGMA page_count")), pages);
    EXPECT_EQ(select_value(path, "PRAGMA auto_vacuum"), "2");
    EXPECT_EQ(select_rows(path, "SELECT id, app_name, notes FROM licenses ORDER BY id"), now);
    EXPECT_EQ(select_value(path, "PRAGMA integrity_check"), "ok");
}

// Each test gets a new folder; path is declared after dir, so dir is constructed first and path
// can be built from it.
class IntegrityCheck : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = dir.file("tsr_licenses.db");
};

// Two starts and one row give a check with a true outcome and no message. On a missing file the
// check also shows nothing and does not create it.
TEST_F(IntegrityCheck, SoundDatabaseShowsNothing) {
    EXPECT_TRUE(bootstrap_database(path));
    EXPECT_TRUE(bootstrap_database(path));
    testing::insert_license(path, "App");
    const Outcome<> checked = check_database_integrity(path);
    EXPECT_TRUE(checked);
    EXPECT_EQ(checked.message(), std::nullopt);

    // A missing file is not created by the check.
    std::filesystem::remove(path);
    EXPECT_EQ(check_database_integrity(path).message(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(IntegrityCheck, DamagedPageIsReportedWithTheEnginesFirstRow) {
    // The integrity check reads this file directly.
    bootstrap_database(path); // rollback journal: the file itself holds every page
    // All 200 inserts in one transaction, so the index grows past its root page.
    std::string rows = "BEGIN;";
    for (int i = 0; i < 200; ++i)
        rows += "INSERT INTO licenses (app_name, version, vendor, notes) VALUES ('App " + std::to_string(i) +
                "', '1', 'V', '" + std::string(200, 'n') + "');";
    run_sql(path, rows + "COMMIT;");

    // Scribble over an index page in the middle of the file; the schema page stays intact.
    std::string bytes = read_file(path);
    const std::size_t page_size = std::stoul(select_value(path, "PRAGMA page_size"));
    // rootpage is a 1-based page number: page N covers bytes (N-1)*page_size up to N*page_size.
    const auto index_root =
        std::stoul(select_value(path, "SELECT rootpage FROM sqlite_master WHERE name='idx_app_vendor_ver'"));
    // The page to overwrite must lie wholly inside the file.
    ASSERT_GT(bytes.size(), index_root * page_size);
    // Writes every seventh byte from offset 8 of the index root page to its end; with 16384-byte
    // pages and root page 3 that is bytes 32776 to 49151.
    for (std::size_t i = (index_root - 1) * page_size + 8; i < index_root * page_size; i += 7)
        bytes[i] = static_cast<char>(0x5A);
    write_file(path, bytes);

    const Outcome<> checked = check_database_integrity(path);
    ASSERT_TRUE(checked.message());
    const Message& shown = *checked.message();
    EXPECT_EQ(shown.title, "Error!");
    EXPECT_EQ(shown.kind, MessageKind::failure);
    const std::string prefix = "Integrity check failed: ";
    const std::string suffix = "\nYou should restore from a backup.\n";
    ASSERT_TRUE(shown.text.starts_with(prefix)) << shown.text;
    ASSERT_TRUE(shown.text.ends_with(suffix)) << shown.text;
    const std::string first_row =
        shown.text.substr(prefix.size(), shown.text.size() - prefix.size() - suffix.size());
    EXPECT_EQ(first_row, select_value(path, "PRAGMA integrity_check"));
    EXPECT_NE(first_row, "ok");
}

// Bytes that are no database make bootstrap fail without changing the file. The check then reports
// "file is not a database", and preparation_message shows that damage rather than the failed
// bootstrap steps.
TEST_F(IntegrityCheck, FileThatIsNotADatabaseIsReportedAndLeftUntouched) {
    const std::string bytes = "name,version\n" + std::string(5000, 'x') + "\n";
    write_file(path, bytes);
    const Outcome<> bootstrapped = bootstrap_database(path);
    EXPECT_EQ(bootstrapped.kind(), OutcomeKind::failed);
    EXPECT_EQ(read_file(path), bytes);

    // The damage is told, not the steps it made fail.
    const Outcome<> checked = check_database_integrity(path);
    const Message damaged =
        error("Integrity check failed: file is not a database\nYou should restore from a backup.\n");
    EXPECT_EQ(checked.message(), damaged);
    EXPECT_EQ(preparation_message(bootstrapped, checked), damaged);
    EXPECT_EQ(read_file(path), bytes);
}

// A sound register in WAL mode whose engine meets a fault that is no damage.
class IntegrityUnderFaults : public IntegrityCheck {
  protected:
    // Two starts reach WAL mode and the insert adds a row; no -wal file afterwards means the last
    // close wrote the log back, so the injected fault meets the next open.
    void SetUp() override {
        bootstrap_database(path);
        bootstrap_database(path);
        testing::insert_license(path, "App");
        ASSERT_FALSE(std::filesystem::exists(path + "-wal")); // the last close folded the log in
    }
    // Lives for the whole test, so a fault set on it reaches every connection opened after that.
    testing::FaultVfs vfs;
};

// A shared-memory fault is not damage. The check says the file can be read but not changed and
// gives the engine's reason; counting rows still works, and a write through Connection fails with
// that same reason. Clearing the fault lets reading go on through a new connection.
TEST_F(IntegrityUnderFaults, AFolderWeMayNotWriteOrAFullDiskIsNoDamageAndReadingGoesOn) {
    const struct {
        int shm_error;
        std::string reason;
    } cases[] = {
        {SQLITE_READONLY_DIRECTORY, "attempt to write a readonly database"},
        {SQLITE_IOERR_SHMSIZE, "disk I/O error"},
    };
    for (const auto& c : cases) {
        vfs.faults.shm_error = c.shm_error;
        EXPECT_EQ(check_database_integrity(path).message(),
                  error("The license database can be read but not changed: " + c.reason + "\n"));
        EXPECT_EQ(count_licenses(path), 1) << c.reason;
        auto connection = Connection::open(path);
        ASSERT_TRUE(connection);
        EXPECT_FALSE(connection->execute("INSERT INTO licenses (app_name) VALUES ('more')"));
        EXPECT_EQ(connection->error_message(), c.reason);
    }
    vfs.faults.shm_error = 0;
    EXPECT_EQ(select_value(path, "SELECT COUNT(*) FROM licenses"), "1");
}

// Another connection holds an exclusive lock with an open write transaction, so the check reports
// a lock and not damage.
TEST_F(IntegrityUnderFaults, ALockIsReportedAsALock) {
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder,
                           "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                           "INSERT INTO licenses (app_name) VALUES ('held');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const Outcome<> checked = check_database_integrity(path);
    // Closed only after the check, so the lock is held while the check runs; closing with the
    // transaction open rolls the held row back.
    sqlite3_close(holder);
    EXPECT_EQ(checked.message(), error("The license database could not be checked: database is locked\n"));
}

} // namespace
} // namespace tessaroll
