/*
 * Tests backup_database and copy_database_file on a register in WAL mode that holds two licences,
 * only one of them with an attachment. The cases cover: a commit still in another connection's
 * write-ahead log reaching the copy; the copy's permissions; a copy that matches the database byte
 * for byte; sources and destinations that are refused; and a checkpoint that cannot write.
 * licences_in reads any copy back as a single string of app names and blobs in id order, so one
 * comparison checks the whole table.
 */
#include "child_process.h"
#include "exchange/backup.h"
#include "exchange_fixture.h"
#include "fault_injection.h"

#include <sys/stat.h>

#include <filesystem>

namespace tessaroll::testing {
namespace {

class BackupTest : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        exec("INSERT INTO licenses (app_name, version, vendor, attachment_blob, attachment_filename) "
             "VALUES ('Zeta', '1', 'Acme', 'QUJD', 'abc.txt'), ('beta', '2', 'Acme', NULL, NULL)");
    }

    // Joins each licence's app name and blob, with '-' for a NULL blob, in id order. The bracketed
    // results show whether the open or the query failed.
    std::string licences_in(const std::string& path) {
        auto connection = Connection::open(path);
        if (!connection)
            return "<cannot open>";
        Query query(*connection,
                    "SELECT group_concat(app_name || '/' || ifnull(attachment_blob, '-'), ' ') FROM "
                    "(SELECT * FROM licenses ORDER BY id)");
        return query.next() ? query.text(0) : "<no row>";
    }

    std::vector<std::string> folder_entries() { return entry_names(dir.path()); }

    static Message not_backed_up(const std::string& destination) {
        return {.title = "Error!",
                .text = "Could not back up database to:\n" + destination,
                .kind = MessageKind::failure};
    }
};

// A program that holds the register open (the window does) keeps its locks through a backup, so
// that another program closing the register cannot remove the write-ahead log from under it.
TEST_F(BackupTest, LeavesTheLocksOfThisProcesssConnections) {
    auto kept_open = Connection::open(db);
    ASSERT_TRUE(kept_open);
    // Stepping a query makes this connection actually read the register before the copy is made,
    // so there is a reader whose files the test expects to survive.
    ASSERT_TRUE(Query(*kept_open, "SELECT COUNT(*) FROM licenses").next());
    ASSERT_TRUE(copy_database_file(db, dir.file("copy.db")));
    ASSERT_TRUE(std::filesystem::exists(db + "-wal"));

    // Another program reads and closes the register.
    const int status = run_and_wait({"/usr/bin/sqlite3", db, "SELECT COUNT(*) FROM licenses;"},
                                    current_environment(), dir.file("out"), dir.file("err"));
    // A nonzero status fails the test and shows the sqlite3 shell's stderr. The later checks need
    // the shell to have read the register and closed cleanly.
    ASSERT_EQ(status, 0) << read_file(dir.file("err"));
    EXPECT_TRUE(std::filesystem::exists(db + "-wal"));
    EXPECT_TRUE(std::filesystem::exists(db + "-shm"));
}

// The register is made group-readable first, so the expected 0600 on the copy shows that the copy
// does not take the source's mode.
TEST_F(BackupTest, CopiesCommittedRowsStillInTheLogForItsOwnerOnly) {
    ASSERT_EQ(chmod(db.c_str(), 0640), 0);
    // Another connection keeps its commit in the write-ahead log.
    sqlite3* other = nullptr;
    // A raw sqlite3 handle inserts 'InLog' and stays open until after the backup, so the row is
    // committed but the register is still held by another connection.
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "INSERT INTO licenses (app_name) VALUES ('InLog')", nullptr, nullptr, nullptr),
        SQLITE_OK);
    ASSERT_TRUE(std::filesystem::exists(db + "-wal"));

    const std::string copy = dir.file("copy.db");
    // An earlier file at the destination is replaced by the backup, not refused.
    write_file(copy, "an earlier backup, replaced");
    const Outcome<> backed_up = backup_database(db, copy);
    sqlite3_close(other);

    EXPECT_EQ(licences_in(copy), "Zeta/QUJD beta/- InLog/-");
    struct stat info {};
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(backed_up.message(), (Message{.title = "Success!",
                                            .text = "Database backup created at:\n" + copy,
                                            .kind = MessageKind::announcement}));
}

// With no other connection holding the register, the copy must read the same bytes as the database
// file itself.
TEST_F(BackupTest, CopyIsByteForByteOnceTheLogIsFolded) {
    const std::string copy = dir.file("copy.db");
    EXPECT_TRUE(backup_database(db, copy));
    EXPECT_EQ(read_file(copy), read_file(db));
}

TEST_F(BackupTest, NothingToBackUp) {
    const std::string empty = dir.file("empty.db");
    write_file(empty, "");
    // A missing file, a directory and a zero-length file all count as nothing to back up. None of
    // them may create copy.db.
    for (const std::string& source : {dir.file("missing.db"), dir.path().string(), empty}) {
        const Outcome<> refused = backup_database(source, dir.file("copy.db"));
        EXPECT_EQ(refused.kind(), OutcomeKind::refused);
        EXPECT_EQ(refused.message(), (Message{.title = "Error!",
                                              .text = "No database file to back up.\n",
                                              .kind = MessageKind::failure_in_place}));
        EXPECT_FALSE(std::filesystem::exists(dir.file("copy.db")));
    }
}

// Each destination is refused with the error naming it: the register itself, a link to it, a
// folder that does not exist, and a directory. The register's rows stay the same afterwards.
TEST_F(BackupTest, RefusedDestinationsLeaveEverythingAsItWas) {
    const std::string before = licences_in(db);
    std::filesystem::create_symlink(db, dir.file("link.db"));
    const std::vector<std::string> destinations = {db, dir.file("link.db"),
                                                   dir.file("no-such-folder/copy.db"), dir.path().string()};
    for (const std::string& destination : destinations)
        EXPECT_EQ(backup_database(db, destination).message(), not_backed_up(destination));
    EXPECT_EQ(licences_in(db), before);
    // No temporary copy is left behind.
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"link.db", "tsr_licenses.db"}));
}

TEST_F(BackupTest, ALogThatCannotBeFoldedInFailsTheBackup) {
    sqlite3* other = nullptr; // keeps a committed row in the log
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "INSERT INTO licenses (app_name) VALUES ('InLog')", nullptr, nullptr, nullptr),
        SQLITE_OK);
    const std::string copy = dir.file("copy.db");
    std::optional<Message> told;
    {
        // The braces end vfs before the other connection closes and the register is read back, so
        // only the backup call runs with the fault.
        FaultVfs vfs;
        vfs.faults.write_budget = 0; // the disk is full: the checkpoint cannot write the file
        told = backup_database(db, copy).message();
    }
    sqlite3_close(other);
    EXPECT_EQ(told, not_backed_up(copy));
    EXPECT_FALSE(std::filesystem::exists(copy));
    // The failed backup loses nothing: the InLog row is still readable from the register.
    EXPECT_EQ(licences_in(db), "Zeta/QUJD beta/- InLog/-");
}

} // namespace
} // namespace tessaroll::testing
