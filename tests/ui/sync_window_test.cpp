// The window's sync rounds: run beside it, taken on its own thread, told once.

#include "ui/sync_window.h"

#include "exchange/sync_folder.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace tessaroll::testing {
namespace {

// Keeps sync keys in memory by salt, so a test can store a key beforehand and the window can look
// it up.
class MemoryKeyring final : public Keyring {
  public:
    std::map<std::string, std::string> keys;
    std::optional<std::string> sync_key(const std::string& salt) override {
        const auto found = keys.find(salt);
        // An unknown salt gives nullopt.
        return found == keys.end() ? std::nullopt : std::optional(found->second);
    }
    bool keep_sync_key(const std::string& salt, const std::string& key) override {
        keys[salt] = key;
        // Storing always succeeds here.
        return true;
    }
};

// Fixture with a sync folder and a second database, "other", which plays another machine writing
// snapshots into the folder.
class SyncWindow : public UiTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(build_main_window(ui));
        std::filesystem::create_directory(folder);
        bootstrap_database(other);
        bootstrap_database(other);
    }

    // Serves the window's events until a round's end was taken.
    void serve_round() {
        // A round runs on the worker's thread, so events are polled until a 30-second deadline
        // instead of served once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Cleared first, so a status left from an earlier round cannot end the wait.
        sync.status.clear();
        while (std::chrono::steady_clock::now() < deadline) {
            serve(table);
            if (sync.status.starts_with("Synced"))
                return;
            // The short sleep keeps the loop from spinning while the worker thread runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FAIL() << "no round ended; status: " << sync.status;
    }

    void start_rounds() {
        sync.folder = folder;
        sync.key = key;
        // The worker gets the same register path, folder and key as the session before the first
        // round is awaited.
        worker.start(SyncJob{state.database_path, folder, key, std::nullopt});
        serve_round();
    }

    std::string other = dir.file("other.db");
    std::string folder = dir.file("Sync");
    SyncKey key = derive_sync_key("correct horse", cheapest_snapshot_kdf()).value();
    MemoryKeyring keyring;
    // Runs on the worker's thread; posting an event hands the round's end to the window's thread,
    // where serve takes it.
    SyncWorker worker{[this] {
        controls.post_event(
            {EventKind::custom, sync_round_done_event, EventSub::plain, window_ids::MainWindow});
    }};
    // The session refers to the keyring and worker members, which are declared above it and so
    // built first.
    SyncSession sync{.keyring = keyring, .worker = worker};
    CommandTable table;
};

TEST_F(SyncWindow, AnotherMachinesChangesAreMergedToldAndShown) {
    add_sync_commands(ui, table, sync);
    EXPECT_FALSE(controls.visible(ids::SyncStatusLabel)); // no folder yet
    {
        auto connection = Connection::open(other);
        ASSERT_TRUE(connection->execute("INSERT INTO licenses (app_name, version) VALUES ('Beta', '2')"));
    }
    // Gives the key only for snapshots made with its derivation settings; any other gets nullptr.
    const SyncKeyFor only_key = [this](const SnapshotKdf& kdf) { return kdf == key.kdf ? &key : nullptr; };
    // The other machine writes its snapshot into the folder before the window's first round.
    ASSERT_TRUE(sync_round(other, folder, key, only_key));
    start_rounds();
    EXPECT_EQ(count("SELECT count(*) FROM licenses WHERE app_name = 'Beta'"), 1);
    EXPECT_EQ(controls.text(ids::SyncStatusLabel).rfind("Synced ", 0), 0u)
        << controls.text(ids::SyncStatusLabel);
    EXPECT_NE(controls.text(ids::SyncStatusLabel).find("no conflicts"), std::string::npos);
    EXPECT_TRUE(controls.visible(ids::SyncStatusLabel));
    EXPECT_EQ(items(ids::LicenseList), (std::vector<std::string>{"Beta (2)"}));
    ASSERT_EQ(fake.services.notifications.size(), 1u);
    EXPECT_NE(fake.services.notifications[0].body.find("1 licenses changed"), std::string::npos);
    EXPECT_NE(sync.last_report.find("added\t"), std::string::npos) << sync.last_report;
    EXPECT_TRUE(fake.messages.shown.empty());
    // The window's own snapshot is there, and nothing else was written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);

    // A quiet round: no notification, the report of the merge kept for the asking.
    worker.round_now();
    serve_round();
    // Still 1: a round that merged nothing sends no notification.
    EXPECT_EQ(fake.services.notifications.size(), 1u);
    EXPECT_NE(sync.last_changes.find("added\t"), std::string::npos);

    // At quit: a change since the last round reaches the snapshot before the worker ends.
    const std::string own = folder + "/" + snapshot_name(register_device_id(state.database_path).value());
    // The snapshot's contents before the quit-time change, compared after final_round.
    const std::string before = read_file(own);
    sql("UPDATE licenses SET notes = 'at quit'");
    EXPECT_TRUE(worker.final_round(std::chrono::seconds(30)));
    EXPECT_NE(read_file(own), before);
}

TEST_F(SyncWindow, AStrangersOrADamagedSnapshotIsToldOnceAndMergesNothing) {
    {
        auto connection = Connection::open(other);
        ASSERT_TRUE(connection->execute("INSERT INTO licenses (app_name, version) VALUES ('Gamma', '3')"));
    }
    const SyncKey stranger = derive_sync_key("other words", cheapest_snapshot_kdf()).value();
    // A snapshot encrypted with another passphrase's key, which the window's key cannot open.
    ASSERT_TRUE(sync_round(other, folder, stranger, [&](const SnapshotKdf&) { return &stranger; }));
    add_sync_commands(ui, table, sync);
    start_rounds();
    ASSERT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_NE(fake.messages.shown[0].text.find("another passphrase"), std::string::npos)
        << fake.messages.shown[0].text;
    EXPECT_NE(controls.text(ids::SyncStatusLabel).find("1 not merged"), std::string::npos);
    // Nothing from the unreadable snapshot reaches the register.
    EXPECT_EQ(count("SELECT count(*) FROM licenses WHERE app_name = 'Gamma'"), 0);

    // Tried again each round, told no more.
    worker.round_now();
    serve_round();
    // The next round meets the same snapshot but shows no further box.
    EXPECT_EQ(fake.messages.shown.size(), 1u);
    EXPECT_TRUE(fake.services.notifications.empty());
}

TEST_F(SyncWindow, TheRoundsStartFromThePreferenceWithTheKeyringsKey) {
    // The folder preference is set before add_sync_commands reads it.
    fake.settings.write_text("SyncFolder", folder);
    add_sync_commands(ui, table, sync);
    // No key kept yet: the window says where to enter the passphrase, and no round runs.
    EXPECT_NE(controls.text(ids::SyncStatusLabel).find("enter the passphrase"), std::string::npos);
    // With no key in the keyring, no job is started.
    EXPECT_FALSE(worker.has_job());

    const SyncKeyFor only_key = [this](const SnapshotKdf& kdf) { return kdf == key.kdf ? &key : nullptr; };
    ASSERT_TRUE(sync_round(other, folder, key, only_key));
    // Stores the key under its salt, where the window looks for it when its commands are added.
    keyring.keep_sync_key(salt_hex(key.kdf), sync_key_hex(key));
    CommandTable again;
    // A fresh table and a rebuilt window act as a new start of the program, so add_sync_commands
    // reads the preference again and finds the key.
    table = again;
    controls.close_window(window_ids::MainWindow);
    ASSERT_TRUE(build_main_window(ui));
    add_sync_commands(ui, table, sync);
    EXPECT_TRUE(worker.has_job());
    serve_round();
    // Two files: the other machine's snapshot and the window's own.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}

} // namespace
} // namespace tessaroll::testing
