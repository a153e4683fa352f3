#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: install-deps.sh [screenshot]   (screenshot: also what
# ui/screenshot/make_screenshot.sh needs to remake docs/screenshot.png)
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-private-dev libgl-dev libglib2.0-dev
  qt6-qpa-plugins qt6-translations-l10n
  fonts-liberation2
  # The installed window's tests: a display, a desktop's session bus (and
  # the X11 autolaunch that desktops have, which the tests must not meet),
  # its file-type lookups, and clicks.
  xvfb xauth x11-utils dbus-x11 xdg-utils xdotool
  desktop-file-utils appstream man-db dpkg-dev bash-completion lintian
)
if [ "${1:-}" = screenshot ]; then
  packages+=(imagemagick)  # import grabs the Xvfb screen, convert strips the PNG
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
