#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: install-deps.sh [screenshot]   (screenshot: also what
# ui/screenshot/make_screenshot.sh needs to remake docs/screenshot.png)
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-private-dev libgl-dev
  qt6-qpa-plugins qt6-translations-l10n
  fonts-liberation2
  xvfb xauth x11-utils
  desktop-file-utils appstream man-db dpkg-dev bash-completion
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
