#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehavior-
# Sanitizer) in build-fuzz and runs each for a bounded time.
#
#   tools/fuzz.sh                  every target, 60 s each
#   FUZZ_SECONDS=300 tools/fuzz.sh number_text convert
#   FUZZ_SECONDS=3600 tools/fuzz.sh -jobs=3 -workers=3 settings
#
# Targets: number_text, convert, keep_other, line_text, settings, file_pieces (see fuzz/*_fuzz.cpp for
# the properties each one checks). Words that start with "-" are libFuzzer
# options, given to every target: -jobs=N -workers=M runs N fuzzing processes,
# M at a time, each for the whole time, sharing the corpus (long runs on
# several cores). Each run starts from the small seed corpus in
# fuzz/corpus/<target> and keeps what it finds in build-fuzz/corpus/<target>,
# so later runs go on from there. A failing input is written to
# build-fuzz/crashes/<target>/; replay it with
#   build-fuzz/fuzz/<target>_fuzz build-fuzz/crashes/<target>/crash-...
# The logs are build-fuzz/crashes/<target>/last-run.log, and one fuzz-N.log
# per process with -jobs. The exit status is non-zero when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
targets=()
options=()
for word in "$@"; do
  case "$word" in -*) options+=("$word") ;; *) targets+=("$word") ;; esac
done
[ ${#targets[@]} -gt 0 ] || targets=(number_text convert keep_other line_text settings file_pieces toolpath)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DUMCONV_FUZZ=ON -DUMCONV_BUILD_UI=OFF \
  -DUMCONV_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target "${targets[@]/%/_fuzz}"

failed=0
for t in "${targets[@]}"; do
  out="$root/build-fuzz/crashes/$t"
  mkdir -p "$root/build-fuzz/corpus/$t" "$out"
  rm -f "$out"/fuzz-*.log
  log="$out/last-run.log"
  echo "== $t: ${seconds} s ${options[*]:-}"
  # Inputs long enough to pass the 4096-byte line limit where it matters.
  case "$t" in convert | keep_other | line_text | settings) extra=(-max_len=8192) ;; *) extra=() ;; esac
  # Run from the crash folder: with -jobs, libFuzzer writes fuzz-N.log there.
  if (cd "$out" && "$root/build-fuzz/fuzz/${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 "${extra[@]}" \
      ${options[@]+"${options[@]}"} -artifact_prefix="$out/" "$root/build-fuzz/corpus/$t" "$root/fuzz/corpus/$t") \
      >"$log" 2>&1; then
    echo "   no failure"
  else
    failed=1
    echo "   FAILED, see $log:"
    grep -h -m1 -A3 -E 'PROPERTY FAILED|ERROR: |runtime error' "$log" "$out"/fuzz-*.log 2>/dev/null | sed 's/^/   /' || true
  fi
  # Executions summed over the processes, and the largest peak memory.
  logs=("$log")
  compgen -G "$out/fuzz-*.log" >/dev/null && logs=("$out"/fuzz-*.log)
  awk '/stat::number_of_executed_units/ { runs += $2; n++ }
       /stat::peak_rss_mb/ { if ($2 > rss) rss = $2 }
       END { if (n) printf "   %d executions in %d process(es), peak %d MB\n", runs, n, rss }' "${logs[@]}"
done
exit "$failed"
