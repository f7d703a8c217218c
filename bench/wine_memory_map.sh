#!/usr/bin/env bash
# Where the tray application's resident memory goes under Wine on the Xorg
# dummy server, beside minimal_tray.exe (a tray icon and a Direct2D window)
# so that Wine's own share shows: /proc/<pid>/smaps of each process before
# any open, after the first open (click on the tray icon), after closing it
# (Esc) and after $BENCH_MAP_CYCLES open/close cycles, each mapping sorted
# by what holds it. Anonymous memory is split by address between what
# Windows sees committed in the process (VirtualQueryEx from a second Wine
# process: Windows heaps, thread stacks, images read into memory) and the
# rest (the Unix side: glibc's heaps of Wine's Unix libraries and Mesa).
# Run by hand (not by the test command); for each program and point it keeps
# the smaps, the committed regions and the Windows threads (start address,
# stack base) in $BENCH_OUT/wine_memory_work/, and prints a table of the
# groups, resident KiB, after closing the flyout, vexo.exe beside the
# minimal program.
# Environment: VEXO_WINDOWS_BUILD (vexo.exe and tests/*.exe), BENCH_OUT,
# BENCH_MAP_CYCLES (default 20).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
bench_name=wine_memory_map bench_work=wine_memory_work
source "$here/wine_bench_lib.sh"
cycles="${BENCH_MAP_CYCLES:-20}"

shown() { [ -n "$(window_of "$1")" ]; }
gone() { [ -z "$(window_of "$1")" ]; }
# The Unix process of that image in this prefix, the newest.
process_of() {
  local want dir cmd best="" bestStart=0 start
  want=$(basename "$1" | tr '[:upper:]' '[:lower:]')
  for dir in /proc/[0-9]*; do
    cmd=$(tr '\0' '\n' 2>/dev/null <"$dir/cmdline" | head -1) || continue
    cmd=${cmd//\\//}
    [ "$(basename "$cmd" 2>/dev/null | tr '[:upper:]' '[:lower:]')" = "$want" ] || continue
    tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -xF "WINEPREFIX=$WINEPREFIX" >/dev/null || continue
    start=$(awk '{ sub(/^.*\) /, ""); print $20 }' "$dir/stat" 2>/dev/null) || continue
    if [ -z "$best" ] || [ "$start" -gt "$bestStart" ]; then best=${dir#/proc/} bestStart=$start; fi
  done
  echo "$best"
}
# keep <program> <point> <pid> <quit title>
keep() {
  local at="$E2E_WORK/$1.$2"
  cp "/proc/$3/smaps" "$at.smaps"
  wine "$probe" regions "$4" 2>/dev/null | tr -d '\r' >"$at.regions" || cannot "$1: bench_probe regions failed"
  wine "$probe" threads "$4" 2>/dev/null | tr -d '\r' >"$at.threads" || true
  echo "wine_memory_map: $1 $2: resident $(awk '/^Rss:/ { s += $2 } END { printf "%.1f", s / 1024 }' "$at.smaps") MiB" >&2
}
open_once() {
  xdotool mousemove --window "$(window_of "Wine System Tray")" 10 10 click 1
  wait_until 20 shown "$1" || cannot "the click opened no window titled $1"
  sleep 1 # the first reads and animations settle
}
close_once() {
  xdotool mousemove --window "$(window_of "$1")" 180 4
  xdotool key Escape
  wait_until 15 gone "$1" || cannot "Esc did not close $1"
}
# session <program> <exe> <flyout title> <quit title>
session() {
  local name=$1 exe=$2 title=$3 quitTitle=$4 data="$E2E_WORK/data.$1" launcher pid i
  rm -rf "$data"
  mkdir -p "$data"
  echo '{"launchedBefore": true}' >"$data/settings.json"
  VEXO_DATA_DIR=$(win_path "$data") wine "$exe" >"$E2E_WORK/$name.out" 2>"$E2E_WORK/$name.err" &
  launcher=$!
  wait_until 30 shown "Wine System Tray" || cannot "$name: no tray icon appeared"
  sleep 1
  pid=$(process_of "$exe")
  [ -n "$pid" ] || cannot "$name: no Unix process of $(basename "$exe") in this prefix"
  keep "$name" before "$pid" "$quitTitle"
  open_once "$title"
  keep "$name" open "$pid" "$quitTitle"
  close_once "$title"
  sleep 1
  keep "$name" closed "$pid" "$quitTitle"
  for ((i = 2; i <= cycles; i++)); do
    open_once "$title"
    close_once "$title"
  done
  sleep 1
  keep "$name" cycles "$pid" "$quitTitle"
  wine "$probe" end-session "$quitTitle" >/dev/null 2>&1 || true
  timeout 20 tail --pid="$launcher" -f /dev/null || kill "$launcher" 2>/dev/null || true
  wait "$launcher" 2>/dev/null || true
  wait_until 10 gone "Wine System Tray" || cannot "$name: its tray icon stayed after it quit"
}

session minimal "$minimal" Minimal "Minimal tray"
session vexo "$VEXO_EXE" Vexo Vexo

python3 - "$E2E_WORK" "$out/wine_memory_map.txt" <<'PY'
import bisect, collections, os, re, sys
work, text_path = sys.argv[1:]

def regions(path):
    found = []
    for line in open(path):
        part = line.split(None, 3)
        if len(part) >= 3:
            found.append((int(part[0], 16), int(part[1], 16), part[2]))
    return sorted(found)

def group(name, windows):
    if name == "":
        return "Windows private memory (heaps, stacks, images read in)" if windows else "Unix heaps (anonymous)"
    if name.startswith("[heap]"):
        return "Unix main heap ([heap])"
    if name.startswith("["):
        return name
    base = os.path.basename(name.replace(" (deleted)", "")).lower()
    if base.endswith((".ttf", ".ttc", ".otf")):
        return "font " + base
    if ".so" in base:
        return "Unix libraries (.so)"
    if base.endswith((".dll", ".drv", ".exe", ".sys")):
        return base if base.endswith(".exe") else "Windows DLLs"
    return "other files"

def summary(prefix):
    spans = regions(prefix + ".regions")
    starts = [s[0] for s in spans]
    def committed(lo, hi):
        i = max(0, bisect.bisect_right(starts, lo) - 1)
        while i < len(spans) and spans[i][0] < hi:
            if spans[i][0] + spans[i][1] > lo:
                return True
            i += 1
        return False
    sums = collections.defaultdict(int)
    mapping = None
    for line in open(prefix + ".smaps"):
        m = re.match(r"^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$", line)
        if m:
            lo, hi = int(m.group(1), 16), int(m.group(2), 16)
            mapping = group(m.group(3).strip(), committed(lo, hi))
        elif line.startswith("Rss:") and mapping:
            sums[mapping] += int(line.split()[1])
    return sums

lines = []
for point in ("before", "open", "closed", "cycles"):
    mine, theirs = summary(f"{work}/vexo.{point}"), summary(f"{work}/minimal.{point}")
    lines.append(f"{point}: resident KiB  vexo.exe {sum(mine.values())}  minimal {sum(theirs.values())}")
    for name in sorted(set(mine) | set(theirs), key=lambda g: -abs(mine.get(g, 0) - theirs.get(g, 0))):
        a, b = mine.get(name, 0), theirs.get(name, 0)
        if max(a, b) >= 64:
            lines.append(f"  {name:60} {a:>8} {b:>8} {a - b:>+8}")
open(text_path, "w").write("\n".join(lines) + "\n")
print("\n".join(lines))
PY
echo "smaps, regions and threads: $E2E_WORK; table: $out/wine_memory_map.txt"
