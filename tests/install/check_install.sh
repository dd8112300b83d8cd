#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a desktop and a package manager see:
# the files in their places, a valid desktop entry and AppStream data, both manual pages, the
# shell completion, the installed command line, and a Debian package with its dependencies.
# Usage: check_install.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"
app_id=com.ovel.Tessaroll
for file in bin/tessaroll bin/tessaroll-cli \
    share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$app_id.svg share/icons/hicolor/{48x48,128x128,256x256}/apps/$app_id.png \
    share/man/man1/tessaroll.1 share/man/man1/tessaroll-cli.1 share/tessaroll/user-guide.html \
    share/bash-completion/completions/tessaroll-cli; do
    [ -s "$prefix/$file" ] || fail "not installed: $file"
done
for size in 48 128 256; do
    file "$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png" | grep -q "PNG image data, $size x $size," ||
        fail "the $size px icon is not a $size x $size PNG"
done

desktop-file-validate "$prefix/share/applications/$app_id.desktop" >"$work/desktop.log" 2>&1 ||
    fail "desktop-file-validate: $(cat "$work/desktop.log")"
grep -Ev ': hint: value "Office;Utility;" for key "Categories"' "$work/desktop.log" | grep . &&
    fail "desktop-file-validate reports more than the two main categories asked for"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/appstream.log")"

for page in tessaroll tessaroll-cli; do
    MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" >"$work/$page.txt" 2>"$work/$page.err" ||
        fail "man -l $page.1: $(cat "$work/$page.err")"
    [ ! -s "$work/$page.err" ] || fail "man -l $page.1 warns: $(cat "$work/$page.err")"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS "EXIT STATUS" ENVIRONMENT FILES; do
    grep -qx "$section" "$work/tessaroll-cli.txt" || fail "tessaroll-cli.1 has no $section section"
done
for variable in XDG_DATA_HOME XDG_CONFIG_HOME; do
    grep -q "$variable" "$work/tessaroll.txt" || fail "tessaroll.1 does not name $variable"
done

cli="$prefix/bin/tessaroll-cli"
[ "$("$cli" --version)" = "tessaroll-cli $version" ] || fail "installed tessaroll-cli --version says: $("$cli" --version)"
# The installed program finds its desktop module (the preferences file) where it was installed.
HOME="$work" XDG_CONFIG_HOME="$work/config" "$cli" --db "$work/module.db" expiring >/dev/null 2>"$work/module.log" ||
    fail "installed tessaroll-cli expiring: $(cat "$work/module.log")"
[ ! -s "$work/module.log" ] || fail "installed tessaroll-cli did not load its desktop module: $(cat "$work/module.log")"

# The completion offers every command --help lists, and files where a command takes a FILE.
# shellcheck disable=SC1090,SC1091
completions() {
    (
        source "$prefix/share/bash-completion/completions/tessaroll-cli"
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        cd "$work"
        _tessaroll_cli
        printf '%s\n' "${COMPREPLY[@]}" | sort
    )
}
LANGUAGE= LC_ALL=C "$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p' | sort >"$work/commands"
[ -s "$work/commands" ] || fail "no commands in tessaroll-cli --help"
diff <(completions tessaroll-cli "") "$work/commands" >"$work/diff" || fail "completion and --help differ: $(cat "$work/diff")"
touch "$work/scan-2026.csv"
[ "$(completions tessaroll-cli --db x.db import-scan scan-)" = scan-2026.csv ] || fail "no file completed for import-scan"
[ -z "$(completions tessaroll-cli attach scan-)" ] || fail "a file offered for attach's licence ID"
[ "$(completions tessaroll-cli restore scan-)" = scan-2026.csv ] || fail "no file completed for restore"
[ "$(completions tessaroll-cli list --search x --cat)" = --category ] || fail "no option completed for list"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/package/tessaroll_*.deb)
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "no computed dependencies: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Recommends | grep -q 'qt6-wayland' || fail "qt6-wayland not recommended: $(dpkg-deb -f "$deb" Recommends)"
dpkg-deb -c "$deb" >"$work/contents"
grep -q ' ./usr/share/man/man1/tessaroll-cli.1.gz$' "$work/contents" || fail "no compressed manual page in the package"
grep -q ' ./usr/share/doc/tessaroll/copyright$' "$work/contents" || fail "no copyright file in the package"
echo "ok: installed, validated and packaged as $(basename "$deb")"
