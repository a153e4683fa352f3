#!/usr/bin/env bash
# Instructions per line (callgrind), the figure that does not depend on the
# machine's noise: umconv on one thread in both directions beside
# `LC_ALL=C tr a-z A-Z` over the same bytes, on the generated programs.
#   bash bench/instructions.sh            # 10^5 lines
#   LINES=1000000 bash bench/instructions.sh
#   UMCONV=path/to/umconv bash bench/instructions.sh   # another build
#   GENERAL=1 bash bench/instructions.sh   # also the line-by-line general path
set -euo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)"; exit 1; }
B=build/bench
if [ -z "${UMCONV:-}" ]; then
  cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUMCONV_BUILD_TESTS=OFF -DUMCONV_BUILD_BENCH=ON >/dev/null
  cmake --build "$B" -j 8 >/dev/null
fi
UM=${UMCONV:-$B/cli/umconv}
n=${LINES:-100000}
DATA=${BENCH_DATA:-/tmp/umconv-bench}
mkdir -p "$DATA"
um="$DATA/um-$n.nc"; mm="$DATA/mm-$n.nc"
[ -s "$um" ] || "$B/bench/gen_program" --lines "$n" --seed 7 > "$um"
[ -s "$mm" ] || "$B/bench/gen_program" --lines "$n" --seed 7 --form mm > "$mm"
LETTERS=(--divisible XYZIJK --non-divisible NGFSTM --decimal-mark ,)

count() {  # count CMD... : instructions of the whole process
  local out; out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" 2>&1 >/dev/null |
    awk '/I +refs:/ { gsub(",", "", $NF); print $NF }'
  rm -f "$out"
}
per_line() { awk -v i="$1" -v n="$n" 'BEGIN { printf "%.0f", i / n }'; }

i_mm=$(count "$UM" -j 1 --to mm "${LETTERS[@]}" -o /dev/null "$um")
i_um=$(count "$UM" -j 1 --to um "${LETTERS[@]}" -o /dev/null "$mm")
i_tr1=$(LC_ALL=C count tr a-z A-Z < "$um")
i_tr2=$(LC_ALL=C count tr a-z A-Z < "$mm")
echo "| $n lines, callgrind | instructions per line | x tr on the same file |"
echo "|---|---|---|"
echo "| tr a-z A-Z (um file) | $(per_line "$i_tr1") | |"
echo "| umconv -j 1 --to mm | $(per_line "$i_mm") | $(awk -v a="$i_mm" -v b="$i_tr1" 'BEGIN{printf "%.1f", a / b}') |"
echo "| tr a-z A-Z (mm file) | $(per_line "$i_tr2") | |"
echo "| umconv -j 1 --to um | $(per_line "$i_um") | $(awk -v a="$i_um" -v b="$i_tr2" 'BEGIN{printf "%.1f", a / b}') |"
if [ -n "${GENERAL:-}" ]; then
  # A blank among the non-divisible letters is a character the whole-text
  # walk does not cover, so these runs take convert_text_general.
  G=(--divisible XYZIJK --non-divisible "NGFSTM " --decimal-mark ,)
  g_mm=$(count "$UM" -j 1 --to mm "${G[@]}" -o /dev/null "$um")
  g_um=$(count "$UM" -j 1 --to um "${G[@]}" -o /dev/null "$mm")
  echo "| umconv -j 1 --to mm, general path | $(per_line "$g_mm") | $(awk -v a="$g_mm" -v b="$i_tr1" 'BEGIN{printf "%.1f", a / b}') |"
  echo "| umconv -j 1 --to um, general path | $(per_line "$g_um") | $(awk -v a="$g_um" -v b="$i_tr2" 'BEGIN{printf "%.1f", a / b}') |"
fi
