#!/usr/bin/env bash
# tessaroll-cli against the sqlite3 shell running the same SQL, process against process, on
# registers the program makes (bench/make_register.sh): 1024 licences without and with a 1 MiB
# attachment each for the commands that read, and 100,000 rows for list --json and the exports
# against the shell's own -json and -csv. The shell's runs do no integrity check: neither do the
# commands that only read. Needs hyperfine.
#
#   bash bench/cli_vs_sqlite3.sh [BUILD_DIR] [--quick]
#
# BUILD_DIR defaults to build-bench (a Release build); --quick runs fewer rounds.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
runs=20
for argument in "$@"; do
    case "$argument" in
    --quick) runs=5 ;;
    *) build=$argument ;;
    esac
done
cli=$PWD/$build/src/cli/tessaroll-cli
[ -x "$cli" ] || { echo "no $cli: build it first (see README)" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "needs hyperfine: apt-get install hyperfine" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "needs sqlite3: apt-get install sqlite3" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config

# What each command runs: its layout check, then its own statements.
layout="PRAGMA table_info(licenses); SELECT 1 FROM sqlite_schema WHERE type='index' AND name='idx_license_list';"
fetch_columns="vendor, category, app_name, version, licensee, license_key, notes, type, expiry_date, support_contact, app_type, attachment_filename, cost, platform, os_version, license_interval, architecture, calendar_enabled, currency_code"
like() { printf "%s LIKE '%%pro%%' COLLATE NOCASE" "$1"; }
declare -A sql
sql[list]="SELECT id, app_name, version, attachment_filename FROM licenses WHERE 1=1 ORDER BY app_name ASC;"
sql[search]="SELECT id, app_name, version, attachment_filename, (CASE WHEN $(like app_name) THEN 5 ELSE 0 END +  CASE WHEN $(like vendor) THEN 3 ELSE 0 END +  CASE WHEN $(like 'notes ') THEN 1 ELSE 0 END +  CASE WHEN $(like os_version) THEN 2 ELSE 0 END +  CASE WHEN $(like platform) THEN 2 ELSE 0 END) AS weight FROM licenses WHERE 1=1 AND ($(like app_name) OR $(like vendor) OR $(like 'notes ') OR $(like os_version) OR $(like platform)) ORDER BY weight DESC, app_name ASC;"
sql[show]="SELECT $fetch_columns FROM licenses WHERE id=7;"
sql[expired]="SELECT COUNT(*) FROM licenses WHERE expiry_date IS NOT NULL AND expiry_date <> '' AND DATE(expiry_date) < DATE('now'); SELECT id, app_name, version, vendor, expiry_date FROM licenses WHERE expiry_date IS NOT NULL AND expiry_date <> '' AND DATE(expiry_date) < DATE('now') ORDER BY expiry_date ASC;"
sql[expiring]="SELECT id, app_name, version, vendor, expiry_date, CAST(julianday(DATE(expiry_date)) - julianday(DATE('now')) AS INTEGER) FROM licenses WHERE DATE(expiry_date) >= DATE('now') AND DATE(expiry_date) < DATE('now', '+60 days') AND DATE(expiry_date) <> '2038-01-01' ORDER BY DATE(expiry_date) ASC, app_name COLLATE NOCASE ASC, id ASC;"
analytics=""
for column in category type app_type platform architecture; do
    analytics+="SELECT COUNT(*) FROM licenses; SELECT $column, COUNT(*) FROM licenses GROUP BY $column ORDER BY COUNT(*) DESC; "
done
sql[analytics]="${analytics}SELECT type, cost, license_interval FROM licenses;"
declare -A args=([list]="list" [search]="list --search pro" [show]="show 7" [expired]="expired"
                 [expiring]="expiring --days 60 --json" [analytics]="analytics")
order=(list search show expired expiring analytics)

results=$work/results.txt
: >"$results"
compare() { # NAME, OURS, THEIRS: one hyperfine run, the ratio of the means to RESULTS
    hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/run.json" -n ours "$2" -n theirs "$3" >/dev/null
    /usr/bin/python3 - "$work/run.json" "$1" >>"$results" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
ours, theirs = (r["mean"] * 1000 for r in runs)
# CPU time as well: on a shared machine it moves less than the wall clock.
cpu_ours, cpu_theirs = ((r["user"] + r["system"]) * 1000 for r in runs)
print(f"| {sys.argv[2]} | {ours:.1f} ms | {theirs:.1f} ms | {ours / theirs:.2f}x "
      f"| {cpu_ours:.1f} / {cpu_theirs:.1f} ms = {cpu_ours / cpu_theirs:.2f}x |")
PY
}

for kind in plain attachments; do
    db=$work/$kind.db
    flag=""
    [ $kind = attachments ] && flag=--attachments
    bash bench/make_register.sh "$cli" "$db" 1024 $flag
    echo "register $kind: $(du -h "$db" | cut -f1)" >&2
    for name in "${order[@]}"; do
        echo "$layout ${sql[$name]}" >"$work/$name.sql"
        compare "\`${args[$name]}\`, 1024 licences, $kind" "$cli --db $db ${args[$name]}" \
            "sqlite3 $db \".read $work/$name.sql\""
    done
done

db=$work/rows.db
bash bench/make_register.sh "$cli" "$db" 100000
json_columns="id, $fetch_columns"
compare "\`list --json\`, 100,000 licences, against \`sqlite3 -json\`" "$cli --db $db list --json" \
    "sqlite3 -json $db \"$layout SELECT $json_columns FROM licenses ORDER BY app_name ASC\""
csv_columns="vendor, category, app_name, version, licensee, license_key, notes, type, expiry_date, support_contact, app_type, cost, currency_code, platform, os_version, license_interval, architecture, attachment_filename"
compare "\`export-csv\`, 100,000 licences, against \`sqlite3 -csv\`" "$cli --db $db export-csv $work/out.csv" \
    "sqlite3 -csv -header $db \".once $work/theirs.csv\" \"SELECT $csv_columns FROM licenses\""
compare "\`export-json\`, 100,000 licences, against \`sqlite3 -json\`" \
    "$cli --db $db export-json $work/out.json" \
    "sqlite3 -json $db \".once $work/theirs.json\" \"SELECT id, $csv_columns FROM licenses ORDER BY app_name ASC\""

echo
echo "| work | tessaroll-cli | sqlite3, the same SQL | ratio | CPU time, ours / theirs |"
echo "|---|---|---|---|---|"
cat "$results"
