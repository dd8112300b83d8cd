#!/usr/bin/env bash
# Lists every function of src/ longer than 80 lines, with clang-tidy's readability-function-size,
# and fails when there is one. A data table that must stay whole carries
# "// NOLINT(readability-function-size)" on its name's line, with the reason beside it.
#
#   bash scripts/function_sizes.sh [BUILD_DIR]    (default build-test; it needs compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-test}
if [[ ! -f "$build/compile_commands.json" ]]; then
    echo "$build/compile_commands.json is missing: configure $build with cmake first" >&2
    exit 2
fi

# The sources under src/ that the build compiles (generated and system files aside).
mapfile -t files < <(python3 - "$build/compile_commands.json" "$PWD/src/" <<'EOF'
import json, os, sys
root = sys.argv[2]
seen = sorted({os.path.normpath(os.path.join(e["directory"], e["file"]))
               for e in json.load(open(sys.argv[1]))})
print("\n".join(f for f in seen if f.startswith(root)))
EOF
)

checks='-*,readability-function-size'
config='{CheckOptions: [{key: readability-function-size.LineThreshold, value: 80}]}'
command -v clang-tidy >/dev/null || { echo "clang-tidy is not installed" >&2; exit 2; }
output=$(mktemp)
report=$(mktemp)
trap 'rm -f "$output" "$report"' EXIT

# The build may be GCC's: its warning flags mean nothing to clang, and no warning but ours counts.
printf '%s\0' "${files[@]}" |
    xargs -0 -n 4 -P "$(nproc)" clang-tidy -p "$build" --quiet --checks="$checks" --config="$config" \
        --header-filter="^$PWD/src/" --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-everything \
        >"$output" 2>/dev/null || true
# A file clang cannot compile is not measured: say so rather than pass it.
if grep -E '^[^ ]+: (fatal )?error: ' "$output"; then
    echo "clang-tidy could not read every file" >&2
    exit 2
fi
# A function in a header is reported once for each file that includes it.
grep -E 'readability-function-size|note: [0-9]+ lines including' "$output" | awk '!seen[$0]++' >"$report" || true

found=$(grep -c 'readability-function-size' "$report" || true)
if [[ "$found" -gt 0 ]]; then
    cat "$report"
    echo "$found function(s) over 80 lines" >&2
    exit 1
fi
echo "no function of src/ is over 80 lines (${#files[@]} files)"
