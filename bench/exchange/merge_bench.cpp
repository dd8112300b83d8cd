// The merge of another copy at the record limit beside sqlite3 copying the same file with
// VACUUM INTO: with 1 MiB attachments and 100 licences changed on each side; and the merge of an
// unchanged copy with and without attachments, which never reads an attachment.

#include "bench_register.h"
#include "exchange/register_merge_file.h"
#include "fake_platform.h"
#include "store/schema.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace tessaroll {
namespace {

struct Copies {
    std::string here;
    std::string there;
};

// Two copies of the register, as two machines hold them: each its own file, device and changes.
Copies two_copies(bench::RegisterKind kind, bool changed) {
    Copies copies{bench::copy_of(kind, "here.db"), bench::copy_of(kind, "there.db")};
    for (const std::string& path : {copies.here, copies.there})
        bootstrap_database(path);
    if (changed) {
        bench::run_sql(copies.here, "UPDATE licenses SET cost = cost + 1, notes = 'here' WHERE id <= 100");
        bench::run_sql(copies.there, "UPDATE licenses SET license_key = 'THERE-' || id WHERE id > 924");
    }
    return copies;
}

void BM_Merge(benchmark::State& state) {
    const auto kind = bench::kind_from(state.range(0));
    const bool changed = state.range(1) != 0;
    const testing::FakeFacts facts;
    for (auto _ : state) {
        state.PauseTiming();
        const Copies copies = two_copies(kind, changed);
        state.ResumeTiming();
        const Outcome<MergeDone> merged = merge_register_file(copies.here, copies.there, false, facts);
        if (!merged)
            state.SkipWithError(merged.reason().text.c_str());
        state.PauseTiming();
        if (merged && !merged.value().kept.empty())
            std::filesystem::remove(merged.value().kept);
        state.ResumeTiming();
    }
    state.SetLabel(std::string(bench::kind_name(kind)) +
                   (changed ? ", 100 changed on each side" : ", unchanged"));
}
BENCHMARK(BM_Merge)
    ->Args({static_cast<int>(bench::RegisterKind::attachments), 1})
    ->Args({static_cast<int>(bench::RegisterKind::attachments), 0})
    ->Args({static_cast<int>(bench::RegisterKind::plain), 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The anchor: the engine copies the whole file, attachments and all.
void BM_VacuumIntoBare(benchmark::State& state) {
    const std::string copy = bench::scratch_file("vacuum-into.db");
    const std::string& source = bench::bench_register(bench::RegisterKind::attachments);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(copy);
        state.ResumeTiming();
        bench::run_sql(source, "VACUUM INTO '" + copy + "'");
    }
}
BENCHMARK(BM_VacuumIntoBare)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace tessaroll
