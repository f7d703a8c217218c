#!/usr/bin/env bash
# Two displays, each with the stand-in DDC/CI monitor (brightness 60)
# behind it. With "指针所在的显示器" chosen for the brightness shortcuts and
# the pointer on the second display, the up shortcut writes to the second
# display's monitor only. Linked, with an offset of +10 set on the second
# display in the picture tab, a notch down on the first card to 55 writes
# 65 to the second display's monitor.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
e2e_start
ddc_stand_in
: >"$DDC_LOG"
wine_session
xorg_plug DUMMY1 1280x720
wine_sees_displays 2 || fail "Wine sees the second display"

# brightness_to <n> [from]: display n's brightness writes after its first <from>.
brightness_to() { ddc_writes_to "$1" | tail -n +$((${2:-0} + 1)) | sed -nE 's/^set 10 ([0-9]+).*/\1/p'; }
count_to() { ddc_writes_to "$1" | wc -l; }
sent_to() { [ "$(brightness_to "$1" "$2" | tail -1)" = "$3" ]; }
# The second display's left edge, from X.
second_x() { xrandr | sed -nE 's/^DUMMY1 connected ([0-9]+)x[0-9]+\+([0-9]+)\+.*/\2/p'; }

# ---- the shortcut moves the monitor under the pointer -----------------------------
data="$E2E_WORK/pointer-data"
rm -rf "$data"
mkdir -p "$data"
echo '{"launchedBefore": true, "shortcutTarget": "pointer"}' >"$data/settings.json"
app_start "$data" pointer
wait_tray || fail "the tray icon appears"
left=$(second_x)
expect_match "the second display lies right of the first" "$left" '^[0-9]+$'
xdotool mousemove $((left + 200)) 200
press_written Ctrl+Alt+Up || true
wait_until 5 sent_to 2 0 65 || true
expect_eq "the up shortcut writes 65 to the second display's monitor" "$(brightness_to 2)" 65
expect_eq "and nothing to the first display's" "$(brightness_to 1)" ""
expect_eq "no flyout opens" "$(flyout_id)" ""
app_quit
expect_eq "quits with 0" "$APP_STATUS" 0

# ---- linked, with an offset ---------------------------------------------------------
: >"$DDC_LOG"
data="$E2E_WORK/offset-data"
rm -rf "$data"
mkdir -p "$data"
app_start "$data" offset
wait_flyout present || { fail "the flyout opens"; finish; }
card() { labels "^亮度 · $1 · " slider | sed -n 1p; }
has_cards() { [ -n "$(card 1)" ] && [ -n "$(card 2)" ]; }
wait_until 20 has_cards || fail "a brightness card for each display"
one=$(card 1)
click "高级"
wait_at "画面" || fail "高级 shows the tab row"
click_tab "画面" "同步调节" || fail "the picture tab shows 同步调节"
click "同步调节"
offset() { labels ' 亮度偏移$' slider | sed -n 2p; }
has_offsets() { [ -n "$(offset)" ]; }
wait_until 10 has_offsets || fail "linked, each display has an offset slider"
second=$(offset)
# Focused by the click, then from its lower end -50 up six pages of 10.
click "$second"
keys_to "$second" Home Prior Prior Prior Prior Prior Prior
shows_plus_ten() { layout | awk '$1 == "text" && $6 == "+10"' | grep -q .; }
wait_until 5 shows_plus_ten || fail "the second display's offset shows +10"
settled && pointer_away && shot brightness_offsets_tab.png
click_tab "概览" "$one" || fail "back on the overview"
from1=$(count_to 1) from2=$(count_to 2)
wheel "$one" down
wait_until 5 sent_to 2 "$from2" 65 || true
expect_eq "a notch down on card 1 writes 55 to the first display's monitor" "$(brightness_to 1 "$from1" | tail -1)" 55
expect_eq "and 65 to the second display's, 10 above it" "$(brightness_to 2 "$from2" | tail -1)" 65
settled && pointer_away && shot brightness_offset.png
app_quit
saved_offset() { grep -q '"brightnessOffsets"' "$data/settings.json"; }
wait_until 5 saved_offset || fail "the offset is saved in settings.json"
expect_eq "no errors on standard error" "$(app_errors)" ""
finish
