#!/usr/bin/env bash
# Builds the release and makes the Debian package of it with CPack; prints
# the package's path (build/release/umconv_VERSION_ARCH.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DUMCONV_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
(cd build/release && cpack -G DEB >/dev/null)
ls "$PWD"/build/release/umconv_*.deb
