#!/bin/sh
# Remakes docs/toolpath-view.png: the main window and its view «Траектория»
# after a plate program as a CAM system writes it (plate_mm.nc: millimetres,
# four decimals, arcs, rapids, three depths of contour and two of pocket,
# drilled holes) has been converted to micrometres, drawn by the real xcb
# platform under Xvfb in the Russian locale.
# Needs xvfb and ImageMagick, as make_screenshot.sh does.
# Usage: make_toolpath_screenshot.sh [OUT.png] [WORDS...]   (the words of
# Project1_toolpath_screenshot after the program: um, calculator, menu;
# "um" when none are given. BUILD_DIR: the build folder, default build/screenshot)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/docs/toolpath-view.png}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- um
build=${BUILD_DIR:-$root/build/screenshot}
bash "$root/tools/install-deps.sh" screenshot
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUMCONV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target Project1_toolpath_screenshot >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Settings as a user keeps them: divisible X Y Z I J K, copied N G F S M.
printf '[\344\345\353\350\354\373\345 \344\350\360\345\352\362\350\342\373]\r\ndel_direct=XYZIJK\r\n' >"$work/setting.ini"
printf '[\355\345 \344\345\353\350\354\373\345 \344\350\360\345\352\362\350\342\373]\r\nbuk_direct=NGFSM\r\n' >>"$work/setting.ini"
cp "$build/ui/Project1_toolpath_screenshot" "$root/ui/screenshot/plate_mm.nc" "$work/"

cat >"$work/shoot.sh" <<SHOT
#!/bin/sh
set -eu
cd "\$(dirname "\$0")"
./Project1_toolpath_screenshot ready plate_mm.nc $* &
pid=\$!
i=0
while [ ! -s ready ] && [ \$i -lt 100 ]; do sleep 0.1; i=\$((i + 1)); done
import -window root -crop "\$(cat ready)" +repage shot.png
kill \$pid
SHOT
chmod +x "$work/shoot.sh"
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 xvfb-run -a -s "-screen 0 1300x800x24" "$work/shoot.sh"
mkdir -p "$(dirname "$out")"
convert "$work/shot.png" -strip "$out"
echo "wrote $out"
