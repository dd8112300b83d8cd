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
};

TEST_F(BackupTest, CopiesCommittedRowsStillInTheLogForItsOwnerOnly) {
    ASSERT_EQ(chmod(db.c_str(), 0640), 0);
    // Another connection keeps its commit in the write-ahead log.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "INSERT INTO licenses (app_name) VALUES ('InLog')", nullptr, nullptr, nullptr),
        SQLITE_OK);
    ASSERT_TRUE(std::filesystem::exists(db + "-wal"));

    const std::string copy = dir.file("copy.db");
    write_file(copy, "an earlier backup, replaced");
    fake.dialogs.answers.push_back(copy);
    backup_database(db, platform);
    sqlite3_close(other);

    EXPECT_EQ(licences_in(copy), "Zeta/QUJD beta/- InLog/-");
    struct stat info {};
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(fake.dialogs.calls.size(), 1u);
    EXPECT_EQ(fake.dialogs.calls[0].title, "Backup Database");
    EXPECT_EQ(fake.dialogs.calls[0].proposed_name, "01312025_140509_Licenses_backup.db");
    ASSERT_EQ(fake.dialogs.calls[0].filters.size(), 2u);
    EXPECT_EQ(fake.dialogs.calls[0].filters[0].label, "SQLite DB");
    EXPECT_EQ(fake.dialogs.calls[0].filters[0].pattern, "*.db");
    EXPECT_EQ(fake.dialogs.calls[0].filters[1].label, "All Files");
    EXPECT_EQ(shown(), (std::vector<ShownMessage>{
                           {"Success!", "Database backup created at:\n" + copy, IconKind::app}}));
    EXPECT_EQ(fake.services.sounds, std::vector<int>{22});
    EXPECT_EQ(fake.services.brought_to_front, 1);
}

TEST_F(BackupTest, CopyIsByteForByteOnceTheLogIsFolded) {
    const std::string copy = dir.file("copy.db");
    fake.facts.locale = "fr_FR";
    fake.dialogs.answers.push_back(copy);
    backup_database(db, platform);
    EXPECT_EQ(read_file(copy), read_file(db));
    EXPECT_EQ(fake.dialogs.calls.at(0).proposed_name, "31012025_140509_Licenses_backup.db");
}

TEST_F(BackupTest, NothingToBackUp) {
    const std::string empty = dir.file("empty.db");
    write_file(empty, "");
    for (const std::string& source : {dir.file("missing.db"), dir.path().string(), empty}) {
        fake.messages.shown.clear();
        fake.dialogs.answers = {dir.file("copy.db")};
        backup_database(source, platform);
        EXPECT_EQ(shown(),
                  (std::vector<ShownMessage>{{"Error!", "No database file to back up.\n", IconKind::stop}}));
        EXPECT_FALSE(std::filesystem::exists(dir.file("copy.db")));
    }
}

TEST_F(BackupTest, RefusedDestinationsLeaveEverythingAsItWas) {
    const std::string before = licences_in(db);
    std::filesystem::create_symlink(db, dir.file("link.db"));
    const std::vector<std::string> destinations = {db, dir.file("link.db"),
                                                   dir.file("no-such-folder/copy.db"), dir.path().string()};
    for (const std::string& destination : destinations) {
        fake.messages.shown.clear();
        fake.dialogs.answers = {destination};
        backup_database(db, platform);
        EXPECT_EQ(shown(),
                  (std::vector<ShownMessage>{
                      {"Error!", "Could not back up database to:\n" + destination, IconKind::stop}}));
    }
    EXPECT_EQ(licences_in(db), before);
    EXPECT_TRUE(fake.services.sounds.empty());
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
    {
        FaultVfs vfs;
        vfs.faults.write_budget = 0; // the disk is full: the checkpoint cannot write the file
        fake.dialogs.answers = {copy};
        backup_database(db, platform);
    }
    sqlite3_close(other);
    EXPECT_EQ(shown(), (std::vector<ShownMessage>{
                           {"Error!", "Could not back up database to:\n" + copy, IconKind::stop}}));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(licences_in(db), "Zeta/QUJD beta/- InLog/-");
}

TEST_F(BackupTest, CancelDoesNothing) {
    fake.dialogs.answers = {""};
    backup_database(db, platform);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"tsr_licenses.db"}));
}

} // namespace
} // namespace tessaroll::testing
