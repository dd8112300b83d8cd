#!/usr/bin/env bash
# Builds the Debian package build-package/tessaroll_VERSION_ARCH.deb: a release build with
# Debian's own hardening flags, installed under /usr. Extra arguments go to cmake, e.g.
# -DTESSAROLL_VERSION_FILE_URL=https://... -DTESSAROLL_UPDATE_CHECK=ON.
# The update check is left out unless a real version-file address is given: the built-in one is
# a placeholder, and a distribution ships no check that asks nobody.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build-package
update_check=-DTESSAROLL_UPDATE_CHECK=OFF
for argument in "$@"; do
    case "$argument" in -DTESSAROLL_VERSION_FILE_URL=*) update_check=-DTESSAROLL_UPDATE_CHECK=ON ;; esac
done
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTESSAROLL_TESTS=OFF -DTESSAROLL_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" "$update_check" "$@"
cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/tessaroll_*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/tessaroll_*.deb
