#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole suite:
# native unit tests, the same under ThreadSanitizer and AddressSanitizer,
# the Wine end-to-end tests of vexo.exe, short fuzzing runs and a benchmark
# pass (benchmarks report, they never fail on a time).
# Every step runs, whatever the ones before it did; a summary at the end
# gives each step's result and time, and the command fails if any failed.
# An end-to-end test that fails is run once more, alone, at once: passing
# then, it is listed as FLAKY with its first run's failing lines (a fault of
# the check or of the product, to be found and mended), and the run passes.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source scripts/e2e_runs.sh
jobs=$(nproc 2>/dev/null || echo 4)
# The end-to-end scripts mostly wait on Wine and X: twice as many as cores.
e2e_jobs=${E2E_JOBS:-$((jobs * 2))}

began=$SECONDS
results=()  # "<status> <seconds> <title>"

# step <title> <function>: runs the function as a step of its own (stopping
# at its first failing command) and records how it went.
step() {
  local title="$1" fn="$2" status at=$SECONDS
  printf '\n==== %s\n' "$title"
  set +e
  (
    set -e
    "$fn"
  )
  status=$?
  set -e
  printf -- '---- %s: %s in %d s\n' "$title" "$([ "$status" = 0 ] && echo passed || echo "FAILED ($status)")" \
    $((SECONDS - at))
  results+=("$status $((SECONDS - at)) $title")
}

install_packages() { bash scripts/deps.sh; }

layout_and_names() {
  bash scripts/format.sh --check
  bash scripts/check_names.sh
  bash scripts/check_e2e.sh
}

windows_build() { bash scripts/build.sh; }

native_unit_tests() {
  cmake --preset native -DVEXO_WINDOWS_BUILD="$root/build/windows" >/dev/null
  cmake --build --preset native -j "$jobs"
  ctest --preset native -L unit -j "$jobs"
}

end_to_end() {
  local build="$root/build/native" first failed test status=0
  # CTest leaves the last list of failures where it was when none fail.
  rm -f "$build/Testing/Temporary/LastTestsFailed.log"
  ctest --preset native -L e2e -j "$e2e_jobs" || status=$?
  [ "$status" = 0 ] && return 0
  failed=$(e2e_failed "$build")
  [ -n "$failed" ] || return "$status"
  first=$(mktemp)
  cp "$build/Testing/Temporary/LastTest.log" "$first"
  status=0
  for test in $failed; do
    printf '\n-- %s failed; once more, alone\n' "$test"
    if ctest --preset native -R "^${test//./\\.}\$"; then
      # The step runs in a subshell: the summary reads the lines from a file.
      { echo "FLAKY: $test"; e2e_failure_lines "$first" "$test" | sed 's/^/    /'; } >>"$flaky_log"
    else
      status=1
    fi
  done
  rm -f "$first"
  return "$status"
}

thread_sanitizer() {
  cmake --preset native-tsan >/dev/null
  cmake --build --preset native-tsan -j "$jobs"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset native-tsan -L unit -j "$jobs"
}

address_sanitizer() {
  cmake --preset native-asan >/dev/null
  cmake --build --preset native-asan -j "$jobs"
  UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" ctest --preset native-asan -L unit -j "$jobs"
}

# One fuzzer per core at a time; each prints its last lines when done.
# 20 s each, 10 s on fewer than four cores, where they take turns.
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
fuzzing() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  FUZZ_SECONDS=${FUZZ_SECONDS:-$((jobs >= 4 ? 20 : 10))}
  export -f fuzz_one
  export FUZZ_SECONDS
  ls build/fuzz/fuzz/*_fuzz | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}
}

benchmarks() {
  local bench status=0
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j "$jobs"
  for bench in build/bench/bench/*_bench; do
    [ -x "$bench" ] || continue
    "$bench" --benchmark_min_time=0.05 || { echo "FAILED: $bench" >&2; status=1; }
  done
  return "$status"
}

mkdir -p build
flaky_log="$root/build/flaky.txt"
: >"$flaky_log"

step "Installing missing packages" install_packages
step "Layout and names (.clang-format; the naming rule, checked by clang-tidy)" layout_and_names
step "Windows build (vexo.exe and Windows-side test programs)" windows_build
step "Native build and unit tests" native_unit_tests
step "End-to-end tests of vexo.exe under Wine ($e2e_jobs at a time)" end_to_end
step "ThreadSanitizer" thread_sanitizer
step "AddressSanitizer + UndefinedBehaviorSanitizer" address_sanitizer
[ -f fuzz/CMakeLists.txt ] && step "Fuzzing (short runs over the seed corpora)" fuzzing
[ -f bench/CMakeLists.txt ] && step "Benchmarks (report only)" benchmarks
wineserver -k 2>/dev/null || true

printf '\n==== Summary\n'
failed=0
for result in "${results[@]}"; do
  read -r status seconds title <<<"$result"
  [ "$status" = 0 ] || failed=$((failed + 1))
  printf '%-7s %5d s  %s\n' "$([ "$status" = 0 ] && echo ok || echo FAILED)" "$seconds" "$title"
done
[ -s "$flaky_log" ] && cat "$flaky_log"
if [ "$failed" -ne 0 ]; then
  printf '%d step(s) FAILED; the run took %d s\n' "$failed" $((SECONDS - began))
  exit 1
fi
printf 'All steps passed in %d s\n' $((SECONDS - began))
