#!/usr/bin/env bash
# The flyout on a 144-DPI screen (Wine's LogPixels, put back afterwards):
# its view is laid out in the same DIPs as at 96 DPI, the window is 1.5
# times as large in pixels, placed by DIPs, and a click lands where the
# element is drawn. The screenshot stays in the work dir for review.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
check="$VEXO_WINDOWS_BUILD/tests/flyout_check.exe"

set_dpi 144

program_start flyout_scaled "$check" scaled
background="30 36 48"  # the view's #1E2430
background_drawn() { import -window "$win" "$shot" 2>/dev/null && [ "$(pixel "$shot" 12 12)" = "$background" ]; }

wait_for '^layout wheel ' 20 || fail "the flyout laid out its view"
win=$(xdotool search --name '^Vexo Flyout Check$' 2>/dev/null | sed -n 1p)
# Icon at (1200,690) DIPs, work area 0,0 1280x680: DIP bounds as at 96 DPI,
# the pixels 1.5 times them.
expect_eq "bounds stay in DIPs" "$(lines | grep '^shown 1 ')" "shown 1 920 380 360 300 visible=yes"
# Where it ends up, once Wine has placed it: the click below aims at it.
wait_until 10 placed_at "$win" "1380 570 540 450" || true
expect_eq "the window is scaled to pixels" "$(geometry "$win")" "1380 570 540 450"
expect_eq "the view is laid out in DIPs, as at 96 DPI" "$(lines | grep '^layout press ')" "layout press 16 45 120 36"

shot="$E2E_WORK/flyout_scaled.png"
wait_until 10 background_drawn || true
expect_eq "the view's background is drawn" "$(pixel "$shot" 12 12)" "$background"
# The button spans DIPs 16..136 x 45..81: pixels 24..204 x 67..121.
[ "$(pixel "$shot" 30 94)" != "$background" ] && pass "the button is drawn at 1.5 times its DIPs" ||
  fail "the button is drawn at 1.5 times its DIPs: $(pixel "$shot" 30 94) at 30,94"
[ "$(pixel "$shot" 30 140)" = "$background" ] && pass "nothing of it below its scaled bottom" ||
  fail "nothing of it below its scaled bottom: $(pixel "$shot" 30 140) at 30,140"

# The button's centre in DIPs, from the program's layout, scaled to pixels
# by the window's measured size over its size in DIPs.
read -r _ _ _ _ dip_w dip_h _ <<<"$(lines | grep '^shown 1 ')"
read -r _ _ px_w px_h <<<"$(geometry "$win")"
read -r cx cy <<<"$(lines | awk -v pw="${px_w:-0}" -v dw="${dip_w:-0}" -v ph="${px_h:-0}" -v dh="${dip_h:-0}" '
  !found && $1 == "layout" && $2 == "press" && dw > 0 && dh > 0 {
    print int(($3 + $5 / 2) * pw / dw), int(($4 + $6 / 2) * ph / dh); found = 1 }')"
if [ -n "$cx" ] && [ -n "$px_w" ]; then
  xdotool mousemove --window "$win" "$cx" "$cy" click 1
else
  fail "the button's place is known: '$(lines | grep '^layout press ')' in a window of ${px_w:-?} x ${px_h:-?}"
fi
wait_for '^pressed 1$' 5 && pass "a click at the scaled place reaches the button" ||
  fail "a click at the scaled place reaches the button"

xdotool key Escape
wait_for '^closed 1 ' 15 || fail "Esc closes it"
program_wait 20
expect_eq "the program ends" "$PROGRAM_STATUS" 0
echo "screenshot: $shot"

finish
