#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tessaroll need,
# and only those that are missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    librsvg2-bin file desktop-file-utils appstream man-db
    libsqlite3-dev libpcre2-dev libcurl4-openssl-dev libicu-dev libssl-dev uuid-dev
    libsodium-dev libsecret-1-dev gnome-keyring libsecret-tools syncthing
    qt6-base-dev qt6-svg-dev libxcb1-dev libqt6svg6 fonts-noto-color-emoji libcanberra-dev
    libgtest-dev libgmock-dev libbenchmark-dev librapidcheck-dev clang clang-tidy libclang-rt-14-dev
    xvfb xauth xdotool xclip x11-utils sqlite3 dbus python3 python3-icalendar python3-dbusmock hyperfine
    at-spi2-core python3-pyatspi weston libweston-10-dev qt6-wayland
    gettext qt6-translations-l10n locales imagemagick
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The German locale, so that a test can run the programs as a German user would.
if ! locale -a 2>/dev/null | grep -qx 'de_DE.utf8'; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    "${sudo_cmd[@]}" locale-gen >/dev/null
fi
