#!/bin/sh
# Fails when a marked text is missing from po/tessaroll.pot, or the template holds one no longer marked.
set -eu
source_dir=$1
fresh=$(mktemp)
trap 'rm -f "$fresh"' EXIT
"$source_dir/po/extract_texts.sh" "$source_dir" "$fresh"
if ! diff -u "$source_dir/po/tessaroll.pot" "$fresh"; then
    echo "po/tessaroll.pot is out of date: cmake --build <build> --target update-template, then msgmerge each language" >&2
    exit 1
fi
