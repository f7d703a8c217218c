#!/usr/bin/env bash
# The flyout on a 144-DPI screen (Wine's LogPixels, put back afterwards):
# its view is laid out in the same DIPs as at 96 DPI, the window is 1.5
# times as large in pixels, placed by DIPs, and a click lands where the
# element is drawn. The screenshot stays in the work dir for review.
E2E_XSERVER=xorg-dummy
source "$(dirname "$0")/lib.sh"
check="$VEXO_WINDOWS_BUILD/tests/flyout_check.exe"
command -v xdotool >/dev/null && command -v import >/dev/null ||
  { echo "missing xdotool or ImageMagick: bash scripts/deps.sh e2e_input" >&2; exit 1; }

desktop='HKCU\Control Panel\Desktop'
before=$({ wine reg query "$desktop" /v LogPixels 2>/dev/null || true; } | tr -d '\r' | awk '$1 == "LogPixels" { print $3 }')
restore_dpi() {
  if [ -n "$before" ]; then
    wine reg add "$desktop" /v LogPixels /t REG_DWORD /d "$((before))" /f >/dev/null 2>&1
  else
    wine reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1
  fi
  wineserver -w
}
# Cleanups run in order: the DPI goes back before the X display goes.
e2e_cleanup_fns=(restore_dpi "${e2e_cleanup_fns[@]}")
wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1

out="$E2E_WORK/flyout_scaled.out"
wine "$check" scaled >"$out" 2>"$E2E_WORK/flyout_scaled.err" &
program=$!
stop_program() { kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true; }
e2e_cleanup_fns=(stop_program "${e2e_cleanup_fns[@]}")

lines() { tr -d '\r' <"$out"; }
wait_for() {
  local i
  for i in $(seq $((${2:-20} * 10))); do
    lines | grep -Eq -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }

wait_for '^layout wheel ' || fail "the flyout laid out its view"
win=$(xdotool search --name '^Vexo Flyout Check$' 2>/dev/null | head -1)
# Icon at (1200,690) DIPs, work area 0,0 1280x680: DIP bounds as at 96 DPI,
# the pixels 1.5 times them.
expect_eq "bounds stay in DIPs" "$(lines | grep '^shown 1 ')" "shown 1 920 380 360 300 visible=yes"
expect_eq "the window is scaled to pixels" "$(geometry "${win:-0}")" "1380 570 540 450"
expect_eq "the view is laid out in DIPs, as at 96 DPI" "$(lines | grep '^layout press ')" "layout press 16 45 120 36"

shot="$E2E_WORK/flyout_scaled.png"
for _ in $(seq 50); do
  import -window "$win" "$shot" 2>/dev/null && [ "$(pixel "$shot" 12 12)" = "1E2430" ] && break
  sleep 0.2
done
expect_eq "the view's background is drawn" "$(pixel "$shot" 12 12)" "1E2430"
# The button spans DIPs 16..136 x 45..81: pixels 24..204 x 67..121.
[ "$(pixel "$shot" 30 94)" != "1E2430" ] && pass "the button is drawn at 1.5 times its DIPs" ||
  fail "the button is drawn at 1.5 times its DIPs: $(pixel "$shot" 30 94) at 30,94"
[ "$(pixel "$shot" 30 140)" = "1E2430" ] && pass "nothing of it below its scaled bottom" ||
  fail "nothing of it below its scaled bottom: $(pixel "$shot" 30 140) at 30,140"

# The button's centre (76,63) DIPs is (114,94) in pixels.
xdotool mousemove --window "$win" 114 94 click 1
wait_for '^pressed 1$' 5 && pass "a click at the scaled place reaches the button" ||
  fail "a click at the scaled place reaches the button"

xdotool key Escape
wait_for '^closed 1 ' 15 || fail "Esc closes it"
set +e
timeout 20 tail --pid="$program" -f /dev/null
wait "$program"
status=$?
set -e
expect_eq "the program ends" "$status" 0
echo "screenshot: $shot"

finish
