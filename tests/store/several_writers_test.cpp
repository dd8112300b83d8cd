// Several writers on one register: what one operation reads, no other can change before it writes.

#include "fake_platform.h"
#include "store/license_merge.h"
#include "store/records.h"
#include "store/register_watch.h"
#include "store/write_transaction.h"
#include "store_fixture.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace tessaroll {
namespace {

using testing::Rows;
using testing::run_sql;
using testing::select_rows;
using testing::select_value;
using testing::StoreFixture;

// Another program's write, made without waiting: the engine's result code.
int write_without_waiting(const std::string& path, const std::string& sql) {
    // Opens its own connection with no busy timeout set, so while another connection holds the
    // write lock the statement fails at once with SQLITE_BUSY instead of waiting; the caller gets
    // that code and nothing else.
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return code;
}

// Runs SQL as another writer exactly between an operation's reads and its write, and keeps what
// the engine said to it.
class WriterInTheGap {
  public:
    // Sets the between_read_and_write hook so that each time it runs, it writes once through a
    // separate connection and records the engine's code; the lambda captures this, so the hook
    // must not outlive the object.
    WriterInTheGap(const std::string& path, std::string sql) {
        between_read_and_write = [this, path, sql = std::move(sql)] {
            results.push_back(write_without_waiting(path, sql));
        };
    }
    // Clears the hook so operations after this object ends run with no writer in the gap and make
    // no call into a destroyed object.
    ~WriterInTheGap() { between_read_and_write = nullptr; }
    // One engine code for each time the hook ran, in order.
    std::vector<int> results;
};

class SeveralWriters : public ::testing::Test {
  protected:
    StoreFixture db;
    const NewLicenseDefaults defaults{.licensee = "Jane Appleseed",
                                      .os_version_string = "Version 14.6.1 (Build 23G93)",
                                      .currency_code = "USD",
                                      .architecture = "Intel x64"};

    void SetUp() override {
        run_sql(db.path,
                "INSERT INTO licenses (id, app_name, version, vendor, notes, type, expiry_date, cost) "
                "VALUES (1, 'Tool', '1.0', 'Acme', 'first', 'Lifetime', '2038-01-01', 5)");
    }
    // Reads one column of licence 1 through a separate connection, as text; "<no row>" once the
    // row is gone.
    std::string value(const std::string& column) {
        return select_value(db.path, "SELECT " + column + " FROM licenses WHERE id=1");
    }
};

TEST_F(SeveralWriters, NoWriterSlipsInBetweenTheReadAndTheWriteOfAnyOperation) {
    const struct {
        const char* name;
        std::function<bool()> operation;
    } operations[] = {
        {"save",
         [&] {
             return bool(save_license(db.path, 1, [](const LicenseRecord& stored) {
                 LicenseRecord values = stored;
                 values.notes = "saved";
                 return Outcome<LicenseRecord>(values);
             }));
         }},
        {"add", [&] { return bool(add_license(db.path, defaults)); }},
        {"duplicate", [&] { return bool(duplicate_license(db.path, 1)); }},
    };
    // Each operation gets its own writer, destroyed at the end of the iteration, so the hook's SQL
    // runs only for that operation.
    for (const auto& operation : operations) {
        WriterInTheGap other(db.path, "UPDATE licenses SET vendor='Other' WHERE id=1");
        EXPECT_TRUE(operation.operation()) << operation.name;
        // Exactly one BUSY: the hook ran once, and the operation already held the write lock when
        // the other writer tried, so that write was refused at once.
        EXPECT_EQ(other.results, std::vector<int>{SQLITE_BUSY}) << operation.name;
        // The refused write leaves vendor as seeded; add and duplicate write new rows, so licence
        // 1 also keeps the notes the save gave it.
        EXPECT_EQ(value("vendor"), "Acme") << operation.name;
    }
    // Once they are done, the other writer's change goes in and the operation's stays.
    EXPECT_EQ(write_without_waiting(db.path, "UPDATE licenses SET version='2.0' WHERE id=1"), SQLITE_OK);
    // Still the value from save, first in the list: neither later operation nor the outside write
    // touched notes.
    EXPECT_EQ(value("notes"), "saved");
    EXPECT_EQ(value("version"), "2.0");
}

TEST_F(SeveralWriters, EditorSaveMergesColumnByColumnWithTheLicenceAsStoredNow) {
    LicenseRecord loaded = *fetch_license(db.path, 1);
    // Copies a record, applies one change to the copy and returns it, so each case starts from the
    // loaded record unchanged.
    const auto with = [](LicenseRecord record, auto change) {
        change(record);
        return record;
    };
    // LicenseRecord columns by the editor's save: "mine" and "theirs" are the two writers.
    const struct {
        const char* name;
        LicenseRecord mine;
        std::string theirs_sql;
        bool conflict;
        Rows stored; // version, notes, vendor after a save that does not conflict
    } cases[] = {
        {"only I changed a column",
         with(loaded, [](auto& r) { r.notes = "mine"; }),
         "",
         false,
         {{"1.0", "mine", "Acme"}}},
        {"only they changed one",
         loaded,
         "UPDATE licenses SET version='2.0'",
         false,
         {{"2.0", "first", "Acme"}}},
        {"each changed another",
         with(loaded, [](auto& r) { r.notes = "mine"; }),
         "UPDATE licenses SET version='2.0'",
         false,
         {{"2.0", "mine", "Acme"}}},
        {"both changed one to the same value",
         with(loaded, [](auto& r) { r.version = "2.0"; }),
         "UPDATE licenses SET version='2.0'",
         false,
         {{"2.0", "first", "Acme"}}},
        {"both to values written alike",
         with(loaded, [](auto& r) { r.vendor = " Globex "; }),
         "UPDATE licenses SET vendor='Globex'",
         false,
         {{"1.0", "first", "Globex"}}},
        {"both changed one to different values",
         with(loaded, [](auto& r) { r.version = "3.0"; }),
         "UPDATE licenses SET version='2.0'",
         true,
         {{"2.0", "first", "Acme"}}},
    };
    for (const auto& c : cases) {
        // Resets the three compared columns so every case starts from what was loaded, whatever
        // the last save wrote.
        run_sql(db.path, "UPDATE licenses SET version='1.0', notes='first', vendor='Acme' WHERE id=1");
        // Their change goes in after the load and before the save, as another writer's commit
        // would.
        if (!c.theirs_sql.empty())
            run_sql(db.path, c.theirs_sql + " WHERE id=1");
        // Stored and shown both equal the loaded record: what the editor showed is what the file
        // held at load.
        const LoadedLicense from{.stored = loaded, .shown = loaded};
        const auto saved = save_edited_license(db.path, 1, from, c.mine, ConflictChoice::refuse);
        // A save that goes through reports Problem::other here. Only a column both sides changed
        // to different values conflicts, e.g. mine 3.0 against their 2.0, which leaves their 2.0
        // stored. ' Globex ' against 'Globex' is no conflict, because mine is written trimmed and
        // then equals theirs.
        EXPECT_EQ(saved.problem(), c.conflict ? Problem::conflict : Problem::other) << c.name;
        // Neither outcome carries a message, refused or not.
        EXPECT_EQ(saved.message(), std::nullopt) << c.name;
        EXPECT_EQ(select_rows(db.path, "SELECT version, notes, vendor FROM licenses"), c.stored) << c.name;
    }
    // Keeping my changes writes mine where we both changed, and theirs where only they did.
    run_sql(db.path, "UPDATE licenses SET notes='theirs', version='2.0' WHERE id=1");
    const LicenseRecord mine = with(loaded, [](auto& r) { r.version = "3.0"; });
    EXPECT_TRUE(save_edited_license(db.path, 1, {loaded, loaded}, mine, ConflictChoice::keep_mine));
    // version 3.0 is mine, where both changed; notes 'theirs' is theirs, where only they changed.
    EXPECT_EQ(select_rows(db.path, "SELECT version, notes FROM licenses"), (Rows{{"3.0", "theirs"}}));
}

TEST_F(SeveralWriters, TheEditorsOwnWayOfShowingAColumnIsNoChange) {
    // Stored without a date and with three decimals; the editor shows none and two.
    run_sql(db.path, "UPDATE licenses SET expiry_date='', cost='5.555', type='Single version' WHERE id=1");
    const LicenseRecord stored = *fetch_license(db.path, 1);
    LicenseRecord shown = stored;
    shown.expiry_date = no_expiry_date;
    shown.cost = 5.56;
    LicenseRecord mine = shown;
    mine.notes = "mine";
    // Only notes differs between shown and mine, so expiry and cost count as unchanged and are not
    // taken from shown.
    const auto saved = save_edited_license(db.path, 1, {stored, shown}, mine, ConflictChoice::refuse);
    ASSERT_TRUE(saved);
    // Expiry stays the empty text, not the editor's no_expiry_date; cost is the stored 5.555
    // written to two decimals, 5.55, not the shown 5.56.
    EXPECT_EQ(select_rows(db.path, "SELECT expiry_date, cost, notes FROM licenses"),
              (Rows{{"", "5.55", "mine"}}))
        << "the stored price, as Save writes it";

    // A date set here while theirs stayed: no conflict.
    mine.expiry_date = "2027-05-01";
    // The date differs from shown while the file's date still equals stored, so only this side
    // changed it.
    EXPECT_TRUE(save_edited_license(db.path, 1, {stored, shown}, mine, ConflictChoice::refuse));
    EXPECT_EQ(value("expiry_date"), "2027-05-01");
}

TEST_F(SeveralWriters, ALicenceDeletedElsewhereIsNeitherSavedNorCreatedAgain) {
    const LicenseRecord loaded = *fetch_license(db.path, 1);
    LicenseRecord mine = loaded;
    mine.notes = "typed";
    // Deletes after the load, as another program would.
    run_sql(db.path, "DELETE FROM licenses WHERE id=1");
    const auto saved = save_edited_license(db.path, 1, {loaded, loaded}, mine, ConflictChoice::keep_mine);
    // Keeping mine does not insert the row again: the save is refused with not_found.
    EXPECT_EQ(saved.kind(), OutcomeKind::refused);
    EXPECT_EQ(saved.problem(), Problem::not_found);
    EXPECT_EQ(saved.message(), (Message{.title = "Error!",
                                        .text = "The license no longer exists: it was deleted elsewhere.",
                                        .kind = MessageKind::failure}));
    // Delete, duplicate and read on the vanished id all report not_found alike.
    const auto deleted = delete_license(db.path, 1);
    EXPECT_EQ(deleted.problem(), Problem::not_found);
    EXPECT_EQ(duplicate_license(db.path, 1).problem(), Problem::not_found);
    EXPECT_EQ(read_license(db.path, 1).problem(), Problem::not_found);
    // No call created the licence again.
    EXPECT_EQ(select_value(db.path, "SELECT COUNT(*) FROM licenses"), "0");
}

TEST_F(SeveralWriters, ParallelAddsAllSucceedAndTheLimitStaysExact) {
    // Starts threads workers that each call add_license each times. Outcomes are sorted into
    // added, refused with the limit's message (text starting "You currently cannot") and anything
    // else.
    const auto add_in_parallel = [&](int threads, int each) {
        std::atomic<int> added = 0;
        std::atomic<int> at_limit = 0;
        std::atomic<int> other = 0;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (int i = 0; i < each; ++i) {
                    const auto outcome = add_license(db.path, defaults);
                    if (outcome)
                        ++added;
                    else if (outcome.message() && outcome.message()->text.starts_with("You currently cannot"))
                        ++at_limit;
                    else
                        ++other;
                }
            });
        for (std::thread& worker : workers)
            worker.join();
        return std::array<int, 3>{added, at_limit, other};
    };
    // 4 threads by 25 adds is 100 adds, all under the limit.
    EXPECT_EQ(add_in_parallel(4, 25), (std::array<int, 3>{100, 0, 0}));
    const Rows names =
        select_rows(db.path, "SELECT DISTINCT app_name FROM licenses WHERE app_name LIKE 'App License%'");
    // Distinct names show that no two concurrent adds took the same generated name.
    EXPECT_EQ(names.size(), 100u) << "every add found a name of its own";

    std::string sql = "BEGIN;";
    // The table now holds 101 rows (1 seeded, 100 added); inserting max_licenses - 107 more in one
    // transaction leaves room for exactly 6.
    for (int i = 0; i < max_licenses - 101 - 6; ++i)
        sql += "INSERT INTO licenses (app_name) VALUES ('Bulk " + std::to_string(i) + "');";
    run_sql(db.path, sql + "COMMIT;");
    // 20 attempts against 6 free places: 6 succeed, 14 are refused at the limit and none fail
    // otherwise, so the count ends exactly at max_licenses.
    EXPECT_EQ(add_in_parallel(4, 5), (std::array<int, 3>{6, 14, 0}));
    EXPECT_EQ(select_value(db.path, "SELECT COUNT(*) FROM licenses"), std::to_string(max_licenses));
}

TEST_F(SeveralWriters, AWatchSeesOtherConnectionsCommitsAndAFileInTheRegistersPlace) {
    RegisterWatch watch(db.path);
    // Nothing has been committed since the watch began.
    EXPECT_FALSE(watch.changed());
    run_sql(db.path, "UPDATE licenses SET notes='other' WHERE id=1");
    EXPECT_TRUE(watch.changed());
    // A change is reported once: a second call after the same commit returns false.
    EXPECT_FALSE(watch.changed()) << "told once";
    // A rolled-back transaction commits nothing, so the watch stays quiet.
    EXPECT_EQ(write_without_waiting(db.path, "BEGIN; UPDATE licenses SET notes='x'; ROLLBACK;"), SQLITE_OK);
    EXPECT_FALSE(watch.changed()) << "nothing was committed";

    const std::string copy = db.dir.file("copy.db");
    std::filesystem::copy_file(db.path, copy);
    // Replaces the register by renaming a copy over its path, which the watch must report as a
    // change.
    std::filesystem::rename(copy, db.path);
    EXPECT_TRUE(watch.changed());
    run_sql(db.path, "UPDATE licenses SET notes='after' WHERE id=1");
    // After the swap the watch follows the new file, so a commit to it is seen.
    EXPECT_TRUE(watch.changed()) << "the file now in place is watched";
}

} // namespace
} // namespace tessaroll
