#!/usr/bin/env bash
# The flyout where the GPU path cannot run (Wine has no DirectComposition),
# which takes the window render target, so only the fallback is reached:
#  - glass_check.exe opens a flyout as the shell asks for it and reports the
#    path ("window render target" and the step that failed), a window without
#    WS_EX_NOREDIRECTIONBITMAP, the opaque backdrop, the rounded region, a
#    drawn frame, and the region following the window when it grows;
#  - vexo.exe on a magenta desktop opens its flyout, says "glass
#    enabled=false visible=true" (VEXO_DEBUG_GLASS=1), and a screenshot of
#    the screen under the flyout shows the desktop in the four corners (the
#    rounded region) and the panel's opaque card inside. The screenshot
#    stays for review as glass_flyout.png.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
check="$VEXO_WINDOWS_BUILD/tests/glass_check.exe"
data="$E2E_WORK/glass-data"
rm -rf "$data"
mkdir -p "$data"

out=$(wine "$check" 2>/dev/null | tr -d '\r') || fail "glass_check exits 0 (the flyout opened and drew)"
expect_match "the GPU path fails at a named step and falls back" "$(grep '^path ' <<<"$out")" \
  '^path window render target: platform: composition: .+ failed \(0x[0-9a-f]{8}\)$'
expect_eq "the fallback window has no WS_EX_NOREDIRECTIONBITMAP" "$(grep '^exstyle' <<<"$out")" \
  "exstyle-noredirection no"
expect_eq "the flyout reports the opaque look there" "$(grep '^backdrop ' <<<"$out")" "backdrop opaque"
expect_eq "the window has the rounded region over its client area" "$(grep '^region ' <<<"$out")" \
  "region complex 0 0 360 300"
expect_match "the fallback draws" "$(grep '^drawn ' <<<"$out")" '^drawn frames=[1-9][0-9]*$'
expect_eq "the region follows the grown window" "$(grep '^resized-region ' <<<"$out")" \
  "resized-region complex 0 0 360 340"

wine_session
xsetroot -solid '#ff00ff'
VEXO_DEBUG_GLASS=1 app_start "$data" glass
if ! wait_flyout present; then
  fail "the flyout opens"
  finish
fi
shot="$E2E_WORK/glass_flyout.png"
# The screen under the flyout once the panel has settled at its height.
settled || fail "the flyout settles"
read -r x y w h <<<"$(geometry)"
# The settled frame reaches the screen after its layout is written (Wine
# presents on a thread of its own): taken again until the card is drawn.
card_drawn() {
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shot"
  ! is_desktop "$(pixel "$shot" $((w / 2)) 6)"
}
wait_until 10 card_drawn || true
echo "screenshot: $shot"
expect_match "the flyout opened without glass" "$(app_errors)" \
  '[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} glass enabled=false visible=true'
for corner in "1 1" "$((w - 2)) 1" "1 $((h - 2))" "$((w - 2)) $((h - 2))"; do
  # shellcheck disable=SC2086
  p=$(pixel "$shot" $corner)
  if is_desktop "$p"; then pass "the desktop shows in the corner at $corner"; else
    fail "the corner at $corner is the window's ($p), not the desktop"
  fi
done
# Inside the card, below the top hairline and away from any text: the
# opaque card, a dark slate blue (#273948 under a faint highlight).
read -r r g b <<<"$(pixel "$shot" $((w / 2)) 6)"
if [ "$b" -gt "$r" ] && [ "$r" -ge 25 ] && [ "$b" -le 140 ] && [ "$g" -le 120 ]; then
  pass "the card shows its opaque look ($r $g $b)"
else
  fail "the card at the top is $r $g $b, not the opaque slate blue"
fi
finish
