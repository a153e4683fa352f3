#!/bin/sh
# Remakes docs/toolpath-view.png: the main window and its view «Траектория»
# after a plate program as a CAM system writes it (plate_mm.nc: millimetres,
# four decimals, arcs, rapids, three depths of contour and two of pocket,
# drilled holes) has been converted to micrometres, drawn by the real xcb
# platform under Xvfb in the Russian locale (shoot.sh says what it needs).
# Usage: make_toolpath_screenshot.sh [OUT.png] [WORDS...]   (the words of
# Project1_toolpath_screenshot after the program: um, calculator, menu;
# "um" when none are given. BUILD_DIR: the build folder, default build/screenshot)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/shoot.sh"
out=${1:-$here/../../docs/toolpath-view.png}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- um
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
shoot Project1_toolpath_screenshot 1300x800x24 "$out" "$here/plate_mm.nc" -- plate_mm.nc "$@"
