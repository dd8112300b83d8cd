#!/usr/bin/env bash
# The window, measured from outside as a person uses it, under Xvfb:
#  - the CPU time the application spends per keystroke typed into the search field, on registers
#    of 1024 licences without and with a 1 MiB attachment each;
#  - the time from starting the application to its window on the screen, with an update server
#    that takes the request and never answers, against one that is not there.
#
#   bash bench/window_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
app=$PWD/$build/src/app/tessaroll
cli=$PWD/$build/src/cli/tessaroll-cli
[ -x "$app" ] || { echo "no $app: build it first (see README)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME/.local/share" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM XDG_DATA_HOME XDG_CONFIG_HOME

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Starts the application; prints its pid once its window shows.
start_app() {
    dbus-run-session -- env TESSAROLL_VERSION_URL="$1" "$app" >/dev/null 2>&1 &
    local session=$!
    xdotool search --sync --onlyvisible --name '^Tessaroll v' >/dev/null
    pgrep -P "$session" -x tessaroll || pgrep -x tessaroll | tail -n1
}

stop_app() {
    pkill -x tessaroll || true
    while pgrep -x tessaroll >/dev/null; do sleep 0.05; done
}

# Each keystroke refreshes the list: "a" lists nearly every licence, BackSpace all of them.
keys=()
for _ in $(seq 12); do keys+=(a BackSpace); done
echo "| register | CPU per keystroke |"
echo "|---|---|"
for kind in plain attachments; do
    flag=""
    [ $kind = attachments ] && flag=--attachments
    bash bench/make_register.sh "$cli" "$HOME/.local/share/tsr_licenses.db" 1024 $flag
    pid=$(start_app http://127.0.0.1:9/version.txt)
    sleep 2
    # The expired licences' window comes first; its Close button.
    if expired=$(xdotool search --onlyvisible --name '^Your Expired Licenses$' | head -n1) && [ -n "$expired" ]; then
        xdotool mousemove --window "$expired" 530 376 click 1
        sleep 1
    fi
    window=$(xdotool search --onlyvisible --name '^Tessaroll v' | head -n1)
    # The search field, below the menu bar.
    xdotool mousemove --window "$window" 60 50 click 1
    sleep 1
    idle_before=$(cpu_ticks "$pid")
    sleep 5
    idle=$(($(cpu_ticks "$pid") - idle_before))
    before=$(cpu_ticks "$pid")
    start=$(date +%s.%N)
    xdotool key --delay 200 "${keys[@]}"
    sleep 1
    ticks=$(($(cpu_ticks "$pid") - before))
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    stop_app
    # Less what the window spends idle over the same time (the cursor's blinking).
    echo "$kind $ticks $idle $seconds ${#keys[@]}" | awk -v hz="$(getconf CLK_TCK)" \
        '{ printf "| 1024 licences, %s | %.1f ms |\n", $1, ($2 - $3 * $4 / 5) * 1000 / hz / $5 }'
done

# A server that takes every request and never answers.
/usr/bin/python3 - "$work/port" <<'PY' &
import socket, sys, time
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(50)
open(sys.argv[1], "w").write(str(server.getsockname()[1]))
held = []
while True:
    held.append(server.accept()[0])
PY
silent_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
silent=http://127.0.0.1:$(cat "$work/port")/version.txt

echo
echo "| start-up to the window | mean of 5 |"
echo "|---|---|"
for server in none silent; do
    url=http://127.0.0.1:9/version.txt
    [ $server = silent ] && url=$silent
    total=0
    for _ in 1 2 3 4 5; do
        start=$(date +%s%N)
        start_app "$url" >/dev/null
        total=$((total + $(date +%s%N) - start))
        stop_app
    done
    echo "| update server: $server | $((total / 5 / 1000000)) ms |"
done
kill "$silent_pid"
