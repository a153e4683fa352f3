#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehavior-
# Sanitizer) in build-fuzz and runs each for a bounded time.
#
#   tools/fuzz.sh                  every target, 60 s each
#   FUZZ_SECONDS=300 tools/fuzz.sh number_text convert
#
# Targets: number_text, convert, line_text, settings (see fuzz/*_fuzz.cpp for
# the properties each one checks). Each run starts from the small seed corpus
# in fuzz/corpus/<target> and keeps what it finds in build-fuzz/corpus/<target>,
# so later runs go on from there. A failing input is written to
# build-fuzz/crashes/<target>/; replay it with
#   build-fuzz/fuzz/<target>_fuzz build-fuzz/crashes/<target>/crash-...
# The exit status is non-zero when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
if [ $# -gt 0 ]; then targets=("$@"); else targets=(number_text convert line_text settings); fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DUMCONV_FUZZ=ON -DUMCONV_BUILD_UI=OFF \
  -DUMCONV_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target "${targets[@]/%/_fuzz}"

failed=0
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/crashes/$t"
  log="build-fuzz/crashes/$t/last-run.log"
  echo "== $t: ${seconds} s"
  # Inputs long enough to pass the 4096-byte line limit where it matters.
  case "$t" in convert | line_text | settings) extra=(-max_len=8192) ;; *) extra=() ;; esac
  if "build-fuzz/fuzz/${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 "${extra[@]}" \
      -artifact_prefix="build-fuzz/crashes/$t/" "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
    echo "   no failure"
  else
    failed=1
    echo "   FAILED, see $log:"
    grep -m1 -A3 -E 'PROPERTY FAILED|ERROR: |runtime error' "$log" | sed 's/^/   /' || true
  fi
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" | sed 's/^/   /' || true
done
exit "$failed"
