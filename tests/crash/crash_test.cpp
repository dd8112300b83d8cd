// kill -9 in the middle of an import, an attach, a save, an export and a backup, at steps
// drawn with a fixed seed from all the steps the operation takes: the register stays whole, in
// a state the operation passes through, and no file is ever partly written at its name.

#include "child_process.h"
#include "store/schema.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tessaroll::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// One crash_child run: killed is set only by SIGKILL, status only on a normal exit, and out holds
// what the child printed on standard output.
struct ChildRun {
    bool killed = false;
    int status = -1;
    std::string out;
};

// Prepends the crash_child binary and KILL_AT to the arguments, waits for the child and decodes
// its wait status; if the child cannot start, a failure is recorded and the default ChildRun
// returns, with killed false and status -1.
ChildRun run_child(const TempDir& dir, std::int64_t kill_at, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {CRASH_CHILD, std::to_string(kill_at)});
    const std::string out_path = dir.file("child.out");
    // Standard output goes to a file so the "steps N" line can be read once the child has exited.
    const int status = run_and_wait(arguments, current_environment(), out_path, dir.file("child.err"));
    ChildRun run;
    if (status == -1) {
        ADD_FAILURE() << "cannot start " << CRASH_CHILD;
        return run;
    }
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // A killed run gets status -1, so it never matches the 0 a full run is expected to return.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(out_path);
    return run;
}

// Every row and column SQL reads, without the code under test; NULL reads "<null>".
Rows rows_of(const std::string& db, const char* sql) {
    Rows rows;
    sqlite3* handle = nullptr;
    // A database that cannot be opened yields a single marker row, which equals no real table and
    // so fails every comparison.
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return {{"<cannot open>"}};
    }
    sqlite3_stmt* statement = nullptr;
    // If the SQL fails to prepare, SQLite leaves statement null, so the loop reads nothing and no
    // rows are returned.
    sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // Every value is read as text, so numbers compare by their text form; taking the byte
            // count keeps any embedded NUL bytes.
            row.emplace_back(text ? std::string(text, sqlite3_column_bytes(statement, column)) : "<null>");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

Rows table_of(const std::string& db) {
    // Ordered by id, so two reads of the same contents compare equal.
    return rows_of(db, "SELECT * FROM licenses ORDER BY id");
}

// The licences with their identities, change stamps and deletions.
Rows register_of(const std::string& db) {
    // The rows of all five queries are appended in turn, each query in its own order, so two
    // registers compare equal when every table matches.
    Rows rows = table_of(db);
    for (const char* sql : {"SELECT * FROM tsr_identity ORDER BY license_id",
                            "SELECT uuid, field, stamp, device FROM tsr_stamps ORDER BY uuid, field",
                            "SELECT uuid, stamp, device FROM tsr_tombstones ORDER BY uuid",
                            "SELECT uuid, app_name FROM tsr_graveyard ORDER BY uuid"}) {
        const Rows more = rows_of(db, sql);
        rows.insert(rows.end(), more.begin(), more.end());
    }
    return rows;
}

std::string integrity_of(const std::string& db) {
    sqlite3* handle = nullptr;
    std::string result = "<cannot open>";
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &statement, nullptr);
        result = statement && sqlite3_step(statement) == SQLITE_ROW
                     ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                     : sqlite3_errmsg(handle);
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return result;
}

int trial_count() {
    const char* set = std::getenv("TESSAROLL_CRASH_TRIALS");
    // TESSAROLL_CRASH_TRIALS sets the kills per operation; unset, zero, negative or non-numeric
    // values fall back to 30.
    return set != nullptr && std::atoi(set) > 0 ? std::atoi(set) : 30;
}

class CrashTest : public ::testing::Test {
  protected:
    TempDir dir;
    // The template lives in the fixture's directory; work, holding the register and the out
    // folder, is rebuilt before every run.
    std::string template_db = dir.file("template.db");
    std::string work = dir.file("work");
    std::string db = work + "/tsr_licenses.db";
    std::string out = work + "/out";

    void SetUp() override {
        bootstrap_database(template_db);
        bootstrap_database(template_db);
        sqlite3* handle = nullptr;
        // Three rows: row 1 with no attachment, row 2 with an attachment and its checksum, row 3
        // with a NULL platform; the tests below address these ids.
        ASSERT_EQ(sqlite3_open(template_db.c_str(), &handle), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(
                handle,
                "INSERT INTO licenses (id, vendor, category, app_name, version, licensee, license_key, "
                "notes, type, expiry_date, app_type, cost, currency_code, platform, os_version, "
                "license_interval, architecture, calendar_enabled, attachment_blob, attachment_filename, "
                "attachment_extension, attachment_checksum) VALUES "
                "(1, 'Adobe', 'Graphics & Design', 'Photoshop', '24.1', 'Ann', 'PS-KEY', 'typed notes', "
                "'Subscription', '2030-01-01', 'Desktop App', 10, 'EUR', '', '12', 'Monthly', 'Intel x64', "
                "0, NULL, NULL, NULL, NULL), "
                "(2, '', 'Business', 'Sketch', '', 'Bob', 'SK-2', '', 'Lifetime', '2038-01-01', "
                "'Desktop App', 25.5, 'USD', 'macOS', '12.0', 'None', 'Universal', 0, 'b2xk', 'old.txt', "
                "'txt', '149603e6c03516362a8da23f624db945'), "
                "(3, 'Acme', 'Productivity', 'Tool', '1', 'Cy', '', '', 'Lifetime', '2038-01-01', "
                "'Menu Bar App', 0, 'USD', NULL, '11', 'None', 'Intel x64', 0, NULL, NULL, NULL, NULL)",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(handle);
        // No -wal file is left beside the template, so copying the main file alone gives each run
        // the whole register.
        ASSERT_FALSE(std::filesystem::exists(template_db + "-wal"));
    }

    // The register as it was before the operation, and an empty output folder.
    void fresh_register() {
        // Removing work also removes the register's -wal, -shm or journal files and anything the
        // last run left in out, so no trial sees another's leftovers.
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(out);
        // copy_file fails when the target exists by default, which the remove_all above rules out.
        std::filesystem::copy_file(template_db, db);
    }

    // The register as the operation leaves it when it runs to its end.
    Rows state_after(const std::vector<std::string>& arguments) {
        fresh_register();
        // KILL_AT 0 lets the child run to its end.
        const ChildRun run = run_child(dir, 0, arguments);
        EXPECT_EQ(run.status, 0) << run.out;
        return table_of(db);
    }

    std::vector<std::string> output_folder() { return entry_names(out); }

    // Kills the operation before steps drawn with SEED from all the steps it takes, each time
    // from a fresh register that PREPARE completes; after each kill the register must be whole,
    // and CHECK looks at what else the kill left.
    void kill_trials(const std::string& name, unsigned seed, int trials,
                     const std::vector<std::string>& arguments, const std::function<void()>& prepare,
                     const std::function<void()>& check) {
        fresh_register();
        prepare();
        // A full run first, only to learn how many steps the operation takes.
        const ChildRun whole = run_child(dir, 0, arguments);
        ASSERT_EQ(whole.status, 0) << whole.out;
        ASSERT_TRUE(whole.out.starts_with("steps ")) << whole.out;
        // The count follows "steps ", six characters into the output.
        const std::int64_t steps = std::atoll(whole.out.c_str() + 6);
        ASSERT_GT(steps, 0);

        // A fixed seed draws the same steps on every run of the test, so a failing kill can be
        // repeated.
        std::mt19937_64 random(seed);
        // Inclusive bounds: with 40 steps, kill_at 1 dies before the first step and 40 before the
        // last.
        std::uniform_int_distribution<std::int64_t> step(1, steps);
        int kills = 0;
        for (int trial = 0; trial < trials; ++trial) {
            // Draws may repeat, so trials need not hit distinct steps.
            const std::int64_t kill_at = step(random);
            SCOPED_TRACE(name + " killed before step " + std::to_string(kill_at) + " of " +
                         std::to_string(steps));
            fresh_register();
            prepare();
            const ChildRun run = run_child(dir, kill_at, arguments);
            // Every drawn step lies within the full run's count, so each trial should die by
            // SIGKILL; kills counts the ones that did.
            EXPECT_TRUE(run.killed) << run.out;
            kills += run.killed ? 1 : 0;
            // Every kill must leave a database that passes SQLite's integrity check, before CHECK
            // looks further.
            EXPECT_EQ(integrity_of(db), "ok");
            check();
        }
        std::cout << name << ": " << kills << " kills in " << trials << " trials over " << steps
                  << " steps\n";
    }

    // Expects the register to be in one of STATES; counts which.
    void expect_one_of(const std::vector<Rows>& states, std::set<std::size_t>& seen) {
        // The position of the matching state is recorded, so the summary shows which of the
        // allowed states kills landed in.
        const auto found = std::find(states.begin(), states.end(), table_of(db));
        EXPECT_NE(found, states.end()) << "the register is in no state the operation passes through";
        if (found != states.end())
            seen.insert(static_cast<std::size_t>(found - states.begin()));
    }
};

TEST_F(CrashTest, ImportStoresAllItsLinesOrNone) {
    // The first data line repeats row 1's app and version; eleven new lines follow, New 2 to New
    // 12.
    const std::string scan = dir.file("scan.csv");
    std::string text = "displayname,version,apptype,architecture,vendor,appstorecategory,minos\n"
                       "Photoshop,24.1,Menu Bar App,Universal,Adobe,Games,14\n";
    for (int i = 2; i <= 12; ++i)
        text += "New " + std::to_string(i) + ",1." + std::to_string(i) + ",Font,arm64,Vendor,News,10\n";
    write_file(scan, text);
    const std::vector<std::string> arguments = {"cli", db, "import-scan", scan};
    // One transaction: after a kill the register holds none of the file's lines or all of them.
    const std::vector<Rows> states = {table_of(template_db), state_after(arguments)};
    std::set<std::size_t> seen;
    kill_trials(
        "import", 20251214, trial_count(), arguments, [] {}, [&] { expect_one_of(states, seen); });
    std::cout << "import: " << seen.size() << " of " << states.size() << " states seen\n";
}

TEST_F(CrashTest, AttachReplacesTheOldAttachmentWholeOrNotAtAll) {
    const std::string file = dir.file("manual.pdf");
    // 200000 bytes from a generator seeded with 7, so the full run and every trial attach
    // identical bytes.
    std::string bytes(200000, '\0');
    std::mt19937 random(7);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    write_file(file, bytes);
    // Row 2 already has an attachment, which this replaces.
    const std::vector<std::string> arguments = {"cli", db, "attach", "2", file};
    const std::vector<Rows> states = {table_of(template_db), state_after(arguments)};
    std::set<std::size_t> seen;
    kill_trials(
        "attach", 20251215, trial_count(), arguments, [] {}, [&] { expect_one_of(states, seen); });
    std::cout << "attach: " << seen.size() << " of " << states.size() << " states seen\n";
}

TEST_F(CrashTest, SaveWritesTheRowWholeAndTheReminderWholeOrNotAtAll) {
    // The reminder is written into out, so the folder check below sees any temporary file left
    // beside it.
    const std::string reminder = out + "/License_Edited App.ics";
    const std::vector<std::string> arguments = {"save", db, "1", reminder};
    // Run as PREPARE before each trial: a kill while the reminder is written must leave this file
    // or a whole new one.
    const auto earlier_reminder = [&] { write_file(reminder, "an earlier reminder"); };
    fresh_register();
    earlier_reminder();
    ASSERT_EQ(run_child(dir, 0, arguments).status, 0);
    // Allowed row states: the template, and the register after the full save.
    const std::vector<Rows> states = {table_of(template_db), table_of(db)};
    const std::string whole = read_file(reminder);
    // The full run's reminder, whose size and framing identify a whole new reminder after a kill.
    ASSERT_TRUE(whole.starts_with("BEGIN:VCALENDAR\r\n") && whole.ends_with("\r\nEND:VCALENDAR")) << whole;

    std::set<std::size_t> seen;
    int new_reminders = 0;
    kill_trials("save", 20251216, trial_count(), arguments, earlier_reminder, [&] {
        expect_one_of(states, seen);
        // The earlier reminder or a whole new one (its UID is new each time).
        const std::string now = read_file(reminder);
        // The bytes differ from run to run, so a renewed file is recognised by the full run's size
        // and its VCALENDAR opening and closing lines.
        const bool renewed = now.size() == whole.size() && now.starts_with("BEGIN:VCALENDAR\r\n") &&
                             now.ends_with("\r\nEND:VCALENDAR");
        EXPECT_TRUE(now == "an earlier reminder" || renewed) << now;
        new_reminders += renewed ? 1 : 0;
        // The next save leaves nothing of the killed one behind.
        EXPECT_EQ(run_child(dir, 0, arguments).status, 0);
        // After that run, out holds the reminder and nothing else.
        EXPECT_EQ(output_folder(), std::vector<std::string>{"License_Edited App.ics"});
    });
    std::cout << "save: " << seen.size() << " of 2 row states seen, " << new_reminders << " new reminders\n";
}

TEST_F(CrashTest, ExportAndBackupLeaveTheEarlierFileOrTheWholeNewOne) {
    const std::string target = out + "/licences";
    const auto earlier_file = [&] { write_file(target, "an earlier file"); };
    unsigned seed = 20251217;
    // Both commands write to the same target with the same PREPARE; the seed rises by one per
    // command, and each gets half the trials, at least one.
    for (const std::string command : {"export-json", "backup"}) {
        const std::vector<std::string> arguments = {"cli", db, command, target};
        fresh_register();
        ASSERT_EQ(run_child(dir, 0, arguments).status, 0);
        const std::string whole = read_file(target);
        int replaced = 0;
        int left_behind = 0;
        kill_trials(command, seed++, std::max(1, trial_count() / 2), arguments, earlier_file, [&] {
            // Export and backup only read the register, so after a kill it must still equal the
            // template.
            EXPECT_EQ(table_of(db), table_of(template_db));
            const std::string now = read_file(target);
            EXPECT_TRUE(now == "an earlier file" || now == whole) << "a partial file at the name";
            replaced += now == whole ? 1 : 0;
            // Anything in out besides the target is a temporary file the killed writer left.
            left_behind += output_folder().size() > 1 ? 1 : 0;
            // The killed writer's temporary file goes with the next write to that name.
            EXPECT_EQ(run_child(dir, 0, arguments).status, 0);
            EXPECT_EQ(output_folder(), std::vector<std::string>{"licences"});
        });
        std::cout << command << ": " << replaced << " kills after the new file was in place, " << left_behind
                  << " left a temporary file, removed by the next write\n";
    }
}

// A merge writes its one transaction or nothing: the register holds the licences, stamps and
// deletions from before or those from after, never some of each.
TEST_F(CrashTest, MergeWritesEveryLicenceOrNone) {
    const std::string other = dir.file("other/tsr_licenses.db");
    std::filesystem::create_directories(dir.file("other"));
    std::filesystem::copy_file(template_db, other);
    ASSERT_TRUE(bootstrap_database(other)); // another machine's copy: a device of its own
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &handle), SQLITE_OK);
    // On the other copy: row 1 edited, row 3 deleted, row 2's attachment replaced, a row added,
    // then a TRUNCATE checkpoint so the main file holds every change before it is read.
    ASSERT_EQ(
        sqlite3_exec(handle,
                     "UPDATE licenses SET cost = 99, notes = 'there' WHERE id = 1; DELETE FROM licenses "
                     "WHERE id = 3; UPDATE licenses SET attachment_blob = 'bmV3', attachment_checksum = "
                     "'c2' WHERE id = 2; INSERT INTO licenses (app_name, version, vendor) VALUES ('Added "
                     "There', '1', 'V'); PRAGMA wal_checkpoint(TRUNCATE)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(handle);

    const std::vector<std::string> arguments = {"cli", db, "merge", other};
    fresh_register();
    // before and after span licences, identities, stamps, deletions and graveyard, not just the
    // licences table.
    const Rows before = register_of(db);
    ASSERT_EQ(run_child(dir, 0, arguments).status, 0);
    const Rows after = register_of(db);
    ASSERT_NE(before, after);
    // Three licences after the merge: rows 1 and 2 and the added one, with row 3 gone.
    ASSERT_EQ(table_of(db).size(), 3u);
    int merged = 0;
    kill_trials(
        "merge", 20251218, trial_count(), arguments, [] {},
        [&] {
            const Rows now = register_of(db);
            EXPECT_TRUE(now == before || now == after) << "the register is neither as before nor as after";
            merged += now == after ? 1 : 0;
            // A kept copy left at its name is whole: the register as it was.
            for (const std::string& name : entry_names(work)) {
                // The -wal, -shm and -journal files beside a kept copy are not registers of their
                // own and are skipped.
                const bool companion =
                    name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
                // Any other file whose name contains .before-merge- is opened as a register and
                // must hold exactly the state from before the merge.
                if (name.find(".before-merge-") != std::string::npos && !companion) {
                    EXPECT_EQ(register_of(work + "/" + name), before) << name;
                }
            }
        });
    std::cout << "merge: " << merged << " kills after the merge was committed\n";
}

} // namespace
} // namespace tessaroll::testing
