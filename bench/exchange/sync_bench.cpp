// The sync folder at the record limit, with a 1 MiB attachment on every licence: writing this
// machine's encrypted snapshot beside sqlite3 copying the same register with VACUUM INTO (goal
// 1.5x); and a round with no change anywhere beside opening the register and reading PRAGMA
// data_version (goal 2x), which must rewrite no snapshot and read no attachment (bytes_read: what
// the round read through the system, page cache included).

#include "bench_register.h"
#include "exchange/sync_folder.h"
#include "store/register_watch.h"
#include "store/schema.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace tessaroll {
namespace {

const SyncKey& bench_key() {
    static const SyncKey key = derive_sync_key("bench words", cheapest_snapshot_kdf()).value();
    return key;
}

const SyncKeyFor only_key = [](const SnapshotKdf& kdf) {
    return kdf == bench_key().kdf ? &bench_key() : nullptr;
};

std::string fresh_folder(const std::string& name) {
    const std::string folder = bench::scratch_file(name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    return folder;
}

// Bytes this process read through read(2) and the like so far.
std::int64_t bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string name;
    std::int64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:")
            return value;
    return -1;
}

void BM_SnapshotWrite(benchmark::State& state) {
    const std::string here = bench::copy_of(bench::RegisterKind::attachments, "snapshot-here.db");
    bootstrap_database(here);
    const std::string folder = fresh_folder("snapshot-folder");
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(entry.path());
        state.ResumeTiming();
        const Outcome<SyncRound> round = sync_round(here, folder, bench_key(), only_key);
        if (!round || !round.value().written)
            state.SkipWithError(round ? "the snapshot was not written" : round.reason().text.c_str());
    }
    state.SetLabel("1024 licences, 1 MiB attachments, encrypted");
}
BENCHMARK(BM_SnapshotWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

// The anchor: the engine's consistent copy of the same register into the same file system.
void BM_SnapshotVacuumIntoBare(benchmark::State& state) {
    const std::string& source = bench::bench_register(bench::RegisterKind::attachments);
    const std::string copy = bench::scratch_file("vacuum-into-copy.db");
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(copy);
        state.ResumeTiming();
        bench::run_sql(source, "VACUUM INTO '" + copy + "'");
    }
}
BENCHMARK(BM_SnapshotVacuumIntoBare)->Unit(benchmark::kMillisecond)->Iterations(5);

// Two machines' copies, settled: each has merged the other's snapshot and written its own.
struct Settled {
    std::string here = bench::copy_of(bench::RegisterKind::attachments, "quiet-here.db");
    std::string there = bench::copy_of(bench::RegisterKind::attachments, "quiet-there.db");
    std::string folder = fresh_folder("quiet-folder");
    Settled() {
        bootstrap_database(here);
        bootstrap_database(there);
        for (const std::string* path : {&here, &there, &here, &there})
            sync_round(*path, folder, bench_key(), only_key);
    }
};

void BM_QuietRound(benchmark::State& state) {
    static const Settled settled;
    struct stat before {};
    const std::string own = settled.folder + "/" + snapshot_name(register_device_id(settled.here).value());
    stat(own.c_str(), &before);
    std::int64_t read = 0;
    for (auto _ : state) {
        const std::int64_t start = bytes_read();
        const Outcome<SyncRound> round = sync_round(settled.here, settled.folder, bench_key(), only_key);
        read += bytes_read() - start;
        if (!round || round.value().written || round.value().files.size() != 1 ||
            round.value().files[0].state != SyncedState::unchanged)
            state.SkipWithError("the quiet round merged or wrote");
    }
    struct stat after {};
    stat(own.c_str(), &after);
    state.counters["bytes_read"] = benchmark::Counter(double(read), benchmark::Counter::kAvgIterations);
    state.counters["rewritten"] =
        before.st_mtim.tv_nsec != after.st_mtim.tv_nsec || before.st_mtim.tv_sec != after.st_mtim.tv_sec ? 1
                                                                                                         : 0;
}
BENCHMARK(BM_QuietRound)->Unit(benchmark::kMicrosecond);

// What the window does between rounds to learn that none is due: the engine's change counter on
// the connection its watch keeps open, and the other snapshots' names, sizes and times.
void BM_QuietWatch(benchmark::State& state) {
    static const Settled settled;
    const std::string own = snapshot_name(register_device_id(settled.here).value());
    RegisterWatch watch(settled.here);
    const std::string stamp = other_snapshots_stamp(settled.folder, own);
    std::int64_t read = 0;
    for (auto _ : state) {
        const std::int64_t start = bytes_read();
        const bool due = watch.changed() || other_snapshots_stamp(settled.folder, own) != stamp;
        read += bytes_read() - start;
        if (due)
            state.SkipWithError("a quiet register and folder seen as changed");
    }
    state.counters["bytes_read"] = benchmark::Counter(double(read), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_QuietWatch)->Unit(benchmark::kMicrosecond);

// The anchor: open the register, read the engine's change counter, close.
void BM_OpenDataVersionBare(benchmark::State& state) {
    const std::string& path = bench::bench_register(bench::RegisterKind::attachments);
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &statement, nullptr);
        sqlite3_step(statement);
        benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_OpenDataVersionBare)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tessaroll
