#!/usr/bin/env bash
# What a user feels of the tray application under Wine, on the Xorg dummy
# server, each figure beside the same for minimal_tray.exe (a tray icon and a
# cleared Direct2D window, nothing else) so that Wine's own share shows, and
# for the same with a GDI window (Direct2D's share):
#   start → tray icon: from the process start to the "Wine System Tray"
#     window mapped (seen from outside, xmapped), and to Shell_NotifyIcon
#     having returned (the program's trace);
#   click → final frame, first open: from the xdotool click on the tray icon
#     to the flyout's X window mapped (outside; with the size it was mapped
#     at), to its content on the screen (outside: the screen under the
#     window's top middle no longer the one-colour desktop), to its first
#     frame presented, and to its final frame: the first
#     frame after the click drawn at the settled size, the X window's size
#     once no frame has come for $quiet s (trace);
#   later opens: the same for the 2nd to 11th open of one process, each
#     after a close by Esc and a short rest; and Esc → X window
#     unmapped (Wine without a window manager takes 2 s for any program);
#   idle, flyout closed: context switches of all the process's threads
#     (/proc/<pid>/task/*/status) over 30 s after the 20th close, per second;
#   memory: the resident set (/proc VmRSS) and GetProcessMemoryInfo's
#     private bytes (from a second Wine process) before any open, after the
#     first open, after closing it and after 20 open/close cycles;
#   content-changing frame: an input event → the first frame whose draw
#     commands differ from the previous one's, from before xdotool sends it
#     (outside) and from the program's own "input" trace line, that
#     frame's paint cost, and the paint cost of the frame after it (where
#     Wine's device may finish the changed frame's work). For vexo.exe in the picture tab (高级, then 画面):
#     the pointer moved between the contrast card's − and + buttons (hover;
#     also until the screen shows the button under the pointer changed, as
#     xchanged sees a point of it from outside), and Right/Left on the focused contrast slider (a step); for the
#     minimal programs a key, which repaints in another shade (also until
#     the screen at the window's middle changes);
#   steady frame: forced redraws (RedrawWindow with RDW_UPDATENOW from a
#     second Wine process) of the open flyout, per frame from outside, and
#     the median paint time the trace reports for those frames.
# The trace is vexo.exe's opt-in one: VEXO_TRACE names a file that gets a
# timestamped line per tray-icon add, per input event and per frame (with
# its size and whether it changed).
#
# Rounds: a first round, not counted for the other figures, warms Wine's
# caches and measures the content-changing frames (vexo.exe needs its
# VEXO_DEBUG_LAYOUT lines to find the controls, which the counted rounds go
# without). Then $BENCH_RUNS counted rounds (default 1: the last round alone
# takes about 5 of the run's 6 minutes) each start every program and open it
# once; the last one also runs the later opens, the 20 cycles and the idle
# count.
#
# Report only: prints the figures (median and min–max) and writes them to
# $BENCH_OUT/wine_tray_bench.json and .txt, with a screenshot of each
# program's opened window (wine_tray_<program>.png); it fails only when it
# cannot measure at all, and says why.
# Environment: VEXO_WINDOWS_BUILD (vexo.exe and tests/*.exe), BENCH_TOOLS
# (the directory holding xmapped), BENCH_OUT, BENCH_RUNS.
# Arguments are ignored (the benchmark step passes Google Benchmark's).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
: "${BENCH_TOOLS:?set BENCH_TOOLS to the directory holding xmapped}"
bench_name=wine_tray_bench bench_work=wine_tray_work
source "$here/wine_bench_lib.sh"
source "$root/tests/e2e/app_lib.sh"
runs="${BENCH_RUNS:-1}"
[ "$runs" -ge 1 ] || cannot "BENCH_RUNS must be at least 1"
cycles=20     # open/close cycles of the last round, the first open included
later=10      # of which the later opens timed
idle=30       # seconds of the idle count
steps=8       # content-changing frames of each kind
quiet=0.3     # seconds without a frame after which a window counts as settled
xmapped="$BENCH_TOOLS/xmapped"
[ -x "$xmapped" ] || cannot "missing $xmapped (needs libx11-dev)"
# A desktop of one colour no program draws, so that the screen under a
# flyout tells whether its content has arrived.
desktop=ff00ff
xsetroot -solid "#$desktop" || cannot "xsetroot failed"

figures="$E2E_WORK/figures.tsv"
: >"$figures"
now() { date +%s%6N; }
# wait_ready <file>: until xmapped listens.
wait_ready() {
  for _ in $(seq 500); do grep -q '^ready$' "$1" 2>/dev/null && return 0; sleep 0.01; done
  cannot "xmapped did not start"
}
# wait_ready_line <file>: until xchanged has read the screen.
wait_ready_line() {
  for _ in $(seq 500); do grep -q '^ready ' "$1" 2>/dev/null && return 0; sleep 0.01; done
  cannot "xchanged did not start"
}
tray_visible() { [ -n "$(xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | sed -n 1p)" ]; }
# record <program> <figure> <value>
record() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$figures"; }
ms() { awk -v d="$1" 'BEGIN { printf "%.1f", d / 1000 }'; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# ---- the program's Unix process and what /proc says of it -------------------
# wine_pid <exe>: the newest process of this prefix whose command line starts
# with that program (Wine shows it as the Unix or the Windows path), not the
# wine loader that started it nor the session's other processes.
wine_pid() {
  local want dir pid cmd best="" bestStart=0 start
  want=$(basename "$1" | tr '[:upper:]' '[:lower:]')
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    cmd=$(tr '\0' '\n' 2>/dev/null <"$dir/cmdline" | head -1) || continue
    cmd=${cmd//\\//}
    [ "$(basename "$cmd" 2>/dev/null | tr '[:upper:]' '[:lower:]')" = "$want" ] || continue
    tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -xF "WINEPREFIX=$WINEPREFIX" >/dev/null || continue
    start=$(awk '{ sub(/^.*\) /, ""); print $20 }' "$dir/stat" 2>/dev/null) || continue
    if [ -z "$best" ] || [ "$start" -gt "$bestStart" ]; then best=$pid bestStart=$start; fi
  done
  echo "$best"
}
# context_switches <pid>: voluntary and involuntary, summed over its threads.
context_switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}
threads() { ls /proc/"$1"/task 2>/dev/null | wc -l; }
rss_mib() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
# private_mib <quit title>: GetProcessMemoryInfo of the window's owner. Wine
# leaves PrivateUsage at 0 for another process; PagefileUsage is Windows'
# same commit charge, and the one Wine fills in.
private_mib() {
  local mem
  mem=$(wine "$probe" memory "$1" | tr -d '\r') || cannot "bench_probe memory $1 failed"
  mib "$(awk '{ print ($2 > 0 ? $2 : $4) }' <<<"$mem")"
}

# ---- the trace -----------------------------------------------------------------
# Lines: "<micros> frame <cost> <width> <height> <changed>", "<micros> input
# <kind>", "<micros> tray-added", "<micros> click".
frames_after() { awk -v t="$2" '$2 == "frame" && $1 >= t' "$1"; }
last_frame_time() { awk '$2 == "frame" { t = $1 } END { print (t == "" ? 0 : t) }' "$1"; }
# wait_quiet <trace>: until no frame came for $quiet s (10 s at most).
wait_quiet() {
  local deadline=$(($(now) + 10000000)) gap
  gap=$(awk -v q="$quiet" 'BEGIN { print int(q * 1000000) }')
  while [ "$(now)" -lt "$deadline" ]; do
    [ $(($(now) - $(last_frame_time "$1"))) -ge "$gap" ] && return 0
    sleep 0.05
  done
  return 1
}
# wait_line <seconds> <command...>: until the command prints something; prints it.
wait_line() {
  local deadline=$(($(now) + $1 * 1000000)) got
  shift
  while [ "$(now)" -lt "$deadline" ]; do
    got=$("$@" 2>/dev/null || true)
    [ -n "$got" ] && { echo "$got"; return 0; }
    sleep 0.02
  done
  return 1
}

# ---- opening and closing -------------------------------------------------------
# open_flyout <program> <title> <trace> <first|later|untimed>: a click on the
# tray icon, then until the window is mapped and settled; records the times.
open_flyout() {
  local name=$1 title=$2 trace=$3 kind=$4 fly="$E2E_WORK/fly.$1" icon t1 mapped mapW mapH drawn id w h final first
  icon=$(window_of "Wine System Tray")
  [ -n "$icon" ] || cannot "$name: no tray icon to click"
  "$xmapped" "$title" 30 "$desktop" >"$fly" &
  local watcher=$!
  wait_ready "$fly"
  t1=$(now)
  xdotool mousemove --window "$icon" 10 10 click 1
  wait "$watcher" || cannot "$name: the click opened no window titled $title, or it never reached the screen"
  read -r mapped mapW mapH <<<"$(awk '$1 != "ready" && $2 != "drawn"' "$fly")"
  drawn=$(awk '$2 == "drawn" { print $1 }' "$fly")
  first=$(wait_line 10 awk -v t="$t1" '$2 == "frame" && $1 >= t { print; exit }' "$trace") ||
    cannot "$name: no frame after the click in its trace"
  wait_quiet "$trace" || echo "wine_tray_bench: note: $name kept drawing frames for 10 s after opening" >&2
  id=$(window_of "$title")
  read -r _ _ w h <<<"$(geometry "$id")"
  [ -n "$h" ] || cannot "$name: the flyout went before it settled"
  final=$(frames_after "$trace" "$t1" | awk -v w="$w" -v h="$h" '!found && $4 == w && $5 == h { print $1; found = 1 }')
  [ -n "$final" ] || cannot "$name: no frame after the click was drawn at the window's size $w×$h"
  case "$kind" in
    first)
      record "$name" click_flyout_mapped_ms "$(ms $((mapped - t1)))"
      record "$name" click_on_screen_ms "$(ms $((drawn - t1)))"
      record "$name" click_first_frame_ms "$(ms $(($(awk '{ print $1 }' <<<"$first") - t1)))"
      record "$name" click_final_frame_ms "$(ms $((final - t1)))"
      record "$name" first_map_width_px "$mapW"
      record "$name" first_map_height_px "$mapH"
      record "$name" first_frame_height_px "$(awk '{ print $5 }' <<<"$first")"
      record "$name" settled_width_px "$w"
      record "$name" settled_height_px "$h"
      # Only the yardstick traces the icon's callback: how much of the above
      # the tray itself takes before the program hears of the click.
      local stamp
      stamp=$(awk -v t="$t1" '$2 == "click" && $1 >= t { print $1; exit }' "$trace")
      if [ -n "$stamp" ]; then record "$name" click_callback_ms "$(ms $((stamp - t1)))"; fi
      ;;
    later)
      record "$name" later_flyout_mapped_ms "$(ms $((mapped - t1)))"
      record "$name" later_on_screen_ms "$(ms $((drawn - t1)))"
      record "$name" later_final_frame_ms "$(ms $((final - t1)))"
      record "$name" later_map_height_px "$mapH"
      ;;
  esac
}
# close_flyout <program> <title> [untimed]: Esc with the pointer on it (keys
# go to the window under the pointer), then until X has unmapped it.
close_flyout() {
  local name=$1 title=$2 id t0 gone
  id=$(window_of "$title")
  [ -n "$id" ] || cannot "$name: no flyout to close"
  xdotool mousemove --window "$id" 180 4
  t0=$(now)
  xdotool key Escape
  gone() { [ -z "$(window_of "$title")" ]; }
  wait_until 15 gone || cannot "$name: Esc did not close its window"
  [ -n "${3:-}" ] || record "$name" close_unmapped_ms "$(ms $(($(now) - t0)))"
}

# ---- frames whose content changes ------------------------------------------------
# content_step <program> <trace> <figure> <x y|- -> <xdotool arguments...>:
# one input sent once the window is quiet, then until a changed frame
# follows it; with a point of the screen (root coordinates), also until the
# screen there changes.
content_step() {
  local name=$1 trace=$2 figure=$3 px=$4 py=$5 t0 input frame watch="$E2E_WORK/changed.$1" watcher=""
  shift 5
  wait_quiet "$trace" || true
  if [ "$px" != - ]; then
    "$BENCH_TOOLS/xchanged" "$px" "$py" 5 >"$watch" &
    watcher=$!
    wait_ready_line "$watch"
  fi
  t0=$(now)
  xdotool "$@"
  if [ -n "$watcher" ]; then
    if wait "$watcher"; then
      record "$name" "${figure}_screen_ms" "$(ms $(($(awk '$1 != "ready" { print $1 }' "$watch") - t0)))"
    else
      echo "wine_tray_bench: note: $name: the screen at $px,$py did not change for $figure" >&2
    fi
  fi
  input=$(wait_line 5 awk -v t="$t0" '$2 == "input" && $1 >= t { print $1; exit }' "$trace") || {
    echo "wine_tray_bench: note: $name: no input arrived for $figure" >&2
    return 0
  }
  frame=$(wait_line 5 awk -v t="$input" '$2 == "frame" && $1 >= t && $6 == 1 { print; exit }' "$trace") || {
    echo "wine_tray_bench: note: $name: no changed frame followed the input for $figure" >&2
    return 0
  }
  read -r stamp _ cost _ <<<"$frame"
  record "$name" "${figure}_outside_ms" "$(ms $((stamp - t0)))"
  record "$name" "${figure}_inside_ms" "$(ms $((stamp - input)))"
  record "$name" "${figure}_cost_ms" "$(ms "$cost")"
  # The frame after it, if one comes: under Wine the device may finish the
  # changed frame's work only there.
  local next
  next=$(wait_line 1 awk -v t="$stamp" '$2 == "frame" && $1 > t { print $3; exit }' "$trace") || return 0
  record "$name" "${figure}_next_cost_ms" "$(ms "$next")"
}
# content_frames <program> <title> <trace>: the flyout is open. A control
# not found is a note, not the end of the run: the other figures stand.
content_frames() {
  local name=$1 title=$2 trace=$3 id i a b c d
  id=$(window_of "$title")
  if [ "$name" != vexo ]; then
    # Its whole window changes shade: the screen is watched at its middle.
    local wx wy ww wh
    read -r wx wy ww wh <<<"$(geometry "$id")"
    xdotool mousemove --window "$id" 180 200
    for ((i = 0; i < steps; i++)); do
      content_step "$name" "$trace" key_step $((wx + ww / 2)) $((wy + wh / 2)) key Right
    done
    return 0
  fi
  missing() { echo "wine_tray_bench: note: vexo: $*; no content-changing frames" >&2; }
  # The picture tab, as the end-to-end tests reach it.
  wait_at "高级" || { missing "no 高级 in the flyout's layout"; return 0; }
  click "高级"
  wait_at "画面" || { missing "高级 showed no tab row"; return 0; }
  click_tab "画面" "对比度" || { missing "the picture tab showed no 对比度"; return 0; }
  settled || { missing "the picture tab did not settle"; return 0; }
  read -r a b <<<"$(at "减小")"
  read -r c d <<<"$(at "增大")"
  [ -n "$a" ] && [ -n "$c" ] || { missing "no − and + buttons in the picture tab"; return 0; }
  # Where the screen shows the hover: a quarter into the button from its
  # top left, inside a round button and off its − or + sign.
  local wx wy minus plus
  read -r wx wy _ _ <<<"$(geometry "$id")"
  minus=$(box "减小" | awk -v x="$wx" -v y="$wy" '{ print int(x + $1 + $3 / 4), int(y + $2 + $4 / 4) }')
  plus=$(box "增大" | awk -v x="$wx" -v y="$wy" '{ print int(x + $1 + $3 / 4), int(y + $2 + $4 / 4) }')
  for ((i = 0; i < steps; i++)); do
    if ((i % 2)); then
      content_step vexo "$trace" hover $minus mousemove --window "$id" "$a" "$b"
    else
      content_step vexo "$trace" hover $plus mousemove --window "$id" "$c" "$d"
    fi
  done
  # The slider takes the focus from a click on its thumb, which sits at its
  # value: the middle, 50%.
  click "对比度"
  point_at "对比度" >/dev/null
  for ((i = 0; i < steps; i++)); do
    if ((i % 2)); then
      content_step vexo "$trace" key_step - - key Left
    else
      content_step vexo "$trace" key_step - - key Right
    fi
  done
}

# ---- one start of one program -----------------------------------------------------
# session <program> <exe> <flyout title> <quit title> <warm-up|short|long> [argument]
session() {
  local name=$1 exe=$2 title=$3 quitTitle=$4 round=$5 trace="$E2E_WORK/trace.$1.$5" data="$E2E_WORK/data.$1"
  local args=("${@:6}")
  local tray="$E2E_WORK/tray.$1" t0 launcher watcher stamp pid lines i layoutLines=0
  rm -f "$trace" "$tray"
  rm -rf "$data"
  mkdir -p "$data"
  # A later start: the flyout waits for the click.
  echo '{"launchedBefore": true}' >"$data/settings.json"
  tray_visible && cannot "the tray is still showing an icon from before"
  [ "$round" = warm-up ] && [ "$name" = vexo ] && layoutLines=1
  APP_LOG="$E2E_WORK/$name.$round.err"

  "$xmapped" "Wine System Tray" 60 >"$tray" &
  watcher=$!
  wait_ready "$tray"
  t0=$(now)
  if [ "$layoutLines" = 1 ]; then export VEXO_DEBUG_LAYOUT=1; else unset VEXO_DEBUG_LAYOUT; fi
  VEXO_DATA_DIR=$(win_path "$data") VEXO_TRACE=$(win_path "$trace") \
    wine "$exe" "${args[@]}" >"$E2E_WORK/$name.$round.out" 2>"$APP_LOG" &
  launcher=$!
  unset VEXO_DEBUG_LAYOUT
  wait "$watcher" || cannot "$name: no tray icon appeared"
  local counted=1
  [ "$round" = warm-up ] && counted=""
  [ -n "$counted" ] && record "$name" start_tray_mapped_ms "$(ms $(($(tail -1 "$tray" | awk '{ print $1 }') - t0)))"
  # The tray may show before the program's call returned.
  stamp=$(wait_line 10 awk '$2 == "tray-added" { print $1; exit }' "$trace") ||
    cannot "$name: no tray-added line in its trace"
  [ -n "$counted" ] && record "$name" start_tray_added_ms "$(ms $((stamp - t0)))"
  pid=$(wine_pid "$exe")
  [ -n "$pid" ] || cannot "$name: no Unix process of $(basename "$exe") in this prefix"
  echo "wine_tray_bench: $name is Unix process $pid ($(readlink "/proc/$pid/exe"), $(threads "$pid") threads)" >&2

  sleep 1  # past a double click, and the start's own work
  if [ "$round" = warm-up ]; then
    open_flyout "$name" "$title" "$trace" untimed
    content_frames "$name" "$title" "$trace"
    close_flyout "$name" "$title" untimed
  else
    record "$name" rss_before_mib "$(rss_mib "$pid")"
    [ "$round" = long ] && record "$name" private_before_mib "$(private_mib "$quitTitle")"
    open_flyout "$name" "$title" "$trace" first
    sleep 1  # the panel's first reads and animations settle
    # What was measured, for review: the opened window of the first round.
    if [ ! -f "$out/wine_tray_$name.png" ]; then
      import -window "$(window_of "$title")" "$out/wine_tray_$name.png" 2>/dev/null || true
    fi
    record "$name" rss_open_mib "$(rss_mib "$pid")"
    if [ "$round" = long ]; then
      record "$name" private_open_mib "$(private_mib "$quitTitle")"
      lines=$(wc -l <"$trace")
      local redraw
      redraw=$(wine "$probe" redraw "$title" 1 | tr -d '\r') || cannot "$name: bench_probe redraw failed"
      record "$name" steady_redraw_ms "$(awk '{ printf "%.2f", $4 / $2 / 1000 }' <<<"$redraw")"
      # More than one means the program draws frames of its own besides the forced ones.
      record "$name" steady_frames_per_redraw "$(tail -n +$((lines + 1)) "$trace" |
        awk -v n="$(awk '{ print $2 }' <<<"$redraw")" '$2 == "frame" { f++ } END { printf "%.2f", f / n }')"
      record "$name" steady_frame_ms "$(tail -n +$((lines + 1)) "$trace" | awk '$2 == "frame" { print $3 }' | sort -n |
        awk '{ v[NR] = $1 } END { if (NR) printf "%.2f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000 }')"
    fi
    close_flyout "$name" "$title"
    sleep 1
    record "$name" rss_closed_mib "$(rss_mib "$pid")"
    if [ "$round" = long ]; then
      record "$name" private_closed_mib "$(private_mib "$quitTitle")"
      for ((i = 2; i <= cycles; i++)); do
        if ((i <= later + 1)); then open_flyout "$name" "$title" "$trace" later; else open_flyout "$name" "$title" "$trace" untimed; fi
        close_flyout "$name" "$title"
        sleep 0.3  # a user's pause; the program's own work after a close
      done
      record "$name" rss_cycles_mib "$(rss_mib "$pid")"
      record "$name" private_cycles_mib "$(private_mib "$quitTitle")"
      sleep 1
      local before after
      before=$(context_switches "$pid")
      sleep "$idle"
      after=$(context_switches "$pid")
      record "$name" idle_switches_per_s "$(awk -v d=$((after - before)) -v s="$idle" 'BEGIN { printf "%.2f", d / s }')"
      record "$name" idle_threads "$(threads "$pid")"
    fi
  fi

  wine "$probe" end-session "$quitTitle" >/dev/null 2>&1 || true
  timeout 20 tail --pid="$launcher" -f /dev/null || kill "$launcher" 2>/dev/null || true
  wait "$launcher" 2>/dev/null || true
  for _ in $(seq 50); do tray_visible || return 0; sleep 0.1; done
  cannot "$name: its tray icon stayed after it quit"
}

rm -f "$out"/wine_tray_*.png
for run in $(seq 0 "$runs"); do
  round=short
  [ "$run" -eq 0 ] && round=warm-up
  [ "$run" -eq "$runs" ] && round=long
  echo "wine_tray_bench: round $run of $runs ($round)" >&2
  session minimal "$minimal" Minimal "Minimal tray" "$round"
  session minimal_gdi "$minimal" Minimal "Minimal tray" "$round" --gdi
  session vexo "$VEXO_EXE" Vexo Vexo "$round"
done

# An error above may end the loop without ending the script.
[ -s "$figures" ] || cannot "no figure was recorded"
python3 - "$figures" "$out/wine_tray_bench.json" "$out/wine_tray_bench.txt" "$(wine --version)" "$runs" \
  "$cycles" "$later" "$idle" "$quiet" <<'PY'
import json, statistics, sys
tsv, json_path, text_path, wine, runs, cycles, later, idle, quiet = sys.argv[1:]
what = {
    "start_tray_mapped_ms": "start → tray window mapped (outside)",
    "start_tray_added_ms": "start → Shell_NotifyIcon returned (trace)",
    "click_flyout_mapped_ms": "first open: click → flyout mapped (outside)",
    "click_on_screen_ms": "first open: click → its content on screen (outside)",
    "click_first_frame_ms": "first open: click → first frame presented (trace)",
    "click_final_frame_ms": "first open: click → final frame presented (trace)",
    "click_callback_ms": "first open: click → icon callback arrived (trace)",
    "first_map_width_px": "first open: width as mapped (px)",
    "first_map_height_px": "first open: height as mapped (px)",
    "first_frame_height_px": "first open: height of the first frame (px)",
    "settled_width_px": "first open: settled width (px)",
    "settled_height_px": "first open: settled height (px)",
    "later_flyout_mapped_ms": f"later opens 2–{int(later) + 1}: click → flyout mapped (outside)",
    "later_on_screen_ms": f"later opens 2–{int(later) + 1}: click → its content on screen (outside)",
    "later_final_frame_ms": f"later opens 2–{int(later) + 1}: click → final frame (trace)",
    "later_map_height_px": f"later opens 2–{int(later) + 1}: height as mapped (px)",
    "close_unmapped_ms": "Esc → flyout unmapped (outside)",
    "idle_switches_per_s": f"idle, closed, after {cycles} cycles: context switches/s over {idle} s",
    "idle_threads": "idle, closed: threads",
    "rss_before_mib": "resident before any open, VmRSS (MiB)",
    "rss_open_mib": "resident after the first open (MiB)",
    "rss_closed_mib": "resident after closing it (MiB)",
    "rss_cycles_mib": f"resident after {cycles} open/close cycles (MiB)",
    "private_before_mib": "private before any open, GetProcessMemoryInfo (MiB)",
    "private_open_mib": "private after the first open (MiB)",
    "private_closed_mib": "private after closing it (MiB)",
    "private_cycles_mib": f"private after {cycles} open/close cycles (MiB)",
    "hover_screen_ms": "hover: xdotool move → the button's change on screen (outside)",
    "key_step_screen_ms": "key: xdotool key → the window's change on screen (outside; minimal programs)",
    "hover_outside_ms": "hover: xdotool move → changed frame presented (outside)",
    "hover_inside_ms": "hover: input arrived → changed frame presented (trace)",
    "hover_cost_ms": "hover: that frame's paint (trace)",
    "hover_next_cost_ms": "hover: the paint of the frame after it, if any (trace)",
    "key_step_outside_ms": "key step: xdotool key → changed frame presented (outside)",
    "key_step_inside_ms": "key step: input arrived → changed frame presented (trace)",
    "key_step_cost_ms": "key step: that frame's paint (trace)",
    "key_step_next_cost_ms": "key step: the paint of the frame after it, if any (trace)",
    "steady_redraw_ms": "steady frame, forced redraw round trip (outside)",
    "steady_frame_ms": "steady frame, paint median (trace)",
    "steady_frames_per_redraw": "frames drawn per forced redraw (trace)",
}
values = {}
for line in open(tsv):
    program, figure, value = line.rstrip("\n").split("\t")
    if value:
        values.setdefault(figure, {}).setdefault(program, []).append(float(value))
result = {
    "wine": wine, "xserver": "Xorg dummy", "runs": int(runs), "cycles": int(cycles), "later_opens": int(later),
    "idle_seconds": int(idle), "settle_quiet_seconds": float(quiet),
    "final_frame": "the first frame after the click drawn at the settled size: the X window's size once no "
                   f"frame has come for {quiet} s",
    "content_frame": "vexo: picture tab, hover moves between the contrast card's − and + buttons, and "
                     "Right/Left on the focused contrast slider; minimal programs: a key that repaints in "
                     "another shade (no hover figure); a changed frame is one whose draw commands differ",
    "figures": {},
}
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
        cells.append(f"{median:g} ({min(got):g}–{max(got):g})" if len(got) > 1 else f"{median:g}")
    if "vexo" in entry and "minimal" in entry:
        entry["vexo_minus_minimal"] = round(entry["vexo"]["median"] - entry["minimal"]["median"], 2)
    result["figures"][figure] = entry
    rows.append((label, *cells))
json.dump(result, open(json_path, "w"), indent=2, ensure_ascii=False)
width = max(len(r[0]) for r in rows)
lines = [f"{wine} on Xorg dummy, {runs} counted rounds: median (min–max)",
         f"final frame = {result['final_frame']}",
         f"{'':{width}}  {'vexo.exe':>24}  {'minimal (Direct2D)':>24}  {'minimal (GDI)':>24}"]
lines += [f"{label:{width}}  {a:>24}  {b:>24}  {c:>24}" for label, a, b, c in rows]
open(text_path, "w").write("\n".join(lines) + "\n")
print("\n".join(lines))
PY
echo "figures: $out/wine_tray_bench.json, $out/wine_tray_bench.txt"
