#pragma once

#include "base/outcome.h"
#include "exchange/sync_folder.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tessaroll {

// What the rounds work with: the register, the folder and the key (with the passphrase when it was
// typed in this run, for snapshots stretched with another salt).
struct SyncJob {
    std::string database_path;
    std::string folder;
    SyncKey key;
    std::optional<std::string> passphrase;
};

// A round's end, as the window takes it.
struct SyncDone {
    std::string folder;
    Outcome<SyncRound> round;
    std::optional<SyncKey> new_key; // after a change of passphrase: the key to remember
};

// How often the rounds come: a round when asked; after a change of the register, at most once a
// minute; soon after the folder changed (a snapshot arrived).
struct SyncPace {
    std::chrono::milliseconds look{2000};
    std::chrono::milliseconds after_register_change{60000};
    std::chrono::milliseconds after_folder_change{5000};
};

// The sync rounds beside the window, one at a time on a thread of their own, so that a slow folder
// or a large register never holds typing. DONE is called on that thread after each round (the
// window posts an event and takes the result with take_done); never after the worker ended.
class SyncWorker {
  public:
    explicit SyncWorker(std::function<void()> done, SyncPace pace = {});
    ~SyncWorker();
    SyncWorker(const SyncWorker&) = delete;
    SyncWorker& operator=(const SyncWorker&) = delete;

    // Rounds with JOB from now on, the first at once; nothing stops them.
    void start(std::optional<SyncJob> job);
    // A round at once, or after the one running.
    void round_now();
    // The next round changes the passphrase to NEW_PASSPHRASE, and the rounds after use its key.
    void change_passphrase(std::string new_passphrase);
    bool has_job() const;
    std::optional<SyncDone> take_done();
    // At quit: one last round, waited for at most LIMIT, then no more; false when it did not end in
    // time (it is then left to end with the process: its writes are whole or not at all).
    bool final_round(std::chrono::milliseconds limit);

    // What the worker's thread shares with it; the thread keeps it for as long as it runs.
    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace tessaroll
