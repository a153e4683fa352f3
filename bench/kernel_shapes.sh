#!/usr/bin/env bash
# Instructions per line (callgrind, -j 1) on programs of each number shape
# (bench/kernel_shapes.py), plain and with --keep-other, beside
# `LC_ALL=C tr a-z A-Z` on the same bytes: a shape that leaves the fast
# path shows as a jump.
#   bash bench/kernel_shapes.sh                 # a Release build in build/bench
#   UMCONV=path/to/umconv bash bench/kernel_shapes.sh
#   LINES=100000 SHAPES="mm-4 um-blank" bash bench/kernel_shapes.sh
set -euo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)"; exit 1; }
B=build/bench
if [ -z "${UMCONV:-}" ]; then
  cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUMCONV_BUILD_TESTS=OFF -DUMCONV_BUILD_BENCH=ON >/dev/null
  cmake --build "$B" -j 4 >/dev/null
fi
UM=$(realpath "${UMCONV:-$B/cli/umconv}")
n=${LINES:-100000}
DATA=${BENCH_DATA:-/tmp/umconv-bench}/shapes-$n
mkdir -p "$DATA"
[ -s "$DATA/mm-3.nc" ] || python3 bench/kernel_shapes.py "$DATA" "$n"
LETTERS=(--divisible XYZIJK --non-divisible NGFSTM --decimal-mark ,)
count() {  # count CMD... : instructions of the whole process
  local out; out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" 2>&1 >/dev/null |
    awk '/I +refs:/ { gsub(",", "", $NF); print $NF }'
  rm -f "$out"
}
per_line() { awk -v i="$1" -v n="$n" 'BEGIN { printf "%.0f", i / n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
echo "| shape | plain | --keep-other | tr | plain / tr | --keep-other / tr |"
echo "|---|---|---|---|---|---|"
for f in "$DATA"/*.nc; do
  s=$(basename "$f" .nc)
  if [ -n "${SHAPES:-}" ] && [[ " $SHAPES " != *" $s "* ]]; then continue; fi
  d=mm; [[ $s == mm-* ]] && d=um
  p=$(count "$UM" -j 1 --to "$d" "${LETTERS[@]}" -o /dev/null "$f")
  k=$(count "$UM" -j 1 --to "$d" --keep-other "${LETTERS[@]}" -o /dev/null "$f")
  t=$(LC_ALL=C count tr a-z A-Z < "$f")
  echo "| $s (to $d) | $(per_line "$p") | $(per_line "$k") | $(per_line "$t") | $(ratio "$p" "$t") | $(ratio "$k" "$t") |"
done
