#!/bin/sh
# Remakes docs/screenshot.png: the main window after a program has been
# converted to millimetres, drawn by the real xcb platform under Xvfb
# (shoot.sh says what it needs).
# Usage: make_screenshot.sh [OUT.png]   (BUILD_DIR: the build folder, default build/screenshot)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/shoot.sh"
shoot Project1_screenshot 800x600x24 "${1:-$here/../../docs/screenshot.png}"
