#!/bin/sh
# Remakes docs/screenshot.png: the main window after a program has been
# converted to millimetres, drawn by the real xcb platform under Xvfb.
# Needs xvfb and ImageMagick (import, convert): tools/install-deps.sh screenshot
# installs them with the build's packages.
# Usage: make_screenshot.sh [OUT.png]   (BUILD_DIR: the build folder, default build/screenshot)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/docs/screenshot.png}
build=${BUILD_DIR:-$root/build/screenshot}
bash "$root/tools/install-deps.sh" screenshot
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUMCONV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target Project1_screenshot >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Settings as a user keeps them: divisible X Y Z I J K, copied N G F S M.
printf '[\344\345\353\350\354\373\345 \344\350\360\345\352\362\350\342\373]\r\ndel_direct=XYZIJK\r\n' >"$work/setting.ini"
printf '[\355\345 \344\345\353\350\354\373\345 \344\350\360\345\352\362\350\342\373]\r\nbuk_direct=NGFSM\r\n' >>"$work/setting.ini"
cp "$build/ui/Project1_screenshot" "$work/"

cat >"$work/shoot.sh" <<'SHOT'
#!/bin/sh
set -eu
cd "$(dirname "$0")"
./Project1_screenshot ready &
pid=$!
i=0
while [ ! -s ready ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
import -window root -crop "$(cat ready)" +repage shot.png
kill $pid
SHOT
chmod +x "$work/shoot.sh"
xvfb-run -a -s "-screen 0 800x600x24" "$work/shoot.sh"
mkdir -p "$(dirname "$out")"
convert "$work/shot.png" -strip "$out"
echo "wrote $out"
