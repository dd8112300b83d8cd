#!/usr/bin/env bash
# tessaroll-cli against the sqlite3 shell, process against process, on a register of 1024
# licences. `tessaroll-cli list --search pro` first prepares the register as the application's
# start-up does (the migration's statements, the integrity check, a count), then searches; the
# shell runs the same SQL in one process, and, for reference, the search alone. Needs hyperfine.
#
#   bash bench/cli_vs_sqlite3.sh [BUILD_DIR] [--attachments]
#
# BUILD_DIR defaults to build-bench (a Release build); --attachments gives every licence an
# attachment of the size a 1 MiB file takes in the register.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
attachments=false
for argument in "$@"; do
    case "$argument" in
    --attachments) attachments=true ;;
    *) build=$argument ;;
    esac
done
cli=$PWD/$build/src/cli/tessaroll-cli
[ -x "$cli" ] || { echo "no $cli: build it first (see README)" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "needs hyperfine: apt-get install hyperfine" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "needs sqlite3: apt-get install sqlite3" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/tsr_licenses.db

# The first start makes the table; the licences go in before the second adds the indexes and
# the write-ahead log, as in the benchmarks' registers.
"$cli" --db "$db" list >/dev/null
blob=NULL
$attachments && blob="hex(randomblob(699051))" # the length of 1 MiB in Base64
sqlite3 "$db" >/dev/null <<SQL
PRAGMA journal_mode = OFF;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1023)
INSERT INTO licenses (vendor, category, app_name, version, licensee, license_key, notes, type,
    expiry_date, support_contact, app_type, attachment_blob, attachment_filename, cost, currency_code,
    platform, os_version, license_interval, architecture, calendar_enabled)
SELECT CASE i % 6 WHEN 0 THEN 'Adobe' WHEN 1 THEN 'Apple' WHEN 2 THEN 'Microsoft' WHEN 3 THEN 'JetBrains'
           WHEN 4 THEN 'Omni Group' ELSE 'Panic' END,
       CASE i % 5 WHEN 0 THEN 'Business' WHEN 1 THEN 'Developer Tools' WHEN 2 THEN 'Productivity'
           WHEN 3 THEN 'Utilities' ELSE '' END,
       CASE WHEN i % 7 = 0 THEN 'Pro Tool ' ELSE 'Application ' END || i, (i % 9) || '.0',
       'Jane Appleseed', 'KEY-' || (100000 + i * 7919),
       CASE WHEN i % 3 = 0 THEN 'Renewal via the store; bought for the project' ELSE '' END,
       CASE i % 5 WHEN 0 THEN 'Subscription' WHEN 1 THEN 'Single version' WHEN 2 THEN 'Lifetime'
           WHEN 3 THEN 'Site/Enterprise' ELSE 'GPL' END,
       CASE WHEN i % 3 = 0 THEN '2020-01-01' ELSE '2038-01-01' END, 'https://example.com/app',
       CASE i % 4 WHEN 0 THEN 'Desktop App' WHEN 1 THEN 'Menu Bar App' WHEN 2 THEN 'Extension' ELSE 'Font' END,
       $blob, CASE WHEN $attachments THEN 'manual ' || i || '.pdf' END, (i % 90) + 0.99, 'USD',
       CASE i % 3 WHEN 0 THEN 'macOS' WHEN 1 THEN 'Cross-Platform' ELSE 'Linux' END, '14.' || (i % 6),
       'Annually', 'Universal', i % 2
FROM n;
SQL
"$cli" --db "$db" list >/dev/null

search="SELECT id, app_name, version, attachment_filename, (CASE WHEN app_name LIKE '%pro%' COLLATE NOCASE THEN 5 ELSE 0 END +  CASE WHEN vendor LIKE '%pro%' COLLATE NOCASE THEN 3 ELSE 0 END +  CASE WHEN notes  LIKE '%pro%' COLLATE NOCASE THEN 1 ELSE 0 END +  CASE WHEN os_version LIKE '%pro%' COLLATE NOCASE THEN 2 ELSE 0 END +  CASE WHEN platform LIKE '%pro%' COLLATE NOCASE THEN 2 ELSE 0 END) AS weight FROM licenses WHERE 1=1 AND (app_name LIKE '%pro%' COLLATE NOCASE OR vendor LIKE '%pro%' COLLATE NOCASE OR notes  LIKE '%pro%' COLLATE NOCASE OR os_version LIKE '%pro%' COLLATE NOCASE OR platform LIKE '%pro%' COLLATE NOCASE) ORDER BY weight DESC, app_name ASC;"
echo "$search" >"$work/search.sql"
# What tessaroll-cli runs before its search, statement for statement.
cat >"$work/cli.sql" <<SQL
SELECT 1 FROM sqlite_schema LIMIT 1;
PRAGMA table_info(licenses);
CREATE UNIQUE INDEX IF NOT EXISTS idx_app_vendor_ver ON licenses(app_name, version, vendor);
CREATE INDEX IF NOT EXISTS idx_app_name ON licenses(app_name COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_vendor ON licenses(vendor COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_notes ON licenses(notes COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_os_version ON licenses(os_version COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_platform ON licenses(platform COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_category ON licenses(category COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_type ON licenses(type COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_app_type ON licenses(app_type COLLATE NOCASE);
CREATE UNIQUE INDEX IF NOT EXISTS idx_app_vendor_ver ON licenses(app_name, version, vendor);
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA temp_store = MEMORY;
PRAGMA cache_size = -2000;
PRAGMA foreign_keys = ON;
PRAGMA integrity_check;
SELECT COUNT(*) FROM licenses;
$search
SQL

# Both find the same licences.
ours=$("$cli" --db "$db" list --search pro | wc -l)
theirs=$(sqlite3 "$db" ".read $work/search.sql" | wc -l)
[ "$ours" = "$theirs" ] || { echo "tessaroll-cli lists $ours licences, sqlite3 $theirs" >&2; exit 1; }
echo "$ours of 1024 licences match; attachments: $attachments"

runs=100
$attachments && runs=10
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/search.json" \
    -n "tessaroll-cli list --search pro" "$cli --db $db list --search pro" \
    -n "sqlite3, the same SQL" "sqlite3 $db \".read $work/cli.sql\"" \
    -n "sqlite3, the search alone" "sqlite3 $db \".read $work/search.sql\""
hyperfine -N --warmup 10 --runs 200 --export-json "$work/version.json" \
    -n "tessaroll-cli --version" "$cli --version" -n "sqlite3 --version" "sqlite3 --version"

/usr/bin/python3 - "$work/search.json" "$work/version.json" <<'PY'
import json, sys
def means(path):
    return [(r["command"], r["mean"]) for r in json.load(open(path))["results"]]
search, version = means(sys.argv[1]), means(sys.argv[2])
ours = search[0][1]
print()
print(f"tessaroll-cli list --search / sqlite3 with the same SQL: {ours / search[1][1]:.2f}")
print(f"tessaroll-cli list --search / sqlite3 with the search alone: {ours / search[2][1]:.2f}")
print(f"tessaroll-cli --version / sqlite3 --version: {version[0][1] / version[1][1]:.2f}"
      f" ({version[0][1] * 1000:.1f} ms / {version[1][1] * 1000:.1f} ms)")
PY
