#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole suite:
# native unit tests, the same under ThreadSanitizer and AddressSanitizer,
# the Wine end-to-end tests of vexo.exe, short fuzzing runs and a benchmark
# pass (benchmarks report, they never fail on a time).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 4)
# The end-to-end scripts mostly wait on Wine and X: twice as many as cores.
e2e_jobs=${E2E_JOBS:-$((jobs * 2))}

# step <title>: starts a step; each step's wall time is printed when the
# next begins, and the whole run's at the end.
began=$SECONDS
step_began=$SECONDS
step_title=""
step() {
  [ -n "$step_title" ] && printf -- '---- %s: %d s\n' "$step_title" $((SECONDS - step_began))
  step_title="$*"
  step_began=$SECONDS
  printf '\n==== %s\n' "$*"
}

step "Installing missing packages"
bash scripts/deps.sh

step "Layout and names (.clang-format; the naming rule, checked by clang-tidy)"
bash scripts/format.sh --check
bash scripts/check_names.sh
bash scripts/check_e2e.sh

step "Windows build (vexo.exe and Windows-side test programs)"
bash scripts/build.sh

step "Native build and unit tests"
cmake --preset native -DVEXO_WINDOWS_BUILD="$root/build/windows" >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -L unit -j "$jobs"

step "End-to-end tests of vexo.exe under Wine ($e2e_jobs at a time)"
ctest --preset native -L e2e -j "$e2e_jobs"

step "ThreadSanitizer"
cmake --preset native-tsan >/dev/null
cmake --build --preset native-tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset native-tsan -L unit -j "$jobs"

step "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset native-asan >/dev/null
cmake --build --preset native-asan -j "$jobs"
UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" ctest --preset native-asan -L unit -j "$jobs"

if [ -f fuzz/CMakeLists.txt ]; then
  step "Fuzzing (short runs over the seed corpora)"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  # One fuzzer per core at a time; each prints its last lines when done.
  # 20 s each, 10 s on fewer than four cores, where they take turns.
  FUZZ_SECONDS=${FUZZ_SECONDS:-$((jobs >= 4 ? 20 : 10))}
  fuzz_one() {
    local fuzzer=$1 name work out status=0
    name=$(basename "$fuzzer")
    work=$(mktemp -d)
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/"
    out=$("$fuzzer" -max_total_time="$FUZZ_SECONDS" -print_final_stats=0 "$work" 2>&1) || status=$?
    printf -- '-- %s\n%s\n' "$name" "$(tail -n 2 <<<"$out")"
    rm -rf "$work"
    return "$status"
  }
  export -f fuzz_one
  export FUZZ_SECONDS
  ls build/fuzz/fuzz/*_fuzz | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}
fi

if [ -f bench/CMakeLists.txt ]; then
  step "Benchmarks (report only)"
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j "$jobs"
  for bench in build/bench/bench/*_bench; do
    [ -x "$bench" ] && "$bench" --benchmark_min_time=0.05
  done
fi

wineserver -k 2>/dev/null || true
step "All tests passed in $((SECONDS - began)) s"
