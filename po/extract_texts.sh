#!/bin/sh
# Writes the catalogue template: every text marked for translation in the code (tr, trn, N_), the
# desktop entry and the software-centre data. Usage: extract_texts.sh SOURCE_DIR OUTPUT.pot
set -eu
source_dir=$1
output=$(realpath "$2")
cd "$source_dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort > "$work/files"
# Locations name the file only, so that moving a line does not change the template.
common="--force-po --from-code=UTF-8 --add-location=file --sort-by-file --package-name=Tessaroll --msgid-bugs-address=https://tessaroll.ovel.example/"
# shellcheck disable=SC2086
xgettext $common --language=C++ --keyword= --keyword=tr --keyword=trn:1,2 --keyword=N_ \
    --add-comments=TRANSLATORS: --files-from="$work/files" --output="$work/texts.pot"
# shellcheck disable=SC2086
xgettext $common --join-existing --language=Desktop --output="$work/texts.pot" data/com.ovel.Tessaroll.desktop
# shellcheck disable=SC2086
xgettext $common --join-existing --its=/usr/share/gettext/its/metainfo.its --output="$work/texts.pot" \
    data/com.ovel.Tessaroll.metainfo.xml.in
# The creation date would make every extraction differ.
grep -v '^"POT-Creation-Date: ' "$work/texts.pot" | sed 's/charset=CHARSET/charset=UTF-8/' > "$output"
