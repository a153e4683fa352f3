#!/usr/bin/env bash
# Installs what is missing, builds the release and starts the program from
# its own folder (the program creates its work files in the working folder).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DUMCONV_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
if [ -x build/release/ui/Project1 ]; then
  cd build/release/ui
  exec ./Project1 "$@"
fi
exec build/release/cli/umconv --help
