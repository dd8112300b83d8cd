/*
 * Runs the command-line tool against a register whose storage is made to fail, and checks that
 * each failure exits with status 1, reports the engine's or the file system's reason and leaves
 * the rows and the database file as they were. Engine faults come from a FaultVfs set for one run,
 * file faults from a FileFault armed for one run, and lock contention from a WriteLockHolder with
 * an open write transaction on a second connection. Each check compares a snapshot() taken before
 * the fault with one taken after, and the engine-level tests also run SQLite's integrity check.
 * Special targets, a FIFO and the register's own files, must be refused without being changed.
 */
#include "cli_fixture.h"
#include "fault_injection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace tessaroll::testing {
namespace {

// Adds only a helper that lists the names in the test directory, so a failed file write can be
// shown to leave no stray file behind.
class FaultTest : public CliTest {
  protected:
    std::vector<std::string> entries() { return entry_names(dir.path()); }
};

// Another program that holds the write lock until it ends.
class WriteLockHolder {
  public:
    // Opens its own connection and starts a write transaction at once: BEGIN IMMEDIATE takes the
    // write lock, and the uncommitted insert keeps it until the destructor closes the connection.
    explicit WriteLockHolder(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        // ok_ is true only if both statements succeeded, which also shows the licences table
        // exists; a test that asserts ok() knows the lock is really held.
        ok_ = sqlite3_exec(db_, "BEGIN IMMEDIATE; INSERT INTO licenses (app_name) VALUES ('held')", nullptr,
                           nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLockHolder() { sqlite3_close(db_); } // the open transaction is rolled back
    bool ok() const { return ok_; }

  private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};

// Crosses every fault with every writing command, 4 times 8 giving 32 runs, each compared against
// the one snapshot taken before the loops.
TEST_F(FaultTest, EveryCommandThatChangesRowsFailsWholeAndSaysWhy) {
    const std::string scan = dir.file("scan.csv");
    // Two data lines after the header, so a failing import reports 2 of 2 lines.
    write_file(scan, "displayname,version,apptype,architecture,vendor,appstorecategory,minos\n"
                     "Photoshop,24.1,Desktop App,arm64,Adobe,Games,14\nNew App,1,Font,arm,V,News,10\n");
    const std::string attachment = dir.file("manual.pdf");
    // A 300000-byte file, so attach has a large blob to write.
    write_file(attachment, std::string(300000, 'm'));

    // The expected text up to where the engine's own reason starts; an empty prefix marks
    // import-scan, which reports on standard output instead.
    const struct {
        std::vector<std::string> arguments;
        std::string error_before_reason; // on standard error, the engine's reason after it
    } commands[] = {
        {{"add"}, "tessaroll-cli: the new licence could not be stored: "},
        {{"duplicate", "1"}, "tessaroll-cli: licence 1 could not be copied: "},
        {{"delete", "3"}, "Error!\nThe license could not be deleted: "},
        {{"set", "1", "notes=changed"}, "Error!\nThe license could not be saved: "},
        {{"delete-all", "--yes"}, "Error!\nThe licenses could not be deleted: "},
        {{"import-scan", scan}, ""},
        {{"attach", "3", attachment}, "Error!\nThe attachment failed: "},
        {{"detach", "2"}, "tessaroll-cli: the attachment of licence 2 could not be removed: "},
    };
    // Each fault pairs an engine setting with the reason SQLite gives for it: a write budget of 0
    // or 2000 both surface as a full disk, a write error code as a disk I/O error, and a held lock
    // as a locked database.
    const struct {
        const char* name;
        EngineFaults faults;
        bool hold_lock;
        std::string reason;
    } faults[] = {
        {"full disk", {.write_budget = 0}, false, "database or disk is full"},
        {"full during the write", {.write_budget = 2000}, false, "database or disk is full"},
        {"I/O error", {.write_budget = 0, .write_error = SQLITE_IOERR_WRITE}, false, "disk I/O error"},
        {"locked", {}, true, "database is locked"},
    };
    const Rows before = snapshot();
    for (const auto& fault : faults) {
        for (const auto& command : commands) {
            const std::string context = std::string(fault.name) + ": " + command.arguments[0];
            CliResult result;
            {
                // The inner block destroys the FaultVfs and any lock holder before the checks
                // below read the register.
                FaultVfs vfs;
                std::unique_ptr<WriteLockHolder> holder;
                if (fault.hold_lock) {
                    holder = std::make_unique<WriteLockHolder>(db);
                    ASSERT_TRUE(holder->ok());
                }
                // Faults are set only after the holder has its lock, so they apply to the
                // command's run and not to the holder's setup.
                vfs.faults = fault.faults;
                result = run(command.arguments);
            }
            EXPECT_EQ(result.status, 1) << context;
            if (command.error_before_reason.empty()) // the import counts its failed lines
                EXPECT_NE(result.out.find("Some licenses could not be imported (2 of 2 lines).\n" +
                                          fault.reason + "\n"),
                          std::string::npos)
                    << context << result.out;
            else
                EXPECT_NE(result.err.find(command.error_before_reason + fault.reason + "\n"),
                          std::string::npos)
                    << context << "\n"
                    << result.err;
            // Nothing partial stays: a command that fails part way must leave the rows exactly as
            // before.
            EXPECT_EQ(snapshot(), before) << context;
            EXPECT_EQ(rows("PRAGMA integrity_check"), (Rows{{"ok"}})) << context;
        }
    }
}

// Save's checks come before the write lock: a refusal is told at once, not "database is locked".
TEST_F(FaultTest, SetRefusesWhatSaveRefusesWhileAnotherWriterHoldsTheLock) {
    // Three refusals Save makes on its own: a name of only spaces, a negative cost, and licence 3
    // given the name and version licence 1 already has.
    const struct {
        std::vector<std::string> arguments;
        std::string refusal;
    } cases[] = {
        {{"set", "1", "app_name=   "}, "An App name is required!\n"},
        {{"set", "1", "cost=-1"}, "The Cost or Price Paid cannot be negative!\n"},
        {{"set", "3", "app_name=Photoshop", "version=24.1"},
         "A duplicate license was detected for the App name and/or version.\n"},
    };
    ASSERT_EQ(run({"set", "1", "notes=ready"}).status, 0); // the register brought up to date first
    // The lock stays held through every case, so a case that reached the write would report a
    // locked database instead of its refusal.
    const WriteLockHolder holder(db);
    ASSERT_TRUE(holder.ok());
    for (const auto& c : cases) {
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, 1) << c.refusal;
        // The whole of standard error is compared, so the refusal must be the only message.
        EXPECT_EQ(result.err, "Error!\n" + c.refusal);
    }
}

TEST_F(FaultTest, EveryReadThatFailsIsAFailureNeverAnEmptyRegister) {
    // set is among the reads: with reads failing it must fail too rather than act on nothing.
    const std::vector<std::vector<std::string>> commands = {
        {"list"},      {"list", "--json"},    {"list", "--search", "x"},
        {"show", "1"}, {"expired"},           {"expiring", "--days", "9999"},
        {"analytics"}, {"expired", "--json"}, {"set", "1", "notes=x"}};
    for (const auto& command : commands) {
        CliResult result;
        {
            FaultVfs vfs;
            vfs.faults.read_error = SQLITE_IOERR_READ;
            result = run(command);
        }
        EXPECT_EQ(result.status, 1) << command[0];
        // A tab would mean table rows were printed and a bracket a JSON array; neither may appear.
        EXPECT_EQ(result.out.find('\t'), std::string::npos) << command[0] << ": " << result.out;
        EXPECT_EQ(result.out.find('['), std::string::npos) << command[0] << ": " << result.out;
        EXPECT_NE(result.err.find("disk I/O error"), std::string::npos) << command[0] << ": " << result.err;
    }
}

// Four file faults times four writing commands; each writes over an existing file and must leave
// it and the directory as they were.
TEST_F(FaultTest, EveryFileWrittenFailsWholeAndKeepsThePreviousFile) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } commands[] = {
        {{"export-csv"}, "Error!\nCould not write file: "},
        {{"export-json"}, "Error!\nCould not write file: "},
        {{"backup"}, "Error!\nCould not back up database to:\n"},
        {{"save-attachment", "2"}, "Error!\nCould not write file: "},
    };
    const struct {
        FileFault::Point point;
        int error;
    } faults[] = {
        {FileFault::Point::write, ENOSPC},
        {FileFault::Point::write, EFBIG},
        {FileFault::Point::fsync, EIO},
        {FileFault::Point::rename, EXDEV},
    };
    // One fixed target, rewritten before each run, so every command has an earlier file to
    // replace.
    const std::string target = dir.file("earlier");
    for (const auto& fault : faults) {
        for (const auto& command : commands) {
            const std::string context = command.arguments[0] + " " + std::strerror(fault.error);
            write_file(target, "an earlier file");
            const auto before = entries();
            std::vector<std::string> arguments = command.arguments;
            arguments.push_back(target);
            CliResult result;
            {
                // The fault is armed only for the inner block, so the checks after it read files
                // normally.
                const FileFault armed(fault.point, fault.error);
                result = run(arguments);
            }
            EXPECT_EQ(result.status, 1) << context;
            // The message must end with the target's path and hold nothing more.
            EXPECT_EQ(result.err, command.error + target + "\n") << context;
            EXPECT_EQ(read_file(target), "an earlier file") << context;
            // Unchanged directory entries show that no partial or temporary file was left beside
            // the target.
            EXPECT_EQ(entries(), before) << context;
        }
    }
}

// With the shared-memory file refused, listing must still succeed quietly while adding fails with
// the engine's read-only reason.
TEST_F(FaultTest, ReadingGoesOnWhereTheEngineCannotWrite) {
    FaultVfs vfs;
    vfs.faults.shm_error = SQLITE_READONLY_DIRECTORY; // no -shm can be made beside the register
    const CliResult listed = run({"list"});
    EXPECT_EQ(listed.status, 0);
    // Three lines, one per licence in the fixture.
    EXPECT_EQ(lines_of(listed.out).size(), 3u);
    EXPECT_EQ(listed.err, "") << "reading is all the command asks";
    const CliResult added = run({"add"});
    EXPECT_EQ(added.status, 1);
    EXPECT_NE(
        added.err.find("tessaroll-cli: the new licence could not be stored: attempt to write a readonly "
                       "database\n"),
        std::string::npos)
        << added.err;
}

TEST_F(FaultTest, NoWriterTouchesTheRegister) {
    // The symlink checks that the refusal follows a link to the register, not only a path written
    // the same way.
    std::filesystem::create_symlink(db, dir.file("link.db"));
    const Rows before = snapshot();
    // Four targets times three commands gives 12 runs, every one refused with the same message.
    for (const std::string& target : {db, db + "-wal", db + "-shm", dir.file("link.db")}) {
        for (std::vector<std::string> arguments :
             {std::vector<std::string>{"export-csv"}, {"export-json"}, {"save-attachment", "2"}}) {
            arguments.push_back(target);
            const CliResult result = run(arguments);
            EXPECT_EQ(result.status, 1) << arguments[0] << " " << target;
            EXPECT_EQ(result.err, "Error!\nCould not write file: " + target + "\n") << arguments[0];
        }
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(rows("PRAGMA integrity_check"), (Rows{{"ok"}}));
}

// Opening a FIFO for reading blocks until a writer appears, so each command must check the file
// type before opening it; a hang here means it did not.
TEST_F(FaultTest, AFifoIsNeverOpenedToWaitOn) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"import-scan", fifo}, "tessaroll-cli: cannot read " + fifo + ": not a regular file\n"},
        {{"attach", "1", fifo}, "tessaroll-cli: cannot read " + fifo + ": not a regular file\n"},
        {{"export-csv", fifo}, "tessaroll-cli: cannot write " + fifo + ": not a regular file\n"},
        {{"backup", fifo}, "tessaroll-cli: cannot write " + fifo + ": not a regular file\n"},
        {{"--db", fifo, "list"},
         "Error!\nThe license database could not be created: not a regular file\n"
         "tessaroll-cli: cannot read the licences in " +
             fifo + ": not a regular file\n"},
    };
    const Rows before = snapshot();
    for (const auto& c : cases) {
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments[0];
        EXPECT_EQ(result.err, c.error) << c.arguments[0];
    }
    EXPECT_EQ(snapshot(), before);
    // The FIFO must still be a FIFO, not replaced by a regular file from the export or the backup.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

} // namespace
} // namespace tessaroll::testing
