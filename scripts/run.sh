#!/usr/bin/env bash
# Builds Tessaroll and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAROLL_TESTS=OFF -DTESSAROLL_BENCHMARKS=OFF
cmake --build "$build" --parallel "$(nproc)" --target tessaroll
exec "$build/src/app/tessaroll" "$@"
