#!/usr/bin/env bash
# The Win32 flyout window under a real X server, driven from outside as a
# user would: a flyout of a small toolkit view (tests/win32/flyout_check) is
# mapped 360 wide with its title, placed against the icon on the work area,
# draws (the screenshot stays in the work dir for review), takes clicks,
# keys, a drag past its edge, typed text and the wheel, closes on Esc, and
# closes when another window is activated, telling its host first; the
# closed handler runs once the window is gone.
E2E_XSERVER=xorg-dummy
source "$(dirname "$0")/lib.sh"
check="$VEXO_WINDOWS_BUILD/tests/flyout_check.exe"
command -v xdotool >/dev/null && command -v import >/dev/null ||
  { echo "missing xdotool or ImageMagick: bash scripts/deps.sh e2e_input" >&2; exit 1; }

out="$E2E_WORK/flyout.out"
wine "$check" >"$out" 2>"$E2E_WORK/flyout.err" &
program=$!
stop_program() { kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true; }
e2e_cleanup_fns+=(stop_program)

lines() { tr -d '\r' <"$out"; }
# wait_for <extended regex> [seconds]: until a line of the program matches.
wait_for() {
  local i
  for i in $(seq $((${2:-20} * 10))); do
    lines | grep -Eq -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
# The flyout's X window, found by its title ("" when there is none).
flyout_window() { xdotool search --name '^Vexo Flyout Check$' 2>/dev/null | head -1; }
# geometry <window>: "X Y W H" of the X window on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
# at <element>: the centre of an element the program laid out, as "x y".
at() { lines | awk -v n="$1" '$1 == "layout" && $2 == n { print int($3 + $5 / 2), int($4 + $6 / 2); exit }'; }

# ---- round 1: a bottom taskbar; Esc ends it --------------------------------
wait_for '^layout wheel ' || fail "the flyout laid out its view"
win=$(flyout_window)
[ -n "$win" ] && pass "a window titled as set is mapped" || fail "a window titled as set is mapped"
# Icon at (1800,1050) 24x24, work area 0,0 1920x1040: above the icon,
# centred on it but pushed left to stay on the work area.
expect_eq "bounds against the icon, above a bottom taskbar" "$(lines | grep '^shown 1 ')" \
  "shown 1 1560 740 360 300 visible=yes"
expect_eq "the X window is there, 360 wide" "$(geometry "$win")" "1560 740 360 300"

# The first frames may still be on their way to the screen.
shot="$E2E_WORK/flyout.png"
for _ in $(seq 50); do
  import -window "$win" "$shot" 2>/dev/null && [ "$(pixel "$shot" 8 8)" = "1E2430" ] && break
  sleep 0.2
done
expect_eq "the view's background is drawn" "$(pixel "$shot" 8 8)" "1E2430"
read -r bx by <<<"$(at press)"
button=$(pixel "$shot" $((bx - 50)) "$by")
[ "$button" != "1E2430" ] && [ "$button" != "000000" ] && pass "the button is drawn ($button)" ||
  fail "the button is drawn: $button at $((bx - 50)),$by"

xdotool mousemove --window "$win" "$bx" "$by" click 1
wait_for '^pressed 1$' 5 && pass "a click on the button reaches it" || fail "a click on the button reaches it"

# The switch is the first control in the focus order.
xdotool key Tab
sleep 0.3
xdotool key space
wait_for '^switch on$' 5 && pass "Tab focuses the switch, Space flips it" || fail "Tab focuses the switch, Space flips it"

# A drag that leaves the window keeps the slider: the window holds the capture.
read -r sx sy <<<"$(at slider)"
xdotool mousemove --window "$win" "$sx" "$sy" mousedown 1
sleep 0.2
xdotool mousemove --window "$win" $((sx + 60)) "$sy"
sleep 0.2
# Left of the window, where the desktop is.
read -r gx gy _ <<<"$(geometry "$win")"
xdotool mousemove $((gx + sx - 400)) $((gy + sy + 20))
sleep 0.3
xdotool mouseup 1
wait_for '^slider 0$' 5 && pass "a slider dragged out of the window follows to its end" ||
  fail "a slider dragged out of the window follows to its end"
# Wine passes X's implicit grab on by itself; Windows needs SetCapture.
expect_eq "the flyout holds the capture while the slider is pressed" "$(lines | grep '^capture ')" "capture yes"

read -r tx ty <<<"$(at text)"
xdotool mousemove --window "$win" "$tx" "$ty" click 1
sleep 0.2
xdotool type --delay 50 "hi"
wait_for '^text hi$' 5 && pass "typed text reaches the focused input" || fail "typed text reaches the focused input"
wait_for $'^text hi\xF0\x9F\x98\x80$' 5 && pass "a surrogate pair in two WM_CHARs is one character" ||
  fail "a surrogate pair in two WM_CHARs is one character"

# A drop-down menu is the flyout's own: choosing in it does not close the flyout.
read -r cx cy <<<"$(at select)"
xdotool mousemove --window "$win" "$cx" "$cy" click 1
for _ in $(seq 50); do xdotool search --class '#32768' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 0.3
# Wine's menu starts with nothing highlighted: the second Down is the second item.
xdotool key Down Down Return
wait_for '^select ' 5 || true
sleep 0.5
# Without the menu the focused select would take the keys itself: Mid, High.
expect_eq "a choice in the drop-down menu reaches the view" "$(lines | grep '^select ')" "select Mid"
expect_eq "the menu does not close the flyout" "$(lines | grep -cE '^(deactivated|closed) 1' || true)" 0

read -r wx wy <<<"$(at wheel)"
xdotool mousemove --window "$win" "$wx" "$wy" click 5
wait_for '^wheel 1$' 5 && pass "a notch towards the user is +1" || fail "a notch towards the user is +1"
xdotool click 4
wait_for '^wheel -1$' 5 && pass "a notch away from the user is -1" || fail "a notch away from the user is -1"

# The wheel box has a tooltip: with the pointer at rest only the toolkit's
# wake-up timer builds the frame that shows it, 20 DIPs below the pointer.
sleep 1.5
import -window "$win" "$E2E_WORK/flyout_tooltip.png"
tip=$(pixel "$E2E_WORK/flyout_tooltip.png" "$wx" $((wy + 30)))
[ "$tip" != "1E2430" ] && pass "a tooltip appears after the pointer rests ($tip)" ||
  fail "a tooltip appears after the pointer rests: $tip at $wx,$((wy + 30))"

xdotool key Escape
# Wine without a window manager takes a few seconds to withdraw a window.
wait_for '^closed 1 ' 15 || true
expect_eq "Esc closes it; the handler runs after the window is gone" "$(lines | grep '^closed 1 ')" \
  "closed 1 window-gone=yes"
expect_eq "Esc is no loss of activation" "$(lines | grep -c '^deactivated 1' || true)" 0

# ---- round 2: a top taskbar; activating another window ends it --------------
wait_for '^shown 2 ' 10 || fail "the second flyout opens"
# Icon at (600,8), work area from y=40: below the icon, at the work area's top.
expect_eq "bounds against the icon, below a top taskbar" "$(lines | grep '^shown 2 ')" \
  "shown 2 432 40 360 300 visible=yes"
win=$(flyout_window)
expect_eq "the X window is below the top taskbar" "$(geometry "${win:-0}" 2>/dev/null)" "432 40 360 300"

other=$(xdotool search --name '^Flyout Check Other$' | head -1)
xdotool mousemove --window "$other" 150 100 click 1
wait_for '^closed 2 ' 15 || true
expect_eq "another window's activation closes it, telling the host first" \
  "$(lines | grep -E '^(deactivated|closed) 2')" "deactivated 2
closed 2 window-gone=yes"
expect_eq "no flyout window is left" "$(flyout_window)" ""

set +e
timeout 20 tail --pid="$program" -f /dev/null
wait "$program"
status=$?
set -e
expect_eq "the program ends once both have closed" "$status" 0
echo "screenshot: $shot"

finish
