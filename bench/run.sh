#!/usr/bin/env bash
# Throughput and memory of umconv beside the floor (cat, wc -l, and tr as a
# pass that reads and writes every byte) and two plain peers (awk, Python),
# all measured in one run on the same generated files. Instructions per
# line, the steadier figure, come from bench/instructions.sh.
#   bash bench/run.sh            # 10^4 .. 10^7 lines
#   BENCH_MAX=6 bash bench/run.sh   # stop at 10^6 lines
#   BENCH_PEERS_MAX=6 bash bench/run.sh   # the slow peers up to 10^6 lines only
#   BENCH_BEFORE=/tmp/main-build/cli/umconv bash bench/run.sh   # --report, --check rows of another build too
#   BENCH_ONLY="shapes kernels" bash bench/run.sh   # only those tables (each program shape; each CPU level)
#   BENCH_ONLY=path bash bench/run.sh   # only the toolpath's rows (--bounds, --plot), 10^6 lines up
# Prints best-of-3 wall times (one run for the peers at 10^7 lines), MB/s,
# lines/s, peak memory and the ratios; then the programs of each shape and
# each build of the kernel on one thread, a folder of programs with 1 to all
# threads, and the window (10^5 lines up).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
for p in python3 gawk; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ -n "${need[*]:-}" ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DUMCONV_BUILD_TESTS=OFF -DUMCONV_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j 8 >/dev/null
B=build/bench
UM="$B/cli/umconv"
LETTERS=(--divisible XYZIJK --non-divisible NGFSTM --decimal-mark ,)
DATA=${BENCH_DATA:-/tmp/umconv-bench}
MAX=${BENCH_MAX:-7}
PEERS_MAX=${BENCH_PEERS_MAX:-7}  # the awk and Python peers take six minutes at 10^7 lines
mkdir -p "$DATA"

m() {  # m CMD... (no input redirection)
  "$B/bench/measure" --runs 3 -- "$@"
}
mi() {  # mi FILE CMD... (FILE on standard input)
  local f=$1; shift
  "$B/bench/measure" --runs 3 --stdin "$f" -- "$@"
}

row() {  # row LABEL FILE LINES SECONDS KB [RATIO_TEXT]
  local mb lines
  mb=$(awk -v b="$(stat -c %s "$2")" -v t="$4" 'BEGIN{ if (t < 0.0001) t = 0.0001; printf "%.0f", b / 1e6 / t }')
  lines=$(awk -v n="$3" -v t="$4" 'BEGIN{ if (t < 0.0001) t = 0.0001; printf "%.3g", n / t }')
  printf "| %-28s | %8s | %9s | %11s | %8s | %s |\n" "$1" "$4" "$mb" "$lines" "$(( $5 / 1024 ))" "${6:-}"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b < 0.0001) b = 0.0001; printf "%.1f", a / b }'; }

# Programs as CAM systems write them, one shape each (gen_program --list), at
# 10^6 lines (10^BENCH_MAX when that is less), on one thread: in millimetres
# to um, and the same program in micrometres to mm, plain and with
# --keep-other, each beside tr on the same bytes. A ratio past 3x tr plain or
# 3.5x with --keep-other is in bold: a shape that leaves the fast path shows
# as a jump there (bench/instructions.sh counts the same in instructions).
shapes_table() {
  local n=$((10 ** (MAX < 6 ? MAX : 6))) shape what f_mm f_um t_mm t_um p_um p_mm k_um k_mm
  echo
  echo "| shape, $n lines, -j 1: seconds (x tr) | tr, mm file | --to um | --to um --keep-other | tr, um file | --to mm | --to mm --keep-other |"
  echo "|---|---|---|---|---|---|---|"
  x_tr() {  # x_tr SECONDS TR GOAL
    awk -v t="$1" -v b="$2" -v g="$3" 'BEGIN { if (b < 0.0001) b = 0.0001; r = t / b
      s = sprintf("%.1fx", r); if (r > g) s = "**" s "**"; printf "%s (%s)", t, s }'
  }
  while IFS=$'\t' read -r shape what; do
    f_mm="$DATA/shape-$shape-mm-$n.nc"; f_um="$DATA/shape-$shape-um-$n.nc"
    [ -s "$f_mm" ] || "$B/bench/gen_program" --shape "$shape" --lines "$n" --seed 7 > "$f_mm"
    [ -s "$f_um" ] || "$B/bench/gen_program" --shape "$shape" --lines "$n" --seed 7 --form um > "$f_um"
    read -r t_mm _ < <(mi "$f_mm" env LC_ALL=C tr a-z A-Z)
    read -r t_um _ < <(mi "$f_um" env LC_ALL=C tr a-z A-Z)
    p_um="—"; p_mm="—"
    if [ "$shape" != expr3 ]; then  # the plain conversion does not read expressions
      p_um=$(x_tr "$(m "$UM" -j 1 --to um "${LETTERS[@]}" "$f_mm" | cut -d' ' -f1)" "$t_mm" 3)
      p_mm=$(x_tr "$(m "$UM" -j 1 --to mm "${LETTERS[@]}" "$f_um" | cut -d' ' -f1)" "$t_um" 3)
    fi
    k_um=$(x_tr "$(m "$UM" -j 1 --to um --keep-other "${LETTERS[@]}" "$f_mm" | cut -d' ' -f1)" "$t_mm" 3.5)
    k_mm=$(x_tr "$(m "$UM" -j 1 --to mm --keep-other "${LETTERS[@]}" "$f_um" | cut -d' ' -f1)" "$t_um" 3.5)
    echo "| $what | $t_mm | $p_um | $k_um | $t_um | $p_mm | $k_mm |"
  done < <("$B/bench/gen_program" --list)
}

# What each build of the short-line kernel gains, forced through
# UMCONV_KERNEL, on the generated programs at 10^6 lines (10^BENCH_MAX when
# that is less), one thread, beside the portable build. A build this CPU
# lacks is refused by umconv, and said so here.
kernels_table() {
  local exp=$((MAX < 6 ? MAX : 6)) k base_mm base_um base_kmm base_kum t_mm t_um t_kmm t_kum
  local um="$DATA/um-1e$exp.nc" mm="$DATA/mm-1e$exp.nc"
  [ -s "$um" ] || "$B/bench/gen_program" --lines "$((10 ** exp))" --seed 7 > "$um"
  [ -s "$mm" ] || "$B/bench/gen_program" --lines "$((10 ** exp))" --seed 7 --form mm > "$mm"
  echo
  echo "| kernel, 10^$exp lines, -j 1: seconds (gain over portable) | --to mm | --to um | --to mm --keep-other | --to um --keep-other |"
  echo "|---|---|---|---|---|"
  x_base() { awk -v t="$1" -v b="$2" 'BEGIN { if (t < 0.0001) t = 0.0001; printf "%s (%.2fx)", t, b / t }'; }
  for k in portable x86-64 x86-64-v3; do
    if ! refused=$(UMCONV_KERNEL=$k "$UM" --to mm "${LETTERS[@]}" /dev/null 2>&1); then
      echo "| $k | ${refused#umconv: } | | | |"
      continue
    fi
    read -r t_mm _ < <(m env UMCONV_KERNEL=$k "$UM" -j 1 --to mm "${LETTERS[@]}" "$um")
    read -r t_um _ < <(m env UMCONV_KERNEL=$k "$UM" -j 1 --to um "${LETTERS[@]}" "$mm")
    read -r t_kmm _ < <(m env UMCONV_KERNEL=$k "$UM" -j 1 --to mm --keep-other "${LETTERS[@]}" "$um")
    read -r t_kum _ < <(m env UMCONV_KERNEL=$k "$UM" -j 1 --to um --keep-other "${LETTERS[@]}" "$mm")
    [ "$k" = portable ] && { base_mm=$t_mm; base_um=$t_um; base_kmm=$t_kmm; base_kum=$t_kum; }
    echo "| $k | $(x_base "$t_mm" "$base_mm") | $(x_base "$t_um" "$base_um") | $(x_base "$t_kmm" "$base_kmm") | $(x_base "$t_kum" "$base_kum") |"
  done
}

# Rows of umconv with each EXTRA (word-split: "--report --check") beside
# the plain run of the same file, on all threads and on one.
extra_rows() {  # extra_rows LINES TO FILE PLAIN_SECONDS PLAIN_SECONDS_J1 EXTRA...
  local n=$1 to=$2 f=$3 t_p=$4 t_p1=$5 extra u tag t_x m_x t_x1 m_x1
  shift 5
  for extra in "$@"; do
    for u in "$UM" ${BENCH_BEFORE:+"$BENCH_BEFORE"}; do
      tag=""; [ "$u" = "$UM" ] || tag=" (before)"
      read -r t_x m_x < <(m "$u" --to "$to" "${LETTERS[@]}" $extra "$f" 2>/dev/null)
      read -r t_x1 m_x1 < <(m "$u" -j 1 --to "$to" "${LETTERS[@]}" $extra "$f" 2>/dev/null)
      row "umconv --to $to ${extra//"$DATA/"/}$tag" "$f" "$n" "$t_x" "$m_x" "$(ratio "$t_x" "$t_p") x plain"
      row "umconv -j 1 --to $to ${extra//"$DATA/"/}$tag" "$f" "$n" "$t_x1" "$m_x1" "$(ratio "$t_x1" "$t_p1") x plain"
    done
  done
}
# The toolpath of both sides beside the conversion: the bounds, and the
# bounds with the drawing.
PATH_EXTRAS=(--bounds "--bounds --plot $DATA/plot.svg")

# Only the toolpath's rows, from 10^6 lines: the plain run, --bounds and
# --bounds --plot, both ways, all threads and one.
path_table() {
  local exp n um mm t_mm t_mm1 t_um t_um1
  echo
  echo "| toolpath | seconds | MB/s | lines/s | peak MB | ratio |"
  echo "|---|---|---|---|---|---|"
  for exp in $(seq "$((MAX < 6 ? MAX : 6))" "$MAX"); do
    n=$((10 ** exp))
    um="$DATA/um-1e$exp.nc"; mm="$DATA/mm-1e$exp.nc"
    [ -s "$um" ] || "$B/bench/gen_program" --lines "$n" --seed 7 > "$um"
    [ -s "$mm" ] || "$B/bench/gen_program" --lines "$n" --seed 7 --form mm > "$mm"
    echo "| **10^$exp lines** | | | | | |"
    for way in "mm $um" "um $mm"; do
      read -r to f <<< "$way"
      read -r t_p m_p < <(m "$UM" --to "$to" "${LETTERS[@]}" "$f")
      read -r t_p1 m_p1 < <(m "$UM" -j 1 --to "$to" "${LETTERS[@]}" "$f")
      row "umconv --to $to" "$f" "$n" "$t_p" "$m_p"
      row "umconv -j 1 --to $to" "$f" "$n" "$t_p1" "$m_p1"
      extra_rows "$n" "$to" "$f" "$t_p" "$t_p1" "${PATH_EXTRAS[@]}"
    done
  done
}

if [ -n "${BENCH_ONLY:-}" ]; then
  for part in $BENCH_ONLY; do "${part}_table"; done
  exit 0
fi

echo "| command | seconds | MB/s | lines/s | peak MB | ratio |"
echo "|---|---|---|---|---|---|"
for exp in $(seq 4 "$MAX"); do
  n=$((10 ** exp))
  um="$DATA/um-1e$exp.nc"; mm="$DATA/mm-1e$exp.nc"
  [ -s "$um" ] || "$B/bench/gen_program" --lines "$n" --seed 7 > "$um"
  [ -s "$mm" ] || "$B/bench/gen_program" --lines "$n" --seed 7 --form mm > "$mm"
  read -r t_cat m_cat < <(m cat "$um")
  read -r t_wc m_wc < <(m wc -l "$um")
  read -r t_mm m_mm < <(m "$UM" --to mm "${LETTERS[@]}" "$um")
  read -r t_mm1 m_mm1 < <(m "$UM" -j 1 --to mm "${LETTERS[@]}" "$um")
  read -r t_um m_um < <(m "$UM" --to um "${LETTERS[@]}" "$mm")
  read -r t_um1 m_um1 < <(m "$UM" -j 1 --to um "${LETTERS[@]}" "$mm")
  read -r t_wc2 m_wc2 < <(m wc -l "$mm")
  # The byte-pass floor: a pass that reads and writes every byte once.
  read -r t_tr m_tr < <(mi "$um" env LC_ALL=C tr a-z A-Z)
  read -r t_tr2 m_tr2 < <(mi "$mm" env LC_ALL=C tr a-z A-Z)
  echo "| **10^$exp lines** ($(( $(stat -c %s "$um") / 1000000 )) MB um, $(( $(stat -c %s "$mm") / 1000000 )) MB mm) | | | | | |"
  row "cat" "$um" "$n" "$t_cat" "$m_cat"
  row "wc -l" "$um" "$n" "$t_wc" "$m_wc"
  row "LC_ALL=C tr a-z A-Z" "$um" "$n" "$t_tr" "$m_tr"
  row "umconv --to mm" "$um" "$n" "$t_mm" "$m_mm" "$(ratio "$t_mm" "$t_wc") x wc -l"
  row "umconv -j 1 --to mm" "$um" "$n" "$t_mm1" "$m_mm1" "$(ratio "$t_mm1" "$t_wc") x wc -l, $(ratio "$t_mm1" "$t_tr") x tr"
  row "LC_ALL=C tr a-z A-Z (mm file)" "$mm" "$n" "$t_tr2" "$m_tr2"
  row "umconv --to um" "$mm" "$n" "$t_um" "$m_um" "$(ratio "$t_um" "$t_wc2") x wc -l"
  row "umconv -j 1 --to um" "$mm" "$n" "$t_um1" "$m_um1" "$(ratio "$t_um1" "$t_tr2") x tr"
  # What the report, the round-trip check and the toolpath cost beside this
  # build's plain run, both ways; BENCH_BEFORE=path/to/umconv adds another
  # build's rows.
  for way in "mm $um $t_mm $t_mm1" "um $mm $t_um $t_um1"; do
    read -r to f t_p t_p1 <<< "$way"
    extra_rows "$n" "$to" "$f" "$t_p" "$t_p1" --report --check "--report --check" "${PATH_EXTRAS[@]}"
  done
  # The number styles beside the plain run on one thread, from 10^6 lines:
  # 10000 increments per unit both ways, the point to millimetres, and the
  # conversion that keeps every other byte.
  if [ "$exp" -ge 6 ]; then
    read -r t_f4 m_f4 < <(m "$UM" -j 1 --to mm --factor 10000 "${LETTERS[@]}" "$um")
    read -r t_f4u m_f4u < <(m "$UM" -j 1 --to um --factor 10000 "${LETTERS[@]}" "$mm")
    read -r t_pt m_pt < <(m "$UM" -j 1 --to mm --point "${LETTERS[@]}" "$um")
    row "umconv -j 1 --to mm --factor 10000" "$um" "$n" "$t_f4" "$m_f4" "$(ratio "$t_f4" "$t_mm1") x plain"
    row "umconv -j 1 --to um --factor 10000" "$mm" "$n" "$t_f4u" "$m_f4u" "$(ratio "$t_f4u" "$t_um1") x plain"
    row "umconv -j 1 --to mm --point" "$um" "$n" "$t_pt" "$m_pt" "$(ratio "$t_pt" "$t_mm1") x plain"
    # Every other byte kept, both ways, and with the point.
    read -r t_k m_k < <(m "$UM" -j 1 --to mm --keep-other "${LETTERS[@]}" "$um")
    read -r t_ku m_ku < <(m "$UM" -j 1 --to um --keep-other "${LETTERS[@]}" "$mm")
    read -r t_kp m_kp < <(m "$UM" -j 1 --to mm --keep-other --point "${LETTERS[@]}" "$um")
    row "umconv -j 1 --to mm --keep-other" "$um" "$n" "$t_k" "$m_k" "$(ratio "$t_k" "$t_mm1") x plain"
    row "umconv -j 1 --to um --keep-other" "$mm" "$n" "$t_ku" "$m_ku" "$(ratio "$t_ku" "$t_um1") x plain"
    row "umconv -j 1 --to mm --keep-other --point" "$um" "$n" "$t_kp" "$m_kp" "$(ratio "$t_kp" "$t_mm1") x plain"
  fi
  if [ "$exp" -le "$PEERS_MAX" ]; then
    # The peers take minutes at 10^7 lines: one run each there.
    runs=3; [ "$exp" -ge 7 ] && runs=1
    read -r t_awk m_awk < <("$B/bench/measure" --runs "$runs" -- awk -f bench/peers/to_mm.awk "$um")
    read -r t_py m_py < <("$B/bench/measure" --runs "$runs" --stdin "$um" -- python3 bench/peers/to_mm.py)
    row "awk peer (to mm)" "$um" "$n" "$t_awk" "$m_awk" "umconv $(ratio "$t_awk" "$t_mm") x faster"
    row "python peer (to mm)" "$um" "$n" "$t_py" "$m_py" "umconv $(ratio "$t_py" "$t_mm") x faster"
  fi
done

if [ "$MAX" -ge 7 ]; then
  big="$DATA/um-1GB.nc"
  [ -s "$big" ] || cat "$DATA/um-1e7.nc" "$DATA/um-1e7.nc" "$DATA/um-1e7.nc" > "$big"
  read -r t_big m_big < <(m "$UM" --to mm "${LETTERS[@]}" "$big")
  echo "| **$(( $(stat -c %s "$big") / 1000000 )) MB input** | | | | | |"
  row "umconv --to mm" "$big" "$((3 * 10 ** 7))" "$t_big" "$m_big" "peak memory"
fi
shapes_table
kernels_table
# A folder of programs: 200 files of 10^4 lines, with 1, 2, 4 ... threads.
folder="$DATA/folder"
if [ ! -s "$folder/p199.nc" ]; then
  mkdir -p "$folder"
  for i in $(seq 0 199); do "$B/bench/gen_program" --lines 10000 --seed "$i" > "$folder/p$i.nc"; done
fi
echo
echo "| folder of 200 programs (10^4 lines each) | seconds | speed-up over -j 1 |"
echo "|---|---|---|"
t1=""
for j in 1 2 4 8 "$(nproc)"; do
  read -r t _ < <(m "$UM" -j "$j" --to mm "${LETTERS[@]}" "$folder"/p*.nc)
  [ -z "$t1" ] && t1=$t
  echo "| umconv -j $j | $t | $(ratio "$t1" "$t") |"
done

echo
echo "cores: $(nproc); umconv default threads = cores"

# The window driven as a user drives it: Файл -> Открыть.. on the program,
# one "Перевод в мм" run beside umconv -j 1 on the same file, keys at the end
# of the result pane (each until painted), the window's peak memory beside
# the file's size, and the longest the window went without taking its events
# during the open and the run.
if [ -x "$B/bench/window_bench" ]; then
  declare -A closed_run closed_peak
  echo
  echo "| window, lines | file MB | open s | open, shown s | run s | run, shown s | run / umconv -j 1 | key ms | paste ms | Ctrl+End ms | PageDown ms | MB loaded | peak MB | peak / file | open stall ms | run stall ms |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  for exp in $(seq 5 "$MAX"); do
    f="$DATA/um-1e$exp.nc"
    read -r t_one _ < <(m "$UM" -j 1 --to mm "${LETTERS[@]}" "$f")
    # Held to 6 GiB of address space, so that a row needing more says so
    # instead of taking the machine's memory.
    if ! read -r lines mb open open2 run run2 key paste cend pdown loaded peak per ostall rstall < <(ulimit -v 6291456; "$B/bench/window_bench" "$f" 2>/dev/null); then
      printf "| 10^%s | did not finish within 6 GiB |\n" "$exp"
      continue
    fi
    printf "| 10^%s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n" "$exp" "$mb" "$open" "$open2" "$run" \
      "$run2" "$(ratio "$run2" "$t_one")" "$key" "$paste" "$cend" "$pdown" "$loaded" "$peak" "$per" "$ostall" "$rstall"
    closed_run[$exp]=$run2 closed_peak[$exp]=$peak
  done
  echo "(open \"refused\": the file is over the pane's capacity; open, shown is then the time of putting it in the pane past the open)"

  # The same with the view «Траектория» open (window_bench --view): the run
  # reads both paths beside the conversion; the view's paints, and the
  # window's run and peak memory beside the rows above.
  echo
  echo "| window with the view, lines | open, shown s | run, shown s | run / view closed | paint XY ms | plane switch ms | paint XZ/YZ ms | points painted | peak MB | peak / view closed | run stall ms |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
  for exp in $(seq 5 "$MAX"); do
    [ -n "${closed_peak[$exp]:-}" ] || continue
    f="$DATA/um-1e$exp.nc"
    if ! read -r lines mb open open2 run run2 key paste cend pdown loaded peak per ostall rstall paint plane plane_paint points \
      < <(ulimit -v 6291456; "$B/bench/window_bench" --view "$f" 2>/dev/null); then
      printf "| 10^%s | did not finish within 6 GiB |\n" "$exp"
      continue
    fi
    printf "| 10^%s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n" "$exp" "$open2" "$run2" "$(ratio "$run2" "${closed_run[$exp]}")" \
      "$paint" "$plane" "$plane_paint" "$points" "$peak" "$(awk -v a="$peak" -v b="${closed_peak[$exp]}" 'BEGIN { printf "%.2f", a / b }')" "$rstall"
  done
fi

# The large pane's text store on the same files: taking the text, one
# character typed at the end and at the start, one erased at the start, the
# next-to-last line read, the text out as the work file gets it.
if [ -x "$B/bench/line_store_bench" ]; then
  echo
  echo "| pane store, lines | file MB | assign s | insert at end us | insert at start us | erase at start us | last line us | text out s | peak MB | peak / file |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  for exp in $(seq 5 "$MAX"); do
    read -r lines mb assign end begin erase last out peak per < <("$B/bench/line_store_bench" "$DATA/um-1e$exp.nc")
    printf "| 10^%s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n" "$exp" "$mb" "$assign" "$end" "$begin" "$erase" "$last" "$out" "$peak" "$per"
  done
fi

# The two large-program panes in the window's layout on the same files:
# read and shown, one conversion appended and written out, keys at the end.
if [ -x "$B/bench/large_pane_bench" ]; then
  echo
  echo "| large panes, lines | file MB | open s | run s | run / conversion alone | key ms | paste ms | Ctrl+End ms | PageDown ms | paint anywhere ms | mouse selection ms | peak MB | peak / file |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  for exp in $(seq 5 "$MAX"); do
    { read -r lines mb open run ratio key paste cend pdown peak per; read -r paint select; } \
      < <("$B/bench/large_pane_bench" "$DATA/um-1e$exp.nc" 2>/dev/null)
    printf "| 10^%s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n" "$exp" "$mb" "$open" "$run" "$ratio" "$key" "$paste" "$cend" "$pdown" "$paint" "$select" "$peak" "$per"
  done
fi

# Folders of programs into a folder of results (--output-dir, all threads):
# 5,000 programs of 20 to 5,000 lines, and 5,000 one-line programs, beside
# cat of the same files and a sed peer run 15 at a time. BENCH_BEFORE=UMCONV
# puts another umconv (an earlier build) beside this one. Each run writes a
# fresh folder, and the folders are removed only at the end: ext4 without a
# journal looks past each inode freed in the last half minute when it makes
# a file, which would slow a run that follows a removal as no user's is.
folder_run() {  # folder_run OUT_ROOT DIR UMCONV: one run into a fresh folder
  local out; out=$(mktemp -d -p "$1")
  "$3" --to mm "${LETTERS[@]}" --output-dir "$out" "$2"/*.nc
}
sed_run() {  # sed_run OUT_ROOT DIR
  local out; out=$(mktemp -d -p "$1")
  find "$2" -name '*.nc' -print0 | xargs -0 -P15 -n 50 sh -c \
    'o=$1; shift; for f; do sed -E -f bench/peers/to_mm.sed "$f" > "$o/${f##*/}"; done' sh "$out"
}
export -f folder_run sed_run
export LETTERS_TEXT="${LETTERS[*]}"
many="$DATA/programs5000"; ones="$DATA/lines5000"
if [ ! -s "$many/p4999.nc" ]; then
  mkdir -p "$many"
  seq 0 4999 | xargs -P "$(nproc)" -I{} sh -c \
    "$B/bench/gen_program --lines \$(( 20 + ({} * 997) % 4981 )) --seed {} > $many/p{}.nc"
fi
if [ ! -s "$ones/p4999.nc" ]; then
  mkdir -p "$ones"
  for i in $(seq 0 4999); do echo "N10G01X$((i * 7))Y-$i" > "$ones/p$i.nc"; done
fi
outs=$(mktemp -d -p "$DATA")
echo
echo "| folder into --output-dir | files | MB | seconds | ms per file | ratio |"
echo "|---|---|---|---|---|---|"
for dir in "$many" "$ones"; do
  files=$(find "$dir" -name '*.nc' | wc -l)
  mb=$(( $(du -sb "$dir" | cut -f1) / 1000000 ))
  read -r t_cat _ < <(m sh -c 'cat "$1"/*.nc > /dev/null' sh "$dir")
  read -r t_sed _ < <(m bash -c 'LETTERS=($LETTERS_TEXT); sed_run "$@"' bash "$outs" "$dir")
  read -r t_new _ < <(m bash -c 'LETTERS=($LETTERS_TEXT); folder_run "$@"' bash "$outs" "$dir" "$UM")
  per() { awk -v t="$1" -v n="$files" 'BEGIN{ printf "%.3f", 1000 * t / n }'; }
  echo "| cat ($(basename "$dir")) | $files | $mb | $t_cat | $(per "$t_cat") | |"
  echo "| sed peer, 15 at a time | $files | $mb | $t_sed | $(per "$t_sed") | umconv $(ratio "$t_sed" "$t_new") x faster |"
  if [ -n "${BENCH_BEFORE:-}" ]; then
    read -r t_old _ < <(m bash -c 'LETTERS=($LETTERS_TEXT); folder_run "$@"' bash "$outs" "$dir" "$BENCH_BEFORE")
    echo "| umconv before ($BENCH_BEFORE) | $files | $mb | $t_old | $(per "$t_old") | $(ratio "$t_old" "$t_cat") x cat |"
  fi
  echo "| umconv | $files | $mb | $t_new | $(per "$t_new") | $(ratio "$t_new" "$t_cat") x cat |"
done
rm -rf "$outs"
