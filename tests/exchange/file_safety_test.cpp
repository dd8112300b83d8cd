/*
 * Checks that every exchange writer (CSV and JSON export, attachment save, database backup and
 * calendar reminder) writes to a path the user chose without harming the register or leaving stray
 * files. Each test walks the writers() table, runs each writer against one or more targets, and
 * compares the returned message with error(writer.failure(target)). The fixture seeds one licence
 * with a key and an attachment, and expect_register_whole confirms after each attempt that the
 * database passes its integrity check and still holds that key. The fault test arms a FileFault
 * around a single call, so the injected write, fsync or rename error lasts only for that call.
 */
#include "exchange/attachments.h"
#include "exchange/backup.h"
#include "exchange/calendar_reminder.h"
#include "exchange/csv_export.h"
#include "exchange/json_export.h"
#include "exchange_fixture.h"
#include "fault_injection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

namespace tessaroll::testing {
namespace {

// Every writer of the exchange, run onto a path the user chose.
struct Writer {
    const char* name;
    // Every writer is called with the register's path first and the destination second; the
    // lambdas reorder these to suit functions whose arguments come in another order.
    std::function<Outcome<>(const std::string& database, const std::string& target)> run;
    std::function<std::string(const std::string& target)> failure; // the text of its "Error!" box
};

// Built once, on the first call, as a function-local static and shared by every test; the order of
// the entries is the order the writers are tried in.
const std::vector<Writer>& writers() {
    static const std::vector<Writer> all = {
        {"csv", export_csv, [](const std::string& target) { return "Could not write file: " + target; }},
        {"json", export_json, [](const std::string& target) { return "Could not write file: " + target; }},
        {"attachment",
         [](const std::string& database, const std::string& target) {
             return write_attachment(database, "receipt", target);
         },
         [](const std::string& target) { return "Could not write file: " + target; }},
        {"backup", backup_database,
         [](const std::string& target) { return "Could not back up database to:\n" + target; }},
        {"calendar",
         [](const std::string& database, const std::string& target) {
             // The calendar writer takes the target first and the database last, unlike the
             // others, so it needs its own adapter.
             return write_calendar_reminder(target, "Foo", 1738281600, database);
         },
         [](const std::string&) { return std::string("Could not generate Calendar file!\n"); }},
    };
    return all;
}

// The whole message is compared in the tests, so title, text and kind must all match for a refusal
// to pass.
Message error(const std::string& text) {
    return {.title = "Error!", .text = text, .kind = MessageKind::failure};
}

class FileSafetyTest : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // Gives each test one licence whose key and attachment columns the writers read, and whose
        // key expect_register_whole checks afterwards.
        exec("INSERT INTO licenses (id, app_name, license_key, attachment_blob, attachment_filename, "
             "attachment_extension) VALUES (1, 'Tool', 'SECRET-KEY', 'cmVjZWlwdA==', 'receipt.pdf', 'pdf')");
    }

    // Run after every attempted write: the database must not be corrupted and the seeded key must
    // be unchanged; context names the writer and target in any failure.
    void expect_register_whole(const std::string& context) {
        EXPECT_EQ(single("PRAGMA integrity_check"), "ok") << context;
        EXPECT_EQ(single("SELECT license_key FROM licenses WHERE id=1"), "SECRET-KEY") << context;
    }
};

TEST_F(FileSafetyTest, NoWriterTouchesTheRegisterWhicheverNameReachesIt) {
    // Another connection keeps its -wal and -shm files in place.
    auto holder = Connection::open(db);
    ASSERT_TRUE(holder);
    ASSERT_TRUE(holder->execute("INSERT INTO licenses (app_name) VALUES ('in the log')"));
    // Without these files present, the -wal and -shm targets below would only test a missing path,
    // not the engine's live files.
    ASSERT_TRUE(std::filesystem::exists(db + "-wal") && std::filesystem::exists(db + "-shm"));

    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_symlink(db, dir.file("link.db"));
    std::filesystem::create_hard_link(db, dir.file("hard.db"));
    std::filesystem::create_directory_symlink(dir.path(), dir.file("folder-link"));
    // Each entry reaches the database or one of its journal files by a different route: directly,
    // by symbolic link, by hard link, through "..", and through a linked folder.
    const std::vector<std::string> targets = {
        db,
        db + "-wal",
        db + "-shm",
        db + "-journal", // absent now, the engine's file in the other journal mode
        dir.file("link.db"),
        dir.file("hard.db"),
        dir.file("sub/../tsr_licenses.db"),
        dir.file("folder-link/tsr_licenses.db-wal"),
    };
    // The folder's listing before any write; each attempt must leave it the same, with no
    // temporary or partial file behind.
    const auto before = entry_names(dir.path());
    for (const Writer& writer : writers()) {
        for (const std::string& target : targets) {
            const std::string context = std::string(writer.name) + " onto " + target;
            EXPECT_EQ(writer.run(db, target).message(), error(writer.failure(target))) << context;
            EXPECT_EQ(entry_names(dir.path()), before) << context;
            expect_register_whole(context);
        }
    }
    // Two rows, the seeded licence and the one inserted through holder, so no writer added,
    // dropped or replaced a row.
    EXPECT_EQ(single("SELECT COUNT(*) FROM licenses"), "2");
}

TEST_F(FileSafetyTest, OnlyARegularFileIsReplaced) {
    const std::string fifo = dir.file("fifo");
    // A named pipe, a symlink to a missing file and the folder itself are all targets that are not
    // regular files; every writer must refuse all three.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.file("elsewhere"), dir.file("dangling"));
    for (const Writer& writer : writers()) {
        for (const std::string& target : {fifo, dir.file("dangling"), dir.path().string()}) {
            const std::string context = std::string(writer.name) + " onto " + target;
            EXPECT_EQ(writer.run(db, target).message(), error(writer.failure(target))) << context;
        }
        EXPECT_TRUE(std::filesystem::is_fifo(fifo));
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling")));
        // Had a writer followed the dangling link, it would have created "elsewhere".
        EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));
    }
}

TEST_F(FileSafetyTest, ANewFileIsTheOwnersOnlyAndReplacesTheOldOneWhole) {
    // With umask 022 a plain create would give 0644, so the 0600 check below shows that the
    // writers set the mode themselves.
    const mode_t saved = umask(022);
    for (const Writer& writer : writers()) {
        const std::string target = dir.file(std::string("out-") + writer.name);
        write_file(target, "an older file of that name, readable by all");
        // The old file is readable by all; a writer that truncated it in place would keep that
        // 0644 mode.
        ASSERT_EQ(chmod(target.c_str(), 0644), 0);
        EXPECT_TRUE(writer.run(db, target)) << writer.name;
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << writer.name;
        // None of the old text remains, so the file was replaced whole and not partly overwritten.
        EXPECT_EQ(read_file(target).find("an older file"), std::string::npos) << writer.name;
    }
    umask(saved);
}

TEST_F(FileSafetyTest, AFailedWriteLeavesThePreviousFileAndNothingElse) {
    // Each fault names the step to fail, the errno to report and the count handed to FileFault.
    const struct {
        FileFault::Point point;
        int error;
        std::int64_t after;
    } faults[] = {
        {FileFault::Point::write, ENOSPC, 0},
        {FileFault::Point::write, EFBIG, 3}, // stops inside even the shortest file
        {FileFault::Point::fsync, EIO, 0},
        {FileFault::Point::rename, EIO, 0},
    };
    for (const Writer& writer : writers()) {
        for (const auto& fault : faults) {
            const std::string context = std::string(writer.name) + " with fault " +
                                        std::to_string(static_cast<int>(fault.point)) + "/" +
                                        std::to_string(fault.error);
            const std::string target = dir.file("previous");
            write_file(target, "the previous file");
            const auto before = entry_names(dir.path());
            std::optional<Message> told;
            {
                // Scoped to this one call, so the fault is disarmed before the checks below read
                // files.
                const FileFault armed(fault.point, fault.error, fault.after);
                told = writer.run(db, target).message();
            }
            EXPECT_EQ(told, error(writer.failure(target))) << context;
            EXPECT_EQ(read_file(target), "the previous file") << context;
            // No temporary file from the failed attempt remains in the folder.
            EXPECT_EQ(entry_names(dir.path()), before) << context;
            expect_register_whole(context);
        }
    }
}

} // namespace
} // namespace tessaroll::testing
