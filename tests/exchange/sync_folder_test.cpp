/*
 * Runs two registers through a shared folder with sync_round, as two machines would. A round
 * writes the register's own snapshot when something changed, merges the other snapshots it finds
 * and reports a state for each file. The fixture pairs the base fixture's db with other, and both
 * share one key and a lookup that returns that key only for a matching KDF. The tests cover
 * convergence, quiet rounds, conflict copies, refusals under another passphrase or damage,
 * passphrase changes, the snapshot name rules and detection of a sync program's marker files.
 */
#include "exchange/sync_folder.h"
#include "exchange/sync_keys.h"

#include "exchange_fixture.h"

#include <sys/stat.h>

#include <filesystem>

namespace tessaroll::testing {
namespace {

// Two machines' registers and the folder a sync program shares between them.
class SyncFolder : public ExchangeTest {
  protected:
    // The second register and the shared folder are both created in SetUp.
    std::string other = dir.file("other.db");
    std::string folder = dir.file("Sync");
    // The cheapest KDF keeps key derivation quick in tests.
    SyncKey key = derive_sync_key("correct horse", cheapest_snapshot_kdf()).value();
    // Returns null for any other KDF, which is how a snapshot made under another passphrase gets
    // refused.
    SyncKeyFor only_key = [this](const SnapshotKdf& kdf) { return kdf == key.kdf ? &key : nullptr; };

    void SetUp() override {
        ExchangeTest::SetUp();
        bootstrap_database(other);
        bootstrap_database(other);
        std::filesystem::create_directory(folder);
    }

    // Fails the test with the reason text if the round is refused, then returns its report.
    SyncRound round(const std::string& database) {
        Outcome<SyncRound> done = sync_round(database, folder, key, only_key);
        EXPECT_TRUE(done) << done.reason().text;
        return done.value();
    }

    // Every entry is followed by a space, which the expected strings include.
    std::string names(const std::string& database) {
        auto connection = Connection::open(database);
        std::string all;
        Query query(*connection, "SELECT app_name || '/' || version FROM licenses ORDER BY app_name");
        while (query.next())
            all += query.text(0) + " ";
        return all;
    }

    // Each register writes a file named from its device id, so the path is derived rather than
    // stored.
    std::string own_snapshot(const std::string& database) {
        return folder + "/" + snapshot_name(register_device_id(database).value());
    }
};

TEST_F(SyncFolder, TwoMachinesConvergeAndAQuietRoundRewritesNothing) {
    exec("INSERT INTO licenses (app_name, version, license_key) VALUES ('Alpha', '1', 'SECRET-ALPHA-KEY')");
    {
        auto connection = Connection::open(other);
        ASSERT_TRUE(connection->execute("INSERT INTO licenses (app_name, version) VALUES ('Beta', '2')"));
    }
    // db's first round writes its snapshot; other then finds exactly that one file and adds Alpha.
    EXPECT_TRUE(round(db).written);
    const SyncRound second = round(other);
    ASSERT_EQ(second.files.size(), 1u);
    EXPECT_EQ(second.files[0].state, SyncedState::merged) << second.files[0].why;
    EXPECT_EQ(second.files[0].report.added.size(), 1u);
    EXPECT_TRUE(second.brought_changes());
    // db now merges Beta from other's snapshot, so both lists match.
    round(db);
    EXPECT_EQ(names(db), "Alpha/1 Beta/2 ");
    EXPECT_EQ(names(other), names(db));
    // The licence key text must not appear anywhere in the snapshot bytes.
    EXPECT_EQ(read_file(own_snapshot(db)).find("SECRET-ALPHA-KEY"), std::string::npos);

    // Settled: nothing merged, nothing written, the snapshot untouched.
    round(other);
    // Once other has seen db's latest state, a db round has nothing to write and leaves its file
    // byte for byte.
    const std::string before = read_file(own_snapshot(db));
    const SyncRound quiet = round(db);
    EXPECT_FALSE(quiet.written);
    ASSERT_EQ(quiet.files.size(), 1u);
    EXPECT_EQ(quiet.files[0].state, SyncedState::unchanged);
    EXPECT_EQ(read_file(own_snapshot(db)), before);

    // A file touched but not changed is passed over; one changed is merged.
    std::filesystem::last_write_time(own_snapshot(other), std::filesystem::file_time_type::clock::now());
    // A newer timestamp alone does not make the file merged.
    EXPECT_EQ(round(db).files[0].state, SyncedState::unchanged);
    exec("UPDATE licenses SET notes = 'moved' WHERE app_name = 'Alpha'");
    EXPECT_TRUE(round(db).written);
    const SyncRound after = round(other);
    EXPECT_EQ(after.files[0].report.updated.size(), 1u);
    // Nothing clear is left behind in the folder.
    for (const std::string& name : entry_names(folder))
        EXPECT_TRUE(is_snapshot_name(name)) << name;
}

TEST_F(SyncFolder, ConflictCopiesMergeAndRefusedSnapshotsMergeNothing) {
    {
        auto connection = Connection::open(other);
        ASSERT_TRUE(connection->execute("INSERT INTO licenses (app_name, version) VALUES ('Beta', '2')"));
    }
    round(other);
    // other's snapshot is renamed to a conflict-copy name, and db must still read and merge it.
    std::filesystem::rename(own_snapshot(other),
                            folder + "/" + std::filesystem::path(own_snapshot(other)).stem().string() +
                                ".sync-conflict-20261214-101010-ABCDEFG.tsrsync");
    const SyncRound first = round(db);
    ASSERT_EQ(first.files.size(), 1u);
    EXPECT_EQ(first.files[0].state, SyncedState::merged);
    EXPECT_EQ(names(db), "Beta/2 ");

    // Another passphrase, and damage, are refused and merge nothing; they are tried again later.
    {
        auto connection = Connection::open(other);
        ASSERT_TRUE(connection->execute("INSERT INTO licenses (app_name, version) VALUES ('Gamma', '3')"));
    }
    // other writes under a different passphrase, with a lookup that returns its key for any KDF.
    const SyncKey stranger = derive_sync_key("other words", cheapest_snapshot_kdf()).value();
    ASSERT_TRUE(sync_round(other, folder, stranger, [&](const SnapshotKdf&) { return &stranger; }));
    std::string damaged = read_file(own_snapshot(other));
    // A copy missing its last byte stands for a damaged snapshot.
    write_file(folder + "/tessaroll-damaged (1).tsrsync", damaged.substr(0, damaged.size() - 1));
    const SyncRound refused = round(db);
    // The folder holds the conflict copy, other's new snapshot and the damaged copy. Two of them
    // are refused and Gamma is not merged.
    ASSERT_EQ(refused.files.size(), 3u);
    int refusals = 0;
    for (const SyncedFile& file : refused.files)
        refusals += file.state == SyncedState::refused ? 1 : 0;
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(names(db), "Beta/2 ");
    // The next round refuses again, so a refused file is retried rather than settled.
    EXPECT_EQ(round(db).files[1].state, SyncedState::refused);
}

TEST_F(SyncFolder, AChangedPassphraseRefusesTheOldOnesUntilTheyChangeToo) {
    {
        auto connection = Connection::open(other);
        ASSERT_TRUE(connection->execute("INSERT INTO licenses (app_name, version) VALUES ('Beta', '2')"));
    }
    round(db);
    round(other);
    // RoundKeys holds the current key and its passphrase. change_sync_passphrase derives a key
    // with a new KDF and writes a round under it.
    RoundKeys old_keys(key, std::string("correct horse"));
    const Outcome<ChangedPassphrase> changed = change_sync_passphrase(db, folder, old_keys, "new words");
    ASSERT_TRUE(changed) << changed.reason().text;
    EXPECT_FALSE(changed.value().key.kdf == key.kdf);
    EXPECT_TRUE(changed.value().round.written);
    EXPECT_EQ(names(db), "Beta/2 ");

    // The other machine, still on the old passphrase, merges nothing of this one's and says why.
    exec("INSERT INTO licenses (app_name, version) VALUES ('Alpha', '1')");
    const SyncKey fresh = changed.value().key;
    // db writes Alpha under the new key.
    ASSERT_TRUE(sync_round(db, folder, fresh,
                           [&](const SnapshotKdf& kdf) { return kdf == fresh.kdf ? &fresh : nullptr; }));
    // other still holds only the old key, and its lookup yields null for the new KDF.
    const SyncRound stale = round(other);
    ASSERT_EQ(stale.files.size(), 1u);
    EXPECT_EQ(stale.files[0].state, SyncedState::refused);
    EXPECT_NE(stale.files[0].why.find("another passphrase"), std::string::npos) << stale.files[0].why;
    EXPECT_EQ(names(other), "Beta/2 ");
    // Once the other machine enters the new passphrase, both merge again.
    RoundKeys others_old(key, std::string("correct horse"));
    // Giving other the same new words lets it merge db's snapshot with Alpha.
    const Outcome<ChangedPassphrase> caught_up =
        change_sync_passphrase(other, folder, others_old, "new words");
    ASSERT_TRUE(caught_up) << caught_up.reason().text;
    EXPECT_EQ(caught_up.value().round.files[0].state, SyncedState::merged)
        << caught_up.value().round.files[0].why;
    EXPECT_EQ(names(other), "Alpha/1 Beta/2 ");
    RoundKeys both(fresh, std::string("new words"));
    // db then merges other's snapshot, using a lookup built from its new key and passphrase.
    const Outcome<SyncRound> settled = sync_round(db, folder, fresh, both.lookup());
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled.value().files[0].state, SyncedState::merged) << settled.value().files[0].why;
}

TEST(SyncFolderNames, SnapshotsAndTheCopiesSyncProgramsLeave) {
    // Conflict copies and numbered copies still count as snapshots. Names starting with a dot, and
    // unrelated files, do not.
    const std::pair<const char*, bool> cases[] = {
        {"tessaroll-ABC.tsrsync", true},
        {"tessaroll-ABC.sync-conflict-20261214-101010-XYZ.tsrsync", true},
        {"tessaroll-ABC (host's conflicted copy 2026-12-14).tsrsync", true},
        {"tessaroll-ABC (1).tsrsync", true},
        {".tessaroll-ABC.tsrsync.a1b2c3", false},
        {".syncthing.tessaroll-ABC.tsrsync.tmp", false},
        {"tsr_licenses.db", false},
        {"notes.txt", false}};
    for (const auto& [name, snapshot] : cases)
        EXPECT_EQ(is_snapshot_name(name), snapshot) << name;
}

TEST(SyncFolderMarkers, ARegisterInsideASyncedFolderIsTold) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "Sync/deep");
    EXPECT_FALSE(sync_program_managing(dir.file("Sync/deep/tsr_licenses.db")));
    // An empty marker file in an ancestor folder is enough. The answer names the program and the
    // marker's path.
    write_file(dir.file("Sync/.stfolder"), "");
    const auto program = sync_program_managing(dir.file("Sync/deep/tsr_licenses.db"));
    ASSERT_TRUE(program);
    EXPECT_EQ(*program, "Syncthing (" + dir.file("Sync/.stfolder") + ")");
    std::filesystem::remove(dir.file("Sync/.stfolder"));
    // With that marker removed and another program's marker file present, the answer changes to
    // the other program; only its first nine characters are compared.
    write_file(dir.file("Sync/._sync_1a2b.db"), "");
    EXPECT_EQ(sync_program_managing(dir.file("Sync/deep/tsr_licenses.db")).value_or("").substr(0, 9),
              "Nextcloud");
}

} // namespace
} // namespace tessaroll::testing
