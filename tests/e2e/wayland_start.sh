#!/usr/bin/env bash
# The application on a Wayland desktop: a headless Weston (1440 x 900, no display needed) with a
# keyboard of our own (weston_keys.so) runs it on Qt's Wayland platform; it must show its window,
# take keys (Ctrl+N adds a licence) and quit cleanly on Ctrl+Q. Skips (77) where Weston or Qt's
# Wayland platform cannot run here. Usage: wayland_start.sh APP WESTON_KEYS_MODULE
set -euo pipefail
app=$1
module=$2

skip() {
    echo "SKIP: $*"
    exit 77
}
command -v weston >/dev/null || skip "weston is not installed"
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    skip "Qt's Wayland platform (qt6-wayland) is not installed"

# The version the program was built as, which its window's title carries.
version=$("${TESSAROLL_CLI:-$(dirname "$app")/../cli/tessaroll-cli}" --version)
version=${version##* }

work=$(mktemp -d)
weston_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/app.log" ] && grep -v '^\[\|^ *$' "$work/app.log" | sed 's/^/app: /' >&2
    [ -f "$work/app.log" ] && grep 'wl_keyboard\|xdg_toplevel' "$work/app.log" | tail -n 20 | sed 's/^/wayland: /' >&2
    [ -f "$work/weston.log" ] && sed 's/^/weston: /' "$work/weston.log" >&2
    exit 1
}
wait_for() { # SECONDS COMMAND...: until the command succeeds
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

mkdir -p "$work/runtime" "$work/home"
chmod 700 "$work/runtime"
mkfifo "$work/keys"
export XDG_RUNTIME_DIR="$work/runtime"
TESSAROLL_WESTON_KEYS="$work/keys" weston --backend=headless-backend.so --width=1440 --height=900 \
    --socket=tessaroll-test --idle-time=0 --modules="$module" >"$work/weston.log" 2>&1 &
weston_pid=$!
if ! wait_for 20 test -S "$XDG_RUNTIME_DIR/tessaroll-test"; then
    kill -0 "$weston_pid" 2>/dev/null || skip "weston cannot run here: $(tail -n 3 "$work/weston.log")"
    fail "weston started no display"
fi

db="$work/home/.local/share/tsr_licenses.db"
# The protocol log tells the window's title and the keys that reached it.
env -u DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=tessaroll-test \
    WAYLAND_DEBUG=client TESSAROLL_VERSION_URL="http://127.0.0.1:9/version.txt" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$app" >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 60 grep -qF "set_title(\"Tessaroll v$version\")" "$work/app.log" || fail "no main window on Wayland"
wait_for 30 grep -q 'wl_keyboard@[0-9]*\.enter' "$work/app.log" || fail "the window never had the keyboard"

one_licence() { [ "$(sqlite3 "$db" 'SELECT COUNT(*) FROM licenses' 2>/dev/null)" = 1 ]; }
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
echo "29 49" >"$work/keys" # Ctrl+N
wait_for 30 one_licence || fail "Ctrl+N added no licence"
echo "29 16" >"$work/keys" # Ctrl+Q
wait_for 60 app_ended || fail "the application did not end on Ctrl+Q"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q 'Wayland does not support\|Could not connect' "$work/app.log" && fail "Qt complained: see above"
[ "$(sqlite3 "$db" "SELECT app_name LIKE 'App License%' FROM licenses")" = 1 ] || fail "no new licence kept"
echo "ok: Wayland"
