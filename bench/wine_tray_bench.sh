#!/usr/bin/env bash
# What a user feels of the tray application under Wine, on the Xorg dummy
# server, each figure beside the same for minimal_tray.exe (a tray icon and a
# cleared Direct2D window, nothing else) so that Wine's own share shows, and
# for the same with a GDI window (Direct2D's share):
#   start → tray icon: from the process start to the "Wine System Tray"
#     window mapped (seen from outside, xmapped), and to Shell_NotifyIcon
#     having returned (the program's trace);
#   click → first frame: from the xdotool click on the tray icon to the
#     flyout's X window mapped (outside), and to the end of its first
#     WM_PAINT, when EndDraw has presented (trace);
#   steady frame: forced redraws (RedrawWindow with RDW_UPDATENOW from a
#     second Wine process, one after the other for a while) of the open
#     flyout, per frame from outside, and the median paint time the trace
#     reports for those frames;
#   memory after the flyout opened: GetProcessMemoryInfo from a second Wine
#     process (what Task Manager shows on Windows; Wine derives it from the
#     Unix process), and /proc's anonymous resident memory of the process.
# The trace is vexo.exe's opt-in one: VEXO_TRACE names a file that gets a
# timestamped line per tray-icon add and per flyout frame.
#
# Report only: prints the figures (median and min–max over the runs) and
# writes them to $BENCH_OUT/wine_tray_bench.json and .txt, with a screenshot
# of each program's opened window (wine_tray_<program>.png);
# it fails only when it cannot measure at all, and says why. A first round,
# not counted, warms Wine's caches: the figures are of a warm start.
# Environment: VEXO_WINDOWS_BUILD (vexo.exe and tests/*.exe), BENCH_TOOLS
# (the directory holding xmapped), BENCH_OUT, BENCH_RUNS (default 5).
# Arguments are ignored (the benchmark step passes Google Benchmark's).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
cannot() {
  echo "wine_tray_bench: cannot measure: $*" >&2
  exit 1
}

: "${VEXO_WINDOWS_BUILD:?set VEXO_WINDOWS_BUILD to the Windows build directory}"
: "${BENCH_TOOLS:?set BENCH_TOOLS to the directory holding xmapped}"
out="${BENCH_OUT:-$PWD}"
runs="${BENCH_RUNS:-5}"
xmapped="$BENCH_TOOLS/xmapped"
probe="$VEXO_WINDOWS_BUILD/tests/bench_probe.exe"
minimal="$VEXO_WINDOWS_BUILD/tests/minimal_tray.exe"
for need in "$VEXO_WINDOWS_BUILD/vexo.exe" "$probe" "$minimal"; do
  [ -f "$need" ] || cannot "missing $need (bash scripts/build.sh)"
done
[ -x "$xmapped" ] || cannot "missing $xmapped (needs libx11-dev)"
[ "$(id -u)" -eq 0 ] || cannot "the Xorg dummy server needs root"
command -v Xorg >/dev/null || cannot "missing Xorg (bash scripts/deps.sh xorg)"
command -v xdotool >/dev/null || cannot "missing xdotool (bash scripts/deps.sh xorg)"
command -v python3 >/dev/null || cannot "missing python3"

mkdir -p "$out"
export E2E_WORK="$out" E2E_NAME=wine_tray_work
# A private Wine prefix and X server, as the end-to-end tests have, with the
# stand-in monitor behind the display so the panel shows real controls.
source "$root/tests/e2e/lib.sh"
source "$root/tests/e2e/ddc_lib.sh"
e2e_start
ddc_install
export VEXO_TEST_MONITOR
VEXO_TEST_MONITOR=$(winepath -w "$root/scripts/stand-in.monitor")
wine_session

figures="$E2E_WORK/figures.tsv"
: >"$figures"
now() { date +%s%6N; }
# wait_ready <file>: until xmapped listens.
wait_ready() {
  for _ in $(seq 500); do grep -q '^ready$' "$1" 2>/dev/null && return 0; sleep 0.01; done
  cannot "xmapped did not start"
}
tray_visible() { [ -n "$(xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -1)" ]; }
# first_frame_after <trace> <micros>: the first frame line's time after then.
first_frame_after() { awk -v t="$2" '$2 == "frame" && $1 >= t { print $1; exit }' "$1"; }
# record <program> <figure> <value>
record() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$figures"; }
ms() { awk -v d="$1" 'BEGIN { printf "%.1f", d / 1000 }'; }

# measure <program> <exe> <flyout title> <quit title> [argument]: one run.
measure() {
  local name=$1 exe=$2 title=$3 quitTitle=$4 trace="$E2E_WORK/trace.$1" data="$E2E_WORK/data.$1"
  local args=("${@:5}")
  local tray="$E2E_WORK/tray.$1" fly="$E2E_WORK/fly.$1" t0 t1 pid watcher stamp lines
  rm -f "$trace" "$tray" "$fly"
  rm -rf "$data"
  mkdir -p "$data"
  # A later start: the flyout waits for the click.
  echo '{"launchedBefore": true}' >"$data/settings.json"
  tray_visible && cannot "the tray is still showing an icon from before"

  "$xmapped" "Wine System Tray" 60 >"$tray" &
  watcher=$!
  wait_ready "$tray"
  t0=$(now)
  VEXO_DATA_DIR=$(winepath -w "$data") VEXO_TRACE=$(winepath -w "$trace") wine "$exe" "${args[@]}" >"$E2E_WORK/$name.out" 2>&1 &
  pid=$!
  wait "$watcher" || cannot "$name: no tray icon appeared"
  record "$name" start_tray_mapped_ms "$(ms $(($(tail -1 "$tray") - t0)))"
  # The tray may show before the program's call returned.
  for _ in $(seq 100); do
    stamp=$(awk '$2 == "tray-added" { print $1; exit }' "$trace" 2>/dev/null)
    [ -n "$stamp" ] && break
    sleep 0.1
  done
  [ -n "$stamp" ] || cannot "$name: no tray-added line in its trace"
  record "$name" start_tray_added_ms "$(ms $((stamp - t0)))"

  sleep 1  # past a double click, and the start's own work
  local icon
  icon=$(xdotool search --onlyvisible --name '^Wine System Tray$' | head -1)
  "$xmapped" "$title" 60 >"$fly" &
  watcher=$!
  wait_ready "$fly"
  t1=$(now)
  xdotool mousemove --window "$icon" 10 10 click 1
  wait "$watcher" || cannot "$name: the click opened no window titled $title"
  record "$name" click_flyout_mapped_ms "$(ms $(($(tail -1 "$fly") - t1)))"
  for _ in $(seq 100); do
    stamp=$(first_frame_after "$trace" "$t1")
    [ -n "$stamp" ] && break
    sleep 0.1
  done
  [ -n "$stamp" ] || cannot "$name: no frame after the click in its trace"
  record "$name" click_first_frame_ms "$(ms $((stamp - t1)))"
  # Only the yardstick traces the icon's callback: how much of the above the
  # tray itself takes before the program hears of the click.
  stamp=$(awk -v t="$t1" '$2 == "click" && $1 >= t { print $1; exit }' "$trace")
  if [ -n "$stamp" ]; then record "$name" click_callback_ms "$(ms $((stamp - t1)))"; fi

  sleep 2  # the panel's first reads and animations settle
  # What was measured, for review: the opened window of the first run.
  if [ ! -f "$out/wine_tray_$name.png" ]; then
    import -window "$(xdotool search --onlyvisible --name "^$title\$" | head -1)" "$out/wine_tray_$name.png" 2>/dev/null || true
  fi
  local mem private
  mem=$(wine "$probe" memory "$title" | tr -d '\r') || cannot "$name: bench_probe memory failed"
  # Wine leaves PrivateUsage at 0 for another process; PagefileUsage is
  # Windows' same commit charge, and the one Wine fills in.
  private=$(awk '{ print ($2 > 0 ? $2 : $4) }' <<<"$mem")
  record "$name" private_bytes_mib "$(awk -v b="$private" 'BEGIN { printf "%.1f", b / 1048576 }')"
  record "$name" rss_anon_mib "$(awk '/^RssAnon:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")"

  lines=$(wc -l <"$trace")
  local redraw
  redraw=$(wine "$probe" redraw "$title" 3 | tr -d '\r') || cannot "$name: bench_probe redraw failed"
  record "$name" steady_redraw_ms "$(awk '{ printf "%.2f", $4 / $2 / 1000 }' <<<"$redraw")"
  # More than one means the program draws frames of its own besides the forced ones.
  record "$name" steady_frames_per_redraw "$(tail -n +$((lines + 1)) "$trace" | awk -v n="$(awk '{ print $2 }' <<<"$redraw")" \
    '$2 == "frame" { f++ } END { printf "%.2f", f / n }')"
  record "$name" steady_frame_ms "$(tail -n +$((lines + 1)) "$trace" | awk '$2 == "frame" { print $3 }' | sort -n |
    awk '{ v[NR] = $1 } END { if (NR) printf "%.2f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000 }')"

  wine "$probe" end-session "$quitTitle" >/dev/null 2>&1 || true
  timeout 20 tail --pid="$pid" -f /dev/null || kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for _ in $(seq 50); do tray_visible || return 0; sleep 0.1; done
  cannot "$name: its tray icon stayed after it quit"
}

rm -f "$out"/wine_tray_*.png
for run in $(seq 0 "$runs"); do
  echo "wine_tray_bench: run $run of $runs" >&2
  measure minimal "$minimal" Minimal "Minimal tray"
  measure minimal_gdi "$minimal" Minimal "Minimal tray" --gdi
  measure vexo "$VEXO_EXE" Vexo Vexo
  if [ "$run" -eq 0 ]; then : >"$figures"; fi  # the warm-up
done

python3 - "$figures" "$out/wine_tray_bench.json" "$out/wine_tray_bench.txt" "$(wine --version)" "$runs" <<'PY'
import json, statistics, sys
tsv, json_path, text_path, wine, runs = sys.argv[1:]
what = {
    "start_tray_mapped_ms": "start → tray window mapped (outside)",
    "start_tray_added_ms": "start → Shell_NotifyIcon returned (trace)",
    "click_flyout_mapped_ms": "tray click → flyout mapped (outside)",
    "click_first_frame_ms": "tray click → first frame presented (trace)",
    "click_callback_ms": "tray click → icon callback arrived (trace)",
    "steady_redraw_ms": "steady frame, forced redraw round trip (outside)",
    "steady_frame_ms": "steady frame, paint median (trace)",
    "steady_frames_per_redraw": "frames drawn per forced redraw (trace)",
    "private_bytes_mib": "private bytes, GetProcessMemoryInfo (MiB)",
    "rss_anon_mib": "anonymous resident, /proc (MiB)",
}
values = {}
for line in open(tsv):
    program, figure, value = line.rstrip("\n").split("\t")
    if value:
        values.setdefault(figure, {}).setdefault(program, []).append(float(value))
result = {"wine": wine, "xserver": "Xorg dummy", "runs": int(runs), "figures": {}}
rows = []
for figure, label in what.items():
    entry = {"what": label}
    cells = []
    for program in ("vexo", "minimal", "minimal_gdi"):
        got = values.get(figure, {}).get(program, [])
        if not got:
            cells.append("-")
            continue
        median = statistics.median(got)
        entry[program] = {"median": median, "min": min(got), "max": max(got), "runs": got}
        cells.append(f"{median:g} ({min(got):g}–{max(got):g})")
    if "vexo" in entry and "minimal" in entry:
        entry["vexo_minus_minimal"] = round(entry["vexo"]["median"] - entry["minimal"]["median"], 2)
    result["figures"][figure] = entry
    rows.append((label, *cells))
json.dump(result, open(json_path, "w"), indent=2, ensure_ascii=False)
width = max(len(r[0]) for r in rows)
lines = [f"{wine} on Xorg dummy, {runs} runs: median (min–max)",
         f"{'':{width}}  {'vexo.exe':>24}  {'minimal (Direct2D)':>24}  {'minimal (GDI)':>24}"]
lines += [f"{label:{width}}  {a:>24}  {b:>24}  {c:>24}" for label, a, b, c in rows]
open(text_path, "w").write("\n".join(lines) + "\n")
print("\n".join(lines))
PY
echo "figures: $out/wine_tray_bench.json, $out/wine_tray_bench.txt"
