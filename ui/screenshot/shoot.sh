# Sourced by the make_*screenshot.sh scripts: draws one screenshot program
# by the real xcb platform under Xvfb and writes its window to a PNG.
# Needs xvfb and ImageMagick (import, convert): tools/install-deps.sh
# screenshot installs them with the build's packages.
#   shoot TARGET SCREEN OUT [FILES -- ] [ARGS...]
# TARGET: the CMake target (built in BUILD_DIR, default build/screenshot);
# SCREEN: Xvfb's screen, e.g. 800x600x24; OUT: the picture; FILES, up to a
# "--", are copied beside the program; ARGS follow its first word "ready".
# The settings are a user's: divisible X Y Z I J K, copied N G F S M.
shoot() {
  target=$1 screen=$2 out=$3
  shift 3
  root=$(cd "$(dirname "$0")/../.." && pwd)
  build=${BUILD_DIR:-$root/build/screenshot}
  bash "$root/tools/install-deps.sh" screenshot
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUMCONV_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target "$target" >/dev/null

  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  printf '[\344\345\353\350\354\373\345 \344\350\360\345\352\362\350\342\373]\r\ndel_direct=XYZIJK\r\n' >"$work/setting.ini"
  printf '[\355\345 \344\345\353\350\354\373\345 \344\350\360\345\352\362\350\342\373]\r\nbuk_direct=NGFSM\r\n' >>"$work/setting.ini"
  cp "$build/ui/$target" "$work/"
  if printf '%s\n' "$@" | grep -qx -- --; then
    while [ "$1" != -- ]; do cp "$1" "$work/"; shift; done
    shift
  fi
  printf '%s\n' "$@" >"$work/args"

  cat >"$work/shoot.sh" <<SHOT
#!/bin/sh
set -eu
cd "\$(dirname "\$0")"
# The program's words, one a line, as they were given.
set -- ready
while IFS= read -r word; do set -- "\$@" "\$word"; done <args
./$target "\$@" &
pid=\$!
i=0
while [ ! -s ready ] && [ \$i -lt 100 ]; do sleep 0.1; i=\$((i + 1)); done
import -window root -crop "\$(cat ready)" +repage shot.png
kill \$pid
SHOT
  chmod +x "$work/shoot.sh"
  xvfb-run -a -s "-screen 0 $screen" "$work/shoot.sh"
  mkdir -p "$(dirname "$out")"
  convert "$work/shot.png" -strip "$out"
  echo "wrote $out"
}
