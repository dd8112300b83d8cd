#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with ASan and UBSan) in build-fuzz/ and runs each
# of them, two at a time, from its seed corpus in fuzz/corpus/.
#
#   bash scripts/fuzz.sh                          20,000 runs of each target from the seeds, fixed seed (CI)
#   bash scripts/fuzz.sh -max_total_time=14400    four hours of each target
#   bash scripts/fuzz.sh -max_total_time=14400 -- scan_import_fuzz    one target only
#
# Arguments before "--" are libFuzzer options; names after it choose targets. Inputs that add
# coverage collect in build-fuzz/corpus/<target>/, and an input that breaks a target is kept as
# build-fuzz/crashes/<target>-crash-<hash> (rerun it with: build-fuzz/fuzz/<target> FILE).
set -euo pipefail
cd "$(dirname "$0")/.."

options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1")
    shift
done
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scan_import_fuzz export_round_trip_fuzz quoting_fuzz version_file_fuzz
    exported_csv_fuzz exported_json_fuzz sync_snapshot_fuzz)
# The test run's fixed number of runs starts each time from the seeds alone, so that it takes the
# same inputs and about the same time however long earlier runs have grown the corpus.
corpora=corpus
if [ ${#options[@]} -eq 0 ]; then
    options=(-runs=20000 -seed=1)
    corpora=fixed-run-corpus
    rm -rf "build-fuzz/$corpora"
fi

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTESSAROLL_FUZZ=ON -DTESSAROLL_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/crashes"

run_target() {
    local target=$1
    mkdir -p "$build/$corpora/$target"
    if "$build/fuzz/$target" "${options[@]}" -artifact_prefix="$build/crashes/$target-" \
        "$build/$corpora/$target" "fuzz/corpus/$target" >"$build/$target.log" 2>&1; then
        echo "$target: $(grep -aE '^Done [0-9]+ runs' "$build/$target.log" | tail -1)"
    else
        echo "$target: FAILED"
        tail -40 "$build/$target.log"
        return 1
    fi
}

status=0
pids=()
for target in "${targets[@]}"; do
    run_target "$target" &
    pids+=($!)
    # Two at a time: the machines this runs on have two cores.
    if [ ${#pids[@]} -ge 2 ]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
exit $status
