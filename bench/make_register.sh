#!/usr/bin/env bash
# Makes a register for the process benchmarks: tessaroll-cli makes the file and its layout, the
# licences go in through sqlite3 (the program's own adds would cost a transaction each).
#
#   bash bench/make_register.sh CLI PATH ROWS [--attachments]
#
# --attachments gives every licence an attachment of the size a 1 MiB file takes in the register.
set -euo pipefail
cli=$1 db=$2 rows=$3
attachments=false
[ "${4:-}" = --attachments ] && attachments=true

rm -f "$db" "$db-wal" "$db-shm"
"$cli" --db "$db" add >/dev/null
blob=NULL
$attachments && blob="hex(randomblob(699051))" # the length of 1 MiB in Base64
sqlite3 "$db" >/dev/null <<SQL
DELETE FROM licenses;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $rows - 1)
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
       CASE i % 4 WHEN 0 THEN '2020-01-01' WHEN 1 THEN date('now', '+' || (i % 90) || ' days')
           ELSE '2038-01-01' END, 'https://example.com/app',
       CASE i % 4 WHEN 0 THEN 'Desktop App' WHEN 1 THEN 'Menu Bar App' WHEN 2 THEN 'Extension' ELSE 'Font' END,
       $blob, CASE WHEN $attachments THEN 'manual ' || i || '.pdf' END, (i % 90) + 0.99, 'USD',
       CASE i % 3 WHEN 0 THEN 'macOS' WHEN 1 THEN 'Cross-Platform' ELSE 'Linux' END, '14.' || (i % 6),
       'Annually', 'Universal', i % 2
FROM n;
SQL
# A writing command prepares the register as a second start does (the other indexes, the log);
# licence 0 does not exist, so it changes nothing else.
"$cli" --db "$db" detach 0 >/dev/null 2>&1 || true
