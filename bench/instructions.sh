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
#   SHAPES=0 bash bench/instructions.sh    # without the programs of each shape (all by default)
#   SHAPES="dec6 blank6" bash bench/instructions.sh   # those shapes only (gen_program --list names them)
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
# Programs as CAM systems write them, one shape each (gen_program --list):
# in millimetres to um, and the same program in micrometres to mm, plain and
# with --keep-other, each beside tr on the same bytes. A ratio past 3x tr
# plain or 3.5x with --keep-other is in bold: a shape that leaves the fast
# path shows as a jump there. The macro variables' shape counts with
# --keep-other only (the plain conversion does not read expressions).
if [ "${SHAPES:-}" != 0 ]; then
  echo
  echo "| shape, $n lines: instructions per line (x tr) | tr, mm file | --to um | --to um --keep-other | tr, um file | --to mm | --to mm --keep-other |"
  echo "|---|---|---|---|---|---|---|"
  cell() {  # cell INSTRUCTIONS TR GOAL: per line, and the ratio to tr in bold past the goal
    awk -v i="$1" -v t="$2" -v g="$3" -v n="$n" 'BEGIN {
      r = i / t; s = sprintf("%.1fx", r); if (r > g) s = "**" s "**"; printf "%.0f (%s)", i / n, s }'
  }
  while IFS=$'\t' read -r shape what; do
    if [ -n "${SHAPES:-}" ] && [[ " $SHAPES " != *" $shape "* ]]; then continue; fi
    f_mm="$DATA/shape-$shape-mm-$n.nc"; f_um="$DATA/shape-$shape-um-$n.nc"
    [ -s "$f_mm" ] || "$B/bench/gen_program" --shape "$shape" --lines "$n" --seed 7 > "$f_mm"
    [ -s "$f_um" ] || "$B/bench/gen_program" --shape "$shape" --lines "$n" --seed 7 --form um > "$f_um"
    t_mm=$(LC_ALL=C count tr a-z A-Z < "$f_mm")
    t_um=$(LC_ALL=C count tr a-z A-Z < "$f_um")
    p_um="—"; p_mm="—"
    if [ "$shape" != expr3 ]; then
      p_um=$(cell "$(count "$UM" -j 1 --to um "${LETTERS[@]}" -o /dev/null "$f_mm")" "$t_mm" 3)
      p_mm=$(cell "$(count "$UM" -j 1 --to mm "${LETTERS[@]}" -o /dev/null "$f_um")" "$t_um" 3)
    fi
    k_um=$(cell "$(count "$UM" -j 1 --to um --keep-other "${LETTERS[@]}" -o /dev/null "$f_mm")" "$t_mm" 3.5)
    k_mm=$(cell "$(count "$UM" -j 1 --to mm --keep-other "${LETTERS[@]}" -o /dev/null "$f_um")" "$t_um" 3.5)
    echo "| $what | $(per_line "$t_mm") | $p_um | $k_um | $(per_line "$t_um") | $p_mm | $k_mm |"
  done < <("$B/bench/gen_program" --list)
fi
