#!/usr/bin/env bash
# The overview tab as a user drives it, against the stand-in DDC/CI monitor
# under a real X server: dragging the brightness slider sends a coalesced
# series of writes ending on the value under the pointer; a click on the 观影
# scene sends its brightness, 100; a click on the HDMI 1 chip switches the
# monitor's input (VCP 60 to 0x11) and the chip takes the highlight. Where
# things are comes from the flyout's layout lines; whether a scene or a chip
# is highlighted from the accent wash inside its box on a screenshot.
# Screenshots are kept for review.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
e2e_start
ddc_install
ddc_monitor overview <<'EOM'
description Vexo Stand-in Monitor
vcp 10 60 100
vcp 12 50 100
vcp 62 30 100
vcp 60 15 18
capabilities (prot(monitor)type(LCD)model(Stand-in)vcp(10 12 60(0F 11 12) 62)mccs_ver(2.2))
EOM
# Not an earlier run's writes.
: >"$DDC_LOG"
wine_session
data="$E2E_WORK/overview-data"
rm -rf "$data"
mkdir -p "$data"


# shown: the brightness the panel shows, the first percent text of the tab.
shown() { layout | awk '!found && $1 == "text" && $6 ~ /^[0-9]+%$/ { sub(/%$/, "", $6); print $6; found = 1 }'; }
near() { [ -n "$1" ] && [ "$1" -ge $(($2 - 1)) ] && [ "$1" -le $(($2 + 1)) ]; }
shows_near() { near "$(shown)" "$1"; }
# brightness_writes [from]: the values of the brightness writes after the
# first <from> writes of the log.
brightness_writes() { ddc_writes | tail -n +$((${1:-0} + 1)) | sed -nE 's/^set 10 ([0-9]+).*/\1/p'; }
last_brightness_near() { near "$(brightness_writes "$1" | tail -1)" "$2"; }
input_written() { [ "$(ddc_writes | tail -n +$(($1 + 1)) | sed -nE 's/^set 60 ([0-9]+).*/\1/p' | tail -1)" = "$2" ]; }
app_start "$data" overview
wait_flyout present || { fail "the flyout opens"; finish; }
# The probe has answered once the panel shows the monitor's slider.
if ! wait_at "亮度"; then
  fail "the brightness slider is drawn"
  finish
fi
pass "the brightness slider is drawn"
settled || fail "the flyout settles"
shot overview_d2d.png

# ---- the drag --------------------------------------------------------------
# The knob is 16 pixels wide: value v sits at x + 8 + v/100 × (w − 16).
read -r sx sy sw sh <<<"$(box "亮度")"
read -r gx gy _ _ <<<"$(geometry)"
at() { awk -v x="$sx" -v w="$sw" -v v="$1" 'BEGIN { print int(x + 8 + v / 100 * (w - 16) + 0.5) }'; }
value_at() { awk -v x="$sx" -v w="$sw" -v p="$1" 'BEGIN { print int((p - x - 8) / (w - 16) * 100 + 0.5) }'; }
y=$((sy + sh / 2))
from=$(ddc_writes | wc -l)
# Screen coordinates: a move given a window warps the pointer, which Wine
# does not take for motion while it holds the grab of a drag.
xdotool mousemove $((gx + $(at 60))) $((gy + y))
xdotool mousedown 1
# The press is a pointer event too: drawn in a frame of its own (a slow
# machine), its position sends a write of its own.
events=1
for v in 64 68 72 76 80 84; do
  xdotool mousemove $((gx + $(at "$v"))) $((gy + y))
  events=$((events + 1))
  # Each move lands before the next: the panel shows its value.
  wait_until 5 shows_near "$v" || echo "note: the panel shows $(shown)% with the pointer at $v" >&2
done
end=$(at 84)
xdotool mouseup 1
want=$(value_at "$end")
wait_until 5 last_brightness_near "$from" "$want" || true
writes=$(brightness_writes "$from")
echo "brightness writes: $(echo $writes)"
last=$(tail -1 <<<"$writes")
count=$(grep -c . <<<"$writes" || true)
if near "$last" "$want"; then
  pass "the drag ends on the value under the pointer ($want)"
else
  fail "the drag ends on the value under the pointer: sent '$last', want $want"
fi
if [ "$count" -ge 1 ] && [ "$count" -le "$events" ] && sort -nc <<<"$writes" 2>/dev/null; then
  pass "the drag sent a rising series of at most one write per pointer event ($count for $events)"
else
  fail "the drag sent a rising series of at most one write per pointer event: $count for $events"
fi

# ---- a scene ---------------------------------------------------------------
# At 84% no scene matches; a click at 80 lights 日间.
from=$(ddc_writes | wc -l)
click "亮度" "$(awk -v w="$sw" 'BEGIN { print (8 + 0.8 * (w - 16)) / w }')"
wait_until 5 last_brightness_near "$from" 80 || true
wait_until 5 shows_near 80 || true
if wait_until 5 lit "日间" "阅读" overview_scene.png; then
  settled || fail "the flyout settles"
  shot overview_scene.png
  from=$(ddc_writes | wc -l)
  click "观影"
  wait_until 5 last_brightness_near "$from" 100 || true
  expect_eq "a click on 观影 sends its brightness" "$(brightness_writes "$from" | tail -1)" 100
else
  fail "the 日间 scene lights up at 80%: tint $(tint 日间 overview_scene.png), 阅读 $(tint 阅读 overview_scene.png)"
fi

# ---- an input chip -----------------------------------------------------------
# The monitor is on DP (VCP 60 = 0x0F).
settled || fail "the flyout settles"
if wait_until 5 lit "DP" "HDMI 1" overview_inputs.png; then
  shot overview_inputs.png
  from=$(ddc_writes | wc -l)
  click "HDMI 1"
  wait_until 5 input_written "$from" 17 || true
  expect_eq "a click on HDMI 1 switches the input" "$(ddc_writes | tail -n +$((from + 1)) | sed -nE 's/^set 60 ([0-9]+).*/\1/p' | tail -1)" 17
  if wait_until 5 lit "HDMI 1" "DP" overview_after.png; then
    pass "the highlight moves to the HDMI 1 chip"
  else
    fail "the highlight moves to the HDMI 1 chip: tint $(tint "HDMI 1" overview_after.png), DP $(tint DP overview_after.png)"
  fi
  settled || fail "the flyout settles"
  shot overview_after.png
else
  fail "the current input's chip is highlighted: tint $(tint DP overview_inputs.png), HDMI 1 $(tint "HDMI 1" overview_inputs.png)"
fi
finish
