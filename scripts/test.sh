#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole suite:
# native unit tests, the same under ThreadSanitizer and AddressSanitizer,
# the Wine end-to-end tests of vexo.exe, short fuzzing runs and a benchmark
# pass (benchmarks report, they never fail on a time).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 4)

step() { printf '\n==== %s\n' "$*"; }

step "Installing missing packages"
bash scripts/deps.sh

step "Layout and names (.clang-format; the naming rule, checked by clang-tidy)"
bash scripts/format.sh --check
bash scripts/check_names.sh

step "Windows build (vexo.exe and Windows-side test programs)"
bash scripts/build.sh

step "Native build and tests (unit + Wine end-to-end)"
cmake --preset native -DVEXO_WINDOWS_BUILD="$root/build/windows" >/dev/null
cmake --build --preset native
ctest --preset native -j "$jobs"

step "ThreadSanitizer"
cmake --preset native-tsan >/dev/null
cmake --build --preset native-tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset native-tsan -L unit -j "$jobs"

step "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset native-asan >/dev/null
cmake --build --preset native-asan
UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" ctest --preset native-asan -L unit -j "$jobs"

if [ -f fuzz/CMakeLists.txt ]; then
  step "Fuzzing (short runs over the seed corpora)"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  for fuzzer in build/fuzz/fuzz/*_fuzz; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    work=$(mktemp -d)
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/"
    echo "-- $name"
    "$fuzzer" -max_total_time="${FUZZ_SECONDS:-20}" -print_final_stats=0 "$work" 2>&1 | tail -n 2
    rm -rf "$work"
  done
fi

if [ -f bench/CMakeLists.txt ]; then
  step "Benchmarks (report only)"
  cmake --preset bench >/dev/null
  cmake --build --preset bench
  for bench in build/bench/bench/*_bench; do
    [ -x "$bench" ] && "$bench" --benchmark_min_time=0.05
  done
fi

wineserver -k 2>/dev/null || true
step "All tests passed"
