#!/usr/bin/env bash
# The Win32 flyout window under a real X server, driven from outside as a
# user would: a flyout of a small toolkit view (tests/win32/flyout_check) is
# mapped 360 wide with its title, placed against the icon on the work area,
# draws (the screenshot stays in the work dir for review), takes clicks,
# keys, a drag past its edge, typed text and the wheel, closes on Esc, and
# closes when another window is activated, telling its host first; the
# closed handler runs once the window is gone.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
check="$VEXO_WINDOWS_BUILD/tests/flyout_check.exe"

program_start flyout "$check"
# The flyout's X window, found by its title ("" when there is none).
flyout_window() { xdotool search --name '^Vexo Flyout Check$' 2>/dev/null | sed -n 1p; }
# centre <element>: the centre of an element the program laid out (its own
# "layout <name> x y w h" lines, in the window's pixels at 96 DPI), "x y".
centre() { lines | awk -v n="$1" '!found && $1 == "layout" && $2 == n { print int($3 + $5 / 2), int($4 + $6 / 2); found = 1 }'; }
# shot_pixel <file> <x> <y>: a screenshot of the flyout into the file; the
# colour at x,y in it.
shot_pixel() { import -window "$win" "$1" 2>/dev/null && pixel "$1" "$2" "$3"; }
background="30 36 48"  # the view's #1E2430
background_at() { [ "$(shot_pixel "$@")" = "$background" ]; }
# Something drawn over the background there (a failed screenshot is not).
drawn_at() {
  local p
  p=$(shot_pixel "$@") && [ -n "$p" ] && [ "$p" != "$background" ]
}
# menu_shown: the drop-down menu is mapped, a window of the program's with
# no title (Wine names an X window's class after the program, not "#32768").
menu_shown() {
  local id
  for id in $(xdotool search --onlyvisible --class '^flyout_check\.exe$' 2>/dev/null); do
    [ -z "$(xdotool getwindowname "$id" 2>/dev/null)" ] && return 0
  done
  return 1
}

# ---- round 1: a bottom taskbar; Esc ends it --------------------------------
wait_for '^layout wheel ' 20 || fail "the flyout laid out its view"
win=$(flyout_window)
[ -n "$win" ] && pass "a window titled as set is mapped" || fail "a window titled as set is mapped"
# Icon at (1800,1050) 24x24, work area 0,0 1920x1040: above the icon,
# centred on it but pushed left to stay on the work area.
expect_eq "bounds against the icon, above a bottom taskbar" "$(lines | grep '^shown 1 ')" \
  "shown 1 1560 740 360 300 visible=yes"
# Where it ends up, once Wine has placed it: the clicks below aim at it.
wait_until 10 placed_at "$win" "1560 740 360 300" || true
expect_eq "the X window is there, 360 wide" "$(geometry "$win")" "1560 740 360 300"

# The first frames may still be on their way to the screen.
shot="$E2E_WORK/flyout.png"
wait_until 10 background_at "$shot" 8 8 || true
expect_eq "the view's background is drawn" "$(pixel "$shot" 8 8)" "$background"
read -r bx by <<<"$(centre press)"
button=$(pixel "$shot" $((bx - 50)) "$by")
[ "$button" != "$background" ] && [ "$button" != "0 0 0" ] && pass "the button is drawn ($button)" ||
  fail "the button is drawn: $button at $((bx - 50)),$by"

xdotool mousemove --window "$win" "$bx" "$by" click 1
wait_for '^pressed 1$' 5 && pass "a click on the button reaches it" || fail "a click on the button reaches it"

# The switch is the first control in the focus order. The keys come apart,
# as typed by hand.
xdotool key Tab
sleep 0.3
xdotool key space
wait_for '^switch on$' 5 && pass "Tab focuses the switch, Space flips it" || fail "Tab focuses the switch, Space flips it"

# A drag that leaves the window keeps the slider: the window holds the capture.
# The pauses are a hand's, between press, moves and release.
read -r sx sy <<<"$(centre slider)"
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

read -r tx ty <<<"$(centre text)"
xdotool mousemove --window "$win" "$tx" "$ty" click 1
# Typing starts a moment after the click, as a hand's does.
sleep 0.2
xdotool type --delay 50 "hi"
wait_for '^text hi$' 5 && pass "typed text reaches the focused input" || fail "typed text reaches the focused input"
wait_for $'^text hi\xF0\x9F\x98\x80$' 5 && pass "a surrogate pair in two WM_CHARs is one character" ||
  fail "a surrogate pair in two WM_CHARs is one character"

# A drop-down menu is the flyout's own: choosing in it does not close the flyout.
read -r cx cy <<<"$(centre select)"
xdotool mousemove --window "$win" "$cx" "$cy" click 1
# Mapped, the menu is in its loop and takes the keys.
wait_until 5 menu_shown || fail "the drop-down menu is shown"
# Wine's menu starts with nothing highlighted: the second Down is the second item.
xdotool key Down Down Return
wait_for '^select ' 5 || true
# Without the menu the focused select would take the keys itself: Mid, High.
expect_eq "a choice in the drop-down menu reaches the view" "$(lines | grep '^select ')" "select Mid"

read -r wx wy <<<"$(centre wheel)"
xdotool mousemove --window "$win" "$wx" "$wy" click 5
wait_for '^wheel 1$' 5 && pass "a notch towards the user is +1" || fail "a notch towards the user is +1"
xdotool click 4
wait_for '^wheel -1$' 5 && pass "a notch away from the user is -1" || fail "a notch away from the user is -1"
# The wheel reached the same flyout after the menu had closed: had the menu
# cost it the activation, that would have come first.
expect_eq "the menu does not close the flyout" "$(lines | grep -cE '^(deactivated|closed) 1' || true)" 0

# The wheel box has a tooltip: with the pointer at rest only the toolkit's
# wake-up timer builds the frame that shows it, 20 DIPs below the pointer.
tip_shot="$E2E_WORK/flyout_tooltip.png"
wait_until 10 drawn_at "$tip_shot" "$wx" $((wy + 30)) || true
tip=$(pixel "$tip_shot" "$wx" $((wy + 30)))
[ "$tip" != "$background" ] && pass "a tooltip appears after the pointer rests ($tip)" ||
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
wait_until 10 placed_at "$win" "432 40 360 300" || true
expect_eq "the X window is below the top taskbar" "$(geometry "$win")" "432 40 360 300"

# A click in the middle of the other window activates it.
other=$(xdotool search --name '^Flyout Check Other$' | sed -n 1p)
read -r _ _ ow oh <<<"$(geometry "$other")"
if [ -n "$ow" ]; then
  xdotool mousemove --window "$other" $((ow / 2)) $((oh / 2)) click 1
else
  fail "the other window is there to click"
fi
wait_for '^closed 2 ' 15 || true
expect_eq "another window's activation closes it, telling the host first" \
  "$(lines | grep -E '^(deactivated|closed) 2')" "deactivated 2
closed 2 window-gone=yes"
expect_eq "no flyout window is left" "$(flyout_window)" ""

program_wait 20
expect_eq "the program ends once both have closed" "$PROGRAM_STATUS" 0
echo "screenshot: $shot"

finish
