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
    std::function<void(const std::string& database, const std::string& target, FakePlatform&)> run;
    std::function<ShownMessage(const std::string& target)> failure;
};

const std::vector<Writer>& writers() {
    static const std::vector<Writer> all = {
        {"csv",
         [](const std::string& database, const std::string& target, FakePlatform& fake) {
             fake.dialogs.answers = {target};
             export_csv(database, fake.platform());
         },
         [](const std::string& target) {
             return ShownMessage{"Error!", "Could not write file: " + target, IconKind::stop};
         }},
        {"json",
         [](const std::string& database, const std::string& target, FakePlatform& fake) {
             fake.dialogs.answers = {target};
             export_json(database, fake.platform());
         },
         [](const std::string& target) {
             return ShownMessage{"Error!", "Could not write file: " + target, IconKind::stop};
         }},
        {"attachment",
         [](const std::string& database, const std::string& target, FakePlatform& fake) {
             fake.dialogs.answers = {target};
             save_attachment(database, 1, fake.platform());
         },
         [](const std::string& target) {
             return ShownMessage{"Error!", "Could not write file: " + target, IconKind::stop};
         }},
        {"backup",
         [](const std::string& database, const std::string& target, FakePlatform& fake) {
             fake.dialogs.answers = {target};
             backup_database(database, fake.platform());
         },
         [](const std::string& target) {
             return ShownMessage{"Error!", "Could not back up database to:\n" + target, IconKind::stop};
         }},
        {"calendar",
         [](const std::string& database, const std::string& target, FakePlatform& fake) {
             write_calendar_reminder(target, "Foo", 1738281600, fake.platform(), database);
         },
         [](const std::string&) {
             return ShownMessage{"Error!", "Could not generate Calendar file!\n", IconKind::stop};
         }},
    };
    return all;
}

class FileSafetyTest : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        exec("INSERT INTO licenses (id, app_name, license_key, attachment_blob, attachment_filename, "
             "attachment_extension) VALUES (1, 'Tool', 'SECRET-KEY', 'cmVjZWlwdA==', 'receipt.pdf', 'pdf')");
    }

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
    ASSERT_TRUE(std::filesystem::exists(db + "-wal") && std::filesystem::exists(db + "-shm"));

    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_symlink(db, dir.file("link.db"));
    std::filesystem::create_hard_link(db, dir.file("hard.db"));
    std::filesystem::create_directory_symlink(dir.path(), dir.file("folder-link"));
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
    const auto before = entry_names(dir.path());
    for (const Writer& writer : writers()) {
        for (const std::string& target : targets) {
            const std::string context = std::string(writer.name) + " onto " + target;
            FakePlatform fake;
            writer.run(db, target, fake);
            EXPECT_EQ(fake.messages.shown, std::vector<ShownMessage>{writer.failure(target)}) << context;
            EXPECT_TRUE(fake.services.launches.empty()) << context;
            EXPECT_EQ(entry_names(dir.path()), before) << context;
            expect_register_whole(context);
        }
    }
    EXPECT_EQ(single("SELECT COUNT(*) FROM licenses"), "2");
}

TEST_F(FileSafetyTest, OnlyARegularFileIsReplaced) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.file("elsewhere"), dir.file("dangling"));
    for (const Writer& writer : writers()) {
        for (const std::string& target : {fifo, dir.file("dangling"), dir.path().string()}) {
            const std::string context = std::string(writer.name) + " onto " + target;
            FakePlatform fake;
            writer.run(db, target, fake);
            EXPECT_EQ(fake.messages.shown, std::vector<ShownMessage>{writer.failure(target)}) << context;
        }
        EXPECT_TRUE(std::filesystem::is_fifo(fifo));
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));
    }
}

TEST_F(FileSafetyTest, ANewFileIsTheOwnersOnlyAndReplacesTheOldOneWhole) {
    const mode_t saved = umask(022);
    for (const Writer& writer : writers()) {
        const std::string target = dir.file(std::string("out-") + writer.name);
        write_file(target, "an older file of that name, readable by all");
        ASSERT_EQ(chmod(target.c_str(), 0644), 0);
        FakePlatform fake;
        writer.run(db, target, fake);
        EXPECT_TRUE(std::none_of(fake.messages.shown.begin(), fake.messages.shown.end(),
                                 [](const ShownMessage& box) { return box.icon == IconKind::stop; }))
            << writer.name;
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << writer.name;
        EXPECT_EQ(read_file(target).find("an older file"), std::string::npos) << writer.name;
    }
    umask(saved);
}

TEST_F(FileSafetyTest, AFailedWriteLeavesThePreviousFileAndNothingElse) {
    const struct {
        WriteFault::Point point;
        int error;
        std::int64_t after;
    } faults[] = {
        {WriteFault::Point::write, ENOSPC, 0},
        {WriteFault::Point::write, EFBIG, 3}, // stops inside even the shortest file
        {WriteFault::Point::fsync, EIO, 0},
        {WriteFault::Point::rename, EIO, 0},
    };
    for (const Writer& writer : writers()) {
        for (const auto& fault : faults) {
            const std::string context = std::string(writer.name) + " with fault " +
                                        std::to_string(static_cast<int>(fault.point)) + "/" +
                                        std::to_string(fault.error);
            const std::string target = dir.file("previous");
            write_file(target, "the previous file");
            const auto before = entry_names(dir.path());
            FakePlatform fake;
            {
                const WriteFault armed(fault.point, fault.error, fault.after);
                writer.run(db, target, fake);
            }
            EXPECT_EQ(fake.messages.shown, std::vector<ShownMessage>{writer.failure(target)}) << context;
            EXPECT_TRUE(fake.services.launches.empty()) << context;
            EXPECT_EQ(read_file(target), "the previous file") << context;
            EXPECT_EQ(entry_names(dir.path()), before) << context;
            expect_register_whole(context);
        }
    }
}

} // namespace
} // namespace tessaroll::testing
