#!/usr/bin/env bash
# Instructions per line (callgrind), the figure that does not depend on the
# machine's noise: umconv on one thread in both directions beside
# `LC_ALL=C tr a-z A-Z` over the same bytes, and with --keep-other beside
# the plain run, on the generated programs.
#   bash bench/instructions.sh            # 10^5 lines
#   LINES=1000000 bash bench/instructions.sh
#   UMCONV=path/to/umconv bash bench/instructions.sh   # another build
#   GENERAL=1 bash bench/instructions.sh   # also the line-by-line general path
#   STYLES=1 bash bench/instructions.sh    # also the number styles (increments, point)
#   REPORT=1 bash bench/instructions.sh    # also --report, --check and both, beside the plain run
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
# Every other byte kept, beside the plain run.
i_kmm=$(count "$UM" -j 1 --to mm --keep-other "${LETTERS[@]}" -o /dev/null "$um")
i_kum=$(count "$UM" -j 1 --to um --keep-other "${LETTERS[@]}" -o /dev/null "$mm")
echo "| umconv -j 1 --to mm --keep-other | $(per_line "$i_kmm") | $(awk -v a="$i_kmm" -v b="$i_mm" 'BEGIN{printf "%.2f", a / b}') x plain |"
echo "| umconv -j 1 --to um --keep-other | $(per_line "$i_kum") | $(awk -v a="$i_kum" -v b="$i_um" 'BEGIN{printf "%.2f", a / b}') x plain |"
CB="$B/bench/convert_bench"
bench_row() {  # bench_row LABEL INSTRUCTIONS BASE BASE_TEXT
  echo "| $1 | $(per_line "$2") | $(awk -v a="$2" -v b="$3" 'BEGIN{printf "%.2f", a / b}') x $4 |"
}
if [ -n "${GENERAL:-}" ] || [ -n "${STYLES:-}" ]; then
  [ -x "$CB" ] || { echo "$CB is needed: a build with UMCONV_BUILD_BENCH=ON (UMCONV= names umconv only)"; exit 1; }
  # The conversion alone in one process, the file read whole: these rows
  # compare with each other, not with the umconv rows above.
  c_mm=$(count "$CB" --to mm "$um")
  c_um=$(count "$CB" --to um "$mm")
  echo "| convert_with --to mm | $(per_line "$c_mm") | |"
  echo "| convert_with --to um | $(per_line "$c_um") | |"
fi
if [ -n "${GENERAL:-}" ]; then
  # The line-by-line general path, the whole-text conversion's reference.
  g_mm=$(count "$CB" --general --to mm "$um")
  g_um=$(count "$CB" --general --to um "$mm")
  bench_row "convert_with_general --to mm" "$g_mm" "$c_mm" "convert_with"
  bench_row "convert_with_general --to um" "$g_um" "$c_um" "convert_with"
fi
if [ -n "${STYLES:-}" ]; then
  # The number styles beside the default (1000 increments, no point).
  for places in 1 2 4; do
    s_mm=$(count "$CB" --places "$places" --to mm "$um")
    s_um=$(count "$CB" --places "$places" --to um "$mm")
    bench_row "convert_with --to mm, 10^$places increments" "$s_mm" "$c_mm" "default"
    bench_row "convert_with --to um, 10^$places increments" "$s_um" "$c_um" "default"
  done
  p_mm=$(count "$CB" --point --to mm "$um")
  p_um=$(count "$CB" --point --to um "$mm")
  bench_row "convert_with --to mm, point" "$p_mm" "$c_mm" "default"
  bench_row "convert_with --to um, point" "$p_um" "$c_um" "default"
fi
if [ -n "${REPORT:-}" ]; then
  # What the findings cost: the quick look in the conversion's pass, and
  # the reading of the lines it cannot clear (the comment lines, here).
  report_row() {  # report_row DIRECTION FILE PLAIN OPTIONS...
    local d=$1 f=$2 base=$3; shift 3
    local i; i=$(count "$UM" -j 1 --to "$d" "$@" "${LETTERS[@]}" -o /dev/null "$f")
    echo "| umconv -j 1 --to $d $* | $(per_line "$i") | $(awk -v a="$i" -v b="$base" 'BEGIN{printf "%.2f", a / b}') x plain |"
  }
  for opts in --report --check "--report --check"; do
    # shellcheck disable=SC2086
    report_row mm "$um" "$i_mm" $opts
    # shellcheck disable=SC2086
    report_row um "$mm" "$i_um" $opts
  done
  report_row mm "$um" "$i_kmm" --keep-other --report
  report_row um "$mm" "$i_kum" --keep-other --report
fi
