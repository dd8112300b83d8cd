#!/usr/bin/env bash
# Without a display the application says so in one line and fails, before any database exists.
# Usage: no_display.sh APP
set -euo pipefail
app=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_DATA_HOME HOME="$work" XDG_RUNTIME_DIR="$work" \
    "$app" >"$work/out" 2>"$work/err" || status=$?

[ "$status" -ne 0 ] || { echo "FAIL: exit status 0" >&2; exit 1; }
[ "$(wc -l <"$work/err")" -eq 1 ] || { echo "FAIL: stderr is not one line:" >&2; cat "$work/err" >&2; exit 1; }
grep -q '^tessaroll: .*display' "$work/err" || { echo "FAIL: unclear message: $(cat "$work/err")" >&2; exit 1; }
[ ! -e "$work/.local/share/tsr_licenses.db" ] || { echo "FAIL: a database was created" >&2; exit 1; }
echo "ok: $(cat "$work/err")"
