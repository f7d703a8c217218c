#!/usr/bin/env bash
# The resolution and screen-time tabs of the real flyout under Xorg dummy,
# reached as a user does: "高级" in the header, then the tab in the tab row.
# The flyout's labelled elements and their bounds come from its
# VEXO_DEBUG_LAYOUT lines; the screen's size (xdpyinfo) and refresh rate
# (the current mode, "*", in xrandr's list) from outside. Screenshots of both
# tabs, drawn by Direct2D, stay in the work dir for review: tabs_modes.png,
# tabs_modes_720.png, tabs_activity.png, tabs_activity_tooltip.png.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start

data="$E2E_WORK/tabs-data"
rm -rf "$data"
mkdir -p "$data"

# A week of usage ending today, in the usage file's own form. Today's figures
# sit at whole minutes: the app's own samples add 30 seconds each meanwhile.
day() { date -d "-$1 day" +%F; }
record() { printf '"%s":{"day":"%s","awake":%d,"active":%d}' "$1" "$1" "$2" "$3"; }
{
  printf '{'
  record "$(day 6)" $((6 * 3600)) $((4 * 3600))
  printf ','
  record "$(day 5)" $((2 * 3600)) 1800
  printf ','
  record "$(day 3)" $((9 * 3600 + 1200)) $((7 * 3600))
  printf ','
  record "$(day 2)" $((4 * 3600)) $((3 * 3600))
  printf ','
  record "$(day 1)" 1800 600
  printf ','
  record "$(day 0)" $((3 * 3600 + 1500)) $((2 * 3600 + 600))
  printf '}'
} >"$data/usage.json"
printf '{"launchedBefore": true}' >"$data/settings.json"

# Whatever the clicks did, the next test finds the screen as lib.sh left it.
restore_mode() { xrandr --output DUMMY0 --mode 1920x1080 --rate 60 2>/dev/null || true; }
on_exit restore_mode

wine_session
app_start "$data" tabs --show

screen_size() { xdpyinfo | sed -nE 's/^ *dimensions: *([0-9]+x[0-9]+) pixels.*/\1/p'; }
# DUMMY0's modes as xrandr lists them: "<w>x<h> <rate>" per mode, rates
# rounded; current_mode: the one marked "*".
x_modes() {
  xrandr --current | awk '/^DUMMY0 / { on = 1; next } /^[^ ]/ { on = 0 } on && $1 ~ /^[0-9]+x[0-9]+$/ {
    for (i = 2; i <= NF; i++) { r = $i; gsub(/[*+]/, "", r); if (r != "") printf "%s %d\n", $1, r + 0.5 } }'
}
current_mode() {
  xrandr --current | awk '/^DUMMY0 / { on = 1; next } /^[^ ]/ { on = 0 } on && $1 ~ /^[0-9]+x[0-9]+$/ {
    for (i = 2; i <= NF; i++) if ($i ~ /\*/) { r = $i; gsub(/[*+]/, "", r); printf "%s %d\n", $1, r + 0.5 } }'
}
mode_is() { [ "$(current_mode)" = "$1 $2" ]; }
# wait_screen <WxH> <rate>: until xrandr reports that mode as current.
wait_screen() { wait_until 10 mode_is "$1" "$2"; }
# row_tint <label> <png>: how much a row's left padding leans to the accent
# (green + blue - 2 red); the current row's accent wash raises it.
row_tint() {
  local x y w h
  read -r x y w h <<<"$(box "$1")"
  x=$((x + 4)) y=$((y + h / 2))
  convert "$E2E_WORK/$2" -format "%[fx:int(255*(p{$x,$y}.g + p{$x,$y}.b - 2*p{$x,$y}.r))]" info:
}
# The rows' labels: "<w> × <h> · <detail>".
row_of() { labels "^${1/x/ × } · "; }
# in_view <label>: the element lies wholly in the list's visible part,
# below the tab row and clear of the window's bottom 60 pixels.
in_view() {
  local y h top th wh
  read -r _ y _ h <<<"$(box "$1")"
  read -r _ top _ th <<<"$(box "屏幕时间")"
  read -r _ _ _ wh <<<"$(geometry)"
  [ -n "$y" ] && [ -n "$top" ] && [ "$y" -ge $((top + th)) ] && [ $((y + h)) -le $((wh - 60)) ]
}
# row_in_view: the first size row in the list's visible part.
row_in_view() {
  local row
  while IFS= read -r row; do
    in_view "$row" && { echo "$row"; return 0; }
  done < <(labels '^[0-9]+ × [0-9]+ · ' button)
}
moved() { [ "$(box "$1")" != "$2" ]; }
# scroll_to <label> <up|down>: wheel notches over the list, one at a time,
# each until the layout has moved, until the element is in view.
scroll_to() {
  local before
  for _ in $(seq 40); do
    in_view "$1" && return 0
    before=$(box "$1")
    wheel "$(row_in_view)" "$2"
    wait_until 5 moved "$1" "$before" || break
  done
  in_view "$1"
}

# ---- the resolution tab ----------------------------------------------------
wait_flyout present && pass "--show opens the flyout" || { fail "--show opens the flyout"; finish; }
wait_at "高级" || fail "the header's 高级 chip is laid out"
click "高级"
wait_at "分辨率" && pass "高级 shows the tab row" || fail "高级 shows the tab row"
expect_eq "the tab row's items are laid out as tabs" "$(labels . tab | tr '\n' ' ')" "概览 画面 分辨率 屏幕时间 "
click_tab "分辨率" "60 Hz" || fail "the resolution tab shows a 60 Hz chip"
settled || fail "the resolution tab settles"
placed_1080=$(geometry)
shot tabs_modes.png

expect_eq "the screen starts at 1920x1080 60 Hz" "$(current_mode)" "1920x1080 60"
# The chips: every rate X offers at the current size, highest first.
want_rates=$(x_modes | awk '$1 == "1920x1080" { print $2 }' | sort -rnu | sed 's/$/ Hz/')
expect_eq "the rate chips are the X server's rates of 1920x1080" "$(labels '^[0-9]+ Hz$' button)" "$want_rates"
# The rows: every size X offers, once each.
want_sizes=$(x_modes | awk '{ print $1 }' | sort -u)
got_sizes=$(labels '^[0-9]+ × [0-9]+ · ' | sed -E 's/^([0-9]+) × ([0-9]+) · .*/\1x\2/' | sort)
expect_eq "the size rows are the X server's sizes" "$got_sizes" "$want_sizes"
# Each row names the 60 Hz mode of its size when it has one.
expect_eq "the 1920x1080 row shows its 60 Hz mode" "$(row_of 1920x1080)" "1920 × 1080 · 60 Hz"
expect_eq "the 2560x1440 row shows its only rate" "$(row_of 2560x1440)" "2560 × 1440 · 60 Hz"
hl_before=$(row_tint "1920 × 1080 · 60 Hz" tabs_modes.png)
other_before=$(row_tint "1280 × 720 · 60 Hz" tabs_modes.png)
[ "$hl_before" -gt $((other_before + 8)) ] && pass "the current size's row is highlighted ($hl_before over $other_before)" ||
  fail "the current size's row is highlighted: tint $hl_before, another row $other_before"

# Another size: the X screen follows, and so does the flyout.
check="$VEXO_WINDOWS_BUILD/tests/display_check.exe"
click "1280 × 720 · 60 Hz"
if wait_screen 1280x720 60; then
  pass "clicking 1280 × 720 switches the X screen to it"
else
  fail "clicking 1280 × 720 switches the X screen to it: $(current_mode); notice: $(labels '切换' text)"
  # What follows a switch is still checked, with the switch made by another program.
  wine "$check" apply 1280x720@60 >/dev/null 2>&1 || true
  wait_screen 1280x720 60 || fail "display_check switches to 1280x720 60 Hz: $(current_mode)"
fi
expect_eq "xdpyinfo sees the new size" "$(screen_size)" "1280x720"
# A switch is on trial: kept here, or it goes back within seconds.
if wait_at "保留"; then
  # Placed anew on the smaller screen first.
  settled || fail "the flyout settles on the new screen (flyout $(geometry), layout $(layout_end))"
  click "保留"
  pass "the switch offers to keep the mode"
  wait_at "保留" gone || fail "保留 ends the prompt"
else
  fail "the switch offers to keep the mode"
fi
settled || fail "the flyout settles without the prompt"
if flyout_shown; then
  pass "the flyout stays open across the switch"
  read -r fx fy fw fh <<<"$(geometry)"
  [ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le 1280 ] && [ $((fy + fh)) -le 720 ] &&
    pass "the flyout is re-placed inside the new screen ($fx,$fy ${fw}x$fh)" ||
    fail "the flyout is re-placed inside the new screen: $fx,$fy ${fw}x$fh"
else
  fail "the flyout stays open across the switch"
fi
expect_eq "the rate chips follow to 1280x720's rates" "$(labels '^[0-9]+ Hz$' button)" \
  "$(x_modes | awk '$1 == "1280x720" { print $2 }' | sort -rnu | sed 's/$/ Hz/')"
# On the smaller screen the row may lie below the list's visible part: the
# wheel brings it up.
scroll_to "1280 × 720 · 60 Hz" down || fail "the wheel brings the 1280 × 720 row into view"
settled || fail "the scrolled list settles"
shot tabs_modes_720.png
hl_after=$(row_tint "1280 × 720 · 60 Hz" tabs_modes_720.png)
other_after=$(row_tint "1920 × 1080 · 60 Hz" tabs_modes_720.png)
[ "$hl_after" -gt $((other_after + 8)) ] && pass "the highlight follows to the new size ($hl_after over $other_after)" ||
  fail "the highlight follows to the new size: tint $hl_after, the old row $other_after"

# A rate chip: same size, another refresh rate (the list scrolled back up).
scroll_to "75 Hz" up || fail "the wheel brings the 75 Hz chip back into view"
click "75 Hz"
wait_screen 1280x720 75 && pass "clicking 75 Hz switches the refresh rate" ||
  fail "clicking 75 Hz switches the refresh rate: $(current_mode); notice: $(labels '切换' text)"
# Not kept: 还原 goes back to the size's 60 Hz at once.
wait_at "还原" && settled && click "还原"
wait_screen 1280x720 60 && pass "还原 puts the 60 Hz mode back" || fail "还原 puts the 60 Hz mode back: $(current_mode)"

# Back as found, in Wine's stored mode too; the flyout goes back to its
# place on the larger screen before the next click.
wine "$check" apply 1920x1080@60 >/dev/null 2>&1 || true
wait_screen 1920x1080 60 || fail "back at 1920x1080 60 Hz: $(current_mode)"
back_in_place() { is_settled && [ "$(geometry)" = "$placed_1080" ]; }
wait_until 20 back_in_place || fail "the flyout is back at $placed_1080 on 1920x1080: $(geometry), layout $(layout_end)"

# ---- the screen-time tab ---------------------------------------------------
wait_at "屏幕时间" || true
click_tab "屏幕时间" "$(day 6)  亮屏 6 小时 0 分 · 使用 4 小时 0 分" && pass "the seeded week is charted" ||
  fail "the seeded week is charted"
settled || fail "the screen-time tab settles"
want_days=$(printf '%s\n' \
  "$(day 6)  亮屏 6 小时 0 分 · 使用 4 小时 0 分" \
  "$(day 5)  亮屏 2 小时 0 分 · 使用 30 分钟" \
  "$(day 4)  亮屏 0 分钟 · 使用 0 分钟" \
  "$(day 3)  亮屏 9 小时 20 分 · 使用 7 小时 0 分" \
  "$(day 2)  亮屏 4 小时 0 分 · 使用 3 小时 0 分" \
  "$(day 1)  亮屏 30 分钟 · 使用 10 分钟")
expect_eq "six past days read their records, the missing one as nothing" \
  "$(labels '^[0-9]{4}-[0-9]{2}-[0-9]{2}  亮屏 ' | head -6)" "$want_days"
# Today has gained the app's own samples since.
expect_match "today reads its record" "$(labels "^$(day 0)  亮屏 ")" \
  "^$(day 0)  亮屏 3 小时 2[5-9] 分 · 使用 2 小时 1[0-4] 分$"
shot tabs_activity.png

# Hovering a day column: its tooltip is drawn after the pointer rests.
label3="$(labels "^$(day 3)  亮屏 ")"
has_label "$label3" || { fail "a day column to hover: '$label3'"; finish; }
point_at "$label3"
# The tooltip sits below the pointer: the pixels there change with it. The
# pointer rests 0.6 s before it shows, and a frame here may take a while.
area="200x60+$((AT_X > 100 ? AT_X - 100 : 0))+$((AT_Y + 10))"
convert "$E2E_WORK/tabs_activity.png" -crop "$area" +repage "$E2E_WORK/tabs_area_before.png"
changed=0
tooltip_drawn() {
  shot tabs_activity_tooltip.png >/dev/null || return 1
  convert "$E2E_WORK/tabs_activity_tooltip.png" -crop "$area" +repage "$E2E_WORK/tabs_area_after.png"
  changed=$(compare -metric AE "$E2E_WORK/tabs_area_before.png" "$E2E_WORK/tabs_area_after.png" null: 2>&1 || true)
  [ "${changed%% *}" -gt 400 ] 2>/dev/null
}
wait_until 10 tooltip_drawn || true
echo "screenshot: $E2E_WORK/tabs_activity_tooltip.png"
[ "${changed%% *}" -gt 400 ] 2>/dev/null && pass "hovering a day column draws its tooltip ($changed pixels)" ||
  fail "hovering a day column draws its tooltip: $changed pixels changed below the pointer"
rm -f "$E2E_WORK/tabs_area_before.png" "$E2E_WORK/tabs_area_after.png"

# The tabs take the keyboard: the clicked tab keeps the focus, Shift+Tab
# reaches the one before it and Enter shows that one.
keys_to "屏幕时间" shift+Tab Return
wait_until 10 has_label "60 Hz" && pass "Shift+Tab and Enter on the tab row show the resolution tab" ||
  fail "Shift+Tab and Enter on the tab row show the resolution tab: $(labels . tab | tr '\n' ' ')"

finish
