#!/usr/bin/env bash
# Starts the built application on its own Xvfb display with a fresh home folder, waits for its
# main window, ends it the way the desktop would (SIGTERM, or the Quit key), and checks that the
# database holds the licence table and its unique index and was compacted on the way out.
# Usage: run_under_xvfb.sh APP sigterm|quit-key
set -euo pipefail
app=$1
how=$2

# The version the program was built as, which its window's title carries.
version=$("${TESSAROLL_CLI:-$(dirname "$app")/../cli/tessaroll-cli}" --version)
version=${version##* }

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2
    exit 1
}

# Xvfb picks a free display number itself and tells it through file descriptor 3; -noreset keeps it
# from resetting (and refusing a connecting client) whenever its last client leaves.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=":$(head -n1 "$work/display")"

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
db="$work/home/.local/share/tsr_licenses.db"

env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME \
    DISPLAY="$display" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    TESSAROLL_VERSION_URL="http://127.0.0.1:9/version.txt" \
    "$app" >"$work/app.log" 2>&1 &
app_pid=$!

window=$(DISPLAY="$display" timeout 60 xdotool search --sync --onlyvisible --name "^Tessaroll v${version//./\\.}\$" | head -n1) ||
    fail "no main window appeared"
[ -f "$db" ] || fail "no database at $db"
[ -f "$work/home/.config/com.ovel.Tessaroll.conf" ] || fail "no preferences file"

# The running application reads and writes the register too: wait for it as another writer would.
query() { sqlite3 -cmd '.timeout 20000' "$db" "$@"; }

# Free pages that only the exit's VACUUM removes.
query "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)
               INSERT INTO licenses (app_name, notes) SELECT 'App ' || i, printf('%.4000c', 'n') FROM n;
               DELETE FROM licenses;"
[ "$(query 'PRAGMA freelist_count')" -gt 0 ] || fail "no free pages to compact"

case "$how" in
sigterm) kill -TERM "$app_pid" ;;
quit-key)
    # Keys go to the window under the pointer.
    DISPLAY="$display" xdotool mousemove --window "$window" 400 300
    DISPLAY="$display" xdotool key ctrl+q
    ;;
*) fail "unknown way out: $how" ;;
esac

status=0
for _ in $(seq 300); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the application did not end"
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "exit status $status"

[ "$(query "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'licenses'")" = 1 ] ||
    fail "no licenses table"
[ "$(query "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'idx_app_vendor_ver'
                    AND sql LIKE 'CREATE UNIQUE INDEX%'")" = 1 ] || fail "no unique index"
[ "$(query 'PRAGMA freelist_count')" = 0 ] || fail "the database was not compacted"
echo "ok: $how"
