#!/usr/bin/env bash
# Two displays, each with the stand-in DDC/CI monitor behind it, as a user
# meets them in the flyout: a brightness card for each; a wheel notch on a
# card reaches only its own display's monitor (the stand-in's log says
# which); with "同步调节" on, a notch on one moves both; `--monitor all`
# sets both through the running instance; the second display unplugged
# while the flyout is open takes its card away and nothing crashes.
# Screenshots are kept for review.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
e2e_start
ddc_stand_in
: >"$DDC_LOG"
wine_session
data="$E2E_WORK/monitors-data"
rm -rf "$data"
mkdir -p "$data"
xorg_plug DUMMY1 1280x720
wine_sees_displays 2 || fail "Wine sees the second display"

# card <n>: the label of display n's brightness slider (the monitor's name
# as Windows gives it comes from the first one seen).
card() { labels "^亮度 · $1 · " slider | sed -n 1p; }
has_card() { [ -n "$(card "$1")" ]; }
# brightness_to <n> [from]: display n's brightness writes after its first
# <from> writes.
brightness_to() { ddc_writes_to "$1" | tail -n +$((${2:-0} + 1)) | sed -nE 's/^set 10 ([0-9]+).*/\1/p'; }
count_to() { ddc_writes_to "$1" | wc -l; }
sent_to() { [ "$(brightness_to "$1" "$2" | tail -1)" = "$3" ]; }
# shows <text> <count>: the latest layout draws that text that many times.
shows() { [ "$(layout | awk -v t="$1" '$1 == "text" && $6 == t' | wc -l)" -eq "$2" ]; }

app_start "$data" monitors
wait_flyout present || { fail "the flyout opens"; finish; }
if ! wait_until 20 has_card 2 || ! has_card 1; then
  fail "a brightness card for each display: $(labels '^亮度' slider | tr '\n' ',')"
  finish
fi
pass "a brightness card for each display: $(labels '^亮度' slider | tr '\n' ',')"
settled || fail "the flyout settles"
pointer_away
shot monitors_two.png

# ---- a notch on each card ------------------------------------------------------
one=$(card 1) two=$(card 2)
from1=$(count_to 1) from2=$(count_to 2)
wheel "$one" up
wait_until 5 sent_to 1 "$from1" 65 || true
expect_eq "a notch up on card 1 sends 65 to display 1's monitor" "$(brightness_to 1 "$from1" | tail -1)" 65
expect_eq "display 2's monitor is sent nothing" "$(brightness_to 2 "$from2")" ""

from1=$(count_to 1) from2=$(count_to 2)
wheel "$two" down
wait_until 5 sent_to 2 "$from2" 55 || true
expect_eq "a notch down on card 2 sends 55 to display 2's monitor" "$(brightness_to 2 "$from2" | tail -1)" 55
expect_eq "display 1's monitor is sent nothing" "$(brightness_to 1 "$from1")" ""

# ---- linked ----------------------------------------------------------------------
click "高级"
wait_at "画面" || fail "高级 shows the tab row"
click_tab "画面" "同步调节" || fail "the picture tab shows 同步调节"
click "同步调节"
wait_until 10 test -s "$data/settings.json" || true
click_tab "概览" "$one" || fail "back on the overview"
from1=$(count_to 1) from2=$(count_to 2)
wheel "$one" up
wait_until 5 sent_to 2 "$from2" 70 || true
expect_eq "linked: a notch up on card 1 sends 70 to display 1's monitor" "$(brightness_to 1 "$from1" | tail -1)" 70
expect_eq "linked: and 70 to display 2's monitor" "$(brightness_to 2 "$from2" | tail -1)" 70
wait_until 5 shows 70% 2 || fail "both cards show 70%"
settled || fail "the flyout settles"
pointer_away
shot monitors_linked.png

# ---- a command for every monitor, through the instance ----------------------------
from1=$(count_to 1) from2=$(count_to 2)
vexo --monitor all --brightness 40
expect_eq "--monitor all exits 0" "$STATUS" 0
expect_eq "--monitor all answers for each monitor" "$(clean "$OUT")" "1.brightness=40
2.brightness=40"
expect_eq "display 1's monitor was sent 40" "$(brightness_to 1 "$from1")" 40
expect_eq "display 2's monitor was sent 40" "$(brightness_to 2 "$from2")" 40

# ---- unplugged while open ---------------------------------------------------------
wait_until 5 shows 40% 2 || fail "both cards show 40%"
xorg_unplug DUMMY1
wine_sees_displays 1 || fail "Wine sees one display again"
# Wine 8 announces a plug or unplug to programs only with the next mode
# change (WM_DISPLAYCHANGE): one there and back.
expect_eq "a mode change there and back" "$(wine "$APP_CHECK" mode 1280 720 2>&1 | tr -d '\r')" \
  "mode: changed 0 restored 0"
no_card_2() { ! has_card 2; }
if wait_until 20 no_card_2; then
  pass "the unplugged display's card goes"
else
  fail "the unplugged display's card goes"
fi
if app_ended; then
  fail "vexo.exe still runs after the unplug"
  finish
fi
pass "vexo.exe still runs after the unplug"
flyout_shown && settled && pointer_away && shot monitors_unplugged.png
expect_eq "no errors on standard error" "$(app_errors)" ""
app_quit
finish
