#!/usr/bin/env bash
# Makes the Debian package (tools/make-deb.sh) and installs it system-wide
# with apt-get, which brings in what it depends on. Afterwards the program is
# in the desktop's menu as "umconv", and on PATH as umconv-gui and umconv.
# Remove it with: sudo apt-get remove umconv
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(bash tools/make-deb.sh | tail -1)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "$deb"
