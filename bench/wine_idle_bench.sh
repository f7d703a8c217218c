#!/usr/bin/env bash
# Wake-ups of the idle tray application under Wine on the Xorg dummy server,
# beside minimal_tray.exe (a tray icon and a Direct2D window, and the same
# with GDI) so that Wine's own share shows: the context switches of each
# thread of the process over a window of $BENCH_IDLE_SECONDS (default 30)
# from /proc, with the window closed, after it was opened once by a click
# on the tray icon and closed again (Escape in vexo.exe's flyout, a second
# click for the minimal program, which has no keys). Threads have no names
# under Wine: each is listed by its place in the process's task list.
#
# Report only: prints the figures and writes them to
# $BENCH_OUT/wine_idle_bench.json and .txt; it fails only when it cannot
# measure at all, and says why.
# Environment: VEXO_WINDOWS_BUILD (vexo.exe and tests/*.exe), BENCH_OUT,
# BENCH_IDLE_SECONDS. Arguments are ignored (the benchmark step passes
# Google Benchmark's).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
bench_name=wine_idle_bench bench_work=wine_idle_work
source "$here/wine_bench_lib.sh"
window="${BENCH_IDLE_SECONDS:-30}"

figures="$E2E_WORK/figures.tsv"
: >"$figures"
tray_id() { window_of "Wine System Tray"; }
tray_visible() { [ -n "$(tray_id)" ]; }
shown() { [ -n "$(window_of "$1")" ]; }
gone() { ! shown "$1"; }
# The Windows process of that image started in this prefix.
process_of() {
  local p
  for p in $(pgrep -f "$1" || true); do
    if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -x "WINEPREFIX=$WINEPREFIX" >/dev/null; then
      echo "$p"
      return 0
    fi
  done
}
# switches <pid>: "<tid> <voluntary + involuntary>" per thread.
switches() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v t="${t##*/}" '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print t, n }' "$t/status" 2>/dev/null || true
  done
}

# measure <program> <exe> <flyout title> <quit title> <escape|click> [argument]
measure() {
  local name=$1 exe=$2 title=$3 quitTitle=$4 closeBy=$5 data="$E2E_WORK/data.$1" pid before after
  local args=("${@:6}")
  rm -rf "$data"
  mkdir -p "$data"
  # A later start: nothing opens by itself.
  echo '{"launchedBefore": true}' >"$data/settings.json"
  tray_visible && cannot "the tray is still showing an icon from before"
  VEXO_DATA_DIR=$(win_path "$data") wine "$exe" "${args[@]}" >"$E2E_WORK/$name.out" 2>&1 &
  wait_until 30 tray_visible || cannot "$name: no tray icon appeared"
  sleep 1  # past a double click
  xdotool mousemove --window "$(tray_id)" 10 10 click 1
  wait_until 20 shown "$title" || cannot "$name: the click opened no window titled $title"
  sleep 2  # the panel's first reads and animations settle
  if [ "$closeBy" = escape ]; then
    xdotool key --window "$(xdotool search --onlyvisible --name "^$title\$" | head -1)" Escape
  else
    xdotool mousemove --window "$(tray_id)" 10 10 click 1
  fi
  wait_until 10 gone "$title" || cannot "$name: its window stayed open"
  xdotool mousemove 0 0
  sleep 3  # what the close set off ends
  pid=$(process_of "$(basename "$exe")")
  [ -n "$pid" ] || cannot "$name: its process was not found"
  before=$(switches "$pid")
  sleep "$window"
  after=$(switches "$pid")
  # Threads by their place in the task list; one that came or went in the
  # window counts from zero.
  join -a 2 <(sort <<<"$before") <(sort <<<"$after") |
    awk '{ print $1, (NF == 3 ? $3 - $2 : $2) }' | sort -n |
    awk -v p="$name" '{ printf "%s\tthread %d\t%d\n", p, NR, $2 }' >>"$figures"
  wine "$probe" end-session "$quitTitle" >/dev/null 2>&1 || true
  timeout 20 tail --pid="$pid" -f /dev/null || kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do tray_visible || return 0; sleep 0.1; done
  cannot "$name: its tray icon stayed after it quit"
}

measure minimal "$minimal" Minimal "Minimal tray" click
measure minimal_gdi "$minimal" Minimal "Minimal tray" click --gdi
measure vexo "$VEXO_EXE" Vexo Vexo escape

python3 - "$figures" "$out/wine_idle_bench.json" "$out/wine_idle_bench.txt" "$(wine --version)" "$window" <<'PY'
import json, sys
tsv, json_path, text_path, wine, window = sys.argv[1:]
window = float(window)
threads = {}
for line in open(tsv):
    program, thread, count = line.rstrip("\n").split("\t")
    threads.setdefault(program, []).append((thread, int(count)))
result = {"wine": wine, "xserver": "Xorg dummy", "window_s": window, "programs": {}}
lines = [f"{wine} on Xorg dummy: context switches over {window:g} s, idle with the window closed"]
for program in ("vexo", "minimal", "minimal_gdi"):
    got = threads.get(program, [])
    total = sum(c for _, c in got)
    result["programs"][program] = {"total": total, "per_second": round(total / window, 2),
                                   "threads": {t: c for t, c in got}}
    woke = [f"{t}: {c}" for t, c in got if c]
    still = len(got) - len(woke)
    per_thread = ", ".join(woke + ([f"{still} more threads: 0"] if still else []))
    lines.append(f"{program:12} {total:6d} ({total / window:.2f}/s)  {per_thread}")
json.dump(result, open(json_path, "w"), indent=2)
open(text_path, "w").write("\n".join(lines) + "\n")
print("\n".join(lines))
PY
echo "figures: $out/wine_idle_bench.json, $out/wine_idle_bench.txt"
