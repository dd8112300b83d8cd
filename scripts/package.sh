#!/usr/bin/env bash
# Builds the Debian package build-package/tessaroll_VERSION_ARCH.deb: a release build with
# Debian's own hardening flags, installed under /usr. Extra arguments go to cmake, e.g.
# -DTESSAROLL_UPDATE_CHECK=OFF or -DTESSAROLL_VERSION_FILE_URL=https://...
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build-package
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTESSAROLL_TESTS=OFF -DTESSAROLL_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" "$@"
cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/tessaroll_*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/tessaroll_*.deb
