#!/usr/bin/env bash
# Soaks the end-to-end suite: runs all of it <rounds> times (default 5), each
# round at twice the core count (E2E_JOBS) from a freshly made Wine prefix
# template, and prints every failure with its check lines. No test is run
# again here: any failure fails the soak. Each round's CTest log is kept in
# build/soak/round-<n>.log.
# Usage: bash scripts/soak_e2e.sh [rounds]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source scripts/e2e_runs.sh
rounds=${1:-5}
jobs=$(nproc 2>/dev/null || echo 4)
e2e_jobs=${E2E_JOBS:-$((jobs * 2))}
build="$root/build/native"

bash scripts/deps.sh
bash scripts/build.sh >/dev/null
cmake --preset native -DVEXO_WINDOWS_BUILD="$root/build/windows" >/dev/null
cmake --build --preset native -j "$jobs" >/dev/null
mkdir -p build/soak

failures=0
for round in $(seq 1 "$rounds"); do
  rm -rf build/windows/wine-template
  at=$SECONDS
  # CTest leaves the last list of failures where it was when none fail.
  rm -f "$build/Testing/Temporary/LastTestsFailed.log"
  ctest --preset native -L e2e -j "$e2e_jobs" >"build/soak/round-$round.out" 2>&1 || true
  cp "$build/Testing/Temporary/LastTest.log" "build/soak/round-$round.log"
  failed=$(e2e_failed "$build")
  printf 'round %d of %d: %d failed, %d s\n' "$round" "$rounds" "$(grep -c . <<<"$failed" || true)" $((SECONDS - at))
  for test in $failed; do
    failures=$((failures + 1))
    echo "  FAIL in round $round: $test"
    e2e_failure_lines "build/soak/round-$round.log" "$test" | sed 's/^/      /'
  done
done
wineserver -k 2>/dev/null || true
if [ "$failures" -ne 0 ]; then
  echo "soak: $failures failure(s) in $rounds round(s)"
  exit 1
fi
echo "soak: $rounds round(s) at $e2e_jobs at a time, no failure"
