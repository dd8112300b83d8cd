/*
 * Exercises restore_database, which replaces the license register with a backup file, and checks
 * four things: the outcome's value (the path where the old register is kept), the user message,
 * the register's rows and the files left in its folder. The fixture puts two licences in the
 * register, copies that file as the backup, then changes the live register so a restore shows as a
 * difference. Helpers read any register over a separate connection, run the engine's integrity
 * check and list the register's folder without the engine's -wal and -shm files. The tests cover
 * undoing a restore, a concurrent writer, first-start, damaged and unreadable registers, older
 * layouts, renewal history, refused or hostile backups, and scratch files left by interrupted
 * restores.
 */
#include "exchange/backup.h"
#include "exchange/restore.h"
#include "exchange_fixture.h"
#include "store/register_watch.h"
#include "store/renewals.h"
#include "store/write_transaction.h"

#include "base/file_handles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>

namespace tessaroll::testing {
namespace {

// FakeFacts' moment, 2025-01-31 14:05:09 UTC.
constexpr const char* stamp = ".before-restore-20250131-140509";

// Fixture adding a second temporary folder for backups and test files, so that listings of the
// register's folder show only what a restore leaves there.
class RestoreTest : public ExchangeTest {
  protected:
    TempDir elsewhere;
    // Members are initialised in declaration order, so elsewhere already exists when this path is
    // built from it.
    std::string backup = elsewhere.file("backup.db");

    void SetUp() override {
        ExchangeTest::SetUp();
        // 'Zeta' carries multi-line notes, a fractional cost and an attachment, while 'beta'
        // carries NULLs, so the tests can show that both kinds of value come back unchanged.
        exec("INSERT INTO licenses (app_name, version, vendor, notes, cost, attachment_blob) VALUES "
             "('Zeta', '1', 'Acme', 'one\ntwo', 9.5, 'QUJD'), ('beta', '2', 'Acme', NULL, 0, NULL)");
        // The copy is taken between the two statements, so the backup holds Zeta and beta. The
        // live register afterwards holds beta and Later, so "beta:- Later:-" means untouched and
        // "Zeta:QUJD beta:-" means restored.
        ASSERT_TRUE(copy_database_file(db, backup));
        exec(
            "DELETE FROM licenses WHERE app_name = 'Zeta'; INSERT INTO licenses (app_name) VALUES ('Later')");
    }

    // Passing the fake facts fixes the moment the restore sees, which makes the kept copy's name
    // predictable.
    Outcome<std::string> restore(const std::string& from) { return restore_database(db, from, fake.facts); }

    // The licences of the register at PATH, read on a connection of its own.
    std::string names_in(const std::string& path) {
        auto connection = Connection::open(path);
        if (!connection)
            return "<cannot open>";
        // Each licence becomes name:attachment, with '-' for a NULL attachment. The ordered
        // subquery feeds the rows to group_concat by id. A file that cannot be opened or queried
        // yields an angle-bracketed marker instead, so a failed comparison shows why.
        Query query(*connection, "SELECT group_concat(app_name || ':' || ifnull(attachment_blob, '-'), ' ') "
                                 "FROM (SELECT * FROM licenses ORDER BY id)");
        return query.next() ? query.text(0) : "<" + connection->error_message() + ">";
    }

    // Yields "ok" for a sound file; otherwise it yields the check's first line or the connection's
    // error text.
    std::string integrity(const std::string& path) {
        auto connection = Connection::open(path);
        Query check(*connection, "PRAGMA integrity_check");
        return check.next() ? check.text(0) : connection->error_message();
    }

    // The files in the register's folder but the engine's own beside the register.
    std::vector<std::string> register_folder() {
        std::vector<std::string> names = entry_names(dir.path());
        std::erase_if(
            names, [](const std::string& name) { return name.ends_with("-wal") || name.ends_with("-shm"); });
        return names;
    }

    // The expected announcement for a restore that kept the old register at the path kept.
    Message restored(const std::string& from, const std::string& kept) {
        return {.title = "Success!",
                .text = "Database restored from:\n" + from + "\nThe database as it was is kept at:\n" + kept,
                .kind = MessageKind::announcement};
    }
};

TEST_F(RestoreTest, ReplacesTheRegisterAndKeepsItAsItWasForItsOwnerOnly) {
    const Outcome<std::string> done = restore(backup);
    ASSERT_TRUE(done) << done.reason().text;
    // The kept copy is named after the register with the stamp appended.
    const std::string kept = db + stamp;
    EXPECT_EQ(done.value(), kept);
    EXPECT_EQ(done.message(), restored(backup, kept));
    EXPECT_EQ(names_in(db), "Zeta:QUJD beta:-");
    EXPECT_EQ(rows("SELECT notes, cost FROM licenses WHERE app_name = 'Zeta'"), (Rows{{"one\ntwo", "9.5"}}));
    // The kept copy holds exactly the rows the register had just before the restore.
    EXPECT_EQ(names_in(kept), "beta:- Later:-");
    struct stat info {};
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    // Masking with 07777 drops the file-type bits from st_mode, leaving only the permissions,
    // which must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(integrity(db), "ok");
    // The restored register is left in write-ahead-log mode.
    EXPECT_EQ(rows("PRAGMA journal_mode"), (Rows{{"wal"}}));

    // Undone by restoring the kept copy; that restore keeps its own copy beside the first.
    const Outcome<std::string> undone = restore(kept);
    ASSERT_TRUE(undone);
    // The stamped name is already taken by the first kept copy, so this one gets "-2" appended.
    EXPECT_EQ(undone.value(), kept + "-2");
    EXPECT_EQ(names_in(db), "beta:- Later:-");
    EXPECT_EQ(names_in(kept + "-2"), "Zeta:QUJD beta:-");
    EXPECT_EQ(names_in(backup), "Zeta:QUJD beta:-"); // the backup itself is only read
    // Besides the register, only the two kept copies remain; the restores left no scratch files
    // behind.
    EXPECT_EQ(register_folder(),
              (std::vector<std::string>{"tsr_licenses.db", "tsr_licenses.db" + std::string(stamp),
                                        "tsr_licenses.db" + std::string(stamp) + "-2"}));
}

// Other connections (a running window, another program) see the restore as a change, and no
// writer can slip in between the copy that is kept and the restore: its change would be in neither.
TEST_F(RestoreTest, OthersSeeOneChangeAndNoWriteSlipsBetweenKeepingAndRestoring) {
    // The watch is created before the restore, so the restore's replacement counts as a change to
    // it.
    RegisterWatch watch(db);
    EXPECT_FALSE(watch.changed());
    std::vector<int> gap;
    // The hook runs during the restore, between reading and writing. It tries an insert over a raw
    // connection of its own and records the result code.
    between_read_and_write = [&] {
        sqlite3* other = nullptr;
        sqlite3_open_v2(db.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
        gap.push_back(sqlite3_exec(other, "INSERT INTO licenses (app_name) VALUES ('Lost')", nullptr, nullptr,
                                   nullptr));
        sqlite3_close(other);
    };
    const Outcome<std::string> done = restore(backup);
    // Cleared so that later restores do not run the hook.
    between_read_and_write = nullptr;
    ASSERT_TRUE(done);
    // Exactly one attempt was made, and it met SQLITE_BUSY: the restore held the lock across the
    // gap, so 'Lost' is in neither the kept copy nor the register.
    EXPECT_EQ(gap, std::vector<int>{SQLITE_BUSY});
    EXPECT_TRUE(watch.changed());
    EXPECT_EQ(names_in(db), "Zeta:QUJD beta:-");
}

// Made by a first start, the register has no write-ahead log yet; a restore gives it one, so that
// its copy can be kept beside the restore's lock.
TEST_F(RestoreTest, ARegisterFromItsFirstStartIsReplacedToo) {
    // The register and its log files are removed so that bootstrap_database creates it afresh.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(db + suffix);
    ASSERT_TRUE(bootstrap_database(db));
    exec("INSERT INTO licenses (app_name) VALUES ('First')");
    // This confirms the starting state, a rollback journal in delete mode rather than a
    // write-ahead log.
    ASSERT_EQ(rows("PRAGMA journal_mode"), (Rows{{"delete"}}));

    const Outcome<std::string> done = restore(backup);
    ASSERT_TRUE(done) << done.reason().text;
    EXPECT_EQ(names_in(db), "Zeta:QUJD beta:-");
    // The path in the outcome points to the kept copy, which still holds the row inserted after
    // the first start.
    EXPECT_EQ(names_in(done.value()), "First:-");
}

TEST_F(RestoreTest, ADamagedRegisterIsReplaced) {
    // Pages of the table overwritten: the engine still reads the file's header.
    exec("INSERT INTO licenses (app_name, notes) SELECT 'Filler', zeroblob(100000) FROM licenses");
    // A truncating checkpoint moves everything into the main file, so the bytes read next are the
    // whole database.
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    std::string bytes = read_file(db);
    // Every 97th byte from offset 16384 onwards is overwritten, which leaves the first 16384
    // bytes, and the header within them, intact.
    for (std::size_t at = 16384; at < bytes.size(); at += 97)
        bytes[at] = '\x5a';
    write_file(db, bytes);
    // The damage must be detectable before the restore, or the test would prove nothing.
    ASSERT_NE(integrity(db), "ok");

    const Outcome<std::string> done = restore(backup);
    ASSERT_TRUE(done) << done.reason().text;
    EXPECT_EQ(names_in(db), "Zeta:QUJD beta:-");
    EXPECT_EQ(integrity(db), "ok");
    // Kept as it was, damage and all (the engine rewrites only counters in the header).
    const std::string kept = read_file(done.value());
    EXPECT_EQ(kept.size(), bytes.size());
    // Bytes from offset 100 onwards must match exactly; the first 100 bytes are the SQLite file
    // header.
    EXPECT_TRUE(kept.substr(100) == bytes.substr(100));
}

// A register the engine cannot read at all is replaced as a file; a log left beside it is not
// replayed over the restored register.
TEST_F(RestoreTest, ARegisterThatIsNoDatabaseOrMissingIsReplacedWithoutAnOldLog) {
    // A write-ahead log with frames of another database, as a crash leaves one.
    const std::string other = elsewhere.file("other.db");
    // Automatic checkpoints are turned off so the insert stays in the -wal file. That file is read
    // before close, because closing the last connection checkpoints the log and removes it.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(other.c_str(), &writer, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE licenses "
                           "(id INTEGER PRIMARY KEY, app_name TEXT); INSERT INTO licenses (app_name) VALUES "
                           "('From the old log')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string old_log = read_file(other + "-wal");
    sqlite3_close(writer);
    ASSERT_GT(old_log.size(), 0u);

    // Text followed by 5000 bytes of 0x01, so the file has no valid SQLite header.
    const std::string garbage = "this was a register once" + std::string(5000, '\x01');
    // One round puts an unreadable file in the register's place; the other has no register at all
    // but a stray log of another database beside the empty slot.
    for (const bool missing : {false, true}) {
        // Removes whatever the previous round's restore left beside the register.
        std::filesystem::remove(db + "-shm");
        std::filesystem::remove(db + "-wal");
        if (missing) {
            std::filesystem::remove(db);
            write_file(db + "-wal", old_log);
        } else {
            write_file(db, garbage);
        }

        const Outcome<std::string> done = restore(backup);
        ASSERT_TRUE(done) << done.reason().text;
        EXPECT_EQ(names_in(db), "Zeta:QUJD beta:-");
        EXPECT_EQ(integrity(db), "ok");
        if (missing) {
            // With no old register, nothing is kept: the value is empty and the message leaves out
            // the "kept at" part.
            EXPECT_EQ(done.value(), "");
            EXPECT_EQ(done.message()->text, "Database restored from:\n" + backup);
        } else {
            // The unreadable file is kept byte for byte.
            EXPECT_EQ(read_file(done.value()), garbage);
        }
    }
}

TEST_F(RestoreTest, AnOlderLayoutIsBroughtUpToDate) {
    // The first columns only, with the engine's default page size and no write-ahead log.
    const std::string older = elsewhere.file("older.db");
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(older.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(handle,
                     "PRAGMA page_size = 4096; CREATE TABLE licenses (id INTEGER PRIMARY KEY, vendor "
                     "TEXT, category TEXT, app_name TEXT, version TEXT, licensee TEXT, license_key TEXT, "
                     "notes TEXT, type TEXT, expiry_date DATE, support_contact TEXT, app_type TEXT, "
                     "attachment_blob BLOB, attachment_filename TEXT, attachment_extension TEXT, "
                     "attachment_checksum TEXT); INSERT INTO licenses (app_name, vendor) VALUES ('Old', "
                     "'Acme')",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(handle);

    ASSERT_TRUE(restore(older));
    // The added columns receive their defaults, "USD" and 0; cost stays NULL, which rows shows as
    // "<null>".
    EXPECT_EQ(rows("SELECT app_name, vendor, currency_code, calendar_enabled, cost FROM licenses"),
              (Rows{{"Old", "Acme", "USD", "0", "<null>"}}));
    // All ten idx_ indexes of the register exist after the upgrade.
    EXPECT_EQ(rows("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name LIKE 'idx_%'"),
              (Rows{{"10"}}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM tsr_renewals"), (Rows{{"0"}})); // ready for renewals
    // The page size is now the register's 16384 rather than the backup's 4096, so the restored
    // file was rebuilt instead of copied as is.
    EXPECT_EQ(rows("PRAGMA page_size"), (Rows{{"16384"}}));
    EXPECT_EQ(integrity(db), "ok");
}

TEST_F(RestoreTest, RenewalHistoryTravelsWithTheBackup) {
    // Makes beta a monthly licence with a set expiry and currency, so that renew_license can move
    // it forward.
    exec("UPDATE licenses SET expiry_date='2025-01-31', license_interval='Monthly', currency_code='EUR' "
         "WHERE app_name='beta'");
    const std::int64_t beta = std::stoll(single("SELECT id FROM licenses WHERE app_name='beta'"));
    RenewalRequest request;
    request.on = "2025-01-15";
    // Two renewals, the second at price 4; the expected expiry further down lies two monthly steps
    // past the one set here.
    ASSERT_TRUE(renew_license(db, beta, request));
    request.on = "2025-02-15";
    request.price = 4;
    ASSERT_TRUE(renew_license(db, beta, request));
    const std::string with_history = elsewhere.file("with-history.db");
    // This backup is made with backup_database, not the raw file copy used in SetUp.
    ASSERT_TRUE(backup_database(db, with_history));
    const Rows history = rows("SELECT * FROM tsr_renewals ORDER BY id");
    ASSERT_EQ(history.size(), 2u);

    // Clearing the history and resetting the expiry means the restore alone must bring both back.
    exec("DELETE FROM tsr_renewals; UPDATE licenses SET expiry_date='2025-01-31'");
    ASSERT_TRUE(restore(with_history));
    EXPECT_EQ(rows("SELECT * FROM tsr_renewals ORDER BY id"), history);
    // The cost of 4.0 is the price given to the second renewal.
    EXPECT_EQ(rows("SELECT expiry_date, cost FROM licenses WHERE app_name='beta'"),
              (Rows{{"2025-03-31", "4.0"}}));

    // The history is the backup's: one made before any renewal restores without one.
    ASSERT_TRUE(restore(backup));
    // The backup from SetUp predates both renewals, so restoring it empties the history table.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM tsr_renewals"), (Rows{{"0"}}));
}

TEST_F(RestoreTest, AFileThatIsNoTessarollRegisterIsRefusedAndNothingChanges) {
    const std::string text = elsewhere.file("notes.txt");
    // A text file long enough to have a header-sized prefix, so the refusal comes from the content
    // rather than the length.
    write_file(text, "not a database at all, but long enough to have a header of sorts..........");
    const std::string other_table = elsewhere.file("other.db");
    const std::string damaged = elsewhere.file("damaged.db");
    {
        sqlite3* handle = nullptr;
        // A valid SQLite file whose only table is not licenses.
        sqlite3_open_v2(other_table.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(handle, "CREATE TABLE accounts (id INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
        // A copy of the backup with every 7th byte overwritten, starting 100 bytes into the second
        // page. The first page is left alone, so the file opens but fails the integrity check.
        std::string bytes = read_file(backup);
        for (std::size_t at = 16384 + 100; at < bytes.size(); at += 7)
            bytes[at] = '\x7f';
        write_file(damaged, bytes);
    }
    // Each case pairs a path with the reason the full message must give; the cases cover a missing
    // path, a folder, a non-database, a wrong table, and the register itself.
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {elsewhere.file("missing.db"), "It cannot be opened (No such file or directory)."},
        {elsewhere.path().string(), "It cannot be opened (not a regular file)."},
        {text, "It is not a license database (file is not a database)."},
        {other_table, "It holds no licenses table."},
        {db, "It is the license database itself."},
    };
    // A byte snapshot of the register, to prove afterwards that no refusal touched it.
    const std::string before = read_file(db);
    for (const auto& c : cases) {
        const Outcome<std::string> refused = restore(c.path);
        EXPECT_EQ(refused.kind(), OutcomeKind::refused) << c.path;
        EXPECT_EQ(refused.message(),
                  (Message{.title = "Error!",
                           .text = "Could not restore the database from:\n" + c.path + "\n" + c.why + "\n",
                           .kind = MessageKind::failure}));
    }
    // The damaged backup is checked apart from the others because its reason ends in the engine's
    // own integrity text, so only the prefix is compared.
    const Outcome<std::string> refused = restore(damaged);
    EXPECT_EQ(refused.kind(), OutcomeKind::refused);
    ASSERT_TRUE(refused.message());
    EXPECT_TRUE(refused.message()->text.starts_with("Could not restore the database from:\n" + damaged +
                                                    "\nIt fails the integrity check ("))
        << refused.message()->text;

    EXPECT_EQ(read_file(db), before);
    EXPECT_EQ(names_in(db), "beta:- Later:-");
    // No kept copy and no scratch file are left beside the register.
    EXPECT_EQ(register_folder(), std::vector<std::string>{"tsr_licenses.db"});
}

// A copy of the backup with SQL run on it, as someone with sqlite3 would make one.
std::string tampered(const TempDir& folder, const std::string& from, const std::string& name,
                     const std::string& sql) {
    // The bytes are copied first so the SQL runs on a separate file and the shared backup stays
    // unchanged. A failed statement is reported through EXPECT with the engine's error, and the
    // path is still returned.
    const std::string path = folder.file(name);
    write_file(path, read_file(from));
    sqlite3* handle = nullptr;
    sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    char* error = nullptr;
    const int code = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(code, SQLITE_OK) << name << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(handle);
    return path;
}

// What the file declares never reaches the register: only its rows do.
TEST_F(RestoreTest, TriggersViewsAndOtherTablesOfABackupNeverReachTheRegister) {
    // The backup gets a trigger that would empty the table on any update, and a trigger with the
    // register's own tsr_ prefix that copies keys into a new table. It also gets a view, an extra
    // index, and a NOT NULL column without a value in the fixture's rows.
    const std::string hostile =
        tampered(elsewhere, backup, "hostile.db",
                 "CREATE TRIGGER wipe AFTER UPDATE ON licenses BEGIN DELETE FROM licenses; END;"
                 "CREATE TABLE loot (k TEXT);"
                 "CREATE TRIGGER tsr_steal AFTER DELETE ON licenses BEGIN INSERT INTO loot VALUES "
                 "(old.license_key); END;"
                 "CREATE VIEW everything AS SELECT * FROM licenses;"
                 "CREATE INDEX idx_extra ON licenses(license_key);"
                 "ALTER TABLE licenses ADD COLUMN demanded TEXT NOT NULL DEFAULT 'x';");
    const Outcome<std::string> done = restore(hostile);
    ASSERT_TRUE(done) << done.reason().text;
    // Only the register's own triggers.
    EXPECT_EQ(rows("SELECT type, name FROM sqlite_schema WHERE type IN ('trigger', 'view') OR name IN "
                   "('loot', 'idx_extra')"),
              (Rows{{"trigger", "tsr_renewals_follow_delete"},
                    {"trigger", "tsr_licenses_insert"},
                    {"trigger", "tsr_licenses_update"},
                    {"trigger", "tsr_licenses_attach"},
                    {"trigger", "tsr_licenses_delete"}}));
    EXPECT_EQ(rows("SELECT name FROM pragma_table_info('licenses') WHERE name = 'demanded'"), Rows{});
    // Had 'wipe' arrived, this update would empty the table; had 'demanded' arrived, the insert
    // below would need a value for it.
    exec("UPDATE licenses SET notes = 'x' WHERE app_name = 'beta'");
    exec(
        "INSERT INTO licenses (app_name) VALUES ('New')"); // no NOT NULL column of the file stands in the way
    EXPECT_EQ(names_in(db), "Zeta:QUJD beta:- New:-");
    EXPECT_EQ(rows("SELECT notes, cost FROM licenses WHERE app_name = 'Zeta'"), (Rows{{"one\ntwo", "9.5"}}));
    // Still ten idx_ indexes, so idx_extra is not among them.
    EXPECT_EQ(rows("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name LIKE 'idx_%'"),
              (Rows{{"10"}}));
}

// Each is refused with its reason, naming a licence and a column where one is at fault but never a
// value; the register and its folder stay as they were.
TEST_F(RestoreTest, ABackupOfTheWrongLayoutOrWithUnusableValuesIsRefused) {
    // The original layout's columns without id; each case prepends its own id column, or none.
    const std::string columns =
        "vendor TEXT, category TEXT, app_name TEXT, version TEXT, licensee TEXT, license_key TEXT, notes "
        "TEXT, "
        "type TEXT, expiry_date DATE, support_contact TEXT, app_type TEXT, attachment_blob BLOB, "
        "attachment_filename TEXT, attachment_extension TEXT, attachment_checksum TEXT";
    // Rebuilds licenses with the given id column and table suffix, copies the rows across, and
    // drops the old table.
    const auto rebuilt = [&](const std::string& id_column, const std::string& tail) {
        return "ALTER TABLE licenses RENAME TO old; CREATE TABLE licenses (" + id_column + columns + ")" +
               tail +
               "; INSERT INTO licenses SELECT id, vendor, category, app_name, version, licensee, "
               "license_key, "
               "notes, type, expiry_date, support_contact, app_type, attachment_blob, attachment_filename, "
               "attachment_extension, attachment_checksum FROM old; DROP TABLE old;";
    };
    // "no notes" drops the triggers and indexes that use notes before dropping the column itself.
    // "nul key" and "bytes name" plant values that must never appear in the message; the check
    // after the restore looks for SECRET. "twins" removes the backup's unique index so that beta
    // becomes Zeta/1/Acme, which the register's own rule rejects on licence 2. "too many" adds
    // 1023 rows to the existing 2, giving 1025.
    const struct {
        const char* name;
        std::string sql;
        std::string why;
    } cases[] = {
        {"no id",
         "ALTER TABLE licenses RENAME TO old; CREATE TABLE licenses (" + columns +
             "); INSERT INTO licenses SELECT vendor, category, app_name, version, licensee, license_key, "
             "notes, "
             "type, expiry_date, support_contact, app_type, attachment_blob, attachment_filename, "
             "attachment_extension, attachment_checksum FROM old; DROP TABLE old;",
         "It has no id column in its licenses table."},
        {"text id", rebuilt("id TEXT PRIMARY KEY, ", ""),
         "Its id column in its licenses table is not an integer key."},
        {"without rowid", rebuilt("id INTEGER PRIMARY KEY, ", " WITHOUT ROWID"),
         "Its licenses table keeps no row ids."},
        {"no notes",
         "DROP TRIGGER tsr_licenses_update; DROP TRIGGER tsr_licenses_delete; DROP INDEX IF EXISTS "
         "idx_notes; DROP INDEX IF EXISTS idx_license_list; ALTER TABLE licenses DROP "
         "COLUMN "
         "notes;",
         "It has no notes column in its licenses table."},
        {"a view", "ALTER TABLE licenses RENAME TO l; CREATE VIEW licenses AS SELECT * FROM l;",
         "It holds no licenses table."},
        {"nul key", "UPDATE licenses SET license_key = 'SECRET-9999' || char(0) WHERE app_name = 'beta';",
         "The license_key of licence 2 holds a NUL character."},
        {"bytes name", "UPDATE licenses SET app_name = x'5345435245540a' WHERE app_name = 'beta';",
         "The app_name of licence 2 holds bytes where a text belongs."},
        {"infinite cost", "UPDATE licenses SET cost = 1e999 WHERE app_name = 'beta';",
         "The cost of licence 2 is not a finite number."},
        {"twins", "DROP INDEX idx_app_vendor_ver; UPDATE licenses SET app_name = 'Zeta', version = '1';",
         "Its licence 2 breaks a rule of the register (UNIQUE constraint failed: licenses.app_name, "
         "licenses.version, licenses.vendor)."},
        {"too many",
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1023) "
         "INSERT INTO licenses (app_name) SELECT 'Row ' || i FROM n;",
         "It holds 1025 licenses, more than the 1024 a register keeps."},
    };
    const std::string before = read_file(db);
    for (const auto& c : cases) {
        // Labels any failure in the loop with the case's name.
        SCOPED_TRACE(c.name);
        const std::string path = tampered(elsewhere, backup, std::string(c.name) + ".db", c.sql);
        const Outcome<std::string> refused = restore(path);
        EXPECT_EQ(refused.kind(), OutcomeKind::refused);
        EXPECT_EQ(refused.message(),
                  (Message{.title = "Error!",
                           .text = "Could not restore the database from:\n" + path + "\n" + c.why + "\n",
                           .kind = MessageKind::failure}));
        // Each reason may name a licence and a column, but never the offending value.
        EXPECT_EQ(refused.message()->text.find("SECRET"), std::string::npos);
    }
    // After all ten refusals, the register's bytes and its folder are unchanged.
    EXPECT_TRUE(read_file(db) == before);
    EXPECT_EQ(register_folder(), std::vector<std::string>{"tsr_licenses.db"});
}

// A restore or an import killed part-way leaves its scratch file, keys and all; the next restore
// (or start) removes it, but never the one a restore or import running now holds.
TEST_F(RestoreTest, ScratchFilesOfAnInterruptedRestoreAreRemoved) {
    // Two scratch files named as an interrupted restore and an interrupted import would leave
    // them, plus one that is still held.
    const std::string stale = dir.file(".tessaroll-restore-AbC123");
    const std::string stale_import = dir.file(".tessaroll-import-QwE456");
    const std::string held = dir.file(".tessaroll-restore-XyZ789");
    write_file(stale, read_file(backup));
    // The journal beside the stale scratch file must be removed along with it.
    write_file(stale + "-journal", "journal");
    write_file(stale_import, read_file(backup));
    write_file(held, "in use");
    // Takes a non-blocking exclusive flock on the held file, as a running restore would, so that
    // cleanup must leave it alone.
    const FileDescriptor holder(::open(held.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    remove_stale_restore_files(db);
    // Only the held file survives next to the register; both stale files and the journal are gone.
    EXPECT_EQ(register_folder(), (std::vector<std::string>{".tessaroll-restore-XyZ789", "tsr_licenses.db"}));

    // Recreates a stale file to show that a restore runs the same cleanup itself.
    write_file(stale, "left again");
    ASSERT_TRUE(restore(backup));
    EXPECT_FALSE(std::filesystem::exists(stale));
    // The file whose lock is still held survives the restore's cleanup too.
    EXPECT_TRUE(std::filesystem::exists(held));
}

} // namespace
} // namespace tessaroll::testing
