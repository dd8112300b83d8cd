#!/usr/bin/env bash
# Builds Tessaroll with AddressSanitizer and UBSan and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSAROLL_SANITIZE=ON -DTESSAROLL_WERROR=ON
cmake --build "$build" --parallel "$(nproc)"

# The two checks that keep the code easy to find one's way in. The build checks the layers' include
# arrows only when a source changed; here they are checked every time, and said so.
cmake -DSOURCE_DIR="$PWD/src" -P cmake/check_layers.cmake
echo "every include of src/ follows the layers' arrows"
bash scripts/function_sizes.sh "$build"

# Tests need no display, sound server, fingerprint reader or network.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

# Every parser of outside input under libFuzzer, a fixed number of runs each.
scripts/fuzz.sh
