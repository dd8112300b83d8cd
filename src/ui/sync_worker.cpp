/*
 * Runs sync rounds one at a time on a thread started by the constructor, and the window's calls
 * and that thread meet in Shared under its mutex. The thread wakes on each notify or every
 * pace.look. It runs a round when asked, or when Watching finds a change old enough, and works on
 * an unlocked copy of the job. Each ended round is stored, counted, signalled to final_round and
 * announced through done. final_round or the destructor ends the thread.
 */
#include "ui/sync_worker.h"

#include "exchange/sync_keys.h"
#include "store/register_watch.h"

namespace tessaroll {

using Clock = std::chrono::steady_clock;

struct SyncWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::function<void()> done;
    SyncPace pace;
    std::optional<SyncJob> job;
    std::optional<std::string> new_passphrase;
    std::optional<SyncDone> result;
    bool stop = false;
    bool now = false;
    bool running = false;
    long rounds = 0; // rounds ended, for a waiter to tell its own
};

namespace {

// With a new passphrase the change itself is the round. On success JOB takes the new key and
// passphrase in place, for run_rounds to write back; a failure comes back as the round's outcome
// with no new key.
SyncDone run_round(SyncJob& job, std::optional<std::string> new_passphrase) {
    RoundKeys keys(job.key, job.passphrase);
    if (!new_passphrase)
        return {job.folder, sync_round(job.database_path, job.folder, job.key, keys.lookup()), {}};
    Outcome<ChangedPassphrase> changed =
        change_sync_passphrase(job.database_path, job.folder, keys, *new_passphrase);
    if (!changed)
        return {job.folder, changed.failure(), {}};
    job.key = changed.value().key;
    job.passphrase = new_passphrase;
    return {job.folder, std::move(changed.value().round), changed.value().key};
}

// What the thread watches between rounds, to tell when one is due.
struct Watching {
    std::string path;
    std::optional<RegisterWatch> watch;
    std::optional<std::string> stamp;
    std::string own; // this machine's snapshot, as the last round named it
    Clock::time_point last{};
    bool register_changed = false;

    // The register flag sticks until began clears it: with the default pace, a change seen 10 s
    // after a round waits until 60 s have passed. The folder stamp leaves out this machine's own
    // snapshot, so its own writes never count as a folder change.
    bool due(const SyncJob& job, const SyncPace& pace) {
        if (!watch || path != job.database_path) {
            path = job.database_path;
            watch.emplace(path);
        }
        register_changed = watch->changed() || register_changed;
        const Clock::duration since = Clock::now() - last;
        return (register_changed && since >= pace.after_register_change) ||
               (other_snapshots_stamp(job.folder, own) != stamp && since >= pace.after_folder_change);
    }
    void began(const SyncJob& job) {
        stamp = other_snapshots_stamp(job.folder, own);
        last = Clock::now();
        register_changed = false;
    }
    void ended(const SyncDone& done) {
        if (done.round)
            own = done.round.value().snapshot;
    }
};

void run_rounds(const std::shared_ptr<SyncWorker::Shared>& shared_ptr) {
    auto& shared = *shared_ptr;
    Watching watching;
    std::unique_lock lock(shared.mutex);
    while (!shared.stop) {
        // The wait also returns on timeout, so due is asked again every look interval.
        shared.wake.wait_for(lock, shared.pace.look, [&] { return shared.stop || shared.now; });
        if (shared.stop || !shared.job)
            continue;
        if (!shared.now && !watching.due(*shared.job, shared.pace))
            continue;
        shared.now = false;
        // A copy, so the round can run unlocked while start replaces the shared job.
        SyncJob job = *shared.job;
        std::optional<std::string> new_passphrase = std::exchange(shared.new_passphrase, std::nullopt);
        shared.running = true;
        lock.unlock();
        watching.began(job);
        SyncDone done = run_round(job, std::move(new_passphrase));
        watching.ended(done);
        lock.lock();
        // A new key is kept only while the shared job still names the same folder; after start
        // named another folder or none, it is dropped.
        if (shared.job && shared.job->folder == job.folder && done.new_key)
            shared.job = job;
        shared.result = std::move(done);
        shared.running = false;
        ++shared.rounds;
        shared.finished.notify_all();
        // done runs with the mutex held, so it must not call a worker method that locks it.
        if (shared.done)
            shared.done();
    }
}

} // namespace

SyncWorker::SyncWorker(std::function<void()> done, SyncPace pace) : shared_(std::make_shared<Shared>()) {
    shared_->done = std::move(done);
    shared_->pace = pace;
    // The thread's own reference keeps Shared alive after final_round detaches it.
    thread_ = std::thread([shared = shared_] { run_rounds(shared); });
}

SyncWorker::~SyncWorker() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->done = nullptr;
    }
    shared_->wake.notify_all();
    thread_.join();
}

// A new job drops any passphrase change queued for the old one.
void SyncWorker::start(std::optional<SyncJob> job) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->job = std::move(job);
        shared_->new_passphrase.reset();
        shared_->now = shared_->job.has_value();
    }
    shared_->wake.notify_all();
}

void SyncWorker::round_now() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->now = shared_->job.has_value();
    }
    shared_->wake.notify_all();
}

void SyncWorker::change_passphrase(std::string new_passphrase) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->new_passphrase = std::move(new_passphrase);
        shared_->now = shared_->job.has_value();
    }
    shared_->wake.notify_all();
}

bool SyncWorker::has_job() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->job.has_value();
}

std::optional<SyncDone> SyncWorker::take_done() {
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->result, std::nullopt);
}

bool SyncWorker::final_round(std::chrono::milliseconds limit) {
    std::unique_lock lock(shared_->mutex);
    shared_->done = nullptr;
    bool ended = true;
    if (shared_->job) {
        // The round running now may have begun before the last change: wait for one that begins after.
        const long wanted = shared_->rounds + (shared_->running ? 2 : 1);
        shared_->now = true;
        shared_->wake.notify_all();
        // With rounds at 4 and one running, wanted is 6: that round ends as 5 and the next as 6;
        // when idle, 5 suffices.
        ended = shared_->finished.wait_for(lock, limit, [&] { return shared_->rounds >= wanted; });
    }
    // The thread ends here, and with it its connection to the register: the shutdown that follows
    // tidies the register only when no other connection of ours is open.
    shared_->stop = true;
    shared_->wake.notify_all();
    lock.unlock();
    if (ended)
        thread_.join();
    else
        thread_.detach();
    // An empty thread, so the destructor's join finds a joinable thread_ after either join or
    // detach.
    thread_ = std::thread([] {});
    return ended;
}

} // namespace tessaroll
