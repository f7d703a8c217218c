#!/usr/bin/env bash
# Checks every name in src, tests, bench and fuzz against the naming rule
# (.clang-tidy): the portable code through a clang build of the native tree,
# the Windows-only files through the mingw build's commands parsed by clang
# for the mingw target. Prints each offending name; fails when there is one.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 4)

cmake -S . -B build/names -G "Unix Makefiles" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVEXO_FUZZ=ON -DVEXO_BENCH=ON >/dev/null
cmake -S . -B build/names-windows -G "Unix Makefiles" --toolchain cmake/mingw-w64-x86_64.cmake -DVEXO_TESTS=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES=OFF >/dev/null

gcc_include=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")/include/c++
windows_args=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-std=c++2b
  "--extra-arg=-isystem$gcc_include" "--extra-arg=-isystem$gcc_include/x86_64-w64-mingw32"
  "--extra-arg=-isystem$gcc_include/backward")

report=$(mktemp)
trap 'rm -f "$report"' EXIT
# Generated sources (moc-like, configure_file) live under build/ and are skipped.
run-clang-tidy-14 -quiet -j "$jobs" -p build/names "$root/(src|tests|bench|fuzz)/" 2>/dev/null >>"$report" || true
python3 - "$root" <<'PY' | xargs -r -P "$jobs" -I{} clang-tidy-14 --quiet -p build/names-windows "${windows_args[@]}" {} 2>/dev/null >>"$report" || true
import json, sys
root = sys.argv[1]
for e in json.load(open(root + '/build/names-windows/compile_commands.json')):
    f = e['file']
    if f.startswith(root + '/') and '/win32' in f[len(root):] or f.endswith('_win32.cpp'):
        print(f)
PY
found=$(sed "s/\x1b\[[0-9;]*m//g" "$report" | grep -E "warning: invalid case style" | sort -u || true)
if [ -n "$found" ]; then
  echo "$found"
  echo "names that break the naming rule: $(echo "$found" | wc -l)" >&2
  exit 1
fi
echo "every name follows the naming rule"
