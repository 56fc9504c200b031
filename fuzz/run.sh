#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer in
# a build folder of their own, then runs each one for a short while on a copy of its seed corpus
# with its dictionary. A crash, a sanitizer report, a failed check or an input that hangs ends the
# script with a non-zero status and prints the input.
#
# Usage: fuzz/run.sh [seconds per target]   (15 by default)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-15}
build=build/fuzz
runs=$build/runs

targets=()
for source in fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  short=${name#fuzz_}
  # A target without seeds or marks only ever meets random bytes and explores next to nothing.
  if [ ! -d "fuzz/corpus/$short" ] || [ -z "$(ls -A "fuzz/corpus/$short")" ]; then
    echo "$name has no seed corpus in fuzz/corpus/$short" >&2
    exit 1
  fi
  if [ ! -f "fuzz/dict/$short.dict" ]; then
    echo "$name has no dictionary fuzz/dict/$short.dict" >&2
    exit 1
  fi
  targets+=("$name")
done

# Debug keeps Qt's own index checks (Q_ASSERT in its inline code) that release builds drop; -O1
# keeps the runs fast enough to get somewhere in a few seconds.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DQUORVEX_FUZZ=ON -DQUORVEX_SANITIZE=ON -DQUORVEX_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

rm -rf "$runs"
failed=0
passed_count=0
failed_count=0
for name in "${targets[@]}"; do
  short=${name#fuzz_}
  mkdir -p "$runs/$short/corpus" "$runs/$short/crashes"
  cp -R "fuzz/corpus/$short/." "$runs/$short/corpus/"
  log=$runs/$short/log
  if ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$build/fuzz/$name" "$runs/$short/corpus" -dict="fuzz/dict/$short.dict" \
       -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
       -artifact_prefix="$runs/$short/crashes/" >"$log" 2>&1; then
    echo "$name: $(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed 's/^#\([0-9]*\)\s*\w*\s*/\1 runs, /')"
    passed_count=$((passed_count + 1))
  else
    failed=1
    failed_count=$((failed_count + 1))
    echo "$name FAILED; its log, $log, ends:" >&2
    tail -n 80 "$log" >&2
    for input in "$runs/$short/crashes"/*; do
      [ -f "$input" ] || continue
      echo "input $input (base64):" >&2
      base64 "$input" >&2
    done
  fi
done
echo "fuzz: $passed_count passed, $failed_count failed"
exit "$failed"
